// The program never destroys an input, never leaves a partial output under a final name,
// and writes through links, FIFOs and devices instead of replacing them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "orvan/base/thread_pool.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

namespace fs = std::filesystem;

std::string program() { return std::string(ORVAN_BINARY_DIR) + "/bin/readscrub"; }

// Starts the program with `args`, standard error to `err`, standard output to `out` and, when
// `in` is given, standard input from it; returns its pid.
pid_t start(const std::vector<std::string>& args, const std::string& err, const std::string& out = "/dev/null",
            const std::string& in = "") {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The program keeps an ignore it inherits (a background job's SIGINT): the cases that stop
    // it by a signal need the defaults, whatever the suite was started with.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &dfl, nullptr);
    int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::dup2(fd, 2);
    int fd_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd_out >= 0) ::dup2(fd_out, 1);
    if (!in.empty()) {
      const int fd_in = ::open(in.c_str(), O_RDONLY);
      if (fd_in < 0) ::_exit(126);
      ::dup2(fd_in, 0);
    }
    std::vector<std::string> all = {program()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run(const std::vector<std::string>& args, const std::string& err) { return wait_status(start(args, err)); }

// A threaded run is one reader thread and `--thread` - 1 workers beside the calling thread, which
// writes; below 2 the calling thread does everything. The outputs do not show it, the program's
// threads do: they are counted while the reads flow through standard input, once the reader has
// taken far more than the pipe, the packs in flight and the opener's look-ahead hold (the reader
// starts after every worker). `--thread` is the count asked for, capped at the cores the run may
// use (a suite pinned to two cores runs 3 and 5 as 2).
TEST(Program, OneReaderAndThreadMinusOneWorkersBesideTheWriter) {
  std::string pack;
  for (int i = 0; i < 1000; ++i)
    pack += "@r" + std::to_string(i) + "\n" + std::string(100, 'A') + "\n+\n" + std::string(100, 'I') + "\n";
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);  // a program that ended early fails the case, not the suite
  for (const int threads : {1, 2, 3, 5}) {
    SCOPED_TRACE(threads);
    test::TempDir dir;
    int feed[2];
    ASSERT_EQ(::pipe2(feed, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(feed[0], 0);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
      const std::string t = std::to_string(threads), p = program();
      ::execl(p.c_str(), p.c_str(), "--stdin", "-o", "out.fq", "-A", "-w", t.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(feed[0]);
    const auto feed_packs = [&](int n) {
      for (int k = 0; k < n; ++k)
        for (std::size_t sent = 0; sent < pack.size();) {
          const ssize_t w = ::write(feed[1], pack.data() + sent, pack.size() - sent);
          if (w <= 0) return false;
          sent += static_cast<std::size_t>(w);
        }
      return true;
    };
    // 16 MB taken: the reader is running, so every worker is there.
    const bool fed = feed_packs(64);
    std::size_t tasks = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) ++tasks;
    const bool rest = fed && feed_packs(16);
    ::close(feed[1]);
    EXPECT_EQ(wait_status(pid), 0);
    ASSERT_TRUE(rest);
    const int used = std::min(threads, orvan::base::allowed_cores());
    EXPECT_EQ(tasks, used < 2 ? 1u : 1u + 1u + static_cast<std::size_t>(used - 1));
    const std::string out = test::read_file(dir.file("out.fq"));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 4 * 80000);
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

// What a run or its other side is waited for: a bound that only guards a hang, generous for a
// loaded machine.
constexpr int kGenerousSeconds = 120;

// Waits up to `seconds` for the child; one still running is killed and reported as -2.
int wait_status_within(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -2;
}

// Opens the FIFO for writing once the program has opened it for reading, waiting up to `seconds`
// (a program that failed first, or never opens it, must not hang the suite); -1 when it did not.
int open_writer_within(const std::string& fifo, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, 0);
      return fd;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string reads(int n, int from = 0) {
  std::string s;
  for (int i = from; i < from + n; ++i) {
    s += "@r" + std::to_string(i) + "\n" + test::random_bases(80, static_cast<unsigned>(i)) + "\n+\n" +
         std::string(80, 'I') + "\n";
  }
  return s;
}

TEST(Safety, RefusedDestinationsTouchNothing) {
  test::TempDir dir;
  const std::string a = dir.file("a.fq"), b = dir.file("b.fq"), old = dir.file("old.fq");
  const std::string ra = reads(20), rb = reads(20, 100);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"output is the input", {"-i", a, "-o", a}, "is the input " + a},
      {"output is the input, other spelling", {"-i", a, "-o", dir.file("./a.fq")}, "is the input"},
      {"failed reads onto read 2's input", {"-i", a, "-I", b, "--failed-out", b}, "is the input " + b},
      {"report onto the input", {"-i", a, "-j", a}, "is the input"},
      {"-o and -O one file", {"-i", a, "-I", b, "-o", dir.file("same.fq"), "-O", dir.file("same.fq")}, "named twice"},
      {"-o and -O one file, other spelling",
       {"-i", a, "-I", b, "-o", dir.file("same.fq"), "-O", dir.file("./same.fq")},
       "are the same file"},
      {"--dont-overwrite, reads", {"-i", a, "-o", old, "--dont-overwrite"}, "already exists"},
      {"--dont-overwrite, report",
       {"-i", a, "-o", dir.file("new.fq"), "-j", old, "--dont-overwrite"},
       "already exists"},
      {"missing report folder",
       {"-i", a, "-o", dir.file("new.fq"), "-H", dir.file("absent/r.html")},
       "cannot write " + dir.file("absent/r.html")},
  };
  for (const auto& c : cases) {
    test::write_file(a, ra);
    test::write_file(b, rb);
    test::write_file(old, "keep me");
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-j") == args.end()) args.insert(args.end(), {"-j", dir.file("r.json")});
    if (std::find(args.begin(), args.end(), "-H") == args.end()) args.insert(args.end(), {"-H", dir.file("r.html")});
    EXPECT_EQ(run(args, dir.file("err.txt")), 1) << c.what;
    std::string err = test::read_file(dir.file("err.txt"));
    EXPECT_NE(err.find("ERROR: "), std::string::npos) << c.what;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // Refused before anything was read or written.
    EXPECT_EQ(err.find("Detecting adapter"), std::string::npos) << c.what;
    EXPECT_EQ(test::read_file(a), ra) << c.what;
    EXPECT_EQ(test::read_file(b), rb) << c.what;
    EXPECT_EQ(test::read_file(old), "keep me") << c.what;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.fq", "b.fq", "err.txt", "old.fq"})) << c.what;
  }
  // Without --dont-overwrite an existing output is replaced.
  ASSERT_EQ(run({"-i", a, "-o", old, "-j", dir.file("r.json"), "-H", dir.file("r.html")}, dir.file("err.txt")), 0);
  EXPECT_EQ(test::read_file(old), ra);
}

// The index lists are inputs too: no output may land on one, by name or through a link.
TEST(Safety, IndexListsAreInputs) {
  test::TempDir dir;
  const std::string a = dir.file("a.fq"), list = dir.file("index.txt"), link = dir.file("link.txt");
  test::write_file(a, reads(20));
  test::write_file(list, "ACGTACGT\n");
  std::filesystem::create_symlink(list, link);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--filter-by-index1", list, "-j", list, "-H", dir.file("r.html")},
        {"--filter-by-index2", list, "-o", link, "-j", dir.file("r.json"), "-H", dir.file("r.html")}}) {
    std::vector<std::string> all = {"-i", a};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(run(all, dir.file("err.txt")), 1) << args[0];
    const std::string err = test::read_file(dir.file("err.txt"));
    EXPECT_NE(err.find("is the input " + list), std::string::npos) << err;
    EXPECT_EQ(test::read_file(list), "ACGTACGT\n") << args[0];
  }
}

