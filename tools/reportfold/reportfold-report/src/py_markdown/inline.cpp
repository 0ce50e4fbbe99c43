// The inline step: code spans, escapes, links, images, line breaks, raw HTML, entities and
// emphasis, found in the tree's texts and put back as elements.

#include <algorithm>

#include "model.hpp"

namespace orvan::reportfold::report::py_markdown {
namespace {

// Half-open range found by search. For slots 3, 4, 14 and 15 it covers just the opening marker,
// and handle_match works out where the construct really ends.
struct Candidate {
  std::size_t start, end;
  std::size_t a = 0, b = 0;  // a captured span, where the slot needs one
};

// Has three outcomes that handle_inline treats differently. With matched false, the search goes on
// just past the opening marker. With matched true and no node, the span stays as written and is
// skipped. With a node, the span is stashed and replaced by a placeholder.
struct Result {
  bool matched = false;  // start/end given
  std::size_t start = 0, end = 0;
  std::optional<Node> node;
};

bool is_alnum_ascii(char32_t c) { return is_digit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_letter_ascii(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Decides where underscore emphasis may open and close: em_anchored asks it about the characters
// on either side of a run, so "a_b_c" holds no emphasis.
bool is_word(char32_t c) {
  if (c == U'_' || is_alnum_ascii(c)) return true;
  if (c < 0x80) return false;
  // Letters and digits beyond ASCII: every code point above the Latin-1 punctuation that is not
  // white space or a general punctuation/symbol block counts as a word character.
  if (white_space(c)) return false;
  if (c >= 0xA0 && c <= 0xBF)
    return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA || c == 0xBC || c == 0xBD ||
           c == 0xBE;
  // The multiplication and division signs sit in the middle of the Latin-1 letters, so they need a
  // test of their own.
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;
  return true;
}

// Builds prefix, decimal index and ETX. Padding sets a minimum width and never truncates: 7
// becomes "0007" and 12345 stays as it is.
Text placeholder(const Text& prefix, std::size_t index, bool padded) {
  std::string digits = std::to_string(index);
  if (padded && digits.size() < 4) digits = std::string(4 - digits.size(), '0') + digits;
  return prefix + to_text(digits) + ETX;
}

// An entity: "&", then "#" digits, "#x"/"#X" hex digits, or ASCII letters/digits; then ";".
std::optional<std::size_t> entity_end(const Text& s, std::size_t i) {
  if (i >= s.size() || s[i] != U'&') return std::nullopt;
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == U'#') {
    ++j;
    if (j < s.size() && (s[j] == U'x' || s[j] == U'X')) {
      ++j;
      const std::size_t from = j;
      while (j < s.size() && is_hex(s[j])) ++j;
      // At least one digit is required, so "&#x;" is not an entity.
      if (j == from) return std::nullopt;
    } else {
      const std::size_t from = j;
      while (j < s.size() && is_digit(s[j])) ++j;
      if (j == from) return std::nullopt;
    }
  } else {
    const std::size_t from = j;
    while (j < s.size() && is_alnum_ascii(s[j])) ++j;
    if (j == from) return std::nullopt;
  }
  // The result is one past the semicolon: for "&amp;" at 0 it is 5. Without the semicolon the
  // ampersand stays plain text.
  if (j < s.size() && s[j] == U';') return j + 1;
  return std::nullopt;
}

// Raw HTML at position i (a "<"): its end, or nothing.
std::optional<std::size_t> html_end(const Text& s, std::size_t i) {
  if (i + 1 >= s.size() || s[i] != U'<') return std::nullopt;
  // Finds the first closing mark after the opening one. It gives up if the same opening mark
  // occurs again in between, so an unclosed comment does not swallow the start of the next one.
  const auto delimited = [&](std::u32string_view open, std::u32string_view close) -> std::optional<std::size_t> {
    const std::size_t inner = i + open.size();
    const std::size_t found = s.find(close, inner);
    if (found == Text::npos) return std::nullopt;
    if (Text(s.substr(inner, found - inner)).find(open) != Text::npos) return std::nullopt;
    return found + close.size();
  };
  if (matches_at(s, i, U"<?")) return delimited(U"<?", U"?>");
  if (matches_at(s, i, U"<!--")) return delimited(U"<!--", U"-->");
  if (matches_at(s, i, U"<![CDATA[")) return delimited(U"<![CDATA[", U"]]>");
  // This must come after the comment and CDATA tests, which share the prefix "<!". Other
  // declarations are not treated as raw HTML.
  if (matches_at(s, i, U"<!")) return std::nullopt;
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == U'/') ++j;
  if (j >= s.size() || !is_letter_ascii(s[j])) return std::nullopt;
  // The name part stops at "@" as well, and only a space or ">" may follow it, so "<me@host>" is
  // rejected. After the first space "@" is allowed, and the first ">" ends the tag even inside a
  // quoted attribute.
  ++j;
  while (j < s.size() && s[j] != U'<' && s[j] != U'>' && s[j] != U'@' && s[j] != U' ') ++j;
  if (j < s.size() && s[j] == U' ') {
    ++j;
    while (j < s.size() && s[j] != U'<' && s[j] != U'>') ++j;
  }
  if (j < s.size() && s[j] == U'>') return j + 1;
  return std::nullopt;
}

// Adds a piece to a text or tail. An empty slot counts as unset and takes over the flag of the new
// part. Joining onto existing text clears the flag, since the mixture is no longer verbatim as a
// whole.
void set_or_append(std::optional<Text>& slot, bool& verbatim, const Text& part, bool part_verbatim) {
  if (!slot) {
    slot = part;
    verbatim = part_verbatim;
  } else if (!slot->empty()) {
    *slot += part;
    verbatim = false;
  } else {
    slot = part;
    verbatim = part_verbatim;
  }
}

// Offsets into the matched text: group 2 is [g2s, g2e), g3 is the second group for rules 0 to 2,
// and end lies past the closing marker. Group 3 may be empty under rules 0 and 1.
struct EmMatch {
  std::size_t g2s, g2e, end;
  std::optional<std::pair<std::size_t, std::size_t>> g3;
};

// Works in two phases over one shared stash. handle_inline replaces each construct with a
// placeholder that names a stashed node, and process_placeholders later turns those placeholders
// back into elements and text. Indices stay valid between the phases because nodes are only
// appended, never removed.
class InlineRun {
 public:
  explicit InlineRun(Inline& state) : st_(state) {}

