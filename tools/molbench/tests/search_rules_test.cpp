// Pure computations of the search commands: alignment scores, number forms, path rules, regions.
#include <gtest/gtest.h>

#include <cmath>
#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/common_cmd.hpp"
#include "../molbench-core/src/commands/fish_cmd.hpp"
#include "../molbench-core/src/commands/pair_cmd.hpp"
#include "../molbench-core/src/commands/search_text.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

// Gives the top message of the base::Error that f throws, or an empty string when f returns, so a
// missing error fails the comparison with an expected message. Exceptions of other types pass
// through and fail the test.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const base::Error& e) {
    return e.top();
  }
  return "";
}

// With the default scores a match counts 4, so four matching letters give the 16 seen here. Ranges
// are zero-based and half-open, reference first and query second.
TEST(FishAlign, KnownAlignments) {
  const AlnParams p;
  EXPECT_EQ(fish_sw_align("ACGT", "ACGT", p), (std::vector<FeatPair>{{0, 4, 0, 4, 16}}));
  // Two cells of the same best score: the walk starts from the later one in row-major order.
  EXPECT_EQ(fish_sw_align("ACGTTTACGT", "ACGT", p), (std::vector<FeatPair>{{6, 10, 0, 4, 16}}));
  // The tie rule holds for the query too: the later copy, at 6 to 10, is taken.
  EXPECT_EQ(fish_sw_align("ACGT", "ACGTTTACGT", p), (std::vector<FeatPair>{{0, 4, 6, 10, 16}}));
  EXPECT_EQ(fish_null_score("ACGT", p), 16);
  EXPECT_EQ(fish_null_score("acgt", p), 16);
  // An empty text on either side gives a list with one default element, not an empty list.
  EXPECT_EQ(fish_sw_align("", "ACGT", p), (std::vector<FeatPair>{FeatPair{}}));
  EXPECT_EQ(fish_sw_align("ACGT", "", p), (std::vector<FeatPair>{FeatPair{}}));
  const AlignedSeq empty = fish_pairwise_align("t", "GGGG", 1, 3, "", 0, p);
  EXPECT_EQ(empty.ref_aln, "");
  // With nothing aligned, both ends stand at the start of the window, 1, not at 0.
  EXPECT_EQ(empty.ref_start, 1);
  EXPECT_EQ(empty.ref_end, 1);
  EXPECT_EQ(empty.score, 0);
  // Gap letters: against each other 0, against a base the extension score, as paired positions.
  EXPECT_EQ(fish_null_score("A-A", p), 8);
  // The position counts from the window, not from the target: 2 to 6 cuts out ANGG, where N is at
  // 1, though it is at 3 in the whole text.
  EXPECT_EQ(error_of([&] { fish_pairwise_align("t", "GGANGG", 2, 6, "ACGT", 0, p); }),
            "align: illegal letter 'N' at position 1 in rSeq");
  EXPECT_EQ(error_of([&] { fish_null_score("AC\tG", p); }), "align: illegal letter '\\x09' at position 2 in qSeq");
  // ACGTACG lies at 2 to 9 of the target, and its seven matches give 7 * 4 = 28, the score passed
  // on the next line.
  const AlignedSeq a = fish_pairwise_align("t", "TTACGTACGGTT", 0, 12, "ACGTACG", 0, p);
  EXPECT_EQ(fish_aln_string(a, {"q", "ACGTACG", "+", 28}), "@\tACGTACG\t+\t2\t9\tt\n@\tACGTACG\t+\t0\t7\tq");
}

// The score of two aligned texts: letters by the match and mismatch scores, each run of gaps by
// one opening plus one extension per position; a gap run right after a run in the other text
// continues it (the aligner steps between its two gap layers without a new opening).
double rescore(const std::string& r, const std::string& q, const AlnParams& p) {
  // Both texts must have the same length, since q is read at the positions of r. With the default
  // scores AC-GT over ACTGT gives 4 * 4 - 1 - 2 = 13.
  double s = 0;
  for (std::size_t k = 0; k < r.size(); ++k) {
    const bool rg = r[k] == '-', qg = q[k] == '-';
    if (!rg && !qg) {
      s += (std::toupper(r[k]) == std::toupper(q[k])) ? p.match_score : p.mismatch_score;
    } else {
      s += p.gap_extend;
      // A run opens only at the start or after a position where both texts hold letters. So A-TC
      // over AT-C pays one opening for its two gap positions: 4 - 3 - 1 + 4 = 4.
      const bool opens = k == 0 || (r[k - 1] != '-' && q[k - 1] != '-');
      if (opens) s += p.gap_open;
    }
  }
  return s;
}

