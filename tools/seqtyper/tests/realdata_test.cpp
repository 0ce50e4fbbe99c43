// Whole typing runs on real Klebsiella genomes, as the engine starts the program (search program
// road, no --scheme), against the typing database that the scheme script builds from the
// packaged typing data. Each call is checked against alleles found verbatim in the genome.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include "orvan/seqtyper/find_mlst.hpp"
#include "test_util.hpp"

namespace orvan::seqtyper {
namespace {
namespace fs = std::filesystem;
using testing::scratch;
using testing::slurp;
using testing::write;

const fs::path kData = fs::path(ORVAN_SOURCE_DIR) / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data";
const fs::path kGenomes = fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples";
const std::vector<std::string> kGenomeNames = {"exact_match", "fragmented_assembly", "inexact_match",
                                               "very_poor_match"};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// Records of a FASTA text in file order.
std::vector<std::pair<std::string, std::string>> parse_fasta(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '>')
      out.emplace_back(line.substr(1, line.find(' ') - 1), "");
    else if (!out.empty())
      out.back().second += line;
  }
  return out;
}

int run(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class RealGenomes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kData / "kpneumoniae.txt") || !fs::exists(kGenomes / "exact_match.fasta.gz")) return;
    root_ = new fs::path(scratch("realgenomes"));
    const fs::path bin = fs::path(ORVAN_BINARY_DIR) / "bin";
    const std::string script = std::string(ORVAN_SOURCE_DIR) + "/tools/seqtyper/scripts/make_schemes.py";
    ASSERT_EQ(run("python3 '" + script + "' " + quoted(kData) + " " + quoted(*root_ / "db") + " " +
                  quoted(bin / "makelsearchdb") + " >/dev/null 2>&1"),
              0);
    for (const auto& g : kGenomeNames)
      ASSERT_EQ(run("gzip -dc " + quoted(kGenomes / (g + ".fasta.gz")) + " > " + quoted(*root_ / (g + ".fasta"))), 0);
  }
  static void TearDownTestSuite() {
    if (root_) fs::remove_all(*root_);
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    if (!root_) GTEST_SKIP() << "typing data or genomes not unpacked";
  }

  struct Row {
    int status = -1;
    std::vector<std::string> fields;
    std::string err;
  };

  // seqtyper as the engine runs it: the typing database, the search program, no scheme.
  static Row type(const fs::path& genome) {
    const fs::path bin = fs::path(ORVAN_BINARY_DIR) / "bin";
    const fs::path out = *root_ / "out.tsv", err = *root_ / "err.txt";
    Row r;
    r.status = run(quoted(bin / "seqtyper") + " --threads 4 --datadir " + quoted(*root_ / "db" / "pubmlst") +
                   " --lsearchdb " + quoted(*root_ / "db" / "lsearch" / "mlst.fa") + " --lsearch-bin " +
                   quoted(bin / "lsearchn") + " " + quoted(genome) + " > " + quoted(out) + " 2> " + quoted(err));
    std::string text = slurp(out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    r.fields = split(text, '\t');
    r.err = slurp(err);
    return r;
  }

  // The sequence type read off the genome itself: per locus of the species scheme, the alleles
  // whose whole sequence occurs in the genome on either strand, then the profile table.
  static std::pair<std::string, std::vector<std::string>> st_from_sequence(const std::string& genome) {
    std::istringstream table(slurp(kData / "kpneumoniae.txt"));
    std::string header_line;
    std::getline(table, header_line);
    auto header = split(header_line, '\t');
    const std::vector<std::string> loci(header.begin() + 1, header.begin() + 8);
    constexpr std::size_t K = 24;
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> by_prefix;
    for (auto& [name, seq] : parse_fasta(slurp(kData / "Klebsiella_pneumoniae.fasta"))) {
      if (seq.size() < K) continue;
      by_prefix[seq.substr(0, K)].emplace_back(name, seq);
    }
    std::map<std::string, std::set<std::string>> found;
    for (const std::string& strand : {genome, revcom(genome)}) {
      for (std::size_t i = 0; i + K <= strand.size(); ++i) {
        auto hit = by_prefix.find(strand.substr(i, K));
        if (hit == by_prefix.end()) continue;
        for (auto& [name, seq] : hit->second) {
          if (strand.compare(i, seq.size(), seq) != 0) continue;
          auto cut = name.rfind('_');
          found[name.substr(0, cut)].insert(name.substr(cut + 1));
        }
      }
    }
    std::vector<std::string> codes;
    for (const auto& locus : loci)
      codes.push_back(found[locus].size() == 1 ? *found[locus].begin() : std::to_string(found[locus].size()) + "?");
    for (std::string line; std::getline(table, line);) {
      auto f = split(line, '\t');
      if (f.size() >= 8 && std::vector<std::string>(f.begin() + 1, f.begin() + 8) == codes) return {f[0], codes};
    }
    return {"-", codes};
  }

  static std::string genome_text(const fs::path& fasta) {
    std::string all;
    for (auto& [name, seq] : parse_fasta(slurp(fasta))) all += seq + std::string(30, 'N');
    return all;
  }

  static inline fs::path* root_ = nullptr;
};

