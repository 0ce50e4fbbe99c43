/*
 * Checks read filtering through tables of small reads with known answers, then compares the
 * vectorised counting routines with their scalar path. In the table tests each case starts from
 * the same base options, changes them through its own setup function, and only then builds a
 * Filter, so one case's settings can't reach the next. Expected values sit on and just beside the
 * limits, which makes the direction of each comparison part of what is tested. The index test
 * reuses one Options object instead and depends on the order of its changes.
 */
#include <gtest/gtest.h>

#include <random>

#include "orvan/readscrub/filter.hpp"
#include "orvan/readscrub/simd.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::make_read;

// Turns the length filter on explicitly and leaves the other settings at their defaults. The
// tables rely on those defaults: 15 bases are enough, and a base is qualified from '0' (Phred 15)
// up.
Options filter_options() {
  Options o;
  o.length_filter.enabled = true;
  return o;
}

TEST(Filter, PassFilterCodes) {
  struct Case {
    const char* name;
    Read read;
    // A plain function pointer, so the lambdas in the table can't capture anything; values a case
    // needs have to be written inside its lambda.
    void (*setup)(Options&);
    std::uint32_t code;
  };
  auto none = [](Options&) {};
  std::string q40(60, 'I');
  std::string q41 = q40;
  // Neighbouring cases step over a limit by one: 15 bases pass and 14 don't, 40 unqualified bases
  // in 100 pass and 41 don't, five N pass and six don't, with a lower-case n counted among the
  // six. The four-base read of '#' fails both quality and length, which fixes the order of the
  // tests, since only the first failure is reported.
  std::vector<Case> cases = {
      {"empty read", make_read("@e", ""), none, TOO_SHORT},
      {"all tests off", make_read("@e", "A", '!'),
       [](Options& o) {
         // With both filters off, a single base of Phred 0 passes, although it would otherwise
         // fail on quality and on length.
         o.quality_filter.enabled = false;
         o.length_filter.enabled = false;
       },
       PASSED},
      {"exactly length_required", make_read("@a", std::string(15, 'A')), none, PASSED},
      {"one below", make_read("@a", std::string(14, 'A')), none, TOO_SHORT},
      {"no length limit", make_read("@a", std::string(10000, 'A')), none, PASSED},
      {"too long", make_read("@a", std::string(101, 'A')), [](Options& o) { o.length_filter.length_limit = 100; },
       TOO_LONG},
      {"exactly length_limit", make_read("@a", std::string(100, 'A')),
       [](Options& o) { o.length_filter.length_limit = 100; }, PASSED},
      // a quality character equal to qualified_quality_phred counts as qualified
      {"every base at the qualified quality", make_read("@q", std::string(30, 'A'), '0'), none, PASSED},
      {"every base one below it", make_read("@q", std::string(30, 'A'), '/'), none, LOW_QUALITY},
      {"40 percent unqualified", Read{"@q", std::string(100, 'A'), "+", std::string(40, '#') + std::string(60, 'I')}, none,
       PASSED},
      {"41 percent unqualified", Read{"@q", std::string(100, 'A'), "+", std::string(41, '#') + std::string(59, 'I')}, none,
       LOW_QUALITY},
      {"five N", make_read("@n", "NNNNN" + std::string(20, 'A')), none, PASSED},
      {"six N", make_read("@n", "NnNNNN" + std::string(20, 'A')), none, TOO_MANY_N},
      // Phred sum 299 over 10 bases: mean 29 below 30
      {"average quality", Read{"@m", std::string(20, 'A'), "+", std::string(10, '?') + std::string(9, '?') + "'" + ""},
       [](Options& o) {
         o.quality_filter.average_qual = 30;
         o.length_filter.length_required = 1;
       },
       LOW_QUALITY},
      {"quality before length", Read{"@l", "AAAA", "+", "####"}, none, LOW_QUALITY},
      {"complexity one base", make_read("@c", "A"),
       [](Options& o) {
         // One base has no neighbour to differ from, so it counts as low complexity. The length
         // filter is off in the complexity cases because their reads are shorter than 15 bases and
         // would be answered TOO_SHORT.
         o.low_complexity.enabled = true;
         o.length_filter.enabled = false;
       },
       LOW_COMPLEXITY},
      {"complexity alternating", make_read("@c", "ATATATATAT"),
       [](Options& o) {
         // All 9 steps between neighbours change the base, the highest share possible.
         o.low_complexity.enabled = true;
         o.length_filter.enabled = false;
       },
       PASSED},
      // 5 changes over 10 steps: a share equal to the threshold passes
      {"complexity at the threshold", make_read("@c", "AAAAAACGTAC"),
       [](Options& o) {
         o.low_complexity.enabled = true;
         o.low_complexity.threshold = 0.5;
         o.length_filter.enabled = false;
       },
       PASSED},
      {"complexity low", make_read("@c", "AAAAAAAAAT"),
       [](Options& o) {
         // Only the last of 9 steps changes, a share of about 0.11, which is under the default
         // threshold.
         o.low_complexity.enabled = true;
         o.length_filter.enabled = false;
       },
       LOW_COMPLEXITY},
  };
  for (auto& c : cases) {
    Options o = filter_options();
    c.setup(o);
    Filter f(o);
    EXPECT_EQ(f.pass_filter(c.read), c.code) << c.name;
  }
}

