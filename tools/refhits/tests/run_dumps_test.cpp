/*
 * Tests the optional dumps and profile lines of a mapping run, from single functions up to whole
 * runs. `put` and `record` build raw fragment bytes by hand, so the rendered text can be checked
 * against known fields. The whole-run test maps simulated pairs once without dumps, then repeats
 * the run with dumps switched on through environment variables, compares the result tables and
 * decodes the written files. That order matters: the variables belong to the process, and the
 * plain results are the reference for the later runs.
 */
#include "orvan/refhits/run_dumps.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/run_driver.hpp"
#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits::dumps_testing {
namespace {

// Appends v as four bytes, lowest first, whatever the host's byte order. The cast to unsigned
// makes the shift of a negative value well defined: -3 becomes fd ff ff ff.
void put(std::string& s, std::int32_t v) {
  for (int b = 0; b < 4; ++b) s += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xff);
}

// One raw fragment record: the read, its templates with their spans, and an optional mate.
std::string record(const std::string& header, std::int32_t count, std::int32_t score, std::int32_t flag,
                   const std::vector<std::int32_t>& templates, const std::string& mate_header = "") {
  std::string s;
  const std::int32_t bases = 5;
  // The five leading numbers fix the sizes of what follows: bases, then header bytes, then one
  // start, end and template number per entry. `count` is written as given and may be negative, so
  // it need not equal templates.size().
  for (std::int32_t v : {bases, count, score, static_cast<std::int32_t>(header.size()), flag}) put(s, v);
  s += std::string(static_cast<std::size_t>(bases), '\x01') + header;
  for (std::size_t i = 0; i < templates.size(); ++i) put(s, static_cast<std::int32_t>(10 * i));   // starts
  for (std::size_t i = 0; i < templates.size(); ++i) put(s, static_cast<std::int32_t>(100 + i));  // ends
  for (std::int32_t t : templates) put(s, t);
  // A negative score is what announces a mate block; with any other score mate_header is ignored.
  if (score < 0) {
    for (std::int32_t v : {3, static_cast<std::int32_t>(mate_header.size()), 129}) put(s, v);
    s += std::string(3, '\x02') + mate_header;
  }
  return s;
}

