// Culling: an HSP goes when enough stronger HSPs cover at least half of it on the query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/core/hsp.hpp"

namespace orvan::search {

// What the dominance rule reads of an HSP or a report entry.
struct CullRecord {
  std::int32_t query_offset = 0;
  std::int32_t query_end = 0;
  std::int32_t score = 0;
  std::int64_t oid = 0;
  std::int32_t subject_offset = 0;
  bool operator==(const CullRecord&) const = default;
};

// True when `p` dominates `y`.
bool dominates(const CullRecord& p, const CullRecord& y);

// Culling across the subjects of one query (one list a subject); `limit` >= 1.
void cull_overlapping_inter_sujets(std::span<LsearchHSPList> lists, std::size_t limit);

// Culling of report entries: keep[i] false when at least `limit` records dominate record
// i; records equal to it in all five values are not counted. Contexts are not compared.
std::vector<bool> cull_report_records(std::span<const CullRecord> records, std::size_t limit);

}  // namespace orvan::search
