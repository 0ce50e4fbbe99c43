/*
 * Turns the genes found in one record into text and sends it through the writer in the switches,
 * either as batch lines, FASTA records and dumps or as the longer interactive text with a summary.
 * Both paths walk the genes through the index list from sort_gene_order, so printed numbers are
 * ranks in that list and not places in the vector. The interactive path replaces each gene's
 * energy with its percentage score before the helpers read it; the batch path keeps the raw
 * energy. Both add to running totals in the switches, so passing a record through twice would
 * count its genes twice.
 */
#include "pipeline/report.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "detect/gene.hpp"
#include "display/names.hpp"
#include "display/structure.hpp"
#include "display/text.hpp"
#include "io/reader.hpp"
#include "pipeline/search.hpp"
#include "pipeline/switches.hpp"
#include "pipeline/writer.hpp"

namespace orvan::trnaseek {

namespace {

// Scales the raw energy so that 100 means equal to the reference: an energy of 60 against a
// reference of 80 gives 75.0. The energy must still be raw, because a second call on a gene that
// display_gene_set has already converted would scale it twice.
double percentage(const Gene& g, const SearchSwitches& sw) {
  // The clamp keeps the index within 0 to 5, so a genetype outside that range takes the reference
  // at the nearer end.
  double reference = sw.reference_scores[static_cast<std::size_t>(std::clamp(g.genetype, 0, 5))];
  // The mitochondrial reference depends on which stem is absent. The D stem is tested first, so a
  // gene with neither stem is measured against mt_threshold.
  if (g.genetype == 0 && sw.search_mt) {
    reference = g.dstem == 0 ? sw.mt_threshold : g.tstem == 0 ? sw.mt_dt_threshold : sw.mt_t_threshold;
  }
  return g.energy * 100.0 / reference;
}

// Outside the array the result is 5, which is none of the base codes 0 to 3, so a triplet that
// runs over either end can be looked up without a check by the caller.
int code_at(const std::array<std::int8_t, kSeqCapacity>& seq, int i) { return i >= 0 && i < kSeqCapacity ? seq[i] : 5; }

// The same substitute for eseq, which holds the gene with its intron in place, while seq holds it
// without.
int eseq_at(const Gene& g, std::int64_t i) {
  return i >= 0 && i < kEseqCapacity ? g.eseq[static_cast<std::size_t>(i)] : 5;
}

// The SVG image of a gene whose grid is filled only for the image (its labels see the
// normalised score, as the interactive drawing does).
std::string drawn_svg(const Gene& g, double pct, const SearchSwitches& sw) {
  // Works on a copy because the caller's gene must keep its raw energy for the dumps and counts
  // that follow in write_batch_record.
  Gene shown = g;
  shown.energy = pct;
  StructureText grid;
  build_structure_text(shown, grid, sw);
  return svg_image(shown, grid, sw);
}

// A gene's bases after its batch line: the primary sequence (-seq), or its FASTA record (-fasta,
// -fastac in upper case), without the headings and blank lines of the interactive report.
std::string batch_sequence_view(const Gene& g, const SearchSwitches& sw) {
  if (sw.sequence_display >= 3) return gene_fasta(g, sw, 0, 0, false, sw.sequence_display == 4);
  return gene_bases_block(g, false);
}

}  // namespace

// The end is both the 0-based index just past the frame and the 1-based number of its last base.
// With tpe 129, a stop codon at 130 to 132 and none at 133, tag_end goes from 130 to 133.
std::string batch_tag_peptide(const Gene& g, int code, int& tag_end) {
  tag_end = g.tpe + 1;
  // Codon values 20 to 22 are the ones treated as stops here, and the genetic code in use decides
  // which codons have them.
  auto is_stop = [&](std::int64_t i) {
    int v = codon_value(code, eseq_at(g, i), eseq_at(g, i + 1), eseq_at(g, i + 2));
    return v >= 20 && v <= 22;
  };
  // Near the end of the array the search for stops is left out, and tag_end stays at tpe + 1.
  if (g.tpe + 4 < kEseqCapacity) {
    while (tag_end + 2 < kEseqCapacity && is_stop(tag_end)) tag_end += 3;
  }
  std::string peptide;
  // Only whole codons are translated, and since tag_end already includes the stop codons, they get
  // a letter in the peptide too.
  for (int i = g.tps; i + 3 <= tag_end; i += 3) {
    int b1 = eseq_at(g, i), b2 = eseq_at(g, i + 1), b3 = eseq_at(g, i + 2);
    // A base outside 0 to 3 makes the codon unreadable, so it is written as one '?' and the
    // peptide keeps its length.
    if (b1 > 3 || b2 > 3 || b3 > 3 || b1 < 0 || b2 < 0 || b3 < 0) {
      peptide.push_back('?');
    } else {
      // The lookup takes an anticodon, so the codon is reversed and each base complemented as 3 -
      // b: codon 3,3,1 is looked up as 2,0,0.
      peptide.push_back(amino_acid_letter(code, 3 - b3, 3 - b2, 3 - b1));
    }
  }
  return peptide;
}

// The output mode is tested first: from 2 up only FASTA records are written and library_mode has
// no effect. Otherwise library_mode 0 gives the report lines, 1 the lines followed by dumps, and 2
// or more the dumps alone. The counts at the end are made in each case.
void write_batch_record(const RecordInfo& info, std::vector<Gene>& genes, SearchSwitches& sw) {
  const int record = info.number;
  const std::vector<std::size_t> order = sort_gene_order(genes, info.length);
  Writer& out = *sw.output;
  if (sw.output_mode >= 2) {
    // FASTA-only output of the genes.
    const bool no_spaces = (sw.output_mode & 4) != 0;
    const bool upper = (sw.output_mode & 16) != 0;
    // Without this bit both the record number and the gene number are passed as 0.
    const bool numbered = (sw.output_mode & 8) != 0;
    int number = 0;
    for (std::size_t i : order) {
      ++number;
      out.put(gene_fasta(genes[i], sw, numbered ? record : 0, numbered ? number : 0, no_spaces, upper));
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
        // A tRNA is starred for a low score or for an anticodon loop that is not 7 bases long, but
        // only when pseudogenes are to be reported.
        const char mark = (sw.report_pseudogenes && (pct < sw.pseudogene_threshold || g.cloop != 7)) ? '*' : ' ';
        const int a = g.anticodon;
        const int b0 = code_at(g.seq, a), b1 = code_at(g.seq, a + 1), b2 = code_at(g.seq, a + 2),
                  b3 = code_at(g.seq, a + 3);
        std::string species;
        if (sw.batch_full_species && g.cloop == 6) {
          species = fmt::format("{}-?({})({}){}", prefix, "???", amino_acid(sw.genetic_code, b0, b1, b2), mark);
        } else if (sw.batch_full_species && g.cloop == 8) {
          // In a loop of 8 the anticodon can be read from either of two places, so both readings
          // are shown: bases 0 to 2 and bases 1 to 3.
          species = fmt::format("{}-?({})({}){}", prefix, amino_acid(sw.genetic_code, b0, b1, b2),
                                amino_acid(sw.genetic_code, b1, b2, b3), mark);
        } else if (g.cloop == 6 || g.cloop == 8) {
          species = fmt::format("{}-???{}", prefix, mark);
        } else {
          species = fmt::format("{}-{}{}", prefix, amino_acid(sw.genetic_code, b0, b1, b2), mark);
        }
        const std::string loc = location_text(g, sw);
        // The widths in each branch add up to 38 (10 + 28, 17 + 21, 25 + 13), so a longer species
        // name takes room from the location and the columns after it stay aligned.
        if (species.size() < 11) {
          line += fmt::format("{:<10}{:>28}", species, loc);
        } else if (species.size() < 18) {
          line += fmt::format("{:<17}{:>21}", species, loc);
        } else {
          line += fmt::format("{:<25}{:>13}", species, loc);
        }
        if (sw.score_display) line += fmt::format("\t{:5.1f}", pct);
        // The anticodon index counts without the intron, so an intron at or before it is added
        // back. With a 34 the position is 35; with a 20-base intron inserted at 34 it is 55.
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
        if (sw.structure_display & 2) out.put(bracket_notation(g, sw));
        if (sw.structure_display & 4) out.put(drawn_svg(g, pct, sw));
        if (sw.sequence_display) out.put(batch_sequence_view(g, sw));
      } else if (g.genetype == 1) {
        // The two marks fill two places even when blank, so "tmRNA" (5), the marks (2) and the
        // location (31) make the same 38 columns as a tRNA line. The star here depends on the
        // score alone, not on report_pseudogenes.
        std::string mark{g.asst > 0 ? 'p' : ' ', pct < 100.0 ? '*' : ' '};
        line += fmt::format("tmRNA{}{:>31}", mark, location_text(g, sw));
        if (sw.score_display) line += fmt::format("\t{:5.1f}\t", pct);
        int tag_end = 0;
        std::string peptide = batch_tag_peptide(g, sw.genetic_code, tag_end);
        // Both numbers are 1-based and inclusive: tps is a 0-based index and needs the 1, while
        // tag_end already counts this way.
        line += fmt::format("\t{},{}\t", g.tps + 1, tag_end);
        line += peptide;
        out.put(line + "\n");
        if (sw.structure_display & 4) out.put(drawn_svg(g, pct, sw));
        if (sw.sequence_display) out.put(batch_sequence_view(g, sw));
      }
    }
    if (sw.library_mode == 1) {
      for (std::size_t i : order) out.put(dump_gene(genes[i], sw.search_mt != 0, sw.genetic_code));
    }
  } else {
    for (std::size_t i : order) out.put(dump_gene(genes[i], sw.search_mt != 0, sw.genetic_code));
  }
  int trna = 0, tmrna = 0, pseudo = 0;
  for (const Gene& g : genes) {
    // Entries with a negative energy are left out of the counts.
    if (g.energy < 0) continue;
    if (g.genetype == 0) ++trna;
    if (g.genetype == 1) ++tmrna;
    if (g.energy < 100.0) ++pseudo;
  }
  // A total grows only when its kind of search was switched on.
  if (sw.search_trna || sw.search_mt) sw.trna_total += trna;
  if (sw.search_tmrna) sw.tmrna_total += tmrna;
  sw.pseudogene_total += pseudo;
}

