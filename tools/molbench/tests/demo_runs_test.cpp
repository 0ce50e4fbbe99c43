// Whole runs of the built program on the demo reference and real reads: regions through the
// index, streamed cuts, tabular round trips. Release pass only (see cmake/OrvanSanitizeScope.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace fs = std::filesystem;

namespace {

using orvan::molbench::testing::read_fasta;
using orvan::molbench::testing::read_file;
using orvan::molbench::testing::reverse_complement;
using orvan::molbench::testing::wrap60;
using Result = orvan::molbench::testing::ProgramResult;

class Program : public orvan::molbench::testing::ProgramChecks {
 protected:
  Program() : ProgramChecks("molbench_demo_") {}
};

TEST_F(Program, FaidxRegionsOfTheDemoReference) {
  fs::copy_file("/usr/share/unicycler-data/sample_data/reference.fasta", dir_ / "ref.fa");
  const auto recs = read_fasta(dir_ / "ref.fa");
  ASSERT_EQ(recs.size(), 3u);
  // The identifier is the header up to its first space; without a space, find gives npos and the
  // whole header is taken.
  auto id = [](const std::string& h) { return h.substr(0, h.find(' ')); };
  const std::string a = id(recs[0].first), b = id(recs[1].first), c = id(recs[2].first);
  const std::string& sb = recs[1].second;
  const std::string& sc = recs[2].second;
  // Only the index is made when no region is asked for.
  Result r = run("faidx ref.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir_ / "ref.fa.fai").substr(0, a.size() + 1), a + "\t");
  // One request mixes the region forms: a plain range, the last 54 bases, a range with its start
  // above its end (reverse complement), an open end, an unknown name, and a range past the end of
  // the sequence.
  r = run("faidx ref.fa " + b + ":100-250 " + c + ":-54--1 " + b + ":300-200 " + c + ":8900- missing " + b +
          ":6000-7000");
  ASSERT_EQ(r.code, 0) << r.err;
  // Bases 100..250 are offset 99 and length 151. The reversed range 300-200 is the reverse
  // complement of bases 200..300, offset 199 and length 101. The range past the end still gives
  // its header and an empty line, and the open-ended region is headed by the identifier alone.
  const std::string want = ">" + b + ":100-250\n" + wrap60(sb.substr(99, 151)) + ">" + c + ":-54--1\n" +
                           wrap60(sc.substr(sc.size() - 54)) + ">" + b + ":300-200\n" +
                           wrap60(reverse_complement(sb.substr(199, 101))) + ">" + c + "\n" + wrap60(sc.substr(8899)) +
                           ">" + b + ":6000-7000\n\n";
  EXPECT_EQ(r.out, want);
  // An unknown name is reported on standard error and does not fail the run, whose exit code was 0
  // above.
  EXPECT_NE(r.err.find("sequence not found: missing"), std::string::npos);
  // Whole headers with -f, in their own index file.
  r = run("-w 0 faidx -f ref.fa " + b + ":1-5");
  EXPECT_EQ(r.out, ">" + recs[1].first + ":1-5\n" + sb.substr(0, 5) + "\n");
  EXPECT_TRUE(fs::exists(dir_ / "ref.fa.molbench.fai"));
  // An empty existing index is not rebuilt unless asked to.
  write("ref.fa.fai", "");
  r = run("faidx ref.fa " + b + ":1-5");
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("0 records loaded from ref.fa.fai"), std::string::npos);
  r = run("faidx -U ref.fa " + b + ":1-5");
  EXPECT_EQ(r.out, ">" + b + ":1-5\n" + sb.substr(0, 5) + "\n");
  // Neither of the first two needs a file to exist: the name alone is refused, and the upper-case
  // GZ shows that its letter case does not matter. The quotes keep the shell from reading the
  // brackets itself.
  const std::vector<Case> cases = {
      {"faidx -", 255, "", "stdin not supported"},
      {"faidx x.fa.GZ", 255, "", "gzipped file not supported"},
      {"faidx -r ref.fa '('", 255, "", "invalid regular expression: ("},
      {"faidx -r ref.fa '^NC_01683[34]'", 0, ">" + a + "\n", ""},
  };
  check(cases, true);
}

TEST_F(Program, TabularRoundTripOfRealReads) {
  const std::string reads = ORVAN_SOURCE_DIR "/data/seqprep/usr/share/doc/seqprep/examples/SimTest/simSeq10k_1.fq.gz";
  // The unpacked copy is both the input and the text the round trip is compared with, so the test
  // stops here if it can't be made.
  ASSERT_EQ(std::system(("zcat '" + reads + "' > '" + (dir_ / "reads.fq").string() + "'").c_str()), 0);
  Result r = run("fx2tab reads.fq -o reads.tsv");
  ASSERT_EQ(r.code, 0) << r.err;
  r = run("tab2fx reads.tsv");
  ASSERT_EQ(r.code, 0) << r.err;
  // Tabular form must lose nothing: names, bases and qualities come back byte for byte.
  EXPECT_EQ(r.out, read_file(dir_ / "reads.fq"));
  r = run("fq2fa " + reads);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 17), ">SimSeq_1/229/1\nT");
  // The 10,000 reads give 20,000 lines, one header and one sequence line each, so no sequence was
  // wrapped.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20000);
}

