// The protein aligner's scoring scheme: the built-in matrix with its Karlin-Altschul parameters,
// finite-size corrected e-values and bit scores, the ungapped lambda solver and number text.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::protscan {

inline constexpr int kMatrixLetters = 26;  // "ARNDCQEGHILKMFPSTWYVBJZX*_"

struct GapParameters {
  double lambda, k, h, alpha, beta, alpha_v, sigma;
  std::int32_t gap_open, gap_extend;
};

struct StandardMatrix {
  std::string name;
  std::vector<GapParameters> parameters;  // the first row holds the ungapped values
  std::array<std::int8_t, kMatrixLetters * kMatrixLetters> scores;
  std::int32_t default_gap_open, default_gap_extend;

  const GapParameters* find_params(std::int32_t gap_open, std::int32_t gap_extend) const;
};

class ScoreMatrixError : public base::Error {
 public:
  explicit ScoreMatrixError(std::string message) : base::Error(std::move(message)) {}
  std::string debug() const;
};

// The built-in matrix for a name (empty: BLOSUM62; case-insensitive); ScoreMatrixError otherwise.
const StandardMatrix& get_matrix(const std::string& name);

struct AlignmentEvaluer {
  double lambda = 0, k = 0, a_i = 0, b_i = 0, a_j = 0, b_j = 0, alpha_i = 0, beta_i = 0, alpha_j = 0, beta_j = 0,
         sigma = 0, tau = 0, vi_threshold = 0, vj_threshold = 0, c_threshold = 0;
  bool initialized = false;

  const AlignmentEvaluer& parameters() const;
  // Finite-size corrected search area; both lengths must be positive (j: query, i: subject).
  double area(double score, double len_j, double len_i) const;
  double log_area(double score, double len_j, double len_i) const;
  double evalue(double score, double len_j, double len_i) const;
  std::pair<double, double> calc(double score, double len_j, double len_i) const;
  double bit_score(double score) const;
  double bit_score_corrected(double score, double len_j, double len_i) const;
};

class ScoreMatrix {
 public:
  using Row = std::array<std::int32_t, 32>;

  static ScoreMatrix create(const std::string& name, std::int32_t gap_open, std::int32_t gap_extend,
                            std::int32_t setting_a, std::int32_t stop_match_score, std::uint64_t db_letters,
                            std::int32_t setting_b);
  static ScoreMatrix default_blosum62();

  const std::string& name() const { return name_; }
  const AlignmentEvaluer& evaluer() const { return evaluer_; }
  const StandardMatrix& standard() const { return *standard_; }
  std::uint64_t db_letters() const { return db_letters_; }
  void set_db_letters(std::uint64_t n) { db_letters_ = n; }
  double lambda() const { return lambda_; }
  double k() const { return k_; }
  double ln_k() const { return ln_k_; }
  double h() const { return h_; }
  std::int32_t gap_open() const { return gap_open_; }
  std::int32_t gap_extend() const { return gap_extend_; }
  std::int32_t stop_match_score() const { return stop_match_; }

  const Row& row(std::uint8_t letter) const { return scores_[letter & 31]; }
  std::int8_t score8(std::uint8_t a, std::uint8_t b) const { return scores8_[a & 31][b & 31]; }
  double avg_id_score() const;
  double evalue(std::int32_t score, std::uint32_t query_len, std::uint32_t subject_len) const;
  double bitscore_corrected(std::int32_t score, std::uint32_t query_len, std::uint32_t subject_len) const;
  // The plain bit score from the stored lambda and ln K.
  double bitscore(std::int32_t score) const;

 private:
  std::string name_;
  AlignmentEvaluer evaluer_;
  const StandardMatrix* standard_ = nullptr;
  std::uint64_t db_letters_ = 0;
  double lambda_ = 0, k_ = 0, h_ = 0, alpha_ = 0, beta_ = 0, alpha_v_ = 0, sigma_ = 0;
  std::int32_t gap_open_ = 0, gap_extend_ = 0;
  double ln_k_ = 0;
  std::array<Row, 32> scores_{};
  std::array<std::array<std::int8_t, 32>, 32> scores8_{};
  std::int32_t stop_match_ = 1;
};

std::optional<double> calculate_lambda(std::span<const std::int32_t> matrix, std::size_t n,
                                       std::span<const double> freqs, int max_iter, double tolerance);
std::optional<double> lambda_for_blosum62(std::span<const std::int8_t> table);

// Real numbers as the text outputs print them: fixed form with three significant digits in
// [1e-4, 1e6), two-decimal exponent form otherwise, "0.0" for zero.
std::string format_g_lsearch(double x);

struct Statistics {
  std::array<std::uint64_t, 61> counters{};
  void reset() { counters.fill(0); }
};

}  // namespace orvan::protscan
