// Independent readings of the drawn views: the bonds of a cloverleaf drawing, the pairs of a
// bracket notation and the elements of an SVG image, each checked against the bases shown.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <pugixml.hpp>
#include <regex>
#include <string>
#include <vector>

namespace orvan::trnaseek::test {

inline bool is_base(char c) { return c == 'a' || c == 'c' || c == 'g' || c == 't'; }

// The kind of a pair of letters: 2 Watson-Crick, 1 G-T, 3 weak purine or like pair, 0 none.
inline int pair_kind(char a, char b) {
  auto is = [&](char p, char q) { return (a == p && b == q) || (a == q && b == p); };
  if (is('a', 't') || is('c', 'g')) return 2;
  if (is('g', 't')) return 1;
  if (is('a', 'g') || (a == 'g' && b == 'g') || (a == 't' && b == 't')) return 3;
  return 0;
}

struct Drawing {
  std::vector<std::string> rows;  // rows[0] is the top row (row 33)
  char at(int x, int y) const {
    if (y < 0 || y > 33) return ' ';
    const std::string& r = rows[static_cast<std::size_t>(33 - y)];
    return x >= 0 && x < static_cast<int>(r.size()) ? r[static_cast<std::size_t>(x)] : ' ';
  }
};

// The 34-line drawing whose row 32 reads "<number>."; empty when there is none.
inline Drawing find_drawing(const std::string& text, int number) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  const std::string label = std::to_string(number) + ".";
  for (std::size_t i = 1; i + 33 <= lines.size(); ++i) {
    if (lines[i].rfind(label, 0) == 0 && lines[i - 1] == " ") {
      Drawing d;
      d.rows.assign(lines.begin() + static_cast<long>(i) - 1, lines.begin() + static_cast<long>(i) + 33);
      return d;
    }
  }
  return {};
}

struct DrawingCounts {
  int bases = 0;   // base letters of the picture (rows 5 to 31)
  int paired = 0;  // bond marks of Watson-Crick and G-T pairs
  int bars = 0;    // "!" marks
};

// Every bond mark must join two letters of the kind it shows.
inline DrawingCounts check_drawing_bonds(const Drawing& d) {
  DrawingCounts n;
  for (int y = 5; y <= 31; ++y) {
    for (int x = 0; x < 42; ++x) {
      const char m = d.at(x, y);
      if (is_base(m)) ++n.bases;
      if (m != '-' && m != '!' && m != '+' && m != '.' && m != ':') continue;
      const bool across = is_base(d.at(x - 1, y)) && is_base(d.at(x + 1, y));
      const char p = across ? d.at(x - 1, y) : d.at(x, y + 1), q = across ? d.at(x + 1, y) : d.at(x, y - 1);
      EXPECT_TRUE(is_base(p) && is_base(q)) << "mark " << m << " at " << x << "," << y;
      const int kind = pair_kind(p, q);
      const int want = m == '-' || m == '!' ? 2 : m == '+' ? 1 : 3;
      EXPECT_EQ(kind, want) << "mark " << m << " at " << x << "," << y << " joins " << p << q;
      if (m == '!') {
        EXPECT_FALSE(across) << "a bar joins letters above and below it";
        ++n.bars;
      }
      if (m == '-') {
        EXPECT_TRUE(across) << "a dash joins letters beside it";
      }
      if (kind == 1 || kind == 2) ++n.paired;
    }
  }
  return n;
}

// The pairs of a bracket notation under its bases: balanced, each Watson-Crick or G-T. Returns the
// number of pairs; `anticodon` gets the bases under the "A" marks.
inline int check_bracket(const std::string& bases, const std::string& brackets, std::string& anticodon) {
  EXPECT_LE(brackets.size(), bases.size());
  std::vector<std::size_t> open;
  int pairs = 0;
  anticodon.clear();
  for (std::size_t k = 0; k < brackets.size() && k < bases.size(); ++k) {
    const char c = brackets[k];
    if (c == 'A') anticodon.push_back(bases[k]);
    if (c == '(') open.push_back(k);
    if (c != ')') continue;
    EXPECT_FALSE(open.empty()) << "unbalanced at " << k << "\n" << brackets;
    if (open.empty()) return pairs;
    const std::size_t j = open.back();
    open.pop_back();
    const int kind = pair_kind(bases[j], bases[k]);
    EXPECT_TRUE(kind == 1 || kind == 2) << bases[j] << bases[k] << " at " << j << "," << k << "\n" << brackets;
    ++pairs;
  }
  EXPECT_TRUE(open.empty()) << brackets;
  return pairs;
}

struct SvgCounts {
  int bases = 0;
  int lines = 0;
  std::string title;
};

// Parses an SVG image as XML and counts its base-letter text elements and its lines.
inline SvgCounts read_svg(const std::string& svg) {
  SvgCounts n;
  pugi::xml_document doc;
  const pugi::xml_parse_result ok = doc.load_string(svg.c_str());
  EXPECT_TRUE(ok) << ok.description() << "\n" << svg;
  const pugi::xml_node root = doc.child("svg");
  EXPECT_STREQ(root.attribute("version").value(), "1.1");
  n.title = root.child_value("title");
  for (const pugi::xml_node g : root.children("g")) {
    for (const pugi::xml_node t : g.children("text")) {
      const std::string v = t.child_value();
      EXPECT_EQ(v.size(), 1u);
      EXPECT_NE(v, "!");
      if (v.size() == 1 && is_base(v[0])) ++n.bases;
    }
    for (const pugi::xml_node l : g.children("line")) {
      EXPECT_STREQ(l.attribute("x1").value(), l.attribute("x2").value());
      ++n.lines;
    }
  }
  return n;
}

}  // namespace orvan::trnaseek::test
