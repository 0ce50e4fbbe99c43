#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "orvan/search/core/lookup_aa.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/lookup_na.hpp"
#include "orvan/search/core/scan.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

std::vector<std::uint8_t> random_na(std::size_t n, unsigned seed, int ambiguity_every = 0) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> q(n);
  for (std::size_t i = 0; i < n; ++i) q[i] = static_cast<std::uint8_t>(rng() & 3);
  if (ambiguity_every > 0)
    for (std::size_t i = 7; i < n; i += static_cast<std::size_t>(ambiguity_every)) q[i] = 14;
  return q;
}

// Offsets of every word of `width` bases, brute force, ascending.
std::map<std::uint64_t, std::vector<std::int32_t>> brute_na(const std::vector<std::uint8_t>& q, std::uint32_t width,
                                                            std::uint32_t word_size) {
  std::map<std::uint64_t, std::vector<std::int32_t>> m;
  if (q.size() < word_size || q.empty()) return m;
  for (std::size_t s = 0; s + width <= q.size(); ++s) {
    std::uint64_t v = 0;
    bool ok = true;
    for (std::size_t k = 0; k < width; ++k) {
      if (q[s + k] >= 4) ok = false;
      v = v * 4 + (q[s + k] & 3);
    }
    if (ok) m[v].push_back(static_cast<std::int32_t>(s));
  }
  return m;
}

TEST(NaLookup, MatchesBruteForce) {
  for (auto [width, ws, n] : {std::tuple{4u, 4u, 300u}, {4u, 7u, 2000u}, {8u, 11u, 5000u}}) {
    const auto q = random_na(n, width * 100 + ws, 37);
    const auto t = NaLookup::build(q, width, ws);
    const auto expect = brute_na(q, width, ws);
    std::int32_t longest = 0;
    for (std::uint64_t v = 0; v < t.table_size; ++v) {
      auto got = t.lookup_kmer(v);
      auto it = expect.find(v);
      const std::vector<std::int32_t> want = it == expect.end() ? std::vector<std::int32_t>{} : it->second;
      longest = std::max(longest, static_cast<std::int32_t>(want.size()));
      ASSERT_EQ(std::vector<std::int32_t>(got.begin(), got.end()), want) << "word " << v;
    }
    EXPECT_EQ(t.max_chain, longest);
    EXPECT_EQ(static_cast<std::int32_t>(t.scan_step), static_cast<std::int32_t>(ws - width + 1));
  }
}

TEST(NaLookup, AmbiguityBreaksWordsAndShortQueries) {
  const std::vector<std::uint8_t> q{0, 1, 2, 3, 14, 0, 1, 2, 3};
  const auto t = NaLookup::build(q, 4, 4);
  const std::uint64_t acgt = 0 * 64 + 1 * 16 + 2 * 4 + 3;
  auto got = t.lookup_kmer(acgt);
  EXPECT_EQ(std::vector<std::int32_t>(got.begin(), got.end()), (std::vector<std::int32_t>{0, 5}));
  std::size_t words = 0;
  for (std::uint64_t v = 0; v < t.table_size; ++v) words += t.lookup_kmer(v).size();
  EXPECT_EQ(words, 2u);

  EXPECT_EQ(NaLookup::build(std::vector<std::uint8_t>{0, 1, 2, 3}, 4, 4).max_chain, 1);
  const auto short_q = NaLookup::build(std::vector<std::uint8_t>{0, 1, 2, 3, 0}, 4, 6);
  EXPECT_EQ(short_q.max_chain, 0);
  EXPECT_TRUE(std::all_of(short_q.presence.begin(), short_q.presence.end(), [](auto w) { return w == 0; }));
  EXPECT_EQ(NaLookup::build({}, 8, 8).max_chain, 0);
}

TEST(NaLookup, ThreeInCellFourInOverflow) {
  // AAAA repeated: word AAAA at 0..k.
  for (std::size_t n : {6u, 7u}) {
    const std::vector<std::uint8_t> q(n, 0);
    const auto t = NaLookup::build(q, 4, 4);
    auto got = t.lookup_kmer(0);
    std::vector<std::int32_t> want;
    for (std::size_t i = 0; i + 4 <= n; ++i) want.push_back(static_cast<std::int32_t>(i));
    EXPECT_EQ(std::vector<std::int32_t>(got.begin(), got.end()), want);
    EXPECT_EQ(t.overflow.size(), n == 6 ? 0u : 4u);
  }
}