std::string location_text(const Gene& g, const SearchSwitches& sw) {
  std::int64_t start = g.start;
  // Makes the numbering pass from 1 straight to -1, with no position 0: a start of 0 is shown as
  // -1 and -2 as -3. On a circular sequence the start is shown as it is.
  if (sw.linear && start < 1) start -= 1;
  return (g.sense ? fmt::format("c[{},{}]", start, g.stop) : fmt::format("[{},{}]", start, g.stop));
}

namespace {

constexpr const char* kRuler = "1   .   10    .   20    .   30    .   40    .   50\n";

// Bases of segments of one array, 50 to a line, upper or lower case per segment.
class SequenceBlock {
 public:
  // The range is half open and cut to the array, so an empty or reversed range adds nothing.
  void add(const Gene& g, int from, int to, bool upper) {
    for (int i = std::max(from, 0); i < to && i < kEseqCapacity; ++i) {
      int b = g.eseq[static_cast<std::size_t>(i)];
      text_.push_back(upper ? base_letter_upper(b) : base_letter(b));
      if (++column_ == 50) {
        text_.push_back('\n');
        column_ = 0;
      }
    }
  }
  // Ends a partly filled line only; after exactly 50 bases the newline is already there. The
  // column is not reset, so this is meant to be the last call on a block.
  std::string finish() {
    if (column_ > 0) text_.push_back('\n');
    return text_;
  }

