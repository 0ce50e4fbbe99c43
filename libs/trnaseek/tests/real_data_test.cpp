// Whole genomes: the four Klebsiella assemblies and the demo reference, each searched as the
// annotation program does (batch report). A bacterial genome carries some 80 to 90 tRNA genes
// and one tmRNA: the counts per amino acid are written to the test log, every reported anticodon
// is read back from the sequence at the reported place, and the tmRNA's tag peptide is the
// translation of its reading frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "helpers.hpp"
#include "structure_check.hpp"

namespace orvan::trnaseek {
namespace {

namespace fs = std::filesystem;

struct Genome {
  std::string file;
  int min_trna, max_trna;
  int tmrna;
};

class WholeGenome : public testing::TestWithParam<Genome> {};

TEST_P(WholeGenome, GenesReadBackFromTheSequence) {
  const Genome& genome = GetParam();
  fs::path source = fs::path(std::string(ORVAN_SOURCE_DIR)) / genome.file;
  if (genome.file[0] == '/') source = genome.file;
  ASSERT_TRUE(fs::exists(source)) << source;
  auto records = test::read_fasta_gz(source);
  fs::path plain = test::write_file("genome.fa", [&] {
    std::string text;
    for (auto& [name, seq] : records) text += ">" + name + "\n" + seq + "\n";
    return text;
  }());
  std::map<std::string, std::string> by_name(records.begin(), records.end());

  auto r = test::run_finder({"-w", plain.string()}, "genome.out");
  ASSERT_FALSE(r.ended) << r.errors;
  auto genes = test::parse_batch(r.output);
  std::map<std::string, int> per_amino_acid;
  int trna = 0, tmrna = 0;
  for (const auto& g : genes) {
    ASSERT_TRUE(by_name.count(g.record)) << g.record;
    const std::string body = test::gene_bases(by_name[g.record], g);
    if (g.kind == "tmRNA") {
      ++tmrna;
      // The tag peptide is the translation of the frame that ends at the reported tag end.
      ASSERT_GE(g.peptide.size(), 8u);
      std::size_t stop = g.peptide.find('*');
      std::string peptide = g.peptide.substr(0, stop);
      bool found = false;
      for (std::size_t i = 0; i + 3 * peptide.size() <= body.size() && !found; ++i) {
        std::string t;
        for (std::size_t k = 0; k < peptide.size(); ++k)
          t.push_back(test::translate_standard(body.substr(i + 3 * k, 3)));
        found = t == peptide;
      }
      EXPECT_TRUE(found) << peptide;
      EXPECT_EQ(peptide, "ANDENYALAA");
      continue;
    }
    ++trna;
    ++per_amino_acid[g.amino_acid];
    ASSERT_GE(g.anticodon_position, 1);
    std::string ac = body.substr(static_cast<std::size_t>(g.anticodon_position - 1), 3);
    for (char& c : ac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ac, g.anticodon) << g.record << " " << g.start;
    // The name's amino acid is the one its anticodon's codon encodes in the standard code
    // (tRNA-Ile(cat) and selenocysteine's tca are the known exceptions named by the anticodon).
    std::string codon = test::reverse_complement(body.substr(static_cast<std::size_t>(g.anticodon_position - 1), 3));
    char letter = test::translate_standard(codon);
    static const std::map<std::string, char> kLetters{
        {"Ala", 'A'}, {"Arg", 'R'}, {"Asn", 'N'}, {"Asp", 'D'}, {"Cys", 'C'}, {"Gln", 'Q'}, {"Glu", 'E'},
        {"Gly", 'G'}, {"His", 'H'}, {"Ile", 'I'}, {"Leu", 'L'}, {"Lys", 'K'}, {"Met", 'M'}, {"Phe", 'F'},
        {"Pro", 'P'}, {"Ser", 'S'}, {"Thr", 'T'}, {"Trp", 'W'}, {"Tyr", 'Y'}, {"Val", 'V'}, {"SeC", '*'}};
    auto it = kLetters.find(g.amino_acid);
    ASSERT_NE(it, kLetters.end()) << g.amino_acid;
    EXPECT_EQ(letter, it->second) << g.amino_acid << " " << codon;
  }
  std::string counts;
  for (auto& [aa, n] : per_amino_acid) counts += aa + " " + std::to_string(n) + "  ";
  std::cout << genome.file << ": " << trna << " tRNA genes, " << tmrna << " tmRNA\n  " << counts << "\n";
  EXPECT_GE(trna, genome.min_trna);
  EXPECT_LE(trna, genome.max_trna);
  EXPECT_EQ(tmrna, genome.tmrna);
  // Every one of the 20 amino acids has a tRNA in a bacterial genome.
  if (genome.tmrna) {
    EXPECT_GE(per_amino_acid.size(), 20u);
  }
}

// Every tRNA of an assembly, in the batch report with its bracket notation and SVG image: the
// pairs are those of its own bases, the anticodon marked is the one named, and every image is XML.
TEST(WholeGenomeViews, EveryTrnaIsBracketedWithItsOwnPairs) {
  auto records = test::read_fasta_gz(fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  fs::path plain = test::write_file("views.fa", [&] {
    std::string text;
    for (auto& [name, seq] : records) text += ">" + name + "\n" + seq + "\n";
    return text;
  }());
  auto r = test::run_finder({"-w", "-br", "-svg", plain.string()}, "views.out");
  ASSERT_FALSE(r.ended) << r.errors;
  const std::size_t listed = test::parse_batch(r.output).size();
  static const std::regex gene(
      R"(\n\d+ +tRNA-\w+ +c?\[-?\d+,\d+\]\t\d+ *\t\((\w+)\)\n([acgt]+)\n([().sdcAvt]+)\n<svg)");
  std::size_t trnas = 0, hairpins = 0;
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), gene); it != std::sregex_iterator(); ++it) {
    ++trnas;
    std::string shown;
    EXPECT_GE(test::check_bracket((*it)[2], (*it)[3], shown), 12) << (*it)[0];
    EXPECT_EQ(shown, (*it)[1].str());
    if ((*it)[3].str().find("(v") != std::string::npos) ++hairpins;
    const std::size_t at = static_cast<std::size_t>(it->position(0) + it->length(0)) - 4;
    const test::SvgCounts svg = test::read_svg(r.output.substr(at, r.output.find("</svg>\n", at) + 7 - at));
    EXPECT_GT(svg.bases, 50);
  }
  std::cout << trnas << " tRNAs bracketed, " << hairpins << " with a variable-arm hairpin\n";
  EXPECT_EQ(trnas + 1, listed) << "every gene but the tmRNA";
  EXPECT_GE(hairpins, 1u);
}

