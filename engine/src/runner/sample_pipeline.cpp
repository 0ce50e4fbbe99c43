/*
 * Takes each sample of a request through its stages and leaves a "resultats.json" in the sample's
 * folder. Inputs are first copied and checked against their validated hash, and the later stages
 * work on those copies. The "orvan_ready" profile hands the main stages to plan_pipeline, while
 * the other profiles run their trimmer and assembler here; both can end with the marker finder,
 * whose table goes to finalise_sample. The functions that build a command are separate from those
 * that run it, and the expected outputs a command declares are the paths passed on to the next
 * step. Samples run strictly one after another, and the first exception ends the batch.
 */
#include "runner/sample_pipeline.hpp"

#include <optional>
#include <orvan/base/json.hpp>
#include <string_view>

#include "inputs/fingerprint.hpp"
#include "inputs/sequence_reader.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "platform/folders.hpp"
#include "platform/system_error.hpp"
#include "platform/whole_file.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/detector_run.hpp"
#include "ready/results_document.hpp"
#include "ready/stage_commands.hpp"
#include "ready/stage_plan.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/display_path.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/sample_finalisation.hpp"
#include "runner/stage_runner.hpp"
#include "taxonomy/species_aliases.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

// The copy is made under a temporary name and takes its final name only once its bytes are the
// validated ones: a refused or failed copy (a changed input, a full disk, the file-size limit)
// leaves nothing behind that could pass for the sample's input. A refusal names the file and its
// sample: a batch may hold dozens.
void copy_validated_input(const fs::path& source, const std::string& sha256, const fs::path& copy,
                          const std::string& sample_id) {
  fs::path partial = copy;
  // Appends to the whole name instead of replacing the extension: "input-0.fastq.gz" is written as
  // "input-0.fastq.gz.partial".
  partial += ".partial";
  // Made in the sample's folder wherever it went: a folder swapped for a link gets no copy.
  const HeldParent parent(copy);
  platform::NewFile file(copy, partial, parent.folder());
  platform::copy_file_into(source, file);
  // The hash is taken from the bytes just written, not from the source, so a source that changes
  // between validation and the end of the copy is caught too. It must come before commit(), which
  // gives the file its final name.
  if (sha256_file(parent.reach(partial)) != sha256) {
    throw base::Error("Entrée modifiée après validation ; copie refusée : " + display_path(source) + " (échantillon " +
                      sample_id + ")");
  }
  file.commit();
}

// Decompresses every gzip member of `from` into `to`, which appears only when whole; the end of
// the stream as every reader takes it (zero padding after the last member taken, other bytes
// there refused), so the copy holds what the validation read.
void gunzip_file(const fs::path& from, const fs::path& to) {
  const auto in = base::open_input(from);
  const HeldParent parent(to);
  platform::NewFile out(to, {}, parent.folder());
  std::string buffer(65536, '\0');
  // A read may fill only part of the buffer, so just the first n bytes are written; the rest would
  // be left over from the previous round. A read of 0 ends the loop, and an exception on the way
  // skips the commit below.
  for (std::size_t n; (n = in->read(buffer.data(), buffer.size())) > 0;) out.write(std::string_view(buffer.data(), n));
  out.commit();
}

// The comparison is exact, and any other kind is handled as reads: it gets a ".fastq" copy and
// goes through trimming.
bool is_fasta(const Sample& sample) { return sample.input_kind == "fasta"; }

// Names the stages to announce for one sample, before anything runs. The list is kept by hand
// beside run_sample and plan_pipeline, so a stage added or reordered there has to be changed here
// as well. For example, an "orvan_ready" sample of reads has ten base stages, and eleven once
// markerhunt is configured, before any screening stages.
std::vector<std::string> stage_names(const Request& request, const Sample& sample) {
  if (request.profile == "orvan_ready") {
    std::vector<std::string> names =
        is_fasta(sample)
            ? std::vector<std::string>{"taxsorter", "molbench", "asmqual", "annotwell", "mlst"}
            : std::vector<std::string>{"readlens_raw", "readscrub", "taxsorter", "readlens_clean", "reportfold",
                                       "graphasm",     "molbench",  "asmqual",   "annotwell",      "mlst"};
    if (request.tools.markerhunt) names.push_back("markerhuntplus");
    if (detector_catalogue(request)) {
      for (auto& name : screening_stage_names(sample.input_kind)) names.push_back(name);
    }
    return names;
  }
  // The marker finder is listed here without looking at request.tools.markerhunt, because this
  // profile requires it: marker_stage_command throws when it is absent.
  if (request.profile == "arg_detection") {
    return is_fasta(sample) ? std::vector<std::string>{"markerhuntplus"}
                            : std::vector<std::string>{"readscrub", "graphasm", "markerhuntplus"};
  }
  return {"readscrub"};
}

