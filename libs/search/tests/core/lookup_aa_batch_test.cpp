// The joined protein table against each query's own table: the same lists cell by cell, and
// the same word hits, in the same order, from a subject scan.
#include "orvan/search/core/lookup_aa_batch.hpp"

#include <gtest/gtest.h>

#include <random>

#include "orvan/search/core/lookup_aa.hpp"
#include "orvan/search/core/scan.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {
namespace {

// Protein codes 1 to 27 (no gap code), with runs that repeat earlier words.
std::vector<std::uint8_t> batch_test_protein(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint8_t> q(n);
  for (auto& c : q) c = static_cast<std::uint8_t>(1 + rng() % 27);
  for (std::size_t i = 40; i + 6 < n; i += 53)
    for (std::size_t k = 0; k < 6; ++k) q[i + k] = q[i - 30 + k];
  return q;
}

// Every hit of one query's own table over a subject, in scan order.
std::vector<OffsetPair> own_scan(const AaLookup& t, std::span<const std::uint8_t> subject) {
  std::vector<OffsetPair> hits;
  ScanRange range{0, static_cast<std::int32_t>(subject.size()) - 1};
  // A hit limit well above any cell's count but below a subject's hits, so that the scan
  // resumes as the search's does.
  for (;;) {
    const std::int32_t before = range.start;
    scan_aa_subject(t, subject, hits, 1024, range);
    if (!(range.start < static_cast<std::int32_t>(subject.size()) - 1 && range.start > before)) break;
  }
  return hits;
}

TEST(AaBatchLookup, EachQuerysListsAndHitsAreItsOwnTables) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(21);
  struct Case {
    std::uint64_t word_size;
    std::int32_t threshold;
  };
  for (const Case c : {Case{3, 11}, Case{3, 0}, Case{3, 13}, Case{2, 8}, Case{1, 4}}) {
    auto nb = AaNeighbourhoods::build(m, c.word_size, c.threshold);
    ASSERT_TRUE(nb) << c.word_size;
    EXPECT_TRUE(nb->serves(m, c.word_size, c.threshold));
    EXPECT_FALSE(nb->serves(m, c.word_size, c.threshold + 1));
    std::vector<std::vector<std::uint8_t>> queries;
    for (std::size_t n : {300, 2, 0, 57, 120}) queries.push_back(batch_test_protein(rng, n));
    queries[3][10] = 40;  // a code past the alphabet breaks the words around it
    queries[4][5] = 0;    // the gap code
    std::vector<std::span<const std::uint8_t>> spans(queries.begin(), queries.end());
    auto joined = AaBatchLookup::build(spans, *nb);
    ASSERT_TRUE(joined);
    std::vector<AaLookup> own;
    for (const auto& q : queries) own.push_back(AaLookup::build(q, m, c.word_size, c.threshold, std::nullopt));
    for (std::uint32_t v = 0; v <= joined->index_mask; ++v) {
      std::vector<std::vector<std::int32_t>> lists(queries.size());
      for (std::uint32_t e = joined->start[v]; e < joined->start[v + 1]; ++e) {
        const std::uint32_t x = joined->entries[e];
        lists.at(x >> AaBatchLookup::kOffsetBits).push_back(static_cast<std::int32_t>(x & AaBatchLookup::kOffsetMask));
      }
      for (std::size_t q = 0; q < queries.size(); ++q) {
        auto want = own[q].lookup_kmer(v);
        ASSERT_EQ(lists[q], std::vector<std::int32_t>(want.begin(), want.end()))
            << c.word_size << " " << c.threshold << " query " << q << " word " << v;
      }
    }
    std::vector<std::vector<OffsetPair>> hits(queries.size());
    for (std::size_t n : {500, 3, 2, 0}) {
      const auto subject = batch_test_protein(rng, n);
      joined->scan(subject, hits);
      for (std::size_t q = 0; q < queries.size(); ++q) {
        const auto want = own_scan(own[q], subject);
        ASSERT_EQ(hits[q].size(), want.size()) << q << " " << n;
        for (std::size_t k = 0; k < want.size(); ++k) {
          ASSERT_EQ(hits[q][k].query_offset, want[k].query_offset) << q << " " << k;
          ASSERT_EQ(hits[q][k].subject_offset, want[k].subject_offset) << q << " " << k;
        }
      }
    }
  }
}

