#pragma once

// The converter's document tree, its inline stashes and the shared character helpers.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvan::reportfold::report::py_markdown {

using Text = std::u32string;

inline bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline bool is_hex(char32_t c) { return is_digit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F'); }

struct Element {
  std::string tag;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Element> children;
  std::optional<Text> text;
  bool text_verbatim = false;
  std::optional<Text> tail;
  bool tail_verbatim = false;

  explicit Element(std::string t = {}) : tag(std::move(t)) {}
  Element* last_child() { return children.empty() ? nullptr : &children.back(); }
  Element& append(std::string t) {
    children.emplace_back(std::move(t));
    return children.back();
  }
};

using Node = std::variant<Element, Text>;

struct Inline {
  std::vector<Node> stashed_nodes;
  std::vector<std::string> html_stash;
};

struct Parser {
  std::optional<std::pair<std::size_t, std::size_t>> hr_match;
  std::vector<std::string> state;

  bool is_state(std::string_view word) const { return !state.empty() && state.back() == word; }
  // The texts are taken, not copied, and let go before the nested content is parsed: a level of
  // nesting keeps no copy of what it hands down, so memory stays of the text's size at any depth.
  void parse_chunk(Element& parent, Text text);
  void parse_blocks(Element& parent, std::deque<Text> blocks);

 private:
  void indent_run(Element& parent, Text b);
  void olist_run(Element& parent, Text b, const char* tag);
};

inline constexpr char32_t STX = 0x02;
inline constexpr char32_t ETX = 0x03;
inline const Text NODE_MARK_PREFIX = U"\x02klzzwxh:";
inline const Text HTML_MARK_PREFIX = U"\x02wzxhzdk:";

// Lets go of a text's buffer (assigning an empty text would keep it).
inline void release(Text& t) { Text().swap(t); }

// Text conversions and character sets.
Text to_text(std::string_view utf8);
std::string to_utf8(const Text& text);
bool py_space(char32_t c);
bool white_space(char32_t c);
Text strip(const Text& s);
Text lstrip(const Text& s);
Text rstrip(const Text& s);
bool starts_with(const Text& s, std::u32string_view prefix);
bool matches_at(const Text& s, std::size_t pos, std::u32string_view literal);
std::vector<Text> split(const Text& s, std::u32string_view sep);
Text join(const std::vector<Text>& parts, std::u32string_view sep, std::size_t from = 0);
Text code_escape(const Text& s);
bool is_block_level(std::string_view tag);
std::optional<std::pair<std::size_t, std::size_t>> find_quote(const Text& s);  // match start, content start

// Inline step.
void inline_walk(Inline& state, Element& root);
Text backslash_unescape(const Text& s);

// Output.
void prettify(Element& e);
void unescape_run(Element& e);
void serialize(const Element& e, Text& out);
std::optional<std::pair<std::size_t, std::size_t>> html_placeholder_at(const Text& s, std::size_t pos);
Text raw_html_sub(const Inline& state, std::size_t index, bool wrapped, const Text& matched);

}  // namespace orvan::reportfold::report::py_markdown
