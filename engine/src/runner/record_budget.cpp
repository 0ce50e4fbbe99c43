#include "runner/record_budget.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "ready/detector_catalogue.hpp"
#include "ready/detector_run.hpp"
#include "ready/stage_commands.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/display_path.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/sample_pipeline.hpp"
#include "runner/stage_runner.hpp"
#include "runner/stage_supervisor.hpp"
#include "taxonomy/species_aliases.hpp"
#include "taxonomy/taxonomy_call.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

// What a stage's record names, beside its two logs, when no command line can be built for it
// before the run (a stage the plan names without a builder here, or one whose builder stops on
// this request's configuration): the most of every kind that a stage names.
struct Shape {
  unsigned sample_paths;     // paths in the sample's folder (inputs copied there, outputs)
  unsigned per_input;        // as many more per input file of the sample
  unsigned installed_paths;  // programs and database folders of the installation
  unsigned either_paths;     // a companion program, or a name in the sample's folder without it
  unsigned words;            // the other arguments...
  unsigned word_bytes;       // ... and their bytes
  unsigned sample_id_words;  // arguments made of the sample's identifier and a few more bytes
};
constexpr Shape kAnyStage = {10, 3, 4, 4, 25, 255, 2};

// Values a command line takes at run time, at their longest: threads with three digits, memory
// with four, the taxonomy's genus and species with the 64 bytes each that they are allowed.
constexpr std::uint64_t kLongestThreads = 999;
constexpr std::uint64_t kLongestMemoryGib = 9999;
constexpr std::size_t kLongestTaxonName = 64;

std::string longest_key(std::span<const SpeciesAlias> table) {
  std::string longest;
  for (const auto& [pattern, key] : table) {
    if (key.size() > longest.size()) longest = std::string(key);
  }
  return longest;
}

// The command line that stage `name` of `sample` is started with, as long as it can be at run
// time (`longest` is the request with its longest run-time values); none when the stage has no
// builder here or its builder stops on this request.
std::optional<StageCommand> longest_command(const Request& longest, const Sample& sample, const fs::path& sample_folder,
                                            const std::vector<fs::path>& copies, const std::string& name) {
  const bool fasta = sample.input_kind == "fasta";
  const SamplePaths paths(sample_folder, sample.sample_id);
  const std::vector<fs::path> trimmed = fasta ? std::vector<fs::path>{} : paths.trimmed_reads(copies.size() == 2);
  const std::uint64_t threads = longest.threads;
  try {
    if (longest.profile != "orvan_ready") {
      if (name == "readscrub") return own_readscrub_command(longest, sample_folder, sample.sample_id, copies);
      if (name == "graphasm") return own_graphasm_command(longest, sample_folder, trimmed);
      if (name == "markerhuntplus") {
        const fs::path contigs = fasta ? sample_folder / "input_contigs.fasta"
                                       : own_graphasm_command(longest, sample_folder, trimmed).expected_outputs.at(0);
        return marker_stage_command(longest, sample.sample_id, sample_folder, contigs, std::nullopt);
      }
      return std::nullopt;
    }
    if (!longest.ready_pipeline) return std::nullopt;
    const ReadyPipeline& pipeline = *longest.ready_pipeline;
    const fs::path contigs = fasta ? copies.at(0) : paths.assembly / "graphasm" / "contigs.fasta";
    const fs::path annotated = paths.annotated_contigs();
    if (name == "readlens_raw") return readlens_raw_command(pipeline, paths, threads, copies);
    if (name == "readscrub") return readscrub_command(longest, paths, copies);
    if (name == "taxsorter") return taxsorter_command(pipeline, paths, threads, copies);
    if (name == "readlens_clean") return readlens_clean_command(pipeline, paths, threads, trimmed);
    if (name == "reportfold") return reportfold_command(pipeline, paths, true);
    if (name == "graphasm") return graphasm_command(pipeline, paths, threads, longest.memory_gib, trimmed);
    if (name == "molbench") return molbench_command(pipeline, paths, contigs);
    if (name == "asmqual") return asmqual_command(pipeline, paths, threads);
    if (name == "annotwell") {
      SpeciesCall call;
      call.genus = std::string(kLongestTaxonName, 'x');
      call.species = std::string(kLongestTaxonName, 'x');
      return annotwell_command(pipeline, paths, threads, call);
    }
    if (name == "mlst") return mlst_command(pipeline, paths, threads);
    if (name == "markerhuntplus") {
      return marker_stage_command(longest, sample.sample_id, sample_folder, paths.filtered_contigs(),
                                  longest_key(marker_finder_alias_table()));
    }
    if (name == "refhits") return refhits_command(pipeline, sample_folder, sample.sample_id, threads, trimmed);
    if (name == "cardmatch") return cardmatch_command(pipeline, sample_folder, sample.sample_id, threads, annotated);
    if (name == "mutscan") {
      return mutscan_command(pipeline, sample_folder, longest_key(mutation_finder_alias_table()), annotated);
    }
    for (auto database : SCREENING_DATABASES) {
      if (name == "contigscreen_" + std::string(database)) {
        return contigscreen_command(pipeline, sample_folder, sample.sample_id, threads, std::string(database),
                                    annotated);
      }
    }
  } catch (const std::exception&) {
    // A missing program or database stops the run at this stage; the general shape stands in.
  }
  return std::nullopt;
}

