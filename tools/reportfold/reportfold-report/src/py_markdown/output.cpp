// Layout, HTML writing, raw-HTML restoration and the conversion driver.

#include <algorithm>

#include "model.hpp"
#include "reportfold/report/py_markdown.hpp"

namespace orvan::reportfold::report::py_markdown {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Matching ignores ASCII case. An element named here is closed with " />", and serialize then
// writes neither its text nor its children.
bool is_void(std::string_view tag) {
  static const char* const names[] = {"area", "base",  "basefont", "br",   "col",  "frame", "hr",
                                      "img",  "input", "isindex",  "link", "meta", "param"};
  const std::string t = lower(tag);
  for (const char* n : names)
    if (t == n) return true;
  return false;
}

bool is_alnum(char32_t c) { return is_digit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Tells whether the ampersand at i already starts a finished character reference. "&copy;",
// "&#39;" and "&#x1F;" pass; "&#;" has no digits and "&copy" no semicolon, so both fail.
bool reference_at(const Text& s, std::size_t i) {
  std::size_t j = i + 1;
  if (j < s.size() && s[j] == U'#') {
    ++j;
    const bool hex = j < s.size() && (s[j] == U'x' || s[j] == U'X');
    if (hex) ++j;
    const std::size_t from = j;
    while (j < s.size() && (hex ? is_hex(s[j]) : is_digit(s[j]))) ++j;
    if (j == from) return false;
  } else {
    const std::size_t from = j;
    while (j < s.size() && is_alnum(s[j])) ++j;
    if (j == from) return false;
  }
  return j < s.size() && s[j] == U';';
}

// An ampersand that already starts a reference is left alone, so "&amp;" is not escaped a second
// time, while the one in "a & b" becomes "&amp;".
Text escape_cdata(const Text& s) {
  Text out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c == U'<')
      out += U"&lt;";
    else if (c == U'>')
      out += U"&gt;";
    else if (c == U'&' && !reference_at(s, i))
      out += U"&amp;";
    else
      out += c;
  }
  return out;
}

bool blank(const std::optional<Text>& t) { return !t || strip(*t).empty(); }

Text restore(const Inline& state, const Text& text);

// Judges a stashed piece by its first tag alone: a leading slash is skipped and the name runs to
// the next space or closing bracket. Comments, declarations and processing instructions count as
// block markup too.
bool block_markup(const std::string& h) {
  if (h.empty() || h[0] != '<') return false;
  std::size_t i = 1;
  if (i < h.size() && h[i] == '/') ++i;
  std::size_t end = i;
  while (end < h.size() && h[end] != ' ' && h[end] != '>') ++end;
  if (end == i) return false;
  const char first = h[i];
  if (first == '!' || first == '?' || first == '@' || first == '%') return true;
  return is_block_level(h.substr(i, end - i));
}

// Copies text while swapping each placeholder for its stashed HTML. It calls raw_html_sub, which
// calls back here, so a placeholder inside a stashed piece is resolved as well.
Text restore(const Inline& state, const Text& text) {
  Text out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The paragraph form has to be tried first. Once the opening p tag had been copied to out,
    // block HTML could no longer shed the paragraph around it.
    if (matches_at(text, i, U"<p>")) {
      if (auto ph = html_placeholder_at(text, i + 3); ph && matches_at(text, ph->second, U"</p>")) {
        const std::size_t end = ph->second + 4;
        out += raw_html_sub(state, ph->first, true, text.substr(i, end - i));
        i = end;
        continue;
      }
    }
    if (auto ph = html_placeholder_at(text, i)) {
      out += raw_html_sub(state, ph->first, false, text.substr(i, ph->second - i));
      i = ph->second;
      continue;
    }
    out += text[i++];
  }
  return out;
}

void for_each(Element& e, const std::string& tag, const auto& f) {
  if (e.tag == tag) f(e);
  for (auto& child : e.children) for_each(child, tag, f);
}

}  // namespace

