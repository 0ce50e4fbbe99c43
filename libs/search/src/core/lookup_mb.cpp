#include "orvan/search/core/lookup_mb.hpp"

#include <sys/mman.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include "core/large_pages.hpp"
#include "orvan/search/core/profile.hpp"
#include "orvan/search/driver/spread.hpp"

namespace orvan::search {
namespace {

struct PoolMb {
  std::vector<BuffersMb> free;
  std::size_t in_use = 0;
  std::size_t peak = 0;
  std::size_t pooled_bytes = 0;
  bool borrowed = false;
};

thread_local PoolMb POOL_MB;

// The single-borrower cell: a second simultaneous borrow on one thread is a bug.
class PoolBorrow {
 public:
  PoolBorrow() : pool_(POOL_MB) {
    if (pool_.borrowed) throw std::logic_error("large-word buffer pool borrowed twice");
    pool_.borrowed = true;
  }
  ~PoolBorrow() { pool_.borrowed = false; }
  PoolBorrow(const PoolBorrow&) = delete;
  PoolBorrow& operator=(const PoolBorrow&) = delete;
  PoolMb* operator->() { return &pool_; }

 private:
  PoolMb& pool_;
};

// A set's size for the pool's limits: its heads, chains and presence words (neither the touched
// list nor the compact tables' group slots count).
std::size_t set_size(const BuffersMb& b) { return 4 * (b.heads.size() + b.chain_next.size() + b.presence.size()); }

std::uint64_t elapsed_ns(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count());
}

// From this size on an array is mapped: calloc could hand out reused heap memory, which it
// must then zero itself, on the calling thread.
constexpr std::size_t kMappedBytes = std::size_t{1} << 20;

// Released mappings kept for the next request of the same size. Zeroing a mapping already
// in memory takes a fraction of the time its fresh pages take to fault in (a few times less
// on large pages, a hundred times less on small ones). Constant-initialised and trivially
// destructible, so that a worker thread releasing its pool late in the exit still finds it.
class MappingCache {
 public:
  // A kept mapping of exactly `bytes` (the last one kept first); null when none. `zeroed`
  // tells whether it was kept zeroed (otherwise it holds what its last user wrote).
  void* take(std::size_t bytes, bool& zeroed) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* best = nullptr;
    for (Slot& s : slots_)
      if (s.p != nullptr && s.bytes == bytes && (best == nullptr || s.age > best->age)) best = &s;
    if (best == nullptr) return nullptr;
    void* p = best->p;
    zeroed = best->zeroed;
    held_ -= best->bytes;
    *best = Slot{};
    return p;
  }

  // Keeps the mapping, unmapping the oldest ones it displaces, or unmaps it when it is
  // larger than the whole cache.
  void keep(void* p, std::size_t bytes, bool zeroed = false) noexcept {
    if (bytes > kZeroedCacheMaxBytes) {
      ::munmap(p, bytes);
      return;
    }
    Slot gone[kSlots];
    std::size_t n_gone = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (;;) {
        Slot* free_slot = nullptr;
        Slot* oldest = nullptr;
        for (Slot& s : slots_) {
          if (s.p == nullptr) {
            if (free_slot == nullptr) free_slot = &s;
          } else if (oldest == nullptr || s.age < oldest->age) {
            oldest = &s;
          }
        }
        if (free_slot != nullptr && held_ + bytes <= kZeroedCacheMaxBytes) {
          *free_slot = Slot{p, bytes, ++clock_, zeroed};
          held_ += bytes;
          break;
        }
        gone[n_gone++] = *oldest;  // the cache holds something, or the block would fit
        held_ -= oldest->bytes;
        *oldest = Slot{};
      }
    }
    // The system calls outside the lock.
    for (std::size_t k = 0; k < n_gone; ++k) ::munmap(gone[k].p, gone[k].bytes);
  }

  void clear() noexcept {
    Slot gone[kSlots];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (std::size_t k = 0; k < kSlots; ++k) {
        gone[k] = slots_[k];
        slots_[k] = Slot{};
      }
      held_ = 0;
    }
    for (const Slot& s : gone)
      if (s.p != nullptr) ::munmap(s.p, s.bytes);
  }

  std::size_t held() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }

 private:
  static constexpr std::size_t kSlots = 16;
  struct Slot {
    void* p = nullptr;
    std::size_t bytes = 0;
    std::uint64_t age = 0;
    bool zeroed = false;
  };
  std::mutex mutex_;
  Slot slots_[kSlots] = {};
  std::size_t held_ = 0;
  std::uint64_t clock_ = 0;
};

