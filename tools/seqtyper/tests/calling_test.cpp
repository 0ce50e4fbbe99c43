/*
 * Tests the path from one line of a search report to a called scheme: splitting subject names,
 * parsing lines, choosing alleles, scoring and picking between schemes. The calling tests share a
 * fixture that writes two small seven-locus schemes to a scratch folder and builds hits by hand,
 * so no search tool is run. The remaining tests cover the status column, the text helpers and the
 * store of novel alleles.
 */
#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "orvan/seqtyper/find_mlst.hpp"
#include "orvan/seqtyper/logger.hpp"
#include "test_util.hpp"

namespace orvan::seqtyper {
namespace {
using testing::scratch;
using testing::write;

TEST(ReportParsing, SubjectNames) {
  // The allele number is what follows the last "_" or "-", so "gene_b_7" is allele 7 of gene_b,
  // and it stays text, so "007" keeps its zeros. A name fails without a scheme, with a hyphen or
  // second dot left in the locus, or without a number.
  struct Case {
    const char* name;
    bool ok;
    const char *scheme, *locus, *allele;
  } cases[] = {
      {"ecoli.abc_12", true, "ecoli", "abc", "12"},
      {"ecoli.abc-3", true, "ecoli", "abc", "3"},
      {"vcholerae_2.gene_b_7", true, "vcholerae_2", "gene_b", "7"},
      {"kp.gapA_007", true, "kp", "gapA", "007"},
      {"abc_12", false, "", "", ""},
      {".abc_12", false, "", "", ""},
      {"ecoli.a-b_1", false, "", "", ""},
      {"ecoli.a.b_1", false, "", "", ""},
      {"ecoli.abc_", false, "", "", ""},
  };
  for (auto& c : cases) {
    LsearchTabHit h;
    h.sseqid = c.name;
    auto parts = h.parse_sseqid();
    // Stops the test on a mismatch, since the parts are dereferenced below.
    ASSERT_EQ(parts.has_value(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::get<0>(*parts), c.scheme);
      EXPECT_EQ(std::get<1>(*parts), c.locus);
      EXPECT_EQ(std::get<2>(*parts), c.allele);
    }
  }
}

TEST(ReportParsing, Lines) {
  const std::string good = "kp.gapA_4\t450\t450\t449\tcontig1\t10\t459\tACGT\tplus";
  // A line needs all nine fields; extra columns, trailing spaces and a carriage return are
  // accepted. 4294967296 is one more than a 32-bit unsigned number can hold and must be refused,
  // not wrapped to 0, while a length of 0 does parse.
  struct Case {
    std::string line;
    bool ok;
  } cases[] = {
      {good, true},
      {good + "\r", true},
      {good + "\textra", true},
      {good + "  ", true},
      {"kp.gapA_4\t0\t450\t449\tc\t1\t2\tA\tminus", true},
      {"kp.gapA_4\t4294967296\t450\t449\tc\t1\t2\tA\tplus", false},
      {"kp.gapA_4\t-1\t450\t449\tc\t1\t2\tA\tplus", false},
      {"kp.gapA_4_x\t450\t450\t449\tc\t1\t2\tA\tplus", false},
      {"kp.gapA_4\t450\t450\t449\t\t1\t2\tA\tplus", false},
      {"kp.gapA_4\t450\t450\t449\tc\t1\t2\tA", false},
      {"# comment", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(parse_line(c.line).has_value(), c.ok) << c.line;
  // Three lines, of which the comment gives no hit and no error; the last has no newline.
  auto hits = parse_lsearch_tab_str(good + "\r\n# x\n" + good);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].slen, 450u);
  EXPECT_EQ(hits[0].nident, 449u);
  EXPECT_EQ(hits[0].qseqid, "contig1");
  EXPECT_EQ(hits[0].sstrand, "plus");
  // A report that can't be opened is an error, not an empty list of hits.
  EXPECT_THROW(parse_lsearch_tab("/nonexistent/mlst.bls"), base::Error);
}

class Calling : public ::testing::Test {
 protected:
  void SetUp() override {
    logger::set_quiet(true);
    dir_ = scratch("calling");
    // Row 12 has a 0 for the last locus and row 13 a 0 for the first. They let a call with that
    // locus missing still find an ST.
    write(dir_ / "s7" / "s7.txt",
          "ST\ta\tb\tc\td\te\tf\tg\n11\t1\t1\t1\t1\t1\t1\t1\n12\t2\t1\t1\t1\t1\t1\t0\n13\t0\t1\t1\t1\t1\t1\t1\n");
    // Same loci and same single profile as ST 11 of s7, so both schemes can reach equal scores.
    write(dir_ / "t7" / "t7.txt", "ST\ta\tb\tc\td\te\tf\tg\n21\t1\t1\t1\t1\t1\t1\t1\n");
    // Must follow the writes, as the folder names are read only once.
    catalogue_ = PubMlst::discover(dir_);
  }