TEST(Safety, FailedRunLeavesNoPartialOutput) {
  test::TempDir dir;
  const std::string in = dir.file("in.fq"), out = dir.file("out.fq.gz"), failed = dir.file("failed.fq");
  // Enough good records to fill several output blocks, then a damaged one.
  test::write_file(in, reads(30000) + "@bad\nACGT\n+\nII\n");
  test::write_file(failed, "previous run");
  for (const char* threads : {"1", "3"}) {
    EXPECT_EQ(run({"-i", in, "-o", out, "--failed-out", failed, "-w", threads, "-j", dir.file("r.json"), "-H",
                   dir.file("r.html")},
                  dir.file("err.txt")),
              255);
    EXPECT_NE(test::read_file(dir.file("err.txt")).find("sequence and quality have different length"),
              std::string::npos);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"err.txt", "failed.fq", "in.fq"})) << threads;
    EXPECT_EQ(test::read_file(failed), "previous run");
  }
}

// One listing of the output folder serves the clearing of what ended runs left beside each of the
// run's outputs: with many unrelated files there, the run opens the folder at most twice (that
// listing and the forcing of the renames to disk).
TEST(Safety, TheOutputFolderIsListedOnce) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  test::TempDir dir;
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  for (int i = 0; i < 200; ++i) test::write_file((out / ("unrelated_" + std::to_string(i) + ".txt")).string(), "");
  test::write_file(dir.file("in.fq"), reads(200));
  const std::string trace = dir.file("trace.txt");
  // The leak check cannot run under a tracer.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f --seccomp-bpf -e trace=openat,open -o '" + trace +
                              "' '" + program() + "' -i '" + dir.file("in.fq") + "' -o '" + (out / "o.fq").string() +
                              "' -j '" + (out / "r.json").string() + "' -H '" + (out / "r.html").string() +
                              "' > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = test::read_file(trace);
  const std::string folder = "\"" + out.string() + "\", O_RDONLY";
  std::size_t opens = 0;
  for (std::size_t at = 0; (at = text.find(folder, at)) != std::string::npos; at += folder.size()) ++opens;
  EXPECT_GE(opens, 1u) << text;
  EXPECT_LE(opens, 2u) << text;
  EXPECT_TRUE(fs::is_regular_file(out / "r.json"));
}