TEST(SmallNaLookup, MatchesBruteForceAndLimits) {
  const auto q = random_na(3000, 5, 41);
  auto r = SmallNaLookup::build(q, 6, 8);
  ASSERT_TRUE(r.has_value());
  const auto& t = *r;
  const auto expect = brute_na(q, 6, 8);
  EXPECT_EQ(t.overflow[0], 0);
  EXPECT_EQ(t.overflow[1], 0);
  for (std::uint64_t v = 0; v < t.table_size; ++v) {
    std::vector<std::int32_t> got;
    const std::int16_t c = t.cells[v];
    if (c >= 0) got.push_back(c);
    if (c < -1)
      for (std::size_t i = static_cast<std::size_t>(-c); t.overflow[i] >= 0; ++i) got.push_back(t.overflow[i]);
    auto it = expect.find(v);
    ASSERT_EQ(got, it == expect.end() ? std::vector<std::int32_t>{} : it->second) << v;
  }
  auto too_long = SmallNaLookup::build(std::vector<std::uint8_t>(32768, 0), 4, 4);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), kSmallNaTooLong);
  auto big_overflow = SmallNaLookup::build(random_na(30000, 6), 6, 6);  // ~4096 lists of ~7
  ASSERT_FALSE(big_overflow.has_value());
  EXPECT_EQ(big_overflow.error(), kSmallNaOverflow);
}

TEST(MbLookup, MatchesBruteForceRightmostFirst) {
  const auto q = random_na(4000, 9, 53);
  for (std::uint32_t ws : {11u, 16u}) {
    const auto t = MbLookup::build(q, 8, ws);
    const auto expect = brute_na(q, 8, ws);
    for (std::uint64_t v = 0; v < t.table_size; ++v) {
      auto it = expect.find(v);
      std::vector<std::int32_t> want = it == expect.end() ? std::vector<std::int32_t>{} : it->second;
      std::reverse(want.begin(), want.end());
      ASSERT_EQ(t.lookup_kmer(v), want) << v;
      ASSERT_EQ(t.presence_bit(v), !want.empty()) << v;
      ASSERT_LE(static_cast<std::int32_t>(want.size()), t.max_chain);
    }
  }
  const std::vector<std::uint8_t> two{3, 3, 0, 1, 2, 3, 3, 3, 3, 0, 1, 2, 3, 3};
  // Word A C G T (width 4) at offsets 2 and 9.
  EXPECT_EQ(MbLookup::build(two, 4, 4).lookup_kmer(0 * 64 + 16 + 8 + 3), (std::vector<std::int32_t>{9, 2}));
  const auto empty = MbLookup::build(std::vector<std::uint8_t>{0, 1}, 4, 4);
  EXPECT_EQ(empty.max_chain, 1);
  EXPECT_FALSE(empty.large_query);
}

