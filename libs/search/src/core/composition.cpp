/*
 * Adapts substitution scores to the residue make-up of two compared sequences. read_aa_composition
 * turns residues into 28-letter probabilities, and choose_matrix_adjust_rule picks a kind of
 * adjustment from such probabilities. Scores then come either from composition_based_stats, which
 * rescales a matrix by a ratio of lambdas, or from the lsearch_composition_matrix_adj functions,
 * which optimise target frequencies. That optimisation works on 20 letters, so probabilities are
 * converted between the two alphabets through ALPHA_CONVERT. A CompositionWorkspace must hold its
 * joint probabilities before an optimisation, which then stores its result there; RedoAlignState
 * keeps one workspace per worker and one heap per query.
 */
#include "orvan/search/core/composition.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/search/core/target_freq.hpp"

namespace orvan::search {
namespace {
// The range test comes first because it guards the table read. A negative entry marks a code with
// no place among the 20 letters.
bool is_standard(std::size_t code) { return code < 28 && ALPHA_CONVERT[code] >= 0; }
}  // namespace

// Both tables get one row more than `rows`, and that last row is filled with kCompoMinScore; the
// others start at zero for the caller to fill. ungapped_lambda is not set here, yet
// composition_based_stats divides by it, so it needs a value before then.
MatrixInfo MatrixInfo::create(std::size_t rows, std::size_t cols, bool position_based) {
  MatrixInfo m;
  m.rows = rows;
  m.cols = cols;
  m.position_based = position_based;
  m.start_matrix.assign(rows + 1, std::vector<std::int32_t>(cols, 0));
  m.start_freq_ratios.assign(rows + 1, std::vector<double>(cols, 0.0));
  std::fill(m.start_matrix[rows].begin(), m.start_matrix[rows].end(), static_cast<std::int32_t>(kCompoMinScore));
  std::fill(m.start_freq_ratios[rows].begin(), m.start_freq_ratios[rows].end(), kCompoMinScore);
  return m;
}

// Rebuilds joint probabilities from scores: p_i * p_j * exp(lambda * s_ij). A score of 0 therefore
// gives the plain chance product p_i * p_j. `lambda` must be on the scale of `matrix`, and
// joint_probs must already be 20 by 20, as it is indexed without being resized.
void CompositionWorkspace::init_from_blosum62(std::span<const double> bg28, const ScoreMatrix& matrix, double lambda) {
  std::vector<double> p(20, 0.0);
  for (std::size_t c = 0; c < 28 && c < bg28.size(); ++c)
    if (is_standard(c)) p[static_cast<std::size_t>(ALPHA_CONVERT[c])] = bg28[c];
  // Non-empty backgrounds are also what makes adjusted_target_freqs apply pseudocounts.
  row_background = p;
  col_background = p;
  for (std::size_t ci : TRUE_CHAR_POSITIONS)
    for (std::size_t cj : TRUE_CHAR_POSITIONS) {
      const auto i = static_cast<std::size_t>(ALPHA_CONVERT[ci]), j = static_cast<std::size_t>(ALPHA_CONVERT[cj]);
      joint_probs[i][j] = p[i] * p[j] * std::exp(lambda * matrix.score(ci, cj));
    }
}

std::string_view rule_name(EMatrixAdjustRule rule) {
  switch (rule) {
    case EMatrixAdjustRule::DontAdjustMatrix: return "DontAdjustMatrix";
    case EMatrixAdjustRule::CompoScaleOldMatrix: return "CompoScaleOldMatrix";
    case EMatrixAdjustRule::UnconstrainedRelEntropy: return "UnconstrainedRelEntropy";
    case EMatrixAdjustRule::RelEntropyOldMatrixNewContext: return "RelEntropyOldMatrixNewContext";
    case EMatrixAdjustRule::RelEntropyOldMatrixOldContext: return "RelEntropyOldMatrixOldContext";
    case EMatrixAdjustRule::UserSpecifiedRelEntropy: return "UserSpecifiedRelEntropy";
  }
  // Reached only for a value that is none of the enumerators.
  return "";
}

CompoHeap CompoHeap::create(std::int32_t threshold, double ecutoff) {
  CompoHeap h;
  // The reservation is capped at 100 records while the full threshold is stored: 500 reserves 100,
  // and 10 reserves 10. A negative threshold turns into a huge unsigned number and so also
  // reserves 100.
  h.records.reserve(std::min<std::uint32_t>(static_cast<std::uint32_t>(threshold), 100u));
  h.heap_threshold = threshold;
  h.ecutoff = ecutoff;
  return h;
}

std::optional<RedoAlignState> RedoAlignState::create(std::int32_t num_queries, std::int32_t num_workers,
                                                     std::int32_t threshold, double ecutoff) {
  // Both counts are checked before the casts to size_t below, where a negative number would become
  // an enormous size.
  if (num_queries <= 0 || num_workers <= 0) return std::nullopt;
  RedoAlignState s;
  s.num_queries = num_queries;
  s.num_workers = num_workers;
  s.heaps.assign(static_cast<std::size_t>(num_queries), CompoHeap::create(threshold, ecutoff));
  s.workspaces.assign(static_cast<std::size_t>(num_workers), CompositionWorkspace::create());
  return s;
}

// Returns a status code with an optional state. Code 0 alone does not mean that a state exists:
// BLOSUM62_20 with mode 0 returns 0 and no state, so callers have to test the optional.
RedoAlignResult redo_alignment_core(const RedoAlignParams& p) {
  if (p.matrix_name == "BLOSUM62_20" && p.mode == 0) return {0, std::nullopt};
  // Tested before the general count check, so a position-based call with zero queries reports 7
  // and not 1.
  if (p.position_based && p.num_queries != 1) return {7, std::nullopt};
  if (p.num_queries <= 0) return {1, std::nullopt};
  const std::int32_t workers = p.num_workers < 2 ? 1 : p.num_workers;
  auto state = RedoAlignState::create(p.num_queries, workers, p.heap_threshold, p.ecutoff);
  if (!state) return {1, std::nullopt};
  return {0, std::move(state)};
}

// U is counted as a true amino acid and then merged into C. With 3 C, 1 U and 4 A the total is 8,
// and both C and A end at 0.5. Without any counted residue the probabilities stay zero and the
// division is skipped.
void read_aa_composition(AminoAcidComposition& comp, std::span<const std::uint8_t> residues, std::size_t alphsize) {
  comp.prob.fill(0.0);
  comp.num_true_amino_acids = 0;
  const std::size_t n = std::min<std::size_t>(alphsize, 28);
  for (const std::uint8_t c : residues) {
    if (c < n && (is_standard(c) || c == aa::kU)) {
      comp.prob[c] += 1.0;
      ++comp.num_true_amino_acids;
    }
  }
  if (comp.prob[aa::kU] > 0.0) {
    comp.prob[aa::kC] += comp.prob[aa::kU];
    comp.prob[aa::kU] = 0.0;
  }
  if (comp.num_true_amino_acids > 0)
    for (std::size_t i = 0; i < n; ++i) comp.prob[i] /= comp.num_true_amino_acids;
}

// Nothing is renormalised: probability held by codes outside the 20 letters is dropped, so the
// result can sum to less than its input.
std::array<double, 20> gather_letter_probs(std::span<const double> p28) {
  std::array<double, 20> out{};
  for (std::size_t c = 0; c < 28 && c < p28.size(); ++c)
    if (is_standard(c)) out[static_cast<std::size_t>(ALPHA_CONVERT[c])] = p28[c];
  return out;
}

// The reverse of gather_letter_probs: codes without a place among the 20 letters get 0. `p20` must
// hold 20 entries.
std::vector<double> unpack_letter_probs(std::span<const double> p20, std::size_t length) {
  std::vector<double> out(length, 0.0);
  for (std::size_t c = 0; c < length && c < 28; ++c)
    if (is_standard(c)) out[c] = p20[static_cast<std::size_t>(ALPHA_CONVERT[c])];
  return out;
}

// Square root of the Jensen-Shannon divergence in natural logarithms. It is symmetric, 0 for equal
// inputs, and about 0.83 (the root of ln 2) for two distributions that share no letter.
double get_relative_entropy(std::span<const double> a, std::span<const double> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < 20; ++i) {
    const double m = (a[i] + b[i]) / 2.0;
    if (!(m > 0.0)) continue;
    // Zero probabilities are skipped because their term tends to 0, while log(0) would spoil the
    // sum.
    if (a[i] > 0.0) sum += 0.5 * a[i] * std::log(a[i] / m);
    if (b[i] > 0.0) sum += 0.5 * b[i] * std::log(b[i] / m);
  }
  // Rounding can leave a tiny negative sum for nearly equal inputs, and its root would be NaN.
  if (sum < 0.0) sum = 0.0;
  return std::sqrt(sum);
}

