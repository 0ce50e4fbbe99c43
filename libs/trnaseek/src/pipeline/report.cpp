#include "pipeline/report.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "detect/gene.hpp"
#include "display/names.hpp"
#include "io/reader.hpp"
#include "pipeline/search.hpp"
#include "pipeline/switches.hpp"
#include "pipeline/writer.hpp"

namespace orvan::trnaseek {

namespace {

double percentage(const Gene& g, const SearchSwitches& sw) {
  double reference = sw.reference_scores[static_cast<std::size_t>(std::clamp(g.genetype, 0, 5))];
  if (g.genetype == 0 && sw.search_mt) {
    reference = g.dstem == 0 ? sw.mt_threshold : g.tstem == 0 ? sw.mt_dt_threshold : sw.mt_t_threshold;
  }
  return g.energy * 100.0 / reference;
}

int code_at(const std::array<std::int8_t, kSeqCapacity>& seq, int i) { return i >= 0 && i < kSeqCapacity ? seq[i] : 5; }

int eseq_at(const Gene& g, std::int64_t i) {
  return i >= 0 && i < kEseqCapacity ? g.eseq[static_cast<std::size_t>(i)] : 5;
}

}  // namespace

std::string batch_tag_peptide(const Gene& g, int code, int& tag_end) {
  tag_end = g.tpe + 1;
  auto is_stop = [&](std::int64_t i) {
    int v = codon_value(code, eseq_at(g, i), eseq_at(g, i + 1), eseq_at(g, i + 2));
    return v >= 20 && v <= 22;
  };
  if (g.tpe + 4 < kEseqCapacity) {
    while (tag_end + 2 < kEseqCapacity && is_stop(tag_end)) tag_end += 3;
  }
  std::string peptide;
  for (int i = g.tps; i + 3 <= tag_end; i += 3) {
    int b1 = eseq_at(g, i), b2 = eseq_at(g, i + 1), b3 = eseq_at(g, i + 2);
    if (b1 > 3 || b2 > 3 || b3 > 3 || b1 < 0 || b2 < 0 || b3 < 0) {
      peptide.push_back('?');
    } else {
      peptide.push_back(amino_acid_letter(code, 3 - b3, 3 - b2, 3 - b1));
    }
  }
  return peptide;
}

void write_batch_record(const RecordInfo& info, std::vector<Gene>& genes, SearchSwitches& sw) {
  const int record = info.number;
  const std::vector<std::size_t> order = sort_gene_order(genes, info.length);
  Writer& out = *sw.output;
  if (sw.output_mode >= 2) {
    // FASTA-only output of the genes.
    const bool no_spaces = (sw.output_mode & 4) != 0;
    const bool upper = (sw.output_mode & 16) != 0;
    const bool numbered = (sw.output_mode & 8) != 0;
    int number = 0;
    for (std::size_t i : order) {
      const Gene& g = genes[i];
      ++number;
      std::string name = gene_name(g, true, sw);
      std::string loc = location_text(g, sw);
      if (numbered) {
        out.put(no_spaces ? fmt::format(">{}-{}{}{}\n", record, number, name, loc)
                          : fmt::format(">{}-{} {} {}\n", record, number, name, loc));
      } else {
        out.put(no_spaces ? fmt::format(">{}{}\n", name, loc) : fmt::format(">{} {}\n", name, loc));
      }
      const bool extended = g.nintron > 0;
      int count = std::max(g.nintron, 0) + g.nbase;
      std::string line;
      for (int k = 0; k < count; ++k) {
        int b = extended ? eseq_at(g, k) : code_at(g.seq, k);
        line.push_back(upper ? base_letter_upper(b) : base_letter(b));
        if (line.size() == 50) {
          out.put(line + "\n");
          line.clear();
        }
      }
      if (!line.empty()) out.put(line + "\n");
    }
  } else if (sw.library_mode < 2) {
    out.put(order.size() == 1 ? std::string("1 gene found\n") : fmt::format("{} genes found\n", order.size()));
    int number = 0;
    for (std::size_t i : order) {
      const Gene& g = genes[i];
      ++number;
      const double pct = percentage(g, sw);
      std::string line = fmt::format("{:<3} ", number);
      if (g.genetype == 0) {
        const std::string prefix = sw.search_mt ? "mtRNA" : "tRNA";
        const char mark = (sw.report_pseudogenes && (pct < sw.pseudogene_threshold || g.cloop != 7)) ? '*' : ' ';
        const int a = g.anticodon;
        const int b0 = code_at(g.seq, a), b1 = code_at(g.seq, a + 1), b2 = code_at(g.seq, a + 2),
                  b3 = code_at(g.seq, a + 3);
        std::string species;
        if (sw.batch_full_species && g.cloop == 6) {
          species = fmt::format("{}-?({})({}){}", prefix, "???", amino_acid(sw.genetic_code, b0, b1, b2), mark);
        } else if (sw.batch_full_species && g.cloop == 8) {
          species = fmt::format("{}-?({})({}){}", prefix, amino_acid(sw.genetic_code, b0, b1, b2),
                                amino_acid(sw.genetic_code, b1, b2, b3), mark);
        } else if (g.cloop == 6 || g.cloop == 8) {
          species = fmt::format("{}-???{}", prefix, mark);
        } else {
          species = fmt::format("{}-{}{}", prefix, amino_acid(sw.genetic_code, b0, b1, b2), mark);
        }
        const std::string loc = location_text(g, sw);
        if (species.size() < 11) {
          line += fmt::format("{:<10}{:>28}", species, loc);
        } else if (species.size() < 18) {
          line += fmt::format("{:<17}{:>21}", species, loc);
        } else {
          line += fmt::format("{:<25}{:>13}", species, loc);
        }
        if (sw.score_display) line += fmt::format("\t{:5.1f}", pct);
        int position = a + 1 + ((g.nintron > 0 && g.intron <= a) ? g.nintron : 0);
        line += fmt::format("\t{:<4}", position);
        if (g.cloop == 6) {
          line += fmt::format("\t({}{}) ", base_letter(b0), base_letter(b1));
        } else if (g.cloop == 8) {
          line += fmt::format("\t({}{}{}{}) ", base_letter(b0), base_letter(b1), base_letter(b2), base_letter(b3));
        } else {
          line += fmt::format("\t({}{}{})", base_letter(b0), base_letter(b1), base_letter(b2));
        }
        if (g.nintron > 0) line += fmt::format("i({},{})", g.intron + 1, g.nintron);
        out.put(line + "\n");
      } else if (g.genetype == 1) {
        std::string mark{g.asst > 0 ? 'p' : ' ', pct < 100.0 ? '*' : ' '};
        line += fmt::format("tmRNA{}{:>31}", mark, location_text(g, sw));
        if (sw.score_display) line += fmt::format("\t{:5.1f}\t", pct);
        int tag_end = 0;
        std::string peptide = batch_tag_peptide(g, sw.genetic_code, tag_end);
        line += fmt::format("\t{},{}\t", g.tps + 1, tag_end);
        line += peptide;
        out.put(line + "\n");
      }
    }
  }
  int trna = 0, tmrna = 0, pseudo = 0;
  for (const Gene& g : genes) {
    if (g.energy < 0) continue;
    if (g.genetype == 0) ++trna;
    if (g.genetype == 1) ++tmrna;
    if (g.energy < 100.0) ++pseudo;
  }
  if (sw.search_trna || sw.search_mt) sw.trna_total += trna;
  if (sw.search_tmrna) sw.tmrna_total += tmrna;
  sw.pseudogene_total += pseudo;
}

std::string location_text(const Gene& g, const SearchSwitches& sw) {
  std::int64_t start = g.start;
  if (sw.linear && start < 1) start -= 1;
  return (g.sense ? fmt::format("c[{},{}]", start, g.stop) : fmt::format("[{},{}]", start, g.stop));
}

void display_gene_set(const RecordInfo& record, std::vector<Gene>& genes, SearchSwitches& sw) {
  (void)record;
  (void)genes;
  (void)sw;
}

}  // namespace orvan::trnaseek
