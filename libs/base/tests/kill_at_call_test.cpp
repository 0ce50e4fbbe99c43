// The tests' tracer (test-helpers/kill-at-call) kills where strace's inject=CALL:signal=KILL:when=K
// kills, which the kill checks of several wings count their kill points for: each process at its own
// Kth call, the count kept across exec, the call itself not made, the run's status that of a kill.
#include "orvan/base/kill_at_call.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Traced {
  int status = -1;     // the shell's status of the traced command
  std::string out;     // what the command wrote
  std::string record;  // the tracer's record
};

std::string tracer_file(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Traced run_traced(const fs::path& dir, const std::string& call, int k, const std::string& script) {
  const std::string line = "cd '" + dir.string() + "' && '" + orvan::base::testing::kill_at_call_path() +
                           "' -o record " + call + " " + std::to_string(k) + " -- /bin/sh -c '" + script +
                           "' >out 2>/dev/null";
  const int status = std::system(line.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tracer_file(dir / "out"), tracer_file(dir / "record")};
}

class KillAtCall : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kill-at-call-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (std::system(("'" + orvan::base::testing::kill_at_call_path() + "' -o /dev/null write 1 -- true").c_str()) != 0)
      GTEST_SKIP() << "no tracing here (ptrace or seccomp refused)";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(KillAtCall, KillsEachProcessAtItsOwnCallAndTheCallIsNotMade) {
  struct Case {
    const char* what;
    const char* call;
    int k;
    const char* script;
    int status;
    const char* out;
    int kills;
  };
  const Case cases[] = {
      // The subshell counts its own writes: its second is refused, then the shell's second (the
      // subshell's death is reported by no write of the shell; its "e" is its second).
      {"per process", "write", 2, "echo a; (echo b; echo c; echo d); echo e", 128 + 9, "a\nb\n", 2},
      {"across exec", "write", 2, "echo a; exec /bin/sh -c \"echo b; echo c\"", 128 + 9, "a\n", 1},
      {"never reached", "write", 9, "echo a; exit 3", 3, "a\n", 0},
      // rm is killed before its removal; the shell goes on.
      {"a removal killed before it is made", "unlinkat", 1, "touch x; rm x; echo after", 0, "after\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "x");
    const Traced t = run_traced(dir_, c.call, c.k, c.script);
    EXPECT_EQ(t.status, c.status);
    EXPECT_EQ(t.out, c.out);
    int kills = 0;
    for (std::size_t at = t.record.find(" killed at "); at != std::string::npos;
         at = t.record.find(" killed at ", at + 1))
      ++kills;
    EXPECT_EQ(kills, c.kills) << t.record;
    if (std::string(c.call) == "unlinkat") {
      EXPECT_TRUE(fs::exists(dir_ / "x"));
    }
  }
}

TEST_F(KillAtCall, RefusesACallItDoesNotCountAndABadCount) {
  for (const std::string args :
       {"-o r nosuchcall 1 -- true", "-o r write 0 -- true", "-o r write x -- true", "-o r write 1 true"}) {
    SCOPED_TRACE(args);
    const int status = std::system(
        ("cd '" + dir_.string() + "' && '" + orvan::base::testing::kill_at_call_path() + "' " + args + " 2>/dev/null")
            .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  }
}

}  // namespace
