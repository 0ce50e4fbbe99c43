#include "orvan/search/core/hsp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvan/search/core/cull.hpp"
#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/core/itree.hpp"

namespace orvan::search {
namespace {

LsearchHSP H(std::int32_t score, std::int32_t qo, std::int32_t qe, std::int32_t so, std::int32_t se,
             std::int32_t context = 0, double evalue = kEvalueUnset) {
  LsearchHSP h = LsearchHSP::create(qo, qe, so, se, qo, so, context, 0, 0, score, std::nullopt);
  h.evalue = evalue;
  return h;
}

std::vector<std::int32_t> scores(const LsearchHSPList& l) {
  std::vector<std::int32_t> v;
  for (const auto& h : l.hsps) v.push_back(h.score);
  return v;
}

TEST(Hsp, CreateDefaults) {
  auto h = H(5, 1, 2, 3, 4);
  EXPECT_EQ(h.evalue, std::numeric_limits<double>::max());
  EXPECT_EQ(h.bit_score, 0.0);
  EXPECT_FALSE(h.edit_script);
  EXPECT_FALSE(h.pattern_info);
  auto copy = h;
  EXPECT_EQ(copy.score, 5);
}

TEST(Hsp, LimitsAndHeap) {
  EXPECT_EQ(LsearchHSPList::create(0).hsp_max, std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(LsearchHSPList::create(-5).hsp_max, std::numeric_limits<std::size_t>::max());
  auto one = LsearchHSPList::create(1);
  one.save_hsp(H(10, 0, 5, 0, 5));
  one.save_hsp(H(9, 0, 5, 0, 5));  // weaker: dropped
  EXPECT_EQ(scores(one), (std::vector<std::int32_t>{10}));
  one.save_hsp(H(12, 0, 5, 0, 5));
  EXPECT_EQ(scores(one), (std::vector<std::int32_t>{12}));

  auto three = LsearchHSPList::create(3);
  for (int s : {5, 9, 7, 3, 8, 1, 10}) three.save_hsp(H(s, 0, 5, 0, 5));
  EXPECT_TRUE(three.heapified);
  EXPECT_EQ(three.hsps[0].score, 8);  // root = weakest
  three.sort_by_score();
  EXPECT_EQ(scores(three), (std::vector<std::int32_t>{10, 9, 8}));

  // An HSP equal in all five keys to the weakest replaces it.
  auto tie = LsearchHSPList::create(2);
  tie.save_hsp(H(10, 0, 5, 0, 5));
  auto a = H(4, 0, 5, 0, 5);
  a.identities = 1;
  tie.save_hsp(a);
  auto b = H(4, 0, 5, 0, 5);
  b.identities = 2;
  tie.save_hsp(b);
  EXPECT_EQ(tie.hsps[0].identities, 2);
}

TEST(Hsp, Orders) {
  EXPECT_EQ(compare_hsps_evalue(1e-200, 1e-190), 0);
  EXPECT_EQ(compare_hsps_evalue(NAN, 1.0), 0);
  EXPECT_LT(compare_hsps_evalue(1e-5, 1e-3), 0);
  auto l = LsearchHSPList::create(0);
  l.save_hsp(H(10, 0, 5, 0, 5, 0, 1e-190));
  l.save_hsp(H(20, 0, 5, 0, 5, 0, 1e-200));
  l.save_hsp(H(30, 0, 5, 0, 5, 0, 1e-3));
  l.sort_by_evalue();
  EXPECT_EQ(scores(l), (std::vector<std::int32_t>{20, 10, 30}));
  // Score order tie-breaks: subject offset asc, subject end desc, query offset asc, query end desc.
  auto m = LsearchHSPList::create(0);
  m.save_hsp(H(5, 3, 9, 2, 8));
  m.save_hsp(H(5, 3, 9, 1, 8));
  m.save_hsp(H(5, 3, 9, 1, 9));
  m.save_hsp(H(5, 2, 9, 1, 9));
  m.sort_by_score();
  EXPECT_EQ(m.hsps[0].query.offset, 2);
  EXPECT_EQ(m.hsps[1].subject.end, 9);
  EXPECT_EQ(m.hsps[2].subject.offset, 1);
  EXPECT_EQ(m.hsps[3].subject.offset, 2);
  EXPECT_TRUE(m.is_sorted_by_score());
}

TEST(Hsp, BestEvalueAndLengthAndLinks) {
  auto l = LsearchHSPList::create(0);
  EXPECT_EQ(l.compute_best_evalue(), kEvalueUnset);
  l.save_hsp(H(1, 0, 1, 0, 1, 0, NAN));
  l.save_hsp(H(1, 0, 1, 0, 1, 0, 0.5));
  EXPECT_EQ(l.compute_best_evalue(), 0.5);

  EXPECT_EQ(H(1, 0, 50, 0, 53).calc_length_and_gaps(), (LsearchHSP::LengthAndGaps{53, 0, 0}));
  GapEditScript es;
  es.ops = {GapEditOp::Substitution, GapEditOp::Insertion, GapEditOp::Substitution, GapEditOp::Deletion,
            GapEditOp::Substitution};
  es.counts = {20, 3, 10, 2, 15};
  auto g = LsearchHSP::create(0, 48, 0, 47, 0, 0, 0, 0, 0, 1, es);
  EXPECT_EQ(g.calc_length_and_gaps(), (LsearchHSP::LengthAndGaps{50, 5, 2}));
  auto empty = LsearchHSP::create(0, 48, 0, 47, 0, 0, 0, 0, 0, 1, GapEditScript{});
  EXPECT_EQ(empty.calc_length_and_gaps(), (LsearchHSP::LengthAndGaps{48, 0, 0}));

  auto links = LsearchHSPList::create(0);
  links.save_hsp(H(1, 0, 10, 0, 10, 0));
  links.save_hsp(H(1, 10, 20, 0, 10, 0));  // touching only
  links.save_hsp(H(1, 5, 15, 0, 10, 1));   // other context
  link_hsp_array(links);
  for (auto& h : links.hsps) EXPECT_EQ(h.link_count, 0);
  links.save_hsp(H(1, 9, 12, 0, 10, 0));
  link_hsp_array(links);
  for (auto& h : links.hsps) EXPECT_EQ(h.link_count, 1);
}

TEST(HspFilter, CoverageIdentityEvalue) {
  auto l = LsearchHSPList::create(0);
  l.save_hsp(H(1, 0, 197, 0, 197, 0, 1e-9));
  l.save_hsp(H(2, 0, 199, 0, 199, 0, 1e-5));
  l.save_hsp(H(3, 0, 100, 0, 100, 0, 1e-20));
  auto c = l;
  c.reap_by_query_coverage(99.0, 200);  // 98.5 -> 99.0 passes; 99.5 passes; 50.5 goes
  EXPECT_EQ(scores(c), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(c.best_evalue, 1e-9);
  auto c2 = l;
  c2.reap_by_query_coverage(99.5, 200);
  EXPECT_EQ(scores(c2), (std::vector<std::int32_t>{2}));
  auto exact = LsearchHSPList::create(0);
  exact.save_hsp(H(1, 0, 99, 0, 99));
  exact.reap_by_query_coverage(99.4, 100);  // exactly 99: no addition
  EXPECT_TRUE(exact.hsps.empty());
  auto zero = l;
  zero.reap_by_query_coverage(0.0, 0);
  EXPECT_EQ(zero.hsps.size(), 3u);
  zero.reap_by_query_coverage(10.0, 0);
  EXPECT_TRUE(zero.hsps.empty());

  auto id = LsearchHSPList::create(0);
  auto a = H(1, 0, 50, 0, 50);
  a.identities = 45;
  auto b = H(2, 0, 50, 0, 50);
  b.identities = 44;
  id.save_hsp(a);
  id.save_hsp(b);
  id.reap_by_identity_and_length(90.0);
  EXPECT_EQ(scores(id), (std::vector<std::int32_t>{1}));

  auto ev = LsearchHSPList::create(0);
  ev.save_hsp(H(1, 0, 1, 0, 1, 0, NAN));
  ev.save_hsp(H(2, 0, 1, 0, 1, 0, 10.0));
  ev.save_hsp(H(3, 0, 1, 0, 1, 0, 10.5));
  ev.reap_by_evalue(10.0);
  EXPECT_EQ(scores(ev), (std::vector<std::int32_t>{2}));
  ev.trim_by_max_hsps(5);
  EXPECT_EQ(ev.hsps.size(), 1u);
}

TEST(HspFilter, CommonEndpointsAndContainment) {
  auto l = LsearchHSPList::create(0);
  l.save_hsp(H(40, 10, 50, 20, 60));
  l.save_hsp(H(50, 10, 40, 20, 50));
  l.purge_with_common_endpoints();
  EXPECT_EQ(scores(l), (std::vector<std::int32_t>{50}));
  auto frames = LsearchHSPList::create(0);
  frames.save_hsp(H(40, 10, 50, 20, 60));
  auto f = H(50, 10, 40, 20, 50);
  f.subject.frame = -1;
  frames.save_hsp(f);
  frames.purge_with_common_endpoints();
  EXPECT_EQ(frames.hsps.size(), 2u);

  auto c = LsearchHSPList::create(0);
  c.save_hsp(H(100, 0, 100, 0, 100));
  c.save_hsp(H(20, 10, 30, 40, 60));  // inside, another diagonal
  c.heapified = true;
  auto c0 = c;
  c0.reap_contained_itree(0);
  EXPECT_EQ(scores(c0), (std::vector<std::int32_t>{100}));
  EXPECT_FALSE(c0.heapified);
  auto c5 = c;
  c5.reap_contained_itree(5);  // diagonals 30 apart
  EXPECT_EQ(c5.hsps.size(), 2u);
  auto near = LsearchHSPList::create(0);
  near.save_hsp(H(100, 0, 100, 0, 100));
  near.save_hsp(H(20, 10, 30, 14, 34));  // start diagonal 4 away
  near.reap_contained_itree(5);
  EXPECT_EQ(near.hsps.size(), 1u);
  auto near_end = LsearchHSPList::create(0);
  near_end.save_hsp(H(100, 0, 100, 0, 100));
  near_end.save_hsp(H(20, 10, 30, 20, 33));  // start diagonal 10 away, end diagonal 3 away
  near_end.reap_contained_itree(5);
  EXPECT_EQ(near_end.hsps.size(), 1u);
  auto neg = c;
  neg.reap_contained_itree(-1);
  EXPECT_EQ(neg.hsps.size(), 2u);

  auto r = LsearchHSPList::create(0);
  r.save_hsp(H(20, 10, 30, 40, 60, 0));
  r.save_hsp(H(100, 0, 100, 0, 100, 0));
  r.save_hsp(H(20, 10, 30, 10, 30, 1));  // other context stays
  r.remove_contained_hsps();
  EXPECT_EQ(scores(r), (std::vector<std::int32_t>{100, 20}));
  EXPECT_EQ(r.hsps[1].context, 1);
}

TEST(HspFilter, BestHitOverhangAndScoreEdge) {
  auto l = LsearchHSPList::create(0);
  l.save_hsp(H(90, 5, 102, 200, 297, 0));  // within 0.1 of the 100's query span
  l.save_hsp(H(100, 0, 100, 0, 100, 0));
  l.save_hsp(H(95, 0, 100, 0, 100, 1));   // other context stays
  l.save_hsp(H(150, 20, 80, 20, 80, 0));  // its window [14, 86] holds the 85 only
  l.save_hsp(H(85, 40, 60, 40, 60, 0));
  auto strict = l;
  l.best_hit_filter(0.1, 0.1);
  EXPECT_EQ(scores(l), (std::vector<std::int32_t>{150, 100, 95}));
  // A score edge of -1 asks the stronger HSP for twice the score: nothing is dropped.
  strict.best_hit_filter(0.1, -1.0);
  EXPECT_EQ(scores(strict), (std::vector<std::int32_t>{150, 100, 95, 90, 85}));
}

TEST(Cull, Dominance) {
  // Covered on more than half of its span by a stronger HSP of another subject: culled.
  std::vector<LsearchHSPList> lists(2);
  lists[0].oid = 1;
  lists[0].hsps.push_back(H(100, 0, 100, 0, 100));
  lists[1].oid = 2;
  lists[1].hsps.push_back(H(40, 20, 80, 0, 60));
  auto one = lists;
  cull_overlapping_inter_sujets(one, 1);
  EXPECT_TRUE(one[1].hsps.empty());
  auto two = lists;
  cull_overlapping_inter_sujets(two, 2);
  EXPECT_EQ(two[1].hsps.size(), 1u);

  // Equal ranges and scores: the smaller oid wins.
  std::vector<LsearchHSPList> tie(2);
  tie[0].oid = 9;
  tie[0].hsps.push_back(H(50, 0, 50, 0, 50));
  tie[1].oid = 3;
  tie[1].hsps.push_back(H(50, 0, 50, 5, 55));
  cull_overlapping_inter_sujets(tie, 1);
  EXPECT_TRUE(tie[0].hsps.empty());
  EXPECT_EQ(tie[1].hsps.size(), 1u);

  // A zero span is never culled, in either form.
  std::vector<LsearchHSPList> z(1);
  z[0].hsps.push_back(H(100, 0, 100, 0, 100));
  z[0].hsps.push_back(H(1, 50, 50, 50, 50));
  cull_overlapping_inter_sujets(z, 1);
  EXPECT_EQ(z[0].hsps.size(), 2u);
  z[0].cull_overlapping();
  EXPECT_EQ(z[0].hsps.size(), 2u);

  // Within one list, the smaller subject offset wins a tie.
  auto w = LsearchHSPList::create(0);
  w.save_hsp(H(50, 0, 50, 9, 59));
  w.save_hsp(H(50, 0, 50, 2, 52));
  w.cull_overlapping();
  ASSERT_EQ(w.hsps.size(), 1u);
  EXPECT_EQ(w.hsps[0].subject.offset, 2);

  // Spans and scores at the 32-bit limits (a garbled report row, found by fuzzing): the
  // comparison stays exact, the higher score wins.
  const CullRecord high{-1, INT32_MAX, INT32_MAX, 1, 0}, low{-1, INT32_MAX, INT32_MIN, 2, 0};
  EXPECT_TRUE(dominates(high, low));
  EXPECT_FALSE(dominates(low, high));

  // Report entries: identical records do not cull each other.
  std::vector<CullRecord> recs{{0, 100, 100, 1, 0}, {0, 100, 100, 1, 0}, {20, 80, 40, 2, 0}};
  EXPECT_EQ(cull_report_records(recs, 1), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(cull_report_records(recs, 3), (std::vector<bool>{true, true, true}));
}

// A stronger HSP dominates a weaker one that it covers on at least half of the weaker's query
// span: exactly half is enough, one position less is not. The stronger spans [0, 100), the
// weaker 40 positions from `from` on; the same rule culls across subjects and report entries.
TEST(Cull, HalfOfTheSpanIsEnough) {
  struct Case {
    std::int32_t from;
    bool dominated;
  };
  const Case cases[] = {{79, true}, {80, true}, {81, false}};  // overlaps of 21, 20 and 19
  for (const Case& c : cases) {
    const CullRecord strong{0, 100, 100, 1, 0}, weak{c.from, c.from + 40, 40, 2, 0};
    EXPECT_EQ(dominates(strong, weak), c.dominated) << c.from;
    std::vector<LsearchHSPList> lists(2);
    lists[0].oid = 1;
    lists[0].hsps.push_back(H(100, 0, 100, 0, 100));
    lists[1].oid = 2;
    lists[1].hsps.push_back(H(40, c.from, c.from + 40, 0, 40));
    cull_overlapping_inter_sujets(lists, 1);
    EXPECT_EQ(lists[1].hsps.empty(), c.dominated) << c.from;
    const std::vector<CullRecord> records{strong, weak};
    EXPECT_EQ(cull_report_records(records, 1), (std::vector<bool>{true, !c.dominated})) << c.from;
  }
}

TEST(HitList, EvictionAndOrder) {
  EXPECT_EQ(LsearchHitList::create(0).hsplists.capacity(), 1u);
  EXPECT_EQ(LsearchHitList::create(1000).hsplists.capacity(), 100u);
  auto list_with = [](double ev, std::int32_t score, std::int32_t oid) {
    auto l = LsearchHSPList::create(0);
    l.save_hsp(H(score, 0, 10, 0, 10, 0, ev));
    l.oid = oid;
    return l;
  };
  auto hl = LsearchHitList::create(2);
  hl.update(list_with(1e-5, 10, 1));
  hl.update(list_with(1e-3, 10, 2));
  hl.update(list_with(1e-4, 10, 3));
  ASSERT_EQ(hl.hsplists.size(), 2u);
  EXPECT_EQ(hl.worst_evalue, 1e-4);
  for (auto& l : hl.hsplists) EXPECT_NE(l.oid, 2);

  auto tiny = LsearchHitList::create(1);
  tiny.update(list_with(1e-200, 10, 1));
  tiny.update(list_with(1e-190, 20, 2));
  EXPECT_EQ(tiny.hsplists[0].oid, 2);
  tiny.update(list_with(1e-195, 20, 5));  // equal score: the larger oid wins
  EXPECT_EQ(tiny.hsplists[0].oid, 5);
  tiny.update(list_with(1e-195, 20, 4));
  EXPECT_EQ(tiny.hsplists[0].oid, 5);
  // All keys equal, the oid too: the new list takes the root's place.
  auto same_oid = LsearchHSPList::create(0);
  same_oid.save_hsp(H(20, 3, 13, 0, 10, 0, 1e-195));
  same_oid.oid = 5;
  tiny.update(std::move(same_oid));
  ASSERT_EQ(tiny.hsplists[0].hsps.size(), 1u);
  EXPECT_EQ(tiny.hsplists[0].hsps[0].query.offset, 3);
  auto empty = LsearchHSPList::create(0);
  tiny.update(std::move(empty));
  EXPECT_EQ(tiny.hsplists[0].oid, 5);

  auto s = LsearchHitList::create(10);
  s.update(list_with(1e-10, 1, 1));
  auto e = LsearchHSPList::create(0);
  e.oid = 2;
  s.update(std::move(e));
  s.update(list_with(1e-20, 1, 3));
  s.sort_by_evalue();
  ASSERT_EQ(s.hsplists.size(), 2u);
  EXPECT_EQ(s.hsplists[0].best_evalue, 1e-20);
  EXPECT_EQ(s.hsplists[1].best_evalue, 1e-10);

  auto res = LsearchHSPResults::create(3);
  EXPECT_EQ(res.hitlists.size(), 3u);
  EXPECT_FALSE(res.stats);
}

TEST(HitList, SavingParams) {
  EXPECT_EQ(HitSavingParams::create(100, true, true).prelim_hitlist_size, 1050u);
  EXPECT_EQ(HitSavingParams::create(100, false, true).prelim_hitlist_size, 150u);
  EXPECT_EQ(HitSavingParams::create(100, false, false).prelim_hitlist_size, 100u);
  EXPECT_EQ(HitSavingParams::create(3, false, true).prelim_hitlist_size, 10u);
  EXPECT_EQ(HitSavingParams::create(600, true, false).prelim_hitlist_size, 1250u);
  EXPECT_EQ(HitSavingParams::create(600, true, false).reserved, -1);
}

ItreeHsp I(std::int32_t score, std::int32_t qs, std::int32_t qe, std::int32_t ss, std::int32_t se) {
  return {score, qs, qe, ss, se, 0};
}

TEST(IntervalTree, ContainsWithTolerance) {
  IntervalTree t(0, 1001, 0, 2001);
  t.add(I(100, 100, 300, 500, 700), 0);
  EXPECT_TRUE(t.contains(I(10, 150, 200, 600, 640), 0, 0));    // any diagonal
  EXPECT_FALSE(t.contains(I(10, 150, 200, 603, 655), 0, 3));   // diagonals 53 and 55 away
  EXPECT_FALSE(t.contains(I(10, 150, 200, 553, 605), 0, 3));   // diagonals 3 and 5 away
  EXPECT_TRUE(t.contains(I(10, 150, 200, 560, 602), 0, 3));    // only the end diagonal 2 away
  EXPECT_TRUE(t.contains(I(10, 150, 200, 552, 602), 0, 3));    // same start diagonal 2 away
  EXPECT_FALSE(t.contains(I(200, 150, 200, 550, 600), 0, 0));  // stronger than the stored one
  EXPECT_FALSE(t.contains(I(10, 150, 350, 550, 750), 0, 0));   // reaches outside
  EXPECT_FALSE(t.contains(I(10, 150, 200, 550, 600), 7, 0));   // another region
}

TEST(IntervalTree, SharedEndpoints) {
  IntervalTree t(0, 1001, 0, 2001);
  t.add(I(100, 100, 300, 500, 700), 0);
  t.add(I(90, 100, 250, 500, 650), 0);  // same start, lower score: not stored
  EXPECT_EQ(t.hsps().size(), 1u);
  t.add(I(100, 100, 200, 500, 600), 0);  // same start, same score, shorter: replaces
  EXPECT_EQ(t.hsps().size(), 2u);
  EXPECT_FALSE(t.contains(I(50, 210, 250, 610, 650), 0, 0));  // only the old one held this
  EXPECT_TRUE(t.contains(I(50, 110, 150, 510, 550), 0, 0));

  // Many HSPs: contains agrees with a direct scan of the stored ones.
  IntervalTree big(0, 5001, 0, 5001);
  std::vector<ItreeHsp> stored;
  for (int i = 0; i < 200; ++i) {
    const int qs = (i * 37) % 4000, len = 20 + (i * 13) % 300, ds = (i * 7) % 500;
    ItreeHsp h = I(100 + i, qs, qs + len, qs + ds, qs + ds + len);
    big.add(h, 0);
    stored.push_back(h);
  }
  for (int i = 0; i < 300; ++i) {
    const int qs = (i * 53) % 4200, len = 5 + (i * 11) % 60, ds = (i * 29) % 520;
    const ItreeHsp g = I(50, qs, qs + len, qs + ds, qs + ds + len);
    bool want = false;
    for (const auto& s : stored)
      want = want || (s.score >= g.score && s.query_start <= g.query_start && g.query_end <= s.query_end &&
                      s.subject_start <= g.subject_start && g.subject_end <= s.subject_end);
    EXPECT_EQ(big.contains(g, 0, 0), want) << i;
  }
  big.reset();
  EXPECT_TRUE(big.hsps().empty());
  EXPECT_EQ(big.nodes().size(), 1u);
}

}  // namespace
}  // namespace orvan::search
