/*
 * Writes small profile tables into scratch folders and checks how they load as a Scheme and how
 * PubMlst finds and lists them. A scheme named x is read from x/x.txt, with an optional
 * database_version.txt beside it. Allele codes joined by slashes in locus order form the signature
 * that maps to a sequence type.
 */
#include "orvan/seqtyper/scheme.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"
#include "orvan/seqtyper/pubmlst.hpp"
#include "test_util.hpp"

namespace orvan::seqtyper {
namespace {
using testing::scratch;
using testing::write;

// The loci are the header's columns without ST and clonal_complex, even though a carriage return
// ends that line.
TEST(Scheme, LoadsLociProfilesAndOddLines) {
  auto dir = scratch("scheme");
  write(dir / "sa" / "sa.txt",
        "ST\tarcC\taroE\tglpF\tgmk\tpta\ttpi\tyqiL\tclonal_complex\r\n"
        "5\t1\t4\t1\t4\t12\t1\t10\tCC5\n"
        "6\t1\t4\t1\t4\t12\t1\t0\n"     // allele 0 is missing
        "7\t2\t2\n"                     // short line: the rest missing
        "8\t3\t3\t3\t3\t3\t3\t3\t\t\n"  // trailing tabs keep the ST
        "\n"                            // blank line: all-missing signature, empty ST
        "ST\tarcC\n"                    // repeated header skipped
        "9\t1\t4\t1\t4\t12\t1\t10\n");  // same alleles as ST 5: the later one wins
  Scheme s = Scheme::load(dir, "sa");
  EXPECT_EQ(s.loci, (std::vector<std::string>{"arcC", "aroE", "glpF", "gmk", "pta", "tpi", "yqiL"}));
  EXPECT_EQ(s.version, "Unknown");
  // The blank line's profile and the unknown signature ending in 11 both answer "-": an empty type
  // is reported like no match.
  struct Case {
    std::string sig, st;
  } cases[] = {{"1/4/1/4/12/1/10", "9"}, {"1/4/1/4/12/1/-", "6"}, {"2/2/-/-/-/-/-", "7"},
               {"3/3/3/3/3/3/3", "8"},   {"-/-/-/-/-/-/-", "-"},  {"1/4/1/4/12/1/11", "-"}};
  for (auto& c : cases) EXPECT_EQ(s.sequence_type(c.sig), c.st) << c.sig;
  // Codes follow the scheme's locus order, not the order of the calls. A code of 0, an empty code
  // and an uncalled locus all become "-", and the foreign locus is ignored.
  LocusCodes calls = {{"aroE", "4"}, {"arcC", "1"}, {"glpF", "0"}, {"gmk", ""}, {"other", "3"}};
  EXPECT_EQ(s.signature_of(calls), "1/4/-/-/-/-/-");
}

// Only the first line of the version file counts: text like v2024 gives Unknown, as does an empty
// file, but an empty first line gives an empty version. In the allele count, 0 is stored as "-",
// and "-" counts once per locus, so 3 + 2 = 5.
TEST(Scheme, VersionFileAndAlleleCount) {
  auto dir = scratch("version");
  write(dir / "x" / "x.txt", "ST\ta\tb\n1\t1\t1\n2\t2\t0\n3\t-\t1\n");
  struct Case {
    const char* text;
    const char* version;
  } cases[] = {{"2024-05-31\n", "2024-05-31"}, {"v2024\n", "Unknown"}, {"", "Unknown"}, {"\nx\n", ""}};
  for (auto& c : cases) {
    write(dir / "x" / "database_version.txt", c.text);
    EXPECT_EQ(Scheme::load(dir, "x").version, c.version) << c.text;
  }
  // a: 1, 2, "-"; b: 1, "-"
  EXPECT_EQ(Scheme::load(dir, "x").num_alleles(), 5u);
}

// A folder without its table and a table of zero bytes fail with the same message, which holds the
// full path.
TEST(Scheme, MissingOrEmptyTableFails) {
  auto dir = scratch("bad");
  std::filesystem::create_directories(dir / "none");
  write(dir / "empty" / "empty.txt", "");
  for (const char* name : {"none", "empty"}) {
    try {
      Scheme::load(dir, name);
      FAIL() << name;
    } catch (const base::Error& e) {
      EXPECT_EQ(e.top(), "Could not open scheme file: " + (dir / name / (std::string(name) + ".txt")).string());
    }
  }
}

TEST(PubMlst, DiscoversFoldersAndLists) {
  auto dir = scratch("pubmlst");
  write(dir / "b" / "b.txt", "ST\tz\ty\n1\t1\t2\n");
  write(dir / "A" / "A.txt", "ST\tq\n1\t1\n2\t2\n");
  std::filesystem::create_directories(dir / ".git");
  write(dir / "plain.txt", "x");
  // The link makes c a second name for folder b, so the next write puts c.txt beside b.txt. Each
  // scheme still loads the table named after its own folder.
  std::filesystem::create_directory_symlink(dir / "b", dir / "c");
  write(dir / "c" / "c.txt", "ST\tk\n4\t4\n");
  auto p = PubMlst::discover(dir);
  EXPECT_EQ(p.names(), (std::vector<std::string>{"A", "b", "c"}));
  EXPECT_EQ(p.list_line(), "A b c");
  EXPECT_TRUE(p.has("A"));
  EXPECT_FALSE(p.has("a"));
  // One header row and three schemes. This call also reads the tables, which the cache check at
  // the end relies on, so it must stay before A.txt is rewritten.
  auto info = p.info_rows();
  ASSERT_EQ(info.size(), 4u);
  EXPECT_EQ(info[1], (Row{"A", "1", "2", "2", "Unknown", "q"}));
  EXPECT_EQ(info[2], (Row{"b", "2", "1", "2", "Unknown", "z y"}));
  // The cache: a scheme read once is not read again.
  write(dir / "A" / "A.txt", "ST\tchanged\n");
  EXPECT_EQ(p.get("A").loci, std::vector<std::string>{"q"});
}

TEST(PubMlst, MissingFolderAndMissingTable) {
  auto dir = scratch("pubmlst_bad");
  try {
    PubMlst::discover(dir / "nope");
    FAIL();
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), (dir / "nope").string() + " is not a directory");
  }
  // Discovery lists folders without reading their tables, so the missing one is noticed only when
  // rows are asked for.
  std::filesystem::create_directories(dir / "lonely");
  auto p = PubMlst::discover(dir);
  EXPECT_EQ(p.list_line(), "lonely");
  EXPECT_THROW(p.info_rows(), base::Error);
  EXPECT_THROW(p.longlist_rows(), base::Error);
}

}  // namespace
}  // namespace orvan::seqtyper
