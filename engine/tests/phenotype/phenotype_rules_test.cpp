/*
 * Feeds a taxon, a drug and a list of determinants to evaluate_phenotype_rules and compares the
 * fields of the Prediction with the expected ones. Each table row holds one input and its outcome,
 * and the shared reason texts tell which path the row must take: taxon out of domain, no rule,
 * unmet condition, guard or match. A second test runs a panel of drugs without a taxon and checks
 * which determinants are gathered as mcr-1.
 */
#include "phenotype/phenotype_rules.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

namespace orvan::engine {
namespace {

// The taxon must match this spelling exactly: the rows with a lower-case initial or a trailing
// blank expect the out-of-domain reason.
const std::optional<std::string> kEcoli = "Escherichia coli";

// A flag left out is nullopt, not known, which differs from false; the table expects either to
// leave the condition unmet.
Determinant det(const std::string& gene, const std::string& id, std::optional<bool> complete = std::nullopt,
                std::optional<bool> functional = std::nullopt) {
  return {gene, id, complete, functional};
}

struct RuleCase {
  const char* label;
  std::optional<std::string> taxon;
  const char* drug;
  std::vector<Determinant> determinants;
  const char* category;
  const char* confidence;
  // Set when a rule was reached, even if the category stays UN; in the table, nullopt goes with an
  // empty evidence list.
  std::optional<std::string> rule_id;
  std::vector<std::string> evidence;
  const char* reason;
};

constexpr const char* kNoRule = "Aucune règle candidate applicable ; absence de déterminant ne prouve pas S";
constexpr const char* kTaxon = "Taxon absent ou hors domaine du catalogue pilote";
constexpr const char* kGuard = "Garde du catalogue pilote : mcr-1 seul ne détermine pas un phénotype R";
constexpr const char* kR = "Règle candidate R3 du développement, non validée pour une décision clinique";
constexpr const char* kUnset = "Condition de règle non établie : déterminant complet et fonctionnel requis";

TEST(PhenotypeRules, Table) {
  // Evidence differs by rule: with d1 and d2 both complete and functional, blaCTX-M-15 cites only
  // d1, the first, while the colistin guard cites both m1 and m2. With tet(B) listed ahead of
  // tet(A), the row still expects MP-RULE-003A and evidence a, so list order does not decide
  // between them.
  const RuleCase cases[] = {
      {"no taxon", std::nullopt, "cefotaxime", {det("blaCTX-M-15", "d1", true, true)}, "UN", "UN", std::nullopt, {}, kTaxon},
      {"other taxon", "Klebsiella pneumoniae", "cefotaxime", {det("blaCTX-M-15", "d1", true, true)}, "UN", "UN",
       std::nullopt, {}, kTaxon},
      {"lower-case taxon", "escherichia coli", "tetracycline", {det("tet(A)", "a")}, "UN", "UN", std::nullopt, {}, kTaxon},
      {"trailing blank", "Escherichia coli ", "tetracycline", {det("tet(A)", "a")}, "UN", "UN", std::nullopt, {}, kTaxon},
      {"flags absent", kEcoli, "cefotaxime", {det("blaCTX-M-15", "d1")}, "UN", "UN", "MP-RULE-002", {"d1"}, kUnset},
      {"one flag false", kEcoli, "cefotaxime", {det("blaCTX-M-15", "d1", true, false)}, "UN", "UN", "MP-RULE-002",
       {"d1"}, kUnset},
      {"complete and functional", kEcoli, "cefotaxime",
       {det("x", "x"), det("blaCTX-M-15", "d1", true, true), det("blaCTX-M-15", "d2", true, true)}, "R", "P2",
       "MP-RULE-002", {"d1"}, kR},
      {"tet(A) before tet(B)", kEcoli, "tetracycline", {det("tet(B)", "b"), det("tet(A)", "a")}, "UN", "UN",
       "MP-RULE-003A", {"a"}, kUnset},
      {"tet(B) alone", kEcoli, "tetracycline", {det("tet(B)", "b")}, "UN", "UN", "MP-RULE-003B", {"b"}, kUnset},
      {"tet(a) lower case", kEcoli, "tetracycline", {det("tet(a)", "a")}, "UN", "UN", std::nullopt, {}, kNoRule},
      {"colistin guard", kEcoli, "colistin",
       {det("mcr-1", "m1", true, true), det("tet(A)", "t"), det("mcr-1", "m2")}, "UN", "UN", "MP-RULE-007G",
       {"m1", "m2"}, kGuard},
      {"mcr-1.1 is not mcr-1", kEcoli, "colistin", {det("mcr-1.1", "m")}, "UN", "UN", std::nullopt, {}, kNoRule},
      // The guard is colistin's alone: beside mcr-1 another drug's gene still decides that drug.
      {"mcr-1 beside blaCTX-M-15, cefotaxime", kEcoli, "cefotaxime",
       {det("mcr-1", "m1", true, true), det("blaCTX-M-15", "d1", true, true)}, "R", "P2", "MP-RULE-002", {"d1"}, kR},
      {"mcr-1 beside tet(A), tetracycline", kEcoli, "tetracycline", {det("mcr-1", "m1"), det("tet(A)", "a")}, "UN",
       "UN", "MP-RULE-003A", {"a"}, kUnset},
      {"mcr-1 alone, gentamicin", kEcoli, "gentamicin", {det("mcr-1", "m1", true, true)}, "UN", "UN", std::nullopt,
       {}, kNoRule},
      {"blaCTX-M-15 without mcr-1, colistin", kEcoli, "colistin", {det("blaCTX-M-15", "d1", true, true)}, "UN",
       "UN", std::nullopt, {}, kNoRule},
      {"ampicillin", kEcoli, "ampicillin", {det("blaCTX-M-15", "d1", true, true)}, "UN", "UN", std::nullopt, {}, kNoRule},
      {"empty list", kEcoli, "gentamicin", {}, "UN", "UN", std::nullopt, {}, kNoRule},
  };
  // The rows share these assertions, so the label is what tells a failing row apart.
  for (const auto& c : cases) {
    Prediction p = evaluate_phenotype_rules(c.taxon, c.drug, c.determinants);
    EXPECT_EQ(p.drug, c.drug) << c.label;
    EXPECT_EQ(p.category, c.category) << c.label;
    EXPECT_EQ(p.confidence, c.confidence) << c.label;
    EXPECT_EQ(p.rule_id, c.rule_id) << c.label;
    EXPECT_EQ(p.evidence_ids, c.evidence) << c.label;
    EXPECT_EQ(p.reason, c.reason) << c.label;
    // The mode and version are expected even where no rule applied.
    EXPECT_EQ(p.mode, "research_only") << c.label;
    EXPECT_EQ(p.rule_version, "pilot-adapter-0.1.0") << c.label;
  }
}

TEST(PhenotypeRules, PanelWithoutTaxonIsAlwaysOutOfDomain) {
  const std::array<std::string_view, 6> drugs = {"ampicillin", "cefotaxime", "tetracycline",
                                                 "ciprofloxacin", "colistin", "gentamicin"};
  // With Escherichia coli as the taxon, d1 would give R for cefotaxime; without one, each drug
  // must get the taxon reason, at the same index as in the panel.
  auto predictions = apply_phenotype_rules(drugs, {det("blaCTX-M-15", "d1", true, true), det("mcr-1", "m")});
  for (std::size_t i = 0; i < drugs.size(); ++i) {
    EXPECT_EQ(predictions[i].drug, drugs[i]);
    EXPECT_EQ(predictions[i].reason, kTaxon);
    EXPECT_FALSE(predictions[i].rule_id);
    EXPECT_TRUE(predictions[i].evidence_ids.empty());
  }
  // The gene is compared whole: mcr-10 begins with mcr-1, yet b is left out, and the ids keep
  // their list order.
  EXPECT_EQ(collect_mcr1_determinants({det("mcr-1", "a"), det("mcr-10", "b"), det("mcr-1", "c")}),
            (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace orvan::engine
