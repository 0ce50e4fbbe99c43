// The per-read outputs of whole mapping runs: SAM on standard output, fragment lines and the
// result writer's progress lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "query_fixtures.hpp"
#include "run_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

using testing::fields_of;
using testing::lines_of;

using testing::gunzip;
using testing::random_dna;
using testing::revcomp;
using testing::write_all;

// Two genes: geneA well covered by 40 reads (every other one reverse-complemented), geneB seen
// by two reads only, too little for it to be accepted when both template tests must pass.
struct Fixture {
  std::string gene_a = random_dna(900, 501), gene_b = random_dna(800, 502);
  std::string db, reads;
  std::vector<std::string> b_reads;

  Fixture() {
    const auto dir = testing::scratch_dir("perread-run");
    write_all(dir / "genes.fa", ">geneA\n" + gene_a + "\n>geneB\n" + gene_b + "\n");
    db = (dir / "genes").string();
    testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
    std::string fq;
    const std::string q(100, 'I');
    for (int i = 0; i < 40; ++i) {
      std::string s = gene_a.substr(static_cast<std::size_t>(i) * 20, 100);
      if (i % 2) s = revcomp(s);
      fq += "@rA" + std::to_string(i) + "\n" + s + "\n+\n" + q + "\n";
    }
    for (int i = 0; i < 2; ++i) {
      b_reads.push_back(gene_b.substr(static_cast<std::size_t>(i) * 300 + 100, 100));
      fq += "@rB" + std::to_string(i) + "\n" + b_reads.back() + "\n+\n" + q + "\n";
    }
    reads = (dir / "reads.fq").string();
    write_all(reads, fq);
  }

  MappingOptions options(const std::string& out, std::uint64_t threads) const {
    MappingOptions o;
    o.single_end_files = {reads};
    o.template_dbs = {db};
    o.output_prefix = out;
    o.command_line = "refhits -i reads.fq -sam";
    o.sam_mode = 1;
    o.both_thresholds = true;
    o.threads = threads;
    o.verbose = 1;
    return o;
  }
};

struct RunOutput {
  std::string sam, progress, frag, res;
};

