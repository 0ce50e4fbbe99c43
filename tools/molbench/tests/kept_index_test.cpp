// The FASTA index kept beside its file, as every road that keeps one uses it: read again while it
// fits the file, made anew once the file changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvan/base/kill_at_call.hpp"
#include "program_run.hpp"

namespace {

namespace fs = std::filesystem;

class KeptFastaIndex : public orvan::molbench::testing::ProgramFolder {
 protected:
  KeptFastaIndex() : ProgramFolder("molbench_kept_") {}

  // A road: its command line and the index it keeps.
  struct Road {
    std::string args, index;
  };
  const std::vector<Road> roads_ = {
      {"subseq --bed r.bed in.fa", "in.fa.molbench.fai"},   {"subseq -r 2:6 --chr a,b,c in.fa", "in.fa.molbench.fai"},
      {"faidx in.fa a:1-5 b:2-6 c", "in.fa.fai"},           {"faidx -f in.fa a:1-5 b", "in.fa.molbench.fai"},
      {"sort -2 -l in.fa", "in.fa.molbench.fai"},           {"shuffle -2 -s 3 in.fa", "in.fa.molbench.fai"},
      {"split -2 -p 2 -O out in.fa", "in.fa.molbench.fai"},
  };
  static constexpr int kMonth = -30 * 24 * 3600;  // a FASTA's time a month before its index's
  static constexpr const char* kFasta = ">a x\nAAAAAAAA\nAAGG\n>b\nCCCCCCCC\nCCTT\n>c\nGGGGGGGG\nGG\n";