std::string text_of(const fs::path& path) { return display_path(path); }

}  // namespace

// Gives one entry per stage, grouped by sample, so a sample's stages stay together and in the
// order stage_names gives them. Only the sample id and the name are filled in.
std::vector<PlannedStage> list_planned_stages(const Request& request) {
  std::vector<PlannedStage> planned;
  for (const Sample& sample : request.samples) {
    for (auto& name : stage_names(request, sample)) {
      PlannedStage stage;
      stage.sample_id = sample.sample_id;
      stage.name = name;
      planned.push_back(std::move(stage));
    }
  }
  return planned;
}

// The index keeps the inputs of one sample apart, and the source's own name is dropped. Source
// "READS.FQ.GZ" at index 0 of a reads sample becomes "inputs/input-0.fastq.gz", with the ending in
// lower case, which the test for ".gz" in run_sample relies on.
fs::path input_copy_path(const fs::path& sample_folder, const Sample& sample, std::size_t index,
                         const fs::path& source) {
  std::string name = "input-" + std::to_string(index) + (is_fasta(sample) ? ".fasta" : ".fastq");
  // The copy keeps the gzip ending the validation read the file under (READS.FQ.GZ as well), so
  // that the stages and the decompression below take it for what it holds.
  if (has_gzip_extension(source)) name += ".gz";
  return sample_folder / "inputs" / name;
}

// Only builds the command; nothing is created or started. The table's path is used twice, as the
// --output argument and as the single expected output, so the two cannot drift apart. The database
// and the tool are both required, while the organism and the lsearch folder add their option only
// when present.
StageCommand marker_stage_command(const Request& request, const std::string& sample_id, const fs::path& sample_folder,
                                  const fs::path& contigs, const std::optional<std::string>& organism) {
  fs::path table = sample_folder / "04_arg_detection" / "markerhuntplus" / (sample_id + "_markerhuntplus.tsv");
  if (!request.amr_database) throw base::Error("base absente");
  if (!request.tools.markerhunt) throw base::Error("markerhunt absent");
  std::vector<std::string> command = {text_of(request.tools.markerhunt->path),
                                      "--nucleotide",
                                      text_of(contigs),
                                      "--database",
                                      text_of(request.amr_database->directory),
                                      "--threads",
                                      std::to_string(request.threads),
                                      "--plus",
                                      "--output",
                                      text_of(table)};
  if (organism) {
    command.push_back("--organism");
    command.push_back(*organism);
  }
  if (request.tools.lsearch_directory) {
    command.push_back("--lsearch_bin");
    command.push_back(text_of(*request.tools.lsearch_directory));
  }
  return StageCommand{"markerhuntplus", command, {table}, std::nullopt};
}

fs::path run_marker_stage(const Request& request, Run& run, const std::string& sample_id, const fs::path& sample_folder,
                          const fs::path& contigs, const std::optional<std::string>& organism) {
  // The folder has to exist before the stage starts, since the table is written straight into it.
  platform::create_folders(sample_folder / "04_arg_detection" / "markerhuntplus");
  const StageCommand stage = marker_stage_command(request, sample_id, sample_folder, contigs, organism);
  run_stage(run, sample_id, stage.name, stage.arguments, stage.expected_outputs, {}, std::nullopt, std::nullopt);
  return stage.expected_outputs.at(0);
}

