// Ungapped Karlin-Altschul parameters (lambda, K, H) of a score distribution.
#pragma once

#include <memory>

#include "orvan/search/stat/error.hpp"
#include "orvan/search/stat/score_freq.hpp"

namespace orvan::search {

struct Karlin {
  double lambda = 0.0;
  double k = 0.0;
  double log_k = 0.0;
  double h = 0.0;
  double alpha_over_lambda = 0.0;  // slope of the length adjustment
  double beta = 0.0;               // intercept of the length adjustment

  // {λ, K, ln K, H, λ/H (0 when H is not positive), 0}: a block computed from scores.
  static Karlin from_lambda_k_h(double lambda, double k, double h);
};

using KarlinPtr = std::shared_ptr<const Karlin>;

// λ, the positive root of Σ p(s)·e^(λs) = 1.
KarlinResult<double> lambda_nr(const ScoreFreq& sf);
// Relative entropy H for a given λ.
KarlinResult<double> l_to_h(const ScoreFreq& sf, double lambda);
// K for given λ and H.
KarlinResult<double> lh_to_k(const ScoreFreq& sf, double lambda, double h);
// The three steps in order, stopping at the first failure.
KarlinResult<Karlin> ungapped_calc(const ScoreFreq& sf);

}  // namespace orvan::search
