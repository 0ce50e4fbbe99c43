#include "runner/pending_services.hpp"

#include <nlohmann/json.hpp>

#include "orvan/base/error.hpp"

namespace orvan::engine {

nlohmann::json apply_phenotype_rules(const std::vector<std::string>& drugs, const std::vector<Determinant>&) {
  nlohmann::json predictions = nlohmann::json::array();
  for (const std::string& drug : drugs) {
    predictions.push_back({{"drug", drug},
                           {"category", "UN"},
                           {"mode", "research_only"},
                           {"rule_id", nullptr},
                           {"rule_version", "pilot-adapter-0.1.0"},
                           {"confidence", "UN"},
                           {"evidence_ids", nlohmann::json::array()},
                           {"reason", "Taxon absent ou hors domaine du catalogue pilote"}});
  }
  return predictions;
}

void missing_capability(const std::string& what) {
  throw base::Error("Fonction non disponible dans ce moteur : " + what);
}

}  // namespace orvan::engine
