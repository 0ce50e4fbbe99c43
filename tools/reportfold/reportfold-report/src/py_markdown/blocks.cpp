// The block parser: paragraphs, headers, rules, lists, indented code and block quotes.

#include <algorithm>
#include <iterator>

#include "model.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::reportfold::report::py_markdown {

// Turns UTF-8 into one element per code point, so that positions in the parser are character
// positions. Bytes that cannot be decoded become U+FFFD, and the loop steps on by hand if the
// decoder did not.
Text to_text(std::string_view utf8) {
  Text out;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t before = pos;
    auto cp = base::utf8::next_code_point(utf8, pos);
    out.push_back(cp ? *cp : U'\uFFFD');
    if (!cp && pos == before) ++pos;
  }
  return out;
}

std::string to_utf8(const Text& text) {
  std::string out;
  for (char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Python's notion of a space: white_space() plus the four separators 0x1C to 0x1F. The strip
// functions below use this wider set.
bool py_space(char32_t c) { return white_space(c) || (c >= 0x1C && c <= 0x1F); }
bool py_is_space(char32_t c) { return py_space(c); }

Text lstrip(const Text& s) {
  std::size_t i = 0;
  while (i < s.size() && py_space(s[i])) ++i;
  return s.substr(i);
}
Text rstrip(const Text& s) {
  std::size_t n = s.size();
  while (n > 0 && py_space(s[n - 1])) --n;
  return s.substr(0, n);
}
Text strip(const Text& s) { return rstrip(lstrip(s)); }

bool starts_with(const Text& s, std::u32string_view prefix) {
  return s.size() >= prefix.size() && std::u32string_view(s).substr(0, prefix.size()) == prefix;
}
bool matches_at(const Text& s, std::size_t pos, std::u32string_view literal) {
  return pos <= s.size() && s.size() - pos >= literal.size() &&
         std::u32string_view(s).substr(pos, literal.size()) == literal;
}

// Keeps empty pieces: "a\n\nb" split at "\n" gives three, and an empty text gives one, so the
// result is never empty. sep must not be empty, since start would then stay in place and the loop
// would not end.
std::vector<Text> split(const Text& s, std::u32string_view sep) {
  std::vector<Text> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == Text::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
}

// Joins the pieces from index from onwards; the result is empty when from is at or past the end.
Text join(const std::vector<Text>& parts, std::u32string_view sep, std::size_t from) {
  Text out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += sep;
    out += parts[i];
  }
  return out;
}

// Each input character is looked at once, so the "&" of an inserted entity is not escaped again.
// Quotes are left alone.
Text code_escape(const Text& s) {
  Text out;
  for (char32_t c : s) {
    if (c == U'&')
      out += U"&amp;";
    else if (c == U'<')
      out += U"&lt;";
    else if (c == U'>')
      out += U"&gt;";
    else
      out += c;
  }
  return out;
}

// Compares without regard to ASCII case and drops trailing slashes first, so "HR/" matches "hr".
bool is_block_level(std::string_view tag) {
  std::string name(tag);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  while (!name.empty() && name.back() == '/') name.pop_back();
  static const char* const names[] = {
      "address", "article",  "aside",  "blockquote", "details",  "div",   "dl",       "fieldset", "figcaption",
      "figure",  "footer",   "form",   "h1",         "h2",       "h3",    "h4",       "h5",       "h6",
      "header",  "hgroup",   "hr",     "main",       "menu",     "nav",   "ol",       "p",        "pre",
      "section", "table",    "ul",     "canvas",     "colgroup", "dd",    "body",     "dt",       "group",
      "html",    "iframe",   "li",     "legend",     "math",     "map",   "noscript", "output",   "object",
      "option",  "progress", "script", "style",      "summary",  "tbody", "td",       "textarea", "tfoot",
      "th",      "thead",    "tr",     "video",      "center"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Finds the first line with up to three spaces and then ">". The first position includes the line
// break before that line, the second lies after the marker and one optional space: "a\n> b" gives
// 1 and 4.
std::optional<std::pair<std::size_t, std::size_t>> find_quote(const Text& s) {
  std::size_t line = 0;
  while (line <= s.size()) {
    std::size_t i = line, spaces = 0;
    while (i < s.size() && s[i] == U' ' && spaces < 3) ++i, ++spaces;
    if (i < s.size() && s[i] == U'>') {
      std::size_t content = i + 1;
      if (content < s.size() && s[content] == U' ') ++content;
      return std::pair{line == 0 ? 0 : line - 1, content};
    }
    const std::size_t nl = s.find(U'\n', line);
    if (nl == Text::npos) break;
    line = nl + 1;
  }
  return std::nullopt;
}

namespace {

bool starts_with_spaces(const Text& s, std::size_t n) {
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (s[i] != U' ') return false;
  return true;
}

// After `from`, 0-3 (or min..max) spaces, then digits and "." (ordered) or a bullet, then spaces.
// Returns the position after the spaces that follow the marker.
std::optional<std::size_t> list_marker(const Text& s, std::size_t min_spaces, std::size_t max_spaces, bool digits,
                                       bool bullets) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == U' ' && i < max_spaces) ++i;
  // Spaces beyond max_spaces are not skipped, so they fail the marker test below. In this way 0..3
  // and 4..7 tell outer items from nested ones.
  if (i < min_spaces) return std::nullopt;
  std::size_t j = i;
  if (digits && j < s.size() && is_digit(s[j])) {
    while (j < s.size() && is_digit(s[j])) ++j;
    if (j >= s.size() || s[j] != U'.') return std::nullopt;
    ++j;
  } else if (bullets && j < s.size() && (s[j] == U'*' || s[j] == U'+' || s[j] == U'-')) {
    ++j;
  } else {
    return std::nullopt;
  }
  // A space must follow the marker, which keeps "**bold**" and "1.5" from being lists. For "12. x"
  // the result is 4.
  if (j >= s.size() || s[j] != U' ') return std::nullopt;
  while (j < s.size() && s[j] == U' ') ++j;
  return j;
}

// A header match in a block: start is the line break before its line (or 0), end is the position
// after its line, and header is the text between the hashes, not yet stripped.
struct HashHeader {
  std::size_t start, end, level;
  Text header;
};

// Returns the first line that starts with "#". In "text\n## T ##\nrest" it gives start 4, end 13,
// level 2 and header " T ". No space is needed after the hashes, and from the seventh on they are
// no longer counted in the level.
std::optional<HashHeader> find_hashheader(const Text& b) {
  const auto at_line = [&](std::size_t match_start, std::size_t line) -> std::optional<HashHeader> {
    std::size_t i = line, level = 0;
    while (i < b.size() && b[i] == U'#' && level < 6) ++i, ++level;
    if (level == 0) return std::nullopt;
    std::size_t line_end = b.find(U'\n', i);
    if (line_end == Text::npos) line_end = b.size();
    // From `hash_run` on, the line holds only "#": the header ends at the first position reached
    // (stepping over backslash pairs) that lies in that run.
    std::size_t hash_run = line_end;
    while (hash_run > i && b[hash_run - 1] == U'#') --hash_run;
    std::size_t p = i;
    while (p < hash_run) {
      // A backslash takes the next character with it, so in "# a\#" the last hash stays in the
      // header. The limit keeps p from passing the end of the line.
      if (b[p] == U'\\' && p + 1 < line_end)
        p += 2;
      else
        p += 1;
    }
    const std::size_t end = line_end < b.size() ? line_end + 1 : b.size();
    return HashHeader{match_start, end, level, b.substr(i, p - i)};
  };
  for (std::size_t pos = 0; pos <= b.size(); ++pos) {
    if (pos == 0)
      if (auto m = at_line(0, 0)) return m;
    if (pos < b.size() && b[pos] == U'\n')
      if (auto m = at_line(pos, pos + 1)) return m;
  }
  return std::nullopt;
}

// Looks only at the second line: a run of one marker, "=" or "-", and then optional spaces. One
// marker is enough.
bool underline_header(const Text& b) {
  const std::size_t nl = b.find(U'\n');
  if (nl == Text::npos) return false;
  std::size_t end = b.find(U'\n', nl + 1);
  if (end == Text::npos) end = b.size();
  const std::size_t start = nl + 1;
  if (start >= end) return false;
  const char32_t marker = b[start];
  if (marker != U'=' && marker != U'-') return false;
  std::size_t i = start;
  while (i < end && b[i] == marker) ++i;
  while (i < end && b[i] == U' ') ++i;
  return i == end;
}

// A rule line's rest (from its first marker): three or more groups of one marker, each group one
// or more markers followed by 0 to 2 spaces, then only spaces. Equivalently: only that marker and
// spaces, at least three markers, and no gap of three or more spaces before a marker. Decided in
// one pass, whatever the line's length.
bool rule_rest(const Text& rest) {
  const char32_t marker = rest[0];
  std::size_t markers = 0, gap = 0;
  for (char32_t c : rest) {
    if (c == marker) {
      // The gap is tested only when another marker follows, so trailing spaces may be of any
      // length: "- - -" passes and "--   -" does not.
      if (gap >= 3) return false;
      ++markers;
      gap = 0;
    } else if (c == U' ') {
      ++gap;
    } else {
      return false;
    }
  }
  return markers >= 3;
}

// Returns the start and end of the first rule line, without its line breaks. The rule may stand on
// any line of the block, and the caller handles the text around it.
std::optional<std::pair<std::size_t, std::size_t>> find_rule(const Text& b) {
  std::size_t line = 0;
  while (line <= b.size()) {
    std::size_t end = b.find(U'\n', line);
    if (end == Text::npos) end = b.size();
    std::size_t i = line, spaces = 0;
    while (i < end && b[i] == U' ' && spaces < 3) ++i, ++spaces;
    if (i < end && (b[i] == U'-' || b[i] == U'_' || b[i] == U'*')) {
      if (rule_rest(b.substr(i, end - i))) return std::pair{line, end};
    }
    if (end == b.size()) break;
    line = end + 1;
  }
  return std::nullopt;
}

// Splits off the leading lines that are blank or indented by four spaces, and removes that indent.
// "    x\n      y\nz" gives "x\n  y" and the rest "z".
std::pair<Text, Text> detab(const Text& block) {
  const auto lines = split(block, U"\n");
  std::vector<Text> taken;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    if (starts_with_spaces(lines[i], 4))
      taken.push_back(lines[i].substr(4));
    else if (strip(lines[i]).empty())
      taken.push_back(U"");
    else
      break;
  }
  return {join(taken, U"\n"), join(lines, U"\n", i)};
}

// Takes 4 * level spaces from the lines that have them all; less indented lines stay as they are,
// and level 0 changes nothing.
Text loose_detab(const Text& text, std::size_t level) {
  auto lines = split(text, U"\n");
  for (auto& line : lines)
    if (starts_with_spaces(line, 4 * level)) line = line.substr(4 * level);
  return join(lines, U"\n");
}

// Removes one quote marker with at most one space after it, so deeper indentation inside the quote
// survives. A line without a marker is returned unchanged and so still belongs to the quote.
Text clean_line(const Text& line) {
  if (strip(line) == U">") return U"";
  std::size_t i = 0;
  while (i < line.size() && line[i] == U' ' && i < 3) ++i;
  if (i < line.size() && line[i] == U'>') {
    std::size_t from = i + 1;
    if (from < line.size() && line[from] == U' ') ++from;
    return line.substr(from);
  }
  return line;
}

bool is_list(const Element* e) { return e != nullptr && (e->tag == "ul" || e->tag == "ol"); }

// True when the last child is a code block that further indented or empty blocks should extend.
bool code_block_continues(Element& parent) {
  Element* last = parent.last_child();
  return last != nullptr && last->tag == "pre" && !last->children.empty() && last->children[0].tag == "code";
}

bool present(const std::optional<Text>& t) { return t && !t->empty(); }

// Moves an item's bare text into a "p" at the front of its children.
void wrap_text(Element& li) {
  if (!present(li.text)) return;
  Element p("p");
  p.text = *li.text;
  // The text is cleared so that it does not appear twice. The insertion below shifts the other
  // children, so pointers to them must be fetched after this call.
  li.text = Text();
  li.children.insert(li.children.begin(), std::move(p));
}

// Nesting is bounded so that a hostile text cannot exhaust the stack; deeper content is kept as
// paragraph text.
constexpr std::size_t kMaxDepth = 200;
// Counts the parse_blocks() calls now active on this thread; the guard there lowers it again even
// when an exception leaves the function.
thread_local std::size_t g_depth = 0;

// A block list of one block, taken.
std::deque<Text> one(Text b) {
  std::deque<Text> blocks;
  blocks.push_back(std::move(b));
  return blocks;
}

}  // namespace

