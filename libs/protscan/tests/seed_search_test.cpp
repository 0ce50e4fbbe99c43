// Seed shapes, the seed index, seed matches, the ungapped extension and the result filters.
#include "orvan/protscan/seed_search.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "orvan/protscan/sequence.hpp"
#include "protein_fixtures.hpp"

namespace orvan::protscan {
namespace {

// Implicitly converts the parsed Sequence into the plain code vector that the seed functions take,
// so the tests below can write residues as letters.
std::vector<std::int8_t> seed_codes(std::string_view text) { return Sequence::from_string(text, amino_acid_traits()); }

TEST(Shapes, PatternsAndKeys) {
  // Only the '1' characters are care positions. The 'x' widens the span to 3 but adds nothing to
  // the weight, which leaves offsets 0 and 2.
  const Shape s = Shape::from_pattern("1x1");
  EXPECT_EQ(s.span, 3u);
  EXPECT_EQ(s.weight, 2u);
  EXPECT_EQ(s.positions, (std::vector<std::uint8_t>{0, 2}));

  const auto sens = ShapeConfig::sensitive();
  ASSERT_EQ(sens.shapes.size(), 16u);
  for (const Shape& shape : sens.shapes) EXPECT_EQ(shape.weight, 8u);
  ASSERT_EQ(ShapeConfig::default_sens().shapes.size(), 2u);
  EXPECT_EQ(ShapeConfig::default_sens().shapes[1].span, 15u);

  // "1011110111" over codes 1..8 at its care positions (the don't-care one holds X).
  const std::vector<std::int8_t> seq{1, 23, 2, 3, 4, 5, 23, 6, 7, 8};
  // A key packs five bits per care position with the first letter highest, so eight letters fill
  // 40 bits: code 1 at offset 0 is shifted by 35 and code 8 at offset 9 by 0. The 23s at offsets 1
  // and 6 fall on don't-care positions and must leave no trace.
  const std::uint64_t expected =
      (1ull << 35) + (2ull << 30) + (3ull << 25) + (4ull << 20) + (5ull << 15) + (6ull << 10) + (7ull << 5) + 8;
  EXPECT_EQ(sens.shapes[0].key_at(seq, 0), expected);
  auto masked = seq;
  // Masking sets the top bit of a code and keeps the letter below it. Offset 3 is a care position
  // of this shape, so one masked letter there is enough to leave the window without a key.
  masked[3] = static_cast<std::int8_t>(masked[3] | 0x80);
  EXPECT_FALSE(sens.shapes[0].key_at(masked, 0).has_value());
  EXPECT_FALSE(sens.shapes[0].key_at(seed_codes("ARNDCQEGH"), 0).has_value());  // shorter than the span

  // Fifteen letters hold one window of the second shape, whose span is 15, and four of the first.
  // Seeds come grouped by shape, so index 3 is the last of shape 0 and index 4 the single one of
  // shape 1.
  const auto seeds = ShapeConfig::default_sens().iter_seeds(seed_codes("ARNDCQEGHILKMFP"));
  ASSERT_EQ(seeds.size(), 4u + 1u);
  EXPECT_EQ(seeds[3].shape, 0);
  EXPECT_EQ(seeds[4].shape, 1);

  // With 1 x 1 no bits are needed, and 4 x 8 = 32 needs five. 64 x 64 = 4096 would need twelve,
  // but the result stays at 5 when the first argument is 1, which is as many bits as one letter
  // takes in a key.
  EXPECT_EQ(seedp_bits(10, 1, 1), 0);
  EXPECT_EQ(seedp_bits(10, 4, 8), 5);
  EXPECT_EQ(seedp_bits(1, 64, 64), 5);
}

TEST(SeedSearch, IndexScanAndDiagonals) {
  const ShapeConfig shapes{{Shape::from_pattern("111")}};
  const auto query = seed_codes("WCHWCHK");  // "WCH" twice
  const auto index = QuerySeedIndex::build(query, shapes);
  const auto key = shapes.shapes[0].key_at(query, 0);
  ASSERT_TRUE(key.has_value());
  // One key maps to every query position that carries it, in rising order: 0 and 3 for the two
  // copies. A key the query lacks gives an empty range, not an error.
  const auto entries = index.lookup(*key);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].query_pos, 0u);
  EXPECT_EQ(entries[1].query_pos, 3u);
  EXPECT_TRUE(index.lookup(12345).empty());

