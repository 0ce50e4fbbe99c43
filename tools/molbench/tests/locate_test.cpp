/*
 * Tests the search for patterns in sequences at two levels. The lower one builds patterns from
 * options, runs locate_record on a single sequence and compares the hits with fixed tables, with a
 * brute-force scan and with the same search helped by a seed index. The upper one passes whole
 * input texts through run_locate and compares the printed rows and error text. Positions count
 * from 1, include the end and refer to the forward strand for both strands; on a circular sequence
 * an end may exceed the length.
 */
#include <gtest/gtest.h>

#include <orvan/base/error.hpp>
#include <set>
#include <tuple>

#include "../molbench-core/src/commands/locate_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

using Row = std::tuple<char, std::uint64_t, std::uint64_t>;  // strand, start, end

// Keeps the order in which locate_record delivers the hits, so callers can check order as well as
// positions. The reverse strand is searched unless the options restrict the search to the positive
// one.
std::vector<Row> rows(const LocateOpts& o, const std::vector<std::string>& pieces, const std::string& seq) {
  const auto ps = locate_build_patterns(o, pieces);
  std::vector<LocateHit> hits;
  locate_record(o, ps, seq, !o.only_positive_strand, hits);
  std::vector<Row> out;
  for (const auto& h : hits) out.emplace_back(h.forward ? '+' : '-', h.start, h.end);
  return out;
}

// Rows are compared as vectors, so order counts: forward hits come first by rising start, then
// reverse hits by falling start, as the palindrome ACGT shows with 5-8 ahead of 1-4. A greedy
// expression is tried at each offset, hence A+ on AAA gives 1-3, 2-3 and 3-3, while non-greedy
// goes on after the end of a match and gives 1-3 alone. In circular ACGT the hit of TA is 4-5, its
// end one past the length.
TEST(Locate, PositionsAndOrder) {
  testing::install_config(0);
  struct Case {
    const char* what;
    std::string seq, pattern;
    std::uint64_t mm;
    bool regexp, non_greedy, circular;
    std::vector<Row> expect;
  };
  const Case cases[] = {
      {"both strands, overlapping palindrome",
       "ACGTACGT",
       "ACGT",
       0,
       false,
       false,
       false,
       {{'+', 1, 4}, {'+', 5, 8}, {'-', 5, 8}, {'-', 1, 4}}},
      {"overlapping matches", "AAAA", "AA", 0, false, false, false, {{'+', 1, 2}, {'+', 2, 3}, {'+', 3, 4}}},
      {"non-greedy", "AAAA", "AA", 0, false, true, false, {{'+', 1, 2}, {'+', 3, 4}}},
      {"expression, every offset", "AAA", "A+", 0, true, false, false, {{'+', 1, 3}, {'+', 2, 3}, {'+', 3, 3}}},
      {"expression, non-greedy", "AAA", "A+", 0, true, true, false, {{'+', 1, 3}}},
      {"circular: over the origin on both strands", "ACGT", "TA", 0, false, false, true, {{'+', 4, 5}, {'-', 4, 5}}},
      {"linear: no hit over the origin", "ACGT", "TA", 0, false, false, false, {}},
      {"circular with a mismatch", "ACGTT", "TTA", 1, false, false, true, {{'+', 4, 6}, {'-', 5, 7}, {'-', 4, 6}}},
      {"mismatch at the first base, on both strands",
       "CCACGACC",
       "TCGA",
       1,
       false,
       false,
       false,
       {{'+', 3, 6}, {'-', 3, 6}}},
      {"mismatch at the last base", "CCACGACC", "CCAG", 1, false, false, false, {{'+', 1, 4}}},
  };
  for (const auto& c : cases) {
    LocateOpts o;
    o.max_mismatch = c.mm;
    o.use_regexp = c.regexp;
    o.non_greedy = c.non_greedy;
    o.circular = c.circular;
    EXPECT_EQ(rows(o, {c.pattern}, c.seq), c.expect) << c.what;
  }
}

