// The metagenomic classifier's classification logs: one sample per log, named by its output
// prefix (or its folder), with read and match counts and the percentages as the log writes them.

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_e.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads one classification log into one flat record and adds a derived count of retained taxa.
// parse_logs goes through the lines, settles the sample name and version near the top, and uses
// the kCountLines table to pick counts out of the summary lines. When all logs are in, run()
// computes the retained entries in place, drops the ignored samples, saves the records, and calls
// general_stats for the columns. Percentages and averages stay as the text the log printed; only
// the counts become integers.
const ModuleLog kGanonLog("ganon");

// A signed 64-bit decimal integer, 0 for anything else or a missing word.
std::int64_t word_int(const std::vector<std::string_view>& words, std::size_t n) {
  // Words are numbered from 1 here, so n must be at least 1 and word 2 is words[1].
  return n <= words.size() ? strict_int(words[n - 1]).value_or(0) : 0;
}

// This and strip_trailing remove each repeat of the character at their end, not just one. They
// return a view into the same text, so the result is valid only as long as the log text is.
std::string_view strip_leading(std::string_view t, char c) {
  while (!t.empty() && t.front() == c) t.remove_prefix(1);
  return t;
}
std::string_view strip_trailing(std::string_view t, char c) {
  while (!t.empty() && t.back() == c) t.remove_suffix(1);
  return t;
}

// One row describes one kind of summary line: the text that identifies it, the key for its count,
// which is the second word, and, if there is one, the key and position of a second figure.
struct CountLine {
  const char* contains;
  const char* int_key;
  const char* text_key;  // nullptr: none
  // The position is counted from 1. Rows without a text_key hold 0 here, which is not read because
  // text_key is tested first.
  std::size_t word;
  bool percent;
};

// "- 900 reads classified (90%)" splits into five words: word 2 is the count 900 and word 5,
// "(90%)", is stored as "90". The lines on unique and multiple matches have one more word before
// the bracket, hence their 6.
constexpr CountLine kCountLines[] = {
    {"reads classified", "reads_classified", "reads_classified_pc", 5, true},
    {"with unique matches", "unique_matches", "unique_matches_pc", 6, true},
    {"with multiple matches", "multiple_matches", "multiple_matches_pc", 6, true},
    {"matches (avg", "overall_matches", "match_to_read", 5, false},
    {"reads unclassified", "reads_unclassified", "reads_unclassified_pc", 5, true},
    {"entries reported", "taxonomic_entries_reported", nullptr, 0, false},
    {"removed not in --ranks", "taxonomic_entries_removed_rank_filter", nullptr, 0, false},
    {"removed with --min-count", "taxonomic_entries_removed_mincount_filter", nullptr, 0, false},
};

}  // namespace

GanonModule::GanonModule()
    : GroupEModule(BaseReportfoldModule(
          "ganon", "Ganon", "ganon", "https://pirovc.github.io/ganon/",
          "Metagenomics classification: quickly assigns sequence fragments to their closest reference among "
          "thousands of references via Interleaved Bloom Filters of k-mer/minimizers.",
          std::nullopt, "10.1093/bioinformatics/btaa458")) {}

