#include "orvan/search/core/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

std::vector<std::uint8_t> random_bases(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng() & 3);
  return v;
}

// Packs bases 4 a byte, first base high; every byte is read as bases by the scanners.
std::vector<std::uint8_t> pack(const std::vector<std::uint8_t>& bases) {
  std::vector<std::uint8_t> out((bases.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < bases.size(); ++i) out[i / 4] |= static_cast<std::uint8_t>(bases[i] << (6 - 2 * (i % 4)));
  return out;
}

// The caller's loop: clear, scan, keep, again while the start moved and is below the end.
template <class Scan>
std::vector<OffsetPair> scan_all(Scan&& scan, ScanRange range) {
  std::vector<OffsetPair> all, hits;
  const std::int32_t last = range.end;
  for (;;) {
    hits.clear();
    const std::int32_t before = range.start;
    const std::uint32_t n = scan(hits, range);
    EXPECT_EQ(n, hits.size());
    all.insert(all.end(), hits.begin(), hits.end());
    if (!(range.start < last && range.start > before)) break;
  }
  return all;
}

// All (query offset, subject position) with equal words of `width` bases at subject
// positions that are multiples of `step`, below `limit`.
std::set<std::pair<int, int>> brute(const std::vector<std::uint8_t>& q, const std::vector<std::uint8_t>& s, int width,
                                    int step, int limit) {
  std::set<std::pair<int, int>> out;
  for (int p = 0; p < limit && p + width <= static_cast<int>(s.size()); p += step)
    for (int o = 0; o + width <= static_cast<int>(q.size()); ++o)
      if (std::equal(q.begin() + o, q.begin() + o + width, s.begin() + p)) out.insert({o, p});
  return out;
}

std::set<std::pair<int, int>> as_set(const std::vector<OffsetPair>& v) {
  std::set<std::pair<int, int>> out;
  for (auto h : v) out.insert({h.query_offset, h.subject_offset});
  return out;
}

void expect_covers(const std::set<std::pair<int, int>>& got, const std::set<std::pair<int, int>>& want, int near_end) {
  // Everything found is a real match; every real match before the last few bytes is found.
  for (auto& g : got) EXPECT_TRUE(want.count(g)) << g.first << "," << g.second;
  for (auto& w : want) {
    if (w.second < near_end) {
      EXPECT_TRUE(got.count(w)) << w.first << "," << w.second;
    }
  }
}

TEST(Scan, NaLookupAllPathsMatchBruteForce) {
  const auto q = random_bases(400, 1);
  auto s = random_bases(4000, 2);
  // Plant query stretches in the subject.
  std::copy(q.begin() + 10, q.begin() + 80, s.begin() + 1001);
  std::copy(q.begin() + 200, q.begin() + 300, s.begin() + 2502);
  const auto packed = pack(s);
  for (auto [width, ws] : {std::pair{8u, 11u}, {8u, 8u}, {4u, 6u}, {6u, 9u}, {7u, 14u}, {8u, 15u}}) {
    const auto t = NaLookup::build(q, width, ws);
    const int step = static_cast<int>(ws - width + 1);
    // A limit below the longest cell could never pass that cell; callers ask for 65,536.
    const auto small_limit = static_cast<std::uint32_t>(std::max(3, t.max_chain));
    for (std::uint32_t max_hits : {kScanMaxHits, small_limit}) {
      auto got = scan_all([&](auto& h, auto& r) { return scan_na_subject(t, packed, h, max_hits, r); },
                          initial_na_range(packed.size()));
      SCOPED_TRACE(testing::Message() << width << "/" << ws << "/" << max_hits);
      expect_covers(as_set(got), brute(q, s, static_cast<int>(width), step, 1 << 30), static_cast<int>(s.size()) - 16);
      EXPECT_TRUE(
          std::is_sorted(got.begin(), got.end(), [](auto a, auto b) { return a.subject_offset < b.subject_offset; }));
    }
  }
}

TEST(Scan, NaLookupStopsAtLastByteAndHitLimit) {
  const auto q = random_bases(100, 3);
  const auto t = NaLookup::build(q, 8, 11);
  const auto packed = pack(random_bases(64, 4));
  std::vector<OffsetPair> hits;
  ScanRange r = initial_na_range(packed.size());
  scan_na_subject(t, packed, hits, kScanMaxHits, r);
  EXPECT_EQ(r.start, 4 * (static_cast<int>(packed.size()) - 1));
  const std::int32_t again = r.start;
  scan_na_subject(t, packed, hits, kScanMaxHits, r);
  EXPECT_EQ(r.start, again);

  // A word of 4 offsets then one of 2 offsets, max_hits 5: the first call stops on the second.
  std::vector<std::uint8_t> qq;
  auto word_a = std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 1};
  auto word_b = std::vector<std::uint8_t>{2, 2, 2, 2, 3, 3, 3, 3};
  for (int i = 0; i < 4; ++i) {
    qq.insert(qq.end(), word_a.begin(), word_a.end());
    qq.push_back(14);
  }
  for (int i = 0; i < 2; ++i) {
    qq.insert(qq.end(), word_b.begin(), word_b.end());
    qq.push_back(14);
  }
  const auto t2 = NaLookup::build(qq, 8, 8);
  std::vector<std::uint8_t> sb = word_a;
  sb.insert(sb.end(), word_b.begin(), word_b.end());
  sb.insert(sb.end(), 8, 0);
  const auto ps = pack(sb);
  ScanRange r2 = initial_na_range(ps.size());
  hits.clear();
  EXPECT_EQ(scan_na_subject(t2, ps, hits, 5, r2), 4u);
  EXPECT_EQ(r2.start, 8);
}