static_assert(std::is_trivially_destructible_v<MappingCache>);
constinit MappingCache MAPPING_CACHE;

// From this size on, a fresh array's pages are faulted in with one system call.
constexpr std::size_t kPopulatedBytes = std::size_t{64} << 10;

// `v` with `n` zeroed entries: a fresh array comes zeroed from its allocator and is not
// written here; one of the same length is zeroed in place. `on_caller` says whether this
// thread also faults in a fresh array's pages (at once rather than one by one as the table
// is filled); otherwise the workers that fill it do, each its own range.
template <class V>
void make_zeroed(V& v, std::size_t n, bool zero_reused, bool on_caller = true) {
  if (v.size() == n) {
    if (zero_reused) std::fill(v.begin(), v.end(), typename V::value_type{});
    return;
  }
  v = V();
  v.resize(n);
  const std::size_t bytes = n * sizeof(typename V::value_type);
  if (on_caller && bytes >= kPopulatedBytes) detail::populate_pages(v.data(), bytes);
}

// Zeroes [first, last), faulting its pages in with one system call first when it is large.
template <class T>
void zero_range(T* first, T* last) {
  const std::size_t bytes = static_cast<std::size_t>(last - first) * sizeof(T);
  if (bytes >= kPopulatedBytes) detail::populate_pages(first, bytes);
  std::fill(first, last, T{});
}

// The pieces a large query's table is indexed in by the workers: one per pair of first
// letters of the word, that is one range of word values each. A range is then a whole number
// of collision blocks (2,048 word values: 64 presence words), so no two pieces write the same
// counter, presence word or head; a chain entry belongs to the word that starts there, so to
// one piece. A piece finds its words by their first two letters, sixteen positions at a time.
constexpr std::uint64_t kCollisionBlock = 2048;
constexpr std::size_t kPrefixPieces = 16;
std::size_t fill_pieces(std::uint32_t table_width, std::size_t len) {
  if (len <= kMbLargeQuery || table_width < 8 || table_width > 16 || !spread_over_workers()) return 1;
  return kPrefixPieces;
}

#if defined(__SSSE3__)
// The word of `width` (at most 16) letters that starts at `p`, read from 16 letters at once;
// false when one of its letters is not a base.
inline bool word_at16(const std::uint8_t* p, std::uint32_t width, std::uint64_t& word) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned bad = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, _mm_set1_epi8(3))));
  if ((bad & ((1u << width) - 1u)) != 0) return false;
  // Letter pairs, then quads, into bytes (first letter highest), then the 16 letters' 32 bits;
  // the letters past the word may be any code, so only their two low bits are taken.
  const __m128i pairs = _mm_maddubs_epi16(_mm_and_si128(x, _mm_set1_epi8(3)), _mm_set1_epi16(0x0104));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010010));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(quads, quads), _mm_setzero_si128());
  const std::uint32_t all = __builtin_bswap32(static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)));
  word = all >> (32 - 2 * width);
  return true;
}

#endif

inline bool word_at(const std::uint8_t* p, std::uint32_t width, std::uint64_t& word) {
  std::uint64_t v = 0;
  for (std::uint32_t k = 0; k < width; ++k) {
    if (p[k] >= 4) return false;
    v = (v << 2) | p[k];
  }
  word = v;
  return true;
}

