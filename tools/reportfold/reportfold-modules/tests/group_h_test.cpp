// Group H's readers on small files handed over as the file search would: the registration, each
// module's line, field and document rules with their edge cases, and the content built from them.

#include "reportfold/modules/group_h.hpp"

#include <algorithm>
#include <cmath>

#include "group_c_support.hpp"
#include "reportfold/report/py_markdown.hpp"
#include "reportfold/config/state.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// The fixture adds two readers of the shared report that rep() returns. They show only what
// earlier run() calls wrote there, so a test calls them after run(). Both are static and keep
// nothing between calls.
class GroupHRead : public GroupCTest {
 protected:
  // The sample names the module recorded sources under, for its display name.
  static std::vector<std::string> source_names(const std::string& display) {
    std::vector<std::string> out;
    const Json& sources = rep().data_sources;
    // The lookup below goes through a const reference, and a const JSON object must not be indexed
    // with a key it lacks. A display name without recorded sources therefore returns the empty
    // list here.
    if (!sources.contains(display)) return out;
    // Names come out in the order the object holds them. PangolinHeaders relies on this: it
    // expects "own" before "blanks", the order in which the files were handed over and not the
    // alphabetical one.
    for (auto it = sources[display]["all_sections"].begin(); it != sources[display]["all_sections"].end(); ++it)
      out.push_back(it.key());
    return out;
  }
  static std::vector<std::string> section_ids() {
    std::vector<std::string> out;
    for (const auto& s : rep().sections) out.push_back(s.id);
    return out;
  }
};

// For messages whose tail is not pinned, such as a path or a parser's own error text after a fixed
// beginning. One match among the messages is enough; an empty list gives false.
bool has_prefix(const std::vector<std::string>& messages, const std::string& m) {
  return std::any_of(messages.begin(), messages.end(), [&](const std::string& s) { return s.starts_with(m); });
}

// Each identifier must occur exactly once in the registry, and the ten must follow one another as
// listed. Other modules may stand between them, since only the relative order is compared.
TEST(GroupHRegistry, RegisteredOnceInTheGroupsOrder) {
  const auto ids = registered_modules();
  const char* order[] = {"hifi_trimmer", "hisat2",   "pbmarkdup", "damageprofiler", "nonpareil",
                         "mosaicatcher", "pangolin", "pychopper", "librarian",      "vep"};
  // The search position starts at the front and moves to each identifier found, so a module
  // registered too early makes at smaller than previous. A missing identifier gives ids.end(),
  // which passes this comparison; the count above it is what fails then.
  auto previous = ids.begin();
  for (const char* id : order) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
    const auto at = std::find(ids.begin(), ids.end(), id);
    EXPECT_TRUE(at >= previous) << id;
    previous = at;
  }
  EXPECT_EQ(HifiTrimmerModule().name(), "hifi_trimmer");
  EXPECT_EQ(HifiTrimmerModule().base.name, "HiFi-Trimmer");
  EXPECT_TRUE(HifiTrimmerModule().base.doi.empty());
  EXPECT_EQ(Hisat2Module().base.doi, (std::vector<std::string>{"10.1038/nmeth.3317", "10.1038/s41587-019-0201-4"}));
  const PbmarkdupModule pbmarkdup;
  // The length pins the whole text without repeating it here. It includes the leading line break
  // and the 17 blanks that the next check looks for.
  EXPECT_EQ(pbmarkdup.base.info.size(), 161u);
  EXPECT_TRUE(pbmarkdup.base.info.starts_with("\n" + std::string(17, ' ') + "takes one"));
  EXPECT_EQ(DamageprofilerModule().base.doi, std::vector<std::string>{"10.1093/bioinformatics/btab190"});
  // The blank at the end belongs to the expected text; trimming it on either side makes the
  // comparison fail.
  EXPECT_EQ(NonpareilModule().base.info, "Estimates metagenomic coverage and sequence diversity ");
  EXPECT_NE(NonpareilModule().base.comment.find("\n            the average coverage"), std::string::npos);
  EXPECT_EQ(MosaicatcherModule().base.name, "MosaiCatcher");
  EXPECT_EQ(PangolinModule().base.doi, std::vector<std::string>{"10.1093/ve/veab064"});
  EXPECT_EQ(PychopperModule().name(), "pychopper");
  EXPECT_NE(LibrarianModule().base.comment.find("across the reads.\n\n            Librarian makes"), std::string::npos);
  EXPECT_EQ(VepModule().base.name, "VEP");
}

// The three-line comments shown with each module, each line break followed by twelve blanks.
TEST(GroupHRegistry, CommentsAsWritten) {
  const std::string br = "\n" + std::string(12, ' ');
  const std::pair<std::string, std::string> cases[] = {
      {NonpareilModule().base.comment,
       "Nonpareil uses the redundancy of the reads in a metagenomic dataset to estimate" + br +
           "the average coverage and predict the amount of sequences that will be required" + br +
           "to achieve \"nearly complete coverage\", defined as \u226595% or \u226599% average coverage."},
      {PangolinModule().base.comment,
       "Implements the dynamic nomenclature of SARS-CoV-2 lineages, known as the Pango nomenclature." + br +
           "It allows a user to assign a SARS-CoV-2 genome sequence the most likely lineage (Pango lineage)" + br +
           "to SARS-CoV-2 query sequences."},
      {LibrarianModule().base.comment,
       "Librarian reads from high throughput sequencing experiments show base compositions that are" + br +
           "characteristic for their library type. For example, data from RNA-seq and WGBS-seq libraries show "
           "markedly" +
           br + "different distributions of G, A, C and T across the reads.\n" + br +
           "Librarian makes use of different composition signatures for library quality control: Test library" + br +
           "compositions are extracted and compared against previously published data sets from mouse and human."},
  };
  for (const auto& [comment, want] : cases) EXPECT_EQ(comment, want);
  EXPECT_TRUE(HifiTrimmerModule().base.comment.empty());
}

// --- HiFi-Trimmer

std::string summary_json(const std::string& members) { return "{\"summary\": {" + members + "}}"; }

