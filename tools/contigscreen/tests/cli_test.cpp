// The program as the engine and a user start it: exit statuses, messages, dispatch and the
// data folder worked out from the program's own place.
#include "orvan/contigscreen/cli.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include "orvan/base/folder_lock.hpp"
#include "test_util.hpp"

namespace fs = std::filesystem;
using cs_test::program;
using cs_test::quote;
using cs_test::run_command;
using cs_test::ScratchDir;
using cs_test::write_text;

namespace {
// Tabs separate the columns. A data folder without databases lists as this line alone.
constexpr const char* kListHeader = "DATABASE\tSEQUENCES\tDBTYPE\tDATE\n";
// One gene of 20 bases; the waiting test below embeds the same letters in its contig.
constexpr const char* kGeneFasta = ">g1\nACGTTGCAACGTTGCAAGGT\n";
}  // namespace

// Each case starts the real program. Status 2 means the arguments were refused, 1 that they were
// read but the run failed, 0 success. So "--mincov 101" gives 1, while "--mincov NaN" gives 2.
TEST(CommandLine, StatusesOfTheParserAndTheScreeningBranch) {
  struct Case {
    const char* args;
    int status;
  } cases[] = {
      {"", 1},
      {"--bogus", 2},
      {"-d x", 2},
      {"--minid abc x.fa", 2},
      {"--threads -1 x.fa", 2},
      // Any number is a threshold (the run then fails on the missing input); nan is none.
      {"--minid 100.5 x.fa", 1},
      {"--minid -1 x.fa", 1},
      {"--minid nan x.fa", 2},
      {"--mincov NaN x.fa", 2},
      {"--mincov inf x.fa", 1},
      {"--mincov -inf x.fa", 1},
      {"--mincov 101 x.fa", 1},
      {"--minid 0 --mincov 100 /nonexistent/x.fa --datadir /nonexistent", 1},
      {"--threads", 2},
      {"--help", 0},
      {"--version", 0},
  };
  for (const auto& c : cases) {
    auto o = run_command(program() + " " + c.args);
    EXPECT_EQ(o.status, c.status) << c.args << "\n" << o.err;
    // A refused command line must explain itself on standard error; the wording is left free here.
    if (c.status == 2) {
      EXPECT_FALSE(o.err.empty()) << c.args;
    }
  }
  auto none = run_command(program());
  EXPECT_EQ(none.err, "contigscreen: erreur : un FASTA est requis, sauf avec --list ou --setupdb\n");
  EXPECT_EQ(none.out, "");
  auto version = run_command(program() + " --version");
  EXPECT_EQ(version.out, "contigscreen 0.1.0\n");
  auto help = run_command(program() + " --help");
  // Only the presence of each text is checked, so the help's layout and order may change without
  // breaking the test.
  for (const char* option : {"--db", "--datadir", "--list", "--setupdb", "--lsearch", "--minid", "--mincov",
                             "--threads", "--noheader", "mass screening of contigs for AMR genes"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, ListIgnoresTheInputAndSetupListsOnce) {
  ScratchDir dir;
  // The folder is still empty and the FASTA does not exist: status 0 shows that the listing does
  // not need the input.
  auto listed = run_command(program() + " --list --datadir " + quote(dir.path()) + " /nonexistent.fa");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, kListHeader);

  write_text(dir / "genes/sequences", kGeneFasta);
  // A set-up ends with a listing of its own, so adding --list must not print a second one: one
  // header and one row are expected after the progress lines.
  auto both = run_command(program() + " --setupdb --list --datadir " + quote(dir.path()));
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(both.out, std::string("Indexation de la base genes\u2026\n  1 séquences indexées\n") + kListHeader +
                          "genes\t1\tnucl\t2026-Apr-15\n");
}

// The message joins the step that failed, the folder and the system's reason with ": ", so a user
// sees both what was tried and why it failed.
TEST(CommandLine, FailuresPrintTheWholeChain) {
  auto o = run_command(program() + " --list --datadir /nonexistent/db");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(
      o.err,
      "contigscreen: erreur : lecture du dossier de bases /nonexistent/db: No such file or directory (os error 2)\n");
}

TEST(CommandLine, DataFolderBesideTheProgramFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "bin");
  // The program is copied into the scratch folder because its own location is under test: run from
  // bin without --datadir, it has to find the db folder beside bin.
  fs::copy_file(fs::path(ORVAN_BINARY_DIR) / "bin" / "contigscreen", dir / "bin/contigscreen");
  write_text(dir / "db/genes/sequences", kGeneFasta);
  auto o = run_command(quote(dir / "bin/contigscreen") + " --setupdb");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "db/genes/sequences.nin"));

  // The program's name and its folder are dropped, then db is added: /opt/x/bin/contigscreen gives
  // /opt/x, then /opt/x/db. A program directly under the root, or one whose path is unknown, falls
  // back to the relative db.
  EXPECT_EQ(orvan::contigscreen::datadir_for_exe(fs::path("/opt/x/bin/contigscreen")), fs::path("/opt/x/db"));
  EXPECT_EQ(orvan::contigscreen::datadir_for_exe(fs::path("/bin/contigscreen")), fs::path("/db"));
  EXPECT_EQ(orvan::contigscreen::datadir_for_exe(fs::path("/contigscreen")), fs::path("db"));
  EXPECT_EQ(orvan::contigscreen::datadir_for_exe(std::nullopt), fs::path("db"));
}

// A screening that waits for a builder of its database's folder says so on one line naming the
// database (it waited in silence), then screens as usual once the builder is done.
TEST(CommandLine, AWaitForADatabaseBuilderIsSaid) {
  ScratchDir dir;
  write_text(dir / "genes/sequences", kGeneFasta);
  // The database is built before the lock is taken, so the screening has nothing to wait for
  // except the lock.
  ASSERT_EQ(run_command(program() + " --setupdb --datadir " + quote(dir.path())).status, 0);
  write_text(dir / "contigs.fa", std::string(">c1\nTTTT") + "ACGTTGCAACGTTGCAAGGT" + "TTTT\n");
  const std::string screen =
      program() + " --datadir " + quote(dir.path()) + " --db genes --noheader " + quote(dir / "contigs.fa");
  // An undisturbed run gives the reference for both streams; the delayed run is compared with it
  // below.
  const auto alone = run_command(screen);
  ASSERT_EQ(alone.status, 0) << alone.err;
  // This process plays the builder by holding the exclusive lock. The optional lets the test
  // release it midway instead of at the end of the scope.
  std::optional<orvan::base::FolderLock> building(std::in_place, dir / "genes/sequences.nin",
                                                  orvan::base::FolderLock::Kind::exclusive);
  // run_command returns only once the program ends, so it runs on another thread while this one
  // keeps the lock.
  auto screened = std::async(std::launch::async, [&] { return run_command(screen); });
  // After half a second the screening must still be running, held back by the lock.
  EXPECT_EQ(screened.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  // The lock has to go before get(): the screening waits for the lock and get() waits for the
  // screening, so the other order would hang.
  building.reset();
  const auto o = screened.get();
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, alone.out);
  const std::string said = "base " + (dir / "genes/sequences").string() +
                           " : une construction remplace des fichiers de son dossier ; attente de sa fin\n";
  // The wait adds exactly one line, after whatever the undisturbed run writes to standard error;
  // the table on standard output is unchanged.
  EXPECT_EQ(o.err, alone.err + said);
}
