// The JSON values written into the HTML pages: compact, keys in the order given, pure ASCII
// output, floats in their shortest round-trip digits (NaN and the infinities spelled out).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvan::asmqual::report {

struct Json {
  struct Null {};
  using Arr = std::vector<Json>;
  using Obj = std::vector<std::pair<std::string, Json>>;  // a list: order kept, repeats kept
  std::variant<Null, bool, std::int64_t, double, std::string, Arr, Obj> v;

  static Json null() { return Json{Null{}}; }
  static Json boolean(bool b) { return Json{b}; }
  static Json integer(std::int64_t i) { return Json{i}; }
  static Json real(double d) { return Json{d}; }
  static Json str(std::string_view s) { return Json{std::string(s)}; }
  static Json arr(Arr a) { return Json{std::move(a)}; }
  static Json obj(std::vector<std::pair<std::string_view, Json>> pairs);

  // Appends the value's text to `out`; no indentation, no trailing newline.
  void write(std::string& out) const;
};

// Shortest digits; exponent form ("1e+16", "1.5e-07") below 1e-4 and from 1e16 on.
std::string py_repr_float(double v);
// The quoted text, every character outside printable ASCII as \u escapes (surrogate pairs above
// U+FFFF).
void escape_to_ascii(std::string_view text, std::string& out);

}  // namespace orvan::asmqual::report
