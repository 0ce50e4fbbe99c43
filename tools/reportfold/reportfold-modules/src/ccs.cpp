// The consensus tool's reports: the text report (read line by line into labelled counts and the
// failure reasons' section) and the JSON report, both turned into the JSON report's processing
// record; the ZMWs in, passed and their share as General Statistics columns. The report line
// grammar lives here and is shared with the barcode demultiplexer's summary reader.

#include <algorithm>
#include <cmath>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {

// Reads consensus reports in two formats and brings them to one shape, an "attributes" list of
// name, id and value entries. Text reports go through parse_pacbio_log, which uses the header and
// line readers to build a nested object, and record_from_text then flattens that into the list;
// JSON reports are stored as parsed. run() reads the text reports before the JSON ones into the
// shared samples map, then picks the input and passed entries out of each list by id to compute
// the columns. The ids given by make_v5_entry are therefore what ties the text path to the
// columns.
std::optional<char> pacbio_header_letter(std::string_view line) {
  if (const auto m = constant_regex(R"( for \(([A-Z])\):$)").captures(line)) return (*m)[1][0];
  return std::nullopt;
}

// Splits at the first colon and takes a trailing "(X)" off the label as its letter. "ZMWs filtered
// (C) : 93 (6.78%)" gives the name "ZMWs filtered", letter C and tokens "93" and "(6.78%)". A line
// with no colon, or with nothing before it, gives nullopt.
std::optional<PacbioLine> pacbio_line(std::string_view line) {
  line = trim_unicode(line);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view label = trim_unicode(line.substr(0, colon));
  const auto words = split_white_space(label);
  if (words.empty()) return std::nullopt;
  PacbioLine out;
  const std::string_view last = words.back();
  if (last.size() == 3 && last[0] == '(' && last[2] == ')' && last[1] >= 'A' && last[1] <= 'Z') {
    out.letter = last[1];
    // Joining the words again with single spaces removes the padding before the letter and any
    // runs of spaces inside the name; a label without a letter keeps its inner spacing.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) out.name += (i ? " " : "") + std::string(words[i]);
  } else {
    out.name = std::string(label);
  }
  for (std::string_view token : split_white_space(trim_unicode(line.substr(colon + 1)))) out.tokens.emplace_back(token);
  return out;
}