// Indexes the words whose first two letters are those of `piece` (first letter piece / 4),
// in query order.
void fill_prefix_piece(std::span<const std::uint8_t> query, std::uint32_t table_width, std::size_t piece,
                       std::int32_t* heads, std::int32_t* chain, std::uint32_t* pres, std::int32_t* collisions) {
  const std::size_t len = query.size();
  if (len < table_width) return;
  const std::uint8_t* q = query.data();
  const std::size_t last = len - table_width;  // last start of a whole word
  // A word is indexed kLag words after it is found, its head and chain entry fetched in the
  // meantime: only one word in sixteen is the piece's, so the next few letters hold too few of
  // them to hide the fetch, and the piece's heads are larger than the caches.
  constexpr std::size_t kLag = 32;
  std::uint64_t ring_words[kLag];
  std::size_t ring_starts[kLag];
  std::size_t found = 0, indexed = 0;
  auto index_next = [&] {
    const std::size_t slot = indexed++ % kLag;
    const std::uint64_t v = ring_words[slot];
    const std::size_t s = ring_starts[slot] + 1;
    if (heads[v] != 0) {
      ++collisions[v / kCollisionBlock];
    } else {
      pres[v >> 5] |= 1u << (v & 31);
    }
    chain[s] = heads[v];
    heads[v] = static_cast<std::int32_t>(s);
  };
  auto add = [&](std::uint64_t v, std::size_t start) {
    __builtin_prefetch(heads + v, 1);
    __builtin_prefetch(chain + start + 1, 1);
    if (found - indexed == kLag) index_next();
    ring_words[found % kLag] = v;
    ring_starts[found % kLag] = start;
    ++found;
  };
  std::uint64_t word = 0;
  std::size_t i = 0;
#if defined(__SSSE3__)
  // Sixteen starts at a time while their words can be read sixteen letters at a time.
  const __m128i first = _mm_set1_epi8(static_cast<char>(piece >> 2));
  const __m128i second = _mm_set1_epi8(static_cast<char>(piece & 3));
  for (; i + 32 <= len && i + 15 <= last; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + 1));
    unsigned hits =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
    while (hits != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
      hits &= hits - 1;
      if (word_at16(q + at, table_width, word)) add(word, at);
    }
  }
#endif
  const auto a = static_cast<std::uint8_t>(piece >> 2), b = static_cast<std::uint8_t>(piece & 3);
  for (; i <= last; ++i) {
    if (q[i] != a || q[i + 1] != b || !word_at(q + i, table_width, word)) continue;
    add(word, i);
  }
  while (indexed < found) index_next();
}

// Calls `fn(word, start)` for each word of `width` letters of `query` that ends (1-based) in
// (from, to] and holds no ambiguous letter, in query order, with its 1-based start; read from
// width - 1 letters before `from`.
template <class Fn>
void for_each_word_ending_in(std::span<const std::uint8_t> query, std::uint32_t width, std::size_t from, std::size_t to,
                             Fn&& fn) {
  const std::uint64_t mask = (std::uint64_t{1} << (2 * width)) - 1;
  const std::size_t lead = from + 1 > width - 1 ? from + 1 - (width - 1) : 1;
  std::uint64_t r = 0;
  std::size_t earliest_end = lead + width - 1;
  for (std::size_t i = lead; i <= to; ++i) {
    const std::uint8_t c = query[i - 1];
    if (c >= 4) {
      r = 0;
      earliest_end = i + width;
      continue;
    }
    r = ((r << 2) & mask) + c;
    if (i < earliest_end || i <= from) continue;
    fn(r, i - width + 1);
  }
}

// Indexes every word of the query in one pass (the table of a query indexed on one thread).
// `touched` gets each indexed word when given.
void fill_words(std::span<const std::uint8_t> query, std::uint32_t table_width, std::uint64_t mask, std::int32_t* heads,
                std::int32_t* chain, std::uint32_t* pres, std::int32_t* collisions,
                std::vector<std::int32_t>* touched) {
  const std::size_t len = query.size();
  // The heads table is far larger than the caches: the head of the word some letters ahead
  // is fetched early (its word read without the reset at ambiguous letters: only an address).
  constexpr std::size_t kAhead = 16;
  std::uint64_t ahead = 0;
  std::size_t ahead_end = 0;
  for_each_word_ending_in(query, table_width, 0, len, [&](std::uint64_t r, std::size_t s) {
    for (const std::size_t until = std::min(len, s + table_width - 1 + kAhead); ahead_end < until; ++ahead_end) {
      ahead = ((ahead << 2) & mask) + (query[ahead_end] & 3u);
      __builtin_prefetch(heads + ahead, 1);
    }
    if (heads[r] != 0) {
      ++collisions[r / kCollisionBlock];
    } else {
      pres[r >> 5] |= 1u << (r & 31);
    }
    chain[s] = heads[r];
    heads[r] = static_cast<std::int32_t>(s);
    if (touched != nullptr) touched->push_back(static_cast<std::int32_t>(r));
  });
}

