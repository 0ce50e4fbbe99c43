/*
 * Turns the collected report into one HTML page. render_report copies the configuration,
 * build_contexts gathers modules, sections, plots, versions and citations into JSON, and render
 * hands that JSON to the "base.html" template. The template engine calls back into the functions
 * here for file inclusion, filters and string methods. Templates and assets are looked up among
 * the embedded files, and a null directory lets include_file fall back to disk. Locks are taken in
 * render_report alone, so the functions below it rely on the caller for that.
 */
#include "reportfold/report/render.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/html.hpp"
#include "orvan/base/utf8.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/report/assets.hpp"
#include "reportfold/report/lzstring.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/py.hpp"
#include "reportfold/report/table.hpp"
#include "reportfold/report/template.hpp"
#include "reportfold/report/writer.hpp"

namespace orvan::reportfold::report {

namespace assets_1_19 {

// Paths must match exactly; an unknown one gives no value, which callers turn into an error or a
// fallback.
std::optional<std::string_view> get(std::string_view path) {
  for (const auto& f : FILES())
    if (f.path == path) return f.bytes;
  return std::nullopt;
}

}  // namespace assets_1_19

namespace render_1_19 {
namespace {

using tmpl::Args;
using tmpl::Result;
using tmpl::Value;

constexpr std::string_view kTemplateRoot = "templates/default";

// Wraps a defined value that is not marked safe, so the "e" filter still escapes it.
Value plain(Json j) { return Value{std::move(j), false, false}; }

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // This is the exact final size: 4 bytes give (4 + 2) / 3 * 4 = 8 digits.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts to unsigned char, bytes from 0x80 up could be sign-extended and spoil the
    // neighbouring bits.
    std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes are left over. A single "M" (77) gives the digits 19 and 16, written as "TQ"
  // and two padding signs.
  if (i < bytes.size()) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string text_form(const Value& v) {
  if (v.undefined) return "";
  return v.json.is_string() ? v.json.get<std::string>() : py::py_str(v.json);
}

// Numbers written NaN, Infinity or -Infinity outside string values become null.
std::string standard_json(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      // An escaped character is copied together with its backslash, so an escaped quote does not
      // end the string.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      out += c;
      continue;
    }
    auto at = [&](std::string_view word) { return text.compare(i, word.size(), word) == 0; };
    if (at("NaN")) {
      out += "null";
      // The loop's own step adds one more, so 2 skips the three letters; the branches below count
      // the same way.
      i += 2;
    } else if (at("-Infinity")) {
      out += "null";
      i += 8;
    } else if (at("Infinity")) {
      out += "null";
      i += 7;
    } else {
      out += c;
    }
  }
  return out;
}

// A section whose plot is a table described as JSON text gets the table's HTML; the ids come
// from a copy of the registry, as the report is only read here.
std::string section_plot_html(const std::string& plot, const Json& config, std::vector<std::string>& ids) {
  // Text that does not start with a brace is taken to be finished HTML and passed through.
  if (plot.empty() || plot.front() != '{') return plot;
  // Bar and line plots given as JSON text are drawn by the page script from the plot data.
  if (auto value = plot_of_text(plot)) return plot_html_1_19::container_html(*value);
  // The third argument turns off exceptions: broken JSON gives a discarded value, which the next
  // line catches and shows unchanged.
  Json v = Json::parse(plot, nullptr, false);
  if (v.is_discarded() || !v.is_object() || !v.contains("plot_type") || !v["plot_type"].is_string()) return plot;
  if (types::plot_type_from_str(v["plot_type"].get<std::string>()) != types::PlotType::Table) return plot;
  table_1_19::TableSection section;
  if (v.contains("data") && v["data"].is_object()) section.rows = v["data"];
  // Headers given with the rows fix the columns; otherwise each key of the rows is one.
  const bool given = v.contains("headers") && v["headers"].is_object();
  if (given) section.headers = v["headers"];
  // Without given headers the loop collects the keys of all rows, so a column found only in a
  // later row still appears. With given headers it does not run.
  for (auto r = section.rows.begin(); r != section.rows.end() && !given; ++r)
    if (r->is_object())
      for (auto c = r->begin(); c != r->end(); ++c)
        if (!section.headers.contains(c.key())) section.headers[c.key()] = Json::object();
  Json table_config = Json::object();
  if (v.contains("config") && v["config"].is_object()) {
    const Json& cfg = v["config"];
    if (cfg.contains("id")) table_config["id"] = cfg["id"];
    // The table code reads the title under another key than the JSON text uses.
    if (cfg.contains("title")) table_config["table_title"] = cfg["title"];
  }
  return table_1_19::plot({std::move(section)}, std::move(table_config), config, ids).html;
}

}  // namespace