TEST(Scan, SmallNaMatchesStandard) {
  const auto q = random_bases(300, 5);
  auto s = random_bases(3000, 6);
  std::copy(q.begin(), q.begin() + 100, s.begin() + 500);
  const auto packed = pack(s);
  for (auto [width, ws] : {std::pair{8u, 11u}, {4u, 4u}, {6u, 9u}, {7u, 7u}}) {
    const auto big = NaLookup::build(q, width, ws);
    auto small = SmallNaLookup::build(q, width, ws);
    ASSERT_TRUE(small.has_value());
    auto a = scan_all([&](auto& h, auto& r) { return scan_na_subject(big, packed, h, kScanMaxHits, r); },
                      initial_na_range(packed.size()));
    auto b = scan_all([&](auto& h, auto& r) { return scan_small_na_subject(*small, packed, h, 7, r); },
                      initial_na_range(packed.size()));
    EXPECT_EQ(as_set(a), as_set(b)) << width << " " << ws;
  }
}

TEST(Scan, MbLookupPathsMatchBruteForce) {
  const auto q = random_bases(600, 7);
  auto s = random_bases(5000, 8);
  std::copy(q.begin() + 50, q.begin() + 150, s.begin() + 777);
  std::copy(q.begin() + 300, q.begin() + 500, s.begin() + 3003);
  const auto packed = pack(s);
  for (auto [width, ws] : {std::pair{11u, 11u}, {11u, 28u}, {11u, 14u}, {8u, 10u}, {12u, 12u}}) {
    const auto t = MbLookup::build(q, width, ws);
    const int step = static_cast<int>(ws - width + 1);
    for (std::uint32_t max_hits : {kScanMaxHits, 1u}) {
      auto got = scan_all([&](auto& h, auto& r) { return scan_mb_subject(t, packed, h, max_hits, r); },
                          initial_na_range(packed.size()));
      expect_covers(as_set(got), brute(q, s, static_cast<int>(width), step, 1 << 30), static_cast<int>(s.size()) - 20);
    }
  }
}

