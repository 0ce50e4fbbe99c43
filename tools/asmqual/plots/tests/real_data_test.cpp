// The length charts of real assemblies: contig lengths read from the files, the curves checked
// against independent sums and the length metrics, and every chart rendered and rasterized.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/n50.hpp"
#include "orvan/asmqual/plots/bar_line_chart.hpp"
#include "orvan/asmqual/plots/gc_chart.hpp"
#include "orvan/asmqual/plots/length_charts.hpp"
#include "support.hpp"

namespace orvan::asmqual::plots {

namespace fs = std::filesystem;

namespace {

fs::path example(const std::string& name) {
  return fs::path(std::string(ORVAN_SOURCE_DIR)) / "data/kaptive/usr/share/doc/kaptive/examples" / (name + ".fasta.gz");
}

AssemblyLengths lengths_of(const std::string& name, std::size_t color_index) {
  AssemblyLengths a{name, {}, color_index};
  for (const auto& r : read_fasta_one_time(example(name))) a.lengths.push_back(r.seq.size());
  return a;
}

// Windows of 100 bases from the start of each sequence (a last one under 50 bases is dropped),
// counted at their GC percentage when at least half their bases are known.
GcDistribution gc_windows(const std::vector<FastaRecord>& records) {
  GcDistribution d;
  for (int v = 0; v <= 100; ++v) d.gc_values.push_back(v);
  d.window_counts.assign(101, 0);
  for (const auto& r : records)
    for (std::size_t at = 0; at + 50 <= r.seq.size(); at += 100) {
      const std::string_view w = std::string_view(r.seq).substr(at, 100);
      std::size_t known = 0, gc = 0;
      for (char c : w) {
        if (c != 'N' && c != 'n') ++known;
        if (c == 'G' || c == 'C' || c == 'g' || c == 'c') ++gc;
      }
      if (known == 0 || known < w.size() / 2) continue;
      ++d.window_counts[gc * 100 / known];
    }
  return d;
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

// The GC chart of a real assembly: its curve is the window counts (empty percentages just above
// the axis), peaking where Klebsiella's GC content lies; rendered and rasterized.
TEST(RealAssemblyCharts, GcContentOfAKlebsiellaAssembly) {
  const auto records = read_fasta_one_time(example("exact_match"));
  const GcDistribution d = gc_windows(records);
  std::int64_t windows = 0;
  for (auto c : d.window_counts) windows += c;
  std::size_t full = 0;
  for (const auto& r : records) full += r.seq.size() / 100 + (r.seq.size() % 100 >= 50 ? 1 : 0);
  EXPECT_EQ(windows, static_cast<std::int64_t>(full));  // no N runs in this assembly
  const auto pts = gc_points(d);
  ASSERT_EQ(pts.size(), 101u);
  const auto peak = std::max_element(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  EXPECT_GE(peak->first, 50);
  EXPECT_LE(peak->first, 65);
  EXPECT_EQ(pts[0].second, 0.1);

  // The contigs' own GC content in bins of five percent: one bar per bin, every contig counted.
  ContigsGc contigs;
  for (int v = 0; v < 100; v += 5) contigs.gc_values.push_back(v);
  contigs.counts.assign(20, 0);
  for (const auto& r : records) {
    const auto gc =
        std::count_if(r.seq.begin(), r.seq.end(), [](char c) { return c == 'G' || c == 'C' || c == 'g' || c == 'c'; });
    ++contigs.counts[std::min<std::size_t>(static_cast<std::size_t>(gc) * 100 / r.seq.size() / 5, 19)];
  }
  const auto gc_bars = contigs_gc_chart("exact_match", contigs, 0);
  std::int64_t counted = 0;
  for (const auto& b : gc_bars.bars) counted += static_cast<std::int64_t>(b.height);
  EXPECT_EQ(counted, static_cast<std::int64_t>(records.size()));

  const std::vector<GcSeries> series{
      {"exact_match", d, 0},
      {"fragmented_assembly", gc_windows(read_fasta_one_time(example("fragmented_assembly"))), 1}};
  testkit::TempDir dir("real_gc");
  gc_content_plot(series, nullptr, dir.path / "GC_content_plot", PlotFormat::Pdf);
  gc_content_plot(series, &d, dir.path / "GC_ref_plot", PlotFormat::Pdf);
  contigs_gc_content_plot("exact_match", contigs, 0, dir.path / "exact_match_GC_content_plot", PlotFormat::Pdf);
  for (const char* name : {"GC_content_plot.pdf", "GC_ref_plot.pdf", "exact_match_GC_content_plot.pdf"}) {
    EXPECT_EQ(testkit::pdf_pages(dir.path / name), 1) << name;
    const fs::path pngs = dir.path / (std::string(name) + "_png");
    fs::create_directories(pngs);
    const auto dark = testkit::dark_pixels_per_page(dir.path / name, pngs);
    ASSERT_EQ(dark.size(), 1u) << name;
    EXPECT_GT(dark[0], 2000u) << name;
  }
}

}  // namespace orvan::asmqual::plots
