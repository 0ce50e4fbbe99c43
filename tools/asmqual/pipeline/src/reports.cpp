// The report tables of a run (total, misassemblies, unaligned, each also turned on its side),
// the table pages of report.pdf and report.pdf itself.
#include <system_error>

#include "orvan/asmqual/log.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/asmqual/plots/render.hpp"
#include "orvan/asmqual/report/serializers.hpp"

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;
using report::Metric;

namespace {

// Turns the metrics held in a ReportStore into tables, writes them as text, tab-separated and TeX
// files, and gathers the same tables with the plot pages into report.pdf. Each table starts as an
// ordered list of metrics that build_table turns into rows; the file writers and the PDF pages
// both start from those rows, so they show the same metrics in the same order. Nothing is cached
// between calls, so a table reflects the store as it stands at that moment, and metrics must be
// added before. Failures to write leave as PipelineError.
void make_dirs(const fs::path& dir) {
  std::error_code ec;
  // A folder that already exists sets no error, so writing into an earlier run's folder passes.
  fs::create_directories(dir, ec);
  if (ec) throw PipelineError::io(ec.message());
}

// Turns a serializer's returned error code into an exception, so in save_three the first file that
// fails stops the ones after it.
void check(std::error_code ec) {
  if (ec) throw PipelineError::io(ec.message());
}

// The three files of one table: text, tab-separated, TeX.
void save_three(const fs::path& dir, const std::string& base, const std::vector<report::Row>& rows,
                std::uint64_t min_contig, bool transposed) {
  check(report::save_txt(dir / (base + ".txt"), rows, min_contig));
  check(report::save_tsv(dir / (base + ".tsv"), rows));
  // The TeX writer alone is told whether the rows were turned; the other two get the same rows
  // with no such flag.
  check(report::save_tex(dir / (base + ".tex"), rows, min_contig, transposed));
}

std::vector<Metric> plain(std::initializer_list<const char*> names) {
  std::vector<Metric> out;
  for (const char* n : names) out.push_back(Metric::name(n));
  return out;
}

}  // namespace

// The order here is the row order, both in the misassemblies files and on their PDF page. The
// leading spaces belong to the names and reach Metric::name unchanged, so trimming them would ask
// for a different name.
std::vector<Metric> misassemblies_order() {
  return plain({"Assembly",
                "# misassemblies",
                "  # contig misassemblies",
                "    # c. relocations",
                "    # c. translocations",
                "    # c. inversions",
                "    # c. interspecies translocations",
                "  # scaffold misassemblies",
                "    # s. relocations",
                "    # s. translocations",
                "    # s. inversions",
                "    # s. interspecies translocations",
                "# misassembled contigs",
                "Misassembled contigs length",
                "# possibly misassembled contigs",
                "    # possible misassemblies",
                "# local misassemblies",
                "# scaffold gap ext. mis.",
                "# scaffold gap loc. mis.",
                "# misassemblies caused by fragmented reference",
                "# structural variations",
                "# possible TEs",
                "# unaligned mis. contigs",
                "# mismatches",
                "# indels",
                "    # indels (<= 5 bp)",
                "    # indels (> 5 bp)",
                "Indels length"});
}

std::vector<Metric> unaligned_order() {
  return plain({"Assembly", "# fully unaligned contigs", "Fully unaligned length", "# partially unaligned contigs",
                "Partially unaligned length", "# N's"});
}

void save_reports(const report::ReportStore& store, const AsmqualConfig& config, const fs::path& out) {
  make_dirs(out);
  // The total report takes its metric order from the store's own fields, not from a fixed list as
  // the detail reports do.
  const auto order = store.fields().order();
  const auto rows = store.build_table(order, std::nullopt, false, false);
  save_three(out, "report", rows, config.min_contig, false);
  // Turned from the rows already built, so both layouts carry the same values.
  save_three(out, "transposed_report", report::transpose(rows), config.min_contig, true);
}

// run calls this only when a reference is given, as both tables describe contigs compared with
// one.
void save_detail_reports(const report::ReportStore& store, const AsmqualConfig& config, const fs::path& out) {
  const fs::path dir = out / "contigs_reports";
  make_dirs(dir);
  const auto mis = store.build_table(misassemblies_order(), std::nullopt, false, false);
  save_three(dir, "misassemblies_report", mis, config.min_contig, false);
  save_three(dir, "transposed_report_misassemblies", report::transpose(mis), config.min_contig, true);
  const auto unaligned = store.build_table(unaligned_order(), std::nullopt, false, false);
  save_three(dir, "unaligned_report", unaligned, config.min_contig, false);
}

plots::ReportTable report_table(const report::ReportStore& store, const AsmqualConfig& config, const std::string& title,
                                const std::vector<Metric>& order) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : store.build_table(order, std::nullopt, false, false)) {
    // The metric name is the first cell, so a row with values for two assemblies becomes three
    // cells.
    std::vector<std::string> cells{row.name};
    for (const auto& v : row.values) cells.push_back(report::cell_str(v));
    rows.push_back(std::move(cells));
  }
  std::string footnote;
  // With a threshold of 0 no contig is left out by length, so the footnote stays empty; with 500
  // it reads "size >= 500 bp".
  if (config.min_contig != 0) {
    footnote = "All statistics are based on contigs of size >= " + std::to_string(config.min_contig) +
               " bp, unless otherwise noted \n(e.g., \"# contigs (>= 0 bp)\" and \"Total length (>= 0 bp)\" include "
               "all contigs).";
  }
  return plots::ReportTable(title, std::move(footnote), std::move(rows));
}

// A null logger is allowed and means the message is dropped.
void log_saved(const AsmqualLogger* logger, const fs::path& plot, plots::PlotFormat format) {
  if (logger) logger->info("    saved to " + plots::with_extension(plot, format).string());
}

// Puts the tables first and the caller's plot pages after them, in the order given. With plots
// switched off it returns without writing a PDF.
void fill_all_pdf_file(const report::ReportStore& store, const AsmqualConfig& config,
                       const std::vector<plots::ReportPage>& pages, const fs::path& output_dir) {
  if (!config.draw_plots) return;
  std::vector<plots::ReportPage> all;
  all.push_back(report_table(store, config, "report", store.fields().order()));
  // Without a reference the PDF holds one table page, with one it holds three, matching the tables
  // that run saves as files.
  if (config.reference) {
    all.push_back(report_table(store, config, "misassemblies_report", misassemblies_order()));
    all.push_back(report_table(store, config, "unaligned_report", unaligned_order()));
  }
  all.insert(all.end(), pages.begin(), pages.end());
  // Only a PlotError is turned into a PipelineError here; other exceptions pass through unchanged.
  try {
    plots::render_report_pdf(all, output_dir / "report.pdf");
  } catch (const plots::PlotError& e) {
    throw PipelineError::plot(e.what());
  }
}

}  // namespace orvan::asmqual::pipeline
