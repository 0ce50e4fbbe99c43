/*
 * Pins the exact escape bytes of coloured residues and qualities: each coloured letter carries its
 * own start and reset, and letters without a colour pass through bare.
 */
#include "../molbench-core/src/commands/seq_color.hpp"

#include <gtest/gtest.h>

namespace orvan::molbench {
namespace {

TEST(SeqColor, LettersQualitiesAndBackgrounds) {
  EXPECT_EQ(colorize(false, "A"), "\x1b[32mA\x1b[0m");
  EXPECT_EQ(colorize(false, "N"), "\x1b[38;5;44mN\x1b[0m");
  EXPECT_EQ(colorize(false, "n-"), "\x1b[38;5;99mn\x1b[0m-");
  EXPECT_EQ(colorize(true, "Dx"), "\x1b[31mD\x1b[0mx");
  // Colour 9 is a bright one, written as 91, that is 90 + (9 - 8).
  EXPECT_EQ(sgr('Q', 9, std::nullopt), "\x1b[91mQ\x1b[0m");
  EXPECT_EQ(sgr('Q', std::nullopt, std::nullopt), "\x1b[mQ\x1b[0m");
  EXPECT_EQ(colorize_with_quals(false, "A", "I"), "\x1b[32;48;5;232mA\x1b[0m");
  EXPECT_EQ(colorize_with_quals(false, "A", "!"), "\x1b[32;48;5;242mA\x1b[0m");
  EXPECT_EQ(colorize_with_quals(false, "A", "Z"), "\x1b[32;48;5;232mA\x1b[0m");
  EXPECT_EQ(colorize_with_quals(false, "XA", "!!"), "X\x1b[32;48;5;242mA\x1b[0m");
  // The quality string is one byte short, so C gets its foreground alone.
  EXPECT_EQ(colorize_with_quals(false, "AC", "!"), "\x1b[32;48;5;242mA\x1b[0m\x1b[31mC\x1b[0m");
  EXPECT_EQ(colorize_with_quals(true, "AC", "II"), "AC");
  EXPECT_EQ(colorize_quals("#Z"), "\x1b[38;5;241m#\x1b[0mZ");
  EXPECT_EQ(colorize_quals("I"), "\x1b[38;5;254mI\x1b[0m");
  EXPECT_EQ(colorize(false, "AC\nG"), "\x1b[32mA\x1b[0m\x1b[31mC\x1b[0m\n\x1b[33mG\x1b[0m");
}

}  // namespace
}  // namespace orvan::molbench
