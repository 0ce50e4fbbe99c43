// The anchored score-only kernel against a reference written in (target row, window position)
// coordinates, and the score profiles.
#include "orvan/protscan/anchored.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "orvan/protscan/sequence.hpp"
#include "protein_fixtures.hpp"

namespace orvan::protscan {
namespace {

using testing::mutate;
using testing::random_protein;

// Minus 2^29: far below any real score, yet with room to subtract gap costs.
constexpr std::int32_t kInf = -536'870'912;

std::vector<std::int8_t> codes(std::string_view text) { return Sequence::from_string(text, amino_acid_traits()); }

struct Expected {
  std::int32_t score = 0, query_end = 0, target_end = 0;
  bool operator==(const Expected&) const = default;
};

// Whole matrices indexed by target row i and window position p (with slots for row -1 and for
// the positions just before the band); cells off the band's diagonals do not exist.
Expected reference(const AnchoredTarget& t, Residues query, const ScoreMatrix& m) {
  const auto T = static_cast<std::int64_t>(t.seq.size());
  // For three target residues and the band -2 to 3 this gives pmin = -4, pmax = 6 and 11 columns.
  // The spare columns let the loop read p - 1 without a bounds check.
  const std::int64_t pmin = std::min<std::int64_t>(-1, t.d_begin) - 2, pmax = T + t.d_end;
  const auto width = static_cast<std::size_t>(pmax - pmin + 1);
  // A diagonal is p - i, and the band is half open: d_end itself lies outside.
  auto in_band = [&](std::int64_t i, std::int64_t p) { return p - i >= t.d_begin && p - i < t.d_end; };
  std::vector<std::vector<std::int64_t>> H(T + 1, std::vector<std::int64_t>(width, kInf)), V = H, U = H;
  auto at = [&](std::vector<std::vector<std::int64_t>>& M, std::int64_t i, std::int64_t p) -> std::int64_t& {
    return M[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(p - pmin)];
  };
  // The only cell that starts at 0, so every alignment begins at the window's first position and
  // the target's first residue. If the band misses diagonal 0, all scores stay near kInf.
  if (t.d_begin <= 0 && 0 < t.d_end) at(H, -1, -1) = 0;
  const std::int64_t oe = m.gap_open() + m.gap_extend(), e = m.gap_extend();
  // Starting at -1 lets a cell that scores exactly 0 count as found.
  Expected best{-1, 0, 0};
  bool found = false;
  for (std::int64_t i = 0; i < T; ++i)
    for (std::int64_t p = pmin + 2; p < pmax; ++p) {
      if (!in_band(i, p)) continue;
      const std::int64_t qi = t.query_offset + p;
      // Outside the window or the query a diagonal step stays hopeless, while gaps may still run
      // through the cell.
      std::int64_t s = kInf;
      if (p >= 0 && p < t.query_span && qi >= 0 && qi < static_cast<std::int64_t>(query.size())) {
        const auto a = static_cast<std::uint8_t>(query[qi]), b = static_cast<std::uint8_t>(t.seq[i]);
        // A high bit on either residue makes the pair score 0.
        s = ((a | b) & 0x80) ? 0 : m.row(a)[b & 31];
      }
      const std::int64_t diag = in_band(i - 1, p - 1) || (i == 0 && p == 0) ? at(H, i - 1, p - 1) + s : kInf;
      // v skips a target residue and comes from the next higher diagonal; u skips a query residue
      // and comes from the next lower one. Each is cut off at its own edge of the band.
      const std::int64_t v = in_band(i - 1, p) ? std::max(at(V, i - 1, p) - e, at(H, i - 1, p) - oe) : kInf;
      const std::int64_t u = in_band(i, p - 1) ? std::max(at(U, i, p - 1) - e, at(H, i, p - 1) - oe) : kInf;
      at(V, i, p) = v, at(U, i, p) = u;
      // There is no floor at 0 as in a local alignment, so a poor start is carried along as a
      // negative score.
      const std::int64_t h = std::max({diag, v, u});
      at(H, i, p) = h;
      // The strict comparison keeps the first of equal cells: lowest target row, then lowest
      // window position. The ends are stored one past the last residue.
      if (h > best.score)
        best = {static_cast<std::int32_t>(h), static_cast<std::int32_t>(p + 1), static_cast<std::int32_t>(i + 1)},
        found = true;
    }
  if (!found) return {};
  best.score = std::max(best.score, 0);
  return best;
}

TEST(AnchoredScoreOnly, MatchesTheReferenceOnRandomBands) {
  const auto m = ScoreMatrix::default_blosum62();
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> shift(-6, 6), width(1, 12);
  auto real = testing::resfinder_proteins("beta-lactam.fsa", 4);
  for (int round = 0; round < 60; ++round) {
    const auto query = round < 4 ? real[round].sequence : random_protein(50 + round, rng);
    AnchoredTarget t;
    t.query_offset = static_cast<std::int32_t>(query.size() / 4);
    // The span can be shorter than the 40 residues copied below, so targets also run past the
    // window's end. A 54-residue query in round 4 has offset 13 and span 31, and the copy stops at
    // 53, still inside the query.
    t.query_span = static_cast<std::int32_t>(query.size() / 2 + static_cast<std::size_t>(round % 5));
    const std::vector<std::int8_t> window(query.begin() + t.query_offset, query.begin() + t.query_offset + 40);
    t.seq = mutate(window, 40 + round, rng);
    // Puts a masked residue into every seventh target, to exercise the zero score.
    if (round % 7 == 0) t.seq[3] = static_cast<std::int8_t>(t.seq[3] | 0x80);
    t.d_begin = shift(rng);
    // Bands are 1 to 12 diagonals wide and may miss diagonal 0, where the expected result is all
    // zeros.
    t.d_end = t.d_begin + width(rng);
    const Expected want = reference(t, query, m);
    const auto counts = smith_waterman_anchored_scalar(t, query, m);
    EXPECT_EQ((Expected{t.best_score, t.query_end, t.target_end}), want) << "round " << round;
    // The count is target length times band width, including cells that fall outside the query.
    const std::uint64_t cells = t.seq.size() * static_cast<std::size_t>(t.d_end - t.d_begin);
    EXPECT_EQ(counts, (CellCounts{cells, cells}));
  }
}

TEST(AnchoredScoreOnly, SmallCasesAndTheBatch) {
  const auto m = ScoreMatrix::default_blosum62();
  const auto query = codes("AAWCHAA");
  AnchoredTarget same{codes("WCH"), -2, 3, 2, 3};
  smith_waterman_anchored_scalar(same, query, m);
  // W-W, C-C and H-H add up to 28. The ends count from the window's start, not the query's: 3, not
  // 5.
  EXPECT_EQ((Expected{same.best_score, same.query_end, same.target_end}), (Expected{11 + 9 + 8, 3, 3}));

  // No start cell when the band misses diagonal 0: nothing reaches 0.
  AnchoredTarget off{codes("WCH"), 1, 3, 2, 3};
  // Stale values, to show that the kernel resets the ends even when it finds nothing.
  off.query_end = off.target_end = 9;
  smith_waterman_anchored_scalar(off, query, m);
  EXPECT_EQ((Expected{off.best_score, off.query_end, off.target_end}), (Expected{}));

  // An empty band leaves the ends alone and counts nothing.
  AnchoredTarget empty{codes("WCH"), 2, 2, 2, 3};
  // Only the score is expected to be reset here.
  empty.best_score = 5, empty.query_end = 7;
  EXPECT_EQ(smith_waterman_anchored_scalar(empty, query, m), (CellCounts{0, 0}));
  EXPECT_EQ(empty.best_score, 0);
  EXPECT_EQ(empty.query_end, 7);

  // A negative start still reports 0 and the first cell.
  AnchoredTarget poor{codes("GGG"), 0, 1, 2, 3};
  smith_waterman_anchored_scalar(poor, query, m);
  EXPECT_EQ(poor.best_score, 0);

  std::vector<AnchoredTarget> list{same, empty, AnchoredTarget{{}, 0, 4, 0, 3}, off};
  // Only the first and last entries add cells, 15 and 6; the empty band and the empty target add
  // none.
  EXPECT_EQ(smith_waterman_anchored_batch(list, query, m), (CellCounts{3 * 5 + 3 * 2, 3 * 5 + 3 * 2}));
  EXPECT_EQ(list[0].best_score, 28);
  EXPECT_EQ(widest_band(list), 5);
  EXPECT_EQ(longest_target(list), 3u);
  EXPECT_EQ(widest_band({}), 0);
  EXPECT_EQ(longest_target({}), 0u);
}

TEST(ScoreProfiles, RowsPaddingAndDenseForm) {
  const auto m = ScoreMatrix::default_blosum62();
  auto query = codes("WCHA");
  // The mask bit matters only to the dense form: the padded rows keep the residue's normal score,
  // the dense one holds 0 there.
  query[2] = static_cast<std::int8_t>(query[2] | 0x80);
  query.push_back(27);  // a code that scores -128 against every letter
  const auto p8 = make_profile8(query, 10, m);
  const auto p16 = make_profile16(query, 300, m);
  // A request for 10 is raised to 128, while the 300 asked for below is kept.
  EXPECT_EQ(p8.padding, 128u);
  EXPECT_EQ(p16.padding, 300u);
  ASSERT_EQ(p8.rows.size(), 26u);
  ASSERT_EQ(p16.rows.size(), 26u);
  const auto dense = precompute_profile_dense(query, m);
  ASSERT_EQ(dense.size(), 26 * query.size());
  for (std::uint8_t a = 0; a < 26; ++a) {
    // 128 padding cells of -1 on each side of the query.
    ASSERT_EQ(p8.rows[a].size(), query.size() + 256);
    EXPECT_EQ(p8.rows[a].front(), -1);
    EXPECT_EQ(p8.rows[a][127], -1);
    EXPECT_EQ(p8.rows[a].back(), -1);
    EXPECT_EQ(p16.rows[a][299], -1);
    EXPECT_EQ(p16.rows[a][300 + query.size()], -1);
    for (std::size_t j = 0; j < query.size(); ++j) {
      const std::int32_t s = m.row(a)[static_cast<std::uint8_t>(query[j]) & 31];
      EXPECT_EQ(p8.rows[a][128 + j], s);
      EXPECT_EQ(p16.rows[a][300 + j], s);
      // The dense form stops at -127, so the -128 of code 27 is raised by one, as the last checks
      // show.
      const std::int32_t want_dense = j == 2 ? 0 : std::clamp(s, -127, 127);
      EXPECT_EQ(dense[a * query.size() + j], want_dense);
    }
  }
  EXPECT_EQ(p8.rows[0][128 + 4], -128);
  EXPECT_EQ(dense[4], -127);
  const auto empty = make_profile8({}, 0, m);
  // Even an empty query with no padding requested gets both 128-cell margins.
  EXPECT_EQ(empty.rows[5], std::vector<std::int8_t>(256, -1));
  EXPECT_EQ(empty.query_len, 0u);
}

}  // namespace
}  // namespace orvan::protscan
