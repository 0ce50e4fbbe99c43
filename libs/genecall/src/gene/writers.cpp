// Output formats of the gene finder: gene list (gbk, gca, sco, gff), protein and nucleotide
// FASTA, and the start file with every candidate start and its scores.
#include <fmt/format.h>

#include <algorithm>

#include "orvan/base/stream.hpp"
#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

// Renders genes and nodes as text, with each writer building its whole output in one string and
// passing it to the stream in a single write. Gene coordinates are 1-based on the forward strand,
// so the FASTA writers convert them back to 0-based offsets, and for reverse genes to offsets in
// the reverse sequence. Nodes are looked up through the indices stored in the genes, so the array
// must be in the order it had when the genes were made. write_start_file regroups that array for
// its listing and sorts it again before it returns.
std::string sequence_text(const SequenceText& s) {
  return fmt::format("seqnum={};seqlen={};seqhdr=\"{}\"", s.number, s.length, s.header);
}

// The description is used only for metagenomic runs; a single run reports "Ab initio" instead. The
// GC fraction is printed as a percentage, so 0.507 becomes 50.70.
std::string model_text(bool metagenomic, std::string_view description, const TrainingInfo& t,
                       std::string_view version) {
  return fmt::format("version=GeneCall.v{};run_type={};model=\"{}\";gc_cont={:.2f};transl_table={};uses_sd={}", version,
                     metagenomic ? "Metagenomic" : "Single", metagenomic ? description : "Ab initio", 100.0 * t.gc,
                     t.trans_table, t.uses_sd);
}

const char* strand_sign(const Node& n) { return n.strand == 1 ? "+" : "-"; }

// begin stays the smaller coordinate on both strands, so the 1 or -1 taken from the start node is
// what tells the reader the direction.
std::string head_line(const SequenceText& s, std::size_t g, const Gene& gene, const Node& start) {
  return fmt::format(">{}_{} # {} # {} # {} # {}\n", s.short_header, g, gene.begin, gene.end,
                     start.strand == 1 ? "1" : "-1", gene.gene_data);
}

// Appends letters to a FASTA body, a line feed after every `width` letters and after the last.
class Wrapped {
 public:
  // Keeps a reference to the caller's string, which must outlive this object. Create one per gene,
  // since the letter count that sets the line breaks starts at zero here.
  Wrapped(std::string& text, std::size_t width) : text_(text), width_(width) {}
  void put(char c) {
    text_ += c;
    if (++count_ % width_ == 0) text_ += '\n';
  }
  // Lets the translation recognise a gene's first codon, as long as it is asked before that
  // codon's letter is put.
  bool empty() const { return count_ == 0; }
  void end() {
    // Closes a partly filled line only. With width 60, 120 letters already end in a line feed and
    // get no second one, and an empty body adds nothing.
    if (count_ % width_ != 0) text_ += '\n';
  }

 private:
  std::string& text_;
  std::size_t width_;
  std::size_t count_ = 0;
};

// Writes each gene's head line, then its body through `body(gene, start node, text)`.
template <class Body>
void write_genes(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                 const SequenceText& s, Body body) {
  std::string text;
  for (std::size_t k = 0; k < genes.size(); ++k) {
    const Gene& g = genes[k];
    const Node& st = nodes[g.start_node];
    text += head_line(s, k + 1, g, st);
    body(g, st, text);
  }
  out.write(text);
}

}  // namespace

