// A whole run on the demo short reads (230 kb of plasmids): every contig of 1 kb or more lies in
// the reference, checked by exact 31-mer containment (the plasmids are circular, so k-mers across
// each record's origin count too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
