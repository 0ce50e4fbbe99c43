/*
 * Gives the report modules their shared path from input files to report content. find_log_files
 * hands a module its matched files as JSON objects with text, folder and sample name; the module
 * parses them, filters its samples through ignore_samples, and passes the results on as general
 * statistics, sections and raw data. The note_ methods remember which file each record came from,
 * so that a clash of sample names can be warned about with both files. The report and the
 * configuration are process-wide state behind shared locks: readers take a shared lock, while
 * add_section takes the report's exclusive one. Sample names should be settled before any of the
 * reporting calls, as these file their data by name.
 */
#include "reportfold/modules/base_module.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>

#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/modules/tool_text.hpp"
#include "reportfold/report/py_markdown.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/report/writer.hpp"

namespace orvan::reportfold::modules {
namespace {

constexpr std::string_view kBaseTarget = "reportfold_modules::base_module";

// The whole file as UTF-8 text, or empty when it cannot be read or is not UTF-8. A text in
// another encoding is named in a warning, as its module then finds nothing in it; binary files
// (a NUL byte: the zips and images some modules read by name) are not.
std::string whole_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "";
  if (!base::utf8::is_valid(body)) {
    if (body.find('\0') == std::string::npos)
      log(LogLevel::Warn, "reportfold_modules", "Skipping " + base::utf8::decode_lossy(path) + ": not UTF-8 text");
    return "";
  }
  return body;
}

// A missing key, a value that is not a string and an f that is not an object all read as empty
// text. The object test comes before the iterator is used in both lines, since find applies to
// objects.
std::string json_text(const Json& f, const char* key) {
  auto it = f.is_object() ? f.find(key) : f.end();
  return f.is_object() && it != f.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

BaseReportfoldModule::BaseReportfoldModule(std::string key_, std::string name_, std::string anchor_,
                                           std::optional<std::string> href_, std::optional<std::string> info_,
                                           std::optional<std::string> extra_, std::optional<std::string> doi_)
    : key(std::move(key_)),
      name(std::move(name_)),
      anchor(std::move(anchor_)),
      info(info_.value_or("")),
      extra(extra_.value_or("")) {
  // Links and DOIs are lists, but this constructor adds at most one of each; with_doi sets several
  // DOIs.
  if (href_) href.push_back(std::move(*href_));
  if (doi_) doi.push_back(std::move(*doi_));
}

// Callable only on an rvalue, such as a module just built in a constructor's initializer, and
// moves that object into the result. The given DOIs replace the constructor's instead of joining
// them, and empty ones are dropped.
BaseReportfoldModule BaseReportfoldModule::with_doi(std::vector<std::string> dois) && {
  doi.clear();
  for (auto& d : dois)
    if (!d.empty()) doi.push_back(std::move(d));
  return std::move(*this);
}

// Builds the module's introduction as HTML: name, description and DOI links in one paragraph, with
// extra appended after it. The description gets a final full stop if it has none. With nothing to
// say beyond the name, the result is empty.
std::string BaseReportfoldModule::intro() const {
  std::string text = info;
  if (!text.empty() && text.back() != '.') text += '.';
  std::string links;
  for (const auto& d : doi) {
    if (d.empty()) continue;
    if (!links.empty()) links += "; ";
    // A DOI given as its resolver link already is the address: the resolver's is not put before it again.
    static constexpr std::string_view kResolver = "https://doi.org/";
    const std::string address = d.starts_with(kResolver) ? d : std::string(kResolver) + d;
    links += " <a class=\"module-doi\" data-doi=\"" + d + "\" data-toggle=\"popover\" href=\"" + address +
             "\" target=\"_blank\">" + d + "</a>";
  }
  std::string doi_part;
  if (!links.empty()) doi_part = "<em class=\"text-muted small\" style=\"margin-left: 1rem;\">DOI: " + links + ".</em>";
  // Only the first link is used for the name, and a module without one shows its name as plain
  // text.
  std::string name_part = href.empty() ? name : "<a href=\"" + href.front() + "\" target=\"_blank\">" + name + "</a>";
  if (text.empty() && extra.empty() && doi_part.empty()) return "";
  return "<p>" + name_part + " " + text + doi_part + "</p>" + extra;
}

// Returns one object per file matched under the search key, or none for an unknown key. The
// report's shared lock is held while the files are read, so a caller must not hold that lock
// exclusively.
std::vector<Json> BaseReportfoldModule::find_log_files(const std::string& sp_key) const {
  std::vector<Json> out;
  std::shared_lock lock(report::REPORT().lock);
  const auto& files = report::REPORT().value.files;
  auto found = files.find(sp_key);
  if (found == files.end()) return out;
  for (const auto& fd : found->second) {
    Json f = Json::object();
    f["fn"] = fd.fn;
    f["root"] = fd.root;
    f["sp_key"] = fd.sp_key;
    // A file that cannot be read as text stays in the list with an empty text, so modules have to
    // cope with empty input.
    f["f"] = whole_text(fd.fn);
    // The name is cleaned last because clean_s_name is given f and should find the path and folder
    // already in it.
    f["s_name"] = clean_s_name(basename(fd.fn), f);
    out.push_back(std::move(f));
  }
  return out;
}

// Makes the sample names of a set of files distinct. The three lists run in parallel by index.
// Names beyond the number of files are returned unchanged and are not compared, and a missing
// level counts as 1, a name taken from the file's own folder.
std::vector<std::string> BaseReportfoldModule::folder_names_apart(const std::vector<Json>& files,
                                                                  std::vector<std::string> names,
                                                                  std::vector<std::size_t> levels) const {
  const std::size_t n = std::min(files.size(), names.size());
  // How far up each name reaches: 0 its file's own name, d its d-th folder from the file.
  levels.resize(n, 1);
  std::vector<std::vector<std::string>> dirs(n);
  // The folders run from the outermost to the file's own, which is why the code below counts from
  // the end of the list.
  for (std::size_t i = 0; i < n; ++i) dirs[i] = prefix_folders(json_text(files[i], "root"));

  // Files of one folder that their folder would give one name: each its own file's name.
  std::map<std::pair<std::string, std::string>, std::vector<std::size_t>> by_folder;
  // Level 0 is left out, since such a name already is the file's own.
  for (std::size_t i = 0; i < n; ++i)
    if (levels[i] > 0) by_folder[{names[i], json_text(files[i], "root")}].push_back(i);
  for (const auto& [name_and_root, same] : by_folder)
    if (same.size() > 1)
      for (std::size_t i : same) {
        // Two files in folder A that are both called "A" cannot be told apart by any folder above
        // them, so they switch to their own names, and later prefixes start again from the nearest
        // folder.
        names[i] = json_text(files[i], "s_name");
        levels[i] = 0;
      }

  // Names still shared across the set (one sample's run and rerun in folders of their own, a
  // file name that several folders give) keep the sample's own name and take the folders above
  // it as a prefix, as the folder prefix joins them ("runs | A"), one folder more per round,
  // until every name stands once.
  std::string sep;
  {
    // The separator is copied inside its own scope, so the configuration lock is released before
    // the renaming starts.
    std::shared_lock lock(config::CONFIG().lock);
    sep = config::CONFIG().value.prepend_dirs_sep;
  }
  if (sep.empty()) sep = " | ";
  // Groups the indices by name and keeps the names that occur more than once. It is computed anew
  // after each round, because prefixes can resolve one clash and create another.
  const auto shared_names = [&] {
    std::map<std::string, std::vector<std::size_t>> by;
    for (std::size_t i = 0; i < n; ++i) by[names[i]].push_back(i);
    std::erase_if(by, [](const auto& entry) { return entry.second.size() < 2; });
    return by;
  };
  // The loop ends: each round either raises a level, which is bounded by the number of folders, or
  // falls back to the paths and breaks.
  for (auto shared = shared_names(); !shared.empty(); shared = shared_names()) {
    bool prefixed = false;
    for (const auto& [name, group] : shared)
      for (std::size_t i : group) {
        // With files in runs1/A and runs2/A, both named "A" at level 1, above is 2 and the folder
        // second from the end is taken, giving "runs1 | A" and "runs2 | A".
        const std::size_t above = levels[i] + 1;
        // A file with no folder left keeps its name, while the others of its group may still move
        // away from it.
        if (above > dirs[i].size()) continue;
        names[i] = dirs[i][dirs[i].size() - above] + sep + names[i];
        levels[i] = above;
        prefixed = true;
      }
    if (!prefixed) {
      // Out of folders to tell them apart: their paths, which differ.
      for (const auto& [name, group] : shared)
        for (std::size_t i : group) names[i] = json_text(files[i], "fn");
      break;
    }
  }
  return names;
}

// Words the warning for two records with one sample name. Each pair holds a file's path and its
// folder; an empty path in earlier means its source was not noted. With kept set the roles turn
// round: the earlier record stands and the one from the new file is dropped.
void BaseReportfoldModule::announce_replaced(const std::string& s_name,
                                             const std::pair<std::string, std::string>& earlier,
                                             const std::pair<std::string, std::string>& from, bool kept) const {
  std::string text = name + ": sample \"" + s_name + "\"";
  if (kept) {
    text += " of " + from.first + " is left out: that of " +
            (earlier.first.empty() ? "an earlier file" : earlier.first) + " stands";
  } else if (earlier.first.empty()) {
    text += " is replaced by that of " + from.first;
  } else if (earlier.first == from.first) {
    text += " of " + from.first + " is replaced by a later one of the same file";
  } else {
    text += " of " + earlier.first + " is replaced by that of " + from.first;
  }
  // The advice below needs two known, different files, as a folder prefix cannot separate two
  // records of one file.
  if (!earlier.first.empty() && earlier.first != from.first) {
    bool prefixed = false;
    {
      std::shared_lock lock(config::CONFIG().lock);
      prefixed = config::CONFIG().value.prepend_dirs;
    }
    // Files of different folders that give one name are told apart by their folders.
    if (earlier.second != from.second && !prefixed && names_take_folder_prefix)
      text +=
          "; set \"prepend_dirs: true\" in reportfold_config.yaml to name samples with their folders "
          "and keep them apart";
  }
  log(LogLevel::Warn, "reportfold_modules::" + key, text);
}

// Notes which file a sample's record comes from, and warns first when the caller says that it
// replaces one. The store pointer serves only as part of the key, so a module that keeps several
// tables has the same sample name tracked separately in each.
void BaseReportfoldModule::note_record(const void* store, bool replaces, const std::string& s_name,
                                       const Json& f) const {
  std::pair<std::string, std::string> from{json_text(f, "fn"), json_text(f, "root")};
  auto& earlier = record_files_[{store, s_name}];
  // The warning needs the previous source, so it comes before the line that overwrites it.
  if (replaces) announce_replaced(s_name, earlier, from);
  earlier = std::move(from);
}

// The noted source stays as it is, because the earlier record remains the valid one. The lookup
// uses find so that a name not yet noted does not gain an empty entry.
void BaseReportfoldModule::note_left_out(const void* store, const std::string& s_name, const Json& f) const {
  const auto earlier = record_files_.find({store, s_name});
  announce_replaced(s_name, earlier == record_files_.end() ? std::pair<std::string, std::string>{} : earlier->second,
                    {json_text(f, "fn"), json_text(f, "root")}, true);
}

// For records merged value by value. It has to run before the merge, since held is searched for
// the incoming keys and would contain them all afterwards. A null held means there is nothing to
// clash with, so the sources are noted without a warning.
void BaseReportfoldModule::note_merge(const void* store, const Json* held, const std::string& s_name,
                                      const Json& incoming, const Json& f) const {
  if (!incoming.is_object()) return;
  const std::pair<std::string, std::string> from{json_text(f, "fn"), json_text(f, "root")};
  // One warning per store, sample and file is enough: a file that overwrites twenty values is
  // announced at the first, while the source of every value is still updated.
  bool announced = merges_announced_.count({store, s_name, from.first}) > 0;
  for (auto it = incoming.begin(); it != incoming.end(); ++it) {
    // Each value is filed under the sample's name and its key, with a separator no name holds.
    auto& earlier = record_files_[{store, s_name + '\0' + it.key()}];
    if (!announced && held && held->is_object() && held->contains(it.key())) {
      announce_replaced(s_name, earlier, from);
      merges_announced_.insert({store, s_name, from.first});
      announced = true;
    }
    earlier = from;
  }
}

void BaseReportfoldModule::add_data_source(const Json& f) const { add_data_source_named(f, json_text(f, "s_name")); }

void BaseReportfoldModule::add_data_source_named(const Json& f, const std::string& s_name) const {
  // Sources are filed under the module's display name, not its key, and with an absolute path.
  report::save_data_source(name, "all_sections", s_name, report::py_abspath(json_text(f, "fn")));
}

// A version is listed once: when three samples report "1.3", one entry remains and carries the
// first sample. Versions are grouped by the module's display name.
void BaseReportfoldModule::add_software_version(const std::string& version, std::optional<std::string> sample) {
  auto& list = versions[name];
  for (const auto& [s, v] : list)
    if (v == version) return;
  list.emplace_back(std::move(sample), version);
}

// Returns a copy, so the configuration lock is not held while names are matched.
std::vector<std::string> BaseReportfoldModule::ignore_patterns() {
  std::shared_lock lock(config::CONFIG().lock);
  return config::CONFIG().value.sample_names_ignore;
}

// Plain, case-sensitive substring search, not a wildcard match: the pattern "test" also ignores
// "latest_run". An empty pattern occurs in every name and would drop every sample.
bool BaseReportfoldModule::contains_any(const std::string& s_name, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return s_name.find(p) != std::string::npos; });
}

