/*
 * Checks the rRNA search on sequences drawn from fixed seeds, along with the alignment and the
 * model building beneath it. Two tests call the model code directly: one compares alignment paths,
 * the other builds a protein model, writes it as text and reads it back. The Search tests share
 * one calibrated model and the molecule it came from, made once for the suite, so a test copies
 * the text before changing it. Each writes its profile and contigs into a folder of its own,
 * passes both to run, and checks the GFF text returned or the error thrown.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/builder.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/profile/text_io.hpp"
#include "orvan/rrnaseek/rrnafind.hpp"

namespace orvan::rrnafind {
namespace {

namespace fs = std::filesystem;

TEST(CopyAlignment, PathsOverTheReference) {
  struct Case {
    const char* reference;
    const char* member;
    const char* path;
  };
  const Case cases[] = {
      {"ACGTTGCAAGGCTTAC", "ACGTTGCAAGGCTTAC", "MMMMMMMMMMMMMMMM"},
      // A deleted and an inserted stretch inside.
      {"ACGTTGCAAGGCTTACGATC", "ACGTTGAAGGCTTACGATC", "MMMMMMDMMMMMMMMMMMMM"},
      {"ACGTTGCAAGGCTTACGATC", "ACGTTGCAATTTGGCTTACGATC", "MMMMMMMMMIIIMMMMMMMMMMM"},
      // Ends that the other lacks cost nothing.
      {"ACGTTGCAAGGCTTACGATC", "TGCAAGGCTTAC", "DDDDMMMMMMMMMMMMDDDD"},
      {"TGCAAGGCTTAC", "GGGACGTTGCAAGGCTTACGATC", "IIIIIIIMMMMMMMMMMMMIIII"},
  };
  for (const auto& c : cases) EXPECT_EQ(model::align_to_reference(c.reference, c.member), c.path) << c.member;
}

std::string random_dna(std::mt19937& rng, int n) {
  static const char* kBases = "ACGT";
  // Both bounds are included, so all four bases can come up. The standard fixes what mt19937 draws
  // but not how a distribution maps it, so one seed may give other sequences with another standard
  // library.
  std::uniform_int_distribution<int> pick(0, 3);
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(kBases[pick(rng)]);
  return s;
}

// A copy with about one substitution in twenty and, sometimes, a short indel.
std::string mutate(std::mt19937& rng, const std::string& s) {
  std::uniform_real_distribution<double> u(0, 1);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (u(rng) < 0.05) {
      // The added 1 to 3 never comes back to the same base modulo 4, so this is always a real
      // substitution: G is index 2, and a draw of 1 gives (2 + 1 + 1) % 4 = 0, an A. The input
      // must hold only A, C, G and T.
      out.push_back("ACGT"[(std::string("ACGT").find(s[i]) + 1 + rng() % 3) % 4]);
    } else {
      out.push_back(s[i]);
    }
    // Length changes only by inserting TT, never by deleting, so a copy is as long as its source
    // or longer. Callers therefore take its size() rather than the source's length.
    if (u(rng) < 0.01) out += "TT";
  }
  return out;
}

std::string reverse_complement(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  // Each base's index in ACGT picks its complement at the same index of TGCA. Any other letter has
  // no index there, so the input must be plain upper-case DNA.
  for (auto& c : out) c = "TGCA"[std::string("ACGT").find(c)];
  return out;
}

TEST(ProteinModel, TwentyLettersAndTheFamilysConsensus) {
  std::mt19937 rng(3);
  const std::string amino = "ACDEFGHIKLMNPQRSTVWY";
  std::string family;
  for (int i = 0; i < 150; ++i) family.push_back(amino[rng() % 20]);
  std::vector<std::string> copies;
  for (int c = 0; c < 5; ++c) {
    std::string copy = family;
    for (auto& a : copy) {
      // The redraw can return the same letter, so slightly fewer than one position in twenty
      // really changes.
      if (rng() % 20 == 0) a = amino[rng() % 20];
    }
    copies.push_back(copy.substr(0, 70) + "GG" + copy.substr(70));  // an insertion the reference lacks
  }
  model::BuildOptions options;
  options.protein = true;
  options.description = "~~~fam~~~fam family protein";
  auto hmm = model::build_model("fam", family, copies, options);
  // Must come before the model is written: the last checks expect the statistics to come back from
  // the text.
  model::calibrate(hmm);
  EXPECT_EQ(hmm.K(), 20);
  ASSERT_TRUE(hmm.consensus_line.has_value());
  std::string upper = *hmm.consensus_line;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The reference's positions are the nodes; what the copies add between them is inserted.
  EXPECT_EQ(upper.size(), 150u);
  int same = 0;
  // Only the stretch ahead of the insertion is compared, where node and family positions run in
  // step; five of the 70 may differ.
  for (std::size_t i = 0; i < 70; ++i) same += upper[i] == family[i];
  EXPECT_GE(same, 65);
  // The text form reads back with its description and statistics.
  std::istringstream in(profile::write_ascii_hmm(hmm));
  auto back = profile::read_ascii_hmm(in);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.value().description, "~~~fam~~~fam family protein");
  EXPECT_TRUE(back.value().flags & profile::hmm_flags::kStats);
  EXPECT_NEAR(back.value().stats[1], 0.693f, 1e-3);
}

// One 5S-like model of 120 positions, made from six copies of a random molecule, serves the
// suite: its calibration is the dearest step under the sanitizers.
class Search : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::mt19937 rng(7);
    molecule_ = new std::string(random_dna(rng, 120));
    std::vector<std::string> copies;
    for (int i = 0; i < 6; ++i) copies.push_back(mutate(rng, *molecule_));
    auto hmm = model::build_model("5S_rRNA", *molecule_, copies);
    model::calibrate(hmm);
    text_ = new std::string(profile::write_ascii_hmm(hmm));
  }
  static void TearDownTestSuite() {
    delete molecule_;
    delete text_;
  }
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so after the call this string holds the real folder
    // name.
    std::string pattern = (fs::temp_directory_path() / "rrnafind-search-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write_profile(const std::string& text) {
    const fs::path path = dir_ / "bac.hmm";
    // The temporary stream closes at the end of the statement, so the file is complete before run
    // opens it. A second call in one test overwrites the first profile.
    std::ofstream(path) << text;
    return path;
  }
  static std::string* molecule_;
  static std::string* text_;
  fs::path dir_;
};
std::string* Search::molecule_ = nullptr;
std::string* Search::text_ = nullptr;

TEST_F(Search, PlantedCopiesOnBothStrandsAndAPartOne) {
  std::mt19937 rng(8);
  const std::string& molecule = *molecule_;
  const fs::path hmm = write_profile(*text_);

  // contig_2: a whole copy at 1001 and its first 70 bases at 2001; contig_10: a reverse copy
  // at 501; contig_3: nothing.
  const std::string whole = mutate(rng, molecule), part = mutate(rng, molecule.substr(0, 70)),
                    reverse = reverse_complement(mutate(rng, molecule));
  std::string c2 = random_dna(rng, 3000), c10 = random_dna(rng, 1500), c3 = random_dna(rng, 4000);
  // Offset 1000 counts from 0 and GFF from 1, hence the hit expected at 1001. Replacing as many
  // bases as are put in keeps the contig's length and the later offsets.
  c2.replace(1000, whole.size(), whole);
  c2.replace(2000, part.size(), part);
  c10.replace(500, reverse.size(), reverse);
  const fs::path fasta = dir_ / "contigs.fna";
  std::ofstream(fasta) << ">contig_2 first\n" << c2 << "\n>contig_10\n" << c10 << "\n>contig_3\n" << c3 << "\n";

  const std::string gff = run(hmm.string(), fasta.string(), 2);
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(gff);
  std::string l;
  std::getline(in, l);
  EXPECT_EQ(l, "##gff-version 3");
  while (std::getline(in, l)) {
    std::vector<std::string> cols;
    std::size_t pos = 0;
    for (;;) {
      const auto tab = l.find('\t', pos);
      // At the last column tab is npos, and substr cuts the oversized length to what is left of
      // the line.
      cols.push_back(l.substr(pos, tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    ASSERT_EQ(cols.size(), 9u) << l;
    rows.push_back(cols);
  }
  ASSERT_EQ(rows.size(), 3u) << gff;
  // Mutations near the ends of a copy can shift the aligned ends by a few bases.
  auto near = [](const std::string& got, long want) { return std::abs(std::stol(got) - want) <= 3; };
  // Byte order of the names: contig_10 first.
  EXPECT_EQ(rows[0][0], "contig_10");
  EXPECT_EQ(rows[0][6], "-");
  EXPECT_TRUE(near(rows[0][3], 501) && near(rows[0][4], 500 + static_cast<long>(reverse.size()))) << gff;
  EXPECT_EQ(rows[0][8], "Name=5S_rRNA;product=5S ribosomal RNA");
  EXPECT_EQ(rows[1][0], "contig_2");
  EXPECT_EQ(rows[1][6], "+");
  EXPECT_TRUE(near(rows[1][3], 1001) && near(rows[1][4], 1000 + static_cast<long>(whole.size()))) << gff;
  EXPECT_EQ(rows[2][0], "contig_2");
  EXPECT_TRUE(near(rows[2][3], 2001)) << gff;
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // leaves the aligned share after it open.
  EXPECT_EQ(rows[2][8].rfind("Name=5S_rRNA;product=5S ribosomal RNA (partial);note=aligned only ", 0), 0u) << gff;
  for (const auto& r : rows) {
    EXPECT_EQ(r[1], "rrnaseek:0.9");
    EXPECT_EQ(r[2], "rRNA");
    EXPECT_LE(std::stod(r[5]), 1e-6);
  }

  // The table's folder is gone once read.
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    if (e.path().filename().string().rfind("rrnaseek-", 0) == 0 && e.is_directory()) {
      // The process id in the name keeps folders of other running processes from failing this
      // test.
      EXPECT_FALSE(fs::exists(e.path() / ("rrnaseek-nprofeng-" + std::to_string(::getpid()) + ".tblout")));
    }
  }
}

// With several threads the models are searched side by side; the result is that of one search,
// hits of two models at the same place included (in model order), and no part file stays.
TEST_F(Search, ModelsSideBySideGiveTheSameResult) {
  std::mt19937 rng(21);
  std::string second = *text_;
  const auto at = second.find("NAME  5S_rRNA\n");
  ASSERT_NE(at, std::string::npos);
  // 14 is the length of the whole NAME line with its newline.
  second.replace(at, 14, "NAME  5_8S_rRNA\n");
  // Three models, the middle one of another name: parts of one and of two models.
  const fs::path hmm = write_profile(*text_ + second + *text_);
  std::string c1 = random_dna(rng, 3000), c2 = random_dna(rng, 2000);
  const std::string copy = mutate(rng, *molecule_), back = reverse_complement(mutate(rng, *molecule_));
  c1.replace(700, copy.size(), copy);
  c2.replace(1200, back.size(), back);
  const fs::path fasta = dir_ / "two.fna";
  std::ofstream(fasta) << ">c1\n" << c1 << "\n>c2\n" << c2 << "\n";
  const std::string one = run(hmm.string(), fasta.string(), 1);
  // Both names must be present first; otherwise equally empty results would pass the comparisons
  // below.
  EXPECT_NE(one.find("Name=5_8S_rRNA"), std::string::npos) << one;
  EXPECT_NE(one.find("Name=5S_rRNA"), std::string::npos) << one;
  // 16 threads are more than the three models, so some have no model to take.
  for (std::uint32_t threads : {2u, 3u, 16u}) {
    const fs::path table = dir_ / "own" / "rrnaseek.tblout";
    fs::create_directories(table.parent_path());
    EXPECT_EQ(run(hmm.string(), fasta.string(), threads), one) << threads;
    EXPECT_EQ(run(hmm.string(), fasta.string(), threads, table), one) << threads;
    // Even the table at the caller's own path is removed after the run, while its folder stays.
    EXPECT_TRUE(fs::is_empty(table.parent_path())) << threads;
  }
}

TEST_F(Search, RandomSequenceGivesNoHit) {
  std::mt19937 rng(11);
  const fs::path hmm = write_profile(*text_);
  const fs::path fasta = dir_ / "random.fna";
  std::ofstream(fasta) << ">r1\n" << random_dna(rng, 20000) << "\n>r2\n" << random_dna(rng, 20000) << "\n";
  // Without hits the result is still the header line, not an empty string.
  EXPECT_EQ(run(hmm.string(), fasta.string(), 1), "##gff-version 3\n");
}

TEST_F(Search, ProfileOfAnotherNameIsABadTable) {
  std::mt19937 rng(5);
  std::string text = *text_;
  const auto at = text.find("NAME  5S_rRNA\n");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "NAME  16s_rRNA\n");
  const fs::path hmm = write_profile(text);
  // The exact molecule is planted because the gene name is judged from a row of the table, which
  // needs a hit.
  std::ofstream(dir_ / "t.fna") << ">t\n" << random_dna(rng, 500) << *molecule_ << random_dna(rng, 500) << "\n";
  try {
    run(hmm.string(), (dir_ / "t.fna").string(), 1);
    FAIL() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.chain(), "bad nprofeng output: unknown gene '16s_rRNA'");
  }
}

}  // namespace
}  // namespace orvan::rrnafind
