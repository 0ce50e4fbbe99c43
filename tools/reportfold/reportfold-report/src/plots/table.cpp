/*
 * Merges sections of sample rows and column headers into one HTML table, with a coloured bar
 * behind numeric cells, and returns it with the raw values and the sections. The table builder
 * first completes each header in place, then sorts the columns by placement, collects the sample
 * names, and writes the raw rows and the HTML from those same headers. Ids for the table and its
 * columns are made unique through a registry that the caller passes in and that grows with each
 * new id. Bars get their width from the column's min and max, and their colour from a named scale
 * over that same range.
 */
#include "reportfold/report/table.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <set>

#include "orvan/base/html.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/report/py.hpp"

namespace orvan::reportfold::report {
namespace {

// Compares plain ASCII ranges, so the result does not depend on the locale and bytes of multi-byte
// characters do not count as letters.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool id_char(char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

std::string trim_blanks(std::string_view s) {
  const char* ws = " \t\n\r\f\v";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return "";
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::optional<double> number(const Json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

// Text is taken as it is, without the quotes a JSON dump would add; other values go through
// py_str.
std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : py::py_str(v); }

// One table column. It refers to its section by index and to its header by pointer into that
// section, so the sections must stay in place until the HTML is finished.
struct Column {
  std::size_t section;
  std::string key;
  Json* header;
  double placement;
  std::size_t order;
};

// Hex colour "#rrggbb" of a channel triple.
std::string hex(double r, double g, double b) {
  static const char* digits = "0123456789abcdef";
  std::string out = "#";
  for (double c : {r, g, b}) {
    // Clamping before rounding keeps the value within 0 to 255 and both digit indexes within 0 to
    // 15. For example, 171 splits into 10 and 11 and gives "ab".
    int v = static_cast<int>(std::lround(std::clamp(c, 0.0, 255.0)));
    out += digits[v / 16];
    out += digits[v % 16];
  }
  return out;
}

}  // namespace

namespace colour_1_19 {

// Covers the indexes from first up to but not including last: start 0, step 0.5, first 1, last 4
// gives 0.5, 1 and 1.5. Each value is computed from start, so rounding errors do not add up. The
// result is empty if last is not above first.
std::vector<double> linspace(double start, double step, std::int64_t first, std::int64_t last) {
  std::vector<double> out;
  for (std::int64_t i = first; i < last; ++i) out.push_back(start + static_cast<double>(i) * step);
  return out;
}

std::string parse_colour(std::string_view colour) {
  std::string t = trim_blanks(colour);
  // Doubles the digits of the short form, so "#abc" becomes "#aabbcc". Anything else, colour names
  // included, is returned trimmed but unchecked.
  if (t.size() == 4 && t[0] == '#') return std::string("#") + t[1] + t[1] + t[2] + t[2] + t[3] + t[3];
  return t;
}

// Finds the position of value between min and max and blends the two nearest steps of the named
// scale. An unknown name gives no colour. A "-rev" suffix turns the scale round.
std::optional<std::string> scale_colour(std::string_view scale, double value, double min, double max) {
  // Colour-scale steps from the usual cartographic schemes.
  struct Scale {
    std::string_view name;
    std::array<std::string_view, 11> steps;
    // The number of steps in use. Nine-step scales leave the last two array entries empty, and
    // these cannot be read as colours, so n must match the list and be at least 2.
    std::size_t n;
  };
  static const std::array<Scale, 14> kScales{{
      {"RdYlGn",
       {"#a50026", "#d73027", "#f46d43", "#fdae61", "#fee08b", "#ffffbf", "#d9ef8b", "#a6d96a", "#66bd63", "#1a9850",
        "#006837"},
       11},
      {"RdYlBu",
       {"#a50026", "#d73027", "#f46d43", "#fdae61", "#fee090", "#ffffbf", "#e0f3f8", "#abd9e9", "#74add1", "#4575b4",
        "#313695"},
       11},
      {"Blues", {"#f7fbff", "#deebf7", "#c6dbef", "#9ecae1", "#6baed6", "#4292c6", "#2171b5", "#08519c", "#08306b"}, 9},
      {"Greens",
       {"#f7fcf5", "#e5f5e0", "#c7e9c0", "#a1d99b", "#74c476", "#41ab5d", "#238b45", "#006d2c", "#00441b"},
       9},
      {"Greys", {"#ffffff", "#f0f0f0", "#d9d9d9", "#bdbdbd", "#969696", "#737373", "#525252", "#252525", "#000000"}, 9},
      {"GnBu", {"#f7fcf0", "#e0f3db", "#ccebc5", "#a8ddb5", "#7bccc4", "#4eb3d3", "#2b8cbe", "#0868ac", "#084081"}, 9},
      {"BuGn", {"#f7fcfd", "#e5f5f9", "#ccece6", "#99d8c9", "#66c2a4", "#41ae76", "#238b45", "#006d2c", "#00441b"}, 9},
      {"RdPu", {"#fff7f3", "#fde0dd", "#fcc5c0", "#fa9fb5", "#f768a1", "#dd3497", "#ae017e", "#7a0177", "#49006a"}, 9},
      {"OrRd", {"#fff7ec", "#fee8c8", "#fdd49e", "#fdbb84", "#fc8d59", "#ef6548", "#d7301f", "#b30000", "#7f0000"}, 9},
      {"YlGn", {"#ffffe5", "#f7fcb9", "#d9f0a3", "#addd8e", "#78c679", "#41ab5d", "#238443", "#006837", "#004529"}, 9},
      {"PuBu", {"#fff7fb", "#ece7f2", "#d0d1e6", "#a6bddb", "#74a9cf", "#3690c0", "#0570b0", "#045a8d", "#023858"}, 9},
      {"Purples",
       {"#fcfbfd", "#efedf5", "#dadaeb", "#bcbddc", "#9e9ac8", "#807dba", "#6a51a3", "#54278f", "#3f007d"},
       9},
      {"Reds", {"#fff5f0", "#fee0d2", "#fcbba1", "#fc9272", "#fb6a4a", "#ef3b2c", "#cb181d", "#a50f15", "#67000d"}, 9},
      {"YlOrRd",
       {"#ffffcc", "#ffeda0", "#fed976", "#feb24c", "#fd8d3c", "#fc4e2a", "#e31a1c", "#bd0026", "#800026"},
       9},
  }};
  bool reverse = false;
  std::string_view name = scale;
  if (name.size() > 4 && name.substr(name.size() - 4) == "-rev") {
    reverse = true;
    name.remove_suffix(4);
  }
  const Scale* found = nullptr;
  for (const auto& s : kScales)
    if (s.name == name) found = &s;
  if (found == nullptr) return std::nullopt;
  // An empty or inverted range has no position to compute and takes the middle of the scale. The
  // same holds on the next line for a value that is NaN or infinite.
  double t = max > min ? (value - min) / (max - min) : 0.5;
  if (!std::isfinite(t)) t = 0.5;
  t = std::clamp(t, 0.0, 1.0);
  // Reversing after the clamp keeps the position between 0 and 1.
  if (reverse) t = 1.0 - t;
  double pos = t * static_cast<double>(found->n - 1);
  // Capped at the last but one step so that i + 1 exists. With nine steps, 0.3 gives position 2.4
  // and blends 60 percent of step 2 with 40 percent of step 3; 1.0 gives position 8, hence step 7
  // with a fraction of 1.
  std::size_t i = std::min(static_cast<std::size_t>(pos), found->n - 2);
  double f = pos - static_cast<double>(i);
  // Reads two hex digits after the "#": for "#d73027" and k = 1 they are "30", which is 48.
  auto channel = [](std::string_view c, int k) { return std::stoi(std::string(c.substr(1 + 2 * k, 2)), nullptr, 16); };
  double rgb[3];
  for (int k = 0; k < 3; ++k) rgb[k] = channel(found->steps[i], k) * (1 - f) + channel(found->steps[i + 1], k) * f;
  return hex(rgb[0], rgb[1], rgb[2]);
}

}  // namespace colour_1_19

namespace table_1_19 {

// Makes a text usable as an HTML id and unique within the registry. " _my plot (%)_ " loses its
// outer blanks and underscores and becomes "my_plot_"; a second call with it gives "my_plot_-1".
// The result is recorded, so calling this twice for one element yields two different ids.
std::string save_htmlid(const std::string& id, std::vector<std::string>& registry) {
  std::string t = trim_blanks(id);
  auto b = t.find_first_not_of('_');
  t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of('_') - b + 1);
  // An id has to start with a letter here: "2nd" becomes "rfz_2nd", and an empty text becomes
  // "rfz_".
  if (t.empty() || !ascii_letter(t[0])) t = "rfz_" + t;
  std::string clean;
  bool in_run = false;
  for (char c : t) {
    if (id_char(c)) {
      clean += c;
      // Tracks runs of unsuitable characters, so that a whole run is replaced by one underscore.
      in_run = false;
    } else if (!in_run) {
      clean += '_';
      in_run = true;
    }
  }
  std::string out = clean;
  // The suffix is added to the cleaned text each time and not to the last attempt, so repeats give
  // "x-1" and then "x-2" rather than "x-1-2".
  for (std::uint64_t n = 1; std::find(registry.begin(), registry.end(), out) != registry.end(); ++n)
    out = clean + "-" + std::to_string(n);
  registry.push_back(out);
  return out;
}

namespace {

// The configured multiplier of a column counting reads or bases shared between modules (so "M Reads"
// shows millions); none for other columns.
std::optional<double> shared_multiplier(const Json& h, const Json& config) {
  if (!h.contains("shared_key") || !h["shared_key"].is_string()) return std::nullopt;
  const std::string& shared = h["shared_key"].get_ref<const std::string&>();
  if (shared != "read_count" && shared != "base_count" && shared != "long_read_count") return std::nullopt;
  // The setting's name is built from the shared key: "read_count" looks up
  // "read_count_multiplier". A missing or non-numeric setting means no multiplier.
  const std::string key = shared + "_multiplier";
  if (config.is_object() && config.contains(key) && config[key].is_number()) return config[key].get<double>();
  return std::nullopt;
}

// A column's "modify" factor. One that is no number scales nothing: the column keeps its values as given.
std::optional<double> column_modify(const Json& h) {
  if (h.contains("modify") && h["modify"].is_number()) return h["modify"].get<double>();
  return std::nullopt;
}

}  // namespace

// Sections and config may be incomplete or of the wrong type, since each part is checked or
// replaced before use. With no columns and no samples the result is still a table, holding just
// the "Sample" heading.
TableOutput plot(std::vector<TableSection> sections, Json table_config, const Json& config,
                 std::vector<std::string>& registry) {
  if (!table_config.is_object()) table_config = Json::object();
  // A set, so that a sample present in several sections counts once towards the limit.
  std::set<std::string> distinct;
  for (const auto& s : sections)
    if (s.rows.is_object())
      for (auto it = s.rows.begin(); it != s.rows.end(); ++it) distinct.insert(it.key());
  // Used when the config gives no limit, or one that is negative or not an integer. The limit
  // decides about the warning below and shortens nothing: all rows are written.
  std::uint64_t limit = 500;
  if (config.is_object() && config.contains("max_table_rows") && config["max_table_rows"].is_number_integer() &&
      config["max_table_rows"].get<std::int64_t>() >= 0)
    limit = config["max_table_rows"].get<std::uint64_t>();
  const bool no_beeswarm = table_config.contains("no_beeswarm") && table_config["no_beeswarm"] == Json(true);
  if (distinct.size() >= limit && !no_beeswarm)
    log(LogLevel::Warn, "reportfold_report::table_1_19",
        std::to_string(distinct.size()) + " samples: 1.19 would draw a beeswarm plot, the port writes the table");

  // Must come before the columns, whose ids start with it. If "rfz_table" is taken, the table
  // becomes "rfz_table-1" and a column "gc" becomes "rfz_table-1-gc".
  const std::string table_id =
      save_htmlid(table_config.contains("id") && table_config["id"].is_string() ? table_config["id"].get<std::string>()
                                                                                : std::string("rfz_table"),
                  registry);

  // Headers completed with the builder's defaults; min and max from the column's values.
  std::vector<Column> columns;
  for (std::size_t si = 0; si < sections.size(); ++si) {
    auto& s = sections[si];
    // Turning anything else into an empty object lets the loops and lookups below run without
    // further type checks.
    if (!s.headers.is_object()) s.headers = Json::object();
    if (!s.rows.is_object()) s.rows = Json::object();
    // The defaults are added inside each header and no header is added or removed, so the iterator
    // and the pointers kept in the columns remain valid.
    for (auto it = s.headers.begin(); it != s.headers.end(); ++it) {
      Json& h = it.value();
      if (!h.is_object()) h = Json::object();
      const std::string& key = it.key();
      if (!h.contains("title")) h["title"] = key;
      // Has to follow the title, which it copies when no description is given.
      if (!h.contains("description")) h["description"] = h["title"];
      if (!h.contains("namespace")) h["namespace"] = "";
      if (!h.contains("scale")) h["scale"] = "GnBu";
      if (!h.contains("hidden")) h["hidden"] = false;
      if (!h.contains("placement")) h["placement"] = 1000;
      // An id the column already brings is kept as it is and is not entered in the registry.
      if (!h.contains("rid")) h["rid"] = save_htmlid(table_id + "-" + key, registry);
      if (const auto multiplier = shared_multiplier(h, config)) {
        // Counts of reads and bases take the configured unit unless the column states its own, start
        // their bars at none and are shown whole when not scaled.
        if (!h.contains("modify") || h["modify"].is_null()) h["modify"] = *multiplier;
        if (!h.contains("min")) h["min"] = 0;
        // Scaling by 1.0 still turns an integer into a floating-point value, for which the default
        // format would show one decimal: 1500 would read "1,500.0" instead of "1,500".
        if (!h.contains("format") && *multiplier == 1.0) h["format"] = "{:,.0f}";
      }
      double lo = std::numeric_limits<double>::infinity(), hi = -lo;
      // The range is taken in shown units, as the cells are: 2500000 with a factor of 0.000001
      // counts as 2.5. Any default multiplier must therefore be in the header by now.
      const double modify = column_modify(h).value_or(1.0);
      for (auto r = s.rows.begin(); r != s.rows.end(); ++r) {
        if (!r->is_object() || !r->contains(key)) continue;
        if (auto v = number((*r)[key]); v && std::isfinite(*v)) {
          lo = std::min(lo, *v * modify);
          hi = std::max(hi, *v * modify);
        }
      }
      // Without a finite value in the column, the two infinities would otherwise end up as its min
      // and max.
      if (!std::isfinite(lo)) lo = hi = 0;
      // The order matters: the ceiling lowers the top, the floor raises the bottom, and minRange
      // then widens the range from that bottom. Values from 2 to 3 with a minRange of 5 give 2 to
      // 7.
      if (h.contains("ceiling") && h["ceiling"].is_number()) hi = std::min(hi, h["ceiling"].get<double>());
      if (h.contains("floor") && h["floor"].is_number()) lo = std::max(lo, h["floor"].get<double>());
      if (h.contains("minRange") && h["minRange"].is_number()) hi = std::max(hi, lo + h["minRange"].get<double>());
      // A stated min or max wins; the computed range fills in what is missing.
      if (!h.contains("min")) h["min"] = lo;
      if (!h.contains("max")) h["max"] = hi;
      // A placement given as text is read as a number.
      double placement = 1000.0;
      if (h["placement"].is_number()) {
        placement = h["placement"].get<double>();
      } else if (h["placement"].is_string()) {
        placement = py::py_float(h["placement"].get_ref<const std::string&>()).value_or(1000.0);
      }
      columns.push_back({si, key, &h, placement, columns.size()});
    }
  }
  // The sort is stable, so columns of equal placement, such as all those left at 1000, keep the
  // order of their sections and headers.
  std::stable_sort(columns.begin(), columns.end(),
                   [](const Column& a, const Column& b) { return a.placement < b.placement; });

  // Samples in first-seen order over all sections.
  std::vector<std::string> samples;
  {
    std::set<std::string> seen;
    for (const auto& s : sections)
      for (auto it = s.rows.begin(); it != s.rows.end(); ++it)
        if (seen.insert(it.key()).second) samples.push_back(it.key());
  }

  TableOutput out;
  for (const auto& sample : samples) {
    Json row = Json::object();
    for (const auto& c : columns) {
      const Json& rows = sections[c.section].rows;
      if (!rows.contains(sample) || !rows[sample].is_object() || !rows[sample].contains(c.key)) continue;
      const std::string ns = (*c.header)["namespace"].is_string() ? (*c.header)["namespace"].get<std::string>() : "";
      // The raw data keeps the unscaled value. A namespace is put before the key, so "gc" in
      // namespace "qc" is stored as "qc-gc".
      row[ns.empty() ? c.key : ns + "-" + c.key] = rows[sample][c.key];
    }
    out.raw[sample] = std::move(row);
  }

  const std::string title = table_config.contains("table_title") && table_config["table_title"].is_string()
                                ? table_config["table_title"].get<std::string>()
                                : std::string();
  std::string html =
      "<div class=\"table-responsive rfz-table-wrapper\"><table class=\"table table-condensed rfz-table\" id=\"" +
      table_id + "\" data-title=\"" + base::html_escape(title) + "\">\n<thead><tr><th class=\"rowheader\">Sample</th>";
  for (const auto& c : columns) {
    const Json& h = *c.header;
    const std::string rid = text_of(h["rid"]);
    const std::string ns = text_of(h["namespace"]);
    // Only the boolean true hides a column; a number or a text such as "true" does not.
    const bool hidden = h["hidden"] == Json(true);
    std::string style;
    if (h.contains("colour") && h["colour"].is_string())
      style = " style=\"border-bottom-color:" + colour_1_19::parse_colour(h["colour"].get<std::string>()) + ";\"";
    html += "<th id=\"header_" + rid + "\" class=\"" + rid + (hidden ? " hidden" : "") + "\" data-namespace=\"" + ns +
            "\" title=\"" + (ns.empty() ? "" : ns + ": ") + text_of(h["description"]) + "\"" + style + ">" +
            text_of(h["title"]) + "</th>";
  }
  html += "</tr></thead>\n<tbody>\n";
  for (const auto& sample : samples) {
    // Sample names and text cells come from the logs: written as text, never as markup.
    const std::string shown_sample = base::html_escape(sample);
    html += "<tr><th class=\"rowheader\" data-original-sn=\"" + shown_sample + "\">" + shown_sample + "</th>";
    for (const auto& c : columns) {
      const Json& h = *c.header;
      const std::string rid = text_of(h["rid"]);
      const bool hidden = h["hidden"] == Json(true);
      const Json& rows = sections[c.section].rows;
      html += "<td class=\"data-coloured " + rid + (hidden ? " hidden" : "") + "\">";
      // A missing value leaves the cell empty, but the cell itself is written so that later
      // columns stay under their headings.
      if (rows.contains(sample) && rows[sample].is_object() && rows[sample].contains(c.key)) {
        // A copy, so that scaling for display does not change the rows handed back with the
        // sections.
        Json value = rows[sample][c.key];
        if (const auto modify = column_modify(h); modify && value.is_number())
          value = value.get<double>() * *modify;
        std::string shown;
        if (value.is_number()) {
          // Integers are shown with thousands separators and no decimals, other numbers with one
          // decimal. A scaled value is no longer an integer, so it falls under the second case.
          std::string format = h.contains("format") && h["format"].is_string() ? h["format"].get<std::string>()
                               : value.is_number_integer()                     ? "{:,d}"
                                                                               : "{:,.1f}";
          auto f = py::py_format(format, value);
          // If the format cannot be applied, the plain text of the number is shown instead.
          shown = f.index() == 0 ? std::get<0>(f) : py::py_str(value);
        } else {
          shown = base::html_escape(text_of(value));
        }
        if (h.contains("suffix") && h["suffix"].is_string()) shown += h["suffix"].get<std::string>();
        std::string bar;
        // No bar is drawn for text, for values that are not finite, or for a column whose scale is
        // something other than text.
        if (auto v = number(value); v && std::isfinite(*v) && h["scale"].is_string()) {
          // The column's own range, as its header (and the data file) states it.
          const double lo = number(h["min"]).value_or(0), hi = number(h["max"]).value_or(0);
          // With a range of 0 to 40, a value of 10 gives 25 percent, and values outside the range
          // stop at 0 or 100. If the range has no width, positive values fill the bar and others
          // leave it empty.
          double pct = hi > lo ? std::clamp((*v - lo) / (hi - lo), 0.0, 1.0) * 100.0 : (*v > 0 ? 100.0 : 0.0);
          // An unknown scale name leaves the bar with its width but without a background colour.
          auto colour = colour_1_19::scale_colour(h["scale"].get<std::string>(), *v, lo, hi);
          char width[32];
          std::snprintf(width, sizeof width, "%.1f", pct);
          bar = "<span class=\"bar\" style=\"width:" + std::string(width) + "%;" +
                (colour ? "background-color:" + *colour + ";" : std::string()) + "\"></span>";
        }
        html += "<div class=\"wrapper\">" + bar + "<span class=\"val\">" + shown + "</span></div>";
      }
      html += "</td>";
    }
    html += "</tr>\n";
  }
  html += "</tbody>\n</table></div>\n";
  out.html = std::move(html);
  // Done last, because the column pointers and the row lookups above read from the sections. The
  // headers go out completed with their defaults, ids and ranges.
  for (auto& s : sections) out.sections.push_back(std::move(s));
  return out;
}

}  // namespace table_1_19

}  // namespace orvan::reportfold::report
