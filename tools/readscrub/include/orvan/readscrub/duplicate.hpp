// Duplication estimate: one bit per sequence hash in a large shared bit array.
//
// The answers are those of the level's bit array, but a run only needs to know which bit
// numbers it has met: they are kept in a compact hash set while that is smaller than an
// eighth of the array, and moved into the (then mostly used) array beyond. Small and
// ordinary runs thus never touch hundreds of MiB of fresh pages at random.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace orvan::readscrub {

class Duplicate {
 public:
  // Accuracy level 1..6 (clamped) chooses the array size and the prime stride. The hash
  // set gives way to the array once it would outgrow `set_limit` bytes (0: an eighth of
  // the array); the answers are the same either way.
  explicit Duplicate(std::int32_t accuracy, std::uint64_t set_limit = 0);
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
  // check_bit for n bits at once, in order; flags[i] is 1 for a bit already set.
  void check_bits(const std::uint64_t* bits, std::size_t n, char* flags);
  // Whether the bit array has been taken into use (for tests).
  bool uses_array() const { return bits_ != nullptr; }

  std::uint64_t reads_examined() const { return examined_.load(std::memory_order_relaxed); }
  std::uint64_t duplicates() const { return duplicates_.load(std::memory_order_relaxed); }
  double rate() const;
  std::uint64_t byte_count() const { return bytes_; }
  std::uint64_t hash_count() const { return k_; }
  const std::vector<std::uint64_t>& primes() const { return primes_; }

 private:
  // Marks a bit with the lock held; true when it was already set.
  bool mark(std::uint64_t bit);
  void grow();
  void move_to_array();

  std::vector<std::uint64_t> primes_;
  std::mutex mutex_;
  std::vector<std::uint64_t> set_;  // open addressing, bit + 1 per used slot, 0 when free
  std::uint64_t set_used_ = 0;
  std::uint64_t set_limit_ = 0;
  unsigned set_shift_ = 0;         // 64 - log2(slots)
  unsigned char* bits_ = nullptr;  // the bit array, once taken into use
  std::uint64_t bytes_ = 0;
  std::uint64_t bit_count_ = 0;
  std::uint64_t k_ = 2;
  std::uint64_t mask_ = 0;
  std::atomic<std::uint64_t> examined_{0};
  std::atomic<std::uint64_t> duplicates_{0};
};

}  // namespace orvan::readscrub
