// Charts of runs with a reference: the four kinds of misassembly per assembly as grouped bars
// with a stack beside each group that has more than one kind, and the feature-response curve
// (genome coverage reached by the best contigs within a growing budget of features).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvan/asmqual/plots/bar_line_chart.hpp"

namespace orvan::asmqual::plots {

struct MisassemblyCounts {
  std::optional<std::int64_t> relocations, translocations, inversions, interspecies_translocations;
  std::string name;
};

class MisassembliesChart : public Chart {
 public:
  MisassembliesChart(std::string title, const std::vector<MisassemblyCounts>& counts)
      : title_(std::move(title)), counts_(counts) {}
  // The bars in drawing order: kind by kind, then the stacks.
  std::vector<Bar> bars() const;
  void draw(DrawingArea& area) const override;

 private:
  std::string title_;
  const std::vector<MisassemblyCounts>& counts_;
};

struct FrcInput {
  std::string name;
  std::vector<std::uint64_t> lengths;
  std::vector<std::int64_t> features;  // per contig, in the order of the lengths
  std::size_t color_index = 0;
};

class FrcChart : public Chart {
 public:
  FrcChart(std::string title, const std::vector<FrcInput>& inputs, std::uint64_t genome_size)
      : title_(std::move(title)), inputs_(inputs), genome_size_(genome_size) {}
  std::vector<const FrcInput*> drawn_series() const;
  // The staircase for the budgets 0 .. n - 1: two points per budget.
  DataPoints points(const FrcInput& input, std::size_t n) const;
  void draw(DrawingArea& area) const override;

 private:
  std::string title_;
  const std::vector<FrcInput>& inputs_;
  std::uint64_t genome_size_;
};

void misassemblies_plot(const std::vector<MisassemblyCounts>& counts, const std::filesystem::path& path,
                        const std::string& title, PlotFormat format);
void frc_plot(const std::vector<FrcInput>& inputs, std::uint64_t genome_size, const std::filesystem::path& path,
              const std::string& feature_name, PlotFormat format);

}  // namespace orvan::asmqual::plots