TEST(Safety, InterruptedRunRemovesItsTemporaries) {
  test::TempDir dir;
  const std::string fifo = dir.file("in.fq");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (int sig : {SIGTERM, SIGINT}) {
    pid_t pid = start({"-i", fifo, "-A", "-o", dir.file("out.fq"), "-j", dir.file("r.json"), "-H", dir.file("r.html")},
                      dir.file("err.txt"));
    // Feed part of the input and keep the FIFO open: the run waits for the rest.
    int fd = open_writer_within(fifo, kGenerousSeconds);
    if (fd < 0) wait_status_within(pid, 0);  // stops the run before the case ends
    ASSERT_GE(fd, 0) << "the run never opened its input";
    std::string part = reads(2000);
    ASSERT_EQ(::write(fd, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    // The output is being written under a temporary name once the run has started.
    bool writing = false;
    for (int i = 0; i < kGenerousSeconds * 200 && !writing; ++i) {
      for (const auto& name : listing(dir.path())) writing = writing || name.rfind(".out.fq.", 0) == 0;
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(writing);
    ::kill(pid, sig);
    EXPECT_EQ(wait_status_within(pid, kGenerousSeconds), 1000 + sig);
    ::close(fd);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"err.txt", "in.fq"}));
  }
}

TEST(Safety, LinksAndFifosAreWrittenThrough) {
  test::TempDir dir;
  const std::string in = dir.file("in.fq"), fifo = dir.file("report.pipe");
  test::write_file(in, reads(50));
  test::write_file(dir.file("real.json"), "old");
  fs::create_symlink("real.json", dir.file("link.json"));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string html;
  std::atomic<bool> read_all{false};
  std::thread reader([&] {
    html = test::read_file(fifo);
    read_all = true;
  });
  int status = wait_status_within(
      start({"-i", in, "-o", dir.file("out.fq"), "-j", dir.file("link.json"), "-H", fifo}, dir.file("err.txt")),
      kGenerousSeconds);
  // A reader still waiting for a writer (a run that never opened the FIFO) is let through.
  for (int i = 0; i < 1000 && !read_all; ++i) {
    if (const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); release >= 0) ::close(release);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.join();
  ASSERT_EQ(status, 0) << test::read_file(dir.file("err.txt"));
  EXPECT_TRUE(fs::is_symlink(dir.file("link.json")));
  EXPECT_NE(test::read_file(dir.file("real.json")).find("\"summary\""), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_NE(html.find("<html"), std::string::npos);
  EXPECT_EQ(listing(dir.path()),
            (std::vector<std::string>{"err.txt", "in.fq", "link.json", "out.fq", "real.json", "report.pipe"}));
}

TEST(Safety, EmptyResultIsAValidGzipFile) {
  test::TempDir dir;
  test::write_file(dir.file("in.fq"), "@short\nAC\n+\nII\n");
  ASSERT_EQ(
      run({"-i", dir.file("in.fq"), "-o", dir.file("out.fq.gz"), "-j", dir.file("r.json"), "-H", dir.file("r.html")},
          dir.file("err.txt")),
      0);
  EXPECT_GT(fs::file_size(dir.file("out.fq.gz")), 0u);
  EXPECT_EQ(test::gunzip_file(dir.file("out.fq.gz")), "");
}

// Pinned to two cores, the compression jobs asked the thread library for two workers where it has
// one, and its warning ("The number of workers is currently limited to 1 ...") went into every
// pinned stage log.
TEST(Logs, TwoCoresPrintNoThreadLibraryWarning) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "needs two cores";
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c) {
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &two);
      ++n;
    }
  }
  test::TempDir dir;
  std::string r1, r2;
  for (int i = 0; i < 20000; ++i) {
    const std::string quality(150, 'I');
    r1 += "@r" + std::to_string(i) + "\n" + test::random_bases(150, 2 * i) + "\n+\n" + quality + "\n";
    r2 += "@r" + std::to_string(i) + "\n" + test::random_bases(150, 2 * i + 1) + "\n+\n" + quality + "\n";
  }
  test::write_file(dir.file("a.fq"), r1);
  test::write_file(dir.file("b.fq"), r2);
  const std::string err = dir.file("err.txt");
  // The child inherits the calling thread's cores.
  ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
  const int status =
      run({"--in1", dir.file("a.fq"), "--in2", dir.file("b.fq"), "--out1", dir.file("o1.fq.gz"), "--out2",
           dir.file("o2.fq.gz"), "--json", dir.file("r.json"), "--html", dir.file("r.html"), "--thread", "2"},
          err);
  ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
  ASSERT_EQ(status, 0) << test::read_file(err);
  EXPECT_EQ(test::read_file(err).find("number of workers"), std::string::npos) << test::read_file(err);
  EXPECT_EQ(test::gunzip_file(dir.file("o1.fq.gz")), r1);
}