namespace {
// Sum of the two largest of the first 20 probabilities.
double top_two(std::span<const double> p) {
  double largest = 0.0, second = 0.0;
  for (std::size_t i = 0; i < 20; ++i) {
    if (p[i] > largest) {
      second = largest;
      largest = p[i];
    } else if (p[i] > second) {
      second = p[i];
    }
  }
  return largest + second;
}
}  // namespace

EMatrixAdjustRule test_to_apply_re_adjustment_conditional(std::int32_t length1, std::int32_t length2,
                                                          std::span<const double> probs1,
                                                          std::span<const double> probs2,
                                                          std::span<const double> background) {
  const double ds = get_relative_entropy(probs2, background);
  const double dq = get_relative_entropy(probs1, background);
  const double dqs = get_relative_entropy(probs2, probs1);
  // Treats the three distances as sides of a triangle and finds the angle at the background by the
  // law of cosines. Distances 0.3, 0.4 and dqs 0.5 give acos(0), or 90 degrees. If either sequence
  // matches the background exactly the angle is NaN, so the test against 70 below is false.
  const double angle = std::acos((ds * ds + dq * dq - dqs * dqs) * 0.5 / ds / dq) * 180.0 / 3.1415926543;
  // The composition tests run before the length test, so a sequence over 50 long with two letters
  // above 0.4 together settles the rule regardless of ratio and angle.
  if (length1 > 50 && top_two(probs1) > 0.4) return EMatrixAdjustRule::UserSpecifiedRelEntropy;
  if (length2 > 50 && top_two(probs2) > 0.4) return EMatrixAdjustRule::UserSpecifiedRelEntropy;
  if (!(dqs > 0.16)) return EMatrixAdjustRule::UserSpecifiedRelEntropy;
  // Lengths 400 and 100 give 4.0 and pass the test below; 300 and 100 give exactly 3.0 and do not.
  const double ratio = static_cast<double>(std::max(length1, length2)) / static_cast<double>(std::min(length1, length2));
  if (ratio > 3.0 && angle > 70.0) return EMatrixAdjustRule::CompoScaleOldMatrix;
  return EMatrixAdjustRule::UserSpecifiedRelEntropy;
}

