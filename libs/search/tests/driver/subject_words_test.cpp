// The subjects' word index gives each table the word hits the batch scan of the subjects gives
// it, subject by subject and in the scan's order, for every kind of large-word table (compact,
// full, mirrored) and however the subjects are cut into ranges; and the batch search with the
// index reports what the batch search without it reports.
#include "orvan/search/driver/subject_words.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver_test_util.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/core/extend.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/scan.hpp"
#include "orvan/search/driver/engine.hpp"

namespace orvan::search {
namespace {

using namespace testing;

// Queries and subjects that share many words: each subject carries pieces of a query (some on
// the other strand), the queries repeat some of their own words, one holds ambiguous letters,
// and a few subjects are too short for the scan to read a word (fewer than four packed bytes).
struct WordsFixture {
  std::vector<std::vector<std::uint8_t>> queries;  // plus strands; minus strands follow in `strands`
  SubjectList subjects;
  SubjectMap map;
  std::int64_t db_length = 0;
};

std::string reverse_complement_letters(const std::string& s) {
  std::string out(s.rbegin(), s.rend());
  for (char& c : out) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return out;
}

const WordsFixture& words_fixture() {
  static const WordsFixture f = [] {
    WordsFixture out;
    std::mt19937 rng(4242);
    std::vector<std::string> letters;
    // A short query (compact table), one long enough to be mirrored, and one past the large
    // query length (a full head array); a repeated stretch makes chains of several offsets.
    for (const std::size_t n : {std::size_t{900}, std::size_t{6000}, kMbLargeQuery + 5000}) {
      std::string q = random_bases(rng, n);
      const std::string repeat = q.substr(100, 40);
      for (std::size_t at = 300; at + 40 < q.size() && at < 2000; at += 170) q.replace(at, 40, repeat);
      letters.push_back(q);
    }
    letters[1][2500] = 'N';
    letters[1][2517] = 'R';
    for (const std::string& q : letters) out.queries.push_back(na_codes(q));
    for (std::uint32_t oid = 0; oid < 120; ++oid) {
      // Subjects of 0 to 14 letters first, then 50 to 2,000.
      std::string s = random_bases(rng, oid < 15 ? oid : 50 + rng() % 1950);
      if (oid >= 15 && oid % 2 == 0) {
        const std::string& q = letters[oid % letters.size()];
        const std::size_t len = std::min<std::size_t>(s.size() - 10, 40 + rng() % 400);
        std::string piece = q.substr(rng() % (std::min<std::size_t>(q.size(), 3000) - len), len);
        if (oid % 4 == 0) piece = reverse_complement_letters(piece);
        s.replace(5, piece.size(), piece);
      }
      out.subjects.emplace_back(oid, packed(s));
      out.map.emplace(oid, out.subjects.back().second);
      out.db_length += static_cast<std::int64_t>(s.size());
    }
    return out;
  }();
  return f;
}

// Each query's two strands' tables, the minus strand of the long queries as a mirror.
struct Tables {
  std::vector<std::vector<std::uint8_t>> strands;
  std::vector<MbLookup> tables;
};

Tables word_tables(const WordsFixture& f) {
  Tables t;
  for (const auto& q : f.queries) t.strands.push_back(q);
  for (const auto& q : f.queries) t.strands.push_back(revcomp_codes(q));
  t.tables.reserve(t.strands.size());
  const std::size_t n = f.queries.size();
  for (std::size_t i = 0; i < n; ++i) t.tables.push_back(MbLookup::build(t.strands[i], 11, 11));
  for (std::size_t i = 0; i < n; ++i) {
    if (t.strands[i].size() >= 4096) {
      t.tables.push_back(MbLookup::build_mirror(t.tables[i], t.strands[i]));
    } else {
      t.tables.push_back(MbLookup::build(t.strands[n + i], 11, 11));
    }
  }
  return t;
}

// Per table, per subject, the hits the batch scan gives.
std::vector<std::vector<std::vector<OffsetPair>>> scanned_hits(const Tables& t, const SubjectList& subjects) {
  std::vector<const MbLookup*> tables;
  for (const MbLookup& m : t.tables) tables.push_back(&m);
  std::vector<std::uint32_t> merged;
  mb_fusionner_pv(tables, merged);
  std::vector<std::vector<std::vector<OffsetPair>>> out(tables.size(),
                                                        std::vector<std::vector<OffsetPair>>(subjects.size()));
  for (std::size_t i = 0; i < subjects.size(); ++i) {
    std::vector<std::vector<OffsetPair>> lists(tables.size());
    ScanRange range = initial_na_range(subjects[i].second->size());
    EXPECT_TRUE(scan_mb_subject_batch(tables, merged, *subjects[i].second, lists, range));
    for (std::size_t j = 0; j < tables.size(); ++j) out[j][i] = std::move(lists[j]);
  }
  return out;
}

TEST(SubjectWords, HitsAreTheScansInItsOrderWhateverTheRanges) {
  const WordsFixture& f = words_fixture();
  const Tables t = word_tables(f);
  ASSERT_NE(t.tables[4].mirror_of, nullptr);
  ASSERT_TRUE(t.tables[2].large_query);
  ASSERT_TRUE(t.tables[0].compact);
  const std::optional<SubjectWords> words = SubjectWords::build(f.subjects, 11);
  ASSERT_TRUE(words.has_value());
  ASSERT_EQ(words->subjects(), f.subjects.size());
  for (std::size_t i = 0; i < f.subjects.size(); ++i) {
    const std::span<const std::uint8_t> kept = words->letters(i);
    EXPECT_EQ(std::vector<std::uint8_t>(kept.begin(), kept.end()), unpack_ncbi2na_to_lsearchna(*f.subjects[i].second))
        << "subject " << i;
  }
  const auto scanned = scanned_hits(t, f.subjects);
  for (std::size_t j = 0; j < t.tables.size(); ++j) {
    TableWords table;
    table_words(t.tables[j], table);
    std::uint64_t expected_total = 0;
    for (const auto& hits : scanned[j]) expected_total += hits.size();
    EXPECT_GT(expected_total, 200u) << "table " << j << " has too few hits to compare";
    EXPECT_EQ(count_placed_hits(table, *words), expected_total) << "table " << j;
    for (const std::size_t ranges : {std::size_t{1}, std::size_t{3}, std::size_t{17}, std::size_t{1000}}) {
      const std::vector<std::size_t> bounds = words->split(ranges);
      ASSERT_EQ(bounds.front(), 0u);
      ASSERT_EQ(bounds.back(), f.subjects.size());
      ASSERT_LE(bounds.size(), ranges + 1);
      std::vector<PlaceCursor> cursors;
      std::vector<PlacedHit> hits, scratch;
      for (std::size_t r = 0; r + 1 < bounds.size(); ++r) {
        ASSERT_LT(bounds[r], bounds[r + 1]);
        placed_hits(table, *words, bounds[r], bounds[r + 1], cursors, hits, scratch);
        std::size_t h = 0;
        for (std::size_t i = bounds[r]; i < bounds[r + 1]; ++i) {
          std::vector<OffsetPair> got;
          for (; h < hits.size() && hits[h].place < words->first_place(i + 1); ++h)
            got.emplace_back(hits[h].query_offset, static_cast<std::int32_t>(hits[h].place - words->first_place(i)));
          ASSERT_EQ(got, scanned[j][i]) << "table " << j << ", subject " << i << ", " << ranges << " ranges";
        }
        EXPECT_EQ(h, hits.size());
      }
    }
  }
}

TEST(SubjectWords, ServesOnlyTablesReadAtEveryPositionOfItsWidth) {
  const WordsFixture& f = words_fixture();
  EXPECT_FALSE(SubjectWords::build(f.subjects, 9).has_value());
  EXPECT_FALSE(SubjectWords::build(f.subjects, 14).has_value());
  const std::optional<SubjectWords> words = SubjectWords::build(f.subjects, 11);
  ASSERT_TRUE(words.has_value());
  const MbLookup same = MbLookup::build(f.queries[0], 11, 11);
  const MbLookup stepping = MbLookup::build(f.queries[0], 11, 16);  // a scan step of 6
  const MbLookup narrower = MbLookup::build(f.queries[0], 10, 10);
  const MbLookup* one[] = {&same};
  const MbLookup* mixed[] = {&same, &stepping};
  const MbLookup* other[] = {&narrower};
  EXPECT_TRUE(words->serves(one));
  EXPECT_FALSE(words->serves(mixed));
  EXPECT_FALSE(words->serves(other));
}

// Every field of the results a report shows.
std::string words_signature(const LsearchHSPResults& r) {
  std::string out;
  for (const auto& hl : r.hitlists) {
    if (!hl) continue;
    for (const LsearchHSPList& l : hl->hsplists) {
      out += fmt::format("subject {}\n", l.oid);
      for (const LsearchHSP& h : l.hsps)
        out += fmt::format(" q {}-{} s {}-{} score {} ident {} e {:.17g}\n", h.query.offset, h.query.end,
                           h.subject.offset, h.subject.end, h.score, h.identities, h.evalue);
    }
  }
  return out;
}

TEST(SubjectWords, BatchSearchWithTheIndexReportsWhatTheScanReports) {
  const WordsFixture& f = words_fixture();
  const std::optional<SubjectWords> words = SubjectWords::build(f.subjects, 11);
  ASSERT_TRUE(words.has_value());
  LsearchOptions o = lsearchn_options(5, 2);
  o.word_size = 11;
  o.reward = 2;
  o.penalty = -3;
  o.evalue = 1e-5;
  o.query_setup.dust.reset();
  o.query_setup.dust_seed_mask = false;
  // The short and the mirrored query's strands (the large one's table is read like the others,
  // as the test above shows, and its search would only make this one slow).
  std::vector<std::vector<std::uint8_t>> strands;
  for (std::size_t i = 0; i < 2; ++i) strands.push_back(f.queries[i]);
  for (std::size_t i = 0; i < 2; ++i) strands.push_back(revcomp_codes(f.queries[i]));
  std::vector<std::pair<ByteSpan, LsearchQueryInfo>> batch;
  for (const auto& s : strands) batch.emplace_back(s, na_query_info(static_cast<std::int32_t>(s.size())));
  auto search = [&](const SubjectWords* index, int threads) {
    std::string out;
    base::ThreadPool pool(threads);
    pool.run([&] {
      auto r = run_full_search_batch(o, batch, f.map, &f.subjects, f.db_length, 120, {}, index);
      ASSERT_TRUE(r.has_value());
      ASSERT_TRUE(r->has_value());
      for (const auto& one : **r) out += words_signature(one) + "--\n";
    });
    return out;
  };
  const std::string scanned = search(nullptr, 1);
  EXPECT_GT(std::count(scanned.begin(), scanned.end(), '\n'), 60) << "too few hits to compare";
  for (int threads : {1, 4}) EXPECT_EQ(search(&*words, threads), scanned) << threads << " threads";
}

}  // namespace
}  // namespace orvan::search