// A NUL byte in any line of a record ends the run naming the file and the line; nothing is
// left under an output's name.
TEST(Inputs, NulByteIsAnErrorNamingFileAndLine) {
  test::TempDir dir;
  const std::string in = dir.file("in.fq"), out = dir.file("out.fq");
  const std::string good = reads(3);
  const struct {
    const char* what;
    std::string record;
    int line;
  } cases[] = {
      {"name", "@r" + std::string(1, '\0') + "x\nACGT\n+\nIIII\n", 13},
      {"bases", "@r\nAC" + std::string(1, '\0') + "T\n+\nIIII\n", 14},
      {"'+' line", "@r\nACGT\n+" + std::string(1, '\0') + "\nIIII\n", 15},
      {"quality", "@r\nACGT\n+\nII" + std::string(1, '\0') + "I\n", 16},
  };
  for (const auto& c : cases) {
    test::write_file(in, good + c.record + reads(2, 50));
    const int status =
        run({"-i", in, "-o", out, "-j", dir.file("r.json"), "-H", dir.file("r.html")}, dir.file("err.txt"));
    EXPECT_EQ(status, 255) << c.what;
    const std::string err = test::read_file(dir.file("err.txt"));
    EXPECT_NE(err.find("ERROR: readscrub: NUL byte in " + in + " at line " + std::to_string(c.line) + "\n"),
              std::string::npos)
        << c.what << ": " << err;
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"err.txt", "in.fq"})) << c.what;
  }
}