 private:
  std::string text_;
  int column_ = 0;
};

// Finds the index just past the tag and the stop codons that directly follow it. e is the end of
// the codon being tested, one codon ahead of the answer, hence the 3 taken off at the return.
int tag_end_of(const Gene& g, int code) {
  int e = g.tpe + 4;
  if (code <= 33) {
    // The bounds keep all three reads, e - 3 to e - 1, inside the array.
    while (e <= kEseqCapacity && e >= 3) {
      int v = codon_value(code, g.eseq[e - 3], g.eseq[e - 2], g.eseq[e - 1]);
      if (v < 20 || v > 22) break;
      e += 3;
    }
  }
  return e - 3;
}

// Shows 18 bases around the start of the tag. With tps 100 the heading says [94,111], which are
// the indices 93 to 110 read below.
std::string resume_line(const Gene& g) {
  std::string t = fmt::format("Resume consensus sequence at [{},{}]: ", g.tps - 6, g.tps + 11);
  for (int i = std::max(0, g.tps - 7), k = 0; k < 18 && i < kEseqCapacity; ++i, ++k)
    t.push_back(base_letter(g.eseq[i]));
  return t + "\n\n";
}

// Lower case marks the two tRNA domains and the tag, upper case the stretches between them. Each
// segment starts where the one before it ended, so the boundaries must be changed in pairs or
// bases would be lost or repeated.
std::string tmrna_sequence(const Gene& g, int code) {
  std::string t;
  const int tag_end = tag_end_of(g, code);
  SequenceBlock b;
  if (g.asst == 0) {
    t += g.name.empty() ? std::string("tmRNA sequence\n\n") : fmt::format("tmRNA sequence in {}\n\n", g.name);
    t += kRuler;
    b.add(g, 0, g.intron, false);
    b.add(g, g.intron, g.tps, true);
    b.add(g, g.tps, tag_end, false);
    b.add(g, tag_end, g.intron + g.nintron, true);
    b.add(g, g.intron + g.nintron, g.nintron + g.nbase, false);
    t += b.finish();
    t += fmt::format("\n5' tRNA domain at [1,{}]\n3' tRNA domain at [{},{}]\n", g.intron, g.intron + g.nintron + 1,
                     g.nbase + g.nintron);
  } else {
    // In the permuted form the 3' domain comes before the 5' domain, so the domains printed at the
    // end are in the reverse order of the sequence above them.
    t += g.name.empty() ? std::string("tmRNA Sequence\n\n") : fmt::format("tmRNA sequence in {}\n\n", g.name);
    t += "Permuted\n";
    t += kRuler;
    const int q = g.astem1 + g.asst + g.dloop + g.cstem;
    b.add(g, 0, 54, true);
    b.add(g, 54, g.intron, false);
    b.add(g, g.intron, g.asst, true);
    b.add(g, g.asst, q, false);
    b.add(g, q, g.tps, true);
    b.add(g, g.tps, tag_end, false);
    b.add(g, tag_end, g.tpe + 91, true);
    t += b.finish();
    t += fmt::format("\n5' tRNA domain at [{},{}]\n3' tRNA domain at [55,{}]\n", g.asst + 1, q, g.intron);
  }
  return t + resume_line(g);
}

std::string intron_report(const Gene& g, const SearchSwitches& sw) {
  std::string t = fmt::format("Intron from {}\n", gene_name(g, true, sw));
  t += kRuler;
  SequenceBlock b;
  // The intron is printed up to the first negative code in eseq, so the listing can be shorter
  // than the length reported under it.
  int end = g.intron;
  while (end < g.intron + g.nintron && end < kEseqCapacity && g.eseq[static_cast<std::size_t>(end)] >= 0) ++end;
  b.add(g, g.intron, end, false);
  t += b.finish();
  // The insertion point is given as the two neighbouring bases of the gene without its intron: an
  // intron index of 37 gives 37-38.
  t += fmt::format("\nIntron Length: {}\nIntron Insertion Position({}-{}): ", g.nintron, g.intron, g.intron + 1);
  // Up to five bases on each side of the intron are shown, fewer where the gene or the array ends.
  for (int i = std::max(0, g.intron - 5); i < g.intron; ++i) t.push_back(base_letter(g.eseq[i]));
  t += "-Intron-";
  for (int i = g.intron + g.nintron; i < g.intron + g.nintron + 5 && i < kEseqCapacity; ++i)
    t.push_back(base_letter(g.eseq[i]));
  return t + "\n\n";
}

// Anticodon and codon frequency tables over the tRNAs of one sequence.
std::string frequency_tables(const std::vector<Gene>& genes, const std::vector<std::size_t>& order, int code) {
  std::array<int, 64> count{};
  int ambiguous = 0;
  for (std::size_t i : order) {
    const Gene& g = genes[i];
    if (g.genetype != 0) continue;
    int a = g.anticodon;
    // Only a 7-base loop fixes the place of the anticodon; other tRNAs are counted as ambiguous
    // and stay out of the 64 cells.
    if (g.cloop != 7 || a + 2 >= kSeqCapacity) {
      ++ambiguous;
      continue;
    }
    int b0 = g.seq[a], b1 = g.seq[a + 1], b2 = g.seq[a + 2];
    if (b0 < 0 || b0 > 3 || b1 < 0 || b1 > 3 || b2 < 0 || b2 > 3) {
      ++ambiguous;
      continue;
    }
    // The anticodon is a base-4 number with the first base highest: 2,0,0 goes to cell 32.
    ++count[16 * b0 + 4 * b1 + b2];
  }
  auto cell = [code](std::string bases, std::string_view name, int n) {
    std::string t;
    for (char& c : bases) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    t += bases;
    // Code 0 gets a wider name column, 18 instead of 4. A zero count is left blank with the same
    // total width, so the four columns stay aligned.
    if (code == 0) {
      t += n ? fmt::format(" {:<18} {:<4}", name, n) : fmt::format(" {:<18}     ", name);
    } else {
      t += n ? fmt::format(" {:<4} {:<5}", name, n) : fmt::format(" {:<4}      ", name);
    }
    return t;
  };
  std::string t = "tRNA anticodon frequency\n";
  const int agtc[4] = {0, 2, 3, 1};
  // The block fixes the third anticodon base, the line the first and the column the second.
  for (int blk = 0; blk < 4; ++blk) {
    for (int line = 0; line < 4; ++line) {
      for (int c = 0; c < 4; ++c) {
        int b0 = agtc[line], b1 = agtc[c], b2 = agtc[blk];
        t += cell(std::string{base_letter(b0), base_letter(b1), base_letter(b2)}, amino_acid(code, b0, b1, b2),
                  count[16 * b0 + 4 * b1 + b2]);
      }
      t += "\n";
    }
    if (blk < 3) t += "\n";
  }
  if (ambiguous > 0) t += fmt::format("Ambiguous: {}\n", ambiguous);
  t += "\ntRNA codon frequency\n";
  // Each entry is 3 minus the entry of agtc at the same place. A cell of the codon table therefore
  // pairs with the anticodon in the same cell of the table above and shows the same count.
  const int tcag[4] = {3, 1, 0, 2};
  for (int blk = 0; blk < 4; ++blk) {
    for (int line = 0; line < 4; ++line) {
      for (int c = 0; c < 4; ++c) {
        int c1 = tcag[blk], c2 = tcag[c], c3 = tcag[line];
        // Reversing and complementing the codon gives the anticodon that reads it: codon 3,3,1
        // becomes 2,0,0, so it takes the count in cell 32.
        int a0 = 3 - c3, a1 = 3 - c2, a2 = 3 - c1;
        t += cell(std::string{base_letter(c1), base_letter(c2), base_letter(c3)}, amino_acid(code, a0, a1, a2),
                  count[16 * a0 + 4 * a1 + a2]);
      }
      t += "\n";
    }
    t += "\n";
  }
  if (ambiguous > 0) t += fmt::format("Ambiguous: {}\n", ambiguous);
  return t + "\n";
}

// An empty part matches any text, so callers that must not accept a missing name have to rule it
// out first.
bool contains_ignoring_case(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  // Adding on the left instead of subtracting on the right keeps the unsigned sizes from wrapping
  // round when the part is longer than the text.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < part.size() &&
           std::tolower(static_cast<unsigned char>(text[i + k])) == std::tolower(static_cast<unsigned char>(part[k])))
      ++k;
    if (k == part.size()) return true;
  }
  return false;
}

