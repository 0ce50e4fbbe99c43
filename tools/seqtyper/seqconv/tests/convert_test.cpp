#include "orvan/seqconv/convert.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"

namespace orvan::seqconv {
namespace {

TEST(Convert, RecordFormats) {
  struct Case {
    std::string name, in, out;
    std::size_t n;
  } cases[] = {
      {"fasta", ">a desc\nAC GT\r\nNN\n>b\n", ">a desc\nACGTNN\n>b\n", 2},
      {"fastq", "@r1\nACGT\n+\nIIII\n@r2\nGG\n+\nII\n", ">r1\nACGT\n>r2\nGG\n", 2},
      {"genbank", "LOCUS       pX 12 bp DNA\nVERSION     pX.1\nFEATURES\nORIGIN\n        1 acgtacgtac gt\n//\n",
       ">pX.1\nacgtacgtacgt\n", 1},
      {"embl", "ID   E1; SV 1; linear; DNA\nSQ   Sequence 6 BP;\n     acgtnn 6\n//\n", ">E1\nacgtnn\n", 1},
      {"empty", "", "", 0},
  };
  for (auto& c : cases) {
    std::string out;
    EXPECT_EQ(convert_text(c.in, out), c.n) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  std::string out;
  EXPECT_THROW(convert_text("hello\n", out), base::Error);
  EXPECT_THROW(convert_text("@r1\nACGT\n", out), base::Error);
}

}  // namespace
}  // namespace orvan::seqconv
