// report.pdf, the printable summary of a run: the report tables first, each on a page sized to
// the table, then one chart page per chart drawn, all written by one PDF writer in one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "orvan/asmqual/plots/bar_line_chart.hpp"
#include "orvan/asmqual/plots/gc_chart.hpp"
#include "orvan/asmqual/plots/length_charts.hpp"
#include "orvan/asmqual/plots/misassembly_charts.hpp"

namespace orvan::asmqual::plots {

// One table ready for drawing; the first row holds the column headings.
struct ReportTable {
  std::string title;
  std::string footnote;  // may hold line feeds; empty means none
  std::vector<std::vector<std::string>> rows;
  std::vector<std::uint64_t> col_widths;  // widest cell of each header column, in characters

  ReportTable() = default;
  // The title is the name with "_" as spaces, its first character upper-cased and the rest
  // lower-cased.
  ReportTable(std::string_view name, std::string footnote, std::vector<std::vector<std::string>> rows);
};

// The data of one chart page, drawn as the chart of the same kind.
struct NxPage {
  std::string title;
  std::vector<AssemblyLengths> assemblies;
  std::optional<std::vector<std::uint64_t>> base_lengths;
};
struct CumulativePage {
  std::string title;
  std::vector<AssemblyLengths> assemblies;
  std::optional<std::vector<std::uint64_t>> reference_lengths;
};
struct GcPage {
  std::vector<GcSeries> series;
  std::optional<GcDistribution> reference;
};
struct ContigsGcPage {
  std::string name;
  ContigsGc distribution;
  std::size_t color_index = 0;
};
// Left blank when the histogram has nothing to draw.
struct CoveragePage {
  std::string title;
  std::vector<CoverageValues> assemblies;
  std::int64_t bin_size = 1;
  bool draw_bars = false;
  std::int64_t last_label = 0;
  std::int64_t offset = 0;
  std::optional<std::int64_t> cap;
};
struct MisassembliesPage {
  std::string title;
  std::vector<MisassemblyCounts> counts;
};
struct FrcPage {
  std::string feature_name;
  std::vector<FrcInput> inputs;
  std::uint64_t genome_size = 0;
};

using ReportPage =
    std::variant<ReportTable, NxPage, CumulativePage, GcPage, ContigsGcPage, CoveragePage, MisassembliesPage, FrcPage>;

// Page size in pixels: 1000 x 703 for a chart; a table gets 0.08 inch per character of its
// columns and 0.2 inch per row plus 5/3 inch of margin.
std::pair<std::uint32_t, std::uint32_t> report_page_size(const ReportPage& page);
// Draws a table page of width x height pixels (nothing unless there are two rows and characters).
void draw_report_table(DrawingArea& area, const ReportTable& table, std::uint32_t width, std::uint32_t height);

// Draws every page in order and writes the file once at the end; no pages writes nothing. A
// drawing error stops the report and leaves no file.
void render_report_pdf(const std::vector<ReportPage>& pages, const std::filesystem::path& path);

}  // namespace orvan::asmqual::plots
