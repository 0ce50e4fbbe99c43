/*
 * Pins DNA translation by frame, with and without stopping at a stop codon, and the test for DNA
 * letters.
 */
#include "../molbench-core/src/translation.hpp"

#include <gtest/gtest.h>

namespace orvan::molbench {
namespace {

TEST(Translation, StandardCodeFramesAndStops) {
  struct Case {
    std::string seq;
    std::uint8_t frame;
    bool stop;
    std::string want;
  };
  // Frame 4 reads the reverse complement: TTAGGCCAT becomes ATGGCCTAA, hence "MA*". Leftover bases
  // of a partial codon are dropped, and a codon with U gives X.
  for (const Case& c :
       {Case{"ATGGCCTAA", 1, false, "MA*"}, Case{"ATGGCCTAA", 1, true, "MA"}, Case{"atggcc", 1, false, "MA"},
        Case{"AUGGCC", 1, false, "XA"}, Case{"ATGGC", 1, false, "M"}, Case{"ATGGC", 2, false, "W"},
        Case{"A", 2, false, ""}, Case{"AT", 3, false, ""}, Case{"TTAGGCCAT", 4, false, "MA*"},
        Case{"TGATGATGG", 1, true, ""}, Case{"TTTCTTATTGTTTCCTGATGCTAAGGG", 1, false, "FLIVS*C*G"}})
    EXPECT_EQ(translate_dna(c.seq, c.frame, c.stop), c.want) << c.seq << " frame " << int(c.frame);
  EXPECT_FALSE(has_dna("ACGU"));
  EXPECT_TRUE(has_dna("acgt"));
  EXPECT_FALSE(has_dna(""));
}

}  // namespace
}  // namespace orvan::molbench
