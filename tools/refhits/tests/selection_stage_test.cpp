/*
 * Runs the selection stage over small query files and compares its output with exact counts, exact
 * texts or a second run. Queries go into a temporary file, select_templates is called directly or
 * through run_stage, and the selection bytes are read back and counted or compared. The shared
 * index serves these tests, apart from one prefixed index built for its own case. The last three
 * tests need no index: they check unmapped flags, timing text and the query reader.
 */
#include "orvan/refhits/selection_stage.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "query_fixtures.hpp"
#include "selection_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::contents;
using testing::File;
using testing::file_with;
using testing::random_dna;
using testing::run_stage;
using testing::SelectionStageTest;
using testing::StageRun;

// 16390 reads make one full batch of 16384 and a second of 6, so the peak stays at 16384 while the
// task count reaches the total. Starts run from 0 to 999 in a 1200-base template, so each 20-base
// read is whole.
TEST_F(SelectionStageTest, BatchesAndProfileCounters) {
  std::string queries;
  for (int i = 0; i < 16390; ++i) testing::append_query(queries, templates[2].substr(i % 1000, 20), "r", false);
  SelectionOptions o;
  o.one_to_one = true;
  o.threads = 3;
  File in = file_with(queries), out(std::tmpfile());
  std::vector<std::uint8_t> sam;
  std::vector<std::uint32_t> lengths;
  ::testing::internal::CaptureStderr();
  select_templates(o, *map, lengths, in.get(), out.get(), sam, true);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Searched for, not compared whole, because the output also carries a byte count whose value is
  // not fixed here.
  EXPECT_NE(err.find("# REFHITS_PROFILE\tselection_tasks\t16390\n"), std::string::npos) << err;
  EXPECT_NE(err.find("# REFHITS_PROFILE\tpeak_buffered_selection_tasks\t16384\n"), std::string::npos) << err;
  EXPECT_EQ(testing::read_hits(contents(out.get())).size(), 16390u);

  // An empty query file: nothing written, zero counters.
  in = file_with("");
  out.reset(std::tmpfile());
  ::testing::internal::CaptureStderr();
  select_templates(o, *map, lengths, in.get(), out.get(), sam, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "# REFHITS_PROFILE\tselection_tasks\t0\n# REFHITS_PROFILE\tpeak_buffered_selection_tasks\t0\n"
            "# REFHITS_PROFILE\tpeak_buffered_selection_bytes\t0\n");
  EXPECT_TRUE(contents(out.get()).empty());
}