bool BaseReportfoldModule::is_ignored_sample(const std::string& s_name) const {
  return contains_any(s_name, ignore_patterns());
}

// Rebuilds the object without the ignored names and keeps the order of the rest. A value that is
// not an object comes back unchanged. The patterns are fetched once, so all samples are judged by
// the same list.
Json BaseReportfoldModule::ignore_samples(Json data) const {
  if (!data.is_object()) return data;
  const auto patterns = ignore_patterns();
  Json out = Json::object();
  for (auto it = data.begin(); it != data.end(); ++it)
    if (!contains_any(it.key(), patterns)) out[it.key()] = std::move(it.value());
  return out;
}

void BaseReportfoldModule::general_stats_addcols(const SampleValues& data) const { general_stats_addcols(data, {}); }
// The map hands its headers over sorted by key; a module that needs its own column order uses the
// ordered variant below.
void BaseReportfoldModule::general_stats_addcols(const SampleValues& data, std::map<std::string, Json> headers) const {
  Json rows = Json::object();
  for (const auto& [sample, values] : data) {
    Json row = Json::object();
    for (const auto& [k, v] : values) row[k] = v;
    rows[sample] = std::move(row);
  }
  Json ordered = Json::object();
  for (auto& [k, h] : headers) ordered[k] = std::move(h);
  general_stats_common(std::move(rows), std::move(ordered));
}

