// The stages one at a time: the preliminary context and stream, the first-pass start
// points, the translated-subject pass, the traceback stage's handling of empty and missing
// input, and the drivers' set-up rules.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

#include "driver_test_util.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/driver/prelim.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/subject_traceback.hpp"
#include "orvan/search/driver/traceback.hpp"

namespace orvan::search {
namespace {

using namespace testing;

struct Built {
  LsearchOptions options;
  std::vector<std::uint8_t> query;
  SearchSetup setup;
  SearchParameters params;
};

Built build(LsearchOptions o, std::vector<std::uint8_t> q, std::int64_t db_length, std::int64_t nseq) {
  auto s = setup_search(o, q, std::nullopt);
  EXPECT_TRUE(s.has_value());
  SearchParameters p = derive_search_parameters(o, s->sbp, static_cast<std::int32_t>(q.size()), db_length, nseq);
  return Built{std::move(o), std::move(q), std::move(*s), std::move(p)};
}

TEST(PrelimContext, CutoffsXdropAndScoreTable) {
  std::mt19937 rng(3);
  Built b = build(lsearchn_options(), na_codes(random_bases(rng, 200)), 100000, 10);
  PrelimContext c = PrelimContext::create(b.options, b.params.params, b.setup.sbp, b.query, b.setup.lookup,
                                          b.params.min_slen, 100000);
  EXPECT_FALSE(c.per_subject_cutoff);
  EXPECT_EQ(c.cutoff, b.params.params.word.cutoff_score_min);
  EXPECT_EQ(c.x_dropoff, c.cutoff);  // ungapped X-drop of 0 bits
  EXPECT_EQ(c.exact_threshold, static_cast<std::int32_t>(c.cutoff * 0.8));
  EXPECT_EQ(c.xor_scores[0], 4);             // four matches
  EXPECT_EQ(c.xor_scores[0xFF], 4 * -2);     // four mismatches
  EXPECT_EQ(c.xor_scores[0x03], 3 - 2);      // one mismatch in the low field
  EXPECT_EQ(c.query_mask.size(), 200u);      // DUST on

  // Ungapped search of an empty database: the cut-off follows each subject.
  b.options.gapped = false;
  PrelimContext u = PrelimContext::create(b.options, b.params.params, b.setup.sbp, b.query, b.setup.lookup, 0, 0);
  EXPECT_TRUE(u.per_subject_cutoff);
  for (std::int32_t len : {10, 1000, 100000}) {
    u.update_for_subject(len);
    EXPECT_EQ(u.cutoff, update_initial_word_ungapped(b.params.params, b.options, b.setup.sbp, 200,
                                                     static_cast<std::uint32_t>(len)));
    EXPECT_EQ(u.x_dropoff, u.cutoff);
  }
}

TEST(Prelim, StreamFollowsTheListOrderAndSkipsSubjectsWithoutHits) {
  std::mt19937 rng(8);
  const std::string q = random_bases(rng, 300);
  SubjectList list;
  std::int64_t total = 0;
  for (std::uint32_t oid : {9u, 2u, 5u, 7u}) {
    std::string s = random_bases(rng, 1000);
    if (oid != 5) s.replace(100, 300, q);
    list.emplace_back(oid, packed(s));
    total += 1000;
  }
  list.emplace_back(11u, std::make_shared<const std::vector<std::uint8_t>>());  // empty subject
  Built b = build(lsearchn_options(), na_codes(q), total, 5);
  PrelimContext c = PrelimContext::create(b.options, b.params.params, b.setup.sbp, b.query, b.setup.lookup,
                                          b.params.min_slen, total);
  HspStream stream = prelim::run(c, list);
  std::vector<std::uint32_t> order;
  while (auto m = stream.recv()) {
    EXPECT_FALSE(m->hsps.empty());
    order.push_back(m->oid);
  }
  EXPECT_EQ(order, (std::vector<std::uint32_t>{9, 2, 7}));
}

// A subject whose word hits overflow one scanner call (65,536 pairs) is scanned again from
// where the call stopped: 300 A against 300 A makes 298 × 298 pairs, of which the first call
// takes subject positions 0 to 218 only; the diagonals that start further on come from the
// second call.
TEST(Prelim, SubjectScannedAgainAfterAFullHitBuffer) {
  LsearchOptions o = default_lsearchp();
  o.window_size = 0;  // one hit per diagonal
  const std::string letters(300, 'A');
  Built b = build(o, db::encode_aa_iupac(letters), 300, 1);
  PrelimContext c = PrelimContext::create(b.options, b.params.params, b.setup.sbp, b.query, b.setup.lookup,
                                          b.params.min_slen, 300);
  PrelimWork work(c);
  const std::vector<std::uint8_t> subject = db::encode_aa_iupac(letters);
  const std::vector<InitHSP> found = search_one_subject(c, 0, subject, work, false);
  std::set<std::int32_t> diagonals;
  for (const InitHSP& h : found) diagonals.insert(h.s_off - h.q_off);
  EXPECT_TRUE(diagonals.count(0));
  EXPECT_TRUE(diagonals.count(219));
  EXPECT_TRUE(diagonals.count(250));
  EXPECT_TRUE(diagonals.count(-250));
}

TEST(Prelim, NearIdenticalPretest) {
  const double lambda = 0.267;
  const double need = 1.2060760941743047 / lambda;  // score per aligned position
  EXPECT_TRUE(preliminary_test_near_identical(static_cast<std::int32_t>(need * 100) + 1, 0, 100, 0, 100, 60, lambda));
  EXPECT_FALSE(preliminary_test_near_identical(static_cast<std::int32_t>(need * 100) - 1, 0, 100, 0, 100, 60, lambda));
  // A minimum length above 50 counts as 50: a span of 49 passes, 48 does not.
  EXPECT_TRUE(preliminary_test_near_identical(10000, 0, 49, 0, 49, 500, lambda));
  EXPECT_FALSE(preliminary_test_near_identical(10000, 0, 48, 0, 48, 500, lambda));
  EXPECT_FALSE(preliminary_test_near_identical(10000, 5, 5, 0, 0, 0, lambda));
}

// The gapped cut-off of the preliminary stage when the word cut-off gives none: from the gap
// trigger with a positive lambda, held at 0 without one; the options' X-drop rounds up.
TEST(PrelimContext, GappedCutoffAndXdropWithoutAWordCutoff) {
  std::mt19937 rng(4);
  Built b = build(lsearchn_options(), na_codes(random_bases(rng, 200)), 100000, 10);
  const double lambda = b.setup.sbp.kbp_std[0]->lambda;
  struct Case {
    bool with_lambda;
    std::int32_t word_cutoff;
    double xdrop_bits;
    std::int32_t cutoff, x_dropoff;
  };
  const std::int32_t trigger = static_cast<std::int32_t>(b.options.gap_trigger * std::log(2.0) / lambda);
  const std::int32_t xdrop20 = static_cast<std::int32_t>(std::ceil(20 * std::log(2.0) / lambda));
  ASSERT_NE(xdrop20, static_cast<std::int32_t>(20 * std::log(2.0) / lambda));  // the rounding shows
  const Case cases[] = {
      {true, 0, 0, trigger, trigger},   // no word cut-off: the gap trigger's
      {true, -3, 0, trigger, trigger},  //
      {true, 5, 0, 5, 5},               // a word cut-off of 1 or more is kept
      {true, 5, 20, 5, xdrop20},        // the options' X-drop when it has one
      {false, -3, 20, 0, 0},            // no lambda: a negative cut-off is 0, no X-drop of the options
      {false, 0, 0, 0, 0},              // no lambda: no gap trigger either
      {false, 7, 0, 7, 7},
  };
  for (const Case& c : cases) {
    LsearchOptions o = b.options;
    o.x_dropoff = c.xdrop_bits;
    LsearchParams p = b.params.params;
    p.word.cutoff_score_min = c.word_cutoff;
    ScoreBlk sbp = b.setup.sbp;
    if (!c.with_lambda) sbp.kbp_std[0] = nullptr;
    const PrelimContext ctx = PrelimContext::create(o, p, sbp, b.query, b.setup.lookup, b.params.min_slen, 100000);
    EXPECT_EQ(ctx.cutoff, c.cutoff) << c.with_lambda << " " << c.word_cutoff;
    EXPECT_EQ(ctx.x_dropoff, c.x_dropoff) << c.with_lambda << " " << c.word_cutoff << " " << c.xdrop_bits;
    EXPECT_FALSE(ctx.per_subject_cutoff);
  }
}

// A nucleotide word hit of the lookup's width counts only when the bases beside it complete
// the search's word: a 28-base run shared by query and subject is one initial hit whose seed
// is moved to the run's start, a run of 27 none. An extension below the cut-off still covers
// its diagonal up to the word's end, so the run's later word hits are not extended again.
TEST(Prelim, NucleotideWordCompletionAndCoveredDiagonals) {
  std::mt19937 rng(6);
  struct Case {
    std::size_t run;
    bool below_cutoff;
    std::size_t hits;
    std::uint64_t extensions;
  };
  for (const Case c : {Case{28, false, 1, 1}, Case{27, false, 0, 0}, Case{60, true, 0, 1}}) {
    const std::string run = random_bases(rng, c.run);
    // Flanks that never match: A beside the query's run, C beside the subject's.
    const std::string query = std::string(40, 'A') + run + std::string(40, 'A');
    const std::string subject = std::string(40, 'C') + run + std::string(40, 'C');
    LsearchOptions o = lsearchn_options();
    o.query_setup.dust_seed_mask = false;
    Built b = build(o, na_codes(query), 100000, 10);
    PrelimContext ctx = PrelimContext::create(b.options, b.params.params, b.setup.sbp, b.query, b.setup.lookup,
                                              b.params.min_slen, 100000);
    ASSERT_LT(std::get<MbLookup>(*ctx.lookup).table_width, 28u);
    ctx.cutoff = c.below_cutoff ? 1000 : 1;
    ctx.exact_threshold = static_cast<std::int32_t>(ctx.cutoff * 0.8);
    PrelimWork work(ctx);
    const auto extensions0 = profile::prelim_ungapped_extensions.load();
    const std::vector<InitHSP> found = search_one_subject(ctx, 0, *packed(subject), work, true);
    EXPECT_EQ(profile::prelim_ungapped_extensions.load() - extensions0, c.extensions) << c.run;
    ASSERT_EQ(found.size(), c.hits) << c.run;
    if (c.hits == 1) {
      EXPECT_EQ(found[0].q_off, 40);
      EXPECT_EQ(found[0].s_off, 40);
      EXPECT_EQ(found[0].hsp_q, 40);
      EXPECT_EQ(found[0].len, 28);
      EXPECT_EQ(found[0].score, 28);
    }
  }
}

TEST(FirstPassStart, Table) {
  const std::vector<std::uint8_t> q(100, 1), s(100, 1);  // all A: every window scores positive
  const ScoreMatrix m = blosum62();
  // Protein hit of length 11: query offset + 5; subject by the seed's diagonal.
  InitHSP h{10, 20, 11, 30, 12, 22, 0};
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchp, h, q, s, m, 11), std::make_pair(15, 25));
  // Length 12: the best window ends at the first strictly better sum: query offset + 10 - 5.
  h.len = 12;
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchp, h, q, s, m, 11), std::make_pair(15, 25));
  // No positive window: the query offset.
  const std::vector<std::uint8_t> w(100, 20), c(100, 3);  // W against C scores -2
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchp, h, w, c, m, 11), std::make_pair(10, 20));
  // Kinds starting at the seed, and empty hits.
  EXPECT_EQ(first_pass_start(LsearchProgram::RpsLsearch, h, q, s, m, 11), std::make_pair(12, 22));
  h.len = 0;
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchp, h, q, s, m, 11), std::make_pair(12, 22));
  // Nucleotide: gap opening 5, subject offset + length = seed + 7 keeps the seed, + 8 moves 3.
  InitHSP n{0, 100, 27, 40, 10, 120, 0};
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchn, n, q, s, m, 5), std::make_pair(10, 120));
  n.len = 28;
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchn, n, q, s, m, 5), std::make_pair(13, 123));
  // Linear costs: the middle of the hit.
  EXPECT_EQ(first_pass_start(LsearchProgram::Lsearchn, n, q, s, m, 0), std::make_pair(14, 114));
}

