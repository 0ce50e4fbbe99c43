// Runs the built program as the engine and users do and checks output, error lines and exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "program_run.hpp"

namespace fs = std::filesystem;

namespace {

using orvan::molbench::testing::kProgram;
using orvan::molbench::testing::read_file;
using Result = orvan::molbench::testing::ProgramResult;

using orvan::molbench::testing::read_fasta;
using orvan::molbench::testing::reverse_complement;
using orvan::molbench::testing::wrap60;

class Program : public orvan::molbench::testing::ProgramChecks {
 protected:
  Program() : ProgramChecks("molbench_prog_") {}
};

TEST_F(Program, ContigFilterOfTheEngineKeepsLongContigsWrapped) {
  const std::string c500(500, 'A'), c70(70, 'C');
  write("contigs.fasta",
        ">edge_1 len=70\n" + c70 + "\n>edge_2 len=500 cov=3.1\n" + c500.substr(0, 80) + "\n" + c500.substr(80) + "\n");
  const Result r = run("seq -m 500 contigs.fasta");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string want = ">edge_2 len=500 cov=3.1\n";
  for (std::size_t i = 0; i < 500; i += 60) want += c500.substr(i, 60) + "\n";
  EXPECT_EQ(r.out, want);
  // The remove-gaps advice is a warning, printed even when quiet.
  EXPECT_NE(run("--quiet seq -m 500 contigs.fasta").err.find("[WARN]"), std::string::npos);
}

TEST_F(Program, ReadsGzipInputAndWritesOutputFile) {
  write("r.fa", ">a\nACGT\n>b\nAC\n");
  ASSERT_EQ(std::system(("gzip -k '" + (dir_ / "r.fa").string() + "'").c_str()), 0);
  Result r = run("seq -m 3 r.fa.gz -o kept.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "kept.fa"), ">a\nACGT\n");
  r = run("-o root.fa seq -M 2 r.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "root.fa"), ">b\nAC\n");
  r = run("seq -s", (dir_ / "r.fa").string());
  EXPECT_EQ(r.out, "ACGT\nAC\n");
}

// -o follows a link (the link stays, the file it names gets the records) and writes into a
// FIFO, plain or compressed, never replacing either.
TEST_F(Program, OutputFollowsLinksAndWritesIntoFifos) {
  write("r.fa", ">a\nACGT\n");
  for (const std::string suffix : {"", ".gz", ".zst"}) {
    SCOPED_TRACE("suffix " + suffix);
    const fs::path real = dir_ / ("real" + suffix), link = dir_ / ("link" + suffix), fifo = dir_ / ("fifo" + suffix);
    write("real" + suffix, "old");
    fs::create_symlink(real.filename(), link);
    Result r = run("seq r.fa -o " + link.filename().string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(run("seq " + real.filename().string()).out, ">a\nACGT\n");

    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(rfd, 0);
    r = run_bounded("seq r.fa -o " + fifo.filename().string());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << "the FIFO was replaced";
    char buf[256];
    const ssize_t got = ::read(rfd, buf, sizeof buf);
    ::close(rfd);
    EXPECT_GT(got, 0) << "nothing came through the FIFO";
  }
}

// A name of the standard output given to -o is written through the descriptor: into a pipe (there
// was "cannot create /dev/stdout"), and after what a `>>` redirection keeps (a new file renamed over
// it lost "PREVIOUS"); glued to its option too. A regular file named by -o is still replaced by a
// rename (a new file at its name), and a run that fails on a refused input leaves it as it was.
TEST_F(Program, DescriptorNamesAreWrittenThroughAndAFailedRunKeepsTheEarlierOutput) {
  write("g.fa", ">a\nACGTACGTAC\n");
  write("bad.fq", "@a\nACGT\n+\nII\n");
  const auto shell = [&](const std::string& line) {
    const std::string cmd = "cd '" + dir_.string() + "' && " + line;
    return WEXITSTATUS(std::system(cmd.c_str()));
  };
  const std::string bin = "'" + kProgram.string() + "' ";
  for (const std::string out : {"-o /dev/stdout", "-o/dev/stdout", "--out-file=/dev/stdout", "-o /dev/fd/1"}) {
    SCOPED_TRACE(out);
    // The program's status through the pipe: the shell's is cat's.
    ASSERT_EQ(shell("{ " + bin + "faidx g.fa a:1-4 " + out + " 2>err.txt; echo $? > status.txt; } | cat > piped.txt"),
              0);
    EXPECT_EQ(read_file(dir_ / "status.txt"), "0\n") << read_file(dir_ / "err.txt");
    EXPECT_EQ(read_file(dir_ / "piped.txt"), ">a:1-4\nACGT\n");
    write("acc.txt", "PREVIOUS\n");
    EXPECT_EQ(shell(bin + "seq g.fa " + out + " >> acc.txt 2>err.txt"), 0) << read_file(dir_ / "err.txt");
    EXPECT_EQ(read_file(dir_ / "acc.txt"), "PREVIOUS\n>a\nACGTACGTAC\n");
  }
  EXPECT_FALSE(fs::exists(dir_ / ".acc.txt")) << "no temporary beside the file appended to";

  write("result.txt", "PREVIOUS RESULT\n");
  Result r = run("stats bad.fq -o result.txt");
  EXPECT_EQ(r.code, 255) << r.err;
  EXPECT_EQ(read_file(dir_ / "result.txt"), "PREVIOUS RESULT\n") << "a refused run replaced the earlier output";
  r = run("stats -T g.fa bad.fq -o result.txt");
  EXPECT_EQ(r.code, 255) << r.err;
  EXPECT_EQ(read_file(dir_ / "result.txt"), "PREVIOUS RESULT\n") << "a run refused at its second file published";
  // The record-writing commands too: the records of the first file, written before the second
  // is refused, are not published, and a refused count publishes no empty file.
  for (const std::string args :
       {"seq g.fa bad.fq -o result.txt", "head -n 5 g.fa bad.fq -o result.txt", "head -n 0 g.fa -o result.txt"}) {
    r = run(args);
    EXPECT_EQ(r.code, 255) << args << ": " << r.err;
    EXPECT_EQ(read_file(dir_ / "result.txt"), "PREVIOUS RESULT\n") << args;
  }
  fs::remove(dir_ / "result.txt");
  r = run("head -n 0 g.fa -o result.txt");
  EXPECT_EQ(r.code, 255) << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "result.txt")) << "a refused count left an empty output";
  write("result.txt", "PREVIOUS RESULT\n");
  // The valid twin: the statistics replace the file, by a rename (a new file at the name).
  struct stat before {};
  ASSERT_EQ(::stat((dir_ / "result.txt").c_str(), &before), 0);
  r = run("stats -T g.fa -o result.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "result.txt").rfind("file\tformat", 0), 0u) << read_file(dir_ / "result.txt");
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "result.txt").c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "written in place, not renamed over";
}

// A descriptor closed when the program starts gets the number of the program's first file (a
// staged output): its name given as an output is refused naming it, and no output is written (the
// duplicates went into o.txt, the BAM into f.txt). Open at the start, the same name is written
// through as before.
TEST_F(Program, ADescriptorClosedAtStartIsRefusedNotWrittenIntoAnotherOutput) {
  write("a.fa", ">x\nACGTTGCAAGGCTTAAGC\n>y\nTTTTGGGGCCCCAAAA\n>x2\nACGTTGCAAGGCTTAAGC\n");
  write("b.fa", ">z\nACGTTGCAAGGCTTAAGC\n");
  write("q.fa", ">q\nACGTTGCAAGGCTTAAGC\n");
  const auto shell = [&](const std::string& line) {
    return WEXITSTATUS(std::system(("cd '" + dir_.string() + "' && '" + kProgram.string() + "' " + line).c_str()));
  };
  for (const std::string args :
       {"rmdup -s -d /dev/fd/3 -D d.txt -o o.txt a.fa b.fa", "fish -f q.fa -b /dev/fd/3 -o f.txt a.fa"}) {
    SCOPED_TRACE(args);
    EXPECT_NE(shell(args + " 2>err.txt 3>&-"), 0);
    const std::string err = read_file(dir_ / "err.txt");
    EXPECT_NE(err.find("/dev/fd/3"), std::string::npos) << err;
    EXPECT_NE(err.find("not open when the program started"), std::string::npos) << err;
    for (const char* name : {"o.txt", "d.txt", "f.txt"}) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  }
  ASSERT_EQ(shell("rmdup -s -d /dev/fd/3 -D d.txt -o o.txt a.fa b.fa 3>dups.fa 2>err.txt"), 0)
      << read_file(dir_ / "err.txt");
  EXPECT_EQ(read_file(dir_ / "dups.fa"), ">x2\nACGTTGCAAGGCTTAAGC\n>z\nACGTTGCAAGGCTTAAGC\n");
  EXPECT_EQ(read_file(dir_ / "o.txt"), ">x\nACGTTGCAAGGCTTAAGC\n>y\nTTTTGGGGCCCCAAAA\n");
}

// An index beside its FASTA is read only when it is a regular file: a FIFO there blocked faidx for
// good (it opened it to read it as the index), a device gave an empty index. Either is replaced by
// the index made anew, and the run gives the records.
TEST_F(Program, AFifoOrADeviceAtTheIndexIsReplaced) {
  write("g.fa", ">a\nACGTACGTAC\n");
  for (const std::string kind : {"FIFO", "device"}) {
    for (const std::string index : {"g.fa.fai", "g.fa.molbench.fai"}) {
      SCOPED_TRACE(kind + " at " + index);
      const fs::path at = dir_ / index;
      fs::remove(at);
      if (kind == "FIFO") {
        ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
      } else if (::mknod(at.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) {
        continue;  // no right to make a device (not root)
      }
      const Result r = run_bounded(index == "g.fa.fai" ? "faidx g.fa a:1-4" : "faidx -f g.fa a:1-4");
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, ">a:1-4\nACGT\n");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      EXPECT_EQ(read_file(at).substr(0, 2), "a\t");
    }
  }
}

// The two-pass roads read their input twice (the index, then each record by its offset): a device
// is refused by name (it was read until stopped, or the run ended with status 0), and a FIFO fed
// once is copied to a plain file first, as standard input is, and sorted, shuffled or split as the
// file would be (the fetches waited for a writer for ever). A CRLF file is written with line feeds
// alone, as the in-memory roads write it (its carriage returns were left in the sequences).
TEST_F(Program, TwoPassRoadsRefuseADeviceAndReadAFifoOnce) {
  const std::string text = ">b x\nTTGCAAC\n>a\nACGT\n>c\nGG\n";
  write("r.fa", text);
  for (const char* cmd : {"sort -2", "shuffle -2 -s 3", "split -2 -p 2 -O parts"}) {
    SCOPED_TRACE(cmd);
    const Result device = run_bounded(std::string(cmd) + " /dev/zero");
    EXPECT_EQ(device.code, 255);
    EXPECT_NE(device.err.find("fastx: cannot read /dev/zero: it is a character device, not a file (a device may "
                              "never end)"),
              std::string::npos)
        << device.err;
    fs::remove_all(dir_ / "parts");
    const Result file = run(std::string(cmd) + " r.fa");
    ASSERT_EQ(file.code, 0) << file.err;
    const std::string parts = fs::exists(dir_ / "parts") ? read_file(dir_ / "parts" / "r.part_001.fa") : "";
    fs::remove_all(dir_ / "parts");
    ASSERT_EQ(::mkfifo((dir_ / "fed.fa").c_str(), 0600), 0);
    const std::string line = "cd '" + dir_.string() + "' && { timeout 20 '" + kProgram.string() + "' " + cmd +
                             " fed.fa >fifo.txt 2>err.txt & timeout 20 sh -c 'cat r.fa > fed.fa'; wait $!; }";
    const int rc = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << rc << read_file(dir_ / "err.txt");
    EXPECT_EQ(read_file(dir_ / "fifo.txt"), file.out);
    if (!parts.empty()) {
      EXPECT_EQ(read_file(dir_ / "parts" / "fed.part_001.fa"), parts);
    }
    EXPECT_FALSE(fs::exists(dir_ / "fed.fa.fastx")) << "the copy of the FIFO was left";
    fs::remove(dir_ / "fed.fa");
  }
  // faidx reads its FASTA to index it, then for the records: a FIFO is refused unopened, as a device.
  ASSERT_EQ(::mkfifo((dir_ / "idx.fa").c_str(), 0600), 0);
  for (const std::string& input : {std::string("idx.fa"), std::string("/dev/zero")}) {
    const Result r = run_bounded("faidx " + input);
    EXPECT_EQ(r.code, 255) << input;
    EXPECT_NE(r.err.find("fail to open seq file: open " + input + ": it is a "), std::string::npos) << r.err;
  }
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  write("crlf.fa", crlf);
  const Result r = run("sort -2 crlf.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, run("sort r.fa").out);
}

// An input read through the system's stream names (/dev/stdin of a file or of a pipe, /dev/fd/0,
// /proc/self/fd/0) or a FIFO gets no file beside it: the index of each road that keeps one (and the
// copy of a pipe) is made in a scratch folder of the run in the temporary folder, which the run
// removes, and the output is the regular file's. A regular file still gets its index beside it, in
// a folder below /dev too (/dev/shm, a memory file system users keep files in).
TEST_F(Program, NoFileBesideAnInputReadThroughDevOrAFifo) {
  // One line a record (a pipe's copy is written in lines of 60), and a wrapped twin for the roads
  // that read the file itself.
  const std::string lines = ">b x\nTTGCAAC\n>a\nACGT\n>c\nGGATTACA\n";
  const std::string wrapped = ">b x\nTTGC\nAAC\n>a\nACGT\n>c\nGGAT\nTACA\n";
  fs::create_directories(dir_ / "tmp");
  fs::create_directories(dir_ / "fifo");
  const auto sh = [&](const std::string& line) {
    const std::string cmd = "cd '" + dir_.string() + "' && TMPDIR='" + (dir_ / "tmp").string() +
                            "' timeout 20 sh -c '" + line + "' >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : 128, read_file(dir_ / "out.txt"),
                  read_file(dir_ / "err.txt")};
  };
  // What a split run wrote, its parts' names aside (they follow the input's name).
  const auto parts = [&] {
    std::vector<std::string> texts;
    if (fs::exists(dir_ / "parts"))
      for (const auto& e : fs::directory_iterator(dir_ / "parts")) texts.push_back(read_file(e.path()));
    std::sort(texts.begin(), texts.end());
    fs::remove_all(dir_ / "parts");
    return texts;
  };
  const std::string bin = "\"" + kProgram.string() + "\" ";
  struct Case {
    std::string command;  // {} stands for the input
    bool pipes;           // the command reads a pipe (faidx and subseq refuse one: they read twice)
  };
  const Case cases[] = {
      {"sort -2 {}", true},        {"shuffle -2 -s 3 {}", true},   {"split -2 -p 2 -O parts {}", true},
      {"faidx {} a c:2-3", false}, {"faidx -f {} \"b x\"", false}, {"subseq --chr a --chr c -r 2:3 {}", false},
  };
  const char* const beside_dev[] = {"/dev/stdin.molbench.fai", "/dev/stdin.fai", "/dev/stdin.fastx",
                                    "/dev/stdin.fastx.molbench.fai"};
  // The regular file's twin in a folder of its own below /dev/shm, where the machine has one.
  struct Folder {
    fs::path path;
    ~Folder() {
      std::error_code ec;
      if (!path.empty()) fs::remove_all(path, ec);
    }
  } shm;
  std::string shm_pattern = "/dev/shm/molbench_prog_XXXXXX";
  if (!fs::is_directory("/dev/shm"))
    std::cout << "[ SKIPPED  ] the /dev/shm rows: /dev/shm is not a folder here\n";
  else if (::access("/dev/shm", W_OK) != 0 || ::mkdtemp(shm_pattern.data()) == nullptr)
    std::cout << "[ SKIPPED  ] the /dev/shm rows: /dev/shm is not writable here\n";
  else
    shm.path = shm_pattern;
  for (const Case& c : cases) {
    for (const std::string& text : {lines, wrapped}) {
      SCOPED_TRACE(c.command + (text == lines ? "" : ", wrapped lines"));
      write("r.fa", text);
      for (const char* index : {"r.fa.molbench.fai", "r.fa.fai"}) fs::remove(dir_ / index);
      const auto with = [&](const std::string& input) {
        std::string line = c.command;
        line.replace(line.find("{}"), 2, input);
        return bin + line;
      };
      const Result file = sh(with("r.fa"));
      ASSERT_EQ(file.code, 0) << file.err;
      const std::vector<std::string> file_parts = parts();
      EXPECT_TRUE(fs::exists(dir_ / "r.fa.molbench.fai") || fs::exists(dir_ / "r.fa.fai")) << "no index beside r.fa";
      if (!shm.path.empty()) {
        const fs::path there = shm.path / "r.fa";
        SCOPED_TRACE(there.string());
        fs::copy_file(dir_ / "r.fa", there, fs::copy_options::overwrite_existing);
        for (const char* index : {"r.fa.molbench.fai", "r.fa.fai"}) fs::remove(shm.path / index);
        const Result r = sh(with(there.string()));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, file.out);
        EXPECT_EQ(parts(), file_parts);
        EXPECT_TRUE(fs::exists(shm.path / "r.fa.molbench.fai") || fs::exists(shm.path / "r.fa.fai"))
            << "no index beside " << there;
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "the scratch folder was left";
      }
      std::vector<std::string> roads = {with("/dev/stdin") + " <r.fa", with("/dev/fd/0") + " <r.fa",
                                        with("/proc/self/fd/0") + " <r.fa"};
      if (c.pipes && text == lines) {
        roads.push_back("cat r.fa | " + with("/dev/stdin"));
        fs::remove(dir_ / "fifo" / "fed.fa");
        ASSERT_EQ(::mkfifo((dir_ / "fifo" / "fed.fa").c_str(), 0600), 0);
        roads.push_back("cat r.fa > fifo/fed.fa & " + with("fifo/fed.fa") + "; wait");
      }
      for (const std::string& road : roads) {
        SCOPED_TRACE(road);
        const Result r = sh(road);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, file.out);
        EXPECT_EQ(parts(), file_parts);
        for (const char* made : beside_dev) EXPECT_FALSE(fs::exists(made)) << made;
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "the scratch folder was left";
        std::vector<std::string> in_fifo_folder;
        for (const auto& e : fs::directory_iterator(dir_ / "fifo")) in_fifo_folder.push_back(e.path().filename());
        EXPECT_LE(in_fifo_folder.size(), 1u) << "a file was made beside the FIFO";
      }
    }
  }
  // faidx asked for the index alone would make nothing a later run finds: refused.
  const Result alone = sh(bin + "faidx /dev/stdin <r.fa");
  EXPECT_EQ(alone.code, 255);
  EXPECT_NE(alone.err.find("cannot keep the FASTA index of /dev/stdin beside it"), std::string::npos) << alone.err;
  for (const char* made : beside_dev) EXPECT_FALSE(fs::exists(made)) << made;
  // A regular file below /dev/shm is the user's: its index alone is made beside it.
  if (!shm.path.empty()) {
    fs::remove(shm.path / "r.fa.fai");
    const Result beside = sh(bin + "faidx " + (shm.path / "r.fa").string());
    EXPECT_EQ(beside.code, 0) << beside.err;
    EXPECT_TRUE(fs::is_regular_file(shm.path / "r.fa.fai")) << "no index beside " << shm.path / "r.fa";
  }
}

// A file an option names is refused when it is a device, as every input is, the file named. An
// input read twice (counted, then sampled; looked at, then cut) refuses a FIFO before opening it,
// instead of waiting for a second writer.
TEST_F(Program, OptionFilesRefuseADeviceAndInputsReadTwiceAFifo) {
  const std::string text = ">a\nACGT\n>b\nTTGCA\n";
  write("r.fa", text);
  // /dev/null, which ends at once, so that a reader that does not refuse it ends too.
  const std::string device = "/dev/null: it is a character device, not a file (a device may never end)";
  const std::vector<Case> cases = {
      {"replace -p '(a)' -r '{kv}' -k /dev/null r.fa", 255, "", "read key-value file: open " + device},
      {"amplicon -p /dev/null r.fa", 255, "", "load primers from '/dev/null': open " + device},
      {"faidx -l /dev/null r.fa", 255, "", "cannot read " + device},
      {"subseq --gtf /dev/null r.fa", 255, "", "cannot read " + device},
      {"fish -f /dev/null r.fa", 255, "", "cannot read " + device},
  };
  check(cases, true);
  // The FIFO holds the records and a writer stays attached: a reader that opened it would wait.
  const fs::path fifo = dir_ / "fed.fa";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int fd = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  for (const std::string cmd : {"sample -2 -n 1 fed.fa", "subseq -r 1:2 fed.fa"}) {
    SCOPED_TRACE(cmd);
    const std::string line = "cd '" + dir_.string() + "' && timeout 20 '" + kProgram.string() + "' " + cmd +
                             " </dev/null >out.txt 2>err.txt";
    const int rc = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 255) << rc;
    const std::string err = read_file(dir_ / "err.txt");
    EXPECT_NE(err.find("cannot read fed.fa: it is a FIFO, whose bytes can be read only once, and this input is "
                       "read more than once: give a regular file"),
              std::string::npos)
        << err;
  }
  ::close(fd);
}

