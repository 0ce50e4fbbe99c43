/*
 * Builds and recycles the work space of a gapped alignment: create sizes the DP cells and stores
 * the drop-off, and the two resets empty the edit blocks, state pool and stored script while the
 * pool's buffers stay allocated for the next use.
 */
#include "orvan/search/align/context.hpp"

#include <algorithm>
#include <stdexcept>

#include "semi_gapped_core.hpp"

namespace orvan::search {

GapAlignContext GapAlignContext::create(std::size_t cell_count, std::int32_t x_dropoff) {
  GapAlignContext c;
  c.cells.assign(cell_count, LsearchGapDP{});
  c.x_dropoff = x_dropoff;
  return c;
}

// An x_dropoff below 1 is replaced by three times the dearer of a one-letter gap and a mismatch:
// open 5, extend 2, penalty -3 gives 21. A given value of 4 is raised to 7, so the drop-off is
// never below the cost of a one-letter gap.
GapAlignContext GapAlignContext::new_from_scoring(std::int32_t gap_open, std::int32_t gap_extend,
                                                  std::int32_t penalty, std::int32_t x_dropoff) {
  const std::int32_t goe = gap_open + gap_extend;
  if (x_dropoff < 1) x_dropoff = 3 * std::max(goe, -penalty);
  return create(1000, std::max(x_dropoff, goe));
}

void GapAlignContext::ensure_dp_capacity(std::size_t count) { detail::grow_cells(cells, count); }

// Clears all five result fields but leaves the DP cells alone; reset refills the cells and clears
// only field 4.
void GapAlignContext::reset_for_alignment() {
  prelim_first.reset();
  prelim_second.reset();
  for (StateChunk& c : state_pool.chunks) c.taken = 0;
  stored_script.reset();
  for (int i = 0; i < 5; ++i) result_fields[i] = 0;
}

void GapAlignContext::reset() {
  std::fill(cells.begin(), cells.end(), LsearchGapDP{});
  prelim_first.reset();
  prelim_second.reset();
  for (StateChunk& c : state_pool.chunks) c.taken = 0;
  stored_script.reset();
  result_fields[4] = 0;
}

std::int32_t xdrop_default(std::int32_t penalty, std::int32_t gap_open, std::int32_t gap_extend) {
  return 3 * std::max(-penalty, gap_open + gap_extend);
}

// start may equal the size, and the empty tail then counts as true.
bool verify_xdrop_sentinel(std::span<const LsearchGapDP> cells, std::size_t start) {
  if (start > cells.size()) throw std::out_of_range("sentinel check beyond the cells");
  return std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(start), cells.end(),
                     [](const LsearchGapDP& c) { return c.score == kMinusInf; });
}

}  // namespace orvan::search
