/*
 * Spreads numbered work items over a thread pool, lists query and frame pairs, and keeps subject
 * sequences in memory by oid. build_subject_cache copies the sequences out of the volumes;
 * restrict_subjects then picks one query frame's share from that cache without reading the
 * database again.
 */
#include "orvan/search/core/worker_pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"

namespace orvan::search {

namespace detail {

void for_each_piece(base::ThreadPool& pool, std::size_t n, std::size_t min_piece, const std::atomic<bool>& stop,
                    const std::function<void(std::size_t)>& item) {
  if (n == 0) return;
  // A blocked range splits while its size exceeds the grain: a grain of 2m - 1 halves a
  // piece only when both halves keep at least m items.
  const std::size_t m = min_piece == 0 ? 1 : min_piece;
  // With m = 4 the grain is 7: 8 items split into 4 and 4, while 7 stay whole. A `min_piece` of 0
  // is raised to 1 first, because 2 * 0 - 1 would wrap to the largest size.
  const std::size_t grain = 2 * m - 1;
  pool.run([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, grain),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) {
            // Polled before each item: one already begun runs to its end, and a piece started
            // after the flag is seen returns without work.
            if (stop.load(std::memory_order_relaxed)) return;
            item(i);
          }
        },
        tbb::simple_partitioner());
  });
}

}  // namespace detail

std::vector<std::pair<std::size_t, std::int8_t>> build_lsearchx_pairs(std::size_t num_queries,
                                                                      std::string_view strand) {
  std::vector<std::int8_t> frames;
  if (strand == "plus") {
    frames = {1, 2, 3};
  } else if (strand == "minus") {
    frames = {-1, -2, -3};
  } else {
    // Any other `strand` text selects both strands.
    frames = {1, 2, 3, -1, -2, -3};
  }
  std::vector<std::pair<std::size_t, std::int8_t>> pairs;
  pairs.reserve(num_queries * frames.size());
  for (std::size_t q = 0; q < num_queries; ++q)
    for (std::int8_t f : frames) pairs.emplace_back(q, f);
  return pairs;
}

SubjectCache build_subject_cache(const db::MultiVolDb& database, const RestrictionTable* restriction) {
  std::unordered_set<std::uint32_t> wanted;
  if (restriction != nullptr)
    for (const auto& [key, oids] : *restriction) wanted.insert(oids.begin(), oids.end());
  SubjectCache cache;
  // A null restriction means every sequence, while one that names no oid gives an empty cache
  // without touching a volume.
  if (restriction != nullptr && wanted.empty()) return cache;
  for (std::size_t j = 0; j < database.volumes.size(); ++j) {
    const db::SeqDbVol& vol = database.volumes[j];
    const std::uint32_t first = j < database.oid_offsets.size() ? database.oid_offsets[j] : 0;
    for (std::uint32_t local = 0; local < vol.num_seqs; ++local) {
      const std::uint32_t oid = first + local;
      if (restriction != nullptr && !wanted.count(oid)) continue;
      auto seq = db::get_prot_seq(vol, local);
      if (!seq.ok()) continue;
      // The bytes are copied once into a shared vector, so restricted caches can hold the same
      // sequence without another copy. A sequence that could not be read has no entry.
      cache.emplace(oid, std::make_shared<const std::vector<std::uint8_t>>(seq->begin(), seq->end()));
    }
  }
  return cache;
}

std::optional<SubjectCache> restrict_subjects(const SubjectCache& cache, const RestrictionTable& table,
                                              const std::string& query_id, std::int8_t frame) {
  auto it = table.find({query_id, frame});
  if (it == table.end()) return std::nullopt;
  SubjectCache own;
  for (std::uint32_t oid : it->second) {
    auto c = cache.find(oid);
    if (c != cache.end()) own.emplace(oid, c->second);
  }
  // No table entry and an entry with no cached subject look the same to the caller: an engaged
  // result is never empty.
  if (own.empty()) return std::nullopt;
  return own;
}

}  // namespace orvan::search
