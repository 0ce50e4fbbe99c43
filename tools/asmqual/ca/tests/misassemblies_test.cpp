/*
 * Drives the breakpoint classification with hand-made alignments of one contig and checks the
 * events, alignment blocks and report texts that come out. Most cases go through a helper that
 * supplies long references and prepared output buffers, then returns the result together with
 * everything the call filled in. A table places one second alignment after a fixed first one, so
 * each row differs only in the gap or strand at a single breakpoint. Separate tests cover trimmed
 * overlaps, unprepared buffers, fragmented references and possible transposable elements.
 */
#include "orvan/asmqual/ca/misassemblies.hpp"

#include <gtest/gtest.h>

#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

// Builds a perfect match. The reference span must run forwards (s1 <= e1), while s2 > e2 makes a
// reverse-strand mapping, which is why only len2 goes through min and max.
Mapping mis_aln(const std::string& ref, std::int64_t s1, std::int64_t e1, std::int64_t s2, std::int64_t e2) {
  Mapping m;
  m.reference = ref;
  m.contig = "ctg";
  m.s1 = s1;
  m.e1 = e1;
  m.s2 = s2;
  m.e2 = e2;
  m.len1 = e1 - s1 + 1;
  m.len2 = std::max(s2, e2) - std::min(s2, e2) + 1;
  m.idy = 100;
  m.cs_tag = ":" + std::to_string(m.len2);
  return m;
}

struct Run {
  MisassemblyResult result;
  std::vector<Misassembly> events;
  std::vector<std::int64_t> blocks;
  // The buffers have to be prepared before the call, because processing throws on a bare CaOutput.
  CaOutput out = CaOutput::prepared();
  RefAligns ref_aligns;
  RefFeatures features;
};

Run run(std::vector<Mapping> aligns, const std::string& seq, const CaParams& params = {}) {
  Run r;
  // Both references are far longer than the coordinates used with them, so no alignment of these
  // tests comes near a reference end.
  const RefLengths lengths{{"r", 1000000}, {"q", 1000000}};
  GenomeEvents ge;
  InterspeciesCounts ic;
  r.result = process_misassembled_contig(aligns, r.blocks, r.events, lengths, r.ref_aligns, r.features, seq, ge, ic,
                                         r.out, {}, params);
  return r;
}

}  // namespace

TEST(Misassemblies, OneAlignmentIsNoBreakpoint) {
  auto r = run({mis_aln("r", 1, 1000, 1, 1000)}, std::string(1000, 'A'));
  EXPECT_EQ(r.out.stdout_f, "\t\t\tReal Alignment 1: 1 1000 | 1 1000 | 1000 1000 | 100.0 | r ctg\n");
  // Without a breakpoint the whole contig forms one block.
  EXPECT_EQ(r.blocks, (std::vector<std::int64_t>{1000}));
  EXPECT_FALSE(r.result.misassembled);
  EXPECT_TRUE(r.events.empty());
  EXPECT_EQ(*r.out.coords_filtered_f, "1 1000 | 1 1000 | 1000 1000 | 100.0 | r ctg | :1000\n");
}

