/*
 * Fills a fixed set of record buffers chunk after chunk and can spread work on them over a TBB
 * arena, which exists only when side-by-side work was chosen at construction.
 */
#include "record_chunks.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace orvan::molbench::search {

struct RecordChunks::Arena {
  explicit Arena(int threads) : arena(threads) {}
  tbb::task_arena arena;
};

RecordChunks::RecordChunks(std::int64_t threads, bool immediate_output) {
  if (threads > 1 && !immediate_output) arena_ = std::make_unique<Arena>(static_cast<int>(threads));
  records_.resize(arena_ ? 4096 : 256);
}

RecordChunks::~RecordChunks() = default;

std::size_t RecordChunks::next(FastxReader& reader) {
  if (ended_) return 0;
  std::size_t n = 0;
  while (n < records_.size() && reader.next(records_[n])) ++n;
  ended_ = n < records_.size();
  return n;
}

// Returns only after every range is done. body runs on several threads at once, so calls must not
// write to shared state unguarded.
void RecordChunks::parallel(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body) {
  arena_->arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16),
                      [&](const tbb::blocked_range<std::size_t>& br) { body(br.begin(), br.end()); });
  });
}

}  // namespace orvan::molbench::search
