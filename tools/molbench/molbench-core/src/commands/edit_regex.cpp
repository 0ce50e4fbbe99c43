/*
 * Wraps RE2 for searching, capturing and template replacement. The constructor compiles the
 * expression and copies its group names into a map; all_captures and replace_all then walk the
 * text match by match, and replace_all looks names up in that map while expanding the template.
 * Both walks must step past empty matches themselves, since RE2 is asked for one match at a time
 * from a given position.
 */
#include "edit_regex.hpp"

#include <re2/re2.h>

#include <map>
#include <orvan/base/error.hpp>

namespace orvan::molbench {

// Keeps RE2 out of the header. The names map lets a template reference such as "$name" be turned
// into a group index.
struct EditRegex::Impl {
  explicit Impl(const std::string& expr, const RE2::Options& o) : re(expr, o) {}
  RE2 re;
  std::map<std::string, int> names;
};

namespace {

RE2::Options options() {
  RE2::Options o;
  // Compile errors are reported by the exception the constructor throws, so RE2 need not log them
  // as well.
  o.set_log_errors(false);
  return o;
}

std::string what_of(const RE2& re, EditRegex::EndEscape end_escape) {
  switch (re.error_code()) {
    case RE2::ErrorMissingParen:
      return "missing closing )";
    case RE2::ErrorMissingBracket:
      return "missing closing ]";
    case RE2::ErrorUnexpectedParen:
      return "unexpected )";
    case RE2::ErrorBadEscape:
      return "invalid escape sequence";
    case RE2::ErrorTrailingBackslash:
      // RE2 has a single code for a trailing backslash; the caller's end_escape picks the wording.
      return end_escape == EditRegex::EndEscape::bad_escape ? "invalid escape sequence"
                                                            : "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument:
      return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize:
      return "invalid repeat count";
    case RE2::ErrorRepeatOp:
      return "invalid nested repetition operator";
    case RE2::ErrorBadCharRange:
      return "invalid character class range";
    case RE2::ErrorBadCharClass:
      return "invalid character class";
    case RE2::ErrorBadPerlOp:
      return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadNamedCapture:
      return "invalid named capture";
    case RE2::ErrorBadUTF8:
      return "invalid UTF-8";
    default:
      return re.error();
  }
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Bytes of the UTF-8 character at `i` (1 for a stray byte or the end).
std::size_t char_width(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 1;
  const auto c = static_cast<unsigned char>(s[i]);
  // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte, or a character cut off by the end of the text, counts as one.
  const std::size_t w = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return i + w <= s.size() ? w : 1;
}

}  // namespace

EditRegex::EditRegex(const std::string& expr, EndEscape end_escape) : expr_(expr) {
  impl_ = std::make_unique<Impl>(expr, options());
  if (!impl_->re.ok())
    throw base::Error("error parsing regexp: " + what_of(impl_->re, end_escape) + ": `" + expr + "`");
  for (const auto& [name, index] : impl_->re.NamedCapturingGroups()) impl_->names[name] = index;
}

// Defined here because deleting Impl through unique_ptr needs its full type. After a move the
// source has a null impl_, so it may only be destroyed or assigned to.
EditRegex::~EditRegex() = default;
EditRegex::EditRegex(EditRegex&&) noexcept = default;
EditRegex& EditRegex::operator=(EditRegex&&) noexcept = default;

bool EditRegex::matches(std::string_view text) const {
  return impl_->re.Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

int EditRegex::group_count() const { return impl_->re.NumberOfCapturingGroups(); }

std::vector<std::vector<std::optional<std::string>>> EditRegex::all_captures(std::string_view text,
                                                                             std::size_t limit) const {
  std::vector<std::vector<std::optional<std::string>>> out;
  const int n = group_count() + 1;
  std::vector<re2::StringPiece> m(static_cast<std::size_t>(n));
  const re2::StringPiece s(text.data(), text.size());
  std::size_t pos = 0;
  // Tells a fresh empty match from one touching the match before it. For "b*" on "abc" the results
  // are "" at 0, "b", and "" at 3; the empty match at 2 is dropped because "b" ended there.
  std::optional<std::size_t> prev_end;
  while (pos <= text.size() && out.size() < limit) {
    if (!impl_->re.Match(s, pos, text.size(), RE2::UNANCHORED, m.data(), n)) break;
    const std::size_t a = static_cast<std::size_t>(m[0].data() - text.data()), b = a + m[0].size();
    bool accept = true;
    if (b == pos) {
      // An empty match that abuts the previous match does not count.
      if (prev_end && a == *prev_end) accept = false;
      pos += char_width(text, pos);
    } else {
      pos = b;
    }
    prev_end = b;
    if (!accept) continue;
    std::vector<std::optional<std::string>> groups;
    // A null data pointer marks a group that took no part, while a group that matched nothing
    // points into the text and gives an empty string.
    for (const auto& g : m)
      groups.push_back(g.data() ? std::optional<std::string>(std::string(g.data(), g.size())) : std::nullopt);
    out.push_back(std::move(groups));
  }
  return out;
}

std::string EditRegex::replace_all(std::string_view text, std::string_view templ) const {
  const int n = group_count() + 1;
  std::vector<re2::StringPiece> m(static_cast<std::size_t>(n));
  const re2::StringPiece s(text.data(), text.size());
  std::string out;
  auto expand = [&] {
    for (std::size_t i = 0; i < templ.size();) {
      if (templ[i] != '$') {
        out.push_back(templ[i++]);
        continue;
      }
      if (i + 1 < templ.size() && templ[i + 1] == '$') {
        out.push_back('$');
        i += 2;
        continue;
      }
      std::size_t j = i + 1;
      const bool brace = j < templ.size() && templ[j] == '{';
      if (brace) ++j;
      const std::size_t name_start = j;
      while (j < templ.size() && name_char(templ[j])) ++j;
      // The name runs as far as it can: "$1x" asks for a group named "1x", so a digit followed by
      // letters needs the form "${1}x". An unknown group, or one that took no part, adds nothing.
      const std::string_view name = templ.substr(name_start, j - name_start);
      if (name.empty() || (brace && (j >= templ.size() || templ[j] != '}'))) {
        out.push_back('$');  // not a reference: the dollar sign stands as written
        ++i;
        continue;
      }
      if (brace) ++j;
      i = j;
      int index = -1;
      if (name.find_first_not_of("0123456789") == std::string_view::npos) {
        // The limit of 8 digits keeps stoi within the range of int; a longer number names no
        // group.
        index = name.size() <= 8 ? std::stoi(std::string(name)) : -1;
      } else if (const auto it = impl_->names.find(std::string(name)); it != impl_->names.end()) {
        index = it->second;
      }
      if (index >= 0 && index < n && m[static_cast<std::size_t>(index)].data())
        out.append(m[static_cast<std::size_t>(index)].data(), m[static_cast<std::size_t>(index)].size());
    }
  };
  // The next search starts at pos, while last_end marks how far the text has been copied.
  // Replacing "b*" in "abc" with "-" gives "-a-c-".
  std::size_t pos = 0, last_end = 0;
  while (pos <= text.size()) {
    if (!impl_->re.Match(s, pos, text.size(), RE2::UNANCHORED, m.data(), n)) break;
    const std::size_t a = static_cast<std::size_t>(m[0].data() - text.data()), b = a + m[0].size();
    out.append(text.substr(last_end, a - last_end));
    // An empty match right after the previous match is not replaced.
    if (b > last_end || a == 0) expand();
    last_end = b;
    const std::size_t w = char_width(text, pos);
    // Moves on by at least one whole character, so an empty match cannot repeat forever and no
    // search starts inside a UTF-8 character. After a longer match the search resumes at its end.
    pos = pos + w > b ? pos + w : pos + 1 > b ? pos + 1 : b;
  }
  out.append(text.substr(last_end));
  return out;
}

}  // namespace orvan::molbench
