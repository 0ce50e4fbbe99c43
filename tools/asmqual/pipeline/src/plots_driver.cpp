// Every plot file of a run, each with the report page that report.pdf appends after its tables.
#include <algorithm>
#include <system_error>

#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/log.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/asmqual/plots/bar_line_chart.hpp"
#include "orvan/asmqual/plots/gc_chart.hpp"
#include "orvan/asmqual/plots/length_charts.hpp"
#include "orvan/asmqual/plots/misassembly_charts.hpp"
#include "orvan/asmqual/plots/render.hpp"

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;

namespace {

// A folder that already exists is no error, so this can be called again on the same path.
void make_dirs(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw PipelineError::io(ec.message());
}

// Only pdf, svg and svgz are drawn; any other format stops before the first plot.
plots::PlotFormat checked_format(const AsmqualConfig& config) {
  switch (config.plots_format) {
    case OutputPlotFormat::pdf:
      return plots::PlotFormat::Pdf;
    case OutputPlotFormat::svg:
      return plots::PlotFormat::Svg;
    case OutputPlotFormat::svgz:
      return plots::PlotFormat::Svgz;
    default:
      throw PipelineError::message("--plots-format " + std::string(output_plot_format_name(config.plots_format)) +
                                   " n'est pas supporté par asmqual (formats disponibles : pdf, svg, svgz)");
  }
}

// Wraps each call that draws, so that a PlotError leaves as a PipelineError of the plot kind. Code
// after a drawing call runs only when the plot succeeded, which keeps pages from listing a plot
// that failed.
template <class F>
void drawing(F&& f) {
  try {
    f();
  } catch (const plots::PlotError& e) {
    throw PipelineError::plot(e.what());
  }
}

// The logger may be null, in which case the text is dropped; run_full_pipeline_collect draws its
// plots that way.
void info(const AsmqualLogger* logger, const std::string& text) {
  if (logger) logger->info(text);
}

// Both lists stay parallel: window_counts[i] belongs to gc_values[i]. The counts only change to
// the signed type the charts take.
plots::GcDistribution window_distribution(const GcContent& gc) {
  plots::GcDistribution d;
  d.gc_values = gc.gc_distribution_x;
  for (auto y : gc.gc_distribution_y) d.window_counts.push_back(static_cast<std::int64_t>(y));
  return d;
}

std::vector<std::int64_t> signed_bins(const std::vector<std::uint64_t>& bins) {
  return std::vector<std::int64_t>(bins.begin(), bins.end());
}

}  // namespace

// Draws one chart shared by all assemblies that have coverage, then one for each of them alone.
// Pages are added to the caller's list in that same order. The shared chart and the single ones
// are binned separately, so their bin sizes, which the titles carry, can differ.
void draw_coverage_histograms(const std::vector<BasicPlotData>& data, const fs::path& folder, plots::PlotFormat format,
                              std::vector<plots::ReportPage>& pages, const AsmqualLogger* logger) {
  std::vector<const BasicPlotData*> chosen;
  for (const auto& d : data) {
    // chosen, hists and counts are parallel lists over the assemblies with coverage only. The
    // pointers lead into data, which must not change while they are in use.
    if (!d.coverage.empty()) chosen.push_back(&d);
  }
  std::vector<std::vector<std::uint64_t>> hists;
  std::vector<std::uint64_t> counts;
  for (const auto* d : chosen) {
    hists.push_back(d->coverage);
    counts.push_back(d->lengths.size());
  }
  // The file and the report page get the same series and bin edges, so both show the same chart.
  // The page is added last, after the drawing has succeeded.
  auto draw = [&](const std::vector<plots::CoverageValues>& series, const fs::path& path, const std::string& title,
                  const CoverageBins& b, bool per_assembly) {
    info(logger, "  Drawing " + title + "...");
    drawing([&] {
      plots::coverage_histogram(series, path, title, b.bin_size, per_assembly, b.max_coverage, b.low_edge, b.high_edge,
                                format);
    });
    log_saved(logger, path, format);
    pages.push_back(
        plots::CoveragePage{title, series, b.bin_size, per_assembly, b.max_coverage, b.low_edge, b.high_edge});
  };
  const CoverageBins all = binning_coverage(hists, counts);
  std::vector<plots::CoverageValues> series;
  // Row k of the bins belongs to chosen[k], as hists was filled in that order; a row that is not
  // there gives an empty series instead of a read past the end. The index comes from the assembly
  // and not from k, so leaving one assembly out does not renumber the others.
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    series.push_back({chosen[k]->label, k < all.bins.size() ? signed_bins(all.bins[k]) : std::vector<std::int64_t>{},
                      chosen[k]->index});
  }
  draw(series, folder / "coverage_histogram", "Coverage histogram (bin size: " + std::to_string(all.bin_size) + "x)",
       all, false);
  for (const auto* d : chosen) {
    // Binned from this assembly alone, so the edges and the largest coverage fit its own data
    // rather than the whole set.
    const CoverageBins one = binning_coverage({d->coverage}, {d->lengths.size()});
    std::vector<plots::CoverageValues> single{
        {d->label, one.bins.empty() ? std::vector<std::int64_t>{} : signed_bins(one.bins[0]), d->index}};
    draw(single, folder / (d->slug + "_coverage_histogram"),
         d->label + " coverage histogram (bin size: " + std::to_string(one.bin_size) + "x)", one, true);
  }
}

