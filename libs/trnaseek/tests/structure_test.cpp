// The drawn views: cloverleaf drawings, bracket notation and SVG images of real tRNAs, read
// back against their own bases, and the layout rules on hand-made genes.
#include "display/structure.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>

#include "detect/gene.hpp"
#include "helpers.hpp"
#include "pipeline/switches.hpp"
#include "structure_check.hpp"

namespace orvan::trnaseek {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Pieces of the Debian Klebsiella assembly: tRNA-Asp and tRNA-Trp, tRNA-Thr and a tRNA-Tyr with a long
// variable arm, and a tRNA-Arg on the reverse strand.
std::string real_pieces() {
  auto records = test::read_fasta_gz(test::fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string out;
  for (auto& [name, seq] : records) {
    if (name.rfind("NODE_18_length_86619", 0) == 0) out += ">asp_trp\n" + seq.substr(0, 400) + "\n";
    if (name.rfind("NODE_33_length_39975", 0) == 0) out += ">tyr\n" + seq.substr(3900, 300) + "\n";
    if (name.rfind("NODE_17_length_99619", 0) == 0) out += ">arg\n" + seq.substr(12000, 300) + "\n";
  }
  return out;
}

TEST(Structure, RealTrnasAreDrawnWithTheirOwnPairs) {
  const std::string pieces = real_pieces();
  ASSERT_EQ(std::count(pieces.begin(), pieces.end(), '>'), 3);
  auto path = test::write_file("drawn.fa", pieces);
  auto r = test::run_finder({"-l", "-br", "-svg", path.string()});
  auto records = test::parse_fasta(pieces);

  static const std::regex bracket(
      R"(\nSecondary structure \(bracket notation\) for (tRNA-(\w+)\((\w+)\))\n([acgt]+)\n([().sdcAvt]+)\n\n)");
  int genes = 0, hairpins = 0, reverse = 0;
  std::size_t from = 0;
  // The bracket lines come after each drawing, so entries are found by walking back from them.
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), bracket); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    ++genes;
    const std::string name = m[1], anticodon = m[3], bases = m[4], brackets = m[5];
    SCOPED_TRACE(name);
    // The bases are the sequence's own, on one strand or the other.
    bool found = false;
    for (auto& [record, seq] : records) {
      if (lower(seq).find(bases) != std::string::npos) found = true;
      if (lower(test::reverse_complement(seq)).find(bases) != std::string::npos) {
        found = true;
        ++reverse;
      }
    }
    EXPECT_TRUE(found) << bases;
    std::string shown;
    const int pairs = test::check_bracket(bases, brackets, shown);
    EXPECT_EQ(shown, anticodon);
    EXPECT_GE(pairs, 15);
    if (brackets.find("(v") != std::string::npos) ++hairpins;

    // The drawing of the same entry: its bonds, its base count and its pairs.
    const std::size_t at = static_cast<std::size_t>(m.position(0));
    // The entry starts with the drawing: a blank top row, then the entry number.
    std::size_t start = at;
    int number = 0;
    while ((start = r.output.rfind("\n \n", start - 1)) != std::string::npos && start > from) {
      std::size_t k = start + 3;
      while (k < r.output.size() && std::isdigit(static_cast<unsigned char>(r.output[k]))) ++k;
      if (k > start + 3 && r.output.compare(k, 2, ".\n") == 0) {
        number = std::stoi(r.output.substr(start + 3, k - start - 3));
        break;
      }
    }
    ASSERT_GT(number, 0);
    const std::string entry = r.output.substr(start + 1, at - start);
    const test::Drawing d = test::find_drawing(entry, number);
    ASSERT_EQ(d.rows.size(), 34u);
    EXPECT_NE(d.rows[30].find(name), std::string::npos);
    const std::smatch count = [&] {
      std::smatch c;
      std::regex_search(d.rows[31], c, std::regex(R"((\d+) bases, %GC = )"));
      return c;
    }();
    ASSERT_FALSE(count.empty());
    const test::DrawingCounts n = test::check_drawing_bonds(d);
    EXPECT_EQ(n.bases, std::stoi(count[1]));
    EXPECT_EQ(n.paired, pairs) << "every pair of the bracket notation has its bond in the drawing";

