// The genome taxonomy classifier's summary tables: one sample per genome line, its cells (by the
// fixed column list, not the header) as texts, the classification shown in General Statistics.

#include "reportfold/modules/group_a.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads tab-separated classification tables into one record per genome and reports them. run()
// does all the work in order: it collects rows from the files into sample_data, drops ignored
// samples, saves the raw data, then adds the General Statistics columns and a text section. Cells
// are matched to names by position alone, so the fixed name list and the column count decide what
// a row means. Bad files and rows are skipped with a warning and do not stop the run.
const ModuleLog kGtdbtkLog("gtdbtk");

// Serves both as the size of the name list and as the exact number of cells a row must have.
constexpr std::size_t kGtdbtkColumns = 20;
// The order must follow the order of the columns in the tables, because the index of a cell picks
// its name here.
const char* const kGtdbtkColumnNames[kGtdbtkColumns] = {"user_genome",
                                                        "classification",
                                                        "closest_genome_reference",
                                                        "closest_genome_reference_radius",
                                                        "closest_genome_taxonomy",
                                                        "closest_genome_ani",
                                                        "closest_genome_af",
                                                        "closest_placement_reference",
                                                        "closest_placement_radius",
                                                        "closest_placement_taxonomy",
                                                        "closest_placement_ani",
                                                        "closest_placement_af",
                                                        "pplacer_taxonomy",
                                                        "classification_method",
                                                        "note",
                                                        "other_related_references",
                                                        "msa_percent",
                                                        "translation_table",
                                                        "red_value",
                                                        "warnings"};

}  // namespace

GtdbtkModule::GtdbtkModule()
    : GroupAModule(
          BaseReportfoldModule("gtdbtk", "GTDB-Tk", "gtdbtk", "https://ecogenomics.github.io/GTDBTk/",
                               "Assigns objective taxonomic classifications to bacterial and archaeal genomes.")) {}

// Returns nothing on success and an error name when no sample is left.
std::optional<std::string> GtdbtkModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  for (const Json& f : base.find_log_files("gtdbtk")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    // A header alone carries no sample, so such a file is left before it is listed as a data
    // source.
    if (lines.size() < 2) {
      kGtdbtkLog(LogLevel::Warn, "Skipping file with no data");
      continue;
    }
    base.add_data_source(f);
    // Starts at 1 to step over the header line, whose text is not compared with the name list.
    for (std::size_t l = 1; l < lines.size(); ++l) {
      const auto cells = split_at(trim_unicode_end(lines[l]), '\t');
      // With names given by position, a missing or extra cell could put values under the wrong
      // names, so the whole row is dropped instead of being read in part.
      if (cells.size() != kGtdbtkColumns) {
        kGtdbtkLog(LogLevel::Warn, "Skipping line with " + std::to_string(cells.size()) + " columns instead of " +
                                       std::to_string(kGtdbtkColumns));
        continue;
      }
      Json record = Json::object();
      // Cell 0 is the sample name and is not repeated in the record, so the values start at index
      // 1.
      for (std::size_t i = 1; i < kGtdbtkColumns; ++i) {
        const std::string_view cell = trim_unicode(cells[i]);
        // An empty cell leaves its key out, so a reader of the record sees a missing value and not
        // an empty text. Values stay texts, numbers included.
        if (!cell.empty()) record[kGtdbtkColumnNames[i]] = std::string(cell);
      }
      // The name is taken as written, without the name cleaning that other modules apply. A genome
      // listed twice, in one file or in two, keeps the later row.
      const std::string s_name(cells[0]);
      if (sample_data.count(s_name) && kGtdbtkLog.on(LogLevel::Debug))
        kGtdbtkLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(sample_data, s_name, f);
      sample_data[s_name] = std::move(record);
    }
  }
  // Filtering comes after all files are read and before the checks below, so the empty test, the
  // logged count and the saved data all cover the kept samples only.
  sample_data = base.ignore_samples(std::move(sample_data));
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  kGtdbtkLog(LogLevel::Info, "Found " + std::to_string(sample_data.size()) + " gtdbtk reports");
  report::save_raw_data(base.key, "main", "reportfold_gtdbtk", report::ModuleRawData::from(sample_data));
  Json ani = Json::object(), af = Json::object();
  ani["title"] = "ANI to closest genome";
  ani["description"] =
      "Depending on the classification method, either the 'closest_genome_ani' or 'closest_placement_ani'.";
  ani["min"] = 0;
  ani["max"] = 100;
  ani["hidden"] = true;
  af["title"] = "AF to closest genome";
  af["description"] =
      "Depending on the classification method, either the 'closest_genome_af' or 'closest_placement_af'.";
  af["min"] = 0;
  af["max"] = 1;
  af["scale"] = "Purples";
  af["hidden"] = true;
  Json classification = Json::object();
  classification["title"] = "Classification";
  classification["description"] = "GTDB taxonomy string inferred by the GTDB-Tk.";
  // The column key "classification" is the same text as the record key written from the name list;
  // the two must stay equal for the column to find its values.
  base.general_stats_addcols(sample_values(sample_data),
                             {{"classification", classification}, {"ANI", ani}, {"AF", af}});
  Section section("MAG taxonomy", "gtdbtk-taxonomy", "gtdbtk_taxonomy_table", "gtdbtk");
  section.description = "The taxonomy of a MAG as found by GTDB.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_gtdbtk() { return std::make_unique<GtdbtkModule>(); }

}  // namespace orvan::reportfold::modules
