// The results document's list of a sample's stages (whether each ran and whether its output
// was imported) and its taxon objects.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace orvan::engine {

struct Stage;
struct TaxonShare;

// One entry per stage record of the sample, in run order: {"id", "execution_status",
// "result_status", "file_ids", "detection_count"}, and "skip_reason" for a stage left out.
nlohmann::json stage_import_entries(const std::vector<Stage>& stages, const std::string& sample_id,
                                    const nlohmann::json& detections);

// One taxon of an assembly's species list: {"clade_percent" (null when not finite), "name",
// "provenance": {"field": null, "file_id": "taxsorter-output-source", "line": null},
// "taxon_id"}.
nlohmann::json taxon_to_json(const TaxonShare& taxon);
nlohmann::json taxa_to_json(const std::vector<TaxonShare>& taxa);

}  // namespace orvan::engine
