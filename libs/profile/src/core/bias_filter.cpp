#include <algorithm>
#include <cmath>
#include <vector>

#include "orvan/profile/hmm.hpp"

namespace orvan::profile {

// Two states, background and the model's own composition, with a length model on top: a
// target whose residue usage resembles the model's composition scores high here too, which
// takes away the advantage that composition alone gives it in the filters.
float NullModel::bias_filter_score(std::span<const std::uint8_t> dsq, int L, std::span<const float> composition,
                                   int M) const {
  const int K = alphabet.K, Kp = alphabet.Kp;
  const auto& f = frequencies;
  auto comp = [&](int x) { return static_cast<std::size_t>(x) < composition.size() ? composition[x] : 0.0f; };
  std::vector<float> e0(Kp, 0.0f), e1(Kp, 0.0f);
  for (int x = 0; x < K; ++x) {
    e0[x] = f[x] / f[x];
    e1[x] = comp(x) / f[x];
  }
  for (int x : {K, Kp - 2, Kp - 1}) e0[x] = e1[x] = 1.0f;
  for (int x = K + 1; x <= Kp - 3 && K > 0; ++x) {
    float s = 0, t = 0;
    for (int j = 0; j < K; ++j) {
      if (alphabet.has_member(x, j)) {
        s += f[j];
        t += comp(j);
      }
    }
    if (s > 0) {
      e0[x] = s / s;
      e1[x] = t / s;
    }
  }
  const float p1 = static_cast<float>(L) / static_cast<float>(L + 1);
  if (L == 0) {
    // ln(1 - p1) + L ln(p1) with p1 = 0: 0 times minus infinity, which is NaN.
    return static_cast<float>(std::log(1.0 - 0.0) + 0.0 * std::log(0.0));
  }
  const float m8 = static_cast<float>(M) * 0.125f;
  const float leave = 1.0f / (1.0f + m8), stay = m8 / (1.0f + m8);
  float a = 0, b = 0, logscale = 0;
  auto rescale = [&]() {
    float s = b > std::max(a, 0.0f) ? b : std::max(a, 0.0f);
    a /= s;
    b /= s;
    logscale += static_cast<float>(std::log(static_cast<double>(s)));
  };
  for (int i = 1; i <= L; ++i) {
    int x = dsq[i] < Kp ? dsq[i] : K;
    if (i == 1) {
      a = e0[x] * 0.999f;
      b = e1[x] * 0.001f;
    } else {
      float na = e0[x] * (b * leave + a * p1);
      float nb = e1[x] * (b * stay + a * (1.0f - p1));
      a = na;
      b = nb;
    }
    rescale();
  }
  float fwd = static_cast<float>(std::log(static_cast<double>(a + b))) + logscale;
  float len = static_cast<float>(L) * std::log(p1);
  return fwd + len + std::log(1.0f - p1);
}

}  // namespace orvan::profile