TEST(Scan, MbLookupEdgeCases) {
  const auto q = random_bases(50, 9);
  const auto t = MbLookup::build(q, 11, 11);
  std::vector<OffsetPair> hits;
  const auto three = pack(std::vector<std::uint8_t>(q.begin(), q.begin() + 12));
  ScanRange r = initial_na_range(three.size());
  EXPECT_EQ(scan_mb_subject(t, three, hits, kScanMaxHits, r), 0u);

  // One word with 7 occurrences comes back whole even with max_hits 5.
  std::vector<std::uint8_t> rep;
  const std::vector<std::uint8_t> w{0, 1, 2, 3, 0, 1, 2, 3, 3, 3, 3};
  for (int i = 0; i < 7; ++i) {
    rep.insert(rep.end(), w.begin(), w.end());
    rep.push_back(14);
  }
  const auto t7 = MbLookup::build(rep, 11, 11);
  std::vector<std::uint8_t> sb(w);
  sb.insert(sb.end(), 20, 0);
  const auto ps = pack(sb);
  r = initial_na_range(ps.size());
  EXPECT_EQ(scan_mb_subject(t7, ps, hits, 5, r), 7u);
}

TEST(Scan, MbBatchMatchesSingle) {
  const auto q1 = random_bases(300, 11), q2 = random_bases(300, 12), q3 = random_bases(300, 13);
  auto s = random_bases(3000, 14);
  std::copy(q2.begin(), q2.begin() + 60, s.begin() + 1000);
  const auto packed = pack(s);
  for (std::uint32_t ws : {11u, 14u, 28u}) {
    const auto t1 = MbLookup::build(q1, 11, ws), t2 = MbLookup::build(q2, 11, ws), t3 = MbLookup::build(q3, 11, ws);
    const MbLookup* tables[] = {&t1, &t2, &t3};
    std::vector<std::uint32_t> merged;
    mb_fusionner_pv(tables, merged);
    std::vector<std::vector<OffsetPair>> lists(3);
    ScanRange r = initial_na_range(packed.size());
    ASSERT_TRUE(scan_mb_subject_batch(tables, merged, packed, lists, r));
    for (int i = 0; i < 3; ++i) {
      auto single =
          scan_all([&](auto& h, auto& rr) { return scan_mb_subject(*tables[i], packed, h, kScanMaxHits, rr); },
                   initial_na_range(packed.size()));
      EXPECT_EQ(lists[static_cast<std::size_t>(i)], single) << i;
    }
    EXPECT_FALSE(lists[1].empty());
  }
  std::vector<std::vector<OffsetPair>> none;
  ScanRange r = initial_na_range(packed.size());
  EXPECT_FALSE(scan_mb_subject_batch({}, {}, packed, none, r));
}

// The batch scan keeps the words it has found in a ring while their tables are fetched: a
// subject where every position holds a word (longer than the ring), subjects shorter than
// one run of positions and ranges that start and end inside the subject give the lists of
// the one-table scan, in the same order.
TEST(Scan, MbBatchDenseShortAndPartialRanges) {
  const auto q1 = random_bases(700, 21), q2 = random_bases(500, 22);
  const auto t1 = MbLookup::build(q1, 11, 11), t2 = MbLookup::build(q2, 11, 11);
  const MbLookup* tables[] = {&t1, &t2};
  std::vector<std::uint32_t> merged;
  mb_fusionner_pv(tables, merged);
  auto dense = q1;  // every word of the first query, then of the second, then a repeat
  dense.insert(dense.end(), q2.begin(), q2.end());
  dense.insert(dense.end(), q1.begin(), q1.begin() + 200);
  const std::vector<std::vector<std::uint8_t>> subjects{
      dense, std::vector<std::uint8_t>(q1.begin() + 5, q1.begin() + 30),
      std::vector<std::uint8_t>(q2.begin() + 40, q2.begin() + 56), random_bases(2000, 23)};
  for (const auto& bases : subjects) {
    const auto packed = pack(bases);
    const ScanRange whole = initial_na_range(packed.size());
    for (const auto& [from, to] :
         {std::pair{whole.start, whole.end}, std::pair{3, whole.end - 7}, std::pair{37, std::min(whole.end, 301)}}) {
      if (from > to) continue;
      std::vector<std::vector<OffsetPair>> lists(2);
      ScanRange r{from, to};
      ASSERT_TRUE(scan_mb_subject_batch(tables, merged, packed, lists, r));
      for (std::size_t i = 0; i < 2; ++i) {
        const auto single =
            scan_all([&](auto& h, auto& rr) { return scan_mb_subject(*tables[i], packed, h, kScanMaxHits, rr); },
                     ScanRange{from, to});
        SCOPED_TRACE(testing::Message() << bases.size() << " bases, " << from << "-" << to << ", table " << i);
        EXPECT_EQ(lists[i], single);
      }
    }
  }
}

