/*
 * Compares the typing program's output formats with exact expected text: separated rows, the JSON
 * document and the FASTA of novel alleles. Rows are written to an in-memory Output, while the
 * other two are plain functions from entries to text, so no case needs a file.
 */
#include "orvan/seqtyper/output.hpp"

#include <gtest/gtest.h>

#include "orvan/base/digest.hpp"

namespace orvan::seqtyper {
namespace {

// Only a cell holding the separator or a quote is quoted, and only then are its quotes and
// backslashes doubled. The cell with a tab and a trailing backslash therefore changes under a tab
// separator but stays as it is under a comma.
TEST(Output, EscapesCells) {
  struct Case {
    std::string cell;
    char sep;
    std::string out;
  } cases[] = {
      {"a,b", ',', "\"a,b\""},   {"x\"y", '\t', "\"x\"\"y\""}, {"t\tb\\", '\t', "\"t\tb\\\\\""},
      {"t\tb\\", ',', "t\tb\\"}, {"plain\\", '\t', "plain\\"},
  };
  for (auto& c : cases) EXPECT_EQ(escape_cell(c.cell, c.sep), c.out) << c.cell;
  Output o = Output::to_memory(',');
  // print_row escapes its cells and an empty row is a bare newline; print_line leaves its comma
  // unquoted.
  o.print_row({"f,1", "s", "-5"});
  o.print_row({});
  o.print_line("raw,line");
  o.flush();
  EXPECT_EQ(o.memory(), "\"f,1\",s,-5\n\nraw,line\n");
}

// Loci come out sorted, abcZ before adk although given after it. Absent alleles print as null, an
// empty list as {}.
TEST(Output, JsonDocument) {
  EXPECT_EQ(json_text({}), "[]\n");
  std::vector<JsonEntry> entries = {
      {"s1.fa", "in/s1.fa", "neisseria", "11",
       std::vector<std::pair<std::string, std::string>>{{"adk", "3"}, {"abcZ", "2"}}},
      {"q\"\t\x01", "b", "-", "-", std::nullopt},
      {"e", "e", "x", "-", std::vector<std::pair<std::string, std::string>>{}},
  };
  EXPECT_EQ(json_text(entries),
            "[\n"
            "   {\n"
            "      \"alleles\" : {\n"
            "         \"abcZ\" : \"2\",\n"
            "         \"adk\" : \"3\"\n"
            "      },\n"
            "      \"filename\" : \"in/s1.fa\",\n"
            "      \"id\" : \"s1.fa\",\n"
            "      \"scheme\" : \"neisseria\",\n"
            "      \"sequence_type\" : \"11\"\n"
            "   },\n"
            "   {\n"
            "      \"alleles\" : null,\n"
            "      \"filename\" : \"b\",\n"
            "      \"id\" : \"q\\\"\\t\\u0001\",\n"
            "      \"scheme\" : \"-\",\n"
            "      \"sequence_type\" : \"-\"\n"
            "   },\n"
            "   {\n"
            "      \"alleles\" : {},\n"
            "      \"filename\" : \"e\",\n"
            "      \"id\" : \"e\",\n"
            "      \"scheme\" : \"x\",\n"
            "      \"sequence_type\" : \"-\"\n"
            "   }\n"
            "]\n");
}

// Four entries give two records: the repeated ACGT of s.g keeps its first label, L1, and the
// sequence N leaves no record, so s.h is represented by GG.
TEST(Output, NovelFasta) {
  std::vector<NovelEntry> e = {
      {"L1", "s", "g", "ACGT"}, {"L2", "s", "g", "ACGT"}, {"L2", "s", "h", "N"}, {"L2", "s", "h", "GG"}};
  auto [text, n] = novel_fasta_text(e);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(text, ">s.g-" + base::md5_hex("ACGT") + " L1\nACGT\n>s.h-" + base::md5_hex("GG") + " L2\nGG\n");
}

}  // namespace
}  // namespace orvan::seqtyper
