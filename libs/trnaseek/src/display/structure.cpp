/*
 * Turns a found gene into its printed views. The drawing walks the bases with one running index
 * and one grid cursor, both handed from arm to arm: 5' acceptor strand, D-arm, anticodon arm,
 * variable loop, T-arm, 3' acceptor strand. An arm has to leave the cursor where the next one
 * starts and move the index past its bases even when it can't show them, or later letters land in
 * the wrong place. The bracket notation walks the arrays again without the grid but shares the
 * variable-arm hairpin search, while the plain text and the SVG image read a grid already filled.
 */
#include "display/structure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "detect/gene.hpp"
#include "display/names.hpp"
#include "display/text.hpp"
#include "pipeline/report.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {

void StructureText::write(int x, int y, const std::string& text, int limit) {
  for (int k = 0; k < limit && k < static_cast<int>(text.size()) && text[static_cast<std::size_t>(k)] != '\0'; ++k)
    put(x + k, y, text[static_cast<std::size_t>(k)]);
}

namespace {

// The bases a drawing walks: the gene's array up to its first -1, with every stretch between
// two -2 entries left out. Reads past the end give -1 (drawn as "#").
class Bases {
 public:
  template <std::size_t N>
  explicit Bases(const std::array<std::int8_t, N>& a) {
    // The codes 0 1 -2 2 2 -2 3 -1 are kept as 0 1 3. Indices into codes_ therefore count kept
    // bases only, and a -2 without a partner drops everything up to the -1.
    bool skipping = false;
    for (std::int8_t v : a) {
      if (v == -1) break;
      if (v == -2) {
        skipping = !skipping;
        continue;
      }
      if (!skipping) codes_.push_back(v);
    }
  }
  int code(int i) const {
    return i >= 0 && i < static_cast<int>(codes_.size()) ? codes_[static_cast<std::size_t>(i)] : -1;
  }
  char letter(int i) const { return base_letter(code(i)); }

