/*
 * Collects base and quality counts per cycle, counts of five-base runs and read totals, and turns
 * them into curves and a text summary. stat_read adds the early cycles to the small recent_ cells,
 * and fold moves these into cells_ and the per-slot Q20 and Q30 sums, so it must run before those
 * are read. merge adds all records into the one with the longest buffer, summarizes it and then
 * releases its per-cycle cells, keeping one base total per cycle.
 */
#include "orvan/readscrub/stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace orvan::readscrub {

namespace {

// 2-bit codes A=0, T=1, C=2, G=3; 4 for any other byte.
constexpr std::array<std::uint8_t, 256> make_codes() {
  std::array<std::uint8_t, 256> t{};
  // Zero is the code of A, so the table has to be filled with 4 before the bases are set.
  for (auto& c : t) c = 4;
  t['A'] = t['a'] = 0;
  t['T'] = t['t'] = 1;
  t['C'] = t['c'] = 2;
  t['G'] = t['g'] = 3;
  return t;
}
constexpr std::array<std::uint8_t, 256> kCode = make_codes();

// What a base of each quality byte adds to its cell: Q30, Q20, the base, its Phred value.
struct QualityCounts {
  std::int32_t q30, q20, bases, qual;
};
constexpr std::array<QualityCounts, 256> make_quality_counts() {
  std::array<QualityCounts, 256> t{};
  // The thresholds include the offset of 33: 63 is Q30 and 53 is Q20. Byte 73 gives {1, 1, 1, 40};
  // a byte below 33 gives a negative Phred value.
  for (int q = 0; q < 256; ++q) t[static_cast<std::size_t>(q)] = {q >= 63, q >= 53, 1, q - 33};
  return t;
}
constexpr std::array<QualityCounts, 256> kQualityCounts = make_quality_counts();

template <typename Cell>
inline void add(Cell& c, const QualityCounts& n) {
  c.q30 += n.q30;
  c.q20 += n.q20;
  c.bases += n.bases;
  c.qual += n.qual;
}

// A nonzero guess wins over the expected length from the options, and a negative expected length
// counts as 0.
std::size_t start_len(const Options& o, bool is_read2, std::size_t guessed) {
  if (guessed != 0) return guessed;
  std::int32_t len = is_read2 ? o.expected_read_len2 : o.expected_read_len1;
  return static_cast<std::size_t>(std::max(len, 0));
}

}  // namespace

Stats::Stats(const Options& options, bool is_read2, std::size_t guessed_cycles) : is_read2_(is_read2) {
  // The spare 1024 cycles let somewhat longer reads in without growing. Cells lie cycle by cycle,
  // at cycle * kSlots + slot.
  buf_len_ = start_len(options, is_read2, guessed_cycles) + 1024;
  cells_.assign(kSlots * buf_len_, Cell{});
  recent_.assign(kSlots * std::min(buf_len_, kRecentCycles), Recent{});
}

// The slot varies fastest, so a longer buffer leaves the index of each existing cell unchanged and
// resize is enough. recent_ stops growing at kRecentCycles.
void Stats::grow(std::size_t len) {
  buf_len_ = len + 1024;
  cells_.resize(kSlots * buf_len_, Cell{});
  if (recent_.size() < kSlots * kRecentCycles) recent_.resize(kSlots * std::min(buf_len_, kRecentCycles), Recent{});
}

// Changes the counts although it is const, so even const calls on one object must not overlap
// between threads.
void Stats::fold() const {
  if (recent_reads_ == 0) return;
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    Cell& c = cells_[i];
    Recent& r = recent_[i];
    c.bases += r.bases;
    c.qual += r.qual;
    // Q20 and Q30 are kept per slot and not per cycle; the remainder recovers the slot from the
    // cell index.
    q20_[i % kSlots] += r.q20;
    q30_[i % kSlots] += r.q30;
    // Cleared so that the next fold does not add the same counts again.
    r = Recent{};
  }
  recent_reads_ = 0;
}

// For cycles beyond recent_: adds straight to the wide cells, so these counts need no fold.
void Stats::add_wide(std::size_t cycle, std::size_t slot, unsigned char quality) {
  const QualityCounts& n = kQualityCounts[quality];
  Cell& c = cells_[cycle * kSlots + slot];
  c.bases += n.bases;
  c.qual += n.qual;
  q20_[slot] += n.q20;
  q30_[slot] += n.q30;
}

