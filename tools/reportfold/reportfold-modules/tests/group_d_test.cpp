// Group D's readers on small files handed over as the file search would: the registration order,
// the alignment toolkit's flag and summary statistics, and the read summariser's assignment tables.

#include "reportfold/modules/group_d.hpp"

#include <algorithm>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// ORVAN_TEST_DIR must be defined by the build as a string. Only the Bismark report test reads from
// this folder, through slurp; the other inputs are written inline in the tests.
const fs::path kGroupDFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_d";

// The usual path of a test is: found() hands over a text under a search key and a relative path,
// run() of a fresh module reads what was handed over, and the assertions look at the module's own
// tables, at the report behind rep() and at the recorded log. run() returns an empty optional on
// success and the text "ModuleNoSamplesFound" when there is nothing to show, hence the
// ASSERT_FALSE on has_value() before any table is touched.
class GroupDRead : public GroupCTest {};

// The sample a file of the module was filed under, found by the end of its name.
template <class Module>
std::string base_name_of(const Module& m, const std::string& ending) {
  // Gives the first name in the container's order that ends this way, and an empty string when
  // none does, so a caller has to check for empty before using the result as a key.
  for (const auto& [name, metrics] : m.dragen_readlens_data)
    if (name.ends_with(ending)) return name;
  return "";
}

// Looks up the position of each id in the registry and checks that the positions rise. That fixes
// the relative order only: modules of other groups may stand in between without failing the test.
TEST(GroupDRegistry, RegisteredInTheGroupsOrderWithTheirIds) {
  const auto ids = registered_modules();
  std::vector<std::size_t> at;
  for (const char* id : {"anglerfish", "featurecounts", "jcvi", "macs2", "qorts", "snpeff", "stacks", "bismark",
                         "hicstuff", "samtools", "deeptools"}) {
    auto it = std::find(ids.begin(), ids.end(), id);
    // Must stop the test here: the position taken from an end iterator would equal ids.size(),
    // which could still look like a rising position.
    ASSERT_NE(it, ids.end()) << id;
    // std::find sees only the first match, so a module registered twice is caught by this count
    // alone.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    at.push_back(static_cast<std::size_t>(it - ids.begin()));
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_EQ(SamtoolsModule().name(), "samtools");
  EXPECT_EQ(FeaturecountsModule().name(), "featurecounts");
  EXPECT_EQ(AnglerfishModule().name(), "anglerfish");
  EXPECT_EQ(AnglerfishModule().base.anchor, "Anglerfish");
  EXPECT_EQ(JcviModule().name(), "jcvi");
  EXPECT_EQ(StacksModule().name(), "stacks");
  EXPECT_EQ(SamtoolsModule().base.doi, std::vector<std::string>{"10.1093/bioinformatics/btp352"});
}

// The mapped share is computed again from the counts when a total is known. For "full" that is 950
// / (1000 + 20) * 100, about 93.14, and not the 95.00 printed in the line. Without a total line
// the printed 95.0 stands, and a total of zero gives null instead of a division by zero.
TEST_F(GroupDRead, FlagstatCountsPercentagesAndTheRecomputedShare) {
  const std::string mapped = "950 + 10 mapped (95.00% : N/A)\n";
  struct Case {
    const char* name;
    std::string text;
    Json total;       // flagstat_total, null when absent
    Json mapped_pct;  // mapped_passed_pct
  };
  const std::vector<Case> cases = {
      {"full", "1000 + 20 in total (QC-passed reads + QC-failed reads)\n" + mapped, 1020, 950.0 / 1020 * 100},
      {"no_total", mapped, Json(), 95.0},
      {"zero_total", "0 + 0 in total (QC-passed reads + QC-failed reads)\n" + mapped, 0, Json()},
  };
  // The file name carries the case name, because the sample is looked up below under what is left
  // once ".flagstat" is gone.
  for (const Case& c : cases) found("samtools/flagstat", std::string(c.name) + ".flagstat", c.text);
  // One line for each matching question: a kind with a word in front, a percentage without
  // decimals, two kinds where one name is the beginning of the other, and a number of about 1e20,
  // beyond what 64 bits hold.
  found("samtools/flagstat", "kinds.flagstat",
        "5 + 0 in total (QC-passed reads + QC-failed reads)\n"
        "4 + 0 primary mapped (80.00% : N/A)\n"
        "3 + 0 mapped (100% : N/A)\n"
        "2 + 0 with mate mapped to a different chr\n"
        "1 + 0 with mate mapped to a different chr (mapQ>=5)\n"
        "99999999999999999999 + 0 secondary\n");
  found("samtools/flagstat", "nothing.flagstat", "not a flagstat report\n");
  LogRecorder logs;
  SamtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  // The three cases plus "kinds" make four; the file without a single flagstat line is not
  // counted.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 samtools flagstat reports"));
  for (const Case& c : cases) {
    const Json& r = m.flagstat.at(c.name);
    // value() falls back to null for a missing key, which then equals the default Json() of the
    // "no_total" case.
    EXPECT_EQ(r.value("flagstat_total", Json()), c.total) << c.name;
    EXPECT_EQ(r.at("mapped_passed_pct"), c.mapped_pct) << c.name;
    EXPECT_EQ(r.at("mapped_passed"), 950) << c.name;
    EXPECT_EQ(r.at("mapped_failed"), 10) << c.name;
    // Numbers in Json compare by value, so 0 and 0.0 are equal and the next check alone would not
    // notice a change of type. "N/A" has to become the integer 0.
    EXPECT_TRUE(r.at("mapped_failed_pct").is_number_integer()) << c.name;
    EXPECT_EQ(r.at("mapped_failed_pct"), 0) << c.name;
  }
  const Json& k = m.flagstat.at("kinds");
  EXPECT_EQ(k.at("mapped_passed"), 3);  // the "primary mapped" line matches no kind
  // The line says "100%", yet the stored share has to be a float like those of the other samples.
  EXPECT_TRUE(k.at("mapped_passed_pct").is_number_float());
  EXPECT_EQ(k.at("with_mate_mapped_to_a_different_chr_passed"), 2);
  EXPECT_EQ(k.at("with_mate_mapped_to_a_different_chr_(mapQ_>=_5)_passed"), 1);
  EXPECT_EQ(k.at("secondary_passed"), 0);  // too large for a count
  EXPECT_FALSE(m.flagstat.count("nothing"));
  // A file that yields nothing must not be listed as a data source either.
  EXPECT_EQ(local(rep().data_sources.dump()).find("nothing.flagstat"), std::string::npos);
  EXPECT_EQ(raw("samtools", "reportfold_samtools_flagstat").size(), 4u);
}

TEST_F(GroupDRead, StatsValuesSharesVersionAndInsertSizes) {
  // Covers the forms of an SN line. A name loses its trailing colons, and each space becomes one
  // underscore, so "weird  name::" turns into "weird__name". "SNP" is read too, which shows that
  // the line's first two letters decide. A line without a value, or with text as its value, leaves
  // no key. Of the two version lines the later one counts.
  found("samtools/stats", "a.stats",
        "# This file was produced by samtools stats (1.15+htslib-1.15) and can be plotted\n"
        "# This file was produced by samtools stats (1.16.1+htslib-1.16) and can be plotted\n"
        "SN\traw total sequences:\t1000\t# excluding\n"
        "SN\treads mapped:\t950\n"
        "SN\treads MQ0:\tnan\n"
        "SN\tweird  name::\t3\n"
        "SN\terror rate:\t1.2e-03\t# mismatches\n"
        "SN\tshort\n"
        "SN\tnot a number:\tabc\n"
        "SNP\tsnp line:\t7\n"
        "IS\t0\t5\t5\t0\t0\n"
        "IS\t300\t12\t12\t0\t0\n"
        "IS\t301\t4\t4\n");
  // A total of zero must not lead to a share, and an insert size of 0 as the only row must leave
  // no insert size entry for the sample.
  found("samtools/stats", "zero.stats", "SN\traw total sequences:\t0\nSN\treads mapped:\t0\nIS\t0\t9\t9\t0\t0\n");
  // Insert sizes without any SN value do not make a sample, so this file leaves nothing in either
  // table.
  found("samtools/stats", "only_is.stats", "IS\t300\t12\t12\t0\t0\n");
  // A file cut off in the middle: the version has no closing part and the SN line has no value, so
  // it gives neither a version nor a sample.
  found("samtools/stats", "cut.stats", "# This file was produced by samtools stats (1.16\nSN\traw tot");
  LogRecorder logs;
  SamtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 samtools stats reports"));
  const Json& a = m.stats.at("a");
  // The count is written as "1000" but stored as a float; the equality on the next line would hold
  // for an integer as well.
  EXPECT_TRUE(a.at("raw_total_sequences").is_number_float());
  EXPECT_EQ(a.at("raw_total_sequences"), 1000.0);
  EXPECT_EQ(a.at("reads_mapped"), 950.0);
  // 950 mapped of 1000 raw sequences, times 100.
  EXPECT_EQ(a.at("reads_mapped_percent"), 95.0);
  // "nan" keeps its key with a null value, and no share is derived from it.
  EXPECT_TRUE(a.at("reads_MQ0").is_null());
  EXPECT_FALSE(a.contains("reads_MQ0_percent"));
  EXPECT_EQ(a.at("weird__name"), 3.0);
  EXPECT_EQ(a.at("error_rate"), 1.2e-03);
  EXPECT_EQ(a.at("snp_line"), 7.0);
  EXPECT_FALSE(a.contains("short") || a.contains("not_a_number"));
  EXPECT_EQ(m.insert_sizes.at("a").size(), 1u);  // size 0 and a short line dropped
  const Json& zero = m.stats.at("zero");
  EXPECT_FALSE(zero.contains("reads_mapped_percent"));
  EXPECT_FALSE(m.insert_sizes.count("zero"));
  EXPECT_FALSE(m.stats.count("only_is") || m.insert_sizes.count("only_is"));
  EXPECT_FALSE(m.stats.count("cut"));
  const auto& versions = m.base.versions.at("Samtools");
  // The size is asserted before versions[0] is read, because an index into an empty list is
  // undefined behaviour.
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0].second, "1.16.1");
  std::vector<std::string> ids;
  for (const auto& s : rep().sections) ids.push_back(s.id);
  // No flagstat file was handed over, so only the two sections fed by the stats files appear, in
  // this order.
  EXPECT_EQ(ids, (std::vector<std::string>{"samtools_stats", "samtools_insert_size"}));
}

