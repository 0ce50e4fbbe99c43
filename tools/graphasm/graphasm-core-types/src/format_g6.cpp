/*
 * Turns doubles into text: `format_g6` keeps six significant digits in the manner of C's %g, and
 * `decimal_court` gives the shortest plain decimal that reads back as the same double.
 */
#include "orvan/graphasm/core_types/format_g6.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "orvan/graphasm/core_types/abandon.hpp"

namespace orvan::graphasm::core_types {

std::string_view rogner(std::string_view texte) {
  // Without a point the zeros carry value: "100" stays whole, while "1.500" gives "1.5" and
  // "2.000" gives "2".
  if (texte.find('.') == std::string_view::npos) return texte;
  while (!texte.empty() && texte.back() == '0') texte.remove_suffix(1);
  while (!texte.empty() && texte.back() == '.') texte.remove_suffix(1);
  return texte;
}

std::string trim_zeros(std::string_view texte) { return std::string(rogner(texte)); }

std::string decimal_court(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // Fixed notation of a double stays under 340 characters, even near the smallest values, so the
  // result fits.
  char tampon[400];
  const auto r = std::to_chars(tampon, tampon + sizeof tampon, x, std::chars_format::fixed);
  return std::string(tampon, r.ptr);
}

std::string format_g6(double x) {
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0.0) return std::signbit(x) ? "-0" : "0";
  const double a = std::fabs(x);
  // The exponent is taken after rounding, not from `x` itself: 999999.7 becomes "1.00000e+06", so
  // e is 6 and the result is "1e+06".
  const std::string sci = fmt::format("{:.5e}", a);
  const auto pos_e = sci.find('e');
  if (pos_e == std::string::npos) abandon("le format {:.5e} produit toujours un exposant");
  char* fin = nullptr;
  const long e = std::strtol(sci.c_str() + pos_e + 1, &fin, 10);
  if (fin == sci.c_str() + pos_e + 1 || *fin != '\0') abandon("exposant entier");
  std::string r;
  if (e < -4 || e >= 6) {
    r = trim_zeros(std::string_view(sci).substr(0, pos_e)) + "e" + (e < 0 ? "-" : "+") +
        fmt::format("{:02}", e < 0 ? -e : e);
  } else {
    // 5 - e decimals leave six significant digits: 123.456789 has e = 2 and gives "123.457".
    r = trim_zeros(fmt::format("{:.{}f}", a, static_cast<int>(5 - e)));
  }
  return x < 0 ? "-" + r : r;
}

}  // namespace orvan::graphasm::core_types