// Drops the hyphens, so that an aligned text can be compared with the piece of the source it
// covers.
std::string without_gaps(const std::string& s) {
  std::string o;
  for (const char c : s)
    if (c != '-') o.push_back(c);
  return o;
}

// Aligns generated pairs and checks each result against independent rules: the score counted again
// from the texts, the ranges against the sources, and the query's score against itself as the
// upper limit.
TEST(FishAlign, AlignmentsRescore) {
  // The fixed start value gives the same pairs in every run. The shift drops the low bits, which
  // repeat with short periods in a generator of this kind and would show in next() % 4.
  std::uint64_t state = 11;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  const AlnParams params[] = {AlnParams{}, AlnParams{2, -3, -5, -2}, AlnParams{1, -1, -1, -1}};
  int checked = 0;
  for (int round = 0; round < 300; ++round) {
    std::string target, query;
    // n is 30 to 79 and m is 8 to 27, so n - m is at least 3: the modulus below is never zero and
    // the unsigned difference does not wrap.
    const std::size_t n = 30 + next() % 50, m = 8 + next() % 20;
    for (std::size_t i = 0; i < n; ++i) target.push_back("ACGT"[next() % 4]);
    // The query is a piece of the target with a few edits, so that alignments hold gaps.
    const std::size_t from = next() % (n - m);
    query = target.substr(from, m);
    for (int e = 0; e < 3; ++e) {
      // Three edits remove at most three of at least eight letters, so the query is never empty
      // and this modulus is never zero.
      const std::size_t at = next() % query.size();
      const int kind = static_cast<int>(next() % 3);
      if (kind == 0) query[at] = "ACGT"[next() % 4];
      if (kind == 1) query.erase(at, 1);
      if (kind == 2) query.insert(at, 1, "ACGT"[next() % 4]);
    }
    // The three score sets take turns, 100 rounds each.
    const AlnParams& p = params[round % 3];
    const AlignedSeq a = fish_pairwise_align("t", target, 0, static_cast<double>(n), query, 0, p);
    if (a.ref_aln.size() != a.query_aln.size()) continue;  // the last-cell form mixes kinds
    ++checked;
    EXPECT_EQ(rescore(a.ref_aln, a.query_aln, p), a.score) << target << " " << query;
    // Without its gaps the aligned text must be exactly the reported half-open range of the
    // source, which catches ranges that are off by one even when the score is right.
    EXPECT_EQ(without_gaps(a.ref_aln), target.substr(a.ref_start, a.ref_end - a.ref_start));
    EXPECT_EQ(without_gaps(a.query_aln), query.substr(a.query_start, a.query_end - a.query_start));
    // No alignment can beat the query matched letter for letter with itself.
    EXPECT_LE(a.score, fish_null_score(query, p));
  }
  // Guards the skip above: at most 49 of the 300 rounds may be passed over, or the test would
  // prove too little.
  EXPECT_GT(checked, 250);
}