// The typing database holds the species' seven-locus scheme only; the virulence-locus schemes are
// built apart, where no run without --scheme looks.
TEST_F(RealGenomes, TypingDatabaseHoldsSequenceTypingSchemesOnly) {
  std::set<std::string> typing, apart;
  for (auto& e : fs::directory_iterator(*root_ / "db" / "pubmlst")) typing.insert(e.path().filename().string());
  for (auto& e : fs::directory_iterator(*root_ / "db" / "virulence" / "pubmlst"))
    apart.insert(e.path().filename().string());
  EXPECT_EQ(typing, (std::set<std::string>{"kpneumoniae"}));
  EXPECT_EQ(apart, (std::set<std::string>{"abst", "cbst", "rmst", "smst", "ybst"}));
  for (auto& [name, seq] : parse_fasta(slurp(*root_ / "db" / "lsearch" / "mlst.fa")))
    ASSERT_EQ(name.rfind("kpneumoniae.", 0), 0u) << name;
}

TEST_F(RealGenomes, SequenceTypeIsTheSpeciesScheme) {
  for (const auto& g : kGenomeNames) {
    SCOPED_TRACE(g);
    const fs::path fasta = *root_ / (g + ".fasta");
    auto [st, codes] = st_from_sequence(genome_text(fasta));
    ASSERT_NE(st, "-") << "no profile for the alleles found in the genome";
    Row r = type(fasta);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.fields.size(), 10u);
    EXPECT_EQ(r.fields[1], "kpneumoniae");
    EXPECT_EQ(r.fields[2], st);
    for (std::size_t i = 0; i < codes.size(); ++i)
      EXPECT_EQ(r.fields[3 + i].substr(r.fields[3 + i].find('(')), "(" + codes[i] + ")");
  }
}

// The same genome with old Mac line ends (a lone CR after each line) is typed as its LF twin.
TEST_F(RealGenomes, LoneCrGenomeIsTypedAsItsLfTwin) {
  const fs::path lf = *root_ / "exact_match.fasta", cr = *root_ / "exact_match_cr.fasta";
  std::string text = slurp(lf);
  std::replace(text.begin(), text.end(), '\n', '\r');
  write(cr, text);
  Row want = type(lf), got = type(cr);
  ASSERT_EQ(want.status, 0) << want.err;
  ASSERT_EQ(got.status, 0) << got.err;
  ASSERT_EQ(want.fields.size(), 10u);
  EXPECT_NE(want.fields[2], "-");
  EXPECT_EQ(std::vector<std::string>(got.fields.begin() + 1, got.fields.end()),
            std::vector<std::string>(want.fields.begin() + 1, want.fields.end()));
}

// A genome that also carries a complete yersiniabactin locus with a known type: its sequence type
// is still the species scheme's (with virulence schemes in the choice, that locus ties at the top
// score and, found first, wins).
TEST_F(RealGenomes, VirulenceLocusDoesNotStandInForTheSequenceType) {
  std::map<std::string, std::string> alleles;
  for (auto& [name, seq] : parse_fasta(slurp(kData / "ybt_alleles.fasta"))) alleles[name] = seq;
  std::istringstream profiles(slurp(kData / "YbST_profiles.txt"));
  std::string line;
  std::getline(profiles, line);
  auto loci = split(line, '\t');
  loci.pop_back();  // the lineage column
  // The first profile whose alleles each contain no other allele of their locus, so that every
  // locus has one exact call and the profile gives its type.
  auto unique_at = [&](const std::string& locus, const std::string& number) {
    auto own = alleles.find(locus + "_" + number);
    if (own == alleles.end()) return false;
    const std::string rc = revcom(own->second);
    for (auto& [name, seq] : alleles)
      if (name != own->first && name.rfind(locus + "_", 0) == 0 &&
          (own->second.find(seq) != std::string::npos || rc.find(seq) != std::string::npos))
        return false;
    return true;
  };
  std::string locus_contig;
  while (locus_contig.empty() && std::getline(profiles, line)) {
    auto f = split(line, '\t');
    bool all = f.size() >= loci.size();
    for (std::size_t i = 1; all && i < loci.size(); ++i) all = unique_at(loci[i], f[i]);
    if (!all) continue;
    for (std::size_t i = 1; i < loci.size(); ++i) locus_contig += alleles[loci[i] + "_" + f[i]] + std::string(60, 'N');
  }
  ASSERT_FALSE(locus_contig.empty());
  const fs::path fasta = *root_ / "with_ybt.fasta";
  write(fasta, ">ybt_locus\n" + locus_contig + "\n" + slurp(*root_ / "exact_match.fasta"));
  auto [st, codes] = st_from_sequence(genome_text(fasta));
  Row r = type(fasta);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.fields.size(), 3u);
  EXPECT_EQ(r.fields[1], "kpneumoniae");
  EXPECT_EQ(r.fields.size(), 10u);
  EXPECT_EQ(r.fields[2], st);
}

}  // namespace
}  // namespace orvan::seqtyper
