/*
 * Checks the cutting of scaffolds from the inside out: first the functions that work on strings
 * alone, then the whole step on a real temporary folder.
 */
#include "orvan/graphasm/output/breaking_scaffolds.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace out = orvan::graphasm::output;
namespace fs = std::filesystem;
using Recs = std::vector<out::EnregistrementFasta>;

TEST(BreakingScaffolds, CutsAtRunsOfThreeUpperCaseN) {
  struct Cas {
    const char* sequence;
    std::vector<const char*> morceaux;
    bool trou;
  };
  // Two N do not cut and three do; gaps at either end leave no empty piece; lower-case n counts as
  // an ordinary letter; N alone reports a gap with no piece.
  const Cas cas[] = {
      {"ACGTNNNACGT", {"ACGT", "ACGT"}, true},
      {"ACGTNNACGT", {"ACGTNNACGT"}, false},
      {"NNNNACGTNNN", {"ACGT"}, true},
      {"ACnnnnnGT", {"ACnnnnnGT"}, false},
      {"NNNNNN", {}, true},
      {"", {}, false},
      {"AANNNNCCNNNGNNT", {"AA", "CC", "GNNT"}, true},
  };
  for (const auto& c : cas) {
    const auto d = out::decouper_scaffolds({{">s1", c.sequence}});
    Recs attendu;
    // Piece numbers start at 1, and the one-word header leaves a space after the number.
    for (std::size_t i = 0; i < c.morceaux.size(); ++i)
      attendu.push_back({">s1_" + std::to_string(i + 1) + " ", c.morceaux[i]});
    EXPECT_EQ(d.morceaux, attendu) << c.sequence;
    EXPECT_EQ(d.trou_trouve, c.trou) << c.sequence;
  }
}

TEST(BreakingScaffolds, PieceNames) {
  EXPECT_EQ(out::nom_decoupe(">s1 extra  words", 2), ">s1_2 extra words");
  EXPECT_EQ(out::nom_decoupe(">NODE_3_length_900_cov_7.5", 1), ">NODE_3_length_900_cov_7.5_1 ");
  // The literal is split because a hex escape takes in every hex digit that follows, and the b
  // would be read as part of it.
  EXPECT_EQ(out::nom_decoupe(">a\xE2\x80\x83"
                             "b",
                             4),
            ">a_4 b");  // an em space separates words
  EXPECT_EQ(out::nom_decoupe("", 1), "_1 ");
}

TEST(BreakingScaffolds, ReadsRecordsAndWritesLinesOfSixty) {
  // One text covers a line before the first header, a CRLF ending, a blank line, indented letters,
  // a record without sequence and a last line without newline.
  EXPECT_EQ(out::lire_fasta("junk\n>a x \r\nAC\n\n  GT \n>b\n>c\nTT"),
            (Recs{{">a x", "ACGT"}, {">b", ""}, {">c", "TT"}}));
  // 130 letters give lines of 60, 60 and 10; an empty sequence gives its header only.
  const std::string s(130, 'C');
  EXPECT_EQ(out::ecrire_fasta({{">p_1 ", s}, {">q_1 ", ""}}),
            ">p_1 \n" + s.substr(0, 60) + "\n" + s.substr(60, 60) + "\n" + s.substr(120) + "\n>q_1 \n");
}

namespace {
// The process number in the name keeps test processes that run at the same time out of each
// other's folder.
struct DossierCoupe {
  fs::path p = fs::temp_directory_path() / ("graphasm_breaking_" + std::to_string(::getpid()));
  DossierCoupe() { fs::create_directories(p); }
  ~DossierCoupe() {
    std::error_code ec;
    fs::remove_all(p, ec);
  }
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the tested call reads it.
  void scaffolds(const std::string& texte) const { std::ofstream(p / "scaffolds.fasta", std::ios::binary) << texte; }
  std::string lire(const fs::path& f) const {
    std::ifstream i(p / f, std::ios::binary);
    std::stringstream s;
    s << i.rdbuf();
    return s.str();
  }
};
}  // namespace

TEST(BreakingScaffolds, FileWrittenOnlyWhenSomeScaffoldHasAGap) {
  DossierCoupe d;
  EXPECT_EQ(out::ecrire_breaking_scaffolds(d.p), std::nullopt);  // no scaffolds
  d.scaffolds(">s1\nACGTNNACGT\n");
  fs::create_directories(d.p / "misc");
  // Planted so that a run without a gap can be seen to leave an earlier result alone.
  std::ofstream(d.p / "misc" / "broken_scaffolds.fasta") << "older\n";
  EXPECT_EQ(out::ecrire_breaking_scaffolds(d.p), std::nullopt);
  EXPECT_EQ(d.lire("misc/broken_scaffolds.fasta"), "older\n");

  fs::remove_all(d.p / "misc");
  d.scaffolds(">s1 x\nACGTNNN\nACGT\n>s2\nGGGG\n");
  // The gap ends one line and the sequence goes on in the next, so s1 gives two pieces; s2 has no
  // gap but is still written, as the third.
  EXPECT_EQ(out::ecrire_breaking_scaffolds(d.p), 3U);
  EXPECT_EQ(d.lire("misc/broken_scaffolds.fasta"), ">s1_1 x\nACGT\n>s1_2 x\nACGT\n>s2_1 \nGGGG\n");

  // The byte FF never occurs in UTF-8, so the text is refused although it holds a gap.
  d.scaffolds(">s1\nACGTNNN\xFF\n");
  EXPECT_THROW(out::ecrire_breaking_scaffolds(d.p), orvan::base::Error);
}