// Builds the trimmer command for one or two inputs. Exactly two means paired reads; with any other
// number only the first is used, and an empty list makes inputs.at(0) throw. Only the JSON report
// is declared as an expected output, not the trimmed reads or the HTML page.
StageCommand own_readscrub_command(const Request& request, const fs::path& sample_folder, const std::string& sample_id,
                                   const std::vector<fs::path>& inputs) {
  if (!request.tools.readscrub) throw base::Error("readscrub absent");
  const SamplePaths paths(sample_folder, sample_id);
  const fs::path qc = paths.qc / "readscrub";
  const bool paired = inputs.size() == 2;
  // run_sample asks SamplePaths for these same names after the stage, with the same paired test,
  // to find the trimmed reads. Both calls must agree on `paired`, and clean[1] is read only when
  // it is true.
  const std::vector<fs::path> clean = paths.trimmed_reads(paired);
  fs::path report = qc / (sample_id + "_readscrub.json");
  std::vector<std::string> command = {text_of(request.tools.readscrub->path),
                                      "--in1",
                                      text_of(inputs.at(0)),
                                      "--out1",
                                      text_of(clean[0]),
                                      "--json",
                                      text_of(report),
                                      "--html",
                                      text_of(qc / "readscrub.html"),
                                      "--thread",
                                      std::to_string(request.threads)};
  if (request.readscrub_min_length) {
    command.push_back("--length_required");
    command.push_back(std::to_string(*request.readscrub_min_length));
  }
  if (paired) command.insert(command.end(), {"--in2", text_of(inputs[1]), "--out2", text_of(clean[1])});
  return StageCommand{"readscrub", command, {report}, std::nullopt};
}

StageCommand own_graphasm_command(const Request& request, const fs::path& sample_folder,
                                  const std::vector<fs::path>& trimmed) {
  if (!request.tools.graphasm) throw base::Error("graphasm absent");
  fs::path assembly = sample_folder / "02_assembly" / "graphasm";
  std::vector<std::string> command = {text_of(request.tools.graphasm->path),
                                      "-o",
                                      text_of(assembly),
                                      "--threads",
                                      std::to_string(request.threads),
                                      "--memory",
                                      std::to_string(request.memory_gib),
                                      "--isolate"};
  // Two files are passed as a pair with -1 and -2. Otherwise the first one goes in as single
  // reads, and at(0) throws if there is none.
  if (trimmed.size() == 2) {
    command.insert(command.end(), {"-1", text_of(trimmed[0]), "-2", text_of(trimmed[1])});
  } else {
    command.insert(command.end(), {"-s", text_of(trimmed.at(0))});
  }
  return StageCommand{"graphasm", command, {assembly / "contigs.fasta"}, std::nullopt};
}

