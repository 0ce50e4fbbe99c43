// The nanopore read summariser's text reports: the values of the summary block and the read
// counts over each length and quality threshold, one sample per report.

#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_i.hpp"

namespace orvan::reportfold::modules {
namespace {

// The enumerators double as indexes into the four-element blocks array of parse_report, so a new
// kind of block needs a larger array. Slot 0, for kNone, stays empty.
enum class NanoqBlock { kNone, kSummary, kLength, kQuality };

// A whole number as an integer (held at the 64-bit limits), another finite value as a float,
// anything else as null.
Json nanoq_value(double value) {
  // Infinity and NaN have no form in JSON, and the test must come first because the comparison
  // below would let infinity through as a whole number.
  if (!std::isfinite(value)) return nullptr;
  // 12.5 stays a float, while 12.0 goes on to become the integer 12.
  if (value != std::trunc(value)) return value;
  return saturating_trunc(value);
}

// The threshold lines' counts under "<prefix><threshold><suffix>", later lines winning.
void nanoq_thresholds(const std::vector<std::string_view>& lines, const std::string& prefix, const char* suffix,
                      std::vector<std::pair<std::string, double>>& metrics) {
  // Compiled once and reused across calls. A line such as "> 200 800 80.0%" matches; the
  // percentage must be there with its decimals but is not stored.
  static const core::Regex re = *core::Regex::compile(R"(>\s*(\d+)\s+(\d+)\s+(\d+\.\d+)%)");
  for (std::string_view line : lines) {
    const auto g = re.captures(line);
    if (!g) continue;
    const std::int64_t threshold = strict_int((*g)[1]).value_or(0);
    const std::int64_t count = strict_int((*g)[2]).value_or(0);
    // That line becomes "Reads > 200bp" with 800, and in the quality block a threshold of 10 gives
    // "Reads > Q10". Counts travel as double because they share the list with the summary values;
    // nanoq_value makes them integers again.
    metrics.emplace_back(prefix + std::to_string(threshold) + suffix, static_cast<double>(count));
  }
}

Json nanoq_header(const char* title, const char* description, const char* scale) {
  return {{"title", title}, {"description", description}, {"scale", scale}};
}

}  // namespace

NanoqModule::NanoqModule()
    : GroupIModule(BaseReportfoldModule("nanoq", "nanoq", "nanoq", "https://github.com/esteinig/nanoq",
                                        "Reports read quality and length from nanopore sequencing data", std::nullopt,
                                        "10.21105/joss.02991")) {}

// Sorts the lines into blocks first and reads the values afterwards. The blocks hold views into
// the text, which must live through the call; the returned record owns its strings.
std::optional<Json> NanoqModule::parse_report(std::string_view text) {
  std::vector<std::string_view> blocks[4];
  NanoqBlock current = NanoqBlock::kNone;
  for (std::string_view raw : text_lines(text)) {
    const std::string_view line = trim_unicode(raw);
    // A heading only switches the current block and is not stored itself. Whatever stands before
    // the first heading is dropped.
    if (line.starts_with("Nanoq Read Summary")) {
      current = NanoqBlock::kSummary;
    } else if (line.starts_with("Read length thresholds")) {
      current = NanoqBlock::kLength;
    } else if (line.starts_with("Read quality thresholds")) {
      current = NanoqBlock::kQuality;
    } else if (current != NanoqBlock::kNone) {
      blocks[static_cast<int>(current)].push_back(line);
    }
  }
  // In storing order: summary values, then length counts, then quality counts.
  std::vector<std::pair<std::string, double>> metrics;
  for (std::string_view line : blocks[static_cast<int>(NanoqBlock::kSummary)]) {
    // Splits at the first colon, so "N50 read length: 1200" gives the key "N50 read length" and
    // 1200. Lines without a colon are skipped.
    const std::size_t colon = line.find(':');
    if (colon == line.npos) continue;
    // A value that is not a number leaves its key out, so the column stays blank and does not show
    // a false zero.
    const auto value = strict_float(trim_unicode(line.substr(colon + 1)));
    if (value) metrics.emplace_back(std::string(trim_unicode(line.substr(0, colon))), *value);
  }
  nanoq_thresholds(blocks[static_cast<int>(NanoqBlock::kLength)], "Reads > ", "bp", metrics);
  nanoq_thresholds(blocks[static_cast<int>(NanoqBlock::kQuality)], "Reads > Q", "", metrics);
  // A report without a single value counts as no sample at all, which run relies on to skip the
  // file.
  if (metrics.empty()) return std::nullopt;
  Json record = Json::object();
  for (const auto& [key, value] : metrics) record[key] = nanoq_value(value);
  return record;
}

void NanoqModule::add_table() {
  // This one object serves three ends: its keys choose the cells of each row, it goes into the
  // table as the column headers, and two of its entries are copied for General Statistics. The
  // keys must match the labels in the report.
  Json headers = Json::object();
  headers["Number of reads"] = nanoq_header("Reads", "Number of reads", "Greens");
  headers["Number of reads"]["shared_key"] = "read_count";
  headers["Number of bases"] = nanoq_header("Bases", "Total bases sequenced", "Purples");
  headers["Number of bases"]["shared_key"] = "base_count";
  auto lengths = [&](const char* key, const char* title, const char* description, const char* scale) {
    headers[key] = nanoq_header(title, description, scale);
    headers[key]["suffix"] = "bp";
    headers[key]["format"] = "{:,.0f}";
  };
  lengths("N50 read length", "Read N50", "N50 read length", "Blues");
  lengths("Longest read", "Longest Read", "Longest read length", "Oranges");
  lengths("Shortest read", "Shortest Read", "Shortest read length", "YlOrRd");
  headers["Mean read length"] = nanoq_header("Mean Length", "Mean read length", "PuBuGn");
  headers["Mean read length"]["suffix"] = "bp";
  headers["Median read length"] = nanoq_header("Median Length", "Median read length (bp)", "RdYlBu");
  headers["Median read length"]["format"] = "{:,.0f}";
  headers["Mean read quality"] = nanoq_header("Mean Qual", "Mean read quality (Phred scale)", "PiYG");
  headers["Median read quality"] = nanoq_header("Median Qual", "Median read quality (Phred scale)", "Spectral");

  Json data = Json::object();
  for (const auto& [s_name, record] : samples) {
    Json row = Json::object();
    // Threshold counts have no header and so stay out of this table. The contains test is needed
    // because reading an absent key from a const Json object is undefined.
    for (const auto& [key, header] : headers.items())
      if (record.contains(key)) row[key] = record[key];
    data[s_name] = std::move(row);
  }
  Section section("Nanoq Summary", "nanoq-summary", "nanoq_table", "nanoq");
  // The column headers travel with the rows so that the table shows exactly these columns.
  Json spec = {{"plot_type", "table"},
               {"data", std::move(data)},
               {"headers", headers},
               {"config", {{"id", "nanoq_table"}, {"title", "nanoq: Nanoq Summary"}}}};
  // Names come from input files and may hold invalid UTF-8. The replace handler substitutes such
  // bytes, where the default would throw and end the module.
  section.plot = spec.dump(-1, ' ', false, Json::error_handler_t::replace);
  base.add_section(std::move(section));

  // Works on copies, so the visibility set for General Statistics does not alter the table's own
  // headers.
  Json n50 = headers["N50 read length"];
  n50["hidden"] = false;
  Json reads = headers["Number of reads"];
  reads["hidden"] = false;
  base.general_stats_addcols(sample_values(samples), {{"N50 read length", n50}, {"Number of reads", reads}});
}

// Reads all reports, filters the samples and only then writes the table, the columns and the
// sections, so ignored samples appear in none of them.
std::optional<std::string> NanoqModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("nanoq")) {
    std::optional<Json> record = parse_report(text_entry(f, "f"));
    if (!record) continue;
    // Files without a name all fall under "unknown", where the last one read replaces the others.
    const std::string s_name =
        f.contains("s_name") && f["s_name"].is_string() ? f["s_name"].get<std::string>() : std::string("unknown");
    if (samples.count(s_name)) log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.note_record(samples, s_name, f);
    // The record is moved out of the optional, so it must not be read after this line.
    samples[s_name] = std::move(*record);
    base.add_data_source(f);
  }
  base.add_software_version("");
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " nanoq reports");
  save_sample_table(base, samples, "reportfold_nanoq");
  add_table();
  // These two sections are added with titles and anchors only; no plot is set on them here.
  base.add_section(Section("Read quality", "nanoq_plot_quality", "nanoq_plot_quality_plot", "nanoq"));
  base.add_section(Section("Read lengths", "nanoq_plot_length", "nanoq_plot_length_plot", "nanoq"));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_nanoq() { return std::make_unique<NanoqModule>(); }

}  // namespace orvan::reportfold::modules
