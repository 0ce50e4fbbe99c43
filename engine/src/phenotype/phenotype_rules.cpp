/*
 * Turns a list of determinants into one prediction per drug by walking a fixed table of gene and
 * drug pairs. Each evaluation starts from a default result and returns at the first stage that
 * settles it: the taxon check, the colistin guard, then the first table row whose drug matches and
 * whose gene is in the list. The six-drug entry point passes no taxon, so each of its predictions
 * ends at the taxon check, whatever the determinants are.
 */
#include "phenotype/phenotype_rules.hpp"

#include <algorithm>

namespace orvan::engine {
namespace {

constexpr const char* kNoRule = "Aucune règle candidate applicable ; absence de déterminant ne prouve pas S";
constexpr const char* kOutOfDomain = "Taxon absent ou hors domaine du catalogue pilote";
constexpr const char* kMcr1Guard = "Garde du catalogue pilote : mcr-1 seul ne détermine pas un phénotype R";
constexpr const char* kCandidateR = "Règle candidate R3 du développement, non validée pour une décision clinique";
constexpr const char* kNotEstablished = "Condition de règle non établie : déterminant complet et fonctionnel requis";

constexpr std::string_view kColistin = "colistin";
constexpr std::string_view kMcr1 = "mcr-1";
constexpr std::string_view kMcr1Rule = "MP-RULE-007G";

constexpr std::array<PhenotypeRule, 3> kRules{{
    {"blaCTX-M-15", "cefotaxime", "MP-RULE-002"},
    {"tet(A)", "tetracycline", "MP-RULE-003A"},
    {"tet(B)", "tetracycline", "MP-RULE-003B"},
}};

}  // namespace

const std::array<PhenotypeRule, 3>& phenotype_rules() { return kRules; }

bool is_mcr1_determinant(const Determinant& determinant) { return determinant.gene == kMcr1; }

std::vector<std::string> collect_mcr1_determinants(const std::vector<Determinant>& determinants) {
  std::vector<std::string> ids;
  for (const Determinant& d : determinants)
    if (is_mcr1_determinant(d)) ids.push_back(d.evidence_id);
  return ids;
}

Prediction evaluate_phenotype_rules(const std::optional<std::string>& taxon, std::string_view drug,
                                    const std::vector<Determinant>& determinants) {
  Prediction p;
  p.drug = std::string(drug);
  p.category = "UN";
  p.mode = "research_only";
  p.rule_version = std::string(kPhenotypeRuleVersion);
  p.confidence = "UN";
  // Remains the reason when no table row matches; rule_id and evidence_ids then stay as Prediction
  // creates them.
  p.reason = kNoRule;

  if (!taxon || *taxon != kPhenotypeTaxon) {
    p.reason = kOutOfDomain;
    return p;
  }
  // Must come before the table, which has no colistin row: without this return, mcr-1 would end
  // with kNoRule and no evidence.
  if (drug == kColistin && std::any_of(determinants.begin(), determinants.end(), is_mcr1_determinant)) {
    p.rule_id = std::string(kMcr1Rule);
    p.reason = kMcr1Guard;
    p.evidence_ids = collect_mcr1_determinants(determinants);
    return p;
  }
  // Rules of a drug are tried in table order; each takes the first determinant of its gene.
  for (const PhenotypeRule& rule : kRules) {
    if (rule.drug != drug) continue;
    auto found = std::find_if(determinants.begin(), determinants.end(),
                              [&](const Determinant& d) { return d.gene == rule.gene; });
    if (found == determinants.end()) continue;
    p.rule_id = std::string(rule.rule_id);
    p.evidence_ids = {found->evidence_id};
    // Both flags must equal true for category R; otherwise UN stays, but the rule and its evidence
    // are still recorded.
    if (found->complete == true && found->functional == true) {
      p.category = "R";
      p.confidence = "P2";
      p.reason = kCandidateR;
    } else {
      p.reason = kNotEstablished;
    }
    // Ends the search even when the condition was not met: with an incomplete tet(A) and a
    // complete tet(B), tetracycline stays UN under MP-RULE-003A.
    return p;
  }
  return p;
}

std::array<Prediction, 6> apply_phenotype_rules(const std::array<std::string_view, 6>& drugs,
                                                const std::vector<Determinant>& determinants) {
  std::array<Prediction, 6> out;
  for (std::size_t i = 0; i < drugs.size(); ++i) out[i] = evaluate_phenotype_rules(std::nullopt, drugs[i], determinants);
  return out;
}

}  // namespace orvan::engine
