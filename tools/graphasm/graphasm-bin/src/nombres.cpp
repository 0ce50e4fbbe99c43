#include "orvan/graphasm/bin/nombres.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace orvan::graphasm::bin {

std::string rogner(std::string t) {
  if (t.find('.') == std::string::npos) return t;
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::string decimal_court(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  char tampon[400];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::fixed);
  return std::string(tampon, r.ptr);
}

std::string fmt_ostream_double(double x) {
  if (!std::isfinite(x)) return decimal_court(x);
  if (x == 0) return "0";
  const std::string sci = fmt::format("{:.5e}", x);
  const auto e = sci.find('e');
  const int exposant = std::atoi(sci.c_str() + e + 1);
  if (exposant >= -4 && exposant <= 5) return rogner(fmt::format("{:.{}f}", x, 5 - exposant));
  return fmt::format("{}e{}{:02}", rogner(sci.substr(0, e)), exposant >= 0 ? '+' : '-', std::abs(exposant));
}

}  // namespace orvan::graphasm::bin
