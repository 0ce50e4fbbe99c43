// Composition-based statistics: adapting a protein scoring matrix to the amino-acid
// compositions of a query/subject pair, either by rescaling the old matrix's lambda or by
// computing new target frequencies.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/core/scaled_matrix.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

// BLOSUM62 joint probabilities (target frequencies) in the 20-letter order, and their row
// sums.
const RealMatrix& BLOSUM62_JOINT_PROBS();
const std::array<double, 20>& BLOSUM62_BG();

struct AminoAcidComposition {
  std::array<double, 28> prob{};
  std::int32_t num_true_amino_acids = 0;
};

struct MatrixInfo {
  std::string matrix_name;
  IntMatrix start_matrix;      // rows + 1 rows; the last is a sentinel
  RealMatrix start_freq_ratios;
  std::size_t rows = 0;
  std::size_t cols = 0;
  double ungapped_lambda = 0.0;
  bool position_based = false;

  static MatrixInfo create(std::size_t rows, std::size_t cols, bool position_based);
};

struct CompositionWorkspace {
  RealMatrix joint_probs = RealMatrix(20, std::vector<double>(20, 0.0));
  RealMatrix target_freqs = RealMatrix(20, std::vector<double>(20, 0.0));
  std::vector<double> row_background = std::vector<double>(20, 0.0);
  std::vector<double> col_background = std::vector<double>(20, 0.0);

  static CompositionWorkspace create() { return {}; }
  // Joint probabilities p_i·p_j·exp(λ·score) of a matrix under a 28-entry background.
  void init_from_blosum62(std::span<const double> background28, const ScoreMatrix& matrix, double lambda);
};

enum class EMatrixAdjustRule : std::int32_t {
  DontAdjustMatrix = -1,
  CompoScaleOldMatrix = 0,
  UnconstrainedRelEntropy = 1,
  RelEntropyOldMatrixNewContext = 2,
  RelEntropyOldMatrixOldContext = 3,
  UserSpecifiedRelEntropy = 4,
};
std::string_view rule_name(EMatrixAdjustRule rule);

struct CompoHeapRecord {
  double best_evalue = 0.0;
  std::int32_t best_score = 0;
  std::int32_t subject_index = 0;
  std::int64_t reserved = 0;
};
static_assert(sizeof(CompoHeapRecord) == 24);

struct CompoHeap {
  std::vector<CompoHeapRecord> records;
  std::int32_t heap_threshold = 0;
  double ecutoff = 0.0;
  double worst_evalue = 0.0;
  std::int32_t num_records = 0;

  static CompoHeap create(std::int32_t threshold, double ecutoff);
};

struct RedoAlignState {
  std::vector<CompoHeap> heaps;
  std::vector<CompositionWorkspace> workspaces;
  std::int32_t num_queries = 0;
  std::int32_t num_workers = 0;

  // Status 1 (no state) without queries or workers.
  static std::optional<RedoAlignState> create(std::int32_t num_queries, std::int32_t num_workers,
                                              std::int32_t threshold, double ecutoff);
};

struct RedoAlignParams {
  std::string matrix_name;
  double ecutoff = 0.0;
  std::int32_t mode = 0;
  std::int32_t heap_threshold = 0;
  std::int32_t num_queries = 0;
  std::int32_t num_workers = 0;
  bool position_based = false;
};

struct RedoAlignResult {
  std::int32_t status = 0;  // 0 with a state: success
  std::optional<RedoAlignState> state;
};
RedoAlignResult redo_alignment_core(const RedoAlignParams& params);

void read_aa_composition(AminoAcidComposition& comp, std::span<const std::uint8_t> residues, std::size_t alphsize);
std::array<double, 20> gather_letter_probs(std::span<const double> probs28);
std::vector<double> unpack_letter_probs(std::span<const double> probs20, std::size_t length);
double get_relative_entropy(std::span<const double> a20, std::span<const double> b20);
EMatrixAdjustRule test_to_apply_re_adjustment_conditional(std::int32_t length1, std::int32_t length2,
                                                          std::span<const double> probs1,
                                                          std::span<const double> probs2,
                                                          std::span<const double> background);
EMatrixAdjustRule choose_matrix_adjust_rule(std::uint8_t mode, std::int32_t length1, std::int32_t length2,
                                            std::span<const double> probs1, std::span<const double> probs2,
                                            std::span<const double> background);
void apply_pseudocounts(std::span<double> probs, std::int32_t observations, std::span<const double> background,
                        std::int32_t pseudocounts);

// λ of a score distribution (probabilities, lowest, highest, ungapped λ) or −1.
using LambdaCallback = std::function<double(std::span<const double>, std::int32_t, std::int32_t, double)>;

struct CompoScaleResult {
  std::int32_t status = 1;
  double lambda_ratio = 0.0;  // meaningful with status 0
};
CompoScaleResult composition_based_stats(IntMatrix& matrix, const MatrixInfo& info, std::span<const double> query28,
                                         std::span<const double> subject28, const LambdaCallback& calc_lambda,
                                         bool pvalue_adjust);

// The adjusted alphsize × alphsize matrix, or nothing (status 1) when the optimisation
// does not converge.
std::optional<IntMatrix> lsearch_composition_matrix_adj(std::size_t alphsize, EMatrixAdjustRule rule,
                                                        std::int32_t length1, std::int32_t length2,
                                                        std::span<const double> row28, std::span<const double> col28,
                                                        std::int32_t pseudocounts, double specified_re,
                                                        CompositionWorkspace& ws, const MatrixInfo& info);
// The same for the 28-letter alphabet, written into `out` (28 × 28) without a vector per row:
// false, `out` untouched, when the optimisation does not converge.
bool lsearch_composition_matrix_adj_28(EMatrixAdjustRule rule, std::int32_t length1, std::int32_t length2,
                                       std::span<const double> row28, std::span<const double> col28,
                                       std::int32_t pseudocounts, double specified_re, CompositionWorkspace& ws,
                                       const MatrixInfo& info, ScoreMatrix& out);

}  // namespace orvan::search
