// The read-quality program's reports: each data text (found alone or inside the zipped report
// folder) gives one sample, named by the file it describes; the General Statistics, the quality,
// content, length, duplication and adapter sections and the status table come from them.

#include "reportfold/modules/readlens.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "orvan/base/digest.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/modules/tool_text.hpp"
#include "reportfold/modules/values.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/py.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace {

// Read-quality data texts become samples, and the samples become report sections and a few general
// columns. The module registers itself at start-up, and its run first reads plain data texts and
// then zipped ones through the same add step, which parses the text, settles the sample name and
// records which report stands under it. Because a later report takes the place of an earlier one
// with the same name, that reading order decides what is shown. Replaced reports are announced
// before ignored names are dropped, and the sections are built afterwards from the samples left.
// The parser's lower-case keys are the shared vocabulary by which the later steps find sections
// and columns.
constexpr std::string_view kReadlensTarget = "reportfold_modules::readlens";

void rl_log(LogLevel level, const std::string& message) {
  if (log_enabled(level)) log(level, kReadlensTarget, message);
}

// "Per base sequence quality" -> "per_base_sequence_quality"; "#Lower Quartile" -> "lower_quartile".
std::string key_of(std::string_view title) {
  // Only spaces become underscores, so "N-Count" gives "n-count" with its hyphen, and the plot
  // definitions must spell it that way. The leading "#" or ">>" is cut off by the caller
  // beforehand.
  std::string out;
  for (char c : orvan::base::utf8::trim(title)) {
    if (c == ' ') {
      out += '_';
    } else {
      // The cast to unsigned char matters for bytes above 127: a negative value other than EOF
      // handed to std::tolower is undefined behaviour.
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// Empty cells are kept, so "a\t\tb" gives "a", "" and "b", and an empty line gives one empty
// field. The result therefore has at least one element, which lets callers read f[0] unchecked.
// The views point into the line and last no longer than its text.
std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return out;
    at = tab + 1;
  }
}

// A cell as a number when it reads as one, else as text.
Json cell(std::string_view text) {
  // A nan or inf text does parse as a float but is stored as text, so the later is_number() tests
  // let only finite values through from the report.
  if (auto x = report::py::py_float(text); x && std::isfinite(*x)) return *x;
  return std::string(text);
}

// Whether one of the two files is the zip the program made of the other's report folder
// ("X_readlens.zip" beside "X_readlens/readlens_data.txt"), however the search reached each.
bool zip_of_its_folder(const std::string& a, const std::string& b) {
  // Cuts the four characters of ".zip" and asks the file system whether that path is the folder
  // holding the data text. If either path can't be resolved, for example because the folder is
  // gone, ec is set and the answer is no.
  const auto one_way = [](const std::string& zip, const std::string& data) {
    if (!zip.ends_with(".zip")) return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(std::filesystem::path(zip.substr(0, zip.size() - 4)),
                                                  std::filesystem::path(data).parent_path(), ec);
    return !ec && same;
  };
  return one_way(a, b) || one_way(b, a);
}

// The folder a data text's report lies in: the program writes "X_readlens/readlens_data.txt"
// beside "X_readlens.zip", so the report folder itself is no folder of the sample's, and a text
// found in it is named with the folders of its zip's record.
std::string report_root(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // "runs/a/X_readlens/" gives "runs/a", "X_readlens" alone gives an empty root, and "/X_readlens"
  // gives "/" rather than nothing. Other folders come back unchanged apart from trailing slashes.
  const std::size_t slash = root.rfind('/');
  const std::string last = slash == std::string::npos ? root : root.substr(slash + 1);
  if (!last.ends_with("_readlens")) return root;
  return slash == std::string::npos ? std::string() : root.substr(0, slash == 0 ? 1 : slash);
}

// Registration happens while this constant is initialised, before any run. The comma expression
// drops the result of the call and yields true.
const bool kReadlensRegistered = (register_module("readlens", create_readlens), true);

using Dataset = report::linegraph_1_19::Dataset;

}  // namespace