RunOutput run(const MappingOptions& o) {
  RunOutput r;
  std::ostringstream err;
  ::testing::internal::CaptureStdout();
  try {
    run_mapping(o, err);
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  r.sam = ::testing::internal::GetCapturedStdout();
  r.progress = err.str();
  r.frag = gunzip(o.output_prefix + ".frag.gz");
  r.res = testing::read_all(o.output_prefix + ".res");
  return r;
}

TEST(PerReadOutputs, SamRecordsOfAssembledAndRejectedTemplatesOnStandardOutput) {
  const Fixture fx;
  const auto dir = testing::scratch_root() / "perread-run";
  const RunOutput one = run(fx.options((dir / "t1").string(), 1));

  ASSERT_EQ(one.sam.rfind("@HD\tVN:1.6\tGO:reference\n"
                          "@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1\tCL:refhits -i reads.fq -sam\n"
                          "@SQ\tSN:geneA\tLN:900\n@SQ\tSN:geneB\tLN:800\n",
                          0),
            0u)
      << one.sam;
  EXPECT_NE(one.res.find("\ngeneA\t"), std::string::npos);
  EXPECT_EQ(one.res.find("geneB"), std::string::npos);

  std::size_t on_a = 0, on_b = 0;
  for (const auto& line : lines_of(one.sam)) {
    if (line[0] == '@') continue;
    SCOPED_TRACE(line);
    const auto f = fields_of(line);
    ASSERT_EQ(f.size(), 13u);
    if (f[2] == "geneA") {
      // An aligned read: mapped, a 1-based position and the read on the template's strand.
      ++on_a;
      const int i = std::stoi(f[0].substr(2));
      EXPECT_EQ(f[0], "rA" + std::to_string(i));
      EXPECT_EQ(std::stoi(f[1]) & 0x4, 0);
      EXPECT_EQ(f[3], std::to_string(20 * i + 1));
      EXPECT_EQ(f[5], "100=");
      EXPECT_EQ(f[8], "99");
      EXPECT_EQ(f[9], fx.gene_a.substr(static_cast<std::size_t>(i) * 20, 100));
      EXPECT_EQ(f[12], "AS:i:" + std::to_string(std::stoi(f[12].substr(5))));
      EXPECT_GT(std::stoi(f[12].substr(5)), 0);
    } else {
      // A fragment of the rejected template: unmapped on it, no position, no score.
      ASSERT_EQ(f[2], "geneB");
      ++on_b;
      const auto i = static_cast<std::size_t>(std::stoi(f[0].substr(2)));
      ASSERT_LT(i, fx.b_reads.size());
      EXPECT_EQ(f[0], "rB" + std::to_string(i));
      EXPECT_EQ(std::stoi(f[1]) & 0x4, 0x4);
      EXPECT_EQ(f[3] + f[4] + f[5] + f[8], "00*0");
      EXPECT_EQ(f[9], fx.b_reads[i]);
      EXPECT_EQ(f[12], "AS:i:0");
    }
  }
  EXPECT_EQ(on_a, 40u);
  EXPECT_EQ(on_b, 2u);
  EXPECT_EQ(lines_of(one.frag).size(), 40u);

  // Progress of the result writer: one line per template with a score, the last at 100 %.
  const auto progress = lines_of(one.progress);
  const auto head = std::find(progress.begin(), progress.end(), "# Template\tScore\tProgress");
  ASSERT_NE(head, progress.end()) << one.progress;
  ASSERT_GE(progress.end() - head, 3);
  EXPECT_EQ(head[1].rfind("# 1 / 3\t", 0), 0u) << head[1];
  EXPECT_EQ(head[2].rfind("# 2 / 3\t", 0), 0u) << head[2];
  EXPECT_EQ(head[2].substr(head[2].size() - 5), "\t100%");

  // Several threads: the same per-read lines.
  const RunOutput three = run(fx.options((dir / "t3").string(), 3));
  auto sorted = [](const std::string& text) {
    auto v = lines_of(text);
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(three.sam), sorted(one.sam));
  EXPECT_EQ(sorted(three.frag), sorted(one.frag));
  EXPECT_EQ(three.res, one.res);
}

TEST(PerReadOutputs, FragmentLinesCarryTheReadAsAligned) {
  const Fixture fx;
  const auto dir = testing::scratch_root() / "perread-run";
  auto o = fx.options((dir / "nosam").string(), 1);
  o.sam_mode = 0;
  o.verbose = 0;
  const RunOutput r = run(o);
  EXPECT_EQ(r.sam, "");
  EXPECT_EQ(r.progress.find("# Template\tScore\tProgress"), std::string::npos);
  const auto lines = lines_of(r.frag);
  ASSERT_EQ(lines.size(), 40u);
  for (const auto& line : lines) {
    SCOPED_TRACE(line);
    const auto f = fields_of(line);
    ASSERT_EQ(f.size(), 7u);
    const int i = std::stoi(f[6].substr(2));
    EXPECT_EQ(f[0], fx.gene_a.substr(static_cast<std::size_t>(i) * 20, 100));
    EXPECT_EQ(f[3], std::to_string(20 * i));
    EXPECT_EQ(f[4], std::to_string(20 * i + 100));
    EXPECT_EQ(f[5], "geneA");
  }
}

TEST(PerReadOutputs, SingleTemplateRunWritesEveryReadsSamRecord) {
  const Fixture fx;
  const auto dir = testing::scratch_root() / "perread-run";
  auto o = fx.options((dir / "mt1").string(), 1);
  o.single_template = 1;
  std::ostringstream err;
  ::testing::internal::CaptureStdout();
  try {
    run_single_template(o, err);
  } catch (...) {
    ::testing::internal::GetCapturedStdout();
    throw;
  }
  const auto lines = lines_of(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 2u + 42u);
  EXPECT_EQ(lines[0], "@PG\tID:REFHITS\tPN:refhits\tVN:1.5.1\tCL:refhits -i reads.fq -sam");
  EXPECT_EQ(lines[1], "@SQ\tSN:geneA\tLN:900");
  std::size_t mapped = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const auto f = fields_of(lines[i]);
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[2], "geneA");
    // Reads of geneB are due a record of their own: unmapped on the one template.
    const bool from_b = f[0].rfind("rB", 0) == 0;
    EXPECT_EQ((std::stoi(f[1]) & 0x4) != 0, from_b);
    if (from_b) {
      EXPECT_EQ(f[3] + f[5] + f[12], "0*AS:i:0");
    }
    mapped += !from_b;
  }
  EXPECT_EQ(mapped, 40u);
  EXPECT_EQ(lines_of(gunzip(o.output_prefix + ".frag.gz")).size(), 40u);
}