TEST(FishAlign, OptionTextsAndNumbers) {
  const AlnParams d;
  // Blanks around a number are ignored, and these texts spell out the default scores.
  const AlnParams spaced = fish_parse_aln_params("4, -4 ,-2,-1");
  EXPECT_EQ(spaced.mismatch_score, d.mismatch_score);
  EXPECT_EQ(spaced.gap_extend, d.gap_extend);
  EXPECT_EQ(fish_parse_aln_params("+4,-4,-2,-1").match_score, 4);
  EXPECT_EQ(error_of([] { fish_parse_aln_params("4,-4,-2"); }), "Invalid alignment parameters: 4,-4,-2");
  EXPECT_EQ(error_of([] { fish_parse_aln_params("4,x,-2,-1"); }), "strconv.Atoi: parsing \"x\": invalid syntax");
  // A number too large for 64 bits is reported as bad syntax here, the wording that
  // search::atoi_checked gives when its second argument is false.
  EXPECT_EQ(error_of([] { fish_parse_aln_params("4,99999999999999999999,-2,-1"); }),
            "strconv.Atoi: parsing \"99999999999999999999\": invalid syntax");
  // An empty text stands for one range, while a text of nothing but blank pieces gives no range at
  // all.
  EXPECT_EQ(fish_parse_ranges("").size(), 1u);
  EXPECT_TRUE(fish_parse_ranges(" , ,").empty());
  // A missing end is kept as NaN. Start and end may be equal, and -3:-5 is accepted although it
  // runs backwards, whereas 5:3 below is refused.
  const auto r = fish_parse_ranges("10:10, :, 0:-1,-100:,-3:-5");
  ASSERT_EQ(r.size(), 5u);
  EXPECT_TRUE(std::isnan(r[1].start) && std::isnan(r[1].end));
  EXPECT_EQ(r[3].start, -100);
  EXPECT_EQ(error_of([] { fish_parse_ranges("5:3"); }), "invalid range: 5:3");
  EXPECT_EQ(error_of([] { fish_parse_ranges("1:2:3"); }), "invalid range: 1:2:3");
  EXPECT_EQ(error_of([] { fish_parse_ranges("a:5"); }), "strconv.ParseFloat: parsing \"a\": invalid syntax");
  // Exact halves go to the even neighbour: 0.5 gives 0 and 1.5 gives 2.
  EXPECT_EQ(fish_go_f64(0.5, 0), "0");
  EXPECT_EQ(fish_go_f64(1.5, 0), "2");
  EXPECT_EQ(fish_go_f64(2.675, 2), "2.67");  // the float just below 2.675
  EXPECT_EQ(fish_go_f64(1e21, 0), "1000000000000000000000");
  EXPECT_EQ(fish_go_f64(NAN, 2), "NaN");
  EXPECT_EQ(fish_go_f64(INFINITY, 2), "+Inf");
  EXPECT_EQ(fish_go_f64(-INFINITY, 2), "-Inf");
  // Lower case is raised, and letters other than the four bases, the gap included, become N: acgT
  // is read backwards as ACGT after three N.
  EXPECT_EQ(fish_revcomp_dna("acgT-NR"), "NNNACGT");
  // The guess widens with the letters found: U turns DNA into RNA, other amino acid letters and *
  // give Protein, and a digit gives Unlimit.
  EXPECT_EQ(fish_guess_alphabet("ACGT-N"), "DNAredundant");
  EXPECT_EQ(fish_guess_alphabet("ACGU"), "RNAredundant");
  EXPECT_EQ(fish_guess_alphabet("MKLE*"), "Protein");
  EXPECT_EQ(fish_guess_alphabet("AC1"), "Unlimit");
}

