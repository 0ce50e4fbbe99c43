// The GC content chart: for each assembly the number of windows at each GC percentage, and the
// reference's distribution as a dashed black curve when it is known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "orvan/asmqual/plots/length_charts.hpp"

namespace orvan::asmqual::plots {

struct GcDistribution {
  std::vector<std::int64_t> gc_values;      // GC percentages, 0 to 100
  std::vector<std::int64_t> window_counts;  // windows at each percentage
};

struct GcSeries {
  std::string name;
  GcDistribution distribution;
  std::size_t color_index = 0;
};

// Points of a distribution: a count of 0 stands at 0.1; pairs up to the shorter list.
DataPoints gc_points(const GcDistribution& d);

class GcChart : public Chart {
 public:
  GcChart(std::string title, const std::vector<GcSeries>& series, const GcDistribution* reference)
      : title_(std::move(title)), series_(series), reference_(reference) {}
  void draw(DrawingArea& area) const override;

 private:
  std::string title_;
  const std::vector<GcSeries>& series_;
  const GcDistribution* reference_;
};

void gc_content_plot(const std::vector<GcSeries>& series, const GcDistribution* reference,
                     const std::filesystem::path& path, PlotFormat format);

}  // namespace orvan::asmqual::plots