// The tasks of a batch are kept for the next one: a later batch of single reads, shorter than the
// pairs of the batch before, selects as the one-thread way does, in input order.
TEST_F(SelectionStageTest, LaterBatchesReuseTheTasksOfEarlierOnes) {
  std::string queries;
  for (int i = 0; i < 16384; ++i) {
    testing::append_query(queries, templates[2].substr(i % 900, 100), "pair" + std::to_string(i) + "/1", true);
    testing::append_query(queries, templates[2].substr((i + 300) % 900, 100), "pair" + std::to_string(i) + "/2", false);
  }
  // Every fifth late query is a pair whose second mate is random and should find nothing, so 600
  // queries give 600 records: 480 from single reads and 120 from first mates.
  for (int i = 0; i < 600; ++i) {
    if (i % 5 == 0) {
      testing::append_query(queries, templates[1].substr(i % 400, 60), "late" + std::to_string(i) + "/1", true);
      testing::append_query(queries, random_dna(60, i), "late" + std::to_string(i) + "/2", false);
    } else {
      testing::append_query(queries, templates[1].substr(i % 400, 30), "s" + std::to_string(i), false);
    }
  }
  auto select = [&](std::uint32_t threads) {
    SelectionOptions o;
    o.one_to_one = true;
    o.threads = threads;
    File in = file_with(queries), out(std::tmpfile());
    std::vector<std::uint8_t> sam;
    std::vector<std::uint32_t> lengths;
    select_templates(o, *map, lengths, in.get(), out.get(), sam, false);
    return contents(out.get());
  };
  const std::string one = select(1);
  EXPECT_EQ(testing::read_hits(one).size(), 16384u * 2 + 600u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print two long binary strings.
  EXPECT_TRUE(select(3) == one);
}

// Covers a pair with both mates lost, a lost single read and a pair with one mate lost. Mapped
// reads get no line, and with three threads the lines must still follow the input.
TEST_F(SelectionStageTest, UnmappedReadsGetSamLinesInInputOrder) {
  std::string queries;
  testing::append_query(queries, random_dna(100, 50), "lost/1", true);
  testing::append_query(queries, random_dna(100, 51), "lost/2", false);
  testing::append_query(queries, templates[3].substr(0, 100), "found", false);
  testing::append_query(queries, random_dna(100, 52), "alone", false);
  testing::append_query(queries, templates[3].substr(100, 100), "half/1", true);
  testing::append_query(queries, random_dna(100, 53), "half/2", false);
  for (std::uint32_t threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    SelectionOptions o;
    o.one_to_one = true;
    o.threads = threads;
    o.sam_mode = 1;
    o.unmapped_line = [](std::vector<std::uint8_t>& out, const std::uint8_t* codes, std::uint32_t count, const Qseqs& h,
                         std::uint32_t flag) {
      // The line holds name, flag, base count and whether the first code is below 4; the last
      // tells base codes from letters, since 'A' would be 65.
      std::string line(reinterpret_cast<const char*>(h.bytes.data()), h.length);
      line += ' ' + std::to_string(flag) + ' ' + std::to_string(count) + ' ' + std::to_string(codes[0] < 4) + '\n';
      out.insert(out.end(), line.begin(), line.end());
    };
    StageRun r = run_stage(*map, queries, o);
    EXPECT_EQ(std::string(r.sam.begin(), r.sam.end()),
              "lost/1 125 100 1\nlost/2 189 100 1\nalone 20 100 1\nhalf/2 149 100 1\n");
  }
}

// "-1t1 -ck" on an index with a prefix selects as "-ck" alone: the chained selection, not the
// one-to-one counting; on an ordinary index "-1t1" keeps its counting.
TEST_F(SelectionStageTest, CountingOnAPrefixedIndexIsChained) {
  const HashMapRefhits prefixed = testing::index_of("stage-prefixed", templates, {"-Sparse", "AT"});
  // Without a prefix the equality below would be tested on an ordinary index, where the last check
  // expects the two selections to differ.
  ASSERT_NE(prefixed.prefix_len, 0u);
  const std::string queries = testing::simulated_queries(templates, 60, 3);
  auto select = [&](const HashMapRefhits& index, bool one_to_one) {
    SelectionOptions o;
    o.step.count_kmers = true;
    o.one_to_one = one_to_one;
    return run_stage(index, queries, o).selection;
  };
  const std::string chained = select(prefixed, false);
  EXPECT_FALSE(testing::read_hits(chained).empty());
  EXPECT_TRUE(select(prefixed, true) == chained);
  EXPECT_FALSE(select(*map, true) == select(*map, false));
}

// The values are sums of SAM flag bits. An unmapped first mate with an unmapped partner is 1 + 4 +
// 8 + 64 = 77; strand_aware adds 16 and 32, giving 125. With the partner mapped it adds just 16,
// so 69 becomes 85. Outside a pair, second and other have no effect and the result is 4 or 20.
TEST(SelectionStage, UnmappedFlags) {
  struct Case {
    bool second, pair, other, strand_aware;
    std::uint32_t flag;
  };
  const Case cases[] = {
      {false, true, true, false, 77}, {false, true, true, true, 125}, {false, true, false, false, 69},
      {false, true, false, true, 85}, {false, false, true, false, 4}, {false, false, false, true, 20},
      {true, true, true, false, 141}, {true, true, true, true, 189},  {true, true, false, false, 133},
      {true, true, false, true, 149}, {true, false, false, false, 4}, {true, false, true, true, 20},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unmapped_flag(c.second, c.pair, c.other, c.strand_aware), c.flag)
        << c.second << c.pair << c.other << c.strand_aware;
}

TEST(SelectionStage, TimingText) {
  EXPECT_EQ(report_anker_time(true, 1.5), "#\n# Total time used ankering query: 1.50 s.\n#\n");
  EXPECT_EQ(report_anker_time(false, 1.5), "# Query ankered\n#\n");
}

TEST(SelectionStage, CutQueryFileIsAnError) {
  std::string rec;
  testing::append_query(rec, "ACGTACGTACGTACGTACGT", "r", false);
  // One cut falls near the start of the record, the other drops just its last byte. Both must
  // throw, so that a truncated file is not taken for the end of the queries, which the last check
  // sees as a false return.
  for (std::size_t cut : {std::size_t{5}, rec.size() - 1}) {
    File f = file_with(rec.substr(0, cut));
    QueryFileReader reader(f.get());
    CompDna d = CompDna::with_capacity(64);
    Qseqs h;
    EXPECT_THROW(reader.read_query(d, h), base::Error) << cut;
  }
  File f = file_with(rec);
  QueryFileReader reader(f.get());
  CompDna d = CompDna::with_capacity(64);
  Qseqs h;
  EXPECT_EQ(reader.read_query(d, h), 1);
  EXPECT_EQ(testing::text_of(d), "ACGTACGTACGTACGTACGT");
  EXPECT_FALSE(reader.read_query(d, h));
}

}  // namespace
}  // namespace orvan::refhits
