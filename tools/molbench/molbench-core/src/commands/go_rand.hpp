// The seeded random source of sample and shuffle: an additive lagged Fibonacci generator (lags 607
// and 273, additions mod 2^64) seeded by a Park-Miller sequence mixed with a fixed table, so that a
// seed gives the same draws, and so the same records, on every machine and in every run.
#pragma once
#include <cstdint>
#include <vector>

namespace orvan::molbench {

inline constexpr int kGoRandLength = 607;
// The fixed table mixed into the state while seeding (go_rand_cooked.cpp, generated).
extern const std::int64_t kCookedValues[kGoRandLength];

class GoRand {
 public:
  // Seeds from any 64-bit value: reduced mod 2^31 - 1 (the sign kept, then made positive); a seed
  // that reduces to 0 seeds as 89482311.
  static GoRand with_seed(std::int64_t seed);
  // One step; the new word.
  std::uint64_t next_word() {
    read_pos_ = read_pos_ == 0 ? kGoRandLength - 1 : read_pos_ - 1;
    write_pos_ = write_pos_ == 0 ? kGoRandLength - 1 : write_pos_ - 1;
    const std::uint64_t w = words_[write_pos_] + words_[read_pos_];
    words_[write_pos_] = w;
    return w;
  }
  // The step's word without its top bit.
  std::int64_t int63() { return static_cast<std::int64_t>(next_word() & 0x7fffffffffffffffULL); }
  // Bits 32 to 62 of one step's word.
  std::int32_t int31() { return static_cast<std::int32_t>(int63() >> 32); }
  // Uniform in [0, n) for n >= 1; rejected draws consume words.
  std::int32_t intn(std::int32_t n);
  // One step's 63 bits times 2^-63, in [0, 1] (1.0 itself is possible and returned as is).
  double float64() { return static_cast<double>(int63()) * (1.0 / 9223372036854775808.0); }

 private:
  std::uint64_t words_[kGoRandLength] = {};
  int read_pos_ = 0;
  int write_pos_ = kGoRandLength - 273;
};

// The permutation of 0..n-1 that the shuffle writes in: p = identity, then for i = 0..n-1 swap p[i]
// with p[intn(i + 1)]. Requires n < 2^31.
std::vector<std::uint32_t> shuffle_indices(std::uint64_t n, std::int64_t seed);

}  // namespace orvan::molbench