    // The SVG image that follows: XML, one text element per base, one line per bar.
    const std::size_t svg_at = r.output.find("<svg", at);
    const std::size_t svg_end = r.output.find("</svg>\n", svg_at);
    ASSERT_NE(svg_end, std::string::npos);
    const test::SvgCounts svg = test::read_svg(r.output.substr(svg_at, svg_end + 7 - svg_at));
    EXPECT_EQ(svg.bases, n.bases);
    EXPECT_EQ(svg.lines, n.bars);
    EXPECT_EQ(svg.title, name);
    from = svg_end;
  }
  EXPECT_EQ(genes, 5) << r.output;
  EXPECT_EQ(hairpins, 1) << "the long variable arm of tRNA-Tyr is a hairpin";
  EXPECT_EQ(reverse, 1) << "tRNA-Arg lies on the reverse strand";
}

TEST(Structure, BatchLinesCarryBracketsAndImages) {
  auto path = test::write_file("drawn_batch.fa", real_pieces());
  auto r = test::run_finder({"-l", "-w", "-br", "-svg", path.string()});
  static const std::regex gene(R"(\n\d+ +tRNA-\w+ +c?\[\d+,\d+\]\t\d+ *\t\((\w+)\)\n([acgt]+)\n([().sdcAvt]+)\n<svg)");
  int genes = 0;
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), gene); it != std::sregex_iterator(); ++it) {
    ++genes;
    std::string shown;
    EXPECT_GE(test::check_bracket((*it)[2], (*it)[3], shown), 15);
    EXPECT_EQ(shown, (*it)[1].str());
    const std::size_t at = static_cast<std::size_t>(it->position(0) + it->length(0)) - 4;
    const test::SvgCounts svg = test::read_svg(r.output.substr(at, r.output.find("</svg>\n", at) + 7 - at));
    EXPECT_GT(svg.bases, 60);
  }
  EXPECT_EQ(genes, 5) << r.output;
  EXPECT_EQ(r.output.find("Scalable vector graphics"), std::string::npos) << "batch images carry no heading";
}

// The bases after a batch line: the primary sequence with -seq, the gene's FASTA record with
// -fasta (upper case with -fastac), with no heading or blank line around them.
TEST(Structure, BatchLinesCarryTheSequenceView) {
  auto path = test::write_file("batch_sequences.fa", real_pieces());
  const std::string asp = "ggagcggtagttcagtcggttagaatacctgcctgtcacgcagggggtcg\ncgggttcgagtcccgtccgttccgcca\n";
  const std::string line = "1   tRNA-Asp                       [15,91]\t35  \t(gtc)\n";
  struct Case {
    const char* word;
    std::string after_line;
  };
  for (const Case& c : std::vector<Case>{{"-seq", asp},
                                         {"-fasta", ">tRNA-Asp(gtc) [15,91]\n" + asp},
                                         {"-fastac", ">tRNA-Asp(gtc) [15,91]\n" + upper(asp)}}) {
    auto r = test::run_finder({"-l", "-w", c.word, path.string()});
    EXPECT_NE(r.output.find(line + c.after_line + "2   tRNA-Trp"), std::string::npos) << c.word << "\n" << r.output;
  }
}

