// Whole mapping runs with the engine's options on reads simulated from the four real Klebsiella
// genomes (2 x 150 bases, 40x, 0.5 % substitutions, seeded), cut to the regions around their
// resistance genes. The genes of each genome are found independently, by the local search of the
// installed gene collection against the assembly; every gene copy must be called (90 % of a
// template identical, 60 % covered) on templates that fit it, its reads giving the copy's depth
// over them together, and no called row may name a template the genome does not carry.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "read_simulator.hpp"

namespace orvan::refhits {
namespace {

namespace fs = std::filesystem;

const fs::path kGenomes = fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples";
const fs::path kGenes = "/usr/share/resfinder/db";
const fs::path kBin = fs::path(ORVAN_BINARY_DIR) / "bin";

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int run(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parse_fasta(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>') {
      out.emplace_back(line.substr(1, line.find_first_of(" \t") - 1), "");
    } else if (!out.empty()) {
      for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.back().second += line;
    }
  }
  return out;
}

// One gene copy of the genome: where it lies and the templates that fit it.
struct Locus {
  std::string contig;
  std::size_t from = 0, to = 0;  // 0-based, end excluded
  std::set<std::string> templates;
  bool known = false;  // a template fits at 99 % identity over 95 % of it: a known allele
};

class RealGenomes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kGenomes / "very_poor_match.fasta.gz") || !fs::is_directory(kGenes)) return;
    root_ = new fs::path(fs::temp_directory_path() / ("refhits_realdata_" + std::to_string(::getpid())));
    fs::create_directories(*root_);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(kGenes))
      if (e.path().extension() == ".fsa") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) all += slurp(f);
    std::ofstream(*root_ / "genes.fsa") << all;
    fs::create_directories(*root_ / "db");
    ASSERT_EQ(run(quoted(kBin / "refhits") + " index -i " + quoted(*root_ / "genes.fsa") + " -o " +
                  quoted(*root_ / "db" / "resfinder") + " >/dev/null 2>&1"),
              0);
  }
  static void TearDownTestSuite() {
    if (root_) fs::remove_all(*root_);
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    if (!root_) GTEST_SKIP() << "genomes or gene collection not installed";
  }

  // The gene copies of a genome by the local search: hits of 90 % identity over 60 % of a gene,
  // overlapping hits joined into one copy.
  static std::vector<Locus> gene_copies(const fs::path& genome, const fs::path& work) {
    EXPECT_EQ(run(quoted(kBin / "makelsearchdb") + " --in " + quoted(genome) + " --out " + quoted(work / "genome") +
                  " --dbtype nucl >/dev/null 2>&1"),
              0);
    EXPECT_EQ(
        run(quoted(kBin / "lsearchn") + " -query " + quoted(*root_ / "genes.fsa") + " -db " + quoted(work / "genome") +
            " -outfmt '6 qseqid sseqid pident length qlen sstart send' -perc_identity 90 -num_threads 4 > " +
            quoted(work / "hits.tsv")),
        0);
    struct Hit {
      std::string gene, contig;
      std::size_t from, to;
      bool known;
    };
    std::vector<Hit> hits;
    std::istringstream in(slurp(work / "hits.tsv"));
    for (std::string line; std::getline(in, line);) {
      auto f = fields(line);
      if (f.size() < 7 || std::stod(f[2]) < 90 || std::stod(f[3]) < 0.6 * std::stod(f[4])) continue;
      std::size_t a = std::stoul(f[5]), b = std::stoul(f[6]);
      if (a > b) std::swap(a, b);
      hits.push_back({f[0], f[1], a - 1, b, std::stod(f[2]) >= 99 && std::stod(f[3]) >= 0.95 * std::stod(f[4])});
    }
    std::sort(hits.begin(), hits.end(),
              [](const Hit& x, const Hit& y) { return std::tie(x.contig, x.from) < std::tie(y.contig, y.from); });
    std::vector<Locus> loci;
    for (const auto& h : hits) {
      // Neighbouring genes may share a few bases; one copy's hits overlap by most of their length.
      const bool same = !loci.empty() && loci.back().contig == h.contig &&
                        2 * (std::min(loci.back().to, h.to) - std::min(h.from, loci.back().to)) >= h.to - h.from;
      if (!same) loci.push_back({h.contig, h.from, h.to, {}, false});
      loci.back().to = std::max(loci.back().to, h.to);
      loci.back().templates.insert(h.gene);
      loci.back().known = loci.back().known || h.known;
    }
    return loci;
  }

  static inline fs::path* root_ = nullptr;
};

