/*
 * Checks 64-bit xxHash against known digests and shows that hashing a text in pieces gives the
 * same value as hashing it whole.
 */
#include <gtest/gtest.h>

#include "../molbench-core/src/commands/sum_cmd.hpp"

namespace orvan::molbench {
namespace {

TEST(Xxh64, PublishedValuesAndStreaming) {
  EXPECT_EQ(Xxh64::of(""), 0xEF46DB3751D8E999ULL);
  EXPECT_EQ(Xxh64::of("a"), 0xD24EC4F1A98C6E5BULL);
  EXPECT_EQ(Xxh64::of("abc"), 0x44BC2CF5AD770999ULL);
  const std::string long_text = "Nobody inspects the spammish repetition";
  EXPECT_EQ(Xxh64::of(long_text), 0xFBCEA83C8A378BF1ULL);
  // Fed in pieces of every size, the value is the same.
  const std::string data(200, 'x');
  const std::uint64_t whole = Xxh64::of(data);
  // Steps run 1, 8, 15 and on to 64, so pieces fall below, straddle and exceed the algorithm's
  // 32-byte stripe.
  for (std::size_t step = 1; step < 70; step += 7) {
    Xxh64 h;
    for (std::size_t i = 0; i < data.size(); i += step) h.update(std::string_view(data).substr(i, step));
    EXPECT_EQ(h.finalize(), whole) << step;
  }
}

}  // namespace
}  // namespace orvan::molbench
