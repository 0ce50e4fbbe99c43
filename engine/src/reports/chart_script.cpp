#include "reports/chart_script.hpp"

namespace orvan::engine {
namespace embedded {
// Compiled in from third_party/plotly (engine/embed_chart_script.cmake), each file checked there
// against its published SHA-256.
extern const char k_script[];
extern const unsigned long k_script_size;
extern const char k_licence[];
extern const unsigned long k_licence_size;
}  // namespace embedded

const ChartScript& chart_script() {
  static const ChartScript held{{embedded::k_script, embedded::k_script_size},
                                {embedded::k_licence, embedded::k_licence_size}};
  return held;
}

}  // namespace orvan::engine