 private:
  std::vector<int> codes_;
};

struct Cursor {
  int x = 0, y = 0;
};

// (dx, dy) is one base along the 5' strand and (px, py) half the way to the other strand: the bond
// mark sits at one offset, the paired base at two. Index 0 runs right with its partner above, 2
// runs left with its partner below, 3 runs down with its partner to the right, and 5 is the
// slanted variable-arm hairpin.
struct Direction {
  int dx, dy, px, py;
};

// Step along the strand and the offset towards the other strand of a stem, by direction index.
constexpr Direction kDirections[6] = {{1, 0, 0, 1},  {0, 1, -1, 0}, {-1, 0, 0, -1},
                                      {0, -1, 1, 0}, {0, 0, 0, 0},  {1, -1, 1, 0}};

// The bond mark between two drawn letters: Watson-Crick, G-T, or a weak purine pair.
char bond_mark(char t, char f, bool vertical_bar) {
  auto kind = [](char a, char b) {
    auto is = [&](char p, char q) { return (a == p && b == q) || (a == q && b == p); };
    if (is('a', 't') || is('c', 'g')) return 2;
    if (is('g', 't')) return 1;
    if (is('a', 'g') || (a == 'g' && b == 'g') || (a == 't' && b == 't')) return 3;
    return 0;
  };
  // Stems that run sideways have the mark between two rows and use the upright form; svg_image
  // later draws each ! as a line.
  static constexpr char kHorizontal[] = " +!: ";
  static constexpr char kVertical[] = " +-. ";
  const int k = kind(t, f);
  return vertical_bar ? kHorizontal[k] : kVertical[k];
}

using Steps = std::vector<std::pair<int, int>>;

// Moves through a list of positions from `from`, ending with the move to `to`.
Steps steps_through(const std::vector<std::pair<int, int>>& positions, std::pair<int, int> from,
                    std::pair<int, int> to) {
  // The list has one step more than there are positions: L moves to the letters of a loop and a
  // last one to the next strand. draw_stem relies on that extra entry at index L.
  Steps s;
  std::pair<int, int> at = from;
  for (auto p : positions) {
    s.emplace_back(p.first - at.first, p.second - at.second);
    at = p;
  }
  s.emplace_back(to.first - at.first, to.second - at.second);
  return s;
}

// A hairpin loop of L bases (0..17) as steps along the stem (first) and towards the other strand
// (second), from one step past the last 5' base to the first 3' base. Loops bulge out by one on
// each side and are capped by three bases across the end of the stem.
Steps hairpin_loop_steps(int L) {
  // Coordinates count from the last 5' base at (0, 0), so the cursor enters at (1, 0) and the
  // first 3' base is at (0, 2). For L = 7, k is 2 and the bases go to (1,-1) (2,-1) (3,0) (3,1)
  // (3,2) (2,3) (1,3).
  std::vector<std::pair<int, int>> pos;
  if (L == 1) {
    pos = {{1, 1}};
  } else if (L == 2) {
    pos = {{1, 0}, {1, 2}};
  } else if (L >= 3) {
    const int k = (L - 3) / 2;
    for (int a = 1; a <= k; ++a) pos.emplace_back(a, -1);
    for (int b = 0; b <= 2; ++b) pos.emplace_back(k + 1, b);
    for (int a = (L % 2 == 0 ? k + 1 : k); a >= 1; --a) pos.emplace_back(a, 3);
  }
  return steps_through(pos, {1, 0}, {0, 2});
}

// A D-loop without D-stem (2..21 bases): out to the left and back, ending one column left and six
// rows down, where the anticodon arm starts.
Steps dloop_steps(int L) {
  if (L == 7) return {{-1, 0}, {-1, -1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, -1}, {1, -1}};
  const int m = L + 1, u = m / 2;
  Steps s(static_cast<std::size_t>(m));
  // u steps go left, u - 1 go right and the rest keep their column, so the net shift is one column
  // left.
  for (int j = 0; j < m; ++j) s[static_cast<std::size_t>(j)].first = j < u ? -1 : j < m - u + 1 ? 0 : 1;
  if (m < 6) {
    // With fewer steps than the six rows to cover, integer division shares the rows out. The terms
    // cancel to exactly six: for L = 2, each of the three steps drops two rows.
    for (int j = 0; j < m; ++j) s[static_cast<std::size_t>(j)].second = -(6 * (j + 1) / m - 6 * j / m);
  } else {
    for (auto& st : s) st.second = -1;
    // z steps must stay level so that six are left to drop. Since m > z, i * m / z never hits an
    // index twice: L = 9 gives m = 10, z = 4 and level steps 0, 2, 5 and 7.
    const int z = m - 6;
    for (int i = 0; i < z; ++i) s[static_cast<std::size_t>(i * m / z)].second = 0;
  }
  return s;
}

// A loop that replaces the variable loop and T-arm (6..25 bases): out to the right and back,
// ending one column right and six rows up, where the 3' acceptor strand starts.
Steps replacement_loop_steps(int L) {
  const int m = L + 1, u = m / 2, c = (m - 5) / 2;
  Steps s(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) {
    s[static_cast<std::size_t>(j)] = {j < u ? 1 : j < m - u + 1 ? 0 : -1, j >= c && j < c + 6 ? 1 : 0};
  }
  return s;
}

// Variable loops of up to 9 bases without a hairpin, as positions from the cursor left by the
// anticodon arm; the T-arm starts two columns right and three rows up of that cursor.
const std::vector<std::pair<int, int>>& variable_loop_positions(int v) {
  static const std::vector<std::pair<int, int>> kTable[10] = {
      {},
      {{1, 1}},
      {{1, 1}, {1, 2}},
      {{1, 0}, {1, 1}, {1, 2}},
      {{1, 0}, {2, 0}, {2, 1}, {2, 2}},
      {{1, -1}, {2, -1}, {3, 0}, {3, 1}, {2, 2}},
      {{1, -1}, {2, -2}, {3, -2}, {4, -1}, {4, 0}, {3, 1}},
      {{1, -1}, {2, -2}, {3, -2}, {4, -1}, {4, 0}, {4, 1}, {3, 2}},
      {{1, -1}, {2, -2}, {3, -3}, {4, -3}, {5, -2}, {5, -1}, {5, 0}, {4, 1}},
      {{1, -1}, {2, -2}, {3, -3}, {4, -3}, {5, -2}, {5, -1}, {5, 0}, {4, 1}, {3, 2}}};
  return kTable[std::clamp(v, 0, 9)];
}

// One stem with its loop, from index s to index e of `b`, along `dir`; returns e.
int draw_stem(const Bases& b, int s, int e, int p, StructureText& grid, Cursor& c, int dir) {
  // The walk goes along the 5' strand, round the loop and back along the 3' strand, leaving the
  // cursor two offsets across and one step behind its start: from (12, 14) in direction 3 it ends
  // at (14, 15).
  const Direction d = kDirections[dir];
  const bool bar = dir == 0 || dir == 2;
  int i = s;
  for (int k = 0; k < p; ++k) {
    grid.put(c.x, c.y, b.letter(i++));
    c.x += d.dx;
    c.y += d.dy;
  }
  const int L = std::max(e - s - 2 * p, 0);
  auto move = [&](int along, int across) {
    c.x += along * d.dx + across * d.px;
    c.y += along * d.dy + across * d.py;
  };
  if (L <= 17) {
    const Steps steps = hairpin_loop_steps(L);
    for (int j = 0; j < L; ++j) {
      move(steps[static_cast<std::size_t>(j)].first, steps[static_cast<std::size_t>(j)].second);
      grid.put(c.x, c.y, b.letter(i++));
    }
    move(steps[static_cast<std::size_t>(L)].first, steps[static_cast<std::size_t>(L)].second);
  } else {
    // A long loop is drawn as a rectangle: out, along, across, back along and in.
    const int o = L / 4 - 2, n = o / 2, even_o = o / 2 * 2, u = even_o + 2, cl = (L - 2 * even_o) / 2;
    // Two opposite corners are tested before a letter is written, so the rectangle is drawn whole
    // or not at all. If it doesn't fit, the cursor still jumps to the first 3' base and i still
    // skips L bases.
    const bool fits = StructureText::inside(c.x - n * d.px, c.y - n * d.py) &&
                      StructureText::inside(c.x + (u - n + 1) * d.px + cl * d.dx, c.y + (u - n + 1) * d.py + cl * d.dy);
    if (!fits) {
      move(-1, 2);
      i += L;
    } else {
      auto run = [&](int count, int along, int across) {
        for (int k = 0; k < count; ++k) {
          move(along, across);
          grid.put(c.x, c.y, b.letter(i++));
        }
      };
      // The runs use up exactly L bases: L = 24 gives n = 2, cl = 8 and u = 6, hence 2 + 8 + 5 + 8
      // + 1. An odd L puts its extra base in the corner that move(0, 1) steps onto; an even L
      // leaves that corner blank.
      run(n, 0, -1);
      run(cl, 1, 0);
      run(u - 1, 0, 1);
      move(0, 1);
      if (L % 2 == 1) grid.put(c.x, c.y, b.letter(i++));
      run(cl, -1, 0);
      if (o > 3) run(std::max(n, 2) - 1, 0, -1);
      move(-1, -1);
    }
  }
  // The 3' strand is indexed back from e, so its letters don't depend on how many bases the loop
  // walk used. Its mate is read from the grid, which needs the 5' strand drawn first; a mate off
  // the grid reads as a blank and gets no mark.
  for (int k = e - p; k < e; ++k) {
    const char t = b.letter(k);
    grid.put(c.x, c.y, t);
    grid.put(c.x - d.px, c.y - d.py, bond_mark(t, grid.get(c.x - 2 * d.px, c.y - 2 * d.py), bar));
    c.x -= d.dx;
    c.y -= d.dy;
  }
  return e;
}

// The variable loop from index i; returns the index after it. The T-arm starts two columns right
// and three rows up of the starting cursor.
int draw_variable_loop(const Bases& b, int i, StructureText& grid, Cursor& c, int var, unsigned layout) {
  // Three shapes share one exit: a hairpin if the layout suits var, a table entry below ten bases,
  // and otherwise two slanted legs joined by a table entry. The final cursor comes from start
  // alone, so the T-arm's place doesn't depend on the shape.
  const Cursor start = c;
  const int shown = std::clamp(var, 0, 30);
  // The packing is that of var_hairpin: 1379 = 1 * 1024 + 11 * 32 + 3 means one base before, the
  // innermost 3' paired base at offset 11 and three pairs. With var = 16, after is 16 - 14 = 2.
  const int before = static_cast<int>((layout >> 10) & 31), m = static_cast<int>((layout >> 5) & 31),
            h = static_cast<int>(layout & 31);
  const int after = var - (m + h);
  if (layout != 0 && before < 4 && after >= 1 && after <= 4 && before + h <= m) {
    int k = i;
    for (int j = 0; j < before; ++j) grid.put(start.x + j, start.y, b.letter(k++));
    Cursor hp{start.x + before, start.y};
    draw_stem(b, k, i + m + h, h, grid, hp, 5);
    k = i + m + h;
    for (int j = 0; j < after; ++j) grid.put(hp.x - j, hp.y, b.letter(k++));
  } else if (shown < 10) {
    int k = i;
    for (auto [dx, dy] : variable_loop_positions(shown)) grid.put(start.x + dx, start.y + dy, b.letter(k++));
  } else {
    // The legs take n bases each and the table the rest: shown = 20 gives n = 7 and t = 6, so 7 +
    // 6 + 7. The second leg climbs back to the left and ends beside the T-arm's start.
    const int n = (shown - 6) / 2, t = std::min(shown - 2 * n, 9);
    int k = i;
    Cursor w = start;
    for (int j = 0; j < n; ++j) {
      ++w.x;
      --w.y;
      grid.put(w.x, w.y, b.letter(k++));
    }
    for (auto [dx, dy] : variable_loop_positions(t)) grid.put(w.x + dx, w.y + dy, b.letter(k++));
    w.x += 2;
    w.y += 3;
    for (int j = 0; j < n; ++j) {
      grid.put(w.x, w.y, b.letter(k++));
      --w.x;
      ++w.y;
    }
  }
  c = {start.x + 2, start.y + 3};
  // The index passes the whole of var although at most 30 bases are shown.
  return i + std::max(var, 0);
}

// The 3' acceptor strand upwards from the cursor, then the 3' tail.
void draw_acceptor_end(const Bases& b, int i, int astem2, int tail, StructureText& grid, Cursor c) {
  // A negative code ends the strand, so missing bases leave blanks here and not #. The 5' strand
  // must already stand two columns to the left, because the bond marks read it from the grid.
  for (int k = 0; k < astem2 && b.code(i) >= 0; ++k, ++i) {
    const char t = b.letter(i);
    grid.put(c.x, c.y, t);
    grid.put(c.x - 1, c.y, bond_mark(t, grid.get(c.x - 2, c.y), false));
    ++c.y;
  }
  for (int k = 0; k < tail && b.code(i) >= 0; ++k, ++i) {
    if (k == 0) {
      grid.put(c.x, c.y, b.letter(i));
    } else if (k == 1) {
      grid.put(c.x + 1, c.y + 1, b.letter(i));
    } else {
      grid.put(c.x + k, c.y + 2, b.letter(i));
    }
  }
}

// The 5' acceptor strand down column 13 from row 27; returns the row below its last base.
int draw_acceptor_start(const Bases& b, int& i, int astem1, StructureText& grid) {
  int y = 27;
  for (int k = 0; k < astem1; ++k) grid.put(13, y--, b.letter(i++));
  return y;
}

// With astem1 = 7 the 5' strand ends in row 21 and a is 20. One or two spacer bases on both sides
// of the D-stem then put the anticodon arm at (12, 14), which leaves (14, 15); the T-arm starts at
// (16, 18) and the 3' strand at (15, 21), level with the last 5' base and two columns right of it,
// as the bond marks require.
void draw_trna(const Gene& g, StructureText& grid, bool long_tail) {
  const Bases b(g.seq);
  int i = 0;
  const int a = draw_acceptor_start(b, i, g.astem1, grid);
  {
    int k = i;
    if (g.spacer1 >= 3) grid.put(12, a + 1, b.letter(k++));
    if (g.spacer1 >= 1) grid.put(12, a, b.letter(k++));
    if (g.spacer1 >= 2) grid.put(11, a - 1, b.letter(k++));
    i += std::max(g.spacer1, 0);
  }
  Cursor c;
  // The start depends on both spacers so that the four cases with one or two bases on each side
  // reach the same anticodon start. One before and two after begin at (11, a - 1), the other three
  // at (10, a - 2).
  if (g.spacer1 == 1) {
    c = g.spacer2 < 2 ? Cursor{10, a - 2} : Cursor{11, a - 1};
  } else if (g.spacer1 >= 2) {
    c = {10, a - 2};
  } else {
    c = {13, a};
  }
  if (g.dstem > 0) {
    i = draw_stem(b, i, i + 2 * g.dstem + g.dloop, g.dstem, grid, c, 2);
    if (g.spacer2 <= 0) {
      c = {c.x + 1, c.y - 1};
    } else if (g.spacer2 == 1) {
      grid.put(c.x, c.y - 1, b.letter(i));
      c = {c.x + 1, c.y - 2};
    } else {
      grid.put(c.x - 1, c.y - 1, b.letter(i));
      const int x2 = g.spacer1 > 1 ? c.x : c.x - 1;
      grid.put(x2, c.y - 2, b.letter(i + 1));
      c = g.spacer1 > 1 ? Cursor{x2 + 1, c.y - 2} : Cursor{x2 + 1, c.y - 3};
    }
    // Spacers longer than two show two bases; the walk still steps over all of them.
    i += std::max(g.spacer2, 0);
  } else if (g.dloop >= 2 && g.dloop <= 21) {
    const Steps steps = dloop_steps(g.dloop);
    for (int j = 0; j < g.dloop; ++j) {
      c.x += steps[static_cast<std::size_t>(j)].first;
      c.y += steps[static_cast<std::size_t>(j)].second;
      grid.put(c.x, c.y, b.letter(i++));
    }
    c.x += steps.back().first;
    c.y += steps.back().second;
  } else {
    i += std::max(g.dloop, 0);
    c = {c.x - 1, c.y - 6};
  }
  i = draw_stem(b, i, i + 2 * g.cstem + g.cloop, g.cstem, grid, c, 3);
  if (g.tstem > 0) {
    i = draw_variable_loop(b, i, grid, c, g.var, var_hairpin(g));
    i = draw_stem(b, i, i + 2 * g.tstem + g.tloop, g.tstem, grid, c, 0);
    ++c.y;
  } else {
    const int L = std::max(g.tloop, 0);
    if (L < 6) {
      for (int k = 0; k < L; ++k) grid.put(c.x + 1, c.y + 1 + k, b.letter(i++));
      c = {c.x + 1, c.y + 6};
    } else {
      // From 26 bases on, n bases lead out to the right and n lead back, which cancels in the
      // column, around a shape of 24 or 25 bases: L = 31 is drawn as 3 + 25 + 3.
      const int n = L >= 26 ? ((L / 2 * 2) - 24) / 2 : 0;
      for (int k = 0; k < n; ++k) {
        ++c.x;
        grid.put(c.x, c.y, b.letter(i++));
      }
      const int table = L >= 26 ? 24 + L % 2 : L;
      const Steps steps = replacement_loop_steps(table);
      for (int j = 0; j < table; ++j) {
        c.x += steps[static_cast<std::size_t>(j)].first;
        c.y += steps[static_cast<std::size_t>(j)].second;
        grid.put(c.x, c.y, b.letter(i++));
      }
      c.x += steps.back().first;
      c.y += steps.back().second;
      for (int k = 0; k < n; ++k) {
        grid.put(c.x, c.y, b.letter(i++));
        --c.x;
      }
    }
  }
  draw_acceptor_end(b, i, g.astem2, long_tail ? 9 : g.atail, grid, c);
}

// Draws from eseq, starting at asst. There are no spacers and no D-stem, so the D-loop alone leads
// from column 13 to the anticodon arm in column 12, six rows lower; a D-loop out of range is
// passed over with the same shift.
void draw_tmrna_domain(const Gene& g, StructureText& grid, bool long_tail) {
  const Bases b(g.eseq);
  int i = std::max(g.asst, 0);
  const int a = draw_acceptor_start(b, i, g.astem1, grid);
  Cursor c{13, a};
  if (g.dloop >= 2 && g.dloop <= 21) {
    const Steps steps = dloop_steps(g.dloop);
    for (int j = 0; j < g.dloop; ++j) {
      c.x += steps[static_cast<std::size_t>(j)].first;
      c.y += steps[static_cast<std::size_t>(j)].second;
      grid.put(c.x, c.y, b.letter(i++));
    }
    c.x += steps.back().first;
    c.y += steps.back().second;
  } else {
    i += std::max(g.dloop, 0);
    c = {12, c.y - 6};
  }
  // With asst > 0 the subtraction cancels the start index asst + astem1 + dloop, so the arm ends
  // at index cstem + 54 and draw_stem reads the 3' strand from index 54. That may lie before the
  // 5' strand; a negative arm then just means an empty loop.
  const int arm = g.asst == 0 ? 2 * g.cstem + g.cloop + g.nintron : g.cstem - g.astem1 - g.asst - g.dloop + 54;
  i = draw_stem(b, i, i + arm, g.cstem, grid, c, 3);
  i = draw_variable_loop(b, i, grid, c, g.var, g.varbp);
  i = draw_stem(b, i, i + 2 * g.tstem + g.tloop, g.tstem, grid, c, 0);
  ++c.y;
  draw_acceptor_end(b, i, g.astem2, long_tail ? 9 : g.atail, grid, c);
}

// Pair scores of the hairpin finder, and their 0/1 form for the bracket notation.
int pair_score(int a, int t) {
  a = std::clamp(a, 0, 5);
  t = std::clamp(t, 0, 5);
  static constexpr int kP[6][6] = {{0, 0, 1, 4, 4, 0}, {0, 0, 4, 0, 4, 0}, {1, 4, 0, 2, 4, 0},
                                   {4, 0, 2, 0, 4, 0}, {4, 4, 4, 4, 4, 0}, {0, 0, 0, 0, 0, 0}};
  return kP[a][t];
}

// An a-g pair scores 1 and can help a hairpin seed, but it gets no bracket; g-t does.
bool bracket_pair(int a, int t) {
  a = std::clamp(a, 0, 5);
  t = std::clamp(t, 0, 5);
  if ((a == 0 && t == 2) || (a == 2 && t == 0)) return false;
  return pair_score(a, t) > 0;
}

}  // namespace