// A returned string is an error message and a Value is the included text. The directory has three
// cases: left out means the template root, null means the path as it stands, and anything else is
// put in front of the path. The keyword fdir wins over the second positional argument.
Result include_file(const Args& args) {
  if (args.positional.empty()) return std::string("include_file() takes a path");
  const std::string path = text_form(args.positional[0]);
  std::optional<Value> dir;
  if (args.positional.size() > 1) dir = args.positional[1];
  bool b64 = false;
  for (const auto& [k, v] : args.keywords) {
    if (k == "fdir") {
      dir = v;
    } else if (k == "b64") {
      // Only a real true switches to Base64; a number such as 1 does not.
      b64 = !v.undefined && v.json == Json(true);
    } else {
      return "include_file() got an unexpected keyword argument '" + k + "'";
    }
  }
  std::string lookup;
  if (!dir) {
    lookup = std::string(kTemplateRoot) + "/" + path;
  } else if (!dir->undefined && dir->json.is_null()) {
    lookup = path;
  } else {
    lookup = text_form(*dir) + "/" + path;
  }
  auto bytes = assets_1_19::get(lookup);
  // Embedded files are looked up first, even for a null directory, so an embedded path hides a
  // file of the same path on disk.
  if (bytes) return plain(b64 ? base64(*bytes) : base::utf8::decode_lossy(*bytes));
  // Not one of the page's own files: the user's style sheets and logo are read from their paths.
  const bool user_path = dir && !dir->undefined && dir->json.is_null();
  // Without a null directory the disk is not tried, and a missing embedded file is an error.
  if (!user_path) return "Could not include file '" + lookup + "': not embedded";
  std::string body;
  try {
    body = base::read_file(path);
  } catch (const std::exception& e) {
    return "Could not include file '" + path + "': " + e.what();
  }
  return plain(b64 ? base64(body) : base::utf8::decode_lossy(body));
}

Result tojson(const Value& value, const Args&) {
  std::string text;
  try {
    py::dump_compact(value.undefined ? Json(nullptr) : value.json, text, true);
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      case '\'':
        out += "\\u0027";
        break;
      default:
        out += c;
    }
  }
  // Marked safe, so that a following "e" filter does not escape the quotes of the JSON.
  return Value{Json(std::move(out)), false, true};
}

// Texts that come from input (titles, sample names, versions, paths) are written as text, never
// as markup: a log could otherwise put a script into the page.
Result escape_filter(const Value& value, const Args&) {
  // Text already marked safe is returned as it is, which keeps it from being escaped twice.
  if (value.safe) return value;
  return Value{Json(base::html_escape(text_form(value))), false, true};
}

// Undefined values count as empty, arrays and objects give their number of entries, and numbers,
// booleans and null are an error.
Result length_filter(const Value& value, const Args&) {
  if (value.undefined) return plain(Json(0u));
  const Json& j = value.json;
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    std::uint64_t n = 0;
    // Continuation bytes in UTF-8 have the form 10xxxxxx. Skipping them counts code points: the
    // two bytes of "é" count as one.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return plain(Json(n));
  }
  if (j.is_array() || j.is_object()) return plain(Json(static_cast<std::uint64_t>(j.size())));
  return std::string("cannot calculate length of value of type ") + j.type_name();
}