// The coarse map of a batch of short queries: a group bit for every word held, empty for a
// batch whose groups are too full to pass words; a scan given it finds the same hits.
TEST(Scan, MbBatchCoarseMapKeepsTheHits) {
  const auto q1 = random_bases(400, 31), q2 = random_bases(900, 32);
  const auto t1 = MbLookup::build(q1, 11, 11), t2 = MbLookup::build(q2, 11, 11);
  const MbLookup* tables[] = {&t1, &t2};
  std::vector<std::uint32_t> merged;
  mb_fusionner_pv(tables, merged);
  const std::vector<std::uint64_t> coarse = coarse_presence(merged, 11);
  ASSERT_EQ(coarse.size(), (std::size_t{1} << 18) / 64);
  // Exactly the groups (of 4, 16 and 64 word values at widths 10, 11 and 12) that hold a word.
  for (const std::uint32_t width : {10u, 11u, 12u}) {
    const auto w1 = MbLookup::build(q1, width, 11), w2 = MbLookup::build(q2, width, 11);
    const MbLookup* pair[] = {&w1, &w2};
    std::vector<std::uint32_t> bits;
    mb_fusionner_pv(pair, bits);
    const std::vector<std::uint64_t> map = coarse_presence(bits, width);
    ASSERT_EQ(map.size(), (std::size_t{1} << 18) / 64) << width;
    std::vector<std::uint64_t> expect(map.size(), 0);
    const std::uint32_t shift = 2 * width - 18;
    for (std::uint64_t word = 0; word < (std::uint64_t{1} << (2 * width)); ++word)
      if ((bits[word >> 5] >> (word & 31)) & 1u)
        expect[(word >> shift) >> 6] |= std::uint64_t{1} << ((word >> shift) & 63);
    EXPECT_EQ(map, expect) << width;
  }
  auto s = random_bases(5000, 33);
  std::copy(q1.begin() + 50, q1.begin() + 150, s.begin() + 700);
  std::copy(q2.begin(), q2.begin() + 300, s.begin() + 4000);
  const auto packed = pack(s);
  std::vector<std::vector<OffsetPair>> with(2), without(2);
  ScanRange a = initial_na_range(packed.size()), b = a;
  ASSERT_TRUE(scan_mb_subject_batch(tables, merged, packed, with, a, coarse));
  ASSERT_TRUE(scan_mb_subject_batch(tables, merged, packed, without, b));
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(with, without);
  EXPECT_FALSE(with[0].empty());
  EXPECT_FALSE(with[1].empty());
  // A genome-sized batch sets most groups: no map.
  const auto big = random_bases(600000, 34);
  const auto tb = MbLookup::build(big, 11, 11);
  const MbLookup* big_tables[] = {&tb};
  std::vector<std::uint32_t> big_merged;
  mb_fusionner_pv(big_tables, big_merged);
  EXPECT_TRUE(coarse_presence(big_merged, 11).empty());
}

