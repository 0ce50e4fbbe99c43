/*
 * Turns environment variables into diagnostic settings and writes trace text to standard error.
 * Lookups go through text_value, which treats an unset variable and one that is not UTF-8 alike as
 * absent; numeric settings then pass strict parsers, where malformed or overflowing text also ends
 * up as absent. Every setting except cutoff_trace is read once, on first use, and kept in a
 * function-local static, so later changes to the environment do not reach it.
 */
#include "orvan/search/core/diag.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace orvan::search::diag {
namespace {

// Rebuilds each code point from the lead byte's payload and six bits per following byte: E2 82 AC
// gives 0x20AC.
bool valid_utf8(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned d = s[i + k];
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the Unicode range are not text.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
      return false;
    i += len;
  }
  return true;
}

const char* text_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return nullptr;
  if (!valid_utf8(reinterpret_cast<const unsigned char*>(v), std::strlen(v))) return nullptr;
  return v;
}

}  // namespace

// Presence alone decides: a variable set to 0 still switches the option on.
bool switch_set(const char* name) { return text_value(name) != nullptr; }

std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Checked before multiplying, so v never wraps: with v at 1844674407370955161 a next digit 5
    // still fits in 64 bits and 6 is refused.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::int32_t> parse_signed32(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    neg = t.front() == '-';
    t.remove_prefix(1);
  }
  auto mag = parse_unsigned(t);
  // parse_unsigned takes a plus sign of its own, so without this test -+5 would parse as -5.
  if (!mag || (t.size() > 0 && t.front() == '+')) return std::nullopt;
  const std::uint64_t limit = neg ? 2147483648ULL : 2147483647ULL;
  if (*mag > limit) return std::nullopt;
  // The magnitude can be 2147483648, which int32 cannot hold, so the negation happens in 64 bits.
  return neg ? static_cast<std::int32_t>(-static_cast<std::int64_t>(*mag))
             : static_cast<std::int32_t>(*mag);
}

bool cutoff_trace() { return switch_set("SEQENG_CUTOFF_TRACE"); }

std::optional<std::uint64_t> seed_trace_length() {
  static const std::optional<std::uint64_t> v = [] {
    const char* t = text_value("SEQENG_SEED_TRACE");
    return t ? parse_unsigned(t) : std::nullopt;
  }();
  return v;
}

std::optional<std::int32_t> cbs_trace_length() {
  static const std::optional<std::int32_t> v = [] {
    const char* t = text_value("SEQENG_CBS_TRACE");
    return t ? parse_signed32(t) : std::nullopt;
  }();
  return v;
}

bool na_trace() {
  static const bool v = switch_set("SEQENG_NA_TRACE");
  return v;
}
bool prelim_prof() {
  static const bool v = switch_set("SEQENG_PRELIM_PROF");
  return v;
}
bool tb_trace() {
  static const bool v = switch_set("SEQENG_TB_TRACE");
  return v;
}
bool itree_trace() {
  static const bool v = switch_set("SEQENG_ITREE_TRACE");
  return v;
}
bool na2_trace() {
  static const bool v = switch_set("SEQENG_NA2_TRACE");
  return v;
}

void trace_line(std::string_view line) {
  const char* p = line.data();
  std::size_t n = line.size();
  while (n > 0) {
    // A write may take only part of the text, so the loop goes on from the first unsent byte.
    ssize_t w = ::write(STDERR_FILENO, p, n);
    if (w <= 0) return;  // diagnostics never fail a search
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace orvan::search::diag