// Every window of the sequence (wrapping when circular), on both strands, compared letter by letter.
std::set<Row> brute(const std::string& seq, const std::string& pat, std::uint64_t k, bool circular) {
  std::set<Row> out;
  const std::size_t L = seq.size(), m = pat.size();
  for (std::size_t s = 0; s < L; ++s) {
    // A linear sequence has no window past its end; a circular one has a window at each of its L
    // starts.
    if (!circular && s + m > L) break;
    std::string w;
    for (std::size_t i = 0; i < m; ++i) w.push_back(seq[(s + i) % L]);
    for (const bool fwd : {true, false}) {
      // The window is turned, not the pattern, so s keeps its forward coordinate for both strands.
      const std::string t = fwd ? w : reverse_complement(w);
      std::uint64_t d = 0;
      for (std::size_t i = 0; i < m; ++i) d += t[i] != pat[i];
      // The end is not wrapped: in a circular sequence of 5, a window of 3 at offset 4 is reported
      // as 5-7.
      if (d <= k) out.insert({fwd ? '+' : '-', s + 1, s + m});
    }
  }
  return out;
}

// Small random cases, with sequences of 20 to 79 bases and patterns of 2 to 7, so that with up to
// 2 mismatches hits are plentiful, and a pattern of 2 then matches every window. The order check
// at the end is strict for forward rows only: the 1000 added for reverse rows is more than any
// start here, so their order is left open.
TEST(Locate, AgreesWithBruteForceScan) {
  testing::install_config(0);
  std::uint64_t state = 7;
  // The fixed start value makes each run draw the same cases. The shift keeps the high bits, since
  // the low bits of such a generator repeat with short periods.
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int round = 0; round < 60; ++round) {
    std::string seq, pat;
    const std::size_t L = 20 + next() % 60, m = 2 + next() % 6;
    for (std::size_t i = 0; i < L; ++i) seq.push_back("ACGT"[next() % 4]);
    for (std::size_t i = 0; i < m; ++i) pat.push_back("ACGT"[next() % 4]);
    for (const bool circular : {false, true})
      for (std::uint64_t k = 0; k < 3; ++k) {
        LocateOpts o;
        o.max_mismatch = k;
        o.circular = circular;
        const auto got = rows(o, {pat}, seq);
        const std::set<Row> as_set(got.begin(), got.end());
        // The set drops duplicates, so a smaller set means that a row was reported twice, which
        // the comparison with the brute-force set would not show.
        EXPECT_EQ(as_set.size(), got.size()) << "repeated rows";
        EXPECT_EQ(as_set, brute(seq, pat, k, circular)) << seq << " " << pat << " k=" << k << " c=" << circular;
        // Forward rows by increasing start, ahead of the reverse ones.
        for (std::size_t i = 1; i < got.size(); ++i)
          if (std::get<0>(got[i]) == std::get<0>(got[i - 1]))
            EXPECT_LT(std::get<1>(got[i - 1]), std::get<1>(got[i]) + (std::get<0>(got[i]) == '-' ? 1000 : 0));
          else
            EXPECT_EQ(std::get<0>(got[i]), '-');
      }
  }
}