TEST(Misassemblies, BreakpointKinds) {
  using M = Misassembly;
  const std::string plain(2000, 'A');
  const std::string longer(2200, 'A');
  // The Ns fill contig positions 1001 to 1010, exactly the gap left when the second alignment
  // starts at 1011, which makes that gap a scaffold gap.
  std::string with_ns = std::string(1000, 'A') + std::string(10, 'N') + std::string(1000, 'A');
  struct Case {
    const char* what;
    // Placed after a fixed first alignment of r 1 to 1000 on contig 1 to 1000. The inconsistency
    // is the reference gap minus the contig gap: a second alignment at r 4001 and contig 1001
    // gives 3000 - 0 = 3000.
    Mapping second;
    const std::string* seq;
    std::vector<M> events;
    // Looked for anywhere in the output, so a row may give only the end of a line.
    const char* report_line;
    const char* view_line;
  };
  // A negative inconsistency means the alignments overlap on the reference: a start at 998 gives
  // 998 - 1001 = -3, an insertion of 3, and 701 gives -300, a local misassembly. For scaffold gaps
  // the 10 Ns are taken off: a start at 2511 leaves a reference gap of 1510 and a difference of
  // 1500, while 16011 gives 15000, past the 10000 limit, and becomes a relocation. Equal gaps on
  // both sides, as with 1011 and 1011, leave an inconsistency of 0 and count as mismatches.
  const Case cases[] = {
      {"relocation",
       mis_aln("r", 4001, 5000, 1001, 2000),
       &plain,
       {M::Relocation},
       "\t\t\t  Extensive misassembly (relocation, inconsistency = 3000) between these two alignments\n",
       "relocation, inconsistency = 3000\n"},
      {"deletion of 150",
       mis_aln("r", 1151, 2150, 1001, 2000),
       &plain,
       {},
       "\t\t\t  Indel (> 5bp) between these two alignments: deletion of length 150; 0 mismatches (number of Ns: 0)\n",
       "indel: indel (> 5bp)\n"},
      {"insertion of 3",
       mis_aln("r", 998, 1997, 1001, 2000),
       &plain,
       {},
       "\t\t\t  Indel (<= 5bp) between these two alignments: insertion of length 3; 0 mismatches (number of Ns: 0)\n",
       "indel: indel (<= 5bp)\n"},
      {"gap of 300",
       mis_aln("r", 1301, 2300, 1001, 2000),
       &plain,
       {M::Local},
       "\t\t\t  Gap between these two alignments (local misassembly). Inconsistency = 300\n",
       "local misassembly\n"},
      {"overlap of 300",
       mis_aln("r", 701, 1700, 1001, 2000),
       &plain,
       {M::Local},
       "\t\t\t  Overlap between these two alignments (local misassembly). Inconsistency = -300\n",
       "local misassembly\n"},
      {"inversion",
       mis_aln("r", 1011, 2010, 2000, 1001),
       &plain,
       {M::Inversion},
       "\t\t\t  Extensive misassembly (inversion) between these two alignments\n",
       "inversion\n"},
      {"translocation",
       mis_aln("q", 1, 1000, 1001, 2000),
       &plain,
       {M::Translocation},
       "\t\t\t  Extensive misassembly (translocation) between these two alignments\n",
       "translocation\n"},
      {"local scaffold gap",
       mis_aln("r", 1511, 2510, 1011, 2010),
       &with_ns,
       {M::LocalScaffoldGap},
       "\t\t\t  Scaffold gap between these two alignments, gap lengths difference (reference vs assembly) = 500 "
       "(local)\n",
       "fake: scaffold gap size wrong estimation (local)\n"},
      {"extensive scaffold gap",
       mis_aln("r", 2511, 3510, 1011, 2010),
       &with_ns,
       {M::ScaffoldGap},
       "gap lengths difference (reference vs assembly) = 1500 (extensive)\n",
       "fake: scaffold gap size wrong estimation (extensive)\n"},
      {"relocation over a scaffold gap",
       mis_aln("r", 16011, 17010, 1011, 2010),
       &with_ns,
       {M::Relocation, M::ScaffoldRelocation},
       "\t\t\t  Extensive misassembly (relocation, inconsistency = 15000, scaffold gap is present) between these two "
       "alignments\n",
       "relocation, inconsistency = 15000, scaffold gap is present\n"},
      {"stretch of mismatches",
       mis_aln("r", 1011, 2010, 1011, 2010),
       &plain,
       {},
       "\t\t\t  Stretch of 10 mismatches between these two alignments (number of Ns: 0)\n",
       "indel: stretch of mismatches\n"},
      // Each limit on its value: an inconsistency of local_mis_size (200) is a local
      // misassembly; an indel of short_indel_threshold (5) is a short one; a contig gap of
      // 199 letters is still a stretch of mismatches, one of 200 a local misassembly; a
      // scaffold gap wrong by extensive_mis_size (1000) is local, and one wrong by
      // scaffold_gap_max_size (10000) is still a scaffold gap.
      {"inconsistency of 200",
       mis_aln("r", 1201, 2200, 1001, 2000),
       &plain,
       {M::Local},
       "\t\t\t  Gap between these two alignments (local misassembly). Inconsistency = 200\n",
       "local misassembly\n"},
      {"deletion of 5",
       mis_aln("r", 1006, 2005, 1001, 2000),
       &plain,
       {},
       "\t\t\t  Indel (<= 5bp) between these two alignments: deletion of length 5; 0 mismatches (number of Ns: 0)\n",
       "indel: indel (<= 5bp)\n"},
      {"stretch of 199 mismatches",
       mis_aln("r", 1200, 2199, 1200, 2199),
       &longer,
       {},
       "\t\t\t  Stretch of 199 mismatches between these two alignments (number of Ns: 0)\n",
       "indel: stretch of mismatches\n"},
      {"contig gap of 200",
       mis_aln("r", 1201, 2200, 1201, 2200),
       &longer,
       {M::Local},
       "\t\t\t  Gap between these two alignments (local misassembly). Inconsistency = 0\n",
       "local misassembly\n"},
      {"scaffold gap wrong by 1000",
       mis_aln("r", 2011, 3010, 1011, 2010),
       &with_ns,
       {M::LocalScaffoldGap},
       "gap lengths difference (reference vs assembly) = 1000 (local)\n",
       "fake: scaffold gap size wrong estimation (local)\n"},
      {"scaffold gap wrong by 10000",
       mis_aln("r", 11011, 12010, 1011, 2010),
       &with_ns,
       {M::ScaffoldGap},
       "gap lengths difference (reference vs assembly) = 10000 (extensive)\n",
       "fake: scaffold gap size wrong estimation (extensive)\n"},
  };
  for (const auto& c : cases) {
    auto r = run({mis_aln("r", 1, 1000, 1, 1000), c.second}, *c.seq);
    EXPECT_EQ(r.events, c.events) << c.what;
    EXPECT_NE(r.out.stdout_f.find(c.report_line), std::string::npos) << c.what << "\n" << r.out.stdout_f;
    EXPECT_NE(r.out.contigview_out_f->find(c.view_line), std::string::npos) << c.what << "\n"
                                                                            << *r.out.contigview_out_f;
    // Looking at the first event is enough, because the extensive kind comes before its companion:
    // a relocation over Ns yields Relocation, then ScaffoldRelocation.
    const bool extensive = !c.events.empty() && (c.events[0] == M::Relocation || c.events[0] == M::Inversion ||
                                                 c.events[0] == M::Translocation);
    EXPECT_EQ(r.result.misassembled, extensive) << c.what;
    // The companion event does not raise the count, so a relocation over a scaffold gap is still
    // one misassembly.
    EXPECT_EQ(r.result.extensive_count, extensive ? 1 : 0) << c.what;
    // Only an extensive misassembly cuts the contig into two blocks; local ones, indels and
    // scaffold gaps leave it whole.
    EXPECT_EQ(r.blocks.size(), extensive ? 2u : 1u) << c.what;
  }
  // The indel and the stretch are counted.
  auto del = run({mis_aln("r", 1, 1000, 1, 1000), mis_aln("r", 1151, 2150, 1001, 2000)}, plain);
  // The list holds one entry per indel, while the deletions figure adds up bases, so one deletion
  // of 150 appears as 150 in both.
  EXPECT_EQ(del.result.indels.indels, (std::vector<std::int64_t>{150}));
  EXPECT_EQ(del.result.indels.deletions, 150);
  auto stretch = run({mis_aln("r", 1, 1000, 1, 1000), mis_aln("r", 1011, 2010, 1011, 2010)}, plain);
  EXPECT_EQ(stretch.result.indels.mismatches, 10);
}

