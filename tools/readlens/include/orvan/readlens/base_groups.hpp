// Grouping of read positions for reports, and the per-position quality histogram.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvan::readlens {

struct BaseGroup {
  std::size_t lower = 0;  // 0-based, inclusive
  std::size_t upper = 0;
  std::string label() const;
};

// The most positions `nogroup` reports one by one; a longer read is grouped as without it.
inline constexpr std::size_t kMaxSingleGroups = 10000;

// Throws base::Error for a length no interval can cover.
std::vector<BaseGroup> make_base_groups(std::size_t max_length, bool nogroup, bool expgroup);

struct QualityCount {
  std::array<std::uint64_t, 150> counts{};
  std::uint64_t total = 0;

  void add(unsigned char c) {
    if (c < 150) {
      ++counts[c];
      ++total;
    }
  }
  double percentile(std::uint8_t offset, double fraction) const;
  double mean(std::uint8_t offset) const;
  std::optional<std::uint8_t> min_char() const;
};

}  // namespace orvan::readlens