void Stats::stat_read(const Read& read) {
  const std::size_t len = read.seq.size();
  if (len == 0) {
    // A read without bases is still a read: the totals must agree with the filter counts.
    ++reads_;
    return;
  }
  length_sum_ += static_cast<std::int64_t>(len);
  // Growing already at equality leaves at least one cycle without bases at the end. It must come
  // before the pointer into recent_ is taken, since resizing may move the storage.
  if (len >= buf_len_) grow(len);
  const auto* seq = reinterpret_cast<const unsigned char*>(read.seq.data());
  const auto* qual = reinterpret_cast<const unsigned char*>(read.quality.data());
  const std::size_t qlen = read.quality.size();
  // A read adds at most one base to a cell, so folding here bounds what a Recent cell has to hold
  // to kFoldReads reads.
  if (recent_reads_ >= kFoldReads) fold();
  ++recent_reads_;
  Recent* cells = recent_.data();
  // The cycle's cell of the base gains its quality's four counts, from the quality's row. A
  // missing quality (only possible for hand-built records) counts as the lowest value.
  const std::size_t recent_cycles = recent_.size() / kSlots;
  const std::size_t scored = std::min(len, qlen);
  const std::size_t narrow = std::min(scored, recent_cycles);
  // The low three bits pick the slot: A 1, C 3, T 4, N 6, G 7, the same for small letters. Other
  // bytes share these slots or fall into the unnamed ones.
  for (std::size_t i = 0; i < narrow; ++i) add(cells[i * kSlots + (seq[i] & 7u)], kQualityCounts[qual[i]]);
  for (std::size_t i = narrow; i < scored; ++i) add_wide(i, seq[i] & 7u, qual[i]);
  for (std::size_t i = scored; i < len; ++i) {
    if (i < recent_cycles) {
      add(cells[i * kSlots + (seq[i] & 7u)], kQualityCounts[33]);
    } else {
      add_wide(i, seq[i] & 7u, 33);
    }
  }
  // Every run of five A/C/G/T (overlapping) counts once; any other byte ends the run.
  std::uint32_t key = 0;
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t code = kCode[seq[i]];
    if (code > 3) {
      run = 0;
      continue;
    }
    // The mask keeps 10 bits, the last five bases: AATCG has codes 0 0 1 2 3 and key 27, and a
    // following A makes it 108. The key needs no reset after another byte, because five new bases
    // push the old bits out before it is used again.
    key = ((key << 2) | code) & 1023u;
    if (++run >= 5) ++kmer_[key];
  }
  ++reads_;
  summarized_ = false;
}

// Does nothing until a read with bases has been added since the last call; otherwise it rebuilds
// the totals and curves from the cells.
void Stats::summarize() {
  if (summarized_) return;
  fold();
  // Per-cycle totals over the slots.
  std::vector<std::int64_t> total_base(buf_len_, 0), total_qual(buf_len_, 0);
  for (std::size_t i = 0; i < buf_len_; ++i) {
    for (std::size_t s = 0; s < kSlots; ++s) {
      total_base[i] += cells_[i * kSlots + s].bases;
      total_qual[i] += cells_[i * kSlots + s].qual;
    }
  }
  cycles_ = buf_len_;
  // The first cycle without a base ends the data, which cuts the spare room off the curves.
  for (std::size_t i = 0; i < buf_len_; ++i) {
    if (total_base[i] == 0) {
      cycles_ = i;
      break;
    }
  }
  // A read covers its cycles from the first: no base lies at or past the first cycle without
  // one, so the Q20 and Q30 bases of a slot are its counts over all cycles.
  q20_total_ = q30_total_ = bases_ = 0;
  for (std::size_t s = 0; s < kSlots; ++s) {
    std::int64_t content = 0;
    for (std::size_t i = 0; i < cycles_; ++i) content += cells_[i * kSlots + s].bases;
    q20_total_ += q20_[s];
    q30_total_ += q30_[s];
    base_contents_[s] = content;
    bases_ += content;
  }
  // Slots as given by the low three bits of each letter.
  static constexpr std::pair<const char*, std::size_t> kNamed[] = {{"A", 1}, {"T", 4}, {"C", 3}, {"G", 7}, {"N", 6}};
  std::vector<double> mean(cycles_, 0.0);
  for (std::size_t i = 0; i < cycles_; ++i) {
    if (total_base[i] != 0) {
      mean[i] = static_cast<double>(total_qual[i]) / static_cast<double>(total_base[i]);
    }
  }
  quality_curves_.clear();
  content_curves_.clear();
  for (const auto& [name, slot] : kNamed) {
    std::vector<double> q(cycles_), c(cycles_);
    for (std::size_t i = 0; i < cycles_; ++i) {
      const Cell& cell = cells_[i * kSlots + slot];
      std::int64_t n = cell.bases;
      // A base absent from a cycle takes that cycle's mean quality, so its curve does not drop to
      // zero there.
      q[i] = n > 0 ? static_cast<double>(cell.qual) / static_cast<double>(n) : mean[i];
      std::int64_t t = total_base[i];
      c[i] = t > 0 ? static_cast<double>(n) / static_cast<double>(t) : 0.0;
    }
    quality_curves_.emplace_back(name, std::move(q));
    content_curves_.emplace_back(name, std::move(c));
  }
  // Moved only now, since the loop above still reads mean for the gaps.
  quality_curves_.emplace_back("mean", std::move(mean));
  std::vector<double> gc(cycles_);
  for (std::size_t i = 0; i < cycles_; ++i) {
    std::int64_t t = total_base[i];
    // Slots 3 and 7 are C and G. The divisor counts all slots, N included.
    gc[i] = t > 0 ? static_cast<double>(cells_[i * kSlots + 3].bases + cells_[i * kSlots + 7].bases) /
                        static_cast<double>(t)
                  : 0.0;
  }
  content_curves_.emplace_back("GC", std::move(gc));
  summarized_ = true;
}

