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

}  // namespace
}  // namespace orvan::trnaseek
