// The chromatin contact toolkit's statistics files: the core pair counts, their percentages, the
// pair types and the cis pairs by distance band per sample, seven of them as columns.

#include <algorithm>
#include <array>

#include "reportfold/config/json.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_k.hpp"

namespace orvan::reportfold::modules {
namespace pairtools {
namespace {

// Parses pairtools statistics into one record per sample and shows seven of the figures as general
// statistics columns. read_stats_from_file sorts each tab-separated line into core counts, pair
// types or cis distance thresholds, then derives the percentages and passes the thresholds to
// cis_bands, which turns cumulative counts into separate bands. run() stores the records in
// samples, filters and saves them, and calls general_stats last because that method reads the
// filtered map. A file lacking even one of the core counts below is rejected whole, since the
// percentages are computed from them.
constexpr std::array<const char*, 8> kCoreCounts = {"total",        "total_unmapped", "total_single_sided_mapped",
                                                    "total_mapped", "total_dups",     "total_nodups",
                                                    "cis",          "trans"};

// A distance in the unit its own size calls for (integer division).
std::string band_bound(std::int64_t value, std::int64_t by) {
  // The unit follows by, not value, so that both ends of a band share the unit of its lower end:
  // band_bound(10000, 1000) is "10" and band_bound(1000, 0) is "1000". The division drops any
  // remainder, so 1500 by 1000 reads "1". band_unit has to keep the same limits.
  return std::to_string(by >= 1000000 ? value / 1000000 : by >= 1000 ? value / 1000 : value);
}
const char* band_unit(std::int64_t by) { return by >= 1000000 ? "Mb" : by >= 1000 ? "Kb" : "bp"; }

// The cis pairs per distance band, from the cumulative counts of pairs at least N kb apart.
Json cis_bands(std::vector<std::pair<std::int64_t, std::int64_t>> thresholds, std::int64_t cis, std::int64_t trans) {
  // The subtraction of neighbouring counts needs ascending distances, which the file's own order
  // need not give. The stable sort keeps repeated distances in file order, so the last one read
  // also stays last here. The caller must pass at least one threshold, because back() is called
  // below.
  std::stable_sort(thresholds.begin(), thresholds.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::int64_t> bounds = {0};
  for (std::size_t i = 0; i < thresholds.size(); ++i) {
    std::int64_t bp = 0;
    // Signed overflow is undefined behaviour in C++, so a distance too large to express in bases
    // is held at the largest 64-bit value.
    if (__builtin_mul_overflow(thresholds[i].first, std::int64_t{1000}, &bp))
      bp = std::numeric_limits<std::int64_t>::max();
    // The bounds already start at 0, so a lowest threshold of 0 would only repeat that bound.
    if (i == 0 && bp == 0) continue;
    bounds.push_back(bp);
  }
  std::vector<std::string> labels;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::int64_t low = bounds[i], high = bounds[i + 1];
    // Equal neighbours, from repeated or capped thresholds, would make a band of zero width, so
    // they get no label.
    if (!(low < high)) continue;
    // Thresholds of 1 and 10 kb give bounds 0, 1000 and 10000, hence the labels "0-1000bp",
    // "1-10Kb" and, from the line after the loop, ">10Kb".
    labels.push_back(band_bound(low, low) + "-" + band_bound(high, low) + band_unit(low));
  }
  labels.push_back(">" + band_bound(bounds.back(), bounds.back()) + band_unit(bounds.back()));
  Json out = Json::object();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The last band is open: every pair at least the largest distance apart, even when a
    // threshold of 0 or a repeated one leaves fewer bands than thresholds.
    std::int64_t value = 0;
    if (i + 1 == labels.size()) {
      value = thresholds.back().second;
    } else if (i == 0) {
      // With 1000 cis pairs, of which 900 are at least 1 kb apart and 600 at least 10 kb, the
      // first band gets 1000 - 900 = 100, the second 900 - 600 = 300 and the open one 600, which
      // add up to 1000 again.
      value = sub_count(cis, thresholds[0].second);
    } else {
      value = sub_count(thresholds[i - 1].second, thresholds[i].second);
    }
    out["cis: " + labels[i]] = value;
  }
  out["trans"] = trans;
  return out;
}

}  // namespace

std::optional<Json> read_stats_from_file(std::string_view text) {
  const core::Regex threshold = constant_regex(R"(^cis_(\d+)kb\+$)");
  Json record = Json::object();
  Json pair_types = Json::object();
  std::vector<std::pair<std::int64_t, std::int64_t>> thresholds;
  for (std::string_view line : text_lines(text)) {
    line = trim_unicode(line);
    if (line.empty()) continue;
    const auto fields = split_at(line, '\t');
    // Lines that are not exactly a key and a value are dropped, as are those whose value is not a
    // whole number, so fractions the file already holds are not read.
    if (fields.size() != 2) continue;
    const auto value = strict_int(trim_unicode(fields[1]));
    if (!value) continue;
    const std::string_view key = fields[0];
    const auto parts = split_at(key, '/');
    if (parts.size() == 1) {
      if (std::find(kCoreCounts.begin(), kCoreCounts.end(), key) != kCoreCounts.end()) {
        record[std::string(key)] = *value;
      } else if (const auto m = threshold.captures(key)) {
        // The pattern admits digits only, so the fallback of 0 applies just to a number that
        // strict_int refuses, such as one too long for its type.
        thresholds.emplace_back(strict_int((*m)[1]).value_or(0), *value);
      }
    } else if (parts.size() == 2 && parts[0] == "pair_types") {
      pair_types[std::string(parts[1])] = *value;
    }
  }
  for (const char* core : kCoreCounts)
    if (!record.contains(core)) return std::nullopt;
  // Relies on the check above: each key used here exists and holds an integer, so get() neither
  // throws nor meets a null.
  auto count = [&](const char* key) { return static_cast<double>(record[key].get<std::int64_t>()); };
  const double total = count("total");
  // These are floating-point divisions, so a total of 0 does not trap; it hands float_json a NaN
  // or an infinity.
  record["frac_unmapped"] = float_json(count("total_unmapped") / total * 100.0);
  record["frac_single_sided_mapped"] = float_json(count("total_single_sided_mapped") / total * 100.0);
  record["frac_mapped"] = float_json(count("total_mapped") / total * 100.0);
  // Duplicates exist among mapped pairs only: their share is of those, as the column says and as
  // the tool's own summary gives it.
  record["frac_dups"] = float_json(count("total_dups") / count("total_mapped") * 100.0);
  // The base here is total_nodups, unlike the shares above: 450 cis pairs among 600 left after
  // deduplication give 75.
  record["frac_cis"] = float_json(count("cis") / count("total_nodups") * 100.0);
  // Null, not an empty object, marks a file without such lines; the distance bands below follow
  // the same rule.
  record["pair_types"] = pair_types.empty() ? Json() : std::move(pair_types);
  // The emptiness test comes before the move, and it also meets the need of cis_bands for at least
  // one threshold.
  record["cis_dist"] = thresholds.empty() ? Json()
                                          : cis_bands(std::move(thresholds), record["cis"].get<std::int64_t>(),
                                                      record["trans"].get<std::int64_t>());
  record["dist_freq"] = nullptr;
  record["pairs_by_strand"] = nullptr;
  return record;
}

}  // namespace pairtools