// Samples a, b and c cover the three ways a samtools file can meet a summary: usable totals, no
// usable key, and a total that is not finite. The files are paired by sample name, st/a.txt with
// h/a.txt, and the folder plays no part.
TEST_F(GroupHRead, HifiTrimmerSamtoolsTotalsByTheLineRules) {
  // Tab-separated SN lines: the two totals, a label with two colons, a value with a thousands
  // separator skipped (the earlier value stays), other keys ignored.
  found("samtools/stats", "st/a.txt",
        "# This file was produced by samtools stats\nSN\traw total sequences:\t2000\t# excluding supplementary\n"
        "SN\tsequences:\t10\nSN\ttotal length::\t30000\nSN\ttotal length:\t1,000\n");
  found("samtools/stats", "st/b.txt", "SN\tsequences:\t10\nSN raw total sequences: 5\n");  // neither key
  // The text nan is accepted as a number despite the CR LF ending, so c does have samtools data.
  // JSON holds no such number, and the stored total comes out as null.
  found("samtools/stats", "st/c.txt", "SN\traw total sequences:\tnan\r\n");
  found("hifi_trimmer", "h/a.txt", summary_json(R"("total_reads_processed": 1000, "total_reads_discarded": 100,
      "total_reads_trimmed": 50, "total_bases_processed": 20000, "total_bases_removed": 2000)"));
  found("hifi_trimmer", "h/b.txt",
        summary_json(R"("total_reads_processed": 1000, "total_reads_discarded": 100, "total_reads_trimmed": 50)"));
  // Only two members are given. The absence of pct_reads_kept for this sample must come from its
  // null samtools total, because 10 processed and 1 discarded would otherwise give 90.
  found("hifi_trimmer", "h/c.txt", summary_json(R"("total_reads_processed": 10, "total_reads_discarded": 1)"));
  HifiTrimmerModule m;
  LogRecorder logs;
  // run() returns nothing on success and the name of the error otherwise. The assertion stops the
  // test here, before the at() calls below could throw on samples that were not stored.
  ASSERT_FALSE(m.run().has_value());
  const Json& a = m.sample_values.at("a");
  EXPECT_EQ(a.at("sample_total_reads"), 2000.0);
  EXPECT_EQ(a.at("sample_total_bases"), 30000.0);
  // (2000 - 100) / 2000 * 100 = 95, where the 1000 processed reads would have given 90. Trimmed
  // reads count as kept; only the discarded ones are taken off.
  EXPECT_EQ(a.at("pct_reads_kept"), 95.0);  // of the samtools total, not of the processed reads
  // The expected value repeats the calculation instead of a rounded 93.33, because the comparison
  // is exact and the quotient has no short decimal form.
  EXPECT_EQ(a.at("pct_bases_kept"), (30000.0 - 2000.0) / 30000.0 * 100);
  // No samtools match: the processed counts; no bases processed, no base share.
  const Json& b = m.sample_values.at("b");
  // 1000 processed less 100 discarded less 50 trimmed leaves 850. The share three lines below
  // leaves the trimmed reads in: (1000 - 100) / 1000 gives 90.
  EXPECT_EQ(b.at("total_reads_unchanged"), 850.0);
  EXPECT_EQ(b.at("total_bases_processed"), 0.0);
  EXPECT_EQ(b.at("total_bases_unchanged"), 0.0);
  EXPECT_EQ(b.at("pct_reads_kept"), 90.0);
  // With 0 bases processed there is nothing to divide by, so the key is left out instead of being
  // stored as 0 or null.
  EXPECT_FALSE(b.contains("pct_bases_kept"));
  EXPECT_FALSE(b.contains("sample_total_reads"));
  // A copied null total gives no share, and the processed count is not tried instead.
  const Json& c = m.sample_values.at("c");
  EXPECT_TRUE(c.at("sample_total_reads").is_null());
  EXPECT_FALSE(c.contains("sample_total_bases"));
  EXPECT_FALSE(c.contains("pct_reads_kept"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Found samtools stats for a"));
  EXPECT_FALSE(has(logs.at(LogLevel::Debug), "Found samtools stats for b"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Merged samtools stats data for c"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 hifi_trimmer reports"));
  // Samtools files are no sources of this module.
  EXPECT_EQ(source_names("HiFi-Trimmer").size(), 3u);
  // Eleven values for a: five from the summary, two unchanged counts, two samtools totals and two
  // shares. Sample b has neither samtools totals nor a base share, which leaves eight; its absent
  // base members are stored as 0.
  EXPECT_EQ(raw("hifi_trimmer", "reportfold_hifi_trimmer").at("a").size(), 11u);
  EXPECT_EQ(raw("hifi_trimmer", "reportfold_hifi_trimmer").at("b").size(), 8u);
  // Columns in key order, the base columns hidden; the two sections with their help texts.
  ASSERT_EQ(rep().general_stats.size(), 1u);
  // Both base columns carry the hidden flag, while the read share has no such key at all, hence
  // contains() for it and not a comparison with false.
  const Json& headers = rep().general_stats[0].headers;
  std::vector<std::string> keys;
  for (auto it = headers.begin(); it != headers.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"pct_bases_kept", "pct_reads_kept", "total_bases_processed",
                                            "total_reads_processed"}));
  EXPECT_EQ(headers.at("pct_bases_kept").at("hidden"), true);
  EXPECT_EQ(headers.at("total_bases_processed").at("hidden"), true);
  EXPECT_FALSE(headers.at("pct_reads_kept").contains("hidden"));
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"hifi_trimmer_reads_plot", "hifi_trimmer_bases_plot"}));
  EXPECT_NE(rep().sections[0].helptext.find("total_reads_processed"), std::string::npos);
}

// Counts that contradict each other, a repeated sample name, and documents of the wrong shape. Of
// the seven files three names remain: over, all and dup.
TEST_F(GroupHRead, HifiTrimmerSummaryEdges) {
  // More discarded than processed: no share, the numbers written plainly.
  found("hifi_trimmer", "h/over.txt",
        summary_json(R"("total_reads_processed": 1000, "total_reads_discarded": 1200, "total_reads_trimmed": 50,
                        "total_bases_processed": 1e20, "total_bases_removed": 2.5e20)"));
  // All discarded is not more than the total: a share of 0.
  found("hifi_trimmer", "h/all.txt", summary_json(R"("total_reads_processed": 10, "total_reads_discarded": 10)"));
  found("hifi_trimmer", "h1/dup.txt", summary_json(R"("total_reads_processed": 1)"));
  found("hifi_trimmer", "h2/dup.txt", summary_json(R"("total_reads_processed": 2, "total_reads_trimmed": "7")"));
  // This and the next file are valid JSON without a summary object. They are skipped without a
  // message, unlike the cut document, which does not parse and is logged.
  found("hifi_trimmer", "h/array.txt", "[{\"summary\": {}}]");
  found("hifi_trimmer", "h/number.txt", "{\"summary\": 5}");
  const fs::path cut = found("hifi_trimmer", "h/cut.txt", "{\"summary\": {\"total_reads_processed\": 1");
  HifiTrimmerModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.sample_values.size(), 3u);
  EXPECT_EQ(m.sample_values.at("all").at("pct_reads_kept"), 0.0);
  // One empty version for the module, with no sample.
  using Versions = std::vector<std::pair<std::optional<std::string>, std::string>>;
  // The pair holds no sample and an empty text. Several reports were read, yet there is one entry.
  EXPECT_EQ(m.base.versions.at("HiFi-Trimmer"), (Versions{{std::nullopt, ""}}));
  const Json& over = m.sample_values.at("over");
  // 1000 - 1200 - 50 = -250: the unchanged count is stored as it falls out, without a floor at 0.
  // Only the share is withheld when more was removed than the total holds.
  EXPECT_EQ(over.at("total_reads_unchanged"), -250.0);
  EXPECT_FALSE(over.contains("pct_reads_kept"));
  EXPECT_FALSE(over.contains("pct_bases_kept"));
  // The counts are held as floating-point values, yet the message must show 1200 and not 1200.0.
  // The base message asks for more: 2.5e20 has to be written out in full digits, although it is
  // beyond the 64-bit integers, which end near 1.8e19.
  EXPECT_TRUE(
      has(logs.at(LogLevel::Info),
          "HiFi-Trimmer reports total_reads_discarded=1200 > total (1000) for 'over'; skipping kept percentage"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info),
                  "HiFi-Trimmer reports total_bases_removed=250000000000000000000 > total (100000000000000000000) "
                  "for 'over'; skipping kept percentage"));
  // The later file of a name wins; a text count reads as 0.
  EXPECT_EQ(m.sample_values.at("dup").at("total_reads_processed"), 2.0);
  EXPECT_EQ(m.sample_values.at("dup").at("total_reads_trimmed"), 0.0);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: dup"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Could not parse HiFi-Trimmer JSON: '" + cut.string() + "'"));
  // The two are the duplicate name and the cut document. An exact count is what shows that the
  // skipped files stayed silent.
  EXPECT_EQ(logs.at(LogLevel::Debug).size(), 2u);  // nothing for the array or the number
}