// The index must change only the speed: for the same patterns and text, the hits have to be the
// same and in the same order with and without it. Six patterns of 8 to 24 bases are searched
// together, so the pattern number of each hit is checked too.
TEST(Locate, SeedIndexAgreesWithPlainScan) {
  testing::install_config(0);
  std::uint64_t state = 3;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  int seeded = 0;
  for (int round = 0; round < 40; ++round) {
    std::string seq;
    const std::size_t L = 40 + next() % 200;
    for (std::size_t i = 0; i < L; ++i) seq.push_back("ACGT"[next() % 4]);
    // Patterns cut from the sequence (some across its end) with a few changed bases, of mixed lengths.
    std::vector<std::string> pieces;
    for (int p = 0; p < 6; ++p) {
      const std::size_t m = 8 + next() % 17, at = next() % L;
      std::string pat;
      // A pattern that starts near the end wraps to the front, so its full original is there only
      // when the sequence is taken as circular.
      for (std::size_t i = 0; i < m; ++i) pat.push_back(seq[(at + i) % L]);
      // The drawn base can equal the old one, so about half the patterns get at most one change.
      if (next() % 2) pat[next() % m] = "ACGT"[next() % 4];
      // Patterns 2 and 5 are turned round, so that the reverse strand has planted hits as well.
      if (p % 3 == 2) pat = reverse_complement(pat);
      pieces.push_back(pat);
    }
    for (const bool circular : {false, true})
      for (std::uint64_t k = 0; k < 3; ++k)
        for (const bool lower : {false, true}) {
          LocateOpts o;
          o.max_mismatch = k;
          o.circular = circular;
          o.ignore_case = lower;
          const auto ps = locate_build_patterns(o, pieces);
          const auto seeds = LocateSeeds::build(o, ps);
          // An empty result means that no index serves these patterns and options; there is
          // nothing to compare then.
          if (!seeds) continue;
          ++seeded;
          std::vector<LocateHit> plain, fast;
          const std::string text = lower ? reverse_complement(reverse_complement(seq)) : seq;
          locate_record(o, ps, text, true, plain);
          locate_record(o, ps, text, true, fast, &*seeds);
          // Stops the test here on unequal counts, because the loop below indexes both vectors by
          // the length of one.
          ASSERT_EQ(fast.size(), plain.size()) << seq << " k=" << k << " c=" << circular;
          for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(std::tie(fast[i].pattern, fast[i].forward, fast[i].start, fast[i].end, fast[i].matched),
                      std::tie(plain[i].pattern, plain[i].forward, plain[i].start, plain[i].end, plain[i].matched));
          }
        }
  }
  // Guards against a test that passes by skipping: of the 480 combinations (40 rounds, 2 shapes, 3
  // mismatch limits, 2 case settings) more than 150 must really have used an index.
  EXPECT_GT(seeded, 150);
  // Parts too short to seed: the plain scan is used.
  LocateOpts o;
  // Three mismatches can spoil three parts of a pattern, so only a split into four is sure to
  // leave one intact, and 12 bases then give parts of just 3.
  o.max_mismatch = 3;
  EXPECT_FALSE(LocateSeeds::build(o, locate_build_patterns(o, {"ACGTACGTACGT"})).has_value());
  o.max_mismatch = 0;
  // Non-greedy search gets no index either, even for exact matches.
  o.non_greedy = true;
  EXPECT_FALSE(LocateSeeds::build(o, locate_build_patterns(o, {"ACGTACGTACGT"})).has_value());
}

TEST(Locate, DegenerateCaseAndHelpers) {
  testing::install_config(0);
  LocateOpts o;
  o.degenerate = true;
  o.only_positive_strand = true;
  // The dot stands for any letter here: ACGT at 1-4 and ACCT at 7-10.
  EXPECT_EQ(rows(o, {"AC.T"}, "ACGTTTACCT"), (std::vector<Row>{{'+', 1, 4}, {'+', 7, 10}}));
  // Degenerate matching still respects case, so the lowercase pattern skips the uppercase copy at
  // 1-4.
  EXPECT_EQ(rows(o, {"acgn"}, "ACGTacgt"), (std::vector<Row>{{'+', 5, 8}}));
  o = LocateOpts{};
  o.ignore_case = true;
  o.only_positive_strand = true;
  const auto ps = locate_build_patterns(o, {"ACGT"});
  std::vector<LocateHit> hits;
  locate_record(o, ps, "ttACGTacgt", false, hits);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(ps[0].seq, "acgt");
  // Ignoring case lowers the pattern and the text alike, so the reported match is lowercase
  // although the record has ACGT there.
  EXPECT_EQ(hits[0].matched, "acgt");
  // S and W are their own complements, so only the order changes. In the next check U pairs with
  // A, and the result is written with T.
  EXPECT_EQ(reverse_complement("SW"), "WS");
  EXPECT_EQ(reverse_complement("ACGU"), "ACGT");
  // The limit counts the letters kept, not the dots; a text of exactly that length stays whole,
  // and 0 means no limit.
  EXPECT_EQ(locate_prune("ACGTA", 4), "ACGT...");
  EXPECT_EQ(locate_prune("ACGT", 4), "ACGT");
  EXPECT_EQ(locate_prune("ACGTA", 0), "ACGTA");
  // An empty text gives no field at all, whereas a trailing comma gives an empty last one.
  EXPECT_EQ(locate_split_csv(""), std::vector<std::string>{});
  EXPECT_EQ(locate_split_csv("A,"), (std::vector<std::string>{"A", ""}));
  // Quotes protect a comma, which a repeat such as {2,} needs, and are then dropped; a doubled
  // quote inside a field leaves nothing behind.
  EXPECT_EQ(locate_split_csv("\"A{2,}\""), (std::vector<std::string>{"A{2,}"}));
  EXPECT_EQ(locate_split_csv("a\"\"b"), (std::vector<std::string>{"ab"}));
  EXPECT_FALSE(locate_reverse_allowed("AC-GT"));
  EXPECT_TRUE(locate_reverse_allowed("ACGUN"));
}

