// A whole run on the demo short reads (230 kb of plasmids): every contig of 1 kb or more lies in
// the reference, checked by exact 31-mer containment (the plasmids are circular, so k-mers across
// each record's origin count too).
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "orvan/graphasm/bin/chemins_maximaux.hpp"
#include "orvan/graphasm/bin/programme.hpp"

namespace gb = orvan::graphasm::bin;
namespace fs = std::filesystem;

namespace {

const fs::path DEMO = "/usr/share/unicycler-data/sample_data";

std::vector<std::string> fasta(const fs::path& p) {
  std::ifstream f(p);
  std::vector<std::string> r;
  std::string l;
  while (std::getline(f, l)) {
    if (!l.empty() && l[0] == '>') {
      r.emplace_back();
    } else if (!r.empty()) {
      for (char& c : l) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      r.back() += l;
    }
  }
  return r;
}

std::string lire(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream text;
  if (f) text << f.rdbuf();
  return std::move(text).str();
}

// Every k-mer of the reference, both strands, across each circular record's origin.
std::unordered_set<std::string> kmers_reference(std::size_t k) {
  std::unordered_set<std::string> kmers;
  for (const std::string& r : fasta(DEMO / "reference.fasta")) {
    const std::string circulaire = r + r.substr(0, k - 1);
    for (const std::string& s : {circulaire, gb::reverse_complement(circulaire)})
      for (std::size_t i = 0; i + k <= s.size(); ++i) kmers.insert(s.substr(i, k));
  }
  return kmers;
}

int lancer(const fs::path& sortie, std::vector<std::string> options, int fils) {
  std::vector<std::string> args{sortie.string(), (DEMO / "short_reads_1.fastq.gz").string(),
                                (DEMO / "short_reads_2.fastq.gz").string()};
  args.insert(args.end(), options.begin(), options.end());
  tbb::global_control limite(tbb::global_control::max_allowed_parallelism, fils);
  return gb::executer(args);
}

}  // namespace

TEST(Demo, LongContigsLieInTheReference) {
  if (!fs::exists(DEMO / "short_reads_1.fastq.gz")) GTEST_SKIP() << "demo reads not installed";
  const fs::path sortie = fs::temp_directory_path() / ("graphasm_demo_" + std::to_string(getpid()));
  ASSERT_EQ(gb::executer({sortie.string(), (DEMO / "short_reads_1.fastq.gz").string(),
                          (DEMO / "short_reads_2.fastq.gz").string()}),
            0);
  constexpr std::size_t k = 31;
  std::unordered_set<std::string> kmers;
  for (const std::string& r : fasta(DEMO / "reference.fasta")) {
    const std::string circulaire = r + r.substr(0, k - 1);
    for (const std::string& s : {circulaire, gb::reverse_complement(circulaire)})
      for (std::size_t i = 0; i + k <= s.size(); ++i) kmers.insert(s.substr(i, k));
  }
  std::size_t total = 0, longs = 0;
  for (const std::string& c : fasta(sortie / "contigs.fasta")) {
    total += c.size();
    if (c.size() < 1000) continue;
    longs += c.size();
    std::size_t absents = 0;
    for (std::size_t i = 0; i + k <= c.size(); ++i) absents += !kmers.contains(c.substr(i, k));
    EXPECT_EQ(absents, 0u) << "contig of " << c.size();
  }
  // The demo set gives about 200 kb of contigs, most of it in contigs of 1 kb or more.
  EXPECT_GT(total, 180000u);
  EXPECT_GT(longs, 150000u);
  fs::remove_all(sortie);
}