TEST_F(Program, SubseqKnownRegionsOfTheDemoReference) {
  fs::copy_file("/usr/share/unicycler-data/sample_data/reference.fasta", dir_ / "ref.fa");
  const auto recs = read_fasta(dir_ / "ref.fa");
  auto id = [](const std::string& h) { return h.substr(0, h.find(' ')); };
  const std::string b = id(recs[1].first), c = id(recs[2].first);
  const std::string& sb = recs[1].second;
  const std::string& sc = recs[2].second;
  // Through the index, by sequence name.
  Result r = run("subseq -r 1001:1200 --chr " + b + "," + c + " ref.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  // The range is 1-based and inclusive, so 1001:1200 is offset 1000 and length 200. The region is
  // added to the identifier and the original header follows it.
  EXPECT_EQ(r.out, ">" + b + "_1001-1200 " + b + "\n" + wrap60(sb.substr(1000, 200)) + ">" + c + "_1001-1200 " + c +
                       "\n" + wrap60(sc.substr(1000, 200)));
  EXPECT_TRUE(fs::exists(dir_ / "ref.fa.molbench.fai"));
  // Streamed from a compressed copy: every record cut, headers kept.
  ASSERT_EQ(
      std::system(("gzip -c '" + (dir_ / "ref.fa").string() + "' > '" + (dir_ / "ref.fa.gz").string() + "'").c_str()),
      0);
  r = run("-w 0 subseq -r -50:-1 ref.fa.gz");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string want;
  // Every record must have at least 50 bases: with fewer, the offset would wrap round and substr
  // would throw.
  for (const auto& [h, s] : recs) want += ">" + h + "\n" + s.substr(s.size() - 50) + "\n";
  EXPECT_EQ(r.out, want);
  // BED features on both strands with a flank, through the index and streamed alike.
  write("f.bed", b + "\t99\t200\tg1\t0\t-\n" + c + "\t10\t20\tg2\t0\t+\n");
  const std::string bed_want = ">" + b + "_100-200:-_us:50 g1\n" + reverse_complement(sb.substr(99, 151)) + "\n>" + c +
                               "_11-20:+_us:50 g2\n" + sc.substr(0, 20) + "\n";
  r = run("-w 0 subseq --bed f.bed -u 50 ref.fa");
  EXPECT_EQ(r.out, bed_want);
  r = run("-w 0 subseq --bed f.bed -u 50 ref.fa.gz");
  EXPECT_EQ(r.out, bed_want);
  // The BED file written above is valid, so the refusals that name it come from the combination or
  // value of the options.
  const std::vector<Case> cases = {
      {"subseq ref.fa", 255, "", "one of the options needed: -r/--region, --bed, --gtf"},
      {"subseq -r 1:5 -u 5 ref.fa", 255, "", "when flag -r (--region) given, any of flags -u (--up-stream)"},
      {"subseq -r 1: ref.fa", 255, "", "invalid region: 1:. type \"molbench subseq -h\" for more examples"},
      {"subseq -r -5:3 ref.fa", 255, "", "when start < 0, end should not > 0"},
      {"subseq --bed f.bed --feature CDS ref.fa", 255, "",
       "when given flag -b (--bed), flag -f (--feature) is not allowed"},
      {"subseq -f --bed f.bed ref.fa", 255, "", "when flag -f (--only-flank) given, one of flags"},
      {"subseq -u -1 --bed f.bed ref.fa", 255, "", "value of flag --up-stream should be greater than 0"},
  };
  check(cases, false);
}

}  // namespace
