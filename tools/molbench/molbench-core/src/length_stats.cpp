/*
 * Summarises sequence lengths in two ways. The streaming form counts how often each length occurs,
 * so its memory grows with the number of distinct lengths, and its nx, n50 and quartile queries
 * first rebuild sorted tables if lengths were added since the last one. The one-shot form walks
 * records held in memory once, gathers base and quality totals, and leaves a sorted list of
 * lengths from which its own n50 count and percentiles are read.
 */
#include "length_stats.hpp"

#include <algorithm>
#include <cmath>

namespace orvan::molbench {

void LengthStats::add(std::uint64_t len) {
  total_len_ += len;
  ++num_seqs_;
  ++counts_[len];
  max_len_ = std::max(max_len_, len);
  min_len_ = std::min(min_len_, len);
  sorted_ = false;
}

// The map already iterates by ascending length, so copying it is the whole sort. Each cumulative
// entry pairs a length with the number of sequences up to and including it: lengths 3, 3, 7 give
// (3,2), (7,3).
void LengthStats::ensure_sorted() {
  if (sorted_) return;
  sorted_counts_.assign(counts_.begin(), counts_.end());
  cumulative_.clear();
  std::uint64_t running = 0;
  for (const auto& [len, n] : sorted_counts_) {
    running += n;
    cumulative_.emplace_back(len, running);
  }
  sorted_ = true;
}

// Walks from the longest length down until x percent of the total is covered; an x above 100 is
// not reached and gives 0 when there are several distinct lengths.
std::uint64_t LengthStats::nx(double x) {
  ensure_sorted();
  if (sorted_counts_.size() == 1) return sorted_counts_[0].first;
  if (sorted_counts_.empty()) return 0;
  const double threshold = x * static_cast<double>(total_len_) / 100.0;
  double sum = 0;
  for (auto it = sorted_counts_.rbegin(); it != sorted_counts_.rend(); ++it) {
    sum += static_cast<double>(it->first * it->second);
    if (sum >= threshold) return it->first;
  }
  return 0;
}

std::uint64_t LengthStats::n50() {
  ensure_sorted();
  if (sorted_counts_.empty()) return 0;
  const double half = static_cast<double>(total_len_) * 0.5;
  double sum = 0;
  std::uint64_t seqs = 0;
  for (auto it = sorted_counts_.rbegin(); it != sorted_counts_.rend(); ++it) {
    // Whole groups of equal lengths are skipped while they stay below half.
    const double group = static_cast<double>(it->first) * static_cast<double>(it->second);
    // The test is strict, so a group that lands exactly on half is walked one by one below to get
    // the sequence count right. For 5, 5, 4, 4, 2 half is 10: the group of fives is not skipped,
    // and its second member gives 5 with a count of 2.
    if (sum + group < half) {
      sum += group;
      seqs += it->second;
      continue;
    }
    for (std::uint64_t k = 0; k < it->second; ++k) {
      sum += static_cast<double>(it->first);
      ++seqs;
      if (sum >= half) {
        l50_cache_ = seqs;
        l50_known_ = true;
        return it->first;
      }
    }
  }
  return 0;
}

std::uint64_t LengthStats::l50() {
  if (!sorted_ || !l50_known_) n50();
  return l50_cache_;
}

// Finds the first entry whose running count exceeds the index; with (3,2), (7,3), index 1 gives 3,
// index 2 gives 7 and index 3 gives 0. It does not sort, so callers run ensure_sorted first.
std::uint64_t LengthStats::at(std::uint64_t index) const {
  const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), index,
                                   [](std::uint64_t i, const auto& p) { return i < p.second; });
  return it == cumulative_.end() ? 0 : it->first;
}

// Median of `count` sorted lengths starting at index `first`. The count must be at least 1, as an
// even count reads the index before the middle.
double LengthStats::median(std::uint64_t first, std::uint64_t count) const {
  if (count % 2 == 1) return static_cast<double>(at(first + (count - 1) / 2));
  return static_cast<double>(at(first + count / 2 - 1) + at(first + count / 2)) * 0.5;
}

