// The subjects kept for one query (a bounded collection of HSP lists, evicting by best
// expect value when full) and the results of one search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/search/core/hsp.hpp"

namespace orvan::search {

// Three-way comparison of lists in the result order: negative when `a` is better.
int compare_hsplists(const LsearchHSPList& a, const LsearchHSPList& b);

class LsearchHitList {
 public:
  std::vector<LsearchHSPList> hsplists;
  std::size_t hitlist_size = 0;  // at least 1 when update is used
  double worst_evalue = 0.0;
  std::int32_t low_score = 2147483647;
  bool heapified = false;

  static LsearchHitList create(std::size_t hitlist_size);
  // Stores the list, or drops it when the hit list is full and it is not better than the
  // worst kept list.
  void update(LsearchHSPList list);
  // Result order; empty lists at the end are removed.
  void sort_by_evalue();
  std::vector<LsearchHSPList> into_sorted_hsplists() &&;
  void free_hsplists();
};

// Sift-down of the hit-list heap: the root is the worst kept list.
void heapify_hitlist_down(std::vector<LsearchHSPList>& lists, std::size_t count, std::size_t i);

struct SearchStatistics {
  double lambda = 0.0;
  double k = 0.0;
  double h = 0.0;
  std::int64_t eff_searchsp = 0;
  std::int32_t length_adjustment = 0;
};

struct LsearchHSPResults {
  std::optional<SearchStatistics> stats;
  std::vector<std::optional<LsearchHitList>> hitlists;  // one per query
  // Set when the query could not be scored (no residue that can score, SetupError's
  // QueryNotScored): the statistics error's text; the query then has no hit and no statistics.
  std::optional<std::string> not_scored;

  static LsearchHSPResults create(std::size_t num_queries);
  void sort_by_evalue();
  void reverse_order();
};

struct HitSavingParams {
  std::size_t prelim_hitlist_size = 0;
  std::int64_t reserved = -1;

  static HitSavingParams create(std::size_t hitlist_size, bool composition_based, bool gapped);
};

}  // namespace orvan::search