// Cuts text at blank lines. An extra line break stays at the front of the next block: "a\n\n\nb"
// gives "a" and "\nb", and parse_blocks() removes it.
void Parser::parse_chunk(Element& parent, Text text) {
  std::vector<Text> parts = split(text, U"\n\n");
  release(text);
  parse_blocks(parent, std::deque<Text>(std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end())));
}

// Takes blocks from the front and gives each to the first rule that matches, so the order of the
// rules decides unclear cases. Text that a rule leaves over goes back to the front and is read
// before the later blocks. Text found before a match is parsed by a nested call first, which keeps
// the children in document order.
void Parser::parse_blocks(Element& parent, std::deque<Text> blocks) {
  struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
  } guard;
  const bool too_deep = g_depth > kMaxDepth;
  while (!blocks.empty()) {
    Text b = std::move(blocks.front());
    blocks.pop_front();
    const bool indented = starts_with_spaces(b, 4);
    // 0: empty block
    if (b.empty() || b[0] == U'\n') {
      // Blank lines count only after a code block, where the filler puts back the line breaks that
      // the splitting removed. Elsewhere they are dropped.
      Text filler = U"\n\n";
      if (!b.empty()) {
        filler = U"\n";
        if (b.size() > 1) blocks.push_front(b.substr(1));
      }
      if (code_block_continues(parent)) {
        Element& code = parent.last_child()->children[0];
        code.text = code.text.value_or(Text()) + filler;
        code.text_verbatim = true;
      }
      continue;
    }
    if (!too_deep) {
      // 1: list indent
      if (indented && !is_state("detabbed") && (parent.tag == "li" || is_list(parent.last_child()))) {
        // indent_run() sets the "detabbed" state before it parses b again. That state shuts this
        // rule off, so text that is still indented there becomes code instead of coming back here.
        indent_run(parent, std::move(b));
        continue;
      }
      // 2: code block
      if (indented) {
        auto [detabbed, rest] = detab(b);
        if (code_block_continues(parent)) {
          Element& code = parent.last_child()->children[0];
          // The added line break restores the blank line between two blocks: "a\n" followed by the
          // block "b" becomes "a\n\nb\n".
          code.text = code.text.value_or(Text()) + U"\n" + code_escape(rstrip(detabbed)) + U"\n";
          code.text_verbatim = true;
        } else {
          Element& code = parent.append("pre").append("code");
          code.text = code_escape(rstrip(detabbed)) + U"\n";
          code.text_verbatim = true;
        }
        if (!rest.empty()) blocks.push_front(std::move(rest));
        continue;
      }
      // 3: hash header
      if (auto h = find_hashheader(b)) {
        Text before = b.substr(0, h->start);
        Text after = h->end < b.size() ? b.substr(h->end) : Text();
        const bool more = h->end < b.size();
        // The pieces before and after, and the header text in h, are copies, so b is no longer
        // needed from here on.
        release(b);
        if (h->start > 0) parse_blocks(parent, one(std::move(before)));
        Element& header = parent.append("h" + std::to_string(h->level));
        header.text = strip(h->header);
        if (more) {
          if (is_state("looselist")) after = loose_detab(after, 1);
          blocks.push_front(std::move(after));
        }
        continue;
      }
      // 4: underline header
      if (underline_header(b)) {
        const auto lines = split(b, U"\n");
        // underline_header() has made sure that the second line holds a run of "=" or "-". It is
        // tested before the rule, so "Title\n---" is a header and not a paragraph with a line
        // below.
        const bool level1 = lines.size() > 1 && !lines[1].empty() && lines[1][0] == U'=';
        Element& header = parent.append(level1 ? "h1" : "h2");
        header.text = strip(lines[0]);
        if (lines.size() > 2) blocks.push_front(join(lines, U"\n", 2));
        continue;
      }
      // 5: horizontal rule
      if ((hr_match = find_rule(b))) {
        const auto [start, end] = *hr_match;
        // hr_match is a member that nested parsing assigns again; start and end are copies, so it
        // can be cleared first. Rules come before lists because "* * *" would also pass as a
        // bullet.
        hr_match.reset();
        Text before = b.substr(0, start);
        while (!before.empty() && before.back() == U'\n') before.pop_back();
        Text after = b.substr(end);
        release(b);
        if (!before.empty()) parse_blocks(parent, one(std::move(before)));
        parent.append("hr");
        std::size_t lead = 0;
        while (lead < after.size() && after[lead] == U'\n') ++lead;
        after.erase(0, lead);
        if (!after.empty()) blocks.push_front(std::move(after));
        continue;
      }
      // 6, 7: ordered and bullet lists
      if (list_marker(b, 0, 3, true, false)) {
        olist_run(parent, std::move(b), "ol");
        continue;
      }
      if (list_marker(b, 0, 3, false, true)) {
        // The first line's marker picks the tag; olist_run() uses it only if it has to create a
        // list.
        olist_run(parent, std::move(b), "ul");
        continue;
      }
      // 8: block quote
      if (auto q = find_quote(b)) {
        const std::size_t start = q->first;
        Text before = b.substr(0, start);
        Text quoted;
        {
          // Lines from the match to the end of the block join the quote, marked or not. The inner
          // scope frees the line list before the nested calls begin.
          auto lines = split(b.substr(start), U"\n");
          release(b);
          for (auto& line : lines) line = clean_line(line);
          quoted = join(lines, U"\n");
        }
        parse_blocks(parent, one(std::move(before)));
        Element* last = parent.last_child();
        // Fetched after the text before the quote was parsed. If the last child is still a quote,
        // the new text continues it, so quotes parted by a blank line become one.
        Element& quote = (last != nullptr && last->tag == "blockquote") ? *last : parent.append("blockquote");
        state.push_back("blockquote");
        parse_chunk(quote, std::move(quoted));
        state.pop_back();
        continue;
      }
    }
    // 9 (references) is inactive; 10: paragraph
    if (strip(b).empty()) continue;
    // Inside a tight list the text stays bare: in the item itself, or as the tail of its last
    // child if there is one. wrap_text() can later turn an item's bare text into a paragraph.
    if (is_state("list")) {
      if (Element* sibling = parent.last_child()) {
        sibling->tail = present(sibling->tail) ? *sibling->tail + U"\n" + b : U"\n" + b;
      } else {
        parent.text = present(parent.text) ? *parent.text + U"\n" + b : lstrip(b);
      }
    } else {
      parent.append("p").text = lstrip(b);
    }
  }
}

