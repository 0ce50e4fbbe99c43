// The barcode and adapter remover's run logs: the read and base counts of each run (several runs
// may follow one another in a log), the bases removed, and the version per sample.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads each log line by line into a running row of counts and hands it to save_data when a run's
// completion line or the end of the file is reached. kFlexbarCounts ties a phrase that marks a
// line to the key and the pattern for its number. Within a file the sample name and the row start
// afresh after each completed run, but the version stays in force for later runs. A version line
// must come before the "Read file:" line, since the version is recorded at the moment the sample
// gets its name.
struct FlexbarCount {
  const char* phrase;
  const char* key;
  const char* pattern;
};

// Tested in this order; the first phrase a line holds gives its count.
constexpr std::array<FlexbarCount, 8> kFlexbarCounts{{
    {"Processed reads", "processed_reads", R"(Processed reads\s+(\d+))"},
    {"skipped due to uncalled bases", "skipped_due_to_uncalled_bases", R"(skipped due to uncalled bases\s+(\d+))"},
    {"short prior to adapter removal", "short_prior_to_adapter_removal", R"(short prior to adapter removal\s+(\d+))"},
    {"finally skipped short reads", "finally_skipped_short_reads", R"(finally skipped short reads\s+(\d+))"},
    {"Discarded reads overall", "discarded_reads_overall", R"(Discarded reads overall\s+(\d+))"},
    {"Remaining reads", "remaining_reads", R"(Remaining reads\s+(\d+))"},
    {"Processed bases", "processed_bases", R"(Processed bases:?\s+(\d+))"},
    {"Remaining bases", "remaining_bases", R"(Remaining bases:?\s+(\d+))"},
}};

// A missing key or a value that is no number counts as 0, so save_data can do its sums on a row
// that holds only some of the counts.
double flexbar_number(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

FlexbarModule::FlexbarModule()
    : GroupIModule(BaseReportfoldModule(
          "flexbar", "Flexbar", "flexbar", "https://github.com/seqan/flexbar", "Barcode and adapter removal tool.",
          "Flexbar efficiently preprocesses high-throughput sequencing data. It demultiplexes \n"
          "            barcoded runs and removes adapter sequences. Moreover, trimming and filtering features are "
          "provided.\n"
          "            Flexbar increases read mapping rates and improves genome as well as transcriptome assemblies.",
          "10.1093/bioinformatics/btx330")) {}

// A line that has the phrase but no digits where the pattern wants them gives 0, and run() stores
// that 0 like a real count.
std::int64_t FlexbarModule::parse_int(std::string_view line, std::string_view pattern) {
  const auto g = fixed_regex(pattern).captures(line);
  return g ? strict_int((*g)[1]).value_or(0) : 0;
}

void FlexbarModule::save_data(SampleData& data, const std::string& s_name, const Json& row, const Json& f) {
  // run() calls this once more at the end of each file. After a completed run the row has just
  // been emptied, so this test keeps that last call from saving a blank record over a good one.
  if (row.empty()) return;
  Json saved = row;
  const double processed = flexbar_number(row, "processed_bases");
  // With 1000 bases processed and 900 remaining, 100 are removed and the share is 100 / 1000 * 100
  // = 10 percent.
  const double removed = processed - flexbar_number(row, "remaining_bases");
  saved["removed_bases"] = removed;
  // The test avoids a division by zero when no processed bases were read.
  saved["removed_bases_pct"] = processed > 0 ? removed / processed * 100 : 0.0;
  if (data.count(s_name)) ModuleLog("flexbar")(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(data, s_name, f);
  data[s_name] = std::move(saved);
}

std::optional<std::string> FlexbarModule::run() {
  const core::Regex& version_re = fixed_regex(R"(Flexbar - flexible barcode and adapter removal, version ([\d\.]+))");
  for (const Json& f : base.find_log_files("flexbar")) {
    const std::string text = text_entry(f, "f");
    const std::string file_name = text_entry(f, "s_name");
    // The file's own name serves until a "Read file:" line gives a better one.
    std::string s_name = file_name;
    std::optional<std::string> version;
    Json row = Json::object();
    for (std::string_view line : text_lines(text)) {
      if (const auto g = version_re.captures(line)) {
        version = (*g)[1];
        continue;
      }
      if (line.starts_with("Read file:")) {
        // "Read file:" is 10 characters long, so this leaves what follows the label.
        std::string_view named = line.substr(10);
        // If the label occurs a second time on the line, the name ends there. Otherwise find gives
        // npos and substr keeps the whole rest.
        named = trim_unicode(named.substr(0, named.find("Read file:")));
        s_name = base.clean_s_name(std::string(named), f);
        if (version) base.add_software_version(*version, s_name);
        continue;
      }
      for (const FlexbarCount& c : kFlexbarCounts) {
        if (line.find(c.phrase) == line.npos) continue;
        row[c.key] = parse_int(line, c.pattern);
        // One line feeds at most one count, so the order of the table decides when a line holds
        // two phrases.
        break;
      }
      if (line.find("Flexbar completed") != line.npos) {
        // The row has to be saved before the resets below, which prepare for another run in the
        // same log: the name falls back to the file's and the counts start empty.
        save_data(samples, s_name, row, f);
        s_name = file_name;
        row = Json::object();
        base.add_data_source(f);
      }
    }
    save_data(samples, s_name, row, f);  // a run cut before its end
  }
  // Filtering comes before the emptiness test, so a set whose samples are all ignored is reported
  // as no samples found.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " flexbar reports");
  save_sample_table(base, samples, "flexbar");
  base.general_stats_addcols(sample_values(samples), {{"removed_bases_pct",
                                                       {{"title", "% bp Trimmed"},
                                                        {"description", "% Total Base Pairs removed"},
                                                        {"max", 100},
                                                        {"min", 0},
                                                        {"suffix", "%"},
                                                        {"scale", "YlOrRd"}}}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_flexbar() { return std::make_unique<FlexbarModule>(); }

}  // namespace orvan::reportfold::modules