// Samtools files only add totals to samples that a summary has opened. On their own they make no
// sample, and the run ends with the error name and an untouched report.
TEST_F(GroupHRead, HifiTrimmerWithoutSummariesFindsNoSamples) {
  found("samtools/stats", "st/a.txt", "SN\traw total sequences:\t2000\n");
  HifiTrimmerModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_TRUE(rep().general_stats.empty());
}

// The ignore list removes the sample but not its source entry, so a file can be listed as a source
// while the run reports that no samples were found.
TEST_F(GroupHRead, HifiTrimmerIgnoredSamplesKeepTheirSources) {
  // The configuration is shared state read during the run, so it has to be set before run(). The
  // entry "skip" is enough to drop the sample skip_me.
  config::CONFIG().value.sample_names_ignore = {"skip"};
  found("hifi_trimmer", "h/skip_me.txt", summary_json(R"("total_reads_processed": 1)"));
  HifiTrimmerModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(source_names("HiFi-Trimmer"), std::vector<std::string>{"skip_me"});
  EXPECT_FALSE(rep().saved_raw_data.contains("hifi_trimmer"));
}

// --- HISAT2

const char* kHisat2PairedSummary =
    "HISAT2 summary stats:\n\tTotal pairs: 1000\n\t\tAligned concordantly or discordantly 0 time: 100 (10.00%)\n"
    "\t\tAligned concordantly 1 time: 800 (80.00%)\n\t\tAligned concordantly >1 times: 50 (5.00%)\n"
    "\t\tAligned discordantly 1 time: 50 (5.00%)\n\tTotal unpaired reads: 200\n\t\tAligned 0 time: 100 (50.00%)\n"
    "\t\tAligned 1 time: 80 (40.00%)\n\t\tAligned >1 times: 20 (10.00%)\n\tOverall alignment rate: 95.00%\n";

// Total and rate are pasted in as text, so a test can pass a rate that is no number. The three
// counts stay 5, 90 and 5 whatever the total is.
std::string single_summary(const std::string& total, const std::string& rate) {
  return "HISAT2 summary stats:\n\tTotal reads: " + total + "\n\t\tAligned 0 time: 5 (5.00%)\n\t\tAligned 1 time: 90 " +
         "(90.00%)\n\t\tAligned >1 times: 5 (5.00%)\n\tOverall alignment rate: " + rate + "%\n";
}

TEST_F(GroupHRead, Hisat2PairedSummary) {
  found("hisat2", "pe/pe.log", kHisat2PairedSummary);
  Hisat2Module m;
  ASSERT_FALSE(m.run().has_value());
  const Json& r = m.hisat2_data.at("pe");
  EXPECT_EQ(r, Json::parse(R"({"paired_total": 1000, "paired_aligned_none": 100, "paired_aligned_one": 800,
      "paired_aligned_multi": 50, "paired_aligned_discord_one": 50, "unpaired_total": 200,
      "unpaired_aligned_none": 100, "unpaired_aligned_one": 80, "unpaired_aligned_multi": 20,
      "overall_alignment_rate": 95.0})"));
  // JSON numbers compare equal across integer and floating-point types, so the comparison above
  // would accept 95 for 95.0. These two checks pin the stored types.
  EXPECT_TRUE(r.at("overall_alignment_rate").is_number_float());
  EXPECT_TRUE(r.at("paired_total").is_number_integer());
  // The unpaired counts inside a paired summary do not call for the single-end plot; only the
  // paired one is added.
  EXPECT_EQ(section_ids(), std::vector<std::string>{"hisat2_pe_plot"});
  EXPECT_EQ(rep().general_stats[0].headers.size(), 1u);
  EXPECT_EQ(rep().general_stats[0].headers.at("overall_alignment_rate").at("title"), "% Aligned");
}

// A summary becomes a record when its rate line is read. Until then its counts are pending, and
// the sample name in force at that moment decides where they go.
TEST_F(GroupHRead, Hisat2NamingAndPendingCounts) {
  // Two summaries, no command line: one record, the second, and two sources.
  found("hisat2", "two/run.log", single_summary("100", "95.00") + single_summary("200", "90.00"));
  // A command line names the sample; a later summary keeps that name. A rate that does not read
  // leaves its counts for the next summary; CR LF ends; a count of twenty digits is left out.
  found("hisat2", "cmd/run.log",
        "hisat2 -p 2 -x idx -U sample_A.fastq.gz -S out.sam\r\n" + single_summary("300", "1.2.3") +
            "\tAligned 1 time: 12345678901234567890 (1.00%)\r\n\tOverall alignment rate: 80.00%\r\n" +
            single_summary("400", "70.00"));
  // This file has no rate line, so its counts are never stored. Were they stored, the name "run"
  // would end with a total of 10 and not the 200 expected below.
  found("hisat2", "none/run.log", "HISAT2 summary stats:\n\tTotal reads: 10\n");
  Hisat2Module m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  // Four summaries and one unfinished block come down to two records, because later summaries
  // replace earlier ones of the same name.
  EXPECT_EQ(m.hisat2_data.size(), 2u);
  EXPECT_EQ(m.hisat2_data.at("run").at("unpaired_total"), 200);  // both files name it "run" ...
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Found a HISAT2 command, updating sample name to 'sample_A'"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: run"));
  // ... and the command's sample gets the last summary of its file.
  EXPECT_EQ(m.hisat2_data.at("sample_A").at("unpaired_total"), 400);
  EXPECT_EQ(m.hisat2_data.at("sample_A").at("overall_alignment_rate"), 70.0);
  EXPECT_EQ(section_ids(), std::vector<std::string>{"hisat2_se_plot"});
}

