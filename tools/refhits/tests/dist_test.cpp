/*
 * Runs the distance command in process and checks its exit status and the exact text on each
 * output stream. Bad words and help requests are settled while the words are read, so those tests
 * need no database. The last test builds a real database and then hand-made broken ones, and
 * checks that a refused run leaves the output folder as it found it.
 */
#include "orvan/refhits/dist.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "query_fixtures.hpp"
#include "scratch.hpp"

namespace orvan::refhits {
namespace {

struct Run {
  int status;
  std::string out, err;
};

// String streams stand in for the standard ones, so a test can tell which of the two a text went
// to.
Run dist(const std::vector<std::string>& words) {
  std::ostringstream out, err;
  const int status = dist_run(words, out, err);
  return {status, out.str(), err.str()};
}

TEST(Dist, UsageErrors) {
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // An empty -t value gets the same message as 0 and -1, while 4x already fails in parsing. The
  // word -1 is taken as a value of -t, but -t is not taken as a value of -tmp. Unknown words bring
  // the help text too, on the error stream.
  const std::vector<Case> cases = {
      {{}, "Too few arguments handed.\n"},
      {{"-o", "x"}, "Too few arguments handed.\n"},
      {{"-t_db", "d", "-t", "0"}, "refhits dist: native nonpositive thread count is not admitted\n"},
      {{"-t_db", "d", "-t", "-1"}, "refhits dist: native nonpositive thread count is not admitted\n"},
      {{"-t_db", "d", "-t", ""}, "refhits dist: native nonpositive thread count is not admitted\n"},
      {{"-t_db", "d", "-t", "4x"}, "Invalid value parsed at \"-t\".\n"},
      {{"-t_db"}, "Missing argument at \"-t_db\".\n"},
      {{"-tmp", "-t"}, "Invalid value parsed at \"-tmp\".\n"},
      {{"-x"}, "Unknown option:-x\n" + dist_help_text()},
      {{"foo"}, "Unknown argument:foo\n" + dist_help_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const auto r = dist(c.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Dist, HelpTexts) {
  auto r = dist({"-x", "-fh"});
  EXPECT_EQ(r.status, 1);  // the unknown word comes first
  r = dist({"-t", "4x", "-fh"});
  EXPECT_EQ(r.status, 1);
  // Words are handled from left to right and -fh ends the run, so the bad -x after it does no
  // harm; in the two calls above the bad word comes first and wins.
  r = dist({"-m", "-fh", "-x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "# Format flags output, add them to combine them.\n#\n#        1\tRelaxed Phylip\n#        4\tInclude "
            "distance method(s) in phylip file\n");
  r = dist({"-dh"});
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(r.out.rfind("# Distance / Similarity calculation methods, add them to combine them:\n#\n#        1\tk-mer "
                        "hamming distance\n",
                        0),
            0u);
  EXPECT_NE(r.out.find("#     4096\tChi-square distance\n#\n"), std::string::npos);
  r = dist({"-h"});
  EXPECT_EQ(r.out, dist_help_text());
  EXPECT_NE(r.out.find("# " + std::string(13, ' ') + "-fh\tHelp on option \"-f\"" + std::string(13, ' ') + "\t\n"),
            std::string::npos);
}

TEST(Dist, DatabaseChecks) {
  const auto dir = testing::scratch_dir("dist");
  // The database gets a folder of its own, because the loop below counts the entries of dir.
  testing::index_of("dist-db", {testing::random_dna(500, 3), testing::random_dna(500, 4)});
  const std::string db = (testing::scratch_root() / "dist-db" / "db").string();
  // The refused run leaves no output behind: none where there was none, an older one as it was.
  for (const bool older : {false, true}) {
    // The pass without an older file has to come first, since the file written here stays in dir.
    if (older) testing::write_all(dir / "d.phy", "older distances\n");
    auto r = dist({"-t_db", db, "-o", (dir / "d.phy").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "native C export memory requires Linux x86_64\n");
    EXPECT_EQ(std::filesystem::exists(dir / "d.phy"), older);
    if (older) {
      EXPECT_EQ(testing::read_all(dir / "d.phy"), "older distances\n");
    }
    // Counting the entries catches a leftover under any name, such as a temporary file, which
    // looking at d.phy alone would miss.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              older ? 1 : 0);
  }
  // An output folder that does not exist is named as given.
  auto r = dist({"-t_db", db, "-o", (dir / "no" / "d.phy").string()});
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("Filename:\t" + (dir / "no" / "d.phy").string() + "\n", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;

  // A cut hash-map file is a reading error.
  const std::string cut = (dir / "cut").string();
  // Written only after the loop has counted the entries of dir. At 40 bytes the file is shorter
  // than the 52-byte header used next.
  testing::write_all(cut + ".comp.b", std::string(40, '\0'));
  r = dist({"-t_db", cut, "-o", (dir / "c.phy").string()});
  EXPECT_EQ(r.status, 1);
  // Table smaller than the k-mer count.
  std::string header(52, '\0');
  // The other bytes stay zero. This file is long enough to get past the cut-short error, and the
  // table size 0 being less than 2 is what brings the format message.
  header[28] = 2;  // number of k-mers 2, table size 0
  testing::write_all(cut + ".comp.b", header);
  r = dist({"-t_db", cut, "-o", (dir / "c.phy").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Wrong format of DB.\n");
}

}  // namespace
}  // namespace orvan::refhits
