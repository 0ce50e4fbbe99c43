// Target-frequency optimisation: the 20 × 20 joint probabilities closest in relative entropy
// to a starting table, with prescribed row and column sums and, optionally, a prescribed
// relative entropy (a primal-dual Newton method), and the relative-entropy targets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/core/scaled_matrix.hpp"

namespace orvan::search {

// The factored Newton matrix of one solve.
struct ReNewtonSystem {
  std::vector<double> w;        // packed lower triangle of 2n rows
  std::vector<double> dinv;     // n²
  std::vector<double> grad_re;  // n²
  std::size_t alphsize = 0;
  bool constrain_rel_entropy = true;

  static ReNewtonSystem create(std::size_t n);
};

// Returns false when it converged to a minimiser (x then holds the target frequencies),
// true otherwise.
bool optimize_target_frequencies(std::span<double> x, std::size_t n, std::span<const double> q,
                                 std::span<const double> row_sums, std::span<const double> col_sums,
                                 bool constrain_rel_entropy, double rel_entropy, double tolerance,
                                 std::int32_t max_iterations);

// y ← beta·y + alpha·A·x (y: 2n − 1 entries, x: n²).
void multiply_by_a(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x);
// The same in one interleaved pass: the reference multiply_by_a is tested against.
void multiply_by_a_plain(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x);
// y ← beta·y + alpha·Aᵀ·x (y: n², x: 2n − 1 or more), and its plain reference form.
void multiply_by_atranspose(double beta, std::span<double> y, std::size_t n, double alpha, std::span<const double> x);
void multiply_by_atranspose_plain(double beta, std::span<double> y, std::size_t n, double alpha,
                                  std::span<const double> x);
// W ← A·diag(d)·Aᵀ over the first 2n − 1 rows of the packed triangle W, and its plain reference
// form.
void scaled_symmetric_product_a(std::span<double> w, std::span<const double> d, std::size_t n);
void scaled_symmetric_product_a_plain(std::span<double> w, std::span<const double> d, std::size_t n);
// Factors the packed symmetric positive-definite W of size m as L·Lᵀ in place (L in W's
// place). The plain form is the reference the faster one is tested against.
void factor_ltriang_pos_def(std::span<double> w, std::size_t m);
void factor_ltriang_pos_def_plain(std::span<double> w, std::size_t m);
// The faster form with its panel update in two lanes (`wide` false) or four (`wide` true, only
// where the CPU has AVX2); factor_ltriang_pos_def takes four where it can.
void factor_ltriang_pos_def_lanes(std::span<double> w, std::size_t m, bool wide);
// Solves L·Lᵀ·y = x in place for a packed lower-triangular L of size m; the plain form is the
// reference the faster one is tested against.
void solve_ltriang_pos_def(std::span<double> x, std::size_t m, std::span<const double> l);
void solve_ltriang_pos_def_plain(std::span<double> x, std::size_t m, std::span<const double> l);
// Largest step (at most `max_step`) keeping x + step·dx non-negative; the plain form is the
// reference.
double step_bound(std::span<const double> x, std::span<const double> dx, double max_step);
double step_bound_plain(std::span<const double> x, std::span<const double> dx, double max_step);
void add_vectors(std::span<double> y, double alpha, std::span<const double> x);

// Relative entropy of a 20 × 20 joint table against the product of its margins.
double target_freq_entropy(const RealMatrix& joint);

struct NewContextEntropy {
  bool ok = false;
  double rel_entropy = 0.0;
  double lambda = 0.0;
  std::int32_t iterations = 0;
};
// Relative entropy of the old matrix's scores in new row and column distributions.
NewContextEntropy entropy_old_freq_new_context(const RealMatrix& joint, std::span<const double> row20,
                                               std::span<const double> col20);
// Σ r_i·c_j·(λ·s_ij)·exp(λ·s_ij).
double matrix_entropy(const RealMatrix& scores, std::size_t alphsize, std::span<const double> row_prob,
                      std::span<const double> col_prob, double lambda);

}  // namespace orvan::search
