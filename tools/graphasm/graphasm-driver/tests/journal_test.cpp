/*
 * Checks the Journal, which copies each message to the open log and parameter files, and the steps
 * that close a run. messages_importants reads a log back and sorts its warnings or errors by
 * source, driver or assembler; log_warnings builds the summary from such lines and saves the
 * warnings in a file of their own. erreur ties these together: it logs the message, writes the
 * summary and closing block, removes the temporary folder and exits with the given code. Tests
 * that reach an exit run it in a child process and read the log from the parent.
 */
#include "orvan/graphasm/driver/journal.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace fs = std::filesystem;
using namespace orvan::graphasm::driver;
using orvan::graphasm::driver::test::Dossier;
using orvan::graphasm::driver::test::ecrire;
using orvan::graphasm::driver::test::lire;

TEST(Journal, ImportantMessagesAreFoundOnceEach) {
  Dossier d;
  const std::string log = d / "graphasm.log";
  // Repeats are recognised by the text after the marker or time prefix. The "something" line adds
  // nothing to "disk low", and the second coverage line differs from the first only in its time.
  // Lines starting with " * " come from an earlier summary and are skipped. A line with the
  // driver's marker stays with the driver even if WARN occurs in its text.
  ecrire(log,
         "\n\n== Error ==  boom\n"
         "== Warning ==  disk low\n"
         "something == Warning ==  disk low\n"
         " * == Error ==  old summary\n"
         "x == Warning ==  both WARN here\n"
         "  0:00:01 1M / 2M   WARN  Stage(x)   coverage low\n"
         "  0:00:02 1M / 2M   WARN  Stage(x)   coverage low\n"
         "  0:00:03 ERROR core broke\n"
         "tail == Warning ==  no line feed");
  // true asks for warnings and false for errors; the first list holds the driver's lines, the
  // second the assembler's.
  const auto [av_pilote, av_assembleur] = messages_importants(log, true);
  EXPECT_EQ(av_pilote, (std::vector<std::string>{" * disk low", " * x  both WARN here", " * tail  no line feed"}));
  EXPECT_EQ(av_assembleur, (std::vector<std::string>{" * 0:00:01 1M / 2M   WARN  Stage(x)   coverage low"}));
  const auto [er_pilote, er_assembleur] = messages_importants(log, false);
  EXPECT_EQ(er_pilote, (std::vector<std::string>{" * boom"}));
  EXPECT_EQ(er_assembleur, (std::vector<std::string>{" * 0:00:03 ERROR core broke"}));
  const auto [a, b] = messages_importants(d / "absent.log", true);
  EXPECT_TRUE(a.empty() && b.empty());
}

// The assembler's lines as it prints them ("WARNING: ", "ERROR: ") reach the summaries, so a run
// whose assembler reported a lost or damaged read file does not end as a clean one.
TEST(Journal, AssemblerLinesInItsOwnFormAreFound) {
  Dossier d;
  const std::string log = d / "graphasm.log";
  // The last line is a tally that merely contains the words WARNING and ERROR. It must not be
  // picked up, or a run without problems would end with a warning.
  ecrire(log,
         "WARNING: /data/r2.fq not found\n"
         "  ERROR: /data/r1.fq.gz: truncated gzip stream (unexpected end of file)\n"
         "ERROR: no reads loaded\n"
         "NOTICEs: 0; WARNINGs: 0; non-fatal ERRORs: 0\n");
  const auto [av_pilote, av_assembleur] = messages_importants(log, true);
  EXPECT_TRUE(av_pilote.empty());
  EXPECT_EQ(av_assembleur, (std::vector<std::string>{" * WARNING: /data/r2.fq not found"}));
  const auto [er_pilote, er_assembleur] = messages_importants(log, false);
  EXPECT_TRUE(er_pilote.empty());
  EXPECT_EQ(er_assembleur,
            (std::vector<std::string>{" * ERROR: /data/r1.fq.gz: truncated gzip stream (unexpected end of file)",
                                      " * ERROR: no reads loaded"}));
}

TEST(Journal, LinesReachEveryOpenFileAndTheSummaryItsOwnFile) {
  Dossier d;
  Journal j;
  // With no log open there is nothing to summarise, and the answer is false.
  EXPECT_FALSE(j.log_warnings(false));
  ASSERT_FALSE(j.ouvrir_journal(d / "graphasm.log"));
  ASSERT_FALSE(j.ouvrir_params(d / "params.txt"));
  j.info("header");
  // Closing the parameter file detaches it from info(), so "after" reaches the log only.
  j.fermer_params();
  j.info("after");
  EXPECT_EQ(lire(d / "params.txt"), "header\n");
  EXPECT_FALSE(j.log_warnings(true));
  // A failed opening returns a message and leaves the previous log in use, as the unchanged path
  // and the lines written next show.
  EXPECT_TRUE(j.ouvrir_journal(d / "absent/x.log").has_value());
  EXPECT_EQ(j.chemin_journal(), d / "graphasm.log");
  j.info("\n\n== Warning ==  disk low");
  j.info("== Error ==  bad");
  EXPECT_TRUE(j.log_warnings(true));
  const std::string avert = lire(d / "warnings.log");
  // warnings.log is created beside the log and holds the warnings alone; the errors appear only in
  // the log's summary.
  EXPECT_EQ(avert, "\n=== Pipeline warnings:\n * disk low\n======= Warnings saved to " + d / "warnings.log" + "\n");
  const std::string log = lire(d / "graphasm.log");
  EXPECT_NE(log.find("\n======= GraphAsm pipeline finished abnormally and WITH WARNINGS!\n\n=== Pipeline warnings:\n"),
            std::string::npos);
  EXPECT_NE(log.find("\n\n=== ERRORs:\n * bad\n"), std::string::npos);
  // A second summary does not count the lines of the first.
  EXPECT_EQ(messages_importants(d / "graphasm.log", true).first, std::vector<std::string>{" * disk low"});
}

