#include "orvan/readscrub/processor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>

#include "processor_checks.hpp"
#include "src/pipeline.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::base_options;
using test::expect_same_filter;
using test::expect_same_stats;
using test::TempDir;

// The threaded road: a reader thread fills numbered packs, each of the given workers keeps a
// state of its own made on its thread, and the calling thread writes every pack once, whole, in
// input order. A write that fails stops the writing, not the reading: every pack is
// still read and processed before the failure is handed on.
TEST(Pipeline, ReaderWorkersAndCallingThreadAsWriter) {
  struct Pack {
    std::vector<int> v;
  };
  struct Out {
    std::string text;
    void clear() { text.clear(); }
  };
  struct State {
    std::thread::id id = std::this_thread::get_id();
    int reads = 0;
  };
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id reader;
    int next = 0, written = 0;
    std::mutex m;
    std::vector<std::uint64_t> numbers;
    std::vector<std::string> texts;
    auto read = [&](Pack& p) {
      reader = std::this_thread::get_id();
      p.v.clear();
      for (int i = 0; i < 5 && next < 52; ++i) p.v.push_back(next++);
      return !p.v.empty();
    };
    auto make = [] { return std::make_unique<State>(); };
    auto work = [&](State& st, Pack& p, std::uint64_t n, Out& out) {
      for (int x : p.v) out.text += std::to_string(x) + ",";
      st.reads += static_cast<int>(p.v.size());
      std::lock_guard<std::mutex> lock(m);
      numbers.push_back(n);
    };
    auto write = [&](Out& out) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      if (failing && ++written == 3) throw std::runtime_error("disk full");
      texts.push_back(out.text);
    };
    std::vector<std::unique_ptr<State>> states;
    if (failing) {
      using Run = std::vector<std::unique_ptr<State>>;
      EXPECT_THROW(Run(detail::run_pipeline<Pack, Out, State>(3, read, make, work, write)), std::runtime_error);
    } else {
      states = detail::run_pipeline<Pack, Out, State>(3, read, make, work, write);
    }
    EXPECT_EQ(next, 52);
    std::sort(numbers.begin(), numbers.end());
    std::vector<std::uint64_t> all(11);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(numbers, all);  // 10 packs of 5 and one of 2, each processed once
    EXPECT_NE(reader, caller);
    if (failing) {
      EXPECT_EQ(texts.size(), 2u);
      continue;
    }
    ASSERT_EQ(states.size(), 3u);
    std::set<std::thread::id> ids;
    int reads = 0;
    for (const auto& st : states) {
      ids.insert(st->id);
      reads += st->reads;
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(caller) + ids.count(reader), 0u);
    EXPECT_EQ(reads, 52);
    std::vector<std::string> want;
    for (int k = 0; k < 52; k += 5) {
      std::string t;
      for (int x = k; x < std::min(k + 5, 52); ++x) t += std::to_string(x) + ",";
      want.push_back(t);
    }
    EXPECT_EQ(texts, want);
  }
}

TEST(PairedEnd, SameOutputWhateverTheThreads) {
  std::string in1 = test::demo_reads(1), in2 = test::demo_reads(2);
  if (in1.empty() || in2.empty()) GTEST_SKIP() << "demo reads absent";
  TempDir dir;
  std::vector<ProcessResult> results;
  std::vector<std::vector<std::string>> files;
  for (int threads : {1, 3}) {
    Options o = base_options();
    o.in1 = in1;
    o.in2 = in2;
    o.thread = threads;
    std::string t = std::to_string(threads);
    o.out1 = dir.file("r1_" + t + ".fq.gz");
    o.out2 = dir.file("r2_" + t + ".fq.gz");
    o.unpaired1 = o.unpaired2 = dir.file("unpaired_" + t + ".fq");
    o.failed_out = dir.file("failed_" + t + ".fq");
    o.overlapped_out = dir.file("overlap_" + t + ".fq");
    o.correction = true;
    o.quality_cut.cut_front = true;
    results.push_back(PairEndProcessor::process(o));
    // The packs are written in input order: the same bytes whatever the workers.
    files.push_back({test::gunzip_file(o.out1), test::gunzip_file(o.out2), test::read_file(o.unpaired1),
                     test::read_file(o.failed_out), test::read_file(o.overlapped_out)});
  }
  EXPECT_GT(results[0].read1_before.reads(), 10000);
  EXPECT_EQ(files[1], files[0]);
  expect_same_stats(results[1].read1_before, results[0].read1_before);
  expect_same_stats(results[1].read2_after, results[0].read2_after);
  expect_same_filter(results[1].filter, results[0].filter);
  // The threaded run's insert sizes are a sample (every third pack here), the other run's count every pair.
  auto total = [](const std::vector<std::int64_t>& h) { return std::accumulate(h.begin(), h.end(), std::int64_t{0}); };
  EXPECT_GT(total(results[1].insert_sizes), 0);
  EXPECT_LT(total(results[1].insert_sizes), total(results[0].insert_sizes) / 2);
  EXPECT_EQ(results[1].filter.corrected_reads, results[0].filter.corrected_reads);
}