// Formats 0, 1 and 2 are gbk, gca and sco; the rest fall through to the gff row. The sequence and
// model header goes out even if there are no genes, except in format 1, which has none.
void print_genes(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                 const SequenceText& s, int format, bool metagenomic, std::string_view description,
                 const TrainingInfo& tinf, std::string_view version) {
  std::string text;
  const std::string seq_text = sequence_text(s);
  const std::string mod_text = model_text(metagenomic, description, tinf, version);
  // The version line belongs once at the top of a GFF file, so it is tied to sequence number 1 and
  // not repeated for later sequences.
  if (format == 3 && s.number == 1) text += "##gff-version  3\n";
  if (format == 3 || format == 2) {
    text += fmt::format("# Sequence Data: {}\n# Model Data: {}\n", seq_text, mod_text);
  } else if (format == 0) {
    text += fmt::format("DEFINITION  {};{}\nFEATURES             Location/Qualifiers\n", seq_text, mod_text);
  }
  const auto L = s.length;
  for (std::size_t k = 0; k < genes.size(); ++k) {
    const Gene& g = genes[k];
    const Node& st = nodes[g.start_node];
    const Node& sp = nodes[g.stop_node];
    const bool fwd = st.strand == 1;
    const std::size_t num = k + 1;
    switch (format) {
      case 0: {
        // The marks belong to the left and right ends of the location, so on the reverse strand
        // the stop node decides "<" and the start node decides ">".
        const bool left_edge = fwd ? st.edge == 1 : sp.edge == 1;
        const bool right_edge = fwd ? sp.edge == 1 : st.edge == 1;
        const std::string left = fmt::format("{}{}", left_edge ? "<" : "", g.begin);
        const std::string right = fmt::format("{}{}", right_edge ? ">" : "", g.end);
        if (fwd) {
          text += fmt::format("     CDS             {}..{}\n", left, right);
        } else {
          text += fmt::format("     CDS             complement({}..{})\n", left, right);
        }
        text += fmt::format("                     /note=\"{};{}\"\n", g.gene_data, g.score_data);
        break;
      }
      case 1:
        if (fwd) {
          text +=
              fmt::format("gene_genecall={}|1|f|y|y|3|0|{}|{}|{}|{}|-1|-1|1.0\n", num, g.begin, g.end, g.begin, g.end);
        } else {
          // Reverse genes are given in coordinates counted from the other end of the sequence:
          // with L = 1000, gene 101..400 becomes 601..900.
          text += fmt::format("gene_genecall={}|1|r|y|y|3|0|{}|{}|{}|{}|-1|-1|1.0\n", num, L + 1 - g.end,
                              L + 1 - g.begin, L + 1 - g.end, L + 1 - g.begin);
        }
        break;
      case 2:
        text += fmt::format(">{}_{}_{}_{}\n", num, g.begin, g.end, strand_sign(st));
        break;
      default:
        text += fmt::format("{}\tGeneCall_v{}\tCDS\t{}\t{}\t{:.1f}\t{}\t0\t{};{}\n", s.short_header, version, g.begin,
                            g.end, st.cscore + st.sscore, strand_sign(st), g.gene_data, g.score_data);
    }
  }
  // Ends the GenBank record, once per call, even when it holds no genes.
  if (format == 0) text += "//\n";
  out.write(text);
}

void write_translations(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                        Packed seq, const std::uint8_t* unk, Packed rseq, const TrainingInfo& tinf,
                        const SequenceText& s) {
  const std::int64_t L = s.length;
  write_genes(out, genes, nodes, s, [&](const Gene& g, const Node& st, std::string& text) {
    // A gene that runs in from a sequence edge does not begin with a start codon, so amino is told
    // of a start only for the first codon of genes with a real one. An 'X' counts as a letter, so
    // a codon after it is never treated as first.
    const bool first_is_start = st.edge == 0;
    Wrapped body(text, 60);
    if (st.strand == 1) {
      // Steps through whole codons, the stop included: gene 1..300 gives j = 0 to 297, which is
      // 100 letters. The bound keeps out a codon that would reach past g.end.
      for (std::int64_t j = g.begin - 1; j <= g.end - 3; j += 3) {
        const bool unknown = test_bit(unk, j) || test_bit(unk, j + 1) || test_bit(unk, j + 2);
        body.put(unknown ? 'X' : amino(seq, j, tinf, body.empty() && first_is_start));
      }
    } else {
      // j runs along the reverse sequence: with L = 1000, gene 101..400 gives j = 600 to 897.
      for (std::int64_t j = L - g.end; j <= L - g.begin - 2; j += 3) {
        const std::int64_t f = L - 1 - j;  // forward position of the codon's first base
        // The unknown-base bits are indexed by forward position, so the codon read upwards in rseq
        // is checked downwards from f.
        const bool unknown = test_bit(unk, f) || test_bit(unk, f - 1) || test_bit(unk, f - 2);
        body.put(unknown ? 'X' : amino(rseq, j, tinf, body.empty() && first_is_start));
      }
    }
    body.end();
  });
}

void write_nucleotide_seqs(base::OutputStream& out, const std::vector<Gene>& genes, const std::vector<Node>& nodes,
                           Packed seq, const std::uint8_t* unk, Packed rseq, const TrainingInfo& /*tinf*/,
                           const SequenceText& s) {
  // The order follows the packed base codes 0 to 3, not the alphabet.
  static constexpr char kLetters[] = "AGCT";
  const std::int64_t L = s.length;
  write_genes(out, genes, nodes, s, [&](const Gene& g, const Node& st, std::string& text) {
    Wrapped body(text, 70);
    if (st.strand == 1) {
      for (std::int64_t j = g.begin - 1; j <= g.end - 1; ++j) {
        // The inside test comes first so that neither the mask nor the base is read for a position
        // outside the sequence; such a position prints as N.
        body.put(!seq.inside(j) || test_bit(unk, j) ? 'N' : kLetters[seq.base(j)]);
      }
    } else {
      for (std::int64_t j = L - g.end; j <= L - g.begin; ++j) {
        const std::int64_t f = L - 1 - j;
        // The bounds are tested on j and on f, because the base comes from the reverse sequence
        // while the unknown-base bit sits at the forward position.
        body.put(!rseq.inside(j) || f < 0 || test_bit(unk, f) ? 'N' : kLetters[rseq.base(j)]);
      }
    }
    body.end();
  });
}

