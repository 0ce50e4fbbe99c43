// The read-mapping road with the real refhits program: reads simulated from the planted sample
// give the local search's rows; the contig road on a real assembly. Release pass only (see
// cmake/OrvanSanitizeScope.cmake).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "program_fixture.hpp"

namespace orvan::mutscan {
namespace {

namespace fs = std::filesystem;
using namespace test;

// ~30x error-free pairs (150-base reads, 300-base fragments, either strand) drawn with a
// fixed seed from the planted contigs.
void simulate_pairs(const std::string& fasta, const fs::path& r1, const fs::path& r2) {
  std::ofstream o1(r1), o2(r2);
  std::istringstream in(fasta);
  std::string line;
  unsigned seed = 2024;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '>') continue;
    const std::size_t frag = 300, len = 150;
    const std::size_t pairs = line.size() * 30 / (2 * len);
    for (std::size_t i = 0; i < pairs; ++i) {
      const std::size_t at = next() % (line.size() - frag + 1);
      std::string f = line.substr(at, frag);
      if (next() & 1) f = reverse_complement(f);
      const std::string name = "@p" + std::to_string(++n);
      const std::string qual(len, 'I');
      o1 << name << "/1\n" << f.substr(0, len) << "\n+\n" << qual << "\n";
      o2 << name << "/2\n" << reverse_complement(f.substr(frag - len)) << "\n+\n" << qual << "\n";
    }
  }
}

const fs::path kRefhits = fs::path(ORVAN_BINARY_DIR) / "bin" / "refhits";

