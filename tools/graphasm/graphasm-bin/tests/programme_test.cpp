// The whole program in process on reads simulated from a known genome.
#include "orvan/graphasm/bin/programme.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "orvan/base/stream.hpp"
#include "orvan/graphasm/bin/chemins_maximaux.hpp"

namespace gb = orvan::graphasm::bin;
namespace fs = std::filesystem;

namespace {

class Programme : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dossier_ = fs::temp_directory_path() / ("graphasm_programme_" + std::to_string(getpid()));
    fs::create_directories(dossier_);
    std::mt19937_64 g(2024);
    genome_.resize(20000);
    for (auto& c : genome_) c = "ACGT"[g() % 4];
    // 100 bp pairs from 300 bp fragments at about 40x, 0.3 % substitutions; the second mate is on
    // the other strand, as sequencers give it.
    std::ostringstream f1, f2;
    const auto bruite = [&](std::string s) {
      for (auto& c : s)
        if (g() % 1000 < 3) c = "ACGT"[g() % 4];
      return s;
    };
    for (std::size_t i = 0; i < 4000; ++i) {
      const std::size_t p = g() % (genome_.size() - 300);
      std::string fragment = genome_.substr(p, 300);
      if (g() % 2) fragment = gb::reverse_complement(fragment);
      const std::string r1 = bruite(fragment.substr(0, 100)), r2 = bruite(gb::reverse_complement(fragment.substr(200)));
      f1 << "@p" << i << "/1\n" << r1 << "\n+\n" << std::string(100, 'I') << "\n";
      f2 << "@p" << i << "/2\n" << r2 << "\n+\n" << std::string(100, 'I') << "\n";
    }
    std::ofstream(dossier_ / "r1.fq") << f1.str();
    // The second file compressed, in two members.
    std::string gz;
    const std::string t = f2.str();
    orvan::base::gzip_member(std::string_view(t).substr(0, t.size() / 2), 6, gz);
    orvan::base::gzip_member(std::string_view(t).substr(t.size() / 2), 6, gz);
    std::ofstream(dossier_ / "r2.fq.gz", std::ios::binary) << gz;
  }
  static void TearDownTestSuite() { fs::remove_all(dossier_); }

  static std::string lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream text;
    if (f) text << f.rdbuf();
    return std::move(text).str();
  }
  static std::vector<std::string> sequences(const fs::path& fasta) {
    std::vector<std::string> r;
    std::istringstream in(lire(fasta));
    std::string l;
    while (std::getline(in, l)) {
      if (!l.empty() && l[0] == '>') {
        r.emplace_back();
      } else if (!r.empty()) {
        r.back() += l;
      }
    }
    return r;
  }
  void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
    // The run set-up caps the process's data segment at the memory budget, which refuses the
    // address sanitizer's shadow mappings; the stages are covered one by one by the other tests.
    GTEST_SKIP() << "whole runs are not made under the address sanitizer";
#endif
  }
  int lancer(const std::string& sortie, std::vector<std::string> options = {}, int fils = 0) {
    std::vector<std::string> args{(dossier_ / sortie).string(), (dossier_ / "r1.fq").string(),
                                  (dossier_ / "r2.fq.gz").string()};
    args.insert(args.end(), options.begin(), options.end());
    std::unique_ptr<tbb::global_control> limite;
    if (fils > 0) limite = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, fils);
    return gb::executer(args);
  }

  static inline fs::path dossier_;
  static inline std::string genome_;
};

