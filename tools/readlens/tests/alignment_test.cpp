#include <gtest/gtest.h>
#include <htslib/sam.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "orvan/readlens/sequence.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;

namespace {
const char* kSam =
    "@HD\tVN:1.6\n@SQ\tSN:chr\tLN:100\n"
    "r1\t0\tchr\t1\t60\t4M\t*\t0\t0\tACGT\tII#I\n"
    "r2\t256\tchr\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n"   // secondary: skipped
    "r3\t2048\tchr\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n"  // supplementary: skipped
    "*\t4\t*\t0\t0\t*\t*\t0\t0\tacgn\t*\n"             // unmapped, no name, no qualities
    "r5\t4\t*\t0\t0\t*\t*\t0\t0\t*\t*\n";              // no bases: skipped

std::vector<Sequence> drain(const fs::path& p) {
  auto r = open_sequence_file(p, false);
  std::vector<Sequence> out;
  Sequence s;
  while (r->next(s)) out.push_back(s);
  return out;
}
}  // namespace

TEST(AlignmentReaders, SamAndBamKeepPrimaryRecords) {
  const fs::path dir = fs::temp_directory_path() / ("readlens_aln_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path sam = dir / "reads.sam", bam = dir / "reads.BAM";
  std::ofstream(sam) << kSam;
  {  // the same records as BAM, written with htslib
    samFile* in = sam_open(sam.c_str(), "r");
    sam_hdr_t* h = sam_hdr_read(in);
    samFile* out = sam_open(bam.c_str(), "wb");
    ASSERT_EQ(sam_hdr_write(out, h), 0);
    bam1_t* b = bam_init1();
    while (sam_read1(in, h, b) >= 0) ASSERT_GE(sam_write1(out, h, b), 0);
    bam_destroy1(b);
    sam_hdr_destroy(h);
    sam_close(out);
    sam_close(in);
  }
  for (const auto& p : {sam, bam}) {
    auto recs = drain(p);
    ASSERT_EQ(recs.size(), 2u) << p;
    EXPECT_EQ(recs[0].id, "@r1");
    EXPECT_EQ(recs[0].sequence, "ACGT");
    EXPECT_EQ(recs[0].quality, "II#I");
    EXPECT_EQ(recs[1].id, "@unknown");
    EXPECT_EQ(recs[1].sequence, "ACGN");
    EXPECT_EQ(recs[1].quality, "IIII");
  }
  EXPECT_EQ(open_sequence_file(bam, false)->name(), "reads.BAM");
  fs::remove_all(dir);
}

}  // namespace orvan::readlens