  // A run in `dir`: its code, standard error, and its output (standard output, then split's parts).
  struct Run {
    int code;
    std::string err, result;
  };
  Run run_in(const fs::path& dir, const std::string& args) {
    fs::remove_all(dir / "out");
    const auto r = orvan::molbench::testing::run_program(dir, args);
    Run run{r.code, r.err, r.out};
    if (fs::exists(dir / "out"))
      for (const char* part : {"in.part_001.fasta", "in.part_002.fasta"})
        run.result += std::string(part) + ":" + orvan::molbench::testing::read_file(dir / "out" / part);
    return run;
  }
  void lay(const fs::path& dir, const std::string& fasta) {
    fs::create_directories(dir);
    for (const char* name : {"in.fa.fai", "in.fa.molbench.fai"}) fs::remove(dir / name);
    std::ofstream(dir / "in.fa", std::ios::binary) << fasta;
    std::ofstream(dir / "r.bed", std::ios::binary) << "a\t0\t5\nb\t1\t6\nc\t0\t4\n";
  }
  // The FASTA's time set against its index's: -1 s, 0 (the same clock step) or 1 s.
  void set_time(const std::string& index, int seconds) {
    fs::last_write_time(dir_ / "in.fa", fs::last_write_time(dir_ / index) + std::chrono::seconds(seconds));
  }
  struct Stamp {
    ino_t inode;
    struct timespec mtime;
    std::string text;
  };
  Stamp stamp(const std::string& index) {
    struct stat st {};
    EXPECT_EQ(::stat((dir_ / index).c_str(), &st), 0) << index;
    return {st.st_ino, st.st_mtim, orvan::molbench::testing::read_file(dir_ / index)};
  }
};

// After the FASTA changed, each road makes its index anew, with the lines --update-faidx writes,
// and gives what a first run on the new file gives. The change is told by the file's later time,
// by a record reaching past its end (a file whose time was put back), and at equal times (a file
// replaced within the clock's step after its index was made) by the index the file gives now.
TEST_F(KeptFastaIndex, AChangedFastaGetsANewIndex) {
  struct Change {
    std::string label, fasta;
    std::vector<int> times;
  };
  const std::vector<Change> changes = {
      {"reordered", ">b\nCCCCCCCC\nCCTT\n>c\nGGGGGGGG\nGG\n>a x\nAAAAAAAA\nAAGG\n", {1, 0}},
      {"rewrapped", ">a x\nAAAAA\nAAAAA\nGG\n>b\nCCCCC\nCCCCC\nTT\n>c\nGGGGG\nGGGGG\n", {1, 0}},
      {"cut short", ">a x\nAAAAAAAA\nAAGG\n>b\nCCCC", {1, 0, -1}},
      // A copy that kept an old time: every record lies within it, each one 22 bytes later.
      {"a record added in front", ">x\n" + std::string(18, 'T') + "\n" + kFasta, {kMonth, -1, 0, 1}},
      // ... at the end, or in the middle: the records read may all start where they did.
      {"a record added at the end", std::string(kFasta) + ">x\nTTTTTT\n", {kMonth, -1, 0}},
      {"a record added in the middle",
       ">a x\nAAAAAAAA\nAAGG\n>x\nTTTTTT\n>b\nCCCCCCCC\nCCTT\n>c\nGGGGGGGG\nGG\n",
       {kMonth, -1, 0}},
  };
  for (const auto& road : roads_)
    for (const auto& change : changes)
      for (const int t : change.times) {
        SCOPED_TRACE(road.args + ", " + change.label + ", time " + std::to_string(t));
        lay(dir_, kFasta);
        ASSERT_EQ(run_in(dir_, road.args).code, 0);
        ASSERT_TRUE(fs::exists(dir_ / road.index));
        std::ofstream(dir_ / "in.fa", std::ios::binary | std::ios::trunc) << change.fasta;
        set_time(road.index, t);
        const Run again = run_in(dir_, road.args);
        lay(dir_ / "fresh", change.fasta);
        const Run fresh = run_in(dir_ / "fresh", road.args);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.result, fresh.result);
        EXPECT_NE(again.err.find("delete the old FASTA index file: " + road.index + "\n"), std::string::npos)
            << again.err;
        EXPECT_NE(again.err.find("create FASTA index for in.fa\n"), std::string::npos) << again.err;
        EXPECT_EQ(orvan::molbench::testing::read_file(dir_ / road.index),
                  orvan::molbench::testing::read_file(dir_ / "fresh" / road.index));
      }
  // The case as met: the region of record a gave the start of record b.
  lay(dir_, kFasta);
  ASSERT_EQ(run_in(dir_, "faidx in.fa a:1-5").code, 0);
  std::ofstream(dir_ / "in.fa", std::ios::binary | std::ios::trunc) << changes[0].fasta;
  set_time("in.fa.fai", 0);
  EXPECT_EQ(run_in(dir_, "faidx in.fa a:1-5").result, ">a:1-5\nAAAAA\n");
  // ... and, a record added in front of a copy dated a month back, the end of that record and a
  // header as bases.
  const std::string rec = ">rec desc\nCCGTAATGCCGTAATGCCGTAATGCCGTAATGCCGTAATG\n";
  lay(dir_, rec);
  ASSERT_EQ(run_in(dir_, "faidx in.fa rec:1-30").result, ">rec:1-30\nCCGTAATGCCGTAATGCCGTAATGCCGTAA\n");
  std::ofstream(dir_ / "in.fa", std::ios::binary | std::ios::trunc) << ">x\n" + std::string(18, 'C') + "\n" + rec;
  set_time("in.fa.fai", kMonth);
  EXPECT_EQ(run_in(dir_, "faidx in.fa rec:1-30").result, ">rec:1-30\nCCGTAATGCCGTAATGCCGTAATGCCGTAA\n");
  // ... and, a record added at the end of such a copy, "sequence not found" for it.
  lay(dir_, rec);
  ASSERT_EQ(run_in(dir_, "faidx in.fa rec:1-3").code, 0);
  std::ofstream(dir_ / "in.fa", std::ios::binary | std::ios::app) << ">new\nGATTACA\n";
  set_time("in.fa.fai", kMonth);
  const Run added = run_in(dir_, "faidx in.fa new");
  EXPECT_EQ(added.result, ">new\nGATTACA\n");
  EXPECT_EQ(added.err.find("sequence not found"), std::string::npos) << added.err;
}