void prettify(Element& e) {
  // The inside of code and pre is left as it is, since added line breaks would show there; only
  // their tail may change below.
  if (is_block_level(e.tag) && e.tag != "code" && e.tag != "pre") {
    // A line break goes after the opening tag only when nothing but whitespace stands there and
    // the first child is a block, so real text is not replaced.
    if (blank(e.text) && !e.children.empty() && is_block_level(e.children[0].tag)) {
      e.text = U"\n";
      e.text_verbatim = false;
    }
    for (auto& child : e.children)
      if (is_block_level(child.tag)) prettify(child);
  }
  if (blank(e.tail)) {
    e.tail = U"\n";
    e.tail_verbatim = false;
  }
}

void unescape_run(Element& e) {
  // The text of a code element keeps its marks, but its tail belongs to the surrounding prose and
  // is unescaped like any other.
  if (e.tag != "code" && e.text && !e.text->empty()) e.text = backslash_unescape(*e.text);
  if (e.tail && !e.tail->empty()) e.tail = backslash_unescape(*e.tail);
  for (auto& [name, value] : e.attributes) value = to_utf8(backslash_unescape(to_text(value)));
  for (auto& child : e.children) unescape_run(child);
}

void serialize(const Element& e, Text& out) {
  out += U'<';
  out += to_text(e.tag);
  auto attributes = e.attributes;
  // Sorting a copy by name makes the output independent of the order in which attributes were
  // added.
  std::sort(attributes.begin(), attributes.end());
  for (const auto& [name, value] : attributes) {
    Text escaped;
    for (char32_t c : escape_cdata(to_text(value))) {
      if (c == U'"')
        escaped += U"&quot;";
      else
        escaped += c;
    }
    out += U' ' + to_text(name) + U"=\"" + escaped + U'"';
  }
  if (is_void(e.tag)) {
    out += U" />";
  } else {
    out += U'>';
    if (e.text && !e.text->empty()) {
      const std::string t = lower(e.tag);
      // HTML parsers do not decode references inside script and style, so their text goes out
      // unescaped.
      out += (t == "script" || t == "style") ? *e.text : escape_cdata(*e.text);
    }
    for (const auto& child : e.children) serialize(child, out);
    out += U"</" + to_text(e.tag) + U'>';
  }
  // The tail is the text that follows the element inside its parent, hence after the end tag.
  if (e.tail && !e.tail->empty()) out += escape_cdata(*e.tail);
}

// On a match, gives the stash index and the position just past the closing ETX. The prefix
// followed by "12" and ETX yields index 12; without a digit or without ETX there is no match.
std::optional<std::pair<std::size_t, std::size_t>> html_placeholder_at(const Text& s, std::size_t pos) {
  if (!matches_at(s, pos, HTML_MARK_PREFIX)) return std::nullopt;
  std::size_t j = pos + HTML_MARK_PREFIX.size();
  const std::size_t from = j;
  std::size_t value = 0;
  bool overflow = false;
  while (j < s.size() && is_digit(s[j])) {
    // Tested before multiplying. At the limit of 100000000 the next value is at most 1000000009,
    // which still fits in 32 bits; beyond it the flag stays set and the largest index is returned,
    // which raw_html_sub treats as out of range.
    if (value > 100000000) overflow = true;
    value = value * 10 + (s[j] - U'0');
    ++j;
  }
  if (j == from || j >= s.size() || s[j] != ETX) return std::nullopt;
  return std::pair{overflow ? static_cast<std::size_t>(-1) : value, j + 1};
}

Text raw_html_sub(const Inline& state, std::size_t index, bool wrapped, const Text& matched) {
  // A placeholder with no stash entry stays in the text as it was matched.
  if (index >= state.html_stash.size()) return matched;
  const std::string& h = state.html_stash[index];
  // Block markup loses the paragraph that was put around its placeholder; inline markup gets it
  // back.
  const Text candidate = (wrapped && !block_markup(h)) ? U"<p>" + to_text(h) + U"</p>" : to_text(h);
  return restore(state, candidate);
}

std::string py_strip(std::string_view text) { return to_utf8(strip(to_text(text))); }