// Works in three passes: tags are dropped, entities are decoded, then whitespace is collapsed.
// Decoding comes after dropping, so an escaped "&lt;b&gt;" survives as visible text. The result is
// not marked safe, since it may hold such characters again.
Result striptags_filter(const Value& value, const Args&) {
  if (value.undefined) return plain(Json(""));
  const std::string text = text_form(value);
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') {
      std::size_t close = text.find('>', i);
      if (close == std::string::npos) continue;  // a lone "<" goes, the rest stays
      i = close;
      continue;
    }
    if (text[i] == '>') continue;
    kept += text[i];
  }
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"&amp;", "&"},
                          {"&lt;", "<"},
                          {"&gt;", ">"},
                          {"&quot;", "\""},
                          {"&#34;", "\""},
                          {"&#39;", "'"}}) {
    std::string next;
    std::size_t at = 0;
    for (std::size_t hit; (hit = kept.find(from, at)) != std::string::npos; at = hit + from.size())
      next.append(kept, at, hit - at).append(to);
    next.append(kept, at, std::string::npos);
    kept = std::move(next);
  }
  std::string out;
  // Runs of whitespace become one space, and blanks at both ends disappear.
  for (auto piece : base::utf8::split_whitespace(kept)) out += (out.empty() ? "" : " ") + std::string(piece);
  return plain(Json(std::move(out)));
}

// The engine calls this for methods it does not know itself. It supplies the Python string methods
// listed below, each of which returns a new value; any other name is reported as an error.
Result unknown_method(const Value& self, const std::string& method, const Args& args) {
  if (method == "append" && self.json.is_array()) return plain(Json(nullptr));
  if (self.json.is_string()) {
    std::string s = self.json.get<std::string>();
    auto arg = [&](std::size_t i) {
      // A missing argument reads as an empty string instead of failing.
      return i < args.positional.size() ? text_form(args.positional[i]) : std::string();
    };
    if (method == "lower" || method == "upper") {
      // Upper and lower case ASCII letters differ only in bit 0x20. Other bytes are left alone, so
      // UTF-8 sequences stay whole.
      for (char& c : s)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
          c = method == "lower" ? static_cast<char>(c | 0x20) : static_cast<char>(c & ~0x20);
      return plain(Json(s));
    }
    if (method == "strip") return plain(Json(std::string(base::utf8::trim(s))));
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    if (method == "startswith") return plain(Json(s.rfind(arg(0), 0) == 0));
    if (method == "endswith") {
      const std::string t = arg(0);
      return plain(Json(s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0));
    }
    if (method == "replace") {
      const std::string from = arg(0), to = arg(1);
      // An empty pattern would match at the same place forever, as at would never move on.
      if (from.empty()) return plain(Json(s));
      std::string out;
      std::size_t at = 0;
      for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size())
        out.append(s, at, hit - at).append(to);
      return plain(Json(out.append(s, at, std::string::npos)));
    }
  }
  return "unknown method: " + method;
}

// Expects groups that map program names to lists of version strings, and builds one table body per
// group. Groups and programs are sorted by name.
std::string make_versions_html(const Json& grouped, const std::string& table_id, const std::string& group_header) {
  std::vector<std::string> groups;
  for (auto it = grouped.begin(); it != grouped.end(); ++it) groups.push_back(it.key());
  std::sort(groups.begin(), groups.end());
  std::vector<std::pair<std::string, std::vector<std::string>>> order;
  bool group_column = false;
  for (const auto& g : groups) {
    std::vector<std::string> programs;
    for (auto p = grouped[g].begin(); p != grouped[g].end(); ++p) programs.push_back(p.key());
    std::sort(programs.begin(), programs.end());
    // The group column appears only if some program is named differently from its group; otherwise
    // it would just repeat the program names.
    for (const auto& p : programs) group_column |= p != g;
    order.emplace_back(g, std::move(programs));
  }
  std::string head = group_column ? "<th>" + group_header + "</th>" : "";
  head += "<th>Software</th><th>Version</th>";
  std::vector<std::string> items;
  items.push_back(
      "<button type=\"button\" class=\"rfz_table_copy_btn btn btn-default btn-sm\" data-clipboard-target=\"#" +
      table_id + "\">\n    <span class=\"glyphicon glyphicon-copy\"></span> Copy table\n</button>\n" +
      "<table class=\"table rfz_versions_table\" id=\"" + table_id + "\">\n    <thead>\n        <tr>" + head +
      "</tr>\n    </thead>\n");
  for (const auto& [g, programs] : order) {
    items.push_back("<tbody>");
    bool first = true;
    for (const auto& p : programs) {
      std::string versions;
      for (const auto& v : grouped[g][p])
        versions += (versions.empty() ? "" : ", ") + base::html_escape(v.get<std::string>());
      // Only the first row of a group shows its name, and the others get an empty cell to keep the
      // columns aligned.
      std::string cells = group_column ? (first ? "<td>" + base::html_escape(g) + "</td>" : "<td></td>") : "";
      cells += "<td>" + base::html_escape(p) + "</td>\n<td><samp>" + versions + "</samp></td>";
      items.push_back("<tr>" + cells + "</tr>");
      first = false;
    }
    items.push_back("</tbody>");
  }
  items.push_back("</table>");
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "\n" : "") + items[i];
  return out;
}

