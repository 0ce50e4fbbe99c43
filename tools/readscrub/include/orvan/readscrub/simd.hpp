// Counting kernels of the filters and the adapter search: a plain rule and vector fast paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvan::readscrub::simd {

struct QualityMetrics {
  std::uint64_t unqualified = 0;  // quality characters below the threshold
  std::uint64_t n_bases = 0;      // 'N' or 'n'
  std::int64_t phred_sum = 0;     // sum of (quality - 33)
  bool operator==(const QualityMetrics&) const = default;
};

struct BoundedMismatches {
  bool within = true;
  std::int32_t mismatches = 0;
};

enum class Path { scalar, sse2, avx2 };

// The widest path this processor supports (checked once).
Path best_path();

// Number of positions i >= 1 where seq[i] != seq[i - 1].
std::uint64_t count_adjacent_diffs_avx2(std::string_view seq);
// Over the positions of seq: unqualified bases, N bases, sum of Phred values.
QualityMetrics count_quality_metrics_avx2(std::string_view seq, std::string_view quality, std::uint8_t threshold);
// Compares a[i] with b[i] for i < n; stops once the count exceeds limit.
BoundedMismatches count_mismatches_bounded_avx2(const char* a, const char* b, std::size_t n, std::int32_t limit);

// The same kernels on a chosen path (for tests and benchmarks); a path the processor
// lacks falls back to the widest one it has.
std::uint64_t count_adjacent_diffs(std::string_view seq, Path path);
QualityMetrics count_quality_metrics(std::string_view seq, std::string_view quality, std::uint8_t threshold, Path path);
BoundedMismatches count_mismatches_bounded(const char* a, const char* b, std::size_t n, std::int32_t limit, Path path);

}  // namespace orvan::readscrub::simd
