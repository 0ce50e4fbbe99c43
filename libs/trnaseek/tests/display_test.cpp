// The text views: gene dump, tag peptide lines, and the interactive report of a real genome piece.
#include <gtest/gtest.h>

#include "detect/gene.hpp"
#include "display/text.hpp"
#include "helpers.hpp"

namespace orvan::trnaseek {
namespace {

void put_bases(std::array<std::int8_t, kEseqCapacity>& a, int at, const std::string& bases) {
  for (std::size_t i = 0; i < bases.size(); ++i) {
    char c = bases[i];
    a[at + i] = static_cast<std::int8_t>(c == 'a' ? 0 : c == 'c' ? 1 : c == 'g' ? 2 : 3);
  }
}

TEST(Display, GeneDump) {
  Gene g;
  g.genetype = 0;
  g.cloop = 7;
  g.dstem = 4;
  g.tstem = 5;
  g.anticodon = 2;
  g.nbase = 6;
  g.varbp = 0x0C43;
  g.seq.fill(-1);
  g.eseq.fill(-1);
  const std::string bases = "ttcaag";
  for (int i = 0; i < 6; ++i)
    g.seq[i] = static_cast<std::int8_t>(bases[i] == 'a' ? 0 : bases[i] == 'c' ? 1 : bases[i] == 'g' ? 2 : 3);
  g.name = "seq1";
  std::string d = dump_gene(g, false, 1);
  EXPECT_EQ(d.substr(0, d.find('\n')), ">seq1 tRNA-Leu(caa) (6 bases)");
  EXPECT_NE(d.find("\nsequence =\nttcaag\n"), std::string::npos);
  EXPECT_EQ(d.find("extended sequence"), std::string::npos);
  EXPECT_NE(d.find("\nvarbp = 3,2,3\n"), std::string::npos);
  EXPECT_NE(d.find("\ngc = 0.3333333333333333\n\n"), std::string::npos);
  g.name = "x tRNA-Leu (88 bases)";
  d = dump_gene(g, false, 1);
  EXPECT_EQ(d.substr(0, d.find('\n')), ">x tRNA-Leu (88 bases)");
}

TEST(Display, TagPeptideLines) {
  Gene g;
  g.genetype = 1;
  g.tps = 3;
  // GCA AAC GAC GAA AAC TAC GCT TTA GCA GCT, then TAA TGA: ANDENYALAA with two stops after it.
  put_bases(g.eseq, 0, "tttgcaaacgacgaaaactacgctttagcagcttaatga");
  g.tpe = 3 + 30 - 1;
  std::string t = tag_peptide_lines(g, 1, true);
  EXPECT_NE(t.find("Tag peptide at [4,33]\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Tag sequence: gca-aac-gac-gaa-aac-tac-gct-tta-gca-gct\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Tag peptide:  Ala-Asn-Asp-Glu-Asn-Tyr-Ala-Leu-Ala-Ala\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Tag peptide:  ANDENYALAA\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Tag Polarity: NPPPPNNNNN\n"), std::string::npos) << t;
}

TEST(Display, ScoreBreakdowns) {
  // A T-arm of 5 pairs and a 7-base loop t t c g a a t after a G: the motif tests give 6 x 4,
  // the loop's end and the 3' strand's start 2 x 5 (g at R - 4, a at R - 3, t at R - 1, c at R
  // and R + 1), the five G-C pairs 15 and the first and fifth loop bases (t, a) 2.5.
  Gene g;
  g.genetype = 0;
  g.astem1 = 7;
  g.tstem = 5;
  g.tloop = 7;
  g.seq.fill(5);
  const std::string arm = "gggggttcgaatccccc";
  const int t5 = 7 + 1;  // astem1 + 1 with no other parts
  for (std::size_t i = 0; i < arm.size(); ++i) {
    char c = arm[i];
    g.seq[t5 + i] = static_cast<std::int8_t>(c == 'a' ? 0 : c == 'c' ? 1 : c == 'g' ? 2 : 3);
  }
  std::string t = trna_score_breakdown(g);
  EXPECT_NE(t.find("               T-arm score: 51.5\n"), std::string::npos) << t;
  EXPECT_NE(t.find("          V-loop stability: 0\n\n"), std::string::npos) << t;

  Gene m;
  m.genetype = 1;
  m.tps = 10;
  m.tpe = 30;  // a tag of 21 bases
  EXPECT_NE(tmrna_score_breakdown(m, 50).find("         Short tag penalty: -15\n"), std::string::npos);
  m.tpe = 34;
  EXPECT_NE(tmrna_score_breakdown(m, 50).find("         Short tag penalty: 0\n"), std::string::npos);
}

TEST(Display, InteractiveReportOfARealPiece) {
  auto records = test::read_fasta_gz(test::fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string piece;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos) {
      piece = seq.substr(26500, 1000);
    }
  }
  ASSERT_FALSE(piece.empty());
  auto path = test::write_file("interactive.fa", ">piece\n" + piece + "\n>empty\n" + std::string(300, 'A') + "\n");
  auto r = test::run_finder({"-l", "-e", path.string()});
  EXPECT_NE(r.output.find("\n1.\nLocation [290,652]\nScore = "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("tmRNA sequence in piece\n\n1   .   10"), std::string::npos);
  EXPECT_NE(r.output.find("Tag peptide:  ANDENYALAA\n"), std::string::npos);
  EXPECT_NE(r.output.find("\nNothing found in empty\n\n\n"), std::string::npos);
  EXPECT_NE(r.output.find("\n\n2 sequences searched\nTotal tRNA genes = 0\nTotal tmRNA genes = 1\n"
                          "Nothing found in 1 sequences (50.00% sensitivity)\n"),
            std::string::npos);
}

TEST(Display, AnnotationsAndIsoAcceptors) {
  auto records = test::read_fasta_gz(test::fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string tmrna_piece, trna_piece;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos) {
      tmrna_piece = seq.substr(26500, 1000);
    }
    if (name.rfind("NODE_18_length_86619", 0) == 0) trna_piece = seq.substr(0, 400);
  }
  ASSERT_FALSE(tmrna_piece.empty());
  ASSERT_FALSE(trna_piece.empty());
  // A GenBank record annotating the tmRNA where it is and a tRNA where nothing is found.
  std::string gb =
      "LOCUS       piece   1000 bp    DNA     linear\nDEFINITION  test piece.\nFEATURES\n"
      "     tmRNA           290..652\n                     /product=\"tmRNA\"\n"
      "     tRNA            complement(700..780)\n                     /product=\"tRNA-Ser\"\nORIGIN\n";
  for (std::size_t i = 0; i < tmrna_piece.size(); i += 60) gb += "        1 " + tmrna_piece.substr(i, 60) + "\n";
  gb += "//\n";
  auto r = test::run_finder({"-l", test::write_file("annotated.gb", gb).string()});
  EXPECT_NE(r.output.find("\n1.\nLocation [290,652]\nMatch with annotated tmRNA  (290,652)\n\n"), std::string::npos)
      << r.output;

