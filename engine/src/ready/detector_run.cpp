/*
 * Builds the detectors' command lines and runs them as stages of one sample, in the order refhits,
 * screening sets, cardmatch, mutscan. The command builders only compose arguments and expected
 * paths; run_arg_detection creates the output folders, decides between running a stage and
 * recording it as skipped, and gives the stages one shared environment. The table paths here must
 * agree with those in detector_sources, or the import will not find the results.
 */
#include "ready/detector_run.hpp"

#include <system_error>

#include "orvan/base/error.hpp"
#include "platform/folders.hpp"
#include "ready/child_environment.hpp"
#include "ready/database_checks.hpp"
#include "ready/detector_catalogue.hpp"
#include "ready/stage_commands.hpp"
#include "ready/stage_plan.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/display_path.hpp"
#include "runner/stage_runner.hpp"
#include "taxonomy/species_aliases.hpp"

namespace orvan::engine {
namespace {

// mutscan stops on a species its database has no folder for; the installed database may hold
// fewer species than mutscan supports (a bundle's holds only those it was built with).
bool mutation_database_holds(const ReadyPipeline& pipeline, const std::string& species_key) {
  // An error while looking at the folder gives false, so the stage is skipped with a reason. A
  // pipeline without a "mutscan" entry still throws, from database_directory.
  std::error_code ec;
  return std::filesystem::is_directory(database_directory(pipeline, "mutscan") / species_key, ec);
}

}  // namespace

std::filesystem::path database_directory(const ReadyPipeline& pipeline, const std::string& key) {
  auto found = pipeline.databases.find(key);
  if (found == pipeline.databases.end()) throw base::Error("Base ORVAN non configurée : " + key);
  return found->second.directory;
}

StageCommand refhits_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                             const std::string& sample_id, std::uint64_t threads,
                             const std::vector<std::filesystem::path>& trimmed_reads) {
  const std::filesystem::path folder = sample_folder / "04_arg_detection" / "reads_based";
  std::vector<std::string> command{configured_tool_path(pipeline, "refhits")};
  // Exactly two files are passed as a pair; otherwise only the first is used. at(0) throws on an
  // empty list, so the caller checks for reads first.
  if (trimmed_reads.size() == 2) {
    command.insert(command.end(), {"-ipe", display_path(trimmed_reads[0]), display_path(trimmed_reads[1])});
  } else {
    command.insert(command.end(), {"-i", display_path(trimmed_reads.at(0))});
  }
  // The program is given a prefix, not a file name: for sample "S1" the prefix ends in
  // "S1_refhits" and the expected table is "S1_refhits.res".
  std::filesystem::path prefix = folder / (sample_id + "_refhits");
  command.insert(command.end(), {"-o", display_path(prefix), "-t_db",
                                 display_path(database_directory(pipeline, "refhits") / "resfinder"), "-t",
                                 std::to_string(threads), "-1t1", "-mem_mode", "-and"});
  return StageCommand{"refhits", command, {folder / (sample_id + "_refhits.res")}, std::nullopt};
}

StageCommand contigscreen_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                                  const std::string& sample_id, std::uint64_t threads, const std::string& database,
                                  const std::filesystem::path& contigs) {
  std::filesystem::path table = sample_folder / "04_arg_detection" / database / (sample_id + "_" + database + ".tsv");
  std::string program = configured_tool_path(pipeline, "contigscreen");
  std::string datadir = display_path(database_directory(pipeline, "contigscreen"));
  std::string lsearch = configured_tool_path(pipeline, "lsearchn");
  // The table appears twice: as the expected output and as the file that receives the program's
  // standard output, since no argument names an output file.
  return StageCommand{"contigscreen_" + database,
                      {program, display_path(contigs), "--db", database, "--datadir", datadir, "--lsearch", lsearch,
                       "--threads", std::to_string(threads)},
                      {table},
                      table};
}

StageCommand cardmatch_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                               const std::string& sample_id, std::uint64_t threads,
                               const std::filesystem::path& contigs) {
  const std::filesystem::path folder = sample_folder / "04_arg_detection" / "cardmatch";
  std::string program = configured_tool_path(pipeline, "cardmatch");
  std::filesystem::path prefix = folder / (sample_id + "_cardmatch");
  // The arguments name no database path. The command depends on its working folder, where
  // run_arg_detection places the copy as "localDB" before the program starts.
  return StageCommand{"cardmatch",
                      {program, "main", "-i", display_path(contigs), "-o", display_path(prefix), "-t", "contig", "-a",
                       "LSEARCH", "--local", "-n", std::to_string(threads), "--include_nudge"},
                      {folder / (sample_id + "_cardmatch.txt")},
                      std::nullopt};
}