// Single-end output is split by the run on the calling thread alone (-w 1); a threaded run reads
// no split setting and writes every passed read into the one --out1 file.
TEST(SingleEnd, SplitOnlyOnTheCallingThread) {
  test::TempDir dir;
  const std::string in = dir.file("in.fq"), text = reads(2500);
  test::write_file(in, text);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // the output folder's names, in order
    std::vector<int> records;        // records of each file
  };
  const std::vector<Case> cases = {
      {{"-w", "1", "-s", "3"}, {"0001.out.fq", "0002.out.fq", "0003.out.fq", "0004.out.fq"}, {833, 833, 833, 1}},
      {{"-w", "1", "-S", "4000"}, {"0001.out.fq", "0002.out.fq", "0003.out.fq"}, {1000, 1000, 500}},
      {{"-w", "3", "-s", "3"}, {"out.fq"}, {2500}},
      {{"-w", "2", "-S", "4000"}, {"out.fq"}, {2500}},
  };
  for (const Case& c : cases) {
    const std::string label = c.args[1] + " " + c.args[2] + " " + c.args[3];
    const fs::path out = dir.path() / "out";
    fs::remove_all(out);
    fs::create_directory(out);
    std::vector<std::string> args = {
        "-i", in, "-A", "-o", (out / "out.fq").string(), "-j", dir.file("r.json"), "-H", dir.file("r.html")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(run(args, dir.file("err.txt")), 0) << label << ": " << test::read_file(dir.file("err.txt"));
    EXPECT_EQ(listing(out), c.files) << label;
    std::string all;
    for (std::size_t i = 0; i < c.files.size() && i < c.records.size(); ++i) {
      const std::string part = test::read_file((out / c.files[i]).string());
      EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), 4 * c.records[i]) << label << " " << c.files[i];
      all += part;
    }
    EXPECT_EQ(test::sorted_records(all), test::sorted_records(text)) << label;
  }
}

// Lines outside records are skipped on the program's road too (adapter detection reads the
// input first); an input of nothing but such lines is no FASTQ and fails, leaving no output.
// Two inputs of different lengths end with the pack warning.
TEST(Inputs, StrayLinesAreSkippedAndAnInputOfThemIsRefused) {
  test::TempDir dir;
  const std::string in = dir.file("in.fq"), out = dir.file("out.fq"), err = dir.file("err.txt");
  const std::vector<std::string> common = {"-o", out, "-j", dir.file("r.json"), "-H", dir.file("r.html")};
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    return args;
  };
  test::write_file(in, "# notes\n" + reads(2) + "junk line\n" + reads(3, 10));
  for (const char* threads : {"1", "3"}) {
    EXPECT_EQ(run(with({"-i", in, "-w", threads}), err), 0) << test::read_file(err);
    EXPECT_EQ(test::read_file(out), reads(2) + reads(3, 10)) << threads;
  }
  fs::remove(out);
  test::write_file(in, ">contig1\nACGT\n>contig2\nGGCC\n");
  EXPECT_EQ(run(with({"-i", in}), err), 255);
  EXPECT_NE(test::read_file(err).find("ERROR: readscrub: " + in +
                                      " is not FASTQ: line 1 should begin a record with '@' but reads \">contig1\"\n"),
            std::string::npos)
      << test::read_file(err);
  EXPECT_FALSE(fs::exists(out));

  test::write_file(in, reads(3));
  test::write_file(dir.file("in2.fq"), reads(2));
  EXPECT_EQ(run(with({"-i", in, "-I", dir.file("in2.fq"), "-O", dir.file("out2.fq")}), err), 255);
  EXPECT_NE(
      test::read_file(err).find("\nWARNNIG: different read numbers of the 0 pack\nRead1 pack size: 3\n"
                                "Read2 pack size: 2\n\nERROR: input files don't contain identical amount of reads\n"),
      std::string::npos)
      << test::read_file(err);
}

