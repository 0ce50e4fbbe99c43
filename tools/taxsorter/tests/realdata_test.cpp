// The demo database writer on the real Klebsiella genome whole (release only: a database build
// from 5 Mb takes minutes under the sanitizers; the writer's examples-folder road, its reader and
// the classification are covered by Program.DemoDatabaseWriterAddsKlebsiellaFromAnExamplesFolder).
#include <gtest/gtest.h>

#include <filesystem>

#include "orvan/base/fastx.hpp"
#include "orvan/taxsorter/demo_db.hpp"
#include "program_support.hpp"

namespace orvan::taxsorter {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// With the assembly examples' folder the demo database holds the real Klebsiella taxa, built
// from exact_match; a read cut from that genome is called Klebsiella pneumoniae.
TEST(Program, DemoDatabaseWriterAddsKlebsiellaFromTheAssemblyExamples) {
  const std::string kaptive = ORVAN_SOURCE_DIR "/data/kaptive";
  const std::string genome_file = kaptive + "/usr/share/doc/kaptive/examples/exact_match.fasta.gz";
  if (!dbwriter::demo_data_present() || !fs::exists(genome_file)) GTEST_SKIP() << "demo data absent";
  TempDir dir{"realdata"};
  const std::string demodb = ORVAN_BINARY_DIR "/bin/taxsorter-demodb";
  const Outcome missing = testing::run_program({"kp", "--kaptive"}, {}, dir, dir.str(), demodb);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("taxsorter-demodb: --kaptive needs a folder\n", 0), 0u) << missing.err;
  EXPECT_FALSE(fs::exists(dir.file("kp")));

  const Outcome made = testing::run_program({"--kaptive", kaptive, "kp"}, {}, dir, dir.str(), demodb);
  ASSERT_EQ(made.status, 0) << made.err;
  auto reader = base::FastxReader::open(genome_file);
  base::SeqRecord contig;
  ASSERT_TRUE(reader.next(contig));
  ASSERT_GE(contig.seq.size(), 20150u);
  const std::string read = contig.seq.substr(20000, 150);
  spit(dir.file("kp.fq"), "@kp_read\n" + read + "\n+\n" + std::string(read.size(), 'I') + "\n");
  const Outcome o =
      testing::run_program({"--db", "kp", "-o", "kp.out", "--report", "kp.report", "kp.fq"}, {}, dir, dir.str());
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string out = slurp(dir.file("kp.out"));
  EXPECT_EQ(out.rfind("C\tkp_read\t573\t", 0), 0u) << out;
  const std::string report = slurp(dir.file("kp.report"));
  for (const char* row : {"\tG\t570\t    Klebsiella\n", "\tS\t573\t      Klebsiella pneumoniae\n"})
    EXPECT_NE(report.find(row), std::string::npos) << row << "\n" << report;
}

}  // namespace
}  // namespace orvan::taxsorter