// Takes the records by value and uses them up. An empty list gives a record without reads, built
// from default options.
Stats Stats::merge(std::vector<Stats> records) {
  Options defaults;
  if (records.empty()) return Stats(defaults, false, 0);
  std::size_t longest = 0;
  for (std::size_t i = 1; i < records.size(); ++i) {
    // The longest buffer has room for every index of the others, so the additions below need no
    // growing. On a tie the first one stays.
    if (records[i].buf_len_ > records[longest].buf_len_) longest = i;
  }
  Stats out = std::move(records[longest]);
  out.fold();
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (k == longest) continue;
    Stats& r = records[k];
    r.fold();
    out.reads_ += r.reads_;
    out.length_sum_ += r.length_sum_;
    for (std::size_t i = 0; i < r.buf_len_ * kSlots; ++i) {
      out.cells_[i].bases += r.cells_[i].bases;
      out.cells_[i].qual += r.cells_[i].qual;
    }
    for (std::size_t s = 0; s < kSlots; ++s) {
      out.q20_[s] += r.q20_[s];
      out.q30_[s] += r.q30_[s];
    }
    for (std::size_t i = 0; i < kKmers; ++i) out.kmer_[i] += r.kmer_[i];
    // Its counts go now, not when the merge ends.
    std::vector<Cell>().swap(r.cells_);
    std::vector<Recent>().swap(r.recent_);
  }
  // The record may have been summarized before the others were added, and summarize would then
  // return at once.
  out.summarized_ = false;
  out.summarize();
  out.cycle_bases_.resize(out.cycles_);
  // Has to happen before the cells are released, as cycle_total_base answers from these totals
  // afterwards.
  for (std::size_t i = 0; i < out.cycles_; ++i) out.cycle_bases_[i] = out.cycle_total_base(i);
  std::vector<Cell>().swap(out.cells_);
  std::vector<Recent>().swap(out.recent_);
  out.buf_len_ = 0;  // no room left: a read given all the same would make new counts, not write past them
  return out;
}

std::int64_t Stats::cycle_total_base(std::size_t i) const {
  // After a merge a cycle out of range gives 0. While the cells exist, i must be below buf_len_.
  if (cells_.empty()) return i < cycle_bases_.size() ? cycle_bases_[i] : 0;
  fold();
  std::int64_t n = 0;
  for (std::size_t s = 0; s < kSlots; ++s) n += cells_[i * kSlots + s].bases;
  return n;
}

// Also works on a merged record whose cells are gone, because summarize then returns early and the
// totals are kept. Percentages are 0 when there are no bases.
std::string Stats::print_text() {
  summarize();
  auto pct = [this](std::int64_t n) {
    return bases_ > 0 ? static_cast<double>(n) / static_cast<double>(bases_) * 100.0 : 0.0;
  };
  return fmt::format(
      "{} stats:\n  total reads: {}\n  total bases: {}\n  Q20 bases: {} ({:.2f}%)\n  Q30 bases: {} ({:.2f}%)\n",
      is_read2_ ? "Read2" : "Read1", reads_, bases_, q20_total_, pct(q20_total_), q30_total_, pct(q30_total_));
}

void Stats::print() {
  std::string text = print_text();
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace orvan::readscrub