// Tries the closing positions k from the 3' end backwards against the possible partners C and
// keeps the highest sum. On a tie the first find stays: the one closing nearer the 3' end or, for
// the same k, the shorter one.
unsigned var_hairpin(const Gene& g) {
  if (g.genetype != 0 || g.var < 13) return 0;
  // The variable loop's place in `seq`, which holds no intron.
  const int V = g.astem1 + g.spacer1 + 2 * g.dstem + g.dloop + g.spacer2 + 2 * g.cstem + g.cloop;
  const int E = V + g.var;
  // x reads seq without a bounds check, so this test has to come first.
  if (V < 0 || E > kSeqCapacity || E - 2 < V + 3) return 0;
  auto x = [&g](int p) { return static_cast<int>(g.seq[static_cast<std::size_t>(p)]); };
  int best = 0;
  unsigned result = 0;
  // A seed of three stacked pairs closing at k, then pairs added inwards while the loop keeps at
  // least six bases; at least one variable-loop base follows the hairpin.
  for (int k = E - 2; k >= V + 3; --k) {
    for (int C = k - 7; C >= V; --C) {
      int D = pair_score(x(C), x(k)) + pair_score(x(C + 1), x(k - 1)) + pair_score(x(C + 2), x(k - 2));
      // The outer pair must score by itself and the three together must exceed 8: 4 + 4 + 1
      // passes, 4 + 2 + 2 does not.
      if (pair_score(x(C), x(k)) == 0 || D <= 8) continue;
      // n counts the bases between the strands, 2 for the tightest seed (C = k - 7). It is tested
      // before a pair is added, and that pair then takes two bases from the loop.
      int pairs = 3, q = k - 2, n = q - (C + 2) - 1;
      while (n >= 6) {
        const int s = pair_score(x(C + pairs), x(q - 1));
        if (s <= 0) break;
        D += s;
        ++pairs;
        --q;
        n -= 2;
      }
      // Five bits per offset limit both to 31; a hairpin beyond that isn't kept, however high it
      // scores.
      if (D > best && C - V < 32 && q - V < 32) {
        best = D;
        result = static_cast<unsigned>((C - V) * 1024 + (q - V) * 32 + pairs);
      }
    }
  }
  return result;
}

