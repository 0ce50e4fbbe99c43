/*
 * Runs alignment files through open_sequence_file and checks which records come back and which
 * files are refused. The first test writes one SAM text, lets htslib turn it into BAM and expects
 * the same two reads from both, which holds the text reader and the htslib reader to one result.
 * The second builds BAM bytes by hand, so that the header text and the binary reference block can
 * be made to disagree. Both work in a temporary folder named by process id.
 */
#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/sam.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "orvan/base/error.hpp"
#include "orvan/readlens/sequence.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;

namespace {
// FLAG 256 is 0x100 and 2048 is 0x800, the two bits that both readers skip, so r1 and the unnamed
// record are the two left.
const char* kSam =
    "@HD\tVN:1.6\n@SQ\tSN:chr\tLN:100\n"
    "r1\t0\tchr\t1\t60\t4M\t*\t0\t0\tACGT\tII#I\n"
    "r2\t256\tchr\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n"   // secondary: skipped
    "r3\t2048\tchr\t1\t60\t4M\t*\t0\t0\tACGT\tIIII\n"  // supplementary: skipped
    "*\t4\t*\t0\t0\t*\t*\t0\t0\tacgn\t*\n"             // unmapped, no name, no qualities
    "r5\t4\t*\t0\t0\t*\t*\t0\t0\t*\t*\n";              // no bases: skipped

// One Sequence serves the whole file, so next must replace everything the previous record left in
// it. Errors from opening or reading pass through to the caller.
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
  // The upper-case suffix must still select the BAM reader, and name() must return it unchanged.
  const fs::path sam = dir / "reads.sam", bam = dir / "reads.BAM";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // sam_open reads it.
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
    // Closing writes out the last compressed block, so it has to come before the BAM is read back.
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
    // The input was acgn: BAM's four-bit codes hold no case and decode to capitals, and the text
    // reader has to match.
    EXPECT_EQ(recs[1].sequence, "ACGN");
    EXPECT_EQ(recs[1].quality, "IIII");
  }
  EXPECT_EQ(open_sequence_file(bam, false)->name(), "reads.BAM");
  fs::remove_all(dir);
}

// A BAM file whose header text lists reference sequences that its binary block does not hold is
// refused; one whose text lists none, or the same ones, is read.
TEST(AlignmentReaders, BamHeaderTextAndBinaryReferencesMustAgree) {
  const fs::path dir = fs::temp_directory_path() / ("readlens_dict_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Ref {
    std::string name;
    std::int32_t length;
  };
  const auto write_bam = [](const fs::path& p, const std::string& text, const std::vector<Ref>& refs) {
    std::string bytes = "BAM\1";
    // Appends the bytes in host order, which fits BAM's little-endian integers on a little-endian
    // machine.
    const auto put32 = [&bytes](std::int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    put32(static_cast<std::int32_t>(text.size()));
    bytes += text;
    put32(static_cast<std::int32_t>(refs.size()));
    for (const auto& r : refs) {
      put32(static_cast<std::int32_t>(r.name.size() + 1));
      bytes += r.name;
      bytes.push_back('\0');
      put32(r.length);
    }
    BGZF* out = bgzf_open(p.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(bgzf_write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(bgzf_close(out), 0);
  };
  struct Case {
    const char* text;
    std::vector<Ref> refs;
    bool refused;
  };
  // A text that lists one sequence against a block of two ends with a count of 1, neither 0 nor 2,
  // and is refused.
  const std::vector<Case> cases = {
      {"@HD\tVN:1.6\n@SQ\tSN:chr\tLN:100\n@SQ\tSN:p1\tLN:7\n", {{"chr", 100}, {"p1", 7}}, false},
      {"@HD\tVN:1.6\n", {{"chr", 100}}, false},                           // the text lists none
      {"@SQ\tSN:chr\tLN:100", {{"chr", 100}}, false},                     // no final line end
      {"@SQ\tSN:chr\tLN:100\n", {{"chr", 99}}, true},                     // another length
      {"@SQ\tSN:chr\tLN:100\n", {{"chrX", 100}}, true},                   // another name
      {"@SQ\tSN:chr\tLN:100\n@SQ\tSN:p1\tLN:7\n", {{"chr", 100}}, true},  // one more in the text
      {"@SQ\tSN:chr\tLN:100\n", {{"chr", 100}, {"p1", 7}}, true},         // one more in the block
      {"@SQ\tSN:p1\tLN:7\n@SQ\tSN:chr\tLN:100\n", {{"chr", 100}, {"p1", 7}}, true},  // another order
  };
  for (const auto& c : cases) {
    const fs::path bam = dir / "dict.bam";
    write_bam(bam, c.text, c.refs);
    try {
      drain(bam);
      EXPECT_FALSE(c.refused) << c.text;
    } catch (const base::Error& e) {
      EXPECT_TRUE(c.refused) << c.text << e.chain();
      // The whole chain is compared, so a refusal for some other reason fails the test.
      EXPECT_EQ(e.chain(), "Failed to read BAM header: SAM header and binary reference sequence dictionaries mismatch");
    }
  }
  fs::remove_all(dir);
}

}  // namespace orvan::readlens