// The longest tail below a sample's folder that a stage names, beside the sample's identifier:
// "/04_arg_detection/plasmidfinder/<id>_plasmidfinder.tsv".
constexpr std::size_t kSampleTail = 50;
// Below a database folder: "/resfinder", "/pubmlst" (the typing database's file apart).
constexpr std::size_t kDatabaseTail = 16;
constexpr std::size_t kSampleIdWordExtra = 24;
// A stage's error, the run's too: the end of the program's error log (twice its bytes, for its
// line ends and quotes escaped), with what the runner says before it.
constexpr std::uint64_t kErrorBytes = 2 * kErrorTailBytes + 1024;
// The activity file and its temporary, "process-groups", "CANCEL".
constexpr std::uint64_t kSmallFiles = 4;

std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t whole_blocks(std::uint64_t bytes, std::uint64_t block) {
  if (block == 0) return bytes;
  return add(bytes, block - 1) / block * block;
}

// A text of `length` bytes that begins with `prefix` (so that its escaping is counted).
std::string padded(const std::string& prefix, std::size_t length) {
  std::string text = prefix;
  if (text.size() < length) text.append(length - text.size(), 'x');
  return text;
}

std::size_t longest_installed_path(const Request& request) {
  std::size_t longest = 0;
  auto program = [&](const fs::path& path) {
    std::error_code ec;
    longest = std::max(longest, display_path(fs::absolute(path, ec)).size());
  };
  auto database = [&](const fs::path& path, std::size_t tail) {
    std::error_code ec;
    longest = std::max(longest, display_path(fs::absolute(path, ec)).size() + tail);
  };
  for (const auto* tool :
       {&request.tools.readscrub, &request.tools.graphasm, &request.tools.graphasm_bin, &request.tools.markerhunt}) {
    if (*tool) program((*tool)->path);
  }
  if (request.tools.lsearch_directory) program(*request.tools.lsearch_directory);
  if (request.amr_database) database(request.amr_database->directory, 0);
  if (request.ready_pipeline) {
    const std::size_t typing = request.ready_pipeline->mlst_lsearchdb.string().size() + 1;
    for (const auto& [key, tool] : request.ready_pipeline->tools) program(tool.path);
    for (const auto& [key, db] : request.ready_pipeline->databases)
      database(db.directory, std::max(kDatabaseTail, typing));
  }
  return longest;
}

// The record of a finished stage as large as the general shape makes it for this sample (times of the
// longest form, the longest status and exit code).
Stage sized_stage(const std::string& name, const std::string& sample_id, const std::string& sample_folder,
                  std::size_t inputs, std::size_t installed) {
  const Shape& shape = kAnyStage;
  const std::string time = "2000-01-01T00:00:00.000000000+00:00";
  const std::string in_sample = padded(sample_folder + "/", sample_folder.size() + kSampleTail + sample_id.size());
  const std::string in_installation = padded("", installed);
  Stage stage;
  stage.sample_id = sample_id;
  stage.name = name;
  stage.status = "interrupted";
  stage.return_code = INT_MIN;
  stage.started_at = time;
  stage.finished_at = time;
  for (unsigned i = 0; i < shape.installed_paths; ++i) stage.command.push_back(in_installation);
  for (unsigned i = 0; i < shape.either_paths; ++i)
    stage.command.push_back(in_installation.size() > in_sample.size() ? in_installation : in_sample);
  for (unsigned i = 0; i < shape.sample_id_words; ++i)
    stage.command.push_back(padded(sample_id, sample_id.size() + kSampleIdWordExtra));
  for (unsigned i = 0; i < shape.words; ++i) {
    // The words' bytes spread over as many arguments.
    const unsigned bytes = shape.word_bytes / shape.words + (i < shape.word_bytes % shape.words ? 1 : 0);
    stage.command.push_back(std::string(bytes, 'x'));
  }
  const std::size_t named = shape.sample_paths + shape.per_input * inputs;
  for (std::size_t i = 0; i < named; ++i) {
    if (i + 1 == named) {
      stage.expected_outputs.push_back(in_sample);
    } else {
      stage.command.push_back(in_sample);
    }
  }
  stage.stdout = in_sample;
  stage.stderr = in_sample;
  return stage;
}

// The record of a finished stage started with `command` (the longest status and exit code,
// times of the longest form).
Stage built_stage(const fs::path& run_folder, const std::string& sample_id, const StageCommand& command) {
  const std::string time = "2000-01-01T00:00:00.000000000+00:00";
  Stage stage = starting_stage_record(run_folder, sample_id, command.name, command.arguments, command.expected_outputs,
                                      command.stdout_file);
  stage.status = "interrupted";
  stage.return_code = INT_MIN;
  stage.started_at = time;
  stage.finished_at = time;
  return stage;
}

