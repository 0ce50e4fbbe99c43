// Rows and number formats of a mapping run's result files.
#include "orvan/refhits/result_table.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "orvan/base/error.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/significance.hpp"

namespace orvan::refhits {

namespace {

// The buffer is large enough for the formats used here: the largest double has 309 digits before
// the point, and "%.6f" adds seven characters and perhaps a sign.
std::string printed(const char* format, double x) {
  char buf[512];
  std::snprintf(buf, sizeof buf, format, x);
  return buf;
}

// "%.*e" with the exponent's sign always shown and at least two digits.
std::string exponent_form(double x, int precision) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*e", precision, x);
  std::string s = buf;
  const auto e = s.rfind('e');
  // Infinity and NaN print without an exponent, so they are returned as printed.
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  char sign = '+';
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    sign = exponent[0];
    exponent.erase(0, 1);
  }
  if (exponent.size() < 2) exponent.insert(0, 2 - exponent.size(), '0');
  return mantissa + "e" + sign + exponent;
}

// The exponent form with the fewest mantissa digits that read back as x (0.05 gives 5e-02).
std::string shortest_exponent_form(double x) {
  // Precision p gives p + 1 significant digits, and 17 digits identify any finite double, so the
  // loop finds a match for all of them. For 0.15 one digit fails and 1.5e-01 reads back. NaN never
  // compares equal and falls through to the last line.
  for (int precision = 0; precision < 17; ++precision) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", precision, x);
    if (std::strtod(buf, nullptr) == x) return exponent_form(x, precision);
  }
  return exponent_form(x, 17);
}

// Pads on the left and never cuts, so a longer value widens its column instead of losing digits.
std::string right(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string fixed2(double x) {
  // Infinity does occur: rejected_figures sets it as the query coverage.
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  return printed("%.2f", x);
}

std::string fixed6(double x) { return printed("%.6f", x); }

}  // namespace

std::string format_scientific(double x) { return exponent_form(x, 1); }

std::string format_scientific_width(double x, int precision, int width) {
  return right(exponent_form(x, precision), static_cast<std::size_t>(std::max(width, 0)));
}

// Compares a template's score with the share expected from its length if the other templates'
// score were spread evenly. With total_score 1000, total_length 5000, score 600 and length 1000,
// expected is 400 * 1000 / 4000 = 100 and q is 500 / 700 * 500, about 357.14. The totals must
// already include this template, since the subtraction of length is unsigned.
TemplateStatistics template_statistics(std::uint64_t total_score, std::uint64_t total_length, std::uint64_t score,
                                       std::uint32_t length) {
  TemplateStatistics s;
  const double S = static_cast<double>(score), L = length;
  const std::uint64_t rest = total_length - length;
  // A database of one template leaves no other length to divide by, so the divisor becomes 1.
  const double m = rest == 0 ? 1.0 : static_cast<double>(rest);
  s.expected = (static_cast<double>(total_score) - S) * L / m;
  const double E = s.expected;
  // When this template holds the whole score, expected is 0 and q is simply the score. The branch
  // also avoids 0 / 0 when both are zero.
  s.q = E <= 0 ? S : ((S - E) / (E + S)) * (S - E);
  s.p = chi_square_tail(s.q);
  // Converting a double outside the range of the integer type is undefined, so expected_u is
  // clamped at both ends. The constant is the largest double below 2^64, so anything above it
  // would not fit.
  if (E < 0)
    s.expected_u = 0;
  else if (E > 1.844674407370955e19)
    s.expected_u = ~std::uint64_t{0};
  else
    s.expected_u = static_cast<std::uint64_t>(E);
  return s;
}

// By default either test is enough: a significant score above expectation, or a score of at least
// min_relative_score per base. With length 1000, a minimum of 0.5 and a score of 400, the score
// test fails (400 < 500), so the template passes only if it is significant, and with
// both_thresholds it is refused in any case.
bool template_accepted(const AcceptanceValues& a, const TemplateStatistics& s, std::uint64_t score,
                       std::uint32_t length) {
  if (a.no_thresholds) return true;
  const double S = static_cast<double>(score);
  const bool significant = s.p <= a.p_value;
  const bool score_test = S >= a.min_relative_score * length;
  if (a.both_thresholds) return significant && S > s.expected && score_test;
  return (significant && S > s.expected) || score_test;
}