// The test above cannot see the pending counts, since a last complete summary replaces them. Here
// the final rate line belongs to the first summary's counts, so what was kept in between becomes
// visible.
TEST_F(GroupHRead, Hisat2RateLineCompletesPendingCounts) {
  // Neither "1.2.3" nor "." reads as a rate, and neither of them clears the counts. The third rate
  // line, 80.00, stores them.
  found("hisat2", "p/a.log",
        single_summary("300", "1.2.3") +
            "\tAligned 1 time: 12345678901234567890 (1.00%)\n\tOverall alignment rate: .%\n" +
            "\tOverall alignment rate: 80.00%\n");
  Hisat2Module m;
  ASSERT_FALSE(m.run().has_value());
  const Json& r = m.hisat2_data.at("a");
  EXPECT_EQ(r.at("unpaired_total"), 300);
  // The count 12345678901234567890 would fit an unsigned 64-bit integer but not a signed one,
  // which ends at 9223372036854775807. It is dropped without setting the field to 0.
  EXPECT_EQ(r.at("unpaired_aligned_one"), 90);  // the twenty-digit count left the earlier one
  EXPECT_EQ(r.at("overall_alignment_rate"), 80.0);
}

// --- pbmarkdup

std::string pb_log(const std::string& rows) {
  return "LIBRARY         READS    UNIQUE MOLECULES     DUPLICATE READS\n"
         "------------ -------- -------- ---------- -------- ---------\n" +
         rows;
}

// A table of small logs, each named after what is special about it. The shares are computed from
// the counts and not copied from the printed percentages: the crlf case has x and y in their place
// and still gives 1 of 4 = 25 and 3 of 4 = 75.
TEST_F(GroupHRead, PbmarkdupTotalRows) {
  struct Case {
    const char* name;
    std::string text;
    // Two kinds of absence are told apart. An empty optional means that the file gives no sample,
    // while Json() is a null value, meaning a sample whose share could not be computed.
    std::optional<Json> unique, duplicates;  // nothing: no sample
  };
  // A total that is zero or no number gives null for both shares. A molecule count that does not
  // read counts as 0, so "1,900" of 2000 gives 0.0 while its neighbour still gives 5. The TOTAL
  // row needs all six fields and its upper-case label; rows of single libraries such as lib1 are
  // passed over.
  const Case cases[] = {
      {"plain", pb_log("lib1 10 5 50% 5 50%\nTOTAL 1000 900 90.00% 100 10.00%\n"), Json(90.0), Json(10.0)},
      {"zero", pb_log("TOTAL 0 0 0% 0 0%\n"), Json(), Json()},
      {"text", pb_log("TOTAL many 900 90.00% 100 10.00%\n"), Json(), Json()},
      {"comma", pb_log("TOTAL 2000 1,900 95% 100 5%\n"), Json(0.0), Json(5.0)},
      {"short", pb_log("TOTAL 1000 900 90.00% 100\n"), std::nullopt, std::nullopt},
      {"nototal", pb_log("total 1000 900 90.00% 100 10.00%\n"), std::nullopt, std::nullopt},
      {"tabs", "LIBRARY\tREADS\tUNIQUE MOLECULES\tDUPLICATE READS\nTOTAL 1000 900 90% 100 10%\n", std::nullopt,
       std::nullopt},
      {"blank", "\n" + pb_log("TOTAL 1000 900 90% 100 10%\n"), std::nullopt, std::nullopt},
      {"crlf", "  LIBRARY  READS  UNIQUE MOLECULES  DUPLICATE READS   more\r\n\r\n--\r\nTOTAL 4 1 x 3 y\r\n",
       Json(25.0), Json(75.0)},
  };
  for (const Case& c : cases) found("pbmarkdup", std::string(c.name) + ".pbmarkdup.log", c.text);
  found("pbmarkdup", "empty.pbmarkdup.log", "");
  PbmarkdupModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  for (const Case& c : cases) {
    if (!c.unique) {
      EXPECT_FALSE(m.samples.count(c.name)) << c.name;
      continue;
    }
    // Assert here, since at() on a missing sample would throw and end the loop before the
    // remaining cases are checked.
    ASSERT_TRUE(m.samples.count(c.name)) << c.name;
    EXPECT_EQ(m.samples.at(c.name).at("unique_molecules"), *c.unique) << c.name;
    EXPECT_EQ(m.samples.at(c.name).at("duplicate_reads"), *c.duplicates) << c.name;
  }
  const auto debug = logs.at(LogLevel::Debug);
  // Exactly two files are reported, tabs and blank: the titles must be set apart by blanks and
  // stand on the first line. The empty log gives no such message. The path in the middle is not
  // pinned, hence the separate checks of beginning and end.
  EXPECT_TRUE(has_prefix(debug, "Can't parse file '") &&
              std::count_if(debug.begin(), debug.end(), [](auto& s) { return s.ends_with("', unknown header"); }) == 2);
  // The five are plain, zero, text, comma and crlf. A sample with null shares still counts as a
  // report and a source.
  EXPECT_EQ(source_names("pbmarkdup").size(), 5u);
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 5 pbmarkdup reports"));
  const Json& headers = rep().general_stats[0].headers;
  EXPECT_EQ(headers.begin().key(), "duplicate_reads");
  EXPECT_EQ(headers.at("duplicate_reads").at("hidden"), true);
  EXPECT_EQ(headers.at("unique_molecules").at("scale"), "RdYlGn");
  EXPECT_TRUE(rep().sections.empty());
}

// Both files clean to the sample name s. The second gives 8 of 10 = 80, which replaces the 50 of
// the first.
TEST_F(GroupHRead, PbmarkdupLaterFileOfANameWins) {
  found("pbmarkdup", "a/s.pbmarkdup.log", pb_log("TOTAL 10 5 x 5 y\n"));
  found("pbmarkdup", "b/s.pbmarkdup.log", pb_log("TOTAL 10 8 x 2 y\n"));
  PbmarkdupModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("s").at("unique_molecules"), 80.0);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: s"));
}

// --- DamageProfiler

