/*
 * Turns a report section into the ordered JSON object that the page templates read, and maps
 * plot-kind spellings to their enum value. The two jobs share no state, and neither changes its
 * input.
 */
#include "reportfold/types/section.hpp"

#include <array>
#include <utility>

#include "reportfold/config/json.hpp"

namespace orvan::reportfold::types {

// Fields not named here keep their declared defaults, so a new section has print_section true and
// a null plot anchor in its JSON.
Section::Section(std::string name_, std::string anchor_, std::string id_, std::string module_)
    : name(std::move(name_)), anchor(std::move(anchor_)), id(std::move(id_)), module(std::move(module_)) {}

nlohmann::ordered_json section_json(const Section& s) {
  // Starting from an array, not a null value, makes a section without alerts give [] in the JSON.
  nlohmann::ordered_json alerts = nlohmann::ordered_json::array();
  for (const auto& a : s.alerts)
    alerts.push_back({{"message", a.message}, {"level", a.level}, {"affected_samples", a.affected_samples}});
  // ordered_json keeps keys in the order they are first assigned, so the order of the lines below
  // is the order of the output; keep it in step with the struct.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["name"] = s.name;
  out["anchor"] = s.anchor;
  out["id"] = s.id;
  out["description"] = s.description;
  out["module"] = s.module;
  out["module_anchor"] = s.module_anchor;
  out["module_info"] = s.module_info;
  out["comment"] = s.comment;
  out["helptext"] = s.helptext;
  out["content_before_plot"] = s.content_before_plot;
  out["content"] = s.content;
  out["plot"] = s.plot;
  out["print_section"] = s.print_section;
  // Both arms are wrapped because the conditional needs one common type. An anchor that is set but
  // empty gives "", not null.
  out["plot_anchor"] = s.plot_anchor ? nlohmann::ordered_json(*s.plot_anchor) : nlohmann::ordered_json(nullptr);
  out["ai_summary"] = s.ai_summary;
  out["status_bar_html"] = s.status_bar_html;
  out["alerts"] = std::move(alerts);
  return out;
}

std::optional<PlotType> plot_type_from_str(std::string_view text) {
  struct Spelling {
    std::string_view text;
    PlotType kind;
  };
  // The size must equal the number of rows. A larger one would add zeroed rows with empty text and
  // kind Bar, so an empty name would be taken for Bar.
  static constexpr std::array<Spelling, 34> kSpellings{{
      {"bar", PlotType::Bar},
      {"bargraph", PlotType::Bar},
      {"bar_graph", PlotType::Bar},
      {"bar graph", PlotType::Bar},
      {"barplot", PlotType::Bar},
      {"bar plot", PlotType::Bar},
      {"line", PlotType::Line},
      {"linegraph", PlotType::Line},
      {"line_graph", PlotType::Line},
      {"line graph", PlotType::Line},
      {"lineplot", PlotType::Line},
      {"line plot", PlotType::Line},
      {"xy_line", PlotType::Line},
      {"x/y line", PlotType::Line},
      {"box", PlotType::Box},
      {"boxplot", PlotType::Box},
      {"box_plot", PlotType::Box},
      {"box plot", PlotType::Box},
      {"scatter", PlotType::Scatter},
      {"scatterplot", PlotType::Scatter},
      {"scatter_plot", PlotType::Scatter},
      {"scatter plot", PlotType::Scatter},
      {"violin", PlotType::Violin},
      {"beeswarm", PlotType::Violin},
      {"violinplot", PlotType::Violin},
      {"violin_plot", PlotType::Violin},
      {"violin plot", PlotType::Violin},
      {"table", PlotType::Table},
      {"heatmap", PlotType::Heatmap},
      {"html", PlotType::Html},
      {"image", PlotType::Image},
      {"generalstats", PlotType::GeneralStats},
      {"general_stats", PlotType::GeneralStats},
      {"general stats", PlotType::GeneralStats},
  }};
  for (const auto& s : kSpellings)
    if (s.text == text) return s.kind;
  // No case folding or trimming is done: "x/y line" gives Line, but "Bar" or "bar " ends here.
  return std::nullopt;
}

}  // namespace orvan::reportfold::types
