/*
 * Checks the shared adapter functions against the real system instead of mocks. Children are
 * started through run_and_wait, either /bin/sh or a recorder script in a scratch folder, and the
 * tests look at the ChildEnd or RoadError that comes back.
 */
#include "orvan/adapters/process.hpp"

#include <gtest/gtest.h>

#include "child_run.hpp"

namespace orvan::adapters {
namespace {

namespace fs = std::filesystem;

TEST(JoinName, OneSeparatorAndTheNameAsWritten) {
  EXPECT_EQ(join_name("/opt/crispr", "jre/bin/java.exe"), fs::path("/opt/crispr/jre/bin/java.exe"));
  // A folder that already ends in "/" must not get a second one.
  EXPECT_EQ(join_name("/opt/crispr/", "minced.jar"), fs::path("/opt/crispr/minced.jar"));
  EXPECT_EQ(join_name("/opt/with space", "minced.jar"), fs::path("/opt/with space/minced.jar"));
}

TEST(RoadError, Texts) {
  EXPECT_EQ(RoadError::message("-Z missing").text(), "-Z missing");
  // Code 2 is ENOENT; the words before the bracket come from strerror.
  EXPECT_EQ(RoadError::system(2).text(), "No such file or directory (os error 2)");
}

TEST(LauncherDir, TheFolderOfTheRunningProgram) {
  const auto dir = launcher_dir();
  ASSERT_TRUE(std::holds_alternative<fs::path>(dir));
  EXPECT_EQ(std::get<fs::path>(dir), fs::canonical("/proc/self/exe").parent_path());
}

TEST(RunAndWait, ArgumentsReachTheChildExactly) {
  testing::ScratchDir scratch;
  const fs::path recorder = scratch.path / "bin dir" / "recorder";
  const fs::path record = scratch.path / "args.txt";
  testing::write_recorder(recorder, record, 0);
  // Values that a shell, a splitter or a text conversion would alter: empty, blanks, quotes,
  // backslashes and bytes that are not UTF-8. The recorder writes the empty one as "<>", so a lost
  // argument shows.
  const ArgList args = {"",       "with space", "tab\there",        "quote\"inside", "ends with backslash\\",
                        "\\\\\"", "-",          "\xff\xfe not text"};
  const auto r = run_and_wait({recorder, args});
  ASSERT_TRUE(std::holds_alternative<ChildEnd>(r));
  EXPECT_EQ(std::get<ChildEnd>(r), (ChildEnd{0, 0}));
  std::string want;
  for (const auto& a : args) want += "<" + a + ">\n";
  EXPECT_EQ(testing::slurp(record), want);
}

TEST(RunAndWait, ExitCodesAndSignalsComeBack) {
  // 255 is the largest code an exit status can carry.
  for (int code : {0, 1, 3, 255}) {
    const auto r = run_and_wait({"/bin/sh", {"-c", "exit " + std::to_string(code)}});
    ASSERT_TRUE(std::holds_alternative<ChildEnd>(r));
    EXPECT_EQ(std::get<ChildEnd>(r).exit_code, code);
    EXPECT_EQ(std::get<ChildEnd>(r).signal, 0);
  }
  // $$ is the shell's own process id, so the child kills itself and the signal path is taken.
  const auto killed = run_and_wait({"/bin/sh", {"-c", "kill -TERM $$"}});
  ASSERT_TRUE(std::holds_alternative<ChildEnd>(killed));
  EXPECT_EQ(std::get<ChildEnd>(killed).signal, SIGTERM);
}

TEST(RunAndWait, MissingProgramIsTheSystemError) {
  testing::ScratchDir scratch;
  const auto r = run_and_wait({scratch.path / "no-such-program", {}});
  ASSERT_TRUE(std::holds_alternative<RoadError>(r));
  EXPECT_EQ(std::get<RoadError>(r).text(), "No such file or directory (os error 2)");
  // Never looked up on PATH: a bare name is a file of the current folder.
  const auto bare = run_and_wait({"sh", {"-c", "exit 0"}});
  // Holds as long as the current folder has no runnable file named "sh".
  ASSERT_TRUE(std::holds_alternative<RoadError>(bare));
}

TEST(Utf8, TextCheck) {
  EXPECT_TRUE(is_text("plain"));
  // A complete two-byte sequence, while the byte ff below can occur nowhere in UTF-8.
  EXPECT_TRUE(is_text("caf\xc3\xa9"));
  EXPECT_FALSE(is_text("\xff"));
}

}  // namespace
}  // namespace orvan::adapters
