// The charting script (plotly.js 2.35.2, minified) and its MIT licence, built into the program from
// third_party/plotly: the HTML report carries them inline and needs no network to draw its charts.
#pragma once

#include <string_view>

namespace orvan::readscrub {

std::string_view chart_script();
std::string_view chart_script_licence();

}  // namespace orvan::readscrub
