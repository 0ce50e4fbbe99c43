#include "reportfold/report/writer.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <tuple>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/html.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/py.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/report/table.hpp"

namespace orvan::reportfold::report {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "reportfold_report";
constexpr std::string_view kStagingSuffix = ".reportfold_partial";
// The entries of a staging folder: the page and the data folder, before they take their names,
// the run's mark, which the data folder holds too (`kRunMark`) until the page has its name, and
// the data folder that a forced run replaces, while the new set takes its names.
constexpr const char* kStagedPage = "page";
constexpr const char* kStagedData = "data";
constexpr const char* kStagedMark = "mark";
// The data folder a forced run replaces, moved here while the new one takes its name.
constexpr const char* kStagedEarlier = "earlier";

// The fixed names of the data folder's files, written below and listed by `output_files`.
constexpr const char* kDataJson = "reportfold_data.json";
constexpr const char* kCitations = "reportfold_citations.txt";
constexpr const char* kSources = "reportfold_sources.txt";
constexpr const char* kSoftwareVersions = "reportfold_software_versions.txt";

// Written through a temporary file and renamed, so a failed run never leaves half a file.
// The system's reason on failure.
std::optional<std::string> put(const fs::path& path, const std::string& body) {
  try {
    base::write_file_atomic(path, body);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string py_abspath(const std::string& path) {
  fs::path p(path);
  if (!p.is_absolute()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) p = cwd / p;
  }
  std::vector<std::string> kept;
  for (const auto& part : p) {
    std::string s = part.string();
    if (s == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (s != "." && s != "/" && !s.empty()) {
      kept.push_back(s);
    }
  }
  std::string out = "/";
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
  return out;
}

std::optional<std::string> data_file_tsv(const Json& rows) {
  std::vector<std::string> columns;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    const Json& v = *it;
    const bool passed =
        v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number_integer() && v.get<std::int64_t>() == 0) ||
        (v.is_number_float() && v.get<double>() == 0.0) || (v.is_string() && v.get_ref<const std::string&>().empty()) ||
        (v.is_array() && (v.empty() || v.front().is_object())) || (v.is_object() && v.empty());
    if (passed) continue;
    if (!v.is_object()) return std::nullopt;
    for (auto c = v.begin(); c != v.end(); ++c)
      if (std::find(columns.begin(), columns.end(), c.key()) == columns.end()) columns.push_back(c.key());
  }
  std::string out = "Sample";
  for (const auto& c : columns) out += "\t" + c;
  std::vector<std::string> keys;
  for (auto it = rows.begin(); it != rows.end(); ++it) keys.push_back(it.key());
  std::stable_sort(keys.begin(), keys.end());
  for (const auto& k : keys) {
    out += "\n" + k;
    if (columns.empty()) continue;
    const Json& v = rows.at(k);
    if (!v.is_object()) return std::nullopt;
    for (const auto& c : columns) {
      out += "\t";
      auto cell = v.find(c);
      if (cell == v.end()) continue;
      out += cell->is_string() ? cell->get<std::string>() : py::py_repr(*cell);
    }
  }
  return out + "\n";
}

std::vector<std::tuple<int, std::uint64_t, std::string>> version_key(const std::string& version) {
  std::vector<std::tuple<int, std::uint64_t, std::string>> key;
  std::size_t start = 0;
  while (true) {
    std::size_t end = version.find_first_of(".-+_", start);
    std::string piece = version.substr(start, end == std::string::npos ? std::string::npos : end - start);
    bool digits = !piece.empty() && piece.find_first_not_of("0123456789") == std::string::npos;
    std::uint64_t value = 0;
    bool fits = digits;
    for (char c : piece) {
      if (!fits) break;
      std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      if (value > (UINT64_MAX - d) / 10) fits = false;
      value = value * 10 + d;
    }
    if (fits) {
      key.emplace_back(0, value, "");
    } else {
      key.emplace_back(1, 0, piece);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return key;
}

std::vector<std::pair<std::string, std::vector<std::string>>> citations_by_label(const Report& r) {
  std::vector<std::pair<std::string, std::vector<std::string>>> cites;
  for (const auto& [key, meta] : r.module_meta) {
    if (meta.doi.empty()) continue;
    auto it = std::find_if(cites.begin(), cites.end(), [&](const auto& e) { return e.first == meta.anchor; });
    if (it == cites.end()) {
      cites.emplace_back(meta.anchor, meta.doi);
    } else {
      it->second = meta.doi;
    }
  }
  return cites;
}

Json software_versions_by_group(const Report& r) {
  Json groups = Json::object();
  for (const auto& [module, list] : r.software_versions) {
    std::string group = module;
    for (const auto& [k, meta] : r.module_meta)
      if (k == module) group = meta.name;
    Json& versions = groups[group][group];
    if (!versions.is_array()) versions = Json::array();
    for (const auto& [sample, version] : list)
      if (std::find(versions.begin(), versions.end(), Json(version)) == versions.end()) versions.push_back(version);
  }
  for (auto g = groups.begin(); g != groups.end(); ++g)
    for (auto p = g->begin(); p != g->end(); ++p) {
      std::vector<std::string> v = p->get<std::vector<std::string>>();
      std::stable_sort(v.begin(), v.end(),
                       [](const auto& a, const auto& b) { return version_key(a) > version_key(b); });
      *p = v;
    }
  return groups;
}

namespace {

// Runs of non-word characters (Unicode classes) to one "_", then blanks and "_" off both ends.
std::string clean_id_part(const std::string& text) {
  static const auto non_word = core::Regex::compile(R"([^\w]+)");
  std::string t = text;
  if (non_word)
    if (auto r = non_word->replace_all(text, "_")) t = *r;
  t = std::string(base::utf8::trim(t));
  auto b = t.find_first_not_of('_');
  return b == std::string::npos ? "" : t.substr(b, t.find_last_not_of('_') - b + 1);
}

Json serialized_config() {
  std::shared_lock clock(config::CONFIG().lock);
  try {
    return config::CONFIG().value.serialize();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The user's column settings, each keyed by the column's namespace and then its key: a new
// title, whether it is shown, where it stands. A setting of the wrong kind leaves the column as
// its module made it.
void apply_column_settings(Json& headers, const Json& cfg) {
  if (!cfg.is_object()) return;
  auto setting = [&](const char* field, const std::string& ns, const std::string& key) -> const Json* {
    auto f = cfg.find(field);
    if (f == cfg.end() || !f->is_object()) return nullptr;
    auto n = f->find(ns);
    if (n == f->end() || !n->is_object()) return nullptr;
    auto k = n->find(key);
    return k == n->end() ? nullptr : &*k;
  };
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    Json& h = it.value();
    auto nsf = h.find("namespace");
    const std::string ns = nsf != h.end() && nsf->is_string() ? nsf->get<std::string>() : "";
    if (const Json* name = setting("table_columns_name", ns, it.key())) h["title"] = *name;
    if (const Json* visible = setting("table_columns_visible", ns, it.key()); visible && visible->is_boolean())
      h["hidden"] = !visible->get<bool>();
    if (const Json* placement = setting("table_columns_placement", ns, it.key()); placement && placement->is_number())
      h["placement"] = *placement;
  }
}

}  // namespace

void prepare_general_stats() {
  const Json cfg = serialized_config();
  std::unique_lock lock(REPORT().lock);
  Report& r = REPORT().value;
  r.general_stats.erase(std::remove_if(r.general_stats.begin(), r.general_stats.end(),
                                       [](const GeneralStatsData& b) { return b.rows.empty(); }),
                        r.general_stats.end());
  std::vector<std::string> ids = std::move(r.html_ids);
  r.html_ids.clear();
  for (auto& block : r.general_stats) {
    if (!block.headers.is_object()) block.headers = Json::object();
    for (auto it = block.headers.begin(); it != block.headers.end(); ++it) {
      Json& h = it.value();
      if (!h.is_object()) h = Json::object();
      std::string rid;
      if (auto f = h.find("rid"); f != h.end()) {
        rid = f->is_string() ? f->get<std::string>() : py::py_repr(*f);
      } else {
        rid = clean_id_part(it.key());
      }
      auto nsf = h.find("namespace");
      const std::string ns =
          py::unicode_lower(clean_id_part(nsf != h.end() && nsf->is_string() ? nsf->get<std::string>() : ""), true);
      std::string unique = table_1_19::save_htmlid("rfz-generalstats-" + ns + "-" + rid, ids);
      h["rid"] = std::move(unique);
    }
  }
  const bool skip = cfg.is_object() && cfg.contains("skip_generalstats") && cfg["skip_generalstats"] == Json(true);
  if (!skip && !r.general_stats.empty()) {
    std::vector<table_1_19::TableSection> sections;
    for (const auto& block : r.general_stats) {
      sections.push_back({block.headers, block.rows});
      apply_column_settings(sections.back().headers, cfg);
    }
    Json table_config = Json::object();
    table_config["id"] = "general_stats_table";
    table_config["table_title"] = "General Statistics";
    table_config["save_file"] = true;
    table_config["raw_data_fn"] = "reportfold_general_stats";
    auto out = table_1_19::plot(std::move(sections), std::move(table_config), cfg, ids);
    for (std::size_t i = 0; i < std::min(out.sections.size(), r.general_stats.size()); ++i) {
      r.general_stats[i].headers = std::move(out.sections[i].headers);
      r.general_stats[i].rows = std::move(out.sections[i].rows);
    }
    r.general_stats_html = std::move(out.html);
    r.record_raw_data_name("general_stats", "main", "reportfold_general_stats");
    r.saved_raw_data["general_stats"]["main"]["reportfold_general_stats"] = {std::move(out.raw)};
  }
  r.html_ids = std::move(ids);
}

Json saved_raw_data_json(const Report& r) {
  Json out = Json::object();
  std::set<std::tuple<std::string, std::string, std::string>> handled;
  for (const auto& n : r.raw_data_names) {
    const auto* tables = saved_tables(r, n);
    if (tables == nullptr) continue;
    out[n.unique] = merged_raw_data(*tables);
    handled.emplace(n.module, n.section, n.fn);
  }
  std::vector<std::tuple<std::string, std::string, std::string, const std::vector<Json>*>> rest;
  for (const auto& [m, sections] : r.saved_raw_data)
    for (const auto& [s, files] : sections)
      for (const auto& [f, tables] : files)
        if (!handled.count({m, s, f})) rest.emplace_back(m, s, f, &tables);
  std::sort(rest.begin(), rest.end());
  for (const auto& [m, s, f, tables] : rest) out[f] = merged_raw_data(*tables);
  return out;
}

std::variant<std::string, std::string> build_data_json() {
  std::shared_lock rlock(REPORT().lock);
  const Json cfg = serialized_config();
  const Report& r = REPORT().value;
  auto member = [&](const char* key) { return cfg.is_object() && cfg.contains(key) ? cfg[key] : Json(nullptr); };
  Json doc = Json::object();
  doc["report_data_sources"] = r.data_sources;
  Json gs_rows = Json::array(), gs_headers = Json::array();
  for (const auto& block : r.general_stats) {
    gs_rows.push_back(block.rows);
    gs_headers.push_back(block.headers);
  }
  doc["report_general_stats_data"] = std::move(gs_rows);
  doc["report_general_stats_headers"] = std::move(gs_headers);
  doc["report_reportfold_command"] = member("reportfold_command");
  doc["report_plot_data"] = page_plot_data(r);
  doc["report_saved_raw_data"] = saved_raw_data_json(r);
  Json dirs = Json::array(), abs = Json::array();
  if (Json a = member("analysis_dir"); a.is_array())
    for (const auto& e : a)
      if (e.is_string()) {
        dirs.push_back(e);
        abs.push_back(py_abspath(e.get<std::string>()));
      }
  doc["config_analysis_dir_abs"] = abs;
  doc["config_analysis_dir"] = dirs;
  for (const char* k :
       {"creation_date", "git_hash", "intro_text", "report_comment", "report_header_info", "script_path"})
    doc[std::string("config_") + k] = member(k);
  doc["config_short_version"] = "1.19";
  doc["config_subtitle"] = member("subtitle");
  doc["config_title"] = member("title");
  doc["config_version"] = "1.19";
  return std::variant<std::string, std::string>(std::in_place_index<0>, [&] {
    std::string text;
    py::dump(doc, 4, 0, text);
    return text + "\n";
  }());
}

std::string staging_folder_name(const std::string& data_dir_name) {
  return "." + data_dir_name + std::string(kStagingSuffix);
}

bool is_staging_folder_name(const std::string& name) {
  return name.size() > kStagingSuffix.size() + 1 && name.front() == '.' && name.ends_with(kStagingSuffix);
}

namespace {

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

mode_t kind(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// 128 random bits as text: what a run writes into its staging folder and its data folder, so that
// a later run knows a page-less data folder for the one that staging folder's run made.
std::string new_mark() {
  std::random_device random;
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char word[9];
    std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
    text += word;
  }
  return text;
}

// A mark as a run writes it: a plain file (no link followed) of a few bytes; nothing otherwise.
std::optional<std::string> read_mark(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size > 64)
    return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return std::nullopt;
  return text;
}

// The temporary file the run's output set makes for `name` while it writes it.
bool temporary_of(const std::string& entry, const std::string& name) { return base::is_output_temporary(entry, name); }

// The folder of the program's own beside the data folder, where the page and the data folder are
// written before they take their names, marked as this run's. Anything already at its name (a
// stopped run's folder that the clearing kept, someone else's file, folder or link) is left as it
// is: the names are numbered past it (`resolve_existing`), and when it is there all the same (with
// --force) nothing is staged. Nothing too when it cannot be made there: the files are then written
// in place and fail or not as they would.
std::optional<fs::path> make_stage(const fs::path& data_dir, const std::string& mark) {
  const fs::path stage = data_dir.parent_path() / staging_folder_name(data_dir.filename().string());
  if (kind(stage) != 0 || base::make_new_folder(stage) != 0) return std::nullopt;
  if (put(stage / kStagedMark, mark)) {
    std::error_code ec;
    fs::remove_all(stage, ec);
    return std::nullopt;
  }
  return stage;
}

// Gives the data folder its name only while nothing is there: a folder someone made at the name after
// it was chosen is never replaced.
int rename_new_folder(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that cannot refuse by itself.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::optional<std::string> write_report(const fs::path& out, const std::string& html, const std::string& json) {
  fs::path data_dir, page;
  bool make_report = false, dump = false, replace = false, force = false;
  {
    std::shared_lock clock(config::CONFIG().lock);
    const config::Config& c = config::CONFIG().value;
    data_dir = out / c.data_dir_name;
    page = out / c.output_fn_name;
    make_report = c.make_report;
    dump = c.data_dump_file;
    force = c.force;
    replace = c.force && c.make_data_dir;
  }
  // The page and a new data folder are made complete in a folder of their own, the data first and
  // the page last (so a staged page tells that the data beside it was complete), and then take their
  // names, the data folder first and the page last: a run stopped before the end (a failure, a kill)
  // leaves no page beside half a data folder, and what a killed one leaves is known for its own by the
  // next run (`clear_stopped_runs`). A data folder already there is written into, unless --force
  // replaces it: the earlier one is then moved into the staging folder only when the new set is
  // complete, and back when the new one cannot take its names, so that a run that fails leaves the
  // earlier page and data folder as they were. The page goes where its name's links end (its rename
  // replaces an earlier page); a FIFO or a device there is written into directly, last.
  std::error_code ec;
  base::OutputNode node;
  try {
    node = base::resolve_output(page);
  } catch (const std::exception& e) {
    if (make_report && !force) return "Failed to write report HTML: " + std::string(e.what());
  }
  // With --force whatever is at the page's name (a link, a FIFO, a device) is replaced by the
  // page's rename, never followed or written into; a descriptor's name is still written through.
  if (force && node.descriptor < 0) node = base::OutputNode{page, false, -1};
  const bool data_there = fs::exists(fs::symlink_status(data_dir, ec));
  const bool new_folder = !data_there || replace;
  const std::string mark = new_folder ? new_mark() : std::string();
  const std::optional<fs::path> stage = new_folder ? make_stage(data_dir, mark) : std::nullopt;
  if (data_there && replace && !stage) {
    // Nowhere to make the new set beside the earlier one: written in place, a failure would cost it.
    const fs::path at = data_dir.parent_path() / staging_folder_name(data_dir.filename().string());
    return "Failed to create data dir: " + at.string() + ", where the data folder replacing " + data_dir.string() +
           " is made, " + (kind(at) != 0 ? std::string("is taken") : std::string("could not be made"));
  }
  const bool page_staged = stage && !node.through;
  const fs::path page_at = page_staged ? *stage / kStagedPage : page;
  const fs::path data_at = stage ? *stage / kStagedData : data_dir;
  const fs::path earlier = stage ? *stage / kStagedEarlier : fs::path();
  auto failed = [&](std::string text) -> std::optional<std::string> {
    // An earlier data folder that could not be put back stays with its staging folder, from which
    // the next run puts it back.
    if (stage && kind(earlier) == 0) fs::remove_all(*stage, ec);
    return text;
  };
  if (stage) {
    // The staged data folder holds the staging folder's mark from the start, so that once it has
    // its name a later run can tell it for this run's (and a folder of the same name made by
    // anything else for not).
    fs::create_directories(data_at, ec);
    if (ec) return failed("Failed to create data dir: " + ec.message());
    if (auto f = put(data_at / std::string(kRunMark), mark)) return failed("Failed to create data dir: " + *f);
  }
  const std::string page_written = "Report written to: " + page.string();
  const std::string data_written = "Data JSON written to: " + (data_dir / kDataJson).string();
  {
    std::shared_lock clock(config::CONFIG().lock);
    if (make_report && !stage) {
      if (auto f = put(page, html)) return failed("Failed to write report HTML: " + *f);
      // Said in the console's order (the page first); a later failure says so after it.
      log(LogLevel::Info, kTarget, page_written);
    }
    if (dump) {
      fs::create_directories(data_at, ec);
      if (ec) return failed("Failed to create data dir: " + ec.message());
      if (auto f = put(data_at / kDataJson, json)) return failed("Failed to write data JSON: " + *f);
      if (!stage) log(LogLevel::Info, kTarget, data_written);
    }
  }
  if (auto f = write_sidecar_files(data_at, data_dir)) return failed(*f);
  if (auto f = write_raw_data_files(data_at, data_dir)) return failed(*f);
  if (!stage) return std::nullopt;
  if (make_report && page_staged) {
    std::shared_lock clock(config::CONFIG().lock);
    if (auto f = put(page_at, html)) return failed("Failed to write report HTML: " + *f);
  }
  // The earlier data folder back at its name, on the way out of a run that could not publish.
  auto put_back = [&]() {
    if (kind(earlier) != 0 && ::rename(earlier.c_str(), data_dir.c_str()) == 0) base::sync_folder(out);
  };
  if (data_there && replace && kind(data_dir) != 0) {
    if (::rename(data_dir.c_str(), earlier.c_str()) != 0)
      return failed("Failed to remove " + debug_text(data_dir.string()) + ": " + reason(errno));
    base::sync_folder(out);
  }
  if (const int why = rename_new_folder(data_at, data_dir); why != 0) {
    put_back();
    return failed(
        "Failed to create data dir: " +
        (why == EEXIST ? data_dir.string() + " was made by someone else while the report was written" : reason(why)));
  }
  if (make_report) {
    std::optional<std::string> f;
    if (!page_staged) {
      f = put(page, html);
    } else if (::rename(page_at.c_str(), node.target.c_str()) == 0) {
      // The output folder itself is synced below.
      if (node.target.parent_path() != data_dir.parent_path()) base::sync_folder(node.target.parent_path());
    } else if (errno == EXDEV) {
      // A link to another volume: the page is copied there, through a temporary file beside it.
      f = put(page, html);
    } else {
      f = reason(errno);
    }
    if (f) {
      fs::remove_all(data_dir, ec);
      put_back();
      base::sync_folder(data_dir.parent_path());
      return failed("Failed to write report HTML: " + *f);
    }
  }
  // Both are in place: the marks go, the data folder's first (a run stopped between the two
  // leaves its staging folder's, by which the next run still knows the data folder's for its own),
  // and the earlier data folder before the staging folder's (one that does not go all keeps the
  // staging folder, which a later run clears).
  ::unlink((data_dir / std::string(kRunMark)).c_str());
  std::error_code earlier_ec;
  if (kind(earlier) != 0) fs::remove_all(earlier, earlier_ec);
  if (earlier_ec) {
    log(LogLevel::Warn, kTarget,
        "Failed to remove the earlier data folder, kept as " + earlier.string() + ": " + earlier_ec.message() +
            "; a later run removes it");
  } else {
    ::unlink((*stage / kStagedMark).c_str());
    ::rmdir(stage->c_str());
  }
  base::sync_folder(data_dir.parent_path());
  // Named only now that they are in place: a run that failed on the way never named them.
  std::shared_lock clock(config::CONFIG().lock);
  if (make_report) log(LogLevel::Info, kTarget, page_written);
  if (dump) log(LogLevel::Info, kTarget, data_written);
  return std::nullopt;
}

namespace {

// Whether a page in `out` (a file there, or where its link ends, that opens as HTML) names the data
// folder `name` as a finished run's page names its own, "<code>" + the name + "</code>": such a
// folder is never a stopped run's.
bool named_by_a_page(const fs::path& out, const std::string& name) {
  // As the page's template escapes it (its "e" filter).
  const std::string escaped = base::html_escape(name);
  std::error_code ec;
  fs::directory_iterator it(out, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code kind_ec;
    if (!fs::is_regular_file(it->path(), kind_ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    char head[64] = {};
    in.read(head, sizeof head);
    std::string start(head, static_cast<std::size_t>(in.gcount()));
    const auto first = start.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) continue;
    start = start.substr(first);
    for (char& c : start) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!start.starts_with("<!doctype html") && !start.starts_with("<html")) continue;
    in.clear();
    in.seekg(0);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    if (page.find("<code>" + escaped + "</code>") != std::string::npos) return true;
  }
  return false;
}

// A staged data folder whose run stopped before its mark took its name: nothing there but the
// mark's temporary, if that.
bool unmarked_yet(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (kind(it->path()) != S_IFREG || !temporary_of(it->path().filename().string(), std::string(kRunMark)))
      return false;
  return !ec;
}

// Removes a stopped run's data folder, its files first and its mark last, so that a folder only
// partly removed still carries the mark by which a later run knows it. The system's reason on failure.
std::optional<std::string> remove_marked_folder(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> entries;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().filename().string() != kRunMark) entries.push_back(it->path());
  entries.push_back(folder / std::string(kRunMark));
  for (const fs::path& entry : entries)
    if (!ec) fs::remove(entry, ec);
  if (!ec) fs::remove(folder, ec);
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace

StoppedRuns clear_stopped_runs(const fs::path& out, const std::function<bool(const fs::path&)>& own_data) {
  std::vector<fs::path> stages;
  StoppedRuns cleared;
  std::error_code ec;
  fs::directory_iterator it(out, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec))
    if (is_staging_folder_name(it->path().filename().string())) stages.push_back(it->path());
  for (const fs::path& stage : stages) {
    // A link or a file at such a name is not the program's (it is kept, never followed); nor is a
    // folder holding anything but a page, a data folder, the mark and their temporaries.
    if (kind(stage) != S_IFDIR) continue;
    bool page = false, data = false, marked = false, earlier = false, other = false;
    fs::directory_iterator inner(stage, ec);
    for (; !ec && inner != fs::directory_iterator(); inner.increment(ec)) {
      const std::string name = inner->path().filename().string();
      const auto type = kind(inner->path());
      if (name == kStagedPage && type == S_IFREG) {
        page = true;
      } else if (name == kStagedData && type == S_IFDIR) {
        data = true;
      } else if (name == kStagedMark && type == S_IFREG) {
        marked = true;
      } else if (name == kStagedEarlier) {
        earlier = true;  // whatever was at the data folder's name
      } else if (!(type == S_IFREG && (temporary_of(name, kStagedPage) || temporary_of(name, kStagedMark)))) {
        other = true;
      }
    }
    if (ec || other) continue;
    // The mark is the first thing a run puts there: a folder without it holds nothing else.
    const std::optional<std::string> mark = read_mark(stage / kStagedMark);
    if (!mark && (page || data || marked || earlier)) continue;
    const fs::path staged_data = stage / kStagedData;
    if (data &&
        !(read_mark(staged_data / std::string(kRunMark)) == mark ? own_data(staged_data) : unmarked_yet(staged_data)))
      continue;
    const std::string name = stage.filename().string();
    const fs::path data_dir = out / name.substr(1, name.size() - 1 - kStagingSuffix.size());
    const bool data_of_this_run =
        mark && kind(data_dir) == S_IFDIR && read_mark(data_dir / std::string(kRunMark)) == mark;
    if (earlier) {
      // A forced run stopped while its new set took the names of the earlier one.
      const fs::path held = stage / kStagedEarlier;
      if (data || page) {
        // Not all in place: the new data folder, if it had its name, goes, and the earlier one
        // goes back to it.
        if (!data && kind(data_dir) != 0) {
          if (!data_of_this_run || !own_data(data_dir)) continue;
          if (auto why = remove_marked_folder(data_dir)) {
            cleared.kept.push_back({data_dir, stage, *why});
            continue;
          }
        }
        if (kind(data_dir) != 0 || ::rename(held.c_str(), data_dir.c_str()) != 0) continue;
      } else {
        // Stopped once the page had its name (or with no page to make): the new set is whole.
        if (data_of_this_run) ::unlink((data_dir / std::string(kRunMark)).c_str());
        fs::remove_all(held, ec);
        if (ec) {
          ec.clear();
          continue;
        }
      }
      fs::remove_all(stage, ec);
      continue;
    }
    if (page && !data && kind(data_dir) != 0) {
      // A staged page without its data folder: the data folder had taken its name and the page not
      // yet. That folder goes with the page when it is provably this run's (its mark), no page
      // names it, and it holds only what the program writes there; else both stay.
      if (!data_of_this_run || !own_data(data_dir) || named_by_a_page(out, data_dir.filename().string())) continue;
      if (auto why = remove_marked_folder(data_dir)) {
        // Half removed, it is still a page-less data folder: the staging folder stays, the mark by
        // which a later run knows it for one to clear.
        cleared.kept.push_back({data_dir, stage, *why});
        continue;
      }
      cleared.removed.push_back(data_dir);
    } else if (!page && data_of_this_run) {
      // Stopped once its page had its name (or with no page to make): the data folder is whole,
      // only the mark it still holds goes.
      ::unlink((data_dir / std::string(kRunMark)).c_str());
    }
    fs::remove_all(stage, ec);
  }
  if (!stages.empty()) base::sync_folder(out);
  return cleared;
}

std::vector<fs::path> output_files(const fs::path& out) {
  std::vector<fs::path> files;
  fs::path data_dir;
  {
    std::shared_lock clock(config::CONFIG().lock);
    const config::Config& c = config::CONFIG().value;
    data_dir = out / c.data_dir_name;
    if (c.make_report) files.push_back(out / c.output_fn_name);
    if (c.data_dump_file) files.push_back(data_dir / kDataJson);
  }
  for (const char* name : {kCitations, kSources, kSoftwareVersions}) files.push_back(data_dir / name);
  std::shared_lock rlock(REPORT().lock);
  for (const auto& n : REPORT().value.raw_data_names) files.push_back(data_dir / (n.unique + ".txt"));
  return files;
}

std::optional<std::string> write_sidecar_files(const fs::path& data_dir, const fs::path& shown) {
  const fs::path& named = shown.empty() ? data_dir : shown;
  std::shared_lock rlock(REPORT().lock);
  const Report& r = REPORT().value;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return "Failed to create reportfold_data dir: " + ec.message();
  // The aggregator is this system's own program and has no publication: only the modules whose
  // tools have one are cited.
  std::string citations;
  for (const auto& [label, dois] : citations_by_label(r))
    for (const auto& d : dois) {
      std::size_t n = characters(d);
      citations += d + std::string(n < 50 ? 50 - n : 0, ' ') + " # " + label + "\n";
    }
  citations += "\n";
  if (auto f = put(data_dir / kCitations, citations)) return "Failed to write citations: " + *f;
  log(LogLevel::Info, kTarget, "Wrote citations: " + (named / kCitations).string());
  std::string sources = "Module\tSection\tSample Name\tSource\n";
  for (auto m = r.data_sources.begin(); m != r.data_sources.end(); ++m)
    for (auto s = m->begin(); s != m->end(); ++s)
      for (auto n = s->begin(); n != s->end(); ++n)
        sources += m.key() + "\t" + s.key() + "\t" + n.key() + "\t" + n->get<std::string>() + "\n";
  if (auto f = put(data_dir / kSources, sources)) return "Failed to write sources: " + *f;
  log(LogLevel::Info, kTarget, "Wrote sources: " + (named / kSources).string());
  const Json groups = software_versions_by_group(r);
  if (groups.empty()) return std::nullopt;
  std::vector<std::string> order;
  for (const auto& [key, meta] : r.module_meta)
    if (r.software_versions.count(key) && std::find(order.begin(), order.end(), meta.name) == order.end())
      order.push_back(meta.name);
  for (auto g = groups.begin(); g != groups.end(); ++g)
    if (std::find(order.begin(), order.end(), g.key()) == order.end()) order.push_back(g.key());
  Json table = Json::object();
  for (const auto& g : order) {
    if (!groups.contains(g)) continue;
    Json row = Json::object();
    for (auto p = groups[g].begin(); p != groups[g].end(); ++p) {
      std::string joined;
      for (const auto& v : *p) joined += (joined.empty() ? "" : ", ") + v.get<std::string>();
      row[p.key()] = joined;
    }
    table[g] = row;
  }
  if (auto text = data_file_tsv(table)) {
    if (auto f = put(data_dir / kSoftwareVersions, *text)) return "Failed to write software versions: " + *f;
    log(LogLevel::Info, kTarget, "Wrote software versions: " + (named / kSoftwareVersions).string());
  }
  return std::nullopt;
}

Json merged_raw_data(const std::vector<Json>& tables) {
  Json merged = Json::object();
  for (const auto& t : tables)
    for (auto it = t.begin(); it != t.end(); ++it) merged[it.key()] = *it;
  return merged;
}

const std::vector<Json>* saved_tables(const Report& r, const RawDataName& n) {
  auto m = r.saved_raw_data.find(n.module);
  if (m == r.saved_raw_data.end()) return nullptr;
  auto s = m->second.find(n.section);
  if (s == m->second.end()) return nullptr;
  auto f = s->second.find(n.fn);
  return f == s->second.end() ? nullptr : &f->second;
}

std::optional<std::string> write_raw_data_files(const fs::path& data_dir, const fs::path& shown) {
  const fs::path& named = shown.empty() ? data_dir : shown;
  std::shared_lock rlock(REPORT().lock);
  const Report& r = REPORT().value;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) return "Failed to create reportfold_data dir: " + ec.message();
  for (const auto& n : r.raw_data_names) {
    const auto* tables = saved_tables(r, n);
    if (tables == nullptr) continue;
    auto text = data_file_tsv(merged_raw_data(*tables));
    if (!text) {
      log(LogLevel::Warn, kTarget,
          n.unique + " could not be saved as tsv; the YAML fallback of Reportfold 1.19 is not ported");
      continue;
    }
    const fs::path path = named / (n.unique + ".txt");
    if (auto f = put(data_dir / (n.unique + ".txt"), *text)) return "Failed to write " + path.string() + ": " + *f;
    log(LogLevel::Info, kTarget, "Wrote raw data: " + path.string());
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::report