// Walks the lines once, with the current section, its header and a pointer to its row array as
// state. The order of the tests matters, because "##" also starts with "#" and ">>END_MODULE" also
// starts with ">>". For example, ">>Per base N content\tpass", "#Base\tN-Count" and "1\t0.5" give
// the status "pass" and the row {"base": "1", "n-count": 0.5} under "per_base_n_content".
std::optional<ReadlensSample> parse_readlens_data(std::string_view text) {
  ReadlensSample s;
  std::string section;
  std::vector<std::string> header;
  bool any = false;
  Json* rows = nullptr;
  for (std::string_view line : py_splitlines(text)) {
    if (line.starts_with("##")) {
      auto f = tab_fields(line);
      // The version is the second tab field of a "##" line, and stays as it was if the line has no
      // tab.
      if (f.size() > 1) s.version = std::string(orvan::base::utf8::trim(f[1]));
      continue;
    }
    // Tested before the general ">>" case, which would otherwise open a section named "end_module"
    // and add it to the statuses. Lines up to the next ">>" title are then skipped.
    if (line == ">>END_MODULE") {
      section.clear();
      rows = nullptr;
      continue;
    }
    if (line.starts_with(">>")) {
      auto f = tab_fields(line.substr(2));
      section = key_of(f[0]);
      // Each section starts without a header, so column names can't carry over from the one
      // before.
      header.clear();
      any = true;
      // Statuses keep the order of the text and gain an entry per title line, while the rows of a
      // repeated title start again from an empty array.
      s.statuses.emplace_back(section, f.size() > 1 ? std::string(orvan::base::utf8::trim(f[1])) : "");
      s.sections[section] = Json::array();
      // The pointer is taken anew right after each insertion, since adding a section may move
      // those already stored.
      rows = &s.sections[section];
      continue;
    }
    if (section.empty() || rows == nullptr) continue;
    if (line.starts_with("#")) {
      auto f = tab_fields(line.substr(1));
      // The deduplicated total is a "#" line that carries a value, not column names. It has to be
      // caught before the header is replaced, or the cells of this section would be stored under
      // wrong keys.
      if (section == "sequence_duplication_levels" && key_of(f[0]) == "total_deduplicated_percentage") {
        if (f.size() > 1) s.total_deduplicated_percentage = report::py::py_float(f[1]);
        continue;
      }
      // The last "#" line before the data wins as the header, so extra comment lines above the
      // real column names do no harm.
      header.clear();
      for (auto h : f) header.push_back(key_of(h));
      continue;
    }
    auto f = tab_fields(line);
    // These rows are name and value pairs, so they go straight into one object, keyed by the name
    // exactly as written, such as "%GC" or "Total Sequences". The section's own row array stays
    // empty.
    if (section == "basic_statistics") {
      if (f.size() >= 2) s.basic_statistics[std::string(f[0])] = cell(f[1]);
      continue;
    }
    Json row = Json::object();
    // Cells and column names are paired up to the shorter of the two: surplus cells are dropped
    // and missing ones leave their key out, so readers of a row must check that a key is there.
    for (std::size_t i = 0; i < f.size() && i < header.size(); ++i) {
      // The first column names the position or bucket: kept as written.
      row[header[i]] = i == 0 ? Json(std::string(f[i])) : cell(f[i]);
    }
    rows->push_back(std::move(row));
  }
  // A text without a single section title is not a report. A closing line by itself does not count
  // as one.
  if (!any) return std::nullopt;
  return s;
}

ReadlensModule::ReadlensModule()
    : base(BaseReportfoldModule(
          "readlens", "readlens", "readlens", std::nullopt,
          "Quality reports of sequencing reads: base qualities, content, lengths, duplication and adapters.")) {
  (void)kReadlensRegistered;
}

std::unique_ptr<ReportfoldModule> create_readlens() { return std::make_unique<ReadlensModule>(); }

