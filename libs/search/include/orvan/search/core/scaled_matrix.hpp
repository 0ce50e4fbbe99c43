// From frequency ratios or target frequencies to real-valued and integer score matrices,
// with the rules for X, U, O, B, Z, J and *; the lambda of a real-valued matrix in given
// compositions; the score-probability tables of composition-based statistics.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orvan::search {

using RealMatrix = std::vector<std::vector<double>>;
using IntMatrix = std::vector<std::vector<std::int32_t>>;
// The 28-letter square the composition step fills for every subject it adjusts.
using Square28 = std::array<std::array<double, 28>, 28>;

struct ScoreMatrix;

// Score of an impossible pair; a frequency ratio of exactly 0 becomes it.
inline constexpr double kCompoMinScore = -32768.0;

// NCBIstdaa codes used here.
namespace aa {
inline constexpr std::size_t kB = 2, kC = 3, kD = 4, kE = 5, kI = 9, kL = 11, kN = 13, kQ = 15, kX = 21, kZ = 23,
                             kU = 24, kStop = 25, kO = 26, kJ = 27;
}

// Index of each NCBIstdaa code in the 20-letter order A R N D C Q E G H I L K M F P S T W Y V
// (-1 for non-standard codes).
extern const std::array<std::int8_t, 28> ALPHA_CONVERT;
// The 20 standard codes in code order.
extern const std::array<std::uint8_t, 20> TRUE_CHAR_POSITIONS;
// The 20 × 20 block of BLOSUM62 in the 20-letter order.
const RealMatrix& BLOS62();

struct ScoreProbs {
  std::vector<double> probs;  // index score − lowest
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
};

// Rounds to nearest (halves away from zero), clamps to 32 bits, not-a-number to 0.
std::int32_t round_score(double v);
// round_score of values[0 .. count) into out[0 .. count), several at a time.
void round_scores(const double* values, std::int32_t* out, std::size_t count);
IntMatrix round_score_matrix_f(const RealMatrix& m, std::size_t rows, std::size_t cols);
void freq_ratio_to_score(RealMatrix& m, std::size_t rows, std::size_t cols, double lambda);
void calc_freq_ratios(RealMatrix& m, std::size_t alphsize, std::span<const double> row_prob,
                      std::span<const double> col_prob);
IntMatrix int4_matrix_from_freq(const RealMatrix& ratios, std::size_t alphsize, double lambda);
void set_xuo_scores(RealMatrix& m, std::size_t alphsize, std::span<const double> row_prob,
                    std::span<const double> col_prob);
void set_pair_ambig_probs_to_sum(std::span<double> probs, std::size_t alphsize);
RealMatrix true_aa_to_std_target_freqs(const RealMatrix& freqs20, std::size_t alphsize);
IntMatrix scores_std_alphabet(std::span<const double> freqs400, std::size_t alphsize, const IntMatrix& start,
                              std::span<const double> row_prob, std::span<const double> col_prob, double lambda);
// scores_std_alphabet for the 28-letter alphabet, written into `out` (28 × 28, row-major) without
// a vector per row. `row_prob` and `col_prob` hold at least 28 entries.
void scores_std_alphabet_28(std::span<const double> freqs400, const IntMatrix& start, std::span<const double> row_prob,
                            std::span<const double> col_prob, double lambda, ScoreMatrix& out);
void scale_square_matrix(IntMatrix& out, std::size_t alphsize, const RealMatrix& ratios, const IntMatrix& start,
                         std::span<const double> row_prob, std::span<const double> col_prob, double lambda);
int scale_pssm(IntMatrix& out, std::size_t positions, std::size_t cols, const RealMatrix& ratios,
               const IntMatrix& start, std::span<const double> col_prob, double lambda);
std::pair<std::int32_t, std::int32_t> get_score_range(const IntMatrix& m, std::size_t rows);
std::optional<ScoreProbs> get_matrix_score_probs(const IntMatrix& start, std::size_t alphsize,
                                                 std::span<const double> col_prob, std::span<const double> row_prob);
std::optional<ScoreProbs> get_pssm_score_probs(const IntMatrix& start, std::size_t positions,
                                               std::span<const double> col_prob);
// λ of a score distribution, or −1; the last argument is not used.
double calc_lambda_nr(std::span<const double> probs, std::int32_t lowest, std::int32_t highest, double lambda);
// (iterations used, λ or −1).
std::pair<std::int32_t, double> calc_lambda_full_precision(const RealMatrix& scores, std::size_t alphsize,
                                                           std::span<const double> row_prob,
                                                           std::span<const double> col_prob, double lambda_tolerance,
                                                           double function_tolerance, std::int32_t max_iterations);
// λ of BLOSUM62 in two 20-letter compositions, at least 0.034.
double calc_lambda_for_pair(std::span<const double> row20, std::span<const double> col20);

}  // namespace orvan::search