// The first pass passes over a hit lying inside an alignment it has found: two hits on the
// self diagonal give one HSP (the second, aligned, would find the same one again).
TEST(FirstPass, HitInsideAFoundAlignmentIsPassedOver) {
  std::mt19937 rng(23);
  const std::vector<std::uint8_t> seq = db::encode_aa_iupac(random_residues(rng, 40));
  const ScoreMatrix m = blosum62();
  GapAlignContext ctx = GapAlignContext::create(1000, 40);
  EvalueCtx e = blosum62_evalue_ctx(100000);
  HspList hits{{InitHSP{25, 25, 10, 30, 30, 30, 0}, InitHSP{5, 5, 10, 40, 10, 10, 0}}, 2};
  LsearchHSPList out =
      traceback_one_subject(default_lsearchp(), seq, seq, 40, seq, 40, std::move(hits), m, nullptr,
                            GapCosts{11, 1, 0, 0}, 40, e.lambda, e.log_k, std::numeric_limits<double>::max(), ctx, e,
                            1, false);
  ASSERT_EQ(out.hsps.size(), 1u);
  EXPECT_EQ(out.hsps[0].query.offset, 0);
  EXPECT_EQ(out.hsps[0].query.end, 40);
  EXPECT_EQ(out.hsps[0].identities, 40);
  EXPECT_TRUE(out.hsps[0].edit_script);
}