std::string labelled_location(const Gene& g, const SearchSwitches& sw) {
  return gene_name(g, true, sw) + " " + location_text(g, sw);
}

// self is a place in the order, not an index into genes, and the numbers printed are places plus
// one, so they agree with the labels display_gene_set gives. Strand plays no part, and sharing a
// single base is enough.
std::string report_overlaps(const std::vector<Gene>& genes, const std::vector<std::size_t>& order, std::size_t self,
                            const SearchSwitches& sw, std::int64_t length) {
  const Gene& me = genes[order[self]];
  // A gene whose stop is below its start runs over the origin; e1 is its end on an unrolled
  // sequence. With length 1000, start 950 and stop 30, e1 is 1030.
  const std::int64_t c = me.start, d = me.stop, e1 = d < c ? d + length : d;
  std::string t;
  bool any = false;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == self) continue;
    const Gene& o = genes[order[k]];
    const std::int64_t f = o.start, g = o.stop, w = g < f ? length : 0;
    bool skip = g + w < c || e1 < f - w;
    // The first test compares the genes in one turn of the circle only, so a pair it calls
    // separate is tested again. Gene 950 to 30 and gene 10 to 40 look apart at first (40 < 950),
    // but shifted by the length 1000, 40 is not below -50 and the overlap is found.
    if (skip) {
      if (d < c) {
        skip = (g + w < c - length || e1 < f - w) && (g >= f || d + length < f || g < c - length);
      } else {
        skip = g >= f || d < f || g < c;
      }
    }
    if (skip) continue;
    if (!any) t += "\n";
    any = true;
    t += fmt::format("Overlap with {}: {}\n", k + 1, labelled_location(o, sw));
  }
  if (any) t += "\n";
  return t;
}