// Roads name the records of the one index file they keep differently (subseq by identifier, the
// two-pass roads and faidx -f by whole header, faidx by the identifier --id-regexp gives): each
// road run after any other on the same FASTA, dated before the index the other left, gives what
// it gives on the fresh file, and leaves the index it makes there.
TEST_F(KeptFastaIndex, EachRoadAfterAnotherGivesItsFreshOutput) {
  const std::string fasta = ">b y desc\nCCCCCCCCCC\n>a x desc\nAAAAAAAAAA\n>c\nGGGGGGGG\nGG\n";
  std::vector<Road> roads = roads_;
  roads.push_back({"sort -2 in.fa", "in.fa.molbench.fai"});
  roads.push_back({"faidx -f in.fa", "in.fa.molbench.fai"});  // the index alone
  roads.push_back({"--id-regexp '^\\S+\\s(\\S+)' faidx in.fa x:2-4 y", "in.fa.fai"});
  std::vector<Run> fresh;
  for (const auto& road : roads) {
    lay(dir_ / "fresh", fasta);
    fresh.push_back(run_in(dir_ / "fresh", road.args));
    ASSERT_EQ(fresh.back().code, 0) << road.args << ": " << fresh.back().err;
  }
  for (const auto& first : roads)
    for (std::size_t k = 0; k < roads.size(); ++k) {
      const Road& second = roads[k];
      SCOPED_TRACE(first.args + ", then " + second.args);
      lay(dir_, fasta);
      ASSERT_EQ(run_in(dir_, first.args).code, 0);
      set_time(first.index, -1);
      const Run then = run_in(dir_, second.args);
      EXPECT_EQ(then.code, 0) << then.err;
      EXPECT_EQ(then.result, fresh[k].result);
      lay(dir_ / "fresh", fasta);
      ASSERT_EQ(run_in(dir_ / "fresh", second.args).code, 0);
      EXPECT_EQ(orvan::molbench::testing::read_file(dir_ / second.index),
                orvan::molbench::testing::read_file(dir_ / "fresh" / second.index));
    }
  // The case as met: after subseq, sort -2 and faidx -f printed identifiers for headers.
  lay(dir_, fasta);
  ASSERT_EQ(run_in(dir_, "subseq --bed r.bed in.fa").result, ">a_1-5:. \nAAAAA\n>b_2-6:. \nCCCCC\n>c_1-4:. \nGGGG\n");
  EXPECT_EQ(run_in(dir_, "sort -2 in.fa").result, ">a x desc\nAAAAAAAAAA\n>b y desc\nCCCCCCCCCC\n>c\nGGGGGGGG\nGG\n");
  ASSERT_EQ(run_in(dir_, "subseq --bed r.bed in.fa").code, 0);
  EXPECT_EQ(run_in(dir_, "faidx -f in.fa a").result, ">a x desc\nAAAAAAAAAA\n");
  EXPECT_EQ(run_in(dir_, "subseq -r 1:3 --chr a in.fa").result, ">a_1-3 a\nAAA\n");
}

// A name the kept index does not hold is looked for in the index the file gives now: found there
// after the index was made under another --id-regexp, still not found (the index kept, untouched)
// when the file has no such record.
TEST_F(KeptFastaIndex, ANameNotHeldIsLookedForInTheFilesOwnIndex) {
  lay(dir_, ">a x\nAAAA\n>b y\nCCCC\n");
  ASSERT_EQ(run_in(dir_, "--id-regexp '^\\S+\\s(\\S+)' faidx in.fa x").result, ">x\nAAAA\n");
  set_time("in.fa.fai", -1);
  const Run named = run_in(dir_, "faidx in.fa a b:2-3");
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.result, ">a\nAAAA\n>b:2-3\nCC\n");
  EXPECT_NE(named.err.find("create FASTA index for in.fa\n"), std::string::npos) << named.err;
  const Stamp before = stamp("in.fa.fai");
  const Run none = run_in(dir_, "faidx in.fa a nosuch");
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(none.result, ">a\nAAAA\n");
  EXPECT_NE(none.err.find("sequence not found: nosuch\n"), std::string::npos) << none.err;
  EXPECT_EQ(none.err.find("create FASTA index"), std::string::npos) << none.err;
  const Stamp after = stamp("in.fa.fai");
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.text, before.text);
}