// The mitochondrial search over the first 300 kb of an assembly: every gene's anticodon is read
// back from the sequence at the reported place, and the bacterial tRNAs that the tRNA search finds
// there, all full cloverleaves, are found again with the same anticodon on the same strand.
TEST(WholeGenomeMitochondrial, CloverleavesFoundAgainAndReadBack) {
  auto records = test::read_fasta_gz(fs::path(std::string(ORVAN_SOURCE_DIR)) /
                                     "data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz");
  std::string text;
  std::size_t bases = 0;
  std::map<std::string, std::string> by_name;
  for (auto& [name, seq] : records) {
    if (bases >= 300000) break;
    text += ">" + name + "\n" + seq + "\n";
    bases += seq.size();
    by_name[name] = seq;
  }
  fs::path plain = test::write_file("mt_slice.fa", text);
  auto plain_run = test::run_finder({"-w", plain.string()}, "mt_slice_trna.out");
  auto mt_run = test::run_finder({"-mt", "-w", "-e", plain.string()}, "mt_slice_mt.out");
  ASSERT_FALSE(plain_run.ended || mt_run.ended) << plain_run.errors << mt_run.errors;
  std::vector<test::BatchGene> trnas, mts;
  for (const auto& g : test::parse_batch(plain_run.output))
    if (g.kind == "tRNA") trnas.push_back(g);
  for (const auto& g : test::parse_batch(mt_run.output))
    if (g.kind == "mtRNA") mts.push_back(g);
  int read_back = 0;
  for (const auto& g : mts) {
    if (g.anticodon.size() != 3) continue;  // six- and eight-base loops are named by their loop
    const std::string body = test::gene_bases(by_name[g.record], g);
    ASSERT_GE(g.anticodon_position, 1);
    std::string ac = body.substr(static_cast<std::size_t>(g.anticodon_position - 1), 3);
    for (char& c : ac) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ac, g.anticodon) << g.record << " " << g.start;
    ++read_back;
  }
  int again = 0;
  for (const auto& t : trnas) {
    for (const auto& m : mts) {
      if (m.record == t.record && m.complement == t.complement && m.anticodon == t.anticodon &&
          std::min(m.stop, t.stop) - std::max(m.start, t.start) > 40) {
        ++again;
        break;
      }
    }
  }
  std::cout << bases << " bases: " << mts.size() << " mitochondrial-search genes (" << read_back << " read back), "
            << again << " of " << trnas.size() << " tRNAs found again\n";
  EXPECT_GE(trnas.size(), 5u);
  EXPECT_GE(10 * again, 8 * static_cast<int>(trnas.size()));
  EXPECT_GT(read_back, 0);

  // Scores: without the rescue path (-mtx) every gene reaches its kind's threshold, the lowest of
  // which is the short-D form's 83.5 against the TV reference 85; the rescued genes lie below it,
  // damped to no less than five under their threshold (80 of 85, 86.5 of 91.5).
  // The first record alone, to keep the pass short.
  const std::string first_name = records.front().first;
  fs::path first = test::write_file("mt_first.fa", ">" + first_name + "\n" + records.front().second + "\n");
  auto strict = test::run_finder({"-mtx", "-w", "-e", first.string()}, "mt_slice_strict.out");
  ASSERT_FALSE(strict.ended) << strict.errors;
  double lowest_strict = 1e9, lowest = 1e9;
  std::size_t strict_genes = 0;
  for (const auto& g : test::parse_batch(strict.output)) {
    if (g.kind != "mtRNA") continue;
    ++strict_genes;
    lowest_strict = std::min(lowest_strict, g.score);
  }
  std::size_t first_genes = 0;
  for (const auto& g : mts) {
    if (g.record != first_name) continue;
    ++first_genes;
    lowest = std::min(lowest, g.score);
  }
  std::cout << strict_genes << " genes without the rescue (lowest " << lowest_strict << "%), lowest rescued " << lowest
            << "%\n";
  EXPECT_GT(strict_genes, 0u);
  EXPECT_LT(strict_genes, first_genes);
  EXPECT_GE(lowest_strict, 100.0 * 83.5 / 85.0 - 0.05);
  EXPECT_LT(lowest, 100.0 * 83.5 / 85.0 - 0.05);
  EXPECT_GE(lowest, 100.0 * 80.0 / 85.0 - 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Assemblies, WholeGenome,
    testing::Values(Genome{"data/kaptive/usr/share/doc/kaptive/examples/exact_match.fasta.gz", 75, 95, 1},
                    Genome{"data/kaptive/usr/share/doc/kaptive/examples/inexact_match.fasta.gz", 75, 95, 1},
                    Genome{"data/kaptive/usr/share/doc/kaptive/examples/fragmented_assembly.fasta.gz", 70, 95, 1},
                    Genome{"data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz", 70, 95, 1},
                    Genome{"/usr/share/unicycler-data/sample_data/reference.fasta", 0, 5, 0}));

}  // namespace
}  // namespace orvan::trnaseek
