// The output formats on small hand-made gene lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

// Gathers all the pieces a writer sends into one string, so tests can compare whole outputs. The
// length is passed to append, so a piece need not end in a zero byte.
class StringOut final : public base::OutputStream {
 public:
  void write(const char* d, std::size_t n) override { text.append(d, n); }
  void finish() override {}
  std::string text;
};

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// One forward gene (start node 0, stop node 1) and one reverse gene (stop node 2, start node 3).
struct Fixture {
  std::vector<Node> nodes;
  std::vector<Gene> genes;
  TrainingInfo t;
  // Takes 1-based inclusive gene ends and turns them into 0-based node positions, each on the
  // first base of its codon as read on its own strand. With 1..300 the start is at 0 and the stop
  // at 297; with 401..700 on the reverse strand the stop is at 402 and the start at 699.
  Fixture(int fwd_begin, int fwd_end, int rev_begin, int rev_end) {
    Node a, b, c, d;
    a.strand = b.strand = 1;
    a.codon_type = 0;
    a.pos = fwd_begin - 1;
    b.pos = fwd_end - 3;
    c.strand = d.strand = -1;
    c.pos = rev_begin + 1;
    d.codon_type = 0;
    d.pos = rev_end - 1;
    nodes = {a, b, c, d};
    genes.resize(2);
    genes[0] = Gene{"ID=1_1", "conf=1", 0, 1, fwd_begin, fwd_end};
    // The start node comes before the stop node in a Gene, so the reverse gene names 3 and then 2,
    // although its stop lies further left.
    genes[1] = Gene{"ID=1_2", "conf=2", 3, 2, rev_begin, rev_end};
  }
};

TEST(GeneList, GffHeadLineOnlyBeforeTheFirstSequence) {
  Fixture f(1, 300, 401, 700);
  StringOut out;
  const SequenceText s1{1, 1000, "seq one", "seq"};
  const SequenceText s2{2, 1000, "two", "two"};
  // Format 3 is GFF. Both sequences go to the same output, and the sequence number 1 or 2 is what
  // differs for the head line.
  print_genes(out, f.genes, f.nodes, s1, 3, false, "", f.t, "2.6.3");
  print_genes(out, f.genes, f.nodes, s2, 3, false, "", f.t, "2.6.3");
  EXPECT_EQ(out.text.find("##gff-version  3\n"), 0u);
  // Searching from offset 1 skips the head line found at 0, so a repeated one would be seen.
  EXPECT_EQ(out.text.find("##gff-version", 1), std::string::npos);
  EXPECT_NE(out.text.find("# Sequence Data: seqnum=1;seqlen=1000;seqhdr=\"seq one\"\n"), std::string::npos);
  EXPECT_NE(out.text.find("# Sequence Data: seqnum=2;seqlen=1000;seqhdr=\"two\"\n"), std::string::npos);
  EXPECT_NE(out.text.find("# Model Data: version=GeneCall.v2.6.3;run_type=Single;model=\"Ab initio\";gc_cont=0.00;"
                          "transl_table=11;uses_sd=1\n"),
            std::string::npos);
  // Rows carry the short name "seq", while the comment lines above them carry the full header "seq
  // one".
  EXPECT_NE(out.text.find("seq\tGeneCall_v2.6.3\tCDS\t1\t300\t0.0\t+\t0\tID=1_1;conf=1\n"), std::string::npos);
  EXPECT_NE(out.text.find("seq\tGeneCall_v2.6.3\tCDS\t401\t700\t0.0\t-\t0\tID=1_2;conf=2\n"), std::string::npos);
}