// The key-value file of replace and the primer file of amplicon are read as the plain files they
// name: "-" is a file of that name (standard input, here a table of its own, is not read) and a
// compressed file gives its compressed bytes, which are no table. The file "-" is an input all the
// same, which no output may replace.
TEST_F(Program, KeyValueAndPrimerFilesAreReadAsPlainFiles) {
  write("r.fa", ">a\nACGT\n");
  const std::string replace = "replace -p '(a)' -r '{kv}' -k ", amplicon = "amplicon -P -p ";
  const struct {
    std::string cmd, dash, from_stdin, file, plain;
  } commands[] = {{replace, "a\tfrom_file\n", "a\tfrom_stdin\n", "kv.txt", "a\tplain\n"},
                  {amplicon, "p\tAC\n", "p\tGT\n", "pr.tsv", "p\tCG\n"}};
  const struct {
    std::string cmd, file, out_words;
    int code;
    std::string out, err;
  } cases[] = {
      {replace, "-", "", 0, ">from_file\nACGT\n", ""},
      {replace, "./-", "", 0, ">from_file\nACGT\n", ""},
      {replace, "kv.txt", "", 0, ">plain\nACGT\n", ""},
      {replace, "kv.txt.gz", "", 255, "", "read kv.txt.gz: line 1: binary byte 0x1f (not text)"},
      {amplicon, "-", "", 0, ">a\nAC\n", "1 primer pair loaded"},
      {amplicon, "./-", "", 0, ">a\nAC\n", ""},
      {amplicon, "pr.tsv", "", 0, ">a\nCG\n", ""},
      {amplicon, "pr.tsv.gz", "", 255, "", "read pr.tsv.gz: line 1: binary byte 0x1f (not text)"},
      {amplicon, "/dev/zero", "", 255, "",
       "load primers from '/dev/zero': open /dev/zero: it is a character device, not a file (a device may never end)"},
      {amplicon, "-", " -o ./-", 255, "", "the output ./- is the input ./-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cmd + c.file + c.out_words);
    for (const auto& command : commands) {
      if (command.cmd != c.cmd) continue;
      write("-", command.dash);
      write("stdin.txt", command.from_stdin);
      write(command.file, command.plain);
      ASSERT_EQ(std::system(("gzip -kf '" + (dir_ / command.file).string() + "'").c_str()), 0);
    }
    const std::string dash = read_file(dir_ / "-");
    const Result r = run(c.cmd + c.file + " r.fa" + c.out_words, (dir_ / "stdin.txt").string());
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_ / "-"), dash);
  }
}

// A file an option names that cannot be opened is reported with the system's reason in lower
// case, as every path error is.
TEST_F(Program, OptionFilesThatCannotBeOpenedGiveTheReason) {
  write("r.fa", ">a\nACGT\n");
  const std::string why = "open missing: no such file or directory";
  const std::vector<Case> cases = {
      {"replace -p '(a)' -r '{kv}' -k missing r.fa", 255, "", "read key-value file: " + why},
      {"amplicon -p missing r.fa", 255, "", "load primers from 'missing': " + why},
      {"--infile-list missing seq", 255, "", "read file list from 'missing': " + why},
  };
  check(cases, false);
}

// The input list is UTF-8 text read whole: a folder, or bytes that are no UTF-8 text, cannot be
// read as a list and are refused in the words of every list read failure; a list with CR LF line
// ends, a blank line and no last line end is read.
TEST_F(Program, InputListsThatCannotBeReadAsText) {
  write("r.fa", ">a\nACGT\n");
  write("bad.txt", "r.fa\n\xff\n");
  write("good.txt", "r.fa\r\n \r\nr.fa");
  fs::create_directories(dir_ / "lists");
  const struct {
    std::string args, in;
    int code;
    std::string out, err;
  } cases[] = {
      {"--infile-list lists seq", "/dev/null", 255, "",
       "\x1b[31m[ERRO]\x1b[0m read file list from 'lists': open lists: is a directory\n"},
      {"--infile-list bad.txt seq", "/dev/null", 255, "",
       "\x1b[31m[ERRO]\x1b[0m read file list from 'bad.txt': open bad.txt: stream did not contain valid UTF-8\n"},
      {"--infile-list - seq", (dir_ / "bad.txt").string(), 255, "",
       "\x1b[31m[ERRO]\x1b[0m read file list from '-': stream did not contain valid UTF-8\n"},
      {"--infile-list good.txt seq", "/dev/null", 0, ">a\nACGT\n>a\nACGT\n", ""},
      {"--infile-list - seq", (dir_ / "good.txt").string(), 0, ">a\nACGT\n>a\nACGT\n", ""},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args, c.in);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

TEST_F(Program, OutputThatIsAnInputIsRefusedAndTheInputKept) {
  const std::string text = ">b\nTTGCA\n>a\nACGT\n";
  write("r.fa", text);
  write("list.txt", "r.fa\n");
  fs::create_symlink("r.fa", dir_ / "link.fa");
  // The input named as the output, through a link, through the input list and by a second
  // output of the same command.
  for (const std::string args :
       {"seq r.fa -o r.fa", "seq r.fa -o link.fa", "grep -p a r.fa -o r.fa", "sort r.fa -o link.fa",
        "shuffle r.fa -o r.fa", "stats r.fa -o r.fa", "fx2tab r.fa -o r.fa", "--infile-list list.txt seq -o r.fa",
        "rmdup r.fa -D r.fa -o o.fa", "seq r.fa -o r.fa.gz", "head -n 1 link.fa -o r.fa"}) {
    SCOPED_TRACE(args);
    if (args.find(".gz") != std::string::npos) {
      fs::remove(dir_ / "r.fa.gz");
      fs::create_symlink("r.fa", dir_ / "r.fa.gz");
    }
    const Result r = run(args);
    EXPECT_EQ(r.code, 255);
    EXPECT_NE(r.err.find("r.fa"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_ / "r.fa"), text);
  }
  EXPECT_EQ(run("seq r.fa -o other.fa").code, 0);
}

// A file a command reads beside its sequences (an input list, a pattern, key-value or region
// file) is an input too, as is the first of two outputs: none may be named as an output, by
// name or through a link. Each is refused and left as it was.
TEST_F(Program, AuxiliaryInputsAndEarlierOutputsAreNotOverwritten) {
  const std::map<std::string, std::string> kept = {{"r.fa", ">a\nACGT\n>b\nTTGCA\n"},
                                                   {"list", "r.fa\n"},
                                                   {"pats", "a\n"},
                                                   {"kv.txt", "a\tx\n"},
                                                   {"r.bed", "a\t0\t2\n"},
                                                   {"f", "first\n"},
                                                   {"pr.tsv", "p\tAC\n"},
                                                   {"reg", "a:1-2\n"},
                                                   {"q.fa", ">q\nACGT\n"},
                                                   {"r1.fq", "@a\nAC\n+\nII\n"},
                                                   {"r2.fq", "@a\nGT\n+\nII\n"},
                                                   {"w.txt", "a_sliding:1-4\na_sliding:2-5\n"}};
  fs::create_symlink("pats", dir_ / "pats.link");
  fs::create_symlink("pr.tsv", dir_ / "pr.link");
  fs::create_symlink("q.fa", dir_ / "q.link");
  // Read 1's first part would be written through this link over read 2, before read 2 is read.
  fs::create_directory(dir_ / "sd");
  fs::create_symlink("../r2.fq", dir_ / "sd" / "r1.part_001.fq");
  const struct {
    std::string args, file;
  } cases[] = {
      {"seq -X list -o list", "list"},
      {"grep -f pats r.fa -o pats", "pats"},
      {"grep -f pats r.fa -o pats.link", "pats"},
      {"grep -f pats.link r.fa -o pats", "pats"},
      {"replace -p '(a)' -r '{kv}' -k kv.txt r.fa -o kv.txt", "kv.txt"},
      {"subseq --bed r.bed r.fa -o r.bed", "r.bed"},
      {"rmdup -s -D f r.fa -o f", "f"},
      {"rmdup -s -D f r.fa -o ./f", "f"},
      {"amplicon -p pr.tsv r.fa -o pr.tsv", "pr.tsv"},
      {"amplicon -p pr.tsv r.fa -o ././pr.tsv", "pr.tsv"},
      {"amplicon -p pr.tsv r.fa -o pr.link", "pr.tsv"},
      {"faidx -l reg r.fa -o reg", "reg"},
      {"fish -f q.fa r.fa -o q.fa", "q.fa"},
      // The BAM file is written in place, not through the output: checked as an output all the same.
      {"fish -f q.fa r.fa -b q.fa", "q.fa"},
      {"fish -f q.fa r.fa -b ./q.fa", "q.fa"},
      {"fish -f q.fa r.fa -b q.link", "q.fa"},
      {"fish -f q.fa r.fa -b out.fa -o out.fa", "out.fa"},
      {"fish -f q.fa r.fa -b r.fa", "r.fa"},
      {"merge-slides w.txt -o w.txt", "w.txt"},
      {"rename -m -O . q.fa", "q.fa"},
      {"split2 -1 r1.fq -2 r2.fq -p 2 -O sd", "r2.fq"},
      {"split2 -1 r1.fq -2 r2.fq -p 2 -O sd -f", "r2.fq"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    for (const auto& [name, text] : kept) write(name, text);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 255) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    if (kept.count(c.file)) {
      EXPECT_EQ(read_file(dir_ / c.file), kept.at(c.file));
    }
  }
  // The same files read and written elsewhere still run.
  for (const auto& [name, text] : kept) write(name, text);
  EXPECT_EQ(run("grep -f pats r.fa -o out.fa").code, 0);
  EXPECT_EQ(run("rmdup -s -D d.fa r.fa -o out.fa").code, 0);
  const Result fish = run("fish -f q.fa r.fa -b out.bam -o out.tsv");
  EXPECT_EQ(fish.code, 0) << fish.err;
  EXPECT_EQ(read_file(dir_ / "out.bam").substr(0, 4), std::string("\x1f\x8b\x08\x04"));
  const Result amplicon = run("amplicon -P -p pr.tsv r.fa -o out.fa");
  EXPECT_EQ(amplicon.code, 0) << amplicon.err;
  EXPECT_EQ(read_file(dir_ / "out.fa"), ">a\nAC\n");
  const Result split = run("split2 -1 r1.fq -2 r2.fq -p 2 -O parts");
  EXPECT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(read_file(dir_ / "parts" / "r2.part_001.fq"), kept.at("r2.fq"));
}

// What a folder holds, for a check that it was left alone: each entry under it with the text of
// a file or the target of a link.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(e.path(), folder).string();
    entries[name] = e.is_symlink()        ? "-> " + fs::read_symlink(e.path()).string()
                    : e.is_regular_file() ? read_file(e.path())
                                          : "folder";
  }
  return entries;
}

// A folder a forced run empties and makes again (-f of rename -m, pair, split and split2; -U of
// split's two-pass road, which removes a folder in the index's place) never holds an input: by
// any spelling of either name or through a link, the run is refused before anything is removed,
// and every file of the folder is kept. A folder holding none is emptied, one not made yet is
// made, and a second run into the same folder goes through.
TEST_F(Program, AForcedOutputFolderHoldingAnInputIsKept) {
  const std::string fa = ">a\nACGT\n>a\nGG\n", fq = "@a\nAC\n+\nII\n";
  const std::string abs = (dir_ / "d").string();
  const auto lay = [&] {
    for (const char* name : {"d", "L", "in.link", "in.fa.molbench.fai", "out"}) fs::remove_all(dir_ / name);
    fs::create_directories(dir_ / "d" / "sub");
    fs::create_directories(dir_ / "in.fa.molbench.fai");
    for (const char* name : {"d/in.fa", "d/sub/deep.fa", "in.fa", "hard.fa", "soft.fa", "in.fa.molbench.fai/x.fa"})
      write(name, fa);
    for (const char* name : {"d/r2.fq", "r1.fq", "r2.fq"}) write(name, fq);
    write("d/other.txt", "kept\n");
    fs::create_directory_symlink("d", dir_ / "L");
    fs::create_symlink("d/in.fa", dir_ / "in.link");
    fs::create_hard_link(dir_ / "hard.fa", dir_ / "d" / "hard");
    fs::create_symlink("../soft.fa", dir_ / "d" / "soft");
  };
  const struct {
    std::string args, folder, input;
  } cases[] = {
      {"rename -m -O d -f d/in.fa", "d", "d/in.fa"},
      {"rename -m -O ./d -f d/in.fa", "./d", "d/in.fa"},
      {"rename -m -O d/ -f d/in.fa", "d/", "d/in.fa"},
      {"rename -m -O " + abs + " -f d/in.fa", abs, "d/in.fa"},
      {"rename -m -O L -f d/in.fa", "L", "d/in.fa"},  // a link to the folder
      {"rename -m -O d -f in.link", "d", "in.link"},  // a link to the input in it
      {"rename -m -O d -f in.fa d/sub/deep.fa", "d", "d/sub/deep.fa"},
      {"rename -m -O d -f hard.fa", "d", "hard.fa"},  // a hard link of the input in it
      {"rename -m -O d -f soft.fa", "d", "soft.fa"},  // a symbolic link to the input in it
      {"pair -1 r1.fq -2 d/r2.fq -O d -f", "d", "d/r2.fq"},
      {"pair -1 d/r2.fq -2 r2.fq -O " + abs + " -f", abs, "d/r2.fq"},
      {"split -s 1 -O ./d -f d/in.fa", "./d", "d/in.fa"},
      {"split2 -p 2 -O d/ -f d/in.fa", "d/", "d/in.fa"},
      {"split2 -1 r1.fq -2 d/r2.fq -p 2 -O L -f", "L", "d/r2.fq"},
      {"split -2 -U -p 2 -O out in.fa in.fa.molbench.fai/x.fa", "in.fa.molbench.fai", "in.fa.molbench.fai/x.fa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    lay();
    const auto before = snapshot(dir_ / "d"), index_before = snapshot(dir_ / "in.fa.molbench.fai");
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 255);
    EXPECT_NE(r.err.find("refusing to empty the output folder " + c.folder + ": it holds the input " + c.input),
              std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(dir_ / "d"), before);
    EXPECT_EQ(snapshot(dir_ / "in.fa.molbench.fai"), index_before);
  }
  // The same commands into a folder that holds no input.
  const std::string valid[] = {"rename -m -O out -f in.fa", "pair -1 r1.fq -2 r2.fq -O out -f",
                               "split -s 1 -O out -f in.fa", "split2 -p 2 -O out -f in.fa",
                               "split2 -1 r1.fq -2 r2.fq -p 2 -O out -f"};
  for (const auto& args : valid) {
    SCOPED_TRACE(args);
    lay();
    fs::create_directories(dir_ / "out");
    write("out/stale.txt", "x");
    for (int round = 0; round < 2; ++round) {  // the second run finds the first one's outputs
      const Result r = run(args);
      EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out" / "stale.txt"));
    EXPECT_FALSE(fs::is_empty(dir_ / "out"));
  }
  lay();
  const Result made = run("rename -m -O new/deep -f d/in.fa");
  EXPECT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(read_file(dir_ / "new" / "deep" / "in.fa"), ">a\nACGT\n>a_2\nGG\n");
  EXPECT_EQ(read_file(dir_ / "d" / "in.fa"), fa);
  // The index's own file is replaced under -U, as before.
  fs::remove_all(dir_ / "in.fa.molbench.fai");
  write("in.fa.molbench.fai", "stale\t1\t1\t1\t2\n");
  const Result index = run("split -2 -U -p 2 -O out in.fa");
  EXPECT_EQ(index.code, 0) << index.err;
  EXPECT_NE(read_file(dir_ / "in.fa.molbench.fai").find("a\t4\t"), std::string::npos);
}

// A forced run (-f of split, split2, pair and rename -m) empties its output folder only once its
// new files are in place: one that fails (a NUL in a record, a short quality line, a write over
// the file-size limit) leaves every entry of the folder as it was, and a folder it made is gone
// again. split2 names the file whose record it refuses. The same runs on sound inputs leave the
// new files alone in the folder, those at an earlier entry's name included.
TEST_F(Program, AForcedRunThatFailsLeavesItsFolderAsItWas) {
  write("in.fa", ">a\nACGT\n>b\nGGCC\n>c\nTT\n");
  write("nul.fa", std::string(">a\nACGT\n>b\nGG\0CC\n>c\nTT\n", 22));
  write("r1.fq", "@a\nACGT\n+\nIIII\n@b\nGG\n+\nII\n");
  write("r2.fq", "@a\nACGT\n+\nIIII\n@b\nGG\n+\nII\n");
  write("nul.fq", std::string("@a\nACGT\n+\nIIII\n@b\nG\0\n+\nII\n", 27));
  write("short.fq", "@a\nACGT\n+\nIIII\n@b\nGG\n+\nI\n");
  std::string big;
  for (int i = 0; i < 100; ++i) big += ">r" + std::to_string(i) + "\n" + std::string(400, "ACGT"[i % 4]) + "\n";
  write("big.fa", big);
  write("elsewhere.txt", "x\n");
  const auto lay = [&] {
    fs::remove_all(dir_ / "od");
    fs::create_directories(dir_ / "od" / "sub");
    write("od/in.part_001.fa", "old part\n");
    write("od/in.fa", "old copy\n");
    write("od/mine.txt", "keep\n");
    write("od/sub/x.txt", "x\n");
    fs::create_symlink("../elsewhere.txt", dir_ / "od" / "link");
  };
  const struct {
    std::string args, err;
  } failing[] = {
      {"split -p 2 -f -O od nul.fa", "nul.fa: record 2 (line 4): binary byte 0x00"},
      {"split -i -f -O od nul.fa", "nul.fa: record 2 (line 4): binary byte 0x00"},
      {"split2 -p 2 -f -O od short.fq", "short.fq: fastx: unequal sequence and quality"},
      {"split2 -p 2 -f -O od -1 r1.fq -2 short.fq", "short.fq: fastx: unequal sequence and quality"},
      {"pair -1 r1.fq -2 nul.fq -O od -f", "binary byte 0x00"},
      {"rename -m -O od -f in.fa nul.fa", "nul.fa: record 2 (line 4): binary byte 0x00"},
  };
  for (const auto& c : failing) {
    SCOPED_TRACE(c.args);
    lay();
    const auto before = snapshot(dir_ / "od");
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 255);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(dir_ / "od"), before);
  }
  // A write that fails: rename's second file passes the file-size limit.
  lay();
  const auto before = snapshot(dir_ / "od");
  const std::string limited = "cd '" + dir_.string() + "' && (trap '' XFSZ; ulimit -f 8; exec '" + kProgram.string() +
                              "' rename -m -O od -f in.fa big.fa) </dev/null >/dev/null 2>err.txt";
  const int rc = std::system(limited.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 255) << rc;
  EXPECT_NE(read_file(dir_ / "err.txt").find("cannot write od/big.fa: File too large"), std::string::npos)
      << read_file(dir_ / "err.txt");
  EXPECT_EQ(snapshot(dir_ / "od"), before);
  // A folder the failing run made is gone again; one it found is kept.
  for (const std::string args : {"split -p 2 -O new/deep nul.fa", "split2 -p 2 -O new/deep short.fq",
                                 "pair -1 r1.fq -2 nul.fq -O new/deep", "rename -m -O new/deep in.fa nul.fa"}) {
    fs::create_directories(dir_ / "new");
    EXPECT_EQ(run(args).code, 255) << args;
    EXPECT_TRUE(fs::is_empty(dir_ / "new")) << args;
    fs::remove_all(dir_ / "new");
    EXPECT_EQ(run(args).code, 255) << args;
    EXPECT_FALSE(fs::exists(dir_ / "new")) << args;
  }
  // The valid twins: the folder holds the new files alone.
  const struct {
    std::string args;
    std::map<std::string, std::string> files;
  } passing[] = {
      {"split -p 2 -f -O od in.fa", {{"in.part_001.fa", ">a\nACGT\n>b\nGGCC\n"}, {"in.part_002.fa", ">c\nTT\n"}}},
      {"split2 -s 1 -f -O od r1.fq",
       {{"r1.part_001.fq", "@a\nACGT\n+\nIIII\n"}, {"r1.part_002.fq", "@b\nGG\n+\nII\n"}}},
      {"pair -1 r1.fq -2 r2.fq -O od -f",
       {{"r1.fq", "@a\nACGT\n+\nIIII\n@b\nGG\n+\nII\n"}, {"r2.fq", "@a\nACGT\n+\nIIII\n@b\nGG\n+\nII\n"}}},
      {"rename -m -O od -f in.fa", {{"in.fa", ">a\nACGT\n>b\nGGCC\n>c\nTT\n"}}},
  };
  for (const auto& c : passing) {
    SCOPED_TRACE(c.args);
    lay();
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(snapshot(dir_ / "od"), c.files);
  }
  EXPECT_EQ(read_file(dir_ / "elsewhere.txt"), "x\n");
}

// fish's BAM file is written beside its name and put in place whole: a write that fails (the file
// size limit here) keeps the file it would have replaced and leaves nothing behind, where the
// BAM was cut short in place.
TEST_F(Program, FishBamFileIsPutInPlaceOnlyWhole) {
  std::string refs;
  std::uint64_t x = 7;
  for (int i = 0; i < 300; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    refs += ">r" + std::to_string(i) + "_" + std::to_string(x) + std::to_string(x >> 7) + "\nACGTACGTTTGACCA\n";
  }
  write("r.fa", refs);
  // A query that matches nothing: the BAM's header alone passes the limit, and the hits, which
  // go to standard error, leave room for the message.
  write("q.fa", ">q\nGGGGGGGGGGGG\n");
  write("out.bam", "old");
  // The compression library keeps its stream when the last flush fails (its close returns before
  // freeing it): under the leak checker that would be the exit status, not the program's.
  const std::string line =
      "cd '" + dir_.string() +
      "' && (trap '' XFSZ; ulimit -f 1; ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "exec '" +
      kProgram.string() + "' fish -f q.fa r.fa -b out.bam -o out.tsv) </dev/null >/dev/null 2>err.txt";
  const int rc = std::system(line.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 255) << rc;
  EXPECT_NE(read_file(dir_ / "err.txt").find("write out.bam: "), std::string::npos) << read_file(dir_ / "err.txt");
  EXPECT_EQ(read_file(dir_ / "out.bam"), "old");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"err.txt", "out.bam", "q.fa", "r.fa"}));
  const Result r = run("fish -f q.fa r.fa -b out.bam -o out.tsv");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir_ / "out.bam").substr(0, 4), std::string("\x1f\x8b\x08\x04"));
}

TEST_F(Program, CompressedOutputByNameReadsBack) {
  write("r.fa", ">a\nACGT\n");
  for (const std::string name : {"o.fa.gz", "o.fa.ZST", "o.fa.xz", "o.fa.bz2", "o.fa"}) {
    ASSERT_EQ(run("seq r.fa -o " + name).code, 0) << name;
    if (name == "o.fa") {
      EXPECT_EQ(read_file(dir_ / name), ">a\nACGT\n");
      continue;
    }
    EXPECT_NE(read_file(dir_ / name), ">a\nACGT\n") << name << " was written plain";
    const Result back = run("seq " + name);
    EXPECT_EQ(back.out, ">a\nACGT\n") << name;
  }
}

