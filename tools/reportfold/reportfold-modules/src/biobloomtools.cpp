// The bloom-filter read sorter's summary tables: each filter's hit count, one sample per table.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {

BiobloomtoolsModule::BiobloomtoolsModule()
    : GroupIModule(BaseReportfoldModule(
          "biobloomtools", "BioBloom Tools", "biobloomtools", "https://github.com/bcgsc/biobloom",
          "Assigns reads to different references using bloom filters. This is faster than alignment and can be used "
          "for contamination detection.",
          "BioBloom tools (BBT) create filters for a given reference and then to categorize sequences. This "
          "methodology is faster than alignment but does not provide mapping locations. BBT was initially intended "
          "to be used for pre-processing and QC applications like contamination detection, but is flexible to "
          "accommodate other purposes. This tool is intended to be a pipeline component to replace costly alignment "
          "steps.",
          "10.1093/bioinformatics/btu558")) {}

// The first line names the columns and each later line describes one filter, with its id in the
// first field. With a heading of "id", "hits" and "misses", a line "human", 120 and 80 gives the
// row {"human": 120}. Text with no filter line gives nothing, and run then skips the file.
std::optional<Json> BiobloomtoolsModule::parse_logs(std::string_view text) {
  const auto lines = text_lines(text);
  if (lines.empty()) return std::nullopt;
  const auto header = split_at(lines[0], '\t');
  std::map<std::string, Json> filters;  // filter id -> column -> value
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split_at(lines[i], '\t');
    if (fields.size() < 2) continue;
    Json columns = Json::object();
    // Stops at the shorter of heading and line, so neither is read past its end. Fields that are
    // not numbers are left out.
    for (std::size_t c = 1; c < header.size() && c < fields.size(); ++c)
      if (const auto value = strict_float(fields[c])) columns[std::string(header[c])] = float_json(*value);
    // A filter id that occurs twice keeps the columns of its last line.
    filters[std::string(fields[0])] = std::move(columns);
  }
  if (filters.empty()) return std::nullopt;
  Json row = Json::object();
  // A filter without a numeric "hits" column is dropped from the row. The contains test must come
  // first, as operator[] on a const object needs the key to exist.
  for (const auto& [id, columns] : filters)
    if (columns.contains("hits") && columns["hits"].is_number())
      row[id] = saturating_trunc(columns["hits"].get<double>());
  return row;
}

std::optional<std::string> BiobloomtoolsModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("biobloomtools")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    std::optional<Json> row = parse_logs(text_entry(f, "f"));
    // Comes before the source is recorded, so a file without filters leaves no trace in the
    // report.
    if (!row) continue;
    // Has to run before the assignment below, which would make the name look taken in every case.
    if (samples.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(*row);
  }
  samples = base.ignore_samples(std::move(samples));
  // Tested after the ignore step, so a run whose samples are all ignored also counts as having
  // none.
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " biobloomtools reports");
  save_sample_table(base, samples, "biobloomtools");
  // The same values feed both the General Statistics columns and the table section.
  const SampleValues values = sample_values(samples);
  base.general_stats_addcols(values, {});
  base.add_table_section("Biobloomtools Statistics", "biobloomtools-stats", "Parsed statistics from Biobloomtools.",
                         values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_biobloomtools() { return std::make_unique<BiobloomtoolsModule>(); }

}  // namespace orvan::reportfold::modules
