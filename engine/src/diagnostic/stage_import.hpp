// The results document's list of a sample's stages: whether each ran and whether its output
// was imported.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Stage;

// One entry per stage record of the sample, in run order: {"id", "execution_status",
// "result_status", "file_ids", "detection_count"}.
nlohmann::json stage_import_entries(const std::vector<Stage>& stages, const std::string& sample_id,
                                    const nlohmann::json& detections);

}  // namespace orvan::engine
