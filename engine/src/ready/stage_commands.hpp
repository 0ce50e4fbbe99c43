// The exact command line, expected outputs and standard-output destination of each stage
// of the ready-made chain. Every path is written in its display form; programs and
// database folders are looked up when the stage's line is built, so a missing entry stops
// the chain right there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::engine {

struct ReadyPipeline;
struct Request;
struct SpeciesCall;

struct StageCommand {
  std::string name;
  std::vector<std::string> arguments;  // program first
  std::vector<std::filesystem::path> expected_outputs;
  std::optional<std::filesystem::path> stdout_file;
};

// The folders of one sample: Q = 01_qc, A = 02_assembly, T = 03_annotation, TMP = tmp.
struct SamplePaths {
  std::string sample_id;
  std::filesystem::path folder;
  std::filesystem::path qc;
  std::filesystem::path assembly;
  std::filesystem::path annotation;
  std::filesystem::path tmp;

  SamplePaths(std::filesystem::path sample_folder, std::string id);

  std::vector<std::filesystem::path> trimmed_reads(bool pair) const;  // clean_R1 (and clean_R2)
  std::filesystem::path filtered_contigs() const;                     // A/filtered/S_filtered.fasta
  // T/S_annotation_input.fasta: the filtered contigs under the names the annotation stage takes
  // (contig_<n>), with T/contig_names.tsv beside it.
  std::filesystem::path annotation_contigs() const;
  std::filesystem::path taxsorter_report() const;   // Q/taxsorter/S_taxsorter.report
  std::filesystem::path taxsorter_output() const;   // Q/taxsorter/S_taxsorter.out
  std::filesystem::path annotated_contigs() const;  // T/annotwell/S.fna
};

// The display form of the tool's program, or "Outil absent : <key>".
std::string configured_tool_path(const ReadyPipeline& pipeline, const std::string& key);
// The display form of <folder>/unconfigured-<key>: a file that does not exist.
std::string unconfigured_tool_path(const std::filesystem::path& folder, const std::string& key);
// The display form of a database folder; "Base ORVAN non configurée : <key>" when absent.
std::string configured_database_path(const ReadyPipeline& pipeline, const std::string& key);

// The request's readscrub_min_length, else 30 for "orvan_ready" and 15 otherwise.
std::uint32_t effective_readscrub_min_length(const Request& request);

// One "<name>_readlens.zip" per read file in `folder`, named after the file without ".gz"
// and then ".fastq" or ".fq".
std::vector<std::filesystem::path> readlens_report_paths(const std::vector<std::filesystem::path>& reads,
                                                         const std::filesystem::path& folder);

StageCommand readlens_raw_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                                  const std::vector<std::filesystem::path>& inputs);
StageCommand readscrub_command(const Request& request, const SamplePaths& paths,
                               const std::vector<std::filesystem::path>& inputs);
StageCommand taxsorter_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                               const std::vector<std::filesystem::path>& inputs);
StageCommand readlens_clean_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                                    const std::vector<std::filesystem::path>& trimmed);
StageCommand reportfold_command(const ReadyPipeline& pipeline, const SamplePaths& paths, bool with_taxsorter);
StageCommand graphasm_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                              std::uint64_t memory_gib, const std::vector<std::filesystem::path>& trimmed);
StageCommand molbench_command(const ReadyPipeline& pipeline, const SamplePaths& paths,
                              const std::filesystem::path& contigs);
StageCommand asmqual_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads);
StageCommand annotwell_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                               const std::optional<SpeciesCall>& call);
StageCommand mlst_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads);

}  // namespace orvan::engine
