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
struct Sample;
struct StageCommand;

// The stages every sample will go through, in request order.
std::vector<PlannedStage> list_planned_stages(const Request& request);

// Processes the samples one after another; the first error ends the call (base::Error).
void run_sample_pipelines(const Request& request, Run& run);

// Where the run copies input `index` of `sample` (read from `source`) in its folder.
std::filesystem::path input_copy_path(const std::filesystem::path& sample_folder, const Sample& sample,
                                      std::size_t index, const std::filesystem::path& source);

// The command lines of the other profiles' trimmer (over the input copies) and assembler (over
// the trimmed reads), and of the marker finder on the contigs.
StageCommand own_readscrub_command(const Request& request, const std::filesystem::path& sample_folder,
                                   const std::string& sample_id, const std::vector<std::filesystem::path>& inputs);
StageCommand own_graphasm_command(const Request& request, const std::filesystem::path& sample_folder,
                                  const std::vector<std::filesystem::path>& trimmed);
StageCommand marker_stage_command(const Request& request, const std::string& sample_id,
                                  const std::filesystem::path& sample_folder, const std::filesystem::path& contigs,
                                  const std::optional<std::string>& organism);

// Runs the marker finder on the contigs and returns the path of its table.
std::filesystem::path run_marker_stage(const Request& request, Run& run, const std::string& sample_id,
                                       const std::filesystem::path& sample_folder, const std::filesystem::path& contigs,
                                       const std::optional<std::string>& organism);

}  // namespace orvan::engine
