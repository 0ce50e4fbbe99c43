// Charts of bars and of lines with point markers over a numeric or a category x axis, and the
// two histograms built from them: total contig length per coverage-depth bin, and the GC content
// of one assembly's contigs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/asmqual/plots/length_charts.hpp"

namespace orvan::asmqual::plots {

struct Bar {
  double x = 0, height = 0, width = 0, base = 0;
  Rgb fill;
  std::optional<Rgb> outline;
  bool centered = false;  // spans x - width/2 to x + width/2
  bool hatched = false;   // diagonal lines over the bar
};

struct LineSeries {
  DataPoints points;
  std::int32_t marker_radius = 0;  // negative counts as 0
  Rgb color;
};

struct BarLineChart : Chart {
  std::string title;
  std::vector<std::pair<std::string, Rgb>> legend;
  std::vector<Bar> bars;
  std::vector<LineSeries> lines;
  std::optional<std::vector<std::string>> x_labels;  // a category axis: label i at x = i
  std::string y_label;
  std::pair<double, double> x_range{0, 1};
  double y_top = 0;
  double y_scale = 0;  // the largest value: chooses the length unit
  std::optional<std::string> x_label;

  void draw(DrawingArea& area) const override;
};

struct CoverageValues {
  std::string name;
  std::vector<std::int64_t> values;  // total length per bin, bin 0 first
  std::size_t color_index = 0;
};

// None when there is no assembly or none has values.
std::optional<BarLineChart> coverage_chart(const std::vector<CoverageValues>& assemblies, const std::string& title,
                                           std::int64_t bin_size, bool draw_bars, std::int64_t last_label,
                                           std::int64_t offset, std::optional<std::int64_t> cap);
// Writes nothing, successfully, when there is no chart.
void coverage_histogram(const std::vector<CoverageValues>& assemblies, const std::filesystem::path& base_path,
                        const std::string& title, std::int64_t bin_size, bool draw_bars, std::int64_t last_label,
                        std::int64_t offset, std::optional<std::int64_t> cap, PlotFormat format);

struct ContigsGc {
  std::vector<std::int64_t> gc_values;  // GC percentage of each bin
  std::vector<std::int64_t> counts;     // contigs in each bin
};
BarLineChart contigs_gc_chart(const std::string& name, const ContigsGc& distribution, std::size_t color_index);
void contigs_gc_content_plot(const std::string& name, const ContigsGc& distribution, std::size_t color_index,
                             const std::filesystem::path& base_path, PlotFormat format);

}  // namespace orvan::asmqual::plots
