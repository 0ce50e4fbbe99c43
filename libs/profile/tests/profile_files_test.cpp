/*
 * Checks the text and pressed forms of profile models against values worked out by hand, and
 * against each other. The text half feeds small edited copies of one two-node model to the reader,
 * one model per call, and compares fields, error kinds and exact messages. The pressed half writes
 * models to a byte string, then reads that string back, cuts it or patches it at computed offsets.
 * Those offsets rest on the record layout, so a change to a field's size or place in the writer
 * must be followed in the sums here. The last tests cover the name index and a read from disk.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model_maker.hpp"
#include "orvan/profile/pressed.hpp"
#include "orvan/profile/text_io.hpp"

namespace orvan::profile {
namespace {

using Kind = HmmReadError::Kind;

// A two-node DNA model written by hand in the published layout.
const std::string kTwoNode =
    "PROFENG3/e [extra words]\n"
    "NAME  tiny\n"
    "ACC   PF00001.1\n"
    "DESC  a  tiny model \n"
    "LENG  2\n"
    "ALPH  Nucleic\n"
    "RF    Yes\n"
    "MM    no\n"
    "CONS  yes\n"
    "CS    no\n"
    "MAP   yes\n"
    "DATE  today\n"
    "COM   [1] one\n"
    "COM   [2] two\n"
    "NSEQ  12\n"
    "EFFN  3.5\n"
    "CKSUM +42\n"
    "GA    10.0 9.5 extra\n"
    "TC    1\n"
    "STATS LOCAL MSV -9.5 0.7\n"
    "STATS LOCAL FORWARD -3.0 0.7\n"
    "STATS LOCAL OTHER 5 5\n"
    "HMM          A        C        G        T\n"
    "            m->m     m->i     m->d     i->m     i->i     d->m     d->d\n"
    "  COMPO   1.38629  1.38629  1.38629  1.38629\n"
    "          1.38629  1.38629  1.38629  1.38629\n"
    "          0.10000  3.00000  3.00000  0.69315  0.69315  0.00000        *\n"
    "      1   0.20000  3.00000  3.00000  3.00000      1 a x - -\n"
    "          1.38629  1.38629  1.38629  1.38629\n"
    "          0.10000  3.00000  3.00000  0.69315  0.69315  0.69315  0.69315\n"
    "      2   3.00000  0.20000  3.00000  3.00000\n"
    "          1.38629  1.38629  1.38629  1.38629\n"
    "          0.00000        *        *  0.69315  0.69315  0.00000        *\n"
    "//\n";

// Uses a fresh stream and calls the reader once, so a text holding several models yields the first
// one only.
Outcome<Hmm, HmmReadError> read_text(const std::string& text) {
  std::istringstream in(text);
  return read_ascii_hmm(in);
}

// Numbers in the model body are negative natural logarithms, so each expected probability is
// exp(-x): 1.38629 gives 0.25 and 0.69315 gives 0.5.
TEST(TextReader, HandMadeModel) {
  auto r = read_text(kTwoNode);
  ASSERT_TRUE(r.ok()) << r.error().display();
  const Hmm& h = r.value();
  EXPECT_EQ(h.m, 2);
  EXPECT_EQ(h.alphabet.kind, AlphabetKind::dna);
  EXPECT_EQ(h.name, "tiny");
  EXPECT_EQ(h.accession, "PF00001.1");
  EXPECT_EQ(h.description, "a  tiny model");
  EXPECT_EQ(h.seq_count, 12);
  EXPECT_FLOAT_EQ(h.effective_seq_count, 3.5f);
  EXPECT_EQ(h.checksum, 42u);
  // The text has no MAXL line, and the maximum length still comes out as 2, the model's node
  // count.
  EXPECT_EQ(h.max_length, 2);
  using namespace hmm_flags;
  // TC had one value only: ignored. MAP on sets its bit; CONS sets none.
  EXPECT_EQ(h.flags, kAcc | kDesc | kRf | kMap | kGa | kStats);
  // Cutoffs sit in pairs, GA at 0 and 1, TC at 2 and 3, NC at 4 and 5. The third word on the GA
  // line is ignored, and slot 2 stays unset because the TC line has one value.
  EXPECT_FLOAT_EQ(h.cutoffs[0], 10.0f);
  EXPECT_EQ(h.cutoffs[2], kUnsetCutoff);
  // Statistics are pairs of mu and lambda: MSV at 0 and 1, VITERBI at 2 and 3, FORWARD at 4 and 5.
  // There is no VITERBI line, so slot 2 keeps its 0.
  EXPECT_FLOAT_EQ(h.stats[0], -9.5f);
  EXPECT_FLOAT_EQ(h.stats[1], 0.7f);
  EXPECT_EQ(h.stats[2], 0.0f);
  EXPECT_FLOAT_EQ(h.stats[4], -3.0f);
  // After node 1's four match values the words go by position: map 1, consensus "a", reference
  // "x". A node without them gets a blank, which keeps each line at one character per node.
  EXPECT_EQ(h.reference_line, "x ");  // node 2's line lacks the column
  EXPECT_EQ(h.consensus_line, "a ");
  EXPECT_FALSE(h.structure_line);
  EXPECT_NEAR(h.composition[0], 0.25f, 1e-5);
  EXPECT_NEAR(h.transitions[0][kMM], std::exp(-0.1f), 1e-6);
  // Exact comparison works here: "0.00000" is exp(0), which is 1, and "*" is read directly as
  // probability 0.
  EXPECT_EQ(h.transitions[0][kDM], 1.0f);
  EXPECT_EQ(h.transitions[0][kDD], 0.0f);
  EXPECT_NEAR(h.transitions[0][kIM], 0.5f, 1e-5);
  // Node 0 has insert and transition lines but no match line in the text, so its match row is
  // expected to be zero.
  EXPECT_EQ(h.match(0)[0], 0.0f);
  EXPECT_NEAR(h.match(2)[1], std::exp(-0.2f), 1e-6);
  EXPECT_EQ(h.transitions[2][kMI], 0.0f);
}

TEST(TextReader, ModelsInSequenceThenEof) {
  // Each read stops just after a model's "//" line, which lets the next call on the same stream
  // start at the following magic line.
  std::istringstream in(kTwoNode + kTwoNode);
  EXPECT_TRUE(read_ascii_hmm(in).ok());
  EXPECT_TRUE(read_ascii_hmm(in).ok());
  auto end = read_ascii_hmm(in);
  ASSERT_FALSE(end.ok());
  EXPECT_EQ(end.error().kind, Kind::eof);
  EXPECT_EQ(end.error().display(), "unexpected eof");

  // A blank line where a magic line is due is no magic line: before the first model, between two
  // and after the last, the call there fails with an empty text; without it, the end is Eof.
  for (const std::string& text : {"\n" + kTwoNode, kTwoNode + "\n" + kTwoNode, kTwoNode + "\n"}) {
    SCOPED_TRACE(text.substr(0, 12));
    std::istringstream in(text);
    std::size_t models = 0;
    auto r = read_ascii_hmm(in);
    // The loop ends at the first failed read and leaves that error in r. With a blank line between
    // two models the count is therefore 1: the second model is never reached.
    for (; r.ok(); r = read_ascii_hmm(in)) ++models;
    EXPECT_EQ(models, text[0] == '\n' ? 0u : 1u);
    EXPECT_EQ(r.error().kind, Kind::bad_magic);
    EXPECT_EQ(r.error().display(), "expected magic PROFENG3/f ou PROFENG3/e, trouvé: ");
  }
  // Same two models without the blank line, to show that the blank line alone turns the clean end
  // into a bad magic.
  std::istringstream twice(kTwoNode + kTwoNode);
  EXPECT_TRUE(read_ascii_hmm(twice).ok());
  EXPECT_TRUE(read_ascii_hmm(twice).ok());
  EXPECT_EQ(read_ascii_hmm(twice).error().kind, Kind::eof);
}

// Changes the first occurrence only, in a copy, so kTwoNode stays whole for the next case. If the
// searched text is missing, the check records it and replace then throws std::out_of_range, so a
// case cannot go on with an unedited model.
std::string edit(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(TextReader, Errors) {
  struct Case {
    std::string text;
    Kind kind;
    std::string display;
  };
  // Each row damages one spot, and the message must name it. Adding "Q" to the HMM line gives the
  // five letters A Q C G T against K=4; "0.2 1" leaves two match values where four are needed;
  // removing the last 3 bytes drops the "//" line. The alphabet name is reported in lower case,
  // hence "protein".
  Case cases[] = {
      {"PROFMODEL3/f\n", Kind::bad_magic, "expected magic PROFENG3/f ou PROFENG3/e, trouvé: PROFMODEL3/f"},
      {"PROFENG3/x\n", Kind::bad_magic, "expected magic PROFENG3/f ou PROFENG3/e, trouvé: PROFENG3/x"},
      {edit(kTwoNode, "ALPH  Nucleic", "ALPH  Protein"), Kind::bad_alpha, "alphabet non supporté: protein"},
      {edit(kTwoNode, "ALPH  Nucleic\n", ""), Kind::bad_alpha, "alphabet non supporté: missing ALPH"},
      {kTwoNode.substr(0, kTwoNode.find("HMM ")), Kind::format, "format: header not terminated"},
      {kTwoNode.substr(0, kTwoNode.find("\n            m->m") + 1), Kind::format, "format: transition header missing"},
      // Cut inside the body: a damaged library, never taken for its clean end.
      {kTwoNode.substr(0, kTwoNode.find("      2 ")), Kind::format, "format: truncated model (unexpected end of file)"},
      {kTwoNode.substr(0, kTwoNode.size() - 3), Kind::format, "format: truncated model (unexpected end of file)"},
      {edit(kTwoNode, "//\n", "// \n"), Kind::format, "format: expected '//' terminator, got '// '"},
      {edit(kTwoNode, "LENG  2", "LENG  two"), Kind::format, "format: LENG: two"},
      {edit(kTwoNode, "LENG  2", "LENG  -1"), Kind::format, "format: LENG: -1"},
      {edit(kTwoNode, "CKSUM +42", "CKSUM -42"), Kind::format, "format: CKSUM: -42"},
      {edit(kTwoNode, "EFFN  3.5", "EFFN  x"), Kind::format, "format: EFFN float: x"},
      {edit(kTwoNode, "GA    10.0 9.5 extra", "GA    10.0 9.5x"), Kind::format, "format: GA2 float: 9.5x"},
      {edit(kTwoNode, "LOCAL MSV -9.5", "LOCAL MSV mu"), Kind::format, "format: STATS mu float: mu"},
      {edit(kTwoNode, "HMM          A", "HMM          A   Q"), Kind::format,
       "format: HMM header alphabet count 5 ≠ K=4"},
      {edit(kTwoNode, "      1   0.20000", "      3   0.20000"), Kind::format, "format: expected node 1, got 3"},
      {edit(kTwoNode, "      1   0.20000", "      x   0.20000"), Kind::format, "format: node idx: x"},
      {edit(kTwoNode, "0.20000  3.00000  3.00000  3.00000      1 a x - -", "0.2 1"), Kind::format,
       "format: node 1 match line too short:       1   0.2 1"},
      {edit(kTwoNode, "3.00000  0.20000  3.00000", "3.00000  0.2oo  3.00000"), Kind::format,
       "format: prob token: 0.2oo"},
      {edit(kTwoNode, "  COMPO   1.38629  1.38629  1.38629  1.38629", "  COMPO 1"), Kind::format,
       "format: COMPO line too short"},
  };
  for (auto& c : cases) {
    auto r = read_text(c.text);
    ASSERT_FALSE(r.ok()) << c.display;
    EXPECT_EQ(r.error().kind, c.kind) << c.display;
    EXPECT_EQ(r.error().display(), c.display);
  }
  // The byte 0xff cannot occur in UTF-8. The failure counts as an io error, not a format error,
  // although the rest of the model is sound.
  std::string bad_utf8 = edit(kTwoNode, "NAME  tiny", "NAME  \xff");
  auto r = read_text(bad_utf8);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, Kind::io);
}

TEST(TextReader, ZeroNodesAndSwitches) {
  // Without a LENG line the model has no nodes. The "x" stands where the transition titles are
  // due, and its content is not checked.
  const std::string base = "PROFENG3/f\nNAME  empty\nALPH  dna\nRF    yes please\nMAXL  0\nHMM A C G T\nx\n";
  // One more line is needed where COMPO or node 1 would stand, whatever it says. When "//" comes
  // there directly, as in the second read below, the model is refused.
  auto r = read_text(base + "  anything\n//\n");
  ASSERT_TRUE(r.ok()) << r.error().display();
  EXPECT_EQ(r.value().m, 0);
  EXPECT_EQ(r.value().max_length, 0);
  EXPECT_FALSE(r.value().reference_line);
  // An entry of -1 marks a composition that was not given; one is kept for each of the K letters.
  EXPECT_EQ(r.value().composition, std::vector<float>(4, -1.0f));
  auto missing = read_text(base + "//\n");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "format: HMM body: missing COMPO or node 1");
}

// Header lines whose values are short are ignored whole; a STATS line sets its flag whatever its
// filter name, and only the three names keep their numbers.
TEST(TextReader, CutoffAndStatisticsLines) {
  struct Case {
    const char* line;
    bool stats_flag;
    std::uint32_t cutoff_flags;
    std::array<float, 6> stats;
    std::array<float, 6> cutoffs;
    const char* error;  // empty when the model reads
  };
  constexpr float U = kUnsetCutoff;
  // Too few values and a bad value are treated differently: "GA 10" is skipped, while "GA 10 x"
  // fails. The numbers of an unknown filter are dropped but still parsed, so "OTHER 5 y" fails
  // too. In the rows with an error, the empty arrays are not compared.
  const Case cases[] = {
      {"STATS LOCAL OTHER 5 5", true, 0, {}, {U, U, U, U, U, U}, ""},
      {"STATS LOCAL VITERBI -7 0.5", true, 0, {0, 0, -7, 0.5f, 0, 0}, {U, U, U, U, U, U}, ""},
      {"STATS LOCAL MSV 1", false, 0, {}, {U, U, U, U, U, U}, ""},
      {"GA 10", false, 0, {}, {U, U, U, U, U, U}, ""},
      {"TC 1 2", false, hmm_flags::kTc, {}, {U, U, 1, 2, U, U}, ""},
      {"NC 3 4 5", false, hmm_flags::kNc, {}, {U, U, U, U, 3, 4}, ""},
      {"GA 10 x", false, 0, {}, {}, "format: GA2 float: x"},
      {"STATS LOCAL OTHER 5 y", false, 0, {}, {}, "format: STATS lambda float: y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The line under test goes into the header of the smallest model that reads: no nodes, then
    // one filler line for the transition titles and one for the body.
    auto r = read_text(std::string("PROFENG3/f\nNAME  t\nALPH  dna\n") + c.line + "\nHMM A C G T\nx\n  body\n//\n");
    if (*c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().display(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().display();
    const Hmm& h = r.value();
    EXPECT_EQ((h.flags & hmm_flags::kStats) != 0, c.stats_flag);
    // Masks out the other bits, so that a flag unrelated to cutoffs cannot upset the comparison.
    EXPECT_EQ(h.flags & (hmm_flags::kGa | hmm_flags::kTc | hmm_flags::kNc), c.cutoff_flags);
    EXPECT_EQ(h.stats, c.stats);
    EXPECT_EQ(h.cutoffs, c.cutoffs);
  }
}

// A token x stands for exp(-x) with no check that the result is a probability: "-inf" gives
// infinity and "NaN" passes through. "1e3" underflows to 0, the same value as "*".
TEST(ProbToken, Values) {
  EXPECT_EQ(parse_prob_token("*").value(), 0.0f);
  EXPECT_EQ(parse_prob_token("0").value(), 1.0f);
  EXPECT_EQ(parse_prob_token("+0").value(), 1.0f);
  EXPECT_EQ(parse_prob_token("inf").value(), 0.0f);
  EXPECT_EQ(parse_prob_token("Infinity").value(), 0.0f);
  EXPECT_TRUE(std::isinf(parse_prob_token("-inf").value()));
  EXPECT_TRUE(std::isnan(parse_prob_token("NaN").value()));
  EXPECT_EQ(parse_prob_token("1e3").value(), 0.0f);
  EXPECT_NEAR(parse_prob_token("0.69315").value(), 0.5f, 1e-5);
  // The whole token must be one plain decimal number. The C function strtof would skip the blank
  // in " 1", read "0x1" as hexadecimal and stop at the comma in "1,5", so the parser has to be
  // stricter than that.
  for (const char* bad : {"", " 1", "**", "0x1", "1,5", "--1"}) {
    auto r = parse_prob_token(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), std::string("prob token: ") + bad);
  }
  EXPECT_EQ(parse_float_field("x", "EFFN").error(), "EFFN float: x");
}

// Writes a database's models file the way the press step does.
std::string press(const std::vector<Hmm>& models) {
  std::string out;
  // Records are appended back to back with no file header or count. The bytes of the first two
  // models are therefore a prefix of the bytes of all three, which the truncation test relies on.
  for (auto& h : models) write_pressed_model(out, h);
  return out;
}

TEST(PressedFiles, RoundTripTextPressedText) {
  // Alphabets of 4, 20 and 4 letters share one file, so a record size worked out with the wrong K
  // would misplace the next record. Annotation lines hold one character per node: 7 for the first
  // model, 30 for the second.
  std::vector<Hmm> originals;
  originals.push_back(testing::random_model(7, Alphabet::dna(), 1));
  originals.push_back(testing::random_model(30, Alphabet::amino(), 2));
  originals.push_back(testing::random_model(3, Alphabet::rna(), 3));
  originals[0].reference_line = "xx.xx.x";
  originals[0].consensus_line = "acgtacg";
  originals[0].accession = "ACC1";
  originals[1].description = "a protein model";
  originals[1].structure_line = std::string(30, 'H');
  originals[1].flags |= hmm_flags::kStats | hmm_flags::kGa;
  originals[1].stats = {-9.25f, 0.69f, -8.5f, 0.7f, -4.125f, 0.71f};
  originals[1].cutoffs[0] = 25;
  originals[1].cutoffs[1] = 24.5f;
  originals[1].seq_count = 40;
  originals[1].effective_seq_count = 3.25f;
  originals[2].max_length = 500;  // a maximum length does not survive pressing: the file holds -1

  std::string library;
  for (auto& h : originals) library += write_ascii_hmm(h);
  std::istringstream in(library);
  std::vector<Hmm> read;
  for (;;) {
    auto r = read_ascii_hmm(in);
    if (!r.ok()) {
      // Only Kind::eof may end the loop. Any other error fails the test, or a damaged library
      // would pass for a shorter one.
      ASSERT_EQ(r.error().kind, Kind::eof) << r.error().display();
      break;
    }
    read.push_back(std::move(r.value()));
  }
  ASSERT_EQ(read.size(), 3u);
  // Pressing loses the 500 set above, so the length goes back to the node count, 3, before the two
  // texts are compared.
  read[2].max_length = read[2].m;
  std::string text1;
  for (auto& h : read) text1 += write_ascii_hmm(h);

  // Presses the models read from text, not the ones first built. Any rounding by the text writer
  // has then already happened, and the floats below can be compared for equality.
  auto pressed = parse_pressed_models(press(read));
  ASSERT_TRUE(pressed.ok()) << pressed.error().display();
  ASSERT_EQ(pressed.value().size(), 3u);
  std::string text2;
  for (auto& h : pressed.value()) text2 += write_ascii_hmm(h);
  EXPECT_EQ(text1, text2);
  // The writer's text reads back to the text it came from, within the first round.
  EXPECT_EQ(library.substr(0, library.find("//\n")), text1.substr(0, text1.find("//\n")));

  for (std::size_t i = 0; i < read.size(); ++i) {
    const Hmm& a = read[i];
    const Hmm& b = pressed.value()[i];
    EXPECT_EQ(a.alphabet, b.alphabet);
    EXPECT_EQ(a.transitions, b.transitions);
    EXPECT_EQ(a.match_emissions, b.match_emissions);
    EXPECT_EQ(a.insert_emissions, b.insert_emissions);
    EXPECT_EQ(a.composition, b.composition);
    EXPECT_EQ(a.stats, b.stats);
    EXPECT_EQ(a.cutoffs, b.cutoffs);
    EXPECT_EQ(b.max_length, -1);
    // The stored flags are worked out from the fields the model really has, so they are compared
    // with pressed_flags(a) and not with a.flags.
    EXPECT_EQ(b.flags, pressed_flags(a));
  }
}

TEST(PressedFiles, RecordLayout) {
  Hmm h(4, Alphabet::dna());
  h.name = "n";
  h.reference_line = "xx.x";
  h.flags = hmm_flags::kAcc | hmm_flags::kCs;  // accession bit without accession; CS bit without line
  std::string out;
  write_pressed_model(out, h);
  EXPECT_EQ(out.substr(0, 4), "\xba\xed\xed\xe8");
  // magic, flags, M, code, 4x4 match, 5x4 insert, 5x7 transitions, name (4 + 2).
  std::size_t at = 16 + 4 * (16 + 20 + 35);
  // The name begins at byte 16 + 4 * 71 = 300. It is stored as a 4-byte length, low byte first,
  // that counts the closing NUL: 2 for "n".
  EXPECT_EQ(out.substr(at, 6), std::string("\x02\0\0\0n\0", 6));
  EXPECT_EQ(out.substr(at + 6, 4), std::string(4, '\0'));  // accession written absent
  // Annotation lines carry no length: they take M+2 bytes, here 6, with a NUL on each side of the
  // four characters. The description has no flag and so takes no bytes between the accession and
  // this line.
  EXPECT_EQ(out.substr(at + 10, 6), std::string("\0xx.x\0", 6));
  auto back = parse_pressed_models(out);
  ASSERT_TRUE(back.ok());
  const Hmm& b = back.value().at(0);
  // The accession bit survives without an accession, the CS bit is dropped because there is no
  // line, and the RF bit is added because there is one.
  EXPECT_EQ(b.flags, hmm_flags::kAcc | hmm_flags::kRf);
  EXPECT_FALSE(b.accession);
  EXPECT_EQ(b.reference_line, "xx.x");
  EXPECT_EQ(b.composition, std::vector<float>(4, -1.0f));

  // One composition entry at 0 sets the bit and writes all K entries.
  h.composition = {0, -1, -1, -1};
  // The writer appends, so without this the new record would follow the first, and at(0) would
  // still return the old one.
  out.clear();
  write_pressed_model(out, h);
  EXPECT_TRUE(pressed_flags(h) & hmm_flags::kCompo);
  EXPECT_EQ(parse_pressed_models(out).value().at(0).composition, h.composition);
}

TEST(PressedFiles, ReaderErrorsAndTruncation) {
  std::vector<Hmm> models = {testing::random_model(5, Alphabet::dna(), 4),
                             testing::random_model(6, Alphabet::amino(), 5),
                             testing::random_model(8, Alphabet::dna(), 6)};
  std::string bytes = press(models);
  // The size of the first two records is also the offset at which the third one starts.
  std::size_t third = press({models[0], models[1]}).size();
  // Cut at a record's end, the file reads as whole models; cut inside one, it is refused with the
  // model, its offset and the field where the bytes ran out (a scan dropped that model's calls).
  ASSERT_TRUE(parse_pressed_models(std::string_view(bytes).substr(0, third)).ok());
  EXPECT_EQ(parse_pressed_models(std::string_view(bytes).substr(0, third)).value().size(), 2u);
  // Bytes 0-3 of a record are the magic and 4-7 the flags; the emissions start at 16, so a cut at
  // 40 falls inside them. A record ends with 6 statistics, 6 cutoffs and 4 composition values of 4
  // bytes each, 64 bytes in all, so cutting 64 leaves no byte of the statistics.
  const struct {
    std::size_t cut;
    const char* field;
  } cuts[] = {{third + 3, "magic"},
              {third + 6, "flags"},
              {third + 40, "émissions"},
              {bytes.size() - 64, "statistiques"},
              {bytes.size() - 1, "composition"}};
  for (const auto& c : cuts) {
    auto r = parse_pressed_models(std::string_view(bytes).substr(0, c.cut));
    ASSERT_FALSE(r.ok()) << c.cut;
    EXPECT_EQ(r.error().display(), fmt::format("format binaire incohérent: modèle 3 (octet {}) coupé : le fichier "
                                               "finit à l'octet {} dans son champ {}",
                                               third, c.cut, c.field));
  }
  // With no header to miss, an empty file is a valid file of zero models.
  EXPECT_EQ(parse_pressed_models("").value().size(), 0u);

  // The index tells a file cut at a record's end from a whole one.
  SsiIndex index;
  index.add_file("lib.p3m");
  std::vector<std::size_t> at;
  ASSERT_TRUE(parse_pressed_models(bytes, &at).ok());
  ASSERT_EQ(at, (std::vector<std::size_t>{0, press({models[0]}).size(), third}));
  // The keys run m2, m1, m0 against the order of the records. The index is written sorted by key,
  // so the check must not assume that index order and file order agree.
  for (std::size_t k = 0; k < models.size(); ++k)
    index.primary.push_back({"m" + std::to_string(2 - k), 0, at[k], 0, 0});
  std::string p3i;
  index.write(p3i);
  EXPECT_EQ(pressed_index_fault(p3i, parse_pressed_models(bytes).value(), at), std::nullopt);
  std::vector<std::size_t> two;
  auto shorter = parse_pressed_models(std::string_view(bytes).substr(0, third), &two).value();
  EXPECT_EQ(pressed_index_fault(p3i, shorter, two),
            "3 modèles listés (octets 14-21) alors que le fichier des modèles en a 2 entiers");
  // Records moved within the file: the counts agree, an offset does not.
  std::vector<std::size_t> moved = at;
  moved[1] += 4;
  EXPECT_NE(pressed_index_fault(p3i, parse_pressed_models(bytes).value(), moved), std::nullopt);
  // The header's length is tested before its count is used: 40 bytes are reported as such,
  // although the count of 3 would also disagree with two models.
  EXPECT_EQ(pressed_index_fault(p3i.substr(0, 40), shorter, two), "en-tête de 40 octets au lieu de 78");

  struct Case {
    std::string bytes;
    std::string display;
  };
  std::string code6 = bytes;
  // The 16-byte record head holds magic, flags, M and alphabet code, 4 bytes each, so byte 12 is
  // the low byte of the code.
  code6[12] = 6;
  std::string code0 = bytes;
  code0[12] = 0;
  std::string swapped = bytes;
  // Reverses the four magic bytes, as a machine of the other byte order would have written them.
  // This gets its own message instead of the one for an unknown magic.
  std::swap(swapped[0], swapped[3]);
  std::swap(swapped[1], swapped[2]);
  Hmm unnamed(0, Alphabet::dna());
  std::string no_name;
  write_pressed_model(no_name, unnamed);
  // With M = 0 there are no match rows, only 4 insert and 7 transition values, so the name starts
  // at byte 60. An empty name takes 5 bytes, a length of 1 and a NUL; they are replaced by a bare
  // length of 0, which the reader refuses.
  no_name.replace(16 + 4 * (4 + 7), 5, std::string(4, '\0'));  // name length 0
  // The second row shows how the magic is loaded, low byte first: bc 0a 00 00 is reported as
  // 0x00000abc.
  Case cases[] = {
      {std::string(8, '\0'), "magic invalide : 0x00000000"},
      {std::string("\xbc\x0a\0\0", 4), "magic invalide : 0x00000abc"},
      {swapped, "byte order swap non supporté (input big-endian)"},
      {code6, "format binaire incohérent: abc_type=6 non supporté"},
      {code0, "format binaire incohérent: abc_type=0 non supporté"},
      {no_name, "format binaire incohérent: name NULL"},
  };
  for (auto& c : cases) {
    auto r = parse_pressed_models(c.bytes);
    ASSERT_FALSE(r.ok()) << c.display;
    EXPECT_EQ(r.error().display(), c.display);
  }
  auto missing = read_pressed_models("/nonexistent/db.p3m");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "io: No such file or directory");
}

TEST(PressedFiles, OptionalFieldsTheWriterNeverWrites) {
  Hmm h(2, Alphabet::dna());
  h.name = "m";
  h.checksum = 7;
  std::string out;
  write_pressed_model(out, h);
  // Set the map, mask and further-annotation bits and splice their fields in.
  std::uint32_t flags = pressed_flags(h) | hmm_flags::kMap | hmm_flags::kMask | hmm_flags::kMask2;
  std::string f(4, '\0');
  // The flags are stored low byte first, so byte i takes bits 8*i to 8*i+7.
  for (int i = 0; i < 4; ++i) f[i] = static_cast<char>(flags >> (8 * i));
  out.replace(4, 4, f);
  // For M = 2 and K = 4 there are 8 match, 12 insert and 21 transition values: 16 + 164 bytes,
  // plus 6 for the name "m", puts the first optional field at 186.
  std::size_t after_name = 16 + 4 * (8 + 12 + 21) + 6;
  out.insert(after_name, std::string(4, 'q'));      // mask line (M+2 bytes), before everything else optional
  out.insert(after_name + 4, std::string(4, 'w'));  // further annotation
  // Skips the 8 bytes just inserted and five 4-byte fields, which gives 214. The splices must be
  // made front to back, as this offset counts the earlier ones.
  std::size_t before_checksum = after_name + 8 + 4 + 4 + 4 + 4 + 4;
  out.insert(before_checksum, std::string(12, '\x01'));  // alignment map, M+1 values
  auto r = parse_pressed_models(out);
  ASSERT_TRUE(r.ok()) << r.error().display();
  ASSERT_EQ(r.value().size(), 1u);
  // The checksum lies right after the map and the cutoffs later still. If the reader skipped one
  // spliced field or took a wrong size, both would be read from shifted bytes and lose their
  // expected values.
  EXPECT_EQ(r.value()[0].checksum, 7u);
  EXPECT_EQ(r.value()[0].cutoffs[5], kUnsetCutoff);
}

TEST(PressedFiles, NameIndex) {
  SsiIndex index;
  index.add_file("dir/lib.hmm.p3m");
  // "ab" is entered twice and out of order: the index keeps both entries, sorted by key, with
  // offset 0 before 30.
  for (auto [key, off] : {std::pair<const char*, int>{"ab", 0}, {"a", 10}, {"b", 20}, {"ab", 30}}) {
    index.primary.push_back({key, 0, static_cast<std::uint64_t>(off), 0, 0});
  }
  std::string out;
  index.write(out);
  // The file name field is as wide as the path given to add_file plus a NUL, 15 + 1, although only
  // the last path component is stored in it. The key field fits the longest key, "ab", plus a NUL.
  const std::uint32_t flen = 16, plen = 3;
  ASSERT_EQ(out.size(), 78 + (flen + 16) + 4 * (plen + 26));
  EXPECT_EQ(out.substr(0, 4), "\xd3\xd3\xc9\xb3");
  EXPECT_EQ(out.substr(78, 12), std::string("lib.hmm.p3m\0", 12));
  std::size_t p = 78 + flen + 16;
  std::string order;
  for (int i = 0; i < 4; ++i) {
    std::string_view rec(out.data() + p + i * (plen + 26), plen + 26);
    // A record is the key field, a 2-byte file number and an 8-byte offset, high byte first. Index
    // plen + 9 is therefore the offset's lowest byte, which is enough for offsets below 256.
    order += std::string(rec.substr(0, rec.find('\0'))) + ":" +
             std::to_string(static_cast<unsigned char>(rec[plen + 2 + 7])) + " ";
  }
  EXPECT_EQ(order, "a:10 ab:0 ab:30 b:20 ");

  SsiIndex empty;
  empty.add_file("x.p3m");
  std::string e;
  empty.write(e);
  // With no keys the index is just the 78-byte header and one file entry, a 6-byte name field plus
  // 16 bytes.
  EXPECT_EQ(e.size(), 78u + 6 + 16);
}

TEST(PressedFiles, ReadFromDisk) {
  auto dir = std::filesystem::temp_directory_path() / ("profile_pressed_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "lib.p3m";
  std::vector<Hmm> models = {testing::random_model(9, Alphabet::dna(), 11)};
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read back.
  std::ofstream(path, std::ios::binary) << press(models);
  auto r = read_pressed_models(path);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 1u);
  EXPECT_EQ(r.value()[0].name, "model11");
  EXPECT_EQ(r.value()[0].alphabet.kind, AlphabetKind::dna);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::profile
