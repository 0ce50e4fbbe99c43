// The search programs' command lines: the records they fill and the lines they refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/search/cli/entries.hpp"
#include "orvan/search/core/options.hpp"

namespace {

using namespace orvan::search::cli;

// The pointers refer to the strings inside `words`, so the result can be used only while that
// vector lives and stays unchanged. No null pointer is added at the end: a parser given this list
// has to stop at the count.
std::vector<const char*> argv_of(const std::vector<std::string>& words) {
  std::vector<const char*> v;
  for (const auto& w : words) v.push_back(w.c_str());
  return v;
}

// Takes any of the programs' parse functions, so one helper serves them all. The first word stands
// for the program name, as in a real argv, and is included in the count. Both the pointer list
// and, in most tests, the words themselves are gone when the record is examined, so the text
// fields compared later must hold their own characters.
template <typename Parse>
auto parse(Parse p, const std::vector<std::string>& words) {
  const auto v = argv_of(words);
  return p(static_cast<int>(v.size()), v.data());
}

TEST(LsearchnCommandLine, QuotedDatabaseNameIsTheNameInside) {
  // `given` is the word as it reaches the program, after any shell has done its own unquoting;
  // `db` is the name expected in the record.
  struct Case {
    std::string given, db;
  };
  // One pair of quotes is removed only when it encloses the whole word. A lone quote is both first
  // and last character but no pair, so it stays, as do an unclosed quote and quotes that start
  // after the first character. Two quotes with nothing between them give an empty name.
  const Case cases[] = {{"\"/data/my db/alleles\"", "/data/my db/alleles"},
                        {"/data/my db/alleles", "/data/my db/alleles"},
                        {"\"\"", ""},
                        {"\"", "\""},
                        {"\"half", "\"half"},
                        {"a\"b\"", "a\"b\""}};
  for (const auto& c : cases) {
    const auto a = parse(lsearchn::parse_command_line, {"lsearchn", "-query", "q.fa", "-db", c.given});
    // The parser can return an empty result, which `run_program` takes as nothing left to do, so
    // this has to hold before the record is dereferenced.
    ASSERT_TRUE(a);
    // The field can also be unset, and an unset name does not equal an empty string: the `""` row
    // therefore expects a database that was given, with an empty name.
    EXPECT_EQ(a->common.db, c.db) << c.given;
  }
}

TEST(LsearchnCommandLine, TypingProgramArgumentsFillTheRecord) {
  // `-ungapped` takes no value, so the `-dust` after it must be read as the next option. The
  // format with its column names is a single word containing spaces, and has to arrive unsplit.
  const auto a = parse(lsearchn::parse_command_line, {"lsearchn",
                                                      "-query",
                                                      "q.fa",
                                                      "-out",
                                                      "r.tsv",
                                                      "-db",
                                                      "alleles",
                                                      "-num_threads",
                                                      "3",
                                                      "-ungapped",
                                                      "-dust",
                                                      "no",
                                                      "-word_size",
                                                      "32",
                                                      "-max_target_seqs",
                                                      "100000",
                                                      "-perc_identity",
                                                      "97.5",
                                                      "-evalue",
                                                      "1E-20",
                                                      "-outfmt",
                                                      "6 sseqid slen length nident qseqid qstart qend qseq sstrand"});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->common.query, "q.fa");
  EXPECT_EQ(a->common.out, "r.tsv");
  EXPECT_EQ(a->common.db, "alleles");
  EXPECT_EQ(a->common.num_threads, 3u);
  EXPECT_TRUE(a->ungapped);
  EXPECT_EQ(a->dust, "no");
  EXPECT_EQ(a->common.word_size, 32);
  EXPECT_EQ(a->common.max_target_seqs, 100000);
  EXPECT_DOUBLE_EQ(a->perc_identity, 97.5);
  EXPECT_DOUBLE_EQ(a->common.evalue, 1e-20);
  EXPECT_EQ(a->common.outfmt, "6 sseqid slen length nident qseqid qstart qend qseq sstrand");
  // Options left out stay unset instead of taking a number here, so later steps can tell "not
  // given" from a given 0.
  EXPECT_FALSE(a->common.gap_open);
  EXPECT_FALSE(a->common.xdrop_ungap);
}

