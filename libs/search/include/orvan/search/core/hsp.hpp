// High-scoring segment pairs and the per-subject HSP list, with the four HSP orders, the
// bounded heap that keeps a list within its limit, and the list filters and culling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "orvan/search/align/edit_script.hpp"

namespace orvan::search {

// One side of an HSP.
struct HspSegment {
  std::int32_t offset = 0;
  std::int32_t end = 0;  // one past the last aligned position
  std::int32_t gapped_start = 0;
  std::int16_t frame = 0;
  bool operator==(const HspSegment&) const = default;
};

// A pattern record carried with an HSP; no search of this system fills it.
struct PhiHspInfo {
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool operator==(const PhiHspInfo&) const = default;
};

inline constexpr double kEvalueUnset = std::numeric_limits<double>::max();
// Expect values below this compare as equal.
inline constexpr double kEvalueFloor = 1e-180;

struct LsearchHSP {
  HspSegment query;
  HspSegment subject;
  std::int32_t score = 0;
  std::int32_t identities = 0;
  std::int32_t context = 0;
  double bit_score = 0.0;
  double evalue = kEvalueUnset;
  std::unique_ptr<GapEditScript> edit_script;  // absent for an ungapped HSP
  std::unique_ptr<PhiHspInfo> pattern_info;
  std::int32_t link_count = 0;
  std::int32_t positives = 0;
  std::int16_t composition_mode = 0;

  LsearchHSP() = default;
  LsearchHSP(LsearchHSP&&) noexcept = default;
  LsearchHSP& operator=(LsearchHSP&&) noexcept = default;
  // Copies own their own edit script and pattern record.
  LsearchHSP(const LsearchHSP& o);
  LsearchHSP& operator=(const LsearchHSP& o);

  static LsearchHSP create(std::int32_t q_offset, std::int32_t q_end, std::int32_t s_offset,
                           std::int32_t s_end, std::int32_t q_gapped_start,
                           std::int32_t s_gapped_start, std::int32_t context,
                           std::int16_t q_frame, std::int16_t s_frame, std::int32_t score,
                           std::optional<GapEditScript> edit_script);

  struct LengthAndGaps {
    std::int32_t length, gaps, gap_opens;
    bool operator==(const LengthAndGaps&) const = default;
  };
  LengthAndGaps calc_length_and_gaps() const;
};

// Three-way comparisons: negative when `a` comes first.
int compare_hsps_score_ord(const LsearchHSP& a, const LsearchHSP& b);
int compare_hsps_evalue(double a, double b);
int compare_hsps_evalue_ord(const LsearchHSP& a, const LsearchHSP& b);
int compare_hsps_query_offset_ord(const LsearchHSP& a, const LsearchHSP& b);
int compare_hsps_query_end_ord(const LsearchHSP& a, const LsearchHSP& b);

// The HSPs of one subject for one query.
class LsearchHSPList {
 public:
  std::vector<LsearchHSP> hsps;
  std::size_t hsp_max = std::numeric_limits<std::size_t>::max();
  double best_evalue = kEvalueUnset;
  std::int32_t oid = 0;
  std::int32_t query_index = 0;
  bool heapified = false;

  // A limit below 1 means no limit.
  static LsearchHSPList create(std::int32_t hsp_limit);

  void clear();
  // Keeps the HSP if there is room or it is not weaker than the weakest kept one.
  void save_hsp(LsearchHSP hsp);
  void sort_by_score();
  void sort_by_evalue();
  bool is_sorted_by_score() const;
  // Smallest expect value, NaN ignored; kEvalueUnset when none.
  double compute_best_evalue() const;

  // Filters and purges.
  void reap_by_evalue(double threshold);
  void reap_by_raw_score(std::int32_t threshold);
  void reap_by_query_coverage(double threshold, std::int32_t query_length);
  void reap_by_identity_and_length(double threshold);
  void trim_by_max_hsps(std::size_t maximum);
  void purge_with_common_endpoints();
  void remove_contained_hsps();
  void reap_contained_itree(std::int32_t tolerance);
  void best_hit_filter(double overhang, double score_edge);

  // Culling within the list.
  void cull_overlapping();
};

// Sift-down of the bounded heap: the root is the weakest HSP in the score order.
void heapify_down(std::vector<LsearchHSP>& hsps, std::size_t count, std::size_t i);
void sort_linked(LsearchHSPList& list);
// Marks every unlinked HSP when two HSPs of one context overlap on the query.
void link_hsp_array(LsearchHSPList& list);

// A re-aligned HSP of the composition-based re-alignment with its unscaled score.
struct ScoredHsp {
  LsearchHSP hsp;
  std::int32_t unscaled_score = 0;
};
// Before a new HSP is added: drop those sharing its start point or its end point.
void remove_same_endpoints(std::vector<ScoredHsp>& kept, const LsearchHSP& incoming);

}  // namespace orvan::search
