#include "orvan/taxsorter/hash_table.hpp"

#include <fmt/format.h>

#include <system_error>

namespace orvan::taxsorter {

HashError::HashError(Kind kind, const std::string& detail)
    : std::runtime_error(kind == Kind::Io ? "I/O error: " + detail : "Invalid hash file format: " + detail),
      kind_(kind) {}

HashError invalid(const std::string& message) { return HashError(HashError::Kind::InvalidFormat, message); }

CompactHashTable CompactHashTable::load(const std::string& path) {
  MappedFile map;
  try {
    map = MappedFile::open(path, MappedFile::Use::lookups);
  } catch (const std::system_error& e) {
    throw HashError(HashError::Kind::Io, e.code().message());
  }
  return from_mmap(std::move(map));
}

CompactHashTable CompactHashTable::from_mmap(MappedFile map) {
  const auto b = map.bytes();
  if (b.size() < kHeaderBytes)
    throw invalid(fmt::format("file too small : {} bytes (need >= {} for header)", b.size(), kHeaderBytes));
  CompactHashTable t;
  t.capacity_ = read_le64(b.data());
  t.size_ = read_le64(b.data() + 8);
  t.key_bits_ = read_le64(b.data() + 16);
  t.value_bits_ = read_le64(b.data() + 24);
  const unsigned __int128 bits = static_cast<unsigned __int128>(t.key_bits_) + t.value_bits_;
  if (bits != 32) throw invalid(fmt::format("key_bits ({}) + value_bits ({}) != 32", t.key_bits_, t.value_bits_));
  if (t.key_bits_ == 0 || t.value_bits_ == 0) throw invalid("key_bits and value_bits must be nonzero");
  const unsigned __int128 need = kHeaderBytes + static_cast<unsigned __int128>(t.capacity_) * 4;
  if (need > b.size()) {
    const std::string need_text = decimal_u128(need);
    throw invalid(
        fmt::format("file truncated : have {} bytes, need {} (capacity={})", b.size(), need_text, t.capacity_));
  }
  // Bytes past the last cell are not the table's, and the occupied count is only informative: a
  // builder may pad its file, and a count no lookup reads is no reason for the loader to refuse
  // it. (A database without its set's record is held to that count when it is opened, the one
  // check of a header whose capacity moved: DatabaseSet.)
  t.cells_ = b.data() + kHeaderBytes;
  t.map_ = std::move(map);
  return t;
}

std::uint32_t CompactHashTable::lookup(std::uint64_t minimizer) const {
  return probe_cells(minimizer, capacity_, value_bits_, [this](std::uint64_t i) { return read_le32(cells_ + 4 * i); });
}

}  // namespace orvan::taxsorter
