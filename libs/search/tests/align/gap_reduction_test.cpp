#include <gtest/gtest.h>

#include "orvan/search/align/gap_reduction.hpp"

namespace orvan::search {
namespace {

using Op = GapEditOp;
constexpr Op S = Op::Substitution, I = Op::Insertion, D = Op::Deletion;

GapEditScript script(std::initializer_list<std::pair<Op, int>> runs) {
  GapEditScript s;
  for (auto [op, n] : runs) {
    s.ops.push_back(op);
    s.counts.push_back(n);
  }
  return s;
}

struct RebuildCase {
  GapEditScript in, out;
};

TEST(GapReduction, Rebuild) {
  const RebuildCase cases[] = {
      {script({{S, 4}, {D, 0}, {S, 2}}), script({{S, 6}})},
      {script({{S, 10}, {D, 3}, {I, 5}}), script({{S, 13}, {I, 2}})},
      {script({{S, 10}, {D, 2}, {I, 2}}), script({{S, 12}})},
      {script({{I, 2}, {D, 5}, {S, 4}}), script({{S, 2}, {D, 3}, {S, 4}})},
      {script({{I, 5}, {D, 2}, {S, 4}}), script({{S, 2}, {I, 3}, {S, 4}})},
      {script({{I, 3}, {D, 3}, {S, 4}}), script({{S, 7}})},
      {script({{S, 1}, {D, 4}, {I, 1}, {S, 2}}), script({{S, 2}, {D, 3}, {S, 2}})},
      {script({}), script({})},
  };
  for (const auto& c : cases) {
    GapEditScript s = c.in;
    rebuild_edit_script(s);
    EXPECT_EQ(s, c.out);
  }
}

std::vector<std::uint8_t> codes(const std::string& s) {
  std::vector<std::uint8_t> v;
  for (char c : s) v.push_back(static_cast<std::uint8_t>(std::string("ACGT").find(c)));
  return v;
}

TEST(GapReduction, SandwichOfThreeBecomesTwoPairs) {
  GapEditScript s = script({{S, 10}, {D, 1}, {S, 1}, {I, 1}, {S, 10}});
  const auto q = codes("ACGTACGTACGACGTACGTAC"), t = codes("ACGTACGTACTGACGTACGTAC");
  reduce_gaps(s, q, t);
  EXPECT_EQ(s, script({{S, 22}}));
}

TEST(GapReduction, ShortRunsUntouchedLongRunsAbsorbMatches) {
  // A single substitution run is left as it is.
  GapEditScript one = script({{S, 20}});
  const auto q20 = codes("ACGTACGTACGTACGTACGT");
  reduce_gaps(one, q20, q20);
  EXPECT_EQ(one, script({{S, 20}}));
  // A deletion placed after a run of 12: the subject letter after the run matches the next
  // query letter, so the gap moves one letter later.
  //   query   AAAAAAAAAAAA-CGTT   subject AAAAAAAAAAAACCGTT
  const auto q = codes("AAAAAAAAAAAACGTT"), t = codes("AAAAAAAAAAAACCGTT");
  GapEditScript s = script({{S, 12}, {D, 1}, {S, 4}});
  reduce_gaps(s, q, t);
  EXPECT_EQ(s.total_ops(), 17);
  EXPECT_EQ(s.ops.size(), 3u);
  EXPECT_EQ(s.counts[0], 13);
  EXPECT_EQ(s.ops[1], D);
  // Runs of 11 are never examined: the same layout with 11 stays.
  const auto q11 = codes("AAAAAAAAAAACGTT"), t11 = codes("AAAAAAAAAAACCGTT");
  GapEditScript s11 = script({{S, 11}, {D, 1}, {S, 4}});
  reduce_gaps(s11, q11, t11);
  EXPECT_EQ(s11, script({{S, 11}, {D, 1}, {S, 4}}));
  GapEditScript empty;
  reduce_gaps(empty, q, t);
  EXPECT_EQ(empty.size(), 0u);
}

// A long run preceded by a gap whose letter repeats the subject letter before it: the run
// takes that letter back and the gap moves one place to the left.
//   query   ACGG + 12   subject ACG + 12   (ACG, query G inserted, run of 12)
TEST(GapReduction, LongRunTakesMatchesBeforeIt) {
  const std::string run = "TACGATCCGTAT";
  const auto q = codes("ACGG" + run), t = codes("ACG" + run);
  GapEditScript s = script({{S, 3}, {I, 1}, {S, 12}});
  reduce_gaps(s, q, t);
  EXPECT_EQ(s, script({{S, 2}, {I, 1}, {S, 13}}));
  // The same before a run of 11 is left alone.
  const auto q11 = codes("ACGG" + run.substr(1)), t11 = codes("ACG" + run.substr(1));
  GapEditScript s11 = script({{S, 3}, {I, 1}, {S, 11}});
  reduce_gaps(s11, q11, t11);
  EXPECT_EQ(s11, script({{S, 3}, {I, 1}, {S, 11}}));
}

// A deletion and an insertion of two around a run of three (total 7): the gaps fold into
// five aligned pairs when those pairs hold at least the run's identities less two.
TEST(GapReduction, SandwichFoldsWhenItLosesNoMoreThanItsGaps) {
  const std::string left = "ACGTACGTAC", right = "CATGCATGCA";
  struct Case {
    std::string subject_gap;  // the two subject letters the deletion skips
    bool folds;
  };
  for (const Case& c : {Case{"AT", true}, Case{"TT", false}}) {
    // Query: left ACG TT right; subject: left <gap> ACG right.
    const auto q = codes(left + "ACGTT" + right), t = codes(left + c.subject_gap + "ACG" + right);
    GapEditScript s = script({{S, 10}, {D, 2}, {S, 3}, {I, 2}, {S, 10}});
    reduce_gaps(s, q, t);
    EXPECT_EQ(s, c.folds ? script({{S, 25}}) : script({{S, 10}, {D, 2}, {S, 3}, {I, 2}, {S, 10}}))
        << c.subject_gap;
  }
}

}  // namespace
}  // namespace orvan::search
