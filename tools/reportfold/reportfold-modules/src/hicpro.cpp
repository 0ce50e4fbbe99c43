// The Hi-C pipeline's statistics files (mapping, pairing, merged pairs, fragment filtering and
// allele split): every "name<TAB>value" line of a folder's files in one record per sample, with
// the duplicate, failure and percentage values derived from a few of them.

#include <cmath>
#include <limits>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Reads the tab-separated statistics of a run folder into one JSON record per sample, keyed by the
// cleaned folder name, so that five kinds of file end up side by side. HicproModule::run fills the
// shared samples map, then hicpro_derived computes further values from a finished record, and
// these are merged back. Ignored samples are dropped after that, and an empty map ends the run
// before anything is reported. stats_table reads the same map, so it has to come after the merge
// and the filtering.
const ModuleLog kHicproLog("hicpro");

// The last component of a folder path, the "." components and empty ones between slashes passed
// over ("run/." and "run/" name "run"), as text (bytes that are not UTF-8 replaced); none for an
// empty path, ".", a path ending in ".." or the root.
std::string hicpro_folder_name(std::string_view root) {
  std::string_view last;
  while (!root.empty()) {
    const std::size_t slash = root.find('/');
    const std::string_view part = root.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    // The break is needed for the last component: npos + 1 wraps to 0, so remove_prefix would take
    // nothing off and the loop would not end.
    if (slash == std::string_view::npos) break;
    root.remove_prefix(slash + 1);
  }
  // Only a final ".." gives the empty name; "../run" still gives "run", because the later
  // component has replaced it.
  return last == ".." ? std::string() : base::utf8::decode_lossy(last);
}