// A FIFO can be read only once: it is read as a stream, but refused at once (no writer awaited)
// when the run would read it before processing it: adapter detection, or counting reads for a
// split into a number of files (on the calling thread, the only run that splits).
TEST(Inputs, FifoIsReadAsAStreamUnlessReadTwice) {
  test::TempDir dir;
  const std::string fifo = dir.file("in.fifo"), a = dir.file("a.fq"), out = dir.file("out.fq");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::write_file(a, reads(20));
  const std::string refused = "ERROR: '" + fifo + "' is a FIFO or a socket, read only once, and ";
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-i", fifo, "-o", out}, {"-i", a, "-I", fifo, "-2"}, {"-i", fifo, "-A", "-s", "2", "-w", "1", "-o", out}}) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-j", dir.file("r.json"), "-H", dir.file("r.html")});
    EXPECT_EQ(wait_status_within(start(all, dir.file("err.txt")), kGenerousSeconds), 1) << args.back();
    EXPECT_EQ(test::read_file(dir.file("err.txt")).rfind(refused, 0), 0u) << test::read_file(dir.file("err.txt"));
  }
  const std::string text = reads(50);
  // A threaded run reads no split setting, so it reads the FIFO once.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--stdin", "-i", fifo}, {"-A", "-i", fifo}, {"-A", "-s", "2", "-w", "2", "-i", fifo}}) {
    // The writer waits for the program to open the FIFO, but never for ever (a program that
    // fails first must not hang the suite).
    std::thread writer([&] {
      const int fd = open_writer_within(fifo, kGenerousSeconds);
      if (fd < 0) return;
      EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    });
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", out, "-j", dir.file("r.json"), "-H", dir.file("r.html")});
    const int status = wait_status_within(start(all, dir.file("err.txt")), kGenerousSeconds);
    writer.join();
    EXPECT_EQ(status, 0) << args[0] << ": " << test::read_file(dir.file("err.txt"));
    EXPECT_EQ(test::read_file(out), text) << args[0];
  }
  // Nor does a split run with no read 1 output: the parts are named after --out1, so read 2 goes
  // to --out2 as one file and nothing is counted first.
  const std::string read2 = reads(20, 100);
  std::thread writer([&] {
    const int fd = open_writer_within(fifo, kGenerousSeconds);
    if (fd < 0) return;
    EXPECT_EQ(::write(fd, read2.data(), read2.size()), static_cast<ssize_t>(read2.size()));
    ::close(fd);
  });
  const int status = wait_status_within(start({"-i", a, "-I", fifo, "-A", "-s", "2", "-w", "1", "-O", out, "-j",
                                               dir.file("r.json"), "-H", dir.file("r.html")},
                                              dir.file("err.txt")),
                                        kGenerousSeconds);
  writer.join();
  EXPECT_EQ(status, 0) << test::read_file(dir.file("err.txt"));
  EXPECT_EQ(test::read_file(out), read2);
}

// The reader takes "-" and "/dev/stdin" for the standard input, which is read once whatever it
// holds: a run that would read it before its processing (adapter detection, a split's count) is
// refused, even with a file behind it, where the first reading left the processing no read and
// the run ended as a success with none. Read by the processing alone, it is read whole.
TEST(Inputs, StandardInputIsReadOnce) {
  test::TempDir dir;
  const std::string a = dir.file("a.fq"), out = dir.file("out.fq"), err = dir.file("err.txt");
  const std::string text = reads(20);
  test::write_file(a, text);
  auto with = [&](std::vector<std::string> args) {
    args.insert(args.end(), {"-o", out, "-j", dir.file("r.json"), "-H", dir.file("r.html")});
    return args;
  };
  const std::string refused = "ERROR: '/dev/stdin' names the standard input, read only once, and ";
  const struct {
    std::vector<std::string> args;
    std::string reason;
  } refusals[] = {
      {{"-i", "/dev/stdin"}, "adapter detection would read it first: "},
      {{"--stdin", "-A", "-s", "2", "-w", "1"}, "--split counts its reads first: "},
  };
  for (const auto& c : refusals) {
    fs::remove(out);
    EXPECT_EQ(wait_status_within(start(with(c.args), err, "/dev/null", a), 20), 1) << c.args[1];
    EXPECT_EQ(test::read_file(err).rfind(refused + c.reason, 0), 0u) << test::read_file(err);
    EXPECT_FALSE(fs::exists(out));
  }
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--stdin"}, {"-i", "/dev/stdin", "-A"}, {"--stdin", "-A", "-s", "2", "-w", "2"}}) {
    EXPECT_EQ(wait_status_within(start(with(args), err, "/dev/null", a), 20), 0) << test::read_file(err);
    EXPECT_EQ(test::read_file(out), text) << args.back();
  }
}