TEST_F(Programme, ContigsLieInTheGenomeAndDoNotDependOnTheThreadCount) {
  // 21 runs the early tip clipper, 55 the last K's stages.
  ASSERT_EQ(lancer("un_fil", {"-k", "21,55"}, 1), 0);
  ASSERT_EQ(lancer("trois_fils", {"-k", "21,55"}, 3), 0);
  const fs::path un = dossier_ / "un_fil";
  EXPECT_EQ(lire(un / "contigs.fasta"), lire(dossier_ / "trois_fils" / "contigs.fasta"));
  EXPECT_EQ(lire(un / "contigs.fasta"), lire(un / "before_rr.fasta"));
  EXPECT_EQ(lire(un / "contigs.fasta"), lire(un / "scaffolds.fasta"));
  std::size_t rapports = 0;
  for (const auto& e : fs::directory_iterator(un / "traces")) rapports += e.is_regular_file();
  EXPECT_EQ(rapports, 11u);
  EXPECT_NE(lire(un / "traces" / "simplification_stats.txt").find("== K=55 =="), std::string::npos);

  // Every 31-mer of every contig of 1 kb or more is a 31-mer of the genome (either strand), and
  // the long contigs hold most of the genome.
  std::unordered_set<std::string> kmers;
  for (const std::string& s : {genome_, gb::reverse_complement(genome_)})
    for (std::size_t i = 0; i + 31 <= s.size(); ++i) kmers.insert(s.substr(i, 31));
  std::size_t longs = 0;
  for (const std::string& c : sequences(un / "contigs.fasta")) {
    if (c.size() < 1000) continue;
    longs += c.size();
    std::size_t absents = 0;
    for (std::size_t i = 0; i + 31 <= c.size(); ++i) absents += !kmers.contains(c.substr(i, 31));
    EXPECT_EQ(absents, 0u) << "contig of " << c.size();
  }
  EXPECT_GT(longs, genome_.size() * 9 / 10);
}

TEST_F(Programme, RefusalsAndFailuresEndWithTheirStatus) {
  EXPECT_EQ(gb::executer({}), 2);
  EXPECT_EQ(gb::executer({"-k", "21", "x"}), 2);
  EXPECT_EQ(gb::executer({"--help"}), 0);
  // No read at all: status 1 and no contigs file.
  EXPECT_EQ(gb::executer({(dossier_ / "rien").string(), (dossier_ / "absent.fq").string()}), 1);
  EXPECT_FALSE(fs::exists(dossier_ / "rien" / "contigs.fasta"));
  EXPECT_TRUE(fs::is_directory(dossier_ / "rien"));
  // Three read files: no such library. The cause is printed as plain text, not in a debugging form.
  const auto r1 = (dossier_ / "r1.fq").string();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(gb::executer({(dossier_ / "trois").string(), r1, r1, r1}), 1);
  const std::string erreurs = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(erreurs.find("Error: "), std::string::npos) << erreurs;
  EXPECT_EQ(erreurs.find("Custom {"), std::string::npos) << erreurs;
  EXPECT_EQ(erreurs.find("kind: "), std::string::npos) << erreurs;
  // K values all at or above the read length: no K step, the graph pack stays empty (status 1)
  // after empty contigs were written.
  EXPECT_EQ(lancer("sans_k", {"-k", "101"}), 1);
  EXPECT_EQ(lire(dossier_ / "sans_k" / "contigs.fasta"), "");
  EXPECT_EQ(lire(dossier_ / "sans_k" / "before_rr.fasta"), "");
}

// A damaged read file or a mate file that lost reads ends the run with status 1 and no contigs:
// an assembly of what was readable would pass for an assembly of the whole library.
TEST_F(Programme, DamagedOrUnequalReadFilesEndTheRun) {
  const std::string gz = lire(dossier_ / "r2.fq.gz");
  std::ofstream(dossier_ / "coupe.fq.gz", std::ios::binary) << gz.substr(0, gz.size() * 2 / 3);
  const std::string r1 = lire(dossier_ / "r1.fq");
  std::size_t moitie = r1.size() / 2;
  moitie = r1.find("\n@", moitie) + 1;
  std::ofstream(dossier_ / "moitie.fq", std::ios::binary) << r1.substr(0, moitie);
  const auto r1f = (dossier_ / "r1.fq").string();
  for (const auto& [nom, second] :
       {std::pair<std::string, std::string>{"coupe", "coupe.fq.gz"}, {"moitie", "moitie.fq"}}) {
    SCOPED_TRACE(nom);
    EXPECT_EQ(gb::executer({(dossier_ / nom).string(), r1f, (dossier_ / second).string(), "-k", "21"}), 1);
    EXPECT_FALSE(fs::exists(dossier_ / nom / "contigs.fasta"));
  }
}

