/*
 * Searches text by regular expression or by counting mismatched bytes, reads signed decimals, and
 * escapes text for messages. ByteRegex compiles its expression once and keeps it behind a shared
 * pointer that matches and find read. atoi_checked routes each failure through one lambda, which
 * quotes the input with quote or quote_text before throwing. hamming_any and hamming_all slide a
 * window over the text and leave the counting to mismatches_at, after ruling out patterns that do
 * not fit.
 */
#include "search_text.hpp"

#include <re2/re2.h>

#include <array>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>

namespace orvan::molbench::search {

struct ByteRegex::Impl {
  explicit Impl(const std::string& text) : re(text, options()) {}
  static RE2::Options options() {
    RE2::Options o;
    o.set_log_errors(false);
    // 256 << 20 is 268435456 bytes, the memory budget RE2 gets for the compiled program and its
    // matching caches; an expression that needs too much of it fails to compile.
    o.set_max_mem(256 << 20);
    return o;
  }
  RE2 re;
};

ByteRegex::ByteRegex(const std::string& text) {
  // The expression is checked while still local, so a failed compile throws before impl_ is set
  // and matches and find can rely on a usable expression.
  auto impl = std::make_shared<const Impl>(text);
  if (!impl->re.ok()) throw base::Error("error parsing regexp: " + impl->re.error());
  impl_ = std::move(impl);
}

bool ByteRegex::matches(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), impl_->re);
}

bool ByteRegex::find(std::string_view text, std::size_t& begin, std::size_t& end) const {
  re2::StringPiece whole(text.data(), text.size()), m;
  if (!impl_->re.Match(whole, 0, whole.size(), RE2::UNANCHORED, &m, 1)) return false;
  // The match points into the caller's bytes, so subtracting the start of the text gives its
  // offset. An empty match gives begin == end, and on a failed search neither output is touched.
  begin = static_cast<std::size_t>(m.data() - text.data());
  end = begin + m.size();
  return true;
}

std::string quote(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string q = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t':
        q += "\\t";
        break;
      case '\n':
        q += "\\n";
        break;
      case '\r':
        q += "\\r";
        break;
      case '"':
        q += "\\\"";
        break;
      case '\\':
        q += "\\\\";
        break;
      default:
        if (c >= 0x20 && c <= 0x7e) {
          q.push_back(ch);
        } else {
          q += "\\x";
          // High four bits first, then the low four: byte 0x1b gives 1 and 11, written as \x1b.
          // Going through unsigned char keeps bytes above 0x7f from becoming negative indices.
          q.push_back(hex[c >> 4]);
          q.push_back(hex[c & 15]);
        }
    }
  }
  return q + "\"";
}

std::string quote_text(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string q = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '\a':
          q += "\\a";
          break;
        case '\b':
          q += "\\b";
          break;
        case '\f':
          q += "\\f";
          break;
        case '\n':
          q += "\\n";
          break;
        case '\r':
          q += "\\r";
          break;
        case '\t':
          q += "\\t";
          break;
        case '\v':
          q += "\\v";
          break;
        case '"':
          q += "\\\"";
          break;
        case '\\':
          q += "\\\\";
          break;
        default:
          if (c >= 0x20 && c != 0x7f) {
            q.push_back(static_cast<char>(c));
          } else {
            q += "\\x";
            q.push_back(hex[c >> 4]);
            q.push_back(hex[c & 15]);
          }
      }
      continue;
    }
    const std::size_t n = base::utf8::sequence_length(text, i);
    // A length of 0 marks a byte that starts no valid sequence. It is escaped alone and reading
    // resumes at the very next byte, so one bad byte does not swallow the valid text after it.
    if (n == 0) {
      q += "\\x";
      q.push_back(hex[c >> 4]);
      q.push_back(hex[c & 15]);
      ++i;
      continue;
    }
    // U+0080 to U+009F, the second set of control characters, are two bytes C2 80 to C2 9F.
    if (n == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      const auto low = static_cast<unsigned char>(text[i + 1]);
      q += "\\u00";
      q.push_back(hex[low >> 4]);
      q.push_back(hex[low & 15]);
    } else {
      q.append(text.substr(i, n));
    }
    i += n;
  }
  q += '"';
  return q;
}