// `v` with `n` zeroed entries, in the storage it already has when that is large enough: a
// compact table's arrays change length with every query.
template <class V>
void fit_zeroed(V& v, std::size_t n) {
  if (v.capacity() >= n) {
    v.resize(n);
    std::fill(v.begin(), v.end(), typename V::value_type{});
  } else {
    make_zeroed(v, n, true);
  }
}

// Indexes `query` into a compact table whose presence bits are all clear: the presence bits
// first, listing in `groups` each group of 64 word values as its first word turns up; then
// each listed group's first slot among the heads (groups in that order, words in value order
// within a group); then heads and chains exactly as a full table's single pass makes them.
// Only the groups a query holds are read or written, so a short query costs no more than its
// words, and a long one's arrays stay in the caches where a full head array would not.
void fill_compact(std::span<const std::uint8_t> query, std::uint32_t table_width, MbIndexArray& heads,
                  std::int32_t* chain, std::uint32_t* pres, std::uint32_t* ranks, std::vector<std::int32_t>& groups,
                  std::int32_t* collisions) {
  for_each_word_ending_in(query, table_width, 0, query.size(), [&](std::uint64_t r, std::size_t) {
    const std::uint64_t g = r >> 6;
    if ((pres[2 * g] | pres[2 * g + 1]) == 0) groups.push_back(static_cast<std::int32_t>(g));
    pres[r >> 5] |= 1u << (r & 31);
  });
  std::uint32_t present = 0;
  for (const std::int32_t g : groups) {
    ranks[g] = present;
    present += static_cast<std::uint32_t>(__builtin_popcount(pres[2 * g]) + __builtin_popcount(pres[2 * g + 1]));
  }
  fit_zeroed(heads, present);
  std::int32_t* h = heads.data();
  for_each_word_ending_in(query, table_width, 0, query.size(), [&](std::uint64_t r, std::size_t s) {
    const std::uint64_t g = r >> 6;
    const std::uint64_t bits = pres[2 * g] | std::uint64_t{pres[2 * g + 1]} << 32;
    const std::size_t slot =
        ranks[g] + static_cast<std::uint32_t>(__builtin_popcountll(bits & ((std::uint64_t{1} << (r & 63)) - 1)));
    if (h[slot] != 0) ++collisions[r / kCollisionBlock];
    chain[s] = h[slot];
    h[slot] = static_cast<std::int32_t>(s);
  });
}

// What every built table ends with: max_chain, one more than the most collisions of a block of
// word values (occurrences beyond the first of each word), its owner, and the scan's step.
void finish_build(MbLookup& t, const std::vector<std::int32_t>& collisions, std::uint64_t owner,
                  std::uint32_t word_size) {
  std::int32_t mc = 1;
  for (std::int32_t c : collisions) mc = std::max(mc, c + 1);
  t.max_chain = mc;
  t.owner_thread = owner;
  t.presence_shift = 5;
  t.scan_step =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(word_size) - static_cast<std::int32_t>(t.table_width) + 1);
}

// max_chain as the build counts it: per block of word values, the occurrences beyond the
// first of each word, that is the block's occurrences less its distinct words.
std::int32_t max_chain_of(const MbBitArray& presence, const std::vector<std::int64_t>& occurrences,
                          std::uint64_t table_size) {
  std::int64_t mc = 1;
  const std::size_t words_per_block = std::max<std::size_t>(1, std::min<std::size_t>(kCollisionBlock, table_size) / 32);
  for (std::size_t b = 0; b < occurrences.size(); ++b) {
    std::int64_t distinct = 0;
    for (std::size_t j = b * words_per_block; j < std::min(presence.size(), (b + 1) * words_per_block); ++j)
      distinct += __builtin_popcount(presence[j]);
    mc = std::max(mc, occurrences[b] - distinct + 1);
  }
  return static_cast<std::int32_t>(mc);
}

}  // namespace