TEST(TranslatedSubjectPass, FrameCoordinatesMapToTheStrand) {
  // Frame -1 holds "AW" at frame positions 1 and 2 of a 30-base subject: bases [24, 30).
  std::array<std::vector<std::uint8_t>, 6> frames;
  for (auto& f : frames) f = {0, 21, 21, 0};
  frames[3] = {0, 1, 20, 0};
  const std::vector<std::uint8_t> query = {1, 20};
  LsearchOptions o = default_tlsearchn();
  GapAlignContext ctx = GapAlignContext::create(100, 50);
  EvalueCtx e = blosum62_evalue_ctx(1000);
  HspList msg{{InitHSP{0, 1, 2, 15, 0, 1, -1}, InitHSP{0, 1, 2, 15, 0, 1, 7}}, 4};
  LsearchHSPList out = traceback_one_subject_tlsearchn(o, query, 2, frames, 30, std::move(msg), blosum62(),
                                                       GapCosts{11, 1, 0, 0}, 50, 0.267, std::log(0.041),
                                                       std::numeric_limits<double>::max(), ctx, e);
  ASSERT_EQ(out.hsps.size(), 1u);  // the frame-7 hit is skipped
  EXPECT_EQ(out.oid, 4);
  EXPECT_EQ(out.hsps[0].subject.offset, 24);
  EXPECT_EQ(out.hsps[0].subject.end, 30);
  EXPECT_EQ(out.hsps[0].subject.frame, -1);
  EXPECT_EQ(out.hsps[0].score, 15);
  EXPECT_EQ(out.hsps[0].identities, 2);
}

