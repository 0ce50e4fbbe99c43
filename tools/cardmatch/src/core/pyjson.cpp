// JSON text and table-cell text of value trees, and the text of title fields.
#include "orvan/cardmatch/pyjson.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "orvan/base/error.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/fields.hpp"

namespace orvan::cardmatch {
void write_string(std::string& out, std::string_view text) { base::append_escaped(out, text, base::kJsonAsciiStyle); }

namespace {

// Shortest round-trip digits of |x| (no trailing zeros) and the decimal exponent of the first.
std::pair<std::string, int> shortest_digits(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  if (e == std::string_view::npos) throw base::Error("format {:e}");
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  std::string_view es = sci.substr(e + 1);
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  auto er = std::from_chars(es.data(), es.data() + es.size(), exponent);
  if (er.ec != std::errc()) throw base::Error("exposant de {:e}");
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

// Positional form of digits d1d2... x 10^exponent ("0.00d1d2", "d1d2.d3", "d1d200.0").
std::string positional(const std::string& digits, int exponent) {
  std::string out;
  if (exponent >= 0) {
    std::size_t int_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() > int_digits) {
      out += digits.substr(0, int_digits);
      out += '.';
      out += digits.substr(int_digits);
    } else {
      out += digits;
      out.append(int_digits - digits.size(), '0');
      out += ".0";
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace

std::string python_repr(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  if (x == 0.0) return std::signbit(x) ? "-0.0" : "0.0";
  auto [digits, exponent] = shortest_digits(x);
  std::string out = x < 0 ? "-" : "";
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    int a = exponent < 0 ? -exponent : exponent;
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
  }
  return out + positional(digits, exponent);
}

void write_value(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float:
      out += python_repr(v.get<double>());
      break;
    case Json::value_t::string:
      write_string(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ", ";
        first = false;
        write_value(out, e);
      }
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.items()) {
        if (!first) out += ", ";
        first = false;
        write_string(out, k);
        out += ": ";
        write_value(out, e);
      }
      out += '}';
      break;
    }
    default:
      out += "null";
      break;  // binary and discarded values never occur here
  }
}

std::string dumps(const Json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

std::string python_str(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return {};
    case Json::value_t::boolean:
      return v.get<bool>() ? "True" : "False";
    case Json::value_t::string:
      return v.get<std::string>();
    default:
      return dumps(v);
  }
}

std::string BarField::to_python_string() const {
  switch (kind) {
    case Kind::Int:
      return std::to_string(i);
    case Kind::Text:
      return text;
    case Kind::Float: {
      if (std::isnan(f)) return "nan";
      if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
      if (f == 0.0) return std::signbit(f) ? "-0.0" : "0.0";
      auto [digits, exponent] = shortest_digits(f);
      return (f < 0 ? "-" : "") + positional(digits, exponent);
    }
  }
  return text;
}

}  // namespace orvan::cardmatch