// Paired reads go to their two files only: a paired run asked for the standard output is refused
// before it opens any input (FIFOs with no writer are not waited on) and writes nothing, while a
// single-end run streams its reads there.
TEST(Outputs, StandardOutputTakesSingleEndReadsOnly) {
  test::TempDir dir;
  const std::string fifo = dir.file("in.fifo"), a = dir.file("a.fq");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::write_file(a, reads(20));
  const std::string refused = "ERROR: --stdout writes single-end reads only, and ";
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{{{"-i", a, "-I", a}, "--in2"},
                                         {{"-i", fifo, "-I", fifo}, "--in2"},
                                         {{"--stdin", "-i", fifo, "--interleaved-in"}, "--interleaved-in"}}) {
    std::vector<std::string> all = c.args;
    all.insert(all.end(), {"--stdout", "-j", dir.file("r.json"), "-H", dir.file("r.html")});
    EXPECT_EQ(wait_status_within(start(all, dir.file("err.txt"), dir.file("out.txt")), kGenerousSeconds), 1)
        << c.args[1];
    EXPECT_EQ(
        test::read_file(dir.file("err.txt")),
        refused + c.why +
            " makes this run paired: give the read1 and read2 outputs with --out1 (-o) and --out2 (-O) instead\n");
    EXPECT_EQ(test::read_file(dir.file("out.txt")), "");
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"a.fq", "err.txt", "in.fifo", "out.txt"})) << c.args[1];
  }
  const std::vector<std::string> single = {
      "-i", a, "-A", "--stdout", "-j", dir.file("r.json"), "-H", dir.file("r.html")};
  EXPECT_EQ(wait_status_within(start(single, dir.file("err.txt"), dir.file("out.txt")), kGenerousSeconds), 0)
      << test::read_file(dir.file("err.txt"));
  EXPECT_EQ(test::read_file(dir.file("out.txt")), reads(20));
}

// Paired reads take read 1's output only with read 2's: with --out1 alone the run is refused
// before any file is made (it trimmed both reads and wrote read 1 only, with exit 0). --out2 alone
// writes read 2 alone, as one plain file when the run splits too (the parts are named after
// --out1), on one thread or more. With both, with neither (reports only) and single-end, the run
// writes what it wrote before.
TEST(Outputs, PairedReadsTakeBothOutputsOrNeither) {
  test::TempDir dir;
  const std::string r1 = dir.file("r1.fq"), r2 = dir.file("r2.fq"), mixed = dir.file("mixed.fq");
  const std::string a = dir.file("a.fq"), b = dir.file("b.fq");
  test::write_file(r1, reads(20));
  test::write_file(r2, reads(20, 100));
  std::string interleaved;
  for (int i = 0; i < 20; ++i) interleaved += reads(1, i) + reads(1, 100 + i);
  test::write_file(mixed, interleaved);
  const std::vector<std::string> inputs = {"mixed.fq", "r1.fq", "r2.fq"};
  const std::vector<std::string> reports = {"-j", dir.file("r.json"), "-H", dir.file("r.html")};
  auto with_reports = [&](std::vector<std::string> args) {
    args.insert(args.end(), reports.begin(), reports.end());
    return args;
  };
  const std::string both = "give the read1 and read2 outputs with --out1 (-o) and --out2 (-O), or neither\n";
  struct Refused {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Refused& c : std::vector<Refused>{
           {{"-i", r1, "-I", r2, "-o", a},
            "ERROR: --in2 makes this run paired, and only --out1 (-o) is given: " + both},
           {{"-i", mixed, "--interleaved-in", "-o", a},
            "ERROR: --interleaved-in makes this run paired, and only --out1 (-o) is given: " + both},
       }) {
    EXPECT_EQ(run(with_reports(c.args), dir.file("err.txt")), 1) << c.args.back();
    EXPECT_EQ(test::read_file(dir.file("err.txt")), c.message);
    fs::remove(dir.file("err.txt"));
    EXPECT_EQ(listing(dir.path()), inputs) << c.args.back();
  }
  struct Ran {
    std::vector<std::string> args;
    std::string out1, out2;  // empty: the file is not made
  };
  for (const Ran& c : std::vector<Ran>{
           {{"-i", r1, "-I", r2, "-A", "-o", a, "-O", b}, reads(20), reads(20, 100)},
           {{"-i", mixed, "--interleaved-in", "-A", "-o", a, "-O", b}, reads(20), reads(20, 100)},
           {{"-i", r1, "-A", "-o", a}, reads(20), ""},
           {{"-i", r1, "-I", r2, "-A", "-O", b, "-s", "3", "-w", "1"}, "", reads(20, 100)},
           {{"-i", r1, "-I", r2, "-A", "-O", b, "-w", "1"}, "", reads(20, 100)},
           {{"-i", r1, "-I", r2, "-A", "-O", b, "-w", "3"}, "", reads(20, 100)},
           {{"-i", mixed, "--interleaved-in", "-A", "-O", b, "-s", "2", "-w", "1"}, "", reads(20, 100)},
           {{"-i", r1, "-I", r2, "-A"}, "", ""},
       }) {
    EXPECT_EQ(run(with_reports(c.args), dir.file("err.txt")), 0) << test::read_file(dir.file("err.txt"));
    EXPECT_EQ(fs::exists(a) ? test::read_file(a) : "", c.out1);
    EXPECT_EQ(fs::exists(b) ? test::read_file(b) : "", c.out2);
    EXPECT_TRUE(fs::exists(dir.file("r.json")) && fs::exists(dir.file("r.html")));
    for (const std::string& f : {a, b, dir.file("r.json"), dir.file("r.html"), dir.file("err.txt")}) fs::remove(f);
    EXPECT_EQ(listing(dir.path()), inputs);
  }
}