// Word tables list the offsets of every word rightmost first, answer 0 for the words the
// query lacks, and count max_chain per block of word values: compact ones (widths 8 to 12,
// queries up to the large-query length) as full ones do, also when their arrays come from the
// thread's pool after a query of another length or width.
TEST(MbLookup, TablesMatchBruteForce) {
  struct Case {
    std::uint32_t width;
    std::size_t n;
    int ambiguity_every;
    bool compact;
  };
  const Case cases[] = {{11, 20, 0, true},     {11, 70001, 97, true},        {12, 30000, 0, true}, {11, 1200, 5, true},
                        {10, 9000, 0, true},   {11, kMbLargeQuery, 0, true}, {6, 3000, 13, false}, {11, 10, 0, true},
                        {8, 40000, 211, true}, {4, 500, 0, false},           {9, 4000, 0, true}};
  std::thread([&] {
    unsigned seed = 90;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "width " << c.width << " length " << c.n);
      const auto q = random_na(c.n, ++seed, c.ambiguity_every);
      const auto t = MbLookup::build(q, c.width, 11);
      ASSERT_EQ(t.compact, c.compact);
      const auto expect = brute_na(q, c.width, 11);
      std::map<std::uint64_t, std::int64_t> occurrences, distinct;
      for (const auto& [v, offsets] : expect) {
        std::vector<std::int32_t> want(offsets.rbegin(), offsets.rend());
        ASSERT_EQ(t.lookup_kmer(v), want) << v;
        ASSERT_TRUE(t.presence_bit(v)) << v;
        occurrences[v / 2048] += static_cast<std::int64_t>(offsets.size());
        distinct[v / 2048] += 1;
      }
      std::int64_t max_chain = 1;
      for (const auto& [block, count] : occurrences) max_chain = std::max(max_chain, count - distinct[block] + 1);
      EXPECT_EQ(t.max_chain, max_chain);
      EXPECT_EQ(t.heads.size(), c.compact ? expect.size() : t.table_size);
      std::size_t present = 0;
      for (auto w : t.presence) present += static_cast<std::size_t>(__builtin_popcount(w));
      EXPECT_EQ(present, expect.size());
      std::mt19937_64 rng(seed);
      for (int k = 0; k < 20000; ++k) {
        const std::uint64_t v = rng() % t.table_size;
        if (!expect.count(v)) {
          ASSERT_EQ(t.head(v), 0) << v;
        }
      }
    }
  }).join();
}

TEST(MbLookup, PoolReuseGivesSameTable) {
  std::thread([] {
    const auto q1 = random_na(5000, 21, 0);
    const auto q2 = random_na(1200, 22, 0);
    { auto first = MbLookup::build(q1, 11, 11); }
    auto st = pool_mb_stats();
    EXPECT_EQ(st.free_sets, 1u);
    EXPECT_EQ(st.in_use, 0u);
    auto reused = MbLookup::build(q2, 11, 11);
    EXPECT_EQ(pool_mb_stats().free_sets, 0u);
    MbIndexArray fresh_heads;
    MbBitArray fresh_presence;
    std::thread([&] {
      auto fresh = MbLookup::build(q2, 11, 11);
      fresh_heads = fresh.heads;
      fresh_presence = fresh.presence;
    }).join();
    EXPECT_EQ(reused.heads, fresh_heads);
    EXPECT_EQ(reused.presence, fresh_presence);
  }).join();
}

TEST(MbLookup, LargeQueryNeedsFullClear) {
  std::thread([] {
    {
      // 262,144 bases are not yet a large query: its touched words are kept (a width beside
      // the compact tables', whose short queries are never large).
      auto edge = MbLookup::build(std::vector<std::uint8_t>(262144, 1), 7, 7);
      EXPECT_FALSE(edge.large_query);
      EXPECT_FALSE(edge.touched.empty());
      auto over = MbLookup::build(std::vector<std::uint8_t>(262145, 1), 7, 7);
      EXPECT_TRUE(over.large_query);
    }
    {
      auto big = MbLookup::build(std::vector<std::uint8_t>(262145, 1), 11, 11);
      EXPECT_TRUE(big.large_query);
      EXPECT_TRUE(big.touched.empty());
    }
    auto next = MbLookup::build(std::vector<std::uint8_t>(20, 2), 11, 11);
    std::size_t present = 0;
    for (auto w : next.presence) present += static_cast<std::size_t>(__builtin_popcount(w));
    EXPECT_EQ(present, 1u);             // only GGG..G; the C run is gone
    EXPECT_EQ(next.head(0x155555), 0);  // CCCCCCCCCCC
  }).join();
}

// A set counts its heads, chains and presence words against the pool's 24 MiB: at width 11
// the set of a query of 1,966,079 bases is exactly 24 MiB and goes back to the pool, one
// base more and it is released. The set first serves a short query, whose compact table
// leaves its group slots in it.
TEST(MbLookup, PoolKeepsSetsUpToItsSizeLimit) {
  const auto short_query = random_na(5000, 91);
  for (const std::size_t n : {std::size_t{1966079}, std::size_t{1966080}}) {
    const auto q = random_na(n, 90);
    std::thread([&] {
      { auto t = MbLookup::build(short_query, 11, 11); }
      ASSERT_EQ(pool_mb_stats().free_sets, 1u);
      { auto t = MbLookup::build(q, 11, 11); }
      const PoolMbStats st = pool_mb_stats();
      if (n == 1966079) {
        EXPECT_EQ(st.free_sets, 1u);
        EXPECT_EQ(st.pooled_bytes, kPoolMbMaxSetBytes);
      } else {
        EXPECT_EQ(st.free_sets, 0u);
        EXPECT_EQ(st.pooled_bytes, 0u);
      }
    }).join();
  }
  trim_zeroed_storage();
}

