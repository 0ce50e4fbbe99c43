// hash.tsd: an open-addressing table of 32-bit cells mapping minimizers to internal taxon ids,
// the lookup interface every table front end offers, and the one mixing function of the table side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "orvan/taxsorter/mapped_file.hpp"

namespace orvan::taxsorter {

// The 64-bit finalizer of MurmurHash3.
constexpr std::uint64_t fmix64(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

class HashError : public std::runtime_error {
 public:
  enum class Kind { Io, InvalidFormat };
  HashError(Kind kind, const std::string& detail);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Every format error of the table front ends goes through here.
HashError invalid(const std::string& message);

// Safe for concurrent callers.
class HashLookup {
 public:
  virtual ~HashLookup() = default;
  // The value stored for the minimizer, 0 when absent; throws HashError.
  virtual std::uint32_t lookup(std::uint64_t minimizer) const = 0;
  // A hint that `minimizer` is about to be looked up, so that its cells can be on their way from
  // memory meanwhile; no effect on any answer.
  virtual void prefetch(std::uint64_t /*minimizer*/) const {}
  // A line of counters, when the front end keeps any.
  virtual std::optional<std::string> experiment_stats() const { return std::nullopt; }
};

// The probe shared by every way of reading the cells: `cell(i)` reads cell i.
template <class CellAt>
std::uint32_t probe_cells(std::uint64_t minimizer, std::uint64_t capacity, std::uint64_t value_bits, CellAt&& cell) {
  if (capacity == 0) return 0;
  const std::uint64_t h = fmix64(minimizer);
  const std::uint64_t key = h >> (32 + value_bits);
  const std::uint32_t mask = static_cast<std::uint32_t>((std::uint64_t(1) << value_bits) - 1);
  const std::uint64_t start = h % capacity;
  std::uint64_t i = start;
  do {
    const std::uint32_t c = cell(i);
    if ((c & mask) == 0) return 0;
    if ((c >> value_bits) == key) return c & mask;
    if (++i == capacity) i = 0;
  } while (i != start);
  return 0;
}

class CompactHashTable final : public HashLookup {
 public:
  static constexpr std::size_t kHeaderBytes = 32;

  // Maps `path` whole for lookups (nothing is copied or parsed: the table is usable once the
  // map exists); throws HashError.
  static CompactHashTable load(const std::string& path);
  // Checks the header of a map and takes it over; throws HashError (the map is released).
  static CompactHashTable from_mmap(MappedFile map);

  std::uint32_t lookup(std::uint64_t minimizer) const override;
  void prefetch(std::uint64_t minimizer) const override {
    if (capacity_ != 0) __builtin_prefetch(cells_ + 4 * (fmix64(minimizer) % capacity_));
  }

  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t key_bits() const { return key_bits_; }
  std::uint64_t value_bits() const { return value_bits_; }
  std::size_t mapped_bytes() const { return map_.size(); }

 private:
  MappedFile map_;
  std::uint64_t capacity_ = 0, size_ = 0, key_bits_ = 0, value_bits_ = 0;
  const std::uint8_t* cells_ = nullptr;
};

}  // namespace orvan::taxsorter
