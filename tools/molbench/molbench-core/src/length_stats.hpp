// Streaming sequence-length statistics kept as a histogram of lengths.
#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "fastx.hpp"

namespace orvan::molbench {

class LengthStats {
 public:
  void add(std::uint64_t len);
  std::uint64_t nx(double x);
  std::uint64_t n50();
  // Sequences, longest first, needed to reach half of the total length.
  std::uint64_t l50();
  double q1();
  double q2();
  double q3();
  std::uint64_t total_len() const { return total_len_; }
  std::uint64_t num_seqs() const { return num_seqs_; }
  std::uint64_t min_len() const { return min_len_; }
  std::uint64_t max_len() const { return max_len_; }

 private:
  void ensure_sorted();
  std::uint64_t at(std::uint64_t index) const;  // length at a 0-based ascending index
  double median(std::uint64_t first, std::uint64_t count) const;

  std::map<std::uint64_t, std::uint64_t> counts_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sorted_counts_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cumulative_;
  std::uint64_t total_len_ = 0;
  std::uint64_t num_seqs_ = 0;
  std::uint64_t min_len_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_len_ = 0;
  std::uint64_t l50_cache_ = 0;
  bool sorted_ = false;
  bool l50_known_ = false;
};

// A one-shot summary of records held in memory.
struct SeqStats {
  std::vector<std::uint64_t> lengths;  // ascending
  std::uint64_t num_seqs = 0, sum_len = 0, min_len = 0, max_len = 0, gc_count = 0, gc_bases = 0, n_count = 0;
  double q20 = 0, q30 = 0, qual_per_record = 0;

  static SeqStats compute(const std::vector<FastxRecord>& records);
  // Sequences, longest first, needed to reach half of the total length.
  std::uint64_t n50_num() const;
  // The length at a percentile by the nearest-rank rule.
  std::uint64_t quartile(std::uint8_t percent) const;
};

}  // namespace orvan::molbench