  // The target holds "WCH" once, at 2, and that single window pairs with both query positions. One
  // target word therefore yields two candidates on different diagonals.
  const auto candidates = scan_target_seeds(seed_codes("AAWCHA"), index, shapes);
  EXPECT_EQ(candidates, (std::vector<SeedCandidate>{{0, 2}, {3, 2}}));
  // X forms no seed at a care position, so a target of X alone matches nothing and a query of X
  // alone builds an empty index.
  EXPECT_TRUE(scan_target_seeds(seed_codes("XXXXXXXX"), index, shapes).empty());
  EXPECT_TRUE(QuerySeedIndex::build(seed_codes("XXXXXX"), shapes).empty());

  // The diagonals are 5 - 2 = 3, 7 - 4 = 3 and 3 - 2 = 1. Each diagonal keeps one candidate, here
  // the earlier {5, 2}, and the result is ordered by diagonal, which puts {3, 2} first.
  EXPECT_EQ(group_by_diagonal({{5, 2}, {7, 4}, {3, 2}}), (std::vector<SeedCandidate>{{3, 2}, {5, 2}}));
}

TEST(SeedSearch, UngappedExtension) {
  const auto m = ScoreMatrix::default_blosum62();
  const auto q = seed_codes("GGWWWWGG"), t = seed_codes("AWWWWA");
  // Window at the first W pair of each, extended right over the other three.
  const auto u = ungapped_extend(q, t, m, 2, 1, 1, 32);
  // Ends are exclusive: query 2 to 6 against target 1 to 5, four W pairs at 11 each, 44 in all.
  // The G/A pairs on both sides score 0, and since they don't raise the sum the extension stops
  // short of them.
  EXPECT_EQ(u, (UngappedExtension{2, 6, 1, 5, 44}));
  const auto left = ungapped_extend(q, t, m, 0, 0, 1, 32);  // no room on the left
  EXPECT_EQ(left.query_begin, 0u);
  auto masked = q;
  for (auto& c : masked) c = static_cast<std::int8_t>(c | 0x80);
  // The window starts on the W pairs again, this time four long, but masked residues contribute no
  // score, so nothing of the 44 remains.
  EXPECT_EQ(ungapped_extend(masked, t, m, 2, 1, 4, 32).score, 0);
}

