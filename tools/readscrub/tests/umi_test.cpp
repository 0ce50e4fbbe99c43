#include <gtest/gtest.h>

#include "orvan/readscrub/umi.hpp"
#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

TEST(Umi, Locations) {
  struct Case {
    const char* name;
    UmiLocation loc;
    int len, skip;
    std::string prefix, delim;
    Read r1, r2;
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
      {"short name index1", UmiLocation::index1, 0, 0, "", ":", make_read("@r:A", "ACGT"), make_read("@r", "C"), "@r:A",
       "ACGT", "C"},
  };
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
    EXPECT_EQ(c.r1.quality.size(), c.r1.seq.size()) << c.name;
    EXPECT_EQ(c.r2.seq, c.seq2) << c.name;
  }
}

}  // namespace
}  // namespace orvan::readscrub