// Draws over whatever the grid holds, so a reused grid needs clear() first. The labels come last,
// in rows 0 to 4, and 38 characters from column 4 end exactly at the last column, 41. Gene types
// other than 0 and 1 get labels without a drawing.
void build_structure_text(const Gene& g, StructureText& grid, const SearchSwitches& sw) {
  const bool long_tail = sw.aa_tail_display != 0;
  if (g.genetype == 0) {
    draw_trna(g, grid, long_tail);
    grid.write(4, 3, gene_name(g, true, sw), 38);
  } else if (g.genetype == 1) {
    draw_tmrna_domain(g, grid, long_tail);
    grid.write(4, 3, "tmRNA (tRNA domain)", 38);
  }
  grid.write(4, 1, "Sequence " + location_text(g, sw), 38);
  grid.write(4, 2, fmt::format("{} bases, %GC = {:.1f}", g.nbase, 100.0 * gene_gc(g)), 38);
  if (sw.report_pseudogenes && (g.energy < sw.pseudogene_threshold || (g.genetype == 0 && g.cloop != 7)))
    grid.write(4, 4, "Possible Pseudogene", 38);
  if (sw.score_display) grid.write(4, 0, fmt::format("Score = {}", g.energy), 38);
}

std::string print_structure_text(const StructureText& grid) {
  std::string out;
  for (int y = kGridHeight - 1; y >= 0; --y) {
    // Starting at 0 means that an empty row still prints one blank and its newline.
    int last = 0;
    for (int x = 0; x < kGridWidth; ++x)
      if (grid.get(x, y) != ' ') last = x;
    for (int x = 0; x <= last; ++x) out.push_back(grid.get(x, y));
    out.push_back('\n');
  }
  return out;
}

