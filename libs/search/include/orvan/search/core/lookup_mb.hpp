// The large-word nucleotide table: a head array with one entry per word value, a chain
// array with one entry per query position, and a presence bit vector. The big arrays come
// from a per-thread pool so that successive queries of a thread reuse them. Below the large
// query length, widths 8 to 12 get a compact table instead: one head per word the query
// holds, found from the presence bits (same offsets, same chains).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "orvan/base/unset_construct.hpp"

namespace orvan::search {

// Zeroed storage: arrays of a mebibyte or more are mapped from the system (its pages come
// zeroed as they are first touched, by whichever worker touches them), smaller ones come
// from calloc. The two calls are given the same size. A released mapping is kept in a small
// process-wide cache (at most kZeroedCacheMaxBytes in all, the oldest unmapped first) and
// handed out again, zeroed by the taking thread, for a request of exactly its size: a search
// that holds more tables at once than its thread's pool keeps would otherwise fault every
// page of its extra tables in afresh at every batch. Thread-safe.
void* zeroed_storage(std::size_t bytes);
void release_zeroed_storage(void* p, std::size_t bytes) noexcept;
inline constexpr std::size_t kZeroedCacheMaxBytes = std::size_t{64} << 20;
// Puts in the cache a mapping of `bytes` (from a mebibyte up to the cache's size) with all
// its pages faulted in and zeroed, which the next request of that size takes as it is: for
// a caller that can fault in, on an idle thread, the tables its workers will soon need.
void prefault_zeroed_storage(std::size_t bytes);
// Bytes of released mappings the cache holds now (for tests).
std::size_t zeroed_storage_cached_bytes() noexcept;
// Unmaps every mapping the cache holds: for a caller done with its tables, so that what it
// does next does not keep them in memory beside its own.
void trim_zeroed_storage() noexcept;

// Storage of the big arrays: taken zeroed from the system, and new elements are left as
// they are. A fresh array of millions of entries is then zeroed once, by the system, instead
// of again by a fill. Growing an array inside its old capacity gives no zeros: the table
// code zeroes reused arrays itself.
template <class T>
struct ZeroedAllocator : orvan::base::UnsetConstruct {
  using value_type = T;
  ZeroedAllocator() noexcept = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(zeroed_storage(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { release_zeroed_storage(p, n * sizeof(T)); }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) noexcept { return true; }
};

using MbIndexArray = std::vector<std::int32_t, ZeroedAllocator<std::int32_t>>;
using MbBitArray = std::vector<std::uint32_t, ZeroedAllocator<std::uint32_t>>;

// The reusable arrays of a table.
struct BuffersMb {
  MbIndexArray heads;
  MbIndexArray chain_next;
  MbBitArray presence;
  std::vector<std::int32_t> touched;
  std::vector<std::uint32_t> ranks;
  std::uint64_t owner_thread = 0;
  bool needs_full_clear = false;
  bool compact = false;  // from a compact table: `touched` lists groups of 64 word values
};

// Counters of the calling thread's pool (for tests and the profile report).
struct PoolMbStats {
  std::size_t free_sets = 0;
  std::size_t in_use = 0;
  std::size_t peak = 0;
  std::size_t pooled_bytes = 0;
};

inline constexpr std::size_t kPoolMbMaxSetBytes = 25165824;     // 24 MiB
inline constexpr std::size_t kPoolMbMaxPooledBytes = 50331648;  // 48 MiB
inline constexpr std::size_t kMbLargeQuery = 262144;
// Tables of these widths get a compact table unless the query is large: a full head array
// is 4 bytes for every word value (16 MB at width 11) where a query shorter than
// kMbLargeQuery holds at most that many words, and each search lane would zero or fault in
// its own array. A large query keeps the full array, which its pieces fill side by side.
inline constexpr std::uint32_t kMbCompactMinWidth = 8;
inline constexpr std::uint32_t kMbCompactMaxWidth = 12;

class MbLookup {
 public:
  // 1-based start of the rightmost occurrence; 0 none. Indexed by word value, or in a compact
  // table by the word's slot: its group's first slot plus the present words below it in the
  // group (read through head()).
  MbIndexArray heads;
  MbIndexArray chain_next;  // previous occurrence of the same word; 0 ends
  MbBitArray presence;
  // Word of every indexed occurrence (not for large queries); in a compact table, each group
  // of 64 word values that holds a word, in the order the groups turned up.
  std::vector<std::int32_t> touched;
  // Compact tables: the slot among the heads of the first present word of each group of 64
  // word values (read only for groups that hold a word).
  std::vector<std::uint32_t> ranks;
  std::uint64_t owner_thread = 0;
  std::uint64_t table_size = 0;
  std::uint32_t word_size = 0;
  std::uint32_t table_width = 0;
  std::uint32_t scan_step = 0;  // read as signed
  std::int32_t max_chain = 0;
  std::uint32_t presence_shift = 5;
  bool large_query = false;
  bool compact = false;
  // A mirror is the table of the reverse complement of the query of `mirror_of`, kept as a
  // view of that table: its word v at offset m is the other table's word
  // reverse_complement_word(v) at offset query length - width - m, so it holds only its own
  // presence bits and max_chain, and lists a word's offsets by walking the other table's
  // chain backwards. The other table must outlive it and stay where it is.
  const MbLookup* mirror_of = nullptr;
  std::int32_t mirror_query_length = 0;