TEST(LsearchnCommandLine, DefaultsAndOtherSpellings) {
  const auto d = parse(lsearchn::parse_command_line, {"lsearchn", "-query", "q.fa"});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->common.out, "-");
  EXPECT_EQ(d->common.outfmt, "0");
  EXPECT_FALSE(d->common.db);  // the entry reports the missing database in its own words
  EXPECT_DOUBLE_EQ(d->common.evalue, 10.0);
  EXPECT_EQ(d->common.num_threads, 1u);
  EXPECT_EQ(d->common.max_target_seqs, 500);
  EXPECT_EQ(d->reward, 1);
  EXPECT_EQ(d->penalty, -2);
  EXPECT_EQ(d->dust, "20 64 1");
  EXPECT_FALSE(d->ungapped);
  // The word size has no default in the record; `build_options` supplies one, seen as 28 in the
  // gap cost test below.
  EXPECT_FALSE(d->common.word_size);

  // Double dashes and "=" values; a negative value and "-" are values, not options.
  const auto a = parse(lsearchn::parse_command_line,
                       {"lsearchn", "--query", "q.fa", "--db=x", "-penalty", "-3", "-out", "-", "-gap_open", "2",
                        "-xdrop_ungap", "20", "-outfmt", "7 qseqid sseqid", "-culling_limit", "4"});
  ASSERT_TRUE(a);
  EXPECT_EQ(a->common.db, "x");
  EXPECT_EQ(a->penalty, -3);
  EXPECT_EQ(a->common.out, "-");
  EXPECT_EQ(a->common.gap_open, 2);
  EXPECT_EQ(a->common.xdrop_ungap, 20.0);
  EXPECT_EQ(a->common.outfmt, "7 qseqid sseqid");
  EXPECT_EQ(a->common.culling_limit, 4u);
}

// The options a command line gives the search: without gap costs the greedy aligner and the
// narrow diagonal tolerance, with a gap open cost the dynamic programming and the wide one.
TEST(LsearchnCommandLine, GapCostsChooseTheAlignerSettings) {
  struct Case {
    std::vector<std::string> words;
    bool greedy;
    double xdrop;
    std::int32_t diag;
  };
  // The second row shows that giving the options is not what switches the aligner: an open cost of
  // 0 with an extend cost of 2 keeps the greedy settings, and an open cost of 5 with the same
  // extend cost changes all three values.
  const Case cases[] = {{{}, true, 25.0, 6},
                        {{"-gap_open", "0", "-gap_extend", "2"}, true, 25.0, 6},
                        {{"-gap_open", "5", "-gap_extend", "2"}, false, 30.0, 50}};
  for (const Case& c : cases) {
    std::vector<std::string> words{"lsearchn", "-query", "q.fa", "-db", "d"};
    // The row's words follow a line that is complete by itself, so the first row, which adds none,
    // tests the defaults.
    words.insert(words.end(), c.words.begin(), c.words.end());
    const auto a = parse(lsearchn::parse_command_line, words);
    ASSERT_TRUE(a);
    const orvan::search::LsearchOptions o = lsearchn::build_options(*a);
    EXPECT_EQ(o.greedy_prelim, c.greedy) << words.size();
    EXPECT_EQ(o.greedy_traceback, c.greedy) << words.size();
    EXPECT_EQ(o.gap_x_dropoff, c.xdrop) << words.size();
    // The final drop-off is the same in every row: only the preliminary one follows the gap open
    // cost.
    EXPECT_EQ(o.gap_x_dropoff_final, 100.0);
    EXPECT_EQ(o.min_diag_separation, c.diag) << words.size();
    EXPECT_EQ(o.program, orvan::search::LsearchProgram::Lsearchn);
    EXPECT_EQ(o.word_size, 28);
    EXPECT_EQ(o.query_setup.strand, 3);
    EXPECT_TRUE(o.query_setup.dust_seed_mask);
  }
}