TEST_F(GroupHRead, DamageprofilerDocuments) {
  found("damageprofiler", "a/x.dmgprof.json", R"({"metadata": {"sample_name": "anc", "version": "1.1"},
      "dmg_3p": [0.25, 0.5, 0.9], "dmg_5p": [1, "x"], "summary_stats": {"median": 40, "fivep_CtoT_1st": 7}})");
  found("damageprofiler", "b/y.dmgprof.json", R"({"metadata": {"sample_name": "anc"}, "dmg_3p": [0.1]})");
  found("damageprofiler", "c/plain.dmgprof.json", R"({"metadata": {"sample_name": 5}, "dmg_5p": {"0": 1}})");
  found("damageprofiler", "d/list.dmgprof.json", "[1, 2]");
  found("damageprofiler", "e/cut.dmgprof.json", "{\"dmg_3p\": [0.1");
  DamageprofilerModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.damageprofiler_data.size(), 2u);
  // The second file of "anc" replaces the first; its one element gives the first position only.
  EXPECT_EQ(m.damageprofiler_data.at("anc"), Json::parse(R"({"threep_GtoA_1st": 10.0})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: anc"));
  // dmg_5p is an object here and not an array, so no value is read from it. The sample is kept all
  // the same, with an empty record.
  EXPECT_EQ(m.damageprofiler_data.at("plain.dmgprof"), Json::object());  // named by the file
  EXPECT_TRUE(has_prefix(logs.at(LogLevel::Warn), "Could not parse DamageProfiler JSON: "));
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);  // "anc", announced
  // Only the cut document adds a warning of its own. The list is valid JSON without the expected
  // object and is passed over without one.
  EXPECT_EQ(other_warnings(logs.at(LogLevel::Warn)).size(), 1u);
  EXPECT_EQ(source_names("DamageProfiler").size(), 3u);
  // The version stays on record although the document that gave it was replaced; the second
  // document has none to add.
  EXPECT_EQ(m.base.versions.at("DamageProfiler"),
            (std::vector<std::pair<std::optional<std::string>, std::string>>{{"anc", "1.1"}}));
  ASSERT_EQ(rep().general_stats.size(), 3u);
  EXPECT_EQ(rep().general_stats[2].headers.at("std").at("hidden"), true);
  EXPECT_EQ(rep().general_stats[0].headers.at("threep_GtoA_1st").at("scale"), "YlGnBu");
}

// Fractions become percentages, and the summary members are applied after them, so on a shared key
// the summary wins.
TEST_F(GroupHRead, DamageprofilerValues) {
  found("damageprofiler", "a/x.dmgprof.json",
        R"({"dmg_3p": [0.25, 0.5, 0.9], "dmg_5p": [1, "x"], "summary_stats": {"median": 40, "fivep_CtoT_1st": 7}})");
  DamageprofilerModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& r = m.damageprofiler_data.at("x.dmgprof");
  EXPECT_EQ(r.at("threep_GtoA_1st"), 25.0);
  EXPECT_EQ(r.at("threep_GtoA_2nd"), 50.0);
  // 0.5 * 100 would also compare equal to the integer 50, so the type is checked separately.
  EXPECT_TRUE(r.at("threep_GtoA_2nd").is_number_float());
  EXPECT_FALSE(r.contains("fivep_CtoT_2nd"));  // not a number
  EXPECT_EQ(r.at("fivep_CtoT_1st"), 7);        // the summary member replaces the computed 100.0
  EXPECT_EQ(raw("damageprofiler", "damageprofiler").at("x.dmgprof").at("median"), 40);
}

// --- Nonpareil

TEST_F(GroupHRead, NonpareilCurvesAndValues) {
  found("nonpareil", "n/run.json", R"({
    "a": {"label": "soil", "version": "3.4", "x.adj": [0, 250000, "a"], "has.model": true, "x.model": [0, 250000],
          "y.cov": [0.5, 1], "y.model": [1e308], "kappa": 0.8, "C": null, "log.sample": 2, "other": 1},
    "b": {"label": "", "has.model": "true", "x.model": [1], "y.model": [1], "y.cov": 5},
    "c": {"has.model": false, "x.model": [1]},
    "d": 12})");
  NonpareilModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 3u);
  const Json& soil = m.samples.at("soil");
  // Values are divided by a million: 250000 becomes 0.25. A zero is raised to 1e-6 in this series,
  // and the text "a" counts as zero and ends there too. The model series below keeps its zero as
  // 0.0.
  EXPECT_EQ(soil.at("nonpareil_x.adj"), Json::parse("[1e-6, 0.25, 1e-6]"));
  EXPECT_EQ(soil.at("nonpareil_x.model"), Json::parse("[0.0, 0.25]"));
  EXPECT_TRUE(soil.at("nonpareil_x.model")[0].is_number_float());
  EXPECT_EQ(soil.at("nonpareil_y.cov"), Json::parse("[50.0, 100.0]"));
  // The y values are multiplied by 100, and 1e308 * 100 is beyond the largest double, about
  // 1.8e308. The infinite result is stored as null and the element keeps its place in the series.
  EXPECT_TRUE(soil.at("nonpareil_y.model")[0].is_null());  // overflows
  EXPECT_EQ(soil.at("nonpareil_kappa"), 0.8);
  EXPECT_TRUE(soil.at("nonpareil_C").is_null());
  EXPECT_EQ(soil.at("nonpareil_log.sample"), 2);
  EXPECT_FALSE(soil.contains("nonpareil_other"));
  EXPECT_EQ(soil.at("nonpareil_version"), "3.4");
  const Json& b = m.samples.at("b");
  // The empty label falls back to the member's key, b. The text "true" is not the boolean, so the
  // model counts as absent and its two series are not copied; y.cov is dropped because it is no
  // array.
  EXPECT_EQ(b, Json::parse(R"({"nonpareil_has.model": false})"));
  EXPECT_EQ(m.samples.at("c"), Json::parse(R"({"nonpareil_has.model": false})"));
  EXPECT_FALSE(m.samples.count("d"));
  EXPECT_TRUE(logs.at(LogLevel::Debug).empty());
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 nonpareil reports"));
  EXPECT_EQ(m.base.versions.at("Nonpareil").size(), 1u);
  std::vector<std::string> keys;
  for (auto it = rep().general_stats[0].headers.begin(); it != rep().general_stats[0].headers.end(); ++it)
    keys.push_back(it.key());
  // The columns are a fixed set: nonpareil_R and nonpareil_diversity appear although no sample
  // here has them. Capitals sort before small letters, which puts C and R in front.
  EXPECT_EQ(keys, (std::vector<std::string>{"nonpareil_C", "nonpareil_R", "nonpareil_diversity", "nonpareil_kappa"}));
}

