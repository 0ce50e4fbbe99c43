// The resistance detectors of one sample, run as stages after its chain: refhits on the
// trimmed reads, contigscreen against each screening database, cardmatch on a private copy
// of its database, and mutscan when the species is one it knows.
#pragma once

#include <filesystem>
#include <string>

namespace orvan::engine {

struct PipelineOutputs;
struct ReadyPipeline;
struct Request;
struct Run;
struct Sample;

// Throws base::Error with the first failure; the detectors after it are not run.
void run_arg_detection(const Request& request, Run& run, const Sample& sample, const std::filesystem::path& sample_folder,
                       const PipelineOutputs& outputs);

// The folder of a database of the ready pipeline ("Base ORVAN non configurée : <key>" when
// the entry is missing).
std::filesystem::path database_directory(const ReadyPipeline& pipeline, const std::string& key);

}  // namespace orvan::engine
