// Basic, aligned and reference statistics, coverage bins, gene counts from GFF text, genome
// coverage gaps and the genome summary: each against figures worked out by hand.
#include <gtest/gtest.h>

#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "support.hpp"

namespace orvan::asmqual::pipeline {
namespace {

using namespace testing;

// Starts from the defaults and changes the minimum contig length alone, so the tests also rely on
// the default threshold list, 0 to 50,000 bp, which decides how many cells the ">= %d bp" rows
// have.
AsmqualConfig config_with(std::uint64_t min_contig) {
  AsmqualConfig c = AsmqualConfig::defaults();
  c.min_contig = min_contig;
  return c;
}

// Reads a field back as the text a report would show, so the expectations pin rounding and
// decimals as well as values. A field with no value gives "<absent>", which keeps a missing
// statistic apart from one that is "0".
std::string text_of(const report::ReportStore& store, const fs::path& p, const std::string& metric) {
  return field_text(store, p, metric).value_or("<absent>");
}

// Walking down from the longest, 40 + 30 = 70 reaches half of 100 at the second contig, so N50 is
// 30 and L50 is 2. Adding 20 gives exactly 90, and meeting the 90% mark exactly is enough for N90.
// auN is the sum of squared lengths over the total: (1600 + 900 + 400 + 100) / 100 = 30.
TEST(BasicStats, LengthsTenToForty) {
  const fs::path dir = fresh_dir("basic_10_40");
  // The last contig is 40 bp with its two N's. They count towards the lengths but not towards the
  // GC denominator, which is why GC is taken over 98 bases and N's per 100 kbp over 100.
  write_fasta(dir / "a.fasta", {{"a", std::string(10, 'G')},
                                {"b", std::string(20, 'A')},
                                {"c", std::string(30, 'C')},
                                {"d", std::string(38, 'T') + "NN"}});
  const AsmqualConfig c = config_with(0);
  report::ReportStore store(fields_from_config(c));
  add_basic_stats(store, dir / "a.fasta", "a", c);
  const fs::path p = dir / "a.fasta";
  EXPECT_EQ(text_of(store, p, "N50"), "30");
  EXPECT_EQ(text_of(store, p, "L50"), "2");
  EXPECT_EQ(text_of(store, p, "N90"), "20");
  EXPECT_EQ(text_of(store, p, "L90"), "3");
  EXPECT_EQ(text_of(store, p, "auN"), "30.0");
  EXPECT_EQ(text_of(store, p, "Total length"), "100");
  EXPECT_EQ(text_of(store, p, "Largest contig"), "40");
  EXPECT_EQ(text_of(store, p, "# N's"), "2");
  EXPECT_EQ(text_of(store, p, "# N's per 100 kbp"), "2000.00");
  EXPECT_EQ(text_of(store, p, "GC (%)"), "40.82");  // 40 of 98 known bases
  EXPECT_EQ(text_of(store, p, "# contigs (>= %d bp)"), "[4, 0, 0, 0, 0, 0]");
}

// Both contigs are below the minimum of 500. Counts and sums then become 0, while values that
// would need a division or a contig to point at are left out altogether.
TEST(BasicStats, AllContigsTooShort) {
  const fs::path dir = fresh_dir("basic_short");
  write_fasta(dir / "a.fasta", {{"a", std::string(400, 'G')}, {"b", std::string(499, 'N')}});
  const AsmqualConfig c = config_with(500);
  report::ReportStore store(fields_from_config(c));
  add_basic_stats(store, dir / "a.fasta", "a", c);
  const fs::path p = dir / "a.fasta";
  // The ">= 0 bp" cells count every contig, the short ones too; the other statistics none.
  EXPECT_EQ(text_of(store, p, "# contigs (>= %d bp)"), "[2, 0, 0, 0, 0, 0]");
  EXPECT_EQ(text_of(store, p, "Total length (>= %d bp)"), "[899, 0, 0, 0, 0, 0]");
  EXPECT_EQ(text_of(store, p, "# contigs"), "0");
  EXPECT_EQ(text_of(store, p, "Largest contig"), "0");
  EXPECT_EQ(text_of(store, p, "# N's"), "0");
  // No kept contig, no GC: the 400 G bases are below the minimum as every other statistic's.
  for (const char* m : {"N50", "N90", "auN", "L50", "L90", "# N's per 100 kbp", "GC (%)"}) {
    EXPECT_EQ(text_of(store, p, m), "<absent>") << m;
  }
  // At a minimum of 450 the 499 bp contig counts, although it is all N, and the 400 bp one does
  // not. The file that does not exist adds nothing to the sum and raises no error.
  EXPECT_EQ(total_correct_contigs({{p, "a"}, {dir / "missing.fasta", "m"}}, 450), 1u);
}

// A contig exactly as long as a threshold belongs to its row; one base shorter does not.
TEST(BasicStats, ContigsOnTheLengthThresholds) {
  const fs::path dir = fresh_dir("basic_thresholds");
  std::vector<std::pair<std::string, std::string>> contigs;
  // Each threshold above 0 is met by a pair, one base short and exact. Hence the count starts at
  // 10, loses the 999 bp contig at 1000, and then loses two contigs at each further threshold: 9,
  // 7, 5, 3, 1.
  for (std::size_t len : {999, 1000, 4999, 5000, 9999, 10000, 24999, 25000, 49999, 50000})
    contigs.push_back({"c" + std::to_string(len), std::string(len, 'A')});
  write_fasta(dir / "a.fasta", contigs);
  const AsmqualConfig c = config_with(0);
  // The expected rows below hold for just this list of thresholds, so a changed default stops the
  // test here instead of showing up as wrong counts.
  ASSERT_EQ(c.contig_thresholds, (std::vector<std::uint64_t>{0, 1000, 5000, 10000, 25000, 50000}));
  report::ReportStore store(fields_from_config(c));
  add_basic_stats(store, dir / "a.fasta", "a", c);
  const fs::path p = dir / "a.fasta";
  EXPECT_EQ(text_of(store, p, "# contigs (>= %d bp)"), "[10, 9, 7, 5, 3, 1]");
  EXPECT_EQ(text_of(store, p, "Total length (>= %d bp)"), "[181995, 180996, 174997, 159998, 124999, 50000]");
}

// A contig exactly as long as the minimum contig length is kept: counted, in N50, in the total
// length and in the GC; one base shorter is not. With 499, 500, 500 and 501 bp at a minimum of
// 500 the kept 1,501 bp reach half at the first 500 bp contig.
TEST(BasicStats, ContigOfExactlyTheMinimumLengthIsKept) {
  const fs::path dir = fresh_dir("basic_minimum");
  write_fasta(dir / "a.fasta", {{"below", std::string(499, 'A')},
                                {"at1", std::string(500, 'C')},
                                {"at2", std::string(500, 'G')},
                                {"above", std::string(501, 'T')}});
  const AsmqualConfig c = config_with(500);
  report::ReportStore store(fields_from_config(c));
  add_basic_stats(store, dir / "a.fasta", "a", c);
  const fs::path p = dir / "a.fasta";
  EXPECT_EQ(text_of(store, p, "# contigs"), "3");
  EXPECT_EQ(text_of(store, p, "Total length"), "1501");
  EXPECT_EQ(text_of(store, p, "N50"), "500");
  // The walk takes 501 first and passes half of 1,501 (750.5) with the next 500, at 1,001, so two
  // contigs are needed.
  EXPECT_EQ(text_of(store, p, "L50"), "2");
  EXPECT_EQ(text_of(store, p, "Largest contig"), "501");
  EXPECT_EQ(text_of(store, p, "GC (%)"), "66.62");  // the 1,000 C and G of 1,501 bases, the 499 A left out
}

// GC and its distributions are of the kept contigs, as every statistic of the table is.
TEST(BasicStats, GcOfTheKeptContigsOnly) {
  const fs::path dir = fresh_dir("basic_gc_kept");
  write_fasta(dir / "a.fasta",
              {{"long", std::string(300, 'A') + std::string(300, 'C')}, {"short", std::string(100, 'G')}});
  const AsmqualConfig c = config_with(500);
  report::ReportStore store(fields_from_config(c));
  add_basic_stats(store, dir / "a.fasta", "a", c);
  EXPECT_EQ(text_of(store, dir / "a.fasta", "GC (%)"), "50.00");  // 300 of 600, not 400 of 700
  // The plot data is gathered by a separate call from the table, so the minimum length has to hold
  // there too. A contig adds one to the distribution, so a sum of 1 means the 100 bp contig was
  // left out.
  const auto plots = collect_basic_plot_data(c, {{dir / "a.fasta", "a"}});
  ASSERT_EQ(plots.size(), 1u);
  ASSERT_TRUE(plots[0].gc);
  std::uint64_t contigs = 0;
  for (auto n : plots[0].gc->contig_gc_distribution_y) contigs += n;
  EXPECT_EQ(contigs, 1u);
}

TEST(BasicStats, UnreadableFileIsAFastaError) {
  const fs::path dir = fresh_dir("basic_bad");
  // The content is plain, readable FASTA, so the refusal has to come from the .bz2 ending of the
  // name.
  write_text(dir / "a.fa.bz2", ">a\nACGT\n");
  const AsmqualConfig c = config_with(0);
  report::ReportStore store(fields_from_config(c));
  try {
    add_basic_stats(store, dir / "a.fa.bz2", "a", c);
    // Without this line a call that throws nothing would run past the catch block and the test
    // would pass.
    FAIL() << "no error";
  } catch (const PipelineError& e) {
    EXPECT_EQ(e.kind(), PipelineError::Kind::Fasta);
    EXPECT_EQ(std::string(e.what()),
              "FASTA: Unsupported compression format: bz2. Only .gz/.gzip and plain text are supported in v1.0.");
  }
}

// Windows are 100 bases long. A shorter tail is used from 50 bases on, and a window with more than
// 50 N's is rejected. GC is taken over the known bases, so 50 N and 50 G give 100%, not 50%. A
// contig can have a bin without having a window, as the 40-base one does.
TEST(GcContent, WindowsAndBins) {
  struct Case {
    std::string seq;
    std::vector<std::pair<int, std::uint64_t>> windows;  // (GC %, count) that must be set
    std::uint64_t window_total;
    // The contig bins are 5% wide: 25% GC falls in bin 5 and 100% in bin 20, the last of the 21.
    int contig_bin;  // -1: the record is skipped
  };
  const std::vector<Case> cases = {
      {std::string(150, 'A'), {{0, 2}}, 2, 0},                           // [0,100) and [100,150)
      {std::string(149, 'A'), {{0, 1}}, 1, 0},                           // the 49-base tail dropped
      {std::string(51, 'N') + std::string(49, 'G'), {}, 0, 20},          // 51 N: rejected
      {std::string(50, 'N') + std::string(50, 'G'), {{100, 1}}, 1, 20},  // 50 N: used
      {std::string(300, 'G'), {{100, 3}}, 3, 20},                        // GC only
      {std::string(40, 'C'), {}, 0, 20},                                 // too short for a window
      {std::string(500, 'N'), {}, 0, -1},                                // nothing known
      {std::string(25, 'G') + std::string(75, 'A'), {{25, 1}}, 1, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seq.size());
    const fs::path dir = fresh_dir("gc");
    write_fasta(dir / "a.fa", {{"x", c.seq}});
    const GcContent gc = gc_content(dir / "a.fa");
    // The sizes are asserted, not just expected, because the checks below index up to slot 100 and
    // bin 20.
    ASSERT_EQ(gc.gc_distribution_y.size(), 101u);
    ASSERT_EQ(gc.contig_gc_distribution_y.size(), 21u);
    std::uint64_t total = 0;
    for (auto y : gc.gc_distribution_y) total += y;
    // In each case the total equals the sum of the listed windows, so together with the next check
    // it also proves that no other GC slot was filled.
    EXPECT_EQ(total, c.window_total);
    for (const auto& [pct, n] : c.windows) EXPECT_EQ(gc.gc_distribution_y[pct], n);
    std::uint64_t contigs = 0;
    for (auto y : gc.contig_gc_distribution_y) contigs += y;
    if (c.contig_bin < 0) {
      EXPECT_EQ(contigs, 0u);
      // With nothing but N's there is no known base to divide by, so the percentage is empty
      // rather than 0.
      EXPECT_FALSE(gc.gc_percent);
    } else {
      EXPECT_EQ(contigs, 1u);
      EXPECT_EQ(gc.contig_gc_distribution_y[c.contig_bin], 1u);
    }
  }
}

// A marker not followed by a digit is passed over: in "contig_cov_x_cov_7.5" the first is followed
// by x, so the second gives 7. Reading stops at the first non-digit, so 12.84 gives 12, not a
// rounded 13. A number too large to hold gives no coverage instead of a wrapped one, while the
// largest signed 64-bit value still passes.
TEST(CoverageNames, DigitsAfterTheFirstMarkerFollowedByADigit) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"NODE_3_length_1500_cov_12.84", 12},
      {"contig_cov_x_cov_7.5", 7},
      {"contig_cov_", std::nullopt},
      {"contig", std::nullopt},
      {"a_cov_99999999999999999999", std::nullopt},
      {"a_cov_9223372036854775807", 9223372036854775807ull},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(coverage_from_name(name), want) << name;
}

