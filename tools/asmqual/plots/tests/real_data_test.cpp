// The length charts of real assemblies: contig lengths read from the files, the curves checked
// against independent sums and the length metrics, and every chart rendered and rasterized.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/n50.hpp"
#include "orvan/asmqual/plots/length_charts.hpp"
#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

namespace {

AssemblyLengths lengths_of(const std::string& name, std::size_t color_index) {
  const fs::path path =
      fs::path(std::string(ORVAN_SOURCE_DIR)) / "data/kaptive/usr/share/doc/kaptive/examples" / (name + ".fasta.gz");
  AssemblyLengths a{name, {}, color_index};
  for (const auto& r : read_fasta_one_time(path)) a.lengths.push_back(r.seq.size());
  return a;
}

// The y of the step curve just right of x.
double step_at(const DataPoints& pts, double x) {
  for (std::size_t i = 1; i < pts.size(); ++i)
    if (pts[i - 1].first < x && x <= pts[i].first) return pts[i].second;
  return -1;
}

}  // namespace

TEST(RealAssemblyCharts, LengthChartsOfTwoKlebsiellaAssemblies) {
  const std::vector<AssemblyLengths> assemblies{lengths_of("exact_match", 0), lengths_of("fragmented_assembly", 1)};
  for (const auto& a : assemblies) ASSERT_GT(a.lengths.size(), 1u) << a.name;

  // Cumulative: the last point of each curve is the assembly's size, its x the contig count.
  const auto c = CumulativeChart("Cumulative length", assemblies, nullptr).compute();
  for (std::size_t i = 0; i < assemblies.size(); ++i) {
    const auto total = std::accumulate(assemblies[i].lengths.begin(), assemblies[i].lengths.end(), std::uint64_t{0});
    EXPECT_EQ(c.series[i].back(), (std::pair<double, double>{static_cast<double>(assemblies[i].lengths.size()),
                                                             static_cast<double>(total)}));
    EXPECT_TRUE(std::is_sorted(c.series[i].begin(), c.series[i].end()));
  }

  // Nx: at 50 % and 90 % the curve stands at the assembly's N50 and N90.
  const auto nx = NxChart("Nx", assemblies, nullptr).points();
  ASSERT_EQ(nx.size(), 2u);
  for (std::size_t i = 0; i < assemblies.size(); ++i) {
    std::vector<std::uint64_t> sorted(assemblies[i].lengths);
    std::sort(sorted.rbegin(), sorted.rend());
    for (double x : {50.0, 90.0})
      EXPECT_EQ(step_at(nx[i], x), static_cast<double>(*n_and_l(sorted, x).nx)) << assemblies[i].name << " " << x;
  }

  // Every chart, with and without a reference (the complete assembly's contigs stand for it),
  // as PDF and SVG: one page, drawn.
  const std::vector<std::uint64_t> reference = assemblies[0].lengths;
  const std::uint64_t ref_total = std::accumulate(reference.begin(), reference.end(), std::uint64_t{0});
  const std::vector<std::uint64_t> bases{ref_total, ref_total};
  testkit::TempDir dir("real");
  cumulative_plot(assemblies, nullptr, dir.path / "cumulative_plot", "Cumulative length", PlotFormat::Pdf);
  cumulative_plot(assemblies, &reference, dir.path / "cumulative_ref_plot", "Cumulative length", PlotFormat::Pdf);
  nx_plot(assemblies, nullptr, dir.path / "Nx_plot", "Nx", PlotFormat::Pdf);
  nx_plot(assemblies, &bases, dir.path / "NGx_plot", "NGx", PlotFormat::Pdf);
  nx_plot(assemblies, &bases, dir.path / "NGx_plot", "NGx", PlotFormat::Svgz);
  for (const char* name : {"cumulative_plot.pdf", "cumulative_ref_plot.pdf", "Nx_plot.pdf", "NGx_plot.pdf"}) {
    EXPECT_EQ(testkit::pdf_pages(dir.path / name), 1) << name;
    const fs::path pngs = dir.path / (std::string(name) + "_png");
    fs::create_directories(pngs);
    const auto dark = testkit::dark_pixels_per_page(dir.path / name, pngs);
    ASSERT_EQ(dark.size(), 1u) << name;
    EXPECT_GT(dark[0], 2000u) << name;
  }
  EXPECT_GT(testkit::gunzip(testkit::read_file(dir.path / "NGx_plot.svgz")).size(), 1000u);
}

}  // namespace orvan::asmqual::plots
