// The bundle's mutation database, built by its script from the data packages, with mutscan run on
// whole genomes as the engine runs it (local search in process, identity 0.9, coverage 0.6): a
// wild-type genome, the same genome with one codon of its gyrA changed, and genomes that carry
// topoisomerase changes of their own. Release pass only (see cmake/OrvanSanitizeScope.cmake).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_fixture.hpp"

namespace orvan::mutscan {
namespace {

namespace fs = std::filesystem;
using namespace test;

const fs::path kSource = fs::path(ORVAN_SOURCE_DIR);
const fs::path kKleborate = kSource / "data/kleborate/usr/lib/python3/dist-packages/kleborate/data";
const fs::path kExamples = kSource / "data/ragout/usr/share/doc/ragout/examples";
const fs::path kKleborateExamples = kSource / "data/kleborate-examples/usr/share/doc/kleborate/examples/data";
const fs::path kScript = kSource / "tools/mutscan/scripts/make_database.py";

int shell(const std::string& cmd) {
  int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The first record's sequence of a FASTA file, in capitals.
std::string sequence_of(const fs::path& fasta) {
  std::string seq;
  bool first = true;
  for (const auto& line : lines_of(slurp(fasta))) {
    if (!line.empty() && line[0] == '>') {
      if (!first) break;
      first = false;
      continue;
    }
    for (char c : line) seq += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return seq;
}

class BuiltDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kKleborate / "QRDR_120.fasta") || !fs::exists(kExamples / "E.Coli/references/DH1.fasta.gz")) return;
    root_ = new fs::path(fs::temp_directory_path() / ("mutscan-database-" + std::to_string(getpid())));
    fs::remove_all(*root_);
    fs::create_directories(*root_);
    ASSERT_EQ(shell("python3 " + quote(kScript.string()) + " " + quote(kKleborate.string()) + " " +
                    quote(kExamples.string()) + " " + quote((*root_ / "db").string())),
              0);
  }
  static void TearDownTestSuite() {
    if (root_) fs::remove_all(*root_);
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    if (!root_) GTEST_SKIP() << "kleborate's data or ragout-examples' genomes are not unpacked";
  }

  // A genome of ragout-examples (gzip) or of kleborate-examples (xz, its path from "kleborate/").
  static fs::path unpacked(const std::string& genome) {
    fs::path out = *root_ / (fs::path(genome).filename().stem().string());
    const bool xz = fs::path(genome).extension() == ".xz";
    const fs::path from = xz ? kKleborateExamples / fs::path(genome).filename() : kExamples / genome;
    if (!fs::exists(out)) {
      EXPECT_EQ(shell(std::string(xz ? "xz" : "gzip") + " -dc " + quote(from.string()) + " > " + quote(out.string())),
                0);
    }
    return out;
  }

  // The rows of MutScan_table.txt (header left out) of a run on contigs, and its report.
  static std::pair<std::vector<std::string>, std::string> run(const fs::path& contigs, const std::string& species) {
    const fs::path out = *root_ / ("out-" + contigs.filename().string() + "-" + species);
    fs::remove_all(out);
    const std::string cmd = quote(kProgram.string()) + " -i " + quote(contigs.string()) + " -o " + quote(out.string()) +
                            " -s " + species + " -m lsearchn --lsearch-lib -p " + quote((*root_ / "db").string()) +
                            " -t 0.9 -l 0.6 >/dev/null 2>&1";
    EXPECT_EQ(shell(cmd), 0) << cmd;
    auto rows = lines_of(slurp(out / "MutScan_table.txt"));
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) {
      EXPECT_EQ(rows.front(), "Mutation\tNucleotide change\tAmino acid change\tResistance\tPMID");
      rows.erase(rows.begin());
    }
    return {rows, slurp(out / "MutScan_results.txt")};
  }

  static fs::path* root_;
};
fs::path* BuiltDatabase::root_ = nullptr;

// The species folders under the keys the engine gives mutscan, each gene with its sequence, and a
// table without any publication number; the script's check refuses the hand-made test fixture,
// whose numbers are placeholders.
TEST_F(BuiltDatabase, ThreeSpeciesAndNoPublicationNumber) {
  const fs::path db = *root_ / "db";
  EXPECT_EQ(slurp(db / "config"),
            "#db_prefix\tname\tdescription\n"
            "escherichia_coli\tEscherichia coli\tgyrA, parC\n"
            "klebsiella\tKlebsiella pneumoniae\tgyrA, parC, mgrB, pmrB, ompK35, ompK36\n"
            "staphylococcus_aureus\tStaphylococcus aureus\tgyrA, grlA\n");
  for (const char* species : {"escherichia_coli", "klebsiella", "staphylococcus_aureus"}) {
    SCOPED_TRACE(species);
    std::size_t rows = 0;
    for (const auto& line : lines_of(slurp(db / species / "phenotypes.txt"))) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cells(1);
      for (char c : line) {
        if (c == '\t')
          cells.emplace_back();
        else
          cells.back().push_back(c);
      }
      ASSERT_EQ(cells.size(), 12u) << line;
      EXPECT_EQ(cells[9], "") << line;
      EXPECT_NE(cells[11], "") << line;
      ++rows;
    }
    EXPECT_GT(rows, 0u);
    for (const auto& gene : lines_of(slurp(db / species / "genes.txt")))
      EXPECT_GT(sequence_of(db / species / (gene + ".fsa")).size(), 100u) << gene;
  }
  const std::string version = slurp(db / "version.txt");
  EXPECT_NE(version.find("no publication numbers"), std::string::npos) << version;
  EXPECT_NE(version.find("MG1655"), std::string::npos) << version;
  EXPECT_NE(version.find("N315"), std::string::npos) << version;
  EXPECT_EQ(shell("python3 " + quote(kScript.string()) + " --check " + quote(db.string()) + " >/dev/null 2>&1"), 0);
  EXPECT_EQ(shell("python3 " + quote(kScript.string()) + " --check " + quote(kDb.string()) + " >/dev/null 2>&1"), 1);
}