// The editing and ordering commands: the output never takes a separate word that begins with a
// hyphen (-o -x is -o without its value, no file "-x" made); the values that may begin with one
// take it, a number's only when it is negative where only negative numbers are values.
TEST_F(Program, EditAndOrderCommandsTakeHyphenWordsOnlyWhereTheyMay) {
  write("r.fa", ">a\nACGT\n>b\nAAAA\n");
  write("w.txt", "x_sliding:1-10\n");
  const std::vector<Case> cases = {
      {"merge-slides -o -x w.txt", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"merge-slides -r -x w.txt", 255, "flag needs an argument: 'r' in -r\n", ""},
      {"merge-slides -l -x w.txt", 255, "flag needs an argument: 'l' in -l\n", ""},
      {"merge-slides -g -1 w.txt", 255, "", "value of flag --max-gap should be greater than 0"},
      {"merge-slides -l -1 w.txt", 255, "", "value of flag --min-overlap should be greater than 0"},
      {"mutate -o -x -p 1:A r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"mutate -p -1:G r.fa", 0, ">a\nACGG\n>b\nAAAG\n", ""},
      {"mutate -d -2:-1 -s -b r.fa", 0, ">a\nACGT\n>b\nAAAA\n", ""},
      {"mutate -i -1:T -f -x r.fa", 255, "", "-x"},
      {"replace -o -x -p a r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"replace -p -x -r -y r.fa", 0, ">a\nACGT\n>b\nAAAA\n", ""},
      {"replace -p a --nr-width -2 r.fa", 255, "", "value of flag --nr-width should be greater than 0"},
      {"replace -p a -I -1 r.fa", 255, "", "value of flag --key-capt-idx should be greater than 0"},
      {"replace -p a -r b -m - --f-pattern -a r.fa", 0, ">a\nACGT\n>b\nAAAA\n", ""},
      {"rename -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"rename -N -1 r.fa", 255, "", "value of flag --start-num should be greater than 0"},
      {"rename -1 -s - r.fa", 0, ">a-1\nACGT\n>b-1\nAAAA\n", ""},
      {"restart -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"restart -i -1 r.fa", 0, ">a\nTACG\n>b\nAAAA\n", ""},
      {"sort -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"sort -L -x r.fa", 255, "flag needs an argument: 'L' in -L\n", ""},
      {"sort -l -b -G -A r.fa", 0, ">b\nAAAA\n>a\nACGT\n", ""},
      {"shuffle -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"shuffle -s -x r.fa", 255, "flag needs an argument: 's' in -s\n", ""},
  };
  check(cases, false);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "-x"));
  const Result seeded = run("shuffle -s -5 r.fa");
  EXPECT_EQ(seeded.code, 0) << seeded.err;
  EXPECT_EQ(seeded.out, run("shuffle --rand-seed=-5 r.fa").out);
}

TEST_F(Program, CommandLineErrors) {
  write("list.txt", "gone.txt\n");
  write("r.fa", ">a\nACGT\n");
  const std::vector<Case> cases = {
      {"--version", 255, "unknown flag: --version\n", "Error: unknown flag: --version"},
      {"foo", 255, "unknown command \"foo\" for \"molbench\"\n", "Run 'molbench --help' for usage."},
      {"help", 255, "unknown command \"help\" for \"molbench\"\n", "Run 'molbench --help' for usage."},
      {"seq -j", 255, "flag needs an argument: 'j' in -j\n", ""},
      {"seq --threads", 255, "flag needs an argument: --threads\n", ""},
      {"seq -j abc", 255,
       "invalid argument \"abc\" for \"-j, --threads\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax\n", ""},
      {"seq -j 99999999999999999999", 255,
       "invalid argument \"99999999999999999999\" for \"-j, --threads\" flag: "
       "strconv.ParseInt: parsing \"99999999999999999999\": value out of range\n",
       ""},
      {"-Z seq", 255, "unknown shorthand flag: 'Z' in -Z\n", ""},
      // An option is named by its own letter, not by that of an option of the same long name in
      // another command (grep's -R/--region, seq's -Q/--min-qual, grep's -p/--pattern): subseq's
      // -R is a switch, and fish has no -Q.
      {"subseq -r", 255, "flag needs an argument: 'r' in -r\n", ""},
      {"subseq -R -r", 255, "flag needs an argument: 'r' in -r\n", ""},
      {"amplicon -F A -r", 255, "flag needs an argument: 'r' in -r\n", ""},
      {"mutate -s", 255, "flag needs an argument: 's' in -s\n", ""},
      {"fish -q abc", 255,
       "invalid argument \"abc\" for \"-q, --min-qual\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax\n", ""},
      // A global option's separate value word beginning with a hyphen is an option, but a negative
      // number for the numbers; attached, it is the value.
      {"seq -j -x", 255, "flag needs an argument: 'j' in -j\n", ""},
      {"seq -j -1", 255, "", "\x1b[31m[ERRO]\x1b[0m value of flag --threads should be greater than 0\n"},
      {"-t -x seq", 255, "flag needs an argument: 't' in -t\n", ""},
      {"seq --id-regexp -x", 255, "flag needs an argument: --id-regexp\n", ""},
      {"seq --id-regexp=-x", 255, "", "regular expression must contain"},
      {"-o -x seq", 255, "flag needs an argument: 'o' in -o\n", ""},
      // seq's bounds take a negative number as their separate word; no other value of seq takes a
      // word that begins with a hyphen.
      {"seq -m -1 -M -1 -Q -1.5 -R -2 r.fa", 0, ">a\nACGT\n", ""},
      {"seq -m -x r.fa", 255, "flag needs an argument: 'm' in -m\n", ""},
      {"seq -Q -x r.fa", 255, "flag needs an argument: 'Q' in -Q\n", ""},
      {"seq -b -5 r.fa", 255, "flag needs an argument: 'b' in -b\n", ""},
      {"seq -G -x r.fa", 255, "flag needs an argument: 'G' in -G\n", ""},
      {"seq -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"seq -G=-x -o=- r.fa", 0, ">a\nACGT\n", ""},
      // The same for stats, watch, sliding, sum and sana; sliding's window and step take any such
      // word, to refuse it afterwards.
      {"stats -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"stats -G -x r.fa", 255, "flag needs an argument: 'G' in -G\n", ""},
      {"watch -B -5 r.fa", 255, "flag needs an argument: 'B' in -B\n", ""},
      {"watch -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"sliding -W 2 -s 1 -S -x r.fa", 255, "flag needs an argument: 'S' in -S\n", ""},
      {"sliding -W -5 -s 1 r.fa", 255, "", "value of flag -W (--window) should be greater than 0"},
      {"sum -G -x r.fa", 255, "flag needs an argument: 'G' in -G\n", ""},
      {"sum -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"sana -o -x r.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"sana -I -x r.fa", 255, "flag needs an argument: 'I' in -I\n", ""},
      {"-j 0 seq", 255, "", "\x1b[31m[ERRO]\x1b[0m value of flag --threads should be greater than 0\n"},
      {"seq -u -l", 255, "", "could not give both flags -l (--lower-case) and -u (--upper-case)"},
      {"--alphabet-guess-seq-length 5 --id-regexp '\\S+' seq", 255, "",
       "fastx: regular expression must contain \"(\" and \")\" to capture matched ID. default: ^(\\S+)\\s?\n"},
      {"--alphabet-guess-seq-length 999 seq", 255, "", "should >= 1000\n"},
      {"seq -m 10 -M 5", 255, "", "[ERRO]"},
      {"seq missing.fa", 255, "", "[ERRO]\x1b[0m stat missing.fa: no such file or directory\n"},
      {"merge-slides missing.txt", 255, "", "[ERRO]\x1b[0m stat missing.txt: no such file or directory\n"},
      {"--infile-list list.txt merge-slides", 255, "",
       "check file 'gone.txt': stat gone.txt: no such file or directory\n"},
      {"", 0, "molbench", ""},
      {"--quiet", 0, "molbench", ""},
      {"version extra words", 0, "molbench 0.3.0\n", ""},
      {"-j 0 --seq-type foo -o v.txt version", 0, "molbench 0.3.0\n", ""},
      {"--compress-level 0 seq -o o.FA.GZ", 255, "", "compression level out of range for gzip format (1-9): 0"},
      {"--compress-level 5 seq -o o.zst", 255, "", "compression level out of range for zstd format (1-4): 5"},
      {"--compress-level 99 -o - seq", 0, "", ""},
      {"grep -h", 0, "keep the records whose identifier, header or sequence matches a pattern\n", ""},
      // Help is given where it is asked for: what follows it is not read.
      {"stats -h --foo -j abc", 0, "print one table row per input file: record count and length figures\n", ""},
      {"-h stats", 0, "molbench 0.3.0", ""},
      {"--help foo", 0, "molbench 0.3.0", ""},
      {"stats -h", 0, "print one table row per input file: record count and length figures\n", ""},
      {"--quiet -j 2", 0, "molbench 0.3.0", ""},
      // The hidden aliases reach their commands.
      {"concate", 255, "", "at least 2 files needed"},
      {"dup -n 0", 255, "", "value of flag --times should be greater than 0"},
      {"stat -h", 0, "print one table row per input file: record count and length figures\n", ""},
      {"stat missing.fa", 255, "", "missing.fa"},
  };
  check(cases, true);
}

// The counts of duplicate and head-genome take a separate next word only when it is a negative
// number: any other word that begins with "-" is an option, and the count lacks its value. The
// other valued options of these commands take any next word.
// The global options are checked before any command runs (version and genautocomplete excepted),
// and the identifier rule they set is the one seq -i applies.
TEST_F(Program, GlobalOptionChecksAndIdentifierRules) {
  write("a.fa", ">a d\nACGTACGTAC\n");
  write("ids.fa", ">gi|110645304|ref|NC_002516.2| Pseudomonas\nA\n>seq1 desc\nA\n>seq2\tdesc\nA\n> lead\nA\n");
  const std::string whole = ">gi|110645304|ref|NC_002516.2| Pseudomonas\nA\n>seq1 desc\nA\n>seq2\tdesc\nA\n> lead\nA\n";
  const std::vector<Case> cases = {
      {"-j 999 seq a.fa", 0, ">a d\nACGTACGTAC\n", ""},
      {"-j 1000 seq a.fa", 255, "",
       "\x1b[31m[ERRO]\x1b[0m are your seriously? 1000 threads? It will exhaust your RAM\n"},
      {"-j -5 seq a.fa", 255, "", "value of flag --threads should be greater than 0\n"},
      {"-t DNA seq a.fa", 0, ">a d\nACGTACGTAC\n", ""},
      {"-t foo seq a.fa", 255, "", "invalid sequence type: foo, available value: dna|rna|protein|unlimit|auto\n"},
      {"-t foo genautocomplete --file c.sh", 0, "", "bash completion file for molbench saved to c.sh"},
      {"-w -1 seq a.fa", 255, "", "value of flag --line-width should be greater than 0\n"},
      {"-w 4 seq a.fa", 0, ">a d\nACGT\nACGT\nAC\n", ""},
      {"-w 0 seq a.fa", 0, ">a d\nACGTACGTAC\n", ""},
      {"--id-regexp '(a)[' seq a.fa", 255, "", "fastx: fail to compile regexp: (a)[\n"},
      {"--alphabet-guess-seq-length -1 seq a.fa", 255, "",
       "value of flag --alphabet-guess-seq-length should be greater than 0\n"},
      {"--alphabet-guess-seq-length 0 seq a.fa", 0, ">a d\nACGTACGTAC\n", ""},
      {"--alphabet-guess-seq-length 1000 seq a.fa", 0, ">a d\nACGTACGTAC\n", ""},
      // The default rule: up to the first blank or tab; a header that begins with one has an empty identifier.
      {"seq -i ids.fa", 0, ">gi|110645304|ref|NC_002516.2|\nA\n>seq1\nA\n>seq2\nA\n>\nA\n", ""},
      {"--id-regexp '^(\\S+)\\s?' seq -i ids.fa", 0, ">gi|110645304|ref|NC_002516.2|\nA\n>seq1\nA\n>seq2\nA\n>\nA\n",
       ""},
      // The NCBI rule wins over a custom one; a header without a barred field before a blank is whole.
      {"--id-ncbi --id-regexp '^(\\S)' seq -i ids.fa", 0, ">NC_002516.2\nA\n>seq1 desc\nA\n>seq2\tdesc\nA\n> lead\nA\n",
       ""},
      // A rule without a first group yields whole headers.
      {"--id-regexp '(?:s)' seq -i ids.fa", 0, whole, ""},
      {"--id-regexp '(e)' seq -i ids.fa", 0, ">e\nA\n>e\nA\n>e\nA\n>e\nA\n", ""},
  };
  check(cases, false);
  // Warnings are printed under --quiet, information lines are not.
  check({{"--quiet seq -m 1 a.fa", 0, ">a d\nACGTACGTAC\n",
          "\x1b[33m[WARN]\x1b[0m you may switch on flag -g/--remove-gaps to remove spaces\n"},
         {"-t dna seq a.fa", 0, ">a d\nACGTACGTAC\n",
          "[INFO]\x1b[0m when flag -t (--seq-type) given, flag -v (--validate-seq) is automatically switched on\n"}},
        false);
  EXPECT_EQ(run("--quiet -t dna seq a.fa").err, "");
  // The version command skips the checks.
  check({{"-j 1000 version", 0, "molbench 0.3.0\n", ""}, {"-j -5 -w -1 version", 0, "molbench 0.3.0\n", ""}}, true);
}

TEST_F(Program, CountsTakeOnlyANegativeNumberAsTheirNextWord) {
  write("r.fa", ">a x y\nAC\n>b x z\nGG\n");
  const std::vector<Case> cases = {
      {"duplicate -n -o o.fa r.fa", 255, "flag needs an argument: 'n' in -n\n", ""},
      {"dup --times -o o.fa r.fa", 255, "flag needs an argument: --times\n", ""},
      {"head-genome -m -o o.fa r.fa", 255, "flag needs an argument: 'm' in -m\n", ""},
      {"head-genome --mini-common-words --quiet r.fa", 255, "flag needs an argument: --mini-common-words\n", ""},
      {"duplicate -n -2 r.fa", 255, "", "value of flag --times should be greater than 0"},
      {"duplicate -n -0 r.fa", 255, "", "value of flag --times should be greater than 0"},
      {"head-genome -m -1 r.fa", 255, "", "value of flag --mini-common-words should be greater than 0"},
      {"duplicate -n 2 r.fa", 0, ">a x y\nAC\n>a x y\nAC\n>b x z\nGG\n>b x z\nGG\n", ""},
      {"head-genome -m 1 r.fa", 0, ">a x y\nAC\n>b x z\nGG\n", ""},
      {"duplicate -n -2.5 r.fa", 255, "invalid argument \"-2.5\" for \"-n, --times\" flag", ""},
      {"head -n -o r.fa", 255, "invalid argument \"-o\" for \"-n, --number\" flag", ""},
      {"range -r -2:-1 r.fa", 0, ">a x y\nAC\n>b x z\nGG\n", ""},
      {"sample -n -2 r.fa", 255, "", "value of -n (--number) and should be greater than 0"},
  };
  check(cases, true);
}

// Of the record-set and split commands only these options take a separate next word that begins
// with a hyphen: sample's number, proportion and seed, head's number, range's range, split's
// region, split's and split2's counts (refused then as no unsigned number) and concat's filler
// and separator (any such word), duplicate's and head-genome's counts (a negative number only).
// Every other value, output files and folders included, is given attached when it begins with a
// hyphen; "-" alone is still a value.
TEST_F(Program, OnlyTheNamedOptionsTakeAHyphenWordAsTheirValue) {
  write("a.fa", ">a x\nAC\n>b\nGG\n");
  write("b.fa", ">a y\nAC\n>c\nTT\n");
  write("r1.fq", "@p\nA\n+\nI\n");
  write("r2.fq", "@p\nC\n+\nI\n");
  const std::vector<Case> cases = {
      {"common -o -x a.fa b.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"rmdup -d -x a.fa", 255, "flag needs an argument: 'd' in -d\n", ""},
      {"rmdup --dup-num-file -x a.fa", 255, "flag needs an argument: --dup-num-file\n", ""},
      {"sample -p 1 -o -x a.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"head -o -x a.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"range -r 1:1 -o -x a.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"duplicate --out-file -x a.fa", 255, "flag needs an argument: --out-file\n", ""},
      {"head-genome -o -x a.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"pair -1 -x -2 r2.fq", 255, "flag needs an argument: '1' in -1\n", ""},
      {"pair -1 r1.fq -2 r2.fq -O -x", 255, "flag needs an argument: 'O' in -O\n", ""},
      {"split -p 1 -O -x a.fa", 255, "flag needs an argument: 'O' in -O\n", ""},
      {"split -p 1 -e -x a.fa", 255, "flag needs an argument: 'e' in -e\n", ""},
      {"split -i --by-id-prefix -x a.fa", 255, "flag needs an argument: --by-id-prefix\n", ""},
      {"split2 -p 1 -O -x a.fa", 255, "flag needs an argument: 'O' in -O\n", ""},
      {"split2 -1 -x -p 1", 255, "flag needs an argument: '1' in -1\n", ""},
      {"split2 -l -1 a.fa", 255, "flag needs an argument: 'l' in -l\n", ""},
      {"split -p -x a.fa", 255,
       "invalid argument \"-x\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \"-x\": invalid syntax\n", ""},
      {"concat -o -x a.fa b.fa", 255, "flag needs an argument: 'o' in -o\n", ""},
      // Attached, such a value is taken; "-" alone is a value (standard output).
      {"common --out-file=-x a.fa b.fa", 0, "", ""},
      {"common -o - a.fa b.fa", 0, ">a x\nAC\n", ""},
      {"sample -p 1 -s -3 -o - a.fa", 0, ">a x\nAC\n>b\nGG\n", ""},
      {"sample -p 1e-300 -n -0 a.fa", 0, "", "0 sequences outputted"},
      {"concat -s -x -o - a.fa b.fa", 0, ">a x-xy\nACAC\n", ""},
      {"concat -f -F -N a.fa b.fa", 0, "", ""},
      {"split -r -1:-1 -O=-parts a.fa", 0, "", "write 1 sequences to file: -parts/a.part_-1:-1_C.fa"},
  };
  check(cases, true);
  EXPECT_EQ(read_file(dir_ / "-x"), ">a x\nAC\n");
  EXPECT_FALSE(fs::exists(dir_ / "a.fa.split"));
  EXPECT_TRUE(fs::exists(dir_ / "-parts" / "a.part_-1:-1_G.fa"));
}

// Split's two plain flags take no value; its attached booleans take "true" or "false" after "=",
// and a separate word after one of them is an input.
TEST_F(Program, SplitFlagsRefuseAValueItsBooleansTakeAnAttachedOne) {
  write("in.fa", ">a\nAC\n>b\nGG\n");
  const std::vector<Case> cases = {
      {"split -i=true in.fa", 255, "", "unexpected value \"true\" for \"-i, --by-id\" flag: it takes no value\n"},
      {"split --by-id=false in.fa", 255, "", "unexpected value \"false\" for \"-i, --by-id\" flag"},
      {"split -s 1 --dry-run=true in.fa", 255, "", "unexpected value \"true\" for \"-d, --dry-run\" flag"},
      {"split -i -d in.fa", 0, "", "write 1 sequences to file: in.fa.split/in.part_a.fa"},
      {"split -s 1 -2=false -k=false -d in.fa", 0, "", "write 1 sequences to file: in.fa.split/in.part_002.fa"},
      {"split -s 1 -d -f false in.fa", 255, "", "stat false: no such file or directory"},
  };
  check(cases, true);
  EXPECT_FALSE(fs::exists(dir_ / "in.fa.split"));
}

// The plain switches of common, rmdup, sample, pair and concat take no value: one attached with
// "=" is refused by the parser, while the switch alone acts.
TEST_F(Program, PlainSwitchesRefuseAnAttachedValue) {
  write("a.fa", ">a x\nAC\n>b\nGG\n");
  write("b.fa", ">a y\nAC\n>c\nTT\n");
  write("r1.fq", "@p\nA\n+\nI\n");
  write("r2.fq", "@p\nC\n+\nI\n");
  const std::vector<Case> cases = {
      {"common -s=true a.fa b.fa", 255, "", "unexpected value \"true\" for \"-s, --by-seq\" flag: it takes no value\n"},
      {"common --by-name=false a.fa b.fa", 255, "", "unexpected value \"false\" for \"-n, --by-name\" flag"},
      {"common -s -P=true a.fa b.fa", 255, "", "unexpected value \"true\" for \"-P, --only-positive-strand\" flag"},
      {"common -s -e=false a.fa b.fa", 255, "", "unexpected value \"false\" for \"-e, --check-embedded-seqs\" flag"},
      {"common -i=true a.fa b.fa", 255, "", "unexpected value \"true\" for \"-i, --ignore-case\" flag"},
      {"common -s -P -e -i a.fa b.fa", 0, ">a x\nAC\n", ""},
      {"rmdup -s=true a.fa", 255, "", "unexpected value \"true\" for \"-s, --by-seq\" flag"},
      {"rmdup --ignore-case=false a.fa", 255, "", "unexpected value \"false\" for \"-i, --ignore-case\" flag"},
      {"rmdup -s -P -i a.fa", 0, ">a x\nAC\n>b\nGG\n", ""},
      {"sample -n 1 --two-pass=true a.fa", 255, "", "unexpected value \"true\" for \"-2, --two-pass\" flag"},
      {"sample -n 5 -2 a.fa", 0, ">a x\nAC\n>b\nGG\n", ""},
      {"pair -1 r1.fq -2 r2.fq -u=true", 255, "", "unexpected value \"true\" for \"-u, --save-unpaired\" flag"},
      {"pair -1 r1.fq -2 r2.fq -O p -f=false", 255, "", "unexpected value \"false\" for \"-f, --force\" flag"},
      {"pair -1 r1.fq -2 r2.fq -O p -u -f", 0, "", ""},
      {"concat --full=true a.fa b.fa", 255, "", "unexpected value \"true\" for \"-f, --full\" flag"},
      {"concat -f a.fa b.fa", 0, "", ""},
  };
  check(cases, true);
  EXPECT_EQ(read_file(dir_ / "p" / "r1.fq"), "@p\nA\n+\nI\n");
}

// seq's quality bounds are decimal floats: hexadecimal (0x10 was 16) and a not-a-number with a
// payload are refused by the parser; a number beyond the float range is infinity (it was refused as
// out of range); negative numbers and a bare fraction are values.
TEST_F(Program, SeqQualityBoundsAreDecimalFloats) {
  write("r.fq", "@a\nAC\n+\n+?\n");
  const std::string rec = "@a\nAC\n+\n+?\n";
  const std::vector<Case> cases = {
      {"seq -Q 0x10 r.fq", 255,
       "invalid argument \"0x10\" for \"-Q, --min-qual\" flag: strconv.ParseInt: parsing \"0x10\": invalid syntax\n",
       "Error: invalid argument \"0x10\""},
      {"seq -R 'nan(1)' r.fq", 255,
       "invalid argument \"nan(1)\" for \"-R, --max-qual\" flag: strconv.ParseInt: parsing \"nan(1)\": invalid "
       "syntax\n",
       ""},
      {"seq -Q 1e400 r.fq", 0, "", ""},
      {"seq -R 1e400 r.fq", 0, rec, ""},
      // The average of qualities 10 and 30 is about 12.97.
      {"seq -Q 12.9e0 r.fq", 0, rec, ""},
      {"seq -Q .13e2 r.fq", 0, "", ""},
      {"seq -Q -5.5 -R +13 r.fq", 0, rec, ""},
  };
  check(cases, false);
}

// The switches of subseq, faidx, translate, convert, fx2tab, fa2fq and scat take no value either:
// "=true" or "=false" attached is refused by the parser, and the switch alone acts.
TEST_F(Program, SequenceCommandSwitchesRefuseAnAttachedValue) {
  write("a.fa", ">a x\nATGAAA\n");
  write("q.fq", "@a\nATGAAA\n+\n!!!!!!\n");
  fs::create_directories(dir_ / "s");
  write("s/r.fq", "@a\nAC\n+\nII\n");
  const std::string refused = "\" flag: it takes no value\n";
  const std::vector<Case> cases = {
      {"subseq -r 1:3 -R=true a.fa", 255, "", "unexpected value \"true\" for \"-R, --region-coord" + refused},
      {"subseq -r 1:3 --update-faidx=false a.fa", 255, "", "unexpected value \"false\" for \"-U, --update-faidx" + refused},
      {"--quiet subseq -r 1:3 -R q.fq", 0, "@a:1-3 \nATG\n+\n!!!\n", ""},
      {"faidx --full-head=true a.fa", 255, "", "unexpected value \"true\" for \"-f, --full-head" + refused},
      {"faidx -i=false a.fa", 255, "", "unexpected value \"false\" for \"-i, --ignore-case" + refused},
      {"--quiet faidx -i a.fa A:1-3", 0, ">a:1-3\nATG\n", ""},
      {"translate --trim=true a.fa", 255, "", "unexpected value \"true\" for \"--trim" + refused},
      {"translate -F=true a.fa", 255, "", "unexpected value \"true\" for \"-F, --append-frame" + refused},
      {"translate -F a.fa", 0, ">a_frame=1 x\nMK\n", ""},
      {"convert --dry-run=false q.fq", 255, "", "unexpected value \"false\" for \"-d, --dry-run" + refused},
      {"convert -f=true q.fq", 255, "", "unexpected value \"true\" for \"-f, --force" + refused},
      {"--quiet convert -d -f q.fq", 0, "", ""},
      {"fx2tab --length=false a.fa", 255, "", "unexpected value \"false\" for \"-l, --length" + refused},
      {"fx2tab -n -l a.fa", 0, "a x\t6\n", ""},
      {"fa2fq -f a.fa -P=true q.fq", 255, "", "unexpected value \"true\" for \"-P, --only-positive-strand" + refused},
      {"scat --find-only=true s", 255, "", "unexpected value \"true\" for \"-f, --find-only" + refused},
      {"scat -f -g=false s", 255, "", "unexpected value \"false\" for \"-g, --gz-only" + refused},
      {"--quiet scat -f s", 0, "@a\nAC\n+\nII\n", ""},
  };
  check(cases, false);
}

// The plain switches of seq, stats, sum, sliding, sana, watch, sort, shuffle, rename, replace and
// mutate, and the global ones, take no value: "=true" or "=false" attached is refused by the parser
// (it was read as a boolean, so "seq -r=false" left the records as they were), and the switch alone
// acts. The attached booleans of split and split2 still take "true" or "false".
TEST_F(Program, RecordAndEditSwitchesRefuseAnAttachedValue) {
  write("a.fa", ">a x\nATGAAA\n");
  const std::string refused = "\" flag: it takes no value\n";
  const std::vector<Case> cases = {
      {"seq -r=false a.fa", 255, "", "unexpected value \"false\" for \"-r, --reverse" + refused},
      {"seq --reverse=true a.fa", 255, "", "unexpected value \"true\" for \"-r, --reverse" + refused},
      {"seq -r a.fa", 0, ">a x\nAAAGTA\n", ""},
      {"stats --tabular=false a.fa", 255, "", "unexpected value \"false\" for \"-T, --tabular" + refused},
      {"sum -a=true a.fa", 255, "", "unexpected value \"true\" for \"-a, --all" + refused},
      {"sum -a a.fa", 0, "molbench.v0.1_DLS_k0_7903000b7300524f6ed94a0dc4df5620\ta.fa\t1\t6\n", ""},
      {"sliding -W 3 -s 3 --greedy=false a.fa", 255, "", "unexpected value \"false\" for \"-g, --greedy" + refused},
      {"sana -A=true a.fa", 255, "", "unexpected value \"true\" for \"-A, --allow-gaps" + refused},
      {"watch -y -f ReadLen --log=false a.fa", 255, "", "unexpected value \"false\" for \"-L, --log" + refused},
      {"sort -l=true a.fa", 255, "", "unexpected value \"true\" for \"-l, --by-length" + refused},
      {"shuffle --two-pass=false a.fa", 255, "", "unexpected value \"false\" for \"-2, --two-pass" + refused},
      {"rename -n=true a.fa", 255, "", "unexpected value \"true\" for \"-n, --by-name" + refused},
      {"replace -p A -r T --ignore-case=false a.fa", 255, "",
       "unexpected value \"false\" for \"-i, --ignore-case" + refused},
      {"replace -p A -r T -i a.fa", 0, ">T x\nATGAAA\n", ""},
      {"mutate -p 1:T -I=true a.fa", 255, "", "unexpected value \"true\" for \"-I, --ignore-case" + refused},
      {"--quiet=false seq a.fa", 255, "", "unexpected value \"false\" for \"--quiet" + refused},
      {"--id-ncbi=true seq a.fa", 255, "", "unexpected value \"true\" for \"--id-ncbi" + refused},
      {"--skip-file-check=false seq a.fa", 255, "", "unexpected value \"false\" for \"--skip-file-check" + refused},
      {"--quiet --id-ncbi --skip-file-check seq a.fa", 0, ">a x\nATGAAA\n", ""},
      {"--quiet split -f=true -p 2 a.fa", 0, "", ""},
      {"--quiet split2 --force=false -p 2 a.fa -O s2", 0, "", ""},
  };
  check(cases, false);
}

// The part counts and sizes of split and split2 are unsigned: an optional "+" and digits only, over
// the whole 64-bit range; a sign, a blank or an empty value is refused by the parser.
TEST_F(Program, SplitCountsAreUnsignedOverTheirWholeRange) {
  write("in.fa", ">a\nAC\n>b\nGG\n>c\nTT\n");
  const std::vector<Case> cases = {
      {"split -s 18446744073709551615 -d in.fa", 0, "", "write 3 sequences to file: in.fa.split/in.part_001.fa"},
      {"split -p +2 -d in.fa", 0, "", "write 1 sequences to file: in.fa.split/in.part_002.fa"},
      {"split2 --by-size=18446744073709551615 in.fa -O s2", 0, "", "write 3 sequences to file: s2/in.part_001.fa"},
      {"split -s 18446744073709551616 in.fa", 255,
       "invalid argument \"18446744073709551616\" for \"-s, --by-size\" flag: strconv.ParseInt: parsing "
       "\"18446744073709551616\": value out of range\n",
       ""},
      {"split -p -1 in.fa", 255,
       "invalid argument \"-1\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \"-1\": invalid syntax\n", ""},
      {"split -p -0 in.fa", 255,
       "invalid argument \"-0\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \"-0\": invalid syntax\n", ""},
      {"split -p ' 1' in.fa", 255,
       "invalid argument \" 1\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \" 1\": invalid syntax\n", ""},
      {"split -p + in.fa", 255,
       "invalid argument \"+\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \"+\": invalid syntax\n", ""},
      {"split --by-size= in.fa", 255,
       "invalid argument \"\" for \"-s, --by-size\" flag: strconv.ParseInt: parsing \"\": invalid syntax\n", ""},
      {"split2 -p -2 in.fa", 255,
       "invalid argument \"-2\" for \"-p, --by-part\" flag: strconv.ParseInt: parsing \"-2\": invalid syntax\n", ""},
      {"split2 -s 99999999999999999999 in.fa", 255,
       "invalid argument \"99999999999999999999\" for \"-s, --by-size\" flag: strconv.ParseInt: parsing "
       "\"99999999999999999999\": value out of range\n",
       ""},
  };
  check(cases, true);
  EXPECT_FALSE(fs::exists(dir_ / "in.fa.split"));
}

// Split's two-pass road takes identifiers by the default expression, whose white space is that
// of any script (a no-break or an ideographic space ends an identifier too); the one-pass road
// cuts at a space or a tab only, as the global identifier rule does.
TEST_F(Program, SplitTwoPassIdentifiersEndAtAnyWhiteSpace) {
  write("in.fa",
        ">a\xc2\xa0"
        "b c\nC\n>a d\nG\n> lead\nT\n>a\xe3\x80\x80x\nA\n>b\nC\n");
  Result r = run("split -2 -i -d in.fa");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("write 3 sequences to file: in.fa.split/in.part_a.fasta\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("write 1 sequences to file: in.fa.split/in.part_ lead.fasta\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("write 1 sequences to file: in.fa.split/in.part_b.fasta\n"), std::string::npos) << r.err;
  r = run("split -i -d in.fa");
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* part : {"in.part_a\xc2\xa0"
                           "b.fa\n",
                           "in.part_a.fa\n", "in.part_.fa\n", "in.part_a\xe3\x80\x80x.fa\n"})
    EXPECT_NE(r.err.find(std::string("write 1 sequences to file: in.fa.split/") + part), std::string::npos) << r.err;
  // A user expression is read by the expression engine as written.
  r = run("--id-regexp '^(\\w)' split -2 -i -d -U in.fa");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("write 3 sequences to file: in.fa.split/in.part_a.fasta\n"), std::string::npos) << r.err;
}

// Common names its inputs in its progress lines; a name that is not UTF-8 text is shown with
// replacement characters, and the file is still read by its own name.
TEST_F(Program, CommonNamesItsInputsAsText) {
  write("a.fa", ">a x\nAC\n");
  write("b\xff.fa", ">a y\nGG\n");
  const Result r = run("common a.fa b?.fa");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ">a x\nAC\n");
  EXPECT_NE(r.err.find("read file 1/2: a.fa\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("read file 2/2: b\xef\xbf\xbd.fa\n"), std::string::npos) << r.err;
  const Result first = run("common b?.fa a.fa");
  EXPECT_NE(first.err.find("in the first file: b\xef\xbf\xbd.fa\n"), std::string::npos) << first.err;
  // The output is named the same way, given to the command or as the global output; the file
  // keeps its own name.
  for (const std::string args :
       {"common -o \"$(printf 'o\\377.fa')\" a.fa a.fa", "-o \"$(printf 'o\\377.fa')\" common a.fa a.fa"}) {
    const Result out = run(args);
    EXPECT_EQ(out.code, 0) << args << ": " << out.err;
    EXPECT_NE(out.err.find("1 common/shared sequences saved to: o\xef\xbf\xbd.fa\n"), std::string::npos)
        << args << ": " << out.err;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "o\xff.fa")) << args;
    std::filesystem::remove(dir_ / "o\xff.fa");
  }
}

// Help texts the record-set commands give their options.
TEST_F(Program, RecordSetOptionHelpTexts) {
  // Each option's line: its names, padded to the help column, then its help text.
  const auto line = [](std::string names, const std::string& help) {
    names.resize(38, ' ');
    return "\n" + names + help + "\n";
  };
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"sample -h", "  -n, --number <NUMBER>", "accepte les valeurs négatives ; l'oracle les refuse ensuite"},
      {"head -h", "  -n, --number <NUMBER>",
       "accepte les valeurs négatives ; l'oracle les refuse ensuite avec « value of flag --number should be "
       "greater than 0 » (head)"},
      {"range -h", "  -r, --range <REGION>", "Plage `start:end` (négatifs acceptés : `-r -5:-1`)"},
      {"split -h", "  -O, --out-dir <OUT_DIR>", "Sortie : la présence compte (défaut `<fichier>.split`)"},
      {"split -h", "  -r, --by-region <BY_REGION>", "`-r` : région (négatifs acceptés)"},
      {"split -h", "  -f, --force",
       "Booléens : `-f` ≡ `-f=true`, `-f=false` accepté, valeur nécessairement attachée (`=`), absents = "
       "faux"},
      {"split2 -h", "  -f, --force", "Booléen : `-f` ≡ `-f=true`, `-f=false` accepté (valeur attachée), absent = faux"},
  };
  for (const auto& [args, names, help] : cases) {
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << args;
    EXPECT_NE(r.out.find(line(names, help)), std::string::npos) << args << ":\n" << r.out;
  }
  // The positional words of pair and split2 have help texts of their own; other commands list none.
  for (const auto& [args, names, help] :
       {std::tuple<const char*, const char*, const char*>{"pair -h", "  [POSITIONALS]...",
                                                          "Positionnels (refusés par `run_pair`)"},
        {"split2 -h", "  [INPUTS]...", "Fichiers positionnels ; vide = stdin (`-`)"}}) {
    const Result r = run(args);
    EXPECT_NE(r.out.find("\n\nArguments:" + line(names, help) + "\nOptions:\n"), std::string::npos) << args << ":\n"
                                                                                                    << r.out;
  }
  EXPECT_EQ(run("split -h").out.find("Arguments:"), std::string::npos);
  // The other options of sample have no help text.
  EXPECT_NE(run("sample -h").out.find("\n  -p, --proportion <PROPORTION>\n"), std::string::npos);
}

// Every command's one-line description, in the root listing (the bare name for a command that has
// none) and at the top of the command's own page (which otherwise begins with the usage line).
const std::pair<const char*, const char*> kCommandDescriptions[] = {
    {"seq", ""},
    {"stats", "print one table row per input file: record count and length figures"},
    {"grep", "keep the records whose identifier, header or sequence matches a pattern"},
    {"sort", ""},
    {"head", "write the first records of the input"},
    {"sample", "keep a random subset of the records, by count or by proportion"},
    {"subseq", "cut regions out of sequences, by position or by BED/GTF features, with flanks"},
    {"translate", "turn nucleotide sequences into amino acids by a genetic code"},
    {"faidx", "build a FASTA index and read whole records or regions through it"},
    {"fx2tab", "write each record as one tab-separated line, with optional computed columns"},
    {"tab2fx", "turn tab-separated lines back into FASTA or FASTQ records"},
    {"replace", ""},
    {"rmdup", "drop the records whose identifier, header or sequence was seen before"},
    {"split", "cut each input into part files by record count, part count, identifier or region letters"},
    {"sliding", "write the fixed-width windows of every sequence at a fixed step"},
    {"locate", ""},
    {"common", "keep the records found in every input file, by identifier, header or sequence"},
    {"rename", ""},
    {"shuffle", "developer note: the parsed values fill both the option record and the shared settings slot"},
    {"duplicate", "write every record a given number of times"},
    {"range", "write the records between two positions of the input, counted from either end"},
    {"mutate", ""},
    {"convert", "rewrite FASTQ qualities from one encoding into another"},
    {"sum", ""},
    {"concat", "join the sequences that share an identifier across several files"},
    {"fq2fa", "write FASTQ records as FASTA, qualities left out"},
    {"fa2fq", ""},
    {"pair", "match the reads of two paired files by identifier into two outputs that keep mates in step"},
    {"restart", ""},
    {"sana", "définition complète des options de sana"},
    {"scat", "developer note: the complete settings wait in the shared settings slot for the run to take back"},
    {"watch", "report a running histogram of one measure of every record (length, quality, GC)"},
    {"amplicon", ""},
    {"fish", "align short query sequences against every record and list the hits"},
    {"head-genome", "write the leading records that belong to the first genome of the input"},
    {"merge-slides", ""},
    {"split2", ""},
    {"version", ""},
    {"genautocomplete", ""},
};

TEST_F(Program, CommandDescriptionsInTheListingAndOnEachPage) {
  std::string listing = "\n\nCommands:\n";
  for (const auto& [name, about] : kCommandDescriptions) {
    std::string left = std::string("  ") + name;
    if (*about) left.resize(std::max<std::size_t>(left.size() + 2, 19), ' ');
    listing += left + about + "\n";
  }
  const Result root = run("--help");
  EXPECT_EQ(root.code, 0);
  // The whole listing, in order, with nothing between its commands.
  EXPECT_NE(root.out.find(listing + "\nOptions:\n"), std::string::npos) << root.out;
  for (const auto& [name, about] : kCommandDescriptions) {
    const Result r = run(std::string(name) + " -h");
    EXPECT_EQ(r.code, 0) << name;
    const std::string top = (*about ? std::string(about) + "\n\n" : "") + "Usage: molbench " + name;
    EXPECT_EQ(r.out.rfind(top + " [OPTIONS] [ARGS]...\n\n", 0), 0u) << name << ":\n" << r.out;
  }
  // A hidden alias shows its command's page.
  EXPECT_EQ(run("rotate -h").out.rfind("Usage: molbench restart ", 0), 0u);
}

// No help page keeps the wording these commands were once described with, and the only environment
// variable a page names is the program's own.
TEST_F(Program, HelpPagesUseTheirOwnWording) {
  const char* const old[] = {
      "transform sequences",
      "simple statistics",
      "mismatch allowed",
      "sort sequences by",
      "print first N",
      "get subsequences by",
      "supporting ambiguous bases",
      "create the FASTA index file",
      "convert FASTA/Q to tabular",
      "convert tabular format to",
      "replace name/sequence by",
      "remove duplicated sequences",
      "split sequences into files",
      "extract subsequences in sliding windows",
      "find common sequences of multiple files",
      "rename duplicated IDs",
      "duplicate sequences N times",
      "print FASTA/Q records in a range",
      "edit sequence (point mutation",
      "convert FASTQ quality encoding",
      "compute message digest",
      "concatenate sequences with the same ID",
      "retrieve corresponding FASTQ",
      "match up paired-end reads",
      "reset start position",
      "real time recursive concatenation",
      "monitoring and online histograms",
      "using local alignment",
      "first genome with common prefixes",
      "merge sliding windows generated",
      "print version information",
      "generate shell autocompletion script",
      "recommended to switch on",
      "instead of full head",
      "qreater or equal",
      "greedy mode, i.e.",
      "same to -c/--circular",
      "checked afterwards)",
  };
  std::vector<std::pair<std::string, std::string>> pages = {{"--help", run("--help").out}};
  for (const auto& [name, about] : kCommandDescriptions) pages.emplace_back(name, run(std::string(name) + " -h").out);
  for (const auto& [args, page] : pages) {
    for (const char* phrase : old) EXPECT_EQ(page.find(phrase), std::string::npos) << args << ": " << phrase;
    for (std::size_t at = page.find("environment variable "); at != std::string::npos;
         at = page.find("environment variable ", at + 1))
      EXPECT_EQ(page.compare(at + 21, 9, "MOLBENCH_"), 0) << args << ": " << page.substr(at, 40);
  }
  EXPECT_NE(pages[0].second.find("environment variable MOLBENCH_THREADS"), std::string::npos);
}

// The commands whose options carry no help text list them by name only.
TEST_F(Program, OptionsWithoutHelpTextsAreListedByNameOnly) {
  for (const char* name :
       {"seq",       "stats",       "watch",  "sum",  "faidx",   "convert",  "fq2fa",   "fx2tab", "tab2fx",
        "scat",      "fa2fq",       "sana",   "grep", "locate",  "amplicon", "fish",    "common", "rmdup",
        "duplicate", "head-genome", "concat", "sort", "shuffle", "mutate",   "replace", "rename"}) {
    const std::string page = run(std::string(name) + " -h").out;
    const std::size_t from = page.find("\nOptions:\n"), to = page.find("\n      --quiet ");
    ASSERT_NE(from, std::string::npos) << name;
    ASSERT_NE(to, std::string::npos) << name;
    std::istringstream own(page.substr(from + 10, to - from - 9));
    for (std::string line; std::getline(own, line);) {
      const std::size_t names = line.find_first_not_of(' ');
      EXPECT_TRUE(names != std::string::npos && line.find("  ", names) == std::string::npos) << name << ": " << line;
    }
  }
}

// The options and positional words that carry a help text, and sliding's hidden circular alias.
TEST_F(Program, HelpTextsOfTheBasicCommandsAndTheirPositionalWords) {
  const auto line = [](std::string names, const std::string& help) {
    names.resize(38, ' ');
    return "\n" + names + help + "\n";
  };
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"sliding -h", "  -W, --window <WINDOW>",
       "valeurs négatives acceptées à la lecture, refusées ensuite avec « value of flag -W (--window) should be "
       "greater than 0 »"},
      {"sliding -h", "  -C, --circular-genome",
       "`-c/--circular` (déprécié) et `-C/--circular-genome` sont un seul interrupteur, au même effet"},
      {"genautocomplete -h", "      --file <FILE>", "autocompletion file"},
      {"genautocomplete -h", "      --shell <SHELL>", "autocompletion type (bash|zsh|fish|powershell)"},
  };
  for (const auto& [args, names, help] : cases) {
    const Result r = run(args);
    EXPECT_EQ(r.code, 0) << args;
    EXPECT_NE(r.out.find(line(names, help)), std::string::npos) << args << ":\n" << r.out;
  }
  for (const auto& [args, names, help] : {
           std::tuple<const char*, const char*, const char*>{
               "version -h", "  [ARGS]...", "Positionnels ignorés (`molbench version extra` → sortie, exit 0)"},
           {"genautocomplete -h", "  [ARGS]...", "Positionnels ignorés (`molbench genautocomplete bash`)"},
           {"merge-slides -h", "  [INPUTS]...", "Fichiers positionnels ; vide = stdin (`-`)"},
       }) {
    const Result r = run(args);
    EXPECT_NE(r.out.find("\n\nArguments:" + line(names, help) + "\nOptions:\n"), std::string::npos) << args << ":\n"
                                                                                                    << r.out;
  }
  // A long option name pushes its help text to the next line, in the help column.
  EXPECT_NE(run("merge-slides -h")
                .out.find("\n  -p, --comment-line-prefix <COMMENT_PREFIXES>\n" + std::string(38, ' ') +
                          "comment line prefix\n"),
            std::string::npos);
  // The deprecated spellings of -C are accepted and left out of the page.
  const std::string page = run("sliding -h").out;
  EXPECT_EQ(page.find("-c, "), std::string::npos) << page;
  EXPECT_EQ(page.find("--circular "), std::string::npos) << page;
  EXPECT_EQ(page.find("--circular\n"), std::string::npos) << page;
  write("ring.fa", ">r\nACGTA\n");
  const std::string circular = run("sliding -W 3 -s 2 -C ring.fa").out;
  EXPECT_EQ(circular, ">r_sliding:1-3\nACG\n>r_sliding:3-5\nGTA\n>r_sliding:5-2\nAAC\n");
  EXPECT_EQ(run("sliding -W 3 -s 2 -c ring.fa").out, circular);
  EXPECT_EQ(run("sliding -W 3 -s 2 --circular ring.fa").out, circular);
  EXPECT_NE(run("sliding -W 3 -s 2 ring.fa").out, circular);
}

// The input list: one path a line, CRLF ends dropped, lines of white space only (a no-break or an
// ideographic space among them) skipped, every other line a path as it stands; a missing path is
// named by the status query that found it, its reason as the system gives it in lower case.
TEST_F(Program, InputListEntriesAndMissingPaths) {
  write("a.fa", ">a\nAC\n");
  write("b.fa", ">b\nGG\n");
  write("c.fa", ">c\nTT\n");
  write("list.txt", "a.fa\r\n\r\n  \t\r\n\xc2\xa0\xe3\x80\x80\nb.fa\r\n");
  write("spaced.txt", " a.fa\n");
  const std::string nbsp = "\xc2\xa0";
  write("nbsp.txt", nbsp + "a.fa\n");
  const std::vector<Case> cases = {
      {"seq -X list.txt", 0, ">a\nAC\n>b\nGG\n", ""},
      {"seq -X list.txt c.fa", 0, ">c\nTT\n>a\nAC\n>b\nGG\n", ""},
      {"seq -X spaced.txt", 255, "", "[ERRO]\x1b[0m check file ' a.fa': stat  a.fa: no such file or directory\n"},
      {"seq -X spaced.txt --skip-file-check", 255, "", "[ERRO]\x1b[0m fastx: stat  a.fa: no such file or directory\n"},
      {"seq -X nbsp.txt", 255, "", "check file '" + nbsp + "a.fa': stat " + nbsp + "a.fa: no such file or directory\n"},
      {"seq none.fa --skip-file-check", 255, "", "[ERRO]\x1b[0m stat none.fa: no such file or directory\n"},
  };
  check(cases, false);
}

// An output that cannot be made is named by the opening, the system's reason in lower case, plain
// or compressed, given to the command or before it.
TEST_F(Program, OutputsThatCannotBeOpenedGiveTheReason) {
  write("a.fa", ">a\nAC\n");
  const std::vector<Case> cases = {
      {"seq a.fa -o nodir/x.fa", 255, "", "\x1b[31m[ERRO]\x1b[0m open nodir/x.fa: no such file or directory\n"},
      {"-o a.fa/x.fa.gz seq a.fa", 255, "", "\x1b[31m[ERRO]\x1b[0m open a.fa/x.fa.gz: not a directory\n"},
      {"seq a.fa -o nodir/x.fa.zst", 255, "", "\x1b[31m[ERRO]\x1b[0m open nodir/x.fa.zst: no such file or directory\n"},
      {"seq a.fa -o ok.fa", 0, "", ""},
  };
  check(cases, false);
  EXPECT_EQ(read_file(dir_ / "ok.fa"), ">a\nAC\n");
}

TEST_F(Program, SlidingWindows) {
  write("ten.fa", ">chr1 some description\nACGTACGTAC\n");
  write("three.fq", "\n@r1 x\nACG\n+\nIJK\n");
  write("empty.fa", ">e\n>f\nAC\n");
  write("long.fq", "@r\nAC\n+\nIJK\n");
  write("cut.fq", "@r\nACGT\n+\nII\n");
  const std::vector<Case> cases = {
      {"sliding -W 4 -s 3 ten.fa", 0, ">chr1_sliding:1-4\nACGT\n>chr1_sliding:4-7\nTACG\n>chr1_sliding:7-10\nGTAC\n",
       ""},
      {"sliding -W 4 -s 3 -g ten.fa", 0,
       ">chr1_sliding:1-4\nACGT\n>chr1_sliding:4-7\nTACG\n>chr1_sliding:7-10\nGTAC\n>chr1_sliding:10-10\nC\n", ""},
      {"sliding -W 4 -s 3 -C -S _w ten.fa", 0,
       ">chr1_w:1-4\nACGT\n>chr1_w:4-7\nTACG\n>chr1_w:7-10\nGTAC\n>chr1_w:10-3\nCACG\n", ""},
      // Circular is tested before greedy: with both, the last window runs round the circle.
      {"sliding -W 4 -s 3 -C -g ten.fa", 0,
       ">chr1_sliding:1-4\nACGT\n>chr1_sliding:4-7\nTACG\n>chr1_sliding:7-10\nGTAC\n>chr1_sliding:10-3\nCACG\n", ""},
      {"-w 2 sliding -W 3 -s 10 ten.fa", 0, ">chr1_sliding:1-3\nAC\nG\n", ""},
      {"sliding -W 5 -s 1 three.fq", 0, "", ""},
      {"sliding -W 5 -s 1 --greedy three.fq", 0,
       "@r1_sliding:1-3\nACG\n+\nIJK\n@r1_sliding:2-3\nCG\n+\nJK\n@r1_sliding:3-3\nG\n+\nK\n", ""},
      {"sliding -W 5 -s 1 -g empty.fa", 0, ">e_sliding:1-0\n\n>f_sliding:1-2\nAC\n>f_sliding:2-2\nC\n", ""},
      {"sliding -W 10 ten.fa", 255, "", "both flags -s (--step) and -W (--window) needed"},
      {"sliding -W 10 -s -1 ten.fa", 255, "", "value of flag -s (--step) should be greater than 0: -1"},
      {"sliding -W -5 -s 1 ten.fa", 255, "", "value of flag -W (--window) should be greater than 0: -5"},
      {"sliding -W 2 -s 1 long.fq", 255, "", "fastx: bad fastq format"},
      {"sliding -W 2 -s 1 cut.fq", 255, "", "fastx: unequal sequence and quality"},
  };
  check(cases, false);
}

// merge-slides reads its lines as text: a name whose bytes are not UTF-8 is written with the
// replacement character in their place, one in UTF-8 (beyond ASCII too) as it stands; a CR LF line
// end and a last line without one are read as line ends.
TEST_F(Program, MergeSlidesNamesAreText) {
  write("bad.txt", "c\xff_sliding:1-5\r\nc\xff_sliding:3-8\nd\xc3_sliding:1-2");
  write("good.txt", "c\xc3\xa9_sliding:1-5\r\nc\xc3\xa9_sliding:3-8");
  const std::vector<Case> cases = {
      {"merge-slides --quiet bad.txt", 0, "c\xef\xbf\xbd\t0\t8\nd\xef\xbf\xbd\t0\t2\n", ""},
      {"merge-slides --quiet good.txt", 0, "c\xc3\xa9\t0\t8\n", ""},
  };
  check(cases, false);
}

// Files of NUL or other binary bytes are refused by every reader, never read as an empty input:
// a sequence file (positional or named by an option) as seq refuses it, a text file (region,
// feature, pattern, key-value or primer file) with its name.
// Record text is UTF-8: a header, sequence or quality that is not is refused; a header in UTF-8
// beyond ASCII is read as it stands.
TEST_F(Program, RecordsThatAreNotUtf8AreRefused) {
  write("latin1.fa", ">caf\xe9\nACGT\n");
  write("utf8.fa", ">caf\xc3\xa9 r\xc3\xa9sistance\nACGT\n");
  write("seq.fa", ">a\nAC\xffGT\n");
  write("qual.fq", "@r\nACGT\n+\nII\xfeI\n");
  write("utf8.fq", "@caf\xc3\xa9\nACGT\n+\nIIII\n");
  const std::string refused = "\x1b[31m[ERRO]\x1b[0m stream did not contain valid UTF-8\n";
  const std::vector<Case> cases = {
      {"seq latin1.fa", 255, "", refused},
      {"seq seq.fa", 255, "", refused},
      {"seq qual.fq", 255, "", refused},
      {"seq utf8.fa", 0, ">caf\xc3\xa9 r\xc3\xa9sistance\nACGT\n", ""},
      {"seq utf8.fq", 0, "@caf\xc3\xa9\nACGT\n+\nIIII\n", ""},
  };
  check(cases, false);
}

TEST_F(Program, BinaryBytesAreRefusedByEveryReader) {
  write("r.fa", ">a\nACGT\n");
  write("r2.fq", "@a\nACGT\n+\nIIII\n");
  using namespace std::string_literals;
  write("nul.bin", std::string(3000, '\0'));
  write("bin.txt", "!x\x01\x9f\xff\n\x02"s);
  write("seq0.fq", "@a\nAC\0G\n+\nIIII\n"s);
  write("seq0.fa", ">a\nAC\0G\n"s);
  const std::string not_fastx = "fastx: invalid FASTA/Q format";
  const std::string nul_text = "read nul.bin: line 1: binary byte 0x00 (not text)";
  const std::vector<Case> cases = {
      {"seq nul.bin", 255, "", not_fastx},
      {"seq bin.txt", 255, "", not_fastx},
      {"sample -n 1 nul.bin", 255, "", not_fastx},
      {"sample -2 -n 1 bin.txt", 255, "", not_fastx},
      {"sample -p 0.5 nul.bin", 255, "", not_fastx},
      {"split2 -p 2 nul.bin", 255, "", not_fastx},
      {"split2 -1 nul.bin -2 r2.fq -p 2 -O s1", 255, "", not_fastx},
      {"split2 -1 r2.fq -2 bin.txt -p 2 -O s2", 255, "", not_fastx},
      {"fa2fq -f r.fa nul.bin", 255, "", not_fastx},
      {"fish -f nul.bin r.fa", 255, "", not_fastx},
      {"fish -f bin.txt r.fa", 255, "", not_fastx},
      {"faidx -l nul.bin r.fa", 255, "", nul_text},
      {"faidx -l bin.txt r.fa", 255, "", "read bin.txt: line 1: binary byte 0x01 (not text)"},
      {"subseq --bed nul.bin r.fa", 255, "", nul_text},
      {"subseq --gtf bin.txt r.fa", 255, "", "read bin.txt: line 1: binary byte 0x01 (not text)"},
      {"grep -f nul.bin r.fa", 255, "", nul_text},
      {"replace -p a -r b --f-pattern-file nul.bin r.fa", 255, "", nul_text},
      {"replace -p '(a)' -r '{kv}' -k bin.txt r.fa", 255, "", "read bin.txt: line 1: binary byte 0x01 (not text)"},
      {"amplicon -p nul.bin r.fa", 255, "", nul_text},
      {"seq seq0.fq", 255, "", "seq0.fq: record 1 (line 2): binary byte 0x00 (not FASTA or FASTQ text)"},
      {"seq seq0.fa", 255, "", "seq0.fa: record 1 (line 2): binary byte 0x00 (not FASTA or FASTQ text)"},
      {"fq2fa seq0.fq", 255, "", "binary byte 0x00"},
  };
  check(cases, true);
}

// A file whose line ends change from lone CRs to LFs (its first records in lone CRs, as when an
// old Mac file is joined to an LF one) is refused by every reader of sequences, naming the file
// and the line: each would take the lone-CR records for one header line. Its twins are read: lone
// CRs throughout, CR LFs, no final line end, a CR inside an LF header line.
TEST_F(Program, OldMacLinesJoinedToLfOnesAreRefusedByEveryReader) {
  std::string fasta, fastq;
  for (int i = 0; i < 40; ++i) {
    fasta += ">r" + std::to_string(i) + "\n" + std::string(70, "ACGT"[i % 4]) + "\n" + std::string(30, 'G') + "\n";
    fastq += "@q" + std::to_string(i) + "\n" + std::string(20, "ACGT"[i % 4]) + "\n+\n" + std::string(20, 'I') + "\n";
  }
  // The line ends of the first `bytes` bytes made lone CRs.
  const auto crs_first = [](std::string text, std::size_t bytes) {
    std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, text.size())), '\n', '\r');
    return text;
  };
  write("mixed.fa", crs_first(fasta, 1000));
  write("mixed.fq", crs_first(fastq, 500));
  write("cr.fa", crs_first(fasta, fasta.size()));
  std::string crlf;
  for (const char c : fasta) c == '\n' ? crlf.append("\r\n") : crlf.append(1, c);
  write("crlf.fa", crlf);
  write("open.fa", fasta.substr(0, fasta.size() - 1));
  write("cr_inside.fa", ">r0 x\ry" + fasta.substr(3));
  const auto refused = [](const std::string& file) { return file + ": line 1: line ends change from lone CR to LF"; };
  // fx2tab's first and last rows of the 40 records, each sequence 100 bases.
  std::string table;
  for (int i = 0; i < 40; ++i) table += "r" + std::to_string(i) + "\t100\n";
  const std::vector<Case> cases = {
      {"fx2tab -n -l mixed.fa", 255, "", refused("mixed.fa")},
      {"fx2tab -n -l mixed.fq", 255, "", refused("mixed.fq")},
      {"seq -n mixed.fa", 255, "", refused("mixed.fa")},
      {"stats mixed.fa", 255, "", refused("mixed.fa")},
      {"fq2fa mixed.fq", 255, "", refused("mixed.fq")},
      {"faidx mixed.fa r1", 255, "", refused("mixed.fa")},
      {"sort -2 mixed.fa", 255, "", refused("mixed.fa")},
      {"sana mixed.fq", 255, "", refused("mixed.fq")},
      {"fx2tab -n -l cr.fa", 0, table, ""},
      {"fx2tab -n -l crlf.fa", 0, table, ""},
      {"fx2tab -n -l open.fa", 0, table, ""},
      {"fx2tab -n -l cr_inside.fa", 0, "r0 x\ry\t100\n" + table.substr(table.find('\n') + 1), ""},
  };
  check(cases, false);
}

