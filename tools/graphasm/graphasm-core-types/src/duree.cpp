#include "orvan/graphasm/core_types/duree.hpp"

#include <fmt/format.h>

namespace orvan::graphasm::core_types {

std::string duree(std::chrono::nanoseconds d) {
  const double ns = static_cast<double>(d.count());
  const char* unite = "ns";
  double v = ns;
  if (ns >= 1e9) {
    v = ns / 1e9, unite = "s";
  } else if (ns >= 1e6) {
    v = ns / 1e6, unite = "ms";
  } else if (ns >= 1e3) {
    v = ns / 1e3, unite = "µs";
  }
  std::string s = fmt::format("{:.3f}", v);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s + unite;
}

}  // namespace orvan::graphasm::core_types
