#include "runner/record_budget.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>

#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/display_path.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/sample_pipeline.hpp"
#include "runner/stage_supervisor.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;
namespace {

// What one stage's record names, beside its two logs, as its command line is built (the ready
// chain's stage commands, the detectors and the marker finder; the other profiles' stages of the
// same names name fewer). Threads are counted with three digits, memory with four; the longest
// path below the sample's folder is taken for every path there.
struct Shape {
  std::string_view name;     // a stage name, or the start of one ("contigscreen_")
  unsigned sample_paths;     // paths in the sample's folder (inputs copied there, outputs)
  unsigned per_input;        // as many more per input file of the sample
  unsigned installed_paths;  // programs and database folders of the installation
  unsigned either_paths;     // a companion program, or a name in the sample's folder without it
  unsigned words;            // the other arguments (for a read pair, their most)...
  unsigned word_bytes;       // ... and their bytes
  unsigned sample_id_words;  // arguments made of the sample's identifier and a few more bytes
};

constexpr Shape kShapes[] = {
    {"readlens_raw", 1, 2, 1, 0, 3, 20, 0},
    {"readlens_clean", 1, 2, 1, 0, 3, 20, 0},
    {"readscrub", 3, 3, 1, 0, 25, 246, 0},
    {"taxsorter", 4, 1, 2, 0, 7, 51, 0},
    {"reportfold", 6, 0, 1, 0, 4, 32, 2},
    {"graphasm", 2, 1, 1, 0, 10, 55, 0},
    {"molbench", 2, 0, 1, 0, 3, 8, 0},
    {"asmqual", 3, 0, 1, 0, 3, 14, 0},
    // The taxonomy's genus and species are allowed 64 bytes each.
    {"annotwell", 10, 0, 3, 4, 16, 255, 1},
    {"mlst", 2, 0, 4, 0, 5, 44, 0},
    // The organism is allowed 32 bytes.
    {"markerhuntplus", 3, 0, 3, 0, 9, 103, 0},
    {"refhits", 2, 1, 2, 0, 8, 33, 0},
    {"contigscreen_", 2, 0, 3, 0, 6, 47, 0},
    {"cardmatch", 3, 0, 1, 0, 11, 52, 0},
    {"mutscan", 3, 0, 2, 0, 12, 73, 0},
};
// The trimmer and the assembler of the other profiles, started with fewer options.
constexpr Shape kOwnProfileShapes[] = {
    {"readscrub", 3, 2, 1, 0, 10, 69, 0},
    {"graphasm", 2, 1, 1, 0, 8, 39, 0},
};
// A stage of another name: the most of every kind.
constexpr Shape kAnyStage = {"", 10, 3, 4, 4, 25, 255, 2};

const Shape& shape_of(const std::string& profile, const std::string& name) {
  if (profile != "orvan_ready") {
    for (const Shape& shape : kOwnProfileShapes) {
      if (name == shape.name) return shape;
    }
  }
  for (const Shape& shape : kShapes) {
    if (shape.name.back() == '_' ? name.starts_with(shape.name) : name == shape.name) return shape;
  }
  return kAnyStage;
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

// The record of a finished stage as large as `shape` makes it for this sample (times of the
// longest form, the longest status and exit code).
Stage sized_stage(const Shape& shape, const std::string& name, const std::string& sample_id,
                  const std::string& sample_folder, std::size_t inputs, std::size_t installed) {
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
  // stage opens the list, the others add one after it. Stages of one name, sample identifier
  // length and number of inputs add the same.
  const std::size_t installed = longest_installed_path(request);
  std::map<std::string, std::size_t> input_count;
  for (std::size_t i = 0; i < request.samples.size(); ++i) {
    input_count[request.samples[i].sample_id] = i < inputs.size() ? inputs[i].size() : request.samples[i].files.size();
  }
  std::map<std::tuple<std::string, std::size_t, std::size_t>, std::uint64_t> added;
  Run bare;
  const std::uint64_t empty = record_bytes(bare);
  std::optional<Stage> opening;
  std::uint64_t one = 0;
  std::uint64_t manifests = whole_blocks(first, block_bytes);
  std::uint64_t current = first;
  for (std::size_t j = 0; j < planned.size(); ++j) {
    const PlannedStage& p = planned[j];
    const Shape& shape = shape_of(request.profile, p.name);
    const std::size_t count = input_count[p.sample_id];
    const std::string sample_folder = display_path(folder / p.sample_id);
    const auto key = std::make_tuple(p.name, p.sample_id.size(), count);
    if (!opening) {
      opening = sized_stage(shape, p.name, p.sample_id, sample_folder, count, installed);
      bare.stages = {*opening};
      one = record_bytes(bare);
      current = add(current, one - empty);
    } else {
      auto found = added.find(key);
      if (found == added.end()) {
        bare.stages = {*opening, sized_stage(shape, p.name, p.sample_id, sample_folder, count, installed)};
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