// sample, split2, fa2fq's reads and fish's query file skip the lines before the first header (a
// comment, say) and read the records after them; the binary files above are still refused.
TEST_F(Program, LinesBeforeTheFirstHeaderAreSkippedByTheRecordReaders) {
  write("c.fa", "#comment\n>a\nACGT\n>b\nTTGCA\n");
  write("r.fa", ">a\nACGT\n");
  write("q.fa", "# primers\n\n>q\nACGT\n");
  const std::string records = ">a\nACGT\n>b\nTTGCA\n";
  const std::vector<Case> cases = {
      {"sample -p 1 c.fa", 0, records, ""},
      {"sample -n 2 c.fa", 0, records, ""},
      {"sample -2 -n 2 c.fa", 0, records, ""},
      {"split2 -p 1 -O parts c.fa", 0, "", "write 2 sequences to file: parts/c.part_001.fa"},
      // Its records are found past the comment: a FASTA file of reads is then refused as such.
      {"fa2fq -f r.fa c.fa", 255, "", "this command only works for FASTQ format"},
      // Its hits go to standard error.
      {"fish -f q.fa r.fa", 0, "", "\na\t0\t4\tq\t0\t4\t+\t"},
  };
  check(cases, true);
  EXPECT_EQ(read_file(dir_ / "parts" / "c.part_001.fa"), records);
}

