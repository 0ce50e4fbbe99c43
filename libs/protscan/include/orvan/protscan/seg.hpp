// The low-complexity filter: stretches of a protein whose composition is improbably simple.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvan::protscan {

struct SegParams {
  double low_cutoff = 1.8;
  double high_cutoff = 2.1;
  std::int32_t window = 10;
  std::int32_t spare_1 = 1, spare_2 = 0;  // not read by the filter
  std::int32_t max_trim = 50;
  std::int32_t max_nonstandard = 2;
  bool merge = false;
};

struct SegSettings {
  std::optional<SegParams> params;
  bool enabled = false;
};

struct SeqInterval {
  std::int32_t start = 0, end = 0;  // inclusive
  bool operator==(const SeqInterval&) const = default;
};

// A sliding window with its composition kept sorted for entropy and probability.
class SSequence {
 public:
  SSequence(std::span<const std::int8_t> slice, std::int32_t window);
  bool shift_win1();
  double entropy();
  std::int32_t nonstandard() const { return nonstandard_; }
  const std::array<std::int32_t, 21>& state() const { return state_; }

 private:
  void compute_entropy();
  std::array<std::int32_t, 20> composition_{};
  std::array<std::int32_t, 21> state_{};
  std::span<const std::int8_t> slice_;
  double entropy_ = -2;
  std::int32_t pos_ = 0, window_;
  std::int32_t nonstandard_ = 0;
};

std::vector<SeqInterval> seq_buffer_seg(std::span<const std::int8_t> letters, std::int32_t offset,
                                        const std::optional<SegParams>& params);
std::vector<SeqInterval> seg_sequence(std::span<const std::int8_t> letters, const SegSettings& settings);

}  // namespace orvan::protscan
