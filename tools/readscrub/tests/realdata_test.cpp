// Whole runs on the demo and example reads. They check results; under the sanitizers they would
// only repeat what the small-fixture tests of the same reader, processor and writers exercise.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
  // One worker finishes its packs in input order: the same bytes as the run on the calling thread.
  EXPECT_EQ(outputs[1], outputs[0]) << "compressed bytes differ with one worker";
  EXPECT_EQ(failed[1], failed[0]);
  for (std::size_t i = 1; i < results.size(); ++i) {
    // Packs are written as the workers finish them; the first copy of a duplicate in input
    // order is still the one kept.
    EXPECT_EQ(test::sorted_records(test::gunzip_file(dir.file("se" + std::to_string(i == 1 ? 2 : 4) + ".fq.gz"))),
              test::sorted_records(test::gunzip_file(dir.file("se1.fq.gz"))))
        << "records differ for run " << i;
    EXPECT_EQ(test::sorted_records(failed[i]), test::sorted_records(failed[0]));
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

// Detection on real reads answers a table adapter the reads hold. An adapter outside the table,
// after inserts of every length, is not answered: its backward extension splits in the inserts.
TEST(Evaluator, RealReads) {
  const std::string truseq2 = "AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT";
  struct Case {
    const char* file;
    bool phred64;
    std::string adapter;
  };
  for (const auto& c : std::vector<Case>{{"SimTest/simSeq10k_1.fq.gz", false, ""},
                                         {"SimTest/simSeq10k_2.fq.gz", false, truseq2},
                                         {"data/multiplex_bad_contam_1.fq.gz", true, ""},
                                         {"data/multiplex_bad_contam_2.fq.gz", true, truseq2}}) {
    std::string path = test::seqprep_file(c.file);
    if (path.empty()) GTEST_SKIP() << "seqprep example data absent (scripts/install-deps fetches it into data/seqprep)";
    Options o;
    o.in1 = path;
    o.phred64 = c.phred64;
    const std::string adapter = evaluator::detect_adapter(o, false);
    EXPECT_EQ(adapter, c.adapter) << c.file;
    if (!adapter.empty()) {
      EXPECT_GT(share_with(path, adapter, c.phred64), 0.005) << c.file << " " << adapter;
    }
  }
}

// The page of a run on the demo reads draws its charts in a browser that has no network: the
// charting script is in the page.
TEST(HtmlPage, ChartsDrawOffline) {
  std::string in = test::demo_reads(1);
  if (in.empty()) GTEST_SKIP() << "demo reads absent";
  std::string browser;
  for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (::access(candidate, X_OK) == 0) browser = candidate;
  }
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  TempDir dir;
  const std::string program = std::string(ORVAN_BINARY_DIR) + "/bin/readscrub";
  ASSERT_EQ(std::system((program + " --in1 " + in + " --json " + dir.file("r.json") + " --html " + dir.file("r.html") +
                         " --thread 2 2>/dev/null >/dev/null")
                            .c_str()),
            0);
  // Offline: the only proxy is a closed port, and no background traffic.
  const std::string cmd = "timeout 90 '" + browser +
                          "' --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --proxy-server=http://127.0.0.1:9"
                          " --user-data-dir='" +
                          dir.file("profile") + "' --virtual-time-budget=10000 --dump-dom 'file://" +
                          dir.file("r.html") + "' > '" + dir.file("dom.html") + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string dom = test::read_file(dir.file("dom.html"));
  // Four charts for one read file (quality and content, before and after), each an SVG plot.
  for (const char* id :
       {"Read1_quality_before", "Read1_quality_after", "Read1_content_before", "Read1_content_after"}) {
    const auto at = dom.find(std::string("id=\"") + id + "\"");
    ASSERT_NE(at, std::string::npos) << id;
    const auto next = dom.find("<div id=", at + 1);
    const auto svg = dom.find("class=\"main-svg\"", at);
    EXPECT_TRUE(svg != std::string::npos && svg < next) << id;
  }
}

}  // namespace
}  // namespace orvan::readscrub
