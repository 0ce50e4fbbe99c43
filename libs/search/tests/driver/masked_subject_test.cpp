// What the composition step keeps per thread or per query: the masked subjects (the same letters
// as masking the subject afresh), the re-alignment's work space (the same HSPs whatever came
// before) and the adjusted matrices of subjects met before (the same HSPs as a fresh setup's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "orvan/search/core/options.hpp"
#include "orvan/search/driver/composition_step.hpp"

namespace orvan::search {
namespace {

// A protein of `length` letters (NCBIstdaa codes 1..25) with low-complexity runs here and there.
std::vector<std::uint8_t> protein(std::mt19937& rng, std::size_t length) {
  std::vector<std::uint8_t> s(length);
  for (std::size_t i = 0; i < length; ++i) s[i] = static_cast<std::uint8_t>(1 + rng() % 25);
  for (int run = 0; run < 3 && length > 40; ++run) {
    const std::size_t at = rng() % (length - 30);
    const std::uint8_t a = static_cast<std::uint8_t>(1 + rng() % 25), b = static_cast<std::uint8_t>(1 + rng() % 25);
    for (std::size_t k = 0; k < 25; ++k) s[at + k] = (rng() % 4 == 0) ? b : a;
  }
  return s;
}

void expect_plain(std::span<const std::uint8_t> s, std::int32_t length) {
  std::vector<std::uint8_t> plain;
  mask_subject_plain(s, length, plain);
  const std::span<const std::uint8_t> kept = mask_subject(s, length);
  ASSERT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.end()), plain);
}

TEST(MaskedSubject, SameLettersAsMaskingAfresh) {
  std::mt19937 rng(5);
  std::vector<std::vector<std::uint8_t>> subjects;
  for (int i = 0; i < 60; ++i) subjects.push_back(protein(rng, 1 + rng() % 700));
  // A subject and its own prefix, and one letter changed: different keys.
  subjects.push_back(subjects[3]);
  subjects.back().resize(subjects[3].size() / 2 + 1);
  subjects.push_back(subjects[4]);
  subjects.back()[subjects[4].size() / 2] = static_cast<std::uint8_t>(1 + subjects[4][subjects[4].size() / 2] % 25);
  bool masked_some = false;
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& s : subjects) {
      const auto n = static_cast<std::int32_t>(s.size());
      expect_plain(s, n);
      // The same letters under a shorter length mask less.
      expect_plain(s, n / 2);
      std::vector<std::uint8_t> plain;
      mask_subject_plain(s, n, plain);
      masked_some = masked_some || plain != s;
    }
  }
  EXPECT_TRUE(masked_some);
  expect_plain({}, 0);
}

TEST(MaskedSubject, StartsOverPastItsBudget) {
  // Over 8 MB of long subjects, then the first ones again.
  std::mt19937 rng(9);
  std::vector<std::vector<std::uint8_t>> subjects;
  for (int i = 0; i < 1100; ++i) subjects.push_back(protein(rng, 4000));
  for (const auto& s : subjects) expect_plain(s, static_cast<std::int32_t>(s.size()));
  for (int i = 0; i < 20; ++i) expect_plain(subjects[i], static_cast<std::int32_t>(subjects[i].size()));
}

// A copy of `s` with about one letter in `every` changed.
std::vector<std::uint8_t> mutated(std::mt19937& rng, std::vector<std::uint8_t> s, unsigned every) {
  for (auto& c : s)
    if (rng() % every == 0) c = static_cast<std::uint8_t>(1 + (c + rng() % 24) % 25);
  return s;
}

// One first HSP over both sequences, seeded at their middles, and the statistics both steps read.
LsearchHSPList middle_hsp(std::int32_t qn, std::int32_t sn) {
  LsearchHSPList first = LsearchHSPList::create(0);
  first.save_hsp(LsearchHSP::create(0, qn, 0, sn, qn / 2, sn / 2, 0, 0, 0, 40, std::nullopt));
  return first;
}

EvalueCtx test_ectx() {
  EvalueCtx ectx;
  ectx.lambda = 0.267;
  ectx.k = 0.041;
  ectx.log_k = std::log(0.041);
  ectx.search_space = 100000000;
  return ectx;
}

