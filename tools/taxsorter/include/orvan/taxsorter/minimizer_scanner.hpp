// Turns a DNA sequence into one minimizer per k-mer: the smallest canonical, seed-masked
// l-mer of the k-mer under the toggle-mask ordering, with a flag for ambiguous k-mers.
// Defined inline: it is the innermost loop of classification.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvan::taxsorter {

struct MinData {
  std::uint64_t value;
  std::int64_t position;
};

class MinimizerScanner {
 public:
  // l must be below 32 (aborts otherwise); callers check l in 1..31 and k >= l first.
  static MinimizerScanner with_params(std::int64_t k, std::int64_t l, std::uint64_t spaced_seed_mask,
                                      std::uint64_t toggle_mask, bool revcom_version);

  // Borrows `seq` until the next load; resets every window.
  void load_sequence(std::span<const std::uint8_t> seq);

  // The minimizer of the next k-mer, nothing when the sequence is exhausted.
  std::optional<std::uint64_t> next_minimizer();

  bool is_ambiguous() const { return queue_position_ < k_ - l_ || ambiguity_bits_ != 0; }

 private:
  // Ring buffer of window candidates; grows to its working size, then never allocates.
  std::vector<MinData> ring_;
  std::size_t head_ = 0, count_ = 0;

  const std::uint8_t* seq_ = nullptr;
  std::int64_t k_ = 0, l_ = 0;
  std::uint64_t cursor_ = 0, start_ = 0, finish_ = 0;
  std::uint64_t spaced_seed_mask_ = ~std::uint64_t(0);
  std::uint64_t toggle_mask_ = 0, lmer_mask_ = 0;
  std::uint64_t lmer_ = 0, ambiguity_bits_ = 0;
  std::int64_t loaded_ = 0;
  std::uint64_t last_minimizer_ = ~std::uint64_t(0);
  std::int64_t queue_position_ = 0;
  bool revcom_version_ = true;

  static const std::array<std::uint8_t, 256>& base_codes();
  std::uint64_t canonical(std::uint64_t lmer) const;

  MinData& at(std::size_t i) { return ring_[(head_ + i) & (ring_.size() - 1)]; }
  void push_back(MinData d);
  void clear_queue() { head_ = count_ = 0; }
};

inline void MinimizerScanner::push_back(MinData d) {
  if (count_ == ring_.size()) {
    std::vector<MinData> grown(ring_.empty() ? 16 : ring_.size() * 2);
    for (std::size_t i = 0; i < count_; ++i) grown[i] = at(i);
    ring_.swap(grown);
    head_ = 0;
  }
  at(count_++) = d;
}

inline std::uint64_t MinimizerScanner::canonical(std::uint64_t x) const {
  std::uint64_t r = x;
  r = ((r >> 2) & 0x3333333333333333ULL) | ((r & 0x3333333333333333ULL) << 2);
  r = ((r >> 4) & 0x0f0f0f0f0f0f0f0fULL) | ((r & 0x0f0f0f0f0f0f0f0fULL) << 4);
  r = ((r >> 8) & 0x00ff00ff00ff00ffULL) | ((r & 0x00ff00ff00ff00ffULL) << 8);
  r = ((r >> 16) & 0x0000ffff0000ffffULL) | ((r & 0x0000ffff0000ffffULL) << 16);
  r = (r >> 32) | (r << 32);
  std::uint64_t rc;
  if (revcom_version_) {
    rc = ((~r) >> (64 - 2 * l_)) & lmer_mask_;
  } else {
    // The older form keeps the low bits of the complemented reversal unshifted; stored
    // databases were built with it, so it is reproduced as is.
    rc = ~(r | (~std::uint64_t(0) << (2 * l_)));
  }
  return (x < rc ? x : rc) & spaced_seed_mask_;
}

inline std::optional<std::uint64_t> MinimizerScanner::next_minimizer() {
  if (cursor_ >= finish_) return std::nullopt;
  const auto& codes = base_codes();
  for (;;) {
    if (loaded_ == l_) loaded_ = l_ - 1;
    while (loaded_ < l_) {
      if (cursor_ >= finish_) return std::nullopt;
      ++loaded_;
      lmer_ <<= 2;
      ambiguity_bits_ <<= 2;
      const std::uint8_t code = codes[seq_[cursor_]];
      if (code == 255) {
        clear_queue();
        queue_position_ = 0;
        loaded_ = 0;
        lmer_ = 0;
        ambiguity_bits_ |= 3;
      } else {
        lmer_ = (lmer_ | code) & lmer_mask_;
      }
      ambiguity_bits_ &= lmer_mask_;
      const std::uint64_t index = cursor_++;
      if (static_cast<std::int64_t>(index - start_ + 1) < k_) continue;
      if (loaded_ < l_) return last_minimizer_;
    }
    const std::uint64_t masked = canonical(lmer_);
    if (k_ == l_) {
      last_minimizer_ = masked;
      return masked;
    }
    const std::uint64_t candidate = masked ^ toggle_mask_;
    while (count_ > 0 && at(count_ - 1).value > candidate) --count_;
    bool changed = count_ == 0 && queue_position_ >= k_ - l_;
    push_back({candidate, queue_position_});
    if (at(0).position < queue_position_ - (k_ - l_)) {
      head_ = (head_ + 1) & (ring_.size() - 1);
      --count_;
      changed = true;
    }
    const bool window_completed = queue_position_ == k_ - l_;
    ++queue_position_;
    if (window_completed || changed || cursor_ >= static_cast<std::uint64_t>(k_)) {
      last_minimizer_ = at(0).value ^ toggle_mask_;
      return last_minimizer_;
    }
  }
}

}  // namespace orvan::taxsorter
