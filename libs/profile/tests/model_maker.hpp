// Small hand-made and random models for the tests.
#pragma once

#include <algorithm>
#include <random>
#include <string>

#include "orvan/profile/hmm.hpp"

namespace orvan::profile::testing {

// Probabilities drawn at random and normalised per row, so that every model is a proper one.
inline Hmm random_model(int m, Alphabet alphabet, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0.05f, 1.0f);
  Hmm h(m, std::move(alphabet));
  const int K = h.K();
  auto normalise = [](float* p, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += p[i];
    for (int i = 0; i < n; ++i) p[i] /= s;
  };
  for (int k = 0; k <= m; ++k) {
    if (k > 0) {
      for (auto& p : h.match(k)) p = u(rng) * u(rng) * u(rng);
      normalise(h.match(k).data(), K);
    }
    for (auto& p : h.insert(k)) p = u(rng);
    normalise(h.insert(k).data(), K);
    auto& t = h.transitions[k];
    t[kMM] = 4 * u(rng);
    t[kMI] = 0.2f * u(rng);
    t[kMD] = 0.2f * u(rng);
    normalise(&t[kMM], 3);
    t[kIM] = u(rng);
    t[kII] = u(rng);
    normalise(&t[kIM], 2);
    t[kDM] = u(rng);
    t[kDD] = u(rng);
    normalise(&t[kDM], 2);
  }
  // The last node has no delete successor.
  h.transitions[m][kMD] = 0;
  h.transitions[m][kMM] = 1 - h.transitions[m][kMI];
  h.transitions[m][kDM] = 1;
  h.transitions[m][kDD] = 0;
  for (int x = 0; x < K; ++x) h.composition[x] = 1.0f / K;
  h.name = "model" + std::to_string(seed);
  h.checksum = seed;
  return h;
}

// Score statistics of the usual shape (lambda 0.69 for all three), so that the filters and
// E-values are exercised, and the null model's composition.
inline Hmm with_stats(Hmm h) {
  h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
  h.flags |= hmm_flags::kStats;
  h.composition = h.K() == 20 ? NullModel::amino().frequencies : NullModel::dna().frequencies;
  return h;
}

// The most likely residue of every node.
inline std::string consensus(const Hmm& h) {
  std::string s;
  for (int k = 1; k <= h.m; ++k) {
    auto row = h.match(k);
    s.push_back(h.alphabet.symbols[std::max_element(row.begin(), row.end()) - row.begin()]);
  }
  return s;
}

inline std::string random_residues(const Alphabet& a, int n, std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, a.K - 1);
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(a.symbols[pick(rng)]);
  return s;
}

}  // namespace orvan::profile::testing
