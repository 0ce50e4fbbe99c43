/*
 * Caches hash table answers in front of a slower lookup, within a fixed memory budget. A
 * minimizer's hash picks one slot in one shard, and each shard has its own mutex and counters. A
 * miss asks the wrapped table without holding the lock and then overwrites the slot, so there is
 * no eviction search.
 */
#include "orvan/taxsorter/query_cache.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <new>

namespace orvan::taxsorter {
namespace {

constexpr std::uint64_t kShardHeader = 48;
constexpr std::uint64_t kPerSlotRow = 16 * QueryCache::kShards;  // one entry in each shard

// Counters stick at the maximum instead of wrapping to a small value.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

QueryCache::~QueryCache() = default;

// The entries come from calloc, so they must go back through free.
void QueryCache::Free::operator()(Entry* p) const { std::free(p); }

std::unique_ptr<QueryCache> QueryCache::make(std::uint64_t budget, std::uint64_t own_bytes) {
  const std::uint64_t overhead = kShards * kShardHeader + own_bytes;
  // This also keeps the subtraction below from wrapping and per_shard_ at 1 or more.
  if (budget < overhead + kPerSlotRow) throw invalid("query cache budget cannot hold one entry per shard");
  auto c = std::unique_ptr<QueryCache>(new QueryCache());
  c->shards_.reset(new (std::nothrow) Shard[kShards]);
  if (!c->shards_) throw invalid("query cache shard allocation failed");
  c->per_shard_ = (budget - overhead) / kPerSlotRow;
  for (std::uint64_t i = 0; i < kShards; ++i) {
    // Zeroed memory marks the slots as empty, since lookup accepts an entry only if valid is not
    // 0.
    c->shards_[i].entries.reset(
        static_cast<Entry*>(std::calloc(static_cast<std::size_t>(c->per_shard_), sizeof(Entry))));
    if (!c->shards_[i].entries) throw invalid("query cache entry allocation failed");
  }
  c->accounted_ = c->per_shard_ * kPerSlotRow + overhead;
  return c;
}

std::unique_ptr<QueryCache> QueryCache::over(std::unique_ptr<CheckedMmap> table, std::uint64_t budget) {
  auto c = make(budget, 128);
  c->single_ = std::move(table);
  return c;
}

std::unique_ptr<QueryCache> QueryCache::over(std::unique_ptr<BoundedHash> table, std::uint64_t budget) {
  auto c = make(budget, 152);
  c->single_ = std::move(table);
  return c;
}

std::unique_ptr<QueryCache> QueryCache::over(std::unique_ptr<ParallelHash> table, std::uint64_t budget) {
  auto c = make(budget, 64);
  c->parallel_ = std::move(table);
  return c;
}

std::uint32_t QueryCache::ask_front_end(std::uint64_t m) const {
  return parallel_ ? parallel_->lookup(m) : single_->lookup(m);
}

// Two minimizers with the same slot displace each other; the stored minimizer is compared, so a
// collision costs a miss and never gives a wrong answer.
std::uint32_t QueryCache::lookup(std::uint64_t m) const {
  const std::uint64_t s = fmix64(m) % slots();
  Shard& shard = shards_[s % kShards];
  Entry& e = shard.entries[s / kShards];
  {
    std::lock_guard lock(shard.mutex);
    if (e.valid != 0 && e.minimizer == m) {
      shard.hits = saturating_add(shard.hits, 1);
      return e.answer;
    }
    shard.misses = saturating_add(shard.misses, 1);
  }
  std::uint32_t answer;
  try {
    // Runs unlocked, so a slow lookup does not block the shard. Two threads may miss on the same
    // minimizer and both ask; each counts a miss, and the later write wins.
    answer = ask_front_end(m);
  } catch (...) {
    std::lock_guard lock(shard.mutex);
    // A failed lookup leaves the slot untouched, so the next request for it asks again.
    shard.errors = saturating_add(shard.errors, 1);
    throw;
  }
  std::lock_guard lock(shard.mutex);
  e = Entry{m, answer, 1};
  return answer;
}

std::optional<std::string> QueryCache::experiment_stats() const {
  std::uint64_t hits = 0, misses = 0, errors = 0;
  for (std::uint64_t i = 0; i < kShards; ++i) {
    // Shards are locked one at a time, so with lookups running the totals are not a snapshot of a
    // single moment.
    std::lock_guard lock(shards_[i].mutex);
    hits = saturating_add(hits, shards_[i].hits);
    misses = saturating_add(misses, shards_[i].misses);
    errors = saturating_add(errors, shards_[i].errors);
  }
  std::string inner;
  if (parallel_)
    inner = parallel_->stats();
  else
    inner = single_->experiment_stats().value_or("");
  return fmt::format("query_hits={} query_misses={} query_errors={} query_accounted_bytes={} query_slots={} {}", hits,
                     misses, errors, accounted_, slots(), inner);
}

}  // namespace orvan::taxsorter
