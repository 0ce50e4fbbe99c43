// The protein aligner's run logs: the queries aligned per sample, named from the echoed command
// line (its output, else its query file) or the log's folder, with the aligner's version.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// The word after the first `option` (up to a further one), or nothing without the option.
std::optional<std::string> protscan_option(std::string_view line, std::string_view option) {
  const std::size_t at = line.find(option);
  if (at == line.npos) return std::nullopt;
  // The option text includes its trailing space, so the rest starts at the value itself: for
  // "--out " in "--out a.tsv --query q.fa" it is "a.tsv --query q.fa", and the result is "a.tsv".
  // Where a find returns npos, substr keeps everything to the end, so a value that closes the line
  // needs no case of its own.
  std::string_view rest = line.substr(at + option.size());
  rest = rest.substr(0, rest.find(option));
  return std::string(rest.substr(0, rest.find(' ')));
}

}  // namespace

ProtscanModule::ProtscanModule()
    : GroupIModule(BaseReportfoldModule("protscan", "PROTSCAN", "protscan", std::nullopt,
                                        "Protein and translated DNA alignments of this system's protein aligner.")) {}

std::optional<std::string> ProtscanModule::run() {
  const ModuleLog log(base.key);
  const core::Regex& version_re = fixed_regex(R"(protscan v([\d\.]+))");
  for (const Json& f : base.find_log_files("protscan")) {
    // The folder's name holds until a command line gives another. The name outlives the line that
    // set it, so in a log with several runs a count goes to the latest command line above it.
    std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
    const std::string text = text_entry(f, "f");
    for (std::string_view line : text_lines(text)) {
      if (line.find("protscan lsearchx") != line.npos) {
        auto named = protscan_option(line, "--out ");
        // The query file is looked up only when there is no output option; with neither, the name
        // already in force stays.
        if (!named) named = protscan_option(line, "--query ");
        if (named) s_name = base.clean_s_name(*named, f);
      }
      if (const auto g = version_re.captures(line)) base.add_software_version((*g)[1], s_name);
      if (line.find("queries aligned") != line.npos) {
        base.add_data_source_named(f, text_entry(f, "s_name"));
        // The count is the line's first word: "1200 queries aligned" gives 1200. A first word that
        // does not parse as an integer still records the sample, with 0.
        const std::int64_t count = strict_int(line.substr(0, line.find(' '))).value_or(0);
        if (samples.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
        base.note_record(samples, s_name, f);
        samples[s_name] = {{"queries_aligned", count}};
      }
    }
  }
  // Filtering comes before the emptiness check, so a run whose samples are all ignored also ends
  // with ModuleNoSamplesFound.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " PROTSCAN reports");
  save_sample_table(base, samples, "protscan");
  base.general_stats_addcols(sample_values(samples), {{"queries_aligned",
                                                       {{"title", "Queries aligned"},
                                                        {"description", "number of queries aligned"},
                                                        {"scale", "YlGn"},
                                                        {"format", "{:,.0f}"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_protscan() { return std::make_unique<ProtscanModule>(); }

}  // namespace orvan::reportfold::modules