// Makes the basic_stats folder even when plots are off, and then returns no pages. Otherwise the
// pages come in a fixed order: Nx, NGx, cumulative, GC content, GC of each assembly's contigs,
// coverage. The NGx page needs a reference, and the GC pages are left out under no_gc.
std::vector<plots::ReportPage> generate_basic_stats_plots_with_data(const AsmqualConfig& config,
                                                                    const std::vector<BasicPlotData>& data,
                                                                    const fs::path& output_dir,
                                                                    const AsmqualLogger* logger) {
  const fs::path dir = output_dir / "basic_stats";
  make_dirs(dir);
  std::vector<plots::ReportPage> pages;
  if (!config.draw_plots) return pages;
  const plots::PlotFormat format = checked_format(config);
  std::vector<plots::AssemblyLengths> assemblies;
  for (const auto& d : data) assemblies.push_back({d.label, d.lengths, d.index});

  info(logger, "  Drawing Nx plot...");
  // The null argument means no outside length to measure against; the NGx call further down passes
  // the reference total there instead.
  drawing([&] { plots::nx_plot(assemblies, nullptr, dir / "Nx_plot", "Nx", format); });
  log_saved(logger, dir / "Nx_plot", format);
  pages.push_back(plots::NxPage{"Nx", assemblies, std::nullopt});

  // Dereferences config.reference, so it may be called only where a reference is set. Each call
  // reads the file again.
  auto reference_lengths = [&] {
    std::vector<std::uint64_t> lengths;
    try {
      for (const auto& [name, len] : get_chr_lengths_from_fastafile(*config.reference)) lengths.push_back(len);
    } catch (const FastaError& e) {
      throw PipelineError::fasta(e.what());
    }
    return lengths;
  };
  if (config.reference) {
    std::uint64_t total = 0;
    for (auto l : reference_lengths()) total += l;
    // nx_plot takes one total for each assembly, so the same number is repeated: a reference of
    // 3000 and 2000 bases with three assemblies gives 5000, 5000, 5000.
    const std::vector<std::uint64_t> bases(assemblies.size(), total);
    info(logger, "  Drawing NGx plot...");
    drawing([&] { plots::nx_plot(assemblies, &bases, dir / "NGx_plot", "NGx", format); });
    log_saved(logger, dir / "NGx_plot", format);
    pages.push_back(plots::NxPage{"NGx", assemblies, bases});
  }

  std::optional<std::vector<std::uint64_t>> ref_lengths;
  if (config.reference) {
    ref_lengths = reference_lengths();
    // Sorting through reverse iterators puts the longest first: 2, 5, 3 becomes 5, 3, 2.
    std::sort(ref_lengths->rbegin(), ref_lengths->rend());
  }
  info(logger, "  Drawing cumulative plot...");
  drawing([&] {
    plots::cumulative_plot(assemblies, ref_lengths ? &*ref_lengths : nullptr, dir / "cumulative_plot",
                           "Cumulative length", format);
  });
  log_saved(logger, dir / "cumulative_plot", format);
  pages.push_back(plots::CumulativePage{"Cumulative length", assemblies, ref_lengths});

  if (!config.no_gc) {
    std::vector<plots::GcSeries> series;
    for (const auto& d : data) {
      // Assemblies without GC data are skipped, and the others keep their own index, so series may
      // be shorter than data.
      if (d.gc) series.push_back({d.label, window_distribution(*d.gc), d.index});
    }
    std::optional<plots::GcDistribution> ref_gc;
    if (config.reference) {
      // The same file has already been read for its lengths, where a FastaError ends the run, so
      // this handler only covers what gc_content itself rejects.
      try {
        ref_gc = window_distribution(gc_content(*config.reference));
      } catch (const FastaError&) {
        // Drawn without the reference's curve.
      }
    }
    info(logger, "  Drawing GC content plot...");
    drawing([&] { plots::gc_content_plot(series, ref_gc ? &*ref_gc : nullptr, dir / "GC_content_plot", format); });
    log_saved(logger, dir / "GC_content_plot", format);
    pages.push_back(plots::GcPage{series, ref_gc});
    for (const auto& d : data) {
      if (!d.gc) continue;
      plots::ContigsGc contigs;
      contigs.gc_values = d.gc->contig_gc_distribution_x;
      for (auto y : d.gc->contig_gc_distribution_y) contigs.counts.push_back(static_cast<std::int64_t>(y));
      const fs::path path = dir / (d.label + "_GC_content_plot");
      info(logger, "  Drawing " + d.label + " GC content plot...");
      drawing([&] { plots::contigs_gc_content_plot(d.label, contigs, d.index, path, format); });
      log_saved(logger, path, format);
      pages.push_back(plots::ContigsGcPage{d.label, contigs, d.index});
    }
  }
  // draw_coverage_histograms draws its shared chart whatever it is given, so this test is what
  // prevents a chart without any series.
  if (std::any_of(data.begin(), data.end(), [](const BasicPlotData& d) { return !d.coverage.empty(); })) {
    draw_coverage_histograms(data, dir, format, pages, logger);
  }
  return pages;
}