TEST(Structure, TmrnaDomainIsDrawnFromItsEnds) {
  auto records = test::read_fasta_gz(test::fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string piece;
  for (auto& [name, seq] : records) {
    if (seq.size() > 40000 && seq.substr(26700, 500).find("GCAAACGACGAAAACTACGCTTTAGCAGCTTAA") != std::string::npos)
      piece = seq.substr(26500, 1000);
  }
  ASSERT_FALSE(piece.empty());
  auto path = test::write_file("tmrna_domain.fa", ">piece\n" + piece + "\n");
  auto r = test::run_finder({"-l", "-a", "-svg", path.string()});
  const test::Drawing d = test::find_drawing(r.output, 1);
  ASSERT_EQ(d.rows.size(), 34u) << r.output;
  EXPECT_EQ(d.rows[30], "    tmRNA (tRNA domain)");
  EXPECT_EQ(d.rows[32], "    Sequence [290,652]");
  const test::DrawingCounts n = test::check_drawing_bonds(d);
  EXPECT_GE(n.paired, 18) << "acceptor, arm and T-arm pairs";
  // The acceptor stem is the gene's first seven bases down column 13 and its last bases, tail
  // included, up column 15 and out to the right.
  const std::string gene = lower(piece.substr(289, 652 - 289));
  std::string five, three;
  for (int y = 27; y > 20; --y) five.push_back(d.at(13, y));
  for (int y = 21; y <= 28; ++y) three.push_back(d.at(15, y));
  three.push_back(d.at(16, 29));
  three.push_back(d.at(17, 30));
  three.push_back(d.at(18, 30));
  EXPECT_EQ(five, gene.substr(0, 7));
  EXPECT_EQ(three, gene.substr(gene.size() - 11));
  EXPECT_NE(r.output.find("tmRNA sequence in piece\n"), std::string::npos);
  const std::size_t svg = r.output.find("<svg");
  ASSERT_NE(svg, std::string::npos);
  EXPECT_GT(svg, r.output.find("Tag peptide:  ANDENYALAA")) << "the image follows the tag report";
  EXPECT_EQ(test::read_svg(r.output.substr(svg, r.output.find("</svg>\n") + 7 - svg)).title, "tmRNA");
}

// A tRNA made by hand: 5' stem strands of a, 3' strands of t, loops of c.
Gene hand_trna(int cloop, int var) {
  Gene g;
  g.genetype = 0;
  g.astem1 = g.astem2 = 7;
  g.spacer1 = 2;
  g.dstem = 3;
  g.dloop = 8;
  g.spacer2 = 1;
  g.cstem = 5;
  g.cloop = cloop;
  g.var = var;
  g.tstem = 5;
  g.tloop = 7;
  g.atail = 1;
  g.energy = 150;
  std::string s;
  auto add = [&s](int n, char c) { s.append(static_cast<std::size_t>(n), c); };
  add(7, 'a');
  add(2, 'c');
  add(3, 'a');
  add(8, 'c');
  add(3, 't');
  add(1, 'c');
  add(5, 'a');
  g.anticodon = static_cast<int>(s.size()) + 2;
  add(cloop, 'c');
  add(5, 't');
  add(var, 'c');
  add(5, 'a');
  add(7, 'c');
  add(5, 't');
  add(7, 't');
  add(1, 'a');
  g.nbase = static_cast<int>(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) g.seq[i] = static_cast<std::int8_t>(s[i] == 'a' ? 0 : s[i] == 'c' ? 1 : 3);
  return g;
}

TEST(Structure, BracketNotationOfHandMadeLoops) {
  SearchSwitches sw;
  sw.output_mode = 1;
  struct Case {
    int cloop;
    std::string loop;
  } cases[] = {{7, "ccAAAcc"}, {8, "ccAAAAcc"}, {6, "ccAAcc"}};
  for (const Case& c : cases) {
    const std::string t = bracket_notation(hand_trna(c.cloop, 4), sw);
    EXPECT_EQ(t.substr(t.find('\n') + 1),
              "(((((((ss(((dddddddd)))s(((((" + c.loop + ")))))vvvv(((((ttttttt))))))))))))\n")
        << c.cloop;
  }
  sw.output_mode = 0;
  EXPECT_EQ(bracket_notation(hand_trna(7, 4), sw).rfind("\nSecondary structure (bracket notation) for tRNA-", 0), 0u);
}

TEST(Structure, VariableArmHairpinsNeedThirteenBases) {
  // A variable loop of one base, a 5-pair hairpin (g/c stems around a 6-base loop) and tail bases.
  auto with_hairpin = [](int var) {
    Gene g = hand_trna(7, var);
    const int v = g.astem1 + g.spacer1 + 2 * g.dstem + g.dloop + g.spacer2 + 2 * g.cstem + g.cloop;
    std::string arm = "a" + std::string(4, 'g') + "aaaaa" + std::string(4, 'c');
    arm.resize(static_cast<std::size_t>(var), 't');
    for (int i = 0; i < var; ++i) {
      const char b = arm[static_cast<std::size_t>(i)];
      g.seq[static_cast<std::size_t>(v + i)] = static_cast<std::int8_t>(b == 'a' ? 0 : b == 'c' ? 1 : b == 'g' ? 2 : 3);
    }
    return g;
  };
  EXPECT_EQ(var_hairpin(with_hairpin(12)), 0u);
  const unsigned layout = var_hairpin(with_hairpin(15));
  ASSERT_NE(layout, 0u);
  const int before = static_cast<int>(layout >> 10), inner = static_cast<int>((layout >> 5) & 31),
            pairs = static_cast<int>(layout & 31);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(pairs, 4);
  EXPECT_EQ(inner, 10);
  SearchSwitches sw;
  sw.output_mode = 1;
  const std::string t = bracket_notation(with_hairpin(15), sw);
  EXPECT_NE(t.find(")))))s((((vvvvv))))s((((("), std::string::npos) << t;
}

TEST(Structure, SpacersAndLabelsArePlacedByTheLayout) {
  SearchSwitches sw;
  sw.score_display = 1;
  Gene g = hand_trna(7, 4);
  g.start = 12;
  g.stop = 12 + g.nbase - 1;
  StructureText grid;
  build_structure_text(g, grid, sw);
  const int a = 27 - g.astem1;
  EXPECT_EQ(grid.get(13, 27), 'a');
  EXPECT_EQ(grid.get(13, a + 1), 'a');
  EXPECT_EQ(grid.get(12, a), 'c');
  EXPECT_EQ(grid.get(11, a - 1), 'c');
  EXPECT_EQ(grid.get(10, a - 2), 'a') << "the D-stem starts two rows below the acceptor";
  EXPECT_EQ(grid.get(15, a + 1), 't') << "the 3' acceptor strand faces the 5' one";
  EXPECT_EQ(grid.get(14, a + 1), '-');
  const std::string text = print_structure_text(grid);
  EXPECT_EQ(text.substr(0, 2), " \n") << "an empty top row prints as one space";
  EXPECT_NE(text.find("\n    tRNA-"), std::string::npos);
  EXPECT_NE(text.find("\n    Sequence [12,"), std::string::npos);
  EXPECT_NE(text.find("\n    Score = 150\n"), std::string::npos);
  // With the long tail shown, up to 9 bases follow the acceptor stem.
  sw.aa_tail_display = 1;
  StructureText tail;
  for (int i = 0; i < 8; ++i) g.seq[static_cast<std::size_t>(g.nbase + i)] = 2;
  build_structure_text(g, tail, sw);
  EXPECT_EQ(tail.get(15 + 8, 28 + 2), 'g');
  EXPECT_EQ(tail.get(15 + 9, 28 + 2), ' ');
}

// Under the drawing, "Possible Pseudogene" when pseudogenes are reported and the score is below
// their threshold, or the anticodon loop is not 7 bases long.
TEST(Structure, PseudogeneLabel) {
  struct Case {
    bool report;
    double energy;
    int cloop;
    bool shown;
  };
  for (const Case& c : std::vector<Case>{{true, 99.9, 7, true},
                                         {true, 100.0, 7, false},
                                         {true, 150.0, 8, true},
                                         {false, 50.0, 8, false}}) {
    SearchSwitches sw;
    sw.report_pseudogenes = c.report ? 1 : 0;
    Gene g = hand_trna(c.cloop, 4);
    g.energy = c.energy;
    StructureText grid;
    build_structure_text(g, grid, sw);
    const std::string text = print_structure_text(grid);
    EXPECT_EQ(text.find("\n    Possible Pseudogene\n    tRNA-") != std::string::npos, c.shown)
        << c.report << " " << c.energy << " " << c.cloop << "\n" << text;
  }
}

// The interactive report's primary sequence: its heading, the ruler, the bases 50 to a line.
TEST(Structure, PrimarySequenceView) {
  auto path = test::write_file("primary_sequence.fa", real_pieces());
  auto r = test::run_finder({"-l", "-seq", path.string()});
  const std::string asp = "ggagcggtagttcagtcggttagaatacctgcctgtcacgcagggggtcg\ncgggttcgagtcccgtccgttccgcca\n";
  EXPECT_NE(r.output.find("\nPrimary sequence for tRNA-Asp(gtc)\n1   .   10    .   20    .   30    .   40    .   50\n" +
                          asp + "\n\n"),
            std::string::npos)
      << r.output;
}

TEST(Structure, SvgOfAGridWithLabelsOnly) {
  SearchSwitches sw;
  Gene g = hand_trna(7, 4);
  StructureText grid;
  grid.write(4, 1, "Sequence [1,2]", 38);
  grid.write(0, 32, "1.", 42);
  const std::string svg = svg_image(g, grid, sw);
  EXPECT_NE(svg.find("width='16cm' height='10cm' viewBox='0 0 -32 -20'>\n"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<text"), std::string::npos);
  EXPECT_NE(svg.find("stroke='none'>\n</g><g fill='none' stroke='black' stroke-width='0.075'>\n</g></svg>\n"),
            std::string::npos);
  // Four characters give one line of elements; a bar becomes a line, never text.
  grid.write(10, 15, "ac-g", 4);
  grid.put(10, 16, '!');
  const std::string four = svg_image(g, grid, sw);
  EXPECT_NE(four.find("</text>\n</g>"), std::string::npos) << four;
  EXPECT_EQ(std::count(four.begin(), four.end(), '\n'), 8) << four;
  const test::SvgCounts n = test::read_svg(four.substr(four.find("<svg")));
  EXPECT_EQ(n.bases, 3);
  EXPECT_EQ(n.lines, 1);
}

}  // namespace
}  // namespace orvan::trnaseek
