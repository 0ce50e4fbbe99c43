// YAML to value tree with the core schema's typing of plain scalars.

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "reportfold/config/json.hpp"
#include "reportfold/config/yaml.hpp"

namespace orvan::reportfold::config {
namespace {

// Aliases let a small text stand for a huge tree; the conversion stops at these bounds instead.
constexpr std::size_t kMaxNodes = 100'000;
// The root has depth 0, so depth 256 is still accepted and 257 throws. This bounds the recursion
// in convert, which goes one call deeper per level.
constexpr int kMaxDepth = 256;

bool one_of(const std::string& s, std::initializer_list<const char*> forms) {
  for (const char* f : forms)
    if (s == f) return true;
  return false;
}

// An integer in the given base, as the value tree's unsigned or signed form; nothing when the
// text is not one or does not fit 64 bits.
std::optional<Json> integer(std::string_view digits, bool negative, int base) {
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
  // from_chars reports success even when it stops early, so the end must be checked too: 12x is
  // refused. It takes no base prefix and no plus sign, which is why callers strip them first.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  if (!negative) return Json(magnitude);
  // -0 takes the unsigned form, the same as 0.
  if (magnitude == 0) return Json(std::uint64_t{0});
  // The negative range reaches one further than the positive: 9223372036854775808 is accepted and
  // becomes the smallest int64. For 12, 0 - magnitude wraps to 2^64 - 12, which converts to -12.
  if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
  return Json(static_cast<std::int64_t>(0 - magnitude));
}

// [0-9]+(\.[0-9]*)? or \.[0-9]+, then an optional exponent [eE][-+]?[0-9]+ (the sign is outside).
bool is_core_float(std::string_view t) {
  std::size_t i = 0, before = 0, after = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++before;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++after;
    // Digits may be missing on one side of the point but not on both: "1." and ".5" pass, a lone
    // "." does not.
    if (before == 0 && after == 0) return false;
  } else if (before == 0) {
    return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    std::size_t exp = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
    // An exponent mark needs at least one digit after it, so "1e" and "1e+" are no floats.
    if (exp == 0) return false;
  }
  return i == t.size();
}

// Tries one form after another and keeps text that matches none as a string. The order matters:
// is_core_float also accepts bare digits, so without the integer test before it 12 would become a
// double.
Json plain_scalar(const std::string& s) {
  if (one_of(s, {"", "~", "null", "Null", "NULL"})) return Json(nullptr);
  if (one_of(s, {"true", "True", "TRUE"})) return Json(true);
  if (one_of(s, {"false", "False", "FALSE"})) return Json(false);
  const auto digits_only = [](std::string_view t, auto&& accept) {
    return !t.empty() && std::all_of(t.begin(), t.end(), accept);
  };
  const auto is_dec = [](char c) { return c >= '0' && c <= '9'; };
  const std::string_view text(s);
  const bool signed_form = !text.empty() && (text[0] == '-' || text[0] == '+');
  const std::string_view unsigned_part = text.substr(signed_form ? 1 : 0);
  // digits_only is false for an empty view, so text[0] exists inside this branch. A leading plus
  // is dropped: +12 gives 12.
  if (digits_only(unsigned_part, is_dec)) {
    if (auto v = integer(unsigned_part, text[0] == '-', 10)) return *v;
    return Json(std::strtod(s.c_str(), nullptr));  // beyond 64 bits: the nearest double
  }
  if (text.starts_with("0o") && digits_only(text.substr(2), [](char c) { return c >= '0' && c <= '7'; })) {
    // Beyond 64 bits, octal and hex stay text, unlike decimal. A signed form such as -0o17 does
    // not start with the prefix and ends up as text too.
    if (auto v = integer(text.substr(2), false, 8)) return *v;
    return Json(s);
  }
  if (text.starts_with("0x") &&
      digits_only(text.substr(2), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
    if (auto v = integer(text.substr(2), false, 16)) return *v;
    return Json(s);
  }
  if (is_core_float(unsigned_part)) return Json(std::strtod(s.c_str(), nullptr));
  for (const char* sign : {"", "+", "-"}) {
    for (const char* inf : {".inf", ".Inf", ".INF"}) {
      if (s == std::string(sign) + inf)
        return Json(sign[0] == '-' ? -std::numeric_limits<double>::infinity()
                                   : std::numeric_limits<double>::infinity());
    }
  }
  // No sign is accepted here, unlike for infinity: "-.nan" stays text.
  if (one_of(s, {".nan", ".NaN", ".NAN"})) return Json(std::numeric_limits<double>::quiet_NaN());
  return Json(s);
}

Json scalar(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  const std::string& text = node.Scalar();
  // yaml-cpp gives quoted scalars the tag "!", so '5' stays text while a plain 5 becomes a number.
  // With other tags the text is typed as if it were plain.
  if (tag == "!" || tag == "tag:yaml.org,2002:str") return Json(text);
  return plain_scalar(text);
}

struct Converter {
  // Runs up over the whole document and is not reset, so each parse needs its own Converter.
  std::size_t nodes = 0;

  Json convert(const YAML::Node& node, int depth) {
    // Counted before the children are visited, and an aliased node counts again wherever it
    // appears, so the throw comes before the full expansion is built. Mapping keys are not
    // counted.
    if (++nodes > kMaxNodes) throw YamlError("document too large (more than 100000 nodes after alias expansion)");
    if (depth > kMaxDepth) throw YamlError("document nested too deeply (more than 256 levels)");
    switch (node.Type()) {
      case YAML::NodeType::Undefined:
      case YAML::NodeType::Null:
        return Json(nullptr);
      case YAML::NodeType::Scalar:
        return scalar(node);
      case YAML::NodeType::Sequence: {
        Json out = Json::array();
        for (const auto& item : node) out.push_back(convert(item, depth + 1));
        return out;
      }
      case YAML::NodeType::Map: {
        Json out = Json::object();
        for (const auto& entry : node) {
          const YAML::Node& key = entry.first;
          // Keys are not typed: 5 becomes the name "5" and true the name "true". If two entries
          // end up with the same name, the later value replaces the earlier.
          std::string name;
          if (key.IsScalar()) {
            name = key.Scalar();
          } else if (key.IsNull()) {
            name = "null";
          } else {
            // yaml-cpp counts lines from zero, messages from one.
            throw YamlError("mapping key is not a scalar at line " + std::to_string(key.Mark().line + 1));
          }
          out[name] = convert(entry.second, depth + 1);
        }
        return out;
      }
    }
    return Json(nullptr);
  }
};

}  // namespace

Json parse_yaml(std::string_view text) {
  YAML::Node root;
  // Covers the load alone; convert runs after it and throws YamlError by itself.
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    // The reader's own text without the library's name in front: where and what.
    throw YamlError(e.mark.is_null() ? e.msg
                                     : "error at line " + std::to_string(e.mark.line + 1) + ", column " +
                                           std::to_string(e.mark.column + 1) + ": " + e.msg);
  }
  Converter converter;
  return converter.convert(root, 0);
}

// An empty document parses to null and is refused here, just like a list or a bare scalar.
Json parse_yaml_mapping(std::string_view text) {
  Json value = parse_yaml(text);
  if (!value.is_object()) throw YamlError("the document's top level is not a mapping");
  return value;
}

}  // namespace orvan::reportfold::config