TEST(Misassemblies, ExtensiveOutputsAndTrimmedOverlaps) {
  auto r = run({mis_aln("r", 1, 1000, 1, 1000), mis_aln("r", 16011, 17010, 1011, 2010)},
               std::string(1000, 'A') + std::string(10, 'N') + std::string(1000, 'A'));
  EXPECT_EQ(
      *r.out.misassembly_f,
      "ctg\nExtensive misassembly (relocation, inconsistency = 15000, scaffold gap is present) between 1 1000 and "
      "1011 2010\n");
  // The GFF columns hold contig positions, the end of the first alignment and the start of the
  // second, so the 10 Ns lie between 1000 and 1011.
  EXPECT_EQ(*r.out.misassembly_gff_f,
            "##gff-version 3\nctg\tASMQUAL\tpossible_assembly_error\t1000\t1011\t.\t.\t.\tName=Extensive "
            "misassembly;type=relocation;Note=inconsistency is 15000,scaffold gap is present\n");
  // These marks are reference positions. Both are e1 values: 1000 of the first alignment and 17010
  // of the second.
  EXPECT_EQ(r.features["r"], (std::map<std::int64_t, char>{{1000, 'M'}, {17010, 'M'}}));
  EXPECT_EQ(r.ref_aligns["r"].size(), 2u);
  EXPECT_EQ(r.blocks, (std::vector<std::int64_t>{1000, 1000}));

  // A 20-base overlap: the shorter one trimmed, the message before the first Real Alignment line,
  // and the overlapping bases counted once in the block.
  auto o = run({mis_aln("r", 1, 500, 1, 500), mis_aln("r", 781, 1780, 481, 1480)}, std::string(1480, 'A'));
  EXPECT_TRUE(
      o.out.stdout_f.starts_with("\t\t\tExcluding internal overlap of size 20 between Alignment 1 and 2: 1 500 | 1 500 "
                                 "| 500 500 --> 1 480 | 1 480 "
                                 "| 480 480\n\t\t\tReal Alignment 1: 1 480 | 1 480"));
  EXPECT_NE(o.out.stdout_f.find("Gap between these two alignments (local misassembly). Inconsistency = 300"),
            std::string::npos);
  // 480 bases of the trimmed alignment plus 1000 of the other; without trimming the sum would be
  // 1500, more than the contig holds.
  EXPECT_EQ(o.result.aligned_length, 1480);
  // A missing buffer is refused.
  CaOutput bare;
  std::vector<Mapping> two{mis_aln("r", 1, 10, 1, 10), mis_aln("r", 11, 20, 11, 20)};
  std::vector<std::int64_t> blocks;
  std::vector<Misassembly> events;
  RefAligns ra;
  RefFeatures rf;
  GenomeEvents ge;
  InterspeciesCounts ic;
  EXPECT_THROW(process_misassembled_contig(two, blocks, events, {}, ra, rf, "", ge, ic, bare, {}, CaParams{}),
               base::Error);
}

