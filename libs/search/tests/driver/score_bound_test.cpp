// The score bounds of a protein search: their values on small cases, and whole searches with
// and without them that must give the very same hits, at E-values loose enough to keep every
// subject and strict enough to rule most of them out.
#include "orvan/search/driver/score_bound.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "driver_test_util.hpp"
#include "orvan/search/driver/engine.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace orvan::search {
namespace {

using namespace testing;

TEST(ScoreBound, SumsThePositiveBestScoreOfEachResidue) {
  const ScoreMatrix m = blosum62();
  struct Case {
    const char* letters;
    std::int64_t bound;
  };
  // W 11, C 9, A 4, X -1 at best (counts 0), an empty sequence 0.
  for (const Case& c : {Case{"WWC", 31}, Case{"A", 4}, Case{"AX", 4}, Case{"", 0}}) {
    const std::vector<std::uint8_t> q = db::encode_aa_iupac(c.letters);
    EXPECT_EQ(query_score_bound(m, q), c.bound) << c.letters;
    const SubjectTable table{residues(c.letters)};
    EXPECT_EQ(SubjectScoreBounds::build(m, table).bounds, std::vector<std::int64_t>{c.bound}) << c.letters;
  }
  // A code past the matrix cannot be bounded.
  const std::vector<std::uint8_t> odd = {1, static_cast<std::uint8_t>(m.cols)};
  EXPECT_EQ(query_score_bound(m, odd), std::numeric_limits<std::int64_t>::max());
  const SubjectTable with_gap{nullptr, residues("W")};
  EXPECT_EQ(SubjectScoreBounds::build(m, with_gap).bounds, (std::vector<std::int64_t>{0, 11}));
}

// Everything the front ends write of a search's hits.
std::string hits_text(const LsearchHSPResults& r) {
  std::string out;
  if (r.stats)
    out += fmt::format("stats {} {} {} {} {}\n", r.stats->lambda, r.stats->k, r.stats->h, r.stats->eff_searchsp,
                       r.stats->length_adjustment);
  for (const auto& hl : r.hitlists) {
    if (!hl) continue;
    for (const LsearchHSPList& list : hl->hsplists) {
      out += fmt::format("oid {}\n", list.oid);
      for (const LsearchHSP& h : list.hsps) {
        out += fmt::format("  {}-{} {}-{} score {} bits {} e {} id {} pos {} mode {}", h.query.offset, h.query.end,
                           h.subject.offset, h.subject.end, h.score, h.bit_score, h.evalue, h.identities, h.positives,
                           h.composition_mode);
        if (h.edit_script)
          for (std::size_t i = 0; i < h.edit_script->ops.size(); ++i)
            out += fmt::format(" {}:{}", static_cast<int>(h.edit_script->ops[i]), h.edit_script->counts[i]);
        out += '\n';
      }
    }
  }
  return out;
}

TEST(ScoreBound, SearchesFindTheSameHitsWithAndWithoutTheBounds) {
  std::mt19937 rng(29);
  const std::string alphabet = "ARNDCQEGHILKMFPSTWYV";
  // Queries of 40, 300 and 760 residues; the database holds relatives of each (exact, lightly and
  // heavily changed copies, and pieces), and unrelated subjects from 20 to 900 residues.
  std::vector<std::string> queries;
  for (std::size_t n : {40, 300, 760}) queries.push_back(random_residues(rng, n));
  SubjectTable table;
  std::int64_t total = 0;
  auto add = [&](const std::string& s) {
    table.push_back(residues(s));
    total += static_cast<std::int64_t>(s.size());
  };
  for (const std::string& q : queries) {
    add(q);
    std::string light = q, heavy = q;
    for (std::size_t i = 3; i < q.size(); i += 9) light[i] = other_letter(rng, q[i], alphabet);
    for (std::size_t i = 1; i < q.size(); i += 3) heavy[i] = other_letter(rng, q[i], alphabet);
    add(light);
    add(heavy);
    add(q.substr(q.size() / 4, q.size() / 2));
    add(random_residues(rng, 30) + q.substr(0, q.size() / 3) + random_residues(rng, 50));
  }
  for (std::size_t n : {20, 60, 150, 400, 900}) add(random_residues(rng, n));
  const auto num_seqs = static_cast<std::int64_t>(table.size());
  const SubjectScoreBounds bounds = SubjectScoreBounds::build(blosum62(), table);

  std::size_t strict_hits = 0, ruled_out_subjects = 0;
  for (int cbs : {0, 2}) {
    for (double evalue : {10.0, 1e-30, 1e-100, 1e-300}) {
      LsearchOptions o = default_lsearchp();
      o.comp_based_stats = static_cast<std::uint8_t>(cbs);
      o.evalue = evalue;
      for (const std::string& text : queries) {
        const std::vector<std::uint8_t> q = db::encode_aa_iupac(text);
        const LsearchQueryInfo info = aa_query_info(static_cast<std::int32_t>(q.size()));
        auto plain = run_full_search_indexed(o, q, info, table, total, num_seqs);
        auto bounded = run_full_search_indexed(o, q, info, table, total, num_seqs, &bounds);
        ASSERT_TRUE(plain.has_value() && bounded.has_value());
        const std::string expected = hits_text(*plain);
        EXPECT_EQ(hits_text(*bounded), expected) << "cbs " << cbs << " evalue " << evalue << " query " << q.size();
        if (evalue <= 1e-100 && expected.find("oid") != std::string::npos) ++strict_hits;
        if (evalue <= 1e-100) {
          auto setup = setup_search(o, q, std::nullopt);
          ASSERT_TRUE(setup.has_value());
          const std::int32_t cutoff =
              derive_search_parameters(o, setup->sbp, static_cast<std::int32_t>(q.size()), total, num_seqs)
                  .params.cutoffs[0]
                  .cutoff_score;
          for (std::int64_t b : bounds.bounds) ruled_out_subjects += b < cutoff;
        }
      }
    }
  }
  // The strict searches do find hits (the long queries' copies), and the bounds do rule out
  // subjects there: both paths of the bounded search were taken.
  EXPECT_GT(strict_hits, 0u);
  EXPECT_GT(ruled_out_subjects, 0u);
}

}  // namespace
}  // namespace orvan::search