// Removes the leading blanks that all non-blank lines share. Lines indented by four and by two
// spaces lose two each; if one line starts with a tab and another with a space, nothing is
// removed.
std::string dedent(std::string_view given) {
  auto lines = split(to_text(given), U"\n");
  const auto space_or_tab = [](char32_t c) { return c == U' ' || c == U'\t'; };
  // Lines of only spaces and tabs are emptied first, so they neither narrow the margin nor keep
  // stray blanks.
  for (auto& line : lines)
    if (std::all_of(line.begin(), line.end(), space_or_tab)) line.clear();
  std::optional<Text> margin;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    std::size_t n = 0;
    while (n < line.size() && space_or_tab(line[n])) ++n;
    if (n == line.size()) continue;
    const Text indent = line.substr(0, n);
    if (!margin) {
      margin = indent;
    } else if (starts_with(indent, *margin)) {
    } else if (starts_with(*margin, indent)) {
      margin = indent;
    } else {
      // Neither indent is a prefix of the other, so the margin shrinks to the part they have in
      // common.
      std::size_t k = 0;
      while (k < margin->size() && k < indent.size() && (*margin)[k] == indent[k]) ++k;
      margin = margin->substr(0, k);
    }
  }
  if (margin && !margin->empty())
    for (auto& line : lines)
      if (starts_with(line, *margin)) line = line.substr(margin->size());
  return to_utf8(join(lines, U"\n"));
}

// The order of the steps matters: characters are normalised before parsing, the tree is laid out
// and unescaped before it is written, and stashed HTML goes in last. Text of whitespace alone
// gives an empty result.
std::string markdown(std::string_view given) {
  Text text = to_text(given);
  if (strip(text).empty()) return "";
  // STX and ETX frame the converter's own placeholders, so they are taken out of the input before
  // any placeholder is made.
  text.erase(std::remove(text.begin(), text.end(), STX), text.end());
  text.erase(std::remove(text.begin(), text.end(), ETX), text.end());
  Text unified;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r') {
      unified += U'\n';
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else {
      unified += text[i];
    }
  }
  unified += U"\n\n";
  release(text);
  Text expanded;
  std::size_t column = 0;
  for (char32_t c : unified) {
    if (c == U'\n') {
      expanded += c;
      column = 0;
    } else if (c == U'\t') {
      // Tabs fill up to the next multiple of four: at column 5, n is 4 - 1 = 3 and the text goes
      // on at column 8.
      const std::size_t n = 4 - column % 4;
      expanded.append(n, U' ');
      column += n;
    } else {
      expanded += c;
      ++column;
    }
  }
  release(unified);
  auto lines = split(expanded, U"\n");
  release(expanded);
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (std::all_of(lines[i].begin(), lines[i].end(), [](char32_t c) { return c == U' '; })) lines[i].clear();
  Text normalised = join(lines, U"\n");
  lines = {};

  Element root("div");
  Parser parser;
  Inline state;
  parser.parse_chunk(root, std::move(normalised));
  state.stashed_nodes.clear();
  inline_walk(state, root);
  prettify(root);
  // Puts a line break after each br, in front of any text that follows it.
  for_each(root, "br", [](Element& br) {
    if (blank(br.tail))
      br.tail = U"\n";
    else
      br.tail = U"\n" + *br.tail;
    br.tail_verbatim = false;
  });
  for_each(root, "pre", [](Element& pre) {
    if (pre.children.empty()) return;
    Element& code = pre.children[0];
    if (code.tag == "code" && code.children.empty() && code.text) {
      // A code block ends in exactly one newline, however many blank lines trailed it.
      code.text = rstrip(*code.text) + U"\n";
      code.text_verbatim = true;
    }
  });
  unescape_run(root);
  Text document;
  serialize(root, document);
  // Cuts away the wrapping root element; 5 is the length of its opening tag. Searching for the
  // last closing tag keeps any div inside the content whole.
  const std::size_t s = document.find(U"<div>");
  const std::size_t e = document.rfind(U"</div>");
  Text fragment =
      (s != Text::npos && e != Text::npos && e >= s + 5) ? strip(document.substr(s + 5, e - s - 5)) : strip(document);
  // Restoring after serialize keeps the stashed HTML out of escape_cdata.
  if (!state.html_stash.empty()) fragment = restore(state, fragment);
  return to_utf8(strip(fragment));
}

std::string autoformat(std::string_view text) {
  if (text.empty()) return "";
  // The shared indent has to go first, as Markdown reads lines indented by four spaces as code.
  return py_strip(markdown(dedent(text)));
}

}  // namespace orvan::reportfold::report::py_markdown
