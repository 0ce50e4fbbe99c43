// The UMI toolkit's family-size histograms (the counts by row, as raw data) and error rates by
// read position (one overall error percentage per sample as a General Statistics column).

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

// Handles two unrelated kinds of file, each with its own map of samples. Family-size histograms go
// into family_counts and are only saved as raw data, while error-rate tables are reduced to one
// percentage per sample in error_rates, which becomes a column. run() treats them one after the
// other and reports nothing found only when both maps are empty after filtering.
FgbioModule::FgbioModule()
    : GroupKModule(BaseReportfoldModule("fgbio", "fgbio", "fgbio", "http://fulcrumgenomics.github.io/fgbio/",
                                        "Processing and evaluating data containing UMIs")) {}

void FgbioModule::parse_family_sizes(const Json& f) {
  const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
  base.add_data_source(f);
  const std::string text = text_entry(f, "f");
  Json rows = Json::object();
  std::size_t n = 0;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with("family_size")) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 3) continue;
    // The key is the row's running number, not its family size: rows for sizes 1, 2 and 4 get the
    // keys 1, 2 and 3. A count that is not an integer is stored as 0, so the row still keeps its
    // number.
    rows[std::to_string(++n)] = strict_int(fields[1]).value_or(0);
  }
  // A file without rows leaves an entry of the same name from an earlier file untouched.
  if (rows.empty()) return;
  family_counts[s_name] = std::move(rows);
}

std::optional<double> FgbioModule::error_percentage(std::string_view text) {
  const auto lines = text_lines(text);
  // The first cell of the first line identifies the table; the test for no lines has to come
  // before the access to lines[0].
  if (lines.empty() || split_at(lines[0], '\t')[0] != "read_number") return std::nullopt;
  // The errors over all bases of every position, as a percentage: each position weighs by the
  // bases it saw.
  double bases = 0, errors = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto fields = split_at(lines[i], '\t');
    // Only the third and fourth fields are used, but a row with fewer than 11 is taken as
    // incomplete and left out of both sums.
    if (fields.size() < 11) continue;
    bases += strict_float(fields[2]).value_or(0.0);
    errors += strict_float(fields[3]).value_or(0.0);
  }
  // Written as a negation so that a sum that is not a number is refused along with zero.
  if (!(bases > 0)) return std::nullopt;
  // With 1 error in 100 bases and 7 in 300 the result is 8 / 400 * 100 = 2.0, whereas the plain
  // mean of the two rates would be about 1.67.
  return errors / bases * 100.0;
}

std::optional<std::string> FgbioModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("fgbio/groupreadsbyumi")) parse_family_sizes(f);
  family_counts = base.ignore_samples(std::move(family_counts));
  if (!family_counts.empty()) {
    log(LogLevel::Info, "Found " + std::to_string(family_counts.size()) + " groupreadsbyumi reports");
    save_sample_table(base, family_counts, "fgbio_umi");
  }
  for (const Json& f : base.find_log_files("fgbio/errorratebyreadposition")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    base.add_data_source(f);
    const auto value = error_percentage(text_entry(f, "f"));
    // A table without a usable percentage gives no sample, though its file is already noted as a
    // source.
    if (!value) continue;
    if (error_rates.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(error_rates, s_name, f);
    error_rates[s_name] = Json{{"error_rate", float_json(*value)}};
  }
  error_rates = base.ignore_samples(std::move(error_rates));
  if (!error_rates.empty())
    log(LogLevel::Info, "Found " + std::to_string(error_rates.size()) + " errorratebyreadposition reports");
  if (family_counts.empty() && error_rates.empty()) return "ModuleNoSamplesFound";
  if (!error_rates.empty()) {
    std::map<std::string, Json> headers;
    headers["error_rate"] = {{"title", "% Error"},
                             {"description", "Percent error across all read positions"},
                             {"min", 0},
                             {"max", 100.0},
                             {"scale", "RdYlGn-rev"},
                             {"suffix", "%"},
                             {"format", "{:,.2f}"}};
    base.general_stats_addcols(sample_values(error_rates), std::move(headers));
  }
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_fgbio() { return std::make_unique<FgbioModule>(); }

}  // namespace orvan::reportfold::modules
