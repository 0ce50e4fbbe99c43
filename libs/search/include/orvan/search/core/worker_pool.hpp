// Mapping of the per-query searches of the front ends onto a worker pool: work cut into
// items, results gathered back in item order, and the first error stopping the run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "orvan/base/thread_pool.hpp"
#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/stat/expected.hpp"

namespace orvan::search {

namespace db {
struct MultiVolDb;
}

namespace detail {
// Calls item(i) for every i in [0, n) across the pool. The range is halved while each half
// keeps at least `min_piece` items; a piece runs its items in order and yields nothing once
// `stop` is raised.
void for_each_piece(base::ThreadPool& pool, std::size_t n, std::size_t min_piece,
                    const std::atomic<bool>& stop, const std::function<void(std::size_t)>& item);
}  // namespace detail

// Runs task(i) -> Expected<R, E> for every item; the results in item order, or the first
// error stored (in time), in which case the results of other tasks are discarded.
template <class R, class E, class F>
Expected<std::vector<R>, E> map_in_order(base::ThreadPool& pool, std::size_t n, std::size_t min_piece, F&& task) {
  std::vector<std::optional<R>> slots(n);
  std::mutex mu;
  std::optional<E> error;
  std::atomic<bool> stop{false};
  detail::for_each_piece(pool, n, min_piece, stop, [&](std::size_t i) {
    Expected<R, E> r = task(i);
    if (r.has_value()) {
      slots[i] = std::move(r).value();
      return;
    }
    std::lock_guard lock(mu);
    if (!error) error = r.error();
    stop.store(true);
  });
  if (error) return unexpected(std::move(*error));
  std::vector<R> out;
  out.reserve(n);
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

// lsearchn: consecutive chunks of `chunk_length` queries (0 counts as 1), one task a chunk
// taking [begin, end); the chunk vectors joined in chunk order.
template <class E, class F>
Expected<std::vector<LsearchHSPResults>, E> run_query_chunks(base::ThreadPool& pool, std::size_t num_queries,
                                                             std::size_t chunk_length, F&& task) {
  const std::size_t c = chunk_length == 0 ? 1 : chunk_length;
  const std::size_t chunks = (num_queries + c - 1) / c;
  auto r = map_in_order<std::vector<LsearchHSPResults>, E>(pool, chunks, 1, [&](std::size_t k) {
    const std::size_t begin = k * c;
    return task(begin, std::min(num_queries, begin + c));
  });
  if (!r.has_value()) return unexpected(r.error());
  std::vector<LsearchHSPResults> out;
  for (auto& chunk : r.value())
    for (auto& x : chunk) out.push_back(std::move(x));
  return out;
}

// lsearchp and tlsearchn: one task a query; a run is cut only into halves of 16 or more.
inline constexpr std::size_t kMinQueriesPerPiece = 16;
template <class E, class F>
Expected<std::vector<LsearchHSPResults>, E> run_per_query(base::ThreadPool& pool, std::size_t num_queries, F&& task) {
  return map_in_order<LsearchHSPResults, E>(pool, num_queries, kMinQueriesPerPiece, std::forward<F>(task));
}

// lsearchx: (query index, frame) pairs, query by query: frames 1 2 3 -1 -2 -3, only the
// forward ones for strand "plus", only the reverse ones for "minus".
std::vector<std::pair<std::size_t, std::int8_t>> build_lsearchx_pairs(std::size_t num_queries,
                                                                      std::string_view strand);
template <class E, class F>
Expected<std::vector<std::optional<LsearchHSPResults>>, E> run_query_frames(
    base::ThreadPool& pool, const std::vector<std::pair<std::size_t, std::int8_t>>& pairs, F&& task) {
  return map_in_order<std::optional<LsearchHSPResults>, E>(pool, pairs.size(), 1,
                                                           [&](std::size_t i) { return task(pairs[i]); });
}

// Residues of database sequences by global OID, each an immutable shared block.
using SubjectBlock = std::shared_ptr<const std::vector<std::uint8_t>>;
using SubjectCache = std::unordered_map<std::uint32_t, SubjectBlock>;
// (query identifier, frame) -> global OIDs a pair is searched against.
using RestrictionTable = std::map<std::pair<std::string, std::int8_t>, std::unordered_set<std::uint32_t>>;

// The protein sequences of the database (all, or those named in some set of the table);
// a sequence that cannot be fetched is left out.
SubjectCache build_subject_cache(const db::MultiVolDb& database, const RestrictionTable* restriction);

// The subjects of one (query, frame) pair under a restriction table: the cached sequences
// of its set, sharing the cache's blocks; none when the pair is to yield no result.
std::optional<SubjectCache> restrict_subjects(const SubjectCache& cache, const RestrictionTable& table,
                                              const std::string& query_id, std::int8_t frame);

}  // namespace orvan::search