void GanonModule::parse_logs(const Json& f) {
  static const core::Regex kVersion = *core::Regex::compile(R"(^\s+_\|\s+v\. (\d+\.\d+\.\d+))");
  const std::string text = text_entry(f, "f");
  const std::string default_name = base.clean_s_name(text_entry(f, "root"), f);
  std::optional<std::string> log_name;
  std::optional<std::string> version;
  Json record = Json::object();
  for (std::string_view line : text_lines(text)) {
    const std::vector<std::string_view> words = split_white_space(line);
    // The first name found wins, and from then on neither the name nor the version is looked for.
    // A version is therefore picked up only from lines above the one that gives the name.
    if (!log_name) {
      if (!version) {
        if (auto m = kVersion.captures(line)) {
          version = (*m)[1];
          continue;
        }
      }
      if (line.starts_with("--output-prefix")) {
        log_name = base.clean_s_name(words.size() >= 2 ? std::string(words[1]) : std::string(), f);
        base.add_data_source(f);
        continue;
      }
      if (line.starts_with("Ganon report output found:")) {
        // The name is what stands between the first colon and the next one, or the end of the line
        // if there is no other.
        std::string_view rest = line.substr(line.find(':') + 1);
        rest = rest.substr(0, rest.find(':'));
        log_name = base.clean_s_name(std::string(trim_unicode(rest)), f);
        base.add_data_source(f);
        continue;
      }
    }
    if (line.starts_with("ganon-classify processed")) {
      record["reads_processed"] = word_int(words, 3);
      // In "ganon-classify processed 1000 reads (1.5 Mbp)" word 3 is 1000 and the fifth word,
      // "(1.5", is kept as the text "1.5".
      if (words.size() >= 5) record["mbp_processed"] = std::string(strip_trailing(strip_leading(words[4], '('), ')'));
      continue;
    }
    for (const CountLine& c : kCountLines) {
      if (line.find(c.contains) == std::string_view::npos) continue;
      record[c.int_key] = word_int(words, 2);
      if (c.text_key && words.size() >= c.word) {
        std::string_view t = strip_trailing(strip_leading(words[c.word - 1], '('), ')');
        // The closing bracket has to go first: in "90%)" the percent sign is not yet the last
        // character.
        if (c.percent) t = strip_trailing(t, '%');
        record[c.text_key] = std::string(t);
      }
      break;
    }
  }
  // The folder name is used only when no line of the log gave a name.
  const std::string s_name = log_name.value_or(default_name);
  // The version is recorded before the test for an empty record, so a log without counts still
  // reports it.
  if (version) base.add_software_version(*version, s_name);
  if (record.empty()) return;
  if (samples.count(s_name)) kGanonLog(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
  base.note_record(samples, s_name, f);
  samples[s_name] = std::move(record);
}

void GanonModule::general_stats() const {
  const char* const columns[][4] = {
      {"reads_processed", "Processed", "Number of reads processed by ganon", "Greens"},
      {"reads_classified_pc", "Classified", "Percent of processed reads taxonomically classified", "RdYlGn"},
      {"unique_matches_pc", "Unique matches", "Percent of reads with unique matches", "RdYlGn"},
      {"multiple_matches_pc", "Multiple matches", "Percent of reads with multiple matches", "RdYlGn"},
      {"match_to_read", "Avg matches per read", "Average number matches for each read", "Blues"},
      {"reads_unclassified_pc", "Unclassified", "Percent of processed reads without any taxonomic classification",
       "RdYlGn"},
      {"taxonomic_entries_reported", "Taxa identified", "Number of taxonomic entries in ganon report", "Greens"},
  };
  std::map<std::string, Json> headers;
  for (const auto& [key, title, description, scale] : columns) {
    // Wrapping the key in a string makes the tests below compare text; comparing the plain
    // character pointers would not.
    const std::string k = key;
    Json h = Json::object();
    h["title"] = title;
    h["description"] = description;
    h["scale"] = scale;
    if (k == "reads_processed") h["shared_key"] = "read_count";
    if (k.ends_with("_pc")) h["suffix"] = "%";
    // Only the column of identified taxa is shown at first; the others start hidden.
    if (k != "taxonomic_entries_reported") h["hidden"] = true;
    headers[k] = std::move(h);
  }
  base.general_stats_addcols(sample_values(samples), std::move(headers));
}

std::optional<std::string> GanonModule::run() {
  for (const Json& f : base.find_log_files("ganon")) parse_logs(f);
  // Each record is changed in place before filtering and saving, so the retained count is part of
  // the saved data.
  for (auto& [s_name, record] : samples) {
    auto count = [&](const char* key) {
      const auto it = record.find(key);
      // A missing count is taken as 0, so a log without the filter lines retains all its reported
      // entries.
      if (it == record.end() || !it->is_number_integer()) return std::int64_t{0};
      if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::int64_t{0};
      return it->get<std::int64_t>();
    };
    // Wrapping signed arithmetic, done unsigned.
    const auto removed = static_cast<std::uint64_t>(count("taxonomic_entries_removed_rank_filter")) +
                         static_cast<std::uint64_t>(count("taxonomic_entries_removed_mincount_filter"));
    // With 120 entries reported, 15 removed by rank and 5 by minimum count, 100 are retained. A
    // sample with none of these lines gets 0.
    record["taxonomic_entries_retained"] =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(count("taxonomic_entries_reported")) - removed);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kGanonLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " ganon reports");
  report::save_raw_data("ganon", "main", "ganon", report::ModuleRawData::from(samples));
  general_stats();
  Section section("Classify stats", "ganon-stats-section", "ganon_stats_table", "ganon");
  section.description = "Summary of Ganon (classify) statistics";
  base.add_section(std::move(section));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ganon() { return std::make_unique<GanonModule>(); }

}  // namespace orvan::reportfold::modules
