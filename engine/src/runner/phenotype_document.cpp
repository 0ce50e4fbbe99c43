/*
 * Builds one sample's prediction document from its detections and writes it through
 * write_json_atomic. The detections become determinants, the phenotype rules turn these into
 * predictions for the fixed drug list, and the request contributes only the expected species.
 */
#include "runner/phenotype_document.hpp"

#include <array>
#include <orvan/base/json.hpp>
#include <string_view>

#include "diagnostic/determinants.hpp"
#include "phenotype/phenotype_rules.hpp"
#include "records/request.hpp"
#include "runner/json_documents.hpp"

namespace orvan::engine {

void write_phenotype_document(const Request& request, const std::filesystem::path& sample_folder,
                              const nlohmann::json& detections) {
  static constexpr std::array<std::string_view, 6> kDrugs = {"ampicillin",    "cefotaxime", "tetracycline",
                                                             "ciprofloxacin", "colistin",   "gentamicin"};
  nlohmann::json document;
  document["catalogue_version"] = "pilot-adapter-0.1.0";
  // The key is present even without an expected species, as null.
  document["expected_species_metadata"] =
      request.expected_species ? nlohmann::json(*request.expected_species) : nlohmann::json(nullptr);
  document["mode"] = "research_only";
  auto predictions = apply_phenotype_rules(kDrugs, determinants_from_detections(detections));
  document["predictions"] = predictions_to_value(std::vector<Prediction>(predictions.begin(), predictions.end()));
  document["species_status"] = "not_identified_by_this_profile";
  // An existing document is refused, so a second call for the same sample folder throws.
  write_json_atomic(sample_folder / "phenotype.research.json", document);
}

}  // namespace orvan::engine