// A large query is indexed by several workers, each over a range of word values: the table
// must be the one a single pass builds, also when the arrays come back from the pool with
// the words of another large query still in them.
TEST(MbLookup, WorkersBuildTheSingleThreadTable) {
  const std::size_t n = kMbLargeQuery + 37913;
  const auto first = random_na(n, 31, 977);
  const auto second = random_na(n, 32, 1231);
  struct Table {
    MbIndexArray heads, chain;
    MbBitArray presence;
    std::int32_t max_chain = 0;
  };
  auto keep = [](const MbLookup& t) { return Table{t.heads, t.chain_next, t.presence, t.max_chain}; };
  auto expect_same = [](const Table& a, const Table& b) {
    EXPECT_TRUE(a.heads == b.heads);
    EXPECT_TRUE(a.chain == b.chain);
    EXPECT_TRUE(a.presence == b.presence);
    EXPECT_EQ(a.max_chain, b.max_chain);
  };
  Table one_first, one_second, many_first, many_second;
  std::thread([&] {
    tbb::task_arena single(1);
    single.execute([&] {
      one_first = keep(MbLookup::build(first, 11, 11));
      one_second = keep(MbLookup::build(second, 11, 11));
    });
  }).join();
  std::thread([&] {
    tbb::task_arena four(4);
    four.execute([&] {
      many_first = keep(MbLookup::build(first, 11, 11));  // fresh arrays
      EXPECT_EQ(pool_mb_stats().free_sets, 1u);
      many_second = keep(MbLookup::build(second, 11, 11));  // the pooled ones, cleared in full
    });
  }).join();
  expect_same(one_first, many_first);
  expect_same(one_second, many_second);
}

// The table of a query's reverse complement, made as a mirror of the query's table, answers
// as the table built from the reverse complement itself: the same offsets in the same order
// for every word, the same presence bits and max_chain, and the same word hits in a batch
// scan, on one worker and on several, for a long query (indexed by pieces) and a shorter one.
TEST(MbLookup, MirrorIsTheReverseComplementTable) {
  for (const std::size_t n : {kMbLargeQuery + 5003, std::size_t{20011}}) {
    SCOPED_TRACE(n);
    const auto plus = random_na(n, 41, 613);
    std::vector<std::uint8_t> minus(n);
    for (std::size_t k = 0; k < n; ++k) minus[k] = plus[n - 1 - k] < 4 ? 3 - plus[n - 1 - k] : plus[n - 1 - k];
    ASSERT_TRUE(is_reverse_complement(plus, minus));
    auto bent = minus;
    bent[n / 2] = bent[n / 2] < 4 ? (bent[n / 2] + 1) % 4 : 0;
    EXPECT_FALSE(is_reverse_complement(plus, bent));
    std::mt19937 rng(43);
    std::vector<std::vector<std::uint8_t>> subjects(6);
    for (auto& s : subjects) {
      s.resize(200 + rng() % 3000);
      for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    }
    // A stretch of the query on the subject, so that chains are walked.
    for (std::size_t k = 0; k < 40; ++k)
      subjects[0][k] = static_cast<std::uint8_t>((plus[4 * k + 1000] & 3) << 6 | (plus[4 * k + 1001] & 3) << 4 |
                                                 (plus[4 * k + 1002] & 3) << 2 | (plus[4 * k + 1003] & 3));
    for (int workers : {1, 4}) {
      std::thread([&] {
        tbb::task_arena arena(workers);
        arena.execute([&] {
          const MbLookup forward = MbLookup::build(plus, 11, 11);
          const MbLookup built = MbLookup::build(minus, 11, 11);
          const MbLookup mirror = MbLookup::build_mirror(forward, plus);
          EXPECT_TRUE(mirror.presence == built.presence) << workers;
          EXPECT_EQ(mirror.max_chain, built.max_chain) << workers;
          EXPECT_EQ(mirror.large_query, built.large_query);
          std::size_t present = 0;
          for (std::uint64_t v = 0; v < built.table_size; ++v) {
            if (!built.presence_bit(v)) continue;
            ++present;
            ASSERT_EQ(mirror.lookup_kmer(v), built.lookup_kmer(v)) << v;
          }
          EXPECT_GT(present, std::min<std::size_t>(100000, n / 2));
          const MbLookup* with_built[] = {&forward, &built};
          const MbLookup* with_mirror[] = {&forward, &mirror};
          std::vector<std::uint32_t> merged_built, merged_mirror;
          mb_fusionner_pv(with_built, merged_built);
          mb_fusionner_pv(with_mirror, merged_mirror);
          for (const auto& s : subjects) {
            std::vector<std::vector<OffsetPair>> a(2), b(2);
            ScanRange ra{0, static_cast<std::int32_t>(4 * s.size() - 1)}, rb = ra;
            ASSERT_TRUE(scan_mb_subject_batch(with_built, merged_built, s, a, ra));
            ASSERT_TRUE(scan_mb_subject_batch(with_mirror, merged_mirror, s, b, rb));
            EXPECT_EQ(ra.start, rb.start);
            for (int k = 0; k < 2; ++k) {
              ASSERT_EQ(a[k].size(), b[k].size());
              for (std::size_t h = 0; h < a[k].size(); ++h) {
                EXPECT_EQ(a[k][h].query_offset, b[k][h].query_offset);
                EXPECT_EQ(a[k][h].subject_offset, b[k][h].subject_offset);
              }
            }
            std::vector<OffsetPair> single_a, single_b;
            ScanRange sa{0, static_cast<std::int32_t>(4 * s.size() - 1)}, sb = sa;
            scan_mb_subject(built, s, single_a, 65536, sa);
            scan_mb_subject(mirror, s, single_b, 65536, sb);
            ASSERT_EQ(single_a.size(), single_b.size());
            for (std::size_t h = 0; h < single_a.size(); ++h)
              EXPECT_EQ(single_a[h].query_offset, single_b[h].query_offset);
          }
        });
      }).join();
    }
  }
}