TEST(CoverageBinning, OneAssemblyAtCoverageTen) {
  // The index is the coverage and the value its count, so eleven slots are needed to reach
  // coverage 10.
  std::vector<std::uint64_t> hist(11, 0);
  hist[10] = 5000;
  const CoverageBins b = binning_coverage({hist}, {3});
  EXPECT_EQ(b.bin_size, 1);
  EXPECT_EQ(b.low_edge, 8);
  EXPECT_EQ(b.high_edge, 12);
  EXPECT_EQ(b.max_coverage, 11);
  ASSERT_EQ(b.bins.size(), 1u);
  // Slot 0 lies ahead of the one for the low edge, so coverage 10 lands in slot 1 + (10 - 8) / 1 =
  // 3.
  EXPECT_EQ(b.bins[0], (std::vector<std::uint64_t>{0, 0, 0, 5000, 0, 0}));
}

// The reference road fills the analyzer's options with its own values, in their order: 1000,
// 10000, 200, 10, 65, 200, 0.99, 5, 95.0 (the mapper's "asm10"), 500, 0.5, then one, off, off,
// off, off; only the run's minimum contig length comes with them.
TEST(ReferenceRoad, AnalyzerOptionsAreFixed) {
  const ca::CaParams p = analyzer_options(3000);
  EXPECT_EQ(p.extensive_mis_size, 1000);
  EXPECT_EQ(p.scaffold_gap_max_size, 10000);
  EXPECT_EQ(p.fragmented_max_indent, 200);
  EXPECT_EQ(p.scaffold_gap_min_ns, 10);
  EXPECT_EQ(p.min_alignment, 65);
  EXPECT_EQ(p.local_mis_size, 200);
  // This is an exact comparison of doubles. It holds while the option is set from the same
  // literal; a computed 0.99 could differ in its last bit.
  EXPECT_EQ(p.ambiguity_score, 0.99);
  EXPECT_EQ(p.short_indel_threshold, 5);
  EXPECT_EQ(p.min_identity, 95.0);
  EXPECT_EQ(p.unaligned_part_size, 500);
  EXPECT_EQ(p.unaligned_mis_threshold, 0.5);
  EXPECT_EQ(p.ambiguity_usage, 1);
  EXPECT_FALSE(p.fragmented_ref || p.combined_ref || p.large_genome || p.strict_na);
  EXPECT_EQ(p.min_contig, 3000u);
}