TEST(Filter, AverageQualityTruncates) {
  Options o = filter_options();
  o.quality_filter.average_qual = 30;
  // The reads below have ten bases, so the default minimum of 15 would reject the second one for
  // its length.
  o.length_filter.length_required = 1;
  // ten bases, Phred values 9 x 30 + 29 = 299
  Read r{"@m", std::string(10, 'A'), "+", std::string(9, '?') + ">"};
  // The exact mean is 29.9. It is cut down to 29, not rounded to 30, so the read fails.
  EXPECT_EQ(Filter(o).pass_filter(r), LOW_QUALITY);
  // Ten times Phred 30 gives a mean of exactly 30, and a mean equal to the limit passes.
  r.quality = std::string(10, '?');
  EXPECT_EQ(Filter(o).pass_filter(r), PASSED);
}

TEST(Filter, TrimAndCut) {
  struct Case {
    const char* name;
    void (*setup)(Options&);
    Read read;
    // Fixed numbers of bases to take off each end, passed to trim_and_cut as arguments and not
    // through the options.
    std::uint32_t front, tail;
    bool keep;
    // Bases expected to be gone from the front in total, fixed trim and quality cut together. When
    // the trims use up the whole read (3 + 2 of 5 bases), keep is false and the sequence stays as
    // it was, yet the front is still reported as 3.
    std::uint32_t front_cut;
    std::string seq;
  };
  auto none = [](Options&) {};
  // Worked with four-base windows for "#555555555": the first window averages (2 + 3 x 20) / 4 =
  // 15.5 and fails, the one starting at base 1 averages 20 and passes. The kept part begins at the
  // last base of that window, 1 + 3 = 4, so good bases are lost too.
  auto cut_front = [](Options& o) { o.quality_cut.cut_front = true; };
  // Windows move in from the end. For "IIIIIIII####" the first good one covers bases 6 to 9, (40 +
  // 40 + 2 + 2) / 4 = 21, and the read is kept up to that window's first base, which leaves 7
  // bases. When no window is good, one base remains.
  auto cut_tail = [](Options& o) { o.quality_cut.cut_tail = true; };
  // Windows move from the front and the first bad one ends the read, but its leading good bases
  // stay. For "IIIIII######" the window at base 5 averages 11.5; base 5 itself is good, so 6 bases
  // are kept.
  auto cut_right = [](Options& o) { o.quality_cut.cut_right = true; };
  std::vector<Case> cases = {
      {"nothing to do", none, make_read("@a", ""), 0, 0, true, 0, ""},
      {"fixed trims", none, make_read("@a", "0123456789"), 3, 2, true, 3, "34567"},
      {"fixed trims too long", none, make_read("@a", "01234"), 3, 2, false, 3, "01234"},
      {"cut front all good", cut_front, make_read("@a", "ACGTACGTAC", '5'), 0, 0, true, 0, "ACGTACGTAC"},
      {"cut front first base bad", cut_front, Read{"@a", "ACGTACGTAC", "+", "#555555555"}, 0, 0, true, 4, "ACGTAC"},
      {"cut tail all bad keeps one", cut_tail, Read{"@a", "ACGTACGTAC", "+", "##########"}, 0, 0, true, 0, "A"},
      {"cut tail low end", cut_tail, Read{"@a", "ACGTACGTACGT", "+", "IIIIIIII####"}, 0, 0, true, 0, "ACGTACG"},
      {"cut right at first low", cut_right, Read{"@a", "ACGTACGTACGT", "+", "IIIIII######"}, 0, 0, true, 0, "ACGTAC"},
      // windows whose mean equals the required quality (Phred 20, "5") are good windows
      {"cut tail last window at the threshold", cut_tail, Read{"@a", "ACGTACGTACGT", "+", "IIIIIIII5555"}, 0, 0, true, 0,
       "ACGTACGTACGT"},
      {"cut tail last window just below", cut_tail, Read{"@a", "ACGTACGTACGT", "+", "IIIIIIII5554"}, 0, 0, true, 0,
       "ACGTACGT"},
      {"cut right all at the threshold", cut_right, make_read("@a", "ACGTACGTACGT", '5'), 0, 0, true, 0,
       "ACGTACGTACGT"},
  };
  for (auto& c : cases) {
    Options o = filter_options();
    c.setup(o);
    // trim_and_cut shortens the read in place, so it works on a copy and the table entry stays
    // intact.
    Read r = c.read;
    TrimAnswer t = Filter(o).trim_and_cut(r, c.front, c.tail);
    EXPECT_EQ(t.keep, c.keep) << c.name;
    EXPECT_EQ(t.front, c.front_cut) << c.name;
    EXPECT_EQ(r.seq, c.seq) << c.name;
    EXPECT_EQ(r.quality.size(), r.seq.size()) << c.name;
  }
}