// The re-alignment of `subject` from one HSP seeded at the middle of both sequences.
LsearchHSPList realign(const std::vector<std::uint8_t>& query, const std::vector<std::uint8_t>& subject) {
  static const ScoreMatrix matrix = [] {
    ScoreMatrix m = blosum62();
    for (auto& v : m.data) v *= 32;
    return m;
  }();
  const auto qn = static_cast<std::int32_t>(query.size()), sn = static_cast<std::int32_t>(subject.size());
  LsearchHSPList first = middle_hsp(qn, sn);
  const EvalueCtx ectx = test_ectx();
  return redo_alignment_with_cbs(default_lsearchp(), query, qn, subject, subject, sn, first, matrix,
                                 GapCosts{11 * 32, 32, 0, 0}, 32 * 40, 0.267, std::log(0.041), 1e300, 32.0, ectx);
}

void expect_same(const LsearchHSPList& a, const LsearchHSPList& b) {
  ASSERT_EQ(a.hsps.size(), b.hsps.size());
  for (std::size_t i = 0; i < a.hsps.size(); ++i) {
    const LsearchHSP &x = a.hsps[i], &y = b.hsps[i];
    EXPECT_EQ(x.score, y.score);
    EXPECT_EQ(x.evalue, y.evalue);
    EXPECT_EQ(x.identities, y.identities);
    EXPECT_EQ(x.query.offset, y.query.offset);
    EXPECT_EQ(x.query.end, y.query.end);
    EXPECT_EQ(x.subject.offset, y.subject.offset);
    EXPECT_EQ(x.subject.end, y.subject.end);
    ASSERT_EQ(x.edit_script != nullptr, y.edit_script != nullptr);
    if (x.edit_script) {
      EXPECT_EQ(x.edit_script->ops, y.edit_script->ops);
      EXPECT_EQ(x.edit_script->counts, y.edit_script->counts);
    }
  }
}

TEST(CompositionRealignment, SameHspsAfterLongerAlignmentsOnTheThread) {
  std::mt19937 rng(11);
  const std::vector<std::uint8_t> query = protein(rng, 220), subject = mutated(rng, query, 6);
  const LsearchHSPList alone = realign(query, subject);
  ASSERT_EQ(alone.hsps.size(), 1u);
  EXPECT_GT(alone.hsps[0].score, 100);
  // Longer pairs grow the thread's cells and leave their scores in them.
  for (int i = 0; i < 3; ++i) {
    const std::vector<std::uint8_t> long_query = protein(rng, 1500 + 300 * i);
    EXPECT_FALSE(realign(long_query, mutated(rng, long_query, 4)).hsps.empty());
  }
  expect_same(alone, realign(query, subject));
}

// The composition step of one pair from a first HSP seeded at the middle of both sequences.
LsearchHSPList adjusted(const std::vector<std::uint8_t>& query, const std::vector<std::uint8_t>& subject,
                        CompositionSetup& setup) {
  const auto qn = static_cast<std::int32_t>(query.size()), sn = static_cast<std::int32_t>(subject.size());
  LsearchHSPList first = middle_hsp(qn, sn);
  const EvalueCtx ectx = test_ectx();
  return composition_step(std::move(first), default_lsearchp(), query, qn, subject, sn, setup, 0.267,
                          std::log(0.041), 0.041, ectx, 32 * 40);
}

TEST(CompositionStep, RepeatedSubjectsGetTheMatricesOfAFreshSetup) {
  std::mt19937 rng(17);
  const std::vector<std::uint8_t> query = protein(rng, 260);
  const GapCosts costs{11, 1, 0, 0};
  std::vector<std::vector<std::uint8_t>> subjects;
  // More distinct subjects than the setup keeps, each met again later; a subject's letters
  // shuffled (the same composition and length, other alignments); a copy one letter longer.
  for (int i = 0; i < 90; ++i) subjects.push_back(mutated(rng, query, 3 + i % 5));
  std::vector<std::uint8_t> shuffled = subjects[2];
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  subjects.push_back(shuffled);
  subjects.push_back(subjects[5]);
  subjects.back().push_back(subjects[5][0]);
  for (int i = 0; i < 90; i += 7) subjects.push_back(subjects[static_cast<std::size_t>(i)]);
  for (int i = 85; i < 90; ++i) subjects.push_back(subjects[static_cast<std::size_t>(i)]);
  const CompositionSetupPtr shared = make_composition_setup(query, 0.3176, costs, 0.267);
  std::size_t found = 0;
  for (const auto& s : subjects) {
    const CompositionSetupPtr fresh = make_composition_setup(query, 0.3176, costs, 0.267);
    const LsearchHSPList alone = adjusted(query, s, *fresh);
    found += alone.hsps.size();
    expect_same(adjusted(query, s, *shared), alone);
  }
  EXPECT_GT(found, subjects.size() / 2);
}

}  // namespace
}  // namespace orvan::search
