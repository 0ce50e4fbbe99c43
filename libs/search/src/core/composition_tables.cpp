// The BLOSUM62 joint probabilities in the 20-letter order A R N D C Q E G H I L K M F P S T W Y V.
//
// Row and column A and the diagonal entries A–A, R–R, G–G, L–L and V–V are the published
// target frequencies at full precision; the row sums are the published background. The
// remaining entries are fitted: they start from p_i·p_j·2^(s_ij/2) (the half-bit BLOSUM62
// scores s_ij under that background) and are scaled symmetrically until every row sums to its
// background probability, so that the table stays symmetric, sums to 1, and rounds back to
// BLOSUM62 (2·log2 of each frequency ratio rounds to the matrix score).
#include <array>
#include <cmath>

#include "orvan/search/core/composition.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

constexpr std::array<double, 20> kBg = {
    0.07421620506799341,  0.05161448614128464,  0.044645808512757915, 0.05362600083855441,
    0.02468745716794485,  0.03425965059141602,  0.0543119256845875,   0.074146941452645,
    0.026212984805266227, 0.06791736761895376,  0.09890786849715096,  0.05815568230307968,
    0.02499019757964311,  0.04741845974228475,  0.038538003320306206, 0.05722902947649442,
    0.05089136455028703,  0.013029956129972148, 0.03228151231375858,  0.07291909820561925};

constexpr std::array<double, 20> kRowA = {
    0.021497573378347484,   0.0023470224274721213, 0.001949323525887618,  0.002167484485306686,
    0.0015903351423026848,  0.0019242657898716525, 0.002987905929279964,  0.005815852638805103,
    0.0011076584657559144,  0.003188064474633458,  0.004418624546847155,  0.0033466571942021082,
    0.0013412107617355408,  0.0016360627863999076, 0.0021568959784943114, 0.00625249874198154,
    0.0037180506975672363,  0.0004028167910893669, 0.0012999956675626666, 0.005067905644450891};

// Published diagonal entries (20-letter index, value).
constexpr std::pair<int, double> kDiagonal[] = {
    {1, 0.01775746511838632}, {7, 0.0378043464534133}, {10, 0.037141460156350926}, {19, 0.01963191514053764}};

RealMatrix fit_joint_probs() {
  const PackedTable& packed = blosum62_packed();
  RealMatrix q(20, std::vector<double>(20));
  std::array<std::array<bool, 20>, 20> fixed{};
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j) q[i][j] = kBg[i] * kBg[j] * std::exp2(packed[static_cast<std::size_t>(i) * kPackedLetters + j] / 2.0);
  for (int j = 0; j < 20; ++j) {
    q[0][j] = q[j][0] = kRowA[j];
    fixed[0][j] = fixed[j][0] = true;
  }
  for (auto [i, v] : kDiagonal) {
    q[i][i] = v;
    fixed[i][i] = true;
  }
  // Symmetric scaling of the free entries towards the background row sums.
  std::array<double, 20> scale{};
  for (int iter = 0; iter < 20000; ++iter) {
    double worst = 0.0;
    for (int i = 1; i < 20; ++i) {
      double fixed_sum = 0.0, free_sum = 0.0;
      for (int j = 0; j < 20; ++j) (fixed[i][j] ? fixed_sum : free_sum) += q[i][j];
      scale[i] = std::sqrt((kBg[i] - fixed_sum) / free_sum);
      worst = std::max(worst, std::fabs(fixed_sum + free_sum - kBg[i]) / kBg[i]);
    }
    if (worst < 1e-16) break;
    for (int i = 1; i < 20; ++i)
      for (int j = 1; j < 20; ++j)
        if (!fixed[i][j]) q[i][j] *= scale[i] * scale[j];
  }
  return q;
}

}  // namespace

const RealMatrix& BLOSUM62_JOINT_PROBS() {
  static const RealMatrix q = fit_joint_probs();
  return q;
}

const std::array<double, 20>& BLOSUM62_BG() { return kBg; }

}  // namespace orvan::search