// Identities and coverages are percentages. With 90 identical and 95 aligned positions, depth_sum
// 500 and length 100, template identity is 90, query identity 94.74, template coverage 95, query
// coverage 105.26 and depth 5. Without identical positions nothing is divided by the aligned
// count; only mem_mode then still sets coverage and depth, and the other fields keep their
// defaults.
TemplateFigures template_figures(const AssemblyFigures& a, std::uint32_t length, bool mem_mode) {
  TemplateFigures f;
  const double L = static_cast<std::int32_t>(length);
  const double I = static_cast<double>(a.identical), A = static_cast<double>(a.aligned),
               D = static_cast<double>(a.depth_sum);
  if (a.identical > 0) {
    f.template_identity = 100 * I / L;
    f.query_identity = 100 * I / A;
    f.template_coverage = 100 * A / L;
    f.query_coverage = 100 * L / A;
    f.depth = D / L;
  } else if (mem_mode) {
    f.template_coverage = 100 * A / L;
    f.depth = D / L;
  }
  return f;
}

// A rejected template has no consensus, so only its depth is computed; outside mem_mode the query
// coverage is infinite and appears as "inf" in the result row.
TemplateFigures rejected_figures(std::uint64_t depth_sum, std::uint32_t length, bool mem_mode) {
  TemplateFigures f;
  f.query_coverage = mem_mode ? 0.0 : INFINITY;
  f.depth = static_cast<double>(depth_sum) / length;
  return f;
}

// Depth counts as 0 when no position is identical, unless the database is split. Outside mem_mode
// the identity must also be above 0, so a min_consensus_id of 0 does not let an empty consensus
// through.
bool is_hit(const AcceptanceValues& a, const AssemblyFigures& asm_figures, const TemplateFigures& f,
            std::uint32_t length, bool split_db, bool mem_mode) {
  const double depth =
      asm_figures.identical > 0 || split_db ? static_cast<double>(asm_figures.depth_sum) / length : 0.0;
  return f.template_identity >= a.min_consensus_id && depth >= a.min_depth && (mem_mode || f.template_identity > 0);
}

// Numbers are padded to eight characters, except for the p-value, which closes the row. The order
// of the values here is the column order of the file.
void append_result_row(std::string& out, const std::string& name, std::uint64_t score, const TemplateStatistics& s,
                       std::uint32_t length, const TemplateFigures& f) {
  out += name;
  out += '\t' + right(std::to_string(score), 8);
  out += '\t' + right(std::to_string(static_cast<std::uint32_t>(s.expected_u)), 8);
  out += '\t' + right(std::to_string(length), 8);
  for (double v : {f.template_identity, f.template_coverage, f.query_identity, f.query_coverage, f.depth, s.q})
    out += '\t' + right(fixed2(v), 8);
  out += '\t' + format_scientific(s.p) + '\n';
}

namespace {

// Entry b is switched on by bit b of tsv_flag. tsv_row lists its values in this same order, so a
// change here needs the same change there.
constexpr const char* kTsvColumns[16] = {
    "Template_Name",  "Template_Length", "Template_Identity", "Template_Coverage", "Template_Depth", "Query_Identity",
    "Query_Coverage", "Query_Depth",     "Read_Count_Map",    "Read_Count_Aln",    "Score",          "Expected",
    "q_value",        "p_value",         "VozArevo_Score",    "VozArevo_Quality"};

// The shortest mantissa that reads back as the same value, a signed exponent of two digits or more.
std::string tsv_joined(std::int64_t tsv_flag, const std::vector<std::string>& values) {
  // Only the low 16 bits select columns. Flag 5 has bits 0 and 2, which gives value 0, a tab,
  // value 2 and a newline. values must hold 16 entries, and with no bit set the result is empty,
  // without a newline.
  const auto bits = static_cast<std::uint64_t>(tsv_flag) & 0xFFFF;
  std::string out;
  for (int b = 0; b < 16; ++b) {
    if (!(bits >> b & 1)) continue;
    out += values[static_cast<std::size_t>(b)];
    // A tab follows while a higher bit is still set; the last chosen column gets the newline, so
    // no row ends in a tab.
    out += (bits >> (b + 1)) != 0 ? '\t' : '\n';
  }
  return out;
}

}  // namespace

std::string tsv_header(std::int64_t tsv_flag) {
  std::vector<std::string> names(std::begin(kTsvColumns), std::end(kTsvColumns));
  return tsv_joined(tsv_flag, names);
}

