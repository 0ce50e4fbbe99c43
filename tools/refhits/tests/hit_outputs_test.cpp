/*
 * Checks how an aligned read becomes text lines and column counts, first with hand-made results,
 * then with whole template assemblies. write_hit takes an AssemblyResult and a HitOutputs that
 * points at the string buffers, the columns and the totals, and the expected lines are spelled out
 * byte for byte. The SAM helpers are also called directly, for CIGAR runs and for an unmapped
 * read. The assembly tests share one way of generating a template with its reads, and compare the
 * output with and without SAM records and with one or three threads.
 */
#include "orvan/refhits/hit_outputs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "run_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::fields_of;
using testing::lines_of;

using assembly::AssemblyColumns;
using assembly::AssemblyFragment;
using assembly::AssemblyResult;
using assembly::TemplateAssembly;

// A result on template 3 of length 10: columns A C (gap in the template: an inserted G) T at 2.
AssemblyResult inserted_base_result() {
  // Codes 0 to 3 are A, C, G and T, and 5 is a gap, so the four columns cover only the three
  // template positions 2, 3 and 4. The header has a NUL after the name; the explicit length 11
  // keeps the five bytes behind it, which must not reach the fragment line.
  AssemblyResult r;
  r.template_num = 3;
  r.t = {0, 1, 5, 3};
  r.q = {0, 1, 2, 3};
  r.s = {'|', '|', '_', '|'};
  r.len = 4;
  r.start = 2;
  r.score = 7;
  r.flag = 0x41;
  r.accepted = true;
  r.fragment = 12;
  r.read.tag1 = 2;
  r.read.final_score = 9;
  r.read.start = 2;
  r.read.end = 5;
  r.query = {0, 1, 2, 3};
  r.header = std::string("read7\0trail", 11);
  r.sam = "read7\t65\tt3\t3\t60\t2=1I1=\t*\t0\t2\tACGT\t*\tET:i:2\tAS:i:9\n";
  return r;
}

// Owns the buffers that out points into. The pointers refer to this object's own members, so a
// copy would still write into the object it was copied from; construct it in place. reset(10)
// leaves ten template columns, indices 0 to 9, so an inserted column has an index of 10 or more.
struct Outputs {
  AssemblyColumns cols = AssemblyColumns::with_columns(20);
  TemplateAssembly assembled;
  std::string matrix, sam, frag;
  HitOutputs out;

  explicit Outputs(bool dense = false) {
    cols.reset(10);
    assembled.reset();
    out.template_num = 3;
    out.template_name = "t3";
    out.template_len = 10;
    out.dense = dense;
    out.columns = &cols;
    out.assembled = &assembled;
    out.matrix_events = &matrix;
    out.sam = &sam;
    out.fragments = &frag;
  }
};

TEST(WriteHit, AcceptedReadWritesItsThreeLinesAndIsCounted) {
  Outputs o;
  write_hit(o.out, inserted_base_result());
  // After the tag come template 3, fragment 12, template length 10, score 7, 4 columns, start 2
  // and flag 0x41 as 65. Then follow t and q with two digits for each code, so the gap in t shows
  // as 05.
  EXPECT_EQ(o.matrix, "MATRIX\t3\t12\t10\t7\t4\t2\t65\t00010503\t00010203\n");
  EXPECT_EQ(o.sam, inserted_base_result().sam);
  EXPECT_EQ(o.frag, "ACGT\t2\t9\t2\t5\tt3\tread7\n");
  EXPECT_EQ(o.assembled.reads, 1u);
  EXPECT_EQ(o.assembled.fragments, 1u);
  EXPECT_EQ(o.assembled.score_sum, 7);
  // Start 2 puts A in column 2, C in 3 and T in 4. The inserted G uses up no template position, so
  // it must not push T on to column 5.
  EXPECT_EQ(o.cols.columns[2].counts[0], 1);
  EXPECT_EQ(o.cols.columns[3].counts[1], 1);
  EXPECT_EQ(o.cols.columns[4].counts[3], 1);
}

TEST(WriteHit, InsertedBaseGetsAColumnUnlessDense) {
  for (const bool dense : {false, true}) {
    SCOPED_TRACE(dense);
    Outputs o(dense);
    write_hit(o.out, inserted_base_result());
    // Dense drops the G and stays at ten columns. Otherwise the new column goes at the end of the
    // array, and only the next links give its place in the sequence.
    EXPECT_EQ(o.cols.used, dense ? 10u : 11u);
    if (!dense) {
      // The new column sits between template columns 3 and 4 and holds the inserted G.
      const std::uint32_t x = o.cols.columns[3].next;
      ASSERT_GE(x, 10u);
      EXPECT_EQ(o.cols.columns[x].counts[2], 1);
      EXPECT_EQ(o.cols.columns[x].next, 4u);
    } else {
      EXPECT_EQ(o.cols.columns[3].next, 4u);
    }
    EXPECT_EQ(o.cols.columns[4].counts[3], 1);
  }
}

