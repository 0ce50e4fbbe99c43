// The deep-sequencing toolkit's tables (fragment sizes, coverage, read filtering, correlation, PCA,
// enrichment, fingerprint metrics, profiles): every value read goes into one store per sample,
// reported as one raw-data table, a General Statistics column per key and a table section.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_d.hpp"
#include "reportfold/modules/values.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads ten kinds of tab-separated tables into one shared store, data, with one JSON object per
// sample. run walks a table of search keys and parser methods; each parser splits a file into
// lines and fields, gets the sample's record through values, adds its keys and returns whether it
// used anything. A file becomes a data source only when its parser returns true. Parsers that meet
// the same sample add to the same record, so a key given twice keeps the value read last. After
// the last parser the store is saved and shown as General Statistics and a table section.
const ModuleLog kDeeptoolsLog("deeptools");

// Nearest integer, halves away from zero, held at the signed 64-bit limits; NaN as 0.
std::int64_t rounded(double x) {
  // NaN has to be caught first: it fails both range tests below, and casting it to an integer is
  // undefined.
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  // The limit is written as 2^63 because a double holds that exactly, while the largest 64-bit
  // integer has no exact double. Hence >= here, and < on the next line, where -2^63 itself still
  // fits.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::string unquoted(std::string_view text) { return std::string(strip_both(text, '\'')); }

// The fields of every line after the first.
std::vector<std::vector<std::string_view>> rows_after_first(const std::vector<std::string_view>& lines) {
  // The fields are views into the caller's text, so that string has to outlive the result. Input
  // with no lines or just one gives an empty result.
  std::vector<std::vector<std::string_view>> out;
  for (std::size_t i = 1; i < lines.size(); ++i) out.push_back(split_at(lines[i], '\t'));
  return out;
}

}  // namespace

DeeptoolsModule::DeeptoolsModule()
    : GroupDModule(BaseReportfoldModule("deeptools", "deepTools", "deepTools", "https://deeptools.readthedocs.io/",
                                        "Tools to process and analyze deep sequencing data.", std::nullopt,
                                        "10.1093/nar/gkw257")) {}

// Looks up the sample's record and creates it when missing. Since run takes an empty store to mean
// that no samples were found, parsers call this only once they have something to store.
Json& DeeptoolsModule::values(const std::string& sample) {
  // The sample's values of several kinds of file fill in one record, a value given again taking
  // the later one's place: nothing is told.
  Json& v = data[sample];
  // A new entry starts as JSON null and is made an object here, so callers can add keys straight
  // away.
  if (!v.is_object()) v = Json::object();
  return v;
}

// Reads a matrix with sample names along the top and down the side. With columns a and b, a row
// named a holding 1.0 and 0.93 gives sample a the values corr_a = 1.0 and corr_b = 0.93.
bool DeeptoolsModule::parse_plot_correlation(const Json& f) {
  const std::string text = text_member(f, "f");
  std::vector<std::string> columns;
  bool used = false;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields[0] == "#plotCorrelation --outFileCorMatrix") continue;
    // An empty first field marks the header line, whose corner cell is blank. Its names replace
    // any earlier ones.
    if (fields[0].empty()) {
      columns.clear();
      for (std::size_t i = 1; i < fields.size(); ++i) columns.push_back(base.clean_s_name(unquoted(fields[i]), f));
      continue;
    }
    Json row = Json::object();
    // Field 0 is the row's name, so column i is read from field i + 1. Short rows end early, and a
    // field that is not a number is left out.
    for (std::size_t i = 0; i < columns.size() && i + 1 < fields.size(); ++i)
      if (auto v = strict_float(fields[i + 1])) row["corr_" + columns[i]] = float_json(*v);
    // The row is gathered apart from the store so that one without numbers does not create an
    // empty sample.
    if (row.empty()) continue;
    Json& into = values(base.clean_s_name(unquoted(fields[0]), f));
    for (auto it = row.begin(); it != row.end(); ++it) into[it.key()] = *it;
    used = true;
  }
  return used;
}

