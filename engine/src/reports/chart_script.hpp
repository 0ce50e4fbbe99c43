// The charting library's minified script and licence, served from memory to offline report
// pages in place of its public web address.
#pragma once

#include <string_view>

namespace orvan::engine {

// The public address that report pages use to load the charting script; only compared,
// never fetched.
inline constexpr std::string_view kChartScriptAddress = "https://cdn.plot.ly/plotly-2.35.2.min.js";

struct ChartScript {
  std::string_view script;   // plotly.js 2.35.2, minified distribution file
  std::string_view licence;  // its MIT licence text
};

// Held in the program itself (the published files, checked by their SHA-256 when the program is
// built): no file is read, nothing can be missing.
const ChartScript& chart_script();

}  // namespace orvan::engine
