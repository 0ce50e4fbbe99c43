#pragma once

// Values in the text forms of the Python language (repr, str, float(), str.format() with one
// value) and JSON in the two styles of its json module. Pure functions; no state.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvan::reportfold::report::py {

using Json = nlohmann::ordered_json;

struct FormatSpec {
  std::optional<char32_t> fill;
  std::optional<char32_t> align;
  std::optional<char32_t> sign;
  bool alternate = false;
  bool zero = false;
  std::uint64_t width = 0;
  std::optional<char32_t> grouping;
  std::optional<std::uint64_t> precision;
  std::optional<char32_t> kind;
};

// Invalid: a malformed specification or template, or an option the value does not take.
// Unsupported: a named or second field, or a value that has no formatted form.
enum class FormatError { Invalid, Unsupported };

template <class T>
using Formatted = std::variant<T, FormatError>;

std::string py_repr(const Json& value);
std::string py_repr_float(double x);
std::string py_repr_str(std::string_view text);
std::string py_str(const Json& value);
// Each character by its Unicode lower-case mapping (the C.UTF-8 table, ASCII alone without it);
// `full` adds the one unconditional mapping to two characters, U+0130 to "i" and U+0307, as
// Python's lower() has it. Bytes that are not UTF-8 are kept.
std::string unicode_lower(std::string_view text, bool full);
std::optional<double> py_float(std::string_view text);
std::optional<double> py_float_value(const Json& value);
Formatted<std::string> py_format(std::string_view format, const Json& value);
Formatted<std::string> py_format_value(const Json& value, std::string_view spec);
Formatted<std::string> float_body(double x, const FormatSpec& spec);
std::string general(double x, std::uint64_t precision, bool alternate, bool upper);
std::string finish_number(bool negative, std::string body, const FormatSpec& spec);
std::string pad(std::string_view sign, std::string_view body, const FormatSpec& spec, char32_t default_align);

// JSON text: the indented style (one element per line, UTF-8 kept) and the compact style (one line,
// ", " and ": " separators, ASCII only).
void dump(const Json& value, std::size_t indent, std::size_t depth, std::string& out);
void dump_compact(const Json& value, std::string& out, bool sort_keys);
void dump_str(std::string_view text, std::string& out);
void dump_str_ascii(std::string_view text, std::string& out);
std::string py_json_dumps(const Json& value, std::size_t indent);
std::string py_json_dumps_compact(const Json& value);
std::string py_json_dumps_compact_sorted(const Json& value);

}  // namespace orvan::reportfold::report::py