TEST(LsearchnCommandLine, BadLinesAreRefused) {
  // Except in the last row, the query is present and the fault lies in the words after it. The
  // missing `-db` is not what gets these lines refused, since the defaults test parses such a line
  // successfully.
  const std::vector<std::vector<std::string>> cases = {
      {"lsearchn", "-query", "q.fa", "-frobnicate"},        // unknown option
      {"lsearchn", "-query", "q.fa", "-evalue", "abc"},     // malformed number
      {"lsearchn", "-query", "q.fa", "-word_size", "1.5"},  // not an integer
      {"lsearchn", "-query", "q.fa", "-num_threads", "-1"},
      {"lsearchn", "-query", "q.fa", "-culling_limit", "-2"},
      {"lsearchn", "-query", "q.fa", "-reward", "70000"},  // beyond 16 bits
      {"lsearchn", "-query", "q.fa", "-db"},               // missing value
      {"lsearchn", "-query", "q.fa", "stray"},             // positional word
      {"lsearchn", "-query", "q.fa", "-outfmt", "9"},      // format the writers lack
      {"lsearchn", "-query", "q.fa", "-outfmt", "6x"},
      {"lsearchn", "-query", "q.fa", "-outfmt", ""},
      {"lsearchn", "-db", "x"},  // no query
  };
  for (const auto& c : cases) {
    // The refusal must be this error type; any other exception fails the check. The last word
    // labels the failing row, so no row may be empty.
    EXPECT_THROW(parse(lsearchn::parse_command_line, c), orvan::base::Error) << c.back();
  }
}

TEST(OtherSearchCommandLines, FillTheirOwnFieldsAndRefuseOthers) {
  const auto p = parse(lsearchp::parse_command_line,
                       {"lsearchp", "-query", "q.faa", "-db", "d", "-matrix", "BLOSUM80", "-comp_based_stats", "0",
                        "-seg", "yes", "-gap_open", "10", "-gap_extend", "2"});
  ASSERT_TRUE(p);
  EXPECT_EQ(p->matrix, "BLOSUM80");
  // An explicit 0 must survive as a value, distinct from the default of 2 checked below.
  EXPECT_EQ(p->comp_based_stats, 0);
  EXPECT_EQ(p->seg, "yes");
  EXPECT_EQ(p->common.gap_open, 10);
  EXPECT_EQ(p->common.gap_extend, 2);
  const auto pd = parse(lsearchp::parse_command_line, {"lsearchp", "-query", "q.faa"});
  ASSERT_TRUE(pd);
  EXPECT_EQ(pd->matrix, "BLOSUM62");
  EXPECT_EQ(pd->comp_based_stats, 2);
  EXPECT_EQ(pd->seg, "no");

  const auto x = parse(lsearchx::parse_command_line, {"lsearchx", "-query", "q.fa", "-db", "d", "-strand", "minus",
                                                      "-query_gencode", "11", "-threshold", "13"});
  ASSERT_TRUE(x);
  EXPECT_EQ(x->strand, "minus");
  EXPECT_EQ(x->query_gencode, 11u);
  EXPECT_EQ(x->threshold, 13.0);
  const auto t = parse(tlsearchn::parse_command_line, {"tlsearchn", "-query", "q.faa", "-db_gencode", "4"});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->db_gencode, 4u);
  // Unset unless given, like the gap costs: the search can then choose its own threshold.
  EXPECT_FALSE(t->threshold);

  // The option is known and 4 is a well-formed integer, so the refusal comes from a check of the
  // value during parsing, where 0 was accepted above.
  EXPECT_THROW(parse(lsearchp::parse_command_line, {"lsearchp", "-query", "q", "-comp_based_stats", "4"}),
               orvan::base::Error);
  // Options of one program are not options of another.
  EXPECT_THROW(parse(lsearchp::parse_command_line, {"lsearchp", "-query", "q", "-dust", "no"}), orvan::base::Error);
  // The same option and value were accepted by `tlsearchn` above, so what is refused here is the
  // option's use with this program.
  EXPECT_THROW(parse(lsearchx::parse_command_line, {"lsearchx", "-query", "q", "-db_gencode", "4"}),
               orvan::base::Error);
  EXPECT_THROW(parse(tlsearchn::parse_command_line, {"tlsearchn", "-query", "q", "-ungapped"}), orvan::base::Error);
}

}  // namespace