std::uint64_t record_bytes(const Run& run) { return run.to_json(json::Layout::pretty).size() + 1; }

}  // namespace

RecordsNeed estimate_run_records(const Request& request, const std::vector<std::vector<ValidatedFile>>& inputs,
                                 std::uint64_t block_bytes) {
  const std::vector<PlannedStage> planned = list_planned_stages(request);
  RecordsNeed need;
  need.manifests = 2 * planned.size() + 2;

  std::error_code ec;
  fs::path parent = fs::canonical(request.output_parent, ec);
  if (ec) parent = fs::absolute(request.output_parent, ec);
  // An identifier as long as a run's can be: its time, and the greatest process id.
  const std::string id = "run-20000101T000000000000000-4294967295";
  const fs::path folder = parent / id;

  Run whole;
  whole.id = id;
  whole.batch_name = request.batch_name;
  whole.directory = folder;
  whole.status = "interrupted";
  whole.engine_pid = UINT32_MAX;
  whole.created_at = "2000-01-01T00:00:00.000000000+00:00";
  whole.finished_at = whole.created_at;
  whole.snapshot = need.manifests;
  whole.inputs = inputs;
  whole.planned_stages = planned;
  const std::uint64_t first = record_bytes(whole);

  // What each stage adds to the record, measured on a record that holds nothing else: the first
  // stage opens the list, the others add one after it. Stages of one name and sample identifier
  // length over inputs of the same names add the same.
  const std::size_t installed = longest_installed_path(request);
  Request longest = request;
  longest.threads = kLongestThreads;
  longest.memory_gib = kLongestMemoryGib;
  std::map<std::string, const Sample*> sample_of;
  std::map<std::string, std::vector<fs::path>> copies_of;
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    const Sample& sample = request.samples[i];
    const fs::path sample_folder = folder / sample.sample_id;
    std::vector<fs::path> copies;
    const std::size_t count = i < inputs.size() ? inputs[i].size() : sample.files.size();
    for (std::size_t k = 0; k < count; ++k) {
      const fs::path& source = i < inputs.size() ? inputs[i][k].path : sample.files[k];
      copies.push_back(input_copy_path(sample_folder, sample, k, source));
    }
    sample_of.emplace(sample.sample_id, &sample);
    copies_of.emplace(sample.sample_id, std::move(copies));
  }
  std::map<std::tuple<std::string, std::size_t, std::string, std::vector<fs::path>>, std::uint64_t> added;
  Run bare;
  const std::uint64_t empty = record_bytes(bare);
  std::optional<Stage> opening;
  std::uint64_t one = 0;
  std::uint64_t manifests = whole_blocks(first, block_bytes);
  std::uint64_t current = first;
  auto stage_record = [&](const PlannedStage& p) {
    const fs::path sample_folder = folder / p.sample_id;
    const std::vector<fs::path>& copies = copies_of[p.sample_id];
    const auto found = sample_of.find(p.sample_id);
    if (found != sample_of.end()) {
      if (auto command = longest_command(longest, *found->second, sample_folder, copies, p.name)) {
        return built_stage(folder, p.sample_id, *command);
      }
    }
    return sized_stage(p.name, p.sample_id, display_path(sample_folder), copies.size(), installed);
  };
  for (std::size_t j = 0; j < planned.size(); ++j) {
    const PlannedStage& p = planned[j];
    const auto found_sample = sample_of.find(p.sample_id);
    const std::string kind = found_sample == sample_of.end() ? std::string() : found_sample->second->input_kind;
    std::vector<fs::path> names;
    for (const auto& copy : copies_of[p.sample_id]) names.push_back(copy.filename());
    const auto key = std::make_tuple(p.name, p.sample_id.size(), kind, std::move(names));
    if (!opening) {
      opening = stage_record(p);
      bare.stages = {*opening};
      one = record_bytes(bare);
      current = add(current, one - empty);
    } else {
      auto found = added.find(key);
      if (found == added.end()) {
        bare.stages = {*opening, stage_record(p)};
        found = added.emplace(key, record_bytes(bare) - one).first;
      }
      current = add(current, found->second);
    }
    // Saved as the stage starts and as it ends; the last one may end with an error.
    const std::uint64_t error = j + 1 == planned.size() ? kErrorBytes : 0;
    manifests = add(manifests, whole_blocks(current, block_bytes));
    manifests = add(manifests, whole_blocks(add(current, error), block_bytes));
  }
  // The last record: the run's error beside its last stage's.
  manifests = add(manifests, whole_blocks(add(current, 2 * kErrorBytes), block_bytes));
  need.manifest_bytes = manifests;

  std::uint64_t bytes = manifests;
  bytes = add(bytes, whole_blocks(request.to_json(json::Layout::pretty).size() + 1, block_bytes));
  bytes = add(bytes, whole_blocks(kRecordReserveBytes, block_bytes));
  bytes = add(bytes, kSmallFiles * std::max<std::uint64_t>(block_bytes, 4096));
  need.bytes = bytes;
  return need;
}

}  // namespace orvan::engine