TEST(TracebackStage, EmptyStreamAndMissingSubjects) {
  std::mt19937 rng(2);
  Built b = build(lsearchn_options(), na_codes(random_bases(rng, 100)), 0, 0);
  const SubjectMap none;
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  const LsearchQueryInfo qi = na_query_info(100);

  HspStream s1 = HspStream::create();
  LsearchHSPResults g = compute_traceback(std::move(s1), b.options, b.params.params, b.setup.sbp, b.query, b.query, qi,
                                          0, 0, none, empty, {});
  ASSERT_TRUE(g.stats.has_value());
  EXPECT_EQ(g.stats->length_adjustment, 0);
  EXPECT_EQ(g.stats->eff_searchsp, 100);  // no adjustment without a database
  EXPECT_FALSE(g.hitlists[0].has_value());

  // A message for a subject the map lacks: the empty sequence, nothing filed.
  HspStream s2 = HspStream::create();
  s2.send(HspList{{InitHSP{0, 0, 30, 30, 0, 0, 0}}, 42});
  LsearchHSPResults m = compute_traceback(std::move(s2), b.options, b.params.params, b.setup.sbp, b.query, b.query, qi,
                                          0, 0, none, empty, {});
  EXPECT_FALSE(m.hitlists[0].has_value());

  LsearchOptions u = b.options;
  u.gapped = false;
  HspStream s3 = HspStream::create();
  s3.seal();
  LsearchHSPResults r = compute_traceback(std::move(s3), u, b.params.params, b.setup.sbp, b.query, b.query, qi, 0, 0,
                                          none, empty, {});
  EXPECT_FALSE(r.stats.has_value());
  EXPECT_FALSE(r.hitlists[0].has_value());
}