TEST_F(Program, RefusesInputThatIsNotFastx) {
  write("bad.fa", " >a\nACGT\n");
  write("blank.fa", "\n\n>a\nACGT\n");
  EXPECT_EQ(run("seq bad.fa").code, 255);
  EXPECT_NE(run("seq bad.fa").err.find("fastx: invalid FASTA/Q format"), std::string::npos);
  const Result r = run("seq blank.fa");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, ">a\nACGT\n");
}

// seq, stats, sliding and watch pass over line feeds alone before they judge an input's format: a
// carriage return there (an empty CR LF line) is no empty line. seq and stats refuse it; sliding
// and watch read it as text before a FASTA header, so a FASTQ file after it is refused instead of
// being read as FASTQ (the opener had passed over the CR LF pair and the reader saw the "@").
TEST_F(Program, SeqStatsSlidingAndWatchPassOverLineFeedsOnlyBeforeTheFormat) {
  write("cr.fa", "\r\n>a\nAC\n");
  write("cr.fq", "\r\n@a\nAC\n+\nII\n");
  write("lf.fa", "\n\n>a\r\nAC\r\n");
  write("lf.fq", "\n\n@a\r\nAC\r\n+\r\nII\r\n");
  const std::string refused = ": fastx: invalid FASTA/Q format (its first byte, 0x0d, is neither";
  const std::vector<Case> cases = {
      {"seq cr.fa", 255, "", "cr.fa" + refused},
      {"seq cr.fq", 255, "", "cr.fq" + refused},
      {"stats cr.fa", 255, "", "cr.fa" + refused},
      {"stats -T cr.fq", 255, "", "cr.fq" + refused},
      {"sliding -W 2 -s 2 cr.fq", 255, "", "cr.fq" + refused},
      {"watch -y -W 0 cr.fq", 255, "", "cr.fq" + refused},
      {"sliding -W 2 -s 2 cr.fa", 0, ">a_sliding:1-2\nAC\n", ""},
      {"watch -y -W 0 cr.fa", 0, "", "Bin\tBinStart\tBinEnd\tCount\n0\t2.0000\t3.0000\t1\n"},
      // The valid twins: empty LF lines first, CR LF line ends after them.
      {"seq lf.fa", 0, ">a\nAC\n", ""},
      {"seq lf.fq", 0, "@a\nAC\n+\nII\n", ""},
      {"stats -T lf.fq", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\nlf.fq\tFASTQ\tDNA\t1\t2\t2\t2.0\t2\n", ""},
      {"sliding -W 2 -s 2 lf.fq", 0, "@a_sliding:1-2\nAC\n+\nII\n", ""},
      {"watch -y -W 0 lf.fq", 0, "", "0\t2.0000\t3.0000\t1\n"},
  };
  check(cases, false);
}

// watch passes over text before a first FASTA header, so a file of text alone is the one it must
// still refuse, with no report: a short one at its opening, one longer than the 64 KiB the opener
// looks at by its reader, in the same words. Text ending just before, at and just past that bound
// with a header after it is read as the records alone are.
TEST_F(Program, WatchRefusesAFileOfTextAloneOnEitherSideOfTheOpenersLook) {
  constexpr std::size_t kLook = std::size_t{1} << 16;
  // `size` bytes of note lines, the last one ended.
  const auto notes = [](std::size_t size) {
    std::string text;
    while (text.size() < size) text += "# a note on the run\n";
    text.resize(size - 1);
    return text + "\n";
  };
  const std::string records = ">a\nACGT\n>b\nAC\n";
  write("plain.fa", records);
  const Result plain = run("watch -y -W 0 plain.fa");
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_NE(plain.err.find("Bin\tBinStart\tBinEnd\tCount\n"), std::string::npos) << plain.err;
  for (const std::size_t size : {std::size_t{20}, kLook - 1, kLook, kLook + 1, 3 * kLook}) {
    SCOPED_TRACE(size);
    write("text.fa", notes(size));
    const Result text = run("watch -y -W 0 text.fa");
    EXPECT_EQ(text.code, 255) << text.err;
    EXPECT_NE(text.err.find("text.fa: fastx: invalid FASTA/Q format (its first byte, 0x23, is neither"),
              std::string::npos)
        << text.err;
    EXPECT_EQ(text.err.find("Bin\t"), std::string::npos) << text.err;
    write("headed.fa", notes(size) + records);
    const Result headed = run("watch -y -W 0 headed.fa");
    EXPECT_EQ(headed.code, 0) << headed.err;
    EXPECT_EQ(headed.err, plain.err);
  }
}

// A sequence file that does not start as FASTA or FASTQ is refused naming the file and why: a
// gzip file with a damaged first byte was only "fastx: invalid FASTA/Q format".
TEST_F(Program, AnInputThatIsNotFastxIsNamedWithTheCause) {
  write("r.fa", ">a\nACGT\n");
  ASSERT_EQ(std::system(("gzip -kf '" + (dir_ / "r.fa").string() + "'").c_str()), 0);
  std::string damaged = read_file(dir_ / "r.fa.gz");
  damaged[0] = '\x1e';
  write("damaged.fa.gz", damaged);
  write("damaged.fq.bz2", "BZ" + std::string("\x01\x02", 2));
  write("space.fa", " >a\nACGT\n");
  write("feeds.fa", std::string(10241, '\n') + ">a\nACGT\n");
  write("feeds_ok.fa", std::string(10240, '\n') + ">a\nACGT\n");
  const std::string refused = ": fastx: invalid FASTA/Q format (";
  const std::vector<Case> cases = {
      {"seq damaged.fa.gz", 255, "",
       "damaged.fa.gz" + refused + "named .gz, but it is no gzip data (its first bytes are not the gzip signature))"},
      {"stats damaged.fa.gz", 255, "", "damaged.fa.gz" + refused + "named .gz, but it is no gzip data"},
      {"seq damaged.fq.bz2", 255, "", "damaged.fq.bz2" + refused + "named .bz2, but it is no bzip2 data"},
      {"seq space.fa", 255, "", "space.fa" + refused + "its first byte, 0x20, is neither '>' (FASTA) nor '@' (FASTQ))"},
      {"seq feeds.fa", 255, "", "feeds.fa" + refused + "more than 10240 line feeds before its first record)"},
      // The valid twins: the whole gzip file, and the most line feeds a file may start with.
      {"seq r.fa.gz", 0, ">a\nACGT\n", ""},
      {"seq feeds_ok.fa", 0, ">a\nACGT\n", ""},
  };
  check(cases, true);
  // Said once: stats, which names each file it reads, does not name it again.
  const Result r = run("stats damaged.fa.gz");
  EXPECT_EQ(r.err.find("damaged.fa.gz"), r.err.rfind("damaged.fa.gz")) << r.err;
}

// Each -N piece is a decimal float: hexadecimal and a not-a-number with a payload are no float
// (0x10 was refused only by a look for the letter x, nan(1) was taken as not-a-number and refused as
// out of range); the words for infinity and not-a-number, and numbers beyond the float range, are
// floats out of [0, 100].
TEST_F(Program, StatsNxPiecesAreDecimalFloats) {
  write("a.fa", ">x\nACGT\n>y\nAC\n");
  const std::string header = "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len";
  const std::vector<Case> cases = {
      {"stats -N 0x10 a.fa", 255, "", "the value of -N/--N should be a float: 0x10\n"},
      {"stats -N 0x1p3 a.fa", 255, "", "the value of -N/--N should be a float: 0x1p3\n"},
      {"stats -N 'nan(1)' a.fa", 255, "", "the value of -N/--N should be a float: nan(1)\n"},
      {"stats -N 1e400 a.fa", 255, "", "the value of -N/--N should be in the range of [0, 100]: 1e400\n"},
      {"stats -N Infinity a.fa", 255, "", "the value of -N/--N should be in the range of [0, 100]: Infinity\n"},
      {"stats -T -N .5e2,+5.,-0 a.fa", 0, header + "\tN.5e2\tN+5.\tN-0\na.fa\tFASTA\tDNA\t2\t6\t2\t3.0\t4\t4\t4\t4\n",
       ""},
  };
  check(cases, false);
}

TEST_F(Program, StatsRowsPerFileAndFailures) {
  write("a.fa",
        ">x\n" + std::string(100, 'A') + "\n>y\n" + std::string(200, 'C') + "\n>z\n" + std::string(300, 'G') + "\n");
  write("r.fq", "@r1\nACGN\n+\nII5!\n@r2\nAC\n+\nII\n");
  write("r30.fq", "@q\nACGT\n+\n?\?>5\n");
  write("bad.fq", "@r1\nACGT\n+\nIIIII\n");
  write("empty.fa", "");
  write("p.fa", ">p\nMKVLAXx\n");
  write("list.txt", "a.fa\nnone.fa\nr.fq\n");
  write("bad.fa.gz", std::string("\x1f\x8b\x08\x00junk", 8));
  // A soft-masked genome (its repeats in lower case) and its upper-case twin.
  write("soft.fa", ">chr\nACGTTAacgtgcccaaGGATtta\n");
  write("upper.fa", ">chr\nACGTTAACGTGCCCAAGGATTTA\n");
  const std::string progress = "processed files:  2 / 2 [======] ETA: 0s\n";
  const std::vector<Case> cases = {
      {"stats -T a.fa", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\na.fa\tFASTA\tDNA\t3\t600\t100\t200.0\t300\n",
       ""},
      {"stats -T -a -N 50,90 r.fq", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\tQ1\tQ2\tQ3\tsum_gap\tN50\tN50_num\t"
       "Q20(%)\tQ30(%)\tAvgQual\tGC(%)\tsum_n\tN50\tN90\n"
       "r.fq\tFASTQ\tDNA\t2\t6\t2\t3.0\t4\t2.0\t3.0\t4.0\t0\t4\t1\t83.33\t66.67\t7.74\t50.00\t1\t4\t2\n",
       ""},
      // Qualities 30, 30, 29 and 20: the two bases of quality exactly 30 are Q30, the 29 and the 20 Q20.
      {"stats -T -a r30.fq", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\tQ1\tQ2\tQ3\tsum_gap\tN50\tN50_num\t"
       "Q20(%)\tQ30(%)\tAvgQual\tGC(%)\tsum_n\n"
       "r30.fq\tFASTQ\tDNA\t1\t4\t4\t4.0\t4\t4.0\t4.0\t4.0\t0\t4\t1\t100.00\t50.00\t24.80\t50.00\t0\n",
       ""},
      // Soft-masked bases count in GC(%) as their upper-case twins do: 10 of the 23 bases are G or C.
      {"stats -T -a soft.fa upper.fa", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\tQ1\tQ2\tQ3\tsum_gap\tN50\tN50_num\t"
       "Q20(%)\tQ30(%)\tAvgQual\tGC(%)\tsum_n\n"
       "soft.fa\tFASTA\tDNA\t1\t23\t23\t23.0\t23\t23.0\t23.0\t23.0\t0\t23\t1\t0.00\t0.00\t0.00\t43.48\t0\n"
       "upper.fa\tFASTA\tDNA\t1\t23\t23\t23.0\t23\t23.0\t23.0\t23.0\t0\t23\t1\t0.00\t0.00\t0.00\t43.48\t0\n",
       ""},
      {"stats -T empty.fa", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\nempty.fa\t\t\t0\t0\t0\t0.0\t0\n", ""},
      {"-t dna stats -T empty.fa", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\nempty.fa\t\tDNA\t0\t0\t0\t0.0\t0\n", ""},
      {"stats -T -a p.fa", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\tQ1\tQ2\tQ3\tsum_gap\tN50\tN50_num\t"
       "Q20(%)\tQ30(%)\tAvgQual\tGC(%)\tsum_n\np.fa\tFASTA\tProtein\t1\t7\t7\t7.0\t7\t7.0\t7.0\t7.0\t0\t7\t1\t0.00\t"
       "0.00\t0.00\t0.00\t2\n",
       ""},
      // A file that fails to read is skipped with a warning; the progress line counts it.
      {"stats -e a.fa bad.fq", 0,
       "file  format  type  num_seqs  sum_len  min_len  avg_len  max_len\n"
       "a.fa  FASTA   DNA          3      600      100      200      300\n",
       "bad.fq: fastx: bad fastq format\n" + progress},
      // Without it the error names the file, no further file is read and the run fails; the
      // lines written before it stay.
      {"--skip-file-check -X list.txt stats -T", 255,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\na.fa\tFASTA\tDNA\t3\t600\t100\t200.0\t300\n",
       "\x1b[31m[ERRO]\x1b[0m none.fa: fastx: "},
      {"stats a.fa bad.fq r.fq", 255, "", "\x1b[31m[ERRO]\x1b[0m bad.fq: fastx: bad fastq format\n"},
      // A reader that names the file itself: the path is said once.
      {"stats bad.fa.gz", 255, "", "\x1b[31m[ERRO]\x1b[0m bad.fa.gz: truncated gzip stream"},
      {"stats -b -T " + (dir_ / "a.fa").string(), 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\na.fa\tFASTA\tDNA\t3\t600\t100\t200.0\t300\n",
       ""},
      {"stats -N 101 a.fa", 255, "", "the value of -N/--N should be in the range of [0, 100]: 101"},
      // -b shows the last component: trailing slashes and "." elements are none, and a path ending
      // in ".." (or a root) has none, so it is shown whole (".." and "." were shown).
      {"stats -b sub/..", 255, "", "\x1b[31m[ERRO]\x1b[0m sub/..: fastx: "},
      {"stats -b sub/./", 255, "", "\x1b[31m[ERRO]\x1b[0m sub: fastx: "},
      {"stats -b -T ./sub//a.fa", 0,
       "file\tformat\ttype\tnum_seqs\tsum_len\tmin_len\tavg_len\tmax_len\na.fa\tFASTA\tDNA\t3\t600\t100\t200.0\t300\n",
       ""},
  };
  std::filesystem::create_directory(dir_ / "sub");
  std::filesystem::copy_file(dir_ / "a.fa", dir_ / "sub" / "a.fa");
  check(cases, false);
  Result r = run("stats -T -i reads", (dir_ / "a.fa").string());
  EXPECT_NE(r.out.find("\nreads\tFASTA"), std::string::npos) << r.out;
  r = run("--quiet stats a.fa a.fa");
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, TranslateResistanceGenesInAllFrames) {
  const auto genes = read_fasta("/usr/share/resfinder/db/beta-lactam.fsa");
  ASSERT_GT(genes.size(), 10u);
  std::string fa, rc;
  for (std::size_t i = 0; i < 10; ++i) {
    fa += ">" + genes[i].first + "\n" + genes[i].second + "\n";
    rc += ">" + genes[i].first + "\n" + reverse_complement(genes[i].second) + "\n";
  }
  write("genes.fa", fa);
  write("rc.fa", rc);
  const Result fwd = run("-w 0 translate -f 6 -F genes.fa");
  const Result rev = run("-w 0 translate -f 6 -F rc.fa");
  ASSERT_EQ(fwd.code, 0) << fwd.err;
  ASSERT_EQ(rev.code, 0) << rev.err;
  // Each frame of a gene is the matching reverse frame of its reverse complement.
  std::istringstream fs_in(fwd.out), rs_in(rev.out);
  std::map<std::string, std::string> forward, reverse;
  for (auto* pair : {&fs_in, &rs_in}) {
    std::string h, s;
    while (std::getline(*pair, h) && std::getline(*pair, s)) (pair == &fs_in ? forward : reverse)[h] = s;
  }
  ASSERT_EQ(forward.size(), 60u);
  for (std::size_t i = 0; i < 10; ++i) {
    const std::string g = genes[i].first;
    for (int frame = 1; frame <= 3; ++frame) {
      EXPECT_EQ(forward[">" + g + "_frame=" + std::to_string(frame) + " "],
                reverse[">" + g + "_frame=-" + std::to_string(frame) + " "])
          << g << " " << frame;
    }
    // A coding sequence reads from its start codon to one stop at its end.
    const std::string p = forward[">" + g + "_frame=1 "];
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back(), '*') << g;
    EXPECT_EQ(p.find('*'), p.size() - 1) << g;
    EXPECT_EQ(p.size() * 3, genes[i].second.size()) << g;
  }
}

// translate opens its inputs as any input is opened: with --skip-file-check a missing one is told
// as the opener tells it, with no prefix; and a lone ">" line is passed over, the records after it
// translated. Its reader
// skips every line feed an input begins with (fx2tab's refuses more than 10240).
TEST_F(Program, TranslateInputs) {
  write("a.fa", ">a\nACG\n>\n>b\nACG\n");
  write("end.fa", ">a\nACG\n>");
  write("feeds.fa", std::string(10241, '\n') + ">f\nATGAAA\n");
  write("feeds.fq", std::string(20000, '\n') + "@q\nATG\n+\nIII\n");
  const std::vector<Case> cases = {
      {"translate feeds.fa feeds.fq", 0, ">f\nMK\n>q\nM\n", ""},
      // Frames and numbers take a separate word that begins with a hyphen, the output file does not.
      {"translate -f -1 -m -1 a.fa", 255, "", "value of flag --min-len should be greater than 0"},
      {"translate -f -1 a.fa", 0, ">a\nR\n>b\nR\n", ""},
      {"translate -o -x a.fa", 255, "flag needs an argument: 'o' in -o\n", "Error: flag needs an argument: 'o' in -o"},
      {"fx2tab feeds.fa", 255, "", "feeds.fa: fastx: invalid FASTA/Q format (more than 10240 line feeds"},
      {"--skip-file-check translate none.fa", 255, "", "[ERRO]\x1b[0m stat none.fa: no such file or directory\n"},
      {"translate none.fa", 255, "", "[ERRO]\x1b[0m stat none.fa: no such file or directory\n"},
      {"translate a.fa", 0, ">a\nT\n>b\nT\n", ""},
      {"translate end.fa", 0, ">a\nT\n", ""},
  };
  check(cases, false);
}

// fq2fa, fx2tab, tab2fx, fa2fq and faidx take no option value from a separate word that begins
// with a hyphen (such a word is an option, and the value is missing); attached with "=" it is the
// value, and "-" alone stays standard output.
TEST_F(Program, ConversionValuesBeginningWithAHyphenAreGivenAttached) {
  write("a.fa", ">a\nAC\n");
  write("q.fq", "@a\nAC\n+\nII\n");
  write("t.tsv", "a\tAC\n");
  const std::vector<Case> cases = {
      {"fq2fa -o -x q.fq", 255, "flag needs an argument: 'o' in -o\n", ""},
      {"fq2fa -o - q.fq", 0, ">a\nAC\n", ""},
      {"fx2tab -b -5 q.fq", 255, "flag needs an argument: 'b' in -b\n", ""},
      {"fx2tab -b=-5 q.fq", 255, "", "value of flag --qual-ascii-base should be greater than 0"},
      {"fx2tab -b 64 -n q.fq", 0, "a\n", ""},
      {"tab2fx -b -5 t.tsv", 255, "flag needs an argument: 'b' in -b\n", ""},
      {"tab2fx --buffer-size=-5 t.tsv", 255, "", "bufio.Scanner: token too long"},
      {"tab2fx -p -x t.tsv", 255, "flag needs an argument: 'p' in -p\n", ""},
      {"fa2fq -f -x q.fq", 255, "flag needs an argument: 'f' in -f\n", ""},
      {"faidx -l -x a.fa", 255, "flag needs an argument: 'l' in -l\n", ""},
  };
  check(cases, false);
  EXPECT_FALSE(fs::exists(dir_ / "-x"));
}

// subseq, faidx and tab2fx word a failed file operation as the toolkit does ("<op> <path>: <reason>",
// the system's reason in lower case); a FASTA that faidx cannot take in is named with "open".
TEST_F(Program, FileErrorsInTheToolkitsWords) {
  write("a.fa", ">chr1\nACGT\n");
  fs::create_directories(dir_ / "folder.fa");
  const std::vector<Case> cases = {
      {"subseq --bed none.bed a.fa", 255, "", "[ERRO]\x1b[0m stat none.bed: no such file or directory\n"},
      {"subseq --gtf none.gtf a.fa", 255, "", "[ERRO]\x1b[0m stat none.gtf: no such file or directory\n"},
      {"faidx none.fa", 255, "", "[ERRO]\x1b[0m fail to open seq file: open none.fa: no such file or directory\n"},
      {"faidx folder.fa", 255, "", "[ERRO]\x1b[0m fail to open seq file: open folder.fa: is a directory\n"},
      {"--skip-file-check tab2fx none.tsv", 255, "", "[ERRO]\x1b[0m stat none.tsv: no such file or directory\n"},
      // A FASTA file that opens but cannot be read (a folder): split's two-pass index says so in
      // its own words; sort's keeps the plain read failure.
      {"split -2 -p 2 -O parts folder.fa", 255, "",
       "[ERRO]\x1b[0m fail to read seq file: read folder.fa: is a directory\n"},
      {"sort -2 folder.fa", 255, "", "[ERRO]\x1b[0m read folder.fa: is a directory\n"},
      // The valid twins.
      {"--quiet subseq --bed a.bed a.fa", 0, ">chr1_2-3:. \nCG\n", ""},
      {"--quiet split -2 -p 1 -O parts a.fa", 0, "", ""},
      {"--quiet faidx a.fa chr1:2-3", 0, ">chr1:2-3\nCG\n", ""},
  };
  write("a.bed", "chr1\t1\t3\n");
  check(cases, false);
}

// faidx -i folds the letters of any script, in the names and in the regions asked.
TEST_F(Program, FaidxIgnoreCaseFoldsEveryScript) {
  const std::string E_acute = "\xc3\x89", e_acute = "\xc3\xa9", N_tilde = "\xc3\x91", n_tilde = "\xc3\xb1";
  write("u.fa", ">" + E_acute + "coli x\nACGTAC\n>chr1\nGGGG\n");
  const std::vector<Case> cases = {
      {"faidx -i u.fa " + E_acute + "COLI:1-3", 0, ">" + E_acute + "coli:1-3\nACG\n", ""},
      {"faidx -i u.fa " + e_acute + "COLI:2-3", 0, ">" + E_acute + "coli:2-3\nCG\n", ""},
      {"faidx -i u.fa CHR1:1-2", 0, ">chr1:1-2\nGG\n", ""},
      {"faidx -i u.fa " + N_tilde + "OPE", 0, "", "sequence not found: " + n_tilde + "ope"},
      {"faidx u.fa " + e_acute + "coli:1-3", 0, "", "sequence not found: " + e_acute + "coli"},
  };
  check(cases, false);
}

// subseq, translate, fx2tab and convert pass over the line feeds an input begins with, and only
// those: a carriage return there (an empty CR LF line) is no FASTA/FASTQ, on a file or on standard
// input alike. fq2fa hands such an input to its FASTA reader, which drops what precedes a header.
TEST_F(Program, CarriageReturnBeforeFirstRecord) {
  write("cr.fa", "\r\n>a\nACGT\n");
  write("cr.fq", "\r\n@a\nACGT\n+\nIIII\n");
  write("lf.fa", "\n\n>a\nACGT\n");
  write("lf.fq", "\n@a\nACGT\n+\nIIII\n");
  const std::string refused = "fastx: invalid FASTA/Q format (its first byte, 0x0d,";
  struct Row {
    std::string command, input;
    int code;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"subseq -r 1:2", "cr.fa", 255, ""},
      {"subseq -r 1:2", "cr.fq", 255, ""},
      {"subseq -r 1:2", "lf.fq", 0, "@a\nAC\n+\nII\n"},
      {"translate", "cr.fa", 255, ""},
      {"translate", "lf.fa", 0, ">a\nT\n"},
      {"fx2tab", "cr.fa", 255, ""},
      {"fx2tab", "cr.fq", 255, ""},
      {"fx2tab", "lf.fq", 0, "a\tACGT\tIIII\n"},
      {"convert --from sanger", "cr.fq", 255, ""},
      {"convert --from sanger", "lf.fq", 0, "@a\nACGT\n+\nIIII\n"},
      {"fq2fa", "cr.fa", 0, ">a\nACGT\n"},
  };
  for (const auto& row : rows)
    for (const bool piped : {false, true}) {
      const Result r = piped ? run(row.command, (dir_ / row.input).string()) : run(row.command + " " + row.input);
      const std::string what = row.command + (piped ? " < " : " ") + row.input;
      EXPECT_EQ(r.code, row.code) << what << ": " << r.err;
      EXPECT_EQ(r.out, row.out) << what;
      if (row.code != 0) {
        EXPECT_NE(r.err.find((piped ? "stdin: " : row.input + ": ") + refused), std::string::npos)
            << what << ": " << r.err;
      }
    }
}

TEST_F(Program, TabularCases) {
  write("a.fa", "\n\n>r1 desc\nACGT\nNN\n>e\n\n");
  write("q.fq", "@q\nACGT\n+\n!!II\n@z\nAC\n+\n!!\n");
  write("sp.fa", " >a\nAC\n");
  write("junk.fa", "notes\n\n>a\nAC\n");
  write("rows.tsv", "#name\tseq\tqual\n// note\n\r\nx\tACGTAC\t\ny\tAC\tII\nz\tGG\t\nw\tTT\tII\t5\n");
  write("fa.tsv", "a\tACGTACGT\t\n");
  write("bad.tsv", "a\tAC\nnotab\n");
  write("empty.tsv", "");
  const std::vector<Case> cases = {
      {"fx2tab a.fa", 0, "r1 desc\tACGTNN\t\ne\t\t\n", ""},
      {"fx2tab -i -Q -n -l a.fa", 0, "r1\t6\ne\t0\n", ""},
      {"fx2tab -n -g -G -a -s a.fa", 0,
       "r1 "
       "desc\t33.33\t0.00\tACGNT\td0e404357e70ba292e2e29d735358d7d\ne\t0.00\tNaN\t\td41d8cd98f00b204e9800998ecf8427e\n",
       ""},
      {"fx2tab -n -q -b 33 q.fq", 0, "q\t3.01\nz\t-0.00\n", ""},
      {"fx2tab -n -q -b 64 q.fq", 0, "q\tNaN\nz\tNaN\n", ""},
      {"fx2tab -n -B a -C A,T a.fa", 0, "r1 desc\t1\t1\t16.67\ne\t0\t0\t0.00\n", ""},
      {"fx2tab -b 0 a.fa", 255, "", "value of flag --qual-ascii-base should be greater than 0"},
      {"fx2tab sp.fa", 255, "", "fastx: invalid FASTA/Q format"},
      {"-w 4 tab2fx rows.tsv", 0, ">x\nACGT\nAC\n@y\nAC\n+\nII\n@z\nGG\n+\n\n>w\nTT\n", ""},
      {"-w 0 tab2fx fa.tsv", 0, ">a\nACGTACGT\n", ""},
      {"tab2fx -p x rows.tsv", 255, "", "at least two columns needed: // note"},
      {"tab2fx bad.tsv", 255, "", "at least two columns needed: notab"},
      {"tab2fx empty.tsv", 255, "", "vemlo: no content"},
      // A device has no size either, and would never end: refused by name, not taken as empty.
      {"tab2fx /dev/null", 255, "", "cannot read /dev/null: it is a character device, not a file"},
      {"tab2fx -b 0 fa.tsv", 255, "", "bufio.Scanner: token too long"},
      {"tab2fx -b 1GB fa.tsv", 255, "", "invalid value of buffer size. supported unit: K, M, G"},
      {"tab2fx -b '' fa.tsv", 255, "", "value of buffer size. supported unit: K, M, G"},
      // The number words are inf, infinity and nan, as they stand: a NaN with a payload is no number.
      {"tab2fx -b 'nan(1)' fa.tsv", 255, "", "invalid value of buffer size. supported unit: K, M, G"},
      {"tab2fx -b NaN fa.tsv", 255, "", "bufio.Scanner: token too long"},
      {"-w 0 tab2fx -b infinity fa.tsv", 0, ">a\nACGTACGT\n", ""},
      {"fq2fa q.fq a.fa", 0, ">q\nACGT\n>z\nAC\n>r1 desc\nACGTNN\n>e\n\n", ""},
      // Nothing is refused for how it starts: the FASTA reader drops the lines before its first header.
      {"fq2fa sp.fa", 0, "", ""},  // " >a" is no header: nothing follows one
      {"fq2fa junk.fa q.fq", 0, ">a\nAC\n>q\nACGT\n>z\nAC\n", ""},
  };
  check(cases, false);
  // A FIFO tells no size: its rows are read as a file's are, and only a FIFO that gives no byte is
  // an empty input.
  const struct {
    std::string fed, out, err;
  } fifos[] = {
      {"fa.tsv", ">a\nACGTACGT\n", ""},
      {"empty.tsv", "", "vemlo: no content"},
  };
  for (const auto& f : fifos) {
    SCOPED_TRACE(f.fed);
    ASSERT_EQ(::mkfifo((dir_ / "fed.tsv").c_str(), 0600), 0);
    const std::string line = "cd '" + dir_.string() + "' && { timeout 20 '" + kProgram.string() +
                             "' -w 0 tab2fx fed.tsv >fifo.txt 2>err.txt & timeout 20 sh -c 'cat " + f.fed +
                             " > fed.tsv'; wait $!; }";
    const int rc = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == (f.err.empty() ? 0 : 255)) << rc << read_file(dir_ / "err.txt");
    EXPECT_EQ(read_file(dir_ / "fifo.txt"), f.out);
    EXPECT_NE(read_file(dir_ / "err.txt").find(f.err), std::string::npos) << read_file(dir_ / "err.txt");
    fs::remove(dir_ / "fed.tsv");
  }
}

