// The hit prefilter: ambiguity-aware translation, word codes, bounds and the window test.
#include "prefilter.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

using testing::ScratchDir;

TEST(PrefilterScan, Translation) {
  const std::vector<std::string> expected = {"MA", "W", "G", "GH", "A", "P"};
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(translate_frame("ATGGCC", slot), expected[slot]) << slot;
  EXPECT_EQ(translate_frame("GCNTARTGNNNN", 0), "A*XX");
  EXPECT_EQ(translate_frame("AU", 0), "");
  EXPECT_EQ(translate_frame("AUG", 0), "M");
  EXPECT_EQ(word_code("AAAAB"), 1u);
  EXPECT_EQ(word_code("*AAAA"), 26u << 20);
  EXPECT_FALSE(word_code("AAXAA"));
  EXPECT_FALSE(word_code("AA-AA"));
}

TEST(PrefilterScan, Bounds) {
  struct Case {
    std::uint64_t length;
    double identity, coverage;
    Decision::Kind kind;
    std::int64_t bound;
  };
  const std::vector<Case> cases = {
      {300, 0.9, 0.5, Decision::Kind::Borne, 66},   {300, 0.85, 0.5, Decision::Kind::Borne, 30},
      {300, 0.8, 0.5, Decision::Kind::Toujours, 0}, {100, 0.9, 0.5, Decision::Kind::Borne, 16},
      {50, 0.9, 0.5, Decision::Kind::Borne, 5},     {20, 0.9, 0.5, Decision::Kind::Toujours, 0},
      {300, 0.9, 0.0, Decision::Kind::Toujours, 0},
  };
  for (const Case& c : cases) {
    Decision d = decide_bound(c.length, c.identity, c.coverage);
    EXPECT_EQ(d.kind, c.kind) << c.length << " " << c.identity;
    if (c.kind == Decision::Kind::Borne) {
      EXPECT_EQ(d.bound, c.bound) << c.length << " " << c.identity;
    }
  }
}

// A contig whose frame 1 reads `protein` with chosen words at chosen positions.
std::string frame_of(const std::string& protein) {
  static const std::map<char, std::string> codon = {{'A', "GCT"}, {'W', "TGG"}, {'K', "AAA"}, {'M', "ATG"},
                                                    {'C', "TGT"}, {'D', "GAT"}, {'E', "GAA"}, {'F', "TTT"}};
  std::string dna;
  for (char c : protein) dna += codon.at(c);
  return dna;
}

TEST(PrefilterScan, WindowTest) {
  // Reference of 100 residues (window 250) with bound 3; its words occur at chosen positions.
  const std::vector<WordEntry> index = {{*word_code("MCDEF"), 0}};
  const std::vector<Decision> decisions = {{Decision::Kind::Borne, 3}};
  const std::vector<std::uint64_t> lengths = {100};
  auto found_with = [&](const std::vector<int>& positions, int total) {
    std::string protein(static_cast<std::size_t>(total), 'A');
    for (int p : positions) protein.replace(static_cast<std::size_t>(p), 5, "MCDEF");
    const std::vector<SequenceRecord> contigs = {{"c", frame_of(protein)}};
    auto out = scan_frames({&contigs, &index, &decisions, &lengths, 0, 1, 1});
    return out.at(0).references.count(0) == 1;
  };
  EXPECT_TRUE(found_with({0, 100, 249}, 300));
  EXPECT_FALSE(found_with({0, 100, 250}, 300));
  EXPECT_TRUE(found_with({0, 100, 250, 260}, 300));
  const std::vector<Decision> always = {{Decision::Kind::Toujours, 0}};
  const std::vector<SequenceRecord> contigs = {{"c", frame_of("MCDEFAAAAAMCDEFAAAAMCDEF")}};
  EXPECT_TRUE(scan_frames({&contigs, &index, &always, &lengths, 0, 6, 1}).at(0).references.empty());
  const std::vector<SequenceRecord> tiny = {{"t", "ACGTACGTACGTAC"}};
  auto six = scan_frames({&tiny, &index, &decisions, &lengths, 0, 6, 1});
  EXPECT_EQ(six.size(), 6u);
}

TEST(Prefilter, SelectionIsTheSameForAnyThreadCount) {
  const std::filesystem::path db = testing::small_database();
  ScratchDir dir;
  // Contigs carrying two of the database's genes amid unrelated sequence.
  std::string cds, text = testing::read_file(db / "AMR_CDS.fa");
  std::vector<std::string> genes;
  std::size_t pos = 0;
  while ((pos = text.find('>', pos)) != std::string::npos) {
    std::size_t seq = text.find('\n', pos) + 1, next = text.find('>', seq);
    std::string s = text.substr(seq, next == std::string::npos ? std::string::npos : next - seq);
    std::erase(s, '\n');
    genes.push_back(s);
    pos = seq;
  }
  std::string filler;
  for (int i = 0; i < 3000; ++i) filler += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  const auto contigs = dir.write("contigs.fa", ">one some words\n" + filler + genes[0] + filler + "\n>two\n" +
                                                   filler.substr(0, 700) + genes[7] + "\n>three\nACGT\n");
  const ReportSettings settings{std::nullopt, -1, 0.5, false};
  const FrameSelection one = run(contigs, db / "AMRProt.fa", db, settings, 1);
  const FrameSelection four = run(contigs, db / "AMRProt.fa", db, settings, 4);
  const FrameSelection many = run(contigs, db / "AMRProt.fa", db, settings, 64);
  EXPECT_EQ(one, four);
  EXPECT_EQ(one, many);
  ASSERT_TRUE(one.count({"one", 1}));
  EXPECT_TRUE(one.at({"one", 1}).count(0));
  EXPECT_FALSE(one.count({"three", 1}) && one.at({"three", 1}).count(0));
  EXPECT_THROW(run(dir.path() / "absent.fa", db / "AMRProt.fa", db, settings, 1), base::Error);
}

}  // namespace
}  // namespace orvan::markerhunt::prefilter
