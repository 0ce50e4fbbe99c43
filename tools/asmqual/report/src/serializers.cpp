/*
 * Renders the rows of a report table as padded text, tab-separated text or a LaTeX document, and
 * saves the result through one whole-file replacement. The renderers are pure functions from rows
 * to a string, and a missing value shows as "-" in all three. Only the LaTeX form reads the cells
 * back as numbers, to set the best value of a row in bold.
 */
#include "orvan/asmqual/report/serializers.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "orvan/asmqual/numbers.hpp"
#include "orvan/asmqual/whole_file.hpp"

namespace orvan::asmqual::report {

std::string cell_str(const std::optional<FieldValue>& value) { return value ? value->text() : "-"; }

// The first row acts as the header: its name stays in the corner and its values become the names
// of the new rows. Rows A(x, y), N50(5, 7) become A(N50), x(5), y(7). Quality is reset to Equal
// because a turned row mixes different metrics and has no best value.
std::vector<Row> transpose(const std::vector<Row>& rows) {
  std::vector<Row> out;
  if (rows.empty()) return out;
  const Row& head = rows.front();
  Row first{head.name, {}, false, Quality::Equal};
  for (std::size_t i = 1; i < rows.size(); ++i) first.values.emplace_back(FieldValue::str(rows[i].name));
  out.push_back(std::move(first));
  for (std::size_t j = 0; j < head.values.size(); ++j) {
    Row row{cell_str(head.values[j]), {}, false, Quality::Equal};
    for (std::size_t i = 1; i < rows.size(); ++i) {
      // A row shorter than the header yields an empty cell here, keeping the turned rows equally
      // long.
      row.values.push_back(j < rows[i].values.size() ? rows[i].values[j] : std::nullopt);
    }
    out.push_back(std::move(row));
  }
  return out;
}

namespace {

// Code points of a UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    // Going on after the inserted text is what ends the loop when the replacement contains the
    // search text, as with a backslash turned into two.
    at += to.size();
  }
}

// The tables are read by other programs (report.tsv by the engine): written beside the target,
// flushed and renamed over it, so a failed write never leaves half a table under the name.
std::error_code save_text(const std::filesystem::path& path, const std::string& text) {
  return replace_whole_file(path, text);
}

}  // namespace

namespace txt {

// The name takes index 0, so value j of the row is cell j + 1; the widths in to_txt_string use the
// same numbering.
std::vector<std::string> row_cells(const Row& row) {
  std::vector<std::string> cells{row.name};
  for (const auto& v : row.values) cells.push_back(cell_str(v));
  return cells;
}

std::string to_txt_string(const std::vector<Row>& rows, std::uint64_t min_contig) {
  std::string out;
  if (rows.empty()) return out;
  // Columns are counted on the first row. Cells of a longer row beyond that count are still
  // printed, but without padding.
  std::vector<std::size_t> widths(rows.front().values.size() + 1, 0);
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size());
  for (const auto& r : rows) {
    cells.push_back(row_cells(r));
    for (std::size_t i = 0; i < cells.back().size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], char_count(cells.back()[i]));
    }
  }
  if (min_contig != 0) {
    out += "All statistics are based on contigs of size >= " + std::to_string(min_contig) +
           " bp, unless otherwise noted (e.g., \"# contigs (>= 0 bp)\" and \"Total length (>= 0 bp)\" include all "
           "contigs).\n\n";
  }
  for (const auto& line : cells) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i) out += "  ";
      out += line[i];
      // Padding is counted in code points, not bytes: "é" takes two bytes but one place. The last
      // column is padded too, so lines can end in spaces.
      const std::size_t n = char_count(line[i]);
      if (i < widths.size() && widths[i] > n) out.append(widths[i] - n, ' ');
    }
    out += '\n';
  }
  return out;
}

}  // namespace txt

namespace tsv {

std::string to_tsv_string(const std::vector<Row>& rows) {
  std::string out;
  for (const auto& r : rows) {
    out += r.name;
    for (const auto& v : r.values) {
      out += '\t';
      out += cell_str(v);
    }
    out += '\n';
  }
  return out;
}

}  // namespace tsv

namespace tex {

// Integers are tried first so that they stay exact. Digits too large for 64 bits fail from_chars
// and fall through to the float reading.
std::optional<Number> parse_number(std::string_view w) {
  std::string_view digits = w;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool all_digits = !digits.empty();
  for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
  if (all_digits) {
    // from_chars refuses a leading plus, so "+7" is handed over as "7".
    std::string_view t = w.front() == '+' ? w.substr(1) : w;
    std::int64_t i = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), i);
    if (ec == std::errc() && p == t.data() + t.size()) return Number{i};
  }
  if (auto d = parse_decimal_float(w)) return Number{*d};
  return std::nullopt;
}

namespace {

double as_double(const Number& n) {
  return std::holds_alternative<std::int64_t>(n) ? static_cast<double>(std::get<std::int64_t>(n)) : std::get<double>(n);
}

// A plain number becomes a pair with 0 as its second part, so 5 compares equal to "5 + 0 part" and
// below "5 + 2 part".
FloatPair as_pair(const CellNumber& n) {
  if (auto* i = std::get_if<std::int64_t>(&n)) return {static_cast<double>(*i), 0};
  if (auto* d = std::get_if<double>(&n)) return {*d, 0};
  return std::get<FloatPair>(n);
}

}  // namespace

