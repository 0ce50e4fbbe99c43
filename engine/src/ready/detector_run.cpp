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
  std::error_code ec;
  return std::filesystem::is_directory(database_directory(pipeline, "mutscan") / species_key, ec);
}

}  // namespace

std::filesystem::path database_directory(const ReadyPipeline& pipeline, const std::string& key) {
  auto found = pipeline.databases.find(key);
  if (found == pipeline.databases.end()) throw base::Error("Base ORVAN non configurée : " + key);
  return found->second.directory;
}

void run_arg_detection(const Request& request, Run& run, const Sample& sample,
                       const std::filesystem::path& sample_folder, const PipelineOutputs& outputs) {
  if (!request.ready_pipeline) throw base::Error("Configuration de la chaîne ORVAN à dix étapes absente");
  const ReadyPipeline& pipeline = *request.ready_pipeline;
  const std::string& s = sample.sample_id;
  const std::filesystem::path tmp = sample_folder / "tmp";
  const std::filesystem::path arg = sample_folder / "04_arg_detection";
  const Environment environment = child_environment(request.threads, pipeline, tmp);
  const std::string n = std::to_string(request.threads);
  const std::string contigs = display_path(outputs.annotated_contigs);

  if (!outputs.trimmed_reads.empty()) {
    std::filesystem::path folder = arg / "reads_based";
    platform::create_folders(folder);
    std::vector<std::string> command{configured_tool_path(pipeline, "refhits")};
    if (outputs.trimmed_reads.size() == 2) {
      command.insert(command.end(),
                     {"-ipe", display_path(outputs.trimmed_reads[0]), display_path(outputs.trimmed_reads[1])});
    } else {
      command.insert(command.end(), {"-i", display_path(outputs.trimmed_reads[0])});
    }
    std::filesystem::path prefix = folder / (s + "_refhits");
    command.insert(command.end(), {"-o", display_path(prefix), "-t_db",
                                   display_path(database_directory(pipeline, "refhits") / "resfinder"), "-t", n, "-1t1",
                                   "-mem_mode", "-and"});
    std::filesystem::path result = folder / (s + "_refhits.res");
    run_stage(run, s, "refhits", command, {result}, environment, std::nullopt, std::nullopt);
  }

  for (auto view : SCREENING_DATABASES) {
    std::string database(view);
    if (!screening_set_installed(pipeline, database)) {
      record_skipped_stage(run, s, "contigscreen_" + database, screening_set_missing_reason(database));
      continue;
    }
    std::filesystem::path folder = arg / database;
    platform::create_folders(folder);
    std::filesystem::path table = folder / (s + "_" + database + ".tsv");
    std::string program = configured_tool_path(pipeline, "contigscreen");
    std::string datadir = display_path(database_directory(pipeline, "contigscreen"));
    std::string lsearch = configured_tool_path(pipeline, "lsearchn");
    std::vector<std::string> command{program, contigs,     "--db",  database,    "--datadir",
                                     datadir, "--lsearch", lsearch, "--threads", n};
    run_stage(run, s, "contigscreen_" + database, command, {table}, environment, table, std::nullopt);
  }

  {
    std::filesystem::path work = tmp / "cardmatch";
    // The copy is what the stage reads: it is made from the database as its inventory has it.
    const std::filesystem::path card = database_directory(pipeline, "card");
    const Database& declared = pipeline.databases.at("card");
    if (!declared.files.empty()) verify_database(declared, "card", "cardmatch");
    copy_dir_recursive(card, work / "localDB");
    std::filesystem::path folder = arg / "cardmatch";
    platform::create_folders(folder);
    std::string program = configured_tool_path(pipeline, "cardmatch");
    std::filesystem::path prefix = folder / (s + "_cardmatch");
    std::vector<std::string> command{program, "main",    "-i",      contigs, "-o", display_path(prefix), "-t", "contig",
                                     "-a",    "LSEARCH", "--local", "-n",    n,    "--include_nudge"};
    std::filesystem::path result = folder / (s + "_cardmatch.txt");
    run_stage(run, s, "cardmatch", command, {result}, environment, std::nullopt, work);
  }

  std::string species = outputs.taxonomy ? outputs.taxonomy->name : std::string();
  auto key = lookup_species_alias(mutation_finder_alias_table(), species);
  if (!key) {
    record_skipped_stage(
        run, s, "mutscan",
        "Espèce non prise en charge par MutScan : " + (species.empty() ? std::string("indéterminée") : species));
    return;
  }
  if (!mutation_database_holds(pipeline, *key)) {
    record_skipped_stage(run, s, "mutscan",
                         "Espèce absente de la base MutScan installée : " + species + " (aucun dossier " + *key +
                             " dans " + display_path(database_directory(pipeline, "mutscan")) + ")");
    return;
  }
  std::filesystem::path folder = arg / "mutscan";
  platform::create_folders(folder);
  std::string program = configured_tool_path(pipeline, "mutscan");
  std::vector<std::string> command{program,
                                   "-i",
                                   contigs,
                                   "-o",
                                   display_path(folder),
                                   "-s",
                                   *key,
                                   "-m",
                                   "lsearchn",
                                   "--lsearch-lib",
                                   "-p",
                                   display_path(database_directory(pipeline, "mutscan")),
                                   "-t",
                                   "0.9",
                                   "-l",
                                   "0.6"};
  run_stage(run, s, "mutscan", command, {folder / "MutScan_results.txt"}, environment, std::nullopt, std::nullopt);
}

}  // namespace orvan::engine