// The lane form walks eight positions at a time: its X-drop stop, its first best (ties keep the
// earlier end), masked residues and the tails shorter than eight must be the loop's.
TEST(SeedSearch, UngappedExtensionFormsAgree) {
  // The AVX2 form may be called only where the processor has those instructions; elsewhere the
  // call would end the whole test program instead of failing one check.
  if (!cpu_has_avx2()) GTEST_SKIP() << "no AVX2";
  const auto m = ScoreMatrix::default_blosum62();
  // A fixed generator seed repeats the same sequences on each run, so the round and X-drop printed
  // on a failure are enough to reproduce it.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> aa(0, 19);
  std::size_t compared = 0;
  for (int round = 0; round < 300; ++round) {
    // A conserved core in unrelated flanks, flanks from 0 to 40 residues, every seventh residue
    // masked in some rounds, repeats of one letter (equal running sums) in others.
    const std::size_t left = static_cast<std::size_t>(round % 41), right = static_cast<std::size_t>((round * 7) % 37);
    std::vector<std::int8_t> q, t;
    for (std::size_t k = 0; k < left; ++k) q.push_back(static_cast<std::int8_t>(aa(rng)));
    // The target's left flank is up to four residues longer than the query's, so the two seed
    // positions differ in most rounds and a mix-up of query and target offsets shows.
    for (std::size_t k = 0; k < left + round % 5; ++k) t.push_back(static_cast<std::int8_t>(aa(rng)));
    // The seed start is taken before the core is added. The core has at least four residues, so
    // the window of length 4 passed below stays inside both sequences even when both right flanks
    // are empty.
    const std::size_t qp = q.size(), tp = t.size();
    for (int k = 0; k < 4 + round % 30; ++k) {
      const auto c = static_cast<std::int8_t>(round % 3 == 0 ? 0 : aa(rng));
      q.push_back(c);
      // In every fourth round, each fifth core residue of the target is drawn anew. The resulting
      // mismatches make the running score dip and recover, which is where the X-drop rule decides.
      t.push_back(round % 4 == 0 && k % 5 == 2 ? static_cast<std::int8_t>(aa(rng)) : c);
    }
    for (std::size_t k = 0; k < right; ++k) q.push_back(static_cast<std::int8_t>(aa(rng)));
    for (std::size_t k = 0; k < right + round % 3; ++k) t.push_back(static_cast<std::int8_t>(aa(rng)));
    if (round % 6 == 1)
      for (std::size_t k = 0; k < q.size(); k += 7) q[k] = static_cast<std::int8_t>(q[k] | 0x80);
    // An X-drop of 0 tests the earliest stop, 5 a stop after a small dip, and 32 lets the
    // extension run through longer bad stretches.
    for (const std::int32_t xdrop : {0, 5, 32}) {
      EXPECT_EQ(
          ungapped_extend_avx2(q, t, m, static_cast<std::uint32_t>(qp), static_cast<std::uint32_t>(tp), 4, xdrop),
          ungapped_extend_portable(q, t, m, static_cast<std::uint32_t>(qp), static_cast<std::uint32_t>(tp), 4, xdrop))
          << round << " " << xdrop;
      ++compared;
    }
  }
  // 300 rounds with three X-drops each make 900 comparisons, so a changed loop that skips cases
  // can't pass unnoticed.
  EXPECT_EQ(compared, 900u);
}

// Fills only the fields that the sort and the threshold filters look at. Ranges and ids keep their
// defaults, so culling tests need the other helper.
Hsp hsp(double evalue, std::int32_t score, std::int32_t identities = 0, std::int32_t length = 0, double bits = 0) {
  Hsp h;
  h.evalue = evalue;
  h.score = score;
  h.identities = identities;
  h.length = length;
  h.bit_score = bits;
  return h;
}

TEST(Filters, OrderAndThresholds) {
  // The order is e-value rising, then score falling, and the sort must be stable: the two records
  // with 1e-5 and 60 tie on both, and only their identities of 0 and 1 tell them apart.
  auto sorted = sort_by_evalue({hsp(1e-5, 50), hsp(1e-10, 80), hsp(1e-5, 60), hsp(1e-5, 60, 1)});
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].score, 80);
  EXPECT_EQ(sorted[1].score, 60);
  EXPECT_EQ(sorted[1].identities, 0);  // equal records keep their order
  EXPECT_EQ(sorted[2].identities, 1);
  EXPECT_EQ(sorted[3].score, 50);

  // The limit itself is kept, so 0.001 passes and 0.0011 doesn't. A NaN e-value is dropped too,
  // and a NaN limit in the next check lets nothing through, not even an e-value of 0.
  EXPECT_EQ(filter_by_evalue({hsp(0.001, 1), hsp(0.0011, 2), hsp(std::nan(""), 3)}, 0.001).size(), 1u);
  EXPECT_TRUE(filter_by_evalue({hsp(0, 1)}, std::nan("")).empty());
  EXPECT_EQ(filter_by_min_bitscore({hsp(0, 1, 0, 0, 38.0), hsp(0, 1, 0, 0, 37.99)}, 38.0).size(), 1u);
  // A record of length 0 has no identity percentage, and it is kept rather than dropped. The
  // survivors are therefore scores 1 and 3, while 27 of 100 falls out.
  const auto kept = filter_by_min_pident({hsp(0, 1, 28, 100), hsp(0, 2, 27, 100), hsp(0, 3, 0, 0)}, 28.0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].score, 3);

  // The identity floor holds for every alignment, however strong: 28.0 % is kept, 27.9 % dropped.
  struct Case {
    double evalue;
    std::int32_t identities, length;
    bool kept;
  };
  // 279 of 1000 is 27.9 % and must not be rounded up to the floor. The e-value varies from 0 to
  // 1e-3 to show that it has no influence on this filter.
  for (const Case c : {Case{1e-58, 28, 100, true}, Case{1e-58, 279, 1000, false}, Case{1e-58, 24, 100, false},
                       Case{0.0, 27, 100, false}, Case{1e-3, 28, 100, true}, Case{1e-58, 0, 0, true}}) {
    const auto out = filter_by_min_pident({hsp(c.evalue, 1, c.identities, c.length)}, 28.0);
    EXPECT_EQ(out.size(), c.kept ? 1u : 0u) << c.evalue << " " << c.identities << "/" << c.length;
  }
}

