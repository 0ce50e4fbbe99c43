// Readers, packing, codon tables, translation and the upstream motif matchers.
#include "orvan/genecall/sequence.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "helpers.hpp"
#include "orvan/base/error.hpp"

namespace orvan::genecall {
namespace {

struct Buffers {
  std::vector<std::uint8_t> seq = std::vector<std::uint8_t>(4096, 0);
  std::vector<std::uint8_t> unk = std::vector<std::uint8_t>(2048, 0);
  std::vector<Mask> masks;
  void clear() {
    std::fill(seq.begin(), seq.end(), 0);
    std::fill(unk.begin(), unk.end(), 0);
    masks.clear();
  }
};

std::string bases_of(const Buffers& b, std::int64_t len) {
  std::string s;
  const Packed p = packed_view(b.seq);
  for (std::int64_t i = 0; i < len; ++i) s += "AGCT"[p.base(i)];
  return s;
}

TEST(Reader, TwoFastaRecordsCarryTheirHeaders) {
  const std::string text = ">one first\nACGT\nAC\n>two\nGGG\n";
  LineReader in(text);
  Buffers b;
  std::int32_t counter = 0;
  auto r1 = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, "");
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->header, "one first");
  EXPECT_EQ(r1->next_header, "two");
  EXPECT_EQ(r1->length, 6u);
  EXPECT_EQ(bases_of(b, 6), "ACGTAC");
  EXPECT_EQ(counter, 1);
  b.clear();
  auto r2 = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, r1->next_header);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->header, "two");
  EXPECT_EQ(r2->next_header, "GeneCall_Seq_3");
  EXPECT_EQ(bases_of(b, 3), "GGG");
  EXPECT_DOUBLE_EQ(r2->gc, 1.0);
  EXPECT_EQ(counter, 2);
  b.clear();
  EXPECT_FALSE(next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, r2->next_header));
  EXPECT_EQ(counter, 2);
}

TEST(Reader, TextBeforeAnyHeaderIsNotRead) {
  Buffers b;
  std::int32_t counter = 0;
  {
    LineReader in("ACGTACGT\n>x\nTT\n");
    auto r = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, "");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->length, 2u);
  }
  {
    LineReader in("ACGTACGT\nGGGG\n");
    std::int32_t c = 0;
    EXPECT_FALSE(next_seq_multi(in, b.seq.data(), b.unk.data(), c, false, b.masks, ""));
    LineReader again("ACGTACGT\nGGGG\n");
    EXPECT_EQ(read_seq_training(again, b.seq.data(), b.unk.data(), false, b.masks).length, 0u);
  }
}

TEST(Reader, HeaderTrimmingAndShortHeader) {
  LineReader in(">>name desc\r\nACG\n");
  Buffers b;
  std::int32_t counter = 0;
  auto r = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, "");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header, "name desc");
  EXPECT_EQ(calc_short_header(r->header, 1), "name");
  EXPECT_EQ(calc_short_header("", 7), "GeneCall_Seq_7");
  EXPECT_EQ(calc_short_header("a\tb", 1), "a");
  EXPECT_EQ(calc_short_header(" lead", 1), "");
}

TEST(Reader, LettersAndUnknownMask) {
  LineReader in(">x\nacgtn\n");
  Buffers b;
  std::int32_t counter = 0;
  auto r = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, "");
  ASSERT_TRUE(r);
  const Packed p = packed_view(b.seq);
  const int expected[] = {0, 2, 1, 3, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.base(i), expected[i]) << i;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(test_bit(b.unk.data(), i));
  EXPECT_TRUE(test_bit(b.unk.data(), 4));
  EXPECT_DOUBLE_EQ(r->gc, 2.0 / 5.0);
}

TEST(Reader, MaskedRunsOfN) {
  struct Case {
    std::string bases;
    std::vector<Mask> masks;
  };
  const std::vector<Case> cases = {
      {std::string(60, 'N') + "ACGT", {{0, 59}}},
      {std::string(49, 'N') + "ACGT", {}},
      {"ACGT" + std::string(60, 'N'), {}},
      {"AC" + std::string(30, 'N') + "\n" + std::string(30, 'n') + "G", {{2, 61}}},
  };
  for (const auto& c : cases) {
    const std::string text = ">m\n" + c.bases + "\n";
    LineReader in(text);
    Buffers b;
    std::int32_t counter = 0;
    ASSERT_TRUE(next_seq_multi(in, b.seq.data(), b.unk.data(), counter, true, b.masks, ""));
    EXPECT_EQ(b.masks, c.masks) << c.bases;
  }
}