TEST(Filter, IndexBlacklist) {
  // The indexes are the last colon-separated field of the name, split at '+'.
  EXPECT_EQ(first_index("@r 1:N:0:ACGTACGT+TTGGCCAA"), "ACGTACGT");
  EXPECT_EQ(last_index("@r 2:N:0:ACGTACGT+TTGGCCAA"), "TTGGCCAA");
  EXPECT_EQ(first_index("@r1"), "");
  Options o;
  o.index_filter.enabled = true;
  o.index_filter.index1_barcodes = {"ACGTACGT"};
  Filter f(o);
  EXPECT_TRUE(f.filter_by_index_pair("@r 1:N:0:ACGTACGT+TTGG", "@r 2:N:0:ACGTACGT+TTGG"));
  // One base differs from the listed barcode, and by default no mismatch is tolerated.
  EXPECT_FALSE(f.filter_by_index_pair("@r 1:N:0:ACGTACGA+TTGG", "@r 2:N:0:ACGTACGT+TTGG"));
  o.index_filter.threshold = 1;
  EXPECT_TRUE(Filter(o).filter_by_index_pair("@r 1:N:0:ACGTACGA+TTGG", "@r 2:N:0:X"));
  // a short name gives an empty index, which matches
  EXPECT_TRUE(Filter(o).filter_by_index_pair("@r", "@r"));
  // The switch takes precedence: the same names that matched just above no longer do.
  o.index_filter.enabled = false;
  EXPECT_FALSE(Filter(o).filter_by_index_pair("@r", "@r"));
}

// Lengths from 0 to 299 cover empty input, inputs shorter than a vector register and leftovers
// after whole registers. The fixed seed makes a failure repeatable.
TEST(Simd, EveryPathGivesThePlainResult) {
  std::mt19937 rng(7);
  const char alphabet[] = "ACGTNnacgt";
  for (int round = 0; round < 400; ++round) {
    std::size_t n = rng() % 300;
    std::string seq(n, 'A'), qual(n, 'I'), other(n, 'A');
    for (std::size_t i = 0; i < n; ++i) {
      // The modulus is the number of letters, which keeps the string's terminating zero out of the
      // reads.
      seq[i] = alphabet[rng() % 10];
      qual[i] = static_cast<char>(33 + rng() % 45);
      // About one base in five becomes T, so with limits from 0 to 39 both outcomes of the bounded
      // count come up.
      other[i] = rng() % 5 == 0 ? 'T' : seq[i];
    }
    auto t = static_cast<std::uint8_t>(33 + rng() % 45);
    std::int32_t limit = static_cast<std::int32_t>(rng() % 40);
    auto plain_q = simd::count_quality_metrics(seq, qual, t, simd::Path::scalar);
    auto plain_d = simd::count_adjacent_diffs(seq, simd::Path::scalar);
    auto plain_m = simd::count_mismatches_bounded(seq.data(), other.data(), n, limit, simd::Path::scalar);
    for (auto path : {simd::Path::sse2, simd::Path::avx2}) {
      EXPECT_EQ(simd::count_quality_metrics(seq, qual, t, path), plain_q);
      EXPECT_EQ(simd::count_adjacent_diffs(seq, path), plain_d);
      auto m = simd::count_mismatches_bounded(seq.data(), other.data(), n, limit, path);
      EXPECT_EQ(m.within, plain_m.within);
      // Past the limit the paths need only agree that it was passed; their counts are not
      // compared.
      if (m.within) {
        EXPECT_EQ(m.mismatches, plain_m.mismatches);
      }
    }
  }
}

}  // namespace
}  // namespace orvan::readscrub