void* zeroed_storage(std::size_t bytes) {
  if (bytes >= kMappedBytes) {
    bool zeroed = false;
    if (void* kept = MAPPING_CACHE.take(bytes, zeroed)) return zeroed ? kept : std::memset(kept, 0, bytes);
    // A table of several large pages starts on a large page, so that all of it can be one.
    const std::size_t extra = bytes >= 2 * detail::kLargePage ? detail::kLargePage : 0;
    void* raw = ::mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    std::uintptr_t start = begin;
    if (extra != 0) {
      start = (begin + extra - 1) & ~(extra - 1);
      const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
      const std::uintptr_t tail = (start + bytes + page - 1) & ~(page - 1);
      if (start > begin) ::munmap(raw, start - begin);
      if (begin + bytes + extra > tail) ::munmap(reinterpret_cast<void*>(tail), begin + bytes + extra - tail);
    }
    void* p = reinterpret_cast<void*>(start);
    detail::advise_large_pages(p, bytes);
    return p;
  }
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release_zeroed_storage(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  if (bytes >= kMappedBytes) {
    MAPPING_CACHE.keep(p, bytes);
  } else {
    std::free(p);
  }
}

void prefault_zeroed_storage(std::size_t bytes) {
  if (bytes < kMappedBytes || bytes > kZeroedCacheMaxBytes) return;
  // Zeroed as it comes (fresh, or zeroed when taken from the cache); populating it keeps it so.
  void* p = zeroed_storage(bytes);
  detail::populate_pages(p, bytes);
  MAPPING_CACHE.keep(p, bytes, true);
}

std::size_t zeroed_storage_cached_bytes() noexcept { return MAPPING_CACHE.held(); }

void trim_zeroed_storage() noexcept { MAPPING_CACHE.clear(); }

std::uint64_t current_thread_id() {
  static std::atomic<std::uint64_t> next{1};
  thread_local const std::uint64_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}

std::optional<BuffersMb> prendre_buffers() {
  PoolBorrow pool;
  pool->in_use += 1;
  pool->peak = std::max(pool->peak, pool->in_use);
  if (pool->free.empty()) return std::nullopt;
  BuffersMb set = std::move(pool->free.back());
  pool->free.pop_back();
  pool->pooled_bytes -= set_size(set);
  return set;
}

void rendre_buffers(BuffersMb set, std::size_t size) {
  PoolBorrow pool;
  if (pool->in_use > 0) pool->in_use -= 1;
  if (size <= kPoolMbMaxSetBytes && pool->free.size() < pool->peak &&
      pool->pooled_bytes + size <= kPoolMbMaxPooledBytes) {
    pool->free.push_back(std::move(set));
    pool->pooled_bytes += size;
  }
  // Otherwise the set is released here.
}

PoolMbStats pool_mb_stats() {
  PoolBorrow pool;
  return {pool->free.size(), pool->in_use, pool->peak, pool->pooled_bytes};
}

MbLookup MbLookup::build(std::span<const std::uint8_t> query, std::uint32_t table_width, std::uint32_t word_size) {
  const std::uint64_t me = current_thread_id();
  auto timer = std::chrono::steady_clock::now();
  MbLookup t;
  t.holds_buffers_ = true;
  t.table_size = std::uint64_t{1} << (2 * table_width);
  t.word_size = word_size;
  t.table_width = table_width;
  const std::size_t len = query.size();
  const std::size_t presence_len = (t.table_size + 31) / 32;
  const bool indexed = len >= word_size && len > 0;
  const std::size_t pieces = indexed ? fill_pieces(table_width, len) : 1;

  std::optional<BuffersMb> set = prendre_buffers();
  if (len <= kMbLargeQuery && table_width >= kMbCompactMinWidth && table_width <= kMbCompactMaxWidth) {
    if (!set) set.emplace();
    if (set->compact && set->presence.size() == presence_len) {
      // Only the groups its last query held have bits set.
      for (const std::int32_t g : set->touched) set->presence[2 * g] = set->presence[2 * g + 1] = 0;
    } else {
      make_zeroed(set->presence, presence_len, true);
    }
    if (set->ranks.size() != t.table_size / 64) set->ranks.assign(t.table_size / 64, 0);
    t.presence = std::move(set->presence);
    t.heads = std::move(set->heads);
    t.chain_next = std::move(set->chain_next);
    t.touched = std::move(set->touched);
    t.ranks = std::move(set->ranks);
    t.touched.clear();
    fit_zeroed(t.chain_next, indexed ? len + 1 : 0);
    std::vector<std::int32_t> collisions(static_cast<std::size_t>(t.table_size / kCollisionBlock), 0);
    profile::mb_prepare_ns.fetch_add(elapsed_ns(timer), std::memory_order_relaxed);
    timer = std::chrono::steady_clock::now();
    if (indexed) {
      fill_compact(query, table_width, t.heads, t.chain_next.data(), t.presence.data(), t.ranks.data(), t.touched,
                   collisions.data());
    } else {
      fit_zeroed(t.heads, 0);
    }
    profile::mb_fill_ns.fetch_add(elapsed_ns(timer), std::memory_order_relaxed);
    t.compact = true;
    finish_build(t, collisions, me, word_size);
    return t;
  }
  // Heads and presence of a reused set still hold what its last query wrote; with several
  // pieces each clears its own range of them.
  bool clear_ranges = false;
  if (set && set->heads.size() == t.table_size && set->presence.size() == presence_len) {
    if (set->needs_full_clear) {
      clear_ranges = true;
    } else {
      for (std::int32_t v : set->touched) {
        set->heads[static_cast<std::size_t>(v)] = 0;
        set->presence[static_cast<std::size_t>(v) >> 5] &= ~(1u << (v & 31));
      }
    }
  } else {
    if (!set) set.emplace();
    // With several pieces, each faults in and zeroes its own range of heads and presence.
    make_zeroed(set->heads, t.table_size, true, pieces == 1);
    make_zeroed(set->presence, presence_len, true, pieces == 1);
  }
  t.heads = std::move(set->heads);
  t.presence = std::move(set->presence);
  t.touched = std::move(set->touched);
  t.chain_next = std::move(set->chain_next);
  t.ranks = std::move(set->ranks);  // kept for the thread's next compact table
  t.touched.clear();
  // With several pieces the chain array is zeroed by them, side by side.
  make_zeroed(t.chain_next, len + 1, pieces == 1, pieces == 1);

  const std::size_t blocks = std::max<std::uint64_t>(1, t.table_size / kCollisionBlock);
  std::vector<std::int32_t> collisions(blocks, 0);
  if (pieces == 1 && clear_ranges) {
    std::fill(t.heads.begin(), t.heads.end(), 0);
    std::fill(t.presence.begin(), t.presence.end(), 0u);
  }
  profile::mb_prepare_ns.fetch_add(elapsed_ns(timer), std::memory_order_relaxed);
  timer = std::chrono::steady_clock::now();

  if (indexed) {
    t.large_query = len > kMbLargeQuery;
    const std::uint64_t mask = t.table_size - 1;
    std::int32_t* heads = t.heads.data();
    std::int32_t* chain = t.chain_next.data();
    std::uint32_t* pres = t.presence.data();
    if (pieces == 1) {
      if (!t.large_query) t.touched.reserve(len);
      fill_words(query, table_width, mask, heads, chain, pres, collisions.data(), t.large_query ? nullptr : &t.touched);
    } else {
      // A large query keeps no touched list, so the pieces share nothing but read-only input.
      // The chain array is zeroed (or its fresh pages first touched) side by side before the
      // pieces, which all walk it in query order, would meet at each of its pages; each piece
      // zeroes its own range of heads and presence words for the same reason.
      for_each_block(pieces, true, [&](std::size_t begin, std::size_t end) {
        zero_range(chain + begin * (len + 1) / pieces, chain + end * (len + 1) / pieces);
      });
      const std::uint64_t range = t.table_size / pieces;
      for_each_block(pieces, true, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
          zero_range(heads + k * range, heads + (k + 1) * range);
          zero_range(pres + k * range / 32, pres + (k + 1) * range / 32);
          fill_prefix_piece(query, table_width, k, heads, chain, pres, collisions.data());
        }
      });
    }
  }
  profile::mb_fill_ns.fetch_add(elapsed_ns(timer), std::memory_order_relaxed);
  finish_build(t, collisions, me, word_size);
  return t;
}