TEST(Reader, TrainingJoinsRecordsWithLinkers) {
  const std::string rec100 = std::string(100, 'G');
  Buffers b;
  {
    const std::string text = ">a\n" + rec100 + "\n>b\n" + rec100 + "\n>c\n" + rec100 + "\n";
    LineReader in(text);
    const auto r = read_seq_training(in, b.seq.data(), b.unk.data(), false, b.masks);
    EXPECT_EQ(r.length, 336u);
    EXPECT_DOUBLE_EQ(r.gc, 300.0 / 336.0);
    EXPECT_EQ(bases_of(b, 112).substr(100), "TTAATTAATTAA");
  }
  b.clear();
  {
    const std::string text = ">a\n" + rec100 + "\n";
    LineReader in(text);
    EXPECT_EQ(read_seq_training(in, b.seq.data(), b.unk.data(), false, b.masks).length, 100u);
  }
}

TEST(Reader, FlatFileRecordsAreReadFromTheirSequenceBlocks) {
  const std::string text =
      "LOCUS       one\nFEATURES\nORIGIN\n        1 acgtac\n//\n"
      "LOCUS       two\nDEFINITION  words\nORIGIN\n        1 ggcc\n//\n";
  LineReader in(text);
  Buffers b;
  std::int32_t counter = 0;
  std::string carried;
  std::vector<std::string> got;
  while (auto r = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, carried)) {
    carried = r->next_header;
    if (r->length) got.push_back(bases_of(b, r->length));
    b.clear();
  }
  EXPECT_EQ(got, (std::vector<std::string>{"ACGTAC", "GGCC"}));
}

// How FASTA and flat-file records mix in one text, record by record and for training: "//" ends
// a FASTA record too, an SQ or ORIGIN line is skipped inside a record for prediction but begins a
// new one for training, and training takes "SQ" or "ORIGIN" alone on an unterminated last line
// for nothing (without its line feed the line is too short).
TEST(Reader, MixedRecordsLineRules) {
  struct Case {
    std::string text;
    std::vector<std::string> records;  // "header:bases" of each record with bases, or the error
    std::string training;              // the training length, or the error
  };
  const std::string bad_q = "entrée, ligne 3 : le caractère 'Q' n'est pas une base nucléique (séquence protéique ?)";
  const std::vector<Case> cases = {
      {">a\nAC\n//\nGG\n>b\nTT\n", {"a:AC", "b:TT"}, "28"},
      {">a\rAC\r//\rGG\r>b\rTT\r", {"a:AC", "b:TT"}, "28"},  // old Mac line ends
      {">a\rAC\rSQ", {"a:AC"}, bad_q},
      {">a\nAC\nSQ x\nGG\n", {"a:ACGG"}, "28"},
      {">a\nAC\nSQ", {"a:AC"}, bad_q},
      {">a\nAC\nSQ\r", {"a:AC"}, "26"},
      {">a\nAC\n//\nSQ", {"a:AC"}, "2"},
      {">a\nAC\n//\nORIGIN\r\n 1 g\n", {"a:AC", "GeneCall_Seq_2:G"}, "27"},
      {"ORIGIN\n 1 acgt\n//\nLOCUS\nORIGIN\n 1 gg\n//\n>\nC", {":ACGT", "GeneCall_Seq_2:GG", ":C"}, "43"},
      {"x\n>a b\r\r\nA*1c\r\n\n>>\n\nT", {"a b:AC", ":T"}, "27"},
      {">a\nAC\n>b\nGG\nXE\n",
       {"a:AC",
        "entrée, ligne 5 : le caractère 'E' n'est pas une base nucléique (séquence "
        "protéique ?)"},
       "entrée, ligne 5 : le caractère 'E' n'est pas une base nucléique (séquence protéique ?)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    Buffers b;
    try {
      LineReader in(c.text);
      std::int32_t counter = 0;
      std::string carried;
      while (auto r = next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, carried)) {
        carried = r->next_header;
        if (r->length) got.push_back(r->header + ":" + bases_of(b, r->length));
        b.clear();
      }
    } catch (const base::Error& e) {
      got.emplace_back(e.what());
    }
    EXPECT_EQ(got, c.records) << c.text;
    std::string training;
    b.clear();
    try {
      LineReader in(c.text);
      training = std::to_string(read_seq_training(in, b.seq.data(), b.unk.data(), false, b.masks).length);
    } catch (const base::Error& e) {
      training = e.what();
    }
    EXPECT_EQ(training, c.training) << c.text;
  }
}

