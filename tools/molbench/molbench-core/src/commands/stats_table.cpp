/*
 * Turns the figures of each file into text, as an aligned table with grouped digits or as plain
 * tab-separated lines. stats_columns sets the column order, and vertical_row and tabular_row must
 * give their cells in that order, under the same `all` flag and with one value per Nx label. Cells
 * meet headings by position alone, so a new column has to be added in all three.
 */
#include "stats_table.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <orvan/base/numfmt.hpp>

#include "../command.hpp"

namespace orvan::molbench {

std::vector<std::string> nx_raw_labels(const std::vector<std::string>& texts) { return split_commas(texts); }

// Keeps one value per label, in order, so that values and headings line up. A text that does not
// parse gives 0 instead of being dropped; validate_stats_opts refuses such texts.
std::vector<double> nx_values(const std::vector<std::string>& texts) {
  std::vector<double> out;
  for (const auto& piece : nx_raw_labels(texts)) {
    out.push_back(read_decimal_float(piece).value_or(0.0));
  }
  return out;
}

std::vector<StatsColumn> stats_columns(bool all, const std::vector<std::string>& nx_labels) {
  std::vector<StatsColumn> c = {{"file", false},   {"format", false}, {"type", false},   {"num_seqs", true},
                                {"sum_len", true}, {"min_len", true}, {"avg_len", true}, {"max_len", true}};
  if (all)
    for (const char* n :
         {"Q1", "Q2", "Q3", "sum_gap", "N50", "N50_num", "Q20(%)", "Q30(%)", "AvgQual", "GC(%)", "sum_n"})
      c.push_back({n, true});
  for (const auto& l : nx_labels) c.push_back({"N" + l, true});
  return c;
}

namespace {
// Takes digits without a sign. A comma goes in where the count of digits left is a multiple of 3:
// "1234567" has them at 6 and 3 left, giving "1,234,567". The test i > 0 keeps "123" from starting
// with one.
std::string group(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
}  // namespace

std::string comma_u64(std::int64_t v) {
  std::string s = std::to_string(v);
  // Counted as a digit, the sign would turn -123 into "-,123".
  if (v < 0) return "-" + group(s.substr(1));
  return group(s);
}

std::string shortest_decimal(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[400];
  // Without a precision this gives the fewest digits that read back as the same double, and no
  // exponent: 150.0 gives "150". The largest double needs 309 digits, hence the wide buffer.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string commaf(double v) {
  std::string s = shortest_decimal(v);
  if (std::isnan(v) || std::isinf(v)) return s;
  std::string sign;
  if (!s.empty() && s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  const std::size_t dot = s.find('.');
  // -1234567.25 is split into "-", "1234567" and ".25" and comes out as "-1,234,567.25". Without a
  // dot, substr takes the whole text.
  const std::string int_part = s.substr(0, dot);
  const std::string rest = dot == std::string::npos ? "" : s.substr(dot);
  return sign + group(int_part) + rest;
}

std::string fmt_prec(double v, int p) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  return base::format_fixed(v, p);
}

std::vector<std::string> vertical_row(const std::string& label, const StatsInfo& i, bool all) {
  auto c = [](std::uint64_t v) { return comma_u64(static_cast<std::int64_t>(v)); };
  std::vector<std::string> r = {label,        i.format,          i.type,      c(i.num_seqs), c(i.sum_len),
                                c(i.min_len), commaf(i.avg_len), c(i.max_len)};
  if (all) {
    for (const auto& s : {commaf(i.q1), commaf(i.q2), commaf(i.q3), c(i.sum_gap), c(i.n50), c(i.n50_num), commaf(i.q20),
                          commaf(i.q30), commaf(i.avg_qual), commaf(i.gc), c(i.sum_n)})
      r.push_back(s);
  }
  for (double x : i.nx) r.push_back(commaf(x));
  return r;
}

// Digits are not grouped and decimals are fixed: an average length of 150 is "150.0" here but
// "150" in vertical_row.
std::string tabular_row(const std::string& label, const StatsInfo& i, bool all) {
  auto u = [](std::uint64_t v) { return std::to_string(v); };
  std::string s = label + "\t" + i.format + "\t" + i.type + "\t" + u(i.num_seqs) + "\t" + u(i.sum_len) + "\t" +
                  u(i.min_len) + "\t" + fmt_prec(i.avg_len, 1) + "\t" + u(i.max_len);
  if (all) {
    s += "\t" + fmt_prec(i.q1, 1) + "\t" + fmt_prec(i.q2, 1) + "\t" + fmt_prec(i.q3, 1) + "\t" + u(i.sum_gap) + "\t" +
         u(i.n50) + "\t" + u(i.n50_num) + "\t" + fmt_prec(i.q20, 2) + "\t" + fmt_prec(i.q30, 2) + "\t" +
         fmt_prec(i.avg_qual, 2) + "\t" + fmt_prec(i.gc, 2) + "\t" + u(i.sum_n);
  }
  for (double x : i.nx) s += "\t" + fmt_prec(x, 0);
  return s + "\n";
}

std::string render_table(const std::vector<StatsColumn>& columns, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& c : columns) width.push_back(c.name.size());
  for (const auto& r : rows)
    for (std::size_t i = 0; i < r.size() && i < width.size(); ++i) width[i] = std::max(width[i], r[i].size());
  std::string out;
  auto line = [&](auto cell) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string& t = cell(i);
      if (i) out += "  ";
      const std::string pad(width[i] - std::min(width[i], t.size()), ' ');
      out += columns[i].right_aligned ? pad + t : t + pad;
    }
    out += '\n';
  };
  // The cell functions return references, so the blank cell for a short row has to outlive the
  // call.
  static const std::string none;
  line([&](std::size_t i) -> const std::string& { return columns[i].name; });
  for (const auto& r : rows) line([&](std::size_t i) -> const std::string& { return i < r.size() ? r[i] : none; });
  return out;
}

}  // namespace orvan::molbench