// Reads a table with one line per component and one column per sample, so the values of a line go
// to different samples. In the line of component 2, the third field goes to the second sample as
// PC2.
bool DeeptoolsModule::parse_plot_pca(const Json& f) {
  const std::string text = text_member(f, "f");
  std::vector<std::string> samples;
  bool used = false;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields[0] == "#plotPCA --outFileNameData") continue;
    if (fields[0] == "Component") {
      samples.clear();
      for (std::size_t i = 1; i < fields.size(); ++i) samples.push_back(base.clean_s_name(unquoted(fields[i]), f));
      continue;
    }
    // A line that does not start with a whole number is not a component and is passed over.
    const auto component = strict_int(fields[0]);
    if (!component) continue;
    for (std::size_t i = 1; i < fields.size() && i - 1 < samples.size(); ++i) {
      if (auto v = strict_float(fields[i])) {
        const std::string pc = "PC" + std::to_string(*component);
        values(samples[i - 1])[pc] = float_json(*v);
        used = true;
      }
    }
  }
  return used;
}

bool DeeptoolsModule::parse_plot_enrichment(const Json& f) {
  const std::string text = text_member(f, "f");
  bool used = false;
  for (const auto& fields : rows_after_first(text_lines(text))) {
    // The row must have exactly five fields; the fifth is not read.
    if (fields.size() != 5) continue;
    const auto percent = strict_float(fields[2]);
    const auto count = strict_float(fields[3]);
    // Both numbers must be readable before the record is touched, so the percent and count of a
    // type are stored together or not at all.
    if (!percent || !count) continue;
    const std::string type(fields[1]);
    Json& into = values(base.clean_s_name(std::string(fields[0]), f));
    into[type + "_percent"] = float_json(*percent);
    into[type + "_count"] = rounded(*count);
    used = true;
  }
  return used;
}

// Takes the first line with at least seven fields as the header and reads later ones as samples,
// storing each metric under its header name.
bool DeeptoolsModule::parse_plot_fingerprint(const Json& f) {
  const std::string text = text_member(f, "f");
  std::optional<std::vector<std::string>> header;
  bool used = false;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields.size() < 7) continue;
    if (!header) {
      // The first column's title is dropped, so header entry j belongs to field j + 1 of a row.
      header.emplace(fields.begin() + 1, fields.end());
      continue;
    }
    const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
    for (std::size_t j = 0; j < header->size() && j + 1 < fields.size(); ++j) {
      const std::string& name = (*header)[j];
      if (name == "AUC" || name == "Synthetic AUC") continue;
      if (auto v = strict_float(fields[j + 1])) {
        // The metrics that are kept are turned from fractions into percentages: 0.35 is stored as
        // 35. The two area values are skipped above and get no scaling.
        values(s_name)[name] = float_json(*v * 100.0);
        used = true;
      }
    }
  }
  return used;
}

// Gathers length and count pairs for one sample at a time and stores them when the name changes.
// The lines of a sample have to be adjacent: storing replaces the whole frag_size_dist list
// instead of adding to it.
bool DeeptoolsModule::parse_bam_pe_frag_size_distribution(const Json& f) {
  const std::string text = text_member(f, "f");
  std::string current;
  Json pairs = Json::array();
  bool used = false;
  const auto store = [&] {
    // The empty test keeps the start state, where current is still an empty name, from creating a
    // sample.
    if (!pairs.empty()) values(current)["frag_size_dist"] = pairs;
  };
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields[0] == "Size" || fields[0] == "#bamPEFragmentSize" || fields.size() < 3) continue;
    // The third field is a path, cut to its last part: "out/a.bam" and "out/a.bam/" both become
    // "a.bam".
    std::string_view path = fields[2];
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos) path = path.substr(slash + 1);
    const std::string s_name = base.clean_s_name(std::string(path), f);
    if (s_name != current) {
      store();
      pairs = Json::array();
      current = s_name;
    }
    const auto length = strict_float(fields[0]);
    const auto count = strict_float(fields[1]);
    if (length && count) {
      pairs.push_back(Json::array({rounded(*length), rounded(*count)}));
      used = true;
    }
  }
  // No change of name follows the last sample, so its pairs are stored here.
  store();
  return used;
}

bool DeeptoolsModule::parse_bam_pe_frag_size_table(const Json& f) {
  const std::string text = text_member(f, "f");
  std::vector<std::string> header;
  bool used = false;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (header.empty()) {
      header.assign(fields.begin(), fields.end());
      continue;
    }
    if (fields.size() < 2) continue;
    const std::string s_name = base.clean_s_name(std::string(fields[0]), f);
    // A row that sampled no fragments keeps only its read columns.
    const bool none_sampled = fields[1] == "0";
    for (std::size_t j = 1; j < header.size() && j < fields.size(); ++j) {
      // Columns 1 to 18 are the fragment columns and are left out for such a row; those from 19 on
      // are still read.
      if (j <= 18 && none_sampled) continue;
      if (auto v = strict_float(fields[j])) {
        // The values are kept as whole numbers under the file's own column titles, so a mean of
        // 151.6 is stored as 152.
        values(s_name)[header[j]] = rounded(*v);
        used = true;
      }
    }
  }
  return used;
}

