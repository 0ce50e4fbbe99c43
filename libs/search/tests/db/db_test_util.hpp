// Helpers for the database tests: a scratch folder removed at the end, file writing and
// byte literals.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../support/temp_dir.hpp"

namespace orvan::search::db::testing {

using Bytes = std::vector<std::uint8_t>;

// Test folders named "orvan-search-db-<pid>-<n>".
class TempDir : public search::testing::TempDir {
 public:
  TempDir() : search::testing::TempDir("orvan-search-db-") {}
};

// Missing parent folders are created first, so a test can name a nested path directly. The stream
// closes when the function returns, so the file can be read back at once.
inline void write_file(const std::filesystem::path& p, std::string_view content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Zero bytes survive the trip through string_view because the view carries its own length.
inline void write_file(const std::filesystem::path& p, std::span<const std::uint8_t> content) {
  write_file(p, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// A file that can't be opened gives an empty result, the same as an empty file.
inline Bytes read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Most significant byte first: 300 gives 00 00 01 2C.
inline Bytes u32be(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// Least significant byte first, the reverse of u32be: 300 gives 2C 01 and six zero bytes.
inline Bytes u64le(std::uint64_t v) {
  Bytes out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// The length prefix counts bytes, with no terminator or padding: "date" gives 00 00 00 04 and its
// four letters.
inline Bytes str_field(std::string_view s) { return cat({u32be(static_cast<std::uint32_t>(s.size())), bytes_of(s)}); }

// An index file of the given version and type with the given offset arrays.
inline Bytes make_index(std::uint32_t version, std::uint32_t type, std::string_view title,
                        const std::vector<std::uint32_t>& headers, const std::vector<std::uint32_t>& seqs,
                        const std::vector<std::uint32_t>& ambs, std::uint64_t total = 0, std::uint32_t longest = 0) {
  Bytes out = cat({u32be(version), u32be(type)});
  // Version 5 carries two extra fields, a number after the type and a string after the title. Both
  // must sit exactly here or each later field shifts.
  if (version == 5) out = cat({out, u32be(0)});
  out = cat({out, str_field(title)});
  if (version == 5) out = cat({out, str_field("")});
  // Offset arrays hold one entry more than there are sequences, so three header offsets write a
  // count of 2, and headers must not be empty. The total is the one little-endian number in the
  // file.
  out = cat({out, str_field("date"), u32be(static_cast<std::uint32_t>(headers.size() - 1)), u64le(total), u32be(longest)});
  for (auto v : headers) out = cat({out, u32be(v)});
  for (auto v : seqs) out = cat({out, u32be(v)});
  for (auto v : ambs) out = cat({out, u32be(v)});
  return out;
}

}  // namespace orvan::search::db::testing
