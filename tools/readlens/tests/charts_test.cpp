/*
 * Decodes the SVG that the chart functions embed in an HTML paragraph and checks the drawn
 * coordinates and labels against the input. svg_of unwraps the paragraph, then regular expressions
 * and string searches pull positions out of the markup. These patterns repeat the attribute order
 * and font settings of the drawing code, so a change there shows up as missing matches. X
 * positions are compared as text, which means a tick and its point must be printed identically.
 * Smaller tests cover empty inputs, legends, heat colours and the base64 encoder.
 */
#include "orvan/readlens/charts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "../src/page.hpp"

namespace orvan::readlens::charts {
namespace {
// Decodes the SVG text out of a chart paragraph.
std::string svg_of(const std::string& paragraph) {
  const std::string head = "<p><img src=\"data:image/svg+xml;base64,";
  EXPECT_EQ(paragraph.rfind(head, 0), 0u);
  // Base64 text holds no quote, so the first one after the prefix ends the payload.
  const auto end = paragraph.find('"', head.size());
  const std::string b64 = paragraph.substr(head.size(), end - head.size());
  EXPECT_EQ(paragraph.substr(end), "\" alt=\"graph\" width=\"800\" height=\"600\"></p>\n");
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : b64) {
    if (c == '=') break;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each character adds six bits, and a byte is taken as soon as eight are waiting. For "Zg==",
    // 25 and 32 make 1632 in twelve bits; shifted right by four that is 102, the letter f, and the
    // padding then stops the loop.
    buf = (buf << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xFF);
    }
  }
  return out;
}

// The x ticks of a chart as (position, text), and the x positions of its first series' points.
std::vector<std::pair<std::string, std::string>> x_ticks(const std::string& svg) {
  // The middle anchor sets these labels apart from the heat map's y ticks, which use an end
  // anchor. The captured text stays escaped, so ">10k+" comes back as "&gt;10k+".
  static const std::regex tick(
      "<text x=\"([^\"]+)\" y=\"[^\"]+\" font-family=\"sans-serif\" font-size=\"11\" "
      "text-anchor=\"middle\">([^<]*)</text>");
  std::vector<std::pair<std::string, std::string>> out;
  for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it)
    out.emplace_back((*it)[1].str(), (*it)[2].str());
  return out;
}

// From "60,10 80,20" this takes 60 and 80: the text up to a comma is an x, and the scan resumes
// after the next space.
std::vector<std::string> point_xs(const std::string& svg) {
  const auto at = svg.find("points=\"") + 8;
  std::vector<std::string> xs;
  std::string rest = svg.substr(at, svg.find('"', at) - at);
  for (std::size_t p = 0; p < rest.size();) {
    const auto comma = rest.find(',', p), space = rest.find(' ', p);
    if (comma == std::string::npos) break;
    xs.push_back(rest.substr(p, comma - p));
    p = space == std::string::npos ? rest.size() : space + 1;
  }
  return xs;
}

}  // namespace

// Every x tick of a chart of labelled elements sits on the element it names, and the last element
// (the open-ended length bin) is labelled.
TEST(Charts, TicksSitOnTheElementsTheyLabel) {
  // Up to 20 elements could all be labelled within the limit checked below; 27 and 61 cannot, so
  // labels must be dropped there while the first and last stay.
  for (const std::size_t n : {std::size_t{3}, std::size_t{20}, std::size_t{27}, std::size_t{61}}) {
    SCOPED_TRACE(n);
    std::vector<std::pair<std::string, std::uint64_t>> bins;
    std::vector<std::string> names;
    // The names are distinct, 100, 101 and so on, so a tick's text leads back to a single index.
    for (std::size_t i = 0; i + 1 < n; ++i) names.push_back(std::to_string(100 + i));
    names.push_back(">10k+");
    for (std::size_t i = 0; i < n; ++i) bins.emplace_back(names[i], i == n / 2 ? 50 : 1);
    const std::string svg = svg_of(length_distribution_line(bins));
    const auto ticks = x_ticks(svg);
    const auto xs = point_xs(svg);
    // Has to hold before xs is indexed by element below.
    ASSERT_EQ(xs.size(), n);
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), 20u);
    for (const auto& [x, text] : ticks) {
      std::size_t i = 0;
      while (i < n && (names[i] == ">10k+" ? "&gt;10k+" : names[i]) != text) ++i;
      ASSERT_LT(i, n) << "a tick names no element: '" << text << "'";
      EXPECT_EQ(x, xs[i]) << text;
    }
    EXPECT_EQ(ticks.front().second, names.front());
    EXPECT_EQ(ticks.back().second, "&gt;10k+");
  }
  // Sixteen duplication levels: all labelled, each on its point.
  std::vector<std::string> levels;
  std::vector<double> pct;
  for (int i = 1; i <= 16; ++i) {
    levels.push_back(std::to_string(i));
    pct.push_back(100.0 / i);
  }
  const std::string dup = svg_of(duplication_line(levels, pct));
  const auto ticks = x_ticks(dup);
  const auto xs = point_xs(dup);
  ASSERT_EQ(ticks.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(ticks[i], std::make_pair(xs[i], levels[i]));
}

