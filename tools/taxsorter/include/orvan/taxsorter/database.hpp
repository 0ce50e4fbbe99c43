// The database's scanner parameters (opts.tsd) and its memory-mapped taxonomy (taxo.tsd).
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "orvan/taxsorter/mapped_file.hpp"

namespace orvan::taxsorter {

inline constexpr std::uint64_t kDefaultToggleMask = 0xe37e28c4271b5a2dULL;

struct DatabaseOptions {
  std::uint64_t k = 0;
  std::uint64_t l = 0;
  std::uint64_t spaced_seed_mask = 0;
  std::uint64_t toggle_mask = kDefaultToggleMask;
  std::uint64_t minimum_hash_value = 0;
  std::int32_t revcom_version = 1;
  bool dna_database = true;

  // The value handed to the scanner: negative stored versions count as 0, low 8 bits kept.
  std::uint8_t scanner_revcom_version() const {
    return static_cast<std::uint8_t>(revcom_version < 0 ? 0 : revcom_version);
  }
};

// Decodes the bytes of an opts.tsd; throws std::runtime_error for a file of 15 bytes or fewer.
DatabaseOptions decode_opts(std::span<const std::uint8_t> bytes);
// Reads `<directory>/opts.tsd`; an unreadable file throws std::system_error.
DatabaseOptions read_opts(const std::string& directory);

class TaxonomyError : public std::runtime_error {
 public:
  enum class Kind { Io, InvalidFormat };
  TaxonomyError(Kind kind, const std::string& detail);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class Taxonomy {
 public:
  static constexpr std::size_t kHeaderBytes = 32;
  static constexpr std::size_t kNodeBytes = 56;

  // Maps `path` and checks its header and node records (parents and children in range and
  // forming a tree under node 0); throws TaxonomyError.
  static Taxonomy load(const std::string& path);
  // The same behind an open descriptor (readable), which stays the caller's; `path` names it.
  static Taxonomy load(int fd, const std::string& path);

  std::uint64_t node_count() const { return count_; }
  // Node fields; `id` must be below node_count().
  std::uint64_t parent(std::uint64_t id) const { return word(id, 0); }
  std::uint64_t first_child(std::uint64_t id) const { return word(id, 1); }
  std::uint64_t child_count(std::uint64_t id) const { return word(id, 2); }
  std::uint64_t external_id(std::uint64_t id) const { return word(id, 5); }

  // Empty for an unknown id, an offset outside the block or text that is not UTF-8.
  std::string_view name(std::uint64_t id) const { return text(id, 3, names_); }
  std::string_view rank(std::uint64_t id) const { return text(id, 4, ranks_); }

 private:
  void read_map();  // the header and node records of map_, checked
  MappedFile map_;
  std::uint64_t count_ = 0;
  const std::uint8_t* nodes_ = nullptr;
  std::span<const std::uint8_t> names_;
  std::span<const std::uint8_t> ranks_;

  std::uint64_t word(std::uint64_t id, int w) const { return read_le64(nodes_ + id * kNodeBytes + 8 * w); }
  std::string_view text(std::uint64_t id, int w, std::span<const std::uint8_t> block) const;
  void check_nodes() const;
};

}  // namespace orvan::taxsorter