std::string make_fastq(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "@r" + std::to_string(i) + "\n" + test::random_bases(60, static_cast<unsigned>(i)) + "\n+\n" +
         std::string(60, 'I') + "\n";
  }
  return s;
}

TEST(SingleEnd, LimitsEmptyInputAndFailedReads) {
  TempDir dir;
  test::write_file(dir.file("in.fq"), make_fastq(1500) + "@short\nACGT\n+\nIIII\n");
  test::write_file(dir.file("empty.fq"), "");
  for (int threads : {1, 2}) {
    Options o = base_options();
    o.thread = threads;
    o.in1 = dir.file("in.fq");
    o.reads_to_process = 5;
    auto r = SingleEndProcessor::process(o);
    EXPECT_EQ(r.before.reads(), 5);

    o.reads_to_process = 0;
    o.in1 = dir.file("empty.fq");
    o.out1 = dir.file("empty_out.fq.gz");
    auto e = SingleEndProcessor::process(o);
    EXPECT_EQ(e.before.reads(), 0);
    ASSERT_TRUE(e.duplication_rate);
    EXPECT_EQ(*e.duplication_rate, 0.0);
    // No read at all still gives a valid (empty) gzip file, not a zero-byte one.
    EXPECT_GT(test::read_file(o.out1).size(), 0u);
    EXPECT_EQ(test::gunzip_file(o.out1), "");

    // A read without bases counts in the totals as it does in the filter counts.
    test::write_file(dir.file("with_empty.fq"), make_fastq(3) + "@e\n\n+\n\n");
    o.in1 = dir.file("with_empty.fq");
    auto z = SingleEndProcessor::process(o);
    EXPECT_EQ(z.before.reads(), 4);
    EXPECT_EQ(z.filter.filter_read_stats[PASSED] + z.filter.filter_read_stats[TOO_SHORT], 4u);

    o.in1 = dir.file("in.fq");
    o.out1 = dir.file("out.fq");
    o.failed_out = dir.file("failed.fq");
    o.trim.max_len1 = 50;
    auto f = SingleEndProcessor::process(o);
    EXPECT_EQ(f.filter.filter_read_stats[TOO_SHORT], 1u);
    EXPECT_EQ(test::read_file(o.failed_out), "@short\nACGT\n+\nIIII\n");
    std::string out = test::read_file(o.out1);
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1) + 1),
              "@r0\n" + test::random_bases(60, 0).substr(0, 50) + "\n");
  }
}

// The program's failed-reads file, single-end, with front and tail trimming and deduplication: a
// read that the trimming leaves without bases and one left shorter than the least length are
// written there, raw; the later copies of both, dropped as duplicates, are written nowhere.
TEST(SingleEnd, TrimmedAwayAndTooShortReadsAreFailedButDroppedDuplicatesAreNot) {
  TempDir dir;
  const std::string gone = "@gone\nACGT\n+\nIIII\n";
  const std::string brief = "@brief\n" + test::random_bases(18, 7) + "\n+\n" + std::string(18, 'I') + "\n";
  const std::string input = make_fastq(100) + gone + brief + "@gone_again\nACGT\n+\nIIII\n" + make_fastq(50) +
                            "@brief_again\n" + test::random_bases(18, 7) + "\n+\n" + std::string(18, 'I') + "\n";
  test::write_file(dir.file("in.fq"), input);
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const std::string failed = dir.file(std::string("failed_") + threads + ".fq");
    const std::string command = std::string(ORVAN_BINARY_DIR) + "/bin/readscrub -i " + dir.file("in.fq") + " -o " +
                                dir.file("out.fq") + " --failed-out " + failed + " -f 3 -t 2 -D -w " + threads +
                                " -j " + dir.file("r.json") + " -H " + dir.file("r.html") + " 2>" + dir.file("err.txt");
    ASSERT_EQ(std::system(command.c_str()), 0) << test::read_file(dir.file("err.txt"));
    // 4 bases less 3 at the front and 2 at the tail: nothing left; 18 less 5: below 15.
    EXPECT_EQ(test::read_file(failed), gone + brief);
    const std::string out = test::read_file(dir.file("out.fq"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4 * 100);
  }
}