TEST(SearchText, IntegersAndQuotes) {
  EXPECT_EQ(search::atoi_checked("+12"), 12);
  EXPECT_EQ(search::atoi_checked("-0012"), -12);
  // The lowest value must be accepted although its digits without the sign exceed the largest
  // positive value by one.
  EXPECT_EQ(search::atoi_checked("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(error_of([] { search::atoi_checked("9223372036854775808"); }),
            "strconv.Atoi: parsing \"9223372036854775808\": value out of range");
  EXPECT_EQ(error_of([] { search::atoi_checked("9223372036854775808", false); }),
            "strconv.Atoi: parsing \"9223372036854775808\": invalid syntax");
  // A leading blank is refused here, so callers that allow blanks have to trim first.
  for (const char* bad : {"", "-", "+", "1a", " 1"})
    EXPECT_EQ(error_of([&] { search::atoi_checked(bad); }),
              "strconv.Atoi: parsing " + search::quote(bad) + ": invalid syntax");
  // Tab, quote and backslash get short escapes. Other bytes outside printable ASCII are written
  // one by one, so a two-byte letter becomes two escapes.
  EXPECT_EQ(search::quote("a\t\"\\\x7f\xc3\xa9"), "\"a\\t\\\"\\\\\\x7f\\xc3\\xa9\"");
}

TEST(PairPaths, SlashRules) {
  using namespace pair_cmd;
  // A ".." removes the name before it, stays when there is none to remove and vanishes at the
  // root: a/../../b gives ../b, /../a gives /a.
  const std::pair<const char*, const char*> clean[] = {
      {"a//b", "a/b"},       {"a/./b/", "a/b"}, {"a/../b", "b"}, {"a/..", "."}, {"../a", "../a"},
      {"a/../../b", "../b"}, {"/../a", "/a"},   {"//", "/"},     {"./", "."},   {"", "."}};
  for (const auto& [in, out] : clean) EXPECT_EQ(go_clean(in), out) << in;
  // The folder is all text up to the last slash, so a/b/ gives a/b and not a.
  const std::pair<const char*, const char*> dir[] = {
      {"", "."},       {"reads.fq", "."},   {"data/reads.fq", "data"}, {"/reads.fq", "/"},
      {"a/b/", "a/b"}, {"./reads.fq", "."}, {"../reads.fq", ".."}};
  for (const auto& [in, out] : dir) EXPECT_EQ(go_dir(in), out) << in;
  // Trailing slashes are dropped before the last name is taken, and a backslash is an ordinary
  // character.
  const std::pair<const char*, const char*> base[] = {{"", "."},
                                                      {"/", "/"},
                                                      {"///", "/"},
                                                      {"a/b/", "b"},
                                                      {"data/reads.fq", "reads.fq"},
                                                      {"C:\\d\\r.fq", "C:\\d\\r.fq"}};
  for (const auto& [in, out] : base) EXPECT_EQ(go_base(in), out) << in;
  // Empty parts are left out and the joined path is cleaned.
  EXPECT_EQ(go_join("", "a//b"), "a/b");
  EXPECT_EQ(go_join("out/", "x.fq"), "out/x.fq");
  EXPECT_EQ(go_join(".", "x.fq"), "x.fq");
  EXPECT_EQ(go_join("/", "x"), "/x");
  EXPECT_EQ(go_join("", ""), ".");
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(trim_extension("r_1.fq.gz"), P("r_1", ".fq.gz"));
  EXPECT_EQ(trim_extension("r_1.fastq.GZ"), P("r_1", ".fastq.gz"));
  EXPECT_EQ(trim_extension("r.fq.ZST"), P("r", ".fq.zst"));
  // A compression ending counts in all lower or all upper case and comes back in lower case. The
  // mixed .Gz is not recognised, so only this last ending is split off and .fq stays with the
  // name.
  EXPECT_EQ(trim_extension("r.fq.Gz"), P("r.fq", ".Gz"));
  EXPECT_EQ(trim_extension("r.fq.bz2"), P("r.fq", ".bz2"));
  EXPECT_EQ(trim_extension("reads"), P("reads", ""));
  EXPECT_EQ(trim_extension("a.gz"), P("a", ".gz"));
  EXPECT_EQ(trim_extension(".gz"), P("", ".gz"));
  EXPECT_EQ(trim_extension("R1.FQ.GZ"), P("R1", ".FQ.gz"));
  EXPECT_EQ(trim_extension("R1.FQ.XZ"), P("R1", ".FQ.xz"));
  EXPECT_EQ(trim_extension("r.xz"), P("r", ".xz"));
}

TEST(CommonRules, RegionsDescriptionsAndLabels) {
  testing::install_config(0);
  using R = std::optional<std::pair<std::size_t, std::size_t>>;
  // Positions are one-based and inclusive, negative ones count from the end, and the result is a
  // zero-based half-open range: -3 to -1 of 10 gives 7 to 10.
  EXPECT_EQ(common_cmd::region_of(1, -1, 10), R({0, 10}));
  EXPECT_EQ(common_cmd::region_of(-3, -1, 10), R({7, 10}));
  EXPECT_EQ(common_cmd::region_of(-20, -1, 10), R({0, 10}));
  EXPECT_EQ(common_cmd::region_of(-3, -5, 10), std::nullopt);
  EXPECT_EQ(common_cmd::region_of(11, 12, 10), std::nullopt);
  EXPECT_EQ(common_cmd::region_of(4, 2, 10), std::nullopt);
  // An end just before the start is an empty region, not a missing one; one step further back, 4
  // to 2, there is no region.
  EXPECT_EQ(common_cmd::region_of(4, 3, 10), R({3, 3}));
  // An end of 0 reaches to the end of the sequence.
  EXPECT_EQ(common_cmd::region_of(5, 0, 10), R({4, 10}));
  EXPECT_EQ(common_cmd::desc_of("seq1 first sample"), "first sample");
  // Only the blanks between identifier and description are removed; those inside and at the end
  // stay.
  EXPECT_EQ(common_cmd::desc_of("seq1\t \tx  y "), "x  y ");
  EXPECT_EQ(common_cmd::desc_of("seq1"), "");
  EXPECT_EQ(common_cmd::desc_of("seq1   "), "");
  EXPECT_EQ(common_cmd::label_for({}, 0), "-");
  EXPECT_TRUE(common_cmd::is_stdin_input({"-"}, 0));
  // Only a bare hyphen means standard input; ./- is a file of that name, and an index past the
  // list is no input.
  EXPECT_FALSE(common_cmd::is_stdin_input({"--", "./-"}, 1));
  EXPECT_FALSE(common_cmd::is_stdin_input({"-"}, 1));
  testing::install_config(0, "^(\\S+)_");
  EXPECT_EQ(common_cmd::desc_of("seq1_x first"), "");
  // The identifier pattern is shared configuration, so the default is put back for the tests that
  // follow.
  testing::install_config(0);
}

TEST(CommonRules, TargetScan) {
  testing::install_config(0);
  std::map<std::string, FastxRecord> records{{"r", {"r", "aacgtacgtt", std::nullopt}}};
  std::map<std::string, std::vector<Loc2Hash>> locations{{"k", {{"r", 1, -1, 10}}},
                                                         {"k2", {{"r", 4, 3, 0}, {"x", 1, -1, 3}}}};
  // Lists for each record the location keys that refer to it, and has to agree with the table
  // above.
  std::map<std::string, std::set<std::string>> keys{{"r", {"k", "k2"}}};
  std::set<std::string> ids, seen;
  std::string last = "before";
  // An empty record table: nothing found, the identifier buffer left as it was.
  EXPECT_TRUE(common_cmd::scan_targets({}, locations, keys, "t", "cgt", "acg", true, ids, seen, last).empty());
  EXPECT_EQ(last, "before");
  // Twice in the region: found once, at the smaller offset; the empty region of k2 is a region hit.
  auto out = common_cmd::scan_targets(records, locations, keys, "t", "cgt", "acg", false, ids, seen, last);
  ASSERT_EQ(out.size(), 1u);
  // cgt occurs in aacgtacgtt at offsets 2 and 6; the first gives positions 3 to 5, length 3.
  EXPECT_EQ(out[0].second, (Loc2Hash{"r", 3, 5, 3}));
  EXPECT_EQ(seen, (std::set<std::string>{"k2", "t"}));
  // Only as the reverse complement.
  ids.clear();
  // The sets are filled by the calls, so they are emptied to keep earlier entries out of this
  // result.
  seen.clear();
  out = common_cmd::scan_targets(records, {{"k", {{"r", 1, -1, 10}}}}, {{"r", {"k"}}}, "t", "ttgg", "ccaa", true, ids,
                                 seen, last);
  EXPECT_TRUE(out.empty());
  const std::map<std::string, FastxRecord> other{{"r", {"r", "aaaccctttg", std::nullopt}}};
  out = common_cmd::scan_targets(other, {{"k", {{"r", 1, -1, 10}}}}, {{"r", {"k"}}}, "t", "gggt", "accc", true, ids,
                                 seen, last);
  ASSERT_EQ(out.size(), 1u);
  // gggt is not in the record but its reverse complement accc is, at offset 2, and the positions
  // are given on the record as written: 3 to 6.
  EXPECT_EQ(out[0].second, (Loc2Hash{"r", 3, 6, 4}));
  out = common_cmd::scan_targets(other, {{"k", {{"r", 1, -1, 10}}}}, {{"r", {"k"}}}, "t", "gggt", "", false, ids, seen,
                                 last);
  EXPECT_TRUE(out.empty());
  out = common_cmd::scan_targets(records, {{"k", {{"r", 1, -1, 10}}}}, {{"r", {"k"}}}, "t", "cgtacgtt", "aacgtacg",
                                 false, ids, seen, last);
  ASSERT_EQ(out.size(), 1u);
  // Both texts occur here, aacgtacg already at offset 0, yet the hit reported is the target's own,
  // which ends with the last base.
  EXPECT_EQ(out[0].second, (Loc2Hash{"r", 3, 10, 8}));
  // A region inside the target marks the region's key and adds nothing.
  ids.clear();
  seen.clear();
  // Positions 2 to 4 of the record are acg, which lies inside ggacgcc, while the target itself is
  // not in the record.
  out = common_cmd::scan_targets(records, {{"k", {{"r", 2, 4, 3}}}}, {{"r", {"k"}}}, "t", "ggacgcc", "", false, ids,
                                 seen, last);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(seen, std::set<std::string>{"k"});
  EXPECT_EQ(ids, std::set<std::string>{"r"});
  // Every record is visited: the buffer ends on the last identifier in table order, also when
  // nothing was found.
  const std::map<std::string, FastxRecord> two{{"a", {"a x", "aaaa", std::nullopt}},
                                               {"b", {"b y", "cccc", std::nullopt}}};
  EXPECT_TRUE(common_cmd::scan_targets(two, {}, {}, "t", "gg", "cc", false, ids, seen, last).empty());
  // The buffer holds the identifier alone, not the full name "b y".
  EXPECT_EQ(last, "b");
}

}  // namespace
}  // namespace orvan::molbench