// Finds the list item that an indented block belongs to, removes the indentation that led there
// and parses the rest inside it.
void Parser::indent_run(Element& parent, Text b) {
  std::size_t spaces = 0;
  while (spaces < b.size() && b[spaces] == U' ') ++spaces;
  const std::size_t indent_level = spaces / 4;
  // Under "list" the item being filled already accounts for one level.
  std::size_t level = is_state("list") ? 1 : 0;
  Element* sibling = &parent;
  // Goes down through the last children. Only lists add a level, since an item shares the level of
  // its list. For "    para" after a simple list the walk stops at the list with level 1, and
  // "para" goes into its last item.
  while (level < indent_level) {
    Element* child = sibling->last_child();
    if (child == nullptr || (child->tag != "ul" && child->tag != "ol" && child->tag != "li")) break;
    if (child->tag != "li") ++level;
    sibling = child;
  }
  // Only the levels found are removed. With eight spaces but one list, four remain, and the nested
  // parse makes them a code block.
  b = loose_detab(b, level);
  state.push_back("detabbed");
  if (parent.tag == "li") {
    Element* last = parent.last_child();
    if (is_list(last))
      parse_blocks(*last, one(std::move(b)));
    else
      parse_blocks(parent, one(std::move(b)));
  } else if (sibling->tag == "li") {
    parse_blocks(*sibling, one(std::move(b)));
  } else if (Element* li = sibling->last_child(); li != nullptr && li->tag == "li") {
    // A separate block in an item makes it loose, so its bare text becomes a paragraph before the
    // new content is added.
    wrap_text(*li);
    parse_chunk(*li, std::move(b));
  } else {
    parse_blocks(sibling->append("li"), one(std::move(b)));
  }
  state.pop_back();
}