TEST_F(Program, ConvertPhred64ReadsToPhred33) {
  const std::string reads =
      ORVAN_SOURCE_DIR "/data/seqprep/usr/share/doc/seqprep/examples/data/multiplex_bad_contam_1.fq.gz";
  ASSERT_EQ(std::system(("zcat '" + reads + "' | head -40000 > '" + (dir_ / "in.fq").string() + "'").c_str()), 0);
  const Result r = run("convert in.fq -o out.fq");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("guessed quality encoding: Illumina-1.5+"), std::string::npos) << r.err;
  std::istringstream in(read_file(dir_ / "in.fq")), out(read_file(dir_ / "out.fq"));
  std::string a, b;
  std::size_t line = 0, checked = 0;
  while (std::getline(in, a)) {
    ASSERT_TRUE(std::getline(out, b));
    if (++line % 4 != 0) {
      EXPECT_EQ(a, b);
      continue;
    }
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      // Score 2 ("B") is the read-segment marker and becomes score 0; others keep their score.
      const int want = a[i] == 'B' ? '!' : a[i] - 31;
      ASSERT_EQ(b[i], want) << "line " << line;
      ++checked;
    }
  }
  EXPECT_GT(checked, 500000u);
  EXPECT_FALSE(std::getline(out, b));
  // And back: phred+33 to Illumina-1.3+ restores every score but the marker.
  const Result back = run("convert --from sanger --to illumina-1.3+ out.fq");
  ASSERT_EQ(back.code, 0) << back.err;
  std::istringstream o2(back.out);
  std::getline(o2, b);
  std::getline(o2, b);
  std::getline(o2, b);
  std::getline(o2, b);
  std::istringstream i2(read_file(dir_ / "in.fq"));
  for (int k = 0; k < 4; ++k) std::getline(i2, a);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(b[i], a[i] == 'B' ? '@' : a[i]);
}

