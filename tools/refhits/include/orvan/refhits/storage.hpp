// Storage of a loaded k-mer index: arrays read into memory or left inside a read-only file
// mapping, with one element access for both. These accessors sit on the mapping run's hottest
// path, so the kind is a plain branch, never an indirect call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace orvan::refhits {

// A whole file mapped read-only; unmapped when the last region referring to it goes away.
class FileMapping {
 public:
  static std::shared_ptr<const FileMapping> open(const std::filesystem::path& path);
  // A mapping of caller-owned bytes (tests and in-memory copies); the bytes are copied.
  static std::shared_ptr<const FileMapping> from_bytes(std::span<const std::byte> bytes);
  ~FileMapping();
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  const std::byte* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  FileMapping() = default;
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
  std::vector<std::byte> owned_;
};

// A region [start, end) of a mapping; elements are little-endian and need not be aligned.
struct MappedInts {
  std::shared_ptr<const FileMapping> mapping;
  std::size_t start = 0;
  std::size_t end = 0;

  // The element at byte offset index * width from the region's start; throws on a range fault.
  std::uint64_t get(std::size_t index, unsigned width) const;
};

// Ends the program: a width other than 2, 4 or 8 is an inconsistency of our own code.
[[noreturn]] void bad_integer_width();

// Reads `width` bytes little-endian; the caller has checked the range.
inline std::uint64_t read_le(const std::byte* p, unsigned width) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < width; ++i) v |= std::uint64_t(std::to_integer<std::uint8_t>(p[i])) << (8 * i);
  return v;
}

// A value list view: the value array from one list's start to the array's end.
struct ValueView {
  const std::byte* data = nullptr;  // first element
  std::size_t bytes = 0;            // bytes from data to the end of the array
  unsigned width = 2;               // 2 or 4

  std::size_t size() const { return bytes / width; }
  // Element i; throws when the view holds no such element.
  std::uint64_t get(std::size_t i) const;
  // Element 0: for a value list, its count.
  std::uint64_t first() const { return get(0); }
};

// The value list as template numbers: count c at element 0, then elements 1..c.
std::vector<std::uint32_t> value_list_to_vec(const ValueView& view);

// Wide array (exist, key_index, value_index): u32 or u64 vector, or a mapped region of
// width 4 or 8. An absent array (direct form) has kind Absent.
class IntArray {
 public:
  enum class Kind : std::uint8_t { Absent, U32, U64, Mapped };

  IntArray() = default;
  static IntArray of_u32(std::vector<std::uint32_t> v);
  static IntArray of_u64(std::vector<std::uint64_t> v);
  static IntArray mapped(MappedInts region, unsigned width);

  Kind kind() const { return kind_; }
  bool present() const { return kind_ != Kind::Absent; }
  std::size_t size() const;
  // Element i widened to 64 bits; throws on an index past the end. The arrays read into memory
  // with 4-byte elements (every index below 2^32 k-mers) are read in line.
  std::uint64_t get(std::size_t i) const {
    if (kind_ == Kind::U32 && i < u32_.size()) return u32_[i];
    return get_other(i);
  }
  // Asks the processor to fetch element i ahead of its use: the lookups of a query land at random
  // in arrays larger than the caches, and several fetched side by side cost little more than one.
  // An index past the end is ignored.
  void prefetch(std::size_t i) const {
    const void* at = nullptr;
    switch (kind_) {
      case Kind::U32:
        if (i < u32_.size()) at = u32_.data() + i;
        break;
      case Kind::U64:
        if (i < u64_.size()) at = u64_.data() + i;
        break;
      case Kind::Mapped:
        if (region_.mapping && region_.start <= region_.end && region_.end <= region_.mapping->size() &&
            i < (region_.end - region_.start) / width_)
          at = region_.mapping->data() + region_.start + i * width_;
        break;
      case Kind::Absent:
        break;
    }
    if (at) __builtin_prefetch(at);
  }

 private:
  std::uint64_t get_other(std::size_t i) const;

  Kind kind_ = Kind::Absent;
  std::vector<std::uint32_t> u32_;
  std::vector<std::uint64_t> u64_;
  MappedInts region_;
  unsigned width_ = 4;
};

// Narrow array (the value array): u16 or u32 vector, or a mapped region of width 2 or 4.
class ValueStorage {
 public:
  enum class Kind : std::uint8_t { U16, U32, Mapped };

  ValueStorage() = default;
  static ValueStorage of_u16(std::vector<std::uint16_t> v);
  static ValueStorage of_u32(std::vector<std::uint32_t> v);
  static ValueStorage mapped(MappedInts region, unsigned width);

  Kind kind() const { return kind_; }
  std::size_t size() const;
  unsigned width() const { return width_; }
  // The view from element `start` to the end; throws when start lies past the end.
  ValueView tail_from(std::size_t start) const;

 private:
  Kind kind_ = Kind::U16;
  std::vector<std::uint16_t> u16_;
  std::vector<std::uint32_t> u32_;
  MappedInts region_;
  unsigned width_ = 2;
};

}  // namespace orvan::refhits
