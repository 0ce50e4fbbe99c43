/*
 * Estimates the share of duplicate reads by hashing each read or pair to one bit number and asking
 * whether that number has come up before. The numbers seen are kept in a hash set at first and in
 * a mapped bit array once the set would grow too large; the answers are the same in both forms.
 * Different reads can share a number, so the result is an estimate. One mutex guards the set and
 * the array, while the two counters are atomics updated outside it.
 */
#include "orvan/readscrub/duplicate.hpp"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <string>

#include "orvan/base/error.hpp"

namespace orvan::readscrub {

namespace {

// Trial division by 2, 3 and then the pairs i and i + 2 (5 and 7, 11 and 13), since every larger
// prime lies next to a multiple of 6.
bool is_prime(std::uint64_t n) {
  if (n < 2) return false;
  if (n < 4) return true;
  if (n % 2 == 0 || n % 3 == 0) return false;
  for (std::uint64_t i = 5; i * i <= n; i += 6) {
    if (n % i == 0 || n % (i + 2) == 0) return false;
  }
  return true;
}

constexpr std::array<std::uint64_t, 256> make_codes() {
  std::array<std::uint64_t, 256> t{};
  for (auto& c : t) c = 13;
  t['A'] = t['a'] = 7;
  t['C'] = t['c'] = 74;
  t['G'] = t['g'] = 31;
  t['T'] = t['t'] = 222;
  return t;
}
constexpr std::array<std::uint64_t, 256> kCode = make_codes();

constexpr unsigned kFirstSetBits = 16;                 // 65,536 slots (512 KiB) to begin with
constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;  // spreads bit numbers over the slots

}  // namespace

// Accuracy picks the array size and the number of primes per base; values below 1 act as 1 and
// values above 5 share the last case. A set_limit of 0 means an eighth of the array: at accuracy 1
// that is 64 MiB against 512 MiB.
Duplicate::Duplicate(std::int32_t accuracy, std::uint64_t set_limit) {
  if (accuracy <= 1) {
    k_ = 2;
    bytes_ = 1ull << 29;
  } else if (accuracy == 2) {
    k_ = 2;
    bytes_ = 1ull << 30;
  } else if (accuracy == 3) {
    k_ = 4;
    bytes_ = 1ull << 30;
  } else if (accuracy == 4) {
    k_ = 4;
    bytes_ = 1ull << 31;
  } else if (accuracy == 5) {
    k_ = 4;
    bytes_ = 1ull << 32;
  } else {
    k_ = 6;
    bytes_ = 1ull << 32;
  }
  bit_count_ = bytes_ * 8;
  mask_ = 512 * k_ - 1;
  primes_.reserve(512 * k_);
  // The primes lie at least 10001 apart: the first is 10007, the search then resumes at 20008 and
  // finds 20011.
  std::uint64_t p = 10001;
  while (!is_prime(p)) ++p;
  primes_.push_back(p);
  while (primes_.size() < 512 * k_) {
    std::uint64_t q = primes_.back() + 10001;
    while (!is_prime(q)) ++q;
    primes_.push_back(q);
  }
  set_limit_ = set_limit > 0 ? set_limit : bytes_ / 8;
  set_.assign(std::size_t{1} << kFirstSetBits, 0);
  // The slot is the top bits of the mixed key, so the shift must always be 64 minus the log2 of
  // the slot count.
  set_shift_ = 64 - kFirstSetBits;
}

Duplicate::~Duplicate() {
  if (bits_) ::munmap(bits_, bytes_);
}

// Sets the bit and tells whether it was already set. The caller must hold mutex_, because this may
// rebuild the set or replace it with the array.
bool Duplicate::mark(std::uint64_t bit) {
  if (bits_) {
    unsigned char& byte = bits_[bit / 8];
    const auto flag = static_cast<unsigned char>(1u << (bit % 8));
    const bool seen = (byte & flag) != 0;
    byte = static_cast<unsigned char>(byte | flag);
    return seen;
  }
  // Stored one higher, because 0 marks an empty slot and bit 0 is a valid number.
  const std::uint64_t key = bit + 1;
  const std::size_t mask = set_.size() - 1;
  for (std::size_t i = (key * kMix) >> set_shift_;; i = (i + 1) & mask) {
    if (set_[i] == key) return true;
    if (set_[i] == 0) {
      set_[i] = key;
      // The set is kept at most half full, so a probe always meets an empty slot: with 65,536
      // slots, the 32,769th key makes it grow.
      if (++set_used_ * 2 > set_.size()) grow();
      return false;
    }
  }
}

void Duplicate::grow() {
  // Past an eighth of the array, the array itself is the smaller form.
  if (set_.size() * 2 * sizeof(std::uint64_t) > set_limit_) {
    move_to_array();
    return;
  }
  std::vector<std::uint64_t> old(set_.size() * 2, 0);
  old.swap(set_);
  // Twice the slots need one more top bit. Keys must be placed again, as their slots change with
  // the shift.
  --set_shift_;
  const std::size_t mask = set_.size() - 1;
  for (std::uint64_t key : old) {
    if (key == 0) continue;
    std::size_t i = (key * kMix) >> set_shift_;
    while (set_[i] != 0) i = (i + 1) & mask;
    set_[i] = key;
  }
}

void Duplicate::move_to_array() {
  // By now most pages of the array would be touched anyway: take them in at once (large
  // pages where the system offers them) rather than fault them in one by one.
  void* m = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) {
    throw base::Error("cannot allocate " + std::to_string(bytes_) + " bytes for the duplication estimate");
  }
  ::madvise(m, bytes_, MADV_HUGEPAGE);
  // Set only after the mapping succeeded, so a failure leaves the set in use. Anonymous memory
  // starts as zeros, so only the stored keys need setting.
  bits_ = static_cast<unsigned char*>(m);
  for (std::uint64_t key : set_) {
    if (key != 0) bits_[(key - 1) / 8] = static_cast<unsigned char>(bits_[(key - 1) / 8] | (1u << ((key - 1) % 8)));
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<std::uint64_t>().swap(set_);
  set_used_ = 0;
}

// Sums (position + base code) times a prime chosen by position, modulo 2^64. The position runs on
// from seq1 into seq2, so a pair hashes like its two reads joined. With k_ 2, the read "A" gives
// (0 + 7) * primes[1] = 7 * 20011 = 140077.
std::uint64_t Duplicate::bit_of(std::string_view seq1, std::string_view seq2) const {
  std::uint64_t h = 0;
  std::uint64_t c = 0;
  const std::uint64_t* primes = primes_.data();
  const std::uint64_t k = k_, mask = mask_;
  for (std::string_view s : {seq1, seq2}) {
    for (unsigned char b : s) {
      h += (c + kCode[b]) * primes[(c * k + k - 1) & mask];
      ++c;
    }
  }
  return h % bit_count_;
}

bool Duplicate::test_and_set(std::uint64_t bit) {
  bool seen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen = mark(bit);
  }
  if (seen) duplicates_.fetch_add(1, std::memory_order_relaxed);
  return seen;
}

// Takes the lock once for the whole batch. Entries are marked in order, so repeats within a batch
// count too: {5, 5} on an empty set gives flags 0 and 1.
void Duplicate::check_bits(const std::uint64_t* bits, std::size_t n, char* flags) {
  std::uint64_t dups = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < n; ++i) {
      const bool seen = mark(bits[i]);
      flags[i] = seen ? 1 : 0;
      dups += seen ? 1 : 0;
    }
  }
  examined_.fetch_add(n, std::memory_order_relaxed);
  duplicates_.fetch_add(dups, std::memory_order_relaxed);
}

bool Duplicate::check_read(std::string_view seq) {
  examined_.fetch_add(1, std::memory_order_relaxed);
  return test_and_set(bit_of(seq));
}

bool Duplicate::check_pair(std::string_view seq1, std::string_view seq2) {
  examined_.fetch_add(1, std::memory_order_relaxed);
  return test_and_set(bit_of(seq1, seq2));
}

// The counters are read separately and without the lock, so the rate is final only when all checks
// have finished.
double Duplicate::rate() const {
  std::uint64_t n = reads_examined();
  return n == 0 ? 0.0 : static_cast<double>(duplicates()) / static_cast<double>(n);
}

}  // namespace orvan::readscrub