// Parses one report, names it, notes where it was read from and stores it. The last report read
// under a name stands, and reads_ remembers the earlier ones for announce_replaced_reports.
void ReadlensModule::add_sample(const Json& f, std::string_view text) {
  auto parsed = parse_readlens_data(text);
  if (!parsed) {
    rl_log(LogLevel::Warn, "Could not parse readlens data: " + text_member(f, "fn"));
    return;
  }
  auto filename = parsed->basic_statistics.find("Filename");
  const std::string found_root = text_member(f, "root");
  // The name is cleaned against the folder the sample lies in. A zip is already there, but a data
  // text lies one folder deeper, so its report folder is cut off first; both forms then clean to
  // the same name.
  const Json named{{"fn", text_member(f, "fn")},
                   {"root", text_member(f, "fn").ends_with(".zip") ? found_root : report_root(found_root)},
                   {"sp_key", text_member(f, "sp_key")}};
  // The file name inside the report is preferred. If it is absent, or looks like a number and was
  // therefore stored as one, the name that came with the found file is used.
  std::string s_name = filename != parsed->basic_statistics.end() && filename->is_string()
                           ? base.clean_s_name(filename->get<std::string>(), named)
                           : text_member(f, "s_name");
  parsed->name = s_name;
  auto same = std::find_if(samples.begin(), samples.end(), [&](const ReadlensSample& s) { return s.name == s_name; });
  const std::string fn = text_member(f, "fn");
  std::string digest = base::sha256_hex(text);
  NameReads& reads = reads_[s_name];
  std::string root = text_member(f, "root");
  std::optional<std::size_t> own;
  // Looks through the earlier reports of this name for the zip or folder counterpart of this file.
  // A counterpart with the same digest is the same report met twice, so it joins that entry
  // instead of counting as a replacement. One with other contents becomes an entry of its own,
  // under the counterpart's root.
  for (std::size_t i = 0; i < reads.reports.size(); ++i) {
    Read& r = reads.reports[i];
    if (std::none_of(r.files.begin(), r.files.end(), [&](const std::string& g) { return zip_of_its_folder(g, fn); }))
      continue;
    // A zip and its folder lie in one folder, which no folder prefix tells apart.
    root = r.root;
    if (r.digest == digest) own = i;
  }
  if (own) {
    reads.reports[*own].files.push_back(fn);
    // The entry just read becomes the standing one even if another report came in between: after
    // A, B and then the zip of A, it is A that stands and B that was replaced.
    reads.standing = *own;
  } else {
    reads.reports.push_back({{fn}, std::move(root), std::move(digest)});
    reads.standing = reads.reports.size() - 1;
  }
  // Overwriting in place keeps the sample's position, so the order of samples is that in which
  // their names were first seen.
  if (same != samples.end()) {
    rl_log(LogLevel::Debug, "Duplicate sample name found! Overwriting: " + s_name);
    *same = std::move(*parsed);
  } else {
    samples.push_back(std::move(*parsed));
  }
  base.add_data_source_named(f, s_name);
  if (!samples.empty() && !samples.back().version.empty()) base.add_software_version(samples.back().version, s_name);
}