// A link left at a run file's name (to a file of the user's outside the output folder) is replaced
// by the run file, never written through; the run file holds the lines and nothing is left beside.
TEST(Journal, RunFilesReplaceALinkAtTheirName) {
  Dossier d;
  const std::string dehors = d / "outside.txt";
  ecrire(dehors, "the user's own file\n");
  const fs::path out = d / "out";
  fs::create_directory(out);
  // All three links lead to the same outside file, so a single write through any one of them
  // changes its text.
  for (const char* nom : {"graphasm.log", "params.txt", "warnings.log"}) fs::create_symlink(dehors, out / nom);
  {
    // The inner block destroys the Journal before the folder is inspected, so the checks see what
    // a finished run leaves.
    Journal j;
    ASSERT_FALSE(j.ouvrir_journal(d / "out/graphasm.log"));
    ASSERT_FALSE(j.ouvrir_params(d / "out/params.txt"));
    j.info("header");
    j.fermer_params();
    j.info("== Warning ==  disk low");
    EXPECT_TRUE(j.log_warnings(false));
  }
  EXPECT_EQ(lire(dehors), "the user's own file\n");
  for (const char* nom : {"graphasm.log", "params.txt", "warnings.log"}) {
    SCOPED_TRACE(nom);
    // symlink_status looks at the entry itself. Following the link would report a regular file
    // even if the link were still there.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / nom)));
  }
  EXPECT_EQ(lire(d / "out/params.txt"), "header\n");
  EXPECT_EQ(lire(d / "out/graphasm.log").substr(0, 7), "header\n");
  EXPECT_NE(lire(d / "out/warnings.log").find(" * disk low\n"), std::string::npos);
  // Exactly the three run files: a temporary file left over from the replacement would make it
  // four.
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

TEST(Journal, ClosingBlockOnlyWithItsText) {
  Dossier d;
  Journal j;
  ASSERT_FALSE(j.ouvrir_journal(d / "graphasm.log"));
  // Without a Final the call writes nothing and keeps the log open.
  j.ecrire_final();
  EXPECT_TRUE(j.chemin_journal().has_value());
  j.definir_fin(Final{"/o/graphasm.log"});
  j.ecrire_final();
  // Once the block is written the log is closed, which is why the third call below adds nothing.
  EXPECT_FALSE(j.chemin_journal().has_value());
  const std::string log = lire(d / "graphasm.log");
  // rfind with position 0 tests only the start of the text, so the block must be the first thing
  // in the log.
  EXPECT_EQ(log.rfind("\nGraphAsm log can be found here: /o/graphasm.log\n\nThank you for using GraphAsm!", 0), 0u);
  j.ecrire_final();
  EXPECT_EQ(lire(d / "graphasm.log"), log);
}

TEST(Journal, TemporaryFolderRemovedOnlyWhenAFolder) {
  Dossier d;
  Journal j;
  fs::create_directories(d.chemin() / "t" / "sub");
  ecrire(d.chemin() / "f", "x");
  j.definir_tmp_courant(d / "f");
  j.supprimer_tmp_courant();
  // The path named a plain file, and such a path is left alone; only a folder is removed, with its
  // contents.
  EXPECT_TRUE(fs::exists(d.chemin() / "f"));
  j.definir_tmp_courant(d / "t");
  j.supprimer_tmp_courant();
  EXPECT_FALSE(fs::exists(d.chemin() / "t"));
  // A repeated call, with the folder already gone, must pass without an error.
  j.supprimer_tmp_courant();
}

TEST(Journal, FailurePathWritesSummaryRemovesTemporaryAndExits) {
  Dossier d;
  fs::create_directories(d.chemin() / "tmp" / "graphasm_x");
  // Runs in a child process because erreur ends it. Code 7 is arbitrary and shows that the
  // caller's value is passed on.
  EXPECT_EXIT(
      {
        Journal j;
        (void)j.ouvrir_journal(d / "graphasm.log");
        j.definir_tmp_courant(d / "tmp/graphasm_x");
        j.definir_fin(Final{"the log"});
        j.info("== Warning ==  w");
        j.erreur("boom", 7);
      },
      ::testing::ExitedWithCode(7), "");
  const std::string log = lire(d / "graphasm.log");
  EXPECT_NE(log.find("\n\n\n== Error ==  boom\n"), std::string::npos);
  EXPECT_NE(log.find("=== ERRORs:\n * boom\n"), std::string::npos);
  EXPECT_NE(log.find("Please provide us with params.txt and graphasm.log files from the output directory.\n"),
            std::string::npos);
  // Help is where the project keeps it, never at a web address that does not exist.
  EXPECT_NE(log.find("\nIn case you have troubles running GraphAsm, see README.md of ORVAN ARG VIVADURIR for help.\n"),
            std::string::npos);
  EXPECT_EQ(log.find("://"), std::string::npos) << log;
  EXPECT_NE(log.find("GraphAsm log can be found here: the log"), std::string::npos);
  EXPECT_FALSE(fs::exists(d.chemin() / "tmp" / "graphasm_x"));
  // Without a Journal the message goes to stderr, where the last argument of EXPECT_EXIT looks for
  // it.
  EXPECT_EXIT(erreur_sans_journal("early", 255), ::testing::ExitedWithCode(255), "== Error ==  early");
}