TEST_F(Program, ReadMappingAgreesWithTheLocalSearch) {
  if (!fs::exists(kRefhits)) GTEST_SKIP() << "the refhits program is not part of this build";
  // The database copied and indexed for the k-mer aligner under the species' own prefix.
  fs::path db = dir_ / "db";
  fs::copy(kDb, db, fs::copy_options::recursive);
  fs::path species = db / "klebsiella_pneumoniae";
  std::string cmd =
      quote(kRefhits.string()) + " index -o " + quote((species / "klebsiella_pneumoniae").string()) + " -i";
  for (const char* g : {"gyrA", "parC", "mgrB", "pmrB", "ompK36", "ompK36-promoter-size-30bp"})
    cmd += " " + quote((species / (std::string(g) + ".fsa")).string());
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;

  std::ofstream(dir_ / "sample.fa") << planted_sample();
  simulate_pairs(planted_sample(), dir_ / "s_1.fq", dir_ / "s_2.fq");
  const std::vector<std::string> common = {"-s", "klebsiella_pneumoniae", "-p", db.string(), "-t", "0.9", "-l", "0.6",
                                           "-u"};
  auto with = [&common](std::vector<std::string> a) {
    a.insert(a.end(), common.begin(), common.end());
    return a;
  };
  Outcome local = run(
      with({"-i", (dir_ / "sample.fa").string(), "-o", (dir_ / "local").string(), "-m", "lsearchn", "--lsearch-lib"}));
  ASSERT_EQ(local.status, 0) << local.err;
  Outcome mapped = run(with({"-i", (dir_ / "s_1.fq").string(), (dir_ / "s_2.fq").string(), "-o",
                             (dir_ / "mapped").string(), "-m", "refhits", "--m_p", kRefhits.string()}));
  ASSERT_EQ(mapped.status, 0) << mapped.err;
  EXPECT_EQ(mapped.err, "");
  // The same rows on both roads: each indel (the pmrB codon insertion and the ompK36 codon
  // deletion sit in short repeats, where the two aligners put their gaps in different columns) is
  // named from its 3'-most placement.
  const std::string expected = slurp(dir_ / "local" / "MutScan_table.txt");
  ASSERT_NE(expected.find("pmrB p.G201_G201delinsDG\tG---GC -> GACGGC\tG -> DG"), std::string::npos) << expected;
  ASSERT_NE(expected.find("ompK36 p.V150_A151delinsA\tGTTGCA -> G---CA\tVA -> A"), std::string::npos) << expected;
  EXPECT_EQ(slurp(dir_ / "mapped" / "MutScan_table.txt"), expected);
  // Every gene has an outcome; the promoter's template is reported under its display name,
  // so its database name also gets "No hit found".
  const std::string text = slurp(dir_ / "mapped" / "MutScan_results.txt");
  EXPECT_NE(text.find("Mapping methode: refhits\n"), std::string::npos);
  EXPECT_NE(text.find("\n\nexcluded\n\nompK36-promoter\nNo hit found\n\n\nUnknown Mutations"), std::string::npos);
  EXPECT_EQ(text.find("below minimum coverage"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ / "mapped" / "mutscan_refhits" / "refhits_klebsiella_pneumoniae_s_1.fq.res"));

  // refhits missing, and refhits failing without leaving a result file (no index under the
  // prefix): mutscan's messages and status 1.
  const std::string missing = (dir_ / "no-refhits").string();
  Outcome r =
      run(with({"-i", (dir_ / "s_1.fq").string(), "-o", (dir_ / "m1").string(), "-m", "refhits", "--m_p", missing}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "lancement de " + missing + " : No such file or directory\n");
  fs::remove(species / "klebsiella_pneumoniae.comp.b");
  fs::remove(species / "klebsiella_pneumoniae.name");
  r = run(with(
      {"-i", (dir_ / "s_1.fq").string(), "-o", (dir_ / "m2").string(), "-m", "refhits", "--m_p", kRefhits.string()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Error: REFHITS did not run as expected.\nREFHITS finished with the following response:\n\n\n");
}

// The standard genetic code, for reading a gene out of a contig independently of the program.
std::string protein_of(const std::string& bases) {
  const std::string order = "TCAG", aa = "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
  std::string out;
  for (std::size_t i = 0; i + 3 <= bases.size(); i += 3) {
    std::size_t a = order.find(bases[i]), b = order.find(bases[i + 1]), c = order.find(bases[i + 2]);
    out += a == std::string::npos || b == std::string::npos || c == std::string::npos ? 'X' : aa[a * 16 + b * 4 + c];
  }
  return out;
}

// ompK36 of a real Klebsiella assembly is a divergent allele: its codons 230-317 hold several
// gap runs in the local alignment. The contig road must not read a stop (nor a frameshift) there
// that the contig's own bases, read in the gene's frame, do not give.
TEST_F(Program, DivergentOmpK36AlleleOfARealAssemblyGetsNoFalseStop) {
  const fs::path gz =
      fs::path(ORVAN_SOURCE_DIR) / "data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz";
  if (!fs::exists(gz)) GTEST_SKIP() << "the assembly is not installed";
  const fs::path sample = dir_ / "sample.fa";
  ASSERT_EQ(std::system(("gzip -dc " + quote(gz.string()) + " > " + quote(sample.string())).c_str()), 0);

  // The gene in the contig, found by exact search of the reference gene's first and last 30 bases.
  const std::string ref = gene("ompK36");
  std::string bases;
  for (const auto& record : read_fasta_records(sample)) {
    for (const std::string& strand : {record.sequence, reverse_complement(record.sequence)}) {
      std::size_t from = strand.find(ref.substr(0, 30));
      if (from == std::string::npos) continue;
      std::size_t to = strand.find(ref.substr(ref.size() - 30), from);
      if (to != std::string::npos) bases = strand.substr(from, to + 30 - from);
    }
  }
  ASSERT_FALSE(bases.empty());
  // The allele's own protein: whole codons, one stop and that at its end, so neither a premature
  // stop nor a frameshift.
  ASSERT_EQ(bases.size() % 3, 0u);
  const std::string protein = protein_of(bases);
  ASSERT_EQ(protein.find('*'), protein.size() - 1) << protein;
  const std::string reference = protein_of(ref);
  ASSERT_EQ(reference[182], 'A');
  ASSERT_EQ(protein[182], 'T');

  Outcome r = run({"-i", sample.string(), "-o", (dir_ / "out").string(), "-s", "klebsiella_pneumoniae", "-m",
                   "lsearchn", "--lsearch-lib", "-p", kDb.string(), "-t", "0.9", "-l", "0.6", "-u"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = slurp(dir_ / "out" / "MutScan_results.txt");
  const std::string table = slurp(dir_ / "out" / "MutScan_table.txt");
  EXPECT_EQ(text.find("Premature stop codon"), std::string::npos) << text;
  EXPECT_EQ(text.find("Frameshift"), std::string::npos) << text;
  EXPECT_EQ(table.find("Carbapenem"), std::string::npos) << table;
  // What the walk read in step ahead of the divergent stretch is still reported.
  EXPECT_NE(text.find("ompK36 p.A183T\tGCT -> ACT\tA -> T\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace orvan::mutscan
