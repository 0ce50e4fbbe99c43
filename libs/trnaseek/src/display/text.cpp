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

bool contains_rna(const std::string& s) {
  for (std::size_t i = 0; i + 3 <= s.size(); ++i) {
    if ((s[i] == 'R' || s[i] == 'r') && (s[i + 1] == 'N' || s[i + 1] == 'n') && (s[i + 2] == 'A' || s[i + 2] == 'a'))
      return true;
  }
  return false;
}

}  // namespace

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

std::string dump_gene(const Gene& g, bool mt, int code) {
  std::string t = ">" + g.name;
  if (!contains_rna(g.name)) {
    if (g.genetype == 0) {
      if (g.tstem != 0 && g.dstem == 0) t += " D-loop";
      if (g.tstem == 0) t += " TV-loop";
      const std::string kind = mt ? "mtRNA" : "tRNA";
      int a = g.anticodon;
      int b0 = at(g.seq, a), b1 = at(g.seq, a + 1), b2 = at(g.seq, a + 2), b3 = at(g.seq, a + 3);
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
    int v = code > 33 ? -1 : codon_value(code, e(i), e(i + 1), e(i + 2));
    t += v < 0 ? std::string("???") : v >= 20 ? std::string("Stop") : std::string(amino_acid_name(v));
  }
  int h = b;
  const int tail = g.tps + b;
  auto stop_at = [&](int i) {
    int v = codon_value(code, e(i), e(i + 1), e(i + 2));
    return v >= 20 && v <= 22;
  };
  if (tail + 3 < kEseqCapacity && stop_at(tail)) {
    h += 3;
    if (tail + 6 < kEseqCapacity && stop_at(tail + 3)) h += 3;
  }
  std::string peptide;
  if (h > 2) {
    for (int c = 0; c < std::min(h / 3, 50); ++c) {
      const int i = g.tps + 3 * c;
      int v = code > 33 ? -1 : codon_value(code, e(i), e(i + 1), e(i + 2));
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