// The mirror's presence bits rest on this: the reverse complement of a word value is that of
// its upper part changed as its lowest five bits change the reverse complement of 0.
TEST(MbLookup, ReverseComplementOfAWordSplitsAtItsLowBits) {
  std::mt19937_64 rng(77);
  for (std::uint32_t w = 3; w <= 16; ++w) {
    const std::uint64_t size = std::uint64_t{1} << (2 * w);
    for (int i = 0; i < 2000; ++i) {
      const std::uint64_t u = rng() % size;
      EXPECT_EQ(reverse_complement_word(u, w), reverse_complement_word(u & ~std::uint64_t{31}, w) ^
                                                   reverse_complement_word(u & 31, w) ^ reverse_complement_word(0, w))
          << "width " << w << " word " << u;
    }
  }
}

// The pool keeps no more sets than the most this thread held at once: a set handed back when
// it already holds that many is released.
TEST(MbLookup, PoolKeepsNoMoreSetsThanItsPeak) {
  std::thread([] {
    { auto t = MbLookup::build(random_na(100, 5), 11, 11); }
    ASSERT_EQ(pool_mb_stats().peak, 1u);
    ASSERT_EQ(pool_mb_stats().free_sets, 1u);
    const std::size_t pooled = pool_mb_stats().pooled_bytes;
    rendre_buffers(BuffersMb{}, 4096);
    EXPECT_EQ(pool_mb_stats().free_sets, 1u);
    EXPECT_EQ(pool_mb_stats().pooled_bytes, pooled);
  }).join();
}

TEST(MbLookup, DropElsewhereAndTwoTablesAtOnce) {
  std::thread([] {
    auto a = MbLookup::build(random_na(100, 1), 11, 11);
    auto b = MbLookup::build(random_na(100, 2), 11, 11);
    EXPECT_EQ(pool_mb_stats().peak, 2u);
    std::thread([&] {
      MbLookup moved = std::move(a);  // dropped on another thread: freed, pools unchanged
    }).join();
    EXPECT_EQ(pool_mb_stats().free_sets, 0u);
    EXPECT_EQ(pool_mb_stats().in_use, 2u);
    { MbLookup gone = std::move(b); }
    EXPECT_EQ(pool_mb_stats().free_sets, 1u);
    auto c = MbLookup::build(random_na(100, 3), 11, 11);
    auto d = MbLookup::build(random_na(100, 4), 11, 11);
    { MbLookup x = std::move(c); }
    { MbLookup y = std::move(d); }
    EXPECT_EQ(pool_mb_stats().free_sets, 2u);  // peak 3, within 48 MiB
  }).join();
}