// Reads that share no k-mer with any template stop at the selection: with -sam the program still
// writes a record for each, unmapped, flagged as the selection leaves it (an ordinary index is
// strand-aware: 16 more, and 32 more for a pair's read whose mate is unmapped too), each read as
// the k-mer scoring left it (a pair's reads scanned on both strands, so reverse-complemented), on
// one thread as on several.
TEST(PerReadOutputs, ReadsNoTemplateTakesGetUnmappedSamRecords) {
  const Fixture fx;
  const auto dir = testing::scratch_root() / "perread-run" / "unselected";
  std::filesystem::create_directories(dir);
  std::string fq, fq1, fq2;
  const std::string q(100, 'I');
  for (int i = 0; i < 2; ++i)
    fq += "@lone" + std::to_string(i) + "\n" + random_dna(100, 610 + i) + "\n+\n" + q + "\n";
  fq += "@rA0\n" + fx.gene_a.substr(0, 100) + "\n+\n" + q + "\n";
  fq1 = "@pair/1\n" + random_dna(100, 620) + "\n+\n" + q + "\n";
  fq2 = "@pair/2\n" + random_dna(100, 621) + "\n+\n" + q + "\n";
  write_all(dir / "s.fq", fq);
  write_all(dir / "p_1.fq", fq1);
  write_all(dir / "p_2.fq", fq2);
  const std::string bin = std::string("'") + ORVAN_BINARY_DIR + "/bin/refhits'";
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(threads);
    const std::string out = (dir / (std::string("t") + threads)).string();
    const std::string cmd = bin + " -i '" + (dir / "s.fq").string() + "' -ipe '" + (dir / "p_1.fq").string() + "' '" +
                            (dir / "p_2.fq").string() + "' -o '" + out + "' -t_db '" + fx.db + "' -sam -t " + threads +
                            " >'" + out + ".sam' 2>'" + out + ".err'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << testing::read_all(out + ".err");
    std::map<std::string, std::vector<std::string>> by_name;
    for (const auto& line : lines_of(testing::read_all(out + ".sam")))
      if (line[0] != '@') by_name[fields_of(line)[0]] = fields_of(line);
    const std::map<std::string, std::pair<std::string, std::string>> unmapped = {
        {"lone0", {"20", random_dna(100, 610)}},
        {"lone1", {"20", random_dna(100, 611)}},
        {"pair/1", {"125", revcomp(random_dna(100, 620))}},
        {"pair/2", {"189", revcomp(random_dna(100, 621))}}};
    for (const auto& [name, want] : unmapped) {
      SCOPED_TRACE(name);
      ASSERT_EQ(by_name.count(name), 1u);
      const auto& f = by_name[name];
      ASSERT_EQ(f.size(), 13u);
      EXPECT_EQ(f[1], want.first);
      EXPECT_EQ(f[2] + f[3] + f[5], "*0*");
      EXPECT_EQ(f[9], want.second);
    }
    ASSERT_EQ(by_name.count("rA0"), 1u);
    EXPECT_EQ(by_name["rA0"][2], "geneA");
  }
}

}  // namespace
}  // namespace orvan::refhits
