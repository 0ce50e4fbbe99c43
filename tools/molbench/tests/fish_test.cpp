/*
 * Runs the fish command on in-memory FASTA text and checks the hit table, the records passed
 * through and the error text. A helper calls run_fish and then, if nothing was thrown,
 * finish_fish, with FishOpts carrying the collected state from one to the other. Two BAM tests
 * fill that state by hand, call finish_fish directly and read the file back through htslib. The
 * active configuration is global, so each test installs one before it runs the command.
 */
#include <gtest/gtest.h>
#include <htslib/bgzf.h>
#include <htslib/sam.h>

#include <cstring>
#include <orvan/base/error.hpp>
#include <sstream>

#include "../molbench-core/src/commands/fish_cmd.hpp"
#include "record_io.hpp"

namespace orvan::molbench {
namespace {

struct FishRun {
  std::string out, err, error;
};

// Takes the options by reference because run_fish leaves its state in them for finish_fish. A
// second run on the same object has to reset that state first, as the ranges test does.
FishRun fish(const std::vector<std::string>& texts, FishOpts& o) {
  FishRun r;
  std::ostringstream err;
  r.out = testing::capture(
      texts, [&](LineReader& in, OutputWriter& w) { run_fish(in, w, err, o); }, &r.error);
  if (r.error.empty()) {
    try {
      finish_fish(o);
    } catch (const base::Error& e) {
      r.error = e.top();
    }
  }
  r.err = err.str();
  return r;
}

const std::string kHead =
    "Ref\tRefStart\tRefEnd\tQuery\tQueryStart\tQueryEnd\tStrand\tMapQual\tRawScore\tAcc\tClipAcc\tQueryCov\n";

TEST(Fish, HitTableAcrossInputs) {
  testing::install_config(0);
  FishOpts o;
  o.query_sequences = "ACGTTGCA";
  o.stranded = true;
  o.pass = true;
  const std::string a = ">t1 first\nGGGGACGTTGCAGGGG\n>t2\nCCCCCCCC\n";
  const std::string b = ">t3\nTTACGATGCATT\n";
  const FishRun r = fish({a, b}, o);
  EXPECT_EQ(r.error, "");
  // The scores agree with 4 for a match and -4 for a mismatch: t1 has 8 * 4 = 32, and t3, which
  // reads ACGATGCA, has 7 * 4 - 4 = 24. Its accuracy is 7 / 8, and its mapping quality 6.02 equals
  // -10 * log10(1 - 24 / 32). A full score has no finite logarithm and shows as 60.00.
  EXPECT_EQ(r.err, kHead + "t1\t4\t12\tq0\t0\t8\t+\t60.00\t32\t100.00\t100.00\t100.00\n" +
                       "t3\t2\t10\tq0\t0\t8\t+\t6.02\t24\t87.50\t87.50\t100.00\n");
  EXPECT_EQ(r.out, a + b);  // records passed through unchanged

  FishOpts inv;
  inv.query_sequences = "ACGTTGCA";
  inv.invert = true;
  EXPECT_EQ(fish({a, b}, inv).err, "Ref\nt2\n");
  // Without any query nothing is found and no header is written.
  FishOpts none;
  none.pass = true;
  const FishRun n = fish({a}, none);
  EXPECT_EQ(n.err, "");
  EXPECT_EQ(n.out, a);
}

TEST(Fish, BothStrandsAllModeAndRanges) {
  testing::install_config(0);
  FishOpts o;
  o.query_sequences = "AACCGG";  // its reverse complement is CCGGTT
  o.all = true;
  const FishRun r = fish({">t\nAACCGGTTTTTTCCGGTTTT\n"}, o);
  // The target also holds CCGGTT at 2 to 8, but that overlaps the forward hit at 0 to 6 and gets
  // no row. The reverse hit keeps forward-strand target coordinates.
  EXPECT_EQ(r.err, kHead + "t\t0\t6\tq0\t0\t6\t+\t60.00\t24\t100.00\t100.00\t100.00\n" +
                       "t\t12\t18\tq0\t0\t6\t-\t60.00\t24\t100.00\t100.00\t100.00\n");
  FishOpts w;
  w.query_sequences = "AACCGG";
  w.stranded = true;
  // This leaves the last 8 of the 20 bases, CCGGTTTT. They hold just the reverse-strand hit, which
  // stranded leaves out, so not even a header is written.
  w.ranges = "-8:";
  EXPECT_EQ(fish({">t\nAACCGGTTTTTTCCGGTTTT\n"}, w).err, "");
  w.state.reset();
  w.ranges = "0:10";
  EXPECT_EQ(fish({">t\nAACCGGTTTTTTCCGGTTTT\n"}, w).err,
            kHead + "t\t0\t6\tq0\t0\t6\t+\t60.00\t24\t100.00\t100.00\t100.00\n");
}

TEST(Fish, Refusals) {
  testing::install_config(0);
  struct Case {
    const char* what;
    std::function<void(FishOpts&)> set;
    std::string in, error;
  };
  // Letter errors give a 0-based position and the sequence concerned: ACNT fails at 2 in qSeq,
  // NCGT at 0 in rSeq. Queries are split at commas without trimming, so the second query of "ACGT,
  // GGCC" begins with a blank. For AC-GT the message names N and not the gap, because the text
  // that fails is the reverse-strand form.
  const Case cases[] = {
      {"three scores", [](FishOpts& o) { o.aln_params = "4,-4,-2"; }, ">t\nACGT\n",
       "Invalid alignment parameters: 4,-4,-2"},
      {"score not a number", [](FishOpts& o) { o.aln_params = "4,x,-2,-1"; }, ">t\nACGT\n",
       "strconv.Atoi: parsing \"x\": invalid syntax"},
      {"range order", [](FishOpts& o) { o.ranges = "5:3"; }, ">t\nACGT\n", "invalid range: 5:3"},
      {"range number", [](FishOpts& o) { o.ranges = "a:5"; }, ">t\nACGT\n",
       "strconv.ParseFloat: parsing \"a\": invalid syntax"},
      {"query with N", [](FishOpts& o) { o.query_sequences = "ACNT"; }, ">t\nACGT\n",
       "align: illegal letter 'N' at position 2 in qSeq"},
      {"query starting with N", [](FishOpts& o) { o.query_sequences = "NCGT"; }, ">t\nACGT\n",
       "align: illegal letter 'N' at position 0 in rSeq"},
      {"blank after a comma", [](FishOpts& o) { o.query_sequences = "ACGT, GGCC"; }, ">t\nACGT\n",
       "align: illegal letter ' ' at position 0 in rSeq"},
      {"gap letter searched on the reverse strand", [](FishOpts& o) { o.query_sequences = "AC-GT"; }, ">t\nACGT\n",
       "align: illegal letter 'N' at position 2 in qSeq"},
      {"N in the target window", [](FishOpts& o) { o.query_sequences = "ACGT"; }, ">t\nAANA\n",
       "align: illegal letter 'N' at position 2 in rSeq"},
      {"letter outside the guessed alphabet", [](FishOpts& o) { o.validate_seq = true; }, ">a\nACGT\n>b\nAC-T\n",
       "seq: invalid DNAredundant letter: -"},
  };
  for (const auto& c : cases) {
    FishOpts o;
    o.query_sequences = "ACGT";
    c.set(o);
    EXPECT_EQ(fish({c.in}, o).error, c.error) << c.what;
  }
}

TEST(Fish, BamFileReadsBack) {
  testing::install_config(0);
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_fish_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "hits.bam").string();
  // A hand-made hit: target ACG-TA against query ACGTTA at 10, query bases 2..8 of 10.
  FishOpts o;
  o.out_bam = path;
  FishState st;
  // A name's number in ref_index has to equal its place in refs, since that number is the target
  // id in the file: chr2 is 1.
  st.refs = {{"chr", 100}, {"chr2", 50}};
  st.ref_index = {{"chr", 0}, {"chr2", 1}};
  st.queries = {{"q0", "GGACGTTACC", "+", 40}, {"q0", "GGTAACGTCC", "-", 40}};
  AlignedSeq h;
  h.name = "chr2";
  h.ref_aln = "ACG-TA";
  h.query_aln = "ACGTTA";
  h.ref_start = 10;
  // The target side has five bases and a gap, so it ends at 10 + 5 = 15; the query side spans six,
  // 2 to 8.
  h.ref_end = 15;
  h.query_start = 2;
  h.query_end = 8;
  h.score = 20;
  h.best = true;
  AlignedSeq second = h;
  second.query_index = 1;
  second.best = false;
  second.score = 40;
  st.alignments = {h, second};
  o.state = st;
  finish_fish(o);

