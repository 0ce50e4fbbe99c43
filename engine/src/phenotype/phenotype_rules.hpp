// Research-only phenotype predictions from detected determinants: a small pilot catalogue
// of rules that never claims more than a candidate.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic/determinants.hpp"
#include "records/prediction.hpp"

namespace orvan::engine {

inline constexpr std::string_view kPhenotypeRuleVersion = "pilot-adapter-0.1.0";
inline constexpr std::string_view kPhenotypeTaxon = "Escherichia coli";

struct PhenotypeRule {
  std::string_view gene;
  std::string_view drug;
  std::string_view rule_id;
};

// The rule table in its order; the colistin guard ("MP-RULE-007G", mcr-1) stands apart.
const std::array<PhenotypeRule, 3>& phenotype_rules();

// One prediction for one drug. The rules apply only when the taxon is exactly
// "Escherichia coli"; every text comparison is exact.
Prediction evaluate_phenotype_rules(const std::optional<std::string>& taxon, std::string_view drug,
                                    const std::vector<Determinant>& determinants);

// The six predictions, the n-th for the n-th drug, evaluated without a taxon (the research
// profile does not identify the species).
std::array<Prediction, 6> apply_phenotype_rules(const std::array<std::string_view, 6>& drugs,
                                                const std::vector<Determinant>& determinants);

// The evidence ids of every mcr-1 determinant, in list order.
std::vector<std::string> collect_mcr1_determinants(const std::vector<Determinant>& determinants);
bool is_mcr1_determinant(const Determinant& determinant);

}  // namespace orvan::engine
