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
  // A summarized record holding the sum of the given ones, final: it keeps its figures and curves
  // but not the per-cycle counts they were made from, and takes no more reads. The record with
  // the longest buffer takes in the others, so that the counts of a long read are not copied
  // once more, and they all go as soon as the curves are made (a read of N bases costs 128 N
  // bytes a record in counts, 88 N in curves).
  static Stats merge(std::vector<Stats> records);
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
  // The bases at cycle `i`, summed over the slots.
  std::int64_t cycle_total_base(std::size_t i) const;

 private:
  void grow(std::size_t len);
  // Adds the recent cells into the cells and empties them.
  void fold() const;
  // What one base at `cycle` adds, straight into the 64-bit counts (past the recent cells).
  void add_wide(std::size_t cycle, std::size_t slot, unsigned char quality);

  // Per cycle and slot: bases and the sum of their Phred values (16 bytes a slot and cycle, which
  // a long read pays for every base). The Q20 and Q30 bases are only ever summed over the cycles,
  // so they are counted per slot.
  struct Cell {
    std::int64_t bases = 0, qual = 0;
  };
  mutable std::vector<Cell> cells_;  // index cycle * 8 + slot
  mutable std::array<std::int64_t, kSlots> q20_{}, q30_{};
  // The counts of the last reads (fewer than kFoldReads) for the first cycles, in 32 bits: half
  // the memory per base that every read touches, folded into the cells before anything reads
  // them. A cell gains at most one base a read, whose Phred value is within -33..222, so 2^22
  // reads cannot overflow it. Only the first kRecentCycles cycles have them: past those (a long
  // read) a base goes straight into the cells, which a copy here would double.
  struct Recent {
    std::int32_t q30 = 0, q20 = 0, bases = 0, qual = 0;
  };
  static constexpr std::uint32_t kFoldReads = 1u << 22;
  static constexpr std::size_t kRecentCycles = 1u << 16;
  mutable std::vector<Recent> recent_;  // index cycle * 8 + slot, for the first recent_.size() / 8 cycles
  mutable std::uint32_t recent_reads_ = 0;
  // A merged record's bases per cycle, in place of its released cells.
  std::vector<std::int64_t> cycle_bases_;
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