// The name s is met three times: in the first document, as a key in the second, and as the label
// of member x. The last one read wins, with kappa 3.
TEST_F(GroupHRead, NonpareilDuplicatesAndBadDocuments) {
  found("nonpareil", "n/one.json", R"({"s": {"kappa": 1}})");
  found("nonpareil", "n/two.json", R"({"s": {"kappa": 2}, "x": {"label": "s", "kappa": 3}, "t": {}, "s2": 4})");
  found("nonpareil", "n/three.json", R"({"t": 9})");  // known name, not an object: the record stays
  found("nonpareil", "n/list.json", "[{\"s\": {}}]");
  const fs::path cut = found("nonpareil", "n/cut.json", "{\"s\": {\"kappa\": ");
  NonpareilModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("s").at("nonpareil_kappa"), 3);
  EXPECT_EQ(m.samples.at("t"), Json::parse(R"({"nonpareil_has.model": false})"));
  EXPECT_FALSE(m.samples.count("s2"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample names found (s)! Overwriting..."), 2);
  // The duplicate message also comes for "t": 9, whose value is then not used. The message
  // therefore shows that a name was met again, not that its record changed.
  EXPECT_TRUE(has(debug, "Duplicate sample names found (t)! Overwriting..."));
  EXPECT_TRUE(has_prefix(logs.at(LogLevel::Warn), "Could not parse nonpareil JSON: " + cut.string() + ": "));
  // "s" replaced twice, each announced; "t" keeps its record.
  EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 2u);
  EXPECT_EQ(other_warnings(logs.at(LogLevel::Warn)).size(), 1u);
}

// --- MosaiCatcher

std::string cell_line(const std::vector<std::string>& first, std::size_t fields = 14) {
  std::string line;
  for (std::size_t i = 0; i < fields; ++i) line += (i ? "\t" : "") + (i < first.size() ? first[i] : std::string("9"));
  return line + "\n";
}

// The header decides which fields of a row are stored, but the row must have its 14 fields
// whatever the header's length. The cell's name comes from the second field even when the header
// does not name that column.
TEST_F(GroupHRead, MosaicatcherCellRecords) {
  const std::string header = "sample\tcell\tmapped\tpass1\n";
  found("mosaicatcher", "m/a.txt",
        header + cell_line({"S1", "c1", "+120", "1"}) + cell_line({"S1", "c2", "12.5", "0"}) +
            cell_line({"S1", "c3", " 7", ""}) + cell_line({"S1", "c4", "7 ", "yes"}) + cell_line({"S1", "c5", "-"}) +
            cell_line({"S1", "c6", "-3"}) + cell_line({"S1", "c11", "1", "+1"}) + cell_line({"S1", "c7"}, 13) + cell_line({"S1", "c8"}, 15) + "\n");
  found("mosaicatcher", "m/b.txt", header + cell_line({"S2", "c1", "5", "1"}));
  found("mosaicatcher", "m/comment.txt", "# counts\n" + header + cell_line({"S3", "c9"}));
  found("mosaicatcher", "m/capital.txt", "Sample\tcell\n" + cell_line({"S3", "c9"}));
  found("mosaicatcher", "m/only_cell.txt", "sample\n" + cell_line({"S4", "c10"}));
  MosaicatcherModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  // Cell c1 of the second file replaced the first's; the rest of each line is not read.
  EXPECT_EQ(m.cells.at("c1"), Json::parse(R"({"sample": "S2", "mapped": 5, "pass1": "pass"})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate cell name found! Overwriting: c1"));
  // A mapped count has to be a plain integer over the whole field: "12.5", " 7" and "7 " all read
  // as 0. The pass1 texts "0", empty and "yes" all mean fail.
  for (const char* cell : {"c2", "c3", "c4"}) {
    EXPECT_EQ(m.cells.at(cell).at("mapped"), 0) << cell;
    EXPECT_EQ(m.cells.at(cell).at("pass1"), "fail") << cell;
  }
  EXPECT_EQ(m.cells.at("c5").at("mapped"), 0);
  EXPECT_EQ(m.cells.at("c6").at("mapped"), -3);
  EXPECT_EQ(m.cells.at("c11").at("pass1"), "fail");  // only the text 1 passes, not the number
  EXPECT_FALSE(m.cells.count("c7"));
  EXPECT_FALSE(m.cells.count("c8"));
  EXPECT_FALSE(m.cells.count("c9"));
  // The header of this file is the single word sample, so the record has neither mapped nor pass1;
  // they are absent and not set to 0 or fail.
  EXPECT_EQ(m.cells.at("c10"), Json::parse(R"({"sample": "S4"})"));
  // The eight are c1 to c6, c10 and c11. Rows with 13 or 15 fields and files whose first line does
  // not start with the column sample add nothing.
  EXPECT_EQ(m.cells.size(), 8u);
  EXPECT_EQ(source_names("MosaiCatcher"), (std::vector<std::string>{"a", "b", "only_cell"}));
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"mosaicatcher-table", "mosaicatcher-coverage"}));
  EXPECT_TRUE(rep().sections[0].plot.empty());
  EXPECT_EQ(m.base.versions.at("MosaiCatcher").size(), 1u);
}

// A file with a proper header is a source even when it holds no cells, while a file that is turned
// down at its header is not.
TEST_F(GroupHRead, MosaicatcherHeaderAloneFindsNoCells) {
  found("mosaicatcher", "m/a.txt", "sample\tcell\tmapped\n");
  found("mosaicatcher", "m/b.txt", "cell\tsample\n" + cell_line({"c1", "S1"}));  // the header's first column
  MosaicatcherModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_EQ(source_names("MosaiCatcher"), std::vector<std::string>{"a"});
}

// --- Pangolin

