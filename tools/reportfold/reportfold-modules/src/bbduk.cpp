// The k-mer trimmer's run logs: input totals and, per trimming or filtering category, the reads and
// bases it took, per sample named from the command line's first input (else the log's folder).
// Only the first run of a log counts: its statistics end at the processed-reads line.

#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// Each log is read line by line, with the current sample name and a flag for whether the input
// totals have been seen as its state. The order of lines matters: a command line can replace the
// name taken from the log's root, the totals line then creates the record, and category lines fill
// it in until the processed-reads line ends the parse. Records of all logs collect in samples,
// which run filters before saving it and choosing the General Statistics columns.
constexpr std::array<std::string_view, 7> kCategories = {
    "QTrimmed",      "KTrimmed", "Trimmed by overlap", "Low quality discards", "Low entropy discards",
    "Total Removed", "Result"};

struct BbdukPatterns {
  core::Regex version = *core::Regex::compile(R"(Version ([\d\.]+))");
  // The groups are reads, then bases: "Input: 1000 reads 150000 bases" gives 1000 and 150000.
  core::Regex input = *core::Regex::compile(R"(Input:\s+(\d+) reads\s+(\d+) bases)");
  // The category names hold no expression characters: they stand for themselves.
  std::vector<core::Regex> categories = [] {
    // The expressions are built in the order of kCategories, and parse_log uses one index for
    // both, so the two lists must stay in step.
    std::vector<core::Regex> out;
    for (std::string_view c : kCategories)
      out.push_back(
          *core::Regex::compile(std::string(c) + R"(:\s+(\d+) reads \(([\d\.]+)%\)\s+(\d+) bases \(([\d\.]+)%\))"));
    return out;
  }();
};

// The static local is built on the first call and then shared, so the expressions are not compiled
// again for each log.
const BbdukPatterns& bbduk_patterns() {
  static const BbdukPatterns p;
  return p;
}

std::int64_t bbduk_count(const std::string& text) { return strict_int(text).value_or(0); }
// The percent pattern also admits text such as "1.2.3"; whatever strict_float does not accept
// becomes 0.0.
double bbduk_percent(const std::string& text) { return strict_float(text).value_or(0.0); }

}  // namespace

BbdukModule::BbdukModule()
    : GroupIModule(BaseReportfoldModule(
          "bbduk", "BBDuk", "bbduk",
          "https://jgi.doe.gov/data-and-tools/software-tools/bbtools/bb-tools-user-guide/bbduk-guide/",
          "Common data-quality-related trimming, filtering, and masking operations with a kmer based approach",
          std::nullopt, "10.1371/journal.pone.0185056")) {}

void BbdukModule::parse_log(const Json& f) {
  const BbdukPatterns& re = bbduk_patterns();
  const ModuleLog log(base.key);
  const std::string text = text_entry(f, "f");
  std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
  bool in_stats = false;
  for (std::string_view line : text_lines(text)) {
    if (line.find("jgi.BBDuk") != std::string_view::npos) {
      if (const std::size_t at = line.find("in1="); at != std::string_view::npos) {
        std::string_view name = line.substr(at + 4);
        // A second "in1=" ends the name, and so does the first space: "in1=a_R1.fq in2=a_R2.fq"
        // gives "a_R1.fq". When neither is found, find returns npos and substr keeps the rest of
        // the line.
        name = name.substr(0, name.find("in1="));
        name = name.substr(0, name.find(' '));
        s_name = base.clean_s_name(std::string(name), f);
      }
    }
    if (line.starts_with("Version")) {
      // The version is filed under the name held at this moment, so a command line counts here
      // only if it came earlier in the log.
      if (const auto g = re.version.captures(line)) base.add_software_version((*g)[1], s_name);
    }
    if (line.find("Input:") != std::string_view::npos) {
      const auto g = re.input.captures(line);
      // A line that mentions "Input:" without matching the totals pattern changes nothing and is
      // not tried as a category.
      if (!g) continue;
      base.add_data_source(f);
      Json record = Json::object();
      record["Input reads"] = bbduk_count((*g)[1]);
      record["Input bases"] = bbduk_count((*g)[2]);
      if (samples.count(s_name) && log.on(LogLevel::Debug))
        log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
      // note_record is called while samples still holds any earlier record of this name; the next
      // statement replaces it.
      base.note_record(samples, s_name, f);
      // Replacing the whole record keeps category values of an earlier log with the same name from
      // mixing with the new totals.
      samples[s_name] = std::move(record);
      in_stats = true;
      continue;
    }
    // Until the totals have been seen, category lines are passed over and a processed-reads line
    // does not end the parse.
    if (!in_stats) continue;
    bool matched = false;
    for (std::size_t i = 0; i < kCategories.size() && !matched; ++i) {
      const auto g = re.categories[i].captures(line);
      if (!g) continue;
      matched = true;
      // A lookup with find, not operator[], keeps a renamed sample from gaining a record that has
      // categories but no input totals.
      const auto it = samples.find(s_name);
      if (it == samples.end()) break;  // the name moved on past its totals: the values have no record
      const std::string c(kCategories[i]);
      // "QTrimmed: 120 reads (12.00%) 9000 bases (6.00%)" stores 120, 12.0, 9000 and 6.0 under the
      // four keys that begin with "QTrimmed".
      it->second[c + " reads"] = bbduk_count((*g)[1]);
      it->second[c + " reads percent"] = bbduk_percent((*g)[2]);
      it->second[c + " bases"] = bbduk_count((*g)[3]);
      it->second[c + " bases percent"] = bbduk_percent((*g)[4]);
    }
    if (!matched && line.find("Reads Processed:") != std::string_view::npos) return;
  }
}

std::optional<std::string> BbdukModule::run() {
  for (const Json& f : base.find_log_files("bbduk")) parse_log(f);
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " bbduk reports");
  save_sample_table(base, samples, "bbduk");
  auto column = [](const char* title, const char* description, const char* scale) {
    Json c = Json::object();
    c["title"] = title;
    c["description"] = description;
    c["scale"] = scale;
    return c;
  };
  auto shown = [&](const char* title, const char* description, const char* scale) {
    Json c = column(title, description, scale);
    c["max"] = 100;
    return c;
  };
  // These columns start out hidden; shared_key marks those that count the same thing, bases or
  // reads.
  auto hidden = [&](const char* title, const char* description, const char* scale, const char* shared_key) {
    Json c = column(title, description, scale);
    c["shared_key"] = shared_key;
    c["hidden"] = true;
    return c;
  };
  // The keys repeat what parse_log builds, a category name plus a suffix such as " reads percent".
  // Changing a name in kCategories without changing it here would leave the column with no values.
  base.general_stats_addcols(
      sample_values(samples),
      {{"Total Removed bases percent",
        shown("Bases Removed (%)", "Percentage of bases removed after filtering", "YlOrBr")},
       {"Total Removed bases", hidden("Bases Removed", "Total Bases removed", "Reds", "base_count")},
       {"Total Removed reads percent",
        shown("Reads Removed (%)", "Percentage of reads removed after filtering", "OrRd")},
       {"Total Removed reads", hidden("Reads Removed", "Total Reads removed", "Reds", "read_count")},
       {"Input reads", hidden("Total Input Reads", "Total number of input reads to BBDuk", "Greens", "read_count")}});
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_bbduk() { return std::make_unique<BbdukModule>(); }

}  // namespace orvan::reportfold::modules