// Without a database sequence count the gapped statistics take the query length as it is (no
// floor of 1, unlike the ungapped mode): a query of length 0 gives the search space's floor of 1,
// however long the database.
TEST(TracebackStage, GappedSearchSpaceWithoutASequenceCount) {
  std::mt19937 rng(3);
  Built b = build(lsearchn_options(), na_codes(random_bases(rng, 100)), 0, 0);
  const SubjectMap none;
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  struct Case {
    std::int32_t qlen;
    std::int64_t db_length, nseq, space;
  } cases[] = {{0, 500, 0, 1}, {100, 500, 0, 50000}, {100, 0, 0, 100}, {0, 0, 0, 1}};
  for (const Case& c : cases) {
    HspStream s = HspStream::create();
    LsearchHSPResults r = compute_traceback(std::move(s), b.options, b.params.params, b.setup.sbp, b.query, b.query,
                                            na_query_info(c.qlen), c.db_length, c.nseq, none, empty, {});
    ASSERT_TRUE(r.stats.has_value());
    EXPECT_EQ(r.stats->length_adjustment, 0) << c.qlen << " " << c.db_length;
    EXPECT_EQ(r.stats->eff_searchsp, c.space) << c.qlen << " " << c.db_length;
  }
}

// Ungapped mode re-scores each item along its diagonal (reward 1, penalty -2, cut-off 15 here):
// a segment that reached the cut-off stays the best through a later dip below 0, and only a sum
// strictly above the best moves its end.
TEST(TracebackStage, UngappedReScoringKeepsTheFirstSegmentAtTheCutOff) {
  std::mt19937 rng(7);
  const std::string query = random_bases(rng, 60);
  auto other = [](char c) { return c == 'A' ? 'C' : 'A'; };
  struct Case {
    const char* what;
    std::string subject;
    std::int32_t score, end, identities;
  };
  std::string dip = query, level = query;
  for (int i = 20; i < 31; ++i) dip[i] = other(dip[i]);  // 20 - 22: below 0, then 10 more matches
  for (int i = 41; i < 60; ++i) dip[i] = other(dip[i]);
  level[20] = other(level[20]);  // back to 20 after two more matches, never above
  for (int i = 23; i < 60; ++i) level[i] = other(level[i]);
  const Case cases[] = {
      {"a dip below 0 after the cut-off", dip, 20, 20, 20},
      {"an equal sum later", level, 20, 20, 20},
  };
  Built b = build(lsearchn_options(), na_codes(query), 0, 0);
  LsearchOptions u = b.options;
  u.gapped = false;
  LsearchParams params = b.params.params;
  params.word.ungapped_cutoff = 15;
  const SharedSeq empty = std::make_shared<const std::vector<std::uint8_t>>();
  const LsearchQueryInfo qi = na_query_info(60);
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> subject = na_codes(c.subject);
    const SubjectReader reader = [&subject](std::uint32_t) -> SharedSeq {
      return std::make_shared<const std::vector<std::uint8_t>>(subject);
    };
    const SubjectMap map{{3, packed(c.subject)}};
    HspStream s = HspStream::create();
    s.send(HspList{{InitHSP{0, 0, 60, 30, 0, 0, 0}}, 3});
    s.seal();
    LsearchHSPResults r =
        compute_traceback(std::move(s), u, params, b.setup.sbp, b.query, b.query, qi, 0, 0, map, empty, reader);
    ASSERT_TRUE(r.hitlists[0].has_value()) << c.what;
    ASSERT_EQ(r.hitlists[0]->hsplists.size(), 1u) << c.what;
    const LsearchHSP& h = r.hitlists[0]->hsplists[0].hsps.at(0);
    EXPECT_EQ(h.score, c.score) << c.what;
    EXPECT_EQ(h.query.offset, 0) << c.what;
    EXPECT_EQ(h.query.end, c.end) << c.what;
    EXPECT_EQ(h.subject.end, c.end) << c.what;
    EXPECT_EQ(h.identities, c.identities) << c.what;
  }
}

TEST(RelireSujet, ReaderFirstThenUnpacking) {
  const SharedSeq stored = packed("ACGTTG");
  const SubjectReader reader = [](std::uint32_t oid) -> SharedSeq {
    if (oid == 1) return std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 14, 2});
    return nullptr;
  };
  auto [a, la] = relire_sujet(LsearchProgram::Lsearchn, 1, stored, reader);
  EXPECT_EQ(*a, (std::vector<std::uint8_t>{0, 14, 2}));
  EXPECT_EQ(la, 3);
  auto [b, lb] = relire_sujet(LsearchProgram::Lsearchn, 2, stored, reader);  // the reader answers nothing
  EXPECT_EQ(*b, (std::vector<std::uint8_t>{0, 1, 2, 3, 3, 2}));
  EXPECT_EQ(lb, 6);
  auto [c, lc] = relire_sujet(LsearchProgram::TlsearchN, 1, stored, reader);  // never the reader
  EXPECT_EQ(lc, 6);
  const SharedSeq prot = residues("MKV");
  auto [d, ld] = relire_sujet(LsearchProgram::Lsearchp, 0, prot, reader);
  EXPECT_EQ(d.get(), prot.get());  // shared, not copied
  EXPECT_EQ(ld, 3);
}

