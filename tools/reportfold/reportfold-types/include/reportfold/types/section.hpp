#pragma once

// One section of the report page as a module adds it, its alerts, and the plot kinds a section can
// name.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::reportfold::types {

struct SectionAlert {
  std::string message;
  std::string level;
  std::vector<std::string> affected_samples;
};

// Fields in the order of the section's JSON form, which the page templates read.
struct Section {
  Section() = default;
  // The given identity; every text empty, shown, no plot anchor.
  Section(std::string name, std::string anchor, std::string id, std::string module);

  std::string name;
  std::string anchor;
  std::string id;
  std::string description;  // Markdown when added, HTML in the report
  std::string module;       // key of the module that made it
  std::string module_anchor;
  std::string module_info;
  std::string comment;   // Markdown when added, HTML in the report
  std::string helptext;  // Markdown when added, HTML in the report
  std::string content_before_plot;
  std::string content;  // HTML after the plot
  std::string plot;     // the plot's HTML, or a plot described as JSON text
  bool print_section{true};
  std::optional<std::string> plot_anchor;
  std::string ai_summary;
  std::string status_bar_html;
  std::vector<SectionAlert> alerts;
};

// Every field, in declaration order; an absent plot anchor is null.
nlohmann::ordered_json section_json(const Section& section);

enum class PlotType { Bar, Line, Box, Scatter, Violin, Table, Heatmap, Html, Image, GeneralStats };

// The kind a spelling names ("bargraph", "x/y line", "beeswarm", ...), compared exactly.
std::optional<PlotType> plot_type_from_str(std::string_view text);

}  // namespace orvan::reportfold::types