// The unchanged file reads its index again: no line of a new one, the index file untouched (the
// same inode, time and bytes), the output the first run gave; whether the FASTA's time is older
// than the index's or equal to it, and however its last record ends.
TEST_F(KeptFastaIndex, AnUnchangedFastaReadsItsIndexAgain) {
  const std::string lf = kFasta;
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::vector<std::string> files = {lf, lf.substr(0, lf.size() - 1), lf + "\n", crlf, crlf + "\r\n"};
  for (const auto& road : roads_)
    for (const auto& file : files)
      for (const int t : {-1, 0}) {
        SCOPED_TRACE(road.args + ", " + std::to_string(&file - files.data()) + ", time " + std::to_string(t));
        lay(dir_, file);
        const Run first = run_in(dir_, road.args);
        ASSERT_EQ(first.code, 0) << first.err;
        set_time(road.index, t);
        const Stamp before = stamp(road.index);
        const Run again = run_in(dir_, road.args);
        const Stamp after = stamp(road.index);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.result, first.result);
        EXPECT_NE(again.err.find("read FASTA index from " + road.index + "\n"), std::string::npos) << again.err;
        EXPECT_EQ(again.err.find("delete the old FASTA index file"), std::string::npos) << again.err;
        EXPECT_EQ(again.err.find("create FASTA index"), std::string::npos) << again.err;
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
        EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
        EXPECT_EQ(after.text, before.text);
      }
}

// A run killed while it writes its index (at its first writes, under a tracer that kills it then)
// leaves no index a later run trusts: the next run gives the record's bases, as on a fresh file,
// and no temporary of the killed run stays beside the file.
TEST_F(KeptFastaIndex, AWriterKilledWhileWritingLeavesNoIndexTrusted) {
  // The build's tracer, which stops the program at its writes only.
  const std::string tracer = orvan::base::testing::kill_at_call_path();
  if (std::system(("'" + tracer + "' -o /dev/null write 1 -- true >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "no tracing here, to kill a run at a write";
  std::string fasta;
  const std::string bases =
      "ACGTTGCAAC"
      "GGTTAACCGA"
      "TTGCAACGTA"
      "CCGGTTAAGC"
      "ATATGCGCTA"
      "GCATGCAT";
  // An index of some 50 KiB: several writes of the writer's buffer.
  for (int i = 0; i < 2000; ++i) fasta += ">r" + std::to_string(10000 + i) + "\n" + bases + "\n";
  const std::string program = orvan::molbench::testing::kProgram.string();
  for (const char* args : {"faidx in.fa", "faidx -f in.fa"})
    for (const int at : {2, 3, 5}) {
      SCOPED_TRACE(std::string(args) + ", killed at write " + std::to_string(at));
      lay(dir_, fasta);
      const std::string killed = "cd '" + dir_.string() + "' && '" + tracer + "' -o /dev/null write " +
                                 std::to_string(at) + " -- '" + program + "' " + args + " >/dev/null 2>&1";
      const int status = std::system(killed.c_str());
      ASSERT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) ||
                  (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
          << status;
      const Run next = run_in(dir_, std::string(args) + " r10000:1-50");
      EXPECT_EQ(next.code, 0) << next.err;
      EXPECT_EQ(next.result, ">r10000:1-50\n" + bases.substr(0, 50) + "\n") << next.err;
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      const std::string index = std::string(args).find("-f") != std::string::npos ? "in.fa.molbench.fai" : "in.fa.fai";
      EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "in.fa", index, "out.txt", "r.bed"}));
    }
}

}  // namespace