// A missing key and a value that stayed text both give nullopt, so the caller leaves out what
// depends on it instead of counting it as zero.
std::optional<double> hicpro_number(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Toward zero, saturating at the limits; NaN gives 0.
std::int64_t hicpro_int(double x) {
  if (std::isnan(x)) return 0;
  // The literal is 2^63, which a double holds exactly, while the largest int64 has no exact
  // double. Hence >= here and a strict < below, where -2^63 itself still fits. Casting a value
  // outside the range would be undefined behaviour.
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// Returns just the additions and leaves the record alone. A value appears when its inputs are
// numbers, and a percentage also needs a denominator above zero. With valid_interaction 800,
// valid_interaction_rmdup 600 and total_R1 1000, duplicates is 200, percent_duplicates 25 and
// percent_valid 80.
Json hicpro_derived(const Json& r) {
  Json u = Json::object();
  const auto vi = hicpro_number(r, "valid_interaction"), vir = hicpro_number(r, "valid_interaction_rmdup");
  const auto vpot = hicpro_number(r, "valid_pairs_on_target");
  const auto t1 = hicpro_number(r, "total_R1"), t2 = hicpro_number(r, "total_R2");
  const auto m1 = hicpro_number(r, "mapped_R1"), m2 = hicpro_number(r, "mapped_R2");
  const auto rp = hicpro_number(r, "Reported_pairs");
  if (vi && vir) {
    u["duplicates"] = float_json(*vi - *vir);
    if (*vi > 0) u["percent_duplicates"] = float_json((*vi - *vir) / *vi * 100.0);
  }
  if (vi && vpot) u["valid_pairs_off_target"] = sub_count(hicpro_int(*vi), hicpro_int(*vpot));
  // percent_valid and percent_paired_reads share total_R1 as their denominator, so both are shares
  // of the same total.
  if (vi && t1 && *t1 > 0) u["percent_valid"] = float_json(*vi / *t1 * 100.0);
  if (rp) u["paired_reads"] = hicpro_int(*rp);
  if (rp && t1 && *t1 > 0) u["percent_paired_reads"] = float_json(*rp / *t1 * 100.0);
  // The failed count needs no positive total, the percentage does: 1000 total and 950 mapped give
  // 50 failed and 95 percent, while a total of 0 gives a count and no percentage.
  if (m1 && t1) {
    u["Failed_To_Align_Read_R1"] = sub_count(hicpro_int(*t1), hicpro_int(*m1));
    if (*t1 > 0) u["percent_mapped_R1"] = float_json(*m1 / *t1 * 100.0);
  }
  if (m2 && t2) {
    u["Failed_To_Align_Read_R2"] = sub_count(hicpro_int(*t2), hicpro_int(*m2));
    if (*t2 > 0) u["percent_mapped_R2"] = float_json(*m2 / *t2 * 100.0);
  }
  return u;
}

// The flags add keys and never write a false or null one: percent brings both the limit of 100 and
// the suffix, counted the "read_count" key that the count columns have in common.
Json hicpro_header(const char* title, const char* description, bool percent, const char* scale, bool counted,
                   bool hidden) {
  Json h = Json::object();
  h["title"] = title;
  h["description"] = description;
  if (percent) h["max"] = 100;
  h["min"] = 0;
  if (percent) h["suffix"] = "%";
  h["scale"] = scale;
  if (counted) h["shared_key"] = "read_count";
  if (hidden) h["hidden"] = true;
  return h;
}

}  // namespace

HicproModule::HicproModule()
    : GroupCModule(BaseReportfoldModule("hicpro", "HiC-Pro", "hicpro", "https://github.com/nservant/HiC-Pro",
                                        "Pipeline for Hi-C data processing", std::nullopt,
                                        "10.1186/s13059-015-0831-x")) {}

std::optional<std::string> HicproModule::run() {
  // The order of the kinds matters when two files of a sample use the same name, since the value
  // read later replaces the earlier one.
  for (const char* kind : {"mmapstat", "mpairstat", "mergestat", "mRSstat", "assplit"}) {
    for (const Json& f : base.find_log_files(std::string("hicpro/") + kind)) {
      const std::string s_name = base.clean_s_name(hicpro_folder_name(text_entry(f, "root")), f);
      // try_emplace returns the existing record if the sample is known, so files from one folder
      // add to it and do not start afresh.
      Json& record = samples.try_emplace(s_name, Json::object()).first->second;
      // Kept in a named local because the lines and fields below are string views, not copies.
      const std::string text = text_entry(f, "f");
      for (std::string_view line : text_lines(text)) {
        if (line.starts_with('#')) continue;
        const auto fields = split_at(line, '\t');
        if (fields.size() < 2) continue;
        const std::string name(fields[0]);
        // Called ahead of the assignment, so samples is passed on as it stood before this line's
        // value went in.
        base.note_merge(samples, s_name, Json{{name, nullptr}}, f);
        if (record.contains(name) && kHicproLog.on(LogLevel::Debug))
          kHicproLog(LogLevel::Debug, "Duplicated key " + name + " found for sample " + s_name + ", overwriting");
        record[name] = coerce_cell(trim_unicode(fields[1]));
      }
    }
  }
  // Every sample's values are derived before any is written back.
  std::vector<std::pair<std::string, Json>> updates;
  for (const auto& [s_name, record] : samples) {
    Json u = hicpro_derived(record);
    if (!u.empty()) updates.emplace_back(s_name, std::move(u));
  }
  // A derived value replaces a parsed one of the same name. The sample names come from the map
  // itself, so the subscript adds no new sample.
  for (auto& [s_name, u] : updates)
    for (auto it = u.begin(); it != u.end(); ++it) samples[s_name][it.key()] = std::move(it.value());
  // The emptiness test has to follow the filtering, as ignoring samples can leave none.
  samples = base.ignore_samples(std::move(samples));
  if (samples.empty()) return "ModuleNoSamplesFound";
  kHicproLog(LogLevel::Info, "Found " + std::to_string(samples.size()) + " hicpro reports");
  base.add_software_version("");
  save_sample_table(base, samples, "reportfold_hicpro");
  stats_table();
  // Columns are title, anchor, id and description; the first three go to the Section constructor,
  // the last is set afterwards.
  const char* const sections[][4] = {
      {"Read Mapping", "hicpro-mapping", "hicpro_mapping_stats_plot", "Alignment of reads in single-end mode."},
      {"Read Pairing", "hicpro-pairing", "hicpro_pairing_stats_plot", "Pairing of single-end mapping."},
      {"Read Pair Filtering", "hicpro-filtering", "hicpro_filtering_plot", "Filtering of read pairs."},
      {"Contact Statistics", "hicpro-rmdup", "hicpro_contact_plot", "Contacts statistics after duplicates removal."}};
  for (const auto& s : sections) {
    Section section(s[0], s[1], s[2], "hicpro");
    section.description = s[3];
    base.add_section(std::move(section));
  }
  return std::nullopt;
}

// Mixes columns read straight from the files with ones from hicpro_derived, so a key here must
// match the name used there or in the file. paired_reads, total_R1 and valid_interaction_rmdup are
// the ones not marked hidden.
void HicproModule::stats_table() const {
  std::map<std::string, Json> headers;
  headers["mapped_R1"] =
      hicpro_header("Aligned [R1]", "Total number of aligned reads [R1]", false, "RdYlBu", true, true);
  headers["mapped_R2"] =
      hicpro_header("Aligned [R2]", "Total number of aligned reads [R2]", false, "RdYlBu", true, true);
  headers["paired_reads"] = hicpro_header(
      "Reported Read Pairs", "Total number of read pairs passing the mapping filters", false, "RdYlBu", true, false);
  headers["percent_duplicates"] =
      hicpro_header("% Duplicates", "Percent of duplicated valid pairs (%)", true, "YlOrRd", false, true);
  headers["percent_mapped_R1"] =
      hicpro_header("% Aligned [R1]", "Percentage of aligned reads [R1] (%)", true, "YlGn", false, true);
  headers["percent_mapped_R2"] =
      hicpro_header("% Aligned [R2]", "Percentage of aligned reads [R2] (%)", true, "YlGn", false, true);
  headers["percent_paired_reads"] = hicpro_header(
      "% Reported", "Percentage of paired reads (%) passing the mapping filters", true, "YlGn", false, true);
  headers["percent_valid"] =
      hicpro_header("% Valid Pairs", "Percentage of valid pairs over reported ones (%)", true, "YlGn", false, true);
  headers["total_R1"] = hicpro_header("Total", "Total Number of Read Pairs", false, "RdYlBu", true, false);
  headers["valid_interaction"] = hicpro_header("Valid Pairs", "Number of valid pairs", false, "RdYlBu", true, true);
  headers["valid_interaction_rmdup"] = hicpro_header(
      "Valid Pairs Unique", "Number of valid pairs after duplicates removal", false, "RdYlBu", true, false);
  base.general_stats_addcols(sample_values(samples), std::move(headers));
}

std::unique_ptr<ReportfoldModule> create_hicpro() { return std::make_unique<HicproModule>(); }

}  // namespace orvan::reportfold::modules
