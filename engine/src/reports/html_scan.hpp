// The few HTML patterns the report pages need, matched by hand with the semantics of a
// leftmost-first regular expression: ASCII letters compared without case, Unicode white
// space for "\s", and word characters for "\b".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::engine {

struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last byte
};

// First match at or after `from` of "(?i)<tag\b[^>]*>".
std::optional<TextSpan> find_start_tag(std::string_view text, std::string_view tag, std::size_t from = 0);

// First match of "(?is)<script\b[^>]*>\s*</script\s*>": an empty script element.
std::optional<TextSpan> find_empty_script(std::string_view text, std::size_t from = 0);

// First match of "(?i)<tag(?:\s[^>]*)?>" (so "<header>" is no "<head>" tag).
std::optional<TextSpan> find_plain_tag(std::string_view text, std::string_view tag);

// The value of "(?i)\b<name>\s*=\s*["']([^"']*)["']" in an element's text, as written.
std::optional<std::string> html_attribute_value(std::string_view element, std::string_view name);

bool iequals_ascii(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);
// Every occurrence of `from` replaced by `to` (from must not be empty).
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace orvan::engine