void BaseReportfoldModule::general_stats_addcols_ordered(const Json& data) const {
  general_stats_addcols_ordered(data, Json::object());
}
void BaseReportfoldModule::general_stats_addcols_ordered(const Json& data, Json headers) const {
  Json rows = Json::object();
  // A sample whose value is not an object keeps its place as an empty row, and data that is not an
  // object gives no rows.
  if (data.is_object())
    for (auto it = data.begin(); it != data.end(); ++it) rows[it.key()] = it->is_object() ? *it : Json::object();
  general_stats_common(std::move(rows), headers.is_object() ? std::move(headers) : Json::object());
}

// Both variants end here. It completes the headers and hands rows and headers to the report as one
// block.
void BaseReportfoldModule::general_stats_common(Json rows, Json headers) const {
  // Without headers, each key found in any row becomes a column, sorted by name through the set.
  // Once a single header is given, none are added for the other keys.
  if (headers.empty()) {
    std::set<std::string> keys;
    for (auto r = rows.begin(); r != rows.end(); ++r)
      for (auto c = r->begin(); c != r->end(); ++c) keys.insert(c.key());
    for (const auto& k : keys) headers[k] = Json::object();
  }
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    Json& h = it.value();
    if (!h.is_object()) h = Json::object();
    auto ns = h.find("namespace");
    const bool named = ns != h.end() && ns->is_string() && !ns->get_ref<const std::string&>().empty();
    // In a module with key "bakta", a header's namespace "genes" becomes "bakta: genes", and
    // without one it is "bakta". The text is built before the assignment, because ns points into
    // the header that the assignment changes.
    std::string space = named ? key + ": " + ns->get<std::string>() : key;
    h["namespace"] = std::move(space);
    // The description falls back to the title, and to the column's key when there is no title
    // either.
    if (!h.contains("description")) h["description"] = h.contains("title") ? h["title"] : Json(it.key());
  }
  report::GeneralStatsData block;
  // The rows are copied before the move further down, which would leave nothing to copy.
  for (auto r = rows.begin(); r != rows.end(); ++r) block.data.push_back(*r);
  block.headers = std::move(headers);
  block.rows = std::move(rows);
  report::save_general_stats(std::move(block));
}