// Without `error` any error text fails the test; with it, the caller has to check the text. The
// options are taken by value, so one call can't alter those of the next.
std::string locate(const std::vector<std::string>& texts, LocateOpts o, std::string* error = nullptr) {
  std::string err;
  const std::string out = testing::capture(
      texts, [&](LineReader& in, OutputWriter& w) { run_locate(in, w, o); }, &err);
  if (error)
    *error = err;
  else
    EXPECT_EQ(err, "");
  return out;
}

// The options pile up on one object, so later checks also show which setting wins: BED output is
// the same form despite the hidden match column, and GTF is written although bed is still set. The
// first check has three texts under a single header, the blank one adding no row.
TEST(Locate, OutputForms) {
  testing::install_config(0);
  LocateOpts o;
  o.pattern = {"ACGTA"};
  o.only_positive_strand = true;
  const std::string head = "seqID\tpatternName\tpattern\tstrand\tstart\tend\tmatched\n";
  EXPECT_EQ(locate({">seq1 d\nACGTAC\n", "\n\n", ">s2\nTACGTA\n"}, o),
            head + "seq1\tACGTA\tACGTA\t+\t1\t5\tACGTA\ns2\tACGTA\tACGTA\t+\t2\t6\tACGTA\n");
  // The limit shortens the pattern and the matched text but not the pattern name.
  o.max_len_to_show = 3;
  o.hide_matched = false;
  EXPECT_EQ(locate({">seq1\nACGTA\n"}, o), head + "seq1\tACGTA\tACG...\t+\t1\t5\tACG...\n");
  o.hide_matched = true;
  EXPECT_EQ(locate({">seq1\nACGTA\n"}, o),
            "seqID\tpatternName\tpattern\tstrand\tstart\tend\nseq1\tACGTA\tACG...\t+\t1\t5\n");
  o.bed = true;
  // BED counts the start from 0 and excludes the end, so 1-5 becomes 0 and 5; the pattern name is
  // not shortened.
  EXPECT_EQ(locate({">seq1\nACGTA\n"}, o), "seq1\t0\t5\tACGTA\t0\t+\n");
  o.gtf = true;
  EXPECT_EQ(locate({">seq1\nACGTA\n"}, o), "seq1\tMolbench\tlocation\t1\t5\t0\t+\t.\tgene_id \"ACGTA\"; \n");
  // Mismatch mode: the first record with a sequence holds a gap, so no reverse rows for the input.
  o = LocateOpts{};
  o.pattern = {"AACC"};
  o.max_mismatch = 1;
  o.hide_matched = true;
  const std::string h6 = "seqID\tpatternName\tpattern\tstrand\tstart\tend\n";
  // The gap in g switches off the reverse strand for x too, which has no forward hit, so only the
  // header is left.
  EXPECT_EQ(locate({">e\n\n>g\nAC-GT\n>x\nGGTTT\n"}, o), h6);
  // The empty record e does not decide; x does. GGTT at 1-4 is the exact reverse complement of
  // AACC, and GTTT at 2-5 turns into AAAC, one mismatch away.
  EXPECT_EQ(locate({">e\n\n>x\nGGTTT\n"}, o), h6 + "x\tAACC\tAACC\t-\t2\t5\nx\tAACC\tAACC\t-\t1\t4\n");
  // A FASTQ input.
  o = LocateOpts{};
  o.pattern = {"GG"};
  o.only_positive_strand = true;
  o.hide_matched = true;
  EXPECT_EQ(locate({"\n@q x\nAGGA\n+\nIIII\n"}, o),
            "seqID\tpatternName\tpattern\tstrand\tstart\tend\nq\tGG\tGG\t+\t2\t3\n");
}

