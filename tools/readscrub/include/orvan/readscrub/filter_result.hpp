// Counters of what the filters and trimmers did to the reads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::readscrub {

// Filter codes answered by Filter::pass_filter; they index FilterResult::filter_read_stats.
enum FilterCode : std::uint32_t {
  PASSED = 0,
  TOO_MANY_N = 12,
  TOO_SHORT = 16,
  TOO_LONG = 17,
  LOW_QUALITY = 20,
  LOW_COMPLEXITY = 24,
};

struct FilterResult {
  std::array<std::uint64_t, 32> filter_read_stats{};
  std::uint64_t adapter_trimmed_reads = 0;
  std::uint64_t adapter_trimmed_bases = 0;
  std::array<std::uint64_t, 4> polyx_trimmed_reads{};  // A, T, C, G
  std::array<std::uint64_t, 4> polyx_trimmed_bases{};
  std::map<std::string, std::int64_t> read1_adapter_counts;
  std::map<std::string, std::int64_t> read2_adapter_counts;
  std::uint64_t corrected_reads = 0;
  std::array<std::uint64_t, 64> correction_tally{};
  bool paired = false;

  explicit FilterResult(bool is_paired = false) : paired(is_paired) {}

  static FilterResult merge(const std::vector<FilterResult>& records);
  void print_summary() const;
  std::string summary_text() const;
  void add_adapter_trimmed_se(std::string_view adapter, bool read2);
  std::uint64_t corrected_bases() const;
};

}  // namespace orvan::readscrub
