/*
 * Sums filtering counters from several records into one and turns them into a short text for
 * stderr. The outcome counts are indexed by codes such as PASSED and LOW_QUALITY, so the order of
 * those codes fixes the meaning of each slot. Records are filled separately, for instance by
 * add_adapter_trimmed_se, then merged, and the summary is taken from the merged result.
 */
#include "orvan/readscrub/filter_result.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace orvan::readscrub {

FilterResult FilterResult::merge(const std::vector<FilterResult>& records) {
  if (records.empty()) return FilterResult(false);
  // Whether the result is paired comes from the first record alone, so records of one run should
  // agree on it.
  FilterResult out(records.front().paired);
  for (const auto& r : records) {
    for (std::size_t i = 0; i < out.filter_read_stats.size(); ++i) out.filter_read_stats[i] += r.filter_read_stats[i];
    out.adapter_trimmed_reads += r.adapter_trimmed_reads;
    out.adapter_trimmed_bases += r.adapter_trimmed_bases;
    for (std::size_t i = 0; i < 4; ++i) {
      out.polyx_trimmed_reads[i] += r.polyx_trimmed_reads[i];
      out.polyx_trimmed_bases[i] += r.polyx_trimmed_bases[i];
    }
    out.corrected_reads += r.corrected_reads;
    // Indexing creates a missing sequence with a zero count, so an adapter seen in just one record
    // is carried over too.
    for (const auto& [k, v] : r.read1_adapter_counts) out.read1_adapter_counts[k] += v;
    for (const auto& [k, v] : r.read2_adapter_counts) out.read2_adapter_counts[k] += v;
    // Corrected_bases derives its total from this tally, so no separate base count needs merging.
    for (std::size_t i = 0; i < 64; ++i) out.correction_tally[i] += r.correction_tally[i];
  }
  return out;
}

std::string FilterResult::summary_text() const {
  std::string s;
  s += fmt::format("reads passed filter: {}\n", filter_read_stats[PASSED]);
  s += fmt::format("reads failed due to low quality: {}\n", filter_read_stats[LOW_QUALITY]);
  s += fmt::format("reads failed due to too many N: {}\n", filter_read_stats[TOO_MANY_N]);
  s += fmt::format("reads failed due to too short: {}\n", filter_read_stats[TOO_SHORT]);
  s += fmt::format("reads failed due to too long: {}\n", filter_read_stats[TOO_LONG]);
  // This line and the adapter lines appear only for nonzero counts; the five above are always
  // printed.
  if (filter_read_stats[LOW_COMPLEXITY] > 0) {
    s += fmt::format("reads failed due to low complexity: {}\n", filter_read_stats[LOW_COMPLEXITY]);
  }
  if (adapter_trimmed_reads > 0) {
    s += fmt::format("reads with adapter trimmed: {}\n", adapter_trimmed_reads);
    s += fmt::format("bases trimmed due to adapters: {}\n", adapter_trimmed_bases);
  }
  return s;
}

void FilterResult::print_summary() const {
  std::string s = summary_text();
  std::fwrite(s.data(), 1, s.size(), stderr);
}

// `adapter` is the sequence credited to one trimmed read, and its length is added to the trimmed
// bases: a call with "AGATC" adds one read and five bases. An empty one changes nothing, so a read
// without a cut is not counted.
void FilterResult::add_adapter_trimmed_se(std::string_view adapter, bool read2) {
  if (adapter.empty()) return;
  adapter_trimmed_reads += 1;
  adapter_trimmed_bases += adapter.size();
  auto& counts = read2 ? read2_adapter_counts : read1_adapter_counts;
  counts[std::string(adapter)] += 1;
}

std::uint64_t FilterResult::corrected_bases() const {
  std::uint64_t s = 0;
  for (auto v : correction_tally) s += v;
  return s;
}

}  // namespace orvan::readscrub