TEST(MbLookup, MergePresence) {
  std::vector<std::uint32_t> out{1, 2, 3};
  mb_fusionner_pv({}, out);
  EXPECT_TRUE(out.empty());
  auto a = MbLookup::build(std::vector<std::uint8_t>{0, 0, 0, 0}, 4, 4);
  auto b = MbLookup::build(std::vector<std::uint8_t>{3, 3, 3, 3}, 4, 4);
  const MbLookup* both[] = {&a, &b};
  mb_fusionner_pv(both, out);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(out[7], 0x80000000u);
}

// Protein table against a brute force over every word of three residues.
bool all_zero(const void* p, std::size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(p);
  return std::all_of(b, b + bytes, [](unsigned char c) { return c == 0; });
}

// A released mapping comes back for a request of its size, zeroed again, whatever was
// written in it; sizes at the mapping threshold, on and off a large-page multiple.
TEST(ZeroedStorage, ReusedMappingComesBackZeroed) {
  trim_zeroed_storage();
  for (std::size_t bytes : {std::size_t{1} << 20, (std::size_t{3} << 20) + 4096, std::size_t{16} << 20}) {
    void* first = zeroed_storage(bytes);
    ASSERT_TRUE(all_zero(first, bytes)) << bytes;
    std::memset(first, 0xA5, bytes);
    const std::size_t held = zeroed_storage_cached_bytes();
    release_zeroed_storage(first, bytes);
    EXPECT_EQ(zeroed_storage_cached_bytes(), held + bytes);
    void* again = zeroed_storage(bytes);
    EXPECT_EQ(again, first) << bytes;  // the kept mapping, not a fresh one
    EXPECT_EQ(zeroed_storage_cached_bytes(), held);
    EXPECT_TRUE(all_zero(again, bytes)) << bytes;
    void* other = zeroed_storage(bytes + 4096);  // another size is never handed a kept one
    EXPECT_TRUE(all_zero(other, bytes + 4096));
    release_zeroed_storage(other, bytes + 4096);
    release_zeroed_storage(again, bytes);
  }
  trim_zeroed_storage();
  EXPECT_EQ(zeroed_storage_cached_bytes(), 0u);
}

// A mapping faulted in ahead is handed out as it is to the next request of its size, zeroed;
// one written and released after it is zeroed again by its taker. Sizes the cache does not
// keep are not faulted in.
TEST(ZeroedStorage, PrefaultedMappingIsHandedOutZeroed) {
  trim_zeroed_storage();
  const std::size_t bytes = (std::size_t{4} << 20) + 4096;
  prefault_zeroed_storage(bytes);
  EXPECT_EQ(zeroed_storage_cached_bytes(), bytes);
  void* p = zeroed_storage(bytes);
  EXPECT_EQ(zeroed_storage_cached_bytes(), 0u);
  EXPECT_TRUE(all_zero(p, bytes));
  std::memset(p, 0x5A, bytes);
  release_zeroed_storage(p, bytes);
  void* again = zeroed_storage(bytes);
  EXPECT_EQ(again, p);
  EXPECT_TRUE(all_zero(again, bytes));
  release_zeroed_storage(again, bytes);
  trim_zeroed_storage();
  for (std::size_t off : {std::size_t{4096}, kZeroedCacheMaxBytes + 4096}) {
    prefault_zeroed_storage(off);
    EXPECT_EQ(zeroed_storage_cached_bytes(), 0u) << off;
  }
}

