/*
 * Builds the stage and taxon parts of the results document as JSON values. Stage names decide
 * which outputs count as imported, and only the marker stage carries a detection count. Taxon
 * lists are made by converting each share in the order given.
 */
#include "diagnostic/stage_import.hpp"

#include <cmath>
#include <orvan/base/json.hpp>

#include "records/run.hpp"
#include "taxonomy/taxonomy_call.hpp"

namespace orvan::engine {

nlohmann::json stage_import_entries(const std::vector<Stage>& stages, const std::string& sample_id,
                                    const nlohmann::json& detections) {
  nlohmann::json entries = nlohmann::json::array();
  for (const Stage& stage : stages) {
    // The list holds the stages of the whole run, so those of other samples are passed over.
    if (stage.sample_id != sample_id) continue;
    const bool marker = stage.name == "markerhuntplus";
    const bool trimmer = stage.name == "readscrub";
    nlohmann::json entry;
    entry["id"] = stage.name;
    // Only "skipped" is renamed, to "not_run"; any other status is passed on as recorded.
    entry["execution_status"] = stage.status == "skipped" ? std::string("not_run") : stage.status;
    entry["result_status"] = marker || trimmer ? "parsed" : "not_imported";
    // Explicit arrays make a stage without imported files show [] and not null.
    entry["file_ids"] = marker    ? nlohmann::json::array({"amr-source"})
                        : trimmer ? nlohmann::json::array({"readscrub-source"})
                                  : nlohmann::json::array();
    // Null means that the stage does not count detections, which differs from a marker stage that
    // found 0.
    entry["detection_count"] = marker ? nlohmann::json(detections.size()) : nlohmann::json(nullptr);
    // Why a stage did not run (a species the mutation finder does not hold, a classification
    // left out for memory) stays with the stage, not only in its log.
    if (stage.status == "skipped" && stage.error) entry["skip_reason"] = *stage.error;
    entries.push_back(std::move(entry));
  }
  return entries;
}

nlohmann::json taxon_to_json(const TaxonShare& taxon) {
  // JSON has no notation for infinity or not-a-number, so such a share is set to null here.
  return {{"clade_percent", std::isfinite(taxon.percent) ? nlohmann::json(taxon.percent) : nlohmann::json(nullptr)},
          {"name", taxon.name},
          {"provenance", {{"field", nullptr}, {"file_id", "taxsorter-output-source"}, {"line", nullptr}}},
          {"taxon_id", taxon.taxon_id}};
}

nlohmann::json taxa_to_json(const std::vector<TaxonShare>& taxa) {
  // Starting from an array makes an empty species list come out as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (const TaxonShare& taxon : taxa) list.push_back(taxon_to_json(taxon));
  return list;
}

}  // namespace orvan::engine