// The heat map's y ticks name tiles, each at the middle of its own row: at most 30, the first and
// the last tile always labelled, no tick without a tile.
TEST(Charts, HeatMapTileTicksSitOnTheirRows) {
  // The canvas is a rect with a # colour too, so it matches along with the cells; hence the tiles
  // + 1 matches and the e + 1 index below.
  static const std::regex cell("<rect x=\"[^\"]+\" y=\"([^\"]+)\" width=\"[^\"]+\" height=\"([^\"]+)\" fill=\"#");
  static const std::regex tick(
      "<text x=\"[^\"]+\" y=\"([^\"]+)\" font-family=\"sans-serif\" font-size=\"11\" text-anchor=\"end\">([^<]*)"
      "</text>");
  for (const std::size_t tiles : {std::size_t{1}, std::size_t{2}, std::size_t{10}, std::size_t{30}, std::size_t{47}}) {
    SCOPED_TRACE(tiles);
    std::vector<TileRow> rows;
    for (std::size_t e = 0; e < tiles; ++e) rows.push_back({static_cast<std::uint32_t>(1101 + e), {{"1", 0.5}}});
    const std::string svg = svg_of(tile_quality_heatmap(rows));
    std::vector<double> middles;  // of each tile's row, in tile order (one cell a tile); the canvas first
    for (std::sregex_iterator it(svg.begin(), svg.end(), cell), end; it != end; ++it)
      middles.push_back(std::stod((*it)[1].str()) + std::stod((*it)[2].str()) / 2);
    ASSERT_EQ(middles.size(), tiles + 1);
    std::vector<std::string> labels;
    for (std::sregex_iterator it(svg.begin(), svg.end(), tick), end; it != end; ++it) {
      const std::string text = (*it)[2].str();
      ASSERT_FALSE(text.empty());
      // Label 1103 gives row 2, whose middle is middles[3]. A number below 1101 would wrap round
      // to a huge unsigned value and fail the next check.
      const std::size_t e = std::stoul(text) - 1101;
      ASSERT_LT(e, tiles) << text;
      // The text baseline is expected 4 units below the row's middle, as y grows downwards in SVG;
      // the tolerance leaves room for rounding in the printed coordinates.
      EXPECT_NEAR(std::stod((*it)[1].str()) - 4, middles[e + 1], 0.02) << text;
      labels.push_back(text);
    }
    // Up to 30 tiles each get a label; 47 tiles must be thinned to exactly 30.
    EXPECT_EQ(labels.size(), std::min<std::size_t>(tiles, 30));
    EXPECT_EQ(labels.front(), "1101");
    EXPECT_EQ(labels.back(), std::to_string(1101 + tiles - 1));
  }
}

// Having a row or a name is not enough: a tile without cells, adapter values without names and
// names without values all count as empty.
TEST(Charts, EmptyInputsGiveNoParagraph) {
  EXPECT_EQ(quality_boxplot({}), "");
  EXPECT_EQ(per_seq_quality_line({}), "");
  EXPECT_EQ(tile_quality_heatmap({}), "");
  EXPECT_EQ(tile_quality_heatmap({{1, {}}}), "");
  EXPECT_EQ(base_content_line({}), "");
  EXPECT_EQ(n_content_line({}), "");
  EXPECT_EQ(duplication_line({}, {}), "");
  EXPECT_EQ(adapter_content_line({}, {{"1", {1.0}}}), "");
  EXPECT_EQ(adapter_content_line({"A"}, {}), "");
}

TEST(Charts, SvgContentAndLegend) {
  const std::string box = svg_of(quality_boxplot({{"1", 30, 31, 28, 33, 25, 35}}));
  EXPECT_NE(box.find("Quality scores across all bases"), std::string::npos);
  EXPECT_NE(box.find("#FFDCDC"), std::string::npos);
  EXPECT_NE(box.find("<circle"), std::string::npos);
  // Seven names meet a single value here, so the legend has to follow the names and not the
  // values.
  const std::string ad = svg_of(adapter_content_line({"a", "b", "c", "d", "e", "f", "g"}, {{"1", {1.0}}}));
  EXPECT_NE(ad.find(">g</text>"), std::string::npos);  // seventh adapter in the legend
  EXPECT_EQ(ad.rfind("<svg", 0), 0u);
  // The second series is passed in full, yet the false flag must keep its label out of the chart.
  const std::string gc = svg_of(gc_content_line(std::vector<double>(101, 1.0), std::vector<double>(101, 0.0), false));
  EXPECT_EQ(gc.find("Theoretical Distribution"), std::string::npos);
}

// Exactly zero has a colour of its own, while 0.001, -1.0 and NaN share one. NaN needs its own row
// because ordered comparisons with it are false, so a plain range clamp may let it through.
TEST(Charts, HeatColours) {
  const std::pair<double, std::uint32_t> cases[] = {
      {0.0, 0x000064}, {0.001, 0x0000FF}, {-1.0, 0x0000FF}, {1.0, 0xFF0000}, {std::nan(""), 0x0000FF}};
  for (const auto& [h, rgb] : cases) EXPECT_EQ(heat_colour(h), rgb) << h;
}

// One, two and three bytes give two, one and no padding signs.
TEST(Page, Base64) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
}

}  // namespace orvan::readlens::charts