TEST(Filters, Culling) {
  // Sets both range pairs to the same values, so the expected overlaps hold whichever pair the
  // culling reads.
  auto at = [](std::int32_t score, std::int32_t qb, std::int32_t qe, std::int32_t sb, std::int32_t se) {
    Hsp h;
    h.score = score;
    h.query_range = h.query_range2 = {qb, qe};
    h.subject_range = h.subject_range2 = {sb, se};
    return h;
  };
  EXPECT_TRUE(cull_hsps({}, 0.5).empty());
  // The weakest record comes first on purpose: the best score must be taken first whatever the
  // input order. Record 10 lies within record 50 on query and subject and goes. Record 30 shares
  // query 150 to 200 with record 40, exactly half its length, and stays.
  const auto out = cull_hsps(
      {at(10, 20, 30, 0, 10), at(50, 0, 100, 0, 100), at(40, 100, 200, 150, 250), at(30, 150, 250, 300, 400)}, 0.5);
  ASSERT_EQ(out.size(), 3u);  // the one inside the best is dropped; half overlaps are kept
  EXPECT_EQ(out[0].score, 50);
  EXPECT_EQ(out[1].score, 40);
  EXPECT_EQ(out[2].score, 30);
  // These two records don't overlap at all, yet an overlap of 0 is already above a limit of -1, so
  // only one record can remain.
  EXPECT_EQ(cull_hsps({at(1, 0, 10, 0, 10), at(2, 50, 60, 50, 60)}, -1).size(), 1u);
}

}  // namespace
}  // namespace orvan::protscan

namespace orvan::protscan {
namespace {

// The database-wide index gives every target the candidates that scanning it would.
TEST(TargetIndex, SameCandidatesAndSameAlignmentsAsScanning) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", 120);
  TargetList targets;
  // Here the id equals the list index, so the numbers from the index and the ids in the alignments
  // name the same target.
  for (std::size_t i = 0; i < refs.size(); ++i) targets.emplace_back(refs[i].sequence, static_cast<std::int32_t>(i));
  const auto shapes = ShapeConfig::sensitive();
  const auto index = TargetSeedIndex::build(targets, shapes);
  ASSERT_TRUE(index.has_value());
  std::mt19937 rng(4);
  for (std::size_t k = 0; k < (testing::kSanitized ? 2u : 6u); ++k) {
    const auto query = testing::mutate(refs[17 * k].sequence, 55, rng);
    const auto all = index->candidates(query, targets, shapes);
    const QuerySeedIndex qi = QuerySeedIndex::build(query, shapes);
    std::size_t found = 0;
    for (std::size_t t = 0; t < targets.size(); ++t) {
      std::vector<SeedCandidate> mine;
      for (const auto& [ti, c] : all)
        if (ti == t) mine.push_back(c);
      auto scanned = scan_target_seeds(targets[t].first, qi, shapes);
      // The raw counts are compared first because grouping leaves one candidate per diagonal and
      // would hide a second hit that was lost or reported twice.
      EXPECT_EQ(mine.size(), scanned.size()) << t;
      EXPECT_EQ(group_by_diagonal(mine), group_by_diagonal(scanned)) << t;
      found += !scanned.empty();
    }
    // Without this check, two empty results for every target would also count as agreement.
    EXPECT_GT(found, 0u);
    const auto m = ScoreMatrix::default_blosum62();
    // The same search runs once with the index and once without it. Subject ids and transcripts
    // must match position by position, so the order of the results is tested as well.
    const auto a = extend_targets_seeded_v2(query, targets, m, 64, 52, ExtensionMode::Default, &*index);
    const auto b = extend_targets_seeded_v2(query, targets, m, 64, 52, ExtensionMode::Default);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].subject_id, b[i].subject_id);
      EXPECT_EQ(a[i].transcript, b[i].transcript);
    }
  }
}

}  // namespace
}  // namespace orvan::protscan