// Writes the bases, then one mark per base from a single running position, pos. The pieces have to
// be written in gene order, because each starts where the last one left pos. Genes with an intron
// are read from eseq, the others from seq. The 3' tail appears among the bases but gets no marks.
std::string bracket_notation(const Gene& g, const SearchSwitches& sw) {
  const bool extended = g.nintron > 0;
  const int cap = extended ? kEseqCapacity : kSeqCapacity;
  auto S = [&](int i) {
    if (i < 0 || i >= cap) return -1;
    return static_cast<int>(extended ? g.eseq[static_cast<std::size_t>(i)] : g.seq[static_cast<std::size_t>(i)]);
  };
  const int c = std::max(g.nintron, 0) + g.nbase;
  std::string t;
  if (sw.output_mode == 0)
    t += fmt::format("\nSecondary structure (bracket notation) for {}\n", gene_name(g, true, sw));
  for (int i = 0; i < std::min(c, cap); ++i) t.push_back(base_letter(S(i)));
  t += "\n";
  int pos = 0;
  // The 5' strand of a stem at pos whose 3' strand starts at `three`, and the 3' strand itself.
  auto five_strand = [&](int n, int three) {
    // The strands pair from the outside in: n = 3 with three = 10 matches pos with 12, then 11,
    // then 10.
    for (int i = 0; i < n; ++i, ++pos) t.push_back(bracket_pair(S(pos), S(three + n - 1 - i)) ? '(' : '.');
  };
  auto three_strand = [&](int n, int five) {
    for (int i = 0; i < n; ++i, ++pos) t.push_back(bracket_pair(S(five + n - 1 - i), S(pos)) ? ')' : '.');
  };
  auto run = [&](int n, char ch) {
    for (int i = 0; i < n; ++i, ++pos) t.push_back(ch);
  };
  // The last paired base: c = 76 and atail = 4 give 71, so position 0 pairs with 71 and, on the
  // way back, 65 with 6.
  const int acceptor_end = c - g.atail - 1;
  for (int i = 0; i < g.astem1; ++i, ++pos) t.push_back(bracket_pair(S(pos), S(acceptor_end - i)) ? '(' : '.');
  run(g.spacer1, 's');
  const int d5 = pos;
  five_strand(g.dstem, d5 + g.dstem + g.dloop);
  run(g.dloop, 'd');
  three_strand(g.dstem, d5);
  run(g.spacer2, 's');
  const int c5 = pos;
  const int loop = c5 + g.cstem;  // the same in `seq` and `eseq`: the intron lies inside the loop
  const int ring = g.cloop + (extended ? g.nintron : 0);
  five_strand(g.cstem, c5 + g.cstem + ring);
  const int anticodon = g.anticodon - loop;
  if (!extended) {
    run(std::max(anticodon, 0), 'c');
    run(std::max(g.cloop - 4, 0), 'A');
    run(std::max(4 - anticodon, 0), 'c');
  } else {
    const int at = g.intron - loop;
    // k runs one past the loop so that an intron after its last base is still written. cloop = 7,
    // nintron = 3, at = 5 and the anticodon at 2 give ccAAAiiicc.
    for (int k = 0; k <= g.cloop; ++k) {
      if (k == at) run(g.nintron, 'i');
      if (k < g.cloop) run(1, k >= anticodon && k < anticodon + g.cloop - 4 ? 'A' : 'c');
    }
    // An intron placed outside the loop is still written; without it pos would lag by nintron for
    // the rest of the gene.
    if (at > g.cloop || at < 0) run(g.nintron, 'i');
  }
  three_strand(g.cstem, c5);
  const int v = pos;
  // The offsets count from the loop's start, so a layout found in seq fits eseq too. Layout 1379
  // with var = 16 gives one s, three stem marks, seven v, three stem marks and two s, 16 in all.
  const unsigned layout = var_hairpin(g);
  const int hb = static_cast<int>((layout >> 10) & 31), hm = static_cast<int>((layout >> 5) & 31),
            hh = static_cast<int>(layout & 31);
  if (layout != 0 && hb + hh <= hm && hm + hh <= g.var) {
    run(hb, 's');
    five_strand(hh, v + hm);
    run(hm - hb - hh, 'v');
    three_strand(hh, v + hb);
    run(g.var - hm - hh, 's');
  } else {
    run(g.var, 'v');
  }
  const int t5 = pos;
  five_strand(g.tstem, t5 + g.tstem + g.tloop);
  run(g.tloop, 't');
  three_strand(g.tstem, t5);
  for (int i = 0; i < g.astem2; ++i, ++pos) t.push_back(bracket_pair(S(acceptor_end - pos), S(pos)) ? ')' : '.');
  t += "\n";
  if (sw.output_mode == 0) t += "\n";
  return t;
}

