/*
 * Drives an AsmqualLogger through whole call sequences while standard output is captured, then
 * reads back asmqual.log from the folder given to set_up_file_handler and compares the two. Until
 * a folder is set, or when it cannot be created, lines go to standard output alone; a later folder
 * takes the lines that follow it. The open file is closed through close_log_file, which takes no
 * logger, before its text is read. Fatal errors end the process, so they run as death tests whose
 * child writes the file the parent then checks.
 */
#include "orvan/asmqual/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "orvan/asmqual/config.hpp"
#include "orvan/base/atomic_file.hpp"

namespace orvan::asmqual {

namespace {

namespace fs = std::filesystem;

// Builds a path and creates nothing. The process id keeps test processes running at the same time
// out of each other's folders.
fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("asmqual_log_" + std::to_string(::getpid()) + "_" + name);
}

}  // namespace

TEST(RunLog, LinesReachStandardOutputAndTheFile) {
  // Two levels that do not exist yet, so setting up the file has to create the parent as well.
  const fs::path dir = scratch("both") / "nested";
  AsmqualLogger log;
  testing::internal::CaptureStdout();
  log.info("before the file");
  log.set_up_file_handler(dir);
  log.print_command_line({"/bin/asmqual", "-r", "ref.fa", "asm.fa"});
  log.print_command_line({"", "-l", ""});  // empty arguments keep their blanks
  log.start();
  log.notice("n");
  log.warning("");
  log.warning("w");
  log.error("", false);
  log.error("bad", false);
  auto cfg = AsmqualConfig::defaults();
  cfg.threads = 4;
  log.print_params(cfg);
  log.finish_up();
  std::string out = testing::internal::GetCapturedStdout();
  close_log_file();
  ASSERT_EQ(log.log_fpath(), dir / "asmqual.log");
  std::string file = base::read_file(dir / "asmqual.log");
  // The line logged before the folder was known is the only difference: from set_up_file_handler
  // on, both destinations must get the same bytes.
  EXPECT_EQ("before the file\n" + file, out);
  // Pieces are searched for because times and system details change from run to run. "0:00:0"
  // stops before the last digit, so a run of up to nine seconds still matches.
  for (const std::string& piece : std::vector<std::string>{
           "/bin/asmqual -r ref.fa asm.fa\n -l \n",
           "\nVersion: asmqual 1.0.0 (port de ASMQUAL 5.3.0)\n\nSystem information:\n",
           "  Python version: none (native binary)\n",
           "\nStarted: ", "Logging to " + (dir / "asmqual.log").string() + "\n", "NOTICE: n\n", "\n\nWARNING: w\n",
           "\nERROR! bad\n", "Main parameters: \n  MODE: default, threads: 4",
           "  Log is saved to " + (dir / "asmqual.log").string() + "\n", "\nFinished: ", "Elapsed time: 0:00:0",
           "NOTICEs: 1; WARNINGs: 2; non-fatal ERRORs: 2\n\nThank you for using ASMQUAL!\n"}) {
    EXPECT_NE(file.find(piece), std::string::npos) << piece;
  }
  // Empty messages count too: "" and "w" make 2 warnings, "" and "bad" make 2 errors.
  EXPECT_EQ(log.warnings(), 2u);
  EXPECT_EQ(log.errors(), 2u);
  fs::remove_all(scratch("both"));
}

TEST(RunLog, UncreatableFolderLeavesOnlyStandardOutput) {
  // A regular file stands where a parent folder is needed, so creation fails whatever permissions
  // the test runs with.
  const fs::path blocker = scratch("blocker");
  base::write_file_atomic(blocker, "a file, not a folder");
  AsmqualLogger log;
  testing::internal::CaptureStdout();
  log.set_up_file_handler(blocker / "out");
  log.start();
  log.finish_up();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(log.log_fpath());
  EXPECT_EQ(out.find("Logging to"), std::string::npos);
  EXPECT_EQ(out.find("Log is saved to"), std::string::npos);
  EXPECT_NE(out.find("Thank you for using ASMQUAL!"), std::string::npos);
  fs::remove(blocker);
}

TEST(RunLog, ASecondFolderTakesOverTheFile) {
  const fs::path a = scratch("first"), b = scratch("second");
  AsmqualLogger log;
  testing::internal::CaptureStdout();
  log.set_up_file_handler(a);
  log.info("one");
  log.set_up_file_handler(b);
  log.info("two");
  (void)testing::internal::GetCapturedStdout();
  close_log_file();
  // Exact equality shows that "two" did not reach the first file, and that switching folders
  // writes no line of its own.
  EXPECT_EQ(base::read_file(a / "asmqual.log"), "one\n");
  EXPECT_EQ(base::read_file(b / "asmqual.log"), "two\n");
  EXPECT_EQ(log.log_fpath(), b / "asmqual.log");
  fs::remove_all(a);
  fs::remove_all(b);
}

TEST(RunLogDeathTest, FatalErrorEndsWithTheCodeAndTheHint) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any error output, so only the exit code is checked, here with no log
  // file set up.
  EXPECT_EXIT(
      {
        AsmqualLogger log;
        log.error("cannot go on", true, 7);
      },
      testing::ExitedWithCode(7), "");
  // The hint follows the message after two line breaks; nothing of the summary.
  // The death test's child runs this body again in a process of its own: it takes the folder
  // the parent chose.
  if (std::getenv("ASMQUAL_FATAL_LOG_DIR") == nullptr) {
    ::setenv("ASMQUAL_FATAL_LOG_DIR", scratch("fatal").c_str(), 1);
  }
  // Read from the environment, which the child inherits. Calling scratch in the child would use
  // its own process id and name another folder, leaving the parent no file to read.
  const fs::path dir = std::getenv("ASMQUAL_FATAL_LOG_DIR");
  EXPECT_EXIT(
      {
        AsmqualLogger log;
        log.set_up_file_handler(dir);
        log.error("cannot go on", true, 3);
      },
      testing::ExitedWithCode(3), "");
  // The child wrote this file and has exited, so the message must reach the disk before the
  // process ends.
  std::string file = base::read_file(dir / "asmqual.log");
  EXPECT_TRUE(
      file.starts_with("\nERROR! cannot go on\n\nIn case you have troubles running asmqual, please file an "
                       "issue at "));
  EXPECT_TRUE(file.ends_with("\nPlease provide us with the asmqual.log file from the output directory.\n"));
  EXPECT_EQ(file.find("NOTICEs"), std::string::npos);
  fs::remove_all(dir);
  ::unsetenv("ASMQUAL_FATAL_LOG_DIR");
}

}  // namespace orvan::asmqual