TEST_F(RealGenomes, EveryGeneCopyIsCalledAtItsDepth) {
  constexpr double kDepth = 40;
  constexpr std::size_t kFlank = 1500;
  std::size_t genes = 0, known = 0;
  for (const std::string g : {"exact_match", "fragmented_assembly", "inexact_match", "very_poor_match"}) {
    SCOPED_TRACE(g);
    const fs::path work = *root_ / g;
    fs::create_directories(work);
    ASSERT_EQ(run("gzip -dc " + quoted(kGenomes / (g + ".fasta.gz")) + " > " + quoted(work / "genome.fasta")), 0);
    const auto loci = gene_copies(work / "genome.fasta", work);
    ASSERT_FALSE(loci.empty());
    genes += loci.size();

    // Reads from the regions around the copies only (a whole genome at 40x is six times slower).
    std::map<std::string, std::string> contigs;
    for (auto& [name, seq] : parse_fasta(slurp(work / "genome.fasta"))) contigs[name] = seq;
    std::vector<std::string> regions;
    for (std::size_t i = 0; i < loci.size();) {
      const std::string& seq = contigs.at(loci[i].contig);
      std::size_t from = loci[i].from > kFlank ? loci[i].from - kFlank : 0, to = loci[i].to + kFlank;
      std::size_t j = i + 1;
      while (j < loci.size() && loci[j].contig == loci[i].contig && loci[j].from < to + kFlank)
        to = loci[j++].to + kFlank;
      regions.push_back(seq.substr(from, std::min(to, seq.size()) - from));
      i = j;
    }
    testing::ReadPlan plan;
    plan.depth = kDepth;
    testing::simulate_pairs(regions, (work / "r_1.fq").string(), (work / "r_2.fq").string(), plan);

    // The engine's command line.
    ASSERT_EQ(run(quoted(kBin / "refhits") + " -ipe " + quoted(work / "r_1.fq") + " " + quoted(work / "r_2.fq") +
                  " -o " + quoted(work / "out") + " -t_db " + quoted(*root_ / "db" / "resfinder") +
                  " -t 4 -1t1 -mem_mode -and >/dev/null 2>&1"),
              0);
    std::map<std::string, double> called;  // template -> depth
    std::map<std::string, double> bases;   // template -> bases of its reads (depth times length)
    std::istringstream res(slurp(work / "out.res"));
    std::string line;
    std::getline(res, line);
    const auto header = fields(line);
    ASSERT_EQ(header.size(), 11u);
    while (std::getline(res, line)) {
      auto f = fields(line);
      ASSERT_EQ(f.size(), header.size()) << line;
      bases[f[0]] = std::stod(f[8]) * std::stod(f[3]);
      if (std::stod(f[4]) >= 90 && std::stod(f[5]) >= 60) called[f[0]] = std::stod(f[8]);
    }
    std::set<std::string> placed;
    for (const auto& locus : loci) {
      std::vector<std::string> rows;
      double copy_bases = 0;
      for (const auto& t : locus.templates) {
        if (called.count(t)) rows.push_back(t);
        if (bases.count(t)) copy_bases += bases[t];
      }
      const std::string where = locus.contig + ":" + std::to_string(locus.from) + "-" + std::to_string(locus.to) +
                                " (" + *locus.templates.begin() + "...)";
      placed.insert(rows.begin(), rows.end());
      // Each read goes to the template it fits best on its own, so the reads of a copy may be
      // shared by near-identical alleles (reads over the bases or the end only one of them has):
      // the copy is called at least once, and its depth is what its templates hold together.
      EXPECT_GE(rows.size(), 1u) << "copy at " << where;
      known += locus.known ? 1 : 0;
      // The depth tells the copy number: one copy, not half a copy's reads nor two copies'.
      const double depth = copy_bases / static_cast<double>(locus.to - locus.from);
      EXPECT_GT(depth, 0.7 * kDepth) << where;
      EXPECT_LT(depth, 1.45 * kDepth) << where;
    }
    for (const auto& [t, depth] : called) EXPECT_TRUE(placed.count(t)) << t << " is not a gene of the genome";
    if (HasFailure()) {
      ADD_FAILURE() << "result table of " << g << ":\n" << slurp(work / "out.res");
      return;
    }
    fs::remove_all(work);
  }
  EXPECT_GE(genes, 20u);
  EXPECT_GE(known, 15u);
}

}  // namespace
}  // namespace orvan::refhits
