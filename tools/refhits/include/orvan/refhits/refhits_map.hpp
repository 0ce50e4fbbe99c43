// A loaded k-mer index (<db>.comp.b): for a k-mer key, the templates that contain it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "orvan/base/error.hpp"
#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/storage.hpp"

namespace orvan::refhits {

// The failure of a shared-memory attach; its message is shown alone.
class MissingShared : public base::Error {
 public:
  using base::Error::Error;
};

// Counts from 2^32 on need 8-byte exist and value-index elements.
inline constexpr std::uint64_t kWideAt = std::uint64_t{1} << 32;

struct HashMapRefhits {
  IntArray exist;
  ValueStorage values;
  IntArray key_index;
  IntArray value_index;
  std::uint64_t prefix = 0;
  std::uint64_t n = 0;
  std::uint64_t v_index = 0;
  std::uint64_t null_index = 0;
  std::uint64_t size = 0;  // direct form: table size; hashed form: bucket mask
  std::uint64_t key_mask = 0;
  std::uint32_t db_size = 0;
  std::uint32_t mlen = 0;
  std::uint32_t prefix_len = 0;
  std::uint32_t kmersize = 0;
  std::uint32_t flag = 0;
  bool hashed = false;
  bool in_memory = false;

  // `wide_at` is the count from which index arrays take 8-byte elements; only tests lower it,
  // to reach the wide forms without a huge input.
  static HashMapRefhits load(const std::string& path, std::uint64_t wide_at = kWideAt);
  static HashMapRefhits read_from(std::FILE* f, bool shared, std::uint64_t wide_at = kWideAt);
  static HashMapRefhits attach_shared(const std::string& path);

  std::optional<ValueView> find(std::uint64_t key) const;
  std::optional<std::uint64_t> find_key_position(std::uint64_t key) const;

 private:
  std::uint64_t bucket_of(std::uint64_t key) const { return (flag ? mix_key(key) : key) & size; }
};

// Maps the whole file read-only and uses its bytes in place.
HashMapRefhits map_index_file(const std::string& path, std::uint64_t wide_at = kWideAt);

// The index of a mapping run: `map_index_file` when `mapped`, else `HashMapRefhits::load`, with
// a failure naming the file and, for one that ends before its arrays do (the reader's "failed to
// fill whole buffer"), saying that it is truncated. The loaders keep their own texts for the
// database tools, which tell a short file from a damaged one by them.
HashMapRefhits load_mapping_index(const std::string& path, bool mapped);

// The value array of a loaded map walked once: the template lists lie one after another, each a
// count and that many template numbers from 1 to DB_size (DB_size itself marks the keys a
// decontamination found). The array is small beside the others (each distinct list is stored
// once), and a damaged count or template number is refused, naming `path`, before a lookup hands
// it on. `load` and `map_index_file` run it; a caller of `read_from` runs it itself.
void check_value_lists(const HashMapRefhits& map, const std::string& path);

// Element widths of a <db>.comp.b, decided by its header alone.
struct IndexWidths {
  bool direct = false;
  unsigned exist = 4, values = 2, key = 4, value_index = 4;
};
IndexWidths index_widths(std::uint32_t db_size, std::uint32_t mlen, std::uint64_t size, std::uint64_t n,
                         std::uint64_t v_index, std::uint64_t wide_at = kWideAt);

}  // namespace orvan::refhits