// The comparison with the annotated genes of a GenBank record (strand and amino acid remarks).
std::string report_annotation_match(std::string_view marker, const RecordInfo& record, const Gene& g,
                                    const SearchSwitches& sw) {
  if (record.annotations.empty()) return "";
  const std::int64_t L = record.length;
  // Ends that pass the origin are moved up by the record length, so that start and end can be
  // compared as plain numbers.
  const std::int64_t F = g.start, G = g.stop < g.start ? g.stop + L : g.stop;
  const Annotation* best = nullptr;
  std::int64_t best_overlap = 0;
  for (const Annotation& a : record.annotations) {
    std::int64_t I = a.start, P = a.stop < a.start ? a.stop + L : a.stop;
    if (!(G >= I && P >= F)) continue;
    std::int64_t o = std::min(G, P) - std::max(F, I);
    // The overlap is one less than the number of shared bases, so a single shared base gives 0.
    // The test for no best yet lets such a match in; on a tie the earlier annotation stays.
    if (!best || o > best_overlap) {
      best = &a;
      best_overlap = o;
    }
  }
  if (!best) return fmt::format("{}Not annotated\n\n", marker);
  std::string t = fmt::format("{}Match with annotated {} {}({},{})", marker, best->name, best->complement ? "c" : " ",
                              best->start, best->stop);
  std::vector<std::string> remarks;
  // The first five characters are dropped, so "tRNA-Phe" is compared as "Phe". At least one
  // character must remain, since an empty name would match every amino acid.
  if (g.genetype == 0 && best->name.size() >= 6) {
    const std::string_view annotated = std::string_view(best->name).substr(5);
    const int a = g.anticodon;
    auto b = [&g](int i) {
      return i >= 0 && i < kSeqCapacity ? static_cast<int>(g.seq[static_cast<std::size_t>(i)]) : 5;
    };
    bool found = contains_ignoring_case(amino_acid(sw.genetic_code, b(a), b(a + 1), b(a + 2)), annotated);
    // Loops of 6 and 8 leave the anticodon uncertain by one base, so a second reading, one base to
    // the left or to the right, can also satisfy the annotation.
    if (g.cloop == 6)
      found = found || contains_ignoring_case(amino_acid(sw.genetic_code, b(a - 1), b(a), b(a + 1)), annotated);
    if (g.cloop == 8)
      found = found || contains_ignoring_case(amino_acid(sw.genetic_code, b(a + 1), b(a + 2), b(a + 3)), annotated);
    if (!found) remarks.push_back("amino acceptor");
  }
  // Compares strands: a nonzero sense is the complement strand, as location_text shows it with its
  // "c".
  if ((g.genetype == 0 || g.genetype == 1) && best->complement != g.sense) remarks.push_back("sense");
  if (g.genetype == 0 || g.genetype == 1) {
    const std::int64_t annotated = (best->stop < best->start ? best->stop + L : best->stop) - best->start + 1;
    const std::int64_t found = static_cast<std::int64_t>(g.nbase) + g.nintron;
    const std::int64_t m = g.genetype == 0 ? sw.trna_length_mismatch : sw.tmrna_length_mismatch;
    // Both limits are exclusive. With 76 bases found and a tolerance of 10, annotated lengths from
    // 67 to 85 pass, and a difference of exactly 10 is already a mismatch.
    if (!(found - m < annotated && annotated < found + m)) remarks.push_back("sequence length");
  }
  if (!remarks.empty()) {
    std::string text = remarks[0];
    // Joins the remarks as a sentence would, for example "amino acceptor, sense and sequence
    // length".
    for (std::size_t i = 1; i < remarks.size(); ++i) text += (i + 1 == remarks.size() ? " and " : ", ") + remarks[i];
    t += " * " + text + " mismatch";
  }
  return t + "\n\n";
}

