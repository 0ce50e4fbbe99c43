// Duplication estimate: one bit per sequence hash in a large shared bit array.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace orvan::readscrub {

class Duplicate {
 public:
  // Accuracy level 1..6 (clamped) chooses the array size and the prime stride.
  explicit Duplicate(std::int32_t accuracy);
  ~Duplicate();
  Duplicate(const Duplicate&) = delete;
  Duplicate& operator=(const Duplicate&) = delete;

  // True when the sequence was seen before. Safe from several threads.
  bool check_read(std::string_view seq);
  bool check_pair(std::string_view seq1, std::string_view seq2);

  // The bit index of a sequence (or a pair hashed as one); test_and_set marks it.
  std::uint64_t bit_of(std::string_view seq1, std::string_view seq2 = {}) const;
  bool test_and_set(std::uint64_t bit);
  // Counts one examined sequence and marks its bit: true when it was already set.
  bool check_bit(std::uint64_t bit) {
    examined_.fetch_add(1, std::memory_order_relaxed);
    return test_and_set(bit);
  }

  std::uint64_t reads_examined() const { return examined_.load(std::memory_order_relaxed); }
  std::uint64_t duplicates() const { return duplicates_.load(std::memory_order_relaxed); }
  double rate() const;
  std::uint64_t byte_count() const { return bytes_; }
  std::uint64_t hash_count() const { return k_; }
  const std::vector<std::uint64_t>& primes() const { return primes_; }

 private:
  std::vector<std::uint64_t> primes_;
  unsigned char* bits_ = nullptr;
  std::uint64_t bytes_ = 0;
  std::uint64_t bit_count_ = 0;
  std::uint64_t k_ = 2;
  std::uint64_t mask_ = 0;
  std::atomic<std::uint64_t> examined_{0};
  std::atomic<std::uint64_t> duplicates_{0};
};

}  // namespace orvan::readscrub