  Text handle_inline(Text text, int slot);
  std::vector<std::size_t> process_placeholders(const Text& text, Element& parent, bool is_text, bool verbatim);
  Text html_unescape(const Text& text);

 private:
  std::optional<Candidate> search(int slot, const Text& t, std::size_t pos);
  Result handle_match(int slot, const Candidate& c, const Text& t);
  std::optional<EmMatch> em_anchored(bool underscore, int rule, const Text& t, std::size_t pos);
  Element build_em(bool underscore, int rule, const Text& t, const EmMatch& m);
  void parse_sub_patterns(const Text& t, Element& parent, bool has_last, int rule, bool underscore);
  void restore_element(Element& element);

  // Owned by the caller of inline_walk and must outlive the run. Stashed nodes and raw HTML
  // collect here over the whole tree, so an index is unique across all its texts.
  Inline& st_;
};

// Returns the leftmost candidate of one slot at or after pos. Slot numbers are also priorities:
// handle_inline exhausts a lower slot before trying the next, so code spans hide their content
// from escapes, and escapes hide brackets and markers from links and emphasis.
std::optional<Candidate> InlineRun::search(int slot, const Text& t, std::size_t pos) {
  const std::size_t n = t.size();
  switch (slot) {
    case 0: {  // code span
      std::size_t i = pos;
      while (i < n) {
        // A backtick right after a backslash cannot open a span. It is left for slot 1 to handle
        // as an escape.
        if (t[i] != U'`' || (i > 0 && t[i - 1] == U'\\')) {
          ++i;
          continue;
        }
        std::size_t run = 0;
        while (i + run < n && t[i + run] == U'`') ++run;
        std::size_t j = i + run + 1;  // at least one character inside
        while (j < n) {
          if (t[j] != U'`') {
            ++j;
            continue;
          }
          std::size_t close = 0;
          while (j + close < n && t[j + close] == U'`') ++close;
          // Only a closing run of the same length counts. In "``a`b``" the single backtick at 3 is
          // passed over and the run at 5 closes, giving {0, 7, 2, 5} with the content "a`b".
          if (close == run) return Candidate{i, j + close, i + run, j};
          j += close;
        }
        // Without a closing run the whole opening run is skipped, so a shorter part of it cannot
        // open a span.
        i += run;
      }
      return std::nullopt;
    }
    case 1:  // backslash escape
      for (std::size_t i = pos; i + 1 < n; ++i)
        if (t[i] == U'\\') return Candidate{i, i + 2, i + 1, i + 2};
      return std::nullopt;
    // A bracket after "!" is left to slot 4. Because links go first, an image inside a link's text
    // is still raw when the link is taken, and is found when that text is processed from slot 4
    // on.
    case 3:
      for (std::size_t i = pos; i < n; ++i)
        if (t[i] == U'[' && (i == 0 || t[i - 1] != U'!')) return Candidate{i, i + 1};
      return std::nullopt;
    case 4:
      for (std::size_t i = pos; i + 1 < n; ++i)
        if (t[i] == U'!' && t[i + 1] == U'[') return Candidate{i, i + 2};
      return std::nullopt;
    case 10:
      for (std::size_t i = pos; i + 2 < n; ++i)
        if (t[i] == U' ' && t[i + 1] == U' ' && t[i + 2] == U'\n') return Candidate{i, i + 3};
      return std::nullopt;
    case 11:
      for (std::size_t i = pos; i < n; ++i)
        if (auto e = html_end(t, i)) return Candidate{i, *e};
      return std::nullopt;
    case 12:
      for (std::size_t i = pos; i < n; ++i)
        if (auto e = entity_end(t, i)) return Candidate{i, *e};
      return std::nullopt;
    // Finds one to three markers standing alone between white space or the ends of the text, as in
    // "2 * 3". They are stashed as plain text so that slots 14 and 15 cannot take them for
    // emphasis.
    case 13:
      for (std::size_t i = pos; i < n; ++i) {
        if (t[i] != U'*' && t[i] != U'_') continue;
        if (i > 0 && !white_space(t[i - 1])) continue;
        std::size_t run = 0;
        while (i + run < n && t[i + run] == t[i]) ++run;
        // Stepping on by one character is enough here: the rest of a longer run is preceded by a
        // marker, not white space, and fails the test above.
        if (run > 3) continue;
        if (i + run < n && !white_space(t[i + run])) continue;
        return Candidate{i, i + run};
      }
      return std::nullopt;
    case 14:
    case 15: {
      const char32_t marker = slot == 14 ? U'*' : U'_';
      const std::size_t i = t.find(marker, pos);
      if (i == Text::npos) return std::nullopt;
      return Candidate{i, i + 1};
    }
    default:
      return std::nullopt;
  }
}

// ---- links and images ----

struct LinkText {
  Text text;
  std::size_t end;
};

// Expects i just past the opening bracket, hence the starting depth of 1. Nested pairs are kept:
// for "[a[b]c]" and i = 1 it gives "a[b]c" with end 7. Escaped brackets do not count, as slot 1
// has already replaced them with placeholders.
std::optional<LinkText> get_text(const Text& t, std::size_t i) {
  int depth = 1;
  Text out;
  for (; i < t.size(); ++i) {
    if (t[i] == U'[')
      ++depth;
    else if (t[i] == U']')
      --depth;
    if (depth == 0) return LinkText{out, i + 1};
    out += t[i];
  }
  return std::nullopt;
}

Text collapse_space(const Text& s) {
  Text out;
  bool in_space = false;
  for (char32_t c : s) {
    if (white_space(c)) {
      if (!in_space) out += U' ';
      in_space = true;
    } else {
      out += c;
      in_space = false;
    }
  }
  return out;
}

struct Destination {
  Text href;
  std::optional<Text> title;
  std::size_t end;
};

// Parses "(address)" or "(address "title")" right at i; not even a space may come before the
// parenthesis. The address can keep trailing spaces, which handle_match strips, and end lies past
// the closing parenthesis.
std::optional<Destination> get_link_raw(const Text& t, std::size_t i) {
  if (i >= t.size() || t[i] != U'(') return std::nullopt;
  std::size_t j = i + 1;
  while (j < t.size() && white_space(t[j])) ++j;
  const std::size_t s = j;
  // The angle form is tried first. If it has another "<" inside, an unclosed title, or no
  // parenthesis at the end, control falls through to the general scan, which starts again at s and
  // treats "<" as an ordinary character.
  if (j < t.size() && t[j] == U'<') {
    const std::size_t close = t.find(U'>', j + 1);
    const std::size_t lt = t.find(U'<', j + 1);
    if (close != Text::npos && (lt == Text::npos || lt > close)) {
      std::size_t k = close + 1;
      while (k < t.size() && white_space(t[k])) ++k;
      std::optional<Text> title;
      bool ok = true;
      if (k < t.size() && (t[k] == U'"' || t[k] == U'\'')) {
        const std::size_t q = t.find(t[k], k + 1);
        if (q == Text::npos)
          ok = false;
        else {
          title = t.substr(k + 1, q - k - 1);
          k = q + 1;
          while (k < t.size() && white_space(t[k])) ++k;
        }
      }
      if (ok && k < t.size() && t[k] == U')') return Destination{strip(t.substr(j + 1, close - j - 1)), title, k + 1};
    }
  }
  // bracket counts the open parentheses. From the first quote on, backup carries that count as if
  // the quote were part of the address, while bracket waits for a title to close.
  int bracket = 1, backup = 1;
  std::optional<char32_t> quote, alt;
  // These offsets are one past the character they record, hence the "- 1" wherever they are used
  // below.
  std::optional<std::size_t> qs, qe, as, ae, backup_end;
  bool ignore = false;
  char32_t last = U' ';
  for (std::size_t k = s; k < t.size(); ++k) {
    const char32_t c = t[k];
    const std::size_t p = k + 1;
    if (c == U'(') {
      if (!ignore)
        ++bracket;
      else if (backup > 0)
        --backup;
    } else if (c == U')') {
      // A parenthesis ends the link at once if the last character other than a space was the
      // closing quote of a title. Other parentheses after the first quote may belong to the title
      // and only affect backup.
      if ((qe && quote == last) || (ae && alt == last)) {
        bracket = 0;
      } else if (!ignore) {
        --bracket;
      } else if (backup > 0) {
        --backup;
        if (backup == 0) backup_end = p;
      }
    } else if (c == U'"' || c == U'\'') {
      if (!quote) {
        ignore = true;
        backup = bracket;
        bracket = 1;
        qs = p;
        quote = c;
      } else if (c != *quote && !alt) {
        as = p;
        alt = c;
      } else if (c == *quote) {
        qe = p;
      } else if (alt && c == *alt) {
        ae = p;
      }
    }
    if (bracket == 0) {
      // For "(a "b")", s is 1, qs is 4 and qe is 6, so the address is "a ", the title is "b" and
      // the end is 7.
      if (qe && quote == last) return Destination{t.substr(s, *qs - 1 - s), t.substr(*qs, *qe - 1 - *qs), p};
      if (ae && alt == last) return Destination{t.substr(s, *as - 1 - s), t.substr(*as, *ae - 1 - *as), p};
      return Destination{t.substr(s, k - s), std::nullopt, p};
    }
    if (c != U' ') last = c;
  }
  // Reached when a quote never closed as a title. The parenthesis that balanced the count without
  // regard to quotes then ends the link: "(a"b)" gives the address "a"b" and no title.
  if (backup == 0 && backup_end) return Destination{t.substr(s, *backup_end - 1 - s), std::nullopt, *backup_end};
  return std::nullopt;
}

// ---- emphasis ----

std::optional<EmMatch> InlineRun::em_anchored(bool us, int rule, const Text& t, std::size_t pos) {
  const char32_t m = us ? U'_' : U'*';
  const std::size_t n = t.size();
  const auto run_at = [&](std::size_t i, std::size_t k) {
    if (i + k > n) return false;
    for (std::size_t q = 0; q < k; ++q)
      if (t[i + q] != m) return false;
    return true;
  };
  const auto not_marker_at = [&](std::size_t i) { return i >= n || t[i] != m; };
  const auto not_word_at = [&](std::size_t i) { return i >= n || !is_word(t[i]); };
  const bool preceded_ok = pos == 0 || !is_word(t[pos - 1]);
  switch (rule) {
    case 0:
    case 1: {
      if (!run_at(pos, 3)) return std::nullopt;
      // For "***a*b**" under rule 0, group 2 is [3, 4), group 3 is [5, 6) and the end is 8. In
      // "***a***" group 3 is empty, which gives an em inside a strong.
      const std::size_t k2 = rule == 0 ? 1 : 2, k3 = rule == 0 ? 2 : 1;
      const std::size_t g2s = pos + 3;
      // Whether a closing exists only shrinks as group 2 grows: the first end that is followed by
      // the middle marker decides.
      for (std::size_t g2e = g2s + 1; g2e <= n; ++g2e) {
        if (!run_at(g2e, k2)) continue;
        const std::size_t g3s = g2e + k2;
        for (std::size_t g3e = g3s; g3e <= n; ++g3e)
          if (run_at(g3e, k3)) return EmMatch{g2s, g2e, g3e + k3, std::pair{g3s, g3e}};
        return std::nullopt;
      }
      return std::nullopt;
    }
    case 2: {
      if (us && !preceded_ok) return std::nullopt;
      if (!run_at(pos, 2) || !not_marker_at(pos + 2)) return std::nullopt;
      const std::size_t g2s = pos + 2;
      for (std::size_t g2e = g2s + 1; g2e <= n; ++g2e) {
        if (!us && t[g2e - 1] == m) break;  // group 2 holds no marker
        // With underscores, the inner marker opens emphasis, so it must not directly follow a word
        // character.
        if (us && is_word(t[g2e - 1])) continue;
        if (!run_at(g2e, 1) || !not_marker_at(g2e + 1)) continue;
        const std::size_t g3s = g2e + 1;
        for (std::size_t g3e = g3s + 1; g3e <= n; ++g3e) {
          if (!run_at(g3e, 3)) continue;
          if (us && !not_word_at(g3e + 3)) continue;
          return EmMatch{g2s, g2e, g3e + 3, std::pair{g3s, g3e}};
        }
        return std::nullopt;  // a later end of group 2 has fewer closings to choose from
      }
      return std::nullopt;
    }
    case 3: {
      if (us && !preceded_ok) return std::nullopt;
      if (!run_at(pos, 2)) return std::nullopt;
      if (us && !not_marker_at(pos + 2)) return std::nullopt;
      const std::size_t g2s = pos + 2;
      for (std::size_t g2e = g2s + 1; g2e <= n; ++g2e) {
        // The content may not end in an underscore, so the closing marker is not taken from the
        // later part of a longer run.
        if (us && t[g2e - 1] == m) continue;
        if (!run_at(g2e, 2)) continue;
        if (us && !not_word_at(g2e + 2)) continue;
        return EmMatch{g2s, g2e, g2e + 2, std::nullopt};
      }
      return std::nullopt;
    }
    case 4: {
      if (us && !preceded_ok) return std::nullopt;
      if (!run_at(pos, 1)) return std::nullopt;
      if (us && !not_marker_at(pos + 1)) return std::nullopt;
      const std::size_t g2s = pos + 1;
      for (std::size_t g2e = g2s + 1; g2e <= n; ++g2e) {
        if (!us && t[g2e - 1] == m) break;  // group 2 holds no "*"
        if (us && t[g2e - 1] == m) continue;
        if (!run_at(g2e, 1)) continue;
        // A closing underscore must not run into a word. In "_a_b_" the one at 2 is followed by
        // "b" and is passed over, so the content is "a_b".
        if (us && !not_word_at(g2e + 1)) continue;
        return EmMatch{g2s, g2e, g2e + 1, std::nullopt};
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

// Turns a match into elements and searches each group for further emphasis with the same marker,
// using only rules above the current one. The nesting is therefore bounded.
Element InlineRun::build_em(bool us, int rule, const Text& t, const EmMatch& m) {
  const Text g2 = t.substr(m.g2s, m.g2e - m.g2s);
  const Text g3 = m.g3 ? t.substr(m.g3->first, m.g3->second - m.g3->first) : Text();
  if (rule == 0 || rule == 1) {
    Element outer(rule == 0 ? "strong" : "em");
    Element inner(rule == 0 ? "em" : "strong");
    parse_sub_patterns(g2, inner, false, rule, us);
    outer.children.push_back(std::move(inner));
    // has_last is true so that plain text of group 3 lands in the tail of the inner element, not
    // in the outer's text ahead of it.
    parse_sub_patterns(g3, outer, true, rule, us);
    return outer;
  }
  if (rule == 2) {
    Element outer("strong");
    parse_sub_patterns(g2, outer, false, rule, us);
    // Appended only after group 2 is parsed. That keeps the children in reading order, and keeps
    // the reference valid, since parsing can grow outer.children.
    Element& inner = outer.append("em");
    parse_sub_patterns(g3, inner, false, rule, us);
    return outer;
  }
  Element single(rule == 3 ? "strong" : "em");
  parse_sub_patterns(g2, single, false, rule, us);
  return single;
}

// Splits t into plain text and nested emphasis under parent. copied marks the end of what has been
// placed, and has_last says whether plain text follows a child or belongs to the parent's own
// text.
void InlineRun::parse_sub_patterns(const Text& t, Element& parent, bool has_last, int rule, bool us) {
  const char32_t marker = us ? U'_' : U'*';
  std::size_t pos = 0, copied = 0;
  const auto place = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    const Text part = t.substr(from, to - from);
    if (has_last && !parent.children.empty())
      set_or_append(parent.children.back().tail, parent.children.back().tail_verbatim, part, false);
    else
      set_or_append(parent.text, parent.text_verbatim, part, false);
  };
  while (pos < t.size()) {
    if (t[pos] != marker) {
      ++pos;
      continue;
    }
    bool any = false;
    for (int r = rule + 1; r <= 4 && pos < t.size(); ++r) {
      if (auto m = em_anchored(us, r, t, pos)) {
        place(copied, pos);
        parent.children.push_back(build_em(us, r, t, *m));
        has_last = true;
        // After a match the loop goes on with the next higher rule at the new position. Lower
        // rules get their turn again when the outer loop returns to a marker.
        copied = pos = m->end;
        any = true;
      }
    }
    if (!any) ++pos;
  }
  place(copied, t.size());
}

Result InlineRun::handle_match(int slot, const Candidate& c, const Text& t) {
  Result r;
  switch (slot) {
    case 0: {
      Element code("code");
      code.text = code_escape(strip(t.substr(c.a, c.b - c.a)));
      // The flag makes handle_inline and walk leave this text alone, so markers inside code never
      // become emphasis.
      code.text_verbatim = true;
      return {true, c.start, c.end, Node(std::move(code))};
    }
    case 1: {
      static const Text escapable = U"\\`*_{}[]()>#+-.!";
      const char32_t ch = t[c.a];
      // A backslash before any other character stays as written; the pair is skipped without a
      // node.
      if (escapable.find(ch) == Text::npos) return {true, c.start, c.end, std::nullopt};
      // The character is kept as its decimal code between STX and ETX, "\*" as STX, 42, ETX, so
      // later slots do not see the marker. backslash_unescape turns it back.
      return {true, c.start, c.end, Node(Text(1, STX) + to_text(std::to_string(static_cast<unsigned>(ch))) + ETX)};
    }
    case 3:
    case 4: {
      auto text = get_text(t, c.end);
      if (!text) return r;
      auto dest = get_link_raw(t, text->end);
      if (!dest) return r;
      // Code spans and escapes in the address are already placeholders at this point, so they must
      // be expanded before it goes into an attribute.
      Text href = strip(html_unescape(dest->href));
      std::optional<Text> title;
      if (dest->title) {
        Text tt = html_unescape(*dest->title);
        if (tt.size() >= 2 && (tt[0] == U'"' || tt[0] == U'\'') && tt.back() == tt[0]) tt = tt.substr(1, tt.size() - 2);
        title = collapse_space(strip(tt));
      }
      if (slot == 3) {
        Element a("a");
        // Still raw Markdown: handle_inline processes it from slot 4 on, so no link can form
        // inside a link. The alt text of an image is expanded to a flat string instead.
        a.text = text->text;
        a.attributes.emplace_back("href", to_utf8(href));
        if (title) a.attributes.emplace_back("title", to_utf8(*title));
        return {true, c.start, dest->end, Node(std::move(a))};
      }
      Element img("img");
      img.attributes.emplace_back("src", to_utf8(href));
      if (title) img.attributes.emplace_back("title", to_utf8(*title));
      img.attributes.emplace_back("alt", to_utf8(html_unescape(text->text)));
      return {true, c.start, dest->end, Node(std::move(img))};
    }
    case 10:
      return {true, c.start, c.end, Node(Element("br"))};
    case 11:
    case 12: {
      // Raw HTML and entities are put back to source form, then moved to html_stash. The tree
      // keeps only a marker with the stash index.
      const Text raw = backslash_unescape(html_unescape(t.substr(c.start, c.end - c.start)));
      const std::size_t index = st_.html_stash.size();
      st_.html_stash.push_back(to_utf8(raw));
      return {true, c.start, c.end, Node(placeholder(HTML_MARK_PREFIX, index, false))};
    }
    case 13:
      return {true, c.start, c.end, Node(t.substr(c.start, c.end - c.start))};
    case 14:
    case 15: {
      const bool us = slot == 15;
      // Longer shapes must be tried first. In "***a***" rule 3 would match "**" with the content
      // "*a" and leave a stray star behind.
      for (int rule = 0; rule <= 4; ++rule) {
        if (auto m = em_anchored(us, rule, t, c.start)) return {true, c.start, m->end, Node(build_em(us, rule, t, *m))};
      }
      return r;
    }
    default:
      return r;
  }
}

// Runs the slots from the given one up to 15 over the text and returns it with placeholders for
// what was found. The nodes themselves are in the stash, ready for process_placeholders.
Text InlineRun::handle_inline(Text text, int slot) {
  std::size_t pos = 0;
  while (slot <= 15) {
    auto cand = search(slot, text, pos);
    if (!cand) {
      ++slot;
      pos = 0;
      continue;
    }
    Result res = handle_match(slot, *cand, text);
    if (!res.matched) {
      // Goes past the failed opening marker and always at least one character beyond pos, so the
      // loop makes progress.
      const std::size_t next = std::max(cand->end, pos + 1);
      if (next >= text.size()) {
        ++slot;
        pos = 0;
      } else {
        pos = next;
      }
      continue;
    }
    if (!res.node) {
      pos = res.end;
      continue;
    }
    if (auto* e = std::get_if<Element>(&*res.node); e != nullptr && !e->text_verbatim) {
      if (e->text && !e->text->empty()) {
        // Content inside an element starts at the next slot, so the same construct does not nest
        // through this path. Tails lie outside the element and get the current slot again.
        e->text = handle_inline(*e->text, slot + 1);
        e->text_verbatim = false;
      }
      if (e->tail && !e->tail->empty()) {
        e->tail = handle_inline(*e->tail, slot);
        e->tail_verbatim = false;
      }
      for (auto& child : e->children) {
        if (child.text && !child.text->empty()) {
          child.text = handle_inline(*child.text, slot + 1);
          child.text_verbatim = false;
        }
        if (child.tail && !child.tail->empty()) {
          child.tail = handle_inline(*child.tail, slot);
          child.tail_verbatim = false;
        }
      }
    }
    // The index is taken only now because the recursive calls above may have stashed nodes of
    // their own.
    const std::size_t index = st_.stashed_nodes.size();
    st_.stashed_nodes.push_back(std::move(*res.node));
    text = text.substr(0, res.start) + placeholder(NODE_MARK_PREFIX, index, true) + text.substr(res.end);
    // The replacement changes the length of the text, so old offsets no longer hold and the slot
    // searches again from the start.
    pos = 0;
  }
  return text;
}

// The stash index of the inline placeholder at `at` (its prefix found there) and its end.
std::optional<std::pair<std::size_t, std::size_t>> node_placeholder_at(const Text& s, std::size_t at) {
  std::size_t j = at + NODE_MARK_PREFIX.size();
  const std::size_t from = j;
  std::size_t value = 0;
  bool overflow = false;
  while (j < s.size() && is_digit(s[j])) {
    if (value > 100000000) overflow = true;
    value = value * 10 + (s[j] - U'0');
    ++j;
  }
  if (j == from || j >= s.size() || s[j] != ETX) return std::nullopt;
  // An index too large to trust becomes the largest size_t, so the callers' bounds check rejects
  // it.
  return std::pair{overflow ? static_cast<std::size_t>(-1) : value, j + 1};
}

// Resolves placeholders in the texts and tails of a stashed element and its present children.
// Elements inserted along the way need no visit, since process_placeholders has already restored
// them.
void InlineRun::restore_element(Element& element) {
  // The element's own tail and text first, then those of the children it has now.
  const auto visit = [&](bool own, std::size_t child_index) {
    Element& e = own ? element : element.children[child_index];
    if (e.tail && !strip(*e.tail).empty()) {
      const Text tail = *e.tail;
      // The tail is copied and cleared first because process_placeholders writes the plain parts
      // back into this same field.
      e.tail.reset();
      auto found = process_placeholders(tail, e, false, false);
      const std::size_t at = own ? 0 : child_index + 1;
      for (std::size_t k = 0; k < found.size(); ++k)
        element.children.insert(element.children.begin() + static_cast<std::ptrdiff_t>(at + k),
                                std::get<Element>(st_.stashed_nodes[found[k]]));
    }
  };
  const auto visit_text = [&](Element& e) {
    if (e.text && !strip(*e.text).empty()) {
      const Text text = *e.text;
      e.text.reset();
      auto found = process_placeholders(text, e, true, false);
      for (std::size_t k = 0; k < found.size(); ++k)
        e.children.insert(e.children.begin() + static_cast<std::ptrdiff_t>(k),
                          std::get<Element>(st_.stashed_nodes[found[k]]));
    }
  };
  // Track the original children by identity through insertions: remember how many there were
  // and where each one currently sits.
  std::vector<std::size_t> positions(element.children.size());
  for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = k;
  const auto shift_after = [&](std::size_t at, std::size_t count) {
    for (auto& p : positions)
      if (p >= at) p += count;
  };
  {
    const std::size_t before = element.children.size();
    visit(true, 0);
    shift_after(0, element.children.size() - before);
    const std::size_t before_text = element.children.size();
    visit_text(element);
    shift_after(0, element.children.size() - before_text);
  }
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const std::size_t at = positions[k];
    const std::size_t before = element.children.size();
    visit(false, at);
    // Elements from a child's tail are inserted right behind it, so later children move. If the
    // child at 0 yields two elements, its neighbour's position goes from 1 to 3.
    shift_after(at + 1, element.children.size() - before);
    visit_text(element.children[at]);
  }
}

// Gives plain text to parent and returns the stash indices of the elements found, in reading
// order; the caller inserts them. Text after an element becomes its tail in the stash. For "a",
// placeholder 0, "c" with is_text set, the parent's text is "a", node 0 has the tail "c" and the
// result is {0}.
std::vector<std::size_t> InlineRun::process_placeholders(const Text& text, Element& parent, bool is_text,
                                                         bool verbatim) {
  std::vector<std::size_t> result;
  const auto link_text = [&](const Text& part) {
    if (part.empty()) return;
    if (!result.empty()) {
      Element& last = std::get<Element>(st_.stashed_nodes[result.back()]);
      set_or_append(last.tail, last.tail_verbatim, part, verbatim);
    } else if (is_text) {
      set_or_append(parent.text, parent.text_verbatim, part, verbatim);
    } else {
      set_or_append(parent.tail, parent.tail_verbatim, part, verbatim);
    }
  };
  std::size_t scan = 0;
  while (true) {
    const std::size_t at = text.find(NODE_MARK_PREFIX, scan);
    if (at == Text::npos) {
      link_text(text.substr(scan));
      break;
    }
    const auto ph = node_placeholder_at(text, at);
    if (ph && ph->first < st_.stashed_nodes.size()) {
      link_text(text.substr(scan, at - scan));
      if (auto* t = std::get_if<Text>(&st_.stashed_nodes[ph->first])) {
        link_text(Text(*t));
      } else {
        Element element = std::move(std::get<Element>(st_.stashed_nodes[ph->first]));
        // The element is moved out while it is restored. A placeholder in it that names its own
        // index meets an empty text here, which stops endless recursion.
        st_.stashed_nodes[ph->first] = Text();
        restore_element(element);
        st_.stashed_nodes[ph->first] = std::move(element);
        result.push_back(ph->first);
      }
      scan = ph->second;
    } else {
      // A prefix without a valid index is kept as ordinary text, and the scan resumes behind it.
      const std::size_t end = at + NODE_MARK_PREFIX.size();
      link_text(text.substr(scan, end - scan));
      scan = end;
    }
  }
  return result;
}

// Expands node placeholders back to text for use in attributes and raw HTML. An escape regains its
// backslash, and an element is serialized to HTML.
Text InlineRun::html_unescape(const Text& text) {
  Text out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (matches_at(text, i, NODE_MARK_PREFIX)) {
      if (auto ph = node_placeholder_at(text, i); ph && ph->first < st_.stashed_nodes.size()) {
        const Node& node = st_.stashed_nodes[ph->first];
        if (const auto* t = std::get_if<Text>(&node)) {
          out += html_unescape(U"\\" + *t);
        } else {
          Text html;
          serialize(std::get<Element>(node), html);
          // The output goes through again because the element's own text may hold further
          // placeholders.
          out += html_unescape(html);
        }
        i = ph->second;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// Processes the texts and tails of the element's children, not its own. Elements found in a text
// become the first children, ahead of existing ones; those found in a tail become the next
// siblings.
void walk(InlineRun& run, Inline& st, Element& element) {
  for (std::size_t i = 0; i < element.children.size(); ++i) {
    // Read before anything is inserted, so a child that gains children only from its own text is
    // not descended into.
    const bool had_children = !element.children[i].children.empty();
    {
      Element& child = element.children[i];
      if (child.text && !child.text->empty() && !child.text_verbatim) {
        const Text text = *child.text;
        child.text.reset();
        const Text done = run.handle_inline(text, 0);
        auto found = run.process_placeholders(done, element.children[i], true, false);
        std::size_t k = 0;
        for (std::size_t index : found)
          if (const auto* e = std::get_if<Element>(&st.stashed_nodes[index]))
            element.children[i].children.insert(element.children[i].children.begin() + static_cast<std::ptrdiff_t>(k++),
                                                *e);
      }
    }
    if (element.children[i].tail && !element.children[i].tail->empty()) {
      const Text tail = *element.children[i].tail;
      element.children[i].tail.reset();
      const Text done = run.handle_inline(tail, 0);
      // The scratch element catches the plain text ahead of the first element found in the tail.
      // That part goes back to the child, and the found elements are inserted behind it.
      Element scratch("d");
      auto found = run.process_placeholders(done, scratch, false, false);
      if (scratch.tail) {
        element.children[i].tail = scratch.tail;
        element.children[i].tail_verbatim = scratch.tail_verbatim;
      }
      std::size_t k = i + 1;
      for (std::size_t index : found)
        if (const auto* e = std::get_if<Element>(&st.stashed_nodes[index]))
          element.children.insert(element.children.begin() + static_cast<std::ptrdiff_t>(k++), *e);
    }
    if (had_children) walk(run, st, element.children[i]);
  }
}

}  // namespace

// Reverses the STX, code, ETX form of escapes: STX, 42, ETX becomes "*". A sequence without digits
// or ETX, or with a value beyond the Unicode range, is copied unchanged.
Text backslash_unescape(const Text& s) {
  Text out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == STX) {
      std::size_t j = i + 1;
      std::uint32_t value = 0;
      while (j < s.size() && is_digit(s[j]) && value < 0x110000) value = value * 10 + (s[j++] - U'0');
      if (j > i + 1 && j < s.size() && s[j] == ETX && value < 0x110000) {
        out += static_cast<char32_t>(value);
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// Rewrites the tree below root in place; text directly on root is not touched. Afterwards
// state.html_stash holds the raw HTML that the markers left in the tree refer to, so the caller
// must keep both together.
void inline_walk(Inline& state, Element& root) {
  InlineRun run(state);
  walk(run, state, root);
}

}  // namespace orvan::reportfold::report::py_markdown
