/*
 * Checks what set-up derives from a query before a search: the contexts of each program, the kind
 * and width of the lookup table, and scores computed from frequency ratios. The rest pins how
 * failures are reported, by an error kind for code to branch on and a message for people. Random
 * queries come from one fixed seed, so the tables are built from the same residues in each run.
 */
#include "orvan/search/core/setup.hpp"

#include <gtest/gtest.h>

#include <random>

namespace orvan::search {
namespace {

TEST(Setup, QueryInfo) {
  auto x = LsearchQueryInfo::create(LsearchProgram::Lsearchx, 2);
  ASSERT_TRUE(x);
  ASSERT_EQ(x->contexts.size(), 12u);
  const std::int8_t frames[] = {1, 2, 3, -1, -2, -3};
  // Contexts are grouped by query, six frames to each: index 7 is query 1, frame 2. last_context
  // is the index of the last one, 11, not the count of 12.
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(x->contexts[i].frame, frames[i % 6]);
    EXPECT_EQ(x->contexts[i].query_index, static_cast<std::int32_t>(i / 6));
    EXPECT_TRUE(x->contexts[i].is_valid);
  }
  EXPECT_EQ(x->last_context, 11);
  auto n = LsearchQueryInfo::create(LsearchProgram::Lsearchn, 1);
  ASSERT_EQ(n->contexts.size(), 2u);
  EXPECT_EQ(n->contexts[0].frame, 1);
  EXPECT_EQ(n->contexts[1].frame, -1);
  // A protein query has a single context, with frame 0 as it has no strand or reading frame. No
  // queries at all give no query info rather than an empty one.
  EXPECT_EQ(LsearchQueryInfo::create(LsearchProgram::Lsearchp, 1)->contexts[0].frame, 0);
  EXPECT_FALSE(LsearchQueryInfo::create(LsearchProgram::Lsearchp, 0));
}

TEST(Setup, Errors) {
  LsearchOptions o = default_lsearchp();
  // The options are otherwise the valid protein defaults, so the refusal can come from the program
  // alone.
  o.program = LsearchProgram::RpsLsearch;
  auto r = setup_search(o, std::vector<std::uint8_t>{1, 2, 3, 4}, std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, SetupError::Kind::InvalidProgram);
  EXPECT_EQ(r.error().message(), "Invalid program: RpsLsearch");
  o.program = LsearchProgram::TlsearchX;
  EXPECT_EQ(setup_search(o, std::vector<std::uint8_t>{1}, std::nullopt).error().message(),
            "Invalid program: TlsearchX");

  EXPECT_EQ(LsearchError::make(LsearchError::Kind::Database, "x").message(), "Database error: x");
  EXPECT_EQ(LsearchError::allocation_too_large(12).message(), "Allocation too large: 12 bytes");
  EXPECT_EQ(LsearchError::make(LsearchError::Kind::InvalidEncoding, "y").message(), "Invalid sequence encoding: y");
  EXPECT_EQ((types::SeqId{types::SeqId::Gi{42}}).to_string(), "gi|42");
  EXPECT_EQ((types::SeqId{types::SeqId::Local{"q1"}}).to_string(), "lcl|q1");
  EXPECT_EQ((types::SeqId{types::SeqId::Pdb{"1ABC", 'A'}}).to_string(), "pdb|1ABC|A");
  // Other holds an identifier already written out, so it is returned without a prefix of its own.
  EXPECT_EQ((types::SeqId{types::SeqId::Other{"sp|P1|X"}}).to_string(), "sp|P1|X");
}

// A protein query of no residue that can score (X, a stop) gives no ungapped block of its own: a
// set-up error of its own kind, which the drivers take for a query without hits; a bad matrix is
// still a failure of the search, and a nucleotide query of N alone still sets up.
TEST(Setup, QueryThatCannotScore) {
  const std::vector<std::vector<std::uint8_t>> unscored = {
      std::vector<std::uint8_t>(300, 21), {25}, {21, 21, 25, 21, 25, 21}};
  for (const auto& q : unscored) {
    auto r = setup_search(default_lsearchp(), q, std::nullopt);
    ASSERT_FALSE(r.has_value()) << q.size();
    EXPECT_EQ(r.error().kind, SetupError::Kind::QueryNotScored) << q.size();
    // The text begins with "Karlin error: " although the kind is QueryNotScored, so a caller must
    // tell this case by the kind and not by the message.
    EXPECT_TRUE(r.error().message().starts_with("Karlin error: ")) << r.error().message();
  }
  LsearchOptions bad = default_lsearchp();
  bad.matrix_name = "NOSUCH";
  // Thirty residues of code 1 can score, which leaves the unknown matrix name as the cause of the
  // failure.
  auto r = setup_search(bad, std::vector<std::uint8_t>(30, 1), std::nullopt);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, SetupError::Kind::Karlin);
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.reward = 1;
  o.penalty = -2;
  o.word_size = 11;
  EXPECT_TRUE(setup_search(o, std::vector<std::uint8_t>(800, 14), std::nullopt).has_value());
}

