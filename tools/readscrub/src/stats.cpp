#include "orvan/readscrub/stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace orvan::readscrub {

namespace {

// 2-bit codes A=0, T=1, C=2, G=3; 4 for any other byte.
constexpr std::array<std::uint8_t, 256> make_codes() {
  std::array<std::uint8_t, 256> t{};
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

std::size_t start_len(const Options& o, bool is_read2, std::size_t guessed) {
  if (guessed != 0) return guessed;
  std::int32_t len = is_read2 ? o.expected_read_len2 : o.expected_read_len1;
  return static_cast<std::size_t>(std::max(len, 0));
}

}  // namespace

Stats::Stats(const Options& options, bool is_read2, std::size_t guessed_cycles) : is_read2_(is_read2) {
  buf_len_ = start_len(options, is_read2, guessed_cycles) + 1024;
  cells_.assign(kSlots * buf_len_, Cell{});
  recent_.assign(kSlots * buf_len_, Recent{});
}

void Stats::grow(std::size_t len) {
  buf_len_ = len + 1024;
  cells_.resize(kSlots * buf_len_, Cell{});
  recent_.resize(kSlots * buf_len_, Recent{});
}

void Stats::fold() const {
  if (recent_reads_ == 0) return;
  for (std::size_t i = 0; i < recent_.size(); ++i) {
    Cell& c = cells_[i];
    Recent& r = recent_[i];
    c.q30 += r.q30;
    c.q20 += r.q20;
    c.bases += r.bases;
    c.qual += r.qual;
    r = Recent{};
  }
  recent_reads_ = 0;
}

void Stats::compute_totals() {
  fold();
  cycle_total_base_.assign(buf_len_, 0);
  cycle_total_qual_.assign(buf_len_, 0);
  for (std::size_t i = 0; i < buf_len_; ++i) {
    for (std::size_t s = 0; s < kSlots; ++s) {
      cycle_total_base_[i] += cells_[i * kSlots + s].bases;
      cycle_total_qual_[i] += cells_[i * kSlots + s].qual;
    }
  }
}

void Stats::stat_read(const Read& read) {
  const std::size_t len = read.seq.size();
  if (len == 0) {
    // A read without bases is still a read: the totals must agree with the filter counts.
    ++reads_;
    return;
  }
  length_sum_ += static_cast<std::int64_t>(len);
  if (len >= buf_len_) grow(len);
  const auto* seq = reinterpret_cast<const unsigned char*>(read.seq.data());
  const auto* qual = reinterpret_cast<const unsigned char*>(read.quality.data());
  const std::size_t qlen = read.quality.size();
  if (recent_reads_ >= kFoldReads) fold();
  ++recent_reads_;
  Recent* cells = recent_.data();
  // The cycle's cell of the base gains its quality's four counts, from the quality's row. A
  // missing quality (only possible for hand-built records) counts as the lowest value.
  const std::size_t scored = std::min(len, qlen);
  for (std::size_t i = 0; i < scored; ++i) add(cells[i * kSlots + (seq[i] & 7u)], kQualityCounts[qual[i]]);
  for (std::size_t i = scored; i < len; ++i) add(cells[i * kSlots + (seq[i] & 7u)], kQualityCounts[33]);
  // Every run of five A/C/G/T (overlapping) counts once; any other byte ends the run.
  std::uint32_t key = 0;
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < len; ++i) {
    const std::uint8_t code = kCode[seq[i]];
    if (code > 3) {
      run = 0;
      continue;
    }
    key = ((key << 2) | code) & 1023u;
    if (++run >= 5) ++kmer_[key];
  }
  ++reads_;
  summarized_ = false;
}

void Stats::summarize() {
  if (summarized_) return;
  compute_totals();
  cycles_ = buf_len_;
  for (std::size_t i = 0; i < buf_len_; ++i) {
    if (cycle_total_base_[i] == 0) {
      cycles_ = i;
      break;
    }
  }
  q20_total_ = q30_total_ = bases_ = 0;
  for (std::size_t s = 0; s < kSlots; ++s) {
    std::int64_t q20 = 0, q30 = 0, content = 0;
    for (std::size_t i = 0; i < cycles_; ++i) {
      const Cell& c = cells_[i * kSlots + s];
      q20 += c.q20;
      q30 += c.q30;
      content += c.bases;
    }
    q20_total_ += q20;
    q30_total_ += q30;
    base_contents_[s] = content;
    bases_ += content;
  }
  static constexpr std::pair<const char*, std::size_t> kNamed[] = {{"A", 1}, {"T", 4}, {"C", 3}, {"G", 7}, {"N", 6}};
  std::vector<double> mean(cycles_, 0.0);
  for (std::size_t i = 0; i < cycles_; ++i) {
    if (cycle_total_base_[i] != 0) {
      mean[i] = static_cast<double>(cycle_total_qual_[i]) / static_cast<double>(cycle_total_base_[i]);
    }
  }
  quality_curves_.clear();
  content_curves_.clear();
  for (const auto& [name, slot] : kNamed) {
    std::vector<double> q(cycles_), c(cycles_);
    for (std::size_t i = 0; i < cycles_; ++i) {
      const Cell& cell = cells_[i * kSlots + slot];
      std::int64_t n = cell.bases;
      q[i] = n > 0 ? static_cast<double>(cell.qual) / static_cast<double>(n) : mean[i];
      std::int64_t t = cycle_total_base_[i];
      c[i] = t > 0 ? static_cast<double>(n) / static_cast<double>(t) : 0.0;
    }
    quality_curves_.emplace_back(name, std::move(q));
    content_curves_.emplace_back(name, std::move(c));
  }
  quality_curves_.emplace_back("mean", std::move(mean));
  std::vector<double> gc(cycles_);
  for (std::size_t i = 0; i < cycles_; ++i) {
    std::int64_t t = cycle_total_base_[i];
    gc[i] = t > 0 ? static_cast<double>(cells_[i * kSlots + 3].bases + cells_[i * kSlots + 7].bases) /
                        static_cast<double>(t)
                  : 0.0;
  }
  content_curves_.emplace_back("GC", std::move(gc));
  summarized_ = true;
}

Stats Stats::merge(const std::vector<Stats>& records) {
  Options defaults;
  if (records.empty()) return Stats(defaults, false, 0);
  std::size_t c = 0;
  for (const auto& r : records) c = std::max(c, r.buf_len_);
  Stats out(defaults, records.front().is_read2_, c);
  for (const auto& r : records) {
    r.fold();
    out.reads_ += r.reads_;
    out.length_sum_ += r.length_sum_;
    std::size_t n = std::min(c, r.buf_len_);
    for (std::size_t i = 0; i < n * kSlots; ++i) {
      Cell& o = out.cells_[i];
      const Cell& x = r.cells_[i];
      o.q30 += x.q30;
      o.q20 += x.q20;
      o.bases += x.bases;
      o.qual += x.qual;
    }
    for (std::size_t k = 0; k < kKmers; ++k) out.kmer_[k] += r.kmer_[k];
  }
  out.summarize();
  return out;
}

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
