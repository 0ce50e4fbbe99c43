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

  // The next k-mers' minimizers, up to `n` of them, each given to sink(minimizer, ambiguous) in
  // order as next_minimizer and is_ambiguous would give them; returns how many (fewer only at
  // the sequence's end).
  template <typename Sink>
  std::size_t next_minimizers(std::size_t n, Sink&& sink);

  bool is_ambiguous() const { return state_.queue_position < k_ - l_ || state_.ambiguity_bits != 0; }

 private:
  // What moves as the scan goes. A run of k-mers works on a local copy: the ring's stores could
  // otherwise alias these and send them back to memory at every base.
  struct State {
    std::uint64_t cursor = 0;
    // The l-mer and, with the current reverse-complement form, its reverse complement kept
    // rolling beside it (the top letter is the newest base's complement).
    std::uint64_t lmer = 0, rc_lmer = 0, ambiguity_bits = 0;
    std::int64_t loaded = 0;
    std::uint64_t last_minimizer = ~std::uint64_t(0);
    std::int64_t queue_position = 0;
    // The ring buffer's window candidates.
    std::size_t head = 0, count = 0;
  };

  // Ring buffer of window candidates; sized for the window when made, grown only past that.
  std::vector<MinData> ring_;
  State state_;

  const std::uint8_t* seq_ = nullptr;
  std::int64_t k_ = 0, l_ = 0;
  std::uint64_t start_ = 0, finish_ = 0;
  std::uint64_t spaced_seed_mask_ = ~std::uint64_t(0);
  std::uint64_t toggle_mask_ = 0, lmer_mask_ = 0;
  unsigned rc_top_shift_ = 0;
  bool revcom_version_ = true;

  static const std::array<std::uint8_t, 256>& base_codes();
  std::uint64_t canonical(std::uint64_t lmer) const;

  // One k-mer: its minimizer into `out`; false when the sequence is exhausted.
  bool step(State& st, std::uint64_t& out);
  void grow(State& st);
};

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

[[gnu::always_inline]] inline bool MinimizerScanner::step(State& st, std::uint64_t& out) {
  if (st.cursor >= finish_) return false;
  const auto& codes = base_codes();
  auto at = [&](std::size_t i) -> MinData& { return ring_[(st.head + i) & (ring_.size() - 1)]; };
  for (;;) {
    if (st.loaded == l_) st.loaded = l_ - 1;
    while (st.loaded < l_) {
      if (st.cursor >= finish_) return false;
      ++st.loaded;
      st.lmer <<= 2;
      st.ambiguity_bits <<= 2;
      const std::uint8_t code = codes[seq_[st.cursor]];
      if (code == 255) {
        st.head = st.count = 0;
        st.queue_position = 0;
        st.loaded = 0;
        st.lmer = 0;
        st.ambiguity_bits |= 3;
      } else {
        st.lmer = (st.lmer | code) & lmer_mask_;
        st.rc_lmer = (st.rc_lmer >> 2) | (std::uint64_t(3 - code) << rc_top_shift_);
      }
      st.ambiguity_bits &= lmer_mask_;
      const std::uint64_t index = st.cursor++;
      if (static_cast<std::int64_t>(index - start_ + 1) < k_) continue;
      if (st.loaded < l_) {
        out = st.last_minimizer;
        return true;
      }
    }
    // The rolling complement holds the last l clean bases, as the l-mer does: the same value as
    // the l-mer's reversal would give.
    const std::uint64_t masked =
        revcom_version_ ? (st.lmer < st.rc_lmer ? st.lmer : st.rc_lmer) & spaced_seed_mask_ : canonical(st.lmer);
    if (k_ == l_) {
      st.last_minimizer = masked;
      out = masked;
      return true;
    }
    const std::uint64_t candidate = masked ^ toggle_mask_;
    while (st.count > 0 && at(st.count - 1).value > candidate) --st.count;
    bool changed = st.count == 0 && st.queue_position >= k_ - l_;
    if (st.count == ring_.size()) [[unlikely]]
      grow(st);
    at(st.count++) = {candidate, st.queue_position};
    if (at(0).position < st.queue_position - (k_ - l_)) {
      st.head = (st.head + 1) & (ring_.size() - 1);
      --st.count;
      changed = true;
    }
    const bool window_completed = st.queue_position == k_ - l_;
    ++st.queue_position;
    if (window_completed || changed || st.cursor >= static_cast<std::uint64_t>(k_)) {
      st.last_minimizer = at(0).value ^ toggle_mask_;
      out = st.last_minimizer;
      return true;
    }
  }
}

inline std::optional<std::uint64_t> MinimizerScanner::next_minimizer() {
  std::uint64_t m;
  if (!step(state_, m)) return std::nullopt;
  return m;
}

template <typename Sink>
inline std::size_t MinimizerScanner::next_minimizers(std::size_t n, Sink&& sink) {
  State st = state_;
  std::size_t done = 0;
  std::uint64_t m;
  while (done < n && step(st, m)) {
    sink(m, st.queue_position < k_ - l_ || st.ambiguity_bits != 0);
    ++done;
  }
  state_ = st;
  return done;
}

}  // namespace orvan::taxsorter
