// Per-cycle quality and base-composition statistics of one read end at one stage.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "orvan/readscrub/options.hpp"
#include "orvan/readscrub/read.hpp"

namespace orvan::readscrub {

using Curves = std::vector<std::pair<std::string, std::vector<double>>>;

class Stats {
 public:
  static constexpr std::size_t kSlots = 8;
  static constexpr std::size_t kKmers = 1024;

  Stats(const Options& options, bool is_read2, std::size_t guessed_cycles = 0);

  void stat_read(const Read& read);
  // A new summarized record holding the sum of the given ones.
  static Stats merge(const std::vector<Stats>& records);
  void summarize();
  // Console summary on standard error.
  void print();
  std::string print_text();

  std::int64_t reads() const { return reads_; }
  std::int64_t length_sum() const { return length_sum_; }
  std::int64_t bases() const { return bases_; }
  std::int64_t q20_total() const { return q20_total_; }
  std::int64_t q30_total() const { return q30_total_; }
  std::size_t cycles() const { return cycles_; }
  std::int64_t base_content(std::size_t slot) const { return base_contents_[slot]; }
  std::int64_t gc_bases() const { return base_contents_[3] + base_contents_[7]; }
  std::int64_t mean_length() const { return reads_ > 0 ? length_sum_ / reads_ : 0; }
  const Curves& quality_curves() const { return quality_curves_; }
  const Curves& content_curves() const { return content_curves_; }
  const std::array<std::int64_t, kKmers>& kmer() const { return kmer_; }
  std::size_t buf_len() const { return buf_len_; }
  bool is_read2() const { return is_read2_; }
  bool summarized() const { return summarized_; }
  std::int64_t cycle_total_base(std::size_t i) const { return cycle_total_base_[i]; }

 private:
  void grow(std::size_t len);
  std::int64_t& at(std::vector<std::int64_t>& t, std::size_t slot, std::size_t i) { return t[slot * buf_len_ + i]; }

  // Tables of 8 slots x buf_len cycles, slot-major.
  std::vector<std::int64_t> cycle_q30_bases_, cycle_q20_bases_, cycle_base_contents_, cycle_base_qual_;
  std::vector<std::int64_t> cycle_total_base_, cycle_total_qual_;
  std::array<std::int64_t, kKmers> kmer_{};
  Curves quality_curves_, content_curves_;
  std::int64_t reads_ = 0, length_sum_ = 0, bases_ = 0, q20_total_ = 0, q30_total_ = 0;
  std::array<std::int64_t, kSlots> base_contents_{};
  std::size_t cycles_ = 0;
  std::size_t buf_len_ = 0;
  bool is_read2_ = false;
  bool summarized_ = false;
};

}  // namespace orvan::readscrub
