/*
 * Builds the plot side of the report: JSON descriptions of bar graphs, line graphs and heatmaps,
 * the HTML containers they are drawn into, and plain HTML tables made straight from plot JSON. The
 * builders return an object with the plot type, its data and its config; save_plot writes the
 * container for such an object and stores it in the shared report under the report's lock.
 * page_plot_data later gathers the stored plots by id and adds those that sections carry as JSON
 * text, rebuilt through the bar and line builders. The id in the config is what ties a container,
 * its buttons and its data together.
 */
#include "reportfold/report/plots.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "reportfold/config/json.hpp"
#include "reportfold/report/state.hpp"
#include "reportfold/report/table.hpp"
#include "reportfold/types/section.hpp"

namespace orvan::reportfold::report {
namespace {

// Shared by the bar and line builders, which index it modulo 10, so the entry count and that
// divisor must change together. The eleventh series takes the first colour again.
constexpr std::array<const char*, 10> kSeriesColours{"#7cb5ec", "#434348", "#90ed7d", "#f7a35c", "#8085e9",
                                                     "#f15c80", "#e4d354", "#2b908f", "#f45b5b", "#91e8e1"};

// Rounds as printf does: fixed(2.345, 1) gives "2.3". The buffer bounds the result at 63
// characters, and longer output is cut.
std::string fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

std::string plot_id_text(const Json& plot) {
  if (plot.is_object() && plot.contains("config") && plot["config"].is_object() && plot["config"].contains("id") &&
      plot["config"]["id"].is_string())
    return plot["config"]["id"].get<std::string>();
  return "rfz_plot";
}

// Null means "no such key" or "not an object". A key whose value is JSON null still gives a
// pointer, so callers test the type as well. The pointer leads into the object and holds only
// while that object lives and is not changed.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_or(const Json& cfg, const char* key, const std::string& fallback) {
  const Json* v = member(cfg, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

}  // namespace

std::string save_plot(Json plot) {
  // The container must be written before the plot is moved into the report, since it reads the
  // plot's id and config. Doing it ahead of the lock also keeps the HTML work out of the locked
  // stretch.
  std::string html = plot_html_1_19::container_html(plot);
  std::unique_lock lock(REPORT().lock);
  REPORT().value.plot_data.push_back(std::move(plot));
  return html;
}

Json plot_data_by_id(const Report& report) {
  Json out = Json::object();
  for (std::size_t p = 0; p < report.plot_data.size(); ++p) {
    const Json& value = report.plot_data[p];
    // A plot without an id goes by its position, so the third stored plot is keyed "2".
    std::string id = std::to_string(p);
    const Json* cfg = member(value, "config");
    // An id in the config takes precedence over one at the top level. If the config has an id that
    // is not text, the top level is not consulted and the position stays the key.
    if (cfg && cfg->is_object() && cfg->contains("id")) {
      if ((*cfg)["id"].is_string()) id = (*cfg)["id"].get<std::string>();
    } else if (const Json* top = member(value, "id")) {
      if (top->is_string()) id = top->get<std::string>();
    }
    // Assignment replaces, so of two plots with the same id the later one remains.
    out[id] = value;
  }
  return out;
}

// Reads a section's plot text as bar or line plot JSON and runs it through the matching builder.
// Nothing is returned unless the text is an object with a bar or line type, a text id in its
// config and a samples object. page_plot_data relies on that id being present in the result.
std::optional<Json> plot_of_text(const std::string& text) {
  // A cheap test that spares ordinary section text, such as ready-made HTML, a JSON parse. It
  // looks at the very first character, so leading blanks also rule the text out.
  if (text.empty() || text.front() != '{') return std::nullopt;
  // With exceptions switched off, a parse error comes back as a discarded value, which the next
  // line turns into "no plot".
  Json v = Json::parse(text, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  const Json* type = member(v, "plot_type");
  if (!type || !type->is_string()) return std::nullopt;
  const auto kind = types::plot_type_from_str(type->get<std::string>());
  if (kind != types::PlotType::Bar && kind != types::PlotType::Line) return std::nullopt;
  const Json* given = member(v, "config");
  // A copy, because the builders take the config over and return it inside their result, where the
  // id is read again.
  Json config = given && given->is_object() ? *given : Json::object();
  const Json* id = member(config, "id");
  if (!id || !id->is_string()) return std::nullopt;
  // Of several data sets, the first: the one the page shows first.
  const Json* samples = member(v, "samples");
  // Top-level samples win; the data sets are looked at when these are absent or not an object.
  if (!samples || !samples->is_object()) {
    samples = nullptr;
    if (const Json* sets = member(v, "datasets"); sets && sets->is_array() && !sets->empty())
      if (const Json* first = member((*sets)[0], "samples"); first && first->is_object()) samples = first;
  }
  if (samples == nullptr) return std::nullopt;
  if (kind == types::PlotType::Bar) {
    // The categories the config names, in its order, else every category in order of first use.
    std::vector<std::pair<std::string, std::string>> categories;
    if (const Json* named = member(config, "categories"); named && named->is_object())
      for (auto it = named->begin(); it != named->end(); ++it) {
        const Json* name = member(*it, "name");
        // A category without a text name is labelled with its key, so {"a": {"name": "Aligned"},
        // "b": {}} gives the labels "Aligned" and "b".
        categories.emplace_back(it.key(), name && name->is_string() ? name->get<std::string>() : it.key());
      }
    // Also reached when the config names categories but the object is empty. Each key is taken
    // once, at the first sample that has it.
    if (categories.empty())
      for (auto s = samples->begin(); s != samples->end(); ++s)
        if (s->is_object())
          for (auto c = s->begin(); c != s->end(); ++c)
            if (std::none_of(categories.begin(), categories.end(), [&](const auto& k) { return k.first == c.key(); }))
              categories.emplace_back(c.key(), c.key());
    return bargraph_1_19::plot(*samples, categories, std::move(config));
  }
  linegraph_1_19::Dataset dataset;
  for (auto s = samples->begin(); s != samples->end(); ++s) {
    if (!s->is_object()) continue;
    linegraph_1_19::Points points;
    for (auto p = s->begin(); p != s->end(); ++p) {
      if (!p->is_number()) continue;
      // An x that reads as a finite number is placed by value; any other stays a category text.
      const std::string& x = p.key();
      char* end = nullptr;
      const double number = std::strtod(x.c_str(), &end);
      // The whole text must be used up by the number: "10" becomes 10, while "10bp" stops at "bp"
      // and stays text, as does "inf" because it is not finite. Keeping NaN out also matters for
      // the sort in the line builder.
      const bool numeric = !x.empty() && end == x.c_str() + x.size() && std::isfinite(number);
      points.emplace_back(numeric ? Json(number) : Json(x), p->get<double>());
    }
    dataset.emplace_back(s.key(), std::move(points));
  }
  return linegraph_1_19::plot({dataset}, std::move(config));
}

// Stored plots go in first and win over section plots with the same id; among sections, the first
// with an id wins.
Json page_plot_data(const Report& report) {
  Json out = plot_data_by_id(report);
  for (const auto& section : report.sections)
    if (auto value = plot_of_text(section.plot)) {
      const std::string id = (*value)["config"]["id"].get<std::string>();
      if (!out.contains(id)) out[id] = std::move(*value);
    }
  return out;
}

std::string table_section_html(Json rows, Json headers, Json table_config) {
  Json cfg;
  {
    std::shared_lock lock(config::CONFIG().lock);
    try {
      // If the configuration cannot be serialised, the table is still built: a null config makes
      // the table builder use its default row limit and no read or base multipliers.
      cfg = config::CONFIG().value.serialize();
    } catch (const std::exception&) {
      cfg = nullptr;
    }
  }
  std::vector<table_1_19::TableSection> sections{{std::move(headers), std::move(rows)}};
  std::vector<std::string> registry;
  {
    std::unique_lock lock(REPORT().lock);
    registry = std::move(REPORT().value.html_ids);
    REPORT().value.html_ids.clear();
  }
  auto out = table_1_19::plot(std::move(sections), std::move(table_config), cfg, registry);
  {
    std::unique_lock lock(REPORT().lock);
    REPORT().value.html_ids = std::move(registry);
  }
  return std::move(out.html);
}

// Picks a renderer by the stated plot type, then by shape. The chosen renderer parses the text
// again for itself. Text that is not JSON, or that matches neither test, gives an empty string.
std::string render_plot(const std::string& json_text) {
  Json v = Json::parse(json_text, nullptr, false);
  if (v.is_discarded()) return "";
  if (const Json* t = member(v, "plot_type"); t && t->is_string()) {
    auto kind = types::plot_type_from_str(t->get<std::string>());
    if (kind == types::PlotType::Bar) return render_bar_chart(json_text);
    if (kind == types::PlotType::Line) return render_line_chart(json_text);
  }
  // Reached for a missing type and for types other than bar and line: an object with samples or
  // data is then tried as a bar chart.
  if (member(v, "samples") || member(v, "data")) return render_bar_chart(json_text);
  return "";
}

std::string render_bar_chart(const std::string& json_text) {
  Json v = Json::parse(json_text, nullptr, false);
  if (v.is_discarded()) return "";
  const Json* source = nullptr;
  if (v.is_object()) {
    source = member(v, "samples");
    if (!source) source = member(v, "data");
    // An object with neither member gives nothing at all, whereas valid JSON that is not an object
    // passes on with a null source and yields a table without rows.
    if (!source) return "";
  }
  std::vector<std::string> categories;
  std::vector<std::pair<std::string, std::vector<double>>> rows;
  if (source && source->is_object()) {
    bool first = true;
    for (auto it = source->begin(); it != source->end(); ++it) {
      std::vector<double> values;
      if (it->is_object())
        for (auto c = it->begin(); c != it->end(); ++c) {
          if (!c->is_number()) continue;
          values.push_back(c->get<double>());
          // Column titles come from the numeric entries of the first sample; later samples add
          // values but no titles.
          if (first) categories.push_back(c.key());
        }
      first = false;
      rows.emplace_back(it.key(), std::move(values));
    }
  }
  // Starting at 0 means that a chart without a positive value keeps max at 0, which the width step
  // tests before it divides.
  double max = 0;
  for (const auto& [s, values] : rows)
    for (double x : values)
      if (!std::isnan(x)) max = std::max(max, x);
  std::string out = "<div class=\"bar-chart\"><table class=\"bar-table\"><thead><tr><th>Sample</th>";
  for (const auto& c : categories) out += "<th>" + c + "</th>";
  out += "</tr></thead><tbody>";
  static constexpr std::array<const char*, 10> kColours{"#3498db", "#e74c3c", "#2ecc71", "#f39c12", "#9b59b6",
                                                        "#1abc9c", "#e67e22", "#34495e", "#16a085", "#c0392b"};
  for (const auto& [sample, values] : rows) {
    out += "<tr><td class=\"sample-name\">" + sample + "</td>";
    for (std::size_t j = 0; j < values.size(); ++j) {
      // Bars are relative to the largest value of the whole chart, not of their column: 5 with a
      // maximum of 20 gives a width of 25 percent.
      std::string width = max > 0 ? fixed(values[j] / max * 100, 0) : "0";
      out += "<td class=\"bar-cell\"><div class=\"bar-bg\" style=\"width:" + width +
             "%;background:" + kColours[j % 10] + ";\"></div><span class=\"bar-val\">" + fixed(values[j], 1) +
             "</span></td>";
    }
    out += "</tr>";
  }
  return out + "</tbody></table></div>";
}

std::string render_line_chart(const std::string& json_text) {
  Json v = Json::parse(json_text, nullptr, false);
  if (v.is_discarded()) return "";
  const Json* datasets = member(v, "datasets");
  if (!datasets) {
    // Two shapes are accepted: an object with a datasets member, or a bare array of data sets.
    if (!v.is_array()) return "";
    datasets = &v;
  }
  std::string out =
      "<div class=\"line-chart\"><table class=\"raw-data-table\"><thead><tr><th>x</th></tr></thead><tbody>";
  if (datasets->is_array())
    for (const auto& d : *datasets) {
      const Json* data = member(d, "data");
      if (!data || !data->is_array()) continue;
      for (const auto& point : *data) {
        // Points are read as objects with x and y. A coordinate that is missing or not a number
        // prints as 0.0, so each point still fills both cells.
        auto coord = [&](const char* k) {
          const Json* c = member(point, k);
          return c && c->is_number() ? c->get<double>() : 0.0;
        };
        out += "<tr><td>" + fixed(coord("x"), 1) + "</td><td>" + fixed(coord("y"), 1) + "</td></tr>";
      }
    }
  return out + "</tbody></table></div>";
}

namespace bargraph_1_19 {

// Turns values held per sample into one series per category. The sorted sample list fixes the
// positions: index i means the same sample in samples, in counters and in the values of each
// series.
Json plot(const Json& data, const std::vector<std::pair<std::string, std::string>>& categories, Json config) {
  const Json* hide = member(config, "hide_zero_cats");
  // Hiding is the default; only an explicit boolean false in the config turns it off.
  const bool hide_zero_cats = !(hide && hide->is_boolean() && !hide->get<bool>());
  std::vector<std::string> samples;
  if (data.is_object())
    for (auto it = data.begin(); it != data.end(); ++it) samples.push_back(it.key());
  std::sort(samples.begin(), samples.end());
  // Counts how many of the requested categories each sample has. Samples that stay at zero are
  // left out of the result.
  std::vector<std::uint64_t> counters(samples.size(), 0);
  struct Series {
    std::string name;
    std::vector<std::optional<double>> values;
    std::string colour;
  };
  std::vector<Series> series;
  for (const auto& [key, name] : categories) {
    std::vector<std::optional<double>> values(samples.size());
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const Json& row = data[samples[i]];
      if (!row.is_object() || !row.contains(key)) continue;
      const Json& x = row[key];
      // An entry that is not a number becomes NaN rather than empty: it counts as found, so it
      // keeps its sample in the plot, but it is written as null.
      values[i] = x.is_number() ? x.get<double>() : std::numeric_limits<double>::quiet_NaN();
      ++found;
      // Counted before the category may be dropped below, so a sample whose sole category is
      // hidden stays on the axis, with nulls in the remaining series.
      ++counters[i];
    }
    if (found == 0) continue;
    double max = -std::numeric_limits<double>::infinity();
    for (const auto& x : values)
      if (x && !std::isnan(*x)) max = std::max(max, *x);
    // Written as a negated test so that a category with nothing but NaN, whose maximum is still
    // minus infinity, is hidden along with those that are all zero or negative.
    if (hide_zero_cats && !(max > 0)) continue;
    // The colour follows the number of series kept so far, so hidden categories use up no colour.
    series.push_back({name, std::move(values), kSeriesColours[series.size() % 10]});
  }
  Json out = Json::object();
  out["plot_type"] = "bar_graph";
  Json kept = Json::array();
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (counters[i] != 0) kept.push_back(samples[i]);
  out["samples"] = std::move(kept);
  Json sets = Json::array();
  for (const auto& s : series) {
    Json values = Json::array();
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // The same test as for the sample list, which keeps both the same length: if C of A, B and C
      // has no category, samples is [A, B] and each series holds two values.
      if (counters[i] == 0) continue;
      const auto& x = s.values[i];
      values.push_back(x && std::isfinite(*x) ? Json(*x) : Json(nullptr));
    }
    Json set = Json::object();
    set["name"] = s.name;
    set["data"] = std::move(values);
    set["color"] = s.colour;
    sets.push_back(std::move(set));
  }
  out["datasets"] = std::move(sets);
  out["config"] = std::move(config);
  return out;
}

}  // namespace bargraph_1_19

namespace linegraph_1_19 {

// Makes one array of series per data set. Samples come out sorted by name, because they are
// gathered in a map, whatever order the entries arrived in.
Json plot(const std::vector<Dataset>& datasets, Json config) {
  Json sets = Json::array();
  for (const auto& dataset : datasets) {
    // A data set maps each sample to its points: entries of one sample are taken together.
    std::map<std::string, Points> samples;
    for (const auto& [name, points] : dataset) {
      Points& all = samples[name];
      all.insert(all.end(), points.begin(), points.end());
    }
    Json series = Json::array();
    std::size_t i = 0;
    for (auto& [name, points] : samples) {
      // Numbers by value; other x values (texts of categories) after them, in their given order.
      std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
        // Numeric x values must not be NaN, since that would break the consistent ordering the
        // sort needs. For the points 10, "b", 2, "a" the result is 2, 10, "b", "a".
        if (a.first.is_number() && b.first.is_number())
          return a.first.template get<double>() < b.first.template get<double>();
        return a.first.is_number() && !b.first.is_number();
      });
      Json data = Json::array();
      for (const auto& [x, y] : points) data.push_back(Json::array({x, std::isfinite(y) ? Json(y) : Json(nullptr)}));
      Json s = Json::object();
      s["name"] = name;
      s["data"] = std::move(data);
      // The counter starts again for each data set, so data sets with the same samples give each
      // sample the same colour.
      s["color"] = kSeriesColours[i++ % 10];
      series.push_back(std::move(s));
    }
    sets.push_back(std::move(series));
  }
  Json out = Json::object();
  out["plot_type"] = "xy_line";
  out["datasets"] = std::move(sets);
  out["config"] = std::move(config);
  return out;
}

}  // namespace linegraph_1_19