namespace {

// Every id of the page once. Module headings keep their anchors (the module links), plot boxes
// their plot ids (the scripts draw into them) and tables theirs; a section whose anchor one of
// those or an earlier section already holds takes the first free "-1", "-2", ... in its
// heading, box and help ids, and its navigation link follows it, as both read the anchor here.
void headings_apart(Json& modules, const Json& plot_data, const std::vector<std::string>& issued) {
  // Starts with the table ids issued so far, including those of tables drawn from section plots.
  std::set<std::string> taken(issued.begin(), issued.end());
  // The templates' own fixed ids ("general_stats", the toolbox's, ...).
  const std::string root = std::string(kTemplateRoot) + "/";
  for (const auto& file : assets_1_19::FILES()) {
    if (file.path.substr(0, root.size()) != root || !file.path.ends_with(".html")) continue;
    const std::string_view text = file.bytes;
    // The search text is five characters long, so the id itself begins at at + 5.
    for (std::size_t at = text.find(" id=\""); at != std::string_view::npos; at = text.find(" id=\"", at + 1)) {
      const std::size_t end = text.find('"', at + 5);
      const std::string_view id = text.substr(at + 5, end == std::string_view::npos ? 0 : end - at - 5);
      // An id holding a brace is a template expression whose value is not known here, so only
      // literal ids are reserved.
      if (!id.empty() && id.find('{') == std::string_view::npos) taken.emplace(id);
    }
  }
  // Module anchors and plot ids are all reserved before any section is looked at. A section
  // therefore gives way to them even if they belong to a later module.
  for (const Json& m : modules) taken.insert(m.value("anchor", std::string()));
  for (auto it = plot_data.begin(); it != plot_data.end(); ++it) taken.insert(it.key());
  for (Json& m : modules) {
    if (!m.contains("sections") || !m["sections"].is_array()) continue;
    for (Json& s : m["sections"]) {
      if (!s.contains("anchor") || !s["anchor"].is_string()) continue;
      const std::string anchor = s["anchor"].get<std::string>();
      if (anchor.empty()) continue;
      // A section writes a heading or help id only if it has a name or help text, so only the ids
      // it will use are tested and reserved.
      const bool heading = s.contains("name") && s["name"].is_string() && !s["name"].get<std::string>().empty();
      const bool help =
          s.contains("helptext") && s["helptext"].is_string() && !s["helptext"].get<std::string>().empty();
      const auto free = [&](const std::string& a) {
        return !(heading && taken.count(a)) && !taken.count("rfz-section-" + a) && !(help && taken.count(a + "-help"));
      };
      std::string chosen = anchor;
      // If an earlier named section holds "qc", the next one tries "qc-1", then "qc-2". The taken
      // set is finite, so a free suffix is found.
      for (std::size_t k = 1; !free(chosen); ++k) chosen = anchor + "-" + std::to_string(k);
      if (heading) taken.insert(chosen);
      taken.insert("rfz-section-" + chosen);
      if (help) taken.insert(chosen + "-help");
      if (chosen != anchor) s["anchor"] = chosen;
    }
  }
}

}  // namespace

