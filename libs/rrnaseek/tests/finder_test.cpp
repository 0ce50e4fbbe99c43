/*
 * Exercises the rRNA finder from kingdom words and profile lookup through table parsing and GFF3
 * output to the built command-line program. Table cases feed hand-made lines through read_table
 * and mostly compare the text or records that result. Cases that touch the file system use a
 * fixture that moves the whole process into a scratch folder, because the lookup tries paths
 * relative to the working folder. The last case runs the real binary on the bacterial profile from
 * the source tree, so both must be present.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/rrnaseek/rrnafind.hpp"
#include "table.hpp"

namespace orvan::rrnafind {
namespace {

namespace fs = std::filesystem;

TEST(Kingdom, WordsByTheirFirstCharacter) {
  struct Case {
    const char* word;
    std::optional<Kingdom::Value> want;
  };
  // Only the first byte counts and nothing is trimmed, so " bac" fails on its space. The accented
  // word starts with the byte 0xC3, which is no ASCII letter and matches no kingdom.
  const Case cases[] = {{"bac", Kingdom::Bac},       {"Bacteria", Kingdom::Bac}, {"b", Kingdom::Bac},
                        {"arc", Kingdom::Arc},       {"Archaea", Kingdom::Arc},  {"Eukaryota", Kingdom::Euk},
                        {"e", Kingdom::Euk},         {"mito", Kingdom::Mito},    {"Mitochondria", Kingdom::Mito},
                        {"", std::nullopt},          {"x", std::nullopt},        {" bac", std::nullopt},
                        {"\xc3\x89uk", std::nullopt}};
  for (const auto& c : cases) {
    const auto k = Kingdom::parse(c.word);
    // Stops the test on a mismatch, so *c.want below is read only when it holds a value.
    ASSERT_EQ(k.has_value(), c.want.has_value()) << c.word;
    if (k) {
      EXPECT_EQ(k->value(), *c.want) << c.word;
    }
  }
  EXPECT_EQ(Kingdom(Kingdom::Bac).word(), "bac");
  EXPECT_EQ(Kingdom(Kingdom::Arc).hmm_file(), "arc.hmm");
  EXPECT_EQ(Kingdom(Kingdom::Euk).word(), "euk");
  EXPECT_EQ(Kingdom(Kingdom::Mito).hmm_file(), "mito.hmm");
}

// A scratch folder that is also the working folder for the case's length.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's in this buffer, so dir_ is set from it only after
    // the call.
    std::string pattern = (fs::temp_directory_path() / "rrnafind-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    old_ = fs::current_path();
    // Working one level down makes "../db" resolve to dir_/db, which is still inside the scratch
    // folder and goes away with it.
    fs::create_directories(dir_ / "work");
    fs::current_path(dir_ / "work");
  }
  void TearDown() override {
    // The working folder belongs to the whole process. It is put back before the tree holding the
    // current one is removed, so later tests do not start in a deleted folder.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // The lookup asks only whether a regular file is there, so any content will do for a profile.
  static void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x\n";
  }
  fs::path dir_, old_;
};

// Each step adds or removes one candidate and checks which remaining one wins. The steps build on
// each other's files, so their order matters.
TEST_F(InFolder, ProfileLookupOrder) {
  // These absolute folders are the last candidates and cannot be redirected into the scratch
  // folder, so the "not found" checks run only where they hold no profile.
  const bool installed =
      fs::exists("/usr/local/share/rrnaseek/db/bac.hmm") || fs::exists("/usr/share/rrnaseek/db/bac.hmm");
  const fs::path given = dir_ / "given";
  fs::create_directories(given);
  // Nothing anywhere (unless the machine has the profiles installed).
  if (!installed) {
    EXPECT_FALSE(find_hmm_db(Kingdom::Bac, given));
  }
  // A folder named like the file does not count.
  fs::create_directories("db/bac.hmm");
  if (!installed) {
    EXPECT_FALSE(find_hmm_db(Kingdom::Bac, std::nullopt));
  }
  // ../db is taken relative to the working folder.
  touch(dir_ / "db" / "bac.hmm");
  // The folder db/bac.hmm still exists here, so this also shows that the lookup passes over it and
  // goes on to the next candidate.
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, given), fs::path("../db/bac.hmm"));
  // Clears the folder named bac.hmm, which would otherwise keep touch from creating a file of that
  // name.
  fs::remove_all("db");
  touch("db/bac.hmm");
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, given), fs::path("./db/bac.hmm"));
  // The given folder comes first; a link to a file counts.
  touch(dir_ / "elsewhere.hmm");
  fs::create_symlink(dir_ / "elsewhere.hmm", given / "bac.hmm");
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, given), given / "bac.hmm");
  // Another kingdom's file is not taken.
  if (!fs::exists("/usr/local/share/rrnaseek/db/mito.hmm") && !fs::exists("/usr/share/rrnaseek/db/mito.hmm")) {
    EXPECT_FALSE(find_hmm_db(Kingdom::Mito, given));
  }
  // A dangling link is missing.
  fs::remove(dir_ / "elsewhere.hmm");
  // The link itself is still in the given folder, but the file test follows it and finds no
  // target, so the search falls through to ./db.
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, given), fs::path("./db/bac.hmm"));
}

// A program run on its own finds the profiles of the install it runs from: <root>/build/bin
// holds the program, <root>/build/share/rrnaseek the profiles (or a bundle's databases/rrnaseek).
// The working folder's db comes first.
TEST_F(InFolder, ProfilesOfTheProgramsOwnInstall) {
  // Passing the program folder explicitly replaces the lookup through /proc/self/exe, so the
  // result does not depend on where the test binary lies. The install root is the parent of this
  // folder, here root/build.
  const fs::path bin = dir_ / "root/build/bin";
  fs::create_directories(bin);
  touch(dir_ / "root/build/share/rrnaseek/bac.hmm");
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, std::nullopt, bin), dir_ / "root/build/share/rrnaseek/bac.hmm");
  // A given folder that does not exist is no error; its candidate simply fails the file test.
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, dir_ / "nothing here", bin), dir_ / "root/build/share/rrnaseek/bac.hmm");
  touch("db/bac.hmm");
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, std::nullopt, bin), fs::path("./db/bac.hmm"));
  // Has to happen before the bundle check at the end, where ./db/bac.hmm would win over the
  // bundle's profile.
  fs::remove_all("db");
  if (!fs::exists("/usr/local/share/rrnaseek/db/arc.hmm") && !fs::exists("/usr/share/rrnaseek/db/arc.hmm")) {
    EXPECT_FALSE(find_hmm_db(Kingdom::Arc, std::nullopt, bin));
  }
  // A bundle: <bundle>/bin holds the program, <bundle>/databases/rrnaseek the profiles.
  const fs::path bundle_bin = dir_ / "bundle/bin";
  fs::create_directories(bundle_bin);
  touch(dir_ / "bundle/databases/rrnaseek/bac.hmm");
  EXPECT_EQ(find_hmm_db(Kingdom::Bac, std::nullopt, bundle_bin), dir_ / "bundle/databases/rrnaseek/bac.hmm");
}

// One table line with the given target, query and alignment coordinates.
std::string line(const std::string& target, const std::string& query, const std::string& from, const std::string& to,
                 const std::string& evalue = "1.2e-30") {
  // Counting from zero, read_table uses column 0 (target), 2 (query), 6 and 7 (alignment ends) and
  // 12 (E-value). The other columns are filler, and the words of the description become extra
  // columns that it ignores.
  return target + " - " + query + " - 1 100 " + from + " " + to + " " + from + " " + to + " 5000 + " + evalue +
         " 99.1 0.3 a description\n";
}

std::string gff_of(const std::string& table) { return write_gff(read_table(table)); }

// Gives an empty string when nothing is thrown, so a line wrongly accepted fails the search for
// its expected message.
std::string error_of(const std::string& table) {
  try {
    read_table(table);
  } catch (const base::Error& e) {
    return e.chain();
  }
  return "";
}

TEST(Table, KeepLimitsPartialNotesAndStrand) {
  // The extra "\r\n" at the end makes a line holding only a carriage return, which is stripped to
  // nothing and skipped. The reverse hit from 6268 to 5001 comes out with start 5001 and end 6268,
  // because GFF3 wants the smaller coordinate first and the strand apart.
  const std::string table = "# comment\n#\n\n" + line("c1", "16S_rRNA", "1001", "1396") +  // 396: kept, partial
                            line("c1", "16S_rRNA", "3001", "3395") +                       // 395: dropped
                            line("c1", "16S_rRNA", "6268", "5001") +                       // 1268, reverse: whole
                            line("c1", "5S_rRNA", "8001", "8094") +                        // 94: partial, 78 %
                            line("c1", "5_8S_rRNA", "9001", "9156", "3e-20") + "\r\n";
  EXPECT_EQ(gff_of(table),
            "##gff-version 3\n"
            "c1\trrnaseek:0.9\trRNA\t1001\t1396\t1.2e-30\t+\t.\tName=16S_rRNA;product=16S ribosomal RNA "
            "(partial);note=aligned only 24 percent of the 16S ribosomal RNA\n"
            "c1\trrnaseek:0.9\trRNA\t5001\t6268\t1.2e-30\t-\t.\tName=16S_rRNA;product=16S ribosomal RNA\n"
            "c1\trrnaseek:0.9\trRNA\t8001\t8094\t1.2e-30\t+\t.\tName=5S_rRNA;product=5S ribosomal RNA "
            "(partial);note=aligned only 78 percent of the 5S ribosomal RNA\n"
            "c1\trrnaseek:0.9\trRNA\t9001\t9156\t3e-20\t+\t.\tName=5_8S_rRNA;product=5.8S ribosomal RNA\n");
}

// Checks both sides of both limits for each molecule in the table. For 5S, with an expected length
// of 119, a hit of 28 is dropped, 29 and 94 are partial, and 95 is whole.
TEST(Table, EveryMoleculeKeepsAndCompletesAtItsLimits) {
  struct Case {
    const char* name;
    int kept_from, whole_from;
    const char* product;
  };
  const Case cases[] = {{"16S_rRNA", 396, 1268, "16S ribosomal RNA"}, {"23S_rRNA", 808, 2585, "23S ribosomal RNA"},
                        {"5S_rRNA", 29, 95, "5S ribosomal RNA"},      {"5_8S_rRNA", 39, 124, "5.8S ribosomal RNA"},
                        {"18S_rRNA", 467, 1495, "18S ribosomal RNA"}, {"28S_rRNA", 728, 2329, "28S ribosomal RNA"},
                        {"12S_rRNA", 238, 763, "12S ribosomal RNA"}};
  for (const auto& c : cases) {
    // Gives the end coordinate of a hit that starts at 100. Both ends count, so length 29 ends at
    // 128.
    auto span = [](int length) { return std::to_string(100 + length - 1); };
    const auto hits =
        read_table(line("s", c.name, "100", span(c.kept_from - 1)) + line("s", c.name, "100", span(c.kept_from)) +
                   line("s", c.name, "100", span(c.whole_from - 1)) + line("s", c.name, "100", span(c.whole_from)));
    // Four lines go in and the one below the keep limit is dropped, so hits[0] lies at the keep
    // limit, hits[1] one short of whole and hits[2] at the whole limit.
    ASSERT_EQ(hits.size(), 3u) << c.name;
    EXPECT_EQ(hits[0].product, std::string(c.product) + " (partial)");
    EXPECT_TRUE(hits[1].note.has_value());
    EXPECT_EQ(hits[2].product, c.product);
    EXPECT_FALSE(hits[2].note.has_value());
  }
}

TEST(Table, OrderByteWiseThenStartStable) {
  // "contig_10" sorts before "contig_2" because the byte '1' is less than '2'; a numeric order
  // would reverse them. The words "first" and "second" stand in the E-value column, which is
  // copied without being parsed, and so mark two hits that tie on name and start.
  const std::string table = line("contig_2", "5S_rRNA", "500", "619") + line("contig_10", "5S_rRNA", "900", "1019") +
                            line("contig_10", "5S_rRNA", "100", "219", "first") +
                            line("contig_10", "16S_rRNA", "100", "1700", "second") +
                            line("contig_1", "5S_rRNA", "100", "219");
  const auto hits = read_table(table);
  const std::string gff = write_gff(hits);
  std::vector<std::string> order;
  std::size_t pos = gff.find('\n') + 1;
  while (pos < gff.size()) {
    const auto eol = gff.find('\n', pos);
    const std::string l = gff.substr(pos, eol - pos);
    // t3 is the third tab, so the start column lies between t3 and t4, and the score column
    // between t5 and t6.
    const auto t1 = l.find('\t'), t3 = l.find('\t', l.find('\t', t1 + 1) + 1), t4 = l.find('\t', t3 + 1),
               t5 = l.find('\t', t4 + 1), t6 = l.find('\t', t5 + 1);
    order.push_back(l.substr(0, t1) + ":" + l.substr(t3 + 1, t4 - t3 - 1) + ":" + l.substr(t5 + 1, t6 - t5 - 1));
    pos = eol + 1;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"contig_1:100:1.2e-30", "contig_10:100:first", "contig_10:100:second",
                                             "contig_10:900:1.2e-30", "contig_2:500:1.2e-30"}));
}

// Finding no hits is a normal result: the output is still a valid GFF3 text, with its header
// alone.
TEST(Table, OnlyCommentsGiveTheVersionLine) {
  EXPECT_EQ(gff_of(""), "##gff-version 3\n");
  EXPECT_EQ(gff_of("# a\n# b\n"), "##gff-version 3\n");
}

TEST(Table, BadLines) {
  // One column short of the thirteen that read_table needs.
  const std::string twelve = "c1 - 16S_rRNA - 1 100 1 1500 1 1500 5000 +";
  struct Case {
    std::string table, error;
  };
  // The start column must be all digits, so "-5" and "1e3" are refused as bad lines before any
  // number is parsed. The twenty nines pass that test and fail later, on overflow. The end column
  // has no such test, so its errors come from parse_i64 and carry the "ali to" prefix.
  const Case cases[] = {
      {twelve + "\n", "bad nprofeng output: bad tblout line: " + twelve},
      {line("c", "16S_rRNA", "-5", "1500"), "bad tblout line: "},
      {line("c", "16S_rRNA", "1e3", "1500"), "bad tblout line: "},
      {line("c", "16S_rRNA", "99999999999999999999", "1500"),
       "bad nprofeng output: alifrom: number too large to fit in target type"},
      {line("c", "16S_rRNA", "1", "15x0"), "bad nprofeng output: ali to: invalid digit found in string"},
      {line("c", "16S_rRNA", "1", "-"), "bad nprofeng output: ali to: invalid digit found in string"},
      {line("c", "16S_rRNA", "1", "-99999999999999999999"),
       "bad nprofeng output: ali to: number too small to fit in target type"},
      {line("c", "16s_rRNA", "1", "1500"), "bad nprofeng output: unknown gene '16s_rRNA'"},
      // "#" after white space is no comment; an earlier good line does not survive.
      {line("c", "16S_rRNA", "1", "1500") + "  # not a comment\n", "bad nprofeng output: bad tblout line:   # not"},
  };
  for (const auto& c : cases) {
    // Looks for the expected text anywhere in the message, since some cases give only a part of
    // it.
    EXPECT_NE(error_of(c.table).find(c.error), std::string::npos) << c.table << " -> " << error_of(c.table);
  }
}

TEST(Table, NegativeEndReadsAsMinusFive) {
  // The end of a reverse hit past the target's start still reads; the hit then runs from -5.
  const auto hits = read_table(line("c", "5S_rRNA", "114", "-5"));
  // The span from -5 to 114 is 120 long, above the whole limit of 95 for 5S, so the hit is kept
  // without a note.
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].start, -5);
  EXPECT_EQ(hits[0].end, 114);
  EXPECT_EQ(hits[0].strand, '-');
  EXPECT_NE(write_gff(hits).find("\trRNA\t-5\t114\t"), std::string::npos);
}

TEST_F(InFolder, FailedSearchLeavesNoEmptyFolder) {
  // The table's folder is made in the temporary folder the environment names: here the case's own.
  const fs::path tmp = dir_ / "tmp";
  fs::create_directories(tmp);
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv; afterwards that pointer serves
  // only to tell whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::string error;
  try {
    // The FASTA exists, though empty, so the missing profile is the input that cannot be opened.
    std::ofstream(dir_ / "empty.fa").flush();
    run((dir_ / "no-such-profile.hmm").string(), (dir_ / "empty.fa").string(), 1);
  } catch (const base::Error& e) {
    error = e.chain();
  }
  // Restored before the expectations and after the catch, so a base::Error from run does not leave
  // TMPDIR pointing into the scratch folder for later tests.
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // rfind with position 0 can match only at the start of the text, so this is a prefix test.
  EXPECT_EQ(error.rfind("nprofeng lib call failed: ", 0), 0u) << error;
  EXPECT_TRUE(fs::is_empty(tmp));
}

// "rrnaprofile find" names a compressed FASTA as such, where it printed the compressed bytes as a
// line before the first header; plain FASTA, a short one included, is searched.
TEST_F(InFolder, FindNamesACompressedFasta) {
  // Both paths are absolute because the fixture has changed the working folder.
  const std::string program = ORVAN_BINARY_DIR "/bin/rrnaprofile";
  const std::string profile = ORVAN_SOURCE_DIR "/libs/rrnaseek/db/bac.hmm";
  std::string packed;
  base::gzip_member(">c1\nACGTACGTAC\n", 6, packed);
  struct Case {
    const char* file;
    std::string bytes;
    std::string err;  // the whole standard error; empty for a search that succeeds
  };
  const std::vector<Case> cases = {
      {"c.fa.gz", packed,
       "Error: c.fa.gz: gzip-compressed; rrnaprofile find reads plain FASTA only (decompress it first)\n"},
      {"c.fa.bz2", "BZh91AY&SY\x01\x02",
       "Error: c.fa.bz2: bzip2-compressed; rrnaprofile find reads plain FASTA only (decompress it first)\n"},
      {"c.fa", ">c1\nACGTACGTAC\n", ""},
      {"short.fa", ">a\nAC", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the program opens it.
    std::ofstream(c.file, std::ios::binary) << c.bytes;
    // run tries to split the profile only when it has more than one thread, so a single and a
    // multiple count are both tried and must behave alike.
    for (const char* cpus : {"1", "3"}) {
      // The FASTA is named relative to the working folder, which is why the expected messages hold
      // the bare file name.
      const int st = std::system(
          (program + " find --cpus " + cpus + " '" + profile + "' " + c.file + " >out.txt 2>err.txt").c_str());
      std::ifstream in("err.txt"), out("out.txt");
      const std::string err{std::istreambuf_iterator<char>(in), {}}, gff{std::istreambuf_iterator<char>(out), {}};
      // The exit status below means something only if the program ended normally and was not
      // killed by a signal.
      ASSERT_TRUE(WIFEXITED(st));
      EXPECT_EQ(WEXITSTATUS(st), c.err.empty() ? 0 : 1) << err;
      // An exact match, so a successful search must also leave standard error empty.
      EXPECT_EQ(err, c.err);
      if (c.err.empty()) {
        EXPECT_EQ(gff.rfind("##gff-version 3\n", 0), 0u) << gff;
      }
    }
  }
}

}  // namespace
}  // namespace orvan::rrnafind