TEST(WriteHit, ReadThatIsNotReportedGivesOnlyItsSamRecord) {
  Outputs o;
  auto r = inserted_base_result();
  r.accepted = false;
  r.sam = "read7\t69\tt3\t0\t0\t*\t*\t0\t0\tACGT\t*\tET:i:2\tAS:i:0\n";
  write_hit(o.out, std::move(r));
  EXPECT_EQ(o.sam, "read7\t69\tt3\t0\t0\t*\t*\t0\t0\tACGT\t*\tET:i:2\tAS:i:0\n");
  EXPECT_EQ(o.matrix, "");
  EXPECT_EQ(o.frag, "");
  EXPECT_EQ(o.assembled.reads, 0u);
  EXPECT_EQ(o.cols.columns[2].counts[0], 0);

  // Without a prepared record nothing is written at all; closed outputs are skipped.
  Outputs closed;
  closed.out.sam = closed.out.matrix_events = closed.out.fragments = nullptr;
  write_hit(closed.out, inserted_base_result());
  EXPECT_EQ(closed.assembled.reads, 1u);
  auto silent = inserted_base_result();
  // The buffer still holds the earlier record with AS:i:0, so searching for AS:i:9 tells whether
  // this read added one.
  silent.sam.clear();
  write_hit(o.out, std::move(silent));
  EXPECT_EQ(o.sam.find("AS:i:9"), std::string::npos);
}

TEST(WriteHit, ResultOfAnotherTemplateFailsAfterItsLinesAndIsNotCounted) {
  Outputs o;
  auto r = inserted_base_result();
  // The outputs are set up for template 3. The mismatch is reported only after the lines are
  // written, so the MATRIX line shows the result's own number 4 while the totals and columns stay
  // untouched.
  r.template_num = 4;
  try {
    write_hit(o.out, std::move(r));
    ADD_FAILURE() << "accepted a result of template 4";
  } catch (const base::Error& e) {
    EXPECT_EQ(std::string(e.what()), "résultat AssemblyResult pour un autre template");
  }
  EXPECT_EQ(o.matrix.rfind("MATRIX\t4\t", 0), 0u);
  EXPECT_FALSE(o.sam.empty());
  EXPECT_FALSE(o.frag.empty());
  EXPECT_EQ(o.assembled.reads, 0u);
  EXPECT_EQ(o.assembled.score_sum, 0);
  EXPECT_EQ(o.cols.used, 10u);
}

TEST(WriteHit, EmptySpanGivesEmptyCodeColumns) {
  Outputs o;
  auto r = inserted_base_result();
  // With no columns the two code fields are empty but their tabs stay, so the line keeps its
  // number of fields. The read still counts as assembled.
  r.t.clear();
  r.q.clear();
  r.s.clear();
  r.len = 0;
  r.start = 0;
  write_hit(o.out, std::move(r));
  EXPECT_EQ(o.matrix, "MATRIX\t3\t12\t10\t7\t0\t0\t65\t\t\n");
  EXPECT_EQ(o.assembled.reads, 1u);
}

TEST(SamRecord, CigarRunsAndSoftClips) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> t, q;
    std::string marks;
    std::int32_t before, after;
    const char* cigar;
  };
  // In the last case t = 1 against q = 2 gives 1X, the two 5s in t give 2I, the 5 in q gives 1D
  // and the two final matches give 2=. The insertion columns carry different marks, '_' and ' ',
  // yet form one run: the gap codes tell insertion, deletion and mismatch apart, not the mark. A
  // clip of 0 bases writes nothing.
  const Case cases[] = {
      {"all matching", {0, 1, 2}, {0, 1, 2}, "|||", 0, 0, "3="},
      {"clipped both ends", {0, 1, 2}, {0, 1, 2}, "|||", 4, 2, "4S3=2S"},
      {"mismatch, insertion, deletion", {0, 1, 5, 5, 3, 2, 1}, {0, 2, 3, 3, 5, 2, 1}, "|__ _||", 1, 0, "1S1=1X2I1D2="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    append_cigar(out, c.t.data(), c.q.data(), reinterpret_cast<const std::uint8_t*>(c.marks.data()),
                 static_cast<std::int32_t>(c.t.size()), c.before, c.after);
    EXPECT_EQ(out, c.cigar);
  }
}