// Lists each start node with its scores, grouped by strand and stop. It takes the nodes as mutable
// because it sorts them in place.
void write_start_file(base::OutputStream& out, std::vector<Node>& nodes, const TrainingInfo& tinf,
                      const SequenceText& s, bool metagenomic, std::string_view description, std::string_view version) {
  static constexpr std::string_view kCodon[4] = {"ATG", "GTG", "TTG", "Edge"};
  std::string text = fmt::format("# Sequence Data: {}\n# Run Data: {}\n\n", sequence_text(s),
                                 model_text(metagenomic, description, tinf, version));
  text += "Beg\tEnd\tStd\tTotal\tCodPot\tStrtSc\tCodon\tRBSMot\tSpacer\tRBSScr\tUpsScr\tTypeScr\tGCCont\n";
  // Groups starts by stop, with strand 1 ahead of -1 where both share a stop number. The stable
  // sort keeps the incoming order within a group.
  std::stable_sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
    if (a.orf_bound != b.orf_bound) return a.orf_bound < b.orf_bound;
    return a.strand > b.strand;
  });
  const double sw = tinf.start_weight;
  bool first = true;
  int prev_bound = 0;
  int prev_strand = 0;
  for (const Node& n : nodes) {
    if (n.is_stop()) continue;
    // A blank line opens each group. `first` makes the opening row start one too, whatever its
    // bound and strand are.
    if (first || n.orf_bound != prev_bound || n.strand != prev_strand) text += '\n';
    first = false;
    prev_bound = n.orf_bound;
    prev_strand = n.strand;
    const std::string_view codon = kCodon[n.edge == 1 ? 3 : n.codon_type];
    if (n.strand == 1) {
      // Uses the same conversion as add_genes: a forward stop at 99 prints End 102, and a reverse
      // stop at 20 prints Beg 19.
      text += fmt::format("{}\t{}\t+\t{:.2f}\t{:.2f}\t{:.2f}\t{}\t", n.pos + 1, n.orf_bound + 3, n.cscore + n.sscore,
                          n.cscore, n.sscore, codon);
    } else {
      text += fmt::format("{}\t{}\t-\t{:.2f}\t{:.2f}\t{:.2f}\t{}\t", n.orf_bound - 1, n.pos + 1, n.cscore + n.sscore,
                          n.cscore, n.sscore, codon);
    }
    const double s0 = tinf.rbs_weights[n.rbs_bins[0]] * sw;
    const double s1 = tinf.rbs_weights[n.rbs_bins[1]] * sw;
    const auto bin_part = [&](int bin) {
      return fmt::format("{}\t{}\t{:.2f}\t", rbs_motif_text(bin), rbs_spacer_text(bin), n.rscore);
    };
    if (tinf.uses_sd == 1) {
      // Follows the same choice as record_gene_data, ties included. Change both together, or the
      // start file and the gene annotations will disagree about a motif.
      text += bin_part(s1 < s0 ? n.rbs_bins[0] : n.rbs_bins[1]);
    } else {
      const double m = n.motif.score * sw;
      if (tinf.no_motif_weight > -0.5 && s1 < s0 && s0 > m) {
        text += bin_part(n.rbs_bins[0]);
      } else if (tinf.no_motif_weight > -0.5 && s1 >= s0 && s1 > m) {
        text += bin_part(n.rbs_bins[1]);
      } else if (n.motif.length != 0) {
        text +=
            fmt::format("{}\t{}bp\t{:.2f}\t", mer_text(n.motif.length, n.motif.mer_index), n.motif.spacer, n.rscore);
      } else {
        text += fmt::format("None\tNone\t{:.2f}\t", n.rscore);
      }
    }
    text += fmt::format("{:.2f}\t{:.2f}\t{:.3f}\n", n.uscore, n.tscore, n.gc_cont);
  }
  text += '\n';
  // Genes and path links hold node indices, so the grouping by stop must not outlast this
  // function.
  std::sort(nodes.begin(), nodes.end(), compare_nodes);
  out.write(text);
}

}  // namespace orvan::genecall
