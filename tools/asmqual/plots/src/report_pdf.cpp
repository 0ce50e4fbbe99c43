/*
 * A list of report pages becomes one PDF with a page for each. Charts use the standard canvas,
 * while a table's page is sized from its own texts; the page is then opened on a shared back-end
 * and a visitor draws its content. Sizing and drawing of tables are separate steps that repeat the
 * same font size, margins and column shares, so a change to one has to be made in the other. The
 * file is written once, after the last page.
 */
#include "orvan/asmqual/plots/report_pdf.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "orvan/asmqual/plots/pdf.hpp"

namespace orvan::asmqual::plots {

namespace {

constexpr double PIXELS_PER_INCH = 170.30939540164633;
// Must stay equal to the 0.2 inch per row that report_page_size uses for the page height.
constexpr double ROW_HEIGHT = 34.06187908032927;  // 0.2 inch
constexpr double TEXT_SIZE = 22;

// The table's name as its title: underscores as spaces, the first character in upper case and
// the rest in lower case, by the Unicode case mappings (full mappings: "ß" becomes "SS").
std::string table_title(std::string_view name) {
  std::string spaced(name);
  std::replace(spaced.begin(), spaced.end(), '_', ' ');
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(spaced);
  if (text.isEmpty()) return {};
  // Steps over one whole code point, so a character stored as a surrogate pair is not split.
  const std::int32_t first_end = text.moveIndex32(0, 1);
  icu::UnicodeString head(text, 0, first_end);
  icu::UnicodeString tail(text, first_end);
  // The root locale makes the result independent of the machine's language settings, which matter
  // for letters such as the Turkish i. The name "genome_STATS" becomes "Genome stats".
  head.toUpper(icu::Locale::getRoot());
  tail.toLower(icu::Locale::getRoot());
  std::string out;
  head.append(tail).toUTF8String(out);
  return out;
}

std::uint32_t page_pixels(double v) {
  const double r = std::round(v);
  // The negated test also catches NaN, so a page is at least one pixel in size.
  if (!(r >= 1)) return 1;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

double width_sum(const ReportTable& t) {
  double s = 0;
  for (std::uint64_t w : t.col_widths) s += static_cast<double>(w);
  return s;
}

// Splits at every line break and keeps empty lines: "a" followed by a break gives two lines, and
// an empty text gives one.
std::vector<std::string> footnote_lines(const std::string& footnote) {
  std::vector<std::string> lines(1);
  for (char c : footnote) {
    if (c == '\n')
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  return lines;
}

// The width a table's texts need: at least `width`, widened (the columns keeping their shares)
// until every cell fits its column beside the 4-pixel margin the layout keeps, the title fits right of where it
// starts and each footnote line fits right of its 4-pixel margin. Character counts alone leave
// wide letters and the long footnote running off the page.
double fitted_width(const ReportTable& t, double width) {
  const double s = width_sum(t);
  // The same condition makes draw_report_table return early, so both have to change together.
  if (t.rows.size() < 2 || !(s > 0)) return width;  // nothing is drawn
  const int font = select_font("sans-serif", FontStyle::Normal);
  const auto& widths = t.col_widths;
  // A column gets widths[j] / s of the page, so a text of 116 pixels in a column with share 10 of
  // 40 needs a page of (116 + 4) * 40 / 10 = 480 pixels. The margin and font must match those used
  // when drawing.
  for (std::size_t m = 0; m < t.rows.size(); ++m)
    for (std::size_t j = m == 0 ? 1 : 0; j < t.rows[m].size() && j < widths.size();
         ++j)  // the header's first cell is not drawn
      if (widths[j] > 0)
        width = std::max(width, (measure_px(font, TEXT_SIZE, t.rows[m][j]) + 4) * s / static_cast<double>(widths[j]));
  // The title starts half the first column's share left of the middle. With 10 of 40 that is 0.375
  // of the width, so a title of 246 pixels needs 250 / 0.625 = 400. The divisor stays between 0.5
  // and 1 because one column is at most the whole sum.
  const double title_start = 0.5 - static_cast<double>(widths[0]) / (2 * s);
  width = std::max(width, (measure_px(font, TEXT_SIZE, t.title) + 4) / (1 - title_start));
  if (!t.footnote.empty())
    for (const auto& line : footnote_lines(t.footnote)) width = std::max(width, measure_px(font, TEXT_SIZE, line) + 8);
  return width;
}

// Chosen by std::visit, so every page type in the variant needs an overload here. Optional data is
// handed to the charts as a pointer into the page, null when absent.
struct PageDrawer {
  DrawingArea& area;
  std::uint32_t width, height;

  void operator()(const ReportTable& t) const { draw_report_table(area, t, width, height); }
  void operator()(const NxPage& p) const {
    NxChart(p.title, p.assemblies, p.base_lengths ? &*p.base_lengths : nullptr).draw(area);
  }
  void operator()(const CumulativePage& p) const {
    CumulativeChart(p.title, p.assemblies, p.reference_lengths ? &*p.reference_lengths : nullptr).draw(area);
  }
  void operator()(const GcPage& p) const {
    GcChart("GC content", p.series, p.reference ? &*p.reference : nullptr).draw(area);
  }
  void operator()(const ContigsGcPage& p) const { contigs_gc_chart(p.name, p.distribution, p.color_index).draw(area); }
  void operator()(const CoveragePage& p) const {
    const auto chart = coverage_chart(p.assemblies, p.title, p.bin_size, p.draw_bars, p.last_label, p.offset, p.cap);
    // There may be no chart to draw, in which case the page stays white.
    if (chart) chart->draw(area);
  }
  void operator()(const MisassembliesPage& p) const { MisassembliesChart(p.title, p.counts).draw(area); }
  void operator()(const FrcPage& p) const {
    FrcChart("FRCurve (" + p.feature_name + ")", p.inputs, p.genome_size).draw(area);
  }
};

}  // namespace

ReportTable::ReportTable(std::string_view name, std::string footnote_text,
                         std::vector<std::vector<std::string>> rows_in)
    : title(table_title(name)), footnote(std::move(footnote_text)), rows(std::move(rows_in)) {
  // Without a header row col_widths stays empty, which gives a page one pixel wide on which
  // nothing is drawn.
  if (rows.empty() || rows.front().empty()) return;
  // The header fixes the number of columns; extra cells in longer rows are ignored here and when
  // drawing. A column's width is its longest cell in code points, not bytes.
  col_widths.assign(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t j = 0; j < row.size() && j < col_widths.size(); ++j)
      col_widths[j] = std::max<std::uint64_t>(
          col_widths[j], static_cast<std::uint64_t>(icu::UnicodeString::fromUTF8(row[j]).countChar32()));
}

std::pair<std::uint32_t, std::uint32_t> report_page_size(const ReportPage& page) {
  const auto* table = std::get_if<ReportTable>(&page);
  if (!table) return {CANVAS_WIDTH, CANVAS_HEIGHT};
  const double r = table->rows.empty() ? 1.0 : static_cast<double>(table->rows.size());
  // Starts from 0.08 inch per character, so 40 characters give 545 pixels, and fitted_width
  // enlarges this where the measured texts need more.
  const std::uint32_t width =
      table->col_widths.empty() ? 1 : page_pixels(fitted_width(*table, width_sum(*table) * 0.08 * PIXELS_PER_INCH));
  // Ten rows give 3.667 inches, or 624 pixels; the fixed part leaves room for title and footnote.
  return {width, page_pixels((r * 0.2 + 1.6666666666666667) * PIXELS_PER_INCH)};
}

void draw_report_table(DrawingArea& area, const ReportTable& table, std::uint32_t width, std::uint32_t height) {
  const double s = width_sum(table);
  if (table.rows.size() < 2 || !(s > 0)) return;
  const double w = width, h = height;
  const auto& widths = table.col_widths;
  const auto col_px = [&](std::size_t j) { return static_cast<double>(widths[j]) / s * w; };

  area.text(table.title, {round_px((0.5 - static_cast<double>(widths[0]) / (2 * s)) * w), 68}, TEXT_SIZE, HAnchor::Left,
            VAnchor::Middle);
  if (!table.footnote.empty()) {
    const auto lines = footnote_lines(table.footnote);
    const double l = static_cast<double>(lines.size());
    // Lines are counted up from the bottom so that the last one is centred 11 pixels above the
    // edge: at height 624, two lines sit at 591 and 613.
    for (std::size_t k = 0; k < lines.size(); ++k)
      area.text(lines[k], {4, round_px(h - 22 * l + 11 + 22 * static_cast<double>(k))}, TEXT_SIZE, HAnchor::Left,
                VAnchor::Middle);
  }

  std::vector<std::int32_t> left(widths.size(), 0);
  double acc = 0;
  for (std::size_t j = 1; j < widths.size(); ++j) {
    // The sum is kept unrounded and each edge rounded from it, so rounding errors do not add up
    // across columns.
    acc += static_cast<double>(widths[j - 1]) / s * w;
    left[j] = round_px(acc);
  }
  // Centres the rows vertically; the limit of 0 keeps the first row on the page when they do not
  // fit.
  const double top = std::max((h - static_cast<double>(table.rows.size()) * ROW_HEIGHT) / 2, 0.0);
  for (std::size_t m = 0; m < table.rows.size(); ++m) {
    const auto& row = table.rows[m];
    const std::int32_t y = round_px((static_cast<double>(m) + 0.5) * ROW_HEIGHT + top);
    const std::size_t cells = std::min(row.size(), widths.size());
    if (m == 0) {
      // Header cells are centred in their columns, whereas the data below is right-aligned with a
      // margin of 4, apart from the left-aligned first column.
      for (std::size_t j = 1; j < cells; ++j)
        area.text(row[j], {left[j] + round_px(col_px(j) * 0.5), y}, TEXT_SIZE, HAnchor::Center, VAnchor::Middle);
      continue;
    }
    if (row.empty()) continue;
    area.text(row[0], {left[0] + 4, y}, TEXT_SIZE, HAnchor::Left, VAnchor::Middle);
    for (std::size_t j = 1; j < cells; ++j)
      area.text(row[j], {left[j] + round_px(col_px(j)) - 4, y}, TEXT_SIZE, HAnchor::Right, VAnchor::Middle);
  }
}

void render_report_pdf(const std::vector<ReportPage>& pages, const std::filesystem::path& path) {
  // Without pages no file is written.
  if (pages.empty()) return;
  const auto [first_w, first_h] = report_page_size(pages.front());
  PdfBackend pdf(path, first_w, first_h, PDF_SCALE);
  try {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const auto [w, h] = report_page_size(pages[i]);
      // The constructor has already opened the first page, so calling this for it would put an
      // empty page in front.
      if (i > 0) pdf.new_page(w, h);
      // Created anew for each page, because the limits for coordinates depend on that page's size.
      DrawingArea area(pdf, w, h);
      area.fill(WHITE);
      std::visit(PageDrawer{area, w, h}, pages[i]);
    }
    // One write of the whole file, creating or replacing it.
    pdf.finish();
  } catch (const PlotError&) {
    throw;
  } catch (const std::exception& e) {
    throw PlotError(PlotErrorKind::Drawing, e.what());
  }
}

}  // namespace orvan::asmqual::plots