// Text is read by its words. One or two words count as the first number alone; with three or more,
// the first and third are taken, so "12 + 3 part" gives the pair (12, 3). A word in either place
// that is no number makes the whole cell non-numeric.
std::optional<CellNumber> get_num(const std::optional<FieldValue>& value) {
  if (!value) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(&*value)) return CellNumber{*i};
  if (auto* d = std::get_if<double>(&*value)) return CellNumber{*d};
  const auto* s = std::get_if<std::string>(&*value);
  if (!s) return std::nullopt;
  auto w = split_fields(*s);
  if (w.empty()) return std::nullopt;
  if (w.size() <= 2) {
    auto n = parse_number(w[0]);
    if (!n) return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&*n)) return CellNumber{*i};
    return CellNumber{std::get<double>(*n)};
  }
  auto a = parse_number(w[0]);
  auto b = parse_number(w[2]);
  if (!a || !b) return std::nullopt;
  return CellNumber{FloatPair{as_double(*a), as_double(*b)}};
}

// Unlike the text form, the caption is written for a min_contig of 0 as well. With transposed set
// nothing is highlighted, because a row then holds different metrics.
std::string to_tex_string(const std::vector<Row>& rows, std::uint64_t min_contig, bool transposed) {
  std::string out = "\\documentclass[12pt,a4paper]{article}\n\\begin{document}\n\\begin{table}[ht]\n\\begin{center}\n";
  out += "\\caption{All statistics are based on contigs of size $\\geq$ " + std::to_string(min_contig) +
         " bp, unless otherwise noted (e.g., \"\\# contigs ($\\geq$ 0 bp)\" and \"Total length ($\\geq$ 0 bp)\" "
         "include all contigs).}\n";
  out += "\\begin{tabular}{|l*{" + std::to_string(rows.empty() ? 0 : rows.front().values.size()) + "}{|r}|}\n";
  out += "\\hline\n";
  for (const auto& r : rows) {
    std::vector<std::string> cells;
    cells.reserve(r.values.size());
    for (const auto& v : r.values) cells.push_back(cell_str(v));
    // The first value decides whether the row counts as numeric: if it is missing or plain text,
    // nothing in the row is highlighted.
    const bool highlight =
        !transposed && r.quality != Quality::Equal && !r.values.empty() && get_num(r.values.front()).has_value();
    if (highlight) {
      std::vector<std::optional<FloatPair>> nums;
      nums.reserve(r.values.size());
      for (const auto& v : r.values) {
        auto n = get_num(v);
        nums.push_back(n ? std::optional<FloatPair>(as_pair(*n)) : std::nullopt);
      }
      // A NaN is never the best: only ordered pairs take part in the choice.
      std::optional<FloatPair> best;
      auto better = [&](const FloatPair& a, const FloatPair& b) {
        if (r.quality == Quality::MoreIsBetter) {
          return a.first > b.first || (a.first == b.first && a.second > b.second);
        }
        return a.first < b.first || (a.first == b.first && a.second < b.second);
      };
      for (const auto& n : nums) {
        if (!n || std::isnan(n->first) || std::isnan(n->second)) continue;
        if (!best || better(*n, *best)) best = *n;
      }
      bool all_equal = true;
      // A row where everyone ties gets no bold. A missing or non-numeric cell breaks the tie, so
      // 5, -, 5 still highlights both fives.
      for (const auto& n : nums) all_equal = all_equal && n && best && *n == *best;
      if (best && !all_equal) {
        for (std::size_t i = 0; i < nums.size(); ++i) {
          // The marks are plain letters because braces and backslashes put in now would be escaped
          // below; they become LaTeX only after that.
          if (nums[i] && *nums[i] == *best) cells[i] = "HIGHLIGHTEDSTART" + cells[i] + "HIGHLIGHTEDEND";
        }
      }
    }
    std::string line = r.name;
    for (const auto& c : cells) line += " & " + c;
    // The backslash must come first in this list, otherwise the backslashes added for the other
    // signs would be doubled. "5%_a" becomes "5\%\_a".
    for (char c : std::string_view("\\%$#_{}~^")) replace_all(line, std::string(1, c), std::string("\\") + c);
    // The math signs bring their own dollars, so they are inserted after the dollar has been
    // escaped.
    replace_all(line, ">=", "$\\geq$");
    replace_all(line, "<=", "$\\leq$");
    replace_all(line, ">", "$>$");  // the signs written above hold no ">"
    auto strip = [](std::string& s) {
      std::size_t k = 0;
      while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r')) ++k;
      s.erase(0, k);
    };
    // Four spaces must be tested before two, since a line with four also starts with two. Leading
    // blanks mean nothing to LaTeX, so the indent becomes an explicit space.
    if (line.starts_with("    ")) {
      strip(line);
      line = "\\hspace{5mm}" + line;
    } else if (line.starts_with("  ")) {
      strip(line);
      line = "\\hspace{2mm}" + line;
    }
    replace_all(line, "HIGHLIGHTEDSTART", "{\\bf ");
    replace_all(line, "HIGHLIGHTEDEND", "}");
    out += line + " \\\\ \\hline\n";
  }
  out += "\\end{tabular}\n\\end{center}\n\\end{table}\n\\end{document}\n";
  return out;
}

}  // namespace tex

std::error_code save_txt(const std::filesystem::path& path, const std::vector<Row>& rows, std::uint64_t min_contig) {
  return save_text(path, txt::to_txt_string(rows, min_contig));
}

std::error_code save_tsv(const std::filesystem::path& path, const std::vector<Row>& rows) {
  return save_text(path, tsv::to_tsv_string(rows));
}

std::error_code save_tex(const std::filesystem::path& path, const std::vector<Row>& rows, std::uint64_t min_contig,
                         bool transposed) {
  return save_text(path, tex::to_tex_string(rows, min_contig, transposed));
}

}  // namespace orvan::asmqual::report