// E. coli K-12 MG1655, whose genes the database holds, is wild type; with codon 83 of its gyrA
// changed from TCG to TTG the run reports p.S83L with both codons and the drugs, and nothing else.
TEST_F(BuiltDatabase, PlantedGyrAS83LInEscherichiaColi) {
  const fs::path genome = unpacked("E.Coli/references/MG1655-K12.fasta.gz");
  auto wild = run(genome, "escherichia_coli");
  EXPECT_TRUE(wild.first.empty()) << wild.second;
  EXPECT_NE(wild.second.find("No mutations found in gyrA"), std::string::npos) << wild.second;
  EXPECT_NE(wild.second.find("No mutations found in parC"), std::string::npos) << wild.second;

  std::string chromosome = sequence_of(genome);
  const std::string gyra = sequence_of(*root_ / "db/escherichia_coli/gyrA.fsa");
  ASSERT_EQ(gyra.substr(3 * 82, 3), "TCG");
  // gyrA lies on the reverse strand of the chromosome: its codon 83 is changed there.
  std::string forward = chromosome;
  std::string minus = reverse_complement(chromosome);
  std::size_t at = minus.find(gyra);
  bool reverse = at != std::string::npos;
  if (!reverse) at = forward.find(gyra);
  ASSERT_NE(at, std::string::npos);
  std::string& strand = reverse ? minus : forward;
  ASSERT_EQ(strand.find(gyra, at + 1), std::string::npos);
  strand[at + 3 * 82 + 1] = 'T';
  const fs::path planted = *root_ / "MG1655-gyrA-S83L.fasta";
  std::ofstream(planted) << ">chromosome\n" << (reverse ? reverse_complement(minus) : forward) << "\n";

  auto found = run(planted, "escherichia_coli");
  EXPECT_EQ(found.first, std::vector<std::string>{"gyrA p.S83L\tTCG -> TTG\tS -> L\tNalidixic Acid, Ciprofloxacin\t"})
      << found.second;
}

// Genomes of the data packages that the build did not use, with the changes they carry: DH1's
// gyrA D87N (its nalidixic acid resistance), S. aureus USA300's and JKD6008's gyrA S84L with grlA
// S80Y or S80F; COL and RF122 carry none of the table's changes. Klebsiella pneumoniae HS11286
// carries gyrA S83I and parC S80I, MGH78578 gyrA S83Y, and both an ompK35 cut short by a
// frameshift (a premature stop, known through the gene, so without a reference: "-").
TEST_F(BuiltDatabase, TopoisomeraseChangesOfRealGenomes) {
  struct Case {
    const char* genome;
    const char* species;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"E.Coli/references/DH1.fasta.gz",
       "escherichia_coli",
       {"gyrA p.D87N\tGAC -> AAC\tD -> N\tNalidixic Acid, Ciprofloxacin\t"}},
      {"S.Aureus/references/USA300_FPR3757.fasta.gz",
       "staphylococcus_aureus",
       {"gyrA p.S84L\tTCA -> TTA\tS -> L\tCiprofloxacin\t", "grlA p.S80Y\tTCC -> TAC\tS -> Y\tCiprofloxacin\t"}},
      {"S.Aureus/references/JKD6008.fasta.gz",
       "staphylococcus_aureus",
       {"gyrA p.S84L\tTCA -> TTA\tS -> L\tCiprofloxacin\t", "grlA p.S80F\tTCC -> TTC\tS -> F\tCiprofloxacin\t"}},
      {"S.Aureus/references/COL.fasta.gz", "staphylococcus_aureus", {}},
      {"S.Aureus/references/RF122.fasta.gz", "staphylococcus_aureus", {}},
      {"kleborate/Klebs_HS11286.fna.xz",
       "klebsiella",
       {"gyrA p.S83I\tTCC -> ATC\tS -> I\tNalidixic Acid, Ciprofloxacin\t",
        "parC p.S80I\tAGC -> ATC\tS -> I\tCiprofloxacin\t",
        "ompK35 p.M145* - Premature stop codon\tATG -> TGA\tM -> *\tCarbapenem, Cephalosporin\t-"}},
      {"kleborate/MGH78578.fna.xz",
       "klebsiella",
       {"gyrA p.S83Y\tTCC -> TAC\tS -> Y\tNalidixic Acid, Ciprofloxacin\t",
        "ompK35 p.K309* - Premature stop codon\tAAA -> TAA\tK -> *\tCarbapenem, Cephalosporin\t-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.genome);
    if (std::string(c.genome).rfind("kleborate/", 0) == 0 && !fs::exists(kKleborateExamples)) continue;
    auto found = run(unpacked(c.genome), c.species);
    EXPECT_EQ(found.first, c.rows) << found.second;
  }
}

}  // namespace
}  // namespace orvan::mutscan