TEST_F(GroupHRead, PangolinRecords) {
  found("pangolin", "p/a.csv",
        "taxon,lineage,status,note,qc_notes,score,pangolin_version,constellation_version\n"
        "hCoV-19/X/1/2021,B.1.1.7,passed_qc,ok,Ambiguous_content:0.29,0.95,4.3,TRUE\n"
        "s2,B.1,fail, 3 ,Ambiguous_content:0.02,1e3,v4.3,\n"
        "s3,B.2,x,y,Ambiguous_content:abc,NaN,v4.4,FALSE\n"
        "s4,B.3,x,y,seq too short,,,v1\n"
        "s5,B.4,x,y,\u00dfxyz,inf,,\n"
        "s6,B.5,x,y,,,\n"
        "   \n"
        "s7,B.5,x,y,,,,,\n");
  PangolinModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.size(), 5u);
  const Json& a = m.samples.at("hCoV-19_X_1_2021");
  // 0.29 * 100 is 28.999999999999996 in double arithmetic, and the fraction is cut off and not
  // rounded, hence 28%. For s2, 0.02 * 100 is exactly 2, so 2% appears there.
  EXPECT_EQ(a, Json::parse(R"({"lineage": "B.1.1.7", "qc_status": "passed_qc", "note": "ok",
      "qc_notes": "Ambiguous content: 28%", "score": 0.95, "pangolin_version": 4.3, "constellation_version": "TRUE"})"));
  const Json& s2 = m.samples.at("s2");
  EXPECT_EQ(s2.at("note"), 3.0);
  EXPECT_EQ(s2.at("qc_notes"), "Ambiguous content: 2%");
  EXPECT_EQ(s2.at("score"), 1000.0);
  EXPECT_EQ(s2.at("constellation_version"), "");
  // The part after the colon is no number, so the note stays as it was, underscore included.
  EXPECT_EQ(m.samples.at("s3").at("qc_notes"), "Ambiguous_content:abc");
  // NaN does read as a number and becomes null in JSON. An empty score, as in s4, is no number and
  // stays an empty text.
  EXPECT_TRUE(m.samples.at("s3").at("score").is_null());
  EXPECT_EQ(m.samples.at("s4").at("qc_notes"), "Seq too short");
  EXPECT_EQ(m.samples.at("s4").at("score"), "");
  EXPECT_EQ(m.samples.at("s5").at("qc_notes"), "SSxyz");  // the full upper-case mapping
  EXPECT_FALSE(m.samples.count("s6"));                    // one field short
  EXPECT_FALSE(m.samples.count("s7"));                    // one field more
  // A number is no version; TRUE and FALSE are none; an empty one is recorded once.
  using Versions = std::vector<std::pair<std::optional<std::string>, std::string>>;
  EXPECT_EQ(m.base.versions.at("Pangolin"), (Versions{{"s2", "v4.3"}, {"s2", ""}, {"s3", "v4.4"}, {"s4", "v1"}}));
  EXPECT_EQ(rep().general_stats[0].headers.size(), 1u);
  EXPECT_EQ(rep().general_stats[0].headers.at("lineage").at("title"), "Lineage");
}

// Which first lines count as a header: taxon may stand in any column and with blanks around it,
// but its case matters. A column lineage is not required.
TEST_F(GroupHRead, PangolinHeaders) {
  found("pangolin", "p/own.csv", "taxon,status,qc_status\nq1,passed,pass\n");
  found("pangolin", "p/capital.csv", "Taxon,lineage\nq2,B.1\n");
  found("pangolin", "p/blanks.csv", "lineage, taxon \nB.1,q/3\nB.2,q/3\n");
  PangolinModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  // The renaming of status to qc_status does not happen when the file has a qc_status column of
  // its own, so neither value is lost.
  EXPECT_EQ(m.samples.at("q1"), Json::parse(R"({"status": "passed", "qc_status": "pass"})"));
  EXPECT_FALSE(m.samples.count("q2"));
  EXPECT_EQ(m.samples.at("q_3"), Json::parse(R"({"lineage": "B.2"})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: q_3"));
  EXPECT_EQ(source_names("Pangolin"), (std::vector<std::string>{"own", "blanks"}));
}

// --- Pychopper

TEST_F(GroupHRead, PychopperMetricsPerFolder) {
  // Fields are split at any run of blanks or tabs, and text after the third one is ignored. Rows
  // with fewer than three fields, or with a third that is no number, are skipped.
  found("pychopper", "x/stats.tsv",
        "Length\tfirst_line\t1\nClassification\tPrimers_found\t800\nClassification   Rescue\t\t100 extra\n"
        "  Classification\tUnusable\t100\nOnly\ttwo\nLength\tinf\tinf\nLength\tnan\tnan\nLength\tbad\tx1\n");
  found("pychopper", "zero/stats.tsv", "h\nClassification\tPrimers_found\t0\n");
  found("pychopper", "twice/a.tsv", "h\nClassification\tRescue\t5\n");
  found("pychopper", "twice/b.tsv", "h\nClassification\tUnusable\t5\n");
  found("pychopper", "none/a.tsv", "h\nClassification\tRescue\n");
  PychopperModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  const std::string x = (here.path / "x").string();
  ASSERT_TRUE(m.samples.count(x));
  // The first line is skipped even when it holds a row.
  EXPECT_EQ(m.samples.at(x), Json::parse(R"({"Classification_Primers_found": 800.0, "Classification_Rescue": 100.0,
      "Classification_Unusable": 100.0, "Length_inf": 0, "Length_nan": 0})"));
  // Infinite and not-a-number values are stored as the integer 0, while ordinary ones are
  // floating-point. The comparison above cannot tell 0 from 0.0.
  EXPECT_TRUE(m.samples.at(x).at("Length_inf").is_number_integer());
  EXPECT_EQ(m.samples.at((here.path / "twice").string()), Json::parse(R"({"Classification_Unusable": 5.0})"));
  // Its only row has two fields, so no metric is read and the folder makes no sample.
  EXPECT_FALSE(m.samples.count((here.path / "none").string()));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 Pychopper reports"));
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const Json& rows = rep().general_stats[0].rows;
  // 800 of 800 + 100 + 100 classified reads is 80. The next two rows cover a sum of zero, which
  // must not be divided by, and a record without Primers_found; both give 0.
  EXPECT_EQ(rows.at(x).at("ftp"), 80.0);
  EXPECT_EQ(rows.at((here.path / "zero").string()).at("ftp"), 0.0);
  EXPECT_EQ(rows.at((here.path / "twice").string()).at("ftp"), 0.0);
  // The share is added to the rows of the general table only; the saved raw data keeps the metrics
  // as read.
  EXPECT_FALSE(raw("pychopper", "reportfold_pychopper").at(x).contains("ftp"));
}

// --- Librarian

