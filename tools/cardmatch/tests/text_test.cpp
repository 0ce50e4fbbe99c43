// Title fields, the JSON text writer and the model helpers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "../src/core/text_io.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/cardmatch/database.hpp"
#include "orvan/cardmatch/fields.hpp"
#include "orvan/cardmatch/models.hpp"
#include "orvan/cardmatch/pyjson.hpp"

namespace orvan::cardmatch {
namespace {

// Puts the field in the fourth '|' piece, the first one after "gnl", "LS_ORD_ID" and "7 1234_1 ";
// extract_nth_bar counts from there, so its index 0 is this field.
std::string title_with(std::string_view field) { return "gnl|LS_ORD_ID|7 1234_1 |" + std::string(field) + "| x"; }

// Each case checks both the kind chosen and the text it prints as, since a wrong kind can still
// print plausibly.
TEST(BarField, TypesTheValueAfterTheColon) {
  struct Case {
    std::string field;
    BarField::Kind kind;
    std::string text;
  };
  // Only a run of digits that fits a signed 64-bit integer is Int: "007" loses its zeros, while
  // "-3" has a sign and becomes the real -3.0. 12345678901234567890 is above 9223372036854775807,
  // so it is a Float, printed with its 17 shortest digits and then zeros. A number followed by a
  // word stays Text.
  const Case cases[] = {
      {" model_type_id: 40292 ", BarField::Kind::Int, "40292"},
      {" pass_bitscore: 750.5", BarField::Kind::Float, "750.5"},
      {" ModelName-1", BarField::Kind::Text, "ModelName-1"},
      {"score: -3", BarField::Kind::Float, "-3.0"},
      {"id: 007", BarField::Kind::Int, "7"},
      {"n: 12345678901234567890", BarField::Kind::Float, "12345678901234567000.0"},
      {"x:", BarField::Kind::Text, ""},
      {"x: ", BarField::Kind::Text, ""},
      {" v: inf", BarField::Kind::Float, "inf"},
      {" v: 120 bits", BarField::Kind::Text, "120 bits"},
  };
  for (const auto& c : cases) {
    BarField f = extract_nth_bar(title_with(c.field), 0);
    EXPECT_EQ(f.kind, c.kind) << c.field;
    EXPECT_EQ(f.to_python_string(), c.text) << c.field;
  }
  // Past the last piece: the empty text.
  EXPECT_EQ(extract_nth_bar("gnl|LS_ORD_ID|7 a_b", 0).kind, BarField::Kind::Text);
  // This title has three pieces, so index 0, the fourth, does not exist; the result is an empty
  // Text and no error.
  EXPECT_EQ(extract_nth_bar("gnl|LS_ORD_ID|7 a_b", 0).text, "");
}

// Reals print in plain decimal notation here, with no exponent at either end of the scale and ".0"
// on whole values. python_repr below follows other rules: 0.00001 is "0.00001" here and "1e-05"
// there.
TEST(BarField, PythonTextOfReals) {
  EXPECT_EQ(BarField::of_float(500.0).to_python_string(), "500.0");
  EXPECT_EQ(BarField::of_float(12.5).to_python_string(), "12.5");
  EXPECT_EQ(BarField::of_float(0.00001).to_python_string(), "0.00001");
  EXPECT_EQ(BarField::of_float(1e21).to_python_string(), "1000000000000000000000.0");
  EXPECT_EQ(BarField::of_float(-0.0).to_python_string(), "-0.0");
  EXPECT_EQ(BarField::of_float(std::nan("")).to_python_string(), "nan");
  EXPECT_EQ(BarField::of_float(-std::numeric_limits<double>::infinity()).to_python_string(), "-inf");
  EXPECT_EQ(BarField::of_int(3).to_python_string(), "3");
}

// The header cuts at '#' into five pieces, 0 to 4. Numeric pieces are read through their
// surrounding blanks, but piece 0 keeps its trailing one ("orf_1 ").
TEST(HashField, ReadsPredictedGeneFields) {
  const std::string def = "orf_1 # 10 # 300 # -1 # ID=1";
  EXPECT_EQ(extract_nth_hash(def, 1).kind, HashField::Kind::Int);
  EXPECT_EQ(extract_nth_hash(def, 1).i, 10);
  EXPECT_EQ(extract_nth_hash(def, 2).i, 300);
  // Piece 3 is the strand: -1 and 1 come back as the signs "-" and "+", in `text` and not in `i`.
  EXPECT_EQ(extract_nth_hash(def, 3).text, "-");
  EXPECT_EQ(extract_nth_hash("a # 1 # 2 # 1", 3).text, "+");
  EXPECT_EQ(extract_nth_hash(def, 0).text, "orf_1 ");
  // Two failures stay distinct: OutOfRange when the header has '#' but too few pieces, Absent when
  // it has no '#' at all.
  EXPECT_EQ(extract_nth_hash(def, 5).kind, HashField::Kind::OutOfRange);
  EXPECT_EQ(extract_nth_hash("no hash here", 1).kind, HashField::Kind::Absent);
  EXPECT_EQ(extract_nth_hash("a # x1 # 2", 1).kind, HashField::Kind::Text);
}

TEST(AlignTitle, SplitsReferenceModelAndSequence) {
  auto t = parse_align_title("gnl|LS_ORD_ID|7 1234_1 | model_type_id: 40292");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->hit_ref, "gnl|LS_ORD_ID|7");
  EXPECT_EQ(t->model_id, "1234");
  EXPECT_EQ(t->seq_index, "1");
  // The underscore must be in the first word after the blank: "1234" has none, and the one in
  // "x_1" does not count.
  EXPECT_FALSE(parse_align_title("gnl|LS_ORD_ID|7 1234 x_1"));
  EXPECT_FALSE(parse_align_title("noblank"));
  EXPECT_EQ(trim_after_last_underscore("contig_12_3"), "contig_12");
  EXPECT_EQ(trim_after_last_underscore("contig"), "contig");
}

TEST(FindNumDash, CountsGapsUpToPosition) {
  // The position counts letters, not columns: the third letter of AC--GT is G, which stands after
  // both dashes, giving 2. The second letter, C, comes before them, giving 0.
  EXPECT_EQ(find_num_dash("AC--GT", 3), 2u);
  EXPECT_EQ(find_num_dash("AC--GT", 2), 0u);
  // A position beyond the four letters counts every dash instead of failing.
  EXPECT_EQ(find_num_dash("AC--GT", 9), 2u);
}

TEST(PyJson, ReprOfDoubles) {
  // The pairs straddle the switches to exponent form: 0.0001 is still plain and 0.00001 is not,
  // and 1e16 already has an exponent. 5e-324 is the smallest positive double, and the sign of -0.0
  // must survive.
  const std::pair<double, const char*> cases[] = {
      {100.0, "100.0"},      {0.0001, "0.0001"}, {0.00001, "1e-05"}, {1e16, "1e+16"},
      {1.5e300, "1.5e+300"}, {5e-324, "5e-324"}, {-0.5, "-0.5"},     {2.0, "2.0"},
      {1e22, "1e+22"},       {0.0, "0.0"},       {-0.0, "-0.0"},     {123456789012345.6, "123456789012345.6"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(python_repr(v), text) << v;
  // Non-finite values take the spelling of Python's JSON writer, unlike the "nan" and "-inf" of
  // BarField.
  EXPECT_EQ(python_repr(std::nan("")), "NaN");
  EXPECT_EQ(python_repr(std::numeric_limits<double>::infinity()), "Infinity");
}

TEST(PyJson, DumpsKeepsInsertionOrderAndEscapes) {
  Json o = Json::object();
  o["b"] = 1;
  o["a"] = 2;
  EXPECT_EQ(dumps(o), R"({"b": 1, "a": 2})");
  std::string text;
  // Output is pure ASCII: the two bytes C3 A9 are U+00E9, and the four-byte U+1F600 needs the
  // surrogate pair d83d, de00. DEL is escaped as well, while '/' is left alone.
  write_string(text, "\t\xC3\xA9\xF0\x9F\x98\x80\x7F\"\\/");
  EXPECT_EQ(text, R"("\t\u00e9\ud83d\ude00\u007f\"\\/")");
  // Plain runs between escapes, at both ends, and a bad byte amid them.
  text.clear();
  // The literal is split before "end" because a hex escape takes every hex digit that follows, so
  // the 'e' would join \xFF. That lone byte is not UTF-8 and becomes U+FFFD.
  write_string(text,
               "gene A\"(bla)\\x\x1f~ \xC3\xA9tat\xFF"
               "end");
  EXPECT_EQ(text, R"("gene A\"(bla)\\x\u001f~ \u00e9tat\ufffdend")");
  // The two integer extremes must print digit for digit; passing through a double would round the
  // first to 18446744073709551616.
  EXPECT_EQ(dumps(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(dumps(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(dumps(Json::parse("[1, [], {}, null, true, 2.5]")), "[1, [], {}, null, true, 2.5]");
  // python_str departs from dumps at the top level: null gives an empty text, true gives "True",
  // and a string comes without quotes or escapes. An array prints as dumps writes it.
  EXPECT_EQ(python_str(Json(nullptr)), "");
  EXPECT_EQ(python_str(Json(true)), "True");
  EXPECT_EQ(python_str(Json("a\"b")), "a\"b");
  EXPECT_EQ(python_str(Json::parse("[1,2]")), "[1, 2]");
}

TEST(Helpers, Round2RoundsTheStoredValue) {
  // Rounding looks at the binary value held: 1.005 and 2.675 are stored slightly below the tie and
  // go down, 12.345 slightly above and goes up. 0.125 and 0.375 are exact ties and go to the even
  // digit, 0.12 and 0.38.
  const std::pair<double, double> cases[] = {{33.333333, 33.33}, {66.666666, 66.67}, {1.005, 1.0},  {12.345, 12.35},
                                             {0.125, 0.12},      {0.375, 0.38},      {2.675, 2.67}, {12.5, 12.5}};
  for (auto [in, out] : cases) EXPECT_EQ(round2(in), out) << in;
  EXPECT_TRUE(std::isinf(round2(std::numeric_limits<double>::infinity())));
  // JSON has no infinity, so float_value turns it into null.
  EXPECT_TRUE(float_value(std::numeric_limits<double>::infinity()).is_null());
}

TEST(Helpers, TranslateAndReverseComplement) {
  // Codons are read in either case: atg is M, NNN is X, taa is '*', and the incomplete GT at the
  // end is dropped.
  EXPECT_EQ(translate_table11("atgNNNtaaGT"), "MX*");
  // GTG and TTG can start a gene in table 11 but are still translated as V and L, even in first
  // place.
  EXPECT_EQ(translate_table11("GTGTTGATG"), "VLM");
  EXPECT_EQ(translate_table11("AUG"), "X");
  // The case of each base travels with it: the lower-case g and t come out as c and a.
  EXPECT_EQ(reverse_complement("ACgtN"), "NacGT");
}

TEST(Helpers, AstSourcesInListOrder) {
  Json model = Json::parse(R"({"model_param": {"snp": {"WHO-R": {"1": "S80I"}, "Curated-R": {"2": "S80I"},
                                 "FungAMR": {"3": "S80L"}, "CRyPTIC-R": "S80I"}}})");
  // Curated-R comes first although the document has WHO-R before it. FungAMR lists another change,
  // S80L, and the CRyPTIC-R entry is a bare string instead of an object, so neither is named.
  EXPECT_EQ(get_ast_source_raw(model, "S80I"), "Curated-R; WHO-R");
  EXPECT_EQ(get_ast_source_raw(model, "D87N"), "");
  EXPECT_EQ(get_ast_source_raw(Json::object(), "S80I"), "");
}

TEST(Helpers, FieldReaders) {
  Json e = Json::object();
  e["t"] = "5";
  // 2^63 is one more than a signed 64-bit integer holds; int_field gives 0 for it and does not
  // wrap to a negative number.
  e["u"] = std::uint64_t{1} << 63;
  e["i"] = -4;
  e["f"] = 2.5;
  // No conversion takes place: the text "5" and the real 2.5 read as 0, just like a missing key,
  // so a caller cannot tell these from a stored 0.
  EXPECT_EQ(int_field(e, "t"), 0);
  EXPECT_EQ(int_field(e, "u"), 0);
  EXPECT_EQ(int_field(e, "i"), -4);
  EXPECT_EQ(int_field(e, "f"), 0);
  EXPECT_EQ(int_field(e, "missing"), 0);
  EXPECT_EQ(string_field(e, "t"), "5");
  EXPECT_EQ(string_field(e, "i"), "");
}

TEST(Numbers, StrictReaders) {
  EXPECT_EQ(parse_signed("+83"), 83);
  EXPECT_EQ(parse_signed("-5"), -5);
  // The whole text must be the number: a trailing letter, a leading blank, a sign alone or a value
  // beyond 64 bits gives no result.
  for (const char* bad : {"83a", "", "+", "-", " 1", "99999999999999999999"}) EXPECT_FALSE(parse_signed(bad)) << bad;
  EXPECT_EQ(parse_real(".5"), 0.5);
  EXPECT_EQ(parse_real("5."), 5.0);
  EXPECT_EQ(parse_real("1e3"), 1000.0);
  EXPECT_TRUE(std::isinf(*parse_real("-Infinity")));
  EXPECT_TRUE(std::isnan(*parse_real("NaN")));
  for (const char* bad : {"0x10", "e5", "1e", "abc", ""}) EXPECT_FALSE(parse_real(bad)) << bad;
}

TEST(Helpers, ComplementaryStrandKeepsTheOrder) {
  // The order is kept, so ACGT gives TGCA; a reverse complement would give ACGT again.
  EXPECT_EQ(complementary_strand("ACGT"), "TGCA");
  EXPECT_EQ(complementary_strand("BDHKMNRSVWY"), "VHDMKNYSBWR");
  try {
    complementary_strand("ACgT");
    FAIL();
  } catch (const base::Error& e) {
    // The first base missing from the table is named, and lower case is not in it.
    EXPECT_EQ(e.top(), "complementary_strand : base 'g' absente de la table (KeyError chez l'oracle)");
  }
}

// A staged file (the database's FASTA, the JSON document) follows a link (the link stays, the
// file it names gets the text) and is written into a FIFO, never replacing either.
TEST(StagedFile, LinksAndFifosAreWrittenThrough) {
  namespace fs = std::filesystem;
  // mkdtemp overwrites the X's in place, hence a mutable string and not a temporary path.
  std::string tmpl = (fs::temp_directory_path() / "cardmatch-staged-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  { std::ofstream(dir / "real.fasta") << "old"; }
  // The target is relative, so it resolves from the link's own folder and not from the working
  // directory.
  fs::create_symlink("real.fasta", dir / "link.fasta");
  {
    BufferedFile out(dir / "link.fasta", "création de ", /*staged=*/true);
    out.write(">a\nMK\n");
    out.commit();
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.fasta"));
  std::ifstream in(dir / "real.fasta");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ">a\nMK\n");
  const fs::path fifo = dir / "pipe.fasta";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reading end is opened first, and without blocking: opening a FIFO waits for the other end,
  // and this single thread would hang on either side.
  const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(rfd, 0);
  {
    BufferedFile out(fifo, "création de ", /*staged=*/true);
    out.write(">b\nWW\n");
    out.commit();
  }
  EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO was replaced";
  char buf[16];
  // The six bytes ">b\nWW\n" wait in the pipe after the writer has closed it, because rfd keeps it
  // open. The larger buffer would reveal extra bytes.
  EXPECT_EQ(::read(rfd, buf, sizeof buf), 6);
  ::close(rfd);
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++names;
  // The three names are real.fasta, link.fasta and pipe.fasta.
  EXPECT_EQ(names, 3u) << "a staging file was left behind";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvan::cardmatch

namespace orvan::cardmatch {

// The records cardmatch reads from FASTA text: lines before the first header skipped, the
// identifier the header's first word, trailing blanks (Unicode too) dropped from sequence lines.
TEST(FastaRecords, KeepsCardmatchsReadingOfFastaText) {
  using Records = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string text;
    Records records;
  };
  // Only trailing blanks go: " A C" keeps its leading and inner ones, and the em space U+2003
  // after A is dropped. A bare ">" still opens a record with an empty identifier, repeated names
  // stay separate records, and text without a header gives none.
  const Case cases[] = {
      {">a desc\nAC \r\nGT\t\n>b\n", {{"a", "ACGT"}, {"b", ""}}},
      {"@x\nAC\n>  c d\n A C\n\n", {{"c", " A C"}}},
      {">\n>d\nA\xe2\x80\x83\n>d\nG", {{"", ""}, {"d", "A"}, {"d", "G"}}},
      {"ACGT\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(fasta_records(c.text), c.records) << c.text;
}

}  // namespace orvan::cardmatch
