// Whole runs on the demo and example reads. They check results; under the sanitizers they would
// only repeat what the small-fixture tests of the same reader, processor and writers exercise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvan/readscrub/evaluator.hpp"
#include "orvan/readscrub/fastq_reader.hpp"
#include "orvan/readscrub/processor.hpp"
#include "processor_checks.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::base_options;
using test::expect_same_filter;
using test::expect_same_stats;
using test::TempDir;

TEST(SingleEnd, SameOutputWhateverTheThreads) {
  std::string in = test::demo_reads(1);
  if (in.empty()) GTEST_SKIP() << "demo reads absent";
  TempDir dir;
  std::vector<SingleEndResult> results;
  std::vector<std::string> outputs, failed;
  for (int threads : {1, 2, 4}) {
    Options o = base_options();
    o.in1 = in;
    o.thread = threads;
    o.out1 = dir.file("se" + std::to_string(threads) + ".fq.gz");
    o.failed_out = dir.file("failed" + std::to_string(threads) + ".fq");
    o.adapter.has_adapter1 = true;
    o.adapter.adapter_sequence = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA";
    o.poly_g.enabled = true;
    o.quality_cut.cut_tail = true;
    o.duplication.dedup = true;
    results.push_back(SingleEndProcessor::process(o));
    outputs.push_back(test::read_file(o.out1));
    failed.push_back(test::read_file(o.failed_out));
  }
  EXPECT_GT(results[0].before.reads(), 10000);
  EXPECT_GT(results[0].after.reads(), 0);
  for (std::size_t i = 1; i < results.size(); ++i) {
    EXPECT_EQ(outputs[i], outputs[0]) << "compressed bytes differ for run " << i;
    EXPECT_EQ(failed[i], failed[0]);
    expect_same_stats(results[i].before, results[0].before);
    expect_same_stats(results[i].after, results[0].after);
    expect_same_filter(results[i].filter, results[0].filter);
    EXPECT_EQ(results[i].duplication_rate, results[0].duplication_rate);
  }
}

// Share of reads that hold the first 12 bases of `adapter`.
double share_with(const std::string& path, const std::string& adapter, bool phred64) {
  FastqReader r(path, phred64);
  Read rec;
  std::size_t n = 0, hit = 0;
  while (r.try_read(rec) && n < 20000) {
    ++n;
    hit += rec.seq.find(adapter.substr(0, 12)) != std::string::npos;
  }
  return n ? static_cast<double>(hit) / static_cast<double>(n) : 0.0;
}

TEST(Evaluator, RealReads) {
  struct Case {
    const char* file;
    bool phred64;
  };
  for (const auto& c : std::vector<Case>{{"SimTest/simSeq10k_1.fq.gz", false},
                                         {"SimTest/simSeq10k_2.fq.gz", false},
                                         {"data/multiplex_bad_contam_1.fq.gz", true},
                                         {"data/multiplex_bad_contam_2.fq.gz", true}}) {
    std::string path = test::seqprep_file(c.file);
    if (path.empty()) GTEST_SKIP() << "seqprep example data absent (scripts/install-deps fetches it into data/seqprep)";
    Options o;
    o.in1 = path;
    o.phred64 = c.phred64;
    std::string adapter = evaluator::detect_adapter(o, false);
    ASSERT_GE(adapter.size(), 12u) << c.file;
    EXPECT_GT(share_with(path, adapter, c.phred64), 0.005) << c.file << " " << adapter;
  }
}

}  // namespace
}  // namespace orvan::readscrub