TEST(SamRecord, UnassembledFragmentIsUnmappedOnItsTemplate) {
  // Flag 0x14 is written as 20: unmapped (4) plus reverse strand (16). The name ends at the
  // header's tab, which would otherwise shift the SAM fields, and code 4 becomes N.
  AssemblyFragment f;
  f.codes = {3, 3, 0, 4};
  const std::string header = "frag\tcomment";
  f.header.assign(header.begin(), header.end());
  f.tag1 = 6;
  std::string out;
  append_unassembled_sam(out, f, 0x14, "blaTEM-1");
  EXPECT_EQ(out, "frag\t20\tblaTEM-1\t0\t0\t*\t*\t0\t0\tTTAN\t*\tET:i:6\tAS:i:0\n");
}

// Reads of 100 bases cut from a 1000-base template, every other one reverse-complemented, and one
// read of another sequence.
struct Template {
  std::vector<std::uint8_t> codes;
  std::vector<std::uint64_t> words;
  std::shared_ptr<const align::HashMapCci> index;
  std::vector<AssemblyFragment> reads;
};

Template reads_on_template() {
  Template s;
  std::mt19937 rng(99);
  for (int i = 0; i < 1000; ++i) s.codes.push_back(static_cast<std::uint8_t>(rng() & 3));
  s.words.assign(s.codes.size() / 32 + 1, 0);
  // Two bits per base, with the first base in the highest bits: base 0 is shifted by 62, base 31
  // by 0, and base 33 goes into word 1 shifted by 60.
  for (std::size_t i = 0; i < s.codes.size(); ++i) s.words[i / 32] |= std::uint64_t(s.codes[i]) << (62 - 2 * (i % 32));
  s.index = align::HashMapCci::build(1000, 16, s.words.data(), s.words.size());
  auto genome = s.codes;
  // The index is built from the unchanged template, while the reads are cut from this altered
  // copy, so reads across base 400 or the three Gs inserted at 600 do not match it exactly.
  genome[400] = static_cast<std::uint8_t>((genome[400] + 1) % 4);
  genome.insert(genome.begin() + 600, {2, 2, 2});
  for (int r = 0; r < 60; ++r) {
    const std::size_t at = rng() % (genome.size() - 100);
    AssemblyFragment f;
    f.codes.assign(genome.begin() + static_cast<std::ptrdiff_t>(at),
                   genome.begin() + static_cast<std::ptrdiff_t>(at) + 100);
    if (r % 2) align::reverse_complement_codes(f.codes.data(), f.codes.size());
    const std::string name = "r" + std::to_string(r);
    f.header.assign(name.begin(), name.end());
    f.tag1 = 1;
    f.flag = r % 2 ? 0x10 : 0;
    s.reads.push_back(std::move(f));
  }
  // The stranger has to stay last: the tests take the last SAM record for the unaligned one and
  // expect one read fewer in the totals than s.reads holds.
  AssemblyFragment stranger;
  for (int i = 0; i < 100; ++i) stranger.codes.push_back(static_cast<std::uint8_t>(rng() & 3));
  stranger.header = {'x'};
  stranger.tag1 = 4;
  s.reads.push_back(std::move(stranger));
  return s;
}

std::string letters(const std::vector<std::uint8_t>& codes) {
  std::string s;
  for (auto c : codes) s += "ACGTN-"[c];
  return s;
}