TEST(PairedEnd, FailedPairsAndMerging) {
  TempDir dir;
  const std::string fragment = test::random_bases(80, 99);
  std::string f1, f2;
  for (int i = 0; i < 3; ++i) {
    f1 += "@p" + std::to_string(i) + "/1\n" + fragment.substr(0, 60) + "\n+\n" + std::string(60, 'I') + "\n";
    f2 += "@p" + std::to_string(i) + "/2\n" + reverse_complement(fragment).substr(0, 60) + "\n+\n" +
          std::string(60, 'I') + "\n";
  }
  f1 += "@bad/1\nACGT\n+\nIIII\n";
  f2 += "@bad/2\nTTTT\n+\nIIII\n";
  test::write_file(dir.file("a.fq"), f1);
  test::write_file(dir.file("b.fq"), f2);
  Options o = base_options();
  o.thread = 1;
  o.in1 = dir.file("a.fq");
  o.in2 = dir.file("b.fq");
  o.merge.enabled = true;
  o.merge.merged_out = dir.file("merged.fq");
  o.failed_out = dir.file("failed.fq");
  o.trim.trim_front1 = 0;
  auto r = PairEndProcessor::process(o);
  EXPECT_EQ(r.filter.filter_read_stats[PASSED], 6u);
  std::string merged = test::read_file(o.merge.merged_out);
  EXPECT_NE(merged.find("@p0/1 merged_offset:"), std::string::npos);
  EXPECT_NE(merged.find("\n" + fragment + "\n"), std::string::npos);
  EXPECT_EQ(r.read1_after.reads(), 3);
  // both 4-base reads are too short: the whole pair is written raw to the failed file
  EXPECT_NE(test::read_file(o.failed_out).find("@bad/1\nACGT"), std::string::npos);
  EXPECT_EQ(r.filter.filter_read_stats[TOO_SHORT], 2u);
}

}  // namespace
}  // namespace orvan::readscrub

namespace orvan::readscrub {
namespace {

// The insert size of a pair by the sign of its overlap offset: read 2 starting inside read 1
// (offset 30) spans both reads less the overlap; at offset 0 and below it is the overlap.
TEST(PairedEnd, InsertSizesByOverlapOffset) {
  test::TempDir dir;
  const std::string x = test::random_bases(130, 501), y = test::random_bases(100, 502);
  const std::string z = test::random_bases(70, 503), tail = test::random_bases(30, 504);
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {x.substr(0, 100), reverse_complement(x.substr(30, 100))},        // offset 30, overlap 70: 130
      {y, reverse_complement(y.substr(0, 80))},                         // offset 0, overlap 80: 80
      {z + tail, reverse_complement(z) + test::random_bases(30, 505)},  // offset -30, overlap 70: 70
  };
  std::string f1, f2;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [r1, r2] = pairs[i];
    f1 += "@p" + std::to_string(i) + "/1\n" + r1 + "\n+\n" + std::string(r1.size(), 'I') + "\n";
    f2 += "@p" + std::to_string(i) + "/2\n" + r2 + "\n+\n" + std::string(r2.size(), 'I') + "\n";
  }
  test::write_file(dir.file("a.fq"), f1);
  test::write_file(dir.file("b.fq"), f2);
  Options o;
  o.in1 = dir.file("a.fq");
  o.in2 = dir.file("b.fq");
  o.out1 = dir.file("o1.fq");
  o.out2 = dir.file("o2.fq");
  o.thread = 1;
  auto r = PairEndProcessor::process(o);
  ASSERT_EQ(r.insert_sizes.size(), 513u);
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < r.insert_sizes.size(); ++i)
    for (std::int64_t k = 0; k < r.insert_sizes[i]; ++k) sizes.push_back(i);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{70, 80, 130}));
}

