// The shipped bacterial profiles on whole genomes: finished E. coli, Klebsiella, Vibrio and
// Staphylococcus genomes, with the number of whole genes of their rRNA operons, and two
// Klebsiella assemblies. Each call is checked against the sequence: the 16S
// universal site (positions 515-533 of the E. coli gene, read on both strands by an exact
// search) lies in a 16S hit on its strand, and every whole 16S hit holds it once; whole 23S
// genes sit between a 16S and a 5S gene on their strand, as in every bacterial rRNA operon,
// unless a contig ends first. The counts are written to the test log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "orvan/base/fastx.hpp"
#include "orvan/rrnaseek/rrnafind.hpp"

namespace orvan::rrnafind {
namespace {

namespace fs = std::filesystem;

struct Hit {
  std::string seqid, gene;
  long start, end;
  char strand;
  bool partial;
};

std::vector<Hit> parse(const std::string& gff) {
  std::vector<Hit> hits;
  std::istringstream in(gff);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> c;
    std::size_t pos = 0;
    for (;;) {
      const auto tab = line.find('\t', pos);
      c.push_back(line.substr(pos, tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    EXPECT_EQ(c.size(), 9u) << line;
    if (c.size() != 9) continue;
    EXPECT_LE(std::stod(c[5]), 1e-6) << line;
    const std::string gene = c[8].substr(5, c[8].find(';') - 5);
    hits.push_back(
        {c[0], gene, std::stol(c[3]), std::stol(c[4]), c[6][0], c[8].find("(partial)") != std::string::npos});
  }
  return hits;
}

std::string reverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& ch : r) ch = ch == 'A' ? 'T' : ch == 'C' ? 'G' : ch == 'G' ? 'C' : ch == 'T' ? 'A' : 'N';
  return r;
}

struct Genome {
  const char* file;
  bool complete;  // every gene whole: a finished chromosome without gene fragments; assemblies cut some
  // Whole 16S, 23S and 5S genes of a finished genome (its rRNA operons), 0 where not counted.
  int whole16 = 0, whole23 = 0, whole5 = 0;
};

class WholeGenome : public testing::TestWithParam<Genome> {};

TEST_P(WholeGenome, CallsAgreeWithTheSequence) {
  const fs::path source = fs::path(std::string(ORVAN_SOURCE_DIR)) / GetParam().file;
  ASSERT_TRUE(fs::exists(source)) << source;
  const fs::path profiles = fs::path(std::string(ORVAN_SOURCE_DIR)) / "libs/rrnaseek/db/bac.hmm";
  std::map<std::string, std::string> contigs;
  std::string pattern = (fs::temp_directory_path() / "rrnaseek-real-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path plain = dir / "genome.fna";
  {
    auto reader = base::FastxReader::open(source);
    base::SeqRecord rec;
    std::ofstream out(plain);
    while (reader.next(rec)) {
      std::string seq = rec.seq;
      for (char& ch : seq) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      contigs[std::string(rec.id())] = seq;
      out << '>' << rec.id() << '\n' << seq << '\n';
    }
  }
  const auto hits = parse(run(profiles.string(), plain.string(), 4));
  fs::remove_all(dir);

  std::map<std::string, int> whole, parts;
  for (const auto& h : hits) (h.partial ? parts : whole)[h.gene]++;
  std::cout << GetParam().file << ": 16S " << whole["16S_rRNA"] << "+" << parts["16S_rRNA"] << ", 23S "
            << whole["23S_rRNA"] << "+" << parts["23S_rRNA"] << ", 5S " << whole["5S_rRNA"] << "+" << parts["5S_rRNA"]
            << "\n";
  const std::pair<const char*, int> expected[] = {
      {"16S_rRNA", GetParam().whole16}, {"23S_rRNA", GetParam().whole23}, {"5S_rRNA", GetParam().whole5}};
  for (const auto& [gene, count] : expected) {
    if (count > 0) {
      EXPECT_EQ(whole[gene], count) << gene;
    }
  }
  for (const char* gene : {"16S_rRNA", "23S_rRNA", "5S_rRNA"}) {
    EXPECT_GE(whole[gene] + (GetParam().complete ? 0 : parts[gene]), 1) << gene;
    if (GetParam().complete) {
      EXPECT_EQ(parts[gene], 0) << gene;
    }
  }

  // The universal 16S site, found by an exact search of both strands.
  const std::regex site("GTGCCAGC[AC]GCCGCGGTAA");
  int sites = 0;
  for (const auto& [name, seq] : contigs) {
    for (char strand : {'+', '-'}) {
      const std::string s = strand == '+' ? seq : reverse_complement(seq);
      for (auto it = std::sregex_iterator(s.begin(), s.end(), site); it != std::sregex_iterator(); ++it) {
        ++sites;
        const long at = static_cast<long>(it->position());  // from 0 on the strand read
        const long first = strand == '+' ? at + 1 : static_cast<long>(seq.size()) - at - 18;
        const long last = first + 18;
        const bool inside = std::any_of(hits.begin(), hits.end(), [&](const Hit& h) {
          return h.seqid == name && h.gene == "16S_rRNA" && h.strand == strand && h.start <= first && last <= h.end;
        });
        EXPECT_TRUE(inside) << name << " " << strand << " " << first;
      }
    }
  }
  EXPECT_GE(sites, 1);
  if (GetParam().complete) {
    EXPECT_EQ(sites, whole["16S_rRNA"]);
  }
  for (const auto& h : hits) {
    if (h.gene != "16S_rRNA" || h.partial) continue;
    const std::string body = contigs[h.seqid].substr(h.start - 1, h.end - h.start + 1);
    const std::string read = h.strand == '+' ? body : reverse_complement(body);
    const auto n = std::distance(std::sregex_iterator(read.begin(), read.end(), site), std::sregex_iterator());
    EXPECT_EQ(n, 1) << h.seqid << " " << h.start;
  }

  // Operon order on the strand of transcription: 16S, spacer, 23S, spacer, 5S.
  for (const auto& h : hits) {
    if (h.gene != "23S_rRNA" || h.partial) continue;
    const long length = static_cast<long>(contigs[h.seqid].size());
    auto near = [&](const char* gene, bool upstream) {
      return std::any_of(hits.begin(), hits.end(), [&](const Hit& o) {
        if (o.seqid != h.seqid || o.gene != gene || o.strand != h.strand) return false;
        const bool before = (h.strand == '+') == upstream;
        const long gap = before ? h.start - o.end : o.start - h.end;
        return gap >= 0 && gap <= 1500;
      });
    };
    const bool room_before = h.strand == '+' ? h.start > 3000 : length - h.end > 3000;
    const bool room_after = h.strand == '+' ? length - h.end > 700 : h.start > 700;
    if (room_before) {
      EXPECT_TRUE(near("16S_rRNA", true)) << h.seqid << " " << h.start;
    }
    if (room_after) {
      EXPECT_TRUE(near("5S_rRNA", false)) << h.seqid << " " << h.start;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Genomes, WholeGenome,
    testing::Values(
        Genome{"data/ragout/usr/share/doc/ragout/examples/E.Coli/references/MG1655-K12.fasta.gz", true, 7, 7, 8},
        Genome{"data/kleborate-examples/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz", true, 8, 8, 9},
        Genome{"data/ragout/usr/share/doc/ragout/examples/V.Cholerae/references/O395.fasta.gz", true, 8, 8, 9},
        // Two 5S fragments (the 3' half of the gene, beside whole copies) are called as parts.
        Genome{"data/ragout/usr/share/doc/ragout/examples/S.Aureus/references/N315.fasta.gz", false, 5, 5, 6},
        Genome{"data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz", false},
        Genome{"data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz", false}));

}  // namespace
}  // namespace orvan::rrnafind
