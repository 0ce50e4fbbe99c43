/*
 * Checks how work on queries is spread over a thread pool and how subjects are chosen for it. The
 * runners take a callback that returns results or an error, call it from pool threads, and put the
 * results back in input order however the threads interleave. The second half covers the list of
 * query and frame pairs, and the cache of subject sequences that a restriction table narrows to
 * the subjects wanted for a query and frame.
 */
#include "orvan/search/core/worker_pool.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace orvan::search {
namespace {

using Err = std::string;

// Carries the query index in length_adjustment, a field borrowed as a label, so a test can tell
// which query a result came from and that it landed in the right place.
LsearchHSPResults tagged(std::size_t q) {
  LsearchHSPResults r = LsearchHSPResults::create(1);
  r.stats = SearchStatistics{};
  r.stats->length_adjustment = static_cast<std::int32_t>(q);
  return r;
}

TEST(WorkerPool, ChunksInQueryOrder) {
  base::ThreadPool pool(4);
  std::vector<std::pair<std::size_t, std::size_t>> chunks;
  std::mutex mu;
  // The callback gets a half-open range [b, e) and returns one result for each query in it. It may
  // run on several threads at once, so the shared list is changed under the lock.
  auto r = run_query_chunks<Err>(pool, 100, 32, [&](std::size_t b, std::size_t e) -> Expected<std::vector<LsearchHSPResults>, Err> {
    {
      std::lock_guard lock(mu);
      chunks.emplace_back(b, e);
    }
    std::vector<LsearchHSPResults> v;
    for (std::size_t q = b; q < e; ++q) v.push_back(tagged(q));
    return v;
  });
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 100u);
  for (std::size_t q = 0; q < 100; ++q) EXPECT_EQ((*r)[q].stats->length_adjustment, static_cast<std::int32_t>(q));
  // Chunks are recorded in the order the threads reach them, which varies from run to run, so they
  // are sorted before comparing. The last one is short: 100 queries in chunks of 32 leave {96,
  // 100}.
  std::sort(chunks.begin(), chunks.end());
  EXPECT_EQ(chunks, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 32}, {32, 64}, {64, 96}, {96, 100}}));

  std::size_t calls = 0;
  // A chunk size of 0 is taken as 1, so three queries make three calls of one query each.
  auto one = run_query_chunks<Err>(pool, 3, 0, [&](std::size_t b, std::size_t e) -> Expected<std::vector<LsearchHSPResults>, Err> {
    std::lock_guard lock(mu);
    ++calls;
    EXPECT_EQ(e - b, 1u);
    return std::vector<LsearchHSPResults>{tagged(b)};
  });
  EXPECT_EQ(calls, 3u);
  EXPECT_EQ(one->size(), 3u);
}