// The lengths are given shortest first, yet NA50 is 20: the walk goes from the longest, 40 and
// then 60, passing half of the 100 bp assembly at the second. In the order given it would have
// stopped at 40. The 60 aligned bases never reach 90, so NA90 and LA90 stay empty. The squares sum
// to 2000, giving 20 over the assembly and 10 over the 200 bp reference.
TEST(AlignedStats, WalksAgainstAssemblyAndReference) {
  const AlignedStats s = compute_aligned_stats({20, 40}, 100, 200, 90);
  EXPECT_EQ(s.na50, 20u);
  EXPECT_EQ(s.la50, 2u);
  EXPECT_FALSE(s.nax);
  EXPECT_FALSE(s.lax);
  ASSERT_TRUE(s.auna);
  EXPECT_DOUBLE_EQ(*s.auna, 20.0);
  EXPECT_FALSE(s.nga50);  // 60 of 200
  EXPECT_DOUBLE_EQ(*s.aunga, 10.0);
  EXPECT_EQ(s.largest_alignment, 40u);
  EXPECT_EQ(s.total_aligned_length, 60u);

  // With no alignments the largest and the total are plain zeros, but the other statistics are
  // empty.
  const AlignedStats none = compute_aligned_stats({}, 100, 200, 90);
  EXPECT_EQ(none.largest_alignment, 0u);
  EXPECT_FALSE(none.na50 || none.auna || none.nga50 || none.aunga);

  report::Fields f(90, {0}, {1}, {0});
  report::Report r("a");
  save_aligned_stats(r, f, s);
  EXPECT_EQ(r.get_field("auNA")->text(), "20.0");
  // A statistic that was not reached is still saved, as a field holding none, so the lookup finds
  // something to ask.
  EXPECT_TRUE(r.get_field("NA90")->is_none());
  EXPECT_EQ(r.get_field("LA50")->text(), "2");
}

