/*
 * Looks up the ready pipeline's tools and databases, and builds the stage names and table paths
 * that go with them. The screening stage names and the source records both grow from
 * SCREENING_DATABASES. The names double as the records' keys, by which the import matches a table
 * to its stage, so the two must change together.
 */
#include "ready/detector_catalogue.hpp"

#include <system_error>

#include "records/request.hpp"

namespace orvan::engine {

bool detector_catalogue(const Request& request) {
  if (!request.ready_pipeline) return false;
  const auto& pipeline = *request.ready_pipeline;
  for (auto key : kDetectorToolKeys) {
    if (!pipeline.tools.contains(std::string(key))) return false;
  }
  for (auto key : kDetectorDatabaseKeys) {
    if (!pipeline.databases.contains(std::string(key))) return false;
  }
  return true;
}

bool screening_set_installed(const ReadyPipeline& pipeline, std::string_view set) {
  auto found = pipeline.databases.find("contigscreen");
  if (found == pipeline.databases.end()) return false;
  // An error from the file system lands in ec and gives false, so a set that cannot be looked up
  // counts as not installed instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(found->second.directory / std::string(set), ec);
}

std::string screening_set_missing_reason(std::string_view set) {
  return "Base ContigScreen non installée : " + std::string(set) +
         " (aucune source distincte de ses séquences dans les données de ce paquet ; aucune autre base ne la "
         "remplace)";
}

std::vector<std::string> screening_stage_names(std::string_view input_kind) {
  std::vector<std::string> names;
  // "fasta" gives seven names (five screening sets, cardmatch, mutscan); another kind gives eight.
  if (input_kind != "fasta") names.emplace_back("refhits");
  for (auto database : SCREENING_DATABASES) names.push_back("contigscreen_" + std::string(database));
  names.emplace_back("cardmatch");
  names.emplace_back("mutscan");
  return names;
}

std::vector<DetectorSource> detector_sources(const std::filesystem::path& sample_folder, const std::string& sample_id) {
  const std::filesystem::path arg = sample_folder / "04_arg_detection";
  std::vector<DetectorSource> sources;
  sources.push_back(
      {"refhits", "refhits-source", arg / "reads_based" / (sample_id + "_refhits.res"), "ResFinder", "refhits", "AMR"});
  for (auto view : SCREENING_DATABASES) {
    std::string database(view);
    std::string category = database == "plasmidfinder" ? "PLASMID" : database == "vfdb" ? "VIRULENCE" : "AMR";
    // For set "card" and sample "S1": key "contigscreen_card", source id
    // "contigscreen-card-source", table card/S1_card.tsv, category AMR.
    sources.push_back({"contigscreen_" + database, "contigscreen-" + database + "-source",
                       arg / database / (sample_id + "_" + database + ".tsv"), database, "contigscreen", category});
  }
  sources.push_back({"cardmatch", "cardmatch-source", arg / "cardmatch" / (sample_id + "_cardmatch.txt"), "CARD",
                     "cardmatch", "AMR"});
  // This file name carries no sample id; only the sample folder tells two samples' tables apart.
  sources.push_back({"mutscan", "mutscan-source", arg / "mutscan" / "MutScan_table.txt", "MutScan", "mutscan", "AMR"});
  return sources;
}

}  // namespace orvan::engine
