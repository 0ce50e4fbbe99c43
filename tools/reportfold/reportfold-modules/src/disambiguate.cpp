// The two-species read splitter's summary tables: each row a sample with the pairs of species A,
// of species B and those it could not place.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {

// Reads summary tables with one sample per row, keeps the three counts and their total in samples,
// and reports species A's share as a percentage. run does all the work in two passes: the first
// fills samples from the files, the second, after filtering and saving, derives the shares. The
// saved table therefore holds counts, while General Statistics gets a separate table with the
// percentage alone.
DisambiguateModule::DisambiguateModule()
    : GroupIModule(BaseReportfoldModule("disambiguate", "Disambiguate", "disambiguate",
                                        "https://github.com/AstraZeneca-NGS/disambiguate",
                                        "Disambiguate reads aligned to two different species (e.g. human and mouse)",
                                        std::nullopt, "10.12688/f1000research.10082.1")) {}

std::optional<std::string> DisambiguateModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("disambiguate")) {
    // The lines and fields below are views into this string, so it has to stay alive while they
    // are used.
    const std::string text = text_entry(f, "f");
    const auto lines = text_lines(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {  // the first line is the header
      const std::string_view line = trim_unicode(lines[i]);
      if (line.empty()) continue;
      const auto fields = split_at(line, '\t');
      // Further fields are allowed and ignored. As the line was trimmed first, an empty last field
      // no longer counts towards the four.
      if (fields.size() < 4) continue;
      const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
      // A count that is not a whole number is taken as 0, so the row is kept.
      const std::int64_t a = strict_int(fields[1]).value_or(0);
      const std::int64_t b = strict_int(fields[2]).value_or(0);
      const std::int64_t c = strict_int(fields[3]).value_or(0);
      // The tool's counts summed as 64-bit values that wrap.
      const auto total = static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b) +
                                                   static_cast<std::uint64_t>(c));
      // Called for each accepted row, so a file with just a header is not recorded as a source.
      base.add_data_source(f);
      if (samples.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      base.note_record(samples, s_name, f);
      samples[s_name] = {{"species_a", a}, {"species_b", b}, {"ambiguous", c}, {"total", total}};
    }
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " disambiguate reports");
  save_sample_table(base, samples, "disambiguate");
  // The column is a percentage: species A's share of the sample's pairs (none without pairs).
  SampleValues shares;
  for (const auto& [s_name, record] : samples) {
    // The row is created before the total is tested, so a sample without pairs stays in the table
    // with no value.
    auto& row = shares[s_name];
    // With 70, 20 and 10 pairs the total is 100 and the share 70. Testing for more than 0 avoids
    // dividing by zero and also leaves out a sum that wrapped to a negative number.
    const std::int64_t total = record["total"].get<std::int64_t>();
    if (total > 0)
      row["species_a"] =
          float_json(static_cast<double>(record["species_a"].get<std::int64_t>()) * 100 / static_cast<double>(total));
  }
  base.general_stats_addcols(shares, {{"species_a",
                                       {{"title", "% Species a"},
                                        {"description", "Percentage of reads mapping to species a"},
                                        {"max", 100},
                                        {"min", 0},
                                        {"suffix", "%"},
                                        {"scale", "YlGn"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_disambiguate() { return std::make_unique<DisambiguateModule>(); }

}  // namespace orvan::reportfold::modules