// For a repeated name the later record's length stands: 60 for x plus 40 for y is 100, where the
// first record would have given 140. GC does not merge by name: 100 G of all 200 bases is 50%.
TEST(ReferenceStats, RepeatedNameCountsOnce) {
  const fs::path dir = fresh_dir("refstats");
  write_fasta(dir / "r.fa", {{"x", std::string(100, 'G')}, {"x", std::string(60, 'A')}, {"y", std::string(40, 'A')}});
  const AsmqualConfig c = config_with(0);
  report::ReportStore store(fields_from_config(c));
  add_reference_stats(store, dir / "r.fa", {{dir / "a.fa", "a"}});
  EXPECT_EQ(text_of(store, dir / "a.fa", "Reference length"), "100");
  EXPECT_EQ(text_of(store, dir / "a.fa", "Reference fragments"), "2");
  EXPECT_EQ(text_of(store, dir / "a.fa", "Reference GC (%)"), "50.00");  // GC over every record
}

TEST(Gff, ParsedLinesAndCounts) {
  // Four of the lines are kept: both ctg1 lines, ctg3 and ctg4. Columns may be parted by blanks as
  // well as tabs. The "ctg 2" and ctg5 lines fail for want of a number as start, and ctg6 for want
  // of attributes.
  const std::string gff =
      "##gff-version 3\n"
      "# a comment\n"
      "ctg1\tgenecall\tCDS\t101\t400\t9.1\t+\t0\tID=cds1;Name=dnaA;note=a=b;\r\n"
      "ctg1 src gene 1 250 . - 0 ID=g2\n"
      "ctg 2\tsrc\tCDS\t1\t10\t.\t+\t0\tID=bad\n"         // a blank in the name shifts the columns
      "ctg3\tsrc\tCDS\t5\t2004\t.\t\t0\tname=noStrand\n"  // empty strand, two tabs
      "ctg4\tsrc\tCDS\t12345678901234567890\t20\t.\t+\t0\tID=huge\n"
      "ctg5\tsrc\tCDS\tx\t20\t.\t+\t0\tID=nonumber\n"
      "ctg6\tsrc\tCDS\t1\t20\t.\t+\t0\n"  // no attributes
      ">ctg1\nACGTACGT\n";
  const auto genes = parse_gff(gff, "ANY");
  ASSERT_EQ(genes.size(), 4u);
  EXPECT_EQ(genes[0].seq_name, "ctg1");
  EXPECT_EQ(genes[0].id, "cds1");
  EXPECT_EQ(genes[0].name, "dnaA");
  // Attribute names are put in lower case and split from their value at the first "=", so the note
  // keeps "a=b". The closing semicolon and the carriage return leave no trace in the map.
  EXPECT_EQ(genes[0].attributes,
            (std::map<std::string, std::string>{{"id", "cds1"}, {"name", "dnaA"}, {"note", "a=b"}}));
  EXPECT_EQ(genes[1].attributes.at("id"), "g2");
  EXPECT_EQ(genes[2].name, "noStrand");
  EXPECT_FALSE(genes[2].id);
  // A start of twenty digits is too large to hold. The gene is kept without a start, so it still
  // counts in the total but has no length.
  EXPECT_FALSE(genes[3].start);
  EXPECT_EQ(genes[3].end, 20);
  // Numbers run over the kept genes without holes; rejected lines use none up.
  for (std::size_t i = 0; i < genes.size(); ++i) EXPECT_EQ(genes[i].number, i);
  // The feature type is matched without regard to case, and "ANY" takes all types.
  EXPECT_EQ(parse_gff(gff, "cds").size(), 3u);
  EXPECT_EQ(parse_gff(gff, "GENE").size(), 1u);

  // Both ends count, so 101 to 400 is 300 bp and meets the 300 threshold exactly.
  const GeneCounts counts = count_predicted_genes(genes, {0, 300, 1500, 3000});
  EXPECT_EQ(counts.total, 4u);
  // Lengths 300, 250 and 2000; the twenty-digit start has none.
  EXPECT_EQ(counts.by_threshold, (std::vector<std::uint64_t>{3, 2, 1, 0}));
  // Without genes there is still one zero for each threshold, so the rows keep their width.
  EXPECT_EQ(count_predicted_genes(parse_gff("# only comments\n", "ANY"), {0, 300}).by_threshold,
            (std::vector<std::uint64_t>{0, 0}));
  EXPECT_EQ(build_genecall_cmdline("/bin/g", "in.fa", "out.gff"),
            (std::vector<std::string>{"/bin/g", "-i", "in.fa", "-o", "out.gff", "-f", "gff", "-p", "single", "-q"}));
}