namespace {

// Quotes can stay as they are because the result is used between tags, not inside an attribute.
std::string escaped(char ch) {
  switch (ch) {
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '&':
      return "&amp;";
    default:
      return std::string(1, ch);
  }
}

}  // namespace

// Finds the box around the drawn cells, widens it evenly and makes two passes over it, one for
// text and one for bond lines. One grid cell is one viewBox unit. The label rows 0 to 4 are left
// out.
std::string svg_image(const Gene& g, const StructureText& grid, const SearchSwitches& sw) {
  int x_min = 42, x_max = 0, y_min = 34, y_max = 0;
  for (int y = 5; y <= 30; ++y) {
    for (int x = 0; x < kGridWidth; ++x) {
      const unsigned char ch = static_cast<unsigned char>(grid.get(x, y));
      if (ch < 33 || ch > 126) continue;
      x_min = std::min(x_min, x);
      x_max = std::max(x_max, x);
      y_min = std::min(y_min, y);
      y_max = std::max(y_max, y);
    }
  }
  const int xlo = std::max(x_min, 5) - 5, xhi = std::min(x_max, 36) + 5;
  // The margin is at most five cells and equal on both sides, which keeps the drawing centred:
  // columns 3 to 30 have room for 3 on the left and 5 on the right, so both get 3. The row limits
  // below work alike and hold the box within rows 5 to 30.
  const int xm = std::min(x_min - xlo, xhi - x_max);
  const int x0 = x_min - xm, x1 = x_max + xm;
  const int ylo = std::max(y_min, 10) - 5, yhi = std::min(y_max, 25) + 5;
  const int ym = std::min(y_min - ylo, yhi - y_max);
  const int y0 = y_min - ym, y1 = y_max + ym;
  const int W = x1 - x0, H = y1 - y0 + 4;
  // The width in tenths of a centimetre for a height of 10 cm: W = 20 and H = 25 give 80, that is
  // 8 cm.
  const double ratio = static_cast<double>(W) / H * 100 + 0.5;
  long long tenths = 0;
  // A NaN or an out-of-range value must not reach the integer cast, whose result would be
  // undefined.
  if (!std::isnan(ratio)) {
    tenths = static_cast<long long>(std::clamp(std::trunc(ratio), static_cast<double>(std::numeric_limits<int>::min()),
                                               static_cast<double>(std::numeric_limits<int>::max())));
  }
  const double width = static_cast<double>(tenths) * 0.1;
  const double height = 10;
  const double font = 1.4;
  // Length of a bond line in hundredths of a unit: H = 25 gives 65, a line of 0.65.
  const double v = std::trunc(H * 18.5 * 1.4 / 10 + 0.5);
  std::string t;
  if (sw.output_mode == 0) t += "Scalable vector graphics (SVG) image:\n";
  t += fmt::format(
      "<svg xmlns='http://www.w3.org/2000/svg' version='1.1' width='{}cm' height='{}cm' viewBox='0 0 {} {}'>\n", width,
      height, W, H);
  std::string title;
  for (char ch : gene_name(g, true, sw)) title += escaped(ch);
  t += fmt::format("<title>{}</title>\n", title);
  t += fmt::format(
      "<g font-family='Courier New,Courier,monospace' font-size='{}' text-anchor='middle' fill='black' "
      "stroke='none'>\n",
      font);
  const bool any = x_max >= x_min && y_max >= y_min;
  auto coordinate = [](int n) { return static_cast<double>(n); };
  if (any) {
    int pending = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const unsigned char ch = static_cast<unsigned char>(grid.get(x, y));
        // The ! is character 33, so starting at 34 leaves it to the line pass.
        if (ch < 34 || ch > 126) continue;
        // SVG counts y downwards and the grid upwards; y1 + 2 - y puts the top row at 2 and the
        // bottom row at H - 2.
        t += fmt::format("<text x='{}' y='{}'>{}</text>", coordinate(x - x0), coordinate(y1 + 2 - y),
                         escaped(static_cast<char>(ch)));
        if (++pending == 4) {
          t += "\n";
          pending = 0;
        }
      }
    }
    if (pending != 0) t += "\n";
  }
  t += "</g><g fill='none' stroke='black' stroke-width='0.075'>\n";
  if (any) {
    int pending = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (grid.get(x, y) != '!') continue;
        const double Y = coordinate(y1 + 2 - y);
        t += fmt::format("<line x1='{}' y1='{}' x2='{}' y2='{}'/>", coordinate(x - x0), Y, coordinate(x - x0),
                         Y - v * 0.01);
        if (++pending == 2) {
          t += "\n";
          pending = 0;
        }
      }
    }
    if (pending != 0) t += "\n";
  }
  t += "</g></svg>\n";
  return t;
}

}  // namespace orvan::trnaseek