double LengthStats::q2() {
  ensure_sorted();
  if (sorted_counts_.size() <= 1) return sorted_counts_.empty() ? 0.0 : static_cast<double>(sorted_counts_[0].first);
  return median(0, num_seqs_);
}

// With an odd number of sequences the middle one belongs to both halves: for five, q1 is the
// median of indexes 0 to 2 and q3 of indexes 2 to 4.
double LengthStats::q1() {
  ensure_sorted();
  if (sorted_counts_.size() <= 1) return sorted_counts_.empty() ? 0.0 : static_cast<double>(sorted_counts_[0].first);
  return median(0, num_seqs_ - num_seqs_ / 2);
}

double LengthStats::q3() {
  ensure_sorted();
  if (sorted_counts_.size() <= 1) return sorted_counts_.empty() ? 0.0 : static_cast<double>(sorted_counts_[0].first);
  return median(num_seqs_ / 2, num_seqs_ - num_seqs_ / 2);
}

SeqStats SeqStats::compute(const std::vector<FastxRecord>& records) {
  SeqStats s;
  std::uint64_t min_len = std::numeric_limits<std::uint64_t>::max(), q20 = 0, q30 = 0, qual_total = 0;
  for (const auto& r : records) {
    const std::uint64_t n = r.seq.size();
    s.sum_len += n;
    s.gc_bases += n;
    min_len = std::min(min_len, n);
    s.max_len = std::max(s.max_len, n);
    s.lengths.push_back(n);
    for (char c : r.seq) {
      s.gc_count += c == 'G' || c == 'C' || c == 'g' || c == 'c';
      s.n_count += c == 'N' || c == 'n' || c == 'X' || c == 'x';
    }
    if (r.qual)
      for (char c : *r.qual) {
        const int b = static_cast<unsigned char>(c);
        // Qualities are read with an offset of 33; a lower byte counts as 0 instead of wrapping
        // round in the unsigned type.
        const std::uint64_t q = b < 33 ? 0 : static_cast<std::uint64_t>(b - 33);
        q20 += q > 20;
        q30 += q > 30;
        qual_total += q;
      }
  }
  s.num_seqs = records.size();
  s.min_len = records.empty() ? 0 : min_len;
  std::sort(s.lengths.begin(), s.lengths.end());
  if (!records.empty() && records[0].qual) {
    s.q20 = s.sum_len == 0 ? 0 : static_cast<double>(q20) / static_cast<double>(s.sum_len) * 100;
    s.q30 = s.sum_len == 0 ? 0 : static_cast<double>(q30) / static_cast<double>(s.sum_len) * 100;
    s.qual_per_record = static_cast<double>(qual_total) / static_cast<double>(records.size());
  } else {
    // A first record without qualities leaves the three as counted.
    s.q20 = static_cast<double>(q20);
    s.q30 = static_cast<double>(q30);
    s.qual_per_record = static_cast<double>(qual_total);
  }
  return s;
}

std::uint64_t SeqStats::n50_num() const {
  const std::uint64_t half = sum_len / 2;
  std::uint64_t running = 0, count = 0;
  for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) {
    running += *it;
    ++count;
    if (running >= half) return count;
  }
  return 0;
}

std::uint64_t SeqStats::quartile(std::uint8_t percent) const {
  if (lengths.empty()) return 0;
  const double n = static_cast<double>(lengths.size());
  const double rank = std::ceil(static_cast<double>(percent) / 100.0 * n);
  // The clamp keeps the rank within the list, so 0 percent gives the shortest length. For 25
  // percent of 10 lengths, 2.5 rounds up to rank 3, index 2.
  const auto r = static_cast<std::size_t>(std::clamp(rank, 1.0, n));
  return lengths[r - 1];
}

}  // namespace orvan::molbench