// Only mode 2 looks at the lengths and probabilities; modes above 2 take the same rule as that
// test's usual fallback.
EMatrixAdjustRule choose_matrix_adjust_rule(std::uint8_t mode, std::int32_t length1, std::int32_t length2,
                                            std::span<const double> probs1, std::span<const double> probs2,
                                            std::span<const double> background) {
  switch (mode) {
    case 0: return EMatrixAdjustRule::DontAdjustMatrix;
    case 1: return EMatrixAdjustRule::CompoScaleOldMatrix;
    case 2: return test_to_apply_re_adjustment_conditional(length1, length2, probs1, probs2, background);
    default: return EMatrixAdjustRule::UserSpecifiedRelEntropy;
  }
}

// Blends the normalised probabilities with the background. 20 pseudocounts against 180
// observations give w = 0.1, so a tenth of the weight goes to the background; zero observations
// give w = 1 and pure background. The two counts must not both be zero.
void apply_pseudocounts(std::span<double> probs, std::int32_t observations, std::span<const double> background,
                        std::int32_t pseudocounts) {
  const std::size_t n = std::min(probs.size(), background.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) sum += probs[i];
  // Keeps empty probabilities from dividing zero by zero; they then contribute nothing.
  if (sum == 0.0) sum = 1.0;
  const double w = static_cast<double>(pseudocounts) / (static_cast<double>(observations) + pseudocounts);
  for (std::size_t i = 0; i < n; ++i) probs[i] = w * background[i] + (1.0 - w) * probs[i] / sum;
}

// Returns code 1 and leaves `matrix` alone when no score probabilities can be formed. For
// position-based input `query28` is not used.
CompoScaleResult composition_based_stats(IntMatrix& matrix, const MatrixInfo& info, std::span<const double> query28,
                                         std::span<const double> subject28, const LambdaCallback& calc_lambda,
                                         bool pvalue_adjust) {
  const std::optional<ScoreProbs> sp = info.position_based
                                           ? get_pssm_score_probs(info.start_matrix, info.rows, subject28)
                                           : get_matrix_score_probs(info.start_matrix, info.rows, subject28, query28);
  if (!sp) return {1, 0.0};
  const double lambda = calc_lambda(sp->probs, sp->lowest, sp->highest, info.ungapped_lambda);
  double ratio = lambda / info.ungapped_lambda;
  // The ratio is kept at 0.5 or more, and at 1 or less unless `pvalue_adjust` is set. With an
  // ungapped lambda of 0.32, a computed 0.24 gives 0.75 and a scaled lambda of about 0.427; a
  // computed 0.1 gives 0.3125, which is raised to 0.5 and yields 0.64.
  if (!pvalue_adjust) ratio = std::min(ratio, 1.0);
  ratio = std::max(ratio, 0.5);
  const double scaled = info.ungapped_lambda / ratio;
  if (info.position_based) {
    scale_pssm(matrix, info.rows, info.cols, info.start_freq_ratios, info.start_matrix, subject28, scaled);
  } else {
    scale_square_matrix(matrix, info.cols, info.start_freq_ratios, info.start_matrix, query28, subject28, scaled);
  }
  return {0, ratio};
}

