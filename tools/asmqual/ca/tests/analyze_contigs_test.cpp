/*
 * Runs the contig analysis end to end on small hand-made inputs and checks the log text, the
 * contigview and filtered-coordinate outputs and the counters it returns. The helper analyze()
 * writes the contigs to a scratch FASTA, passes in a ready-made coordinate table and hands back
 * the outputs with the result, so no aligner runs. The last test calls analyze_assembly directly,
 * because it also needs per-reference positions and the covered base count. Many cases sit on both
 * sides of a limit, so a change of one base in the lengths or coordinates can change what they
 * prove.
 */
#include "orvan/asmqual/ca/analyze_contigs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "orvan/asmqual/fasta.hpp"

namespace orvan::asmqual::ca {

namespace {

namespace fs = std::filesystem;

// Derives both lengths and the difference tag from the inclusive coordinates: contig 10 to 1000
// gives len2 991 and the tag ":991". s1 must not exceed e1, while s2 may exceed e2 for a reverse
// alignment, hence the min and max. Lowering idy leaves the tag a pure match, so identity reaches
// the analysis through the idy field alone.
Mapping ac_aln(const std::string& contig, std::int64_t s1, std::int64_t e1, std::int64_t s2, std::int64_t e2,
               double idy = 100) {
  Mapping m;
  m.reference = "r";
  m.contig = contig;
  m.s1 = s1;
  m.e1 = e1;
  m.s2 = s2;
  m.e2 = e2;
  m.len1 = e1 - s1 + 1;
  m.len2 = std::max(s2, e2) - std::min(s2, e2) + 1;
  m.idy = idy;
  m.cs_tag = ":" + std::to_string(m.len2);
  return m;
}

// The tests dereference contigview_out_f and coords_filtered_f without a check, so both have to
// hold text once the analysis returns.
struct Analysis {
  AnalyzeResult result;
  CaOutput out = CaOutput::prepared();
  std::string names, info;
};

// The process id in the folder name keeps test processes running side by side apart. Calls within
// one process share the path, which works because each call finishes with the folder before the
// next begins. The reference "r" is 1,000,000 long, beyond every coordinate used here.
Analysis analyze(const std::vector<FastaRecord>& contigs, const CoordsTable& coords, const CaParams& params = {}) {
  const fs::path dir = fs::temp_directory_path() / ("asmqual_ac_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_fasta(dir / "contigs.fa", contigs);
  Analysis a;
  RefFeatures features;
  a.result =
      analyze_contigs(a.out, dir / "contigs.fa", a.names, a.info, coords, features, {{"r", 1000000}}, {}, params);
  // The checks need only the strings and figures held in memory, so the FASTA can go before the
  // function returns.
  fs::remove_all(dir);
  return a;
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

TEST(ContigAnalysis, UnalignedAndWholeContigs) {
  const std::string s1000(1000, 'A');
  // 64 contig bases are below min_alignment (65), 65 are an alignment
  auto a = analyze({{"none", "ACGTN" + std::string(95, 'C')},
                    {"short", s1000},
                    {"whole", s1000},
                    {"near", s1000},
                    {"short65", s1000}},
                   {{"short", {ac_aln("short", 1, 64, 1, 64)}},
                    {"whole", {ac_aln("whole", 1, 991, 10, 1000)}},
                    {"near", {ac_aln("near", 1, 990, 11, 1000)}},
                    {"short65", {ac_aln("short65", 1, 65, 1, 65)}}});
  EXPECT_TRUE(has(a.out.stdout_f,
                  "CONTIG: none (100bp)\n\t\tThis contig is unaligned. (100 bp)\n\t\tUnaligned bases: "
                  "100 (number of Ns: 1)\n"));
  // "short" does have an alignment, yet it is listed with the contig that has none, because 64
  // bases are too few to count.
  EXPECT_EQ(a.names, "none\nshort\n");
  EXPECT_TRUE(a.info.starts_with(
      "Contig\tTotal_length\tUnaligned_length\tUnaligned_type\tUnaligned_parts\nnone\t100\t100\tfull\t1-100\n"));
  EXPECT_EQ(a.result.fully_unaligned, 2);
  // Ns are left out of this total: "none" has 100 bases with one N and adds 99, although the log
  // and the table above show 100. "short" adds all its 1000.
  EXPECT_EQ(a.result.fully_unaligned_length, 99 + 1000);
  // 991 of 1000 bases: one alignment captures the contig; 990: the best-set road.
  EXPECT_TRUE(has(a.out.stdout_f,
                  "Best alignment score: 991.0 (LEN: 991, IDY: 100.00), Total number of alignments: 1\n"
                  "\t\tOne align captures most of this contig: 1 991 | 10 1000"));
  EXPECT_TRUE(has(a.out.stdout_f,
                  "CONTIG: near (1000bp)\nBest alignment score: 990.0 (LEN: 990, IDY: 100.00), Total "
                  "number of alignments: 1\n\t\t\tLooking for the best set of alignments"));
  EXPECT_TRUE(has(*a.out.contigview_out_f, "CONTIG\twhole\t1000\tcorrect\n"));
  EXPECT_TRUE(has(*a.out.contigview_out_f, "CONTIG\tnone\t100\tunaligned\n"));
  // One entry per contig in the order of the FASTA file, with 0 for an unaligned contig instead of
  // a missing entry.
  EXPECT_EQ(a.result.contig_aligned_lengths, (std::vector<std::int64_t>{0, 0, 991, 990, 65}));
  EXPECT_EQ(a.result.aligned_bases, 991 + 990 + 65);
}

// A contig of exactly the minimum length is analysed; one base shorter, it is left out of every
// figure as if it were not in the file.
TEST(ContigAnalysis, MinimumContigLengthIsTheShortestAnalysed) {
  CaParams p;
  p.min_contig = 1000;
  // "below" gets an alignment over its full length, so only the length limit can explain its
  // absence from the results.
  auto a =
      analyze({{"below", std::string(999, 'A')}, {"at", std::string(1000, 'C')}, {"above", std::string(1001, 'G')}},
              {{"below", {ac_aln("below", 1, 999, 1, 999)}},
               {"at", {ac_aln("at", 1, 1000, 1, 1000)}},
               {"above", {ac_aln("above", 2001, 3001, 1, 1001)}}},
              p);
  EXPECT_FALSE(has(a.out.stdout_f, "CONTIG: below")) << a.out.stdout_f;
  EXPECT_TRUE(has(a.out.stdout_f, "CONTIG: at (1000bp)\n"));
  EXPECT_TRUE(has(*a.out.contigview_out_f, "CONTIG\tat\t1000\tcorrect\n"));
  EXPECT_FALSE(has(*a.out.contigview_out_f, "below"));
  // The contig that is too short leaves no entry at all, unlike an unaligned one, which leaves a
  // 0.
  EXPECT_EQ(a.result.contig_aligned_lengths, (std::vector<std::int64_t>{1000, 1001}));
  EXPECT_EQ(a.result.aligned_bases, 1000 + 1001);
  // Unaligned, the same: only the contig of the minimum length is counted.
  auto none = analyze({{"below", std::string(999, 'A')}, {"at", std::string(1000, 'C')}}, {}, p);
  EXPECT_EQ(none.names, "at\n");
  EXPECT_EQ(none.result.fully_unaligned, 1);
  EXPECT_EQ(none.result.fully_unaligned_length, 1000);
}

// The cases surround a limit of 500 unaligned bases. "half" misses 1 to 500 and "split" 301 to
// 800, both exactly 500, so they are reported. "most" misses only 100, and "split499" misses 301
// to 799, which is 499. "tail" ends at 499 and counts 1000 - 499 - 1 = 500.
TEST(ContigAnalysis, PartiallyUnalignedContigs) {
  const std::string s1000(1000, 'A');
  // "tail": the part after the last alignment counts L - end - 1 = 500 bases, at the limit
  auto a = analyze({{"half", s1000}, {"most", s1000}, {"split", s1000}, {"split499", s1000}, {"tail", s1000}},
                   {{"half", {ac_aln("half", 1, 500, 501, 1000)}},
                    {"tail", {ac_aln("tail", 1, 499, 1, 499)}},
                    {"most", {ac_aln("most", 1, 900, 101, 1000)}},
                    {"split", {ac_aln("split", 1, 300, 1, 300), ac_aln("split", 1001, 1200, 801, 1000)}},
                    {"split499", {ac_aln("split499", 1, 300, 1, 300), ac_aln("split499", 800, 1000, 800, 1000)}}});
  EXPECT_TRUE(has(a.out.stdout_f,
                  "\t\tThis contig is partially unaligned. (Aligned 500 out of 1000 non-N bases "
                  "(50.00%))\n\t\tAlignment: 1 500 | 501 1000 | 500 500 | 100.0 | r half\n\t\tUnaligned "
                  "bases: 1 to 500 (500)\n"));
  // Being partially unaligned does not change the contig's type in this output: "half" is still
  // correct.
  EXPECT_TRUE(has(*a.out.contigview_out_f, "CONTIG\thalf\t1000\tcorrect\n"));
  EXPECT_FALSE(has(a.info, "most\t"));
  EXPECT_TRUE(has(a.info, "split\t1000\t500\tpartial\t301-800\n"));
  EXPECT_FALSE(has(a.info, "split499\t"));
  EXPECT_TRUE(has(a.info, "tail\t1000\t"));
  // These are "half", "split" and "tail".
  EXPECT_EQ(a.result.partially_unaligned, 3);
}

TEST(ContigAnalysis, AmbiguousContigsByUsage) {
  const std::string s1000(1000, 'A');
  // Two copies with equal scores over the whole contig, far apart on the reference, so neither is
  // better than the other.
  const CoordsTable coords{{"rep", {ac_aln("rep", 1, 1000, 1, 1000), ac_aln("rep", 50001, 51000, 1, 1000)}}};
  CaParams p;
  auto one = analyze({{"rep", s1000}}, coords, p);
  EXPECT_TRUE(has(one.out.stdout_f,
                  "\t\tThis contig has 2 significant alignments. [An ambiguously mapped contig]\n\t\tUsing "
                  "only first of these alignment (option --ambiguity-usage is set to \"one\"):\n"));
  EXPECT_EQ(one.result.ambiguous_contigs, 1);
  // With only the first copy used, the contig still counts as ambiguous but adds no extra bases.
  EXPECT_EQ(one.result.ambiguous_extra_bases, 0);
  EXPECT_EQ(one.result.aligned_lengths.size(), 1u);
  p.ambiguity_usage = 2;
  auto all = analyze({{"rep", s1000}}, coords, p);
  // With usage 2 both copies are kept, and the 1000 bases placed a second time are counted as
  // extra.
  EXPECT_EQ(all.result.ambiguous_extra_bases, 1000);
  EXPECT_TRUE(has(*all.out.coords_filtered_f, "| r rep | :1000 ambiguous\n"));
  EXPECT_TRUE(has(*all.out.contigview_out_f, "CONTIG\trep\t1000\tambiguous\n"));
  // a second alignment scoring exactly ambiguity_score (0.99) times the best is significant
  const CoordsTable near{{"rep", {ac_aln("rep", 1, 1000, 1, 1000), ac_aln("rep", 50001, 51000, 1, 1000, 99)}}};
  // The second copy scores 1000 * 99 % = 990, which equals 0.99 * 1000, so the comparison has to
  // include equality.
  EXPECT_EQ(analyze({{"rep", s1000}}, near, CaParams{}).result.ambiguous_contigs, 1);
  p.ambiguity_usage = 0;
  auto none = analyze({{"rep", s1000}}, coords, p);
  // Usage 0 drops an ambiguous contig's alignments altogether, so nothing reaches the reference
  // side or the aligned base count.
  EXPECT_TRUE(none.result.ref_aligns.empty());
  EXPECT_EQ(none.result.aligned_bases, 0);
}

TEST(ContigAnalysis, MisassembledContigsAndCoverage) {
  const std::string s2000(2000, 'A');
  // The contig halves touch at 1000 and 1001, but on the reference 4000 bases lie between them,
  // which makes the join a relocation. The right half is listed first, so the result must not
  // depend on the input order.
  const CoordsTable coords{{"mis", {ac_aln("mis", 5001, 6000, 1001, 2000), ac_aln("mis", 1, 1000, 1, 1000)}}};
  const fs::path dir = fs::temp_directory_path() / ("asmqual_aa_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  write_fasta(dir / "c.fa", {{"mis", s2000}});
  CaOutput out = CaOutput::prepared();
  std::string names, info;
  auto a =
      analyze_assembly(out, dir / "c.fa", names, info, coords, {{"r", 10000}}, {{"r", {10, 5500}}}, {}, CaParams{});
  fs::remove_all(dir);
  EXPECT_TRUE(has(out.stdout_f, "\t\tThis contig is misassembled.\n"));
  EXPECT_EQ(a.result.misassembly_events, (std::vector<Misassembly>{Misassembly::Relocation}));
  EXPECT_EQ(a.result.misassembled_contigs, (std::map<std::string, std::int64_t>{{"mis", 2000}}));
  // The full contig length counts as misassembled, not just the part near the breakpoint.
  EXPECT_EQ(a.result.misassembled_length, 2000);
  EXPECT_EQ(a.result.contig_mis_counts, (std::vector<std::int64_t>{1}));
  // The two alignments cover 1 to 1000 and 5001 to 6000. Positions 10 and 5500, passed in for "r",
  // fall one in each block and are taken off.
  EXPECT_EQ(a.covered_bases, 2000 - 2);
  EXPECT_TRUE(has(*out.contigview_out_f, "CONTIG\tmis\t2000\tmisassembled\n"));
  // FASTA failures end the analysis with their text.
  CaOutput o2 = CaOutput::prepared();
  // The exception has to reach the caller; an unreadable contig file must not look like an
  // assembly without contigs.
  EXPECT_THROW(analyze_assembly(o2, "/nonexistent/contigs.fa", names, info, coords, {}, {}, {}, CaParams{}),
               FastaError);
}

}  // namespace orvan::asmqual::ca
