/*
 * Fills the 607-word state from one seed and draws bounded integers and a shuffled index list from
 * it. The result depends on how many steps are consumed, so the warm-up, rejection loop and swap
 * order must stay fixed.
 */
#include "go_rand.hpp"

namespace orvan::molbench {

namespace {
constexpr std::int32_t kModulus = 2147483647;

// 48271 * x mod (2^31 - 1) without overflow (Schrage's method).
std::int32_t seed_step(std::int32_t x) {
  // The modulus equals 48271 * 44488 + 3399, which keeps both products within 32 bits.
  const std::int32_t hi = x / 44488, lo = x % 44488;
  x = 48271 * lo - 3399 * hi;
  if (x < 0) x += kModulus;
  return x;
}
}  // namespace

GoRand GoRand::with_seed(std::int64_t seed) {
  GoRand r;
  std::int64_t s = seed % kModulus;
  if (s < 0) s += kModulus;
  if (s == 0) s = 89482311;
  auto x = static_cast<std::int32_t>(s);
  for (int i = -20; i < kGoRandLength; ++i) {
    x = seed_step(x);
    if (i < 0) continue;
    std::uint64_t u = static_cast<std::uint64_t>(x) << 40;
    x = seed_step(x);
    u ^= static_cast<std::uint64_t>(x) << 20;
    x = seed_step(x);
    u ^= static_cast<std::uint64_t>(x);
    u ^= static_cast<std::uint64_t>(kCookedValues[i]);
    r.words_[i] = u;
  }
  return r;
}

std::int32_t GoRand::intn(std::int32_t n) {
  if ((n & (n - 1)) == 0) return int31() & (n - 1);
  // Rejecting draws above the limit keeps the remainder uniform: n = 3 gives 2147483645, leaving
  // 2147483646 values, a multiple of 3.
  const std::int32_t limit = static_cast<std::int32_t>(2147483647 - (2147483648LL % n));
  std::int32_t v = int31();
  while (v > limit) v = int31();
  return v % n;
}

std::vector<std::uint32_t> shuffle_indices(std::uint64_t n, std::int64_t seed) {
  std::vector<std::uint32_t> p(n);
  for (std::uint64_t i = 0; i < n; ++i) p[i] = static_cast<std::uint32_t>(i);
  GoRand rng = GoRand::with_seed(seed);
  // Index 0 swaps with itself, yet its intn(1) consumes a word.
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto j = static_cast<std::uint64_t>(rng.intn(static_cast<std::int32_t>(i + 1)));
    std::swap(p[i], p[j]);
  }
  return p;
}

}  // namespace orvan::molbench