TEST(AssembleWithHitOutputs, SamRecordsOfAlignedAndUnalignedReads) {
  const Template s = reads_on_template();
  align::AlignSettings cfg;
  cfg.sam_flag = 1;
  auto workspaces = align::AlignWorkspace::for_threads(1, ScoreParams::defaults());
  Outputs o;
  o.out.template_num = 1;
  o.out.template_name = "gene";
  o.out.template_len = 1000;
  o.out.matrix_events = nullptr;
  assembly::assemble_template(cfg, assembly::ConsensusSettings{}, *s.index, s.reads, workspaces, o.out);
  const auto sam = lines_of(o.sam);
  ASSERT_EQ(sam.size(), s.reads.size());
  EXPECT_EQ(o.assembled.reads, s.reads.size() - 1);
  for (std::size_t i = 0; i < sam.size(); ++i) {
    SCOPED_TRACE(sam[i]);
    const auto f = fields_of(sam[i]);
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[2], "gene");
    EXPECT_EQ(f[6], "*");
    EXPECT_EQ(f[7], "0");
    EXPECT_EQ(f[10], "*");
    if (i + 1 == sam.size()) {
      // The read of another sequence: unmapped, with its candidate count.
      EXPECT_EQ(f[0], "x");
      EXPECT_EQ(f[1], "4");
      EXPECT_EQ(f[3] + f[4] + f[5] + f[8], "00*0");
      EXPECT_EQ(f[11], "ET:i:4");
      EXPECT_EQ(f[12], "AS:i:0");
      continue;
    }
    EXPECT_EQ(f[0], "r" + std::to_string(i));
    EXPECT_EQ(f[1], i % 2 ? "16" : "0");
    const int pos = std::stoi(f[3]);
    ASSERT_GE(pos, 1);
    const int mapq = std::stoi(f[4]);
    EXPECT_TRUE(mapq >= 0 && mapq <= 254);
    // Reads on the reverse strand are written as aligned, i.e. on the template's strand.
    auto aligned = s.reads[i].codes;
    if (i % 2) align::reverse_complement_codes(aligned.data(), aligned.size());
    EXPECT_EQ(f[9], letters(aligned));
    // POS counts from 1, so pos 1 is compared with template bases 0 to 99. The length field is the
    // distance from the first to the last base, hence 99 for 100 matched bases.
    if (f[5] == "100=") {
      EXPECT_EQ(f[9], letters(std::vector<std::uint8_t>(s.codes.begin() + pos - 1, s.codes.begin() + pos + 99)));
      EXPECT_EQ(f[8], "99");
    }
    EXPECT_EQ(f[11], "ET:i:1");
    EXPECT_GT(std::stoi(f[12].substr(5)), 0);
  }
}

TEST(AssembleWithHitOutputs, SameLinesAndColumnsOnEveryPathAndThreadCount) {
  const Template s = reads_on_template();
  struct Run {
    std::size_t threads;
    bool sam;
  };
  // The first run, without SAM, sets the reference for fragment lines and consensus; the second,
  // the first one with SAM, sets it for SAM and MATRIX lines. Later runs are compared with these,
  // so at least two runs with SAM are needed for the last two checks to compare anything.
  std::string first_frag, first_sam, first_matrix, first_consensus;
  for (const Run run : {Run{1, false}, Run{1, true}, Run{3, false}, Run{3, true}}) {
    SCOPED_TRACE(std::to_string(run.threads) + (run.sam ? " with SAM" : ""));
    align::AlignSettings cfg;
    cfg.sam_flag = run.sam ? 1 : 0;
    auto workspaces = align::AlignWorkspace::for_threads(run.threads, ScoreParams::defaults());
    Outputs o;
    o.out.template_num = 1;
    o.out.template_name = "gene";
    o.out.template_len = 1000;
    if (!run.sam) o.out.sam = o.out.matrix_events = nullptr;  // one thread: the direct path
    assembly::assemble_template(cfg, assembly::ConsensusSettings{}, *s.index, s.reads, workspaces, o.out);
    const std::string consensus(o.assembled.consensus_row.begin(),
                                o.assembled.consensus_row.begin() + static_cast<std::ptrdiff_t>(o.assembled.row_len));
    EXPECT_EQ(lines_of(o.frag).size(), s.reads.size() - 1);
    if (first_frag.empty()) {
      first_frag = o.frag;
      first_consensus = consensus;
      continue;
    }
    EXPECT_EQ(o.frag, first_frag);
    EXPECT_EQ(consensus, first_consensus);
    if (!run.sam) continue;
    if (first_sam.empty()) {
      first_sam = o.sam;
      first_matrix = o.matrix;
    } else {
      EXPECT_EQ(o.sam, first_sam);
      EXPECT_EQ(o.matrix, first_matrix);
    }
  }
  EXPECT_EQ(lines_of(first_matrix).size(), s.reads.size() - 1);
  // The reverse read's fragment line carries the read as aligned: the template's own letters.
  const auto f = fields_of(lines_of(first_frag)[1]);
  ASSERT_EQ(f.size(), 7u);
  EXPECT_EQ(f[5], "gene");
  EXPECT_EQ(f[6], "r1");
  auto aligned = s.reads[1].codes;
  align::reverse_complement_codes(aligned.data(), aligned.size());
  EXPECT_EQ(f[0], letters(aligned));
}

}  // namespace
}  // namespace orvan::refhits