  // A hit of `len` aligned of an allele of `slen`, `nident` identical.
  static LsearchTabHit hit(const std::string& id, std::uint32_t slen, std::uint32_t len, std::uint32_t nident,
                           std::string seq = "ACGTT", std::string strand = "plus") {
    LsearchTabHit h;
    h.sseqid = id;
    h.slen = slen;
    h.length = len;
    h.nident = nident;
    h.qseqid = "c1";
    h.qstart = 1;
    h.qend = len;
    h.qseq = std::move(seq);
    h.sstrand = std::move(strand);
    return h;
  }
  // Hits come in locus order, so index 0 is locus a and index 6 is locus g; the tests below
  // replace entries by those positions.
  static std::vector<LsearchTabHit> exact_all(const std::string& scheme, const std::string& allele) {
    std::vector<LsearchTabHit> v;
    for (const char* l : {"a", "b", "c", "d", "e", "f", "g"})
      v.push_back(hit(scheme + "." + l + "_" + allele, 100, 100, 100));
    return v;
  }

  std::filesystem::path dir_;
  std::optional<PubMlst> catalogue_;
};

TEST_F(Calling, ScoresAndSequenceTypes) {
  TypingSettings s;
  // Keeps weak calls from being turned into "no scheme", so that their scores can be compared.
  s.minscore = 0;
  struct Case {
    std::string name;
    std::vector<LsearchTabHit> hits;
    std::string scheme, st, signature;
    int score;
  };
  auto seven = exact_all("s7", "1");
  auto novel = seven;
  // Full length with 97 of 100 positions identical: a novel allele, shown as "~1".
  novel[6] = hit("s7.g_1", 100, 100, 97);
  auto partial = seven;
  // Only 60 of 100 positions aligned, all identical: a partial allele, shown as "1?".
  partial[6] = hit("s7.g_1", 100, 60, 60);
  auto missing = seven;
  missing.pop_back();
  auto unknown = seven;
  // Allele 9 is an exact hit but stands in no profile row, so the combination is new.
  unknown[0] = hit("s7.a_9", 100, 100, 100);
  auto first_missing = seven;
  first_missing.erase(first_missing.begin());
  auto later_missing = seven;
  later_missing[0] = hit("s7.a_2", 100, 100, 100);
  later_missing.pop_back();
  // The scores fit 90 points shared by seven loci plus 10 for a known ST. Six exact loci give 540
  // / 7 = 77.1, expected as 77; a novel seventh adds 9 and a partial one 6. With the first locus
  // missing, ST 13 is found and 77 + 10 = 87, while a later missing locus that the ST row marks 0
  // costs nothing.
  Case cases[] = {
      {"seven exact", seven, "s7", "11", "1/1/1/1/1/1/1", 100},
      {"new combination", unknown, "s7", "-", "9/1/1/1/1/1/1", 90},
      {"one novel", novel, "s7", "-", "1/1/1/1/1/1/~1", 86},
      {"one partial", partial, "s7", "-", "1/1/1/1/1/1/1?", 83},
      {"one missing", missing, "s7", "-", "1/1/1/1/1/1/-", 77},
      {"found ST, later missing shown as 0", later_missing, "s7", "12", "2/1/1/1/1/1/0", 100},
      {"found ST, first missing counts", first_missing, "s7", "13", "-/1/1/1/1/1/1", 87},
      {"nothing", {}, "-", "-", "-/-/-/-/-/-/-", 0},
  };
  for (auto& c : cases) {
    auto call = call_from_hits(c.hits, *catalogue_, s, "in.fa");
    EXPECT_EQ(call.scheme, c.scheme) << c.name;
    EXPECT_EQ(call.st, c.st) << c.name;
    EXPECT_EQ(call.signature, c.signature) << c.name;
    EXPECT_EQ(call.score, c.score) << c.name;
  }
}

TEST_F(Calling, AlleleRules) {
  TypingSettings s;
  s.minscore = 0;
  s.want_novel = true;
  // Six loci are settled and g is left open, so each case's extra hits alone decide the last code.
  auto base = exact_all("s7", "1");
  base.pop_back();
  struct Case {
    std::string name;
    std::vector<LsearchTabHit> extra;
    std::string last_code;
    std::vector<std::tuple<std::string, std::string, std::string>> novel_g;
  };
  // Several exact alleles are listed in number order, "3,12" and not "12,3". Where g has an exact
  // hit, the expected novel entry holds "N"; in the partial then novel case it is the sequence,
  // turned round for the minus strand: AACGG becomes CCGTT. The rows with 49 and 50 identical
  // positions of 100 sit on the two sides of the default coverage limit.
  Case cases[] = {
      {"two exact", {hit("s7.g_12", 100, 100, 100), hit("s7.g_3", 100, 100, 100)}, "3,12", {{"s7", "g", "N"}}},
      {"exact after novel", {hit("s7.g_12", 100, 100, 98), hit("s7.g_5", 100, 100, 100)}, "5", {{"s7", "g", "N"}}},
      {"novel after exact", {hit("s7.g_5", 100, 100, 100), hit("s7.g_12", 100, 100, 98)}, "5", {{"s7", "g", "N"}}},
      // A partial code ("12?") is replaced by an exact allele found after it, as a novel one is,
      // never added to; found after an exact allele, it is dropped.
      {"exact after partial", {hit("s7.g_12", 100, 70, 70), hit("s7.g_13", 100, 100, 100)}, "13", {{"s7", "g", "N"}}},
      {"partial after exact", {hit("s7.g_13", 100, 100, 100), hit("s7.g_12", 100, 70, 70)}, "13", {{"s7", "g", "N"}}},
      {"partial then novel",
       {hit("s7.g_12", 100, 70, 70), hit("s7.g_4", 100, 100, 98, "AACGG", "minus")},
       "12?",
       {{"s7", "g", "CCGTT"}}},
      {"below mincov dropped", {hit("s7.g_12", 100, 49, 49)}, "-", {}},
      {"at mincov kept", {hit("s7.g_12", 100, 50, 50)}, "12?", {}},
      // the share tested is of identical positions, not of aligned ones
      {"aligned over mincov, identical below", {hit("s7.g_12", 100, 60, 49)}, "-", {}},
      {"slen 0 skipped", {hit("s7.g_12", 0, 0, 0)}, "-", {}},
      {"unsplittable name skipped", {hit("g_12", 100, 100, 100)}, "-", {}},
  };
  for (auto& c : cases) {
    auto hits = base;
    hits.insert(hits.end(), c.extra.begin(), c.extra.end());
    auto call = call_from_hits(hits, *catalogue_, s, "in.fa");
    auto codes = call.codes();
    // Checked first because codes[6] is read next.
    ASSERT_EQ(codes.size(), 7u) << c.name;
    EXPECT_EQ(codes[6], c.last_code) << c.name;
    std::vector<std::tuple<std::string, std::string, std::string>> g;
    // Entries for loci other than g are ignored here.
    for (auto& n : call.novel)
      if (std::get<1>(n) == "g") g.push_back(n);
    EXPECT_EQ(g, c.novel_g) << c.name;
  }
}

TEST_F(Calling, SchemeChoiceTiesExclusionAndForcing) {
  TypingSettings s;
  // The t7 hits go in first, which decides the tie below.
  auto both = exact_all("t7", "1");
  auto s7 = exact_all("s7", "1");
  both.insert(both.end(), s7.begin(), s7.end());
  // Equal scores: the scheme whose first hit came first wins, and the tie is told on standard
  // error even in a quiet run.
  logger::set_quiet(true);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call_from_hits(both, *catalogue_, s, "x").scheme, "t7");
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("WARNING: t7("), std::string::npos) << told;
  EXPECT_NE(told.find(")==s7("), std::string::npos) << told;
  EXPECT_NE(told.find(" x\n"), std::string::npos) << told;
  s.excluded = {"t7"};
  EXPECT_EQ(call_from_hits(both, *catalogue_, s, "x").scheme, "s7");
  // Without this, s7 would win because t7 is still excluded, and the forced scheme would prove
  // nothing.
  s.excluded.clear();
  s.forced_scheme = "s7";
  EXPECT_EQ(call_from_hits(both, *catalogue_, s, "x").scheme, "s7");
  // Below minscore: no scheme.
  TypingSettings strict;
  strict.minscore = 50;
  // Two exact loci of seven are worth about 2 × 90 / 7 = 25.7 points, well under 50.
  std::vector<LsearchTabHit> two = {hit("s7.a_1", 100, 100, 100), hit("s7.b_1", 100, 100, 100)};
  auto call = call_from_hits(two, *catalogue_, strict, "x");
  EXPECT_EQ(call.scheme, "-");
  EXPECT_TRUE(call.codes().empty());
  EXPECT_EQ(status_column(call.st, call.score, call.codes()), "NONE");
  // A score equal to minscore is kept: six exact loci and one missing score 77.
  TypingSettings at_score;
  at_score.minscore = 77;
  auto six = exact_all("s7", "1");
  six.pop_back();
  EXPECT_EQ(call_from_hits(six, *catalogue_, at_score, "x").scheme, "s7");
  // One point above the score, so that with the case before it the limit is fixed exactly.
  at_score.minscore = 78;
  EXPECT_EQ(call_from_hits(six, *catalogue_, at_score, "x").scheme, "-");
  // A scheme whose folder is missing is skipped with a warning.
  auto ghost = exact_all("ghost", "1");
  EXPECT_EQ(call_from_hits(ghost, *catalogue_, TypingSettings{}, "x").scheme, "-");
}