bool DeeptoolsModule::parse_plot_profile(const Json& f) {
  const std::string text = text_member(f, "f");
  std::vector<std::string> labels;
  std::vector<std::int64_t> bins;
  bool used = false;
  for (std::string_view line : text_lines(text)) {
    const auto fields = split_at(line, '\t');
    if (fields[0] == "bin labels") {
      // Labels are kept once each, in order of first appearance, starting from the third field.
      for (std::size_t i = 2; i < fields.size(); ++i)
        if (std::find(labels.begin(), labels.end(), fields[i]) == labels.end()) labels.emplace_back(fields[i]);
      continue;
    }
    if (fields[0] == "bins") {
      if (fields.size() < 3) continue;
      // At most as many bins are taken as there are distinct labels, so the label line has to come
      // before this one. Without labels no bins are kept.
      for (std::size_t i = 2; i < fields.size() && bins.size() < labels.size(); ++i)
        if (auto v = strict_float(fields[i])) bins.push_back(rounded(*v));
      continue;
    }
    Json points = Json::array();
    for (std::size_t i = 0; i < bins.size() && i + 1 < fields.size(); ++i)
      if (auto v = strict_float(fields[i + 1]))
        points.push_back(Json::array({static_cast<double>(bins[i]), float_json(*v)}));
    if (points.empty()) continue;
    values(base.clean_s_name(std::string(fields[0]), f))["profile"] = std::move(points);
    used = true;
  }
  return used;
}

bool DeeptoolsModule::parse_plot_coverage_stdout(const Json& f) {
  static constexpr std::array<const char*, 7> kKeys{"mean", "std", "min", "25%", "50%", "75%", "max"};
  const std::string text = text_member(f, "f");
  bool used = false;
  for (const auto& fields : rows_after_first(text_lines(text))) {
    if (fields.size() != 8) continue;
    std::array<double, 7> numbers{};
    bool all = true;
    // Stops at the first field that is not a number. The row is then dropped whole, so a sample
    // does not get part of the seven statistics.
    for (std::size_t i = 0; i < kKeys.size() && all; ++i) {
      const auto v = strict_float(fields[i + 1]);
      all = v.has_value();
      if (all) numbers[i] = *v;
    }
    if (!all) continue;
    Json& into = values(base.clean_s_name(std::string(fields[0]), f));
    for (std::size_t i = 0; i < kKeys.size(); ++i) into[kKeys[i]] = float_json(numbers[i]);
    used = true;
  }
  return used;
}

// Builds, for each sample, the share of lines at each coverage value. If 3 of 4 counted lines hold
// 10 for a sample, its coverage_dist gets the pair 10 and 0.75.
bool DeeptoolsModule::parse_plot_coverage(const Json& f) {
  const std::string text = text_member(f, "f");
  std::vector<std::string> samples;
  std::size_t expected = 0;
  double rows = 0;
  // sample -> value as printed -> lines holding it
  std::map<std::string, std::map<std::string, std::int64_t>> counts;
  for (std::string_view line : text_lines(text)) {
    if (line.starts_with("#plotCoverage")) continue;
    const auto fields = split_at(line, '\t');
    if (fields.size() < 4) continue;
    if (fields[0] == "#'chr'") {
      // Sample names start at the fourth field, after the three that give the position.
      for (std::size_t k = 3; k < fields.size(); ++k) {
        samples.push_back(base.clean_s_name(unquoted(fields[k]), f));
        counts[samples.back()];
      }
      expected = fields.size();
      continue;
    }
    // expected is 0 until the header is seen, so lines before it are dropped, as are lines whose
    // width differs from the header's.
    if (fields.size() != expected) continue;
    for (std::size_t k = 3; k < fields.size() && k - 3 < samples.size(); ++k) {
      char printed[64];
      // Printing to six decimals gives equal values the same map key: "3" and "3.0" both count
      // under "3.000000". A field that is not a number counts as 0.
      std::snprintf(printed, sizeof printed, "%.6f", strict_float(fields[k]).value_or(0.0));
      ++counts[samples[k - 3]][printed];
    }
    rows += 1;
  }
  // Without counted lines there is nothing to divide by, and the samples named in the header are
  // not stored.
  if (rows <= 0) return false;
  for (const auto& [sample, by_value] : counts) {
    Json dist = Json::array();
    for (const auto& [printed, n] : by_value)
      dist.push_back(Json::array({float_json(strict_float(printed).value_or(0.0)), static_cast<double>(n) / rows}));
    values(sample)["coverage_dist"] = std::move(dist);
  }
  return true;
}

