/*
 * Formats numbers as text, leaving the digits to core_types and settling NaN and zero itself.
 */
#include "orvan/graphasm/bin/nombres.hpp"

#include <cmath>

#include "orvan/graphasm/core_types/format_g6.hpp"

namespace orvan::graphasm::bin {

std::string rogner(std::string t) {
  // Whole numbers keep their zeros: "100" stays, "1.50" gives "1.5" and "2.00" gives "2".
  if (t.find('.') == std::string::npos) return t;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::string decimal_court(double x) { return core_types::decimal_court(x); }

std::string fmt_ostream_double(double x) {
  if (std::isnan(x)) return "NaN";
  // Zero is written unsigned in these files.
  if (x == 0) return "0";
  return core_types::format_g6(x);
}

}  // namespace orvan::graphasm::bin