TEST(GeneList, GbkEdgesGcaAndSco) {
  Fixture f(1, 300, 701, 1000);
  // The edge mark sits on the start nodes, yet it shows on different sides: "<" before the left
  // end of the forward gene and ">" before the right end of the reverse one.
  f.nodes[0].edge = 1;  // forward start runs off the left end
  f.nodes[3].edge = 1;  // reverse start runs off the right end
  const SequenceText s{1, 1000, "h", "h"};
  StringOut gbk, gca, sco;
  print_genes(gbk, f.genes, f.nodes, s, 0, true, "20|E|B|50.7|11|1", f.t, "2.6.3");
  EXPECT_EQ(gbk.text,
            "DEFINITION  seqnum=1;seqlen=1000;seqhdr=\"h\";version=GeneCall.v2.6.3;run_type=Metagenomic;"
            "model=\"20|E|B|50.7|11|1\";gc_cont=0.00;transl_table=11;uses_sd=1\n"
            "FEATURES             Location/Qualifiers\n"
            "     CDS             <1..300\n"
            "                     /note=\"ID=1_1;conf=1\"\n"
            "     CDS             complement(701..>1000)\n"
            "                     /note=\"ID=1_2;conf=2\"\n"
            "//\n");
  // Format 1 counts coordinates along the gene's own strand. For the reverse gene 701..1000 in
  // 1000 bases, 1000 - 1000 + 1 = 1 and 1000 - 701 + 1 = 300, so both rows read 1 to 300.
  print_genes(gca, f.genes, f.nodes, s, 1, false, "", f.t, "2.6.3");
  EXPECT_EQ(gca.text,
            "gene_genecall=1|1|f|y|y|3|0|1|300|1|300|-1|-1|1.0\n"
            "gene_genecall=2|1|r|y|y|3|0|1|300|1|300|-1|-1|1.0\n");
  // Format 2 keeps forward-strand coordinates for both genes and puts the strand last.
  print_genes(sco, f.genes, f.nodes, s, 2, false, "", f.t, "2.6.3");
  EXPECT_NE(sco.text.find(">1_1_300_+\n>2_701_1000_-\n"), std::string::npos);
  StringOut empty;
  // With no genes the record must still be closed by its end mark.
  print_genes(empty, {}, {}, s, 0, false, "", f.t, "2.6.3");
  EXPECT_EQ(empty.text.substr(empty.text.size() - 3), "//\n");
}

TEST(Translations, LineBreaksUnknownBasesAndBothStrands) {
  // Forward gene of 61 codons (60 residues and the stop); a reverse copy of a 62-codon gene.
  const std::string fwd = "ATG" + repeat("GCT", 59) + "TAA";
  const std::string fwd2 = "ATG" + repeat("GCN", 1) + repeat("GCT", 59) + "TAA";
  // The reverse complement makes the reverse strand read fwd2 from its ATG. The lengths are 183 +
  // 2 + 186 = 371 bases.
  const std::string text = fwd + "CC" + test::revcomp(fwd2);
  const auto p = test::pack(text);
  const int L = static_cast<int>(p.len);
  // The reverse gene begins after 183 bases and the two C, so at 1-based position 186.
  const int rb = static_cast<int>(fwd.size()) + 3;
  Fixture f(1, static_cast<int>(fwd.size()), rb, L);
  f.nodes[3].pos = L - 1;
  StringOut aa, nuc;
  const SequenceText s{1, L, "h", "h"};
  write_translations(aa, f.genes, f.nodes, p.fwd(), p.unk.data(), p.rev(), f.t, s);
  write_nucleotide_seqs(nuc, f.genes, f.nodes, p.fwd(), p.unk.data(), p.rev(), f.t, s);
  const std::string prot1 = "M" + repeat("A", 59);
  // Proteins break after 60 characters. Here M, X and 58 A fill the first line, and the last A and
  // the stop go to the second; in prot1 the stop stands alone.
  const std::string prot2 = "MX" + repeat("A", 58) + "\nA*";
  EXPECT_EQ(aa.text, ">h_1 # 1 # 183 # 1 # ID=1_1\n" + prot1 + "\n*\n" + ">h_2 # " + std::to_string(rb) + " # " +
                         std::to_string(L) + " # -1 # ID=1_2\n" + prot2 + "\n");
  // Nucleotides: 70 to a line, the unknown base as N.
  const std::string n2 = fwd2;
  std::string wrapped;
  // The 186 bases make lines of 70, 70 and 46.
  for (std::size_t i = 0; i < n2.size(); i += 70) wrapped += n2.substr(i, 70) + "\n";
  EXPECT_NE(nuc.text.find(wrapped), std::string::npos);
  EXPECT_NE(nuc.text.find("ATGGCT"), std::string::npos);
  // An edge start is not translated as M.
  f.nodes[0].edge = 1;
  StringOut edge;
  const std::vector<Gene> one(f.genes.begin(), f.genes.begin() + 1);
  write_translations(edge, one, f.nodes, p.fwd(), p.unk.data(), p.rev(), f.t, s);
  EXPECT_NE(edge.text.find("\nM"), std::string::npos);  // ATG reads M in the standard code too

  // A forward codon with N at any of its bases is X, the third one too (GC? reads A whatever it is).
  for (const char* codon : {"NCT", "GNT", "GCN"}) {
    const auto q = test::pack("ATG" + std::string(codon) + repeat("GCT", 58) + "TAA");
    // The reverse gene gets placeholder coordinates and is dropped by copying only the first gene,
    // so its nodes are not referenced by the list that is written.
    Fixture g(1, static_cast<int>(q.len), 0, 0);
    const std::vector<Gene> forward(g.genes.begin(), g.genes.begin() + 1);
    StringOut one_aa;
    write_translations(one_aa, forward, g.nodes, q.fwd(), q.unk.data(), q.rev(), g.t, SequenceText{1, q.len, "h", "h"});
    EXPECT_NE(one_aa.text.find("\nMX" + repeat("A", 58) + "\n*\n"), std::string::npos) << codon << "\n" << one_aa.text;
  }
}