namespace orvan::protscan {
namespace {

// The index reads a weight-8 shape's key from a window of sixteen letters, other shapes letter
// by letter: masked and non-standard letters anywhere in a window, targets and queries no longer
// than a shape (the last one ending the index's letters) and shapes of other weights and spans
// must give the candidates of scanning.
TEST(TargetIndex, WindowKeysOnMaskedLettersSequenceEndsAndOtherShapes) {
  std::mt19937 rng(41);
  std::uniform_int_distribution<int> letter(0, 19);
  auto protein = [&](std::size_t n) {
    std::vector<std::int8_t> s(n);
    for (auto& c : s) c = static_cast<std::int8_t>(letter(rng));
    return s;
  };
  // Works on its own copy and spoils every step-th letter from a start: odd positions are masked,
  // even ones become 23. Step 5 from 2 alternates (2, 7, 12), while step 10 from 1 hits only odd
  // positions and masks them all.
  auto spoiled = [](std::vector<std::int8_t> s, std::size_t step, std::size_t from) {
    for (std::size_t i = from; i < s.size(); i += step)
      s[i] = i % 2 ? static_cast<std::int8_t>(s[i] | 0x80) : std::int8_t{23};  // masked, non-standard
    return s;
  };
  const auto base = protein(300);
  TargetList targets;
  for (std::size_t k = 0; k < 12; ++k) targets.emplace_back(spoiled(testing::mutate(base, 85, rng), 9 + k, k), 0);
  targets.emplace_back(std::vector<std::int8_t>{}, 0);
  // The lengths lie around 8, the shortest span of a weight-8 shape, and around 16, the window
  // size. They are cut from the same place as the short queries below, so real matches occur right
  // at the sequence ends.
  for (const std::size_t n : {7u, 8u, 15u, 16u, 17u})
    targets.emplace_back(
        std::vector<std::int8_t>(base.begin() + 40, base.begin() + 40 + static_cast<std::ptrdiff_t>(n)), 0);
  std::vector<ShapeConfig> configs = {ShapeConfig::sensitive(), ShapeConfig{}};
  // The first three patterns have weight 8 with spans 16, 8 and 9, the first filling the window
  // exactly. The last two have weight 10 over span 17 and weight 5 over span 7, so they need the
  // letter-by-letter way.
  for (const char* pattern : {"1111111000000001", "11111111", "111111101", "11111111000000011", "1101101"})
    configs[1].shapes.push_back(Shape::from_pattern(pattern));
  const std::vector<std::vector<std::int8_t>> queries = {
      testing::mutate(base, 80, rng), spoiled(base, 5, 2),
      std::vector<std::int8_t>(base.begin() + 40, base.begin() + 56),
      std::vector<std::int8_t>(base.begin() + 40, base.begin() + 47)};
  for (std::size_t c = 0; c < configs.size(); ++c) {
    const auto& shapes = configs[c];
    const auto index = TargetSeedIndex::build(targets, shapes);
    ASSERT_TRUE(index.has_value());
    for (std::size_t q = 0; q < queries.size(); ++q) {
      const QuerySeedIndex qi = QuerySeedIndex::build(queries[q], shapes);
      std::vector<std::pair<std::uint32_t, SeedCandidate>> expected;
      for (std::uint32_t t = 0; t < targets.size(); ++t) {
        auto scanned = scan_target_seeds(targets[t].first, qi, shapes);
        // The index promises an order within each target, diagonal first and then query position,
        // and the scan is sorted to match. Candidates equal in both have the same positions, so
        // the unstable sort can't change the outcome.
        std::sort(scanned.begin(), scanned.end(), [](const SeedCandidate& a, const SeedCandidate& b) {
          return a.diagonal() != b.diagonal() ? a.diagonal() < b.diagonal() : a.query_pos < b.query_pos;
        });
        for (const auto& cand : scanned) expected.emplace_back(t, cand);
      }
      // Only the two long queries must give plenty of candidates. The others have 16 and 7
      // letters, and with 7 most shapes don't fit at all.
      if (q < 2) {
        EXPECT_GT(expected.size(), 100u) << c << " " << q;
      }
      EXPECT_EQ(index->candidates(queries[q], targets, shapes), expected) << c << " " << q;
    }
  }
}

// Each candidate names the target that holds its letter, also past empty and short targets, in
// the order of target, diagonal and query position.
TEST(TargetIndex, CandidatesFindTheirTargetInOrder) {
  const auto refs = testing::resfinder_proteins("beta-lactam.fsa", 20);
  // Four changed copies of each protein, with empty and short targets between them.
  std::mt19937 rng(31);
  TargetList targets;
  for (std::size_t i = 0; i < 4 * refs.size(); ++i) {
    const auto& ref = refs[i % refs.size()].sequence;
    // These fillers shift list indexes away from the ids: the copy for i = 1 sits at index 2
    // behind an empty target, and the one for i = 2 at index 4. A candidate must carry the list
    // index, not the id.
    if (i % 4 == 1) targets.emplace_back(std::vector<std::int8_t>{}, -1);
    if (i % 6 == 2) targets.emplace_back(std::vector<std::int8_t>(ref.begin(), ref.begin() + 9), -1);
    targets.emplace_back(testing::mutate(ref, 80, rng), static_cast<std::int32_t>(i));
  }
  const auto shapes = ShapeConfig::sensitive();
  const auto index = TargetSeedIndex::build(targets, shapes);
  ASSERT_TRUE(index.has_value());
  auto by_position = [](const SeedCandidate& a, const SeedCandidate& b) {
    return a.diagonal() != b.diagonal() ? a.diagonal() < b.diagonal() : a.query_pos < b.query_pos;
  };
  // Declared outside the loop so that the results of the previous query are still in it on the
  // next call, which must replace them and not append.
  std::vector<std::pair<std::uint32_t, SeedCandidate>> out;
  for (std::size_t k = 0; k < (testing::kSanitized ? 2u : 5u); ++k) {
    const auto query = testing::mutate(refs[3 * k + 1].sequence, 70, rng);
    const QuerySeedIndex qi = QuerySeedIndex::build(query, shapes);
    std::vector<std::pair<std::uint32_t, SeedCandidate>> expected;
    std::vector<std::uint32_t> seeded;
    for (std::uint32_t t = 0; t < targets.size(); ++t) {
      auto scanned = scan_target_seeds(targets[t].first, qi, shapes);
      std::sort(scanned.begin(), scanned.end(), by_position);
      for (const auto& c : scanned) expected.emplace_back(t, c);
      if (!scanned.empty()) seeded.push_back(t);
    }
    // More than two targets must have seeds, otherwise the order across targets would hardly be
    // tested.
    ASSERT_GT(seeded.size(), 2u);
    index->candidates(query, targets, shapes, out);
    EXPECT_EQ(out, expected) << k;
  }
}

// Built on one worker or on many, the index gives the same candidates, and the search of one
// query on its caller's thread (workspace reused from query to query) gives, in every mode, the
// alignments of the search spread over the pool. The targets carry masked and non-standard
// residues, and some are shorter than a seed.
TEST(TargetIndex, SameIndexOnAnyPoolAndTheSerialSearchAlignsAlike) {
  const auto refs = testing::resfinder_proteins("aminoglycoside.fsa", testing::kSanitized ? 80 : 200);
  std::mt19937 rng(9);
  TargetList targets;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    auto seq = i % 3 == 0 ? testing::mutate(refs[i].sequence, 70, rng) : refs[i].sequence;
    if (i % 5 == 0) seq[seq.size() / 2] = 23;                                                    // X
    if (i % 7 == 0) seq[seq.size() / 3] = static_cast<std::int8_t>(seq[seq.size() / 3] | 0x80);  // masked
    targets.emplace_back(std::move(seq), static_cast<std::int32_t>(i));
  }
  // The id is read before the element is added, so it equals the new index. Five letters are too
  // few for eight care positions, hence this target can have no seed.
  targets.emplace_back(std::vector<std::int8_t>{1, 2, 3, 4, 5}, static_cast<std::int32_t>(targets.size()));
  targets.emplace_back(std::vector<std::int8_t>{}, static_cast<std::int32_t>(targets.size()));
  const auto shapes = ShapeConfig::sensitive();
  std::optional<TargetSeedIndex> one, many;
  // The arenas limit the build to one and to eight threads, whatever the machine offers by
  // default. The results are optionals declared outside because the lambdas assign them.
  tbb::task_arena(1).execute([&] { one = TargetSeedIndex::build(targets, shapes); });
  tbb::task_arena(8).execute([&] { many = TargetSeedIndex::build(targets, shapes); });
  ASSERT_TRUE(one && many);
  EXPECT_EQ(one->memory_bytes(), many->memory_bytes());