  samFile* f = sam_open(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  sam_hdr_t* hdr = sam_hdr_read(f);
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(sam_hdr_nref(hdr), 2);
  EXPECT_STREQ(sam_hdr_tid2name(hdr, 1), "chr2");
  EXPECT_EQ(sam_hdr_tid2len(hdr, 0), 100);
  bam1_t* b = bam_init1();
  ASSERT_GE(sam_read1(f, hdr, b), 0);
  kstring_t ks{0, 0, nullptr};
  ASSERT_GE(sam_format1(hdr, b, &ks), 0);
  // POS is 1-based, so 10 becomes 11. Quality 3 is -10 * log10(1 - 20 / 40) = 3.01 as a whole
  // number. The CIGAR clips two query bases, matches ACG, inserts the T opposite the gap, matches
  // TA and clips the last 10 - 8 = 2. NM counts the inserted base.
  EXPECT_EQ(std::string(ks.s), "q0\t0\tchr2\t11\t3\t2S3M1I2M2S\t*\t0\t0\tGGACGTTACC\t*\tPG:i:0\tNM:i:1");
  ASSERT_GE(sam_read1(f, hdr, b), 0);
  ASSERT_GE(sam_format1(hdr, b, &ks), 0);
  // 272 is 16 for the reverse strand plus 256 for a secondary alignment, as best is false. The
  // full score of 40 gives quality 60.
  EXPECT_EQ(std::string(ks.s), "q0\t272\tchr2\t11\t60\t2S3M1I2M2S\t*\t0\t0\tGGTAACGTCC\t*\tPG:i:0\tNM:i:1");
  EXPECT_LT(sam_read1(f, hdr, b), 0);
  free(ks.s);
  bam_destroy1(b);
  sam_hdr_destroy(hdr);
  sam_close(f);

  // A hit on a target the file does not name is refused.
  FishOpts bad;
  bad.out_bam = path;
  FishState s2 = st;
  s2.alignments[0].name = "elsewhere";
  bad.state = s2;
  try {
    finish_fish(bad);
    ADD_FAILURE() << "no error";
  } catch (const base::Error& e) {
    EXPECT_EQ(e.top(), "sam: unknown reference: elsewhere");
  }
  std::filesystem::remove_all(dir);
}

// The bin of a record is that of its reference span [pos, end): a span that ends on a 16 kb
// boundary stays in the bin of its last base, one that runs over it goes a level up.
TEST(Fish, BamBinOfTheReferenceSpan) {
  testing::install_config(0);
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_fishbin_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FishOpts o;
  o.out_bam = (dir / "bins.bam").string();
  FishState st;
  st.refs = {{"big", 40000}};
  st.ref_index = {{"big", 0}};
  st.queries = {{"q0", "ACGT", "+", 16}};
  struct Case {
    std::int64_t pos;
    std::string aln;
    int bin;
  };
  // Leaf bins start at 4681 and cover 16384 bases each. Four bases from 16380 end with base 16383,
  // still in 4681; from 16382 they reach 16385 in the next window, so the parent bin 585 holds
  // them; from 16384 they lie wholly in 4682.
  const Case cases[] = {{16380, "ACGT", 4681}, {16382, "ACGT", 585}, {16384, "ACGT", 4682}, {0, "AC", 4681}};
  for (const auto& c : cases) {
    AlignedSeq h;
    h.name = "big";
    h.ref_aln = h.query_aln = c.aln;
    h.ref_start = c.pos;
    h.ref_end = c.pos + static_cast<std::int64_t>(c.aln.size());
    h.query_end = static_cast<std::int64_t>(c.aln.size());
    h.score = 16;
    h.best = true;
    // The hits go in unsorted, with position 0 last, and the read loop below expects the records
    // in that same order.
    st.alignments.push_back(h);
  }
  o.state = st;
  finish_fish(o);
  // The fields as written (a reader may work the bin out again): the header, then each record's
  // block size, refID, pos, l_read_name, mapq and bin.
  BGZF* f = bgzf_open(o.out_bam.c_str(), "r");
  ASSERT_NE(f, nullptr);
  auto read_i32 = [&] {
    std::int32_t v = 0;
    EXPECT_EQ(bgzf_read(f, &v, 4), 4);
    return v;
  };
  auto skip = [&](std::int32_t n) {
    std::string sink(static_cast<std::size_t>(n), '\0');
    EXPECT_EQ(bgzf_read(f, sink.data(), sink.size()), n);
  };
  // The header is a 4-byte magic, a length and its text, then the target count; each target has a
  // length, its name and a 4-byte sequence length.
  skip(4);
  skip(read_i32());
  for (std::int32_t refs = read_i32(); refs > 0; --refs) {
    skip(read_i32());
    skip(4);
  }
  for (const auto& c : cases) {
    const std::int32_t size = read_i32();
    std::string rec(static_cast<std::size_t>(size), '\0');
    ASSERT_EQ(bgzf_read(f, rec.data(), rec.size()), size);
    std::int32_t pos = 0;
    std::uint16_t bin = 0;
    // Offsets count from behind the block size: refID is at 0, pos at 4, name length at 8, quality
    // at 9 and bin at 10.
    std::memcpy(&pos, rec.data() + 4, 4);
    std::memcpy(&bin, rec.data() + 10, 2);
    EXPECT_EQ(pos, c.pos);
    EXPECT_EQ(bin, c.bin) << c.pos;
  }
  char more = 0;
  EXPECT_EQ(bgzf_read(f, &more, 1), 0);
  bgzf_close(f);
  std::filesystem::remove_all(dir);
}

TEST(Fish, BamFromARun) {
  testing::install_config(0);
  const auto dir = std::filesystem::temp_directory_path() / ("molbench_fishr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  FishOpts o;
  o.query_sequences = "ACGTACGT";  // its own reverse complement
  o.out_bam = (dir / "run.bam").string();
  fish({">t1 x\nGGGGACGTACGTGGGG\n>empty\n\n>t1\nCCCC\n"}, o);
  samFile* f = sam_open(o.out_bam.c_str(), "r");
  ASSERT_NE(f, nullptr);
  sam_hdr_t* hdr = sam_hdr_read(f);
  EXPECT_EQ(sam_hdr_nref(hdr), 3);
  bam1_t* b = bam_init1();
  int n = 0;
  while (sam_read1(f, hdr, b) >= 0) {
    ++n;
    EXPECT_EQ(b->core.tid, 2);  // the later record of the same name
    EXPECT_EQ(b->core.pos, 4);
  }
  EXPECT_EQ(n, 2);  // the query on both strands
  bam_destroy1(b);
  sam_hdr_destroy(hdr);
  sam_close(f);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace orvan::molbench

namespace orvan::molbench {
namespace {

TEST(Fish, ThreadsKeepOrderAndErrors) {
  std::string in;
  std::uint64_t state = 9;
  auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
  for (int i = 0; i < 300; ++i) {
    in += ">t" + std::to_string(i) + "\n";
    for (int j = 0; j < 60; ++j) in.push_back("ACGT"[next() % 4]);
    in += i % 3 ? "ACGTTGCA\n" : "\n";
  }
  // The bad record follows 300 good ones and precedes another, so four threads must stop with the
  // same error and the same output before it as one thread does.
  const std::string broken = in + ">bad\nACNNGT\n>after\nACGTTGCA\n";
  FishRun runs[2][2];
  for (const std::int64_t threads : {1, 4}) {
    RawFlags r;
    r.threads = threads;
    r.line_width = 0;
    config::install(Config::from_raw(r, true));
    for (int b = 0; b < 2; ++b) {
      FishOpts o;
      o.query_sequences = "ACGTTGCA";
      o.all = true;
      o.pass = true;
      runs[threads == 4][b] = fish({b ? broken : in}, o);
    }
  }
  for (int b = 0; b < 2; ++b) {
    EXPECT_EQ(runs[0][b].err, runs[1][b].err);
    EXPECT_EQ(runs[0][b].out, runs[1][b].out);
    EXPECT_EQ(runs[0][b].error, runs[1][b].error);
  }
  // Guards against empty results that would compare equal.
  EXPECT_GT(runs[0][0].err.size(), 1000u);
  EXPECT_EQ(runs[1][1].error, "align: illegal letter 'N' at position 2 in rSeq");
  testing::install_config(0);
}

}  // namespace
}  // namespace orvan::molbench