TEST(Scan, AaLookupMatchesBruteForce) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(15);
  auto residues = [&](std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& r : v) r = static_cast<std::uint8_t>(1 + rng() % 22);
    return v;
  };
  const auto q = residues(120);
  auto s = residues(3000);
  std::copy(q.begin() + 20, q.begin() + 70, s.begin() + 1500);
  s[10] = 253;  // a byte beyond the alphabet must not be looked up past the table
  const auto t = AaLookup::build(q, m, 3, 11, std::nullopt);
  std::set<std::pair<int, int>> want;
  for (int p = 0; p + 3 <= static_cast<int>(s.size()); ++p) {
    std::uint32_t w = 0;
    for (int k = 0; k < 3; ++k) w = ((w << 5) | s[static_cast<std::size_t>(p + k)]) & t.index_mask;
    for (auto o : t.lookup_kmer(w)) want.insert({o, p});
  }
  for (std::uint32_t max_hits : {kScanMaxHits, 40u}) {
    auto got =
        scan_all([&](auto& h, auto& r) { return scan_aa_subject(t, s, h, max_hits, r); }, initial_aa_range(s.size()));
    EXPECT_EQ(as_set(got), want);
    EXPECT_EQ(got.size(), want.size());
  }
  std::vector<OffsetPair> hits;
  ScanRange r = initial_aa_range(2);
  EXPECT_EQ(scan_aa_subject(t, std::vector<std::uint8_t>{1, 2}, hits, kScanMaxHits, r), 0u);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(r.end, 1);
  // A complete pass leaves the start past every remaining word: min(length, last start + 3).
  for (const ScanRange range : {initial_aa_range(s.size()), ScanRange{0, 100}, ScanRange{2990, 2999}}) {
    r = range;
    hits.clear();
    scan_aa_subject(t, s, hits, kScanMaxHits, r);
    const std::int32_t last = std::min(static_cast<std::int32_t>(s.size()) - 3, range.end);
    EXPECT_EQ(r.start, std::min(static_cast<std::int32_t>(s.size()), last + 3)) << range.end;
  }
  LookupTable any = AaLookup::build(q, m, 3, 11, std::nullopt);
  r = initial_aa_range(s.size());
  hits.clear();
  const std::uint32_t n = scan_subject(any, s, hits, kScanMaxHits, r);
  EXPECT_EQ(n, hits.size());
  EXPECT_GT(n, 0u);
}

TEST(Scan, AaLookupRepetitiveQueryMatchesBruteForce) {
  // A word with more offsets than the compact table holds sends the scan down the general path;
  // both paths must give the same hits and resume at the same place.
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(29);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> query;
  } cases[] = {
      {"one letter repeated", std::vector<std::uint8_t>(400, 1)},
      {"two letters alternating",
       [] {
         std::vector<std::uint8_t> v(600);
         for (std::size_t i = 0; i < v.size(); ++i) v[i] = i % 2 ? 12 : 1;
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> s(2000);
    for (auto& r : s) r = static_cast<std::uint8_t>(1 + rng() % 22);
    std::copy(c.query.begin(), c.query.begin() + 100, s.begin() + 900);
    const auto t = AaLookup::build(c.query, m, 3, 11, std::nullopt);
    std::set<std::pair<int, int>> want;
    for (int p = 0; p + 3 <= static_cast<int>(s.size()); ++p) {
      std::uint32_t w = 0;
      for (int k = 0; k < 3; ++k) w = ((w << 5) | s[static_cast<std::size_t>(p + k)]) & t.index_mask;
      for (auto o : t.lookup_kmer(w)) want.insert({o, p});
    }
    ASSERT_FALSE(want.empty());
    for (std::uint32_t max_hits : {kScanMaxHits, 700u}) {
      auto got =
          scan_all([&](auto& h, auto& r) { return scan_aa_subject(t, s, h, max_hits, r); }, initial_aa_range(s.size()));
      EXPECT_EQ(as_set(got), want);
      EXPECT_EQ(got.size(), want.size());
    }
  }
}

}  // namespace
}  // namespace orvan::search