void readlens_general_stats(ReadlensModule& m) {
  m.general_stats_rows = Json::object();
  for (const auto& s : m.samples) {
    Json row = Json::object();
    // The report gives the share left after deduplication, so 80 becomes 20 % duplicates. Without
    // that total the column is left out of the row.
    if (s.total_deduplicated_percentage) row["percent_duplicates"] = 100.0 - *s.total_deduplicated_percentage;
    auto gc = s.basic_statistics.find("%GC");
    if (gc != s.basic_statistics.end() && gc->is_number()) row["percent_gc"] = *gc;
    // Mean and median read length from the length distribution (lengths may be ranges).
    double total = 0, weighted = 0;
    std::vector<std::pair<double, double>> lengths;
    auto dist = s.sections.find("sequence_length_distribution");
    if (dist != s.sections.end())
      for (const Json& r : *dist) {
        auto len = avg_bp_from_range(r.value("length", Json()));
        auto count = r.find("count");
        // Alternative 0 holds the numeric length. Rows whose length has no number, or whose count
        // is missing or not numeric, add nothing to either figure.
        if (len.index() != 0 || count == r.end() || !count->is_number()) continue;
        const double l = static_cast<double>(std::get<0>(len)), c = count->get<double>();
        lengths.emplace_back(l, c);
        total += c, weighted += l * c;
      }
    Json median = Json();
    if (total > 0) {
      // With 3 reads of length 50 and 1 of length 100 the mean is 250 / 4 = 62.5. The test on
      // total keeps this from dividing by zero.
      row["avg_sequence_length"] = weighted / total;
      // The median needs ascending lengths. In the same example half the total is 2, and the first
      // bucket already brings seen to 3, so the median is 50.
      std::sort(lengths.begin(), lengths.end());
      double seen = 0;
      for (const auto& [l, c] : lengths) {
        seen += c;
        if (seen >= total / 2) {
          median = l;
          break;
        }
      }
    }
    // The key is written even when the median is null, because the pass over the rows further down
    // reads it from each of them.
    row["median_sequence_length"] = median;
    std::size_t fails = 0;
    // Each comparison adds 1 or 0, so one "fail" among four statuses gives 25 %. Warnings do not
    // count.
    for (const auto& [k, v] : s.statuses) fails += v == "fail";
    if (!s.statuses.empty())
      row["percent_fails"] = 100.0 * static_cast<double>(fails) / static_cast<double>(s.statuses.size());
    auto seqs = s.basic_statistics.find("Total Sequences");
    if (seqs != s.basic_statistics.end() && seqs->is_number()) row["total_sequences"] = *seqs;
    m.general_stats_rows[s.name] = std::move(row);
  }
  std::vector<double> medians;
  for (auto it = m.general_stats_rows.begin(); it != m.general_stats_rows.end(); ++it) {
    const Json& v = (*it)["median_sequence_length"];
    if (v.is_number()) medians.push_back(v.get<double>());
  }
  // Medians of 100 and 110 still count as similar, 100 and 111 do not. The flag hides one length
  // column and its negation the other, so exactly one of mean and median is shown at first. The
  // empty test must come first, as there is no largest element to dereference in an empty list.
  const bool similar_lengths =
      medians.empty() ||
      *std::max_element(medians.begin(), medians.end()) - *std::min_element(medians.begin(), medians.end()) <= 10;
  const auto [rc_prefix, rc_desc, rc_mult] = read_count_settings();
  Json headers = Json::object();
  headers["percent_duplicates"] = {{"title", "% Dups"}, {"description", "% Duplicate Reads"},
                                   {"max", 100},        {"min", 0},
                                   {"suffix", "%"},     {"scale", "RdYlGn-rev"}};
  headers["percent_gc"] = {{"title", "% GC"},    {"description", "Average % GC Content"},
                           {"max", 100},         {"min", 0},
                           {"suffix", "%"},      {"scale", "PuRd"},
                           {"format", "{:,.0f}"}};
  headers["avg_sequence_length"] = {{"title", "Average Read Length"},
                                    {"description", "Average Read Length (bp)"},
                                    {"min", 0},
                                    {"suffix", " bp"},
                                    {"scale", "RdYlGn"},
                                    {"format", "{:,.0f}"},
                                    {"hidden", similar_lengths}};
  headers["median_sequence_length"] = {{"title", "Median Read Length"},
                                       {"description", "Median Read Length (bp)"},
                                       {"min", 0},
                                       {"suffix", " bp"},
                                       {"scale", "RdYlGn"},
                                       {"format", "{:,.0f}"},
                                       {"hidden", !similar_lengths}};
  headers["percent_fails"] = {{"title", "% Failed"}, {"description", "Percentage of modules failed in readlens report"},
                              {"max", 100},          {"min", 0},
                              {"suffix", "%"},       {"scale", "Reds"},
                              {"format", "{:,.0f}"}, {"hidden", true}};
  headers["total_sequences"] = {{"title", rc_prefix + " Seqs"},
                                {"description", "Total Sequences (" + rc_desc + ")"},
                                {"min", 0},
                                {"scale", "Blues"},
                                {"modify", rc_mult},
                                {"shared_key", "read_count"}};
  m.base.general_stats_addcols_ordered(m.general_stats_rows, std::move(headers));
}