// The cache never holds more than its bound: the oldest mappings go first, and one larger
// than the whole cache is not kept at all.
TEST(ZeroedStorage, CacheStaysWithinItsBound) {
  trim_zeroed_storage();
  const std::size_t block = std::size_t{20} << 20;
  std::vector<void*> blocks;
  for (int k = 0; k < 5; ++k) blocks.push_back(zeroed_storage(block));
  for (void* p : blocks) release_zeroed_storage(p, block);
  EXPECT_EQ(zeroed_storage_cached_bytes(), kZeroedCacheMaxBytes / block * block);
  void* last = zeroed_storage(block);
  EXPECT_EQ(last, blocks.back());  // the last one kept is the first handed out
  release_zeroed_storage(last, block);
  void* huge = zeroed_storage(kZeroedCacheMaxBytes + 4096);
  release_zeroed_storage(huge, kZeroedCacheMaxBytes + 4096);
  EXPECT_LE(zeroed_storage_cached_bytes(), kZeroedCacheMaxBytes);
  trim_zeroed_storage();
}

// Threads taking and releasing mappings of one size through the shared cache each get
// zeroed memory, whoever wrote it last.
TEST(ZeroedStorage, ThreadsShareTheCache) {
  const std::size_t bytes = (std::size_t{2} << 20) + 8192;
  std::vector<std::thread> threads;
  std::atomic<int> dirty{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 12; ++round) {
        void* p = zeroed_storage(bytes);
        if (!all_zero(p, bytes)) dirty.fetch_add(1);
        std::memset(p, 0x11 * (t + 1), bytes);
        release_zeroed_storage(p, bytes);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(dirty.load(), 0);
  trim_zeroed_storage();
}

// A thread holding several tables at once (a one-thread batch of two queries and their
// reverse strands holds four) builds its next batch on the arrays it kept, each cleared of
// the groups of words its last query held: every table must be the one built on fresh
// arrays. Compact tables are small enough that the pool keeps all four.
TEST(MbLookup, TablesBeyondThePoolAreBuiltClean) {
  std::vector<std::vector<std::uint8_t>> first, second;
  for (unsigned k = 0; k < 4; ++k) {
    first.push_back(random_na(5000, 60 + k));
    second.push_back(random_na(3000 + 500 * k, 70 + k));
  }
  std::vector<MbIndexArray> heads(4);
  std::vector<MbBitArray> presence(4);
  std::thread([&] {
    {
      std::vector<MbLookup> batch;
      for (const auto& q : first) batch.push_back(MbLookup::build(q, 11, 11));
    }
    EXPECT_EQ(pool_mb_stats().free_sets, 4u);
    std::vector<MbLookup> batch;
    for (const auto& q : second) batch.push_back(MbLookup::build(q, 11, 11));
    for (std::size_t k = 0; k < 4; ++k) {
      heads[k] = batch[k].heads;
      presence[k] = batch[k].presence;
    }
  }).join();
  for (std::size_t k = 0; k < 4; ++k) {
    std::thread([&] {
      const auto fresh = MbLookup::build(second[k], 11, 11);
      EXPECT_TRUE(fresh.heads == heads[k]) << k;
      EXPECT_TRUE(fresh.presence == presence[k]) << k;
    }).join();
  }
  trim_zeroed_storage();
}

TEST(AaLookup, MatchesBruteForceNeighbourhood) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(4);
  std::vector<std::uint8_t> q;
  for (int i = 0; i < 60; ++i) q.push_back(static_cast<std::uint8_t>(1 + rng() % 22));
  q[20] = 40;                                   // breaks words
  q[45] = q[10], q[46] = q[11], q[47] = q[12];  // a repeated word
  auto score = [&](std::uint32_t a, std::uint32_t b) {
    std::int32_t s = 0;
    for (int k = 2; k >= 0; --k) {
      s += m.data[((a >> (5 * k)) & 31) * m.cols + ((b >> (5 * k)) & 31)];
    }
    return s;
  };
  for (std::int32_t T : {0, 11, 13}) {
    const auto t = AaLookup::build(q, m, 3, T, std::nullopt);
    EXPECT_EQ(t.table_size, 28540u);
    EXPECT_EQ(t.index_mask, 32767u);
    std::map<std::uint32_t, std::vector<std::int32_t>> exact;
    for (std::size_t s = 0; s + 3 <= q.size(); ++s) {
      if (q[s] >= 32 || q[s + 1] >= 32 || q[s + 2] >= 32) continue;
      exact[(std::uint32_t{q[s]} << 10) | (std::uint32_t{q[s + 1]} << 5) | q[s + 2]].push_back(
          static_cast<std::int32_t>(s));
    }
    for (std::uint32_t a = 0; a < 28; ++a)
      for (std::uint32_t b = 0; b < 28; ++b)
        for (std::uint32_t c = 0; c < 28; ++c) {
          const std::uint32_t w = (a << 10) | (b << 5) | c;
          std::vector<std::int32_t> want;
          for (const auto& [e, offs] : exact)
            if (e == w || (T > 0 && score(e, w) >= T)) want.insert(want.end(), offs.begin(), offs.end());
          auto got = t.lookup_kmer(w);
          ASSERT_EQ(std::vector<std::int32_t>(got.begin(), got.end()), want) << T << " " << w;
        }
  }
}

