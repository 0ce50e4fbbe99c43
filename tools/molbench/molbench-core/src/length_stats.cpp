#include "length_stats.hpp"

#include <algorithm>

namespace orvan::molbench {

void LengthStats::add(std::uint64_t len) {
  total_len_ += len;
  ++num_seqs_;
  ++counts_[len];
  max_len_ = std::max(max_len_, len);
  min_len_ = std::min(min_len_, len);
  sorted_ = false;
}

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

std::uint64_t LengthStats::at(std::uint64_t index) const {
  const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), index,
                                   [](std::uint64_t i, const auto& p) { return i < p.second; });
  return it == cumulative_.end() ? 0 : it->first;
}

double LengthStats::median(std::uint64_t first, std::uint64_t count) const {
  if (count % 2 == 1) return static_cast<double>(at(first + (count - 1) / 2));
  return static_cast<double>(at(first + count / 2 - 1) + at(first + count / 2)) * 0.5;
}

double LengthStats::q2() {
  ensure_sorted();
  if (sorted_counts_.size() <= 1) return sorted_counts_.empty() ? 0.0 : static_cast<double>(sorted_counts_[0].first);
  return median(0, num_seqs_);
}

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

}  // namespace orvan::molbench