// Every sample is on the ignore list, yet run() still succeeds: files were found, and only their
// rows are filtered out.
TEST_F(GroupDRead, IgnoredSamplesStillSucceedWithEmptyTables) {
  // This changes the shared configuration object, so it has to be set before run().
  config::CONFIG().value.sample_names_ignore = {"ctrl"};
  found("samtools/stats", "ctrl.stats", "SN\traw total sequences:\t10\nIS\t300\t1\t1\t0\t0\n");
  found("samtools/flagstat", "ctrl.flagstat", "1 + 0 in total (QC-passed reads + QC-failed reads)\n");
  LogRecorder logs;
  SamtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  // The number logged counts samples before the ignore list is applied, so it is 1 although the
  // table below is empty.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 samtools stats reports"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 samtools flagstat reports"));
  // The stats file brings two sections and the flagstat file the third; empty tables do not
  // suppress them.
  EXPECT_EQ(rep().sections.size(), 3u);
  EXPECT_TRUE(raw("samtools", "reportfold_samtools_stats").empty());
  EXPECT_TRUE(raw("samtools", "reportfold_samtools_flagstat").empty());
}

// Without any file each of these modules has to report the missing samples through its return
// value.
TEST_F(GroupDRead, NothingFoundIsNoSamples) {
  EXPECT_EQ(SamtoolsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(FeaturecountsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(BismarkModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(QortsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(HicstuffModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(Macs2Module().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(SnpEffModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(SamblasterModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(SickleModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(DragenReadlensModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  // The recorder starts just before the last module, so the empty Info list speaks for this run
  // alone: no "Found 0" message may be logged.
  LogRecorder logs;
  EXPECT_EQ(DeeptoolsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(logs.at(LogLevel::Info).empty());
}

// The total of a sample is the sum of its readable counts, and the share is the assigned count
// over that total: for s1, 750 + 250 = 1000 and 75 percent. The row "Short" has fewer fields than
// the header and adds nothing, otherwise the total would be 1001.
TEST_F(GroupDRead, FeaturecountsColumnsTotalsAndShares) {
  found("featurecounts", "run1/counts.summary",
        "Status\t\"/x/s1.bam\"\t\"/x/s2.bam\"\t\"/x/s3.bam\"\n"
        "Assigned\t750\t12.5\t0\n"
        "Unassigned_NoFeatures\t250\t10\t0\n"
        "Short\t1\n");
  found("featurecounts", "run2/counts.summary", "\nStatus s4 s5\nAssigned 5 6\n");  // white space from the start
  // This file names s1 again. It must not replace the s1 of run1, whose total of 1000 is checked
  // below.
  found("featurecounts", "run3/counts.summary", "Status\ts1.bam\nUnassigned_NoFeatures\t9\n");  // no Assigned row
  // The same sample in two files: the later count, 4, has to win, and the replacement is logged at
  // debug level.
  found("featurecounts", "run4/counts.summary", "Status\ts9.bam\nAssigned\t3\n");
  found("featurecounts", "run5/counts.summary", "Status\ts9.bam\nAssigned\t4\n");
  LogRecorder logs;
  FeaturecountsModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& s1 = m.samples.at("s1");
  EXPECT_EQ(s1.at("Total"), 1000);
  EXPECT_EQ(s1.at("percent_assigned"), 75.0);
  const Json& s2 = m.samples.at("s2");
  // "12.5" is no whole number, so s2 has no assigned count and thus no share; its total is the 10
  // of the other row alone.
  EXPECT_FALSE(s2.contains("Assigned") || s2.contains("percent_assigned"));
  EXPECT_EQ(s2.at("Total"), 10);
  const Json& s3 = m.samples.at("s3");
  EXPECT_EQ(s3.at("Total"), 0);
  // All counts of s3 are zero, so the share is left out and not divided by zero.
  EXPECT_FALSE(s3.contains("percent_assigned"));
  EXPECT_EQ(m.samples.at("s4").at("Assigned"), 5);
  EXPECT_EQ(m.samples.at("s9").at("Assigned"), 4);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: s9"));
  // s1 to s5 and s9. The second s9 replaces the first, so six files' worth of columns is not the
  // measure here, but six distinct names.
  EXPECT_EQ(m.samples.size(), 6u);
  EXPECT_EQ(m.samples.at("s5").at("Assigned"), 6);
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 6 featurecounts reports"));
  EXPECT_EQ(raw("featurecounts", "featurecounts").size(), 6u);
}

// Every field loses its double quotes before it is read: the header word, the row labels and the
// counts as well as the sample columns, so a summary written with quoted fields is still read.
TEST_F(GroupDRead, FeaturecountsQuotedFieldsAreRead) {
  // The second count is wrapped in two pairs of quotes, while the last one has none, so both forms
  // meet in the same column.
  found("featurecounts", "q/counts.summary",
        "\"Status\"\t\"q1.bam\"\t\"q2.bam\"\n"
        "\"Assigned\"\t\"30\"\t\"\"8\"\"\n"
        "\"Unassigned_Unmapped\"\t\"10\"\t2\n");
  FeaturecountsModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& q1 = m.samples.at("q1");
  EXPECT_EQ(q1.at("Assigned"), 30);
  EXPECT_EQ(q1.at("Unassigned_Unmapped"), 10);
  // 30 + 10 = 40, so 30 assigned reads make 75 percent.
  EXPECT_EQ(q1.at("Total"), 40);
  EXPECT_EQ(q1.at("percent_assigned"), 75.0);
  const Json& q2 = m.samples.at("q2");
  EXPECT_EQ(q2.at("Assigned"), 8);  // every quote at both ends goes
  EXPECT_EQ(q2.at("Total"), 10);
}

// Reads three kinds of Bismark reports from fixture files, which are handed over under other paths
// than they have on disk, because the sample name comes from the path given here.
TEST_F(GroupDRead, BismarkReportsVersionsAndShares) {
  const fs::path b = kGroupDFixtures / "bismark";
  found("bismark/align", "s1/sample1_bismark_bt2_PE_report.txt", slurp(b / "s1/sample1_bismark_bt2_PE_report.txt"));
  found("bismark/align", "s2/sample2_bismark_bt2_SE_report.txt", slurp(b / "s2/sample2_bismark_bt2_SE_report.txt"));
  // Has a version but no counts. It still becomes a sample, with the version and a share of 0.0 as
  // its only two entries.
  found("bismark/align", "s3/only_version_PE_report.txt", "Bismark report for: x.fq (version: v0.23.1)\n");
  // The same text under another name. The endings "_bismark_bt2_PE_report.txt" and
  // "_bismark_PE_report.txt" both reduce to "sample1", which causes the duplicate message checked
  // below.
  found("bismark/align", "s4/sample1_bismark_PE_report.txt", slurp(b / "s1/sample1_bismark_bt2_PE_report.txt"));
  found("bismark/align", "s5/junk_SE_report.txt", "no report here\n");
  found("bismark/dedup", "s1/sample1.deduplication_report.txt",
        slurp(b / "s1/sample1_bismark_bt2_pe.deduplication_report.txt"));
  found("bismark/meth_extract", "s1/sample1_bismark_splitting_report.txt",
        slurp(b / "s1/sample1_bismark_bt2_pe_splitting_report.txt"));
  LogRecorder logs;
  BismarkModule m;
  ASSERT_FALSE(m.run().has_value());
  // Three alignment samples, one deduplication and one methylation extraction report. The repeated
  // sample1 counts once and the junk file not at all.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 5 bismark reports"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate alignment sample log found! Overwriting: sample1"));
  const SampleData& align = m.bismark_data.at("alignment");
  ASSERT_EQ(align.size(), 3u);
  const Json& pe = align.at("sample1");
  const Json& se = align.at("sample2");
  for (const char* key : {"total_reads", "aligned_reads", "no_alignments", "ambig_reads", "discarded_reads", "total_c",
                          "meth_cpg", "unmeth_chh", "percent_cpg_meth", "strand_ot", "strand_ob", "strand_ctot"}) {
    // contains() goes first so that at(), which throws on a missing key, is reached only for a key
    // that is there.
    EXPECT_TRUE(pe.contains(key) && pe.at(key).is_number_float()) << key;
    EXPECT_TRUE(se.contains(key)) << key;
  }
  EXPECT_EQ(pe.at("total_reads"), 10000.0);
  EXPECT_EQ(pe.at("percent_aligned"), 75.0);
  EXPECT_EQ(pe.at("strand_directional"), "directional");
  // The single-end report gives no such entry, and the key has to stay absent instead of holding
  // an empty text.
  EXPECT_FALSE(se.contains("strand_directional"));
  EXPECT_EQ(se.at("version"), 0.24);  // two parts read as a number
  const Json& only = align.at("only_version_PE_report");
  EXPECT_EQ(only.at("percent_aligned"), 0.0);
  EXPECT_EQ(only.size(), 2u);
  std::vector<std::string> versions;
  for (const auto& [sample, v] : m.base.versions.at("Bismark")) versions.push_back(v);
  std::sort(versions.begin(), versions.end());
  // Only the three-part versions are listed. That of sample2 was read as the number 0.24 and adds
  // no entry, and the repeated sample1 does not add 0.22.3 a second time.
  EXPECT_EQ(versions, (std::vector<std::string>{"0.22.3", "0.23.1"}));
  EXPECT_EQ(m.bismark_data.at("dedup").at("sample1").at("dup_reads_percent"), 20.0);
  EXPECT_EQ(m.bismark_data.at("dedup").at("sample1").at("dedup_reads"), 6000.0);
  EXPECT_EQ(m.bismark_data.at("methextract").at("sample1").at("unmeth_chh"), 296800.0);
  EXPECT_EQ(raw("bismark", "bismark_alignment").size(), 3u);
  EXPECT_EQ(local(rep().data_sources.dump()).find("junk"), std::string::npos);
}

TEST_F(GroupDRead, BismarkMbiasSeriesAndNucleotideTables) {
  // The first column is the position, the fourth the methylation and the fifth the coverage. "+5"
  // becomes position 5 and "-3" stays negative with a null for its "nan". Position "1.5" and
  // coverage "12.0" are no whole numbers, so those rows are dropped. A context without a read
  // number belongs to R1, as the CpG key below shows, and the CHH heading without rows creates no
  // series.
  found("bismark/m_bias", "a/a_bismark.M-bias.txt",
        "1\t1\t1\t50\t2\n"  // before any context: ignored
        "CHG context (R2)\n+5\t1\t1\t75\t12\n-3\t1\t1\tnan\t4\n1.5\t1\t1\t1\t1\n2\t1\t1\t1\t12.0\n"
        "CpG context\n1\t1\t1\t10\t3\n"
        "XYZ context (R1)\n9\t1\t1\t10\t3\n"
        "CHH context (R1)\n");
  found("bismark/m_bias", "b/b_bismark.M-bias.txt", "CHG context (R2)\n1\t1\t1\t20\t5\n");
  // Column names are lowered and joined with underscores behind the letter of the row. The C row
  // is one field short and the G row one field long; "short" has no value field.
  found("bismark/bam2nuc", "a/a.nucleotide_stats.txt",
        "Sequence\tPercent Coverage\tCount\nA\t25.0\t10\nC\t12\nG\t1\t2\t3\nshort\n");
  LogRecorder logs;
  BismarkModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 bismark reports"));  // series, not samples
  // CHG_R2, shared by both files, and CpG_R1.
  ASSERT_EQ(m.mbias_data.size(), 2u);
  const Json& chg = m.mbias_data.at("CHG_R2").at("a");
  EXPECT_EQ(chg.at("meth_5"), 75.0);
  EXPECT_TRUE(chg.at("meth_5").is_number_float());
  EXPECT_EQ(chg.at("cov_5"), 12);
  EXPECT_TRUE(chg.at("meth_-3").is_null());
  // A methylation and a coverage key for each of the positions 5 and -3.
  EXPECT_EQ(chg.size(), 4u);
  EXPECT_EQ(m.mbias_data.at("CHG_R2").at("b").at("meth_1"), 20.0);
  EXPECT_EQ(m.mbias_data.at("CpG_R1").at("a").at("cov_1"), 3);
  // Takes the only entry through begin(), so the test does not depend on how the sample is named.
  const Json& nuc = m.bismark_data.at("bam2nuc").begin()->second;
  // Values of this table stay text as written in the file; they are compared with strings here.
  EXPECT_EQ(nuc.at("A_percent_coverage"), "25.0");
  EXPECT_EQ(nuc.at("C_percent_coverage"), "12");
  EXPECT_FALSE(nuc.contains("C_count"));
  EXPECT_EQ(nuc.at("G_count"), "2");
  EXPECT_EQ(nuc.size(), 5u);                  // a field beyond the header dropped
  EXPECT_TRUE(rep().saved_raw_data.empty());  // no reports: no tables, no columns
}

// A nucleotide table by itself does not make Bismark succeed, although it is read when there are
// other files. The further modules run with that file still handed over and must not pick it up,
// since it lies under a Bismark key.
TEST_F(GroupDRead, BismarkNucleotideTablesAloneAreNoSamples) {
  found("bismark/bam2nuc", "a/a.nucleotide_stats.txt", "Sequence\tCount\nA\t1\n");
  EXPECT_EQ(BismarkModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(QortsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(HicstuffModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(Macs2Module().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(SnpEffModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(SamblasterModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(SickleModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(DragenReadlensModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  LogRecorder logs;
  EXPECT_EQ(DeeptoolsModule().run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(logs.at(LogLevel::Info).empty());
}

TEST_F(GroupDRead, DeeptoolsFragmentCoverageAndFilteringTables) {
  // A row that sampled no fragments keeps only its columns from index 19 on.
  std::string header, zero_row = "none.bam\t0", full_row = "full.bam\t5";
  // Builds a header c1 to c20 behind an empty first field. The rows already hold their c1, so the
  // loop adds values from j = 2 on. In the zero row each value equals its column number, which
  // lets the checks see which column a value came from.
  for (int j = 1; j <= 20; ++j) {
    header += "\tc" + std::to_string(j);
    if (j > 1) zero_row += "\t" + std::to_string(j);
    if (j > 1) full_row += j == 4 ? "\t253.5" : j == 5 ? "\t-0.5" : j == 6 ? "\tx" : "\t1";
  }
  found("deeptools/bamPEFragmentSizeTable", "t/table.txt", header + "\n" + zero_row + "\n" + full_row + "\n");
  // A header without rows gives no sample and must not show up among the data sources.
  found("deeptools/bamPEFragmentSizeTable", "t/header_only.txt", header + "\n");
  // Samples are collected run by run. A has the rows 1 and 3, then B follows, then A again under a
  // path with a trailing slash, which cleans to the same name. A size that is no number creates no
  // sample C.
  found("deeptools/bamPEFragmentSizeDistribution", "d/dist.txt",
        "#bamPEFragmentSize\nSize\tOccurrences\tSample\n1\t2\tA.bam\n3\t4\tA.bam\n5\t6\tB.bam\n7\t8\tdir/sub/A.bam/\n"
        "x\t1\tC.bam\n");
  found("deeptools/plotCoverageStdout", "c/one_line.txt", "sample\tmean\tstd\tmin\t25%\t50%\t75%\tmax\n");
  // Rows count only from the quoted header on, so the 9 before it is ignored. For R the values 1,
  // 1.0 and 2 give two of three for 1 and one of three for 2: equal numbers written differently
  // share a bin. The last row has no sample columns and must not enlarge the divisor. For x all
  // three spellings of 3 fall together.
  found("deeptools/plotCoverageOutRawCounts", "c/raw.txt",
        "#plotCoverage --outRawCounts x\nchr1\t0\t1\t9\n#'chr'\t'start'\t'end'\t'R.bam'\tx\n"
        "chr1\t0\t1\t1\t3\nchr1\t1\t2\t1.0\t3.0\nchr1\t2\t3\t2\t3.000000\nchr1\t3\t4\n");
  // The first number is the total the others are divided by: 1000000 of 2000000 is 50 percent, and
  // the total itself is kept in millions as 2.0. The "x" does not cost F its row, but a total of
  // zero or one that is no number does, as for Z and N.
  found("deeptools/estimateReadFiltering", "e/filter.txt",
        "Sample\tTotal Reads\t...\n"
        "F.bam\t2000000\t1000000\t0\t0\tx\t0\t0\t0\t0\t0\t0\n"
        "Z.bam\t0\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\n"
        "N.bam\tmany\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1\n");
  LogRecorder logs;
  DeeptoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& none = m.data.at("none");
  EXPECT_FALSE(none.contains("c18"));
  EXPECT_EQ(none.at("c19"), 19);
  // c19 and c20.
  EXPECT_EQ(none.size(), 2u);
  const Json& full = m.data.at("full");
  EXPECT_EQ(full.at("c1"), 5);
  // 253.5 goes to 254 and the -0.5 of the next column to -1: halves are rounded away from zero.
  EXPECT_EQ(full.at("c4"), 254);
  EXPECT_EQ(full.at("c5"), -1);
  EXPECT_FALSE(full.contains("c6"));
  EXPECT_EQ(m.data.at("A").at("frag_size_dist"), Json::parse("[[7, 8]]"));  // the later run replaces
  EXPECT_EQ(m.data.at("B").at("frag_size_dist"), Json::parse("[[5, 6]]"));
  EXPECT_FALSE(m.data.count("C"));
  const Json& dist = m.data.at("R").at("coverage_dist");
  ASSERT_EQ(dist.size(), 2u);
  // Accepts the pairs in either order by choosing the expected share from the value, and compares
  // with a tolerance because thirds have no exact double.
  for (const Json& pair : dist) EXPECT_DOUBLE_EQ(pair[1].get<double>(), pair[0] == 1.0 ? 2.0 / 3 : 1.0 / 3);
  EXPECT_EQ(m.data.at("x").at("coverage_dist"), Json::parse("[[3.0, 1.0]]"));
  const Json& filt = m.data.at("F");
  EXPECT_EQ(filt.at("M_Entries"), 2.0);
  EXPECT_EQ(filt.at("pct_Aligned"), 50.0);
  EXPECT_EQ(filt.at("pct_MAPQ"), 0.0);
  EXPECT_FALSE(m.data.count("Z") || m.data.count("N"));
  // Compared with the size of the merged table, since several kinds of files add to the same
  // sample and a count of files would not match.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found " + std::to_string(m.data.size()) + " total deepTools samples"));
  const std::string sources = rep().data_sources.dump();
  EXPECT_EQ(sources.find("header_only"), std::string::npos);
  EXPECT_EQ(sources.find("one_line"), std::string::npos);
  EXPECT_NE(sources.find("raw.txt"), std::string::npos);
}

TEST_F(GroupDRead, DeeptoolsCorrelationPcaEnrichmentFingerprintProfile) {
  // Ends the first matrix block with an empty line, after which the row of 'b' has no column names
  // to go with.
  found("deeptools/plotCorrelationData", "a/corr.tab",
        "#plotCorrelation --outFileCorMatrix x\n\t'a'\t'b'\n'a'\t1.0\n\n'b'\t0.5\t1.0\n");
  found("deeptools/plotCorrelationData", "b/corr.tab", "\t'b'\n'a'\t0.25\n");
  // The first field has to be a whole number to name a component: "+3" gives PC3 and "-1" gives
  // PC-1, but "1.5" must not be cut down to PC1 and a bare "+" is nothing. The "+3" row is one
  // value short, so c gets no PC3.
  found("deeptools/plotPCAData", "p/pca.tab",
        "Component\ta\tb\tc\n1.5\t1\t1\t1\n+\t1\t1\t1\n+3\tnan\t2\n-1\t4\t5\t6\n");
  found("deeptools/plotEnrichment", "e/enrich.tab",
        "file\tfeatureType\tpercent\tfeatureReadCount\ttotalReadCount\n"
        "a\tgenes\t12.5\t10.5\t100\n");
  // A single line is taken for the header, so b gets no enrichment values from it.
  found("deeptools/plotEnrichment", "e/single.tab", "b\tgenes\t1\t1\t1\n");
  found("deeptools/plotFingerprintOutQualityMetrics", "q/metrics.txt",
        "Sample\tAUC\tSynthetic AUC\tX-intercept\tSynthetic X-intercept\tElbow Point\tSynthetic Elbow Point\n"
        "a\t0.3\t0.5\t0.25\t0.1\t0.7\t0.5\n");
  found("deeptools/plotFingerprintOutQualityMetrics", "q/six.txt", "a\t1\t2\t3\t4\t5\nb\t1\t2\t3\t4\t5\n");
  // The later "bins" line is the one that counts, and the later row of b replaces the earlier one.
  // Values are paired with bins from the left, 10 with 5 and 20 with 6; bin 30 has no value and
  // yields no point.
  found("deeptools/plotProfile", "r/profile.tab",
        "bins\t\t9\t9\nbin labels\t\tx\ty\tx\nbins\t\t10\t20\t30\nb\t1\t2\tz\nb\t5\t6\n");
  DeeptoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& a = m.data.at("a");
  EXPECT_EQ(a.at("corr_a"), 1.0);
  // The second matrix adds corr_b to what the first one gave a, and corr_a stays.
  EXPECT_EQ(a.at("corr_b"), 0.25);                  // the later file's value, key by key
  EXPECT_FALSE(m.data.at("b").contains("corr_a"));  // after the empty line no column is left
  // at() would throw on a missing key, so this shows that "nan" is kept as a null value.
  EXPECT_EQ(a.at("PC3"), nullptr);
  EXPECT_EQ(m.data.at("b").at("PC3"), 2.0);
  // count() guards at(), which throws when the sample is missing altogether.
  EXPECT_FALSE(m.data.count("c") && m.data.at("c").contains("PC3"));
  EXPECT_EQ(m.data.at("c").at("PC-1"), 6.0);
  EXPECT_FALSE(a.contains("PC1"));
  // 10.5 reads are rounded up to a whole 11.
  EXPECT_EQ(a.at("genes_count"), 11);
  EXPECT_EQ(a.at("genes_percent"), 12.5);
  EXPECT_FALSE(m.data.at("b").contains("genes_count"));
  // The file gives a fraction, 0.25, and the module keeps it as 25 percent.
  EXPECT_EQ(a.at("X-intercept"), 25.0);
  EXPECT_FALSE(a.contains("AUC") || a.contains("Synthetic AUC"));
  EXPECT_EQ(m.data.at("b").at("profile"), Json::parse("[[10.0, 5.0], [20.0, 6.0]]"));
}

TEST_F(GroupDRead, QortsSummariesMergeAndDerive) {
  // Three samples for one derived share: a has both counts, b a total of zero, and c lacks the
  // nonzero count because its row is short.
  found("qorts", "runs/x/QC.summary.txt",
        "FIELD\n"  // a single field: the next line is the header
        "FIELD\ta\tb\tc\n"
        "Genes_Total\t20000\t0\t10\n"
        "Genes_WithNonzeroCounts\t15000\t5\n"
        "Comma\t0,97\t1,234.5\tinf\n"
        "Short\t1\n");
  found("qorts", "runs/y/QC.summary.txt", "FIELD\ta\nComma\t2\nOther\tNaN\n");
  found("qorts", "runs/y3/QC.summary.txt", "FIELD\tX_COUNT\tY\tZ\nOnly\t1\t2\t3\n");  // three columns: no folder name
  // The only column is called COUNT, so the sample takes the name of its folder, "sampleS". The
  // lines end in a carriage return, which must end up neither in the column name nor in the value.
  found("qorts", "deep/sampleS/QC.summary.txt", "FIELD\tCOUNT\r\nGenes_Total\t4\r\n");
  found("qorts", "runs/z/QC.summary.txt", "FIELD\tempty\n");
  LogRecorder logs;
  QortsModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: a"));
  // Only the field both files give is replaced, and that is told once.
  const auto warnings = logs.at(LogLevel::Warn);
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
  EXPECT_TRUE(has(warnings[0], "QoRTs: sample \"a\" of " + (here.path / "runs/x/QC.summary.txt").string() +
                                   " is replaced by that of " + (here.path / "runs/y/QC.summary.txt").string()))
      << warnings[0];
  const Json& a = m.data.at("a");
  // 15000 / 20000 * 100.
  EXPECT_EQ(a.at("Genes_PercentWithNonzeroCounts"), 75.0);
  EXPECT_EQ(a.at("Comma"), 2.0);  // the second file's value
  // "NaN" becomes the integer 0, unlike readable values, which are compared as floats.
  EXPECT_EQ(a.at("Other"), 0);
  EXPECT_TRUE(a.at("Other").is_number_integer());
  EXPECT_EQ(a.at("Genes_Total"), 20000.0);  // kept from the first file
  // "1,234.5" is not readable as a number here, so the key is missing instead of holding a part of
  // it.
  EXPECT_FALSE(m.data.at("b").contains("Comma"));
  EXPECT_FALSE(m.data.at("b").contains("Genes_PercentWithNonzeroCounts"));
  // "inf" is stored as 0, since JSON has no form for infinity.
  EXPECT_EQ(m.data.at("c").at("Comma"), 0);
  EXPECT_FALSE(m.data.at("c").contains("Genes_PercentWithNonzeroCounts"));
  EXPECT_EQ(m.data.at("X_COUNT").at("Only"), 1.0);
  EXPECT_EQ(m.data.at("sampleS").at("Genes_Total"), 4.0);
  EXPECT_FALSE(m.data.count("empty"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found " + std::to_string(m.data.size()) + " QoRTs reports"));
  // a, b and c, the three columns of y3, and sampleS. The file with a header only adds none.
  EXPECT_EQ(m.data.size(), 7u);
}

TEST_F(GroupDRead, HicstuffStatisticsLogs) {
  // The statistics are written as a Python dictionary, with single quotes and True, which the
  // module has to turn into JSON before it can parse them.
  const std::string dict =
      "{'Sample': 'one', 'Total read pairs': 200, 'Mapped reads': 360, 'Recovered contacts': 160, "
      "'PCR duplicates': 16, 'Final contacts': 120, 'Flag': True}";
  // Blank lines after the dictionary do not matter; it still counts as the last line with content.
  found("hicstuff/pipeline_stats", "a/a.txt", "## hicstuff: v3.1.0\nlog\n" + dict + "\n\n  \n");
  found("hicstuff/pipeline_stats", "b/b.txt", "\n## hicstuff: v3.1.0\n{'Sample': 'two', 'Total read pairs': '5'}\n");
  found("hicstuff/pipeline_stats", "c/c.txt", dict + "\nmore text\n");                   // not the last line
  found("hicstuff/pipeline_stats", "d/d.txt", "{'Sample': 'three', 'Name': 'it's'}\n");  // apostrophe
  found("hicstuff/pipeline_stats", "e/e.txt", "{'Sample': 'four', 'x': nan}\n");         // no JSON
  // A number as sample name. The report is kept under the empty name, which makes the third entry
  // next to "one" and "two".
  found("hicstuff/pipeline_stats", "f/f.txt", "{'Sample': 5, 'Total read pairs': 10, 'Mapped reads': 4}\n");
  LogRecorder logs;
  HicstuffModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.stats.size(), 3u);
  const Json& one = m.stats.at("one");
  EXPECT_EQ(one.at("version"), "v3.1.0");
  EXPECT_EQ(one.at("Flag"), true);
  EXPECT_FALSE(m.stats.at("two").contains("version"));  // the version line is not at the start
  EXPECT_TRUE(m.stats.count(""));                       // a numeric sample entry names nothing
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 hicstuff pipeline reports"));
  ASSERT_FALSE(rep().general_stats.empty());
  const std::string dumped = report::general_stats_json(rep().general_stats.back()).dump();
  // Reads are counted singly but pairs are given, so the divisor is doubled: 360 / (2 * 200) = 90
  // percent.
  EXPECT_NE(dumped.find("\"pct_mapped\":90.0"), std::string::npos) << dumped;
  // Duplicates are measured against the recovered contacts: 16 / 160.
  EXPECT_NE(dumped.find("\"pct_pcr_dups\":10.0"), std::string::npos) << dumped;
  // The final contacts are measured against all read pairs: 120 / 200.
  EXPECT_NE(dumped.find("\"pct_final\":60.0"), std::string::npos) << dumped;
  EXPECT_EQ(dumped.find("two"), std::string::npos) << dumped;  // a total written as text: no row
  std::vector<std::string> ids;
  for (const auto& s : rep().sections) ids.push_back(s.id);
  EXPECT_EQ(ids, std::vector<std::string>{"hicstuff_read_fate"});
  EXPECT_EQ(raw("hicstuff", "reportfold_hicstuff").size(), 3u);
  std::vector<std::string> versions;
  for (const auto& [sample, v] : m.base.versions.at("hicstuff")) versions.push_back(v);
  // Two reports have no version at their start, yet the list holds a single empty entry next to
  // v3.1.0.
  EXPECT_EQ(versions, (std::vector<std::string>{"v3.1.0", ""}));
}

TEST_F(GroupDRead, HicstuffDistanceLawAlone) {
  // Fields are split at tabs after the white space around the line is removed. The third field
  // names the chromosome, and without it the row goes to "genome". A repeated distance replaces
  // the earlier value, so 10 ends at 0.75; 5.9 is cut to 5 and "inf" becomes null. The line "d"
  // and the one split by a space are skipped.
  found("hicstuff/distancelaw", "a/lawA.txt",
        "# header\n10\t0.5\tchr1 \n\t20\t0.25\tchr1\n10\t0.75\tchr1\nd\tp\n30 0.1\n5.9\tinf\n");
  found("hicstuff/distancelaw", "b/lawB.txt", "10 0.5\n20 0.25\n");  // spaces only: one field a line
  LogRecorder logs;
  HicstuffModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.distance_law.size(), 1u);
  const Json& law = m.distance_law.at("lawA");
  EXPECT_EQ(law.dump(), R"({"chr1":{"10":0.75,"20":0.25},"genome":{"5":null}})");
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 hicstuff distance-law files"));
  std::vector<std::string> ids;
  for (const auto& s : rep().sections) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"hicstuff_distance_law_ps", "hicstuff_distance_law_slope"}));
  // Raw data is written for the pipeline statistics only, and there are none in this run.
  EXPECT_FALSE(rep().saved_raw_data.count("hicstuff"));
}

TEST_F(GroupDRead, Macs2PeakTables) {
  // A header, an empty line and three peaks; only the peaks may count.
  found("macs2", "a/plain_peaks.xls", "chr\tstart\tend\nchr1\t1\t2\nchr1\t3\t4\n\nchr2\t5\t6\n");
  // There is no header, and all four lines are peaks: the first line must not be skipped just for
  // being first.
  found("macs2", "b/nohead_peaks.xls", "chr1\t1\t2\nchr1\t3\t4\nchr2\t5\t6\nchr2\t7\t8\n");
  // Later comment lines win: the sample is called "second", without the file ending, and the
  // version is 2.2.
  found("macs2", "c/named_peaks.xls",
        "# name = first\n# name = second_peaks.xls\n# fragment size is determined as 200 bps\n"
        "# Redundant rate in treatment: .\n# This file is generated by MACS version 2.1\n"
        "# This file is generated by MACS version 2.2\n# unmatched\nchr1\t1\t2\tpeak_start_1\nchr1\t1\t2\tp\n");
  // An empty file is still a sample, with zero peaks.
  found("macs2", "d/empty_peaks.xls", "");
  // Takes its name from the "# name" line and not from the file, and so meets the sample of the
  // file before it.
  found("macs2", "e/dup_peaks.xls", "# d = 10\n# name = second\nchr1\t1\t2\n");
  LogRecorder logs;
  Macs2Module m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.data.at("plain").dump(), R"({"peak_count":3})");
  EXPECT_EQ(m.data.at("nohead").at("peak_count"), 4);
  // The whole record is replaced, with no merging by key: fragment_size from the first file has to
  // be gone.
  const Json& second = m.data.at("second");  // the later file, whole
  EXPECT_EQ(second.at("d"), 10.0);
  EXPECT_FALSE(second.contains("fragment_size"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: second"));
  EXPECT_EQ(m.data.at("empty").at("peak_count"), 0);
  // plain, nohead, second and empty. The two files called "second" make one sample.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 macs2 logs"));
  ASSERT_EQ(m.base.versions.at("MACS2").size(), 1u);
  EXPECT_EQ(m.base.versions.at("MACS2")[0].second, "2.2");
  EXPECT_EQ(m.base.doi, (std::vector<std::string>{"10.1101/496521", "10.1186/gb-2008-9-9-r137"}));
  EXPECT_EQ(m.base.extra.size(), 229u);
}

TEST_F(GroupDRead, Macs2NamedRecordValues) {
  found("macs2", "c/named_peaks.xls",
        "# name = x\n# fragment size is determined as 200 bps\n# tag size is determined as 200 bps\n"
        "# Redundant rate in treatment: .\n# Redundant rate in control: 0.05\n");
  Macs2Module m;
  ASSERT_FALSE(m.run().has_value());
  const Json& x = m.data.at("x");
  EXPECT_EQ(x.at("fragment_size"), 200.0);
  // A "." stands where the rate would be; it is stored as 0.0 and not left out.
  EXPECT_EQ(x.at("treatment_redundant_rate"), 0.0);
  EXPECT_EQ(x.at("control_redundant_rate"), 0.05);
  EXPECT_EQ(x.at("peak_count"), 0);
}

TEST_F(GroupDRead, SnpEffSummaryValues) {
  // The sample is named after the folder, "t". Fields are split at the comma, so "1,234" gives
  // 1.0. A key repeated under a later heading takes the later value, 2.5, and "inf" is stored as
  // 0.
  found("snpeff", "t/a.csv",
        "SnpEff_version , SnpEff 5.1d (build 2022-04-19 15:49), by someone\n"
        "Number_of_variants_before_filter , 1234567\nChange_rate , 1,234\n# Section\nTs_Tv_ratio , 2.0\n"
        "# Again\nTs_Tv_ratio , 2.5\nodd , inf\n");
  found("snpeff", "t/b.csv", "SnpEff_version , SnpEff 5.1d\n# Heading only\ntext line\n");  // same folder, no values
  found("snpeff", "u/c.csv", "SnpEff_version , SnpEff 4.3t\n# x\nChange_rate , 7\n");
  // The second file of folder "u" replaces the first, so 8 is expected instead of 7.
  found("snpeff", "u/d.csv", "Change_rate , 8\n");
  LogRecorder logs;
  SnpEffModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& t = m.samples.at("t");
  EXPECT_TRUE(t.at("Number_of_variants_before_filter").is_number_float());
  EXPECT_EQ(t.at("Number_of_variants_before_filter"), 1234567.0);
  EXPECT_EQ(t.at("Change_rate"), 1.0);
  EXPECT_EQ(t.at("Ts_Tv_ratio"), 2.5);
  EXPECT_EQ(t.at("odd"), 0);
  EXPECT_FALSE(t.contains("SnpEff_version"));
  EXPECT_EQ(m.samples.at("u").at("Change_rate"), 8.0);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: u"));
  std::vector<std::string> versions;
  for (const auto& [sample, v] : m.base.versions.at("SnpEff")) versions.push_back(v);
  // One entry for each folder's version: b.csv repeats 5.1d for the same sample and d.csv gives
  // none.
  EXPECT_EQ(versions, (std::vector<std::string>{"5.1d", "4.3t"}));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 SnpEff reports"));
}

TEST_F(GroupDRead, SamblasterNamesAndCounts) {
  const std::string counts = "samblaster: Marked 1200 of 10000 (12.00%) total read ids as duplicates\n";
  found("samblaster", "f1/a.log",
        "samblaster: Version 0.1.26\nsamblaster: Opening /data/run1/S1.sam for read.\n" + counts);
  // The input line names a read group between doubled backslashes, which in the log itself are two
  // characters each. That name, "rg7", is preferred to the "S2.sorted" of the line before.
  found("samblaster", "f2/a.log",
        "samblaster: Opening S2.sorted.bam for read.\nsamblaster: Inputting \\\\tID:rg7\\\\tSM\n" +
            std::string("samblaster: Removed 5 of 10 (50.00%) total\n"));
  found("samblaster", "f3/a.log", "samblaster: Version 10.1.2\nsamblaster: Opening stdin for read.\n" + counts);
  // Here the log has single backslashes around the read group, which do not match, so the name
  // stays the one from the opening line.
  found("samblaster", "f4/a.log",
        "samblaster: Opening x\\\\y\\\\S4.sam for read.\nsamblaster: Inputting \\tID:no\\t\n" + counts);
  found("samblaster", "f5/a.log", "samblaster: Version 0.1.24\nsamblaster: Opening S5.sam for read.\n");  // no counts
  LogRecorder logs;
  SamblasterModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& s1 = m.samblaster_data.at("S1");
  EXPECT_EQ(s1.at("n_dups"), 1200);
  EXPECT_EQ(s1.at("n_tot"), 10000);
  // 10000 - 1200, derived since the log gives only the marked and the total number.
  EXPECT_EQ(s1.at("n_nondups"), 8800);
  EXPECT_EQ(s1.at("pct_dups"), 12.0);
  EXPECT_EQ(m.samblaster_data.at("rg7").at("pct_dups"), 50.0);        // the later line names the sample
  EXPECT_TRUE(m.samblaster_data.count((here.path / "f3").string()));  // stdin: the folder
  EXPECT_TRUE(m.samblaster_data.count("x\\\\y\\\\S4"));               // only "/" separates folders
  // Without a line of counts there is no sample, however complete the rest of the log is.
  EXPECT_FALSE(m.samblaster_data.count("S5"));
  // The entries come from f1 and f5. The latter shows that a version is recorded even from a log
  // that gives no sample.
  ASSERT_EQ(m.base.versions.at("Samblaster").size(), 2u);  // 10.1.2 does not match
  EXPECT_EQ(m.base.versions.at("Samblaster")[0].first, (here.path / "f1").string());
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 Samblaster reports"));
}

TEST_F(GroupDRead, SickleCountsTotalsAndShare) {
  // The thousands separator is removed, so "1,000" is read as 1000. The totals add paired and
  // single records: 1000 + 20 kept and 40 + 10 discarded, and the share is 50 of all 1070.
  found("sickle", "p/a.log",
        "FastQ paired records kept: 1,000 (500 pairs)\nFastQ single records kept: 20 (from PE1: 20)\n"
        "FastQ paired records discarded: 40 (20 pairs)\nFastQ single records discarded: 10 (from PE1: 10)\n");
  found("sickle", "s/a.log", "FastQ single records kept: 90\nFastQ single records discarded: 10\n");
  // "paired single" counts as single. The paired number is too large for 64 bits and is dropped
  // with its key.
  found("sickle", "q/a.log", "FastQ paired single records kept: 7\nFastQ paired records kept: 99999999999999999999\n");
  // An empty log already claims the sample of its folder, so the next file reports a duplicate
  // even though nothing of value is lost.
  found("sickle", "e/a.log", "");
  found("sickle", "e/b.log", "FastQ paired records kept: 3\n");
  // A single-end run's own lines.
  found("sickle", "se/a.log",
        "\nSE input file: reads.fastq\n\nTotal FastQ records: 10000\nFastQ records kept: 9400\n"
        "FastQ records discarded: 600\n\n");
  LogRecorder logs;
  SickleModule m;
  // A sample is keyed by the full path of its folder, since the logs themselves carry no name.
  const auto folder = [&](const char* name) { return (here.path / name).string(); };
  ASSERT_FALSE(m.run().has_value());
  const Json& p = m.sickle_data.at(folder("p"));
  EXPECT_EQ(p.at("reads_paired_kept"), 1000);
  EXPECT_EQ(p.at("reads_total_kept"), 1020);
  EXPECT_EQ(p.at("reads_total_discarded"), 50);
  EXPECT_DOUBLE_EQ(p.at("percentage_discarded").get<double>(), 50.0 / 1070 * 100);
  const Json& s = m.sickle_data.at(folder("s"));
  EXPECT_EQ(s.at("reads_total_kept"), 90);
  EXPECT_EQ(s.at("percentage_discarded"), 10.0);
  const Json& q = m.sickle_data.at(folder("q"));
  EXPECT_EQ(q.at("reads_single_kept"), 7);
  EXPECT_FALSE(q.contains("reads_paired_kept"));
  const Json& e = m.sickle_data.at(folder("e"));
  EXPECT_EQ(e.at("reads_total_kept"), 3);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: " + folder("e")));
  const Json& se = m.sickle_data.at(folder("se"));
  // Lines without "paired" or "single" are those of a single-end run and are stored as single
  // records.
  EXPECT_EQ(se.at("reads_single_kept"), 9400);
  EXPECT_EQ(se.at("reads_total_kept"), 9400);
  EXPECT_EQ(se.at("reads_total_discarded"), 600);
  // 600 discarded of 9400 + 600 records.
  EXPECT_EQ(se.at("percentage_discarded"), 6.0);
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 5 Sickle reports"));
}

TEST_F(GroupDRead, DragenReadlensMetricsStayInTheModule) {
  found("dragen_readlens", "a/S1.readlens_metrics.csv", "LEN,Read1,Mean,7\n");
  // The read name has to match exactly: neither the small letter nor the leading space is
  // accepted. The file therefore yields no metrics for S2.
  found("dragen_readlens", "b/S2.readlens_metrics.csv", "LEN,read1,Mean,1\nLEN, Read1,Mean,1\n");
  // The same sample again: its metrics replace the first file's.
  found("dragen_readlens", "c/S1.readlens_metrics.csv",
        "Metric group,Read,Metric,Value\nLEN,Read2,Mean,149.5\nLEN,Read2,Count,12\nLEN,Read2,Note,NA,extra\n");
  LogRecorder logs;
  DragenReadlensModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.dragen_readlens_samples.size(), 1u);
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 dragen_readlens reports"));
  const std::string a = base_name_of(m, "S1");
  // Stops here when the name was not found, because at() with an empty key would throw.
  ASSERT_FALSE(a.empty());
  const Json& first = m.dragen_readlens_data.at(a);
  EXPECT_FALSE(first.contains("Read1"));
  // The order of nesting is read, then metric group, then metric, which differs from the column
  // order of the file.
  EXPECT_EQ(first.at("Read2").at("LEN").at("Mean"), 149.5);
  // Numbers keep their kind: 12 is a count, 149.5 a float, and "NA" on the next line stays text
  // without the surplus field.
  EXPECT_EQ(first.at("Read2").at("LEN").at("Count"), 12);
  EXPECT_EQ(first.at("Read2").at("LEN").at("Note"), "NA");
  const std::string sources = rep().data_sources.dump();
  EXPECT_NE(sources.find("S2.readlens_metrics.csv"), std::string::npos);  // a source without metrics
  // The results stay in the module's own members; run() adds no general statistics and no raw data
  // to the report.
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_TRUE(rep().saved_raw_data.empty());
}

TEST_F(GroupDRead, AnglerfishRecordsAndLibraryRows) {
  // A number before two libraries; counts of the undetermined reads in both field forms.
  found("anglerfish", "r1/a.json", R"({"anglerfish_version": "0.6.1",
      "sample_stats": [7, {"sample_name": "L1", "#reads": 1500, "mean_read_len": 300},
                          {"sample_name": "L2", "#reads": 4500.9, "std_read_len": "n/a", "flag": true}],
      "undetermined": [{"count": 120, "undetermined_index": "AC"}, {"count": 12.5, "index": 5},
                       {"num_reads": 1}, "x", {"num_reads": 9223372036854775808, "count": 3, "index": "GG"}]})");
  // The same library in a later report: its values replace, values only the first gave stay.
  found("anglerfish", "r2/a.json", R"({"sample_stats": [{"sample_name": "L1", "#reads": 600, "extra": 1}],
      "undetermined": []})");
  found("anglerfish", "r3/a.json", R"([1, 2])");                              // valid JSON, nothing in it
  found("anglerfish", "r4/a.json", R"({"sample_stats": [{"#reads": 10}]})");  // no library name
  // Broken JSON is the only one of these inputs that gives a warning; the file is then skipped and
  // the run goes on.
  found("anglerfish", "r5/a.json", "{\"anglerfish_version\": ");
  LogRecorder logs;
  AnglerfishModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(logs.at(LogLevel::Warn),
            std::vector<std::string>{"Could not parse Anglerfish JSON: '" + (here.path / "r5/a.json").string() + "'"});
  // r1 to r4. A report counts once its JSON can be parsed, even if it names no library.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 anglerfish reports"));
  const Json& r1 = m.data.at("r1");
  // The leading 7 is counted and keeps its place, so the libraries carry the suffixes 1 and 2 and
  // there is no sample_name_0.
  EXPECT_EQ(r1["sample_stats_amount"], 3);
  EXPECT_FALSE(r1.contains("sample_name_0"));
  EXPECT_EQ(r1["sample_name_1"], "L1");
  EXPECT_TRUE(r1["#reads_1"].is_number_float());
  EXPECT_EQ(r1["flag_2"], true);
  // 1500 + 4500.9, kept as a fraction.
  EXPECT_DOUBLE_EQ(r1["total_read"].get<double>(), 6000.9);
  EXPECT_EQ(r1["undetermined_count_0"], 120);
  EXPECT_EQ(r1["undetermined_index_0"], "AC");
  EXPECT_EQ(r1["undetermined_count_1"], 0);   // 12.5 is no whole number
  EXPECT_EQ(r1["undetermined_index_1"], "");  // an index that is no text
  // The value is 2 to the power of 63, one above the largest signed 64-bit number. It becomes 0,
  // and the "count" of 3 beside it is not used in its place.
  EXPECT_EQ(r1["undetermined_count_2"], 0);   // "num_reads" first, past the range
  EXPECT_EQ(r1["undetermined_index_2"], "GG");
  // Entries without an index, such as the one with only "num_reads", and the bare "x" are skipped
  // and take up no number.
  EXPECT_EQ(r1["undetermined_amount"], 3);
  EXPECT_EQ(r1["total_count"], 120);
  // Sorted first, so that the comparison does not depend on the order in which the keys were
  // written.
  EXPECT_EQ(config::testing::sorted(m.data.at("r3")),
            nlohmann::json::parse(R"({"sample_stats_amount": 0, "total_read": 0.0})"));
  const auto& gs = rep().general_stats.at(0);
  EXPECT_EQ(gs.rows.size(), 3u);  // L1, L2 and undetermined
  EXPECT_EQ(gs.rows["L1"]["#reads"], 600);
  // Measured against its own report: in r2, L1 has all of the 600 reads.
  EXPECT_DOUBLE_EQ(gs.rows["L1"]["library"].get<double>(), 100.0);
  // r2 gives no mean length, so the row shows 0 and not the 300 of r1.
  EXPECT_EQ(gs.rows["L1"]["mean_read_len"], 0);
  // The row shows the whole number 4500, while the share below is still worked out from 4500.9.
  EXPECT_EQ(gs.rows["L2"]["#reads"], 4500);
  EXPECT_EQ(gs.rows["L2"]["std_read_len"], "n/a");
  EXPECT_DOUBLE_EQ(gs.rows["L2"]["library"].get<double>(), 4500.9 / 6000.9 * 100);
  // The share of the report visited last that named a library: r2 has no undetermined reads.
  EXPECT_DOUBLE_EQ(gs.rows["undetermined"]["library"].get<double>(), 0.0);
  EXPECT_EQ(gs.headers.begin().key(), "#reads");
  EXPECT_EQ(gs.headers["library"]["suffix"], " %");
  EXPECT_EQ(raw("anglerfish", "anglerfish").size(), 4u);
  // into_base() is called on the moved module, so nothing may read m after this line.
  const auto versions = std::move(m).into_base().versions.at("Anglerfish");
  EXPECT_EQ(versions.at(0), (std::pair<std::optional<std::string>, std::string>{"r1", "0.6.1"}));
}

TEST_F(GroupDRead, JcviStatisticsAndTheReportFrame) {
  // The frame the reader looks for: a line of "===", one line of any text, and a line of "---".
  // Statistics count only after it.
  const std::string head = "===\n     o    % GC\n---\n";
  found(
      "jcvi", "a/stats.txt",
      "===\nNumber of genes 1\n---\n" + std::string("Number of genes  12,345 Number of predicted transcripts 7\n"
                                                    "Number of genes 99\n"
                                                    "Mean gene locus size (first to last exon)  1,234.5\n"
                                                    "Mean exon size 1.2.3\n"
                                                    "Mean exon size 250\n"
                                                    "Mean number of distinct exons per gene 4\n"
                                                    "Number of genes with alternative transcript variants 1234 (5.6%)\n"
                                                    "Number of multi-exon genes 1,000 (25.0%)\n"));
  // Without a thousands separator and with the frame intact, this is the plain case the next file
  // collides with.
  found("jcvi", "b/stats.txt", head + "Number of genes 5\n");
  found("jcvi", "b/again.txt", head + "no statistic here\n");  // the same folder: the message, no value
  // Differs from a valid report by the space before "===", which is enough for it not to be
  // recognised.
  found("jcvi", "c/stats.txt", " ===\n\n---\nNumber of genes 5\n");
  found("jcvi", "d/stats.txt", "===\n\n---");
  // The separator is not accepted in this statistic: reading stops at the comma with 1, and the
  // percentage is then not reached. The multi-exon line in a/stats.txt shows a statistic where
  // "1,000 (25.0%)" is read in full.
  found("jcvi", "e/stats.txt", head + "Number of genes with alternative transcript variants 1,234 (5.6%)\n");
  LogRecorder logs;
  JcviModule m;
  ASSERT_FALSE(m.run().has_value());
  // The first match of a statistic decides. "Number of genes 1" lies inside the frame and is
  // ignored, and 99 comes after 12,345. For the exon size the first match is the unreadable
  // "1.2.3", so the key is missing although 250 follows.
  EXPECT_EQ(config::testing::sorted(m.data.at("a")), nlohmann::json::parse(R"({"genes": 12345, "transcripts": 7,
            "mean_gene_size": 1234.5, "mean_exon_number": 4, "genes_with_alt": 1234, "genes_with_alt_percent": 5.6,
            "multiexon_genes": 1000, "multiexon_genes_percent": 25.0})"));
  // The second file of the folder has no values, so the duplicate message is logged but the 5
  // remains.
  EXPECT_EQ(m.data.at("b"), (Json::parse(R"({"genes": 5})")));
  EXPECT_EQ(m.data.at("e"), (Json::parse(R"({"genes_with_alt": 1})")));
  EXPECT_FALSE(m.data.count("c"));
  EXPECT_FALSE(m.data.count("d"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: b"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 jcvi logs"));
  EXPECT_EQ(rep().general_stats.at(0).headers.size(), 3u);
  EXPECT_EQ(std::move(m).into_base().sections.size(), 4u);
}

// A record that holds length distributions or exon counts gets their sections, after the four.
TEST_F(GroupDRead, JcviDistributionSections) {
  struct Case {
    const char* keys;
    std::vector<std::string> ids;
  };
  // Empty objects are enough, because the presence of a key decides. The last case names the exon
  // counts first and still expects the length plot first: the order of sections does not follow
  // the order of keys.
  for (const Case& c : std::vector<Case>{
           {R"({"genes": 5})", {}},
           {R"({"intron_length": {}})", {"jcvi_feature_length_plot"}},
           {R"({"exon_count": {}, "gene_length": {}})", {"jcvi_feature_length_plot", "jcvi_exon_count_plot"}}}) {
    // GoogleTest calls SetUp once for a test and not for each turn of this loop, so it is called
    // by hand to start each case afresh.
    SetUp();
    JcviModule m;
    // Filled directly and without any file. run() succeeds because the table already holds a
    // sample.
    m.data["a"] = Json::parse(c.keys);
    ASSERT_FALSE(m.run().has_value()) << c.keys;
    const auto sections = std::move(m).into_base().sections;
    // Asserted before the loop, which reads sections from index 4 on and would otherwise run past
    // the end.
    ASSERT_EQ(sections.size(), 4 + c.ids.size()) << c.keys;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      const auto& s = sections[4 + i];
      EXPECT_EQ(s.id, c.ids[i]);
      if (s.id == "jcvi_exon_count_plot") {
        EXPECT_NE(s.description.find("This plot shows the distribution of exon number per genes."), std::string::npos);
        EXPECT_NE(s.helptext.find("corresponding to the x-axis value \"3\", you get the number of genes "
                                  "having 3 exons."),
                  std::string::npos)
            << s.helptext;
      } else {
        EXPECT_EQ(s.name, "Feature length distribution");
        EXPECT_NE(s.helptext.find("Values are binned in buckets as follows:"), std::string::npos) << s.helptext;
        EXPECT_NE(s.helptext.find("Intron length: 25bp (e.g. the value at 112bp represents the number of introns"),
                  std::string::npos);
      }
    }
  }
}

TEST_F(GroupDRead, StacksCoverageRows) {
  // The sixth field of s1 is ignored and s2, one field short, is dropped. Rows end at the END
  // line, so s4 is not read. For s3 "inf" and "nan" become 0 and "1e2" is 100, while the "NA" of
  // s1 stays text.
  found("stacks/gstacks", "run1/gstacks.log.distribs",
        "sample\tn_loci\tn_used_fw_reads\tmean_cov\tmean_cov_ns\n"  // before BEGIN: still a header
        "s1\t10\t100\t5.5\tNA\textra\n"
        "s2\t1\t2\t3\n"
        "s3\tinf\t-2\t1e2\tnan\n"
        "END effective_coverages_per_sample\n"
        "s4\t1\t1\t1\t1\n");
  // The header is split by spaces instead of tabs and is not recognised, so the row after it is
  // not read.
  found("stacks/gstacks", "run2/gstacks.log.distribs",
        "sample n_loci n_used_fw_reads mean_cov mean_cov_ns\ns1\t1\t1\t1\t1\n");
  StacksModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.size(), 2u);
  // The key joins the folder and the sample, so equal sample names from different runs do not
  // collide.
  EXPECT_EQ(m.samples.at("run1 | s1"),
            (Json::parse(R"({"n_loci": 10.0, "n_used_fw_reads": 100.0, "mean_cov": 5.5, "mean_cov_ns": "NA"})")));
  EXPECT_EQ(m.samples.at("run1 | s3")["n_loci"], 0);
  EXPECT_EQ(m.samples.at("run1 | s3")["mean_cov"], 100.0);
  EXPECT_EQ(m.samples.at("run1 | s3")["mean_cov_ns"], 0);
  EXPECT_TRUE(rep().data_sources.empty());
  EXPECT_EQ(rep().general_stats.at(0).headers.size(), 4u);
  EXPECT_EQ(raw("stacks", "reportfold_stacks").size(), 2u);
}

// Both files hold only a heading and no row, so finding them is not enough: the module still
// reports no samples and adds nothing to the general statistics.
TEST_F(GroupDRead, StacksCountedFilesAlone) {
  EXPECT_EQ(StacksModule().run(), "ModuleNoSamplesFound");
  found("stacks/populations", "p/populations.log.distribs", "BEGIN missing_samples_per_loc_prefilters\n");
  found("stacks/sumstats", "p/x.sumstats_summary.tsv", "# Pop ID\tPrivate\n");
  EXPECT_EQ(StacksModule().run(), "ModuleNoSamplesFound");
  EXPECT_TRUE(rep().general_stats.empty());
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
