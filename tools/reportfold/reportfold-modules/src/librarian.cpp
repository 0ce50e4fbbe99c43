// The library-type predictor's heat-map table: a header naming the columns, then one line per
// test library with its name and one number per column.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_h.hpp"

namespace orvan::reportfold::modules {
namespace {

// Turns tab-separated tables into one JSON record per sample, saves the records as raw data and
// adds a text section to the report. run keys the cells of a row by the names in the table's first
// line and gathers the records of all found files in librarian_data. Ignored samples are removed
// and the empty case is decided after the last file, so saving and the section are reached only
// when a sample remains.
const ModuleLog kLibrarianLog("librarian");

}  // namespace

LibrarianModule::LibrarianModule()
    : GroupHModule(
          BaseReportfoldModule("librarian", "Librarian", "librarian", "https://github.com/DesmondWillowbrook/Librarian",
                               "Predicts the sequencing library type from the base composition of a FastQ file.",
                               std::nullopt, "10.12688/f1000research.125325.1")) {
  base.comment =
      "Librarian reads from high throughput sequencing experiments show base compositions that are\n"
      "            characteristic for their library type. For example, data from RNA-seq and WGBS-seq libraries "
      "show markedly\n"
      "            different distributions of G, A, C and T across the reads.\n"
      "\n"
      "            Librarian makes use of different composition signatures for library quality control: Test "
      "library\n"
      "            compositions are extracted and compared against previously published data sets from mouse and "
      "human.";
}

std::optional<std::string> LibrarianModule::run() {
  for (const Json& f : base.find_log_files("librarian")) {
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    // Without a first line there are no column names, and lines[0] below would read past the end.
    if (lines.empty()) continue;
    const auto header = split_at(lines[0], '\t');
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const auto fields = split_at(lines[i], '\t');
      // A row needs a name and at least one value; this also passes over blank lines.
      if (fields.size() < 2) continue;
      const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
      Json record = Json::object();
      // Column 0 is the sample name, so pairing starts at 1. Both bounds are needed because a row
      // may be shorter or longer than the header: with the header "name, A, B" a row "x, 0.5"
      // gives only A = 0.5, and cells beyond the header are dropped. A cell that is no number
      // becomes 0.
      for (std::size_t c = 1; c < header.size() && c < fields.size(); ++c)
        record[std::string(header[c])] = float_json(strict_float(fields[c]).value_or(0.0));
      // The test must come before the store below, after which the name would be found every time.
      // A later row replaces the whole earlier record; nothing is merged.
      if (librarian_data.count(s_name) && kLibrarianLog.on(LogLevel::Debug))
        kLibrarianLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(librarian_data, s_name, f);
      librarian_data[s_name] = std::move(record);
      base.add_data_source(f);
      base.add_software_version("", s_name);
    }
  }
  librarian_data = base.ignore_samples(std::move(librarian_data));
  // The returned text tells the caller that no sample is left; std::nullopt at the end means the
  // module has results.
  if (librarian_data.empty()) return "ModuleNoSamplesFound";
  kLibrarianLog(LogLevel::Info, "Found " + std::to_string(librarian_data.size()) + " librarian reports");
  save_sample_table(base, librarian_data, "reportfold_librarian_data");
  // The texts speak of a map of library types; the positions reach the report as raw data only.
  Section section("Library Type Prediction", "librarian", "librarian-library-type-plot", "librarian");
  section.description =
      "For each projected test library, the location on the Compositions/Probability Map is determined.\n"
      "This plot shows how published library types are represented at the same location.";
  section.helptext =
      "Some regions on the map are very specific to a certain library type,\n"
      "others are more mixed. Therefore, for some test libraries the results\n"
      "will be much clearer than for others.\n"
      "\n"
      "The different plots are intended to provide a good overview of how similar\n"
      "the test library is to published data.\n"
      "\n"
      "The cause of any deviations should be inspected;\n"
      "the interpretation will be different depending on how characteristic\n"
      "the composition signature of the library type and how far off the\n"
      "projection of the test sample is.";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_librarian() { return std::make_unique<LibrarianModule>(); }

}  // namespace orvan::reportfold::modules
