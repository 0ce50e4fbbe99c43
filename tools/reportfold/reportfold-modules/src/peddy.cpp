// The pedigree checker's outputs: the per-sample summary table, the heterozygosity, relatedness and
// sex checks and the background ancestry PCA, merged into one table by sample.

#include <algorithm>

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"
#include "reportfold/modules/group_g.hpp"

namespace orvan::reportfold::modules {
namespace {

// Merges several peddy outputs into one record per sample. run() reads the summary tables first,
// then the three kinds of check through parse_csv, and at last one background PCA file; the first
// two reach their record through sample(), which creates it on first use. Fields from the checks
// carry the check's name as a suffix, so columns of the same name in different files stay apart.
// Only after all the files are merged is the shared map filtered, saved and shown.
const ModuleLog kPeddyLog("peddy");

// A cell trimmed: a number when it reads as one (null when not finite), else its text.
Json peddy_cell(std::string_view cell) {
  const std::string_view t = trim_unicode(cell);
  if (const auto value = strict_float(t)) return float_json(*value);
  return Json(std::string(t));
}

}  // namespace

PeddyModule::PeddyModule()
    : GroupGModule(BaseReportfoldModule(
          "peddy", "Peddy", "peddy", "https://github.com/brentp/peddy",
          "Compares familial-relationships and sexes as reported in a PED file with those inferred from a VCF.",
          std::nullopt, "10.1016/j.ajhg.2017.01.017")) {
  base.comment =
      "It samples the VCF at about 25000 sites (plus chrX) to accurately estimate relatedness, IBS0, "
      "heterozygosity, sex and ancestry.";
}

Json& PeddyModule::sample(const std::string& s_name) {
  // A sample's summary and checks fill in one record, a value given again taking the earlier
  // one's place: the files merge by design, so nothing is told.
  Json& record = samples[s_name];
  // operator[] creates a null value for a new name; it is made an object here, so callers can set
  // fields at once and a sample without any still has an empty record.
  if (!record.is_object()) record = Json::object();
  return record;
}

void PeddyModule::parse_summary(const Json& f) {
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  std::vector<std::string_view> header = split_at(lines[0], '\t');
  // The first header cell may start with a comment mark: "#family_id" has to become "family_id" to
  // match the column key used in run(). Only the view is shortened, not the text.
  for (std::string_view& cell : header)
    if (cell.starts_with('#')) cell.remove_prefix(1);
  // The sample name is always taken from the second column, so a table with fewer than two has
  // nothing to key on.
  if (header.size() < 2) return;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (trim_unicode(lines[i]).empty()) continue;
    const std::vector<std::string_view> cells = split_at(lines[i], '\t');
    if (cells.size() < 2) continue;
    const std::string s_name = base.clean_s_name(std::string(cells[1]), f);
    if (s_name.empty()) continue;
    // Rows may be shorter than the header: the loop stops at the shorter of the two, and the
    // missing fields are not set.
    Json& record = sample(s_name);
    // Every pair but the sample column's.
    for (std::size_t c = 0; c < header.size() && c < cells.size(); ++c)
      if (c != 1) record[std::string(header[c])] = peddy_cell(cells[c]);
    base.add_data_source(f);
  }
}