TEST_F(GroupHRead, LibrarianRows) {
  found("librarian", "l/librarian_heatmap.txt",
        "sample\tRNA-seq\tWGS\tWGS\nlibA.fastq.gz\t0.5\tabc\t0.25\nlibB\t0.1\nlibC\t1\t2\t3\t4\n\t0.7\nno tab here\n"
        "libD\tinf\t1e999\n");
  found("librarian", "l2/librarian_heatmap.txt", "sample\tRNA-seq\nlibB\t0.9\n");
  found("librarian", "l3/librarian_heatmap.txt", "sample RNA-seq\nlibE 0.9\n");
  LibrarianModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.librarian_data.at("libA"), Json::parse(R"({"RNA-seq": 0.5, "WGS": 0.25})"));  // the later WGS
  // The second file replaces the whole row, so the earlier 0.1 is gone.
  EXPECT_EQ(m.librarian_data.at("libB"), Json::parse(R"({"RNA-seq": 0.9})"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: libB"));
  // The values 2 and 3 both fall under WGS and the later one stays; the 4 has no column.
  EXPECT_EQ(m.librarian_data.at("libC"), Json::parse(R"({"RNA-seq": 1.0, "WGS": 3.0})"));
  // An empty name is still a row. Its key is taken from the module's own name cleaning, so the
  // test does not depend on what an empty name is turned into.
  EXPECT_EQ(m.librarian_data.at(m.base.clean_s_name("", Json::object())), Json::parse(R"({"RNA-seq": 0.7})"));
  EXPECT_TRUE(m.librarian_data.at("libD").at("RNA-seq").is_null());
  // 1e999 is too large for a double and is treated like inf: the key stays and its value is null.
  EXPECT_TRUE(m.librarian_data.at("libD").at("WGS").is_null());
  // Blanks do not separate columns in this format, so neither the header nor the row of the third
  // file can be used.
  EXPECT_FALSE(m.librarian_data.count("libE"));
  EXPECT_EQ(m.librarian_data.size(), 5u);
  EXPECT_EQ(m.base.versions.at("Librarian").size(), 1u);
  EXPECT_EQ(section_ids(), std::vector<std::string>{"librarian-library-type-plot"});
  EXPECT_EQ(rep().sections[0].anchor, "librarian");
  EXPECT_TRUE(rep().sections[0].plot.empty());
  EXPECT_TRUE(rep().general_stats.empty());
  // The texts as written, each converted from Markdown once.
  EXPECT_EQ(rep().sections[0].description,
            report::py_markdown::autoformat(
                "For each projected test library, the location on the Compositions/Probability Map is determined.\n"
                "This plot shows how published library types are represented at the same location."));
  EXPECT_EQ(rep().sections[0].helptext,
            report::py_markdown::autoformat(
                "Some regions on the map are very specific to a certain library type,\n"
                "others are more mixed. Therefore, for some test libraries the results\n"
                "will be much clearer than for others.\n\n"
                "The different plots are intended to provide a good overview of how similar\n"
                "the test library is to published data.\n\n"
                "The cause of any deviations should be inspected;\n"
                "the interpretation will be different depending on how characteristic\n"
                "the composition signature of the library type and how far off the\n"
                "projection of the test sample is."));
}

// The two sections' help texts as written (each line break followed by twelve blanks),
// converted from Markdown once.
TEST_F(GroupHRead, HifiTrimmerSectionTexts) {
  found("hifi_trimmer", "h/a.txt", summary_json(R"("total_reads_processed": 10)"));
  HifiTrimmerModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string br = "\n" + std::string(12, ' ');
  const std::pair<const char*, std::string> want[] = {
      {"Summary of read processing statistics from HiFi-Trimmer.",
       "This plot shows discarded, trimmed, and unchanged reads derived from" + br +
           "`total_reads_processed`. If matching samtools stats are found, reads" + br +
           "outside the HiFi-Trimmer input are shown as unprocessed."},
      {"Summary of base processing statistics from HiFi-Trimmer.",
       "This plot shows removed and unchanged bases derived from" + br +
           "`total_bases_processed`. If matching samtools stats are found, bases" + br +
           "outside the HiFi-Trimmer input are shown as unprocessed."},
  };
  // The loop indexes the sections directly, so their number has to be asserted first. The expected
  // texts stand in the order of the sections, reads before bases.
  ASSERT_EQ(rep().sections.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rep().sections[i].description, report::py_markdown::autoformat(want[i].first)) << i;
    EXPECT_EQ(rep().sections[i].helptext, report::py_markdown::autoformat(want[i].second)) << i;
  }
}

// --- VEP

TEST_F(GroupHRead, VepStatisticsLines) {
  found("vep", "s1/a.txt",
        "[VEP run statistics]\nLines of input read\t1000\nRun time\t12 seconds\n"
        "Novel / existing variants\t50 (5.1) / 940 (94.9)\n  Overlapped  genes \t 42 \nPlus\t+5\n"
        "Too large\t9223372036854775808\nThree\t1\t2\n\n[General statistics]\nLines of input read\t999\r\n"
        "\u00c9v\u00e9nements\t3\n");
  found("vep", "s2/a.txt", "Variants processed\t1\n");
  found("vep", "s2/b.txt", "Variants processed\t2\n");
  found("vep", "s3/a.txt", "a\tb\tc\nd\t1\t2\n");
  VepModule m;
  LogRecorder logs;
  ASSERT_FALSE(m.run().has_value());
  // Labels are trimmed, put in lower case beyond ASCII too, and each inner blank becomes one
  // underscore, so two blanks give two. The value 9223372036854775808 is one more than a signed
  // 64-bit integer holds, and its line is dropped.
  EXPECT_EQ(m.samples.at("s1"), Json::parse(R"({"lines_of_input_read": 999, "overlapped__genes": 42, "plus": 5,
      "\u00e9v\u00e9nements": 3})"));
  // The folder names the sample, and b.txt replaces a.txt in it. The empty debug log below shows
  // that this happens without a message.
  EXPECT_EQ(m.samples.at("s2"), Json::parse(R"({"variants_processed": 2})"));
  EXPECT_FALSE(m.samples.count("s3"));
  EXPECT_TRUE(logs.at(LogLevel::Debug).empty());
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 VEP reports"));
  // Sources go by file name and not by folder, so a.txt of s1 and a.txt of s2 share one entry.
  EXPECT_EQ(source_names("VEP"), (std::vector<std::string>{"a", "b"}));
  // One column per key over all samples; the table section of the same values.
  EXPECT_EQ(rep().general_stats[0].headers.size(), 5u);
  EXPECT_EQ(section_ids(), std::vector<std::string>{"vep-stats"});
  EXPECT_EQ(rep().sections[0].description.find("Parsed statistics from VEP."), 3u);  // inside <p>
}

// A note's first character takes its full upper-case mapping, however many characters that is.
TEST_F(GroupHRead, PangolinNoteFirstCharacterInFullUpperCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"seq too short", "Seq too short"},
      {"\u00dfxyz", "SSxyz"},
      {"\u1e96x", "H\u0331x"},                // h with a line below: two characters
      {"\u0390 low", "\u0399\u0308\u0301 low"},  // iota with dialytika and tonos: three
      {"\u0587 x", "\u0535\u0552 x"},            // the Armenian ligature ech yiwn
      {"\u00e9tat", "\u00c9tat"},
      {"Done", "Done"},
  };
  for (const auto& [note, want] : cases) {
    // Each pass writes the same path again with another note. The header needs only taxon and the
    // notes column.
    found("pangolin", "p/a.csv", std::string("taxon,qc_notes\ns1,") + note + "\n");
    PangolinModule m;
    ASSERT_EQ(m.run(), std::nullopt) << note;
    EXPECT_EQ(m.samples.at("s1").at("qc_notes"), want) << note;
    // SetUp() is called by hand because the fixture runs it only once per test; without it the
    // files and the report of one case would carry over into the next.
    SetUp();  // the next case finds only its own file
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