// The lengths in assemblies here are those of aligned blocks, not of contigs. reference_lengths
// goes to the cumulative plot as it comes, and the caller sorts it longest first. Both folders are
// made even when plots are off.
std::vector<plots::ReportPage> generate_reference_plots(const AsmqualConfig& config,
                                                        const std::vector<RefPlotData>& data,
                                                        std::int64_t reference_length,
                                                        const std::vector<std::uint64_t>& reference_lengths,
                                                        const fs::path& output_dir) {
  const fs::path aligned = output_dir / "aligned_stats", reports = output_dir / "contigs_reports";
  make_dirs(aligned);
  make_dirs(reports);
  std::vector<plots::ReportPage> pages;
  if (!config.draw_plots) return pages;
  const plots::PlotFormat format = checked_format(config);
  // A negative length becomes 0 before the cast, which would otherwise turn it into a huge
  // unsigned total.
  const auto total = static_cast<std::uint64_t>(std::max<std::int64_t>(reference_length, 0));
  std::vector<plots::AssemblyLengths> assemblies;
  for (const auto& d : data) assemblies.push_back({d.label, d.aligned_lengths, d.index});
  // One assembly with alignments is enough to draw both charts, and they then list all assemblies,
  // including those without alignments.
  if (std::any_of(data.begin(), data.end(), [](const RefPlotData& d) { return d.has_alignments; })) {
    std::vector<plots::MisassemblyCounts> counts;
    std::vector<plots::FrcInput> frc;
    for (const auto& d : data) {
      counts.push_back({d.relocations, d.translocations, d.inversions, d.interspecies_translocations, d.label});
      frc.push_back({d.label, d.contig_aligned_lengths, d.contig_misassemblies, d.index});
    }
    drawing([&] { plots::misassemblies_plot(counts, reports / "misassemblies_plot", "Misassemblies", format); });
    pages.push_back(plots::MisassembliesPage{"Misassemblies", counts});
    drawing([&] { plots::frc_plot(frc, total, reports / "misassemblies_frcurve_plot", "misassemblies", format); });
    pages.push_back(plots::FrcPage{"misassemblies", frc, total});
  }
  drawing([&] {
    plots::cumulative_plot(assemblies, &reference_lengths, aligned / "cumulative_plot",
                           "Cumulative length (aligned contigs)", format);
  });
  pages.push_back(plots::CumulativePage{"Cumulative length (aligned contigs)", assemblies, reference_lengths});
  // NAx and NGAx use the same aligned blocks and differ only in the length measured against. By
  // the usual definition, blocks of 600 and 200 in an assembly of 1000 give NA50 600, as 600
  // passes 500; against a reference of 1500 the mark is 750, so NGA50 is 200.
  if (!data.empty()) {
    std::vector<std::uint64_t> own;
    for (const auto& d : data) own.push_back(d.total_length);
    drawing([&] { plots::nx_plot(assemblies, &own, aligned / "NAx_plot", "NAx", format); });
    pages.push_back(plots::NxPage{"NAx", assemblies, own});
    const std::vector<std::uint64_t> ref(data.size(), total);
    drawing([&] { plots::nx_plot(assemblies, &ref, aligned / "NGAx_plot", "NGAx", format); });
    pages.push_back(plots::NxPage{"NGAx", assemblies, ref});
  }
  return pages;
}

}  // namespace orvan::asmqual::pipeline