  // Takes a buffer set from the calling thread's pool. A query longer than kMbLargeQuery is
  // indexed by the workers of the calling thread's pool when it has several (each takes a
  // range of word values), which gives the same table.
  static MbLookup build(std::span<const std::uint8_t> query, std::uint32_t table_width, std::uint32_t word_size);
  // The table of the reverse complement of `forward_query` (the query `forward` was built
  // from), as a mirror of `forward`; equal, word for word and offset for offset, to the table built from that
  // query. Its presence bits are computed by the workers of the calling thread's pool.
  static MbLookup build_mirror(const MbLookup& forward, std::span<const std::uint8_t> forward_query);
  // Offsets of a word (< table_size), rightmost first.
  std::vector<std::int32_t> lookup_kmer(std::uint64_t word) const;

  MbLookup() = default;
  MbLookup(MbLookup&& other) noexcept;
  MbLookup& operator=(MbLookup&& other) noexcept;
  MbLookup(const MbLookup&) = delete;
  MbLookup& operator=(const MbLookup&) = delete;
  // Returns the arrays to the pool of the dropping thread when it built the table.
  ~MbLookup();

  bool presence_bit(std::uint64_t v) const { return (presence[v >> presence_shift] >> (v & 31)) & 1u; }

  // The head entry of word `v` (< table_size): where its rightmost occurrence starts, 1-based;
  // 0 when the query does not hold it. Not for mirrors (read their table's, for the reverse
  // complement).
  std::int32_t head(std::uint64_t v) const {
    if (!compact) return heads[v];
    const std::uint64_t group = v >> 6;
    const std::uint64_t bits = presence[2 * group] | std::uint64_t{presence[2 * group + 1]} << 32;
    const std::uint64_t below = bits & ((std::uint64_t{1} << (v & 63)) - 1);
    if (((bits >> (v & 63)) & 1u) == 0) return 0;
    return heads[ranks[group] + static_cast<std::uint32_t>(__builtin_popcountll(below))];
  }
  // Where head(v) is read from, to fetch it ahead (some entry of the table when v is absent).
  const std::int32_t* head_slot(std::uint64_t v) const {
    if (!compact) return heads.data() + v;
    const std::uint64_t group = v >> 6;
    const std::uint64_t bits = presence[2 * group] | std::uint64_t{presence[2 * group + 1]} << 32;
    const std::uint64_t below = bits & ((std::uint64_t{1} << (v & 63)) - 1);
    return heads.data() + ranks[group] + static_cast<std::uint32_t>(__builtin_popcountll(below));
  }

 private:
  void release();
  bool holds_buffers_ = false;  // false once moved from
};

// The word of `width` bases read on the other strand: bases complemented, order reversed.
inline std::uint64_t reverse_complement_word(std::uint64_t word, std::uint32_t width) {
  std::uint64_t x = ~word;
  x = ((x >> 2) & 0x3333333333333333ull) | ((x & 0x3333333333333333ull) << 2);
  x = ((x >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((x & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(x) >> (64 - 2 * width);
}

// Whether `minus` is the reverse complement of `plus` as far as any word table can tell:
// same length, and each letter the complement of the mirrored base, or not a base where
// that one is not. The table of `minus` is then the mirror of the table of `plus`.
bool is_reverse_complement(std::span<const std::uint8_t> plus, std::span<const std::uint8_t> minus);

// Identifier of the calling thread as the pool sees it.
std::uint64_t current_thread_id();
// Take a buffer set from / give one back to the calling thread's pool.
std::optional<BuffersMb> prendre_buffers();
void rendre_buffers(BuffersMb set, std::size_t size);
PoolMbStats pool_mb_stats();

// Merges the presence vectors of a batch of tables into `out` (sized by the first table).
void mb_fusionner_pv(std::span<const MbLookup* const> tables, std::vector<std::uint32_t>& out);

}  // namespace orvan::search