namespace {

// One sample's stages and results, in its folder.
void run_sample(const Request& request, Run& run, const Sample& sample, size_t i, const fs::path& sample_folder) {
  {
    platform::create_folders(sample_folder / "inputs");

    std::vector<fs::path> working;
    // run.inputs runs parallel to request.samples, so `i` selects the validated files of this very
    // sample. If it has no entry there, `working` stays empty.
    if (i < run.inputs.size()) {
      for (size_t k = 0; k < run.inputs[i].size(); ++k) {
        const auto& validated = run.inputs[i][k];
        fs::path copy = input_copy_path(sample_folder, sample, k, validated.path);
        copy_validated_input(validated.path, validated.sha256, copy, sample.sample_id);
        working.push_back(copy);
      }
    }

    if (request.profile == "orvan_ready") {
      PipelineOutputs outcome = plan_pipeline(request, run, sample, sample_folder, working);
      std::optional<fs::path> table;
      if (request.tools.markerhunt) {
        std::optional<std::string> organism;
        // The organism comes from the taxonomy result, so the marker finder can only run after
        // plan_pipeline. Without a taxonomy it runs with no --organism option.
        if (outcome.taxonomy) organism = marker_finder_organism(outcome.taxonomy->name);
        table = run_marker_stage(request, run, sample.sample_id, sample_folder, outcome.filtered_contigs, organism);
      }
      if (detector_catalogue(request)) run_arg_detection(request, run, sample, sample_folder, outcome);
      // Checked once all stages are done and before the results are put together, so that a folder
      // replaced during a stage stops the sample here.
      check_held_folders_of(sample_folder);
      nlohmann::json results = finalise_sample(request, run, sample.sample_id, sample_folder, table);
      build_results_document(request, sample_folder, sample.sample_id, results);
      // Written last, once both steps above have filled the document: a failure earlier in the
      // sample means this call writes no "resultats.json".
      write_json_atomic(sample_folder / "resultats.json", results);
      return;
    }

    if (!is_fasta(sample)) {
      check_held_folders_of(sample_folder);
      platform::create_folders(sample_folder / "01_qc" / "readscrub");
      const StageCommand stage = own_readscrub_command(request, sample_folder, sample.sample_id, working);
      run_stage(run, sample.sample_id, stage.name, stage.arguments, stage.expected_outputs, {}, std::nullopt,
                std::nullopt);
      // From here `working` means the trimmed reads, not the input copies. The size is read before
      // the assignment, so two copies give two trimmed files for the assembler.
      working = SamplePaths(sample_folder, sample.sample_id).trimmed_reads(working.size() == 2);
    }

    std::optional<fs::path> marker_table;
    if (request.profile == "arg_detection") {
      fs::path contigs;
      if (is_fasta(sample)) {
        contigs = sample_folder / "input_contigs.fasta";
        // The marker finder is given plain FASTA under a fixed name, whether the copy was
        // compressed or not.
        if (working.at(0).extension() == ".gz") {
          gunzip_file(working[0], contigs);
        } else {
          platform::copy_file_whole(working[0], contigs, HeldParent(contigs).folder());
        }
      } else {
        const StageCommand stage = own_graphasm_command(request, sample_folder, working);
        // Checked before the stage starts, because the path is handed to the assembler through its
        // environment and not in its arguments.
        if (!request.tools.graphasm_bin) throw base::Error("graphasm core absent");
        contigs = stage.expected_outputs.at(0);
        run_stage(run, sample.sample_id, stage.name, stage.arguments, stage.expected_outputs,
                  {{"GRAPHASM_BIN", text_of(request.tools.graphasm_bin->path)}}, std::nullopt, std::nullopt);
      }
      // No taxonomy is run in this profile, so there is no organism to pass.
      marker_table = run_marker_stage(request, run, sample.sample_id, sample_folder, contigs, std::nullopt);
    }

    check_held_folders_of(sample_folder);
    nlohmann::json results = finalise_sample(request, run, sample.sample_id, sample_folder, marker_table);
    write_json_atomic(sample_folder / "resultats.json", results);
  }
}

// The samples in request order; `current` follows the sample being processed.
void run_each_sample(const Request& request, Run& run, size_t& current) {
  const fs::path run_folder = run.directory;
  for (size_t i = 0; i < request.samples.size(); ++i) {
    // Set before any step that can throw for this sample, so the caller's handler knows which one
    // failed.
    current = i;
    const Sample& sample = request.samples[i];
    // Held from its making: the engine's own documents and logs in it go through its descriptor.
    const fs::path sample_folder = hold_run_folder_entry(run_folder, sample.sample_id);
    try {
      run_sample(request, run, sample, i, sample_folder);
    } catch (const std::exception& e) {
      // Whatever failed, a folder of the sample moved or replaced meanwhile is the cause the
      // user is told first, with its path.
      std::optional<std::string> moved;
      try {
        check_held_folders_of(sample_folder);
      } catch (const std::exception& m) {
        moved = m.what();
      }
      // The inner handler has ended by now, so this rethrows the original exception with its type
      // intact. That happens when no folder moved, or when the message already reports a replaced
      // folder and would otherwise say it twice. In the remaining case both texts are joined, the
      // folder first.
      if (!moved || std::string_view(e.what()).find(platform::kReplacedFolder) != std::string_view::npos) throw;
      throw base::Error(*moved + " ; " + e.what());
    }
  }
}

// The first error ends the batch: the person following the run is told which samples of it
// were never started.
void report_samples_not_started(const Request& request, size_t failed) {
  // Nothing to report when the last sample failed; this also covers an empty request, where
  // samples[failed] would not exist. With four samples and failed = 1, the message names those at
  // indexes 2 and 3.
  if (failed + 1 >= request.samples.size()) return;
  std::string names;
  for (size_t i = failed + 1; i < request.samples.size(); ++i) {
    if (!names.empty()) names += ", ";
    names += request.samples[i].sample_id;
  }
  report_sample_progress(request.samples[failed].sample_id,
                         "la série s'arrête ici ; échantillons suivants non lancés : " + names);
}

}  // namespace

void run_sample_pipelines(const Request& request, Run& run) {
  size_t current = 0;
  try {
    run_each_sample(request, run, current);
  } catch (...) {
    // `current` still holds the index of the failed sample. The report comes first, then the same
    // exception goes on to the caller unchanged.
    report_samples_not_started(request, current);
    throw;
  }
}

}  // namespace orvan::engine
