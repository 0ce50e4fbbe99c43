#include "reportfold/report/writer.hpp"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>

#include "orvan/base/atomic_file.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/report/py.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::report {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = "reportfold_report";
constexpr std::string_view kOwnDoi = "10.1093/bioinformatics/btw354";

std::string escape_html(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Written through a temporary file and renamed, so a failed run never leaves half a file.
std::optional<std::string> put(const fs::path& path, const std::string& body) {
  try {
    base::write_file_atomic(path, body);
  } catch (const std::exception& e) {
    return "Failed to write " + debug_text(path.string()) + ": " + e.what();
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

void prepare_general_stats() {
  std::unique_lock lock(REPORT().lock);
  REPORT().value.general_stats_html.clear();
}

std::variant<std::string, std::string> render_report() {
  std::shared_lock rlock(REPORT().lock);
  std::shared_lock clock(config::CONFIG().lock);
  const Report& r = REPORT().value;
  const config::Config& c = config::CONFIG().value;
  std::string title = c.title.value_or("Reportfold Report");
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
                     escape_html(title) + "</title>\n</head>\n<body>\n<h1>" + escape_html(title) + "</h1>\n";
  if (r.modules_output.empty()) page += "<p class=\"no-modules\">No analysis results were recognised.</p>\n";
  for (const auto& [key, meta] : r.module_meta) {
    page += "<div class=\"rfz-module\" id=\"" + meta.anchor + "\">\n<h2>" + meta.name + "</h2>\n" + meta.intro + "\n";
    for (const auto& s : r.sections)
      if (s.module == key) page += "<div class=\"rfz-section\" id=\"" + s.anchor + "\">" + s.content + "</div>\n";
    page += "</div>\n";
  }
  page += "</body>\n</html>\n";
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(page));
}

std::variant<std::string, std::string> build_data_json() {
  std::shared_lock rlock(REPORT().lock);
  Json cfg;
  {
    std::shared_lock clock(config::CONFIG().lock);
    cfg = config::CONFIG().value.serialize();
  }
  const Report& r = REPORT().value;
  auto member = [&](const char* key) { return cfg.is_object() && cfg.contains(key) ? cfg[key] : Json(nullptr); };
  Json doc = Json::object();
  doc["report_data_sources"] = r.data_sources;
  doc["report_general_stats_data"] = Json::array();
  doc["report_general_stats_headers"] = Json::array();
  doc["report_reportfold_command"] = member("reportfold_command");
  doc["report_plot_data"] = Json::object();
  doc["report_saved_raw_data"] = Json::object();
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

std::optional<std::string> write_report(const fs::path& out, const std::string& html, const std::string& json) {
  fs::path data_dir;
  {
    std::shared_lock clock(config::CONFIG().lock);
    const config::Config& c = config::CONFIG().value;
    data_dir = out / c.data_dir_name;
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    if (ec) return "Failed to create data dir " + debug_text(data_dir.string()) + ": " + ec.message();
    if (c.make_report) {
      if (auto f = put(out / c.output_fn_name, html)) return f;
      log(LogLevel::Info, kTarget, "Report written to: " + (out / c.output_fn_name).string());
    }
    if (c.data_dump_file) {
      if (auto f = put(data_dir / "reportfold_data.json", json)) return f;
      log(LogLevel::Info, kTarget, "Data JSON written to: " + (data_dir / "reportfold_data.json").string());
    }
  }
  std::shared_lock rlock(REPORT().lock);
  const Report& r = REPORT().value;
  std::vector<std::pair<std::string, std::vector<std::string>>> cites{{"Reportfold", {std::string(kOwnDoi)}}};
  for (const auto& [key, meta] : r.module_meta) {
    if (meta.doi.empty()) continue;
    auto it = std::find_if(cites.begin(), cites.end(), [&](const auto& e) { return e.first == meta.anchor; });
    if (it == cites.end()) {
      cites.emplace_back(meta.anchor, meta.doi);
    } else {
      it->second = meta.doi;
    }
  }
  std::string citations;
  for (const auto& [label, dois] : cites)
    for (const auto& d : dois) {
      std::size_t n = characters(d);
      citations += d + std::string(n < 50 ? 50 - n : 0, ' ') + " # " + label + "\n";
    }
  citations += "\n";
  if (auto f = put(data_dir / "reportfold_citations.txt", citations)) return f;
  std::string sources = "Module\tSection\tSample Name\tSource\n";
  for (auto m = r.data_sources.begin(); m != r.data_sources.end(); ++m)
    for (auto s = m->begin(); s != m->end(); ++s)
      for (auto n = s->begin(); n != s->end(); ++n)
        sources += m.key() + "\t" + s.key() + "\t" + n.key() + "\t" + n->get<std::string>() + "\n";
  return put(data_dir / "reportfold_sources.txt", sources);
}

}  // namespace orvan::reportfold::report