TEST(AaLookup, RangesAndShortQueries) {
  const ScoreMatrix m = blosum62();
  const std::vector<std::uint8_t> q{1, 3, 4, 5, 6, 7, 8, 9};
  // Only the range [2, 5] is indexed: words at 2 and 3.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges{{2, 5}, {0, 8}, {6, 5}};
  const auto t = AaLookup::build(q, m, 3, 0, ranges);
  std::size_t total = 0;
  for (std::uint64_t v = 0; v < t.table_size; ++v) total += t.lookup_kmer(v).size();
  EXPECT_EQ(total, 2u);
  EXPECT_EQ(t.lookup_kmer((4u << 10) | (5u << 5) | 6u).size(), 1u);
  const auto none = AaLookup::build(std::vector<std::uint8_t>{1, 2}, m, 3, 11, std::nullopt);
  EXPECT_EQ(none.max_chain, 0);
}

// What the build's memory is judged by: the words it meets and the offsets its cells hold in all,
// counted from the matrix without enumerating the neighbourhoods, are those of the table it
// builds (thresholds from exact words only to one below every score but the gap's); the bound that
// takes every word as a neighbour is never below the count, and neither is below what the table
// holds.
TEST(AaBuildMemory, CountsWhatTheBuildEnters) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(9);
  std::vector<std::uint8_t> q;
  for (int i = 0; i < 80; ++i) q.push_back(static_cast<std::uint8_t>(1 + rng() % 22));
  q[30] = 40;                                   // breaks words
  q[60] = q[10], q[61] = q[11], q[62] = q[12];  // a repeated word
  q[70] = 25;                                   // the stop letter
  struct Case {
    std::uint64_t ws;
    std::int32_t threshold;
  };
  for (const Case c : {Case{1, 0}, Case{1, 4}, Case{2, 9}, Case{2, -100}, Case{3, 0}, Case{3, 11}, Case{3, 13},
                       Case{4, 12}, Case{4, 17}}) {
    SCOPED_TRACE(std::to_string(c.ws) + " " + std::to_string(c.threshold));
    const AaLookup t = AaLookup::build(q, m, c.ws, c.threshold, std::nullopt);
    std::uint64_t offsets = 0;
    for (std::uint64_t v = 0; v < t.table_size; ++v) offsets += t.lookup_kmer(v).size();
    AaBuildMemory counted(&m, c.ws, c.threshold), bound(nullptr, c.ws, c.threshold);
    const AaBuildMemory::Counts n = counted.count(q);
    // Words of ws residues in the stretches of 30 and 49 the breaker leaves.
    EXPECT_EQ(n.words, (30 - c.ws + 1) + (49 - c.ws + 1));
    EXPECT_EQ(n.offsets, offsets);
    EXPECT_GE(n.cells, n.distinct);
    const std::uint64_t held = t.cells.size() * sizeof(AaBackboneCell) + t.overflow.size() * 4;
    EXPECT_GE(counted.bytes(q), held);
    EXPECT_GE(bound.bytes(q), counted.bytes(q));
    EXPECT_GE(counted.bytes(q), AaLookup::bytes_for(c.ws));
  }
  // No word in a query shorter than the word size; nothing but the cells asked for it.
  AaBuildMemory counted(&m, 3, 11);
  EXPECT_EQ(counted.count(std::vector<std::uint8_t>{1, 2}).offsets, 0u);
}

}  // namespace
}  // namespace orvan::search
