// The scoring part of a mapping run's options, shared by the k-mer scorers and the aligner.
#pragma once

#include <array>
#include <cstdint>

namespace orvan::refhits {

// Penalties are stored negative and added as they are.
struct ScoreParams {
  std::array<std::array<std::int32_t, 5>, 5> matrix{};  // over A, C, G, T, N
  std::int32_t match = 1;                               // M
  std::int32_t mismatch = -2;                           // X
  std::int32_t gap_extend = -1;                         // E
  std::int32_t gap_open = -3;                           // O
  std::int32_t gap_extend2 = -1;
  std::int32_t gap_open2 = -3;
  std::int32_t local_open = -6;
  std::int32_t n_penalty = 0;
  std::int32_t pair_reward = 7;  // PER

  bool operator==(const ScoreParams&) const = default;

  // Fills the matrix from the match reward, the transition and transversion scores and the N
  // penalty, and sets X to their mean rounded toward zero, as option parsing ends.
  void finish(std::int32_t transition, std::int32_t transversion) {
    for (int x = 0; x < 5; ++x)
      for (int y = 0; y < 5; ++y) {
        std::int32_t v;
        if (x == 4 || y == 4)
          v = (x == 4 && y == 4) ? 0 : n_penalty;
        else if (x == y)
          v = match;
        else if ((x ^ y) == 2)
          v = transition;  // A-G and C-T
        else
          v = transversion;
        matrix[x][y] = v;
      }
    mismatch = (transition + transversion - 1) / 2;
  }

  static ScoreParams defaults() {
    ScoreParams p;
    p.finish(-2, -2);
    return p;
  }
};

}  // namespace orvan::refhits