MbLookup MbLookup::build_mirror(const MbLookup& forward, std::span<const std::uint8_t> forward_query) {
  MbLookup t;
  t.table_size = forward.table_size;
  t.word_size = forward.word_size;
  t.table_width = forward.table_width;
  t.scan_step = forward.scan_step;
  t.presence_shift = forward.presence_shift;
  t.large_query = forward.large_query;
  t.owner_thread = current_thread_id();
  t.mirror_of = &forward;
  t.mirror_query_length = static_cast<std::int32_t>(forward_query.size());
  const std::uint32_t w = forward.table_width;
  const std::size_t len = forward_query.size();
  const bool spread = len > kMbLargeQuery && spread_over_workers();

  // Word u is present here when its reverse complement is present there.
  make_zeroed(t.presence, forward.presence.size(), true);
  const std::size_t blocks = std::max<std::uint64_t>(1, t.table_size / kCollisionBlock);
  std::vector<std::int64_t> occurrences(blocks, 0);
  if (!spread) {
    // A query shorter than the table has few words: its presence bits and occurrence counts
    // come from one pass over it, each word's reverse complement, not from every word value.
    if (len >= t.word_size && len > 0) {
      for_each_word_ending_in(forward_query, w, 0, len, [&](std::uint64_t r, std::size_t) {
        const std::uint64_t v = reverse_complement_word(r, w);
        t.presence[v >> 5] |= 1u << (v & 31);
        ++occurrences[v / kCollisionBlock];
      });
    }
    t.max_chain = max_chain_of(t.presence, occurrences, t.table_size);
    return t;
  }
  const std::uint32_t* fp = forward.presence.data();
  // The reverse complement acts on each bit of a word value alike whatever the other bits are
  // (complement, letters in reverse order), so that of 32j + k is that of 32j changed as k
  // changes that of 0: one reverse complement per presence word, and 32 changes made once.
  std::uint64_t change[32];
  const std::uint64_t of_zero = reverse_complement_word(0, w);
  for (std::uint32_t k = 0; k < 32; ++k) change[k] = reverse_complement_word(k, w) ^ of_zero;
  for_each_block(t.presence.size(), spread, [&](std::size_t begin, std::size_t end) {
    for (std::size_t j = begin; j < end; ++j) {
      const std::uint64_t first = 32 * std::uint64_t{j};
      const std::uint64_t base = reverse_complement_word(first, w);
      std::uint32_t bits = 0;
      for (std::uint32_t k = 0; k < 32; ++k) {
        if (first + k >= t.table_size) break;
        const std::uint64_t v = base ^ change[k];
        bits |= ((fp[v >> 5] >> (v & 31)) & 1u) << k;
      }
      t.presence[j] = bits;
    }
  });

  // max_chain as the build counts it: per block of word values, the occurrences beyond the
  // first of each word, that is the block's occurrences less its distinct words. The
  // occurrences of this table's words are those of the query's words, complemented.
  if (len >= t.word_size && len > 0) {
    const std::size_t segments = static_cast<std::size_t>(std::clamp(tbb::this_task_arena::max_concurrency(), 1, 16));
    std::vector<std::vector<std::int64_t>> counts(segments, std::vector<std::int64_t>(blocks, 0));
    for_each_block(segments, spread, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const std::size_t from = k * len / segments, to = (k + 1) * len / segments;
        for_each_word_ending_in(forward_query, w, from, to, [&](std::uint64_t r, std::size_t) {
          ++counts[k][reverse_complement_word(r, w) / kCollisionBlock];
        });
      }
    });
    for (const auto& c : counts)
      for (std::size_t b = 0; b < blocks; ++b) occurrences[b] += c[b];
  }
  t.max_chain = max_chain_of(t.presence, occurrences, t.table_size);
  return t;
}