TEST(CallHelpers, StatusCodesRevcomQuote) {
  // The order of the tests shows in the rows: a known ST is PERFECT even with score 0 and a novel
  // code, and score 0 without an ST is NONE whatever the codes. A missing locus outranks the
  // score, and a list such as "1,2" outranks a missing locus. Otherwise 70 is still OK and 69 is
  // BAD.
  struct Case {
    std::string st;
    int score;
    std::vector<std::string> codes;
    std::string status;
  } cases[] = {
      {"11", 0, {"~1"}, "PERFECT"},   {"-", 0, {"1"}, "NONE"},          {"-", 90, {"1", "2"}, "NOVEL"},
      {"-", 90, {}, "NOVEL"},         {"-", 90, {"1,2", "-"}, "MIXED"}, {"-", 77, {"1", "-"}, "MISSING"},
      {"-", 69, {"~1", "2?"}, "BAD"}, {"-", 70, {"~1"}, "OK"},          {"-", 1, {"~1"}, "BAD"},
  };
  for (auto& c : cases) EXPECT_EQ(status_column(c.st, c.score, c.codes), c.status) << c.status;
  MlstCall call{"s", "-", "12,3/~5,1/x,2//", {}, 50};
  // Only a list made wholly of numbers is sorted, so "12,3" turns round while "~5,1" and "x,2"
  // keep their order. The empty pieces at the end are dropped.
  EXPECT_EQ(call.codes(), (std::vector<std::string>{"3,12", "~5,1", "x,2"}));
  // Case is kept, and N and the gap sign stand for themselves.
  EXPECT_EQ(revcom("ACGTNacgtn-"), "-nacgtNACGT");
  EXPECT_EQ(dumper_quote("it's \\"), "it\\'s \\\\");
  EXPECT_EQ(identity_text(95), "95");
  EXPECT_EQ(identity_text(95.5), "95.5");
}

TEST(NovelStoreTest, KeepsFirstAndRetainsScheme) {
  NovelStore st;
  st.add("L1", "s7", "g", "ACGT");
  // Same label, scheme and locus as the line before, so the first sequence stays.
  st.add("L1", "s7", "g", "TTTT");
  st.add("L1", "t7", "a", "GG");
  // Drops the t7 entry of L1; L2 is added afterwards and is not affected.
  st.retain_scheme("L1", "s7");
  // An empty sequence is not stored and does not take the place of the real one added next.
  st.add("L2", "s7", "g", "");
  st.add("L2", "s7", "g", "CC");
  using E = std::tuple<std::string, std::string, std::string, std::string>;
  EXPECT_EQ(st.entries(), (std::vector<E>{{"L1", "s7", "g", "ACGT"}, {"L2", "s7", "g", "CC"}}));
}

}  // namespace
}  // namespace orvan::seqtyper
