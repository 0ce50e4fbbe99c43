/*
 * Converts a configured profile's log scores into the tables for striped vector code: saturated
 * words, byte costs, and float odds. from_profile rounds the scores into words by node, and the
 * Viterbi parts are striped from those words, while the MSV and Forward parts are built straight
 * from the Profile. In each part, segment q and lane z hold node q + 1 + z * Q, and lanes past the
 * last node hold the value of an impossible score. The reconfig functions rewrite the
 * special-state entries alone, so a part can follow a new target length without being rebuilt.
 */
#include "orvan/profile/vector_profile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "../diagnostics/dump.hpp"

namespace orvan::profile {

// Both scales are given as bit patterns, which fixes the exact float with no rounding of a decimal
// constant.
float word_scale() { return std::bit_cast<float>(std::uint32_t{0x4434563e}); }
float byte_scale() { return std::bit_cast<float>(std::uint32_t{0x408a7fac}); }

// Rounds to the nearest word and saturates. The limits are tested before the cast because
// converting an out-of-range float to an integer is undefined. NaN shares -32768 with minus
// infinity. At a scale of 500, -1.5 becomes -750 and -100 saturates.
std::int16_t word_of(float x, float scale) {
  if (std::isnan(x)) return -32768;
  if (std::isinf(x)) return x > 0 ? 32767 : -32768;
  float r = std::round(scale * x);
  if (r >= 32767.0f) return 32767;
  if (r <= -32768.0f) return -32768;
  return static_cast<std::int16_t>(r);
}

// Stores a loss as a positive cost: at scale 4, -2 becomes 8. Gains clamp to 0, and any non-finite
// score, plus infinity included, becomes the highest cost, 255.
std::uint8_t byte_cost_of(float x, float scale) {
  if (!std::isfinite(x)) return 255;
  float r = -std::round(scale * x);
  return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

float odds_of(float x) {
  if (std::isnan(x)) return x;
  if (x > 88.3762626647949f) return std::numeric_limits<float>::infinity();
  if (x <= -88.3762626647949f) return 0.0f;
  // Computes e^x as 2^n * e^r, with n the nearest integer to x / ln 2. ln 2 is subtracted in two
  // parts, a short exact one and a small correction, to keep r accurate. For x = 1, n is 1, r is
  // about 0.3069, the polynomial gives about 1.3591, and doubling it gives 2.7183.
  float n = std::floor(x * 1.44269504088896341f + 0.5f);
  float r = x - n * 0.693359375f + n * 2.12194440e-4f;
  float p = 1.9875691500e-4f;
  p = p * r + 1.3981999507e-3f;
  p = p * r + 8.3334519073e-3f;
  p = p * r + 4.1665795894e-2f;
  p = p * r + 1.6666665459e-1f;
  p = p * r + 5.0000001201e-1f;
  float y = p * (r * r) + r + 1.0f;
  // Scaling by a power of two whose result stays normal is exact: build the power from its
  // bits instead of a library call, which dominated the domain stage's profile.
  const int e = static_cast<int>(n);
  // Outside this range the bit pattern fails: e = 128 would encode infinity and e = -127 zero.
  // ldexp handles those edges.
  if (e >= -125 && e <= 127) return y * std::bit_cast<float>(static_cast<std::uint32_t>(e + 127) << 23);
  return std::ldexp(y, e);
}

namespace {

// Stores bias minus the scaled score, so gains and losses both fit an unsigned byte. With bias 8
// and scale 4, a score of 1.5 is stored as 2 and -1 as 12.
std::uint8_t biased_byte(float v, std::uint8_t bias, float scale) {
  if (!std::isfinite(v)) return 255;
  float r = static_cast<float>(bias) - std::round(scale * v);
  return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

// Builds the byte tables for W lanes. With M = 80 and W = 16 there are Q = 5 segments, and node 17
// sits in segment 1, lane 3, since 1 + 1 + 3 * 5 = 17.
template <int W>
MsvPartT<W> fill_msv(const Profile& gm) {
  MsvPartT<W> part;
  const int M = gm.m, K = gm.alphabet.K, Kp = gm.alphabet.Kp;
  part.byte_scale = profile::byte_scale();
  float best = 0.0f;
  // The bias comes from the best finite score of the first K codes alone, although rows are
  // written for all Kp. Starting from 0 keeps it from going negative when no score is positive.
  for (int x = 0; x < K; ++x) {
    for (int k = 1; k <= M; ++k) {
      float v = gm.msc(static_cast<std::uint8_t>(x), k);
      if (std::isfinite(v)) best = std::max(best, v);
    }
  }
  part.bias = static_cast<std::uint8_t>(std::clamp(std::round(part.byte_scale * best), 0.0f, 255.0f));
  const std::size_t Q = (static_cast<std::size_t>(M) + W - 1) / W;
  part.segments = Q;
  part.m = M;
  part.rows = Kp;
  part.match_bytes.assign(Kp * Q * W, 255);
  for (int x = 0; x < Kp; ++x) {
    std::uint8_t* row = part.match_bytes.data() + x * Q * W;
    for (std::size_t q = 0; q < Q; ++q) {
      for (int z = 0; z < W; ++z) {
        std::size_t k = q + 1 + z * Q;
        if (k <= static_cast<std::size_t>(M)) {
          row[q * W + z] =
              biased_byte(gm.msc(static_cast<std::uint8_t>(x), static_cast<int>(k)), part.bias, part.byte_scale);
        }
      }
    }
  }
  float Mf = static_cast<float>(M);
  part.entry_cost = byte_cost_of(std::log(2.0f / (Mf * (Mf + 1.0f))), part.byte_scale);
  // Reads part.byte_scale, so it must run after that is set.
  VectorProfile::reconfig_msv_length(part, gm);
  return part;
}

// Stripes the words already rounded in vp, so no score is rounded a second time.
template <int W>
ViterbiPartT<W> fill_viterbi(const VectorProfile& vp, bool narrow) {
  ViterbiPartT<W> part;
  const int M = vp.m, Kp = vp.alphabet.Kp;
  const std::size_t Q = (static_cast<std::size_t>(M) + W - 1) / W;
  part.segments = Q;
  part.m = M;
  part.rows = Kp;
  part.match_words.assign(Kp * Q * W, -32768);
  for (int x = 0; x < Kp; ++x) {
    std::int16_t* row = part.match_words.data() + x * Q * W;
    for (std::size_t q = 0; q < Q; ++q) {
      for (int z = 0; z < W; ++z) {
        std::size_t k = q + 1 + z * Q;
        if (k <= static_cast<std::size_t>(M)) row[q * W + z] = vp.match_words[x][k];
      }
    }
  }
  part.transition_words.assign(8 * Q * W, -32768);
  for (std::size_t q = 0; q < Q; ++q) {
    for (int t = 0; t < 8; ++t) {
      // Transitions into node k come from node k-1, those out of it from node k.
      const bool into = t == kTMM || t == kTIM || t == kTDM || t == kTBM;
      for (int z = 0; z < W; ++z) {
        // Node k here is q + 1 + z * Q, so n is k - 1 for the transitions into it and k for those
        // out. The test n < M then also leaves the transitions out of node M at -32768.
        std::size_t n = q + z * Q + (into ? 0 : 1);
        std::int16_t v = -32768;
        if (n < static_cast<std::size_t>(M)) v = vp.transition_words[8 * n + t];
        // The narrow part allows no positive transition, and an insert self-loop that rounded to 0
        // still costs 1. The wide part keeps the words as they are, so the two can differ for the
        // same model.
        if (narrow) {
          v = std::min<std::int16_t>(v, 0);
          if (t == kTII) v = std::min<std::int16_t>(v, -1);
        }
        part.transition_words[(8 * q + t) * W + z] = v;
      }
    }
  }
  // The highest value, over inner nodes, of a delete-to-delete step followed by a return to match,
  // relative to entering that match from B. It uses the words of vp before any narrowing. M = 4
  // leaves just i = 2; a smaller model has no candidate and dd_bound keeps its initial value.
  if (M >= 4) {
    int best = -32768;
    const auto& tw = vp.transition_words;
    for (int i = 2; i <= M - 2; ++i) {
      best = std::max(best, tw[8 * i + kTDD] + tw[8 * (i + 1) + kTDM] - tw[8 * (i + 1) + kTBM]);
    }
    part.dd_bound = static_cast<std::int16_t>(best);
  }
  part.special_words = vp.special_words;
  part.word_scale = vp.word_scale;
  part.word_base = vp.word_base;
  return part;
}

}  // namespace

VectorProfile VectorProfile::from_hmm(const Hmm& hmm, const NullModel& null, ProfileMode mode, int L) {
  Profile gm(hmm);
  gm.configure(hmm, null, mode, L);
  return from_profile(gm);
}

VectorProfile VectorProfile::from_profile(const Profile& gm) {
  VectorProfile vp;
  vp.alphabet = gm.alphabet;
  vp.word_scale = profile::word_scale();
  const int M = gm.m, Kp = gm.alphabet.Kp;
  vp.match_words.assign(Kp, std::vector<std::int16_t>(M + 1));
  for (int x = 0; x < Kp; ++x) {
    for (int k = 0; k <= M; ++k) vp.match_words[x][k] = word_of(gm.msc(static_cast<std::uint8_t>(x), k), vp.word_scale);
  }
  vp.transition_words.resize(8 * (static_cast<std::size_t>(M) + 1));
  for (int n = 0; n <= M; ++n) {
    for (int t = 0; t < 8; ++t) vp.transition_words[8 * n + t] = word_of(gm.tsc(n, t), vp.word_scale);
  }
  vp.stats = gm.stats;
  // The N, J and C loops are left out here; reconfig_viterbi_length sets them to 0.
  for (int s : {kELoop, kEMove, kNMove, kJMove, kCMove}) vp.special_words[s] = word_of(gm.xsc(s), vp.word_scale);
  vp.m = M;
  vp.target_length = gm.target_length;
  vp.mode = gm.mode;
  return vp;
}

// The lane counts fill 128-bit vectors for the plain parts and 256-bit ones for the wide parts: 16
// or 32 bytes, 8 or 16 words.
MsvPart VectorProfile::fill_msv_part(const Profile& gm) { return fill_msv<16>(gm); }
WideMsvPart VectorProfile::fill_wide_msv_part(const Profile& gm) { return fill_msv<32>(gm); }
ViterbiPart VectorProfile::fill_viterbi_part(const VectorProfile& vp) { return fill_viterbi<8>(vp, true); }
WideViterbiPart VectorProfile::fill_wide_viterbi_part(const VectorProfile& vp) { return fill_viterbi<16>(vp, false); }

// Call it after gm has been given its new length, since it only rounds the move scores found
// there. Match bytes, bias and entry cost stay as they were.
template <int W>
void VectorProfile::reconfig_msv_length(MsvPartT<W>& part, const Profile& gm) {
  part.nj_move_cost = byte_cost_of(gm.xsc(kNMove), part.byte_scale);
  part.e_move_cost = byte_cost_of(gm.xsc(kEMove), part.byte_scale);
}

template <int W>
void VectorProfile::reconfig_viterbi_length(ViterbiPartT<W>& part, const Profile& gm) {
  for (int s : {kELoop, kEMove, kNMove, kJMove, kCMove}) part.special_words[s] = word_of(gm.xsc(s), part.word_scale);
  // These loops are free whatever gm holds, so their length-dependent cost is absent from the word
  // scores.
  part.special_words[kNLoop] = part.special_words[kJLoop] = part.special_words[kCLoop] = 0;
}

ForwardPart VectorProfile::fill_forward_part(const Profile& gm) {
  ForwardPart part;
  const int M = gm.m, Kp = gm.alphabet.Kp;
  const std::size_t Q = (static_cast<std::size_t>(M) + 3) / 4;
  part.segments = Q;
  part.rows = Kp;
  part.m = M;
  part.mode = gm.mode;
  part.stats = gm.stats;
  // Zero is the odds of an impossible score, so padding lanes add nothing to a sum. With M = 10
  // there are 3 segments, and the places of nodes 11 and 12 stay zero.
  part.match_odds.assign(Kp * Q * 4, 0.0f);
  for (int x = 0; x < Kp; ++x) {
    for (std::size_t q = 0; q < Q; ++q) {
      for (int z = 0; z < 4; ++z) {
        std::size_t k = q + 1 + z * Q;
        if (k <= static_cast<std::size_t>(M)) {
          part.match_odds[(x * Q + q) * 4 + z] = odds_of(gm.msc(static_cast<std::uint8_t>(x), static_cast<int>(k)));
        }
      }
    }
  }
  // Block order: the four transitions into node k (from node k-1), then the four out of it.
  static constexpr int source[8] = {kTBM, kTMM, kTIM, kTDM, kTMD, kTDD, kTMI, kTII};
  part.transition_odds.assign(8 * Q * 4, 0.0f);
  part.transition_nonzero.assign(8 * Q * 4, 0u);
  for (std::size_t q = 0; q < Q; ++q) {
    for (int t = 0; t < 8; ++t) {
      for (int z = 0; z < 4; ++z) {
        std::size_t n = q + z * Q + (t < 4 ? 0 : 1);
        float v = n < static_cast<std::size_t>(M) ? odds_of(gm.tsc(static_cast<int>(n), source[t])) : 0.0f;
        part.transition_odds[(8 * q + t) * 4 + z] = v;
        // All bits set where the odds are above zero, for use as a lane mask. A NaN fails the
        // comparison and yields 0.
        part.transition_nonzero[(8 * q + t) * 4 + z] = 0 < v ? 0xffffffffu : 0u;
      }
    }
  }
  // Fills special_probs from the length and mode, not from gm's special scores. The dump below
  // prints them, so this has to come first.
  reconfig_length(part, gm.target_length, gm.mode);
  if (dump::on("PROFENG_DUMP_OM")) {
    constexpr float kNegInf = -std::numeric_limits<float>::infinity();
    auto four = [](const float* v) { return fmt::format("{:.9f} {:.9f} {:.9f} {:.9f}", v[0], v[1], v[2], v[3]); };
    for (int x = 0; x < Kp; ++x) {
      for (std::size_t q = 0; q < Q; ++q) {
        float src[4];
        for (int z = 0; z < 4; ++z) {
          const std::size_t k = q + 1 + z * Q;
          src[z] =
              k <= static_cast<std::size_t>(M) ? gm.msc(static_cast<std::uint8_t>(x), static_cast<int>(k)) : kNegInf;
        }
        dump::linef("#GMR {} {} {} {}", x, q, four(src), four(&part.match_odds[(x * Q + q) * 4]));
      }
    }
    for (std::size_t q = 0; q < Q; ++q) {
      for (int t = 0; t < 8; ++t) {
        float src[4];
        for (int z = 0; z < 4; ++z) {
          const std::size_t n = q + z * Q + (t < 4 ? 0 : 1);
          src[z] = n < static_cast<std::size_t>(M) ? gm.tsc(static_cast<int>(n), source[t]) : kNegInf;
        }
        dump::linef("#GMT {} {} {} {}", q, t, four(src), four(part.tv(q, t)));
      }
    }
    for (int st = 0; st < 4; ++st) {
      for (int l = 0; l < 2; ++l) dump::linef("#GMX {} {} {:.9f}", st, l, part.special_probs[2 * st + l]);
    }
  }
  return part;
}

// Sets the special states as probabilities. For L = 100 a multihit mode moves on with p = 3 / 103,
// about 0.029; a single-hit mode has p = 2 / 102, about 0.020, and an E loop of 0, so J is never
// entered.
void VectorProfile::reconfig_length(ForwardPart& part, int L, ProfileMode mode) {
  const bool multi = is_multihit(mode);
  const float nj = multi ? 1.0f : 0.0f;
  auto& sp = part.special_probs;
  sp[kELoop] = multi ? 0.5f : 0.0f;
  sp[kEMove] = multi ? 0.5f : 1.0f;
  const float p = (nj + 2.0f) / ((static_cast<float>(L) + 2.0f) + nj);
  for (int loop : {kNLoop, kJLoop, kCLoop}) {
    sp[loop] = 1.0f - p;
    // Relies on each move index directly following its loop index.
    sp[loop + 1] = p;
  }
}

// The template bodies live in this source file, so other sources can link only to the widths
// instantiated here; a new width needs its own line.
template void VectorProfile::reconfig_msv_length<16>(MsvPart&, const Profile&);
template void VectorProfile::reconfig_msv_length<32>(WideMsvPart&, const Profile&);
template void VectorProfile::reconfig_viterbi_length<8>(ViterbiPart&, const Profile&);
template void VectorProfile::reconfig_viterbi_length<16>(WideViterbiPart&, const Profile&);

}  // namespace orvan::profile
