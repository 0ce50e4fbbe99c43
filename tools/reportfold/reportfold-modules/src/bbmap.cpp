// The read toolkit's statistics and histogram files of sixteen kinds: per kind and sample (named
// after the file's folder) the file's key-value lines and its table rows; the Q30 share from the
// quality histogram and the reads assigned to each reference in the General Statistics.

#include "reportfold/config/json.hpp"
#include "reportfold/modules/group_c.hpp"

namespace orvan::reportfold::modules {
namespace {

// Files are taken kind by kind and parsed into key-value pairs and table rows, which file_data
// holds by kind and then by sample. Beside it, sample_data gets one empty object per sample and
// serves as the list of names for the saved table and the check for no samples. The General
// Statistics are read back from file_data, so it must be filled first; only "qchist" and "bbsplit"
// give columns there.
const ModuleLog kBbmapLog("bbmap");

// Each entry is both the tail of a search key and the key in file_data, so the names looked up in
// general_stats must be spelled as they are here.
constexpr const char* kBbmapKinds[] = {"stats", "qchist", "bbsplit",   "covhist", "bhist", "gchist", "ihist", "lhist",
                                       "ehist", "idhist", "indelhist", "aqhist",  "qhist", "bqhist", "mhist", "qahist"};

// For the kinds not named here the result is the argument's own view, valid only as long as the
// text behind it.
std::string_view table_header_name(std::string_view kind) {
  if (kind == "stats") return "Name";
  if (kind == "qchist") return "Quality";
  if (kind == "bbsplit") return "name";
  return kind;
}

std::string_view strip_trailing_percent(std::string_view text) {
  while (!text.empty() && text.back() == '%') text.remove_suffix(1);
  return text;
}

// A table cell: an integer, else a number with its trailing "%" signs dropped, else the text.
Json bbmap_cell(std::string_view text) {
  // Integers are tried first so that counts stay integers, which the bbsplit column requires: "42"
  // is stored as an integer, while "42%" goes through the floating-point branch.
  if (auto i = strict_int(text)) return *i;
  if (auto f = strict_float(strip_trailing_percent(text))) return float_json(*f);
  return std::string(text);
}

}  // namespace

BbmapFileData BbmapModule::parse_logs(std::string_view text, std::string_view kind) {
  BbmapFileData out;
  // Once set, this stays set for the rest of the file: rows go to out.rows from then on, and
  // before that only two-cell lines are kept, as key-value pairs.
  bool table = false;
  for (std::string_view raw : text_lines(text)) {
    const std::string_view line = trim_unicode(raw);
    if (line.empty()) continue;
    const auto fields = split_at(line, '\t');
    if (fields[0].starts_with('#')) {
      // For a cell made only of "#" the search returns npos; the min turns that into the cell's
      // size, so substr gives an empty key instead of throwing.
      const std::string key(fields[0].substr(std::min(fields[0].find_first_not_of('#'), fields[0].size())));
      // This case must come before the others: with three or more cells the line would otherwise
      // count as a table header. It does not start the table even when its third cell is no
      // number.
      if (kind == "stats" && key == "File" && fields.size() >= 3) {
        if (auto f = strict_float(strip_trailing_percent(fields[2])))
          out.key_values["Percent filtered"] = float_json(*f);
      } else if (fields.size() == 2) {
        // Two cells never start a table. Ahead of the table any such pair is stored; after it,
        // only one whose key is the kind's header name.
        if (key == table_header_name(kind) || !table) out.key_values[key] = coerce_cell(fields[1]);
      } else {
        // A header line with one cell, or with three or more, marks the start of the table.
        table = true;
      }
      continue;
    }
    if (table) {
      if (fields.size() < 2) continue;
      std::vector<Json> values;
      for (std::size_t i = 1; i < fields.size(); ++i) values.push_back(bbmap_cell(fields[i]));
      // The first cell is the row's key, so a repeated one replaces the earlier row.
      out.rows[std::string(trim_unicode(fields[0]))] = std::move(values);
    } else if (fields.size() == 2) {
      out.key_values[std::string(fields[0])] = coerce_cell(fields[1]);
    }
  }
  return out;
}

BbmapModule::BbmapModule()
    : GroupCModule(BaseReportfoldModule("bbmap", "BBTools", "bbmap", "https://jgi.doe.gov/data-and-tools/bbtools/",
                                        "Pre-processing, assembly, alignment, and statistics tools for DNA/RNA "
                                        "sequencing reads",
                                        std::nullopt, "10.1371/journal.pone.0185056")) {}

std::optional<std::string> BbmapModule::run() {
  for (const char* kind : kBbmapKinds) {
    for (const Json& f : base.find_log_files(std::string("bbmap/") + kind)) {
      const std::string s_name = base.clean_s_name(text_entry(f, "root"), f);
      BbmapFileData parsed = parse_logs(text_entry(f, "f"), kind);
      // A file that gave no values, or whose cleaned name is empty, leaves no sample and no data
      // source.
      if ((parsed.key_values.empty() && parsed.rows.empty()) || s_name.empty()) continue;
      file_data[kind][s_name] = std::move(parsed);
      // Several kinds may name the same sample; try_emplace keeps the single entry already there.
      sample_data.try_emplace(s_name, Json::object());
      if (kBbmapLog.on(LogLevel::Debug))
        kBbmapLog(LogLevel::Debug, "Found " + std::string(kind) + " output for sample " + s_name);
      base.add_data_source(f);
    }
  }
  if (sample_data.empty()) return "ModuleNoSamplesFound";
  std::size_t n = 0;
  // The count reported is that of the kind with the most samples, not a sum: three samples with
  // "stats" and two with "qhist" give 3.
  for (const auto& [kind, samples] : file_data) n = std::max(n, samples.size());
  kBbmapLog(LogLevel::Info, "Found " + std::to_string(n) + " bbmap reports");
  base.add_software_version("");
  save_sample_table(base, sample_data, "bbmap");
  general_stats();
  return std::nullopt;
}

void BbmapModule::general_stats() const {
  if (auto qc = file_data.find("qchist"); qc != file_data.end()) {
    SampleValues q30;
    for (const auto& [s_name, data] : qc->second) {
      // The share of counted bases at quality 30 or more.
      double high = 0, total = 0;
      for (const auto& [quality, values] : data.rows) {
        const auto q = strict_float(quality);
        // Row keys are text, so the quality is converted back here; rows without a numeric quality
        // and count stay out of both sums.
        if (!q || values.empty() || !values[0].is_number()) continue;
        const double count = values[0].get<double>();
        total += count;
        // Counts of 100 at quality 20, 200 at 30 and 700 at 40 give high 900 of total 1000, so 90
        // percent.
        if (*q >= 30) high += count;
      }
      // With nothing counted the division would be 0/0, which is NaN, so the share is set to 0.
      q30[s_name]["pct_q30"] = total > 0 ? float_json(high / total * 100.0) : Json(0.0);
    }
    if (!q30.empty())
      base.general_stats_addcols(q30, {{"pct_q30", Json{{"title", "% Q30 bases"},
                                                        {"description",
                                                         "BBMap qchist - Percentage of bases with phred quality score "
                                                         ">= 30"},
                                                        {"suffix", " %"},
                                                        {"scale", "RdYlGn"},
                                                        {"format", "{:,.2f}"},
                                                        {"min", 0},
                                                        {"max", 100}}}});
  }
  if (auto split = file_data.find("bbsplit"); split != file_data.end()) {
    SampleValues assigned;
    std::map<std::string, Json> headers;
    for (const auto& [s_name, data] : split->second) {
      for (const auto& [reference, values] : data.rows) {
        // The row key took the first cell, so index 6 is the eighth cell of the line. In the JSON
        // library is_number_integer is also true for unsigned values, so the last test leaves
        // signed integers only.
        if (values.size() < 7 || !values[6].is_number_integer() || values[6].is_number_unsigned()) continue;
        const std::string key = reference + "_assigned";
        assigned[s_name][key] = values[6];
        // A reference met in several samples gets one column, described at its first appearance.
        headers.try_emplace(key, Json{{"title", key},
                                      {"description", "Total reads assigned to " + key},
                                      {"scale", "Purples"},
                                      {"shared_key", "read_count"}});
      }
    }
    // Headers and assigned are filled together, so empty headers mean that there are no values to
    // show either.
    if (!headers.empty()) base.general_stats_addcols(assigned, std::move(headers));
  }
}

std::unique_ptr<ReportfoldModule> create_bbmap() { return std::make_unique<BbmapModule>(); }

}  // namespace orvan::reportfold::modules