TEST(Misassemblies, FragmentedReferenceAndTransposableElements) {
  CaParams p;
  p.fragmented_ref = true;
  // The run helper cannot serve here, as its references are a million bases long. The first
  // alignment has to end exactly at the end of r, at 1000, and the second to start at base 1 of q,
  // so that the jump can come from a reference split into pieces.
  const RefLengths lengths{{"r", 1000}, {"q", 5000}};
  std::vector<Mapping> pair{mis_aln("r", 1, 1000, 1, 1000), mis_aln("q", 1, 1000, 1001, 2000)};
  std::vector<std::int64_t> blocks;
  std::vector<Misassembly> events;
  RefAligns ra;
  RefFeatures rf;
  GenomeEvents ge;
  InterspeciesCounts ic;
  CaOutput out = CaOutput::prepared();
  auto r =
      process_misassembled_contig(pair, blocks, events, lengths, ra, rf, std::string(2000, 'A'), ge, ic, out, {}, p);
  EXPECT_EQ(events, (std::vector<Misassembly>{Misassembly::Fragmented}));
  EXPECT_NE(
      out.stdout_f.find("\t\t\t  Not a misassembly [fragmentation of reference genome] between these two alignments\n"),
      std::string::npos);
  // Without fragmented_ref a jump between references is a translocation; here it is recorded as an
  // event of its own kind but does not mark the contig as misassembled.
  EXPECT_FALSE(r.misassembled);

  // Two relocations around a short middle piece whose flanks agree: a possible transposable element.
  CaParams large;
  large.large_genome = true;
  // The outer alignments meet on the reference at 5000 and 5001, and the 500 contig bases between
  // them map half a megabase away, as an inserted mobile element would.
  std::vector<Mapping> te{mis_aln("r", 1, 5000, 1, 5000), mis_aln("r", 500001, 500500, 5001, 5500),
                          mis_aln("r", 5001, 10000, 5501, 10500)};
  // One entry per breakpoint: entry 0 lies between alignments 0 and 1, entry 1 between 1 and 2.
  // The answer has one flag for each entry in the same order.
  std::vector<std::optional<MisEntry>> entries{MisEntry{"relocation", 500}, MisEntry{"relocation", 5000}};
  EXPECT_EQ(detect_potential_mge(entries, te, large), (std::vector<bool>{true, true}));
  entries[1]->kind = "inversion";
  // Both sides of the middle piece have to qualify, so changing the second entry also clears the
  // flag of the first.
  EXPECT_EQ(detect_potential_mge(entries, te, large), (std::vector<bool>{false, false}));
}

}  // namespace orvan::asmqual::ca