// Gives one series per sample that has the section, and nullopt when none has it, which tells the
// caller to leave the plot out. A section without usable rows still gives an empty series.
std::optional<std::vector<std::pair<std::string, std::vector<std::pair<Json, double>>>>> linegraph_data_avg_bp(
    const std::vector<ReadlensSample>& samples, const std::string& section, const std::string& x_key,
    const std::string& y_key) {
  std::vector<std::pair<std::string, std::vector<std::pair<Json, double>>>> out;
  bool any = false;
  for (const auto& s : samples) {
    auto rows = s.sections.find(section);
    if (rows == s.sections.end()) continue;
    any = true;
    std::vector<std::pair<std::int64_t, double>> points;  // first position of each x kept
    for (const Json& r : *rows) {
      // A const object must not be indexed with a key it lacks, hence the contains test before the
      // lookup.
      auto x = avg_bp_from_range(r.contains(x_key) ? r[x_key] : Json());
      if (x.index() != 0) continue;
      auto yv = r.find(y_key);
      // A missing or non-numeric y is drawn as 0, whereas a row with an unusable x is skipped.
      const double y = yv != r.end() && yv->is_number() ? yv->get<double>() : 0.0;
      // Different ranges can average to the same x. The point then keeps its first place in the
      // series but takes the latest y, so each x appears once.
      auto same = std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.first == std::get<0>(x); });
      if (same != points.end()) {
        same->second = y;
      } else {
        points.emplace_back(std::get<0>(x), y);
      }
    }
    std::vector<std::pair<Json, double>> pts;
    for (const auto& [x, y] : points) pts.emplace_back(Json(x), y);
    out.emplace_back(s.name, std::move(pts));
  }
  if (!any) return std::nullopt;
  return out;
}

// Turns a section key back into a readable title: "per_sequence_gc_content" becomes "Per Sequence
// GC Content".
std::string readlens_status_label(const std::string& section_key) {
  std::string spaced = section_key;
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  std::string label;
  for (auto w : orvan::base::utf8::split_whitespace(spaced)) {
    if (!label.empty()) label += ' ';
    label += capitalise_word(w);
  }
  // The search starts from the front each time and still ends, because the replacement "GC" no
  // longer matches "Gc".
  for (std::size_t at; (at = label.find("Gc")) != std::string::npos;) label.replace(at, 2, "GC");
  return label;
}

// Sections are rows, in the order they are first met across the samples, and samples are columns.
Json readlens_status_heatmap_plot(const std::vector<ReadlensSample>& samples) {
  std::vector<std::string> keys;
  for (const auto& s : samples)
    for (const auto& [k, v] : s.statuses)
      if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  std::vector<std::string> rows, columns;
  for (const auto& k : keys) rows.push_back(readlens_status_label(k));
  for (const auto& s : samples) columns.push_back(s.name);
  // Cells start empty and stay so when a sample lacks the section or has a status other than the
  // three known words.
  std::vector<std::vector<std::optional<double>>> cells(keys.size(),
                                                        std::vector<std::optional<double>>(samples.size()));
  for (std::size_t c = 0; c < samples.size(); ++c)
    for (const auto& [k, v] : samples[c].statuses) {
      // The search can't miss, since keys was collected from these same samples.
      const std::size_t r = static_cast<std::size_t>(std::find(keys.begin(), keys.end(), k) - keys.begin());
      if (v == "pass")
        cells[r][c] = 1.0;
      else if (v == "warn")
        cells[r][c] = 0.5;
      else if (v == "fail")
        cells[r][c] = 0.25;
    }
  // The numbers 1, 0.5 and 0.25 set in the cells are repeated in the colour stops and in
  // value_names, so changing one means changing all three places.
  return report::heatmap_1_19::plot(
      rows, columns, cells,
      Json{{"id", "readlens-status-check-heatmap"},
           {"title", "readlens: Status Checks"},
           {"xlab", "Sample"},
           {"min", 0},
           {"max", 1},
           {"colstops", Json::array({Json::array({0, "#ffffff"}), Json::array({0.25, "#d9534f"}),
                                     Json::array({0.5, "#f0ad4e"}), Json::array({1, "#5cb85c"})})},
           {"value_names", Json{{"1", "pass"}, {"0.5", "warn"}, {"0.25", "fail"}}},
           {"xcats_samples", true},
           {"ycats_samples", false}});
}

