// The stages of each sample of a run, by the request's profile: input copies proven
// unchanged, read trimming, assembly, the marker finder, finalisation, "resultats.json".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::engine {

struct Request;
struct Run;
struct PlannedStage;

// The stages every sample will go through, in request order.
std::vector<PlannedStage> list_planned_stages(const Request& request);

// Processes the samples one after another; the first error ends the call (base::Error).
void run_sample_pipelines(const Request& request, Run& run);

// Runs the marker finder on the contigs and returns the path of its table.
std::filesystem::path run_marker_stage(const Request& request, Run& run, const std::string& sample_id,
                                       const std::filesystem::path& sample_folder,
                                       const std::filesystem::path& contigs, const std::optional<std::string>& organism);

}  // namespace orvan::engine
