#include <gtest/gtest.h>

#include <orvan/base/error.hpp>

#include "../molbench-core/src/commands/restart_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

std::string restart(const std::vector<std::string>& inputs, std::int64_t s, std::string* err = nullptr) {
  return testing::capture(
      inputs, [&](LineReader& in, OutputWriter& out) { run_restart(in, out, s); }, err);
}

TEST(Restart, RotatesFromEitherEnd) {
  testing::install_config(0);
  struct Case {
    std::int64_t s;
    std::string want;
  };
  const Case cases[] = {{1, "ACGTACGA"}, {-8, "ACGTACGA"}, {3, "GTACGAAC"}, {-1, "AACGTACG"}, {8, "AACGTACG"}};
  for (const auto& c : cases) EXPECT_EQ(restart({">r x\nACGT\nACGA\n"}, c.s), ">r x\n" + c.want + "\n") << c.s;
  for (const std::int64_t s : {9, -9}) {
    std::string err;
    restart({">r\nACGTACGA\n"}, s, &err);
    EXPECT_EQ(err, "new start (" + std::to_string(s) + ") exceeds length of sequence (8)");
  }
}

TEST(Restart, QualityTurnsWithItsLettersAndFastaIsRewrapped) {
  testing::install_config(3);
  EXPECT_EQ(restart({"\n@q\nACGTA\n+\n12345\n"}, 2), "@q\nCGTAA\n+\n23451\n");
  EXPECT_EQ(restart({">a\nACGTACG\n", ">b\nTT\n"}, -2), ">a\nCGA\nCGT\nA\n>b\nTT\n");
}

TEST(Restart, FailuresDropTheHeldRecordsOfTheirInput) {
  testing::install_config(0);
  std::string err;
  EXPECT_EQ(restart({">a\nAC\n"}, 0, &err), "");
  EXPECT_EQ(err, "value of flag -s (--start) should not be 0");
  // An earlier input is complete; the failing one loses what it still held, empty records fail.
  EXPECT_EQ(restart({">a\nAC\n", ">b\nGG\n>e\n\n"}, 1, &err), ">a\nAC\n");
  EXPECT_EQ(err, "new start (1) exceeds length of sequence (0)");
  // Beyond the held size full buffers have gone out: exactly 65536 bytes of the failing input.
  std::string many;
  for (int i = 0; i < 10000; ++i) many += ">r\nACGTACGTA\n";  // 14 bytes a record
  const std::string out = restart({many + ">e\n\n"}, 1, &err);
  EXPECT_EQ(out.size(), 65536u);
  EXPECT_EQ(err, "new start (1) exceeds length of sequence (0)");
}

}  // namespace
}  // namespace orvan::molbench