void PeddyModule::parse_csv(const Json& f, const std::string& suffix) {
  const std::string text = text_entry(f, "f");
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return;
  const std::vector<std::string_view> header = split_at(lines[0], ',');
  auto position = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t c = 0; c < header.size(); ++c)
      if (header[c] == name) return c;
    return std::nullopt;
  };
  // A per-sample check is keyed by "sample_id" and a pairwise one by "sample_a" and "sample_b".
  // "sample_id" is tried first, and a file with neither form is skipped with a warning.
  std::vector<std::size_t> name_columns;
  if (const auto id = position("sample_id")) {
    name_columns = {*id};
  } else if (const auto a = position("sample_a"), b = position("sample_b"); a && b) {
    name_columns = {*a, *b};
  } else {
    kPeddyLog(LogLevel::Warn, "Could not find sample name in Peddy output");
    return;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (trim_unicode(lines[i]).empty()) continue;
    const std::vector<std::string_view> cells = split_at(lines[i], ',');
    // Cells are read by header position below, so a row of any other length is dropped whole.
    if (cells.size() != header.size()) continue;
    std::string s_name;
    for (std::size_t n = 0; n < name_columns.size(); ++n) {
      if (n) s_name += '-';
      // Each part is cleaned on its own before joining: the pair "s1" and "s2" gets a record named
      // "s1-s2", separate from the records of "s1" and "s2".
      s_name += base.clean_s_name(std::string(trim_unicode(cells[name_columns[n]])), f);
    }
    if (s_name.empty()) continue;
    Json& record = sample(s_name);
    for (std::size_t c = 0; c < header.size(); ++c) {
      // The name columns already form the record's key and are not stored as fields.
      if (std::find(name_columns.begin(), name_columns.end(), c) != name_columns.end()) continue;
      // For instance "predicted_sex" from the sex check is stored as "predicted_sex_sex_check".
      // run() spells out these joined names, so a changed suffix or separator must be carried over
      // there.
      const std::string key = std::string(header[c]) + "_" + suffix;
      if (suffix == "sex_check" && header[c] == "error") {
        // Shown as "Correct Sex": the check's error flag turned round.
        record[key] = trim_unicode(cells[c]) == "False" ? "True" : "False";
      } else {
        record[key] = peddy_cell(cells[c]);
      }
    }
  }
}

void PeddyModule::parse_background(const Json& f) {
  Json doc;
  try {
    doc = parse_log_json(text_entry(f, "f"));
  } catch (const Json::exception& e) {
    kPeddyLog(LogLevel::Warn, std::string("Could not parse peddy background PCA JSON: ") + e.what());
    return;
  }
  if (!doc.is_array()) return;
  Json pc1 = Json::array(), pc2 = Json::array(), ancestry = Json::array();
  for (const Json& point : doc) {
    if (!point.is_object()) continue;
    // A missing member becomes null and is still pushed, so that position i in the three arrays
    // stays the same point.
    auto member = [&](const char* key) { return point.contains(key) ? point.at(key) : Json(); };
    pc1.push_back(member("PC1"));
    pc2.push_back(member("PC2"));
    ancestry.push_back(member("ancestry"));
  }
  // The PCA is held under a fixed name in the same map as the samples, so it also passes through
  // the filtering, the count and the saved table. The assignment replaces the entry whole and does
  // not merge it.
  samples["background_pca"] = Json{{"PC1", std::move(pc1)}, {"PC2", std::move(pc2)}, {"ancestry", std::move(ancestry)}};
}

std::optional<std::string> PeddyModule::run() {
  for (const Json& f : base.find_log_files("peddy/summary_table")) parse_summary(f);
  for (const char* check : {"het_check", "ped_check", "sex_check"})
    for (const Json& f : base.find_log_files(std::string("peddy/") + check)) parse_csv(f, check);
  const std::vector<Json> background = base.find_log_files("peddy/background_pca");
  // Only the first background file is used; more of them are ignored.
  if (!background.empty()) parse_background(background.front());
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kPeddyLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " peddy reports");
  save_sample_table(base, samples, "reportfold_peddy");
  // Names without a suffix, such as "family_id" and "sex_het_ratio", come from the summary table;
  // those ending in "_het_check" or "_sex_check" are built by parse_csv.
  std::map<std::string, Json> headers;
  headers["family_id"] = Json{{"title", "Family ID"}, {"hidden", true}};
  headers["ancestry-prediction"] = Json{{"title", "Ancestry"}, {"description", "Ancestry Prediction"}};
  headers["ancestry-prob_het_check"] =
      Json{{"title", "P(Ancestry)"}, {"description", "Probability predicted ancestry is correct."}};
  headers["sex_het_ratio"] = Json{{"title", "Sex / Het Ratio"}};
  headers["error_sex_check"] =
      Json{{"title", "Correct Sex"}, {"description", "Displays False if error in sample sex prediction"}};
  headers["predicted_sex_sex_check"] = Json{{"title", "Sex"}, {"description", "Predicted sex"}};
  base.general_stats_addcols(sample_values(samples), std::move(headers));
  return std::nullopt;
}

std::unique_ptr<ReportfoldModule> create_peddy() { return std::make_unique<PeddyModule>(); }

}  // namespace orvan::reportfold::modules