  const auto m = ScoreMatrix::default_blosum62();
  // One workspace serves all queries and modes in turn, so leftovers from an earlier search would
  // show up as a difference from the pooled one.
  SeededWorkspace workspace;
  std::size_t aligned = 0;
  for (std::size_t k = 0; k < (testing::kSanitized ? 3u : 10u); ++k) {
    // Every fourth query is random and unrelated to the targets, which also covers searches with
    // few or no hits.
    auto query = k % 4 == 3 ? testing::random_protein(250, rng) : testing::mutate(refs[11 * k + 2].sequence, 50, rng);
    query[query.size() / 4] = static_cast<std::int8_t>(query[query.size() / 4] | 0x80);
    const auto a = one->candidates(query, targets, shapes);
    EXPECT_EQ(a, many->candidates(query, targets, shapes)) << k;
    const QuerySeedIndex qi = QuerySeedIndex::build(query, shapes);
    for (std::size_t t = 0; t < targets.size(); ++t) {
      std::vector<SeedCandidate> mine;
      for (const auto& [ti, c] : a)
        if (ti == t) mine.push_back(c);
      EXPECT_EQ(group_by_diagonal(mine), group_by_diagonal(scan_target_seeds(targets[t].first, qi, shapes))) << t;
    }
    for (const ExtensionMode mode : {ExtensionMode::Default, ExtensionMode::Fast, ExtensionMode::Exact}) {
      // This call gets no index, while the serial one uses the index built on eight threads.
      // Agreement therefore covers the seeding path as well as the threading.
      const auto pooled = extend_targets_seeded_v2(query, targets, m, 64, 52, mode);
      const auto serial = extend_targets_seeded_indexed(query, targets, m, 64, 52, mode, *many, workspace);
      ASSERT_EQ(pooled.size(), serial.size()) << k;
      for (std::size_t i = 0; i < pooled.size(); ++i) {
        EXPECT_EQ(pooled[i].subject_id, serial[i].subject_id);
        EXPECT_EQ(pooled[i].score, serial[i].score);
        EXPECT_EQ(pooled[i].transcript, serial[i].transcript);
        EXPECT_EQ(pooled[i].query_range2.begin, serial[i].query_range2.begin);
        EXPECT_EQ(pooled[i].subject_range.end, serial[i].subject_range.end);
      }
      aligned += pooled.size();
    }
  }
  EXPECT_GT(aligned, 10u);
  // An empty list indexes to nothing.
  const auto none = TargetSeedIndex::build({}, shapes);
  // An empty target list is a valid input: the build still returns an index, one that yields no
  // candidates.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->candidates(testing::random_protein(100, rng), {}, shapes).empty());
}

// The index's large arrays: past a few megabytes on huge-page boundaries, every element kept
// through growth and copies, small ones on the ordinary heap.
TEST(TargetIndex, LargeArraysHoldTheirElements) {
  // 1000 elements take 4000 bytes, and 9 MiB / 4 = 2359296 elements take 9 MiB, so only the second
  // size reaches the 8 MiB above which the 2 MiB alignment is checked.
  for (const std::size_t n : {std::size_t{1000}, (std::size_t{9} << 20) / 4}) {
    FillLaterVector<std::uint32_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint32_t>(i * 7);
    if (n * sizeof(std::uint32_t) >= (std::size_t{8} << 20)) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % (std::size_t{2} << 20), 0u);
    }
    // Growing by half may move the array, and the old elements must move with it. The new ones are
    // never written, so the checks read only below n.
    v.resize(n + n / 2);
    FillLaterVector<std::uint32_t> copy = v;
    for (std::size_t i = 0; i < n; i += 997) EXPECT_EQ(copy[i], i * 7) << i;
    // Steps of 997 needn't land on the last old element, where a copy cut short would show, so it
    // is checked on its own.
    EXPECT_EQ(copy[n - 1], (n - 1) * 7);
  }
}

