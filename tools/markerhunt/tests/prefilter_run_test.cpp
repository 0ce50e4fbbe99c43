// The hit prefilter over real files: the same selection for any thread count.
#include <gtest/gtest.h>

#include "prefilter.hpp"
#include "test_support.hpp"

namespace orvan::markerhunt::prefilter {
namespace {

using testing::ScratchDir;

TEST(Prefilter, SelectionIsTheSameForAnyThreadCount) {
  const std::filesystem::path db = testing::small_database();
  ScratchDir dir;
  // Contigs carrying two of the database's genes amid unrelated sequence.
  std::string cds, text = testing::read_file(db / "AMR_CDS.fa");
  std::vector<std::string> genes;
  std::size_t pos = 0;
  while ((pos = text.find('>', pos)) != std::string::npos) {
    std::size_t seq = text.find('\n', pos) + 1, next = text.find('>', seq);
    std::string s = text.substr(seq, next == std::string::npos ? std::string::npos : next - seq);
    std::erase(s, '\n');
    genes.push_back(s);
    pos = seq;
  }
  std::string filler;
  for (int i = 0; i < 3000; ++i) filler += "ACGGTCATTG"[(i * 7 + i / 13) % 10];
  const auto contigs = dir.write("contigs.fa", ">one some words\n" + filler + genes[0] + filler + "\n>two\n" +
                                                   filler.substr(0, 700) + genes[7] + "\n>three\nACGT\n");
  const ReportSettings settings{std::nullopt, -1, 0.5, false};
  const FrameSelection one = run(contigs, db / "AMRProt.fa", db, settings, 1);
  const FrameSelection four = run(contigs, db / "AMRProt.fa", db, settings, 4);
  const FrameSelection many = run(contigs, db / "AMRProt.fa", db, settings, 64);
  EXPECT_EQ(one, four);
  EXPECT_EQ(one, many);
  ASSERT_TRUE(one.count({"one", 1}));
  EXPECT_TRUE(one.at({"one", 1}).count(0));
  EXPECT_FALSE(one.count({"three", 1}) && one.at({"three", 1}).count(0));
  EXPECT_THROW(run(dir.path() / "absent.fa", db / "AMRProt.fa", db, settings, 1), base::Error);
}

}  // namespace
}  // namespace orvan::markerhunt::prefilter
