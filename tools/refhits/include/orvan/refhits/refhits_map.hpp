// A loaded k-mer index (<db>.comp.b): for a k-mer key, the templates that contain it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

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
  std::vector<std::uint64_t> key_filter;
  unsigned filter_shift = 64;

  // `wide_at` is the count from which index arrays take 8-byte elements; only tests lower it,
  // to reach the wide forms without a huge input.
  static HashMapRefhits load(const std::string& path, std::uint64_t wide_at = kWideAt);
  static HashMapRefhits read_from(std::FILE* f, bool shared, std::uint64_t wide_at = kWideAt);
  static HashMapRefhits attach_shared(const std::string& path);

  std::optional<ValueView> find(std::uint64_t key) const;

  // A bit filter of the keys (two bits of one word per key, 8 to 16 bits a key): a clear bit
  // proves a key absent from the small filter alone, where `find` would read two arrays larger
  // than the caches, and nearly every k-mer of a genome's reads is absent from a gene index.
  // Built by `load_mapping_index` for the mapping runs; without it every key is looked up.
  // `might_hold` is the filter's answer; `prefetch_filter` fetches the filter word of a key whose
  // `filter_hash` is given, and `might_hold_hashed` answers by that hash.
  void build_key_filter();
  bool might_hold(std::uint64_t key) const { return might_hold_hashed(filter_hash(key)); }
  static std::uint64_t filter_hash(std::uint64_t key) {
    key ^= key >> 31;
    key *= 0x7FB5D329728EA185ull;
    key ^= key >> 27;
    key *= 0x81DADEF4BC2DD44Dull;
    return key ^ (key >> 33);
  }
  void prefetch_filter(std::uint64_t hash) const {
    if (!key_filter.empty()) __builtin_prefetch(key_filter.data() + (hash >> filter_shift));
  }
  bool might_hold_hashed(std::uint64_t hash) const {
    if (key_filter.empty()) return true;
    const std::uint64_t bits = (std::uint64_t{1} << (hash & 63)) | (std::uint64_t{1} << ((hash >> 6) & 63));
    return (key_filter[hash >> filter_shift] & bits) == bits;
  }

  // The two halves of a lookup taken apart, so that a scan can fetch the slots of many keys side
  // by side before it looks any of them up. `prefetch_slot` fetches the key's bucket slot;
  // `may_hold` reads it and is false only where `find` finds nothing, by the slot alone (and then
  // fetches the bucket's first key and value index for the `find` that follows).
  void prefetch_slot(std::uint64_t key) const { exist.prefetch(hashed ? bucket_of(key) : key & key_mask); }
  bool may_hold(std::uint64_t key) const {
    if (!hashed) return exist.get(key & key_mask) != 1;
    if (!key_index.present() || !value_index.present()) return false;
    const std::uint64_t pos = exist.get(bucket_of(key));
    if (pos == null_index) return false;
    key_index.prefetch(pos);
    value_index.prefetch(pos);
    return true;
  }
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
// it on; so is a header of no template count (DB_size 0) or of a hashed table of no bucket.
// `load` and `map_index_file` run it; a caller of `read_from` runs it itself.
void check_value_lists(const HashMapRefhits& map, const std::string& path);

// Element widths of a <db>.comp.b, decided by its header alone.
struct IndexWidths {
  bool direct = false;
  unsigned exist = 4, values = 2, key = 4, value_index = 4;
};
IndexWidths index_widths(std::uint32_t db_size, std::uint32_t mlen, std::uint64_t size, std::uint64_t n,
                         std::uint64_t v_index, std::uint64_t wide_at = kWideAt);

}  // namespace orvan::refhits
