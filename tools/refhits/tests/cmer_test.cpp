#include "orvan/refhits/cmer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "orvan/refhits/generic.hpp"

namespace orvan::refhits {
namespace {

std::uint64_t code_of(const std::string& s, std::size_t from, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = from; i < from + n; ++i) v = (v << 2) | std::uint64_t(std::string("ACGT").find(s[i]));
  return v;
}

TEST(Cmer, WholeWindowKeys) {
  struct Case {
    const char* name;
    std::uint32_t flag;
    std::string window;
    std::uint32_t m;
    std::uint64_t want;
    std::uint32_t want_len;
  };
  const Case cases[] = {
      {"compressed_runs", 1, "AACCCA", 6, 4, 3},  // A A C A
      {"compressed_one_run", 1, "GGGG", 4, 10, 1},
      // 16 letters without equal neighbours: the 17-letter code cut to 32 bits is the window.
      {"cut_to_32_bits", 1, "ACGTACGTACGTACGT", 16, code_of("ACGTACGTACGTACGT", 0, 16), 16},
      {"kept_when_runs", 1, "AACGTACGTACGTACG", 16, code_of("AACGTACGTACGTACG", 0, 16), 15},
      {"minimizer", 2, "TTGCAT", 2, code_of("AT", 0, 2), 6},
      {"compressed_minimizer_short", 3, "AAAAAAAA", 4, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto k = static_cast<std::uint32_t>(c.window.size());
    Cmer r;
    r.pos = static_cast<std::int32_t>(k);
    r.len = k;
    EXPECT_EQ(r.key(c.flag, false, code_of(c.window, 0, k), 64 - 2 * k, c.m, key_mask_for(c.m)), c.want);
    EXPECT_EQ(r.len, c.want_len);
  }
  // Two equal smallest candidates: a rightward key takes the rightmost (position 5 counted
  // from the left), a leftward one the leftmost (position 5 counted from the right).
  Cmer r;
  r.len = 6;
  r.key(2, false, code_of("ACTTAC", 0, 6), 64 - 12, 2, 15);
  EXPECT_EQ(r.pos, 5);
  r.key(2, true, code_of("ACTTAC", 0, 6), 64 - 12, 2, 15);
  EXPECT_EQ(r.pos, 5);
  r.key(2, true, code_of("TTACAC", 0, 6), 64 - 12, 2, 15);
  EXPECT_EQ(r.pos, 3);
}

// Sliding windows agree with whole-window keys, in both directions. The compressed minimizer
// is compared on sequences without runs only: when a compressed window is not longer than the
// key, the sliding form carries that short key over into the next windows.
TEST(Cmer, SlidingMatchesWholeWindows) {
  std::mt19937 rng(29);
  for (int round = 0; round < 40; ++round) {
    std::string s(120, 'A');
    const bool runs = round % 2 == 0;
    // Runs of equal letters make the compressed forms change length.
    for (std::size_t i = 0; i < s.size(); ++i) {
      s[i] = (runs && i && rng() % 3 == 0) ? s[i - 1] : "ACGT"[rng() % 4];
      while (!runs && i && s[i] == s[i - 1]) s[i] = "ACGT"[rng() % 4];
    }
    for (std::uint32_t flag = 0; flag < (runs ? 3u : 4u); ++flag)
      for (std::uint32_t k : {5u, 12u, 16u, 21u})
        for (std::uint32_t m : {3u, 5u, k}) {
          if (m > k || ((flag & 2) == 0 && m != k)) continue;
          SCOPED_TRACE(std::to_string(flag) + " k" + std::to_string(k) + " m" + std::to_string(m));
          const std::uint64_t mask = key_mask_for(m), wmask = key_mask_for(k);
          // Rightward: the first k - 1 letters, then one letter at a time.
          Cmer r = Cmer::create(3, k);
          std::uint64_t prev = r.start(flag, false, code_of(s, 0, k - 1), 64 - 2 * (k - 1), k, m, mask);
          std::uint64_t code = code_of(s, 0, k - 1);
          for (std::size_t i = k - 1; i < s.size(); ++i) {
            code = ((code << 2) | std::uint64_t(std::string("ACGT").find(s[i]))) & wmask;
            prev = r.next(flag, false, prev, code, k, m, mask);
            ASSERT_EQ(prev, cmer_key(flag, code_of(s, i + 1 - k, k), k, m, mask)) << i;
          }
          r.release();
          // Leftward: from the right end towards the left.
          Cmer l = Cmer::create(4, k);
          const std::size_t L = s.size();
          prev = l.start(flag, true, code_of(s, L - k + 1, k - 1), 64 - 2 * (k - 1), k, m, mask);
          for (std::size_t i = L - k + 1; i-- > 0;) {
            prev = l.next(flag, true, prev, code_of(s, i, k), k, m, mask);
            ASSERT_EQ(prev, cmer_key(flag, code_of(s, i, k), k, m, mask)) << i;
          }
        }
  }
}

TEST(Cmer, SavedPositionsFollowTheThreadsSlots) {
  Cmer::store_slot(7, 2);
  Cmer c = Cmer::create(2, 16);
  EXPECT_EQ(c.pos, 7);
  c.pos = 11;
  c.release();
  EXPECT_EQ(Cmer::create(2, 16).pos, 11);
  EXPECT_EQ(Cmer::create(5, 16).pos, 0);
}

}  // namespace
}  // namespace orvan::refhits
