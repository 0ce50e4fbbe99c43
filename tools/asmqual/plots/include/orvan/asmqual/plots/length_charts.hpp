// The line charts drawn from length statistics: cumulative length and the Nx-style step curves
// (Nx, NGx, NAx, NGAx differ only in their base lengths and titles), and the helpers every line
// chart shares (assembly colours, plot box, axes with labels, tick labels, legend entries).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/asmqual/plots/render.hpp"

namespace orvan::asmqual::plots {

// Colour of an assembly: entry color_index mod 13.
inline constexpr std::array<Rgb, 13> ASSEMBLY_COLORS{{{0xe3, 0x1a, 0x1c},
                                                      {0x1f, 0x78, 0xb4},
                                                      {0x33, 0xa0, 0x2c},
                                                      {0x6a, 0x3d, 0x9a},
                                                      {0xff, 0x7f, 0x00},
                                                      {0x80, 0x00, 0x00},
                                                      {0xa6, 0xce, 0xe3},
                                                      {0xb2, 0xdf, 0x8a},
                                                      {0x33, 0x33, 0x00},
                                                      {0xcc, 0xcc, 0x00},
                                                      {0x00, 0x00, 0x80},
                                                      {0x00, 0x80, 0x80},
                                                      {0x00, 0xff, 0x00}}};
inline Rgb assembly_color(std::size_t color_index) { return ASSEMBLY_COLORS[color_index % ASSEMBLY_COLORS.size()]; }

struct PlotBox {
  std::int32_t left, top, right, bottom;
};
inline constexpr PlotBox PLOT_BOX{110, 60, 970, 515};

struct AssemblyLengths {
  std::string name;
  std::vector<std::uint64_t> lengths;  // any order
  std::size_t color_index = 0;
};

using TickList = std::vector<std::pair<double, std::string>>;
using DataPoints = std::vector<std::pair<double, double>>;

// Frame, tick labels, axis labels and title of a line chart.
void setup_axes(DrawingArea& area, std::string_view title, const Axes& axes, const std::vector<double>& x_ticks,
                const std::vector<double>& y_ticks, const TickList& x_tick_labels, double max_y,
                const std::optional<std::string>& x_label, const std::string& y_label);
TickList int_x_ticks(const std::vector<double>& values);
// Lengths above 5000 are labelled in thousands, above 5,000,000 in millions.
TickList y_tick_labels(const std::vector<double>& values, double max_y, bool is_length);
std::string length_ylabel(const std::string& label, double max_y);
std::vector<LegendEntry> legend_entries(const std::vector<std::pair<std::string, Rgb>>& pairs);
// The largest y over every point, from 0, ignoring values that are not numbers.
double largest_y(const std::vector<DataPoints>& series);
// Data points to pixels of the axes, in order.
std::vector<Point> to_pixels(const Axes& axes, const DataPoints& points);

class CumulativeChart : public Chart {
 public:
  CumulativeChart(std::string title, const std::vector<AssemblyLengths>& assemblies,
                  const std::vector<std::uint64_t>* reference_lengths)
      : title_(std::move(title)), assemblies_(assemblies), reference_lengths_(reference_lengths) {}
  struct Computed {
    std::vector<DataPoints> series;  // one per assembly, then the reference's when given
    double largest_x = 0;
  };
  Computed compute() const;
  void draw(DrawingArea& area) const override;

 private:
  std::string title_;
  const std::vector<AssemblyLengths>& assemblies_;
  const std::vector<std::uint64_t>* reference_lengths_;
};

class NxChart : public Chart {
 public:
  NxChart(std::string title, const std::vector<AssemblyLengths>& assemblies,
          const std::vector<std::uint64_t>* base_lengths)
      : title_(std::move(title)), assemblies_(assemblies), base_lengths_(base_lengths) {}
  // One step curve per assembly with at least one contig, in assembly order.
  std::vector<DataPoints> points() const;
  void draw(DrawingArea& area) const override;

 private:
  std::string title_;
  const std::vector<AssemblyLengths>& assemblies_;
  const std::vector<std::uint64_t>* base_lengths_;
};

// Build the chart and render it to `path` with the format's extension appended.
void cumulative_plot(const std::vector<AssemblyLengths>& assemblies,
                     const std::vector<std::uint64_t>* reference_lengths, const std::filesystem::path& path,
                     const std::string& title, PlotFormat format);
void nx_plot(const std::vector<AssemblyLengths>& assemblies, const std::vector<std::uint64_t>* base_lengths,
             const std::filesystem::path& path, const std::string& title, PlotFormat format);

}  // namespace orvan::asmqual::plots