// Positions start at 1 and both ends are included. A gap is a run of at least 50 uncovered bases;
// an N ends a run and is not counted as covered. The sequence name is written even when no gap
// follows it.
TEST(CoverageGaps, RunsOfFiftyNsAndTheOrigin) {
  struct Case {
    const char* what;
    SequenceCoverage seq;
    std::string text;
    std::uint64_t covered, gaps;
  };
  // An alignment whose start is beyond its end runs over the origin: 181 to 20 of 200 covers
  // 181-200 and 1-20, 40 bases in all. Ends past the sequence are cut, so 40-500 of 100 covers 61
  // bases, and 300-400 covers none; the 39 bases left over are too few for a gap.
  const std::vector<Case> cases = {
      {"no alignment", {"s", 120, {}, {}}, "s\n1 120\n", 0, 1},
      {"exactly 50 uncovered", {"s", 100, {}, {{51, 100}}}, "s\n1 50\n", 50, 1},
      {"49 uncovered", {"s", 100, {}, {{50, 100}}}, "s\n", 51, 0},
      {"an N splits a gap", {"s", 200, {100}, {{1, 20}, {171, 200}}}, "s\n21 99\n101 170\n", 50, 2},
      {"N under an alignment is not covered", {"s", 100, {5}, {{1, 100}}}, "s\n", 99, 0},
      {"over the origin", {"s", 200, {}, {{181, 20}}}, "s\n21 180\n", 40, 1},
      {"clipped at the end", {"s", 100, {}, {{40, 500}, {300, 400}}}, "s\n", 61, 0},
      {"empty sequence", {"s", 0, {}, {}}, "s\n", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint64_t> covered;
    const GapsResult r = coverage_gaps({c.seq}, covered);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.gaps, c.gaps);
    ASSERT_EQ(covered.size(), 1u);
    EXPECT_EQ(covered[0], c.covered);
  }
}