// Cuts the block into items, finds or creates the list, and parses each item into it. Digits and
// bullets are both accepted as markers, so a block with mixed markers stays one list.
void Parser::olist_run(Element& parent, Text b, const char* tag) {
  std::vector<Text> items;
  {
    std::vector<Text> lines = split(b, U"\n");
    release(b);
    for (Text& line : lines) {
      if (auto at = list_marker(line, 0, 3, true, true)) {
        items.push_back(line.substr(*at));
      } else if (list_marker(line, 4, 7, true, true) && !items.empty()) {
        // Nested markers keep their indentation and gather in one entry: "- a\n    - b\n    - c\n-
        // d" gives "a", "    - b\n    - c" and "d". The loop at the end recognises such an entry
        // by its four spaces.
        if (starts_with_spaces(items.back(), 4))
          items.back() += U"\n" + line;
        else
          items.push_back(std::move(line));
      } else if (!items.empty()) {
        items.back() += U"\n" + line;
      } else {
        items.push_back(std::move(line));
      }
    }
  }
  Element* list = nullptr;
  std::size_t first = 0;
  Element* sibling = parent.last_child();
  // A list right before this block means a blank line lay between them, so its last item becomes
  // loose. After "- a", the block "- b\n- c" gives paragraphs for a and b, while c keeps bare
  // text.
  if (is_list(sibling)) {
    list = sibling;
    if (Element* li = list->last_child()) {
      wrap_text(*li);
      if (Element* last = li->last_child(); last != nullptr && present(last->tail)) {
        // The tail is copied and cleared before append(), which may move the children and leave
        // last dangling.
        const Text tail = lstrip(*last->tail);
        last->tail = Text();
        li->append("p").text = tail;
      }
    }
    Element& li = list->append("li");
    state.push_back("looselist");
    // items is not empty here: split() gives at least one line, and the first line adds an entry
    // in whichever branch it takes.
    parse_blocks(li, one(std::move(items[0])));
    state.pop_back();
    first = 1;
  } else if (parent.tag == "ol" || parent.tag == "ul") {
    list = &parent;
  } else {
    list = &parent.append(tag);
  }
  state.push_back("list");
  for (std::size_t i = first; i < items.size(); ++i) {
    // An indented entry holds nested markers and goes into the item before it. Without such an
    // item it gets one of its own.
    if (starts_with_spaces(items[i], 4) && list->last_child() != nullptr) {
      parse_blocks(*list->last_child(), one(std::move(items[i])));
    } else {
      parse_blocks(list->append("li"), one(std::move(items[i])));
    }
  }
  state.pop_back();
}

}  // namespace orvan::reportfold::report::py_markdown