TEST_F(Program, ConvertGuessesAndRefusals) {
  write("s.fq", "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n");
  write("f.fa", ">a\nAC\n");
  write("e.fq", "");
  const std::vector<Case> cases = {
      {"convert s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", "guessed quality encoding: Sanger"},
      {"convert -n 1 s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", "possible quality encodings: [Sanger Illumina-1.8+]"},
      {"convert --from sanger --to illumina-1.8+ s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n",
       "source and target quality encoding match."},
      {"convert --from sanger --to illumina-1.3+ -d s.fq", 0, "", "converting Sanger -> Illumina-1.3+"},
      {"convert --from sanger --to '' s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", "converting Sanger -> Unknown"},
      {"convert f.fa", 255, "", "this command only works for FASTQ format"},
      {"convert e.fq", 255, "", "fail to guess the source quality encoding, please specify it"},
      {"convert --from sanger e.fq", 0, "", ""},
      {"convert -n 0 s.fq", 255, "", "value of flag --nrecords should be greater than 0"},
      {"convert -N 0 s.fq", 255, "", "value of flag --thresh-B-in-n-most-common should be greater than 0"},
      // The share threshold is decimal text (or a word for infinity or not-a-number).
      {"convert -F 0x10 s.fq", 255,
       "invalid argument \"0x10\" for \"-F, --thresh-illumina1.5-frac\" flag: strconv.ParseInt: parsing \"0x10\": "
       "invalid syntax\n",
       "Error: invalid argument \"0x10\""},
      {"convert -F 'nan(1)' s.fq", 255,
       "invalid argument \"nan(1)\" for \"-F, --thresh-illumina1.5-frac\" flag: strconv.ParseInt: parsing \"nan(1)\": "
       "invalid syntax\n",
       "Error: invalid argument \"nan(1)\""},
      {"convert -F 1e-3 s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", "guessed quality encoding: Sanger"},
      {"convert -F .5 s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", "guessed quality encoding: Sanger"},
      {"convert -F Infinity s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", "guessed quality encoding: Sanger"},
      // No option takes a separate word that begins with a hyphen; a negative count is given attached.
      {"convert -n -1 s.fq", 255, "flag needs an argument: 'n' in -n\n", "Error: flag needs an argument: 'n' in -n"},
      {"convert --from -x s.fq", 255, "flag needs an argument: --from\n", "Error: flag needs an argument: --from"},
      {"convert --nrecords=-1 s.fq", 255, "", "value of flag --nrecords should be greater than 0"},
      {"convert -o - --from sanger s.fq", 0, "@a\nAC\n+\n!:\n@b\nAC\n+\nII\n", ""},
  };
  check(cases, false);
}

TEST_F(Program, Fa2fqCutsReadsOnEitherStrand) {
  write("known.fa", ">r1\nGGTT\n>r2\nACGA\n>r3 desc\nAAAA\n>r4\n\n");
  // r1 holds GGTT forward (twice), r2 holds ACGA only on the reverse strand, r3 never matches
  // (the table key is the whole header), r4 matches empty at position 0.
  write(
      "reads.fq",
      "\n@r1 x\nAGGTTGGTT\n+\nABCDEFGHI\n@r2\nTTCGTC\n+\n123456\n@r3\nAAAA\n+\nIIII\n@r4\nAC\n+\nII\n@r9\nGG\n+\nII\n");
  write("a.fa", ">r1\nGGTT\n");
  write("empty.fa", "");
  const std::vector<Case> cases = {
      {"fa2fq -f known.fa reads.fq", 0, "@r1\nGGTT\n+\nBCDE\n@r2\nACGA\n+\n5432\n@r4\n\n+\n\n", "4 sequences loaded"},
      {"--quiet fa2fq -P -f known.fa reads.fq", 0, "@r1\nGGTT\n+\nBCDE\n@r4\n\n+\n\n", "4 sequences loaded"},
      {"fa2fq -f known.fa a.fa", 255, "", "this command only works for FASTQ format"},
      {"fa2fq reads.fq", 255, "", "flag -f (--fasta-file) needed"},
      {"fa2fq -f empty.fa reads.fq", 255, "", "no sequences found in fasta file: empty.fa"},
      // A read file that cannot be opened is told with the reader's prefix, also when its name was
      // not looked for first.
      {"--skip-file-check fa2fq -f known.fa none.fq", 255, "", "[ERRO]\x1b[0m fastx: stat none.fq: no such file"},
      {"fa2fq -f known.fa none.fq", 255, "", "[ERRO]\x1b[0m stat none.fq: no such file"},
  };
  check(cases, false);
}

TEST_F(Program, SumDigestIgnoresOrderNamesCaseAndLayout) {
  write("a.fa", ">x\nACGTACGTAA\nCC\n>y\nGGGTTT\n");
  write("b.fa", ">other\nggGttt\n>z desc\nACGTACGTAACC\n");
  write("c.fq", "@q\nGGGTTT\n+\nIIIIII\n@r\nACGTACGTAACC\n+\nIIIIIIIIIIII\n");
  write("d.fa", ">x\nACGTACGTAACC\n>y\nGGGTTA\n");
  write("g.fa", ">x\nAC-GT.ACG TAACC\n>y\nGGG*TTT\n");
  ASSERT_EQ(std::system(("gzip -c '" + (dir_ / "a.fa").string() + "' > '" + (dir_ / "a.fa.gz").string() + "'").c_str()),
            0);
  const Result r = run("sum -a a.fa b.fa c.fq a.fa.gz d.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> digests;
  std::string line;
  while (std::getline(lines, line)) digests.push_back(line.substr(0, line.find('\t')));
  ASSERT_EQ(digests.size(), 5u);
  EXPECT_EQ(digests[0].substr(0, 21), "molbench.v0.1_DLS_k0_");
  EXPECT_EQ(digests[0].size(), 21u + 32u);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(digests[i], digests[0]) << i;
  EXPECT_NE(digests[4], digests[0]);
  EXPECT_NE(r.out.find("\ta.fa\t2\t18\n"), std::string::npos);
  // The completion text: its first line, then twice the line that replaces it on a terminal.
  const std::string done = "\x1b[1A\x1b[Jprocessed files:  5 / 5 [] ETA: 0s. done\n";
  EXPECT_NE(r.err.find("processed files:  5 / 5 [======] ETA: 0s\n" + done + done), std::string::npos) << r.err;
  EXPECT_EQ(run("sum -g g.fa").out.substr(0, 53), digests[0]);
  EXPECT_NE(run("sum g.fa").out.substr(0, 53), digests[0]);
  const std::vector<Case> cases = {
      {"sum -k 0 a.fa", 255, "", "value of flag --kmer-size should be greater than 0"},
      {"sum --kmer-size=-5 -c a.fa", 255, "", "value of flag --kmer-size should be greater than 0"},
      // A separate word that begins with a hyphen is no value of -k: the option lacks its value.
      {"sum -k -5 -c a.fa", 255, "flag needs an argument: 'k' in -k\n", "Error: flag needs an argument: 'k' in -k\n"},
      {"sum --kmer-size -5 a.fa", 255, "flag needs an argument: --kmer-size\n", "Error: flag needs an argument"},
      {"sum -c a.fa", 0, "", "skip file with more than 1 sequences: a.fa"},
  };
  check(cases, false);
  // A circle: both strands unless -s, the strand letter saying which; a rotation gives the same
  // digest, the reverse complement only when both strands are hashed.
  write("ring.fa", ">r\nAACGTTTG\n");
  write("turned.fa", ">t\nGTTTGAAC\n");
  write("other.fa", ">o\nCAAACGTT\n");
  const auto digest = [&](const std::string& args) {
    const std::string out = run(args).out;
    return out.substr(0, out.find('\t'));
  };
  EXPECT_EQ(digest("sum -c -k 4 ring.fa").substr(0, 21), "molbench.v0.1_DCD_k4_");
  EXPECT_EQ(digest("sum -c -k 4 -s ring.fa").substr(0, 21), "molbench.v0.1_DCS_k4_");
  EXPECT_EQ(digest("sum -c -k 4 turned.fa"), digest("sum -c -k 4 ring.fa"));
  EXPECT_EQ(digest("sum -c -k 4 -s turned.fa"), digest("sum -c -k 4 -s ring.fa"));
  EXPECT_EQ(digest("sum -c -k 4 other.fa"), digest("sum -c -k 4 ring.fa"));
  EXPECT_NE(digest("sum -c -k 4 -s other.fa"), digest("sum -c -k 4 -s ring.fa"));
}

// The conversion warnings of seq come once per input, judged by its own first record; the
// complement warning of an input guessed protein comes for every record.
TEST_F(Program, SeqConversionAndComplementWarnings) {
  write("rna.fa", ">r1\nACGU\n>r2\nUUAA\n");
  write("dna.fa", ">d\nACGT\n>e\nTTAA\n");
  write("prot.fa", ">p\nMKLV\n>q\nMKKW\n");
  const std::string warn = "\x1b[33m[WARN]\x1b[0m ";
  const struct {
    std::string args, out, err;
  } cases[] = {
      {"seq --dna2rna rna.fa dna.fa rna.fa", ">r1\nACGU\n>r2\nUUAA\n>d\nACGU\n>e\nUUAA\n>r1\nACGU\n>r2\nUUAA\n",
       warn + "it's already RNA, no need to convert\n" + warn + "it's already RNA, no need to convert\n"},
      {"seq --rna2dna dna.fa rna.fa", ">d\nACGT\n>e\nTTAA\n>r1\nACGT\n>r2\nTTAA\n",
       warn + "it's already DNA, no need to convert\n"},
      {"seq -p prot.fa", ">p\nMKLV\n>q\nMKKW\n",
       warn + "flag -t (--seq-type) (DNA/RNA) is recommended for computing complement sequences\n" + warn +
           "complement does no take effect on protein/unlimit sequence\n" + warn +
           "complement does no take effect on protein/unlimit sequence\n"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.code, 0) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// A path whose bytes are no valid text is shown with U+FFFD in their place wherever a command
// names its file: the sum and stats lines, and sana's reports.
TEST_F(Program, FileNamesThatAreNoTextShowTheReplacementCharacter) {
  write("x\xff.fa", ">a\nACGT\n");
  write("x\xff.fq", "@a\nACGT\n+\nIII\n");
  const std::string shown = "x\xEF\xBF\xBD.fa";
  const Result sum = run("sum 'x\xff.fa'");
  EXPECT_EQ(sum.code, 0) << sum.err;
  EXPECT_EQ(sum.out.substr(sum.out.find('\t')), "\t" + shown + "\n");
  EXPECT_NE(run("sum -b 'x\xff.fa'").out.find("\t" + shown + "\n"), std::string::npos);
  const Result stats = run("stats -T 'x\xff.fa'");
  EXPECT_EQ(stats.out.substr(stats.out.find('\n') + 1, shown.size() + 1), shown + "\t") << stats.out;
  const Result sana = run("sana 'x\xff.fq'");
  EXPECT_NE(sana.err.find("File: x\xEF\xBF\xBD.fq\tDiscarded line: "), std::string::npos) << sana.err;
  EXPECT_NE(sana.err.find("File: x\xEF\xBF\xBD.fq\tPass records: 0\tDiscarded lines: 4"), std::string::npos)
      << sana.err;
  // Valid text is shown as it is.
  write("\xc3\xa9.fa", ">a\nACGT\n");
  EXPECT_NE(run("sum '\xc3\xa9.fa'").out.find("\t\xc3\xa9.fa\n"), std::string::npos);
}

TEST_F(Program, SumCircularIsRotationAndStrandFree) {
  const auto recs = read_fasta("/usr/share/unicycler-data/sample_data/reference.fasta");
  const std::string& s = recs[1].second;  // a 5 kb plasmid
  write("p.fa", ">p\n" + s + "\n");
  write("rot.fa", ">rotated\n" + s.substr(1234) + s.substr(0, 1234) + "\n");
  write("rc.fa", ">rc\n" + reverse_complement(s) + "\n");
  write("mut.fa", ">m\n" + s.substr(0, 100) + (s[100] == 'A' ? "C" : "A") + s.substr(101) + "\n");
  const Result r = run("--quiet sum -c -k 31 p.fa rot.fa rc.fa mut.fa");
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> d;
  std::string line;
  while (std::getline(lines, line)) d.push_back(line.substr(0, line.find('\t')));
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].substr(0, 22), "molbench.v0.1_DCD_k31_");
  EXPECT_EQ(d[1], d[0]);
  EXPECT_EQ(d[2], d[0]);
  EXPECT_NE(d[3], d[0]);
  const Result single = run("--quiet sum -c -s -k 31 p.fa rc.fa");
  std::istringstream sl(single.out);
  std::string a, b;
  std::getline(sl, a);
  std::getline(sl, b);
  EXPECT_NE(a.substr(0, a.find('\t')), b.substr(0, b.find('\t')));
  EXPECT_NE(run("sum -c -k 6000 p.fa").err.find("k (6000) is too big for sequence of 5153 bp: p.fa"),
            std::string::npos);
}

TEST_F(Program, SanaReportsEveryDroppedLine) {
  write("a.fq", "@a\nACGT\n+\nIIII\n@b\nACGTA\n+\nIIII\n@c\nAC\n+\nII\n");
  write("b.fq", "");
  write("c.fq", "@a\nAC\n+\n!I\n");
  write("d.fq", "\n\r\n@r\nAC\n+\nI\n");
  write("d.fa", "\n\n>a\nAC\n\n>b\n");
  const std::vector<Case> cases = {
      {"sana a.fq b.fq", 0, "@a\nACGT\n+\nIIII\n@c\nAC\n+\nII\n",
       "File: a.fq\tDiscarded line: Sequence (5) and quality (4) length mismatch\t5:\t @b\n"},
      {"sana a.fq b.fq", 0, "@a\nACGT\n+\nIIII\n@c\nAC\n+\nII\n",
       "File: a.fq\tPass records: 2\tDiscarded lines: 4\n[INFO]\x1b[0m File: b.fq\tPass records: 0\tDiscarded lines: "
       "0\n"},
      {"sana -O fasta a.fq", 0, ">a\nACGT\n>c\nAC\n", ""},
      {"--quiet sana a.fq", 0, "@a\nACGT\n+\nIIII\n@c\nAC\n+\nII\n", ""},
      {"sana -b 0 a.fq", 255, "", "value of flag --qual-ascii-base should be greater than 0"},
      {"sana --qual-ascii-base=-5 a.fq", 255, "", "value of flag --qual-ascii-base should be greater than 0"},
      // Given as a separate word, a negative base is read as an option and -b lacks its value.
      {"sana -b -5 a.fq", 255, "flag needs an argument: 'b' in -b\n", "Error: flag needs an argument: 'b' in -b\n"},
      // The base is a 32-bit number: one beyond it is refused as the command line is read (2^32 + 33
      // was cut to 33 and taken); the largest one is taken and leaves every quality below 0.
      {"sana -b 4294967329 a.fq", 255,
       "invalid argument \"4294967329\" for \"-b, --qual-ascii-base\" flag: strconv.ParseInt: parsing "
       "\"4294967329\": value out of range\n",
       "Error: invalid argument \"4294967329\""},
      {"sana --qual-ascii-base=-2147483649 a.fq", 255,
       "invalid argument \"-2147483649\" for \"-b, --qual-ascii-base\" flag: strconv.ParseInt: parsing "
       "\"-2147483649\": value out of range\n",
       ""},
      {"sana -b 2147483647 a.fq", 0, "", "File: a.fq\tPass records: 0\tDiscarded lines: 12\n"},
      // Empty lines before the first record are lines too: the ones after them keep their numbers.
      {"sana d.fq", 0, "", "File: d.fq\tDiscarded line: Sequence (2) and quality (1) length mismatch\t3:\t @r\n"},
      {"sana d.fq", 0, "", "length mismatch\t6:\t I\n"},
      {"sana -i fasta d.fa", 0, ">a\nAC\n", "File: d.fa\tDiscarded line: %!s(<nil>)\t6:\t >b\n"},
      {"sana -b 64 c.fq", 0, "", "Discarded line: Illegal quality value '-31' at position 0\t4:\t !I\n"},
      {"sana -I fastx a.fq", 1, "", "\x1b[35m[CRIT]\x1b[0m Invalid format specified: fastx\n"},
  };
  check(cases, false);
  EXPECT_EQ(run("--quiet sana a.fq").err, "");
}

TEST_F(Program, WatchReportsAndPassesRecords) {
  std::string fq;
  for (int i = 0; i < 250; ++i) fq += "@r" + std::to_string(i) + "\nACGTACGTA\n+\nIIIIIIIII\n";
  write("r.fq", fq);
  Result r = run("watch -y -W 0 -p 100 r.fq");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Reports after records 100 and 200 and at the end.
  std::size_t tables = 0;
  for (std::size_t p = r.err.find("Bin\tBinStart"); p != std::string::npos; p = r.err.find("Bin\tBinStart", p + 1))
    ++tables;
  EXPECT_EQ(tables, 3u);
  // With 200 records the last one was just reported: two reports, none more at the end.
  std::string fq200;
  for (int i = 0; i < 200; ++i) fq200 += "@r" + std::to_string(i) + "\nACGTACGTA\n+\nIIIIIIIII\n";
  write("r200.fq", fq200);
  r = run("watch -y -W 0 -p 100 r200.fq");
  tables = 0;
  for (std::size_t p = r.err.find("Bin\tBinStart"); p != std::string::npos; p = r.err.find("Bin\tBinStart", p + 1))
    ++tables;
  EXPECT_EQ(tables, 2u) << r.err;
  r = run("watch -x -Q -W 0 -L r.fq");
  EXPECT_EQ(r.out, fq);
  EXPECT_EQ(r.err, "");
  r = run("watch -y -W 0 -L -f ReadLen,GC r.fq");
  EXPECT_NE(r.err.find("0\t1.0000\t2.0000\t250\n"), std::string::npos) << r.err;
  r = run("watch -H -f nope");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.substr(0, 22), "ReadLen   \tRead length");
  const std::vector<Case> cases = {
      {"watch -f GC,Foo r.fq", 1, "", "Invalid field: Foo\n"},
      {"watch -f '' r.fq", 1, "", "Invalid field: \n"},
      {"watch -y -W 0 -O x.png r.fq", 255, "", "flag -O (--img) is not supported by molbench"},
  };
  check(cases, false);
  write("gap.fa", ">a\nACGT-\n");
  EXPECT_NE(run("watch -v -Q -W 0 gap.fa").err.find("seq: invalid DNAredundant letter: -"), std::string::npos);
}

