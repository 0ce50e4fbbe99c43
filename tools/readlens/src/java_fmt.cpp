// Data-text number printing built on the shortest round-trip conversions of <charconv>.
#include "orvan/readlens/java_fmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "orvan/base/error.hpp"

namespace orvan::readlens {

// Turns floating-point values into text in the style of Java, and hashes strings with the
// multiply-by-31 rule. java_format produces the shortest fixed and scientific forms, and
// render_java picks one by the exponent, adding ".0" when there is no point: 12 gives 12.0 and
// 1e+07 gives 1.0E7.
std::string render_java(std::string_view plain, std::string_view scientific) {
  auto epos = scientific.find('e');
  if (epos == std::string_view::npos) throw base::Error("internal error: scientific text without exponent");
  std::string_view exp_text = scientific.substr(epos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  int e = 0;
  auto [ptr, ec] = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), e);
  if (ec != std::errc()) throw base::Error("internal error: bad exponent");
  std::string out;
  // One unsigned comparison tests both ends: exponents -3 to 6 map to 0 to 9, while -4 wraps to a
  // huge number.
  if (static_cast<unsigned>(e + 3) >= 10u) {
    out.assign(scientific.substr(0, epos));
    if (out.find('.') == std::string::npos) out += ".0";
    out += 'E';
    out += std::to_string(e);
  } else {
    out.assign(plain);
    if (out.find('.') == std::string::npos) out += ".0";
  }
  return out;
}

namespace {
template <class T>
std::string java_format(T value) {
  // NaN and infinities must leave here, since their text has no exponent and render_java would
  // throw.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char plain[400], sci[64];
  auto p = std::to_chars(plain, plain + sizeof plain, value, std::chars_format::fixed);
  auto s = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  return render_java(std::string_view(plain, p.ptr - plain), std::string_view(sci, s.ptr - sci));
}
}  // namespace

std::string java_f64(double value) { return java_format(value); }
std::string java_f32(float value) { return java_format(value); }

std::int32_t string_hash(std::string_view text) {
  // Unsigned arithmetic makes overflow wrap; "ab" gives 97 * 31 + 98 = 3105.
  std::uint32_t h = 0;
  for (unsigned char c : text) h = h * 31u + c;
  return static_cast<std::int32_t>(h);
}

}  // namespace orvan::readlens