bool DeeptoolsModule::parse_estimate_read_filtering(const Json& f) {
  static constexpr std::array<const char*, 8> kShares{
      "pct_Filtered",        "pct_MAPQ",        "pct_Missing_Flags", "pct_Forbidden_Flags",
      "pct_deepTools_Dupes", "pct_Duplication", "pct_Singletons",    "pct_Strand_Filtered"};
  const std::string text = text_member(f, "f");
  bool used = false;
  for (const auto& fields : rows_after_first(text_lines(text))) {
    if (fields.size() != 12) continue;
    const auto read_total = strict_float(fields[1]);
    if (!read_total) continue;
    const std::int64_t total_int = rounded(*read_total);
    // The shares below are divided by the total, so a row with a rounded total of 0 is skipped.
    if (total_int == 0) continue;
    const double total = static_cast<double>(total_int);
    const auto number = [&](std::size_t i) { return strict_float(fields[i]).value_or(0.0); };
    Json& into = values(base.clean_s_name(std::string(fields[0]), f));
    into["M_Entries"] = total / 1000000.0;
    // With a total of 2000000 and 1900000 in field 2, M_Entries is 2.0 and pct_Aligned is 95.
    into["pct_Aligned"] = float_json(static_cast<double>(rounded(number(2))) / total * 100.0);
    into["pct_Filtered"] = float_json(number(4) / total * 100.0);
    into["pct_Blacklisted"] = float_json(static_cast<double>(rounded(number(3))) / total * 100.0);
    // Starts at 1 because pct_Filtered, entry 0, was stored from field 4 above. Entry i comes from
    // field 4 + i, so entry 7 reads field 11, the last of the twelve; the order of kShares has to
    // follow the file's columns.
    for (std::size_t i = 1; i < kShares.size(); ++i) into[kShares[i]] = float_json(number(4 + i) / total * 100.0);
    used = true;
  }
  return used;
}

std::optional<std::string> DeeptoolsModule::run() {
  using Parser = bool (DeeptoolsModule::*)(const Json&);
  // The order decides which value stays when two kinds of file give a sample the same key: the
  // later parser wins.
  static constexpr std::array<std::pair<const char*, Parser>, 10> kSteps{{
      {"deeptools/plotCorrelationData", &DeeptoolsModule::parse_plot_correlation},
      {"deeptools/plotPCAData", &DeeptoolsModule::parse_plot_pca},
      {"deeptools/plotEnrichment", &DeeptoolsModule::parse_plot_enrichment},
      {"deeptools/plotFingerprintOutQualityMetrics", &DeeptoolsModule::parse_plot_fingerprint},
      {"deeptools/bamPEFragmentSizeDistribution", &DeeptoolsModule::parse_bam_pe_frag_size_distribution},
      {"deeptools/bamPEFragmentSizeTable", &DeeptoolsModule::parse_bam_pe_frag_size_table},
      {"deeptools/plotProfile", &DeeptoolsModule::parse_plot_profile},
      {"deeptools/plotCoverageStdout", &DeeptoolsModule::parse_plot_coverage_stdout},
      {"deeptools/plotCoverageOutRawCounts", &DeeptoolsModule::parse_plot_coverage},
      {"deeptools/estimateReadFiltering", &DeeptoolsModule::parse_estimate_read_filtering},
  }};
  for (const auto& [key, parse] : kSteps)
    for (const Json& f : base.find_log_files(key))
      if ((this->*parse)(f)) base.add_data_source(f);
  if (data.empty()) return "ModuleNoSamplesFound";
  kDeeptoolsLog(LogLevel::Info, "Found " + std::to_string(data.size()) + " total deepTools samples");
  save_sample_table(base, data, "deeptools");
  // The same rows feed both reports below. No headers are passed here, as the keys depend on which
  // files were found.
  const SampleValues rows = sample_values(data);
  base.general_stats_addcols(rows);
  base.add_table_section("Deeptools Statistics", "deeptools-stats", "Parsed statistics from Deeptools.", rows);
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_deeptools() { return std::make_unique<DeeptoolsModule>(); }

}  // namespace orvan::reportfold::modules
