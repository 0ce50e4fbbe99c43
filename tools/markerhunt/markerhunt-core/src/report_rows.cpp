// Report rows: the 22 columns, their text conventions, their order and the table form.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "orvan/base/utf8.hpp"
#include "report.hpp"

namespace orvan::markerhunt {

// Column positions matter beyond the header: sort_rows names its keys by index, so inserting or
// moving a column here means adapting those keys and the code that fills the rows.
const std::vector<std::string> REPORT_COLUMNS = {"Protein id",
                                                 "Contig id",
                                                 "Start",
                                                 "Stop",
                                                 "Strand",
                                                 "Element symbol",
                                                 "Element name",
                                                 "Scope",
                                                 "Type",
                                                 "Subtype",
                                                 "Class",
                                                 "Subclass",
                                                 "Method",
                                                 "Target length",
                                                 "Reference sequence length",
                                                 "% Coverage of reference",
                                                 "% Identity to reference",
                                                 "Alignment length",
                                                 "Closest reference accession",
                                                 "Closest reference name",
                                                 "HMM accession",
                                                 "HMM description"};

// Cells are written without escaping, so a tab or line break left in a text would split its row.
// Each such character becomes one blank and runs are not merged: "a\t\nb" keeps two blanks.
std::string collapse_whitespace(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return std::string(base::utf8::trim(s));
}

namespace report {
namespace {

// Empty text counts as 0 so that a blank cell does not turn a numeric column into a textual one.
// Trailing characters, as in "12abc", give nullopt.
std::optional<double> numeric(std::string_view value) {
  std::string_view t = base::utf8::trim(value);
  if (t.empty()) return 0.0;
  std::string s(t);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  if (s.find_first_of("xX") != std::string::npos && !std::isinf(v) && !std::isnan(v)) return std::nullopt;
  return v;
}

const std::string& cell(const ReportRow& row, std::size_t i) {
  // Static because the function returns a reference, which has to outlive the call when a row is
  // too short.
  static const std::string empty;
  return i < row.size() ? row[i] : empty;
}

// The column's kind decides the order: as numbers 9 comes before 10, as text "10" comes before
// "9".
int compare_column(const ReportRow& a, const ReportRow& b, std::size_t i, const std::vector<bool>& numeric_column) {
  if (numeric_column[i]) {
    const double x = numeric(cell(a, i)).value_or(0.0), y = numeric(cell(b, i)).value_or(0.0);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
  }
  const int c = cell(a, i).compare(cell(b, i));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// Nothing is scaled here, so a fraction has to be multiplied by 100 beforehand: 0.9 gives "0.90".
std::string percent_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

std::string unknown_mutation_label(const FoundMutation& found) {
  std::string letters = found.contig_letters;
  if (letters.empty())
    letters = "DEL";
  else if (letters == "*")
    letters = "STOP";
  // Positions are stored from 0 and shown from 1: reference "W" at position 9 with contig letters
  // "*" gives "W10STOP", and with none "W10DEL".
  return base::utf8::decode_lossy(found.reference_letters) + std::to_string(found.reference_position + 1) +
         base::utf8::decode_lossy(letters);
}

void sort_rows(std::vector<ReportRow>& rows) {
  std::size_t width = 0;
  for (const ReportRow& r : rows) width = std::max(width, r.size());
  // One non-numeric cell makes its column textual for all rows. Deciding this before the sort
  // keeps every comparison within a column of the same kind.
  std::vector<bool> numeric_column(width, true);
  for (std::size_t i = 0; i < width; ++i) {
    for (const ReportRow& r : rows) {
      if (i < r.size() && !numeric(r[i])) {
        numeric_column[i] = false;
        break;
      }
    }
  }
  // Contig, start, stop, strand, protein and element symbol, as indices into REPORT_COLUMNS.
  static const std::size_t keys[] = {1, 2, 3, 4, 0, 5};
  auto less = [&](const ReportRow& a, const ReportRow& b) {
    for (std::size_t k : keys) {
      // Rows may be narrower than the keys assume; numeric_column has no entry past the width.
      if (k >= width) continue;
      if (int c = compare_column(a, b, k, numeric_column)) return c < 0;
    }
    // Ties on the keys are settled by all columns from left to right. Rows that differ only in
    // spelling, such as "1" and "1.0" in a numeric column, stay tied and keep their input order.
    for (std::size_t i = 0; i < width; ++i) {
      if (int c = compare_column(a, b, i, numeric_column)) return c < 0;
    }
    return false;
  };
  if (rows.size() >= 2) std::stable_sort(rows.begin(), rows.end(), less);
  // std::unique drops adjacent repeats only, so it has to follow the sort. It compares the cells'
  // text, so "1" and "1.0" both remain.
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
}

void write_table(const std::vector<ReportRow>& rows, std::ostream& out) {
  auto line = [&](const std::vector<std::string>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i) out << '\t';
      out << cells[i];
    }
    out << '\n';
    // Tested after each line, so that a failed stream ends the table at once.
    if (!out) throw base::Error("write failed");
  };
  // The header is written even when there are no rows.
  line(REPORT_COLUMNS);
  for (const ReportRow& r : rows) line(r);
}

}  // namespace report
}  // namespace orvan::markerhunt