// A repeated id is only warned about, and the section is added all the same. The markdown is
// converted before the section is stored, so the module's own list and the report hold the same
// converted text.
void BaseReportfoldModule::add_section(Section section) {
  if (std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return s.id == section.id; }))
    log(LogLevel::Warn, kBaseTarget, "Section '" + section.id + "' already exists in module '" + key + "'");
  section.description = report::py_markdown::autoformat(section.description);
  section.comment = report::py_markdown::autoformat(section.comment);
  section.helptext = report::py_markdown::autoformat(section.helptext);
  sections.push_back(section);
  // The exclusive lock is taken last and covers just the insertion. A caller that already holds
  // the report's lock would block here.
  std::unique_lock lock(report::REPORT().lock);
  report::REPORT().value.add_section(std::move(section));
}

// Stores the table as JSON text in the section's plot, with the rows keyed by sample name. If that
// text cannot be written, the section is still added, with its description but no table.
void BaseReportfoldModule::add_table_section(const std::string& section_name, const std::string& id,
                                             const std::string& description, const SampleValues& data) {
  Section s(section_name, anchor, id, key);
  s.description = description;
  Json rows = Json::object();
  for (const auto& [sample, values] : data) {
    Json row = Json::object();
    for (const auto& [k, v] : values) row[k] = v;
    rows[sample] = std::move(row);
  }
  Json table = Json::object();
  table["plot_type"] = "table";
  table["data"] = std::move(rows);
  table["config"] = Json{{"id", id}, {"title", name + ": " + section_name}};
  try {
    s.plot = table.dump();
  } catch (const std::exception&) {
    s.plot.clear();  // a text that is not UTF-8 cannot be written as JSON
  }
  add_section(std::move(s));
}

// The two overloads differ in the conversion: this one takes a sorted map, the other goes through
// from_ordered for a JSON object.
void BaseReportfoldModule::write_data_file(const std::map<std::string, Json>& data, const std::string& fn) const {
  report::save_raw_data(key, "main", fn, ModuleRawData::from(data));
}

void BaseReportfoldModule::write_data_file(const Json& data, const std::string& fn) const {
  report::save_raw_data(key, "main", fn, ModuleRawData::from_ordered(data));
}

// Gives the part after the last slash: "runs/a.txt" becomes "a.txt", a path without a slash is
// returned whole, and one that ends in a slash gives an empty name.
std::string basename(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace orvan::reportfold::modules
