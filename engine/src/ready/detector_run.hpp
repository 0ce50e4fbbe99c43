// The resistance detectors of one sample, run as stages after its chain: refhits on the
// trimmed reads, contigscreen against each screening database, cardmatch on a private copy
// of its database, and mutscan when the species is one it knows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvan::engine {

struct PipelineOutputs;
struct ReadyPipeline;
struct Request;
struct Run;
struct Sample;
struct StageCommand;

// Throws base::Error with the first failure; the detectors after it are not run.
void run_arg_detection(const Request& request, Run& run, const Sample& sample,
                       const std::filesystem::path& sample_folder, const PipelineOutputs& outputs);

// The detectors' command lines for the sample in `sample_folder` (its tables below
// "04_arg_detection"): refhits over the trimmed reads, contigscreen over one screening set,
// cardmatch and mutscan over the annotated contigs (mutscan for one species key of its table).
StageCommand refhits_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                             const std::string& sample_id, std::uint64_t threads,
                             const std::vector<std::filesystem::path>& trimmed_reads);
StageCommand contigscreen_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                                  const std::string& sample_id, std::uint64_t threads, const std::string& database,
                                  const std::filesystem::path& contigs);
StageCommand cardmatch_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                               const std::string& sample_id, std::uint64_t threads,
                               const std::filesystem::path& contigs);
StageCommand mutscan_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                             const std::string& species_key, const std::filesystem::path& contigs);

// The folder of a database of the ready pipeline ("Base ORVAN non configurée : <key>" when
// the entry is missing).
std::filesystem::path database_directory(const ReadyPipeline& pipeline, const std::string& key);

}  // namespace orvan::engine