// Reports each replaced report together with the one that stands in its place. It needs the
// complete reads_ and samples, so it runs after both reading passes.
void ReadlensModule::announce_replaced_reports() const {
  for (const ReadlensSample& sample : samples) {
    const auto it = reads_.find(sample.name);
    if (it == reads_.end()) continue;
    const NameReads& reads = it->second;
    const Read& standing = reads.reports[reads.standing];
    // The standing report is represented by the file read last, each replaced one by the file it
    // was first read from.
    const Json stands{{"fn", standing.files.back()}, {"root", standing.root}};
    for (std::size_t i = 0; i < reads.reports.size(); ++i) {
      // With three reports under one name, two pairs of records are written, and a name read from
      // one report writes none.
      if (i == reads.standing) continue;
      const Read& dropped = reads.reports[i];
      base.note_record(&reads, false, sample.name, Json{{"fn", dropped.files.front()}, {"root", dropped.root}});
      base.note_record(&reads, true, sample.name, stands);
    }
  }
}

// Returns nullopt when the sections were added, or the text "ModuleNoSamplesFound" when no sample
// is left to show.
std::optional<std::string> ReadlensModule::run() {
  for (const Json& f : base.find_log_files("readlens/data")) {
    const std::string text = text_member(f, "f");
    if (text.empty()) {
      rl_log(LogLevel::Warn, "Could not read readlens data: " + text_member(f, "fn"));
      continue;
    }
    add_sample(f, text);
  }
  std::uint64_t zip_limit = 0;
  {
    // The lock covers only the copying of the limit and is released before any zip is opened.
    std::shared_lock lock(config::CONFIG().lock);
    // A negative limit is raised to 0 before the cast, as turning it into an unsigned number would
    // make it enormous.
    zip_limit = static_cast<std::uint64_t>(std::max<std::int32_t>(config::CONFIG().value.log_filesize_limit, 0));
  }
  for (const Json& f : base.find_log_files("readlens/zip")) {
    auto body = readlens_data_from_zip(text_member(f, "fn"), zip_limit);
    // Alternative 1 carries an error message and alternative 0 the data text. A zip that can't be
    // read is logged and the others are still handled.
    if (body.index() == 1) {
      rl_log(LogLevel::Warn, "Could not read readlens zip " + text_member(f, "fn") + ": " + std::get<1>(body));
      continue;
    }
    add_sample(f, std::get<0>(body));
  }
  // Has to come before the ignore list is applied, because it walks samples and would miss the
  // names removed there.
  announce_replaced_reports();
  {
    std::vector<std::string> ignore;
    {
      std::shared_lock lock(config::CONFIG().lock);
      ignore = config::CONFIG().value.sample_names_ignore;
    }
    // An ignore entry matches anywhere in the name, as a plain substring and with case respected:
    // "ctl" removes "s1_ctl_2" but not "s1_CTL".
    std::erase_if(samples, [&](const ReadlensSample& s) {
      return std::any_of(ignore.begin(), ignore.end(),
                         [&](const std::string& p) { return s.name.find(p) != std::string::npos; });
    });
  }
  if (samples.empty()) return std::string("ModuleNoSamplesFound");
  rl_log(LogLevel::Info, "Found " + std::to_string(samples.size()) + " reports");

  Json raw = Json::object();
  for (const auto& s : samples) {
    Json row = s.basic_statistics;
    if (s.total_deduplicated_percentage) row["total_deduplicated_percentage"] = *s.total_deduplicated_percentage;
    for (const auto& [k, v] : s.statuses) row[k] = v;
    raw[s.name] = std::move(row);
  }
  report::save_raw_data(base.key, "main", "reportfold_readlens", report::ModuleRawData::from_ordered(raw));
  readlens_general_stats(*this);

  // Sequence counts: unique and duplicate reads per sample.
  {
    // A total of 1000 reads with 80 % left after deduplication gives 800 unique and 200 duplicate.
    // Without that percentage all reads are counted as unique, and samples without a numeric total
    // get no bar.
    Json bars = Json::object();
    for (const auto& s : samples) {
      auto seqs = s.basic_statistics.find("Total Sequences");
      if (seqs == s.basic_statistics.end() || !seqs->is_number()) continue;
      const double total = seqs->get<double>();
      Json row = Json::object();
      if (s.total_deduplicated_percentage) {
        row["unique"] = total * *s.total_deduplicated_percentage / 100.0;
        row["duplicate"] = total - row["unique"].get<double>();
      } else {
        row["unique"] = total;
      }
      bars[s.name] = std::move(row);
    }
    if (!bars.empty()) {
      Section sec("Sequence Counts", "readlens_sequence_counts", "readlens_sequence_counts", base.key);
      sec.description = "Sequence counts for each sample. Duplicate read counts are an estimate only.";
      sec.plot = report::save_plot(
          report::bargraph_1_19::plot(bars, {{"unique", "Unique Reads"}, {"duplicate", "Duplicate Reads"}},
                                      Json{{"id", "readlens_sequence_counts_plot"},
                                           {"title", "readlens: Sequence Counts"},
                                           {"ylab", "Number of reads"},
                                           {"cpswitch_counts_label", "Number of reads"},
                                           {"hide_zero_cats", false}}));
      base.add_section(std::move(sec));
    }
  }
  // One entry per simple line plot. The section, x and y texts must equal what key_of makes of the
  // report's titles and column names, or the plot is left out or drawn without its values.
  struct Line {
    const char* section;
    const char* x;
    const char* y;
    const char* name;
    const char* anchor;
    const char* description;
    Json config;
  };
  Line lines[] = {
      {"per_base_sequence_quality", "base", "mean", "Sequence Quality Histograms", "readlens_per_base_sequence_quality",
       "The mean quality value across each base position in the read.",
       Json{{"id", "readlens_per_base_sequence_quality_plot"},
            {"title", "readlens: Mean Quality Scores"},
            {"xlab", "Position (bp)"},
            {"ylab", "Phred Score"},
            {"ymin", 0},
            {"xDecimals", false}}},
      {"per_sequence_quality_scores", "quality", "count", "Per Sequence Quality Scores",
       "readlens_per_sequence_quality_scores", "The number of reads with average quality scores.",
       Json{{"id", "readlens_per_sequence_quality_scores_plot"},
            {"title", "readlens: Per Sequence Quality Scores"},
            {"xlab", "Mean Sequence Quality (Phred Score)"},
            {"ylab", "Count"},
            {"ymin", 0},
            {"xDecimals", false}}},
      {"per_sequence_gc_content", "gc_content", "count", "Per Sequence GC Content", "readlens_per_sequence_gc_content",
       "The average GC content of reads.",
       Json{{"id", "readlens_per_sequence_gc_content_plot"},
            {"title", "readlens: Per Sequence GC Content"},
            {"xlab", "% GC"},
            {"ylab", "Count"},
            {"ymin", 0},
            {"xDecimals", false}}},
      {"per_base_n_content", "base", "n-count", "Per Base N Content", "readlens_per_base_n_content",
       "The percentage of base calls at each position for which an N was called.",
       Json{{"id", "readlens_per_base_n_content_plot"},
            {"title", "readlens: Per Base N Content"},
            {"xlab", "Position in Read (bp)"},
            {"ylab", "Percentage N-Count"},
            {"yCeiling", 100},
            {"yMinRange", 5},
            {"ymin", 0},
            {"xDecimals", false}}},
      {"sequence_length_distribution", "length", "count", "Sequence Length Distribution",
       "readlens_sequence_length_distribution", "The distribution of read lengths.",
       Json{{"id", "readlens_sequence_length_distribution_plot"},
            {"title", "readlens: Sequence Length Distribution"},
            {"xlab", "Sequence Length (bp)"},
            {"ylab", "Read Count"},
            {"ymin", 0},
            {"xDecimals", false}}},
  };
  // The loop variable is a non-const reference because each config is moved into its plot, so an
  // entry can be used only once.
  for (auto& l : lines) {
    auto data = linegraph_data_avg_bp(samples, l.section, l.x, l.y);
    if (!data) continue;
    Section sec(l.name, l.anchor, l.anchor, base.key);
    sec.description = l.description;
    sec.plot = report::save_plot(report::linegraph_1_19::plot({*data}, std::move(l.config)));
    base.add_section(std::move(sec));
  }
  // Overrepresented sequences: per sample the summed percentage, and the most common sequences.
  {
    SampleValues table;
    std::vector<std::pair<std::string, std::int64_t>> counts;
    for (const auto& s : samples) {
      auto rows = s.sections.find("overrepresented_sequences");
      if (rows == s.sections.end() || rows->empty()) continue;
      std::vector<double> pct;
      // One missing or unreadable percentage leaves the whole sample out, so neither a partial sum
      // nor its sequence counts are used.
      bool readable = true;
      for (const Json& r : *rows) {
        auto p = r.find("percentage");
        auto v = p == r.end() ? std::nullopt : report::py::py_float_value(*p);
        if (!v) {
          readable = false;
          break;
        }
        pct.push_back(*v);
      }
      if (!readable) continue;
      double sum = 0;
      for (double p : pct) sum += p;
      table[s.name]["overrepresented_percent"] = sum;
      for (const Json& r : *rows) {
        auto n = py_int_value(r.value("count", Json()));
        const std::string seq = r.value("sequence", std::string());
        if (!n || seq.empty()) continue;
        // Counts of the same sequence are added up over the samples: 100 in one and 50 in another
        // rank as 150.
        auto same = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == seq; });
        if (same != counts.end()) {
          same->second += *n;
        } else {
          counts.emplace_back(seq, *n);
        }
      }
    }
    if (!table.empty()) {
      SampleValues top;
      for (const auto& [seq, n] : most_common_i64(counts, 20)) top[seq]["count"] = n;
      base.add_table_section("Overrepresented sequences", "readlens_overrepresented_sequences",
                             "The total amount of overrepresented sequences found in each library, and the most "
                             "common of them.",
                             top);
    }
  }
  // Adapter content: one series per sample and adapter, kept when it reaches 0.1 %.
  {
    Dataset series;
    for (const auto& s : samples) {
      auto rows = s.sections.find("adapter_content");
      if (rows == s.sections.end() || rows->empty()) continue;
      std::vector<std::string> adapters;
      // The adapter names come from the columns of the first row, so a column that appears only in
      // later rows gets no series.
      for (auto c = (*rows)[0].begin(); c != (*rows)[0].end(); ++c)
        if (c.key() != "position") adapters.push_back(c.key());
      for (const auto& a : adapters) {
        report::linegraph_1_19::Points pts;
        for (const Json& r : *rows) {
          auto x = avg_bp_from_range(r.value("position", Json()));
          auto y = r.find(a);
          if (x.index() != 0 || y == r.end() || !y->is_number()) continue;
          pts.emplace_back(Json(std::get<0>(x)), y->get<double>());
        }
        series.emplace_back(s.name + " - " + a, std::move(pts));
      }
    }
    // A series peaking at 0.05 is dropped and one peaking at 0.1 stays. This must happen before
    // the section is built, since an empty list switches it from a plot to a message.
    std::erase_if(series, [](const auto& s) {
      double top = 0.0;
      for (const auto& [x, y] : s.second)
        if (!std::isnan(y)) top = std::max(top, y);
      return s.second.empty() || top < 0.1;
    });
    // Unlike the other sections this one is added in either case, so a report without adapter data
    // shows the message too.
    Section sec("Adapter Content", "readlens_adapter_content", "readlens_adapter_content", base.key);
    sec.description =
        "The cumulative percentage count of the proportion of your library which has seen each of the "
        "adapter sequences at each position.";
    if (series.empty()) {
      sec.content = "<div class=\"alert alert-info\">No samples found with any adapter contamination &gt; 0.1%</div>";
    } else {
      sec.plot = report::save_plot(report::linegraph_1_19::plot({series}, Json{{"id", "readlens_adapter_content_plot"},
                                                                               {"title", "readlens: Adapter Content"},
                                                                               {"xlab", "Position (bp)"},
                                                                               {"ylab", "% of Sequences"},
                                                                               {"yCeiling", 100},
                                                                               {"ymin", 0},
                                                                               {"xDecimals", false}}));
    }
    base.add_section(std::move(sec));
  }
  // Status checks: each sample's pass / warn / fail per section, as a heat map.
  {
    bool any = false;
    for (const auto& s : samples) any = any || !s.statuses.empty();
    if (any) {
      Section sec("Status Checks", "readlens_status_checks", "readlens_status_checks", base.key);
      sec.description =
          "Status for each readlens section showing whether results seem entirely normal (green), slightly "
          "abnormal (orange) or very unusual (red).";
      sec.plot = report::save_plot(readlens_status_heatmap_plot(samples));
      base.add_section(std::move(sec));
    }
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::modules
