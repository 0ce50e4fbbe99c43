// JSON text and table-cell text of value trees, and the text of title fields.
#include "orvan/cardmatch/pyjson.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "orvan/base/numfmt.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/fields.hpp"

namespace orvan::cardmatch {
void write_string(std::string& out, std::string_view text) { base::append_escaped(out, text, base::kJsonAsciiStyle); }

std::string python_repr(double x) {
  // JSON's names for the values Python writes as nan and inf.
  if (std::isnan(x)) return "NaN";
  // The sign test is only reached by infinities, as NaN has already returned.
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  return base::format_python_repr(x);
}

void write_value(std::string& out, const Json& v) {
  // Scalars the helper can write end here; strings, arrays and objects go on to the switch.
  if (base::append_python_json_scalar(out, v)) return;
  switch (v.type()) {
    case Json::value_t::string:
      write_string(out, v.get_ref<const std::string&>());
      break;
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        // The blanks after commas and colons follow the default layout of Python's json.dumps, as
        // in {"a": ["b", "c"]}. Each nesting level is one recursive call, so stack use grows with
        // the depth of the tree.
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

// Cell text differs from JSON text at the top level only: null is empty, booleans are capitalised
// and strings carry no quotes. Inside an array or object, dumps applies, so a string there is
// quoted and escaped.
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

// Integers and text come out as they were read, while floats are written positionally, without an
// exponent. The final return covers a kind outside the three cases.
std::string BarField::to_python_string() const {
  switch (kind) {
    case Kind::Int:
      return std::to_string(i);
    case Kind::Text:
      return text;
    case Kind::Float:
      return base::format_python_positional(f);
  }
  return text;
}

}  // namespace orvan::cardmatch