// A dump whose write fails part way (a file-size limit stands in for a full disk) leaves the
// file it would have replaced as it was and no temporary.
TEST(RunDumps, AFailedDumpWriteLeavesNoHalfDump) {
  const auto dir = testing::scratch_dir("dump-write-error");
  const std::string path = (dir / "frags.txt").string();
  testing::write_all(path, "previous\n");
  // The size limit applies to a whole process, so it is set in a child and the test program can go
  // on writing files.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ would kill the child; with it ignored, the write past 4096
    // bytes fails with an error that can be reported as an exception.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    int status = 0;
    try {
      write_dump_file(path, std::string(100000, 'F'));
    } catch (const base::Error&) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(testing::read_all(path), "previous\n");
  // One entry means the old frags.txt alone; a leftover temporary would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(FragmentDump, RecordsAsLines) {
  // Four zero bytes read as a record of zero bases. Some cases below leave the mark out, so the
  // end of the input must end the dump as well.
  const std::string end_mark(4, '\0');
  struct Case {
    const char* what;
    std::string raw;
    std::string want;
  };
  // Spans follow from `record`: entry i runs from 10 * i to 100 + i, so the third prints as
  // 20-102. The name "r1\0xy" is five bytes long but prints up to its zero byte, and the byte ff
  // comes out as the three UTF-8 bytes of the replacement character.
  const std::vector<Case> cases = {
      {"end mark only", end_mark, ""},
      {"one template", record(std::string("r1\0xy", 5), 1, 40, 0, {7}) + end_mark, "FRAG\tr1\t5\t1\t40\t0\t7:0-100\n"},
      {"negative count lists its magnitude", record("r2", -3, 12, 0, {4, -9, 2}) + end_mark,
       "FRAG\tr2\t5\t-3\t12\t0\t4:0-100\t-9:10-101\t2:20-102\n"},
      {"mate block after a negative score", record("a/1", 1, -1, 65, {3}, "a/2") + record("b", 2, 9, 0, {1, 2}),
       "FRAG\ta/1\t5\t1\t-1\t65\t3:0-100\nFRAG2\ta/2\t3\t0\t129\t129\nFRAG\tb\t5\t2\t9\t0\t1:0-100\t2:10-101\n"},
      {"invalid name bytes replaced", record("q\xff", 1, 5, 0, {1}), "FRAG\tq\xEF\xBF\xBD\t5\t1\t5\t0\t1:0-100\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(render_fragment_dump(c.raw), c.want);
  }
  // A record cut short is an internal fault, not a silent partial dump.
  const std::string whole = record("cut", 2, 5, 0, {1, 2});
  // The two missing bytes belong to the last template number, so every earlier field is still
  // whole.
  EXPECT_THROW(render_fragment_dump(whole.substr(0, whole.size() - 2)), base::Error);
}

TEST(FragmentDump, GlobalScoresOneLinePerSlot) {
  EXPECT_EQ(render_global_scores({0, 250, 7}, {0, 200, 0}), "0\t0\t0\n1\t250\t200\n2\t7\t0\n");
}

// The dumps of a mapping run leave its results as they are and describe its fragments.
TEST(FragmentDump, MappingRunWritesDumpsAndSameResults) {
  const auto dir = testing::scratch_dir("run-dumps");
  const std::string gene = testing::random_dna(900, 301), other = testing::random_dna(900, 302);
  testing::write_all(dir / "genes.fa", ">g1\n" + gene + "\n>g2\n" + other + "\n");
  const std::string db = (dir / "genes").string();
  testing::index_small({"-i", (dir / "genes.fa").string(), "-o", db});
  std::string r1, r2;
  // Starts run from 0 to 550 in steps of 10, which gives the 56 pairs expected below. Each pair
  // spans 350 bases of g1, its second mate being the reverse complement of the last 150.
  for (std::size_t at = 0, k = 0; at + 350 <= gene.size(); at += 10, ++k) {
    const std::string q(150, 'I'), name = "@p" + std::to_string(k);
    r1 += name + "/1\n" + gene.substr(at, 150) + "\n+\n" + q + "\n";
    r2 += name + "/2\n" + testing::revcomp(gene.substr(at + 200, 150)) + "\n+\n" + q + "\n";
  }
  testing::write_all(dir / "r_1.fq", r1);
  testing::write_all(dir / "r_2.fq", r2);
  MappingOptions o;
  o.paired_end_files = {(dir / "r_1.fq").string(), (dir / "r_2.fq").string()};
  o.template_dbs = {db};
  o.one_to_one = o.mem_mode = o.both_thresholds = true;
  o.output_prefix = (dir / "plain").string();
  std::ostringstream progress;
  run_mapping(o, progress);

  const std::string frags = (dir / "frags.txt").string(), scores = (dir / "scores.txt").string();
  ASSERT_EQ(setenv("REFHITS_DUMP_FRAGS", frags.c_str(), 1), 0);
  ASSERT_EQ(setenv("REFHITS_DUMP_GLOBAL_SCORES", scores.c_str(), 1), 0);
  ASSERT_EQ(setenv("REFHITS_PROFILE", "", 1), 0);  // an empty value switches it on
  o.output_prefix = (dir / "dumped").string();
  std::ostringstream profiled;
  run_mapping(o, profiled);
  unsetenv("REFHITS_DUMP_FRAGS");
  unsetenv("REFHITS_DUMP_GLOBAL_SCORES");
  unsetenv("REFHITS_PROFILE");
  for (const char* stage : {"input", "db_load", "ankers", "vozarevo", "assembly"})
    EXPECT_NE(profiled.str().find(std::string("# REFHITS_PROFILE\t") + stage + "\t"), std::string::npos) << stage;
  EXPECT_EQ(progress.str().find("REFHITS_PROFILE"), std::string::npos);

  EXPECT_EQ(testing::read_all(dir / "dumped.res"), testing::read_all(dir / "plain.res"));
  const std::string dump = testing::read_all(frags);
  std::istringstream lines(dump);
  std::string line;
  std::size_t pairs = 0;
  while (std::getline(lines, line)) {
    // The tab in the prefix keeps FRAG2 mate lines out, so a pair counts once.
    if (line.rfind("FRAG\t", 0) != 0) continue;
    ++pairs;
    EXPECT_NE(line.find("\t1:"), std::string::npos) << line;  // every fragment on g1
  }
  EXPECT_EQ(pairs, 56u) << dump;
  // The assignment stage's dump: inputs, settings line and outputs; an existing folder is refused.
  const auto folder = dir / "vz";
  ASSERT_EQ(setenv("REFHITS_DUMP_VOZAREVO", folder.c_str(), 1), 0);
  o.output_prefix = (dir / "vz-run").string();
  run_mapping(o, progress);
  // The first run created the folder, so the same setting must now be refused. The result table is
  // compared after this, so the refusal must also leave the earlier table intact.
  EXPECT_THROW(run_mapping(o, progress), base::Error);
  unsetenv("REFHITS_DUMP_VOZAREVO");
  EXPECT_EQ(testing::read_all(dir / "vz-run.res"), testing::read_all(dir / "plain.res"));
  EXPECT_EQ(testing::read_all(folder / "config.txt"), "1 0 1000000 1 0.5 0.05\n");
  const std::string meta = testing::read_all(folder / "input.meta"), out = testing::read_all(folder / "output.meta");
  ASSERT_GE(meta.size(), 4u);
  // The two low bytes are enough for a count this small; the size check below then ties it to 4 +
  // 3 * 20 = 64 bytes.
  const std::uint32_t n = static_cast<std::uint8_t>(meta[0]) | static_cast<std::uint8_t>(meta[1]) << 8;
  EXPECT_EQ(n, 3u);  // slot 0 and two genes
  EXPECT_EQ(meta.size(), 4u + n * (4 + 8 + 8));
  EXPECT_EQ(out.size(), n * (8 + 8 + 4 + 4));
  // Reads four bytes from the highest down, the reverse of `put`, so the lowest ends up in the low
  // bits.
  auto u32_at = [&](const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
  };
  EXPECT_EQ(u32_at(meta, 4 + 4), 900u);              // length of g1
  // The output is stored column by column: two 8-byte columns take n * 16 = 48 bytes, and 4 more
  // skip slot 0, giving offset 52. The next column starts 12 bytes later, so the read count is at
  // 64; it is 112 because each of the 56 fragments has two reads.
  EXPECT_EQ(u32_at(out, n * 16 + 4), 56u);           // fragments assigned to g1
  EXPECT_EQ(u32_at(out, n * 16 + 4 * 3 + 4), 112u);  // reads assigned to g1
  EXPECT_EQ(render_fragment_dump(testing::read_all(folder / "input.raw")), dump);
  EXPECT_TRUE(std::filesystem::exists(folder / "file_0.raw"));

  const std::string global = testing::read_all(scores);
  EXPECT_EQ(global.rfind("0\t0\t0\n1\t", 0), 0u) << global;
  // No read was drawn from g2, so its slot keeps two zeros but still gets a line.
  EXPECT_NE(global.find("\n2\t0\t0\n"), std::string::npos) << global;
}

}  // namespace
}  // namespace orvan::refhits::dumps_testing

namespace orvan::refhits::dumps_testing {
namespace {

TEST(RunProfile, StageLineAndMemoryLines) {
  const auto dir = testing::scratch_dir("run-profile");
  // VmPeak and the cut-off VmRS must not be reported, and the carriage return after VmHWM must not
  // reach the output.
  testing::write_all(dir / "status", "Name:\tx\nVmPeak:\t 9 kB\nVmHWM:\t 500 kB\r\nVmRSS:\t 400 kB\nVmRS\n");
  struct Case {
    const char* what;
    bool on;
    std::string status;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"off writes nothing", false, (dir / "status").string(), ""},
      {"memory lines in file order", true, (dir / "status").string(),
       "# REFHITS_PROFILE\tinput\t1.500000\n# REFHITS_MEMORY\tinput\tVmHWM:\t 500 kB\n"
       "# REFHITS_MEMORY\tinput\tVmRSS:\t 400 kB\n"},
      {"no status file: the profile line alone", true, (dir / "absent").string(),
       "# REFHITS_PROFILE\tinput\t1.500000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream err;
    report_peak_memory(c.on, "input", 1.5, err, c.status);
    EXPECT_EQ(err.str(), c.want);
  }
}

}  // namespace
}  // namespace orvan::refhits::dumps_testing