TEST(Drivers, SetupRules) {
  const SubjectMap none;
  LsearchOptions o = default_lsearchp();
  o.program = LsearchProgram::TlsearchX;
  const std::vector<std::uint8_t> q = db::encode_aa_iupac("MKVLAAGIWW");
  const auto before = profile::n_queries.load();
  auto r = run_full_search_shared(o, q, std::nullopt, aa_query_info(10), none, nullptr, 0, 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "Invalid program: TlsearchX");
  EXPECT_EQ(profile::n_queries.load(), before);

  // The batch path: no query gives an empty list, the standard table declines.
  LsearchOptions n = lsearchn_options();
  auto empty = run_full_search_batch(n, {}, none, nullptr, 0, 0);
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(empty->has_value());
  EXPECT_TRUE((*empty)->empty());
  n.use_na_lookup = 1;
  const std::vector<std::uint8_t> nq = na_codes("ACGTACGTACGTACGTACGTACGTACGTACGTAAAACCCGGT");
  auto declined = run_full_search_batch(n, {{nq, na_query_info(static_cast<std::int32_t>(nq.size()))}}, none, nullptr, 0, 0);
  ASSERT_TRUE(declined.has_value());
  EXPECT_FALSE(declined->has_value());
  // The per-query driver still runs with the standard table.
  auto one = run_full_search_shared(n, nq, std::nullopt, na_query_info(static_cast<std::int32_t>(nq.size())), none,
                                    nullptr, 0, 0);
  EXPECT_TRUE(one.has_value());
}

TEST(Drivers, MinimumSubjectLength) {
  // Protein blocks carry finite-size parameters: 10 (3 for the translated-subject kind).
  auto p = setup_search(default_lsearchp(), db::encode_aa_iupac("MKVLAAGIWWQRST"), std::nullopt);
  ASSERT_TRUE(p.has_value());
  ASSERT_TRUE(p->sbp.gumbel && p->sbp.gumbel->loaded);
  EXPECT_EQ(derive_search_parameters(default_lsearchp(), p->sbp, 14, 1000000, 7).min_slen, 10);
  EXPECT_EQ(derive_search_parameters(default_tlsearchn(), p->sbp, 14, 1000000, 7).min_slen, 3);
  // Nucleotide blocks: the mean subject length, sequence counts below 1 counting as 1.
  auto n = setup_search(lsearchn_options(), na_codes("ACGTACGTACGTACGTACGTACGTACGTACGTAAAACCCGGT"), std::nullopt);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(derive_search_parameters(lsearchn_options(), n->sbp, 42, 1000, 4).min_slen, 250);
  EXPECT_EQ(derive_search_parameters(lsearchn_options(), n->sbp, 42, 1000, 0).min_slen, 1000);
  const SearchParameters z = derive_search_parameters(lsearchn_options(), n->sbp, 0, 0, 0);
  EXPECT_GE(z.search_space, 1);
}

TEST(StageProfile, TextLayout) {
  reset_profile();
  const std::string t = profile_text(12.34);
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 12);
  EXPECT_NE(t.back(), '\n');
  EXPECT_EQ(t.rfind("[v0.5 PROFILE] n_queries=0 wall=12.3ms cpu_total=0.0ms\n", 0), 0u);
  EXPECT_NE(t.find("\n  setup     =       0.0ms (  0.0%) =   0.000ms/q\n"), std::string::npos);
  EXPECT_NE(t.find("\n    tb_post   =       0.0ms (  0.0%) =   0.000ms/subj\n"), std::string::npos);
  EXPECT_NE(t.find("\n  CBS   : appels=0  listes_vides_apres_passe1=0 (0.0% des paires)\n"), std::string::npos);
  profile::n_queries.store(4);
  profile::setup_ns.store(2'000'000);
  profile::prelim_ns.store(6'000'000);
  const std::string u = profile_text(1);
  EXPECT_NE(u.find("n_queries=4 wall=1.0ms cpu_total=8.0ms"), std::string::npos);
  EXPECT_NE(u.find("setup     =       2.0ms ( 25.0%) =   0.500ms/q"), std::string::npos);
  reset_profile();
  EXPECT_EQ(profile::n_queries.load(), 0u);
}

}  // namespace
}  // namespace orvan::search