PairtoolsModule::PairtoolsModule()
    : GroupKModule(BaseReportfoldModule(
          "pairtools", "pairtools", "pairtools", "https://github.com/open2c/pairtools",
          "Toolkit for Chromatin Conformation Capture experiments. Handles short-reads paired reference alignments, "
          "extracts 3C-specific information, and perform common tasks such as sorting, filtering, and deduplication.",
          std::nullopt, "10.5281/zenodo.1490830")) {}

std::optional<std::string> PairtoolsModule::run() {
  const ModuleLog log(base.key);
  for (const Json& f : base.find_log_files("pairtools")) {
    // The name is made before parsing so that the warning below can say which sample was skipped.
    const std::string s_name = base.clean_s_name(text_entry(f, "s_name"), f);
    if (s_name.empty()) continue;
    auto stats = pairtools::read_stats_from_file(text_entry(f, "f"));
    if (!stats) {
      log(LogLevel::Warn, s_name + " is missing important metrics \xE2\x80\x94 skipping");
      continue;
    }
    if (samples.count(s_name) && log.on(LogLevel::Debug))
      log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    base.add_data_source(f);
    base.note_record(samples, s_name, f);
    samples[s_name] = std::move(*stats);
  }
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " pairtools reports");
  save_sample_table(base, samples, "reportfold_pairtools");
  general_stats();
  return std::nullopt;
}

void PairtoolsModule::general_stats() const {
  auto percent = [](const char* title, const char* description, const char* scale) {
    return Json{{"title", title}, {"description", description}, {"suffix", "%"}, {"scale", scale}};
  };
  std::map<std::string, Json> headers;
  headers["total"] = {{"title", "Read pairs"},
                      {"description", "Total read pairs before mapping"},
                      {"scale", "Greys"},
                      {"shared_key", "read_count"}};
  headers["frac_unmapped"] = percent("Unmapped", "% of pairs (w.r.t. total) with both sides unmapped", "PuRd");
  headers["frac_single_sided_mapped"] =
      percent("One-sided", "% of pairs (w.r.t. total) with one side mapped", "Purples");
  headers["frac_mapped"] = percent("Two-sided", "% of pairs (w.r.t. total) with both sides mapped", "RdYlGn");
  headers["frac_dups"] = percent("Duplicated", "% of duplicated pairs (w.r.t. mapped)", "YlOrRd");
  headers["total_nodups"] = {{"title", "Unique pairs"},
                             {"description", "Mapped pairs after deduplication"},
                             {"scale", "Greys"},
                             {"shared_key", "read_count"}};
  headers["frac_cis"] = percent("Cis", "% of cis-pairs (w.r.t mapped)", "PuOr-rev");
  // Only fields with a header here were given column settings; the nested pair types and distance
  // bands have none.
  base.general_stats_addcols(sample_values(samples), std::move(headers));
}

std::unique_ptr<ReportfoldModule> create_pairtools() { return std::make_unique<PairtoolsModule>(); }

}  // namespace orvan::reportfold::modules
