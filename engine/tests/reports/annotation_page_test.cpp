/*
 * Checks how GFF text becomes the JSON of the annotation page, and which message a bad file gives.
 * The helpers form a chain: feature() builds one GFF line, render() writes the text to genome.gff
 * in a sample folder and renders it, and render_error() keeps the text of the exception instead.
 * Expected values are compared as exact strings, so a changed message or JSON field shows here.
 * The last tests call the escape decoder and the UTF-8 error text directly, without a file.
 */
#include "reports/annotation_page.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>

#include "orvan/base/digest.hpp"
#include "report_test_support.hpp"

namespace orvan::engine {
namespace {
using testing::error_of;
using testing::SampleDir;

// Start and end are strings so that tests can pass values that are no plain number, such as "",
// "-1" or "+10".
std::string feature(const std::string& contig, const std::string& start, const std::string& end,
                    const std::string& strand = "+", const std::string& attributes = "ID=x",
                    const std::string& kind = "CDS") {
  // Eight tabs make the nine GFF columns. Attributes go in unescaped, so a tab inside them adds a
  // tenth column, which one case in Errors relies on.
  return contig + "\tannotwell\t" + kind + "\t" + start + "\t" + end + "\t.\t" + strand + "\t0\t" + attributes + "\n";
}

// Writes genome.gff again at each call, so one sample can serve several renders in a test, one
// after the other.
nlohmann::json render(const SampleDir& s, const std::string& text) {
  return render_annotation_page(s.put("genome.gff", text));
}

// Uses a sample of its own for each call, so no file from an earlier case can affect the message.
std::string render_error(const std::string& text) {
  SampleDir s;
  return error_of([&] { render(s, text); });
}

TEST(AnnotationPage, BuildsContigsCountsAndFeatures) {
  SampleDir s;
  std::string text = "##gff-version 3\r\n"
                     "##sequence-region ctg%2C1 1 500\n"
                     "# a comment\n"
                     "   \n" +
                     feature("ctg%2C1", "+10", "120", "+", "ID=g1;locus_tag=ARG_00001;gene=gyrA;product=DNA gyrase%3B A") +
                     feature("ctg%2C1", "200", "500", "-", "ID=g2;noequals;gene=a;gene=b", "rRNA") +
                     feature("small", "5", "90", ".", "") + feature("small", "1", "3", "?", "product=x%2Cy") +
                     "##FASTA\n>small description\nACGT ACGT\n#ACGT\n\n" + std::string(92, 'A') + "\n>other\nAC\n";
  auto data = render(s, text);
  EXPECT_EQ(data["source"], "genome.gff");
  EXPECT_EQ(data["sha256"], base::sha256_file(s.path / "genome.gff"));
  EXPECT_EQ(data["coordinate_system"], "GFF : coordonnées inclusives, première base = 1");
  // Counts go by the kind column. Three features use the default CDS and one passes rRNA. The dump
  // has its keys in alphabetical order, as nlohmann::json sorts them.
  EXPECT_EQ(data["counts"].dump(), R"({"CDS":3,"rRNA":1})");
  ASSERT_EQ(data["contigs"].size(), 3u);
  // Longest first; "small" takes its FASTA length (8 + 5 + 92 bases).
  EXPECT_EQ(data["contigs"][0].dump(),
            R"({"features":2,"id":"ctg,1","length":500,"length_source":"GFF sequence-region"})");
  EXPECT_EQ(data["contigs"][1].dump(), R"({"features":2,"id":"small","length":105,"length_source":"FASTA du GFF"})");
  // A contig known from its FASTA record alone is still listed, with no features.
  EXPECT_EQ(data["contigs"][2].dump(), R"({"features":0,"id":"other","length":2,"length_source":"FASTA du GFF"})");
  ASSERT_EQ(data["features"].size(), 4u);
  // The id comes from locus_tag even though ID=g1 is present. Escapes are decoded after the
  // attributes are split, so the %3B in the product gives a semicolon and does not end the value.
  EXPECT_EQ(data["features"][0].dump(),
            R"({"contig":"ctg,1","end":120,"gene":"gyrA","id":"ARG_00001","kind":"CDS","line":5,)"
            R"("product":"DNA gyrase; A","start":10,"strand":"+"})");
  // Without a locus_tag the id falls back to ID. The part with no equals sign is passed over, and
  // the second gene replaces the first.
  EXPECT_EQ(data["features"][1]["id"], "g2");
  EXPECT_EQ(data["features"][1]["gene"], "b");
  // Features keep the order of the file: the one starting at 5 comes before the one starting at 1.
  // With no attributes the id is an empty string, not an error.
  EXPECT_EQ(data["features"][2]["id"], "");
  EXPECT_EQ(data["features"][3]["product"], "x,y");
}

TEST(AnnotationPage, MinimumLengthsAndTies) {
  SampleDir s;
  // With neither region nor FASTA, the highest end gives the length: 70, 70 and 9. The tie goes by
  // name, so "a" precedes "b" although "b" comes first in the file.
  auto data = render(s, feature("b", "1", "70") + feature("a", "5", "70") + feature("c", "1", "9"));
  EXPECT_EQ(data["contigs"][0]["id"], "a");
  EXPECT_EQ(data["contigs"][1]["id"], "b");
  EXPECT_EQ(data["contigs"][0]["length_source"], "minimum déduit des annotations");
  EXPECT_EQ(data["contigs"][2]["length"], 9);
  auto region_only = render(s, "##sequence-region chr 1 42\n");
  EXPECT_EQ(region_only["contigs"][0]["length"], 42);
  EXPECT_TRUE(region_only["features"].empty());
  // A feature ending exactly at the declared length is accepted.
  EXPECT_NO_THROW(render(s, "##sequence-region chr 1 42\n" + feature("chr", "1", "42")));
}

TEST(AnnotationPage, Errors) {
  // Pairs of input and exact message. A start of 0 parses and then fails the range check, while
  // "-1", "" and a twenty-digit number beyond 64 bits fail while being read, hence two different
  // messages. A declared length must cover the features: an end of 11 on a region of 10 is
  // refused. The FASTA length must fit too: 11 bases do not match a region of 10, and 3 bases
  // cannot hold a feature ending at 10. A bad byte written as %FF and one stored raw in the file
  // also give different messages.
  const std::pair<std::string, std::string> cases[] = {
      {"# only\n\n", "Aucun contig ni annotation dans le GFF"},
      {"c\t.\tCDS\t1\t2\t.\t+\t0\n", "GFF : neuf colonnes attendues, ligne 1"},
      {"#\n" + feature("c", "1", "2", "+", "a=1\tb=2"), "GFF : neuf colonnes attendues, ligne 2"},
      {feature("c", "0", "2"), "Coordonnées ou brin GFF invalides, ligne 1"},
      {feature("c", "5", "2"), "Coordonnées ou brin GFF invalides, ligne 1"},
      {feature("c", "1", "2", "*"), "Coordonnées ou brin GFF invalides, ligne 1"},
      {feature("c", "-1", "2"), "Coordonnée GFF invalide, ligne 1"},
      {feature("c", "", "2"), "Coordonnée GFF invalide, ligne 1"},
      {feature("c", "1", "99999999999999999999"), "Coordonnée GFF invalide, ligne 1"},
      {"##sequence-region c 2 100\n", "Région GFF non prise en charge, ligne 1"},
      {"##sequence-region c 1 100 x\n", "Région GFF non prise en charge, ligne 1"},
      {"##sequence-region c 1 abc\n", "Longueur GFF invalide"},
      {"##sequence-region c 1 0\n", "Longueur GFF nulle"},
      {"##sequence-region c 1 10\n" + feature("c", "1", "11"), "Annotation hors contig, ligne 2"},
      {"##FASTA\nACGT\n", "Séquence GFF sans en-tête FASTA"},
      {"##FASTA\n>a\nA\n>a\nA\n", "Identifiant FASTA vide ou dupliqué dans le GFF"},
      {"##FASTA\n>\nA\n", "Identifiant FASTA vide ou dupliqué dans le GFF"},
      {"##sequence-region c 1 10\n##FASTA\n>c\nACGTACGTACG\n", "Longueur FASTA incompatible avec les coordonnées GFF"},
      {feature("c", "1", "10") + "##FASTA\n>c\nACG\n", "Longueur FASTA incompatible avec les coordonnées GFF"},
      {feature("c", "1", "2", "+", "product=a%3"), "Attribut GFF échappé invalide"},
      {feature("c", "1", "2", "+", "product=a%zz"), "Attribut GFF échappé invalide"},
      {feature("c", "1", "2", "+", "product=%FF"), "invalid utf-8 sequence of 1 bytes from index 0"},
      {"c\t.\tCDS\t1\t2\t.\t+\t0\t\xff\n", "stream did not contain valid UTF-8"},
  };
  // The input is printed when a case fails, since several cases share one message.
  for (const auto& [text, message] : cases) EXPECT_EQ(render_error(text), message) << text;
}

// The page takes at most a million features; the next one sends the user to the file. (The
// accepted million itself builds a page of 1.5 GB, too heavy for a test.)
TEST(AnnotationPage, MoreThanAMillionFeaturesAreRefused) {
  std::string text;
  // Empty attributes keep the line at 27 bytes, so the whole text stays near 27 MB.
  const std::string line = feature("c", "1", "1", "+", "");
  text.reserve(line.size() * (kGffFeatureLimit + 1));
  // The <= makes one line more than the limit, the smallest count that is refused.
  for (std::size_t i = 0; i <= kGffFeatureLimit; ++i) text += line;
  EXPECT_EQ(render_error(text), "Plus d’un million d’annotations : utilisez le fichier GFF");
}

TEST(AnnotationPage, DirectiveVariantsAreComments) {
  SampleDir s;
  // A tab after the directive name makes it a comment; "##FASTA " is not the marker.
  auto data = render(s, "##sequence-region\tc 1 5\n##FASTA \n" + feature("c", "1", "7"));
  // Length 7 shows that both lines were ignored. A region of 5 would have refused the feature
  // ending at 7, and a FASTA marker would have turned the feature line into sequence without a
  // header.
  EXPECT_EQ(data["contigs"][0]["length"], 7);
}

TEST(DecodeGffEscapes, Cases) {
  EXPECT_EQ(decode_gff_escapes(""), "");
  // Hex digits may be in either case, and %25 gives a plain percent sign that is not decoded
  // again.
  EXPECT_EQ(decode_gff_escapes("a%3Bb%2c%25"), "a;b,%");
  // The two escapes are single bytes that form one character only together, so UTF-8 can be
  // checked only once the bytes are joined.
  EXPECT_EQ(decode_gff_escapes("%C3%A9"), "é");
  EXPECT_EQ(error_of([] { decode_gff_escapes("%4"); }), "Attribut GFF échappé invalide");
  EXPECT_EQ(error_of([] { decode_gff_escapes("%"); }), "Attribut GFF échappé invalide");
  EXPECT_EQ(error_of([] { decode_gff_escapes("ab%C3"); }), "incomplete utf-8 byte sequence from index 2");
}

TEST(Utf8ErrorText, MatchesTheDecoderTexts) {
  // "Incomplete" means the text ends inside a character that was valid so far; "invalid" means a
  // byte cannot follow. The count is the number of bytes accepted before that one: in E2 82 28 the
  // first two fit and 28 does not, so it says 2. The index is where the broken character starts.
  // C0 80 and ED A0 80 stop after one byte because UTF-8 forbids overlong forms and surrogates.
  // Valid text gives an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", ""},
      {"a\xC3", "incomplete utf-8 byte sequence from index 1"},
      {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\xE2\x28\xA1", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xE2\x82\x28", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"xx\xF0\x9F\x98\x28", "invalid utf-8 sequence of 3 bytes from index 2"},
      {"\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_error_text(bytes), text);
}

}  // namespace
}  // namespace orvan::engine
