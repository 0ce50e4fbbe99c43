// One sample of an "orvan_ready" request: its step folders, its child environment and its
// stages run one after another (reads: readlens_raw, readscrub, taxsorter, readlens_clean,
// reportfold, graphasm, molbench, asmqual, annotwell, mlst; an assembly: taxsorter and the
// last four), with "taxonomie.json" and the purity refusal between classification and
// assembly.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ready/child_environment.hpp"
#include "taxonomy/taxonomy_call.hpp"

namespace orvan::engine {

struct Request;
struct Run;
struct Sample;

// What the detectors and the marker finder work on.
struct PipelineOutputs {
  std::filesystem::path filtered_contigs;            // A/filtered/S_filtered.fasta
  std::filesystem::path annotated_contigs;           // T/annotwell/S.fna
  std::vector<std::filesystem::path> trimmed_reads;  // empty for an assembly
  std::optional<SpeciesCall> taxonomy;
};

// What every stage of a sample shares.
struct StageContext {
  bool skip_taxsorter = false;
  Run* run = nullptr;
  const Sample* sample = nullptr;
  std::optional<std::string> taxsorter_skip_reason;
  ChildEnvironment environment;
};

// Runs the sample's chain. Throws base::Error with the first failure: a missing ready
// pipeline or tool, a folder, the plan, a stage, the classifier's files, the purity
// refusal; everything written so far stays.
PipelineOutputs plan_pipeline(const Request& request, Run& run, const Sample& sample,
                              const std::filesystem::path& sample_folder,
                              const std::vector<std::filesystem::path>& input_files);

// Records "taxsorter" as skipped when the context says so (its reason required), else runs
// the stage through the stage runner with a copy of the context's environment.
void run_or_skip_stage(StageContext& context, const std::string& stage_name, const std::vector<std::string>& arguments,
                       const std::vector<std::filesystem::path>& expected_outputs,
                       const std::optional<std::filesystem::path>& stdout_file);

// The classifier's call from its report (reads), or from its per-sequence output when
// `from_contigs`; none when nothing is classified.
std::optional<SpeciesCall> taxonomy_from_classifier(const std::filesystem::path& report,
                                                    const std::filesystem::path& output, bool from_contigs);

}  // namespace orvan::engine