TEST(WorkerPool, SmallRunsStayOnOneWorker) {
  base::ThreadPool pool(4);
  for (std::size_t n : {31u, 200u}) {
    std::set<std::thread::id> threads;
    std::mutex mu;
    auto r = run_per_query<Err>(pool, n, [&](std::size_t q) -> Expected<LsearchHSPResults, Err> {
      {
        std::lock_guard lock(mu);
        threads.insert(std::this_thread::get_id());
      }
      // Holds each query long enough for other workers to wake and take a share; without the pause
      // one thread might finish all 31 by itself and the check below would prove little.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      return tagged(q);
    });
    ASSERT_TRUE(r.has_value());
    for (std::size_t q = 0; q < n; ++q) EXPECT_EQ((*r)[q].stats->length_adjustment, static_cast<std::int32_t>(q));
    // The thread count is checked for the small run alone. How many workers share 200 queries
    // depends on scheduling, so there just the order of the results is tested.
    if (n == 31) {
      EXPECT_EQ(threads.size(), 1u);
    }
  }
  // No queries is a success with an empty list, not an error.
  auto empty = run_per_query<Err>(pool, 0, [](std::size_t q) -> Expected<LsearchHSPResults, Err> { return tagged(q); });
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(WorkerPool, FirstErrorStopsTheRun) {
  base::ThreadPool pool(4);
  // One failing query makes the whole run an error; the results of the other 99 are not handed
  // back.
  auto r = run_per_query<Err>(pool, 100, [](std::size_t q) -> Expected<LsearchHSPResults, Err> {
    if (q == 7) return unexpected(Err("query 7 failed"));
    return tagged(q);
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "query 7 failed");
  // With chunks of one query, 10 and 40 may fail in either order or at the same time, so either
  // message is accepted, but it must be one of them unchanged.
  auto two = run_query_chunks<Err>(pool, 64, 1, [](std::size_t b, std::size_t) -> Expected<std::vector<LsearchHSPResults>, Err> {
    if (b == 10 || b == 40) return unexpected(Err("failed " + std::to_string(b)));
    return std::vector<LsearchHSPResults>{tagged(b)};
  });
  ASSERT_FALSE(two.has_value());
  EXPECT_TRUE(two.error() == "failed 10" || two.error() == "failed 40");
}

TEST(WorkerPool, FramePairs) {
  // Pairs are grouped by query, then by frame in the order 1, 2, 3, -1, -2, -3, keeping the strand
  // asked for. With "both", a pair's index is 6 * query + place of the frame, so index 9 is query
  // 1, frame -1.
  auto minus = build_lsearchx_pairs(10, "minus");
  ASSERT_EQ(minus.size(), 30u);
  EXPECT_EQ(minus[0], (std::pair<std::size_t, std::int8_t>{0, -1}));
  EXPECT_EQ(minus[2], (std::pair<std::size_t, std::int8_t>{0, -3}));
  EXPECT_EQ(minus[3], (std::pair<std::size_t, std::int8_t>{1, -1}));
  EXPECT_EQ(build_lsearchx_pairs(2, "plus").size(), 6u);
  auto both = build_lsearchx_pairs(2, "both");
  ASSERT_EQ(both.size(), 12u);
  EXPECT_EQ(both[6], (std::pair<std::size_t, std::int8_t>{1, 1}));
  EXPECT_EQ(both[9], (std::pair<std::size_t, std::int8_t>{1, -1}));

  base::ThreadPool pool(2);
  auto r = run_query_frames<Err>(pool, both, [](std::pair<std::size_t, std::int8_t> p)
                                                 -> Expected<std::optional<LsearchHSPResults>, Err> {
    // An empty optional means the frame has no result and is not an error: its slot stays, so the
    // results still line up with the pairs. Index 3 is query 0, frame -1, hence empty.
    if (p.second < 0) return std::optional<LsearchHSPResults>{};
    return std::optional<LsearchHSPResults>{tagged(p.first)};
  });
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 12u);
  EXPECT_TRUE((*r)[0].has_value());
  EXPECT_FALSE((*r)[3].has_value());
}

TEST(WorkerPool, RestrictedSubjects) {
  SubjectCache cache;
  cache[3] = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  cache[5] = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{4});
  RestrictionTable table;
  table[{"q1", 1}] = {3, 9};
  table[{"q1", 2}] = {9, 11};
  EXPECT_FALSE(restrict_subjects(cache, table, "q1", -2));  // no entry
  EXPECT_FALSE(restrict_subjects(cache, table, "q1", 2));   // nothing cached
  // The table asks for 3 and 9 and the cache holds 3 and 5, so just 3 remains; a wanted subject
  // that is not cached is left out silently.
  auto one = restrict_subjects(cache, table, "q1", 1);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(one->at(3).get(), cache[3].get());  // shared, not copied
  // Two owners, the cache and the restricted map, so a subject lives as long as either one needs
  // it.
  EXPECT_EQ(cache[3].use_count(), 2);
}

TEST(WorkerPool, SubjectCacheFromDatabase) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("core_cache_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the stream, which flushes the FASTA text to disk before the writer
    // reads it.
    std::ofstream fa(dir / "p.fa");
    fa << ">a\nMKV\n>b\nWWWW\n>c\nAC\n";
  }
  ASSERT_TRUE(db::write_from_fasta(dir / "p.fa", dir / "p", "t", false).ok());
  auto database = db::MultiVolDb::open((dir / "p").string(), true);
  ASSERT_TRUE(database.ok());
  // A null table means no restriction: all three sequences are loaded, keyed by their position
  // from 0, so key 1 is WWWW. The sizes count residues alone, with no end bytes.
  const SubjectCache all = build_subject_cache(*database, nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all.at(1)->size(), 4u);
  RestrictionTable table;
  // 7 is past the last of the three sequences and is passed over without an error.
  table[{"q", 1}] = {2, 7};
  const SubjectCache some = build_subject_cache(*database, &table);
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some.at(2)->size(), 2u);
  RestrictionTable empty_sets;
  // A table whose sets are empty loads nothing, the opposite of a null table, so a caller must not
  // pass one for the other.
  empty_sets[{"q", 1}] = {};
  EXPECT_TRUE(build_subject_cache(*database, &empty_sets).empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::search