TEST(GenomeInfo, TableRows) {
  report::ReportStore store(report::Fields(90, {0}, {1}, {0}));
  const std::string long_label(30, 'x');
  store.add_field("a.fa", std::nullopt, long_label, "Genome fraction (%)", report::FieldValue::str("91.201"));
  // The two N positions take the length without N's from 1000 to 998. The maximal covered length
  // is the larger of the two assemblies' values, 700 and 800.
  const std::vector<SequenceCoverage> seqs = {{"chr", 1000, {1, 2}, {}}};
  const std::vector<CoverageEntry> entries = {{long_label, "a.fa", {700}, 3}, {"b", "b.fa", {800}, 1}};
  const std::string t = genome_info_text(seqs, entries, store);
  EXPECT_NE(t.find("\tchr (total length: 1000 bp, total length without N's: 998 bp, maximal covered length: 800 bp)\n"),
            std::string::npos);
  EXPECT_NE(t.find("\ntotal genome size: 1000\n\ngap min size: 50\npartial gene/operon min size: 100\n\n\n\n"),
            std::string::npos);
  EXPECT_NE(t.find("assembly                 | genome    | duplication | gaps      | genes     | partial   | "
                   "operons   | partial   |\n"),
            std::string::npos);
  // The 30-character label is cut to 24 to keep the columns in line, yet the value stored under
  // the full label still appears. Figures the store does not have are shown as "-".
  EXPECT_NE(t.find(std::string(24, 'x') + " | 91.201    | -           | 3         | -         |"), std::string::npos);
  EXPECT_NE(t.find("\nb                        | -         | -           | 1         |"), std::string::npos);
  EXPECT_NE(t.find(std::string(120, '=') + "\n"), std::string::npos);
}