std::int64_t atoi_checked(std::string_view text, bool distinguish_range, bool letters_as_text) {
  // The declared return type lets callers write "return fail(...)", although the lambda leaves by
  // throwing.
  auto fail = [&](const char* why) -> std::int64_t {
    throw base::Error("strconv.Atoi: parsing " + (letters_as_text ? quote_text(text) : quote(text)) + ": " + why);
  };
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Catches both the empty text and a sign with nothing after it.
  if (i == text.size()) return fail("invalid syntax");
  // All digits are checked before any arithmetic, so a text that is both too long and malformed,
  // such as "99999999999999999999x", is reported as a syntax error and not as a range error.
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return fail("invalid syntax");
  // Accumulate as a negative number so that the smallest value fits.
  std::int64_t v = 0;
  bool range = false;
  for (; i < text.size(); ++i) {
    const int d = text[i] - '0';
    // Tests whether v * 10 - d would pass INT64_MIN before computing it, since signed overflow is
    // undefined. With v = -922337203685477580, d = 8 is accepted and lands exactly on INT64_MIN,
    // while d = 9 makes the bound -922337203685477579 and is refused.
    if (v < (INT64_MIN + d) / 10) {
      range = true;
      break;
    }
    v = v * 10 - d;
  }
  // Without a minus sign, 9223372036854775808 accumulates to INT64_MIN, whose negation does not
  // fit, so it counts as out of range.
  if (!range && !negative && v == INT64_MIN) range = true;
  if (range) return fail(distinguish_range ? "value out of range" : "invalid syntax");
  return negative ? v : -v;
}

void lower_in_place(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// The caller must ensure that offset + pattern.size() stays within the text, as nothing is checked
// here. After an early stop the result is limit + 1, which says "too many" and is not the full
// count.
std::uint64_t mismatches_at(std::string_view text, std::string_view pattern, std::size_t offset, std::uint64_t limit) {
  std::uint64_t n = 0;
  const char* t = text.data() + offset;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (t[i] != pattern[i] && ++n > limit) return n;
  return n;
}

bool hamming_any(std::string_view text, std::string_view pattern, std::uint64_t k) {
  if (pattern.empty() || pattern.size() > text.size()) return false;
  // No window can differ in more bytes than the pattern has, so the first one already qualifies.
  if (k >= pattern.size()) return true;
  const std::size_t last = text.size() - pattern.size();
  for (std::size_t o = 0; o <= last; ++o)
    if (mismatches_at(text, pattern, o, k) <= k) return true;
  return false;
}

// Discards what out held before, even when nothing matches. Windows may overlap: "AC" in "AAC"
// with k = 1 gives 0 (one mismatch) and 1 (none).
void hamming_all(std::string_view text, std::string_view pattern, std::uint64_t k, std::vector<std::size_t>& out) {
  out.clear();
  if (pattern.empty() || pattern.size() > text.size()) return;
  const std::size_t last = text.size() - pattern.size();
  for (std::size_t o = 0; o <= last; ++o)
    if (mismatches_at(text, pattern, o, k) <= k) out.push_back(o);
}

bool all_in(std::string_view s, std::string_view set) {
  // One table lookup per byte of s, however large the set; the unsigned casts keep bytes above 127
  // inside the table.
  std::array<bool, 256> in{};
  for (const char c : set) in[static_cast<unsigned char>(c)] = true;
  for (const char c : s)
    if (!in[static_cast<unsigned char>(c)]) return false;
  return true;
}

// T and U stand for each other, so a pattern matches DNA and RNA alike, and codes that include T
// also list U. The results are string literals, which the caller must not free.
const char* degenerate_class(char c) {
  switch (c) {
    case 'A':
      return "A";
    case 'C':
      return "C";
    case 'G':
      return "G";
    case 'T':
    case 'U':
      return "[TU]";
    case 'R':
      return "[AG]";
    case 'Y':
      return "[CTU]";
    case 'S':
      return "[CG]";
    case 'W':
      return "[ATU]";
    case 'K':
      return "[GTU]";
    case 'M':
      return "[AC]";
    case 'B':
      return "[CGTU]";
    case 'D':
      return "[AGTU]";
    case 'H':
      return "[ACTU]";
    case 'V':
      return "[ACG]";
    case 'N':
      return "[ACGTU]";
    case 'a':
      return "a";
    case 'c':
      return "c";
    case 'g':
      return "g";
    case 't':
    case 'u':
      return "[tu]";
    case 'r':
      return "[ag]";
    case 'y':
      return "[ctu]";
    case 's':
      return "[cg]";
    case 'w':
      return "[atu]";
    case 'k':
      return "[gtu]";
    case 'm':
      return "[ac]";
    case 'b':
      return "[cgtu]";
    case 'd':
      return "[agtu]";
    case 'h':
      return "[actu]";
    case 'v':
      return "[acg]";
    case 'n':
      return "[acgtu]";
    default:
      return nullptr;
  }
}

}  // namespace orvan::molbench::search