// Only a last line without any line end draws the long-line warning: a lone CR (old Mac files)
// ends the last line as an LF does.
TEST(Reader, OnlyAnUnendedLastLineIsWarnedAbout) {
  for (const auto& [text, warned] :
       {std::pair{">a\nAC\n", false}, std::pair{">a\rAC\r", false}, std::pair{">a\r\nAC\r\n", false},
        std::pair{">a\nAC", true}, std::pair{">a\rAC", true}}) {
    Buffers b;
    std::int32_t counter = 0;
    ::testing::internal::CaptureStderr();
    LineReader in(text);
    while (next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, "")) b.clear();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Warning: saw non-sequence line longer than") != std::string::npos, warned)
        << ::testing::PrintToString(text);
  }
}

TEST(Reader, InvalidTextIsAnError) {
  LineReader in(">x\nAC\xff\xfe\n");
  Buffers b;
  std::int32_t counter = 0;
  EXPECT_THROW(next_seq_multi(in, b.seq.data(), b.unk.data(), counter, false, b.masks, ""), base::Error);
}

TEST(ReaderDeathTest, TooLongARecordEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string text = ">big\n";
  const std::string line(1000000, 'A');
  for (int i = 0; i < 32; ++i) text += line + "\n";
  const auto read_all = [&text] {
    std::vector<std::uint8_t> seq(kPackedBytes);
    std::vector<std::uint8_t> unk(kUnknownBytes);
    std::vector<Mask> masks;
    LineReader in(text);
    std::int32_t counter = 0;
    next_seq_multi(in, seq.data(), unk.data(), counter, false, masks, "");
  };
  EXPECT_EXIT(read_all(), testing::ExitedWithCode(56), "Error: sequence too long");
}

std::string codon_text(const std::string& codon, int table, bool first, char* letter, bool* stop, int* start) {
  const auto p = test::pack(codon);
  TrainingInfo t;
  t.trans_table = table;
  *letter = amino(p.fwd(), 0, t, first);
  *stop = is_stop(p.fwd(), 0, t);
  *start = is_start(p.fwd(), 0, t);
  return codon;
}

TEST(Codons, TablesAnswerStopsStartsAndLetters) {
  struct Case {
    const char* codon;
    int table;
    bool first;
    char letter;
    bool stop;
    int start;
  };
  const Case cases[] = {
      {"TTG", 11, true, 'M', false, 2},   {"TTG", 11, false, 'L', false, 2},  {"GTG", 11, true, 'M', false, 1},
      {"ATG", 11, false, 'M', false, 0},  {"TGA", 11, false, '*', true, -1},  {"TGA", 25, false, 'G', false, -1},
      {"TAG", 22, false, 'L', false, -1}, {"TCA", 22, false, '*', true, -1},  {"AGA", 2, false, '*', true, -1},
      {"TGA", 4, false, 'W', false, -1},  {"TAA", 6, false, 'Q', false, -1},  {"TTG", 1, true, 'L', false, -1},
      {"CTG", 12, false, 'S', false, -1}, {"CTG", 3, false, 'T', false, -1},  {"TAA", 14, false, 'Y', false, -1},
      {"TTA", 23, false, '*', true, -1},  {"AGG", 13, false, 'G', false, -1}, {"TAG", 16, false, 'X', false, -1},
  };
  for (const auto& c : cases) {
    char letter;
    bool stop;
    int start;
    codon_text(c.codon, c.table, c.first, &letter, &stop, &start);
    EXPECT_EQ(letter, c.letter) << c.codon << " table " << c.table;
    EXPECT_EQ(stop, c.stop) << c.codon << " table " << c.table;
    EXPECT_EQ(start, c.start) << c.codon << " table " << c.table;
  }
  EXPECT_TRUE(table_is_accepted(25));
  EXPECT_FALSE(table_is_accepted(7));
}

TEST(Codons, PositionsOutsideTheArrayAreNoBase) {
  const auto p = test::pack("TAA");
  TrainingInfo t;
  EXPECT_FALSE(is_stop(p.fwd(), -1, t));
  EXPECT_EQ(is_start(p.fwd(), p.fwd().capacity - 2, t), -1);
}

