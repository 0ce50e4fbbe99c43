/*
 * Checks how the set of alignments that best explains one contig is chosen. A set's score grows
 * with the contig bases it covers, weighted by identity, and drops by penalties that depend on the
 * contig length. The search returns the best sets together with flags for ambiguity and for a list
 * cut short, and crowded contigs go through a filter first. Set indexes refer to the aligns in the
 * result, which are sorted, and not to the order of the input.
 */
#include "orvan/asmqual/ca/best_set.hpp"

#include <gtest/gtest.h>

namespace orvan::asmqual::ca {

namespace {

// Lengths follow from the inclusive coordinates, and s2 may exceed e2 for a reverse alignment. idy
// feeds the score: 900 bases at 99 % are worth 891.
Mapping set_aln(const std::string& ref, std::int64_t s1, std::int64_t e1, std::int64_t s2, std::int64_t e2,
                double idy = 100) {
  Mapping m;
  m.reference = ref;
  m.contig = "c";
  m.s1 = s1;
  m.e1 = e1;
  m.s2 = s2;
  m.e2 = e2;
  m.len1 = e1 - s1 + 1;
  m.len2 = std::max(s2, e2) - std::min(s2, e2) + 1;
  m.idy = idy;
  m.cs_tag = ":" + std::to_string(m.len2);
  return m;
}

}  // namespace

// The expected values fit 5 % and 1 % of the length, rounded, less 1. For 1010 the 50.5 rounds to
// 50 and gives 49, while for 1030 the 51.5 rounds to 52 and gives 51. Likewise 250 gives 2.5, then
// 2, then 1 for local, and 350 gives 3.5, then 4, then 3. Short contigs keep an extensive penalty
// of 49, and the 10 Mb case shows the upper bounds of 249 and 24.
TEST(BestSet, PenaltiesRoundTiesToEven) {
  struct Case {
    std::int64_t length;
    double extensive, local;
  };
  for (const Case& c : {Case{1000, 49, 9}, Case{1010, 49, 9}, Case{1030, 51, 9}, Case{250, 49, 1}, Case{350, 49, 3},
                        Case{10000000, 249, 24}}) {
    auto p = penalties_for(c.length);
    EXPECT_EQ(p.extensive, c.extensive) << c.length;
    EXPECT_EQ(p.local, c.local) << c.length;
    EXPECT_EQ(p.scaffold, 5.0);
    EXPECT_EQ(p.overlap_rate, 0.5);
  }
}

// The distance part of a relocation's cost is small beside the fixed penalty: 4000 bases on a
// reference of 100000 add 0.04 to the 1. It can rank otherwise equal sets without outweighing
// covered bases.
TEST(BestSet, OneAlignmentAndARelocation) {
  const CaParams params;
  const RefLengths lengths{{"r", 100000}};
  std::string out;
  auto one = get_best_aligns_sets({set_aln("r", 1, 900, 1, 900, 99.0)}, 1000, out, "", lengths, params, {});
  ASSERT_EQ(one.best_sets.size(), 1u);
  EXPECT_EQ(one.best_sets[0].indexes, (std::vector<std::size_t>{0}));
  EXPECT_DOUBLE_EQ(one.best_sets[0].score, 891.0);
  EXPECT_EQ(one.best_sets[0].uncovered, 100);
  EXPECT_FALSE(one.ambiguous || one.too_many_sets);
  EXPECT_EQ(out, "\t\t\tLooking for the best set of alignments (out of 1 total alignments)\n");

  // Given right half first: the sort by contig end puts the left half first.
  auto reloc = get_best_aligns_sets({set_aln("r", 5001, 6000, 1001, 2000), set_aln("r", 1, 1000, 1, 1000)}, 2000, out,
                                    "", lengths, params, {});
  ASSERT_EQ(reloc.best_sets.size(), 1u);
  EXPECT_EQ(reloc.aligns[0].s1, 1);
  // Positions in reloc.aligns after sorting, so index 0 is the left half although it was passed
  // second.
  EXPECT_EQ(reloc.best_sets[0].indexes, (std::vector<std::size_t>{0, 1}));
  // 2000 covered bases, the extensive penalty of a 2 kb contig (99) and 4000 / 100000 + 1.
  EXPECT_DOUBLE_EQ(reloc.best_sets[0].score, 2000.0 - 1.04 - 99.0);
  EXPECT_EQ(reloc.best_sets[0].uncovered, 0);
  EXPECT_FALSE(reloc.ambiguous);
}

TEST(BestSet, RepeatsMakeAContigAmbiguous) {
  CaParams params;
  const RefLengths lengths{{"r", 100000}};
  // Both copies cover the same contig bases, so joining them gains nothing and each is a complete
  // answer by itself.
  const std::vector<Mapping> repeat{set_aln("r", 1, 1000, 1, 1000), set_aln("r", 50001, 51000, 1, 1000)};
  std::string out;
  auto one = get_best_aligns_sets(repeat, 1000, out, "", lengths, params, {});
  ASSERT_EQ(one.best_sets.size(), 1u);
  // The flag is set even though a single set is returned; a caller cannot infer ambiguity from the
  // number of sets.
  EXPECT_TRUE(one.ambiguous);
  EXPECT_FALSE(one.too_many_sets);
  params.ambiguity_usage = 2;
  auto all = get_best_aligns_sets(repeat, 1000, out, "", lengths, params, {});
  ASSERT_EQ(all.best_sets.size(), 2u);
  EXPECT_TRUE(all.ambiguous);
  // The union over all sets, here one index from each.
  EXPECT_EQ(get_used_indexes(all.best_sets), (std::set<std::size_t>{0, 1}));
  // Twelve copies: ten sets, and more left.
  std::vector<Mapping> many;
  for (int i = 0; i < 12; ++i) many.push_back(set_aln("r", 1 + i * 5000, 1000 + i * 5000, 1, 1000));
  // params still asks for all sets here. Each of the twelve copies is a best set with the same
  // score, so stopping at ten has to be reported through too_many_sets.
  auto ten = get_best_aligns_sets(many, 1000, out, "", lengths, params, {});
  EXPECT_EQ(ten.best_sets.size(), 10u);
  EXPECT_TRUE(ten.ambiguous && ten.too_many_sets);
  // A second alignment below the minimal length never extends a set, and is no alternative.
  params.ambiguity_usage = 1;
  auto short_one = get_best_aligns_sets({set_aln("r", 1, 900, 1, 900), set_aln("r", 20001, 20060, 941, 1000)}, 1000,
                                        out, "", lengths, params, {});
  ASSERT_EQ(short_one.best_sets.size(), 1u);
  EXPECT_EQ(short_one.best_sets[0].indexes, (std::vector<std::size_t>{0}));
  EXPECT_FALSE(short_one.ambiguous);
}

TEST(BestSet, ScoreOfAnExtension) {
  const CaParams params;
  const RefLengths lengths{{"r", 100000}, {"q", 1000}};
  const Penalties pen = penalties_for(2000);
  struct Case {
    const char* what;
    Mapping second;
    std::optional<std::pair<double, std::int64_t>> want;
  };
  // The second figure fits the 1000 uncovered bases passed in, less those newly covered: the
  // overlap case adds 980 and leaves 20. A gap of 100 is free, while 300 costs the local penalty
  // of a 2 kb contig, 19. A translocation costs 2 plus the extensive 99. The last case spans 120
  // contig bases, but 60 are already covered and the other 60 are below the minimum, so there is
  // no score.
  const Case cases[] = {
      {"adjacent", set_aln("r", 1001, 2000, 1001, 2000), std::pair{2000.0, 0}},
      {"local gap of 300", set_aln("r", 1301, 2300, 1001, 2000), std::pair{2000.0 - 19.0, 0}},
      {"gap of 100", set_aln("r", 1101, 2100, 1001, 2000), std::pair{2000.0, 0}},
      {"translocation", set_aln("q", 1, 1000, 1001, 2000), std::pair{2000.0 - 2.0 - 99.0, 0}},
      {"overlap of 20", set_aln("r", 981, 1980, 981, 1980), std::pair{1980.0 - 0.0, 20}},
      {"too short after trimming", set_aln("r", 1001, 1060, 941, 1060), std::nullopt},
  };
  for (const auto& c : cases) {
    // The set so far ends with the first alignment, worth 1000, and the second is the candidate to
    // add.
    std::vector<Mapping> cand{set_aln("r", 1, 1000, 1, 1000), c.second};
    auto r = get_score(1000.0, cand, lengths, false, 1000, "", nullptr, pen, params, {});
    ASSERT_EQ(r.has_value(), c.want.has_value()) << c.what;
    if (r) {
      EXPECT_DOUBLE_EQ(r->first, c.want->first) << c.what;
      EXPECT_EQ(r->second, c.want->second) << c.what;
    }
  }
}

TEST(BestSet, ManyAlignmentsTakeTheSpeedUp) {
  const CaParams params;
  const RefLengths lengths{{"r", 1000000}};
  std::vector<Mapping> tiles;
  // Back-to-back tiles of 70 bases, from 1 to 70 up to 6861 to 6930, with equal contig and
  // reference positions so that joining them costs nothing.
  for (int i = 0; i < 99; ++i) tiles.push_back(set_aln("r", 1 + i * 70, 70 + i * 70, 1 + i * 70, 70 + i * 70));
  tiles.push_back(set_aln("r", 6931, 11930, 6931, 11930));    // one long alignment: solid
  // It lies elsewhere on the reference, so being redundant is judged by contig positions alone.
  tiles.push_back(set_aln("r", 500001, 500070, 8001, 8070));  // inside it: redundant
  std::string out;
  auto r = get_best_aligns_sets(tiles, 11930, out, "", lengths, params, {});
  EXPECT_NE(out.find("\t\t\tToo much alignments (101), will use speed up heuristics\n"), std::string::npos);
  EXPECT_NE(out.find("\t\t\tFound 1 solid alignments:\n\t\tSolid alignment 6931 11930 | 6931 11930"),
            std::string::npos);
  EXPECT_NE(out.find("\t\tSkipping redundant alignment 500001 500070 | 8001 8070"), std::string::npos);
  EXPECT_NE(out.find("(out of 100 total alignments)"), std::string::npos);
  EXPECT_EQ(out.find("Ambiguity for this contig is not checked"), std::string::npos);  // 100 left: full search
  ASSERT_EQ(r.best_sets.size(), 1u);
  // The 99 tiles and the long alignment; together they cover 1 to 11930 without a gap.
  EXPECT_EQ(r.best_sets[0].indexes.size(), 100u);
  EXPECT_EQ(r.best_sets[0].uncovered, 0);

  // 101 tiles and nothing solid: the single best set without the ambiguity search.
  tiles.pop_back();
  tiles.pop_back();
  for (int i = 99; i < 101; ++i) tiles.push_back(set_aln("r", 1 + i * 70, 70 + i * 70, 1 + i * 70, 70 + i * 70));
  // Cleared so that text from the first run cannot satisfy the searches below.
  out.clear();
  auto s = get_best_aligns_sets(tiles, 101 * 70, out, "", lengths, params, {});
  EXPECT_NE(out.find("\t\t\tFound 0 solid alignments:\n\t\t\tSkipping alignments located inside solid regions since "
                     "they are redundant:\n\t\tNothing was skipped\n"),
            std::string::npos);
  EXPECT_NE(out.find("\t\tAmbiguity for this contig is not checked for speed up (too much alignments and "
                     "--ambiguity-usage is not \"all\")\n"),
            std::string::npos);
  ASSERT_EQ(s.best_sets.size(), 1u);
  EXPECT_EQ(s.best_sets[0].indexes.size(), 101u);
  // Both flags stay false because alternatives were not looked for, not because there are none.
  EXPECT_FALSE(s.ambiguous || s.too_many_sets);
}

}  // namespace orvan::asmqual::ca
