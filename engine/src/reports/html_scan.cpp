/*
 * Scans page text by hand and hands back byte spans or new strings, leaving its input unchanged.
 * The tag finders share one scheme: jump from one "<" to the next, test the name there, and return
 * the first span that fits, or nothing. start_tag_end holds the common test for start tags, while
 * find_plain_tag applies a stricter rule to what follows the name. A span's end is exclusive, so
 * callers can use it directly as the next search position or as an insertion point.
 */
#include "reports/html_scan.hpp"

#include "reports/unicode_text.hpp"

namespace orvan::engine {
namespace {

// Touches ASCII only, whatever the locale: bytes of multi-byte UTF-8 characters pass unchanged and
// lengths stay the same.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Word characters as a Unicode-aware engine sees them: ASCII letters, digits and "_", and
// (approximately) every non-ASCII character.
bool is_word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

bool matches_at(std::string_view text, std::size_t pos, std::string_view word) {
  // The length test comes first because substr throws for a position past the end; a word cut off
  // by the end of the text is no match.
  return pos + word.size() <= text.size() && iequals_ascii(text.substr(pos, word.size()), word);
}

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (std::size_t n = unicode_space_at(text, pos)) pos += n;
  return pos;
}

// The end of "<tag\b[^>]*>" starting at `pos`, if it matches there.
std::optional<std::size_t> start_tag_end(std::string_view text, std::size_t pos, std::string_view tag) {
  if (text[pos] != '<' || !matches_at(text, pos + 1, tag)) return std::nullopt;
  std::size_t after = pos + 1 + tag.size();
  // The word boundary: with "link" as the tag, "<link>" and "<link rel" pass, "<linked>" does not.
  if (after < text.size() && is_word_byte(static_cast<unsigned char>(text[after]))) return std::nullopt;
  std::size_t close = text.find('>', after);
  if (close == std::string_view::npos) return std::nullopt;
  return close + 1;
}

}  // namespace

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t at = text.find(from, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(to);
    // The search resumes after the match in the source, so inserted text is not searched again;
    // replacing "&" by "&amp;" therefore ends. An empty `from` would leave the position unchanged
    // and loop for ever.
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::optional<TextSpan> find_start_tag(std::string_view text, std::string_view tag, std::size_t from) {
  for (std::size_t pos = text.find('<', from); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    if (auto end = start_tag_end(text, pos, tag)) return TextSpan{pos, *end};
  }
  return std::nullopt;
}

std::optional<TextSpan> find_empty_script(std::string_view text, std::size_t from) {
  for (std::size_t pos = text.find('<', from); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    auto open_end = start_tag_end(text, pos, "script");
    if (!open_end) continue;
    std::size_t at = skip_space(text, *open_end);
    // Anything but white space after the start tag means the script has content of its own, so the
    // search moves on.
    if (!matches_at(text, at, "</script")) continue;
    // 8 is the length of "</script"; white space may still stand before the ">".
    at = skip_space(text, at + 8);
    if (at < text.size() && text[at] == '>') return TextSpan{pos, at + 1};
  }
  return std::nullopt;
}

std::optional<TextSpan> find_plain_tag(std::string_view text, std::string_view tag) {
  for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
    if (!matches_at(text, pos + 1, tag)) continue;
    std::size_t after = pos + 1 + tag.size();
    if (after < text.size() && text[after] == '>') return TextSpan{pos, after + 1};
    // Only white space or ">" may follow the name, so "<body-x>" is refused here, whereas
    // find_start_tag would take it for "body".
    if (unicode_space_at(text, after)) {
      std::size_t close = text.find('>', after);
      if (close != std::string_view::npos) return TextSpan{pos, close + 1};
    }
  }
  return std::nullopt;
}

std::optional<std::string> html_attribute_value(std::string_view element, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (std::size_t pos = 0; pos + name.size() <= element.size(); ++pos) {
    if (!matches_at(element, pos, name)) continue;
    // "\b" before a word character: the previous character must not be one.
    bool name_starts_word = is_word_byte(static_cast<unsigned char>(name.front()));
    bool prev_word = pos > 0 && is_word_byte(static_cast<unsigned char>(element[pos - 1]));
    // A boundary needs a word character on exactly one side: in "xsrc=" the "x" rules out "src",
    // while a space or the start of the text allows it.
    if (name_starts_word == prev_word) continue;
    // For the name "src" in the text src = "a.js", the "=" is found at 4, the quote at 6, and the
    // value spans 7 to 11.
    std::size_t at = skip_space(element, pos + name.size());
    if (at >= element.size() || element[at] != '=') continue;
    at = skip_space(element, at + 1);
    // An unquoted value does not count, and the search goes on further along the element.
    if (at >= element.size() || (element[at] != '"' && element[at] != '\'')) continue;
    std::size_t value_start = at + 1;
    std::size_t value_end = element.find_first_of("\"'", value_start);
    if (value_end == std::string_view::npos) continue;
    return std::string(element.substr(value_start, value_end - value_start));
  }
  return std::nullopt;
}

}  // namespace orvan::engine