// Returns the report context and the configuration, which is taken by value so that it can be
// completed here. Nothing is written back to r. The caller must keep the report from changing
// meanwhile.
std::pair<Json, Json> build_contexts(const Report& r, Json config) {
  // Each table drawn by section_plot_html may add its id to this copy, and headings_apart later
  // needs the full list.
  std::vector<std::string> ids = r.html_ids;
  Json modules = Json::array();
  for (const auto& key : r.modules_output) {
    const ModuleMeta* meta = r.find_module_meta(key);
    // A module without metadata is left out, as is one that ends up with no sections further down.
    if (meta == nullptr) continue;
    Json sections = Json::array();
    for (const auto& s : r.sections) {
      if (s.module != key) continue;
      Json js = types::section_json(s);
      js["plot"] = section_plot_html(s.plot, config, ids);
      sections.push_back(std::move(js));
    }
    if (sections.empty()) continue;
    Json versions = Json::object();
    if (auto v = r.software_versions.find(key); v != r.software_versions.end() && !v->second.empty()) {
      Json list = Json::array();
      // Samples often share a version. Each one is listed once, in the order first met.
      for (const auto& [sample, version] : v->second)
        if (std::find(list.begin(), list.end(), Json(version)) == list.end()) list.push_back(version);
      versions[meta->name] = std::move(list);
    }
    Json entry = Json::object();
    entry["anchor"] = meta->anchor;
    entry["name"] = meta->name;
    entry["intro"] = meta->intro;
    entry["comment"] = meta->comment;
    entry["versions"] = std::move(versions);
    const std::string folder = "modules/" + meta->anchor + "/";
    for (const char* kind : {"css", "js"}) {
      const std::string kind_prefix = std::string("assets/") + kind + "/";
      Json found = Json::object();
      for (const auto& f : assets_1_19::FILES()) {
        if (f.path.substr(0, folder.size()) != folder) continue;
        std::string rest(f.path.substr(folder.size()));
        // The key is the path within the module folder and the value the full embedded path. For a
        // module "x", "assets/css/a.css" maps to "modules/x/assets/css/a.css".
        if (rest.rfind(kind_prefix, 0) == 0) found[rest] = std::string(f.path);
      }
      if (!found.empty()) entry[kind] = std::move(found);
    }
    entry["sections"] = std::move(sections);
    modules.push_back(std::move(entry));
  }
  // Software versions are added as a last module in the same shape as the others, so the templates
  // need no special case.
  const Json grouped = software_versions_by_group(r);
  if (!grouped.empty()) {
    std::string header = "Program";
    if (config.is_object() && config.contains("versions_table_group_header") &&
        config["versions_table_group_header"].is_string())
      header = config["versions_table_group_header"].get<std::string>();
    Json section = Json::object();
    // With a null name the section has no heading, and headings_apart does not reserve a heading
    // id for it.
    section["name"] = nullptr;
    section["anchor"] = "reportfold_software_versions";
    section["description"] = "";
    section["comment"] = "";
    section["helptext"] = "";
    section["plot"] = "";
    // The table is passed as ready HTML, so make_versions_html has already escaped the group,
    // program and version texts.
    section["content"] = make_versions_html(grouped, "rfz_versions_table", header);
    section["print_section"] = true;
    Json entry = Json::object();
    entry["anchor"] = "reportfold_software_versions";
    entry["name"] = "Software Versions";
    entry["intro"] = "<p>Software Versions lists versions of software tools extracted from file contents.</p>";
    entry["comment"] = "";
    entry["versions"] = Json::object();
    entry["sections"] = Json::array({std::move(section)});
    modules.push_back(std::move(entry));
  }
  Json gs = Json::array();
  for (const auto& block : r.general_stats) gs.push_back(general_stats_json(block));
  std::string plots;
  const Json plot_data = page_plot_data(r);
  // Must run after all modules and their tables exist, so that ids is complete, and before modules
  // is moved into the report.
  headings_apart(modules, plot_data, ids);
  py::dump_compact(plot_data, plots, false);
  Json report = Json::object();
  report["modules_output"] = std::move(modules);
  report["general_stats_html"] = r.general_stats_html;
  report["general_stats_data"] = std::move(gs);
  // The browser's JSON parser rejects NaN and Infinity, so they become null before the text is
  // compressed.
  report["plot_compressed_json"] = lzstring::compress_to_base64(standard_json(plots));
  // The saved plots (an id used twice counts twice) and the plots sections give as JSON text.
  report["num_hc_plots"] =
      static_cast<std::uint64_t>(r.plot_data.size() + (plot_data.size() - plot_data_by_id(r).size()));
  report["num_mpl_plots"] = 0u;
  // The samples of the report: the distinct rows over all General Statistics blocks (a sample that
  // several modules report is one). The many-samples warnings count these, not the blocks.
  std::set<std::string> samples;
  // A set is used because the same sample can have a row in several blocks.
  for (const auto& block : r.general_stats)
    if (block.rows.is_object())
      for (auto row = block.rows.begin(); row != block.rows.end(); ++row) samples.insert(row.key());
  report["num_samples"] = static_cast<std::uint64_t>(samples.size());
  // The toolbox lists the citations as the data folder's citations file does.
  Json cites = Json::array();
  // One entry for each pair of label and DOI, so a module with two DOIs appears twice.
  for (const auto& [label, dois] : citations_by_label(r))
    for (const auto& d : dois) cites.push_back(Json{{"doi", d}, {"label", label}});
  report["citations"] = std::move(cites);
  // Gives the templates an object to look comments up in. A null configuration is left as it is.
  if (config.is_object() && !config.contains("section_comments")) config["section_comments"] = Json::object();
  return {std::move(report), std::move(config)};
}

