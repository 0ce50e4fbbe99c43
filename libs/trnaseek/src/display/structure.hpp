// The drawn views of a found gene: the cloverleaf in a character grid, the bracket notation and
// the SVG image made from the grid, and the variable-arm hairpin that they share.
#pragma once

#include <array>
#include <string>

namespace orvan::trnaseek {

struct Gene;
struct SearchSwitches;

inline constexpr int kGridWidth = 42;
inline constexpr int kGridHeight = 34;

// The structure text: 42 columns by 34 rows, row 0 at the bottom of the printed picture.
// Writes outside the grid are dropped.
class StructureText {
 public:
  StructureText() { clear(); }
  void clear() { cells_.fill(' '); }
  char get(int x, int y) const { return inside(x, y) ? cells_[index(x, y)] : ' '; }
  void put(int x, int y, char c) {
    if (inside(x, y)) cells_[index(x, y)] = c;
  }
  // Writes `text` from column `x` of row `y`, at most `limit` characters, stopping at a NUL.
  void write(int x, int y, const std::string& text, int limit);
  static bool inside(int x, int y) { return x >= 0 && x < kGridWidth && y >= 0 && y < kGridHeight; }

 private:
  static std::size_t index(int x, int y) { return static_cast<std::size_t>(x * kGridHeight + y); }
  std::array<char, kGridWidth * kGridHeight> cells_{};
};

// Fills the grid with the drawing of a tRNA (or a tmRNA's tRNA domain) and its label lines.
void build_structure_text(const Gene& g, StructureText& grid, const SearchSwitches& sw);
// The grid as text, row 33 first, each row cut after its last non-space cell.
std::string print_structure_text(const StructureText& grid);
// The hairpin of a long variable arm, packed as (bases before) * 1024 + (offset of the innermost
// 3' paired base) * 32 + pairs; 0 when there is none.
unsigned var_hairpin(const Gene& g);
// The bracket notation of a tRNA (header and blank line only when `output_mode` is 0).
std::string bracket_notation(const Gene& g, const SearchSwitches& sw);
// The SVG image of a filled grid.
std::string svg_image(const Gene& g, const StructureText& grid, const SearchSwitches& sw);

}  // namespace orvan::trnaseek
