/*
 * Checks how a UMI is cut from a read or taken from its name and then written into the read name.
 * A table drives `UmiProcessor` directly over the UMI locations and edge cases, comparing names
 * and remaining bases. A second test runs the built binary on a pair of files and compares the
 * first output byte for byte, so the same non-text byte is covered both in memory and through the
 * program.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "orvan/readscrub/umi.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

TEST(Umi, Locations) {
  struct Case {
    const char* name;
    UmiLocation loc;
    // `len` bases go into the name and the next `skip` bases are dropped: with 8 and 2,
    // ACGTACGTGGTTTT gives ACGTACGT and leaves TTTT.
    int len, skip;
    std::string prefix, delim;
    Read r1, r2;
    // Expected values after processing. The UMI goes before the first space of the name, or at its
    // end when there is none; a prefix or a second UMI is joined with an underscore.
    std::string name1, seq1, seq2;
  };
  using test::make_read;
  std::vector<Case> cases = {
      {"read1", UmiLocation::read1, 8, 2, "", ":", make_read("@r 1:N", "ACGTACGTGGTTTT"), make_read("@r 2:N", "CCCC"),
       "@r:ACGTACGT 1:N", "TTTT", "CCCC"},
      {"prefix", UmiLocation::read1, 8, 2, "UMI", ":", make_read("@r 1:N", "ACGTACGTGGTTTT"), make_read("@r", "CC"),
       "@r:UMI_ACGTACGT 1:N", "TTTT", "CC"},
      {"delimiter, no space", UmiLocation::read1, 8, 0, "", "#", make_read("@r", "ACGTACGTGG"), make_read("@r", "CC"),
       "@r#ACGTACGT", "GG", "CC"},
      {"per_read", UmiLocation::per_read, 6, 0, "", ":", make_read("@r", "AAAAAAGT"), make_read("@r", "CCCCCCGA"),
       "@r:AAAAAA_CCCCCC", "GT", "GA"},
      {"per_index", UmiLocation::per_index, 0, 0, "", ":", make_read("@r 1:N:0:ACGT+GGCC", "A"),
       make_read("@r 2:N:0:ACGT+GGCC", "C"), "@r:ACGT_GGCC 1:N:0:ACGT+GGCC", "A", "C"},
      {"short read", UmiLocation::read1, 8, 0, "", ":", make_read("@r", "ACG"), make_read("@r", "C"), "@r:ACG", "", "C"},
      {"no length still skips", UmiLocation::read1, 0, 2, "", ":", make_read("@r", "ACGT"), make_read("@r", "C"), "@r", "GT",
       "C"},
      // A byte that is no UTF-8 text becomes U+FFFD in the name; the bases are cut as they are.
      {"a byte that is not text", UmiLocation::read1, 4, 0, "", ":", make_read("@r x", "AC\xffTGG"), make_read("@r", "C"),
       "@r:AC\xEF\xBF\xBDT x", "GG", "C"},
      {"short name index1", UmiLocation::index1, 0, 0, "", ":", make_read("@r:A", "ACGT"), make_read("@r", "C"), "@r:A",
       "ACGT", "C"},
  };
  // Taken by non-const reference because `process` edits both reads in place.
  for (auto& c : cases) {
    Options o;
    o.umi.enabled = true;
    o.umi.location = c.loc;
    o.umi.umi_len = c.len;
    o.umi.umi_skip = c.skip;
    o.umi.umi_prefix = c.prefix;
    o.umi.umi_delim = c.delim;
    UmiProcessor(o).process(c.r1, c.r2);
    EXPECT_EQ(c.r1.name, c.name1) << c.name;
    EXPECT_EQ(c.r1.seq, c.seq1) << c.name;
    // Qualities must be cut together with the bases, also when a read is shorter than the UMI and
    // ends up empty.
    EXPECT_EQ(c.r1.quality.size(), c.r1.seq.size()) << c.name;
    EXPECT_EQ(c.r2.seq, c.seq2) << c.name;
  }
}

// On the program: the UMI taken from read 1 of a pair is put into read 1's name as text.
TEST(Umi, ProgramPutsTheUmiIntoReadOnesNameAsText) {
  test::TempDir dir;
  const std::string tail = test::random_bases(40, 11);
  // The read is 46 bytes long: six written out here, with \xff counting as one base, plus the 40
  // of `tail`. The quality line has to match that length.
  test::write_file(dir.file("in1.fq"), "@p1 1:N\nAC\xffTGG" + tail + "\n+\n" + std::string(46, 'I') + "\n");
  test::write_file(dir.file("in2.fq"), "@p1 2:N\n" + test::random_bases(46, 12) + "\n+\n" + std::string(46, 'I') + "\n");
  // Standard error goes to a file so that the assertion below can print it if the program fails.
  const std::string command = std::string(ORVAN_BINARY_DIR) + "/bin/readscrub -A -G -i " + dir.file("in1.fq") + " -I " +
                              dir.file("in2.fq") + " -o " + dir.file("out1.fq") + " -O " + dir.file("out2.fq") +
                              " -U --umi-loc read1 --umi-len 4 -w 1 -j " + dir.file("r.json") + " -H " +
                              dir.file("r.html") + " 2>" + dir.file("err.txt");
  ASSERT_EQ(std::system(command.c_str()), 0) << test::read_file(dir.file("err.txt"));
  // Four bytes leave the read, so 42 bases and 42 qualities remain. In the name the single \xff
  // has grown to the three bytes of U+FFFD.
  EXPECT_EQ(test::read_file(dir.file("out1.fq")),
            "@p1:AC\xEF\xBF\xBDT 1:N\nGG" + tail + "\n+\n" + std::string(42, 'I') + "\n");
}

}  // namespace
}  // namespace orvan::readscrub