TEST(Ranking, TableKeepsTheBestAndBreaksNoTies) {
  RankingTable table(2);
  table.add(7, 10);
  table.add(8, 5);
  table.add(9, 5);  // a tie with the smallest is ignored
  EXPECT_EQ(table.top_targets(), (std::vector<std::uint32_t>{7, 8}));
  // A score of 6 beats the smallest kept score, 5, so target 1 replaces target 8. The result lists
  // the best target first.
  table.add(1, 6);
  EXPECT_EQ(table.top_targets(), (std::vector<std::uint32_t>{7, 1}));
  // A table of size 0 has no smallest entry to compare with, and adding to it must simply do
  // nothing.
  RankingTable none(0);
  none.add(1, 100);
  EXPECT_TRUE(none.top_targets().empty());
  EXPECT_EQ(limit_top_n(std::vector<Hsp>(3), 10).size(), 3u);
  EXPECT_EQ(limit_top_n(std::vector<Hsp>(3), 1).size(), 1u);
}

TEST(Ranking, BruteForceSeedsAndTheHitBuffer) {
  const Shape shape = Shape::from_pattern("111");
  const auto q = Sequence::from_string("WCHWCH", amino_acid_traits());
  const auto t = Sequence::from_string("AWCHA", amino_acid_traits());
  // The pairs are found directly from the sequences, without an index. "WCH" at target position 1
  // meets query positions 0 and 3, and the hits come in query order.
  EXPECT_EQ(stage0_search(q, t, shape), (std::vector<SeedHit>{{0, 1, 0}, {3, 1, 0}}));
  EXPECT_TRUE(stage0_search(q, Sequence::from_string("WC", amino_acid_traits()), shape).empty());
  HitBuffer buffer;
  EXPECT_TRUE(buffer.drain().empty());
  buffer.push({1, 2, 3});
  buffer.extend({{4, 5, 6}, {7, 8, 9}});
  EXPECT_EQ(buffer.len(), 3u);
  // Draining returns the hits in the order they were added, across push and extend, and leaves the
  // buffer empty.
  EXPECT_EQ(buffer.drain(), (std::vector<SeedHit>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
  EXPECT_TRUE(buffer.is_empty());
}

}  // namespace
}  // namespace orvan::protscan
