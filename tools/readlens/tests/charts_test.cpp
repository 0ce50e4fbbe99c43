#include "orvan/readlens/charts.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "../src/page.hpp"

namespace orvan::readlens::charts {
namespace {
// Decodes the SVG text out of a chart paragraph.
std::string svg_of(const std::string& paragraph) {
  const std::string head = "<p><img src=\"data:image/svg+xml;base64,";
  EXPECT_EQ(paragraph.rfind(head, 0), 0u);
  const auto end = paragraph.find('"', head.size());
  const std::string b64 = paragraph.substr(head.size(), end - head.size());
  EXPECT_EQ(paragraph.substr(end), "\" alt=\"graph\" width=\"800\" height=\"600\"></p>\n");
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : b64) {
    if (c == '=') break;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    buf = (buf << 6) | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xFF);
    }
  }
  return out;
}
}  // namespace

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
  const std::string ad = svg_of(adapter_content_line({"a", "b", "c", "d", "e", "f", "g"}, {{"1", {1.0}}}));
  EXPECT_NE(ad.find(">g</text>"), std::string::npos);  // seventh adapter in the legend
  EXPECT_EQ(ad.rfind("<svg", 0), 0u);
  const std::string gc = svg_of(gc_content_line(std::vector<double>(101, 1.0), std::vector<double>(101, 0.0), false));
  EXPECT_EQ(gc.find("Theoretical Distribution"), std::string::npos);
}

TEST(Charts, HeatColours) {
  const std::pair<double, std::uint32_t> cases[] = {
      {0.0, 0x000064}, {0.001, 0x0000FF}, {-1.0, 0x0000FF}, {1.0, 0xFF0000}, {std::nan(""), 0x0000FF}};
  for (const auto& [h, rgb] : cases) EXPECT_EQ(heat_colour(h), rgb) << h;
}

TEST(Page, Base64) {
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64("f"), "Zg==");
  EXPECT_EQ(base64("fo"), "Zm8=");
  EXPECT_EQ(base64("foo"), "Zm9v");
}

}  // namespace orvan::readlens::charts