TEST(AaBatchLookup, RefusesWhatItCannotTable) {
  const ScoreMatrix m = blosum62();
  EXPECT_FALSE(AaNeighbourhoods::build(m, 4, 11));
  EXPECT_FALSE(AaNeighbourhoods::build(m, 0, 11));
  EXPECT_FALSE(AaNeighbourhoods::build(ScoreMatrix::from_vecs({{1, 2}, {3, 4}}), 3, 11));
  auto nb = AaNeighbourhoods::build(m, 3, 11);
  ASSERT_TRUE(nb);
  EXPECT_FALSE(nb->serves(ScoreMatrix::from_vecs({{1, 2}, {3, 4}}), 3, 11));
  // A letter code between the alphabet's end and 32 makes words no neighbourhood holds.
  const std::vector<std::uint8_t> odd{1, 2, 3, 30, 4, 5};
  const std::vector<std::uint8_t> fine{1, 2, 3, 4, 5};
  std::vector<std::span<const std::uint8_t>> spans{fine, odd};
  EXPECT_FALSE(AaBatchLookup::build(spans, *nb));
  std::vector<std::span<const std::uint8_t>> many(AaBatchLookup::kMaxQueries + 1, std::span<const std::uint8_t>(fine));
  EXPECT_FALSE(AaBatchLookup::build(many, *nb));
  many.pop_back();
  EXPECT_TRUE(AaBatchLookup::build(many, *nb));
}

// The subject's words eight positions a step against the rolling word, at every word size the
// table takes: every length around the steps' bounds, protein letters and bytes past the alphabet
// (the rolling word shifts their high bits into the letters before), and a buffer left longer by
// an earlier subject.
TEST(AaBatchLookup, SubjectWordsInStepsAreTheRollingWords) {
  const ScoreMatrix m = blosum62();
  std::mt19937 rng(5);
  for (const std::uint64_t word_size : {3u, 2u, 1u}) {
    auto nb = AaNeighbourhoods::build(m, word_size, 11);
    ASSERT_TRUE(nb);
    const std::vector<std::uint8_t> query = batch_test_protein(rng, 40);
    const std::vector<std::span<const std::uint8_t>> spans{query};
    auto table = AaBatchLookup::build(spans, *nb);
    ASSERT_TRUE(table);
    struct Case {
      std::size_t length;
      std::uint32_t letters;  // codes drawn from 0 .. letters - 1
    };
    std::vector<Case> cases;
    for (std::size_t n = 0; n <= 40; ++n) cases.push_back({n, 28});
    for (const std::size_t n : {9u, 10u, 11u, 17u, 18u, 19u, 300u, 1001u}) cases.push_back({n, 256});
    std::vector<std::uint32_t> stepped(2000, 7), rolled;
    for (const Case& c : cases) {
      std::vector<std::uint8_t> subject(c.length);
      for (auto& x : subject) x = static_cast<std::uint8_t>(rng() % c.letters);
      const std::int64_t want = table->subject_words_plain(subject, rolled);
      ASSERT_EQ(table->subject_words(subject, stepped), want) << word_size << " " << c.length;
      EXPECT_EQ(want, c.length < word_size ? -1 : static_cast<std::int64_t>(c.length - word_size));
      if (want < 0) continue;
      ASSERT_EQ(stepped.size(), static_cast<std::size_t>(want + 1));
      EXPECT_EQ(stepped, rolled) << word_size << " " << c.length << " " << c.letters;
    }
  }
}

}  // namespace
}  // namespace orvan::search
