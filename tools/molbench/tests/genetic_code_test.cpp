/*
 * Checks codon tables, translation in the six frames, the alphabet guess and the option parsing of
 * the translate command. Most translation checks go through one helper that looks up a table by
 * its number and passes it to seq_translate with a frame and flags. Expected rows come from codons
 * built in the test, so the lookup, the reverse complement and the frame handling are checked
 * against one another.
 */
#include "../molbench-core/src/commands/genetic_code.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/faidx_cmd.hpp"
#include "../molbench-core/src/commands/translate_cmd.hpp"
#include "../molbench-core/src/config.hpp"

namespace orvan::molbench {
namespace {

// The table pointer is used without a check, so code has to be a number that find_table knows; it
// returns null for others, such as 7.
std::string tr(std::string_view seq, int frame, TranslateFlags f = {}, std::int64_t code = 1) {
  return seq_translate("DNAredundant", *find_table(code), seq, frame, f);
}

TEST(GeneticCode, AmbiguousCodonsResolveOnlyWhenAllReadingsAgree) {
  struct Case {
    std::string codon;
    char want;
  };
  // An ambiguous codon is expanded and gets a letter only if its readings agree. MGR covers AGA,
  // AGG, CGA and CGG, all R; TGR covers TGA, a stop, and TGG, which is W, so it gives X. Three
  // gaps stay a gap, but a gap among bases gives X.
  for (const Case& c : {Case{"GCN", 'A'}, Case{"YTR", 'L'}, Case{"MGR", 'R'}, Case{"TAR", '*'}, Case{"TRA", '*'},
                        Case{"ATH", 'I'}, Case{"TGR", 'X'}, Case{"RAY", 'X'}, Case{"NNN", 'X'}, Case{"---", '-'},
                        Case{"A-G", 'X'}, Case{"AC ", 'X'}, Case{"***", 'X'}, Case{"aug", 'M'}, Case{"gcn", 'A'}})
    EXPECT_EQ(find_table(1)->get(c.codon, false), c.want) << c.codon;
  // X is the answer for an unresolved codon but no legal nucleotide letter on input, so it throws.
  EXPECT_THROW(find_table(1)->get("ACX", false), base::Error);
  EXPECT_EQ(find_table(1)->get("A.G", true), 'X');
}

TEST(GeneticCode, EveryCodeTranslatesItsOwnCodonsAndMarksStops) {
  const std::string b1 = "TTTTTTTTTTTTTTTTCCCCCCCCCCCCCCCCAAAAAAAAAAAAAAAAGGGGGGGGGGGGGGGG";
  const std::string b2 = "TTTTCCCCAAAAGGGG", b3 = "TCAG";
  ASSERT_EQ(genetic_codes().size(), 24u);
  for (const auto& code : genetic_codes()) {
    // All 64 codons read as one sequence in frame 1 give the code's amino-acid row, and the
    // reverse complement of that sequence in frame -1 gives the same row.
    std::string all;
    // Builds the codons in T, C, A, G order, the last base changing fastest. For k = 14 the
    // indexes are b1[14] = T, b2[12] = G and b3[2] = A, so TGA lands at place 14 of the row.
    for (int k = 0; k < 64; ++k) all += std::string{b1[k], b2[(k / 4) % 4 * 4], b3[k % 4]};
    const std::string row = tr(all, 1, {}, code.id);
    ASSERT_EQ(row.size(), 64u) << code.id;
    if (code.id == 1) {
      EXPECT_EQ(row, "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
    }
    std::string rc = all;
    revcomp("DNA", rc);
    EXPECT_EQ(tr(rc, -1, {}, code.id), row) << code.id;
    for (const auto& stop : code.stops) EXPECT_EQ(stop.size(), 3u);
    EXPECT_TRUE(std::is_sorted(code.starts.begin(), code.starts.end()));
  }
  EXPECT_EQ(tr("TGA", 1, {}, 1), "*");
  EXPECT_EQ(tr("TGA", 1, {}, 2), "W");
  EXPECT_EQ(tr("AGA", 1, {}, 2), "*");
  EXPECT_EQ(tr("CTG", 1, {}, 3), "T");
  // Code 27 lists TGA as a stop while translating it as W.
  const CodonTable* k = find_table(27);
  EXPECT_EQ(tr("TGA", 1, {}, 27), "W");
  EXPECT_NE(std::find(k->stops.begin(), k->stops.end(), "TGA"), k->stops.end());
  EXPECT_EQ(find_table(11)->starts, (std::vector<std::string>{"ATA", "ATC", "ATG", "ATT", "CTG", "GTG", "TTG"}));
  EXPECT_EQ(find_table(7), nullptr);
  // The number is 1 in its low 32 bits, so a lookup that narrowed it would wrongly return the
  // standard code.
  EXPECT_EQ(find_table((std::int64_t{1} << 32) + 1), nullptr);
}

TEST(GeneticCode, FramesFlagsAndErrors) {
  struct Case {
    std::string seq;
    int frame;
    TranslateFlags flags;
    std::string want;
  };
  const TranslateFlags none, trim{true, false, false, false}, clean{false, true, false, false},
      both{true, true, false, false}, m{false, false, false, true};
  // Negative frames read the reverse complement: ATGAAA becomes TTTCAT, giving FH in frame -1 and
  // F from TTC in frame -2. ATGTAAATG reads M*M; trim cuts from the stop on, clean turns the stop
  // into X, and with both the cut wins. With m a start codon such as CTG reads as M at the
  // beginning and again right after a stop.
  for (const Case& c : {Case{"atggcc", 1, none, "MA"}, Case{"ATGAAA", -1, none, "FH"}, Case{"ATGAAA", -2, none, "F"},
                        Case{"ACGT", 1, none, "T"}, Case{"ACGT", 2, none, "R"}, Case{"ACGT", -1, none, "T"},
                        Case{"ACGT", -2, none, "R"}, Case{"ACGT", 3, none, ""}, Case{"ACGT", -3, none, ""},
                        Case{"ATGTAAATG", 1, trim, "M"}, Case{"ATGTAAATG", 1, clean, "MXM"},
                        Case{"ATGTAAATG", 1, both, "M"}, Case{"CTGAAATAACTG", 1, m, "MK*M"}, Case{"CUGAAA", 1, m, "MK"},
                        Case{"AUG", -1, none, "H"}, Case{"RAA", -1, none, "F"}})
    EXPECT_EQ(tr(c.seq, c.frame, c.flags), c.want) << c.seq << " " << c.frame;
  auto message = [](auto f) {
    try {
      f();
    } catch (const base::Error& e) {
      return e.top();
    }
    return std::string();
  };
  // A sequence under three bases is an error, whereas a frame that leaves less than one codon gave
  // an empty string above.
  EXPECT_EQ(message([] { tr("AC", 1); }), "seq: sequence too short to translate: 2");
  EXPECT_EQ(message([] { tr("ACGT", 4); }), "seq: invalid frame: 4. available: 1, 2, 3, -1, -2, -3");
  EXPECT_EQ(message([] { seq_translate("Protein", *find_table(1), "ACG", 1, {}); }),
            "seq: only DNA/RNA sequence can all method Translate, the alphabet is Protein");
  EXPECT_EQ(message([] { tr("ACX", 1); }), "seq: invalid DNA base");
}

TEST(GeneticCode, DescriptionAndAlphabetGuess) {
  const std::string plain = find_table(1)->describe(false);
  EXPECT_EQ(plain.substr(0, plain.find('\n')), "The Standard Code (transl_table=1)");
  EXPECT_NE(plain.find("\n\nStranslate Table:\n  AAA: K, AAC: N, AAG: K, AAT: N\n"), std::string::npos);
  EXPECT_EQ(plain.substr(plain.size() - 2), "\n\n");
  EXPECT_NE(find_table(1)->describe(true).find("  AAA: K, AAC: N, AAG: K, AAR: K, AAT: N, AAY: N\n"),
            std::string::npos);
  EXPECT_EQ(find_table(5)->describe(false).rfind("The Invertebrate Mitochondrial Code  (transl_table=5)", 0), 0u);
  struct Case {
    std::string seq;
    std::uint64_t len;
    std::string want;
  };
  // The number limits how many letters are looked at, 0 meaning all of them: with 4 the L of ACGTL
  // goes unseen. T and U together fit neither nucleotide alphabet, so ACGTU counts as protein.
  for (const Case& c : {Case{"", 0, "Unlimit"}, Case{"acgtn", 0, "DNAredundant"}, Case{"ACGUN", 0, "RNAredundant"},
                        Case{"ACGTRYKM", 0, "DNAredundant"}, Case{"MKVLA", 0, "Protein"}, Case{"ACGTU", 0, "Protein"},
                        Case{"ACGT1", 0, "Unlimit"}, Case{"ACGTL", 4, "DNAredundant"}})
    EXPECT_EQ(guess_alphabet_less_conservatively(c.seq, c.len), c.want) << c.seq;
}

TEST(TranslateOptions, FramesAndHeaders) {
  EXPECT_EQ(parse_frames({"1", "-1"}), (std::vector<int>{1, -1}));
  // A 6 anywhere selects all six frames and discards the rest of the list, even the x that is no
  // number.
  EXPECT_EQ(parse_frames({"2", "6", "x"}), (std::vector<int>{1, 2, 3, -1, -2, -3}));
  EXPECT_EQ(parse_frames({"+2", "2"}), (std::vector<int>{2, 2}));
  for (const std::string bad : {"0", "4", "-4"}) EXPECT_THROW(parse_frames({bad}), base::Error) << bad;
  try {
    parse_frames({"1 2"});
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top().rfind("invalid frame(s): 1 2. available:", 0), 0u);
  }
  config::install(Config{});
  EXPECT_EQ(parse_id_and_desc("seq1 some text"), (std::pair<std::string, std::string>{"seq1", "some text"}));
  // The escape is a tab followed by "ab ". Blanks and tabs before the description are dropped, the
  // trailing blank is kept.
  EXPECT_EQ(parse_id_and_desc("seq1  \tab "), (std::pair<std::string, std::string>{"seq1", "ab "}));
  EXPECT_EQ(parse_id_and_desc("seq1"), (std::pair<std::string, std::string>{"seq1", ""}));
}

}  // namespace
}  // namespace orvan::molbench
