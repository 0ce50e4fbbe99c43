#include "orvan/search/core/lookup_mb.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>

#include "orvan/search/core/profile.hpp"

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

std::size_t set_size(const BuffersMb& b) { return 4 * (b.heads.size() + b.chain_next.size() + b.presence.size()); }

std::uint64_t elapsed_ns(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count());
}

// Zeroes `v` to `n` entries. A word table of millions of entries is backed by large pages
// where the system allows it: touching it page by page costs more than filling it.
template <class T>
void assign_zeroed(std::vector<T>& v, std::size_t n) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (n * sizeof(T) >= 2 * kLargePage && v.capacity() < n) {
    v = std::vector<T>();
    v.reserve(n);
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + n * sizeof(T)) & ~(kLargePage - 1);
    // Advice only: without large pages the table works the same.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  v.assign(n, T{});
}

}  // namespace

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

  std::optional<BuffersMb> set = prendre_buffers();
  if (set && set->heads.size() == t.table_size) {
    if (set->needs_full_clear) {
      std::fill(set->heads.begin(), set->heads.end(), 0);
      std::fill(set->presence.begin(), set->presence.end(), 0u);
    } else {
      for (std::int32_t v : set->touched) {
        set->heads[static_cast<std::size_t>(v)] = 0;
        set->presence[static_cast<std::size_t>(v) >> 5] &= ~(1u << (v & 31));
      }
    }
  } else {
    if (!set) set.emplace();
    assign_zeroed(set->heads, t.table_size);
    assign_zeroed(set->presence, presence_len);
  }
  t.heads = std::move(set->heads);
  t.presence = std::move(set->presence);
  t.touched = std::move(set->touched);
  t.chain_next = std::move(set->chain_next);
  t.touched.clear();
  assign_zeroed(t.chain_next, len + 1);

  const std::size_t blocks = std::max<std::uint64_t>(1, t.table_size / 2048);
  std::vector<std::int32_t> collisions(blocks, 0);
  profile::mb_prepare_ns.fetch_add(elapsed_ns(timer), std::memory_order_relaxed);
  timer = std::chrono::steady_clock::now();

  if (len >= word_size && len > 0) {
    t.large_query = len > kMbLargeQuery;
    if (!t.large_query) t.touched.reserve(len);
    const std::uint64_t mask = t.table_size - 1;
    std::uint64_t r = 0;
    std::size_t earliest_end = table_width;
    std::int32_t* heads = t.heads.data();
    std::int32_t* chain = t.chain_next.data();
    std::uint32_t* pres = t.presence.data();
    // The heads table is far larger than the caches: the head of the word some letters ahead
    // is fetched early (its word read without the reset at ambiguous letters: only an address).
    constexpr std::size_t kAhead = 16;
    std::uint64_t ahead = 0;
    for (std::size_t i = 1; i <= std::min(len, kAhead); ++i) ahead = ((ahead << 2) & mask) + (query[i - 1] & 3u);
    for (std::size_t i = 1; i <= len; ++i) {
      if (i + kAhead <= len) {
        ahead = ((ahead << 2) & mask) + (query[i + kAhead - 1] & 3u);
        __builtin_prefetch(heads + ahead, 1);
      }
      const std::uint8_t c = query[i - 1];
      if (c >= 4) {
        r = 0;
        earliest_end = i + table_width;
        continue;
      }
      r = ((r << 2) & mask) + c;
      if (i < earliest_end) continue;
      const std::size_t s = i - table_width + 1;
      if (heads[r] != 0) {
        ++collisions[r / 2048];
      } else {
        pres[r >> 5] |= 1u << (r & 31);
      }
      chain[s] = heads[r];
      heads[r] = static_cast<std::int32_t>(s);
      if (!t.large_query) t.touched.push_back(static_cast<std::int32_t>(r));
    }
  }
  profile::mb_fill_ns.fetch_add(elapsed_ns(timer), std::memory_order_relaxed);

  std::int32_t mc = 1;
  for (std::int32_t c : collisions) mc = std::max(mc, c + 1);
  t.max_chain = mc;
  t.owner_thread = me;
  t.presence_shift = 5;
  t.scan_step =
      static_cast<std::uint32_t>(static_cast<std::int32_t>(word_size) - static_cast<std::int32_t>(table_width) + 1);
  return t;
}

std::vector<std::int32_t> MbLookup::lookup_kmer(std::uint64_t word) const {
  std::vector<std::int32_t> out;
  for (std::int32_t p = heads[word]; p != 0; p = chain_next[static_cast<std::size_t>(p)]) out.push_back(p - 1);
  return out;
}

MbLookup::MbLookup(MbLookup&& o) noexcept
    : heads(std::move(o.heads)),
      chain_next(std::move(o.chain_next)),
      presence(std::move(o.presence)),
      touched(std::move(o.touched)),
      owner_thread(o.owner_thread),
      table_size(o.table_size),
      word_size(o.word_size),
      table_width(o.table_width),
      scan_step(o.scan_step),
      max_chain(o.max_chain),
      presence_shift(o.presence_shift),
      large_query(o.large_query),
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
    owner_thread = o.owner_thread;
    table_size = o.table_size;
    word_size = o.word_size;
    table_width = o.table_width;
    scan_step = o.scan_step;
    max_chain = o.max_chain;
    presence_shift = o.presence_shift;
    large_query = o.large_query;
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
  set.owner_thread = owner_thread;
  set.needs_full_clear = large_query;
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
