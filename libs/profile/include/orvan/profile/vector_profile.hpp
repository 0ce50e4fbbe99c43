// Striped copies of a configured profile for the vector filters. A part with W lanes and a
// model of M nodes has Q = ceil(M/W) segments; lane z of segment q holds node q + 1 + z*Q,
// and lanes beyond M hold the part's neutral value (255 for byte costs, -32768 for words).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "orvan/profile/search_profile.hpp"

namespace orvan::profile {

// A zero-filled array aligned to 32 bytes, so that every vector width can load it aligned.
template <class T>
class AlignedArray {
 public:
  AlignedArray() = default;
  explicit AlignedArray(std::size_t n, T fill = T{}) { assign(n, fill); }
  AlignedArray(const AlignedArray& o) { *this = o; }
  AlignedArray& operator=(const AlignedArray& o) {
    if (this != &o) {
      assign(o.n_, T{});
      if (n_) std::memcpy(p_.get(), o.p_.get(), n_ * sizeof(T));
    }
    return *this;
  }
  AlignedArray(AlignedArray&&) noexcept = default;
  AlignedArray& operator=(AlignedArray&&) noexcept = default;

  void assign(std::size_t n, T fill) {
    std::size_t bytes = (n * sizeof(T) + 31) / 32 * 32;
    p_.reset(n ? static_cast<T*>(std::aligned_alloc(32, bytes)) : nullptr);
    if (n && !p_) throw std::bad_alloc();
    n_ = n;
    for (std::size_t i = 0; i < n; ++i) p_[i] = fill;
  }
  T* data() { return p_.get(); }
  const T* data() const { return p_.get(); }
  std::size_t size() const { return n_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T[], Free> p_;
  std::size_t n_ = 0;
};

// Byte costs for the MSV filter: 16 lanes (narrow) or 32 (wide).
template <int W>
struct MsvPartT {
  static constexpr int kLanes = W;
  AlignedArray<std::uint8_t> match_bytes;  // Kp rows of Q*W bytes, one after another
  std::size_t segments = 0;
  int rows = 0;  // Kp
  const std::uint8_t* row(int x) const { return match_bytes.data() + static_cast<std::size_t>(x) * segments * W; }
  int m = 0;
  float byte_scale = 0;
  std::uint8_t byte_base = 190;
  std::uint8_t bias = 0;
  std::uint8_t nj_move_cost = 0;
  std::uint8_t entry_cost = 0;
  std::uint8_t e_move_cost = 0;
};
using MsvPart = MsvPartT<16>;
using WideMsvPart = MsvPartT<32>;

// Saturated 16-bit words for the Viterbi filter: 8 lanes (narrow) or 16 (wide).
template <int W>
struct ViterbiPartT {
  static constexpr int kLanes = W;
  AlignedArray<std::int16_t> match_words;       // Kp rows of Q*W words, one after another
  AlignedArray<std::int16_t> transition_words;  // 8 vectors per segment, Profile order
  std::size_t segments = 0;
  int rows = 0;  // Kp
  const std::int16_t* row(int x) const { return match_words.data() + static_cast<std::size_t>(x) * segments * W; }
  std::array<std::int16_t, 8> special_words{};
  int m = 0;
  float word_scale = 0;
  std::uint16_t word_base = 12000;
  std::int16_t dd_bound = -32768;
};
using ViterbiPart = ViterbiPartT<8>;
using WideViterbiPart = ViterbiPartT<16>;

// Odds (probabilities against the null model) in 4 float lanes for Forward and Backward.
struct ForwardPart {
  static constexpr int kLanes = 4;
  // Block order of the 8 transition vectors of a segment.
  enum Slot : int { kBM = 0, kMM = 1, kIM = 2, kDM = 3, kMD = 4, kDD = 5, kMI = 6, kII = 7 };
  // Special probabilities: E loop, E move, N loop, N move, J loop, J move, C loop, C move.
  AlignedArray<float> match_odds;                  // Kp rows of Q*4 floats, one after another
  AlignedArray<float> transition_odds;             // 8 vectors per segment
  AlignedArray<std::uint32_t> transition_nonzero;  // lane masks, all ones where the odds are above 0
  std::size_t segments = 0;
  int rows = 0;
  std::array<float, 6> stats{};
  std::array<float, 8> special_probs{};
  int m = 0;
  ProfileMode mode = ProfileMode::none;
  const float* row(int x) const { return match_odds.data() + static_cast<std::size_t>(x) * segments * 4; }
  const float* tv(std::size_t q, int slot) const { return transition_odds.data() + (8 * q + slot) * 4; }
};

// Every score of a configured profile as an unstriped saturated word.
struct VectorProfile {
  // Configures a profile for the model, null model, mode and length, and converts it.
  static VectorProfile from_hmm(const Hmm& hmm, const NullModel& null, ProfileMode mode, int L);
  // The same from an already configured profile.
  static VectorProfile from_profile(const Profile& gm);

  static MsvPart fill_msv_part(const Profile& gm);
  static WideMsvPart fill_wide_msv_part(const Profile& gm);
  static ViterbiPart fill_viterbi_part(const VectorProfile& vp);
  static WideViterbiPart fill_wide_viterbi_part(const VectorProfile& vp);
  static ForwardPart fill_forward_part(const Profile& gm);
  // The special probabilities for target length L and a mode.
  static void reconfig_length(ForwardPart& part, int L, ProfileMode mode);
  // After the profile was reconfigured for a new length: the two length-dependent costs.
  template <int W>
  static void reconfig_msv_length(MsvPartT<W>& part, const Profile& gm);
  template <int W>
  static void reconfig_viterbi_length(ViterbiPartT<W>& part, const Profile& gm);

  Alphabet alphabet;
  std::vector<std::vector<std::int16_t>> match_words;  // Kp rows of M+1
  std::vector<std::int16_t> transition_words;          // 8(M+1)
  std::array<float, 6> stats{};
  std::array<std::int16_t, 8> special_words{};
  int m = 0;
  int target_length = 0;
  float word_scale = 0;
  std::uint16_t word_base = 12000;
  ProfileMode mode = ProfileMode::none;
};

// Score conversions shared by the builders.
std::int16_t word_of(float x, float scale);
std::uint8_t byte_cost_of(float x, float scale);
float word_scale();
// e^x in single precision by the polynomial the odds tables use (0 for x at or below -88.38).
float odds_of(float x);
float byte_scale();

}  // namespace orvan::profile