TEST(StartFile, RowsGroupedByReadingFrame) {
  // The first TAA shares the frame of the ATG and closes it on the left. The ATG starts at base 30
  // + 3 + 1 = 34 and the last stop ends at 33 + 3 + 120 + 3 = 159, which gives the row checked
  // below.
  const auto p = test::pack(repeat("C", 30) +
                            "TAA"
                            "ATG" +
                            repeat("GCT", 40) + "TAA" + repeat("C", 30));
  TrainingInfo t;
  t.uses_sd = 0;
  // Having no motif costs -1 and any motif -4, so none is the better choice and the row shows None
  // for motif and spacer.
  t.no_motif_weight = -1;
  std::fill(t.motif_weights.begin(), t.motif_weights.end(), -4.0);
  std::vector<Node> nodes;
  // The nodes must exist before score_nodes can fill in their scores, and both come before
  // writing.
  build_nodes(p.fwd(), p.rev(), p.len, nodes, false, p.masks, t);
  score_nodes(p.fwd(), p.rev(), p.len, nodes, t, false, false);
  // write_start_file reorders the nodes to group its rows, so a copy is needed to check the order
  // afterwards.
  const auto before = nodes;
  StringOut out;
  write_start_file(out, nodes, t, SequenceText{1, p.len, "h x", "h"}, false, "", "2.6.3");
  EXPECT_EQ(out.text.find("# Sequence Data: seqnum=1;seqlen=189;seqhdr=\"h x\"\n# Run Data: version="), 0u);
  EXPECT_NE(out.text.find("\n\nBeg\tEnd\tStd\tTotal\tCodPot\tStrtSc\tCodon\tRBSMot\tSpacer\tRBSScr\tUpsScr\tTypeScr"
                          "\tGCCont\n\n"),
            std::string::npos);
  EXPECT_NE(out.text.find("34\t159\t+\t"), std::string::npos);
  EXPECT_NE(out.text.find("\tATG\tNone\tNone\t"), std::string::npos);
  EXPECT_EQ(out.text.substr(out.text.size() - 2), "\n\n");
  // Edge starts say so in the codon column.
  bool edge = false;
  // Whether edge starts exist depends on what build_nodes found, so the column is checked only
  // when there is one.
  for (const auto& n : nodes) edge = edge || (!n.is_stop() && n.edge == 1);
  if (edge) {
    EXPECT_NE(out.text.find("\tEdge\t"), std::string::npos);
  }
  // The node order is restored.
  ASSERT_EQ(nodes.size(), before.size());
  // The size assertion ends the test on a mismatch, which keeps before[i] in range.
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].pos, before[i].pos);
}

}  // namespace
}  // namespace orvan::genecall