// The table kind changes two columns: a mapping run gives query coverage as length over aligned,
// or 0 without identical positions, and p with six decimals. Other tables use identical over
// aligned and the shortest p that reads back.
std::string tsv_row(std::int64_t tsv_flag, const TsvRow& r, TsvTable table) {
  if ((static_cast<std::uint64_t>(tsv_flag) & 0xFFFF) == 0) return {};
  const double I = static_cast<double>(r.assembly.identical), A = static_cast<double>(r.assembly.aligned),
               D = static_cast<double>(r.assembly.depth_sum), L = r.length;
  const double S = static_cast<double>(r.score), V = static_cast<double>(r.vozarevo_score);
  // The guard keeps a zero score out of the logarithm and a zero vozarevo_score out of the
  // division. With both at 100 the quality is 40 * ln(100), about 184.21.
  const double quality = S != 0 && V != 0 ? 40 * S / V * std::log(S) : 0.0;
  const bool mapping = table == TsvTable::mapping_run;
  return tsv_joined(
      tsv_flag, {*r.name, std::to_string(r.length), fixed6(100 * I / L), fixed6(100 * A / L), fixed6(D / L),
                 fixed6(100 * I / A), fixed6(mapping ? (I == 0 ? 0.0 : 100 * L / A) : I * 100 / A), fixed6(D / A),
                 std::to_string(r.read_count), std::to_string(r.reads), std::to_string(r.score), fixed6(r.expected),
                 fixed6(r.q), mapping ? exponent_form(r.p, 6) : shortest_exponent_form(r.p),
                 std::to_string(r.vozarevo_score), fixed6(quality)});
}

std::string sam_header(const std::vector<std::string>& names, const std::vector<std::uint32_t>& lengths,
                       const std::optional<std::string>& command_line) {
  std::string out = "@HD\tVN:1.6\tGO:reference\n@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1";
  if (command_line) out += "\tCL:" + *command_line;
  out += '\n';
  for (std::size_t i = 0; i < names.size(); ++i) {
    // lengths is numbered from 1 like the templates while names starts at 0, so names[0] goes with
    // lengths[1]. A name without a length gets LN:0.
    const std::size_t t = i + 1;
    out += "@SQ\tSN:" + names[i] + "\tLN:" + std::to_string(t < lengths.size() ? lengths[t] : 0) + '\n';
  }
  return out;
}

std::string xml_run_header(const std::string& db, std::uint64_t query_length, const std::string& command_line,
                           std::int64_t seconds) {
  // The time becomes part of the query ID, so a negative one is refused before any text is built.
  if (seconds < 0) throw base::Error("system clock before 1970");
  std::string out =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE LsearchOutput PUBLIC \"-//NCBI//NCBI LsearchOutput/EN\" "
      "\"NCBI_LsearchOutput.dtd\">\n"
      "<LsearchOutput>\n"
      "\t<LsearchOutput_program>refhits</LsearchOutput_program>\n"
      "\t<LsearchOutput_version>REFHITS 1.5.1</LsearchOutput_version>\n"
      "\t<LsearchOutput_reference>ORVAN ARG VIVADURIR developers. refhits: rapid and precise alignment of raw "
      "reads against redundant template databases.</LsearchOutput_reference>\n";
  out += "\t<LsearchOutput_db>" + db + "</LsearchOutput_db>\n";
  out += "\t<LsearchOutput_query-ID>refhits-" + db + "-" + std::to_string(seconds) + "</LsearchOutput_query-ID>\n";
  out += "\t<LsearchOutput_query-def>nucl</LsearchOutput_query-def>\n";
  out += "\t<LsearchOutput_query-len>" + std::to_string(query_length) + "</LsearchOutput_query-len>\n";
  out += "\t<LsearchOutput_param>\n\t\t<Parameters>\n\t\t\t<Parameters_cmd>" + command_line +
         "</Parameters_cmd>\n\t\t</Parameters>\n\t</LsearchOutput_param>\n<LsearchOutput_iterations>\n";
  return out;
}

std::string xml_iteration_start(std::uint32_t j, const std::string& name, std::uint32_t length) {
  const std::string n = std::to_string(j);
  return "<Iteration>\n\t<Iteration_iter-num>" + n + "</Iteration_iter-num>\n\t<Iteration_query-ID>Query_" + n +
         "</Iteration_query-ID>\n\t<Iteration_query-def>" + name + "</Iteration_query-def>\n\t<Iteration_query-len>" +
         std::to_string(length) + "</Iteration_query-len>\n<Iteration_hits>\n";
}

