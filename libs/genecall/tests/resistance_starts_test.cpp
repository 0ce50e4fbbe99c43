// Resistance genes of real assemblies: the built-in metagenomic models must place as many of
// their starts exactly as a model trained on the genome itself. The genes are found in each
// genome by exact search of the ResFinder genes, so a gene's start is where the sequence says.
// None of these genomes is among those the built-in models are made from
// (scripts/make_bins.py).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "helpers.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/genecall/genecall.hpp"

namespace orvan::genecall {
namespace {

namespace fs = std::filesystem;

const fs::path kGenes = "/usr/share/resfinder/db";

using Records = std::vector<std::pair<std::string, std::string>>;

// FASTA records (name up to the first blank, bases in upper case) of a plain or compressed file.
Records read_fasta(const fs::path& path) {
  auto reader = base::FastxReader::open(path);
  Records out;
  base::SeqRecord r;
  while (reader.next(r)) {
    out.emplace_back(std::string(r.id()), r.seq);
    for (char& c : out.back().second) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

bool is_stop(std::string_view c) { return c == "TAA" || c == "TAG" || c == "TGA"; }

// A whole coding sequence of table 11: start codon, stop at the end and nowhere before.
bool whole_cds(const std::string& s) {
  if (s.size() < 90 || s.size() % 3 != 0) return false;
  const std::string_view v(s);
  const auto first = v.substr(0, 3);
  if (first != "ATG" && first != "GTG" && first != "TTG") return false;
  for (std::size_t i = 0; i + 3 < s.size(); i += 3) {
    if (is_stop(v.substr(i, 3))) return false;
  }
  return is_stop(v.substr(s.size() - 3));
}

// A gene on a contig: 1-based first and last base, strand.
struct Locus {
  std::string contig;
  int begin, end, strand;
  auto operator<=>(const Locus&) const = default;
};

// Every place where a ResFinder gene occurs exactly, on either strand.
std::set<Locus> resistance_loci(const Records& contigs) {
  constexpr std::size_t kSeed = 24;
  std::set<std::string> genes;
  for (const auto& entry : fs::directory_iterator(kGenes)) {
    if (entry.path().extension() != ".fsa") continue;
    for (auto& [name, seq] : read_fasta(entry.path())) {
      if (whole_cds(seq)) genes.insert(seq);
    }
  }
  std::unordered_map<std::string_view, std::vector<const std::string*>> by_seed;
  for (const auto& g : genes) by_seed[std::string_view(g).substr(0, kSeed)].push_back(&g);
  std::set<Locus> out;
  for (const auto& [name, seq] : contigs) {
    const int len = static_cast<int>(seq.size());
    for (int strand : {1, -1}) {
      const std::string t = strand == 1 ? seq : test::revcomp(seq);
      const std::string_view v(t);
      for (std::size_t i = 0; i + kSeed <= v.size(); ++i) {
        const auto it = by_seed.find(v.substr(i, kSeed));
        if (it == by_seed.end()) continue;
        for (const std::string* g : it->second) {
          if (v.substr(i, g->size()) != *g) continue;
          const int b = static_cast<int>(i) + 1, e = static_cast<int>(i + g->size());
          out.insert(strand == 1 ? Locus{name, b, e, 1} : Locus{name, len - e + 1, len - b + 1, -1});
        }
      }
    }
  }
  return out;
}

// Predicted genes of a FASTA file, as (contig, stop end, strand) -> start end.
std::map<std::tuple<std::string, int, int>, int> predict(const fs::path& input, const std::string& mode,
                                                         const test::TempDir& dir) {
  Args a = Args::for_lib_call();
  a.input = input;
  a.mode = mode;
  a.output = dir / (mode + ".gff");
  run(a);
  std::map<std::tuple<std::string, int, int>, int> out;
  std::istringstream gff(test::slurp(dir / (mode + ".gff")));
  std::string line;
  while (std::getline(gff, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string contig, source, type, score, strand;
    int begin = 0, end = 0;
    f >> contig >> source >> type >> begin >> end >> score >> strand;
    if (strand == "+") {
      out[{contig, end, 1}] = begin;
    } else {
      out[{contig, begin, -1}] = end;
    }
  }
  return out;
}

int exact_starts(const std::set<Locus>& loci, const std::map<std::tuple<std::string, int, int>, int>& genes,
                 std::string& missed) {
  int n = 0;
  for (const auto& l : loci) {
    const int stop = l.strand == 1 ? l.end : l.begin;
    const int start = l.strand == 1 ? l.begin : l.end;
    const auto it = genes.find({l.contig, stop, l.strand});
    if (it != genes.end() && it->second == start) {
      ++n;
    } else {
      missed += " " + l.contig + ":" + std::to_string(l.begin) + ".." + std::to_string(l.end) +
                (it == genes.end() ? " (no gene)" : " (start " + std::to_string(it->second) + ")");
    }
  }
  return n;
}

class ResistanceStarts : public testing::TestWithParam<const char*> {};

TEST_P(ResistanceStarts, MetagenomicModelsPlaceAsManyExactStartsAsSingleGenome) {
  const fs::path genome = fs::path(ORVAN_SOURCE_DIR "/data") / GetParam();
  if (!fs::exists(genome) || !fs::exists(kGenes)) GTEST_SKIP() << "no data (scripts/install-deps)";
  const Records contigs = read_fasta(genome);
  const std::set<Locus> loci = resistance_loci(contigs);
  if (loci.empty()) GTEST_SKIP() << "no resistance gene in " << genome;
  test::TempDir dir;
  // Single-genome mode trains on the whole assembly; metagenomic mode models each contig on its
  // own, so the contigs that hold the genes give the same calls as the whole assembly would.
  std::string all, holding;
  std::set<std::string> wanted;
  for (const auto& l : loci) wanted.insert(l.contig);
  for (const auto& [name, seq] : contigs) {
    all += ">" + name + "\n" + seq + "\n";
    if (wanted.count(name)) holding += ">" + name + "\n" + seq + "\n";
  }
  test::spit(dir / "all.fasta", all);
  test::spit(dir / "holding.fasta", holding);
  std::string missed_single, missed_meta;
  const int single = exact_starts(loci, predict(dir / "all.fasta", "single", dir), missed_single);
  const int meta = exact_starts(loci, predict(dir / "holding.fasta", "meta", dir), missed_meta);
  std::cout << genome.filename().string() << ": " << loci.size() << " genes, exact starts single " << single
            << ", metagenomic " << meta << "\n";
  EXPECT_GE(meta, single) << "metagenomic misses" << missed_meta << "\nsingle misses" << missed_single;
}

// The demo sample's dfrA14 (NODE_41 5472..5945, minus strand, a TTG start): a 46 % GC gene on a
// 57 % GC assembly, whose hexamers the assembly's own model scores below zero, so single-genome
// mode leaves it out; the metagenomic models must call it with both of its ends, or the
// resistance gene finder that reads these genes misses it.
TEST(DemoAssembly, MetagenomicModelsCallTheLowGcDfrA14Whole) {
  const fs::path genome =
      fs::path(ORVAN_SOURCE_DIR "/data") / "kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz";
  if (!fs::exists(genome) || !fs::exists(kGenes)) GTEST_SKIP() << "no data (scripts/install-deps)";
  std::string node;
  for (const auto& [name, seq] : read_fasta(genome)) {
    if (name.rfind("NODE_41_", 0) == 0) node = ">NODE_41\n" + seq + "\n";  // the demo's name for it
  }
  ASSERT_FALSE(node.empty());
  test::TempDir dir;
  test::spit(dir / "node.fasta", node);
  const std::set<Locus> loci = resistance_loci(read_fasta(dir / "node.fasta"));
  ASSERT_EQ(loci.count(Locus{"NODE_41", 5472, 5945, -1}), 1u);
  std::string missed;
  EXPECT_EQ(exact_starts({Locus{"NODE_41", 5472, 5945, -1}}, predict(dir / "node.fasta", "meta", dir), missed), 1)
      << missed;
}

INSTANTIATE_TEST_SUITE_P(
    Assemblies, ResistanceStarts,
    testing::Values("kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz",
                    "kaptive/usr/share/doc/kaptive/examples/fragmented_assembly.fasta.gz",
                    "kaptive/usr/share/doc/kaptive/examples/inexact_match.fasta.gz",
                    "kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz",
                    "kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz",
                    "kleborate-examples/usr/share/doc/kleborate/examples/data/MGH78578.fna.xz"));

}  // namespace
}  // namespace orvan::genecall