// The iso-acceptor named in the sequence name against the found one.
std::string iso_acceptor_check(const RecordInfo& record, const Gene& g, SearchSwitches& sw) {
  const std::string& name = record.name;
  std::string annotated;
  // Takes the three characters after the first "tRNA-" in any case. If nothing follows the hyphen
  // the result stays empty and the search goes on.
  for (std::size_t i = 0; i + 5 <= name.size() && annotated.empty(); ++i) {
    if (contains_ignoring_case(name.substr(i, 4), "trna") && name[i + 4] == '-') annotated = name.substr(i + 5, 3);
  }
  if (annotated.empty()) {
    // The second form looked for is three characters between two bars, as in "|Phe|".
    for (std::size_t i = 0; i + 4 < name.size(); ++i) {
      if (name[i] == '|' && name[i + 4] == '|') {
        annotated = name.substr(i + 1, 3);
        break;
      }
    }
  }
  // A name that gives no acceptor is not a mismatch and does not count as one.
  if (annotated.empty()) return "";
  if (contains_ignoring_case(gene_name(g, true, sw), annotated)) return "";
  ++sw.acceptor_mismatch_total;
  return "    Iso-acceptor mismatch\n";
}

}  // namespace

// Changes the genes as well as the totals: on return each ordered gene's energy is a percentage.
// It must therefore be given genes with raw energies, and only once.
void display_gene_set(const RecordInfo& record, std::vector<Gene>& genes, SearchSwitches& sw) {
  Writer& out = *sw.output;
  const std::vector<std::size_t> order = sort_gene_order(genes, record.length);
  int number = 0;
  for (std::size_t i : order) {
    Gene& g = genes[i];
    // Has to come before the rest of the loop body, since the drawings, the pseudogene test and
    // the score lines below read the percentage from energy.
    g.energy = percentage(g, sw);
    if (sw.library_mode >= 2) {
      out.put(dump_gene(g, sw.search_mt != 0, sw.genetic_code));
      continue;
    }
    ++number;
    std::string t;
    const std::string label = fmt::format("{}.", number);
    if (g.genetype == 0) {
      StructureText grid;
      build_structure_text(g, grid, sw);
      grid.write(0, 32, label, kGridWidth);
      t += print_structure_text(grid);
      if (sw.match_acceptor && !record.name.empty()) t += iso_acceptor_check(record, g, sw);
      t += report_annotation_match("    ", record, g, sw);
      t += report_overlaps(genes, order, static_cast<std::size_t>(number - 1), sw, record.length);
      if (sw.structure_display & 2) t += bracket_notation(g, sw);
      if (sw.structure_display & 4) t += svg_image(g, grid, sw);
      if (sw.sequence_display == 1 || sw.sequence_display == 2) {
        t += fmt::format("\nPrimary sequence for {}\n", gene_name(g, true, sw));
        t += kRuler;
        t += gene_bases_block(g, false) + "\n\n";
      } else if (sw.sequence_display >= 3) {
        t += "\n" + gene_fasta(g, sw, 0, 0, false, sw.sequence_display == 4) + "\n\n";
      }
      if (g.nintron > 0) t += intron_report(g, sw);
      if (sw.score_display > 1) t += trna_score_breakdown(g);
    } else if (g.genetype == 1) {
      StructureText grid;
      // The grid is needed for the printed drawing (bit 1) and for the SVG image (bit 4), so
      // either bit fills it.
      if (sw.structure_display & 5) build_structure_text(g, grid, sw);
      if (sw.structure_display & 1) {
        grid.write(0, 32, label, kGridWidth);
        t += print_structure_text(grid);
        t += report_annotation_match("    ", record, g, sw);
      } else {
        t += "\n" + label + "\n";
        t += "Location " + location_text(g, sw) + "\n";
        if (sw.report_pseudogenes && g.energy < sw.pseudogene_threshold) t += "Possible Pseudogene\n";
        if (sw.score_display) t += fmt::format("Score = {}\n", g.energy);
        t += report_annotation_match("", record, g, sw);
      }
      t += report_overlaps(genes, order, static_cast<std::size_t>(number - 1), sw, record.length);
      if (g.nintron > 0) {
        t += tmrna_sequence(g, sw.genetic_code);
        t += tag_peptide_lines(g, sw.genetic_code, sw.score_display != 0) + "\n";
      }
      if (sw.structure_display & 4) t += svg_image(g, grid, sw);
      if (sw.score_display > 1) t += tmrna_score_breakdown(g, g.energy);
    }
    out.put(t);
    if (sw.library_mode == 1) out.put(dump_gene(g, sw.search_mt != 0, sw.genetic_code));
  }
  if (order.empty() && sw.library_mode < 2) {
    out.put(record.name.empty() ? std::string("\nNothing found\n\n\n")
                                : fmt::format("\nNothing found in {}\n\n\n", record.name));
  }

  int total = 0, trna = 0, tmrna = 0, pseudo = 0, introns = 0, tv = 0, dloop = 0;
  // The limits start at the wrong ends of the range 0 to 1, so the first tRNA sets both.
  double gc_low = 1, gc_high = 0;
  for (std::size_t i : order) {
    const Gene& g = genes[i];
    ++total;
    // By this point energy is a percentage, so it can be set against the threshold. A tRNA with a
    // loop other than 7 counts as well, whatever its score.
    if (g.energy < sw.pseudogene_threshold || (g.genetype == 0 && g.cloop != 7)) ++pseudo;
    if (g.genetype == 1) ++tmrna;
    if (g.genetype != 0) continue;
    ++trna;
    if (sw.search_mt && g.tstem == 0) ++tv;
    if (sw.search_mt && g.dstem == 0) ++dloop;
    if (sw.max_intron > 0 && sw.search_trna && g.nintron > 0) ++introns;
    double gc = gene_gc(g);
    gc_low = std::min(gc_low, gc);
    gc_high = std::max(gc_high, gc);
  }
  std::string t = "\n\n";
  if (sw.repeat_sequence_name && trna + tmrna > 0) t += record.name + "\n\n";
  // A custom name is cut to its first 10 characters, and an empty one falls back to the usual
  // label.
  const std::string trna_label = sw.gene_type_names[0].empty() ? "tRNA" : sw.gene_type_names[0].substr(0, 10);
  const std::string tmrna_label = sw.gene_type_names[1].empty() ? "tmRNA" : sw.gene_type_names[1].substr(0, 10);
  if (sw.search_trna || sw.search_mt) {
    sw.trna_total += trna;
    // The tables are printed only from four tRNAs up.
    if (trna > 3) t += frequency_tables(genes, order, sw.genetic_code);
    // A count is printed only when it adds something: for two or more tRNAs, or when tmRNAs were
    // found beside them.
    if (trna > 1 || (sw.search_tmrna && tmrna > 0)) {
      if (sw.max_intron > 0 && sw.search_trna) {
        if (sw.min_intron <= 0) t += fmt::format("Number of tRNA genes with no introns = {}\n", trna - introns);
        t += fmt::format("Number of tRNA genes with C-loop introns = {}\n", introns);
      } else {
        t += fmt::format("Number of {} genes = {}\n", trna_label, trna);
      }
      if (sw.search_mt) {
        if (sw.tv_loop) t += fmt::format("Number of TV replacement loop tRNA genes = {}\n", tv);
        t += fmt::format("Number of D replacement loop tRNA genes = {}\n", dloop);
      }
      if (trna > 1) t += fmt::format("tRNA GC range = {:.1f}% to {:.1f}%\n", 100 * gc_low, 100 * gc_high);
    }
  }
  if (sw.search_tmrna) {
    sw.tmrna_total += tmrna;
    if (tmrna > 1 || ((sw.search_trna || sw.search_mt) && trna > 0))
      t += fmt::format("Number of {} genes = {}\n", tmrna_label, tmrna);
  }
  // The total grows even when pseudogenes are not reported; the switch governs only the printed
  // line.
  sw.pseudogene_total += pseudo;
  if (pseudo > 0 && sw.report_pseudogenes && total > 1)
    t += fmt::format("Number of possible pseudogenes = {}\n", pseudo);
  t += "\n\n";
  out.put(t);
}

}  // namespace orvan::trnaseek
