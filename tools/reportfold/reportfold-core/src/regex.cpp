#include "reportfold/core/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <re2/re2.h>

#include <cstdint>

#include "orvan/base/utf8.hpp"

namespace orvan::reportfold::core {
namespace {

// The Unicode members of the backtracking engine's classes (Unicode mode): \w letters, numbers
// and the underscore; \d decimal digits; \s separators with the horizontal and vertical spaces.
constexpr std::string_view kWord = "\\p{L}\\p{N}_";
constexpr std::string_view kDigit = "\\p{Nd}";
constexpr std::string_view kSpace = "\\t\\n\\x0B\\f\\r\\x{85}\\x{180E}\\p{Z}";

// The expression in the linear engine's syntax with the same matches, or nothing when it uses
// anything whose meaning could differ there (word boundaries, anchors other than a leading "^"
// and a final "$", POSIX classes, negated classes inside brackets). Constructs the linear engine
// lacks (back-references, look-arounds, possessive repeats) make its compilation fail instead.
std::optional<std::string> linear_form(std::string_view e) {
  std::string out;
  bool in_class = false;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const char ch = e[i];
    if (ch == '\\') {
      if (i + 1 >= e.size()) return std::nullopt;
      const char n = e[++i];
      switch (n) {
        case 'w':
          out += in_class ? std::string(kWord) : "[" + std::string(kWord) + "]";
          break;
        case 'd':
          out += kDigit;  // a class of its own, inside brackets or not
          break;
        case 's':
          out += in_class ? std::string(kSpace) : "[" + std::string(kSpace) + "]";
          break;
        case 'W':
        case 'D':
        case 'S':
          if (in_class) return std::nullopt;
          out += "[^" + std::string(n == 'W' ? kWord : n == 'D' ? kDigit : kSpace) + "]";
          break;
        case 'b':
        case 'B':
        case 'A':
        case 'Z':
        case 'z':
        case 'G':
        case 'h':
        case 'H':
        case 'v':
        case 'V':
        case 'R':
        case 'X':
        case 'K':
        case 'N':
        case 'g':
        case 'k':
        case 'Q':
        case 'E':
        case 'C':
          return std::nullopt;
        default:
          out += ch;
          out += n;
      }
      continue;
    }
    if (in_class) {
      if (ch == '[' && i + 1 < e.size() && (e[i + 1] == ':' || e[i + 1] == '.' || e[i + 1] == '=')) return std::nullopt;
      if (ch == ']') in_class = false;
      out += ch;
      continue;
    }
    if (ch == '[') {
      in_class = true;
      out += ch;
      // A "]" or "^]" right after the opening bracket is a member, not the end.
      if (i + 1 < e.size() && e[i + 1] == '^') out += e[++i];
      if (i + 1 < e.size() && e[i + 1] == ']') out += e[++i];
      continue;
    }
    if (ch == '$') {
      // Only at the very end: there it also matches before a final line feed, as in the
      // backtracking engine.
      if (i + 1 != e.size()) return std::nullopt;
      out += "(?:\\n?\\z)";
      continue;
    }
    if (ch == '^' && i != 0) return std::nullopt;
    if (ch == '(' && i + 1 < e.size() && e[i + 1] == '*') return std::nullopt;  // verbs
    if (ch == '(' && i + 2 < e.size() && e[i + 1] == '?' && e[i + 2] != ':' && e[i + 2] != 'P' && e[i + 2] != '<') {
      // Inline flags: only case and dot-all mean the same in both engines.
      for (std::size_t j = i + 2; j < e.size() && e[j] != ')' && e[j] != ':'; ++j)
        if (e[j] != 'i' && e[j] != 's' && e[j] != '-') return std::nullopt;
    }
    out += ch;
  }
  if (in_class) return std::nullopt;
  return out;
}

}  // namespace

struct Regex::Code {
  pcre2_code* code{nullptr};
  // The same expression in a linear-time engine, for the yes-or-no search (a long line must not
  // take time that grows with its square); absent when the expression has no equivalent there.
  std::unique_ptr<re2::RE2> linear;
  ~Code() { pcre2_code_free(code); }
};

std::optional<Regex> Regex::compile(std::string_view expression) {
  auto r = compile_checked(expression);
  if (r.index() == 1) return std::nullopt;
  return std::get<0>(std::move(r));
}

std::variant<Regex, std::string> Regex::compile_checked(std::string_view expression) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Texts may hold replacement characters but are valid UTF-8; a text that is not is refused by
  // the check at match time rather than read wrongly.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error, buffer, sizeof buffer);
    return std::string(reinterpret_cast<const char*>(buffer)) + " at offset " + std::to_string(offset);
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  Regex out;
  auto holder = std::make_shared<Code>();
  holder->code = code;
  if (auto form = linear_form(expression)) {
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_never_capture(true);
    auto linear = std::make_unique<re2::RE2>(*form, options);
    if (linear->ok()) holder->linear = std::move(linear);
  }
  out.code_ = std::move(holder);
  return out;
}

bool Regex::search(std::string_view text) const {
  // Only whether it matches counts: one reused pair of offsets is enough (0 from the match means
  // "matched, offsets not all stored").
  struct Data {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~Data() { pcre2_match_data_free(data); }
  };
  // Text that is not UTF-8 never matches, as in the backtracking engine.
  if (code_->linear) return base::utf8::is_valid(text) && re2::RE2::PartialMatch(text, *code_->linear);
  thread_local Data holder;
  if (holder.data == nullptr) return false;
  int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, holder.data, nullptr);
  return rc >= 0;
}

std::optional<std::string> Regex::first_match(std::string_view text) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr) >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (ov[1] >= ov[0]) out = std::string(text.substr(ov[0], ov[1] - ov[0]));
  }
  pcre2_match_data_free(data);
  return out;
}

std::optional<std::vector<std::string>> Regex::captures(std::string_view text) const {
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return std::nullopt;
  std::optional<std::vector<std::string>> out;
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data, nullptr);
  if (rc >= 0) {
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const std::uint32_t count = pcre2_get_ovector_count(data);
    out.emplace();
    for (std::uint32_t g = 0; g < count; ++g) {
      const bool set = ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g];
      out->push_back(set ? std::string(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])) : std::string());
    }
  }
  pcre2_match_data_free(data);
  return out;
}

std::vector<std::vector<std::string>> Regex::captures_all(std::string_view text) const {
  std::vector<std::vector<std::string>> out;
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  if (data == nullptr) return out;
  PCRE2_SIZE at = 0;
  while (at <= text.size()) {
    const int rc =
        pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), at, 0, data, nullptr);
    if (rc < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    const std::uint32_t count = pcre2_get_ovector_count(data);
    auto& groups = out.emplace_back();
    for (std::uint32_t g = 0; g < count; ++g) {
      const bool set = ov[2 * g] != PCRE2_UNSET && ov[2 * g + 1] >= ov[2 * g];
      groups.push_back(set ? std::string(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])) : std::string());
    }
    if (ov[1] > ov[0]) {
      at = ov[1];
    } else {
      // An empty match: step over one whole character.
      at = ov[1] + 1;
      while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
  }
  pcre2_match_data_free(data);
  return out;
}

std::optional<std::string> Regex::replace_all(std::string_view text, std::string_view replacement) const {
  std::string out(text.size() + replacement.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    int rc = pcre2_substitute(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc >= 0) {
      out.resize(length);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) return std::nullopt;
    out.assign(length, '\0');  // the length it needs, then once more
  }
  return std::nullopt;
}

}  // namespace orvan::reportfold::core
