// The report charts: each returns one HTML paragraph holding an 800 x 600 SVG image as a
// base64 data URI, or empty text when there is nothing to draw.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvan::readlens::charts {

struct BoxGroup {
  std::string label;
  double mean, median, lower_quartile, upper_quartile, p10, p90;
};
struct ContentGroup {
  std::string label;
  double g, a, t, c;
};
struct TileRow {
  std::uint32_t tile;
  std::vector<std::pair<std::string, double>> deviations;
};

std::string quality_boxplot(const std::vector<BoxGroup>& groups);
std::string per_seq_quality_line(const std::vector<std::pair<std::int32_t, std::uint64_t>>& pairs);
std::string tile_quality_heatmap(const std::vector<TileRow>& tiles);
std::string base_content_line(const std::vector<ContentGroup>& groups);
std::string n_content_line(const std::vector<std::pair<std::string, double>>& groups);
std::string gc_content_line(const std::vector<double>& observed, const std::vector<double>& theory, bool draw_theory);
std::string length_distribution_line(const std::vector<std::pair<std::string, std::uint64_t>>& bins);
std::string duplication_line(const std::vector<std::string>& labels, const std::vector<double>& percentages);
std::string adapter_content_line(const std::vector<std::string>& names,
                                 const std::vector<std::pair<std::string, std::vector<double>>>& rows);

// (r, g, b) of a heat map cell for a deviation already divided by the largest one.
std::uint32_t heat_colour(double h);

}  // namespace orvan::readlens::charts