// Waits for a condition on the output of a running command; the deadline only guards a hang.
bool wait_for(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A folder read once streams its regular files only (a FIFO there, without a writer, would block
// the run for good), and none of them may be the run's output, by name or through a link.
TEST_F(Program, ScatFindOnlyPassesOverFifosAndRefusesItsOutput) {
  const std::string text = "@a1\nACGT\n+\nIIII\n";
  fs::create_directories(dir_ / "runs");
  write("runs/a.fq", text);
  ASSERT_EQ(::mkfifo((dir_ / "runs/p.fq").c_str(), 0600), 0);
  Result r = run_bounded("scat -f runs");
  ASSERT_EQ(r.code, 0) << r.err;  // 124 when it streamed the FIFO, waiting for a writer
  EXPECT_EQ(r.out, text);
  EXPECT_EQ(r.err.find("runs/p.fq"), std::string::npos) << r.err;
  fs::create_symlink("runs/a.fq", dir_ / "link.fq");
  for (const std::string args : {"scat -f -o runs/a.fq runs", "scat -f -o link.fq runs"}) {
    SCOPED_TRACE(args);
    r = run_bounded(args);
    EXPECT_EQ(r.code, 255);
    EXPECT_NE(r.err.find("runs/a.fq"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir_ / "runs/a.fq"), text);
  }
}

// The run a follow watches (-p): a process of the test's, ended when the test has seen all it
// waits for. An inactivity limit would end the follow on its own clock instead, before a step that
// a loaded machine held back (ScatPassesOverAFifoOrDeviceThatAppears ends on that limit).
class WatchedRun {
 public:
  WatchedRun() : pid_(::fork()) {
    if (pid_ == 0) {
      ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~WatchedRun() { end(); }
  pid_t pid() const { return pid_; }
  // Ended and collected: gone for the follow's next look.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

TEST_F(Program, ScatFollowsGrowingFilesUntilTheRunItWatchesEnds) {
  fs::create_directories(dir_ / "runs");
  write("runs/a.fq", "@a1\nACGT\n+\nIIII\n");
  write("runs/skip.txt", "@x\nAC\n+\nII\n");
  WatchedRun watched;
  ASSERT_GT(watched.pid(), 0);
  const std::string until = "Running until process with PID " + std::to_string(watched.pid()) + " exits.";
  std::thread scat([&] { run("scat -p " + std::to_string(watched.pid()) + " -D 0s -d 0 runs", "/dev/null", 300); });
  auto out_has = [&](const std::string& s) { return read_file(dir_ / "out.txt").find(s) != std::string::npos; };
  auto append = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary | std::ios::app) << text;
  };
  EXPECT_TRUE(wait_for([&] { return out_has("@a1\n"); }));
  // Half a record, then a new file: once that file's record is out, a poll has read the half.
  // The new folder is filled outside the watched tree and moved in whole: filled inside it, a poll
  // could see the file under its first name too, and a file that changes name is a new file.
  append("runs/a.fq", "@a2\nGG");
  fs::create_directories(dir_ / "staging");
  write("staging/b.fq", "@b1\nCC\n+\nII\n");
  fs::rename(dir_ / "staging", dir_ / "runs" / "sub");
  EXPECT_TRUE(wait_for([&] { return out_has("@b1\n"); }));
  write("runs/sub/c.fq", "@c1\nTT\n+\nII\n");
  EXPECT_TRUE(wait_for([&] { return out_has("@c1\n"); }));
  append("runs/a.fq", "TT\n+\nIIII\n@bad\nAC\n+\nI\n");
  EXPECT_TRUE(wait_for([&] { return out_has("@a2\n"); }));
  // Its discarded lines are said once the records after them are read.
  EXPECT_TRUE(wait_for([&] { return read_file(dir_ / "err.txt").find("length mismatch") != std::string::npos; }));
  watched.end();
  scat.join();
  EXPECT_EQ(read_file(dir_ / "out.txt"), "@a1\nACGT\n+\nIIII\n@b1\nCC\n+\nII\n@c1\nTT\n+\nII\n@a2\nGGTT\n+\nIIII\n");
  const std::string err = read_file(dir_ / "err.txt");
  EXPECT_NE(err.find(until), std::string::npos) << err;
  EXPECT_NE(err.find("Watching new directory: runs/sub\n[INFO]\x1b[0m Watching file: runs/sub/b.fq\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("From file: runs/a.fq\tDiscarded line: Sequence (2) and quality (1) length mismatch"),
            std::string::npos);
  EXPECT_NE(err.find("Total stats:\tPass records: 4\tDiscarded lines: 4"), std::string::npos) << err;
  EXPECT_EQ(err.find("skip.txt"), std::string::npos);
}

// A FIFO or a device that appears in a watched folder is passed over as at take-up (opening a
// FIFO without a writer would block the run for good): the run ends once the folder is idle.
TEST_F(Program, ScatPassesOverAFifoOrDeviceThatAppears) {
  fs::create_directories(dir_ / "w");
  write("w/a.fa", ">a1\nACGT\n");
  std::chrono::steady_clock::time_point appeared;
  Result r;
  std::thread scat([&] { r = run("scat -i fasta -T 3s -o out.fa w", "/dev/null", 60); });
  auto err_has = [&](const std::string& s) { return read_file(dir_ / "err.txt").find(s) != std::string::npos; };
  EXPECT_TRUE(wait_for([&] { return err_has("Watching file: w/a.fa"); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // polls have seen the folder
  ASSERT_EQ(::mkfifo((dir_ / "w/pipe.fa").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "w/zero.fa");
  appeared = std::chrono::steady_clock::now();
  scat.join();
  const auto took = std::chrono::steady_clock::now() - appeared;
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_EQ(read_file(dir_ / "out.fa"), ">a1\nACGT\n");
  EXPECT_NE(r.err.find("Inactivity limit of 3s reached!"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("pipe.fa"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("zero.fa"), std::string::npos) << r.err;
}

// A watched file or folder that goes is said and its last record read (a record without its final
// line end is complete once its file is gone); a file that shrinks is no longer followed.
TEST_F(Program, ScatSaysRemovedAndTruncatedFiles) {
  fs::create_directories(dir_ / "w" / "sub");
  write("w/a.fq", "@a1\nACGT\n+\nIIII\n");
  write("w/sub/b.fq", "@b1\nCC\n+\nII\n@b2\nGG\n+\nII");
  WatchedRun watched;
  ASSERT_GT(watched.pid(), 0);
  std::thread scat([&] { run("scat -p " + std::to_string(watched.pid()) + " -D 0s -d 0 w", "/dev/null", 300); });
  auto out_has = [&](const std::string& s) { return read_file(dir_ / "out.txt").find(s) != std::string::npos; };
  auto err_has = [&](const std::string& s) { return read_file(dir_ / "err.txt").find(s) != std::string::npos; };
  EXPECT_TRUE(wait_for([&] { return out_has("@a1\n") && out_has("@b1\n"); }));
  EXPECT_FALSE(out_has("@b2\n"));
  fs::remove_all(dir_ / "w" / "sub");
  EXPECT_TRUE(wait_for([&] { return err_has("Removed directory: w/sub"); }));
  write("w/a.fq", "@z\nA\n+\nI\n");
  EXPECT_TRUE(wait_for([&] { return err_has("Stopped watching truncated file: w/a.fq"); }));
  watched.end();
  scat.join();
  EXPECT_EQ(read_file(dir_ / "out.txt"), "@a1\nACGT\n+\nIIII\n@b1\nCC\n+\nII\n@b2\nGG\n+\nII\n");
  const std::string err = read_file(dir_ / "err.txt");
  EXPECT_NE(err.find("Removed file: w/sub/b.fq\n"), std::string::npos) << err;
  EXPECT_LT(err.find("Removed file: w/sub/b.fq"), err.find("Removed directory: w/sub"));
  // Passed over once it shrank: its new record is not read, and it is not said stopped again.
  EXPECT_EQ(err.find("Stopped watching file:  w/a.fq"), std::string::npos) << err;
  EXPECT_NE(err.find("Total stats:\tPass records: 3\tDiscarded lines: 0"), std::string::npos) << err;
}

// The two files of a pair with the same name in two folders, or both named after the global
// output file, would write parts of one name into the one folder: the second file's parts take its
// number, so that both files' parts are kept (7 and 7 records), and the run says so. Files whose
// names differ keep the names they always had.
TEST_F(Program, Split2KeepsBothFilesPartsWhenTheirNamesMeet) {
  std::string one, two;
  for (int i = 1; i <= 7; ++i) {
    one += "@R1_" + std::to_string(i) + "\nACGT\n+\nIIII\n";
    two += "@R2_" + std::to_string(i) + "\nTTGC\n+\nIIII\n";
  }
  fs::create_directories(dir_ / "x");
  fs::create_directories(dir_ / "y");
  write("x/r.fq", one);
  write("y/r.fq", two);
  write("r1.fq", one);
  write("r2.fq", two);
  // The records of each part of a folder, by name.
  const auto parts = [&](const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / folder)) out[e.path().filename().string()] = read_file(e.path());
    return out;
  };
  const auto count = [](const std::string& text, const std::string& name) {
    std::size_t n = 0;
    for (std::size_t at = text.find("@" + name); at != std::string::npos; at = text.find("@" + name, at + 1)) ++n;
    return n;
  };
  struct Case {
    std::string args, folder;
    std::vector<std::string> first, second;  // the parts of each file
    bool said;
  } cases[] = {
      {"split2 -1 x/r.fq -2 y/r.fq -p 2",
       "x/r.fq.split",
       {"r.part_001.fq", "r.part_002.fq"},
       {"r_2.part_001.fq", "r_2.part_002.fq"},
       true},
      {"-o out/result.fq split2 -1 r1.fq -2 r2.fq -s 4",
       "r1.fq.split",
       {"result.fq.part_001.fq", "result.fq.part_002.fq"},
       {"result.fq_2.part_001.fq", "result.fq_2.part_002.fq"},
       true},
      {"split2 -1 r1.fq -2 r2.fq -s 4 -O d",
       "d",
       {"r1.part_001.fq", "r1.part_002.fq"},
       {"r2.part_001.fq", "r2.part_002.fq"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto got = parts(c.folder);
    EXPECT_EQ(got.size(), 4u);
    std::size_t first = 0, second = 0;
    for (const auto& name : c.first) {
      ASSERT_TRUE(got.count(name)) << name;
      first += count(got.at(name), "R1_");
      EXPECT_EQ(count(got.at(name), "R2_"), 0u) << name;
    }
    for (const auto& name : c.second) {
      ASSERT_TRUE(got.count(name)) << name;
      second += count(got.at(name), "R2_");
      EXPECT_EQ(count(got.at(name), "R1_"), 0u) << name;
    }
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 7u);
    EXPECT_EQ(r.err.find("would have the names of those of") != std::string::npos, c.said) << r.err;
  }
}

TEST_F(Program, ScatFindOnly) {
  fs::create_directories(dir_ / "d" / "e");
  write("d/x.fa", ">x\nAC\nGT\n>y\nTT\n");
  write("d/e/z.fasta", ">z\nGG\n");
  const std::vector<Case> cases = {
      {"scat -f -i fasta d", 0, ">z\nGG\n>x\nACGT\n>y\nTT\n", "Total stats:\tPass records: 3\tDiscarded lines: 0"},
      {"scat -f -i fasta -O fastq d", 0, "@z\nGG\n+\nII\n@x\nACGT\n+\nIIII\n@y\nTT\n+\nII\n", ""},
      {"scat -f", 1, "", "No directories given to watch! Exiting."},
      {"scat -f none", 255, "", "stat none: no such file or directory"},
      {"scat -f -b 0 d", 255, "", "value of flag --qual-ascii-base should be greater than 0"},
      // The quality base is a signed 32-bit number: one more is refused as the command line is read.
      {"scat -f -b 2147483648 d", 255,
       "invalid argument \"2147483648\" for \"-b, --qual-ascii-base\" flag: strconv.ParseInt: parsing "
       "\"2147483648\": value out of range\n",
       "Error: invalid argument \"2147483648\""},
      {"scat -f -i fasta -b 2147483647 d", 0, ">z\nGG\n>x\nACGT\n>y\nTT\n", ""},
      {"scat -T 5x d", 255, "", "time: unknown unit \"x\" in duration \"5x\""},
      // The process id and the delta take a separate negative number; no other option takes a
      // separate word that begins with a hyphen.
      {"scat -f -i fasta -p -1 -d -3 d", 0, ">z\nGG\n>x\nACGT\n>y\nTT\n", ""},
      {"scat -f -p -x d", 255, "flag needs an argument: 'p' in -p\n", "Error: flag needs an argument: 'p' in -p"},
      {"scat -f -T -1s d", 255, "flag needs an argument: 'T' in -T\n", "Error: flag needs an argument: 'T' in -T"},
      // A fraction takes every digit that keeps it within 2^64 - 1: the twentieth digit 5 fits, 6 does not.
      {"scat -f -i fasta -D 0.18446744073709551615s d", 0, ">z\nGG\n>x\nACGT\n>y\nTT\n", ""},
      {"scat -f -i fasta -D 0.18446744073709551616s d", 255, "",
       "time: missing unit in duration \"0.18446744073709551616s\""},
  };
  check(cases, false);
}

// The pattern is searched in the paths of folders too: a folder it matches is named as streamed
// (it gives no record), and its files are read after it.
TEST_F(Program, ScatFindOnlyNamesAFolderThePatternMatches) {
  fs::create_directories(dir_ / "d" / "sub.fa");
  write("d/sub.fa/x.fa", ">x\nAC\n");
  write("d/y.fa", ">y\nGG\n");
  const Result r = run("scat -f -i fasta d");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, ">x\nAC\n>y\nGG\n");
  for (const std::string line :
       {"Streaming file: d/sub.fa\n", "Streaming file: d/sub.fa/x.fa\n", "Stopped watching file:  d/sub.fa\n",
        "Stopped watching file:  d/sub.fa/x.fa\n", "Pass records: 2\tDiscarded lines: 0"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << r.err;
  EXPECT_LT(r.err.find("Streaming file: d/sub.fa\n"), r.err.find("Streaming file: d/sub.fa/x.fa\n")) << r.err;
}

// The dispatcher opens and checks what stands for each input before the job runs: standard input
// and a file named in a folder's place are refused as every command's inputs are, a folder gives the
// first FASTA/FASTQ file below it (the null device's empty input when it holds none), and the job
// runs once, on the first of them, over the inputs as given.
TEST_F(Program, ScatOpensAndChecksItsInputsBeforeTheJob) {
  write("junk.txt", "junk\n");
  fs::create_directories(dir_ / "d1");
  fs::create_directories(dir_ / "d2");
  fs::create_directories(dir_ / "t" / "sub");
  fs::create_directories(dir_ / "j");
  fs::create_directories(dir_ / "e");
  fs::create_directories(dir_ / "p");
  write("d1/a.fq", "@a\nAC\n+\nII\n");
  write("d2/b.fq", "@b\nGG\n+\nII\n");
  write("t/a.txt", "some text\n");
  write("t/sub/b.fq", "@b\nGG\n+\nII\n");
  write("j/x.fq", "junk\n");
  write("p/a.fq", "@a\nAC\n+\nII\n");
  write("list.txt", "none.fq\njunk.txt\n");
  // A FIFO below a folder is never opened to be checked: nothing writes into it.
  ASSERT_EQ(::mkfifo((dir_ / "p" / "0.fq").c_str(), 0600), 0);
  struct Road {
    std::string args, stdin_file;
    int code;
    std::string out, err;
  };
  const std::string info = "Input format is: ";
  const Road roads[] = {
      {"scat -f d1 -", "junk.txt", 255, "", "stdin: fastx: invalid FASTA/Q format"},
      {"scat -f d1 -", "/dev/null", 0, "@a\nAC\n+\nII\n", "Total stats:\tPass records: 1"},
      {"scat -f t/a.txt", "/dev/null", 255, "", "t/a.txt: fastx: invalid FASTA/Q format"},
      // A FASTA/FASTQ file passes the dispatcher; the job refuses it as no folder.
      {"scat -f d1/a.fq", "/dev/null", 255, "", "Not a directory"},
      // The text file that comes first in path order is passed over for the FASTQ file below.
      {"scat -f t", "/dev/null", 0, "@b\nGG\n+\nII\n", "Pass records: 1"},
      // No FASTA/FASTQ file below: the null device stands in, the job still reads the folder.
      {"scat -f j", "/dev/null", 0, "", "Discarded lines: 1"},
      {"scat -f e", "/dev/null", 0, "", "Pass records: 0"},
      {"scat -f none", "/dev/null", 255, "", "stat none: no such file or directory"},
      // Two inputs opened, one job over both folders.
      {"scat -f d1 d2", "/dev/null", 0, "@a\nAC\n+\nII\n@b\nGG\n+\nII\n", "Pass records: 2"},
      {"scat -f p", "/dev/null", 0, "@a\nAC\n+\nII\n", "Pass records: 1"},
      // The paths are opened as they stand: the global input list is not added to them, neither a
      // path it names that is missing nor one that holds no FASTA/FASTQ refuses the job.
      {"-X list.txt scat -f d1", "/dev/null", 0, "@a\nAC\n+\nII\n", "Pass records: 1"},
  };
  for (const Road& c : roads) {
    const Result r = run(c.args, c.stdin_file, orvan::molbench::testing::kFifoOrDeviceRunSeconds);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    // A refused input stops the command before the job says anything.
    if (c.code == 255 && c.err.find("fastx") != std::string::npos) {
      EXPECT_EQ(r.err.find(info), std::string::npos) << c.args << ": " << r.err;
    }
  }
}

// Every road that ends a command before its end (a format check, scat without a folder, watch's
// field checks, an input refused after the output was opened) leaves through the entry's road:
// nothing the command staged stays beside its output, and the output is not made.
TEST_F(Program, ACommandEndedEarlyLeavesNoStagedFile) {
  fs::create_directories(dir_ / "d");
  write("d/a.fq", "@a\nAC\n+\nII\n");
  write("junk.txt", "junk\n");
  struct Road {
    std::string args, stdin_file;
    int code;
    std::string err;
    bool written;  // the output is there afterwards
  };
  const std::string bad = "[CRIT]\x1b[0m Invalid format specified: fastx";
  const std::string none = "No directories given to watch! Exiting.";
  const Road roads[] = {
      {"sana -I fastx -o o.fq d/a.fq", "/dev/null", 1, bad, false},
      {"sana -O fastx -o o.fq d/a.fq", "/dev/null", 1, bad, false},
      {"sana -i fastx -o o.fq d/a.fq", "/dev/null", 1, bad, false},
      {"sana -o o.fq d/a.fq", "/dev/null", 0, "Pass records: 1", true},
      {"scat -f -I fastx -o o.fq d", "/dev/null", 1, bad, false},
      {"scat -f -O fastx -o o.fq d", "/dev/null", 1, bad, false},
      {"scat -f -i fastx -o o.fq d", "/dev/null", 1, bad, false},
      {"scat -f -o o.fq -", "/dev/null", 1, none, false},
      {"scat -f -o o.fq", "/dev/null", 1, none, false},
      {"scat -f -o o.fq d -", "junk.txt", 255, "stdin: fastx: invalid FASTA/Q format", false},
      {"scat -f -o o.fq d", "/dev/null", 0, "Pass records: 1", true},
      {"watch -f Bogus -o o.fq d/a.fq", "/dev/null", 1, "Invalid field: Bogus", false},
      {"watch -H -o o.fq d/a.fq", "/dev/null", 0, "", false},
  };
  for (const Road& c : roads) {
    const Result r = run(c.args, c.stdin_file);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(fs::exists(dir_ / "o.fq"), c.written) << c.args;
    for (const auto& e : fs::directory_iterator(dir_))
      EXPECT_FALSE(e.path().filename().string().starts_with(".o.fq")) << c.args << ": " << e.path();
    fs::remove(dir_ / "o.fq");
  }
}

TEST_F(Program, CompletionScriptsGoWhereAsked) {
  const std::string home = "HOME='" + dir_.string() + "' ";
  auto run_env = [&](const std::string& env, const std::string& args) {
    const std::string cmd = "cd '" + dir_.string() + "' && " + env + "'" + kProgram.string() + "' " + args +
                            " </dev/null >out.txt 2>err.txt";
    const int status = std::system(cmd.c_str());
    return Result{WEXITSTATUS(status), read_file(dir_ / "out.txt"), read_file(dir_ / "err.txt")};
  };
  Result r = run_env(home, "genautocomplete bash -j 0 --seq-type foo");
  ASSERT_EQ(r.code, 0) << r.err;
  const fs::path bash = dir_ / ".bash_completion.d" / "molbench.sh";
  const std::string script = read_file(bash);
  EXPECT_NE(script.find("complete -o default -F __start_molbench molbench"), std::string::npos);
  EXPECT_NE(script.find("_molbench_subseq()"), std::string::npos);
  EXPECT_NE(script.find("two_word_flags+=(\"--bed\")"), std::string::npos);
  EXPECT_NE(script.find("commands+=(\"bam\")"), std::string::npos);
  EXPECT_NE(script.find("aliashash[\"rotate\"]=\"restart\""), std::string::npos);
  EXPECT_EQ(r.err, "[INFO]\x1b[0m bash completion file for molbench saved to " + bash.string() + "\n");
  // zsh without --file still writes into the bash file name.
  r = run_env(home, "--quiet genautocomplete --shell zsh");
  EXPECT_EQ(read_file(bash).substr(0, 17), "#compdef molbench");
  EXPECT_NE(r.err.find("zsh completion file"), std::string::npos);
  r = run_env(home, "genautocomplete --shell fish --file x/y/z.fish");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ / "x" / "y" / "z.fish"));
  r = run_env(home, "genautocomplete --shell Bash --file new/dir/m.sh");
  EXPECT_EQ(r.code, 255);
  EXPECT_NE(r.err.find("unsupported shell: Bash"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(dir_ / "new" / "dir"));
  // A script that cannot be written fails as an output that cannot be opened.
  write("plain.txt", "");
  r = run_env(home, "genautocomplete --file plain.txt/m.sh");
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.err, "\x1b[31m[ERRO]\x1b[0m open plain.txt/m.sh: not a directory\n");
  r = run_env(home, "genautocomplete --file=");
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.err, "\x1b[31m[ERRO]\x1b[0m open : no such file or directory\n");
  // The folder is worked out from the text: x/.. goes, so y is made and x is not, and the script,
  // written to the name as given, cannot be made there.
  r = run_env(home, "genautocomplete --file x2/../y2/./z.sh");
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.err, "\x1b[31m[ERRO]\x1b[0m open x2/../y2/./z.sh: no such file or directory\n");
  EXPECT_TRUE(fs::is_directory(dir_ / "y2"));
  EXPECT_FALSE(fs::exists(dir_ / "x2"));
  r = run_env(home, "genautocomplete --shell powershell --file p.ps1");
  EXPECT_NE(read_file(dir_ / "p.ps1").find("Register-ArgumentCompleter -CommandName 'molbench'"), std::string::npos);
}

}  // namespace
