#pragma once

// Plots of module sections: the plot builders (bar graph, line graph), the HTML container the page
// script fills, saving a plot's data into the report, the plot data by id, table sections, and
// static HTML fragments of a plot given as JSON text.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reportfold/config/value.hpp"

namespace orvan::reportfold::report {

using config::Json;
struct Report;

// Stores the plot value in the report (REPORT write lock) and returns its HTML container, which
// goes into the section's plot field.
std::string save_plot(Json plot);
// Plot id ("config"."id", else a top-level "id", else the position; the text form) -> plot value;
// a later value of an id takes the earlier one's place. The caller holds the REPORT lock.
Json plot_data_by_id(const Report& report);
// A bar or line plot that a module gave its section as JSON text ({"plot_type", "samples" (or
// "datasets" of such, the first taken): sample -> category or x -> number, "config" with its "id"})
// as the plot builders make it; nothing for any other text (tables, HTML, malformed JSON).
std::optional<Json> plot_of_text(const std::string& text);
// The plot data of the page and the data file: the saved plots by id, then the plots that
// sections give as JSON text (an id already present keeps the saved plot).
Json page_plot_data(const Report& report);
// The table HTML of one block (sample -> column -> value; column -> header options), ids issued
// through the report's registry.
std::string table_section_html(Json rows, Json headers, Json table_config);

// Scriptless fragments: "" when nothing can be drawn.
std::string render_plot(const std::string& json_text);
std::string render_bar_chart(const std::string& json_text);
std::string render_line_chart(const std::string& json_text);

namespace bargraph_1_19 {

// data: sample -> category key -> number (a JSON object of objects); categories: (key, name) in
// series order; config: carried whole ("id", "title", "ylab", "cpswitch_counts_label", ...; reads
// "hide_zero_cats", true unless false). Result: {"plot_type": "bar_graph", "samples", "datasets":
// [{"name", "data", "color"}], "config"}.
Json plot(const Json& data, const std::vector<std::pair<std::string, std::string>>& categories, Json config);

}  // namespace bargraph_1_19

namespace linegraph_1_19 {

// sample -> (x, y) points, in any order.
using Points = std::vector<std::pair<Json, double>>;
using Dataset = std::vector<std::pair<std::string, Points>>;

// Samples ordered by name (entries of one name taken together), points by x. Result: {"plot_type": "xy_line",
// "datasets": [[{"name", "data": [[x, y], ...], "color"}, ...], ...], "config"} (config keys such as "id", "title",
// "xlab", "ylab", "ymin", "ymax", "data_labels" are carried).
Json plot(const std::vector<Dataset>& datasets, Json config);

}  // namespace linegraph_1_19

namespace heatmap_1_19 {

// rows (y categories, top first) x columns (x categories, left first); data[r][c] the cell of row r
// and column c, none for an empty cell (a shorter row leaves its last cells empty). Result:
// {"plot_type": "heatmap", "xcats", "ycats", "data": [[...], ...], "config"} (config keys such as
// "id", "title", "xlab", "ylab", "min", "max", "colstops": [[stop, colour], ...], "value_names":
// {value text: name} and "xcats_samples" / "ycats_samples", which axis names samples, are carried).
Json plot(const std::vector<std::string>& rows, const std::vector<std::string>& columns,
          const std::vector<std::vector<std::optional<double>>>& data, Json config);

}  // namespace heatmap_1_19

namespace plot_html_1_19 {

// The plot's element (id "config"."id", classes "hc-plot not_rendered" and the kind's class) with
// the switch and dataset buttons its config asks for; never fails.
std::string container_html(const Json& plot);

}  // namespace plot_html_1_19

}  // namespace orvan::reportfold::report