std::vector<std::int32_t> MbLookup::lookup_kmer(std::uint64_t word) const {
  std::vector<std::int32_t> out;
  if (mirror_of != nullptr) {
    const MbLookup& f = *mirror_of;
    const std::int32_t base = mirror_query_length - static_cast<std::int32_t>(table_width) + 1;
    for (std::int32_t p = f.head(reverse_complement_word(word, table_width)); p != 0;
         p = f.chain_next[static_cast<std::size_t>(p)])
      out.push_back(base - p);
    std::reverse(out.begin(), out.end());
    return out;
  }
  for (std::int32_t p = head(word); p != 0; p = chain_next[static_cast<std::size_t>(p)]) out.push_back(p - 1);
  return out;
}

bool is_reverse_complement(std::span<const std::uint8_t> plus, std::span<const std::uint8_t> minus) {
  if (plus.size() != minus.size()) return false;
  const std::size_t n = plus.size();
  // Checked a block at a time without a branch per letter (a genome's two strands are
  // compared whole before the mirror is made), a genome's pieces over the workers.
  constexpr std::size_t kBlock = 4096;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const std::size_t pieces = (n + kPiece - 1) / kPiece;
  std::atomic<bool> differ{false};
  for_each_block(pieces, pieces > 1 && spread_over_workers(), [&](std::size_t first, std::size_t last) {
    for (std::size_t from = first * kPiece, end = std::min(n, last * kPiece); from < end; from += kBlock) {
      if (differ.load(std::memory_order_relaxed)) return;
      const std::size_t to = std::min(end, from + kBlock);
      unsigned bad = 0;
      for (std::size_t k = from; k < to; ++k) {
        const unsigned a = plus[k], b = minus[n - 1 - k];
        bad |= a < 4 ? static_cast<unsigned>(b != (3 ^ a)) : static_cast<unsigned>(b < 4);
      }
      if (bad != 0) differ.store(true, std::memory_order_relaxed);
    }
  });
  return !differ.load();
}