// Closes the iteration opened by xml_iteration_start. The read count goes into the hsp-len field,
// p into lambda and score * p into kappa.
std::string xml_iteration_end(std::uint32_t templates, std::uint64_t db_length, std::uint32_t length,
                              std::uint64_t read_count, double p, double score, const std::string& consensus,
                              std::uint64_t aligned) {
  // Shannon entropy in bits over the byte values of the first aligned consensus characters. For
  // AACC with aligned 4, each letter has share 0.5 and the sum is 1. The ordered map fixes the
  // order of addition, so equal input gives equal rounding.
  double entropy = 0.0;
  if (aligned > 0) {
    std::map<unsigned char, std::uint64_t> counts;
    for (std::uint64_t i = 0; i < aligned && i < consensus.size(); ++i)
      ++counts[static_cast<unsigned char>(consensus[i])];
    for (const auto& [byte, count] : counts) {
      const double f = static_cast<double>(count) / static_cast<double>(aligned);
      entropy -= f * std::log2(f);
    }
  }
  auto stat = [](const char* tag, const std::string& v) {
    return std::string("\t\t\t<") + tag + ">" + v + "</" + tag + ">\n";
  };
  std::string out = "</Iteration_hits>\n\t<Iteration_stat>\n\t\t<Statistics>\n";
  out += stat("Statistics_db-num", std::to_string(templates));
  out += stat("Statistics_db-len", std::to_string(db_length));
  out += stat("Statistics_hsp-len", std::to_string(read_count));
  out += stat("Statistics_eff-space", std::to_string(db_length * length));
  out += stat("Statistics_kappa", format_scientific(score * p));
  out += stat("Statistics_lambda", format_scientific(p));
  // Negative zero compares equal to 0.0, so this prints it without a minus sign.
  out += stat("Statistics_entropy", fixed6(entropy == 0.0 ? 0.0 : entropy));
  out += "\t\t</Statistics>\n\t</Iteration_stat>\n</Iteration>\n";
  return out;
}

std::string xml_footer() { return "</LsearchOutput_iterations>\n</LsearchOutput>\n"; }

// Reads one record: marker, lengths and numbers, then the sequence and the name. An empty result
// means the end of the list, reached either by a marker of -1 or by fewer than four bytes left; a
// record cut short after its marker throws. c.pos must not exceed c.end, because the remaining
// size is found by unsigned subtraction.
std::optional<Mt1Fragment> read_mt1_fragment(Mt1Cursor& c, std::uint64_t number) {
  // Copies in the machine's own byte order and needs no alignment; it checks no bounds, so the
  // callers below do that first.
  auto i32 = [&] {
    std::int32_t v;
    std::memcpy(&v, c.data + c.pos, 4);
    c.pos += 4;
    return v;
  };
  if (c.end - c.pos < 4) {
    c.pos = c.end;
    return std::nullopt;
  }
  Mt1Fragment f;
  f.number = number;
  f.marker = i32();
  if (f.marker == -1) return std::nullopt;
  if (c.end - c.pos < 28) {
    // Moving to the end before throwing makes a further call report the end of the list instead of
    // reading from the middle of a record.
    c.pos = c.end;
    throw base::Error(std::string("entête du fragment Mt1: ") + kShortRead);
  }
  const std::int32_t len = i32();
  for (auto& v : f.carried) v = i32();
  const std::int32_t name_len = i32();
  f.flag = i32();
  // Checked before the casts to size_t, which would turn a negative length into a huge one.
  if (len < 0 || name_len < 0) throw base::Error("longueur négative dans le fragment Mt1");
  if (c.end - c.pos < static_cast<std::size_t>(len)) {
    c.pos = c.end;
    throw base::Error("séquence du fragment Mt1 (len " + std::to_string(len) + "): " + kShortRead);
  }
  f.sequence.assign(reinterpret_cast<const char*>(c.data + c.pos), static_cast<std::size_t>(len));
  c.pos += static_cast<std::size_t>(len);
  if (c.end - c.pos < static_cast<std::size_t>(name_len)) {
    c.pos = c.end;
    throw base::Error("nom du fragment Mt1 (len " + std::to_string(name_len) + "): " + kShortRead);
  }
  f.name.assign(reinterpret_cast<const char*>(c.data + c.pos), static_cast<std::size_t>(name_len));
  c.pos += static_cast<std::size_t>(name_len);
  return f;
}

}  // namespace orvan::refhits