// The tables indexed by a codon's three-base index give the answers of the tables indexed by its
// code, for every accepted table and codon.
TEST(Codons, LookupByBaseIndexAnswersAsTheCodeTables) {
  int tables = 0;
  for (int table = 0; table < 26; ++table) {
    if (!table_is_accepted(table)) continue;
    ++tables;
    const CodonLookup& lookup = codon_lookup(table);
    for (int b0 = 0; b0 < 4; ++b0) {
      for (int b1 = 0; b1 < 4; ++b1) {
        for (int b2 = 0; b2 < 4; ++b2) {
          const int mer = b0 | b1 << 2 | b2 << 4;
          const int code = b0 * 16 + b1 * 4 + b2;
          EXPECT_EQ(lookup.stop[mer], codon_is_stop(code, table)) << table << " " << code;
          EXPECT_EQ(lookup.start[mer], codon_start_type(code, table)) << table << " " << code;
        }
      }
    }
  }
  EXPECT_EQ(tables, 19);
}

TEST(Motifs, ReverseComplementWritesUnknownAsC) {
  const auto p = test::pack("AACGN");
  const Packed r = p.rev();
  std::string text;
  for (int i = 0; i < 5; ++i) text += "AGCT"[r.base(i)];
  EXPECT_EQ(text, "CCGTT");
}

TEST(Motifs, MerIndexAndText) {
  const auto p = test::pack("GATTACA");
  EXPECT_EQ(mer_ndx(p.fwd(), 0, 3), 1 + 0 * 4 + 3 * 16);
  EXPECT_EQ(mer_text(3, mer_ndx(p.fwd(), 1, 3)), "ATT");
  EXPECT_EQ(mer_text(6, mer_ndx(p.fwd(), 1, 6)), "ATTACA");
  EXPECT_EQ(mer_text(0, 0), "None");
}

// The index read as one word equals the index built base by base at every position and length,
// up to the last bases of an array with no room to spare.
TEST(Motifs, MerIndexAtEveryPositionAsBaseByBase) {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> bytes(37);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  const Packed p = packed_view(bytes);
  for (std::int64_t pos = 0; pos < p.capacity; ++pos) {
    for (int len = 1; len <= 12 && pos + len <= p.capacity; ++len) {
      int expected = 0;
      for (int k = 0; k < len; ++k) expected |= p.base(pos + k) << (2 * k);
      ASSERT_EQ(mer_ndx(p, pos, len), expected) << pos << " " << len;
    }
  }
}

TEST(Motifs, BackgroundFrequenciesCountBothStrands) {
  const auto p = test::pack("AAAAAAA");
  const auto bg = calc_mer_bg(6, p.fwd(), p.rev(), p.len);
  EXPECT_DOUBLE_EQ(bg[0], 0.5);                                   // AAAAAA, twice on the forward strand
  EXPECT_DOUBLE_EQ(bg[4095], 0.5);                                // TTTTTT on the reverse strand
  EXPECT_DOUBLE_EQ(calc_mer_bg(6, p.fwd(), p.rev(), 5)[0], 0.0);  // shorter than k
  EXPECT_DOUBLE_EQ(gc_content(test::pack("AGCT").fwd(), 0, 3), 0.5);
  EXPECT_DOUBLE_EQ(gc_content(test::pack("AGCT").fwd(), 3, 2), 0.0);
}

TEST(Motifs, MostGcFrame) {
  EXPECT_EQ(calc_most_gc_frame(test::pack("GC").fwd(), 2), (std::vector<std::int32_t>{-1, -1}));
  // G/C in the third position of every codon: frame 2 everywhere but a last incomplete triplet.
  std::string s;
  for (int i = 0; i < 40; ++i) s += "AAG";
  s += "A";
  const auto frames = calc_most_gc_frame(test::pack(s).fwd(), static_cast<std::int64_t>(s.size()));
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i], 2) << i;
  EXPECT_EQ(frames.back(), -1);
  // Equal counts go to the later position.
  const auto tie = calc_most_gc_frame(test::pack("GGAGGA").fwd(), 6);
  EXPECT_EQ(tie[0], 1);
}

