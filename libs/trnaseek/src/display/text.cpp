/*
 * Writes genes as plain text: a full field dump, FASTA records, the tag peptide of a tmRNA and the
 * score breakdowns. The functions only read the gene and build a string. They choose between seq,
 * which holds no intron, and eseq, which does, and positions computed from the gene's lengths go
 * through bounds-checked readers, so an index outside the array counts as a missing base. The
 * breakdowns rebuild the arm positions by adding up stem and loop lengths and then score the bases
 * found there.
 */
#include "display/text.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "detect/gene.hpp"
#include "display/names.hpp"
#include "pipeline/report.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {

namespace {

template <std::size_t N>
int at(const std::array<std::int8_t, N>& a, std::int64_t i) {
  return i >= 0 && i < static_cast<std::int64_t>(N) ? a[static_cast<std::size_t>(i)] : -1;
}

// Codes 1 and 2 are c and g. The bool adds to a count as 0 or 1.
bool is_gc(int b) { return b == 1 || b == 2; }

// Bases as lower-case letters, 50 to a line, up to the first negative code.
template <std::size_t N>
std::string block(const std::array<std::int8_t, N>& a, std::size_t count) {
  std::string out, line;
  for (std::size_t i = 0; i < count && i < N && a[i] >= 0; ++i) {
    line.push_back(base_letter(a[i]));
    if (line.size() == 50) {
      out += line + "\n";
      line.clear();
    }
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

// Ignores case. Writing the bound as i + 3 <= size() avoids the unsigned wrap that size() - 3
// would have for names under three characters.
bool contains_rna(const std::string& s) {
  for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
    if ((s[i] == 'R' || s[i] == 'r') && (s[i + 1] == 'N' || s[i + 1] == 'n') && (s[i + 2] == 'A' || s[i + 2] == 'a'))
      return true;
  }
  return false;
}

}  // namespace

// Returns a fraction of nbase, not a percentage, and 0 for an empty gene. With an intron it counts
// eseq on both sides of it: nbase = 75, intron = 37 and nintron = 15 read 0 to 36 and 52 to 89,
// which is 37 + 38 = 75 bases.
double gene_gc(const Gene& g) {
  if (g.nbase < 1) return 0;
  int count = 0;
  if (g.asst != 0 || g.nintron < 1) {
    for (int i = 0; i < g.nbase; ++i) count += is_gc(at(g.seq, i));
  } else {
    for (int i = 0; i < g.intron; ++i) count += is_gc(at(g.eseq, i));
    for (int i = g.intron + g.nintron; i < g.nintron + g.nbase; ++i) count += is_gc(at(g.eseq, i));
  }
  return static_cast<double>(count) / g.nbase;
}

// The type label is added only if the name doesn't already contain RNA, and the length only if the
// name has no "bases)", so a name that carries them isn't labelled twice.
std::string dump_gene(const Gene& g, bool mt, int code) {
  std::string t = ">" + g.name;
  if (!contains_rna(g.name)) {
    if (g.genetype == 0) {
      if (g.tstem != 0 && g.dstem == 0) t += " D-loop";
      if (g.tstem == 0) t += " TV-loop";
      const std::string kind = mt ? "mtRNA" : "tRNA";
      int a = g.anticodon;
      int b0 = at(g.seq, a), b1 = at(g.seq, a + 1), b2 = at(g.seq, a + 2), b3 = at(g.seq, a + 3);
      // A loop of six or eight bases has an anticodon of two or four, which names no amino acid,
      // so the bases are shown after question marks.
      if (g.cloop == 6) {
        t += fmt::format(" {}-\?\?\?({}{}", kind, base_letter(b0), base_letter(b1));
      } else if (g.cloop == 8) {
        t += fmt::format(" {}-\?\?\?({}{}{}{}", kind, base_letter(b0), base_letter(b1), base_letter(b2),
                         base_letter(b3));
      } else {
        t += fmt::format(" {}-{}({}{}{}", kind, amino_acid(code, b0, b1, b2), base_letter(b0), base_letter(b1),
                         base_letter(b2));
      }
      t += ")";
    } else if (g.genetype == 1) {
      if (g.asst > 0) t += " Permuted";
      t += " tmRNA";
    } else if (g.genetype == 2) {
      t += " srpRNA";
    } else if (g.genetype == 4) {
      t += " CDS";
    }
  }
  t += g.name.find("bases)") != std::string::npos ? std::string("\n") : fmt::format(" ({} bases)\n", g.nbase);
  t += "sequence =\n" + block(g.seq, g.seq.size());
  // A negative first code marks an unused eseq.
  if (g.eseq[0] >= 0) t += "extended sequence =\n" + block(g.eseq, g.eseq.size());
  t += fmt::format(
      "nbase = {}\nsense = {}\nstart = {}\nstop = {}\nastem1 = {}\nastem2 = {}\natail = {}\nspacer1 = {}\n"
      "spacer2 = {}\ndstem = {}\ndloop = {}\ncstem = {}\ncloop = {}\nanticodon = {}\nnintron = {}\nintron = {}\n",
      g.nbase, g.sense, g.start, g.stop, g.astem1, g.astem2, g.atail, g.spacer1, g.spacer2, g.dstem, g.dloop, g.cstem,
      g.cloop, g.anticodon, g.nintron, g.intron);
  t += fmt::format("asst = {}{}\n", g.asst, g.genetype == 1 && g.asst > 0 ? " permuted" : "");
  t += fmt::format("tps = {}\ntpe = {}\nvar = {}\nvarbp = {},{},{}\ntstem = {}\ntloop = {}\n", g.tps, g.tpe, g.var,
                   (g.varbp >> 10) & 31, (g.varbp >> 5) & 31, g.varbp & 31, g.tstem, g.tloop);
  t += fmt::format("gc = {}\n\n", gene_gc(g));
  return t;
}

// Unlike block, this doesn't stop at a negative code: it writes nintron + nbase letters whatever
// the array holds, so the length matches the gene's fields.
std::string gene_bases_block(const Gene& g, bool upper) {
  const bool extended = g.nintron > 0;
  const int count = std::max(g.nintron, 0) + g.nbase;
  std::string out, line;
  for (int k = 0; k < count; ++k) {
    int b = extended ? at(g.eseq, k) : at(g.seq, k);
    line.push_back(upper ? base_letter_upper(b) : base_letter(b));
    if (line.size() == 50) {
      out += line + "\n";
      line.clear();
    }
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

// A record number above 0 adds the prefix record-number. no_spaces leaves out only the blanks
// between the header's parts; the bases are the same either way.
std::string gene_fasta(const Gene& g, const SearchSwitches& sw, int record, int number, bool no_spaces, bool upper) {
  const std::string name = gene_name(g, true, sw);
  const std::string loc = location_text(g, sw);
  std::string header;
  if (record > 0) {
    header = no_spaces ? fmt::format(">{}-{}{}{}\n", record, number, name, loc)
                       : fmt::format(">{}-{} {} {}\n", record, number, name, loc);
  } else {
    header = no_spaces ? fmt::format(">{}{}\n", name, loc) : fmt::format(">{} {}\n", name, loc);
  }
  return header + gene_bases_block(g, upper);
}

std::string tag_peptide_lines(const Gene& g, int code, bool show_polarity) {
  // tpe is the last base of the tag, so tps = 100 and tpe = 129 give b = 30 and ten codons,
  // printed as [101,130].
  const int b = g.tpe + 1 - g.tps;
  const int n = b / 3;
  auto e = [&g](std::int64_t i) { return at(g.eseq, i); };
  auto acgt = [](int x) { return x >= 0 && x <= 3; };
  std::string t = fmt::format("Tag peptide at [{},{}]\nTag sequence: ", g.tps + 1, g.tpe + 1);
  if (b > 2) {
    for (int c = 0; c < std::max(n, 1); ++c) {
      const int i = g.tps + 3 * c;
      if (c > 0) {
        if (b <= 5) break;
        t += "-";
      }
      if (acgt(e(i)) && acgt(e(i + 1)) && acgt(e(i + 2)))
        t += fmt::format("{}{}{}", base_letter(e(i)), base_letter(e(i + 1)), base_letter(e(i + 2)));
    }
  }
  t += "\nTag peptide:  ";
  for (int c = 0; c < std::max(n, 1); ++c) {
    const int i = g.tps + 3 * c;
    if (c > 0) t += "-";
    // Tables run from 0 to 33; a higher code skips the lookup and shows as unknown.
    int v = code > 33 ? -1 : codon_value(code, e(i), e(i + 1), e(i + 2));
    t += v < 0 ? std::string("???") : v >= 20 ? std::string("Stop") : std::string(amino_acid_name(v));
  }
  int h = b;
  const int tail = g.tps + b;
  auto stop_at = [&](int i) {
    int v = codon_value(code, e(i), e(i + 1), e(i + 2));
    return v >= 20 && v <= 22;
  };
  // Up to two stop codons right after the tag are taken in as well. They show as * and are
  // stripped with the other trailing stops, while a stop inside the peptide stays.
  if (tail + 3 < kEseqCapacity && stop_at(tail)) {
    h += 3;
    if (tail + 6 < kEseqCapacity && stop_at(tail + 3)) h += 3;
  }
  std::string peptide;
  if (h > 2) {
    for (int c = 0; c < std::min(h / 3, 50); ++c) {
      const int i = g.tps + 3 * c;
      int v = code > 33 ? -1 : codon_value(code, e(i), e(i + 1), e(i + 2));
      // amino_acid_letter expects an anticodon, so the codon is reversed and each base
      // complemented as 3 - code: g c a (2 1 0) becomes t g c (3 2 1). Unknown codons are sorted
      // out first.
      peptide.push_back(v < 0                ? '?'
                        : v >= 20 && v <= 22 ? '*'
                                             : amino_acid_letter(code, 3 - e(i + 2), 3 - e(i + 1), 3 - e(i)));
    }
    while (!peptide.empty() && peptide.back() == '*') peptide.pop_back();
  }
  t += fmt::format("\nTag peptide:  {}\n", peptide);
  if (show_polarity) {
    t += "Tag Polarity: ";
    if (b > 2) {
      for (int c = 0; c < std::max(n, 1); ++c) {
        const int i = g.tps + 3 * c;
        // The complement 3 - code holds only for codes 0 to 3, hence the test before the lookup.
        t.push_back(acgt(e(i)) && acgt(e(i + 1)) && acgt(e(i + 2))
                        ? polarity_letter(code, 3 - e(i + 2), 3 - e(i + 1), 3 - e(i))
                        : '?');
      }
    }
    t += "\n";
  }
  return t;
}

}  // namespace orvan::trnaseek

namespace orvan::trnaseek {

namespace {

// Stem pair tables of the breakdowns, by base codes (negative codes count as 5).
double pair_table(int a, int b, bool weak) {
  // The weak table halves every entry except c-g and g-t: a-t falls from 2.5 to 1.25, while c-g
  // stays at 3. A code above 3 adds nothing, so missing bases neither help nor hurt.
  auto c = [](int x) { return x < 0 || x > 5 ? 5 : x; };
  a = c(a);
  b = c(b);
  if (a > 3 || b > 3) return 0;
  static constexpr double kE[4][4] = {{-2.144, -0.428, -2.144, 2.5},
                                      {-0.428, -2.144, 3.0, -2.144},
                                      {-2.144, 3.0, -2.144, 1.286},
                                      {2.5, -2.144, 1.286, -0.428}};
  static constexpr double kW[4][4] = {{-1.072, -0.214, -1.072, 1.25},
                                      {-0.214, -1.072, 3.0, -1.072},
                                      {-1.072, 3.0, -1.072, 1.286},
                                      {1.25, -1.072, 1.286, -0.214}};
  return weak ? kW[a][b] : kE[a][b];
}

constexpr int A = 0, C = 1, G = 2, T = 3;

}  // namespace

// Recomputes the T-arm and acceptor scores from seq. Positions outside the array read as -9, which
// matches no base and scores 0 in pair_table.
std::string trna_score_breakdown(const Gene& g) {
  auto x = [&g](int p) {
    return p >= 0 && p < kSeqCapacity ? static_cast<int>(g.seq[static_cast<std::size_t>(p)]) : -9;
  };
  auto is = [&x](int p, int b) { return x(p) == b ? 1 : 0; };
  auto inside = [](int p) { return p >= 0 && p < kSeqCapacity; };
  const int t5 = g.astem1 + g.spacer1 + 2 * g.dstem + g.dloop + 2 * g.cstem + g.cloop + g.var + 1;
  // l is the first base of the T-loop, r the first base after it and z the index after the T-stem.
  // The terms near l reward g t t c from the last stem base on.
  const int l = t5 + g.tstem, r = l + g.tloop, z = t5 + 2 * g.tstem + g.tloop;
  double tarm = 6.0 * (is(l - 1, G) + is(l, T) + is(l + 1, T) + is(l + 2, C)) + 3.0 * is(l, A) +
                2.0 * (is(r - 4, G) + is(r - 3, A) + is(r - 1, T) + is(r, C) + is(r + 1, C));
  for (int i = 0; i < g.tstem; ++i) tarm += pair_table(x(t5 + i), x(z - 1 - i), false);
  if (inside(l + 4)) tarm += pair_table(x(l), x(l + 4), false);
  // Each pair short of five costs 3, and so does each base by which the loop differs from seven:
  // tstem = 4 and tloop = 9 cost 3 + 6.
  tarm -= 3.0 * std::max(5 - g.tstem, 0);
  tarm -= 3.0 * std::abs(g.tloop - 7);
  double astem = 0;
  // Seven pairs are scored; a stem of eight or more skips its first base so that the pairing still
  // lines up with the seven bases after the T-stem.
  const int s = g.astem1 >= 8 ? 1 : 0;
  for (int i = 0; i < 7 && inside(s + i) && inside(z + 6 - i); ++i) astem += pair_table(x(s + i), x(z + 6 - i), false);
  return fmt::format(
      "\n               T-arm score: {}\n              A-stem score: {}\n          V-loop stability: {}\n\n", tarm,
      astem, 0);
}

// Scores a tmRNA from eseq. normalised is printed as passed in and isn't derived from the total
// here.
std::string tmrna_score_breakdown(const Gene& g, double normalised) {
  auto x = [&g](int p) {
    return p >= 0 && p < kEseqCapacity ? static_cast<int>(g.eseq[static_cast<std::size_t>(p)]) : -9;
  };
  auto is = [&x](int p, int b) { return x(p) == b ? 1 : 0; };
  auto inside = [](int p) { return p >= 0 && p < kEseqCapacity; };
  const int p = g.tps, q = g.tpe;
  // The single | joins alternatives for one position, so either base earns the same point. A full
  // match sums to 12 and scores 48.
  const double resume =
      4.0 * (is(p - 6, A) + 2 * is(p - 5, T) + is(p - 5, C) + 3 * is(p - 4, A) + (is(p - 3, A) | is(p - 3, G)) +
             (is(p - 1, C) | is(p - 1, T)) + 3 * is(p, G) + is(p + 1, C));
  int d0;
  double distance;
  if (g.asst < 1) {
    d0 = g.dloop + g.astem1 + 2 * g.cstem + g.nintron + g.var;
    distance = (p - d0) * 0.001;
  } else {
    d0 = g.cstem + g.var + 54;
    distance = 0;
  }
  auto flag = [&x](int at) {
    auto c = [](int b) { return b < 0 || b > 5 ? 5 : b; };
    // Packs three codes by shifts, after moving negative ones to 5: codes 3 2 0 give 48 | 8 | 0 =
    // 56, which is in the list.
    int k = std::min((16 * c(x(at))) | (4 * c(x(at + 1))) | c(x(at + 2)), 125);
    return k == 48 || k == 52 || k == 56 || k == 60 || k == 80 || k == 84 || k == 88 || k == 92;
  };
  static constexpr double kTag[2][2] = {{36, 66}, {62, 72}};
  // The two flags index the table as 0 or 1, from 36 when neither triplet matches to 72 when both
  // do.
  const double tag = kTag[flag(q - 8)][flag(q - 5)];
  // q - p is one less than the tag's length, so tags of 24 bases or fewer take the penalty.
  const double short_tag = q - p < 24 ? -15.0 : 0;
  const int l = d0 + g.tstem, r = l + g.tloop, u = d0 + 2 * g.tstem + g.tloop;
  double tarm = 6.0 * (is(l - 1, G) + (is(l, G) | is(l, T)) + (is(l + 1, G) | is(l + 1, T)) + is(l + 2, C)) +
                3.0 * is(l, A) + 2.0 * (is(r - 4, G) + is(r - 3, A) + is(r - 1, T) + is(r, C) + is(r + 1, C));
  for (int i = 0; i < g.tstem; ++i) tarm += pair_table(x(d0 + i), x(u - 1 - i), false);
  // The scaling comes after the loop and stem terms, so it covers both.
  tarm *= 1.59;
  double cstem = 0;
  if (g.cstem > 0) {
    // The 3' strand is read backwards from the base before the variable loop, with the weak table.
    for (int i = 0; i < g.cstem && i < d0 - g.var && inside(g.asst + g.astem1 + g.dloop + i); ++i)
      cstem += pair_table(x(g.asst + g.astem1 + g.dloop + i), x(d0 - std::min(d0, g.var) - 1 - i), true);
  }
  double astem = 0;
  for (int i = 0; i < g.astem1 && inside(g.asst + i); ++i)
    astem += pair_table(x(g.asst + i), x(u + g.astem1 - 1 - i), false);
  // The total also holds a constant 46 that has no printed line, so the parts shown add up to 46
  // less.
  double total = (resume + tag + distance) + short_tag + tarm + cstem + astem + 15 + 16 + 15;
  return fmt::format(
      "\n     Resume sequence score: {}\nResume-Tarm distance score: {}\n         Tag peptide score: {}\n"
      "         Short tag penalty: {}\n               T-arm score: {}\n              C-stem score: {}\n"
      "              A-stem score: {}\n     C-stem + A-stem score: {}\n               Total score: {}\n"
      "          Normalised score: {}\n\n",
      resume, distance, tag, short_tag, tarm, cstem, astem, astem + cstem, total, normalised);
}

}  // namespace orvan::trnaseek