// The threaded run counts the insert sizes of the packs whose number is a multiple of the thread
// count, the single-thread run those of every pair. The overlapped regions are written for every
// pair either way, also when neither adapter trimming nor correction asks for the overlap.
TEST(PairedEnd, ThreadedInsertSizesAreASampleOfPacks) {
  test::TempDir dir;
  const std::size_t inserts[] = {70, 80, 90, 100};  // by pack; the last pack is half full
  std::string f1, f2;
  std::size_t pairs = 0;
  for (std::size_t pack = 0; pack < 4; ++pack) {
    for (std::size_t i = 0; i < (pack == 3 ? 500u : 1000u); ++i, ++pairs) {
      const std::string frag = test::random_bases(inserts[pack], static_cast<unsigned>(7000 + pairs));
      const std::string r1 = frag.substr(0, 70), r2 = reverse_complement(frag).substr(0, 70);
      f1 += "@p" + std::to_string(pairs) + "/1\n" + r1 + "\n+\n" + std::string(70, 'I') + "\n";
      f2 += "@p" + std::to_string(pairs) + "/2\n" + r2 + "\n+\n" + std::string(70, 'I') + "\n";
    }
  }
  test::write_file(dir.file("a.fq"), f1);
  test::write_file(dir.file("b.fq"), f2);
  struct Case {
    int threads;
    std::map<std::size_t, std::int64_t> sizes;
  };
  for (const Case& c : std::vector<Case>{{1, {{70, 1000}, {80, 1000}, {90, 1000}, {100, 500}}},
                                         {2, {{70, 1000}, {90, 1000}}},
                                         {3, {{70, 1000}, {100, 500}}}}) {
    Options o;
    o.in1 = dir.file("a.fq");
    o.in2 = dir.file("b.fq");
    o.out1 = dir.file("o1.fq");
    o.out2 = dir.file("o2.fq");
    o.overlapped_out = dir.file("ov.fq");
    o.adapter.enabled = false;
    o.thread = c.threads;
    auto r = PairEndProcessor::process(o);
    std::map<std::size_t, std::int64_t> sizes;
    for (std::size_t i = 0; i < r.insert_sizes.size(); ++i)
      if (r.insert_sizes[i] > 0) sizes[i] = r.insert_sizes[i];
    EXPECT_EQ(sizes, c.sizes) << c.threads;
    const std::string ov = test::read_file(o.overlapped_out);
    EXPECT_EQ(static_cast<std::size_t>(std::count(ov.begin(), ov.end(), '\n')), 4 * pairs) << c.threads;
  }
}

// The run on the calling thread splits its outputs; the threaded run reads no split setting and
// writes the same pairs into the one file of each output.
TEST(PairedEnd, SplitOnTheCallingThreadOnlyWithInterleavedInput) {
  test::TempDir dir;
  std::string inter;
  for (int i = 0; i < 10; ++i) {
    std::string frag = test::random_bases(90, static_cast<unsigned>(300 + i));
    inter += "@p" + std::to_string(i) + "/1\n" + frag.substr(0, 70) + "\n+\n" + std::string(70, 'I') + "\n";
    inter += "@p" + std::to_string(i) + "/2\n" + reverse_complement(frag).substr(0, 70) + "\n+\n" +
             std::string(70, 'I') + "\n";
  }
  test::write_file(dir.file("inter.fq"), inter);
  std::vector<std::vector<std::string>> pairs;
  for (int threads : {1, 3}) {
    std::string sub = "t" + std::to_string(threads);
    std::filesystem::create_directory(dir.path() / sub);
    Options o;
    o.length_filter.enabled = true;
    o.in1 = dir.file("inter.fq");
    o.interleaved_in = true;
    o.thread = threads;
    o.out1 = dir.file(sub + "/r1.fq");
    o.out2 = dir.file(sub + "/r2.fq");
    o.split.enabled = true;
    o.split.count_reads_first = true;
    o.split.number_of_files = 3;
    auto r = PairEndProcessor::process(o);
    EXPECT_EQ(r.read1_before.reads(), 10);
    std::string r1, r2;
    if (threads == 1) {
      for (const char* n : {"0001", "0002", "0003", "0004"}) {
        const std::string a = test::read_file(dir.file(sub + "/" + n + ".r1.fq"));
        EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), std::string(n) == "0004" ? 4 : 12) << n;  // 3 pairs a file
        r1 += a;
        r2 += test::read_file(dir.file(sub + "/" + n + ".r2.fq"));
      }
      EXPECT_FALSE(std::filesystem::exists(dir.file(sub + "/0005.r1.fq")));
      EXPECT_FALSE(std::filesystem::exists(o.out1));
    } else {
      r1 = test::read_file(o.out1);
      r2 = test::read_file(o.out2);
      EXPECT_FALSE(std::filesystem::exists(dir.file(sub + "/0001.r1.fq")));
    }
    pairs.push_back(test::sorted_records(r1, r2));
  }
  EXPECT_EQ(pairs[0].size(), 10u);
  EXPECT_EQ(pairs[1], pairs[0]);
}

}  // namespace
}  // namespace orvan::readscrub