TEST(Motifs, ShineDalgarnoExact) {
  std::array<double, 28> equal;
  equal.fill(1.0);
  // AGGAGG at the window start, its last base 8 bases before the start codon.
  const std::string up = "AGGAGG" + std::string(8, 'T') + "ATG";
  const auto p = test::pack(up);
  EXPECT_EQ(shine_dalgarno_exact(p.fwd(), 0, 14, equal), 27);
  // The same motif 16 bases away is no candidate.
  const auto far = test::pack("AGGAGG" + std::string(16, 'T') + "ATG");
  EXPECT_EQ(shine_dalgarno_exact(far.fwd(), 0, 22, equal), 0);
  // GGA at 5-10 bases: index 13; a heavier weight elsewhere does not matter when absent.
  const auto gga = test::pack("TGGATT" + std::string(6, 'T') + "ATG");
  EXPECT_EQ(shine_dalgarno_exact(gga.fwd(), 0, 12, equal), 13);
  // Too short a window.
  EXPECT_EQ(shine_dalgarno_exact(p.fwd(), 9, 14, equal), 0);
  // Weights decide among candidates: make the 3-base motif class outweigh the 6-base one.
  std::array<double, 28> w{};
  w[13] = 5.0;
  EXPECT_EQ(shine_dalgarno_exact(p.fwd(), 0, 14, w), 13);
}

TEST(Motifs, ShineDalgarnoOneMismatch) {
  std::array<double, 28> equal;
  equal.fill(1.0);
  struct Case {
    std::string window;  // six bases, then 7 T before the start codon
    int index;
  };
  const Case cases[] = {
      {"AGTAGG", 19},  // AGxAGG at 5-10bp
      {"AGGTGG", 19},  // AGGxGG
      {"AGTAGT", 9},   // AGxAG
      {"TGGTGG", 14},  // GGxGG
      {"TTTTTT", 0},
  };
  for (const auto& c : cases) {
    const auto p = test::pack(c.window + std::string(7, 'T') + "ATG");
    EXPECT_EQ(shine_dalgarno_mm(p.fwd(), 0, 13, equal), c.index) << c.window;
  }
}

// The looked-up bins are the matchers' own for every window near every start, at the distances the
// table holds and outside them, before base 0 and at the array's end, under weights with ties, with
// one order of bins or another, and with a weight that is not a number.
TEST(Motifs, ShineDalgarnoBinsAsTheMatchers) {
  std::mt19937 rng(11);
  std::string bases;
  for (int i = 0; i < 700; ++i) bases += "AAGGGGCT"[rng() % 8];  // rich in the motif's bases
  bases += "AGGAGGTTTTTTTATGAGGAGGAAAAAAATG";
  std::vector<std::uint8_t> bytes((bases.size() + 3) / 4);  // no room to spare
  for (std::size_t i = 0; i < bases.size(); ++i) {
    const int b = bases[i] == 'A' ? 0 : bases[i] == 'G' ? 1 : bases[i] == 'C' ? 2 : 3;
    bytes[i >> 2] |= static_cast<std::uint8_t>(b << ((i & 3) * 2));
  }
  const Packed p = packed_view(bytes);
  const auto len = static_cast<std::int64_t>(bases.size());

  std::vector<std::array<double, 28>> weights(6);
  weights[0].fill(1.0);                                                           // all equal: the highest bin
  for (int b = 0; b < 28; ++b) weights[1][b] = b;                                 // rising
  for (int b = 0; b < 28; ++b) weights[2][b] = -b;                                // falling: bin 0 wins
  for (int b = 0; b < 28; ++b) weights[3][b] = static_cast<double>((b * 7) % 5);  // ties in groups
  weights[4][13] = 5.0;                                                           // one bin above the rest
  weights[5] = weights[3];
  weights[5][9] = std::nan("");  // the matchers' own order
  int found = 0;
  for (const auto& w : weights) {
    const ShineDalgarnoBins sd(w);
    for (std::int64_t start = 0; start <= len; ++start) {
      std::array<int, 2> high[2] = {{0, 0}, {0, 0}};
      for (std::int64_t ws = start - 24; ws <= start; ++ws) {
        const std::array<int, 2> direct = {shine_dalgarno_exact(p, ws, start, w), shine_dalgarno_mm(p, ws, start, w)};
        ASSERT_EQ(sd.at(p, ws, start), direct) << start << " " << ws;
        found += direct[0] != 0;
        if (ws < start - 20 || ws > start - 6) continue;
        for (int skip = 0; skip < 2; ++skip) {
          if (skip && ws < 0) continue;
          high[skip][0] = std::max(high[skip][0], direct[0]);
          high[skip][1] = std::max(high[skip][1], direct[1]);
        }
      }
      ASSERT_EQ(sd.upstream(p, start, false), high[0]) << start;
      ASSERT_EQ(sd.upstream(p, start, true), high[1]) << start;
    }
  }
  EXPECT_GT(found, 1000);
}

}  // namespace
}  // namespace orvan::genecall