StageCommand mutscan_command(const ReadyPipeline& pipeline, const std::filesystem::path& sample_folder,
                             const std::string& species_key, const std::filesystem::path& contigs) {
  const std::filesystem::path folder = sample_folder / "04_arg_detection" / "mutscan";
  std::string program = configured_tool_path(pipeline, "mutscan");
  // The output argument is a folder, so the file names carry no sample id. The stage expects
  // MutScan_results.txt, while the import reads MutScan_table.txt from the same folder. The
  // species key must be the name of a folder in the database, which the caller checks.
  return StageCommand{
      "mutscan",
      {program, "-i", display_path(contigs), "-o", display_path(folder), "-s", species_key, "-m", "lsearchn",
       "--lsearch-lib", "-p", display_path(database_directory(pipeline, "mutscan")), "-t", "0.9", "-l", "0.6"},
      {folder / "MutScan_results.txt"},
      std::nullopt};
}

void run_arg_detection(const Request& request, Run& run, const Sample& sample,
                       const std::filesystem::path& sample_folder, const PipelineOutputs& outputs) {
  if (!request.ready_pipeline) throw base::Error("Configuration de la chaîne ORVAN à dix étapes absente");
  const ReadyPipeline& pipeline = *request.ready_pipeline;
  const std::string& s = sample.sample_id;
  const std::filesystem::path tmp = sample_folder / "tmp";
  const std::filesystem::path arg = sample_folder / "04_arg_detection";
  const Environment environment = child_environment(request.threads, pipeline, tmp);
  // Covers the stages that need no preparation. Cardmatch calls run_stage directly because it also
  // passes a step to run first.
  auto run_command = [&](const StageCommand& stage, const std::optional<std::filesystem::path>& working_folder) {
    run_stage(run, s, stage.name, stage.arguments, stage.expected_outputs, environment, stage.stdout_file,
              working_folder);
  };

  // Without trimmed reads refhits is passed over and no skipped stage is recorded here, unlike for
  // the detectors below.
  if (!outputs.trimmed_reads.empty()) {
    platform::create_folders(arg / "reads_based");
    run_command(refhits_command(pipeline, sample_folder, s, request.threads, outputs.trimmed_reads), std::nullopt);
  }

  for (auto view : SCREENING_DATABASES) {
    std::string database(view);
    // A missing set is recorded under the stage name it would have run as, and the loop goes on to
    // the next set.
    if (!screening_set_installed(pipeline, database)) {
      record_skipped_stage(run, s, "contigscreen_" + database, screening_set_missing_reason(database));
      continue;
    }
    platform::create_folders(arg / database);
    run_command(contigscreen_command(pipeline, sample_folder, s, request.threads, database, outputs.annotated_contigs),
                std::nullopt);
  }

  {
    std::filesystem::path work = tmp / "cardmatch";
    // The copy is what the stage reads: it is made from the database as its inventory has it,
    // as the stage's first step, so that a database changed since the validation fails the
    // stage on record.
    const std::filesystem::path card = database_directory(pipeline, "card");
    // at() cannot fail here: database_directory has just found the same key, and would have thrown
    // otherwise.
    const Database& declared = pipeline.databases.at("card");
    const StageCommand stage =
        cardmatch_command(pipeline, sample_folder, s, request.threads, outputs.annotated_contigs);
    // The step passed last must check, copy and check again in that order, and work must be the
    // stage's working folder for the copy to be found. A database declared without a file list has
    // nothing to compare with, so both checks are left out and the copy is used as made.
    run_stage(run, s, stage.name, stage.arguments, stage.expected_outputs, environment, stage.stdout_file, work, [&] {
      if (!declared.files.empty()) verify_database(declared, "card", "cardmatch");
      copy_dir_recursive(card, work / "localDB");
      // What the stage reads is the copy: checked as well, for the database may change between
      // its check and its copy.
      if (!declared.files.empty()) verify_database_copy(declared, work / "localDB", "card", "cardmatch");
      platform::create_folders(arg / "cardmatch");
    });
  }

  // Without a taxonomy result the name is empty; if no alias matches it, the skip reason says
  // "indéterminée".
  std::string species = outputs.taxonomy ? outputs.taxonomy->name : std::string();
  auto key = lookup_species_alias(mutation_finder_alias_table(), species);
  if (!key) {
    record_skipped_stage(
        run, s, "mutscan",
        "Espèce non prise en charge par MutScan : " + (species.empty() ? std::string("indéterminée") : species));
    return;
  }
  // Comes after the alias check because it needs the key. A species can have an alias and still
  // lack a folder in the installed database; the recorded reason then names both the folder and
  // where it was sought.
  if (!mutation_database_holds(pipeline, *key)) {
    record_skipped_stage(run, s, "mutscan",
                         "Espèce absente de la base MutScan installée : " + species + " (aucun dossier " + *key +
                             " dans " + display_path(database_directory(pipeline, "mutscan")) + ")");
    return;
  }
  // Mutscan is the last stage, so the two returns above cut nothing else off; a detector added
  // after this point would be lost for species that mutscan cannot handle.
  platform::create_folders(arg / "mutscan");
  run_command(mutscan_command(pipeline, sample_folder, *key, outputs.annotated_contigs), std::nullopt);
}

}  // namespace orvan::engine