// Alternative 0 holds the page and alternative 1 an error message. Both have the same type, so
// callers must go by the index.
std::variant<std::string, std::string> render(const Json& report, const Json& config) {
  tmpl::Environment env;
  env.loader = [](const std::string& name) -> std::optional<std::string> {
    // Template names are relative to the template root, and an unknown name gives no value.
    auto bytes = assets_1_19::get(std::string(kTemplateRoot) + "/" + name);
    if (!bytes) return std::nullopt;
    std::string text = base::utf8::decode_lossy(*bytes);
    if (name == "general_stats.html") {
      // This template writes its condition with a trailing colon, which is removed before the
      // engine parses it. The replacement does not contain the searched text, so the loop ends.
      const std::string from = "{% if not config.skip_generalstats: %}", to = "{% if not config.skip_generalstats %}";
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
  };
  // Automatic escaping is off, so text from input is escaped only where a template applies "e" or
  // where the HTML was escaped when it was built.
  env.auto_escape = [](const std::string&) { return false; };
  env.unknown_method = unknown_method;
  env.globals["include_file"] = include_file;
  env.filters["tojson"] = tojson;
  env.filters["e"] = escape_filter;
  env.filters["length"] = length_filter;
  // Both names lead to the same function, as in Jinja.
  env.filters["count"] = length_filter;
  env.filters["striptags"] = striptags_filter;
  Json context = Json::object();
  context["report"] = report;
  context["config"] = config;
  auto out = env.render("base.html", context);
  // Only a finished page gets the closing newline; an error message is left unchanged.
  if (out.index() == 0) std::get<0>(out) += "\n";
  return out;
}

}  // namespace render_1_19

std::variant<std::string, std::string> render_report() {
  // The shared lock is held to the end, because build_contexts reads the report in place. It is
  // taken before the configuration lock, and code that needs both must keep this order to avoid a
  // deadlock.
  std::shared_lock rlock(REPORT().lock);
  std::string name;
  {
    // The configuration is locked only for this copy, and again for serializing below, so
    // rendering does not hold up writers to it.
    std::shared_lock clock(config::CONFIG().lock);
    name = config::CONFIG().value.template_;
  }
  if (name != "default")
    return std::variant<std::string, std::string>(
        std::in_place_index<1>, "Template '" + name + "' is not available: the port embeds only 'default'");
  Json cfg;
  {
    std::shared_lock clock(config::CONFIG().lock);
    // If the configuration cannot be serialized, rendering goes on with null, which build_contexts
    // allows for by checking for an object first.
    try {
      cfg = config::CONFIG().value.serialize();
    } catch (const std::exception&) {
      cfg = nullptr;
    }
  }
  auto [report, config] = render_1_19::build_contexts(REPORT().value, std::move(cfg));
  return render_1_19::render(report, config);
}

}  // namespace orvan::reportfold::report
