// The contamination checker's tab-separated results, per folder: its two contamination estimates
// (FREEMIX and CHIPMIX, read by the header's column names) for General Statistics, and two values of
// ten-field data lines; all shown as a table.

#include <cmath>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_l.hpp"

namespace orvan::reportfold::modules {

VerifybamidModule::VerifybamidModule()
    : GroupLModule(BaseReportfoldModule(
          "verifybamid", "VerifyBAMID", "verifybamid", "https://genome.sph.umich.edu/wiki/VerifyBamID",
          "detects sample contamination and/or sample swaps.", std::nullopt, "10.1016/j.ajhg.2012.09.004")) {}

void VerifybamidModule::parse_file(const Json& f) {
  const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
  Json record = Json::object();
  const std::string text = text_entry(f, "f");
  // The tool's own results start with a "#SEQ_ID" header naming the columns; its two contamination
  // estimates are fractions, shown as per cent (an estimate written NA is left out).
  std::vector<std::string_view> header;
  for (std::string_view line : text_lines(text)) {
    if (line.substr(0, 7) == "#SEQ_ID") header = split_at(line, '\t');
    if (line.substr(0, 1) == "#" || trim_unicode(line).empty()) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() == header.size()) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (header[i] != "FREEMIX" && header[i] != "CHIPMIX") continue;
        if (const auto v = strict_float(fields[i]); v && std::isfinite(*v)) record[std::string(header[i])] = *v * 100;
      }
    }
    if (fields.size() != 10) continue;
    for (const auto& [key, at] : {std::pair<const char*, std::size_t>{"chip_pc", 1}, {"alpha", 4}})
      if (const auto v = strict_float(fields[at])) record[key] = finite_or_zero(*v);
  }
  if (record.empty()) return;
  sample_values[s_name] = std::move(record);
  base.add_data_source(f);
}

std::optional<std::string> VerifybamidModule::run() {
  // The built-in pattern ("*.selfSM") is filed under "verifybamid/selfsm"; a user's under the module's key.
  for (const char* key : {"verifybamid/selfsm", "verifybamid"})
    for (const Json& f : base.find_log_files(key)) parse_file(f);
  sample_values = base.ignore_samples(std::move(sample_values));
  if (sample_values.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(sample_values.size()) + " VerifyBAMID reports");
  save_sample_table(base, sample_values, "reportfold_verifybamid");
  std::map<std::string, Json> headers;
  headers["CHIPMIX"] = {{"title", "Contamination (S+A)"},
                        {"description",
                         "VerifyBamID: CHIPMIX - Sequence+array estimate of contamination (NA if the external "
                         "genotype is unavailable)"},
                        {"format", "{:,.3f}"},
                        {"suffix", "%"},
                        {"min", 0},
                        {"max", 100},
                        {"scale", "OrRd"}};
  headers["FREEMIX"] = {{"title", "Contamination (S)"},
                        {"description", "VerifyBamID: FREEMIX - Sequence-only estimate of contamination."},
                        {"format", "{:,.3f}"},
                        {"suffix", "%"},
                        {"min", 0},
                        {"max", 100},
                        {"scale", "OrRd"}};
  const SampleValues values = modules::sample_values(sample_values);
  base.general_stats_addcols(values, std::move(headers));
  base.add_table_section("Verifybamid Statistics", "verifybamid-stats", "Parsed statistics from Verifybamid.", values);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_verifybamid() { return std::make_unique<VerifybamidModule>(); }

}  // namespace orvan::reportfold::modules