namespace heatmap_1_19 {

// The names decide the size of the grid, not the data: short or missing rows are filled with null
// and surplus cells are ignored. With two columns, a row holding just 3 becomes [3, null].
Json plot(const std::vector<std::string>& rows, const std::vector<std::string>& columns,
          const std::vector<std::vector<std::optional<double>>>& data, Json config) {
  Json cells = Json::array();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Json line = Json::array();
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::optional<double> v = r < data.size() && c < data[r].size() ? data[r][c] : std::nullopt;
      line.push_back(v && std::isfinite(*v) ? Json(*v) : Json(nullptr));
    }
    cells.push_back(std::move(line));
  }
  Json out = Json::object();
  out["plot_type"] = "heatmap";
  out["xcats"] = columns;
  out["ycats"] = rows;
  out["data"] = std::move(cells);
  out["config"] = std::move(config);
  return out;
}

}  // namespace heatmap_1_19

namespace plot_html_1_19 {

// Writes the switch buttons and an empty div marked not_rendered. The buttons name that div's id
// as their target, so both must use the same id.
std::string container_html(const Json& plot) {
  const std::string id = plot_id_text(plot);
  const Json empty = Json::object();
  const Json* cfg_ptr = member(plot, "config");
  // Binds to the plot's own config without a copy; the local empty object stands in when there is
  // none and must outlive the reference.
  const Json& cfg = cfg_ptr && cfg_ptr->is_object() ? *cfg_ptr : empty;
  const Json* kind_ptr = member(plot, "plot_type");
  const std::string kind = kind_ptr && kind_ptr->is_string() ? kind_ptr->get<std::string>() : "";
  std::string kind_class = kind == "bar_graph" ? "hc-bar-plot" : kind == "xy_line" ? "hc-line-plot" : "hc-heatmap";
  std::string html = "<div class=\"rfz-plot-wrapper\" data-plot=\"" + id + "\">\n";
  std::string buttons;
  const Json* cp = member(cfg, "cpswitch");
  // Bar graphs get the counts and percentages switch unless the config says false, while the log
  // switch below appears only when the config says true.
  if (kind == "bar_graph" && !(cp && cp->is_boolean() && !cp->get<bool>()))
    buttons += "<div class=\"btn-group rfz-switch rfz-cpswitch\" data-target=\"" + id +
               "\"><button class=\"btn btn-default btn-sm active\" data-action=\"counts\">" +
               text_or(cfg, "cpswitch_counts_label", "Counts") +
               "</button><button class=\"btn btn-default btn-sm\" data-action=\"percent\">" +
               text_or(cfg, "cpswitch_percent_label", "Percentages") + "</button></div>\n";
  if (const Json* log = member(cfg, "logswitch"); log && *log == Json(true))
    buttons += "<div class=\"btn-group rfz-switch rfz-logswitch\" data-target=\"" + id +
               "\"><button class=\"btn btn-default btn-sm\" data-action=\"log\">" +
               text_or(cfg, "logswitch_label", "Log10") + "</button></div>\n";
  // A single label needs no switch. The first button starts as active, matching the data set at
  // index 0.
  if (const Json* labels = member(cfg, "data_labels"); labels && labels->is_array() && labels->size() > 1) {
    buttons += "<div class=\"btn-group rfz-switch rfz-dataset-switch\" data-target=\"" + id + "\">";
    for (std::size_t i = 0; i < labels->size(); ++i) {
      const Json& l = (*labels)[i];
      // A label is plain text or an object with a name; failing both, the second one becomes
      // "Dataset 2".
      std::string name = l.is_string() ? l.get<std::string>() : text_or(l, "name", "Dataset " + std::to_string(i + 1));
      buttons += "<button class=\"btn btn-default btn-sm" + std::string(i == 0 ? " active" : "") +
                 "\" data-action=\"dataset\" data-index=\"" + std::to_string(i) + "\">" + name + "</button>";
    }
    buttons += "</div>\n";
  }
  std::string height;
  // The fraction of a height is dropped, so 512.9 becomes 512px. Without a numeric height no style
  // is written.
  if (const Json* h = member(cfg, "height"); h && h->is_number())
    height = " style=\"height:" + std::to_string(static_cast<long long>(h->get<double>())) + "px;\"";
  html +=
      buttons + "<div id=\"" + id + "\" class=\"hc-plot not_rendered " + kind_class + "\"" + height + "></div>\n</div>";
  return html;
}

}  // namespace plot_html_1_19

}  // namespace orvan::reportfold::report
