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
    // The quick miss test of the word bit set changes nothing.
    const std::vector<std::uint64_t> present = present_codes(index);
    auto quick = scan_frames({&contigs, &index, &decisions, &lengths, 0, 1, 1, &present});
    EXPECT_EQ(out.at(0).references, quick.at(0).references);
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

}  // namespace
}  // namespace orvan::markerhunt::prefilter
