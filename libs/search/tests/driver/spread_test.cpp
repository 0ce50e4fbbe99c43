// One search spread over the workers of its pool gives, field for field, the results of the
// same search on a pool of one: a long query against many subjects (the shape of a genome
// screened against a gene database), on every road of the nucleotide traceback (greedy,
// score-only with culling, ungapped), through the batch driver, and for a protein search.
#include "orvan/search/driver/spread.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "driver_test_util.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/driver/engine.hpp"

namespace orvan::search {
namespace {

using namespace testing;

// Every field of the results that a report can show, in order.
std::string signature(const LsearchHSPResults& r) {
  std::string out;
  if (r.stats)
    out += fmt::format("stats {:.17g} {:.17g} {} {}\n", r.stats->lambda, r.stats->k, r.stats->eff_searchsp,
                       r.stats->length_adjustment);
  for (const auto& hl : r.hitlists) {
    if (!hl) continue;
    for (const LsearchHSPList& l : hl->hsplists) {
      out += fmt::format("subject {}\n", l.oid);
      for (const LsearchHSP& h : l.hsps) {
        out += fmt::format(" q {}-{} g{} s {}-{} g{} score {} ident {} bits {:.17g} e {:.17g}", h.query.offset,
                           h.query.end, h.query.gapped_start, h.subject.offset, h.subject.end, h.subject.gapped_start,
                           h.score, h.identities, h.bit_score, h.evalue);
        if (h.edit_script)
          for (std::size_t i = 0; i < h.edit_script->ops.size(); ++i)
            out += fmt::format(" {}:{}", static_cast<int>(h.edit_script->ops[i]), h.edit_script->counts[i]);
        out += '\n';
      }
    }
  }
  return out;
}

std::string mutated(std::mt19937& rng, std::string s, std::size_t every) {
  for (std::size_t i = every / 2; i < s.size(); i += every) s[i] = other_letter(rng, s[i], "ACGT");
  return s;
}

// A 12 kb query; 160 subjects of 0.3 to 2 kb, a third of them carrying a piece of the query
// (some altered, some reverse-complemented) and two carrying the same piece, so that culling
// has something to decide.
struct Genome {
  std::string query;
  SubjectList list;
  SubjectMap map;
  std::int64_t db_length = 0;
};

const Genome& genome() {
  static const Genome g = [] {
    Genome out;
    std::mt19937 rng(2718);
    out.query = random_bases(rng, 12000);
    for (std::uint32_t oid = 0; oid < 160; ++oid) {
      std::string s = random_bases(rng, 300 + rng() % 1700);
      if (oid % 3 == 0 || oid == 100 || oid == 101) {
        const std::size_t len = std::min<std::size_t>(s.size() - 50, 200 + rng() % 600);
        const std::size_t from = oid >= 100 && oid <= 102 ? 5000 : rng() % (out.query.size() - len);
        std::string piece = out.query.substr(from, len);
        if (oid % 9 == 3) piece = mutated(rng, piece, 17);
        if (oid % 2 == 1) {
          const auto codes = revcomp_codes(na_codes(piece));
          for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = db::kLsearchnaLetters[codes[i]];
        }
        s.replace(20, piece.size(), piece);
      }
      out.list.emplace_back(oid, packed(s));
      out.map.emplace(oid, out.list.back().second);
      out.db_length += static_cast<std::int64_t>(s.size());
    }
    return out;
  }();
  return g;
}

struct Case {
  const char* name;
  std::int32_t word_size, reward, penalty, gap_open, gap_extend;
  std::int64_t culling;
  bool gapped, batch;
};

std::string search(const Case& c, int threads) {
  const Genome& g = genome();
  LsearchOptions o = lsearchn_options(c.gap_open, c.gap_extend);
  o.word_size = c.word_size;
  o.reward = static_cast<std::int16_t>(c.reward);
  o.penalty = static_cast<std::int16_t>(c.penalty);
  o.culling_limit = c.culling;
  o.gapped = c.gapped;
  o.query_setup.dust.reset();
  o.query_setup.dust_seed_mask = false;
  o.evalue = 1e-3;
  const std::vector<std::uint8_t> plus = na_codes(g.query), minus = revcomp_codes(plus);
  const auto len = static_cast<std::int32_t>(plus.size());
  std::string out;
  base::ThreadPool pool(threads);
  pool.run([&] {
    if (c.batch) {
      const std::vector<std::pair<ByteSpan, LsearchQueryInfo>> queries{{plus, na_query_info(len)},
                                                                       {minus, na_query_info(len)}};
      auto r = run_full_search_batch(o, queries, g.map, &g.list, g.db_length, 160);
      ASSERT_TRUE(r.has_value());
      ASSERT_TRUE(r->has_value());
      for (const auto& one : **r) out += signature(one) + "--\n";
      return;
    }
    for (const auto* q : {&plus, &minus}) {
      auto r = run_full_search_shared(o, *q, std::nullopt, na_query_info(len), g.map, &g.list, g.db_length, 160);
      ASSERT_TRUE(r.has_value());
      out += signature(*r) + "--\n";
    }
  });
  return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SpreadSearch : public ::testing::TestWithParam<Case> {};

TEST_P(SpreadSearch, ManyWorkersGiveTheOneWorkerResults) {
  const Case& c = GetParam();
  const std::string one = search(c, 1);
  EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 20) << "too few hits to compare";
  for (int threads : {2, 8}) EXPECT_EQ(search(c, threads), one) << c.name << " with " << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(Roads, SpreadSearch,
                         ::testing::Values(Case{"greedy", 28, 1, -2, 0, 0, 0, true, false},
                                           Case{"score_only_culled", 11, 2, -3, 5, 2, 1, true, false},
                                           Case{"batch_culled", 11, 2, -3, 5, 2, 1, true, true},
                                           Case{"ungapped", 11, 1, -3, 0, 0, 0, false, false}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The protein road: the indexed driver with and without composition re-alignment.
TEST(SpreadSearch, ProteinSearchGivesTheOneWorkerResults) {
  std::mt19937 rng(99);
  const std::string query = random_residues(rng, 400);
  SubjectTable table;
  std::int64_t total = 0;
  for (int i = 0; i < 80; ++i) {
    std::string s = random_residues(rng, 200 + rng() % 300);
    if (i % 5 == 0) s.replace(30, 150, query.substr(static_cast<std::size_t>(i), 150));
    total += static_cast<std::int64_t>(s.size());
    table.push_back(residues(s));
  }
  const std::vector<std::uint8_t> q = db::encode_aa_iupac(query);
  for (int cbs : {0, 2}) {
    LsearchOptions o = default_lsearchp();
    o.comp_based_stats = static_cast<std::uint8_t>(cbs);
    auto run = [&](int threads) {
      std::string out;
      base::ThreadPool pool(threads);
      pool.run([&] {
        auto r = run_full_search_indexed(o, q, aa_query_info(400), table, total, 80);
        ASSERT_TRUE(r.has_value());
        out = signature(*r);
      });
      return out;
    };
    const std::string one = run(1);
    EXPECT_GT(std::count(one.begin(), one.end(), '\n'), 20);
    EXPECT_EQ(run(4), one) << "composition mode " << cbs;
  }
}

// Loops spread inside the blocks of a joined loop (and loops inside theirs) still cover their
// ranges exactly once, on one worker and on many, whether or not they spread themselves.
TEST(SpreadLoops, LoopsInsideJoinedBlocksCoverEveryItemOnce) {
  constexpr std::size_t kOuter = 7, kInner = 50, kDeep = 3;
  for (int threads : {1, 2, 8}) {
    std::vector<std::atomic<int>> seen(kOuter * kInner * kDeep);
    base::ThreadPool pool(threads);
    pool.run([&] {
      const bool spread = spread_over_workers();
      for_each_block_joined(kOuter, spread, [&](std::size_t b0, std::size_t e0) {
        for (std::size_t o = b0; o < e0; ++o) {
          // Every other block's own loop stays on its thread.
          for_each_block(kInner, spread && o % 2 == 0, [&](std::size_t b1, std::size_t e1) {
            for (std::size_t i = b1; i < e1; ++i)
              for_each_block(kDeep, spread, [&](std::size_t b2, std::size_t e2) {
                for (std::size_t d = b2; d < e2; ++d) seen[(o * kInner + i) * kDeep + d].fetch_add(1);
              });
          });
        }
      });
    });
    for (std::size_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k].load(), 1) << "item " << k << ", " << threads;
  }
}

}  // namespace
}  // namespace orvan::search
