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
  std::int64_t cycle_total_base(std::size_t i) const {
    fold();
    std::int64_t n = 0;
    for (std::size_t s = 0; s < kSlots; ++s) n += cells_[i * kSlots + s].bases;
    return n;
  }

 private:
  void grow(std::size_t len);
  void compute_totals();
  // Adds the recent cells into the cells and empties them.
  void fold() const;

  // Per cycle and slot, side by side so that one base touches one cache line:
  // Q30 bases, Q20 bases, bases, sum of Phred values.
  struct Cell {
    std::int64_t q30 = 0, q20 = 0, bases = 0, qual = 0;
  };
  mutable std::vector<Cell> cells_;  // index cycle * 8 + slot
  // The same counts of the last reads (fewer than kFoldReads), in 32 bits: half the memory per base
  // that every read touches, folded into the cells before anything reads them. A cell gains at most
  // one base a read, whose Phred value is within -33..222, so 2^22 reads cannot overflow it.
  struct Recent {
    std::int32_t q30 = 0, q20 = 0, bases = 0, qual = 0;
  };
  static constexpr std::uint32_t kFoldReads = 1u << 22;
  mutable std::vector<Recent> recent_;
  mutable std::uint32_t recent_reads_ = 0;
  // Per-cycle totals over the slots, derived from the cells.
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
