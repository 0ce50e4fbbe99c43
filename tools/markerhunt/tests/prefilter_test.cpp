// The hit prefilter: ambiguity-aware translation, word codes, bounds and the window test.
#include "prefilter.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

using testing::ScratchDir;

// Slots 0 to 2 read the strand as given from its first, second and third letter, and slots 3 to 5
// do the same on the reverse complement. For ATGGCC that is GGCCAT, so slot 3 reads GGC CAT, "GH".
// Letters left over at the end are dropped.
TEST(PrefilterScan, Translation) {
  const std::vector<std::string> expected = {"MA", "W", "G", "GH", "A", "P"};
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(translate_frame("ATGGCC", slot), expected[slot]) << slot;
  // An ambiguous codon is translated when all its readings agree: GCN is A and TAR is a stop. TGN
  // could be C, W or a stop, so it gives X.
  EXPECT_EQ(translate_frame("GCNTARTGNNNN", 0), "A*XX");
  EXPECT_EQ(translate_frame("AU", 0), "");
  EXPECT_EQ(translate_frame("AUG", 0), "M");
  // A word of five letters packs 5 bits per letter, the first letter highest, with A as 0, B as 1
  // and the stop as 26. A word holding X or a gap has no code.
  EXPECT_EQ(word_code("AAAAB"), 1u);
  EXPECT_EQ(word_code("*AAAA"), 26u << 20);
  EXPECT_FALSE(word_code("AAXAA"));
  EXPECT_FALSE(word_code("AA-AA"));
}

// The bound falls with identity (66 at 0.9, 30 at 0.85) until none is left at 0.8, and falls with
// length in the same way: 16 for 100 residues, 5 for 50, none for 20. A coverage of 0 leaves no
// bound either. The 0 listed with Toujours is not compared.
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
  // Only these eight residues have a codon; another letter makes codon.at throw.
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
  // Writes the indexed word over a run of A at each position and tells whether reference 0 is
  // found. A position must leave room for five letters, or the protein would grow past total.
  auto found_with = [&](const std::vector<int>& positions, int total) {
    std::string protein(static_cast<std::size_t>(total), 'A');
    for (int p : positions) protein.replace(static_cast<std::size_t>(p), 5, "MCDEF");
    const std::vector<SequenceRecord> contigs = {{"c", frame_of(protein)}};
    auto out = scan_frames({&contigs, &index, &decisions, &lengths, 0, 1, 1});
    // The quick miss test of the word bit set changes nothing.
    const std::vector<std::uint64_t> present = present_codes(index);
    auto quick = scan_frames({&contigs, &index, &decisions, &lengths, 0, 1, 1, &present});
    EXPECT_EQ(out.at(0).references, quick.at(0).references);
    // Nor does the directory of the codes.
    const WordDirectory directory = WordDirectory::of(index);
    auto direct = scan_frames({&contigs, &index, &decisions, &lengths, 0, 1, 1, nullptr, &directory});
    EXPECT_EQ(out.at(0).references, direct.at(0).references);
    return out.at(0).references.count(0) == 1;
  };
  // Positions 0 to 249 just fit a window of 250, so three words meet the bound. Moving the last to
  // 250 leaves at most two in one window. Adding 260 brings the count back to three, with 100, 250
  // and 260.
  EXPECT_TRUE(found_with({0, 100, 249}, 300));
  EXPECT_FALSE(found_with({0, 100, 250}, 300));
  EXPECT_TRUE(found_with({0, 100, 250, 260}, 300));
  // The word occurs three times, enough for the bound used above, but a Toujours reference is not
  // listed by the scan. Whoever uses the result has to add those references.
  const std::vector<Decision> always = {{Decision::Kind::Toujours, 0}};
  const std::vector<SequenceRecord> contigs = {{"c", frame_of("MCDEFAAAAAMCDEFAAAAMCDEF")}};
  EXPECT_TRUE(scan_frames({&contigs, &index, &always, &lengths, 0, 6, 1}).at(0).references.empty());
  // With 14 letters a frame has at most four residues, too few for one word, yet each of the six
  // frames still gets an entry.
  const std::vector<SequenceRecord> tiny = {{"t", "ACGTACGTACGTAC"}};
  auto six = scan_frames({&tiny, &index, &decisions, &lengths, 0, 6, 1});
  EXPECT_EQ(six.size(), 6u);
}

// The directory gives every code exactly the entries a search of the sorted index finds: codes
// at both ends of the code range, at word boundaries of the bit set, shared by several
// references, and codes absent between present ones.
TEST(PrefilterScan, WordDirectoryRangesAreTheIndexEntriesOfEachCode) {
  std::vector<WordEntry> index;
  std::uint64_t x = 3;
  for (int i = 0; i < 5000; ++i) {
    // Fixed constants give the same index on each run; the unsigned product wraps by design.
    // Shifting by 39 leaves 25 bits, exactly the range of a five-letter code.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    index.push_back({static_cast<std::uint32_t>(x >> 39), static_cast<std::uint32_t>((x >> 20) % 40)});
  }
  for (std::uint32_t code : {0u, 63u, 64u, 65u, (1u << 25) - 1})
    for (std::uint32_t r : {1u, 7u}) index.push_back({code, r});
  // Duplicates must be adjacent for unique to drop them, and equal_range below needs the sorted
  // order.
  std::sort(index.begin(), index.end());
  index.erase(std::unique(index.begin(), index.end()), index.end());
  const WordDirectory d = WordDirectory::of(index);
  std::vector<std::uint32_t> probes = {0, 1, 62, 63, 64, 65, 66, 127, 128, (1u << 25) - 2, (1u << 25) - 1};
  for (const WordEntry& e : index) {
    probes.push_back(e.code);
    // Code 0 has no lower neighbour, as the unsigned subtraction would wrap; the upper neighbour
    // is capped at the last code.
    if (e.code > 0) probes.push_back(e.code - 1);
    probes.push_back(std::min(e.code + 1, (1u << 25) - 1));
  }
  std::size_t wrong = 0;
  for (std::uint32_t code : probes) {
    // The comparison looks at the code alone, so the range covers all references sharing it and
    // the 0 in the probe has no effect.
    const auto [lo, hi] = std::equal_range(index.begin(), index.end(), WordEntry{code, 0},
                                           [](const WordEntry& a, const WordEntry& b) { return a.code < b.code; });
    const auto [first, last] = d.range(code);
    // For an absent code any empty range will do; its position is not compared.
    const bool same = lo == hi ? first == last
                               : first == static_cast<std::uint32_t>(lo - index.begin()) &&
                                     last == static_cast<std::uint32_t>(hi - index.begin());
    // Only the first wrong code is printed, while the count goes on for the final check.
    if (!same && wrong++ == 0) ADD_FAILURE() << "code " << code;
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace orvan::markerhunt::prefilter
