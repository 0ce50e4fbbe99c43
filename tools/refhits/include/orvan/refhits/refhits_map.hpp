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
  // to reach the wide forms without a huge input. `load` and `map_index_file` refuse a damaged
  // index whole (`check_index_arrays`, `check_files_beside_index`); `read_from` checks the header
  // and trailer only, naming the file `path` in its refusals.
  static HashMapRefhits load(const std::string& path, std::uint64_t wide_at = kWideAt);
  static HashMapRefhits read_from(std::FILE* f, bool shared, std::uint64_t wide_at = kWideAt,
                                  const std::string& path = "index");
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

  // The bucket of a key in the hashed form.
  std::uint64_t bucket_of(std::uint64_t key) const { return (flag ? mix_key(key) : key) & size; }
};

// Maps the whole file read-only and uses its bytes in place.
HashMapRefhits map_index_file(const std::string& path, std::uint64_t wide_at = kWideAt);

// The index of a mapping run: `map_index_file` when `mapped`, else `HashMapRefhits::load`, with
// a failure naming the file and, for one that ends before its arrays do (the reader's "failed to
// fill whole buffer" naming no other file), saying that it is truncated. The loaders keep their own texts for the
// database tools, which tell a short file from a damaged one by them.
HashMapRefhits load_mapping_index(const std::string& path, bool mapped);

// The arrays of a loaded map checked against each other, naming `path` in a refusal: the value
// array walked list by list (each a count and that many template numbers from 1 to DB_size, where
// DB_size itself marks the keys a decontamination found, with no gap and nothing after the last
// list); in the hashed form every key within the k-mer space (except under homopolymer compression,
// whose keys keep a leading copy), the keys grouped by bucket in ascending bucket order, each
// bucket's exist element at its first key and every other one the empty-bucket mark, and every key's
// value index at the start of a list; in the direct form every occupied slot at the start of a list,
// and as many occupied slots as the header counts keys. Reads every element once: the arrays that
// describe where others lie are the ones a damaged header shifts.
void check_index_arrays(const HashMapRefhits& map, const std::string& path);

// The header and trailer of a <db>.comp.b (or .decon.comp.b), checked as the loaders check them, and
// the file's size.
struct IndexHeader {
  std::uint32_t db_size = 0, mlen = 0, prefix_len = 0, kmersize = 0, flag = 0;
  std::uint64_t prefix = 0, size = 0, n = 0, v_index = 0, null_index = 0;
  bool sparse() const { return prefix_len != 0 || prefix != 0; }
};
// Reads and checks them without the arrays (which it leaves unread): a header whose fields are out
// of range or disagree, or whose arrays do not fit the file, is refused naming `path`.
IndexHeader read_index_header(const std::string& path);

// The database files beside the index `index_path` (<db>.comp.b or <db>.decon.comp.b) agree with
// its header: <db>.length.b counts DB_size templates (the text "DB_size incohérent entre .comp.b et
// .length.b"), holds the three arrays of a sparse database when the index is sparse, and a k-mer
// size of 1 to 32; <db>.seq.b holds the words of those lengths; <db>.name has a line for every
// template; a <db>.decon.comp.b has the header of its <db>.comp.b (but for its value count). A file
// that is absent or not a regular file is left to the command that reads it, which reports it in its
// own words. `load` and `map_index_file` run it; so do the commands that read these files without the
// index's arrays.
void check_files_beside_index(const std::string& index_path, const IndexHeader& header);
// The same for a command that reads the files of database `prefix` but not its index: they are
// checked against the header of <prefix>.comp.b when that is a regular file.
void check_files_against_index_header(const std::string& prefix);

// Element widths of a <db>.comp.b, decided by its header alone.
struct IndexWidths {
  bool direct = false;
  unsigned exist = 4, values = 2, key = 4, value_index = 4;
};
IndexWidths index_widths(std::uint32_t db_size, std::uint32_t mlen, std::uint64_t size, std::uint64_t n,
                         std::uint64_t v_index, std::uint64_t wide_at = kWideAt);

}  // namespace orvan::refhits