// Converts by dropping the fraction, so 2.9 becomes 2. Casting a double outside the integer's
// range is undefined behaviour, so NaN and out-of-range values are settled before the cast.
std::int64_t saturating_int(double value) {
  if (std::isnan(value)) return 0;
  // The literal rounds to 2^63 as a double, one more than the largest int64, so the comparison has
  // to be >= for that value to be caught too.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

namespace ccs {
namespace {

// A line's count and finite percentage by the text report's value rules.
Json ccs_line_record(const std::vector<std::string>& tokens) {
  Json record = Json::object();
  std::optional<std::int64_t> count;
  std::optional<double> percentage;
  auto percent = [](std::string_view t) -> std::optional<double> {
    if (!t.ends_with('%')) return std::nullopt;
    return strict_float(t.substr(0, t.size() - 1));
  };
  // A lone token is either a percentage or a count, told apart by its "%". With more tokens the
  // first is the count, the second the percentage, and the rest are ignored. A value that does not
  // parse leaves its key out, so the record may be empty.
  if (tokens.size() == 1) {
    if (tokens[0].ends_with('%')) {
      percentage = percent(tokens[0]);
    } else {
      count = strict_int(tokens[0]);
    }
  } else if (tokens.size() >= 2) {
    count = strict_int(tokens[0]);
    std::string_view second = tokens[1];
    while (second.starts_with('(')) second.remove_prefix(1);
    while (second.ends_with(')')) second.remove_suffix(1);
    // The parentheses are already gone here, so "(6.78%)" gives 6.78. "(-nan%)" is recorded as 0
    // rather than being dropped by the finite check below.
    percentage = second == "-nan%" ? std::optional<double>(0.0) : percent(second);
  }
  if (count) record["count"] = saturating_int(static_cast<double>(*count));
  if (percentage && std::isfinite(*percentage)) record["percentage"] = *percentage;
  return record;
}

}  // namespace

// Makes one pass with current naming the open section, then hangs the collected sections under the
// summary line that carries their letter. A count in section C can end up at result["ZMWs
// filtered"]["Exclusive ZMW counts"][reason]["count"], the path record_from_text follows.
std::optional<Json> parse_pacbio_log(std::string_view text) {
  Json result = Json::object();
  std::map<char, std::string> owners;
  std::map<char, Json> collections;  // letter -> section name -> line name -> record
  std::optional<std::pair<char, std::string>> current;
  for (std::string_view line : text_lines(text)) {
    // Headers must be tested before pacbio_line, because "Exclusive ZMW counts for (C):" also has
    // a colon and a letter and would be taken for a summary line owning C.
    if (const auto letter = pacbio_header_letter(line)) {
      const std::string ending = std::string(" for (") + *letter + "):";
      std::string_view name = line;
      while (name.ends_with(ending)) name.remove_suffix(ending.size());
      Json& collection = collections[*letter];
      if (!collection.is_object()) collection = Json::object();
      // A heading repeated for the same letter starts empty again, discarding the lines gathered
      // under its first appearance.
      collection[std::string(name)] = Json::object();
      current = std::make_pair(*letter, std::string(name));
      continue;
    }
    if (trim_unicode(line).empty()) {
      // A blank line closes the section; the lines after it are top-level entries until the next
      // header.
      current.reset();
      continue;
    }
    const auto entry = pacbio_line(line);
    if (!entry) continue;
    Json record = ccs_line_record(entry->tokens);
    if (current) {
      collections[current->first][current->second][entry->name] = std::move(record);
      continue;
    }
    result[entry->name] = std::move(record);
    if (entry->letter) {
      owners[*entry->letter] = entry->name;
      // Claiming a letter clears its sections, so only those that come after the summary line are
      // kept. If two lines carry the same letter, the later one owns it.
      collections[*entry->letter] = Json::object();
    }
  }
  for (const char letter : {'A', 'B', 'C', 'D'}) {
    const auto owner = owners.find(letter);
    const auto collection = collections.find(letter);
    // A letter needs both an owning line and a collection; sections whose letter no summary line
    // claimed are left out of the result.
    if (owner == owners.end() || collection == collections.end()) continue;
    Json& record = result[owner->second];
    for (const auto& [section, lines] : collection->second.items()) record[section] = lines;
  }
  // Only top-level lines fill result, so a text made up of sections alone also gives nullopt.
  if (result.empty()) return std::nullopt;
  return result;
}

}  // namespace ccs

CcsModule::CcsModule()
    : GroupKModule(BaseReportfoldModule(
          "ccs", "CCS", "ccs", "https://github.com/PacificBiosciences/ccs",
          "PacBio tool that generates highly accurate single-molecule consensus reads (HiFi Reads)",
          "CCS takes multiple subreads of the same SMRTbell molecule and combines them using a statistical model to "
          "produce one highly accurate consensus sequence, also called HiFi read, with base quality values. This "
          "tool powers the Circular Consensus Sequencing workflow in SMRT Link.")) {}

Json CcsModule::make_v5_entry(const std::string& label, std::int64_t value) {
  static const std::map<std::string, std::string> kIds = {
      {"ZMWs input", "zmw_input"},
      {"ZMWs pass filters", "zmw_passed_yield"},
      {"ZMWs fail filters", "zmw_filtered_yield"},
      {"Below SNR threshold", "filtered_poor_snr"},
      {"Median length filter", "filtered_median_length_filter"},
      {"Lacking full passes", "filtered_too_few_passes"},
      {"Heteroduplex insertions", "filtered_heteroduplexes"},
      {"Coverage drops", "filtered_coverage_drops"},
      {"Insufficient draft cov", "filtered_insufficient_draft_cov"},
      {"Draft too different", "filtered_draft_too_different"},
      {"Draft generation error", "filtered_draft_failure"},
      {"Draft above --max-length", "filtered_draft_too_long"},
      {"Draft below --min-length", "filtered_draft_too_short"},
      {"Reads failed polishing", "filtered_read_failed_polish"},
      {"Empty coverage windows", "filtered_empty_window_during_polishing"},
      {"CCS did not converge", "filtered_non_convergent"},
      {"CCS below minimum RQ", "filtered_below_rq"},
      {"Unknown error", "filtered_unknown_error"}};
  // A label not in the table serves as its own id, so a new failure reason is still recorded.
  const auto id = kIds.find(label);
  return Json{{"name", label}, {"id", id != kIds.end() ? id->second : label}, {"value", value}};
}

// Builds the list from the parsed text: input, passed and failed come first, with 0 where a line
// or its count is absent, followed by one entry per failure reason that has a numeric count.
Json CcsModule::record_from_text(const Json& parsed) {
  auto count = [&](const char* label) -> std::int64_t {
    const auto it = parsed.find(label);
    if (it == parsed.end() || !it->is_object()) return 0;
    const auto c = it->find("count");
    return c != it->end() && c->is_number() ? saturating_int(c->get<double>()) : 0;
  };
  const std::int64_t input = count("ZMWs input");
  // Reports word this line in two ways; the "pass filters" wording is preferred, and both end up
  // under the id zmw_passed_yield.
  const std::int64_t passed = count(parsed.contains("ZMWs pass filters") ? "ZMWs pass filters" : "ZMWs generating CCS");
  const std::int64_t failed = count(parsed.contains("ZMWs fail filters") ? "ZMWs fail filters" : "ZMWs filtered");
  Json attributes = Json::array({make_v5_entry("ZMWs input", input), make_v5_entry("ZMWs pass filters", passed),
                                 make_v5_entry("ZMWs fail filters", failed)});
  // The reasons sit under the summary line that owned their letter, so the lookup depends on which
  // wording the report used. It may find neither, which the end check below covers.
  const auto category =
      parsed.contains("ZMWs filtered") ? parsed.find("ZMWs filtered") : parsed.find("ZMWs fail filters");
  if (category != parsed.end() && category->is_object()) {
    const auto exclusive = category->find("Exclusive ZMW counts");
    if (exclusive != category->end() && exclusive->is_object())
      for (const auto& [reason, fields] : exclusive->items()) {
        if (!fields.is_object()) continue;
        const auto c = fields.find("count");
        if (c != fields.end() && c->is_number())
          attributes.push_back(make_v5_entry(reason, saturating_int(c->get<double>())));
      }
  }
  return Json{{"id", "ccs_processing"}, {"attributes", std::move(attributes)}};
}

std::optional<std::string> CcsModule::run() {
  for (const Json& f : base.find_log_files("ccs/v4")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    const auto parsed = ccs::parse_pacbio_log(text_entry(f, "f"));
    if (!parsed || s_name.empty()) continue;
    // Stored under the same map as the JSON reports read next, so where both formats give one
    // sample name the JSON report stands.
    samples[s_name] = record_from_text(*parsed);
    base.add_data_source(f);
  }
  for (const Json& f : base.find_log_files("ccs/v5")) {
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    Json doc;
    try {
      doc = parse_log_json(text_entry(f, "f"));
    } catch (const Json::exception&) {
      continue;
    }
    if (!doc.is_object() || s_name.empty()) continue;
    samples[s_name] = std::move(doc);
    base.add_data_source(f);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  ModuleLog(base.key)(LogLevel::Info, "Found " + std::to_string(samples.size()) + " ccs reports");
  save_sample_table(base, samples, "ccs");
  SampleValues rows;
  for (const auto& [s_name, record] : samples) {
    auto& row = rows[s_name];
    const auto attributes = record.find("attributes");
    // JSON reports are stored without a check of their members, so the list may be absent or of
    // another type. Such a sample keeps an empty row.
    if (attributes == record.end() || !attributes->is_array()) continue;
    std::optional<double> input, passed;
    for (const Json& a : *attributes) {
      if (!a.is_object() || !a.contains("id") || !a["id"].is_string()) continue;
      const auto v = a.find("value");
      // An entry whose value is missing or not a number counts as 0, and if an id occurs twice the
      // later entry wins.
      const double value = v != a.end() && v->is_number() ? v->get<double>() : 0.0;
      const std::string id = a["id"].get<std::string>();
      if (id == "zmw_passed_yield") passed = value;
      if (id == "zmw_input") input = value;
    }
    if (passed) row["zmw_passed_yield"] = float_json(*passed);
    if (input) row["zmw_input"] = float_json(*input);
    // The share needs both values and a positive input, which avoids dividing by zero. With 2000
    // in and 1500 passed it is 75; with 0 in, the column is left out for that sample.
    if (input && *input > 0 && passed) row["zmw_pct_passed_yield"] = float_json(*passed / *input * 100.0);
  }
  std::map<std::string, Json> headers;
  headers["zmw_pct_passed_yield"] = {{"title", "ZMWs %PF"}, {"description", "Percent of ZMWs passing filters"},
                                     {"max", 100},          {"min", 0},
                                     {"scale", "RdYlGn"},   {"suffix", "%"}};
  headers["zmw_input"] = {
      {"title", "ZMWs input"}, {"description", "ZMWs input"}, {"scale", "Purples"}, {"hidden", true}};
  headers["zmw_passed_yield"] = {
      {"title", "ZMWs PF"}, {"description", "ZMWs pass filters"}, {"scale", "BuGn"}, {"hidden", true}};
  base.general_stats_addcols(rows, std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_ccs() { return std::make_unique<CcsModule>(); }

}  // namespace orvan::reportfold::modules