namespace {

// The adjusted pair's target frequencies into `x` (20 × 20) and its pseudocounted margins into
// `row` and `col`; false when the optimisation does not converge.
bool adjusted_target_freqs(EMatrixAdjustRule rule, std::int32_t length1, std::int32_t length2,
                           std::span<const double> row28, std::span<const double> col28, std::int32_t pseudocounts,
                           double specified_re, CompositionWorkspace& ws, std::array<double, 20>& row,
                           std::array<double, 20>& col, std::array<double, 400>& x) {
  row = gather_letter_probs(row28);
  col = gather_letter_probs(col28);
  double desired = 0.0;
  // Picks the relative entropy to aim for. It is worked out before the pseudocounts go in, so the
  // new-context rule sees the margins as observed. A target of 0, whether from a failed entropy or
  // from the default case, switches the entropy constraint off in the optimiser call.
  switch (rule) {
    case EMatrixAdjustRule::RelEntropyOldMatrixNewContext: {
      const NewContextEntropy e = entropy_old_freq_new_context(ws.joint_probs, row, col);
      desired = e.ok ? e.rel_entropy : 0.0;
      break;
    }
    case EMatrixAdjustRule::RelEntropyOldMatrixOldContext:
      desired = target_freq_entropy(ws.joint_probs);
      break;
    case EMatrixAdjustRule::UserSpecifiedRelEntropy:
      desired = specified_re;
      break;
    default:
      break;
  }
  if (!ws.row_background.empty()) apply_pseudocounts(row, length1, ws.row_background, pseudocounts);
  if (!ws.col_background.empty()) apply_pseudocounts(col, length2, ws.col_background, pseudocounts);
  std::array<double, 400> q;
  // Flattens by rows, so the pair (2, 5) lands at index 45.
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) q[i * 20 + j] = ws.joint_probs[i][j];
  x.fill(0.0);
  // A true result means failure, and returning here leaves ws.target_freqs as it was.
  if (optimize_target_frequencies(x, 20, q, row, col, desired > 0.0, desired, 1e-8, 2000)) return false;
  for (std::size_t i = 0; i < 20; ++i)
    for (std::size_t j = 0; j < 20; ++j) ws.target_freqs[i][j] = x[i * 20 + j];
  return true;
}

}  // namespace

// Returns nullopt when the optimisation fails. The margins passed on are the pseudocounted ones,
// not the caller's. Since `ws` is written to, concurrent calls each need their own workspace.
std::optional<IntMatrix> lsearch_composition_matrix_adj(std::size_t alphsize, EMatrixAdjustRule rule,
                                                        std::int32_t length1, std::int32_t length2,
                                                        std::span<const double> row28, std::span<const double> col28,
                                                        std::int32_t pseudocounts, double specified_re,
                                                        CompositionWorkspace& ws, const MatrixInfo& info) {
  std::array<double, 20> row, col;
  std::array<double, 400> x;
  if (!adjusted_target_freqs(rule, length1, length2, row28, col28, pseudocounts, specified_re, ws, row, col, x))
    return std::nullopt;
  const std::vector<double> row_full = unpack_letter_probs(row, alphsize);
  const std::vector<double> col_full = unpack_letter_probs(col, alphsize);
  return scores_std_alphabet(x, alphsize, info.start_matrix, row_full, col_full, info.ungapped_lambda);
}

// Same calculation for the fixed 28-letter alphabet, with the scores going into the caller's
// `out`. On false, `out` has not been touched.
bool lsearch_composition_matrix_adj_28(EMatrixAdjustRule rule, std::int32_t length1, std::int32_t length2,
                                       std::span<const double> row28, std::span<const double> col28,
                                       std::int32_t pseudocounts, double specified_re, CompositionWorkspace& ws,
                                       const MatrixInfo& info, ScoreMatrix& out) {
  std::array<double, 20> row, col;
  std::array<double, 400> x;
  if (!adjusted_target_freqs(rule, length1, length2, row28, col28, pseudocounts, specified_re, ws, row, col, x))
    return false;
  std::array<double, 28> row_full{}, col_full{};
  for (std::size_t c = 0; c < 28; ++c)
    if (is_standard(c)) {
      row_full[c] = row[static_cast<std::size_t>(ALPHA_CONVERT[c])];
      col_full[c] = col[static_cast<std::size_t>(ALPHA_CONVERT[c])];
    }
  scores_std_alphabet_28(x, info.start_matrix, row_full, col_full, info.ungapped_lambda, out);
  return true;
}

}  // namespace orvan::search