TEST(Locate, RefusedOptionsAndPatterns) {
  testing::install_config(0);
  // The process number keeps test processes running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_locf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "empty.fa") << "\n";
  std::ofstream(dir / "p.fa") << ">p1 first primer\nACG\n";
  std::ofstream(dir / "bad.fa") << ">p2 odd one\nAC1\n";
  struct Case {
    const char* what;
    // Applied on top of the default pattern ACG, so a case states only what differs.
    std::function<void(LocateOpts&)> set;
    std::string error, out;
  };
  const std::string head = "seqID\tpatternName\tpattern\tstrand\tstart\tend\tmatched\n";
  // A refused case expects no output at all, not even the header. The mismatch limit may equal the
  // pattern length: with 3 for ACG, each of the three windows of CACGC is a hit, while 4 is
  // refused. In the last case the file's pattern replaces the default one, as only the row named
  // p1 appears.
  const Case cases[] = {
      {"no pattern", [](LocateOpts& o) { o.pattern.clear(); },
       "one of flags -p (--pattern) and -f (--pattern-file) needed", ""},
      {"mismatches with degenerate", [](LocateOpts& o) { o.max_mismatch = 1, o.degenerate = true; },
       "flag -d (--degenerate) not allowed when giving flag -m (--max-mismatch)", ""},
      {"mismatches with expressions", [](LocateOpts& o) { o.max_mismatch = 1, o.use_regexp = true; },
       "flag -r (--use-regexp) not allowed when giving flag -m (--max-mismatch)", ""},
      {"scan with degenerate", [](LocateOpts& o) { o.use_fmi = true, o.degenerate = true, o.use_regexp = true; },
       "flag -d (--degenerate) ignored when giving flag -F (--use-fmi)", ""},
      {"mismatches above the length", [](LocateOpts& o) { o.max_mismatch = 4; },
       "mismatch should be <= length of sequence: ACG", ""},
      {"mismatches equal to the length", [](LocateOpts& o) { o.max_mismatch = 3, o.only_positive_strand = true; }, "",
       head + "x\tACG\tACG\t+\t1\t3\tCAC\nx\tACG\tACG\t+\t2\t4\tACG\nx\tACG\tACG\t+\t3\t5\tCGC\n"},
      {"dot in a literal", [](LocateOpts& o) { o.pattern = {"AC.T"}; },
       "illegal DNA/RNA/Protein sequence: AC.T, you may switch on -d/--degenerate or -r/--use-regexp", ""},
      {"illegal letters with mismatches", [](LocateOpts& o) { o.pattern = {"AC1T"}, o.max_mismatch = 1; },
       "illegal DNA/RNA/Protein sequence: AC1T", ""},
      {"bad expression", [](LocateOpts& o) { o.pattern = {"A("}, o.use_regexp = true; }, "error parsing regexp: ", ""},
      {"pattern file without records", [&](LocateOpts& o) { o.pattern_file = (dir / "empty.fa").string(); },
       "no FASTA sequences found in pattern file: " + (dir / "empty.fa").string(), ""},
      {"missing pattern file", [&](LocateOpts& o) { o.pattern_file = (dir / "none.fa").string(); },
       "No such file or directory", ""},
      // A file's record is named by its sequence when it is too short, by its name when a letter is wrong.
      {"mismatches above a file pattern's length",
       [&](LocateOpts& o) { o.pattern_file = (dir / "p.fa").string(), o.max_mismatch = 4; },
       "mismatch should be <= length of sequence: ACG", ""},
      {"illegal letters in a file pattern",
       [&](LocateOpts& o) { o.pattern_file = (dir / "bad.fa").string(), o.max_mismatch = 1; },
       "illegal DNA/RNA/Protein sequence: p2 odd one", ""},
      {"pattern names from the file", [&](LocateOpts& o) { o.pattern_file = (dir / "p.fa").string(); }, "",
       head + "x\tp1 first primer\tACG\t+\t2\t4\tACG\n"},
  };
  for (const auto& c : cases) {
    LocateOpts o;
    o.pattern = {"ACG"};
    c.set(o);
    std::string err;
    EXPECT_EQ(locate({">x\nCACGC\n"}, o, &err), c.out) << c.what;
    // Only the start is compared, so an expected text may leave out the rest of a message.
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.what;
    // An empty expected text would match any message in the comparison above, so this line is what
    // catches an unexpected error.
    EXPECT_EQ(err.empty(), c.error.empty()) << c.what << ": " << err;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::molbench
