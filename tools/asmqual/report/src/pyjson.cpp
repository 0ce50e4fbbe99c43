/*
 * Turns a tree of JSON values into compact ASCII text, recursing through arrays and objects and
 * appending to one output string. Numbers follow Python's repr, with NaN and the infinities
 * spelled as Python's json module spells them. Strings and object keys share one escaper, so the
 * output holds no byte above 0x7E.
 */
#include "orvan/asmqual/report/pyjson.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "orvan/asmqual/report/store.hpp"

namespace orvan::asmqual::report {

// Pairs keep the order given, and a repeated key is written twice, since nothing here looks for
// duplicates.
Json Json::obj(std::vector<std::pair<std::string_view, Json>> pairs) {
  Obj o;
  o.reserve(pairs.size());
  for (auto& [k, val] : pairs) o.emplace_back(std::string(k), std::move(val));
  return Json{std::move(o)};
}

std::string py_repr_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  // With no precision given, to_chars yields the shortest digits that read back as the same
  // double, so only the exponent has to be reshaped.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  const auto e = s.find('e');
  int exp = 0;
  // Neither check can fail for a finite double.
  if (e == std::string_view::npos) {
    std::fprintf(stderr, "format %e sans exposant\n", v);
    std::abort();
  }
  // from_chars takes a minus sign but no plus, hence the extra step over '+'.
  if (std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exp).ec != std::errc()) {
    std::fprintf(stderr, "exposant décimal de %e\n", v);
    std::abort();
  }
  // Python's repr leaves fixed notation outside these bounds: 0.0001 stays fixed, 0.00001 becomes
  // 1e-05 and 1e16 becomes 1e+16.
  if (exp < -4 || exp >= 16) {
    std::string out(s.substr(0, e));
    out += 'e';
    out += exp < 0 ? '-' : '+';
    const int a = exp < 0 ? -exp : exp;
    // The padding zero was lost in the int, so -5 needs it back; positive exponents here start at
    // 16.
    if (exp < 0 && a < 10) out += '0';
    out += std::to_string(a);
    return out;
  }
  return python_float_str(v);
}

void escape_to_ascii(std::string_view text, std::string& out) {
  static const char* hex = "0123456789abcdef";
  auto u4 = [&](unsigned cp) {
    out += "\\u";
    for (int sh = 12; sh >= 0; sh -= 4) out += hex[(cp >> sh) & 0xF];
  };
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned cp = c;
    std::size_t len = 1;
    // Decoding of well-formed UTF-8; a stray byte stands for itself (U+0080..U+00FF).
    if (c >= 0xC0) {
      std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // The mask keeps the payload bits of the lead byte: for a three-byte sequence 0x7F >> 3 is
      // 0x0F.
      unsigned acc = c & (0x7F >> need);
      bool ok = i + need <= text.size();
      for (std::size_t k = 1; ok && k < need; ++k) {
        unsigned char d = static_cast<unsigned char>(text[i + k]);
        ok = (d & 0xC0) == 0x80;
        acc = (acc << 6) | (d & 0x3F);
      }
      if (ok) cp = acc, len = need;
    }
    i += len;
    switch (cp) {
      case 0x08:
        out += "\\b";
        continue;
      case 0x09:
        out += "\\t";
        continue;
      case 0x0A:
        out += "\\n";
        continue;
      case 0x0C:
        out += "\\f";
        continue;
      case 0x0D:
        out += "\\r";
        continue;
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp < 0x20 || cp > 0x7E) {
      if (cp > 0xFFFF) {
        const unsigned x = cp - 0x10000;
        u4(0xD800 + (x >> 10));
        u4(0xDC00 + (x & 0x3FF));
      } else {
        u4(cp);
      }
    } else {
      out += static_cast<char>(cp);
    }
  }
  out += '"';
}

void Json::write(std::string& out) const {
  struct Visit {
    std::string& out;
    void operator()(const Null&) const { out += "null"; }
    void operator()(bool b) const { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) const { out += std::to_string(i); }
    void operator()(double d) const { out += py_repr_float(d); }
    void operator()(const std::string& s) const { escape_to_ascii(s, out); }
    void operator()(const Arr& a) const {
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        a[i].write(out);
      }
      out += ']';
    }
    void operator()(const Obj& o) const {
      out += '{';
      for (std::size_t i = 0; i < o.size(); ++i) {
        if (i) out += ',';
        escape_to_ascii(o[i].first, out);
        out += ':';
        o[i].second.write(out);
      }
      out += '}';
    }
  };
  std::visit(Visit{out}, v);
}

}  // namespace orvan::asmqual::report