TEST(Setup, ProteinAndNucleotideTables) {
  std::mt19937 rng(1);
  std::vector<std::uint8_t> prot(200);
  // Codes 1 to 20 leave out X (21) and the stop (25), so this query does not meet the error of the
  // test above.
  for (auto& r : prot) r = static_cast<std::uint8_t>(1 + rng() % 20);
  auto p = setup_search(default_lsearchp(), prot, std::nullopt);
  ASSERT_TRUE(p.has_value()) << p.error().message();
  ASSERT_TRUE(std::holds_alternative<AaLookup>(p->lookup));
  EXPECT_EQ(std::get<AaLookup>(p->lookup).threshold, 11);

  std::vector<std::uint8_t> na(500);
  // The low two bits give codes 0 to 3, the plain bases, with no ambiguity code among them.
  for (auto& b : na) b = static_cast<std::uint8_t>(rng() & 3);
  LsearchOptions o;
  o.program = LsearchProgram::Lsearchn;
  o.reward = 1;
  o.penalty = -3;
  o.gap_open = 5;
  o.gap_extend = 2;
  o.use_na_lookup = 0;
  // With use_na_lookup at 0, word sizes above, at and below the table width of 11 all get the same
  // kind of table. Size 6 is the edge case: it is narrower than the table, yet the scan step must
  // stay at least 1 or a scan could not advance.
  for (std::int32_t ws : {28, 11, 6}) {
    o.word_size = ws;
    auto s = setup_search(o, na, std::nullopt);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    ASSERT_TRUE(std::holds_alternative<MbLookup>(s->lookup));
    const auto& t = std::get<MbLookup>(s->lookup);
    EXPECT_EQ(t.table_width, 11u);
    EXPECT_GE(static_cast<std::int32_t>(t.scan_step), 1);  // a short word size is raised
  }
  // The same word size of 11 that gave an MbLookup above now gives a NaLookup, 8 wide: the option
  // chooses the table, not the word size.
  o.use_na_lookup = 1;
  o.word_size = 11;
  auto s = setup_search(o, na, std::nullopt);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(std::get<NaLookup>(s->lookup).table_width, 8u);
}

// A score is the natural log of the ratio divided by the last argument, then rounded:
// ln(exp(1.25)) / 0.5 = 2.5, which becomes 3, where rounding to even would give 2. A ratio of zero
// has no logarithm and gives the floor of -32768; an index outside the 28 by 28 table gives no
// value.
TEST(Setup, FreqRatioScores) {
  std::array<std::array<double, 28>, 28> t{};
  t[1][1] = std::exp(2.5 * 0.5);
  t[2][3] = std::exp(-2.5 * 0.5);
  EXPECT_EQ(score_from_freq_ratio(t, 1, 1, 0.5), 3);  // 2.5 rounds away from zero
  EXPECT_EQ(score_from_freq_ratio(t, 2, 3, 0.5), -3);
  EXPECT_EQ(score_from_freq_ratio(t, 0, 0, 0.5), -32768);
  EXPECT_FALSE(score_from_freq_ratio(t, 28, 0, 0.5));
}

}  // namespace
}  // namespace orvan::search
