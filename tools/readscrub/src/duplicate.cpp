#include "orvan/readscrub/duplicate.hpp"

#include <sys/mman.h>

#include <array>
#include <atomic>

#include "orvan/base/error.hpp"

namespace orvan::readscrub {

namespace {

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

}  // namespace

Duplicate::Duplicate(std::int32_t accuracy) {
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
  std::uint64_t p = 10001;
  while (!is_prime(p)) ++p;
  primes_.push_back(p);
  while (primes_.size() < 512 * k_) {
    std::uint64_t q = primes_.back() + 10001;
    while (!is_prime(q)) ++q;
    primes_.push_back(q);
  }
  // Anonymous zero pages: only the pages a run touches take memory.
  void* m = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (m == MAP_FAILED) {
    throw base::Error("cannot allocate " + std::to_string(bytes_) + " bytes for the duplication estimate");
  }
  bits_ = static_cast<unsigned char*>(m);
}

Duplicate::~Duplicate() {
  if (bits_) ::munmap(bits_, bytes_);
}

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
  std::atomic_ref<unsigned char> byte(bits_[bit / 8]);
  const auto flag = static_cast<unsigned char>(1u << (bit % 8));
  unsigned char old = byte.fetch_or(flag, std::memory_order_relaxed);
  if (old & flag) {
    duplicates_.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

bool Duplicate::check_read(std::string_view seq) {
  examined_.fetch_add(1, std::memory_order_relaxed);
  return test_and_set(bit_of(seq));
}

bool Duplicate::check_pair(std::string_view seq1, std::string_view seq2) {
  examined_.fetch_add(1, std::memory_order_relaxed);
  return test_and_set(bit_of(seq1, seq2));
}

double Duplicate::rate() const {
  std::uint64_t n = reads_examined();
  return n == 0 ? 0.0 : static_cast<double>(duplicates()) / static_cast<double>(n);
}

}  // namespace orvan::readscrub
