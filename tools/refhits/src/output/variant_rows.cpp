// Variant rows and mapping statistics of assembled templates.
#include "orvan/refhits/variant_rows.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "orvan/base/nucleotide.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/result_table.hpp"
#include "orvan/refhits/significance.hpp"

namespace orvan::refhits {

namespace {

// Turns an assembled template into text: VCF rows for its columns, and one tab-separated
// statistics row for the template as a whole. The VCF rows follow the chain of next indices from
// column to column, while the statistics run through the column array by index. In both, an index
// below the template length is a template position and one from the length upward is an inserted
// column. Rows are appended to a string the caller owns, and the headers come from separate
// functions, so the caller has to write them first.
constexpr char kCodes[] = "ACGTN-";
// Index of the gap in kCodes and in a column's counts. Both use the order A, C, G, T, N, gap, so a
// class number can index either.
constexpr int kGap = 5;

// The shared 2-bit codes (either case, U no base), N 4 for any other byte, the gap 5.
constexpr auto kClasses = [] {
  auto t = base::nucleotide::two_bit_table({.u_as_t = false, .other = 4});
  // Without this entry the gap would fall under "any other byte" and be counted as N.
  t['-'] = kGap;
  return t;
}();
// The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
int class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string two(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

std::string shown(char c) { return c == '-' ? std::string("<->") : std::string(1, c); }

// A path without a slash comes back whole, and one that ends in a slash gives an empty name.
std::string last_component(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The last heading is the sample column, named after the database without its directories, or
// "spltDB" when none is given.
std::string vcf_header(const std::optional<std::string>& database) {
  return std::string(
             "##fileformat=VCFv4.2\n"
             "##refhitsVersion=1.5.1\n"
             "##FILTER=<ID=LowQual,Description=\"Low quality\">\n"
             "##INFO=<ID=DP,Number=1,Type=Integer,Description=\"Total Depth\">\n"
             "##INFO=<ID=AD,Number=1,Type=Integer,Description=\"Allele Depth\">\n"
             "##INFO=<ID=AF,Number=1,Type=Float,Description=\"Allele Fraction\">\n"
             "##INFO=<ID=RAF,Number=1,Type=Float,Description=\"Revised Allele Fraction\">\n"
             "##INFO=<ID=DEL,Number=1,Type=Float,Description=\"Fraction of Reads Containing Spanning Deletions\">\n"
             "##INFO=<ID=AD6,Number=6,Type=Integer,Description=\"Count of all alternative alleles: A,C,G,T,N,-\">\n"
             "##FORMAT=<ID=Q,Number=1,Type=Float,Description=\"McNemar quantile\">\n"
             "##FORMAT=<ID=P,Number=1,Type=Float,Description=\"McNemar p-value\">\n"
             "##FORMAT=<ID=FT,Number=1,Type=String,Description=\"Filter\">\n"
             "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t") +
         (database ? last_component(*database) : std::string("spltDB")) + "\n";
}

// Upper tail of the chi-square distribution with one degree of freedom, 1 - erf(sqrt(s / 2)): 0
// gives 1 and 3.84 about 0.05. The two constants differ from the ninth decimal on, so this branch
// levels off near 5e-10 instead of reaching 0; larger statistics go to chi_square_p_value.
double vcf_p_value(double s) {
  if (s > 49) return chi_square_p_value(s);
  return std::erf(std::sqrt(0.5 * s)) * -1.77245385 / 1.772453850905516 + 1;
}

// Walks the columns and the aligned template row side by side. The cursor moves one letter per
// template position, but for an inserted column only if the row holds a '-' there, so an insertion
// left out of the row does not shift the letters after it.
void append_vcf_rows(std::string& out, const std::string& name, const assembly::TemplateAssembly& a,
                     const VcfSettings& cfg, std::uint32_t length, const assembly::AssemblyColumns& columns) {
  const std::size_t row_len = static_cast<std::size_t>(a.row_len);
  const auto& row = a.template_row;
  std::size_t cursor = 0;
  if (columns.columns.empty()) return;
  // Index 0 is the start of the chain and, as a next value, also its end.
  for (std::uint32_t v = 0;;) {
    const auto& col = columns.columns[v];
    const bool inserted = v >= length;
    char R = '-';
    if (!inserted) {
      if (cursor < row_len) R = row[cursor++];
    } else if (cursor < row_len && row[cursor] == '-') {
      ++cursor;
    }
    const std::uint64_t A = col.counts[0], C = col.counts[1], G = col.counts[2], T = col.counts[3], N = col.counts[4],
                        D = col.counts[5];
    const std::uint64_t nongap = A + C + G + T + N, total = nongap + D;
    // Template positions are counted from 1, while every inserted column is written with position
    // 0.
    const std::string pos = inserted ? std::string("0") : std::to_string(v + 1);
    // An uncovered template position still gets a row with fixed zeros, and an uncovered inserted
    // column gets none. Taking this case first also keeps total from being 0 in the divisions
    // below.
    if (total == 0) {
      if (!inserted)
        out += name + "\t" + pos + "\t.\t" + std::string(1, R) + "\t.\t0\t" + (cfg.level == 2 ? "FAIL" : ".") +
               "\tDP=0;AD=0;AF=0.00;RAF=0.00;DEL=0;AD6=0,0,0,0,0,0\tQ:P:FT\t0.00:1.0e+00:FAIL\n";
    } else {
      // The search starts at the template's own letter and moves only on a strictly larger count,
      // so a tie keeps the template: with R = A, five A and five G call A.
      int call = class_of(R);
      for (int c = 0; c < 6; ++c)
        if (col.counts[c] > col.counts[call]) call = c;
      const std::uint64_t max = col.counts[call];
      std::uint64_t X;
      char letter;
      // Half of the reads is enough here. X is the support used in the test below, and a shallow
      // base call is marked by lower case.
      if (2 * max >= total) {
        X = max;
        letter = kCodes[call];
        if (static_cast<std::int64_t>(total) < cfg.min_depth && call != kGap) letter = lower(letter);
      } else {
        if (call == kGap) {
          // The starting class wins ties. With A 0, C 2, N 2 and 3 gaps, no class reaches half of
          // 7; starting from N calls n, starting from A calls c.
          call = cfg.base_from_n_without_a && A == 0 ? 4 : 0;
          for (int c = 1; c < 5; ++c)
            if (col.counts[c] > col.counts[call]) call = c;
        }
        letter = lower(kCodes[call]);
        // Without a majority, all reads that have a base or N count as support, not just those
        // with the called letter.
        X = nongap;
      }
      // Supporting against remaining reads: total 10 and X 9 give diff -8, Q 6.4 and P about
      // 0.011. Squaring drops the sign, which is why t also asks for 2 * X > total.
      const double diff = static_cast<double>(total) - 2.0 * static_cast<double>(X);
      const double Q = diff * diff / static_cast<double>(total);
      const double P = vcf_p_value(Q);
      // A rule_share of 0 means that alpha serves as the share.
      const double share = cfg.rule_share != 0 ? cfg.rule_share : cfg.alpha;
      // Rule 1 asks for at least 90 percent support in whole numbers, so 9 of 10 passes exactly
      // (90 <= 90).
      const bool rule = cfg.support_rule == 1   ? 9 * total <= 10 * X
                        : cfg.support_rule == 2 ? static_cast<double>(X) >= share * static_cast<double>(total)
                                                : true;
      const bool t = 2 * X > total && P <= cfg.alpha && rule;
      const char Cl = letter;
      char B;
      if (cfg.gap_mode == 2) {
        if (Cl != '-' || t) {
          B = (t && cfg.gaps_as_n && Cl == '-') ? 'n' : (t ? Cl : lower(Cl));
        } else if (cfg.gaps_as_n || (R != '-' && total != X)) {
          // A gap without enough support is replaced by the commonest base in lower case. N takes
          // over only when it outnumbers that base, and a column with nothing but gaps falls back
          // to n or '-'.
          int best = 0;
          for (int c = 1; c < 4; ++c)
            if (col.counts[c] > col.counts[best]) best = c;
          B = lower(kCodes[best]);
          if (N > col.counts[best]) B = 'n';
          if (A + C + G + T + N == 0) B = cfg.gaps_as_n ? 'n' : '-';
        } else {
          B = '-';
        }
      } else if (cfg.gaps_as_n) {
        B = (Cl == '-' && R != '-') ? 'n' : (t ? Cl : lower(Cl));
      } else if (cfg.gap_mode == 1 && Cl == '-') {
        B = '-';
      } else if (Cl == '-' && cfg.gap_mode == 0 && R != '-' && total != X) {
        B = t ? '-' : 'n';
      } else {
        B = t ? Cl : lower(Cl);
      }
      // AD counts the letter finally written, which may differ from the call behind X: a gap
      // turned into n counts N reads. AF therefore uses AD, and RAF uses X.
      const std::uint64_t AD = col.counts[class_of(B)];
      const double dt = static_cast<double>(total);
      const bool deep = static_cast<std::int64_t>(total) >= cfg.min_depth;
      const bool supported = static_cast<double>(AD) >= cfg.support * dt;
      // The cursor is already past this column, so a '-' under it means that the following
      // inserted column is kept in the row.
      const bool kept_insertion_next = col.next >= length && col.next != 0 && cursor < row_len && row[cursor] == '-';
      // Only a confident match with the template is left out. A lower-case B differs from an
      // upper-case R and gets a row, as does a match just before a kept insertion.
      if (!(B == R && P <= cfg.alpha && deep && supported && !kept_insertion_next)) {
        double qual =
            -10 * std::log10(binomial_significance(static_cast<std::uint32_t>(total), static_cast<std::uint32_t>(AD)));
        std::int64_t q = static_cast<std::int64_t>(qual);
        if (!(qual >= 0) || q > 3079) q = 3079;
        // PASS needs depth, significance and support together. A shallow column with one of the
        // last two is LowQual, with neither FAIL. FT always shows the result, the FILTER column
        // only at level 2.
        const char* ft = deep ? (P <= cfg.alpha && supported ? "PASS" : "LowQual")
                              : (P <= cfg.alpha || supported ? "LowQual" : "FAIL");
        out += name + "\t" + pos + "\t.\t" + shown(R) + "\t" + shown(B) + "\t" + std::to_string(q) + "\t" +
               (cfg.level == 2 ? ft : ".") + "\tDP=" + std::to_string(total) + ";AD=" + std::to_string(AD) +
               ";AF=" + two(static_cast<double>(AD) / dt) + ";RAF=" + two(static_cast<double>(X) / dt) +
               ";DEL=" + std::to_string(D) + ";AD6=" + std::to_string(A) + "," + std::to_string(C) + "," +
               std::to_string(G) + "," + std::to_string(T) + "," + std::to_string(N) + "," + std::to_string(D) +
               "\tQ:P:FT\t" + two(Q) + ":" + format_scientific(P) + ":" + ft + "\n";
      }
    }
    if (col.next == 0) break;
    v = col.next;
  }
}

std::string mapstat_header(const std::string& database, std::uint64_t fragment_count, const std::string& command_line,
                           const std::string& date) {
  return "## method\tREFHITS\n## version\t1.5.1\n## database\t" + last_component(database) + "\n## fragmentCount\t" +
         std::to_string(fragment_count) + "\n## date\t" + date + "\n## command\t" + command_line +
         "\n# refSequence\treadCount\tfragmentCount\tmapScoreSum\trefCoveredPositions\trefConsensusSum\tbpTotal\t"
         "depthVariance\tnucHighDepthVariance\tdepthMax\tsnpSum\tinsertSum\tdeletionSum\treadCountAln\t"
         "fragmentCountAln\n";
}

namespace {

// The zeros are also what a rejected template's row prints.
struct ColumnFigures {
  double variance = 0;
  std::uint64_t high = 0, depth_max = 0, snps = 0, inserts = 0, deletions = 0;
};

void append_row(std::string& out, const std::string& name, const TemplateCounts& counts,
                const assembly::TemplateAssembly& a, const ColumnFigures& f) {
  char variance[64];
  std::snprintf(variance, sizeof variance, "%.6f", f.variance);
  // Fragments are raised to at least half the reads, rounded up: 5 reads give no fewer than 3.
  const std::uint64_t reads = a.reads, frags = std::max<std::uint64_t>(a.fragments, reads - reads / 2);
  out += name + "\t" + std::to_string(counts.reads) + "\t" + std::to_string(counts.fragments) + "\t" +
         std::to_string(static_cast<std::uint64_t>(a.score_sum)) + "\t" + std::to_string(a.aligned) + "\t" +
         std::to_string(a.identical) + "\t" + std::to_string(a.depth_sum) + "\t" + variance + "\t" +
         std::to_string(f.high) + "\t" + std::to_string(f.depth_max) + "\t" + std::to_string(f.snps) + "\t" +
         std::to_string(f.inserts) + "\t" + std::to_string(f.deletions) + "\t" + std::to_string(reads) + "\t" +
         std::to_string(frags) + "\n";
}

}  // namespace

void append_mapstat_row(std::string& out, const std::string& name, const TemplateCounts& counts,
                        const assembly::TemplateAssembly& a, const assembly::AssemblyColumns& columns,
                        const std::uint64_t* words, std::uint32_t length) {
  ColumnFigures f;
  // A zero score or length keeps all column figures at 0 and avoids dividing by the length.
  if (a.score_sum != 0 && length > 0) {
    const double L = length;
    const double mean = static_cast<double>(a.depth_sum) / L;
    // Mean of the squares minus the square of the mean: depths 2 and 4 give 20 / 2 - 9 = 1.
    double variance = static_cast<double>(a.depth_square_sum) / L - mean * mean;
    // Rounding can push a variance near 0 below it, and the square root further down would then be
    // NaN. Summing squared distances from the mean cannot go negative.
    if (variance < 0) {
      variance = 0;
      for (std::uint32_t i = 0; i < length && i < columns.columns.size(); ++i) {
        const double d = assembly::AssemblyColumns::depth(columns.columns[i]) - mean;
        variance += d * d;
      }
      variance /= L;
    }
    f.variance = variance;
    const double high = mean + 3 * std::sqrt(variance);
    for (std::uint32_t i = 0; i < columns.used && i < columns.columns.size(); ++i) {
      const auto& c = columns.columns[i];
      const std::uint64_t depth = assembly::AssemblyColumns::depth(c);
      if (static_cast<double>(depth) > high) ++f.high;
      f.depth_max = std::max(f.depth_max, depth);
      const std::uint64_t bases = depth - c.counts[5];
      if (i < length) {
        // Bases other than the template letter count as SNPs: depth 10 with one gap and 7 matching
        // letters adds 2 SNPs and 1 deletion. In inserted columns the gaps are not counted as
        // deletions.
        f.snps += bases - c.counts[letter_at(words, i)];
        f.deletions += c.counts[5];
      } else {
        f.inserts += bases;
      }
    }
  }
  append_row(out, name, counts, a, f);
}

// Keeps the read counts and alignment sums but leaves the column figures at zero.
void append_mapstat_rejected_row(std::string& out, const std::string& name, const TemplateCounts& counts,
                                 const assembly::TemplateAssembly& a) {
  append_row(out, name, counts, a, ColumnFigures{});
}

// Has to keep the 15 fields of append_row, with six decimals for the variance.
void append_mapstat_zero_row(std::string& out, const std::string& name) {
  out += name + "\t0\t0\t0\t0\t0\t0\t0.000000\t0\t0\t0\t0\t0\t0\t0\n";
}

}  // namespace orvan::refhits