TEST(Demo, ScaffoldsLieInTheReferenceAndDoNotDependOnTheThreadCount) {
  if (!fs::exists(DEMO / "short_reads_1.fastq.gz")) GTEST_SKIP() << "demo reads not installed";
  const fs::path racine = fs::temp_directory_path() / ("graphasm_demo_fils_" + std::to_string(getpid()));
  const fs::path un = racine / "un", trois = racine / "trois";
  ASSERT_EQ(lancer(un, {"-k", "55"}, 1), 0);
  ASSERT_EQ(lancer(trois, {"-k", "55"}, 3), 0);
  const char* fichiers[] = {"contigs.fasta",
                            "scaffolds.fasta",
                            "contigs.paths",
                            "scaffolds.paths",
                            "assembly_graph.fastg",
                            "assembly_graph_after_simplification.gfa",
                            "assembly_graph_with_scaffolds.gfa"};
  for (const char* f : fichiers) {
    const std::string a = lire(un / f);
    EXPECT_FALSE(a.empty()) << f;
    EXPECT_EQ(a, lire(trois / f)) << f;
  }
  // The paths name every sequence written, with its conjugate, and the graph with scaffolds
  // carries one path line per scaffold.
  const std::string chemins = "\n" + lire(un / "scaffolds.paths");
  std::size_t noms = 0;
  {
    std::istringstream in(lire(un / "scaffolds.fasta"));
    for (std::string l; std::getline(in, l);) {
      if (l.empty() || l[0] != '>') continue;
      ++noms;
      EXPECT_NE(chemins.find("\n" + l.substr(1) + "\n"), std::string::npos) << l;
      EXPECT_NE(chemins.find("\n" + l.substr(1) + "'\n"), std::string::npos) << l;
    }
  }
  EXPECT_GT(noms, 0u);
  EXPECT_NE(lire(un / "assembly_graph_with_scaffolds.gfa").find("\nP\t"), std::string::npos);

  // Every stretch of 1 kb or more between gaps, in contigs and scaffolds, lies in the reference;
  // repeat resolution joins edges, so the longest stretch outgrows the longest edge.
  constexpr std::size_t k = 31;
  const auto kmers = kmers_reference(k);
  std::size_t plus_long_avant = 0, plus_long_apres = 0;
  for (const std::string& c : fasta(un / "before_rr.fasta")) plus_long_avant = std::max(plus_long_avant, c.size());
  for (const char* f : {"contigs.fasta", "scaffolds.fasta"}) {
    std::size_t total = 0;
    for (const std::string& s : fasta(un / f)) {
      total += s.size();
      std::size_t debut = 0;
      while (debut < s.size()) {
        std::size_t fin = s.find('N', debut);
        if (fin == std::string::npos) fin = s.size();
        if (fin - debut >= 1000) {
          const std::string morceau = s.substr(debut, fin - debut);
          plus_long_apres = std::max(plus_long_apres, morceau.size());
          std::size_t absents = 0;
          for (std::size_t i = 0; i + k <= morceau.size(); ++i) absents += !kmers.contains(morceau.substr(i, k));
          EXPECT_EQ(absents, 0u) << f << ": stretch of " << morceau.size();
        }
        debut = s.find_first_not_of('N', fin);
        if (debut == std::string::npos) break;
      }
    }
    EXPECT_GT(total, 180000u) << f;
  }
  EXPECT_GT(plus_long_apres, plus_long_avant);
  fs::remove_all(racine);
}

// The steps below K = 55 clip early tips and extract paths on the pool, two K steps chained: the
// outputs must not depend on the thread count either.
TEST(Demo, SmallKStepsDoNotDependOnTheThreadCount) {
  if (!fs::exists(DEMO / "short_reads_1.fastq.gz")) GTEST_SKIP() << "demo reads not installed";
  const fs::path racine = fs::temp_directory_path() / ("graphasm_demo_petits_k_" + std::to_string(getpid()));
  const fs::path deux = racine / "deux", quatre = racine / "quatre";
  ASSERT_EQ(lancer(deux, {"-k", "21,33"}, 2), 0);
  ASSERT_EQ(lancer(quatre, {"-k", "21,33"}, 4), 0);
  for (const char* f : {"contigs.fasta", "before_rr.fasta", "assembly_graph.fastg", "contigs.paths"}) {
    const std::string a = lire(deux / f);
    EXPECT_FALSE(a.empty()) << f;
    EXPECT_EQ(a, lire(quatre / f)) << f;
  }
  fs::remove_all(racine);
}