  // The annotated tRNAs beside the found tRNA-Asp [15,91] (77 bases) and tRNA-Trp [145,220] (76):
  // a length less than 10 bases away from the found one is no remark, 10 away is.
  auto trna_record = [&](const std::string& features) {
    std::string t = "LOCUS       p18   400 bp    DNA     linear\nDEFINITION  test.\nFEATURES\n" + features + "ORIGIN\n";
    for (std::size_t i = 0; i < trna_piece.size(); i += 60) t += "        1 " + trna_piece.substr(i, 60) + "\n";
    return t + "//\n";
  };
  auto lengths = test::run_finder(
      {"-l", test::write_file("annotated_trnas.gb",
                              trna_record("     tRNA            15..91\n                     /product=\"tRNA-Asp\"\n"
                                          "     tRNA            145..229\n                     /product=\"tRNA-Trp\"\n") +
                                  trna_record("     tRNA            15..101\n                     /product=\"tRNA-Asp\"\n"
                                              "     tRNA            complement(145..220)\n"
                                              "                     /product=\"tRNA-Gly\"\n"))
                 .string()});
  for (const char* line : {"    Match with annotated tRNA-Asp  (15,91)\n\n", "    Match with annotated tRNA-Trp  (145,229)\n\n",
                           "    Match with annotated tRNA-Asp  (15,101) * sequence length mismatch\n\n",
                           "    Match with annotated tRNA-Gly c(145,220) * amino acceptor and sense mismatch\n\n"}) {
    EXPECT_NE(lengths.output.find(line), std::string::npos) << line << lengths.output;
  }
  auto all_three = test::run_finder(
      {"-l", test::write_file("annotated_all.gb", trna_record("     tRNA            complement(145..240)\n"
                                                              "                     /product=\"tRNA-Gly\"\n"))
                 .string()});
  EXPECT_NE(all_three.output.find(
                "    Match with annotated tRNA-Gly c(145,240) * amino acceptor, sense and sequence length mismatch\n"),
            std::string::npos)
      << all_three.output;

  // The sequence name says Asp: the tRNA-Asp gets no remark, the tRNA-Trp beside it does.
  auto named = test::write_file("named.fa", ">x tRNA-Asp y\n" + trna_piece + "\n");
  auto iso = test::run_finder({"-l", "-aa", named.string()});
  EXPECT_NE(iso.output.find("    tRNA-Asp(gtc)\n    77 bases, %GC = 63.6\n    Sequence [15,91]\n \n"),
            std::string::npos)
      << iso.output;
  EXPECT_NE(iso.output.find("    tRNA-Trp(cca)\n    76 bases, %GC = 59.2\n    Sequence [145,220]\n \n"
                            "    Iso-acceptor mismatch\n"),
            std::string::npos)
      << iso.output;
  EXPECT_EQ(iso.output.find("Iso-acceptor"), iso.output.rfind("Iso-acceptor")) << "only the tRNA-Trp is remarked";
}

}  // namespace
}  // namespace orvan::trnaseek