MbLookup::MbLookup(MbLookup&& o) noexcept
    : heads(std::move(o.heads)),
      chain_next(std::move(o.chain_next)),
      presence(std::move(o.presence)),
      touched(std::move(o.touched)),
      ranks(std::move(o.ranks)),
      owner_thread(o.owner_thread),
      table_size(o.table_size),
      word_size(o.word_size),
      table_width(o.table_width),
      scan_step(o.scan_step),
      max_chain(o.max_chain),
      presence_shift(o.presence_shift),
      large_query(o.large_query),
      compact(o.compact),
      mirror_of(o.mirror_of),
      mirror_query_length(o.mirror_query_length),
      holds_buffers_(o.holds_buffers_) {
  o.holds_buffers_ = false;
}

MbLookup& MbLookup::operator=(MbLookup&& o) noexcept {
  if (this != &o) {
    release();
    heads = std::move(o.heads);
    chain_next = std::move(o.chain_next);
    presence = std::move(o.presence);
    touched = std::move(o.touched);
    ranks = std::move(o.ranks);
    owner_thread = o.owner_thread;
    table_size = o.table_size;
    word_size = o.word_size;
    table_width = o.table_width;
    scan_step = o.scan_step;
    max_chain = o.max_chain;
    presence_shift = o.presence_shift;
    large_query = o.large_query;
    compact = o.compact;
    mirror_of = o.mirror_of;
    mirror_query_length = o.mirror_query_length;
    holds_buffers_ = o.holds_buffers_;
    o.holds_buffers_ = false;
  }
  return *this;
}

MbLookup::~MbLookup() { release(); }

void MbLookup::release() {
  if (!holds_buffers_) return;
  holds_buffers_ = false;
  BuffersMb set;
  set.heads = std::move(heads);
  set.chain_next = std::move(chain_next);
  set.presence = std::move(presence);
  set.touched = std::move(touched);
  set.ranks = std::move(ranks);
  set.owner_thread = owner_thread;
  // A large query lists nothing it wrote; a compact table lists groups of words, which only
  // the next compact table reads.
  set.needs_full_clear = large_query || compact;
  set.compact = compact;
  if (current_thread_id() != owner_thread) return;  // freed here; neither pool changes
  const std::size_t size = set_size(set);
  try {
    rendre_buffers(std::move(set), size);
  } catch (...) {
    // A drop during a pool borrow cannot happen in this file; never throw from a destructor.
  }
}

void mb_fusionner_pv(std::span<const MbLookup* const> tables, std::vector<std::uint32_t>& out) {
  out.clear();
  if (tables.empty()) return;
  out.assign(tables[0]->presence.size(), 0u);
  for (const MbLookup* t : tables) {
    const std::size_t n = std::min(out.size(), t->presence.size());
    for (std::size_t i = 0; i < n; ++i) out[i] |= t->presence[i];
  }
}

}  // namespace orvan::search