// An output option that no read of the run reaches (a paired-end output on a single-end run, the
// merged reads' file without --merge) is refused naming it before any file is made: the run
// reported its reads as passed and made no such file. The valid twin writes the file.
TEST(Outputs, AnOutputNoReadReachesIsRefused) {
  test::TempDir dir;
  const std::string r1 = dir.file("r1.fq"), r2 = dir.file("r2.fq"), out = dir.file("given.fq");
  test::write_file(r1, reads(20));
  test::write_file(r2, reads(20, 100));
  const std::vector<std::string> inputs = {"r1.fq", "r2.fq"};
  const std::vector<std::string> reports = {"-j", dir.file("r.json"), "-H", dir.file("r.html")};
  const std::string single_end =
      " names an output of paired reads, and this run is single-end: give the read2 input with --in2 (-I) or "
      "--interleaved-in, or leave ";
  struct Case {
    std::vector<std::string> args;
    std::string refusal;  // empty: the run completes and writes the file
  };
  for (const Case& c : std::vector<Case>{
           {{"-i", r1, "-O", out}, "ERROR: --out2 (-O)" + single_end + "--out2 (-O) out\n"},
           {{"-i", r1, "--unpaired1", out}, "ERROR: --unpaired1" + single_end + "--unpaired1 out\n"},
           {{"-i", r1, "--unpaired2", out}, "ERROR: --unpaired2" + single_end + "--unpaired2 out\n"},
           {{"-i", r1, "--overlapped-out", out}, "ERROR: --overlapped-out" + single_end + "--overlapped-out out\n"},
           {{"-i", r1, "-m", "--merged-out", out}, "ERROR: --merged-out" + single_end + "--merged-out out\n"},
           {{"-i", r1, "-I", r2, "--merged-out", out},
            "ERROR: --merged-out names the file of the merged reads, and --merge (-m) is not given: give --merge "
            "(-m), or leave --merged-out out\n"},
           {{"-i", r1, "--failed-out", out}, ""},
           {{"-i", r1, "-I", r2, "-o", dir.file("a.fq"), "-O", out}, ""},
           {{"-i", r1, "-I", r2, "--unpaired1", out}, ""},
           {{"-i", r1, "-I", r2, "--unpaired2", out}, ""},
           {{"-i", r1, "-I", r2, "--overlapped-out", out}, ""},
           {{"-i", r1, "-I", r2, "-m", "--merged-out", out}, ""},
       }) {
    std::vector<std::string> all = c.args;
    all.insert(all.end(), reports.begin(), reports.end());
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    const int status = run(all, dir.file("err.txt"));
    if (c.refusal.empty()) {
      EXPECT_EQ(status, 0) << label << test::read_file(dir.file("err.txt"));
      EXPECT_TRUE(fs::exists(out)) << label;
      EXPECT_TRUE(fs::exists(dir.file("r.json")) && fs::exists(dir.file("r.html"))) << label;
    } else {
      EXPECT_EQ(status, 1) << label;
      EXPECT_EQ(test::read_file(dir.file("err.txt")), c.refusal) << label;
    }
    fs::remove(dir.file("err.txt"));
    if (c.refusal.empty()) {
      for (const std::string& f : {out, dir.file("a.fq"), dir.file("r.json"), dir.file("r.html")}) fs::remove(f);
    }
    EXPECT_EQ(listing(dir.path()), inputs) << label;
  }
}

}  // namespace
}  // namespace orvan::readscrub
