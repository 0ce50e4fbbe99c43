// The search shim: its argument rule, then end to end with a copy of the built shim beside our
// own lsearchn (as lsearchn.exe) searching a database under a folder whose name holds a space,
// and beside a stand-in that records its arguments.
#include "shim.hpp"

#include <gtest/gtest.h>

#include "../../adapters/tests/child_run.hpp"

namespace orvan::searchshim {
namespace {

namespace fs = std::filesystem;
using adapters::ArgList;
using adapters::testing::Ran;
using adapters::testing::run_program;
using adapters::testing::slurp;

ArgList quoted(const ArgList& args) {
  auto r = quote_db_argument(args);
  return std::holds_alternative<ArgList>(r) ? std::get<ArgList>(r)
                                            : ArgList{"error: " + std::get<adapters::RoadError>(r).text()};
}

TEST(QuoteDb, TheFirstValueWithWhiteSpace) {
  struct Case {
    ArgList in, out;
  };
  const Case cases[] = {
      {{"-query", "q.fa", "-db", "/data/db"}, {"-query", "q.fa", "-db", "/data/db"}},
      {{"-db", "/Program Files/db"}, {"-db", "\"/Program Files/db\""}},
      {{"-db",
        "/a\xc2\xa0"
        "b/db"},
       {"-db",
        "\"/a\xc2\xa0"
        "b/db\""}},  // no-break space
      {{"-db",
        "/a\xe3\x80\x80"
        "b/db"},
       {"-db",
        "\"/a\xe3\x80\x80"
        "b/db\""}},  // ideographic space
      {{"-db", "/a\tb"}, {"-db", "\"/a\tb\""}},
      {{"-db", ""}, {"-db", ""}},
      {{"-db", "/x y", "-db", "/z w"}, {"-db", "\"/x y\"", "-db", "/z w"}},
      {{"--db", "/x y", "-DB", "/x y"}, {"--db", "/x y", "-DB", "/x y"}},
      {{"-outfmt", "6 sseqid slen", "-db", "d"}, {"-outfmt", "6 sseqid slen", "-db", "d"}},
      {{}, {}},
      {{"-query", "q", "-db"}, {"error: -db value missing"}},
      {{"-db", "\xff\xfe"}, {"error: non-UTF8 database path"}},
      {{"-db", "/a\"b"}, {"error: database path contains a quote"}},
      // Only the first "-db" is examined.
      {{"-db", "d", "-db", "/a\"b"}, {"-db", "d", "-db", "/a\"b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted(c.in), c.out);
}

class Shim : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch_.path / "shim dir";
    shim_ = adapters::testing::install_copy(fs::path(std::string(ORVAN_BINARY_DIR)) / "bin" / "searchshim", folder_);
  }
  adapters::testing::ScratchDir scratch_;
  fs::path folder_, shim_;
};

TEST_F(Shim, OurSearchProgramFindsTheGenesUnderASpacedPath) {
  const fs::path bin = fs::path(std::string(ORVAN_BINARY_DIR)) / "bin";
  fs::create_symlink(bin / "lsearchn", folder_ / kSearchProgram);
  // Two genes; the query is a stretch of the second.
  const std::string g1 = "ATGAAACGCATTAGCACCACCATTACCACCACCATCACCATTACCACAGGTAACGGTGCGGGCTGA";
  const std::string g2 =
      "ATGAGTATTCAACATTTCCGTGTCGCCCTTATTCCCTTTTTTGCGGCATTTTGCCTTCCTGTTTTTGCTCACCCAGAAACGCTGGTGAAAGTAAAAGATGCTGAAGATCAGT"
      "TGGGTGCACGAGTGGGTTACATCGAACTGGATCTCAACAGCGGTAAGATCCTTGAGAGTTTTCGCCCCGAAGAACGTTTTCCAATGATGAGCACTTTTAAAGTTCTGCTATG"
      "TGGCGCGGTATTATCCCGTATTGACGCCGGGCAAGAGCAACTCGGTCGCCGCATACACTATTCTCAGAATGA";
  const fs::path dbdir = scratch_.path / "my databases";
  fs::create_directories(dbdir);
  std::ofstream(dbdir / "genes.fa") << ">gene_one\n" << g1 << "\n>gene_two\n" << g2 << "\n";
  const Ran made = run_program(bin / "makelsearchdb",
                               {"--in", (dbdir / "genes.fa").string(), "--out", (dbdir / "genes").string(), "--dbtype",
                                "nucl", "--parse_seqids"},
                               scratch_.path);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string query = g2.substr(40, 200);
  std::ofstream(scratch_.path / "q.fa") << ">q\n" << query << "\n";
  const fs::path report = scratch_.path / "hits.tsv";
  const ArgList args = {"-query",     (scratch_.path / "q.fa").string(),
                        "-out",       report.string(),
                        "-db",        (dbdir / "genes").string(),
                        "-outfmt",    "6 sseqid slen length nident qseqid qstart qend sstrand",
                        "-word_size", "32"};
  const Ran r = run_program(shim_, args, scratch_.path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The query is found once, whole and exact, on the gene it was cut from.
  EXPECT_EQ(slurp(report), "gene_two\t" + std::to_string(g2.size()) + "\t200\t200\tq\t1\t200\tplus\n");

  // A database that is not there: the search program's own failure and exit code, passed on.
  ArgList missing = args;
  missing[5] = (dbdir / "none here").string();
  const Ran direct = run_program(bin / "lsearchn", missing, scratch_.path);
  const Ran shimmed = run_program(shim_, missing, scratch_.path);
  EXPECT_NE(shimmed.exit_code, 0);
  EXPECT_EQ(shimmed.exit_code, direct.exit_code);
}

TEST_F(Shim, ArgumentsPassedOnAndErrorsStartNothing) {
  const fs::path record = scratch_.path / "args.txt";
  adapters::testing::write_recorder(folder_ / kSearchProgram, record, 7);
  const ArgList args = {"-query", "q.fa", "-db", "/data/my db", "-outfmt", "6 sseqid slen"};
  const Ran r = run_program(shim_, args, scratch_.path);
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(slurp(record), "<-query>\n<q.fa>\n<-db>\n<\"/data/my db\">\n<-outfmt>\n<6 sseqid slen>\n");
  fs::remove(record);
  const Ran bad = run_program(shim_, {"-query", "q.fa", "-db"}, scratch_.path);
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.err, "ORVAN native dependency: -db value missing\n");
  EXPECT_FALSE(fs::exists(record));
  fs::remove(folder_ / kSearchProgram);
  const Ran none = run_program(shim_, args, scratch_.path);
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.err, "ORVAN native dependency: No such file or directory (os error 2)\n");
  // "--help" is no word of the shim's: it too needs the search program.
  const Ran help = run_program(shim_, {"--help"}, scratch_.path);
  EXPECT_EQ(help.exit_code, 1);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, "ORVAN native dependency: No such file or directory (os error 2)\n");
}

// The shim answers no argument itself: "--help" and "--version" reach the search program as they
// came, and its answer and exit code are the shim's; the shim writes nothing on standard output.
TEST_F(Shim, HelpAndVersionAreTheSearchProgramsToAnswer) {
  const fs::path record = scratch_.path / "asked.txt";
  adapters::testing::write_recorder(folder_ / kSearchProgram, record, 3);
  for (const ArgList& args : {ArgList{"--help"}, ArgList{"--version"}, ArgList{"-help", "-db", "a b"}}) {
    const Ran r = run_program(shim_, args, scratch_.path);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    std::string want;
    for (const auto& a : args) want += "<" + (a == "a b" ? "\"a b\"" : a) + ">\n";
    EXPECT_EQ(slurp(record), want);
    fs::remove(record);
  }
}

}  // namespace
}  // namespace orvan::searchshim
