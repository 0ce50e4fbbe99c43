// The Strand-seq read counter's per-cell statistics tables: one record per cell, every column an
// integer but the sample, chromosome and pass flag.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads tab-separated statistics tables into one record per cell, keyed by cell name, and puts two
// headed sections into the report. parse_logs() accepts a file by its first header cell and
// converts each column by its name. run() calls it for every file, then filters the cells, stops
// if none are left and saves the rest as raw data. Records from all files share one map, so a cell
// name met again replaces the earlier record.
const ModuleLog kMosaicatcherLog("mosaicatcher");

// A row must have exactly this many fields to be read; shorter and longer ones are skipped whole.
constexpr std::size_t kCellFields = 14;

}  // namespace

MosaicatcherModule::MosaicatcherModule()
    : GroupHModule(BaseReportfoldModule(
          "mosaicatcher", "MosaiCatcher", "mosaicatcher", "https://github.com/friendsofstrandseq/mosaicatcher",
          "Counts strand-seq reads and classifies strand states of each chromosome in each cell using a Hidden "
          "Markov Model.",
          std::nullopt, "10.1038/s41587-019-0366-x")) {}

// Column names come from the header, so the order of the converted columns is free, but the first
// must be "sample" and the cell name must stand second.
void MosaicatcherModule::parse_logs(const Json& f) {
  const std::string text = text_entry(f, "f");
  const auto lines = text_lines(text);
  if (lines.empty()) return;
  const auto header = split_at(lines[0], '\t');
  // A file with another first column is taken for a different table and left before it is recorded
  // as a data source.
  if (header[0] != "sample") return;
  base.add_data_source(f);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split_at(lines[i], '\t');
    if (fields.size() != kCellFields) continue;
    Json record = Json::object();
    // The row's length has been checked but the header's has not, so the loop stops at the shorter
    // of the two.
    for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c) {
      const std::string column(header[c]);
      // The cell name becomes the record's key in the map, so it is not repeated among the values.
      if (column == "cell") continue;
      if (column == "sample" || column == "chr") {
        record[column] = std::string(fields[c]);
      } else if (column == "pass1") {
        // Only the exact text "1" passes; "0", an empty field or anything else reads as "fail".
        record[column] = fields[c] == "1" ? "pass" : "fail";
      } else {
        // Text that is not an integer is stored as 0, so the column is present in the record
        // either way.
        record[column] = strict_int(fields[c]).value_or(0);
      }
    }
    if (record.empty()) continue;
    // Taken by position, not by header name; the field count check above guarantees that it
    // exists.
    const std::string cell(fields[1]);
    if (cells.count(cell) && kMosaicatcherLog.on(LogLevel::Debug))
      kMosaicatcherLog(LogLevel::Debug, "Duplicate cell name found! Overwriting: " + cell);
    // Called ahead of the assignment, while any earlier record of this cell is still in the map.
    base.note_record(cells, cell, f);
    cells[cell] = std::move(record);
  }
}

std::optional<std::string> MosaicatcherModule::run() {
  base.names_take_folder_prefix = false;  // its samples are named as its files write them
  for (const Json& f : base.find_log_files("mosaicatcher")) parse_logs(f);
  // The map's keys are cell names, so the ignore filter is applied to cells here, not to the
  // "sample" column.
  cells = base.ignore_samples(std::move(cells));
  if (cells.empty()) return "ModuleNoSamplesFound";
  kMosaicatcherLog(LogLevel::Info, "Found " + std::to_string(cells.size()) + " mosaicatcher reports");
  save_sample_table(base, cells, "reportfold_mosaicatcher");
  // Headings and descriptions only: the statistics reach the report through the raw data.
  struct Shown {
    const char *name, *anchor, *id, *description;
  };
  const Shown shown[] = {
      {"MosaiCatcher statistics", "mosaicatcher-table-section", "mosaicatcher-table",
       "Cell-level statistics from MosaiCatcher."},
      {"Average coverage per cell", "mosaicatcher-coverage-section", "mosaicatcher-coverage",
       "Average coverage per cell."},
  };
  // Both sections are added whenever at least one cell remains, whatever columns its record holds.
  for (const Shown& s : shown) {
    Section section(s.name, s.anchor, s.id, "mosaicatcher");
    section.description = s.description;
    base.add_section(std::move(section));
  }
  base.add_software_version("", std::nullopt);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_mosaicatcher() { return std::make_unique<MosaicatcherModule>(); }

}  // namespace orvan::reportfold::modules