TEST_F(Programme, PathModeMergesMaximalPathsInsteadOfListingEdges) {
  setenv("GASM_CONTIG_MODE", "chemins", 1);
  const int code = lancer("chemins", {"-k", "33"});
  unsetenv("GASM_CONTIG_MODE");
  ASSERT_EQ(code, 0);
  const auto contigs = sequences(dossier_ / "chemins" / "contigs.fasta");
  ASSERT_FALSE(contigs.empty());
  std::size_t total = 0;
  for (const auto& c : contigs) {
    // Each contig is written in the orientation that sorts after its reverse complement.
    EXPECT_GE(c, gb::reverse_complement(c));
    total += c.size();
  }
  EXPECT_GT(total, genome_.size() * 9 / 10);
}

}  // namespace

namespace copies_de_repetition {

// A genome holding four copies of a 1 kb repeat, the last with one substitution of its own:
// U0 R U1 R U2 R U3 R' U4. In isolate mode the bulge that R' makes (one copy deep) against R
// (three) meets the coverage ratio that folds a bulge, and folded, the contig through the last
// copy would read the other copies' base there. The kept-coverage limit (half the detected mean:
// a branch that deep is genome sequence, not an error) leaves the branch.
TEST(RepeatCopies, IsolateModeKeepsTheOwnVariantOfARepeatCopy) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "whole runs are not made under the address sanitizer";
#endif
  const fs::path dossier = fs::temp_directory_path() / ("graphasm_repetition_" + std::to_string(getpid()));
  fs::create_directories(dossier);
  std::mt19937_64 g(77);
  const auto aleatoire = [&](std::size_t n) {
    std::string s(n, 'A');
    for (auto& c : s) c = "ACGT"[g() % 4];
    return s;
  };
  const std::string r = aleatoire(1000);
  std::string variante = r;
  const std::size_t snp = 500;
  variante[snp] = r[snp] == 'A' ? 'C' : 'A';
  std::string genome = aleatoire(3000);
  const std::string* const copies[] = {&r, &r, &r, &variante};
  for (const std::string* copie : copies) genome += *copie + aleatoire(3000);
  // 100 bp pairs from 300 bp fragments at about 50x, without errors.
  std::ostringstream f1, f2;
  const std::size_t paires = genome.size() * 50 / 200;
  for (std::size_t i = 0; i < paires; ++i) {
    const std::size_t p = g() % (genome.size() - 300);
    std::string fragment = genome.substr(p, 300);
    if (g() % 2) fragment = gb::reverse_complement(fragment);
    f1 << "@p" << i << "/1\n" << fragment.substr(0, 100) << "\n+\n" << std::string(100, 'I') << "\n";
    f2 << "@p" << i << "/2\n"
       << gb::reverse_complement(fragment.substr(200)) << "\n+\n"
       << std::string(100, 'I') << "\n";
  }
  std::ofstream(dossier / "r1.fq") << f1.str();
  std::ofstream(dossier / "r2.fq") << f2.str();
  ASSERT_EQ(gb::executer({(dossier / "sortie").string(), (dossier / "r1.fq").string(), (dossier / "r2.fq").string(),
                          "-k", "21,33", "--isolate"}),
            0);

  std::ifstream f(dossier / "sortie" / "contigs.fasta");
  std::string contigs;  // the contigs' sequences, '|' between them
  for (std::string l; std::getline(f, l);) contigs += !l.empty() && l[0] == '>' ? std::string("|") : l;
  fs::remove_all(dossier);
  // The 41 bases around the substitution, on either strand.
  const auto present = [&](const std::string& copie) {
    const std::string fenetre = copie.substr(snp - 20, 41);
    return contigs.find(fenetre) != std::string::npos ||
           contigs.find(gb::reverse_complement(fenetre)) != std::string::npos;
  };
  EXPECT_TRUE(present(r));
  EXPECT_TRUE(present(variante)) << "the last copy's contig reads the other copies' base";
}

}  // namespace copies_de_repetition
