// HMM anchoring: a query cut into regions whose k-mers hit the index densely enough that a
// two-state model prefers its anchor state; each region gets its own templates and a record
// carrying only its piece of the query.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/proximity.hpp"
#include "orvan/refhits/qseqs.hpp"
#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

class HitSink;

// Whether a query position's window was found, and its value list.
struct PositionHit {
  bool hit = false;
  std::uint64_t value_index = 0;
};

struct HmmScratch {
  std::vector<std::int32_t> best;     // chosen templates of the region: count, then signed numbers
  std::vector<std::int32_t> span_ns;  // N positions of a record's span
  std::vector<PositionHit> fwd_hits, rev_hits;
  std::int32_t min_length = 16;

  HmmScratch(std::uint32_t templates, std::int32_t min_len)
      : best(2 * std::size_t{templates} + 4, 0), span_ns(256, 0), fwd_hits(256), rev_hits(256), min_length(min_len) {}

  // Room for `positions` query positions; never shrinks.
  void ensure(std::uint32_t positions) {
    if (fwd_hits.size() >= positions) return;
    fwd_hits.assign(positions, PositionHit{});
    rev_hits.assign(positions, PositionHit{});
    span_ns.assign(positions, 0);
  }
};

// Adds `run` to the count of every template of a value list, listing the new ones.
void count_value_list(const HashMapRefhits& index, std::int32_t* counts, std::int32_t* candidates,
                      std::uint64_t value_index, std::int32_t run);

// Anchors one single query and writes a record per kept region. Gives 1 when no record was
// written, else 0; a sink failure propagates.
int anker_query(const HashMapRefhits& index, ScoreState& state, HmmScratch& scratch,
                const std::vector<std::uint32_t>& lengths, CompDna& query, CompDna& reverse, Qseqs& header,
                bool exhaustive, bool decon, HitSink& sink);

}  // namespace orvan::refhits
