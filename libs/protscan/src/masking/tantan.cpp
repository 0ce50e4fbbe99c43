// The tantan repeat model: one background state and one repeat state per offset 1..50; a
// forward-backward pass gives each position's probability of lying in a tandem repeat.
#include <algorithm>
#include <cmath>
#include <vector>

#include "orvan/protscan/masking.hpp"

namespace orvan::protscan::tantan {

namespace {
constexpr int kOffsets = 50;
constexpr std::int8_t kX = 23;
}  // namespace

std::vector<std::int32_t> mask(std::span<std::int8_t> letters, const LikelihoodRatios& ratios,
                               const TantanParams& params, MaskMode mode) {
  const std::size_t len = letters.size();
  std::vector<std::int32_t> positions;
  if (len == 0) return positions;

  const float p = params.repeat_prob, e = params.repeat_end_prob, g = params.repeat_growth;
  const float bb = 1.0f - p, ff = 1.0f - e;
  std::array<float, kOffsets + 1> b2f{};
  b2f[kOffsets] = (1.0f - g) * p / (1.0f - std::pow(g, static_cast<float>(kOffsets)));
  for (int k = kOffsets - 1; k >= 1; --k) b2f[k] = b2f[k + 1] * g;

  std::vector<std::uint8_t> x(len);
  for (std::size_t i = 0; i < len; ++i)
    x[i] = static_cast<std::uint8_t>(std::min(static_cast<std::uint8_t>(letters[i]) & 0x1F, 25));

  // Row a holds ratios[a][x_j] at len - 1 - j, so the 50 ratios of position i lie side by side
  // from len - i on; the cells behind the sequence stay 0 (offsets reaching before the start).
  const std::size_t row_len = len + kOffsets;
  std::vector<float> emit(26 * row_len, 0.0f);
  for (int a = 0; a < 26; ++a) {
    float* row = emit.data() + a * row_len;
    for (std::size_t j = 0; j < len; ++j) row[len - 1 - j] = ratios[a][x[j]];
  }
  auto ratios_at = [&](std::size_t i) { return emit.data() + x[i] * row_len + (len - i); };  // R(i, k) = [k-1]

  std::vector<float> background(len);
  std::vector<float> scales((len + 15) / 16, 1.0f);
  std::array<float, kOffsets> f{};
  float B = 1.0f, F = 0.0f;
  for (std::size_t i = 0; i < len; ++i) {
    const float* r = ratios_at(i);
    float sum = 0.0f;
    for (int k = 0; k < kOffsets; ++k) {
      f[k] = (b2f[k + 1] * B + f[k] * ff) * r[k];
      sum += f[k];
    }
    B = F * e + B * bb;
    F = sum;
    if (i % 16 == 15) {
      const float s = 1.0f / B;
      scales[i / 16] = s;
      B *= s;
      F *= s;
      for (float& v : f) v *= s;
    }
    background[i] = B;
  }
  float total_f = 0.0f;
  for (float v : f) total_f += v;
  const float z = total_f * e + B * bb;

  std::array<float, kOffsets> fb;
  fb.fill(e);
  float Bb = bb;
  for (std::size_t n = len; n-- > 0;) {
    const float posterior_background = background[n] * Bb / z;
    if (n % 16 == 15) {
      const float s = scales[n / 16];
      Bb *= s;
      for (float& v : fb) v *= s;
    }
    const float* r = ratios_at(n);
    float S = 0.0f;
    for (int k = 0; k < kOffsets; ++k) {
      S += b2f[k + 1] * fb[k] * r[k];
      fb[k] = fb[k] * r[k] * ff + e * Bb;
    }
    Bb = Bb * bb + S;
    if (1.0f - posterior_background >= params.min_mask_prob) {
      positions.push_back(static_cast<std::int32_t>(n));
      if (mode == MaskMode::ReplaceWithX)
        letters[n] = kX;
      else if (mode == MaskMode::MarkBit)
        letters[n] = static_cast<std::int8_t>(static_cast<std::uint8_t>(letters[n]) | 0x80);
    }
  }
  std::reverse(positions.begin(), positions.end());
  return positions;
}

std::size_t mask_sequence(std::span<std::int8_t> letters) {
  LikelihoodRatios ones;
  for (auto& row : ones) row.fill(1.0f);
  return mask(letters, ones, TantanParams{}, MaskMode::ReplaceWithX).size();
}

}  // namespace orvan::protscan::tantan