// The compression ending is dropped along with the FASTA one, and a path without a usable file
// name falls back to "assembly". Labels taken from the path alone can clash, so
// assemblies_from_paths has to part them.
TEST(Names, LabelsAndIndexTexts) {
  EXPECT_EQ(label_from_path("dir/contigs.fasta.gz"), "contigs");
  EXPECT_EQ(label_from_path("dir/.."), "assembly");
  EXPECT_EQ(label_from_path("x/a.fa"), label_from_path("y/a.fa"));
  // Labels of a run are unique: from the folder, then a number; or as given by --labels.
  struct Case {
    std::vector<std::string> paths;
    std::optional<std::string> labels;
    std::vector<std::string> want;
  };
  // The folder is added just to names that clash, so b.fa stays "b". If the folder does not part
  // them, a number does, and it skips labels already in use: with run_a_2.fa in the run, the
  // second "run_a" becomes "run_a_3". Labels given by the user are trimmed and numbered in the
  // same way.
  const std::vector<Case> cases = {
      {{"run1/contigs.fasta", "run2/contigs.fasta", "b.fa"}, std::nullopt, {"run1_contigs", "run2_contigs", "b"}},
      {{"x/run/a.fa", "y/run/a.fa.gz"}, std::nullopt, {"run_a", "run_a_2"}},
      {{"x/run/a.fa", "y/run/a.fa", "run_a_2.fa"}, std::nullopt, {"run_a", "run_a_3", "run_a_2"}},
      {{"p/a.fa", "q/a.fa"}, std::string(" first , second"), {"first", "second"}},
      {{"p/a.fa", "q/b.fa"}, std::string("same,same"), {"same", "same_2"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& a : assemblies_from_paths(c.paths, c.labels)) got.push_back(a.label);
    EXPECT_EQ(got, c.want) << c.paths.front();
  }
  // Two paths need exactly two labels, so one or three are refused. So are labels with a folder
  // separator and the bare "..".
  for (const char* bad : {"one", "a,,b", "a,../b", "a,..", "a,b,c"}) {
    EXPECT_THROW(assemblies_from_paths({"p/a.fa", "q/a.fa"}, std::string(bad)), base::Error) << bad;
  }
  // A single item gets no index. Otherwise the number is padded to the width of the total plus one
  // blank, so with 12 items the texts are three characters long and line up.
  EXPECT_EQ(index_text(1, 1), "");
  EXPECT_EQ(index_text(1, 12), "1  ");
  EXPECT_EQ(index_text(9, 12), "9  ");
  EXPECT_EQ(index_text(10, 12), "10 ");
}

}  // namespace
}  // namespace orvan::asmqual::pipeline
