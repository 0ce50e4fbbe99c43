// The second half of group K's modules on small files handed over as the file search would.

#include "reportfold/modules/group_k2.hpp"

#include <algorithm>

#include "module_test_support.hpp"
#include "reportfold/config/json.hpp"

namespace orvan::reportfold::modules::group_k2_test {
namespace {

using config::testing::LogRecorder;

// The class adds nothing to its base. It gives these tests their own suite name, while the files,
// the report and the sources come from ModuleTest.
class GroupK2Read : public module_test::ModuleTest {};

using module_test::logged;

// run() answers with an empty optional when a module found samples and with this text when it did
// not. The tests below therefore check has_value() for success and compare with this constant
// otherwise.
const std::optional<std::string> kNoSamples = "ModuleNoSamplesFound";

TEST(GroupK2Registry, RegisteredOnceInTheGroupsOrder) {
  const auto ids = registered_modules();
  const char* order[] = {"percolator", "phantompeakqualtools",
                         "vg",         "bakta",
                         "checkm",     "truvari",
                         "mirtrace",   "ribotish",
                         "sargasso",   "ribowaltz",
                         "seqyclean"};
  // For an id that is not registered this gives the end iterator, so the order check alone could
  // be misleading; the count of exactly one is checked beside it.
  auto at = [&](const char* id) { return std::find(ids.begin(), ids.end(), id); };
  for (std::size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), order[i]), 1) << order[i];
    if (i > 0) {
      // Comparing neighbours is enough to prove the whole order. Ids of other modules may stand
      // between them.
      EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
    }
  }
  // A module made through its entry reports its id.
  for (const char* id : order) {
    // The registry's entries are walked under its lock, which is taken anew for each id and stays
    // held while make() builds the module.
    std::lock_guard lock(MODULE_REGISTRY().lock);
    for (const auto& [name, make] : MODULE_REGISTRY().entries)
      if (name == id) {
        EXPECT_EQ(make()->name(), id);
      }
  }
  // The order of the two DOIs counts. The outer parentheses keep the comma inside the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(PhantompeakqualtoolsModule().base.doi,
            (std::vector<std::string>{"10.1101/gr.136184.111", "10.1038/nbt.1508"}));
  EXPECT_EQ(TruvariModule().base.doi.at(0).size(), 41u);
  EXPECT_TRUE(PercolatorModule().base.doi.empty());
  const std::string extra = MirtraceModule().base.extra;
  // Length, number of line breaks and opening words pin the text without repeating it, so a change
  // in its wording or blanks has to be matched here.
  EXPECT_EQ(extra.size(), 767u);
  EXPECT_EQ(std::count(extra.begin(), extra.end(), '\n'), 10);
  EXPECT_TRUE(extra.starts_with("miRTrace performs adapter trimming and discards the reads that fail to pass\n"));
  // The second paragraph keeps its indentation after the empty line.
  EXPECT_NE(extra.find("\n\n            miRTrace"), std::string::npos);
}

// A tab or a run of at least three blanks ends a field. Two blanks stay inside it, six blanks
// count as one separator, and each tab counts by itself, so two tabs enclose an empty field.
// Blanks before a tab remain, as in "a  ", and an empty line still gives one empty field.
TEST(GroupK2Columns, TabsAndWideSpaceRunsSeparate) {
  const std::pair<const char*, std::vector<std::string_view>> cases[] = {
      {"a   b", {"a", "b"}},
      {"a  b", {"a  b"}},
      {"lineage A (X1)     5449\t104", {"lineage A (X1)", "5449", "104"}},
      {"a\t\tb", {"a", "", "b"}},
      {"a  \tb", {"a  ", "b"}},
      {"a      b", {"a", "b"}},
      {"", {""}}};
  // The fields are views and own no text. The lines are string literals, which live as long as the
  // program.
  for (const auto& [line, fields] : cases) EXPECT_EQ(split_wide_columns(line), fields) << line;
}

// ---- percolator, phantompeakqualtools, ribotish, ribowaltz, vg: labelled values over the text

TEST_F(GroupK2Read, PercolatorCounts) {
  // Peptides become 3500, from the lower-case line, because 0.5% is not a whole percentage and its
  // 3001 is passed over. Proteins become 5, since reading stops at the comma of "5,120". The last
  // line has no blank before 77 and leaves psms at 5120.
  found("percolator", "run1/percolator.log",
        "Found 12 test set positives\nPSMs at 1% FDR: 5120\nPeptides at 0.5% FDR: 3001\n"
        "peptides at 5% FDR: 3500\nProteins at 1% FDR: 5,120\nPSMs at 1% FDR:77\n");
  // The number is just below 10 to the power 20, while 64 bits end near 1.8 times 10 to the power
  // 19. The count becomes 0, and the sample is kept.
  found("percolator", "run2/percolator.log", "Proteins at 1% FDR: 99999999999999999999\n");
  found("percolator", "run3/percolator.log", "nothing to report\n");
  PercolatorModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("run1"), (Json::parse(R"({"psms": 5120, "peptides": 3500, "proteins": 5})")));
  EXPECT_EQ(m.samples.at("run2"), (Json::parse(R"({"proteins": 0})")));  // beyond 64 bits
  EXPECT_FALSE(m.samples.count("run3"));
  EXPECT_EQ(sources("Percolator"), 1u);  // filed under the file's own name, which both logs share
  EXPECT_EQ(section_ids(), std::vector<std::string>{"percolator-stats"});
}

TEST_F(GroupK2Read, PhantompeakqualtoolsMeasures) {
  // Both "=" and ":" join a label to its number, with or without a blank after them.
  found("phantompeakqualtools", "chip1/spp.txt", "NSC=1.0541\tRSC: 0.8822\nQualityTag=1\n");
  // Labels match in either case. "1.0.5" is no number, so the later RSC=2.5 is used; the negative
  // tag gives no value in this labelled form; and nsc stays 1.1 despite the "NSC : 9" at the end.
  found("phantompeakqualtools", "chip2/spp.txt", "nsc=1.1 rsc=1.0.5 RSC=2.5 QualityTag=-1 NSC : 9\n");
  // A tab-separated row without labels is read only in the tool's form of eleven columns, and this
  // one has four.
  found("phantompeakqualtools", "chip3/spp.txt", "a.bam\t1000\t0.5\t0.2\n");
  found("phantompeakqualtools", "chip4/spp.txt", "xNSC:.\n");  // a lone dot is no number
  // Digits before the dot are not required, so ".5" reads as 0.5, unlike the lone dot above.
  found("phantompeakqualtools", "chip5/spp.txt", "RSC=.5\n");
  PhantompeakqualtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("chip1"), (Json::parse(R"({"nsc": 1.0541, "rsc": 0.8822, "qualitytag": 1.0})")));
  // The kind of number is checked apart from its value because it shows in the tables: a float tag
  // is written as 1.0, an integer one would be written as 1.
  EXPECT_TRUE(m.samples.at("chip1")["qualitytag"].is_number_float());
  EXPECT_EQ(m.samples.at("chip2"), (Json::parse(R"({"nsc": 1.1, "rsc": 2.5})")));
  EXPECT_FALSE(m.samples.count("chip3"));
  EXPECT_FALSE(m.samples.count("chip4"));
  EXPECT_EQ(m.samples.at("chip5"), (Json::parse(R"({"rsc": 0.5})")));
}

TEST_F(GroupK2Read, RibotishCounts) {
  // Labels match in either case but need exactly one blank between their words, so neither the
  // underscore nor the double blank replaces 2500000. The read length 29.5 is cut to 29 at its
  // dot.
  found("ribotish", "lib1/qual.txt",
        "Total reads: 2500000\nUNIQUE READS: 1800000\nRead length: 29.5\nTotal_reads: 5\nTotal  reads: 6\n");
  // White space is required after the colon: "length:29" is not read, while the tab before 7 will
  // do.
  found("ribotish", "lib2/qual.txt", "Read length:29\nTotal reads:\t7\n");
  RibotishModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("lib1"),
            (Json::parse(R"({"total_reads": 2500000, "unique_reads": 1800000, "read_length": 29})")));
  EXPECT_EQ(m.samples.at("lib2"), (Json::parse(R"({"total_reads": 7})")));
  // The size is asserted first because the lines below index the section directly.
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].name, "Ribo-Tish Statistics");
  EXPECT_NE(rep().sections[0].description.find("Parsed statistics from Ribo-Tish."), std::string::npos);
}

TEST_F(GroupK2Read, RibowaltzCounts) {
  // "deduplicated_reads:700" lacks the blank after its colon and gives nothing, and "total_reads :
  // 5" has one too many before it. A label is also recognised inside a longer word, which is how
  // the "pretotal_reads" line comes to count.
  found("ribowaltz", "rw1/stats.txt",
        "Total_reads: 1200000\nunique_reads:  800000\ndeduplicated_reads:700\npretotal_reads: 7\n"
        "total_reads : 5\n");
  // The comma ends the number, so 1,200,000 is read as 1.
  found("ribowaltz", "rw2/stats.txt", "DEDUPLICATED_READS: 1,200,000\n");
  RibowaltzModule m;
  ASSERT_FALSE(m.run().has_value());
  // The later "pretotal_reads" line replaced the first total.
  EXPECT_EQ(m.samples.at("rw1"), (Json::parse(R"({"total_reads": 7, "unique_reads": 800000})")));
  EXPECT_EQ(m.samples.at("rw2"), (Json::parse(R"({"deduplicated_reads": 1})")));
}

TEST_F(GroupK2Read, VgStatistics) {
  // Keys are the labels in lower case with underscores. A label may be indented by blanks but not
  // by a tab, and may not hold parentheses. Its number must follow directly: "mean 60" and "-5"
  // are refused, "100 bp in 50" gives 100, and "100." gives 100.0. A line break may stand between
  // the two, so "Next line:" takes the 42 below it.
  found("vg", "aln1/stats.txt",
        "Total alignments: 1000\nTotal aligned: 990\nTotal gapless (softclips allowed): 800\n"
        "  Indented label: 12.5\n\tTabbed: 3\nInsertions: 100 bp in 50 read events\nMapping quality: mean 60\n"
        "Delta: -5\nNext line:\n42\nTrailing dot: 100.\n");
  found("vg", "aln2/stats.txt", "no statistics here\n");
  VgModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("aln1"),
            (Json::parse(R"({"total_alignments": 1000.0, "total_aligned": 990.0, "indented_label": 12.5, )"
                         R"("insertions": 100.0, "next_line": 42.0, "trailing_dot": 100.0})")));
  EXPECT_FALSE(m.samples.count("aln2"));
}

TEST_F(GroupK2Read, LabelledValueModulesWithoutFilesFindNothing) {
  // No file has been handed over, so each of these modules has to give the no-samples answer, and
  // none may leave a section in the report.
  EXPECT_EQ(PercolatorModule().run(), kNoSamples);
  EXPECT_EQ(PhantompeakqualtoolsModule().run(), kNoSamples);
  EXPECT_EQ(RibotishModule().run(), kNoSamples);
  EXPECT_EQ(RibowaltzModule().run(), kNoSamples);
  EXPECT_EQ(VgModule().run(), kNoSamples);
  EXPECT_EQ(TruvariModule().run(), kNoSamples);
  EXPECT_EQ(SargassoModule().run(), kNoSamples);
  EXPECT_EQ(CheckmModule().run(), kNoSamples);
  EXPECT_TRUE(rep().sections.empty());
}

// ---- bakta

TEST_F(GroupK2Read, BaktaSummary) {
  // Only whole numbers after a colon and a blank are kept, trimmed and with an optional sign:
  // "+4866" gives 4866 and -1 stays. "41,000", 0.57 and 1.5 are dropped. "Length:7" has no blank
  // after its colon, so it does not replace 5331258. Blanks in a label become underscores, and the
  // leading letters of "vv1.9.4" are stripped from the version.
  found("bakta", "genomeA/assembly.txt",
        "Sequence(s):\nLength: 5331258\nCount:   12  \n  N50: 41,000\nGC: 0.57\nN ratio: 0.0\n"
        "ncRNA regions: 59\nCRISPR arrays: 0\nCDSs: +4866\ngaps: -1\nLength:7\nsORFs: 1.5\n"
        "Software: vv1.9.4\nDatabase: v5.1, full\n");
  // Both files lie in genomeB, and the folder names the sample, so they compete for one entry.
  found("bakta", "genomeB/one.txt", "CDSs: 1\n");
  found("bakta", "genomeB/two.txt", "Software: 1.8\nDatabase: light\n");
  BaktaModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("genomeA"),
            (Json::parse(R"({"Length": 5331258, "Count": 12, "ncRNA_regions": 59, "CRISPR_arrays": 0, "CDSs": 4866, )"
                         R"("gaps": -1})")));
  // The later summary of the folder replaced the earlier one, even without a counted line.
  EXPECT_TRUE(m.samples.at("genomeB").empty());
  const auto& versions = m.base.versions.at("Bakta");
  // Versions are gathered from each summary in the order read, so that of genomeB's second file
  // stands after genomeA's.
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].second, "1.9.4");
  EXPECT_EQ(versions[1].second, "1.8");
  // This module adds no section of its own; its values go to the saved table, checked next.
  EXPECT_TRUE(rep().sections.empty());
  EXPECT_EQ(raw("bakta", "bakta").size(), 2u);
}

// ---- checkm

TEST_F(GroupK2Read, CheckmLayouts) {
  const std::string rule = "-----------------------------------------------------\n";
  const std::string standard_header =
      "  Bin Id     Marker lineage   # genomes   # markers   # marker sets   0     1    2   3   4   5+   "
      "Completeness   Contamination   Strain heterogeneity  \n";
  // The line holds a name, the 13 values of the standard layout and one field more, so the same
  // line can test both a surplus field and, further down, a longer layout.
  const std::string bin_line =
      "  bin_1   lineage A (X1)   5449   104   58   0   103   1   0   0   0   99.14   0.86   0.00   extra\n";
  // bin_2 has a name alone and becomes an empty sample. In bin_3, "nan" is stored as null, and
  // "12,5", which is no number, is kept as text.
  found("checkm", "s/standard.txt",
        rule + standard_header + rule + bin_line + "  bin_2\n  bin_3   nan   12,5\n" + rule);
  CheckmModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& b1 = m.samples.at("bin_1");
  EXPECT_EQ(b1["Marker lineage"], "lineage A (X1)");
  EXPECT_EQ(b1["# genomes"], 5449.0);
  EXPECT_EQ(b1["Completeness"], 99.14);
  EXPECT_EQ(b1["Contamination"], 0.86);
  EXPECT_EQ(b1["Strain heterogeneity"], 0.0);
  EXPECT_EQ(b1.size(), 13u);  // the field past the layout is dropped
  EXPECT_TRUE(m.samples.at("bin_2").empty());
  EXPECT_TRUE(m.samples.at("bin_3")["Marker lineage"].is_null());
  EXPECT_EQ(m.samples.at("bin_3")["# genomes"], "12,5");

  // The same bin under an extended header, read with its names.
  rep().files.erase("checkm");
  const std::string extended_header =
      "Bin Id\tMarker lineage\t# genomes\t# markers\t# marker sets\tCompleteness\tContamination\n";
  // The header names seven columns but the line has 15 fields. The names of the later ones come
  // from the module's own extended layout, which the sixth column, "Completeness", selects.
  found("checkm", "e/extended.tsv", extended_header + bin_line);
  CheckmModule e;
  ASSERT_FALSE(e.run().has_value());
  const Json& x = e.samples.at("bin_1");
  // Fields are matched by position alone. Behind the name, the fifth field is 0 and lands under
  // Completeness, and the eleventh, 99.14, lands under "# contigs", although the same line gave
  // 99.14 as Completeness in the standard layout.
  EXPECT_EQ(x["Completeness"], 0.0);
  EXPECT_EQ(x["# contigs"], 99.14);
  EXPECT_EQ(x["N50 (scaffolds)"], 0.86);
  EXPECT_EQ(x["N50 (contigs)"], 0.0);
  EXPECT_EQ(x["Mean scaffold length (bp)"], "extra");
}

TEST_F(GroupK2Read, CheckmUnusableFilesAreLogged) {
  // The recorder has to exist before the module runs, or the messages checked below would not be
  // caught.
  LogRecorder logs;
  // The header has only two columns, yet the message is about missing data: whether any row
  // follows is settled before the layout is looked at.
  found("checkm", "a/rules.txt", "----\n  Bin Id   Marker lineage\n----\n");
  // The first column must read "Bin Id" exactly. This failure has its own message, which names the
  // file, unlike the one for an unknown layout.
  found("checkm", "b/id.txt", "Bin ID   x   y   z   w   0\nbin_9   1\n");
  found("checkm", "c/layout.txt", "Bin Id   x   y   z   w   Other\nbin_9   1\n");
  found("checkm", "d/short.txt", "Bin Id   x\nbin_9   1\n");
  // The sixth column "0" selects the standard layout, so the names a to d do not matter and L2 is
  // stored under "Marker lineage". The second row for bin_1 replaces the first and is logged.
  found("checkm", "e/dup.txt", "Bin Id   a   b   c   d   0\nbin_1   L1\nbin_1   L2\n");
  CheckmModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string dir = here.path.string();
  EXPECT_TRUE(logged(logs, LogLevel::Warn, "Skipping file \"" + dir + "/a/rules.txt\" because it has no data"));
  EXPECT_TRUE(
      logged(logs, LogLevel::Warn, "Unrecognized header in \"" + dir + "/b/id.txt\": Bin ID   x   y   z   w   0"));
  EXPECT_TRUE(logged(logs, LogLevel::Warn, "Unrecognized header: Bin Id   x   y   z   w   Other"));
  EXPECT_TRUE(logged(logs, LogLevel::Warn, "Unrecognized header: Bin Id   x"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: bin_1"));
  EXPECT_EQ(m.samples.size(), 1u);
  EXPECT_EQ(m.samples.at("bin_1"), (Json::parse(R"({"Marker lineage": "L2"})")));
}

// ---- truvari

TEST_F(GroupK2Read, TruvariStatistics) {
  // Labels are trimmed and lowered, and their blanks become underscores while the hyphen stays.
  // "12:30:05" and "95%" are no numbers and leave no key, whereas "nan" and "inf" do read as
  // numbers and are replaced by 0.
  found("truvari", "bench1/summary.txt",
        "Precision: 0.9512\nGT concordance : 1.0\nStarted: 12:30:05\nTP-base: 1204\nF1: nan\nrecall: inf\n"
        "Share: 95%\n");
  found("truvari", "bench2/summary.txt", "no colon here\n");
  TruvariModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& s = m.samples.at("bench1");
  EXPECT_EQ(s,
            (Json::parse(R"({"precision": 0.9512, "gt_concordance": 1.0, "tp-base": 1204.0, "f1": 0, "recall": 0})")));
  EXPECT_TRUE(s["tp-base"].is_number_float());
  // The 0 that stands in for a value that is not finite is an integer, while a value read from the
  // file, such as tp-base above, is a float.
  EXPECT_TRUE(s["f1"].is_number_integer());
  EXPECT_FALSE(m.samples.count("bench2"));
}

// ---- sargasso

TEST_F(GroupK2Read, SargassoCounts) {
  // The labels must match in case as well, so the capital T of the last line leaves 1000000 in
  // place.
  found("sargasso", "mix1/overall_filtering_summary.txt",
        "total_sequences: 1000000\nclassified: 950000\n Total_sequences: 5\n");
  // A number with commas is refused as a whole, not read as 1. The sample survives through
  // classified, whose tab and trailing blank are trimmed.
  found("sargasso", "mix2/overall_filtering_summary.txt", "total_sequences: 1,000,000\nclassified:\t10 \n");
  found("sargasso", "mix3/overall_filtering_summary.txt", "Sample\tTotal\tClassified\nA\t10\t9\n");
  // Neither line counts: the first label has a capital and 95.0 is not an integer. So mix4 makes
  // no sample, and neither does mix3, whose table has no labels.
  found("sargasso", "mix4/overall_filtering_summary.txt", "Total_sequences: 5\nclassified: 95.0\n");
  SargassoModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.samples.at("mix1"), (Json::parse(R"({"total_sequences": 1000000, "classified": 950000})")));
  EXPECT_EQ(m.samples.at("mix2"), (Json::parse(R"({"classified": 10})")));
  EXPECT_EQ(m.samples.size(), 2u);
}

// ---- seqyclean

TEST_F(GroupK2Read, SeqycleanSummary) {
  LogRecorder logs;
  // The trailing tab gives this row an empty seventh cell under "Short". The next file lacks that
  // cell, which is how the test can tell which of the two was kept.
  found("seqyclean", "clean1/a_SummaryStatistics.tsv",
        "Version\tPerc_Kept\tReadsKept\tNote \tShare\tSpread\tShort\n1.10.09\t 93.5 \t1200\tok\t93.5%\tnan\t\n");
  found("seqyclean", "clean1/b_SummaryStatistics.tsv",
        "Version\tPerc_Kept\tReadsKept\tNote \tShare\tSpread\tShort\n1.10.09\t 93.5 \t1200\tok\t93.5%\tnan\n");
  // The row has three cells under two names; the third has no name and is dropped.
  found("seqyclean", "clean2/a_SummaryStatistics.tsv", "PercentageKept\tReadsKept\n88\t5\t6\n");
  // A header without a row of values makes no sample.
  found("seqyclean", "clean3/a_SummaryStatistics.tsv", "PercentageKept\tReadsKept\n");
  SeqycleanModule m;
  ASSERT_FALSE(m.run().has_value());
  const std::string dir = here.path.string();
  ASSERT_EQ(m.samples.size(), 2u);
  // The folder as found names the sample, not cleaned.
  const Json& one = m.samples.at(dir + "/clean1");
  EXPECT_EQ(one["Perc_Kept"], 93.5);
  EXPECT_EQ(one["ReadsKept"], 1200.0);
  // Names of columns are kept as written, with the trailing blank, while the cells are trimmed, as
  // 93.5 shows.
  EXPECT_EQ(one["Note "], "ok");
  EXPECT_EQ(one["Share"], "93.5%");
  // "nan" reads as a number that is not finite and is stored as 0, whereas "93.5%" is no number
  // and stays text.
  EXPECT_EQ(one["Spread"], 0);
  EXPECT_EQ(one["Version"], "1.10.09");
  EXPECT_FALSE(one.contains("Short"));  // the second file, with one cell fewer, replaced the first
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: " + dir + "/clean1"));
  EXPECT_EQ(m.samples.at(dir + "/clean2"), (Json::parse(R"({"PercentageKept": 88.0, "ReadsKept": 5.0})")));
  EXPECT_EQ(m.base.versions.at("SeqyClean").at(0).second, "1.10.09");
  EXPECT_EQ(sources("SeqyClean"), 2u);
  EXPECT_EQ(section_ids(), std::vector<std::string>{"seqyclean-stats"});
}

// ---- mirtrace

TEST_F(GroupK2Read, MirtraceSummary) {
  LogRecorder logs;
  // In S2, -5 is kept, but 12.0 and the text "3" are no integers and count as 0, as do the places
  // the short list lacks. Its RNA types are an object, not a list, so their keys are left out. Its
  // total is the largest unsigned 64-bit number, beyond the signed range, and becomes 0. S1
  // appears twice, and the later entry replaces the first entirely, its quality counts included.
  found("mirtrace/summary", "run/mirtrace-results.json",
        R"({"results": [
          {"verbosename": "S1", "filename": "s1.fq",
           "stats": {"statsQC": [1, 2, 3, 4, 5], "statsRNAType": [6, 7, 8, 9, 10, 11], "allSeqsCount": 100}},
          {"verbosename": "S2", "stats": {"statsQC": [-5, 12.0, "3"], "statsRNAType": {"a": 1},
                                          "allSeqsCount": 18446744073709551615}},
          {"verbosename": "S3"},
          {"verbosename": "S1", "filename": "again.fq", "stats": {"allSeqsCount": 7}}]})");
  // A file that does not parse is only logged, and one with an empty result list adds nothing, so
  // the run folder alone is counted as a source below.
  found("mirtrace/summary", "bad/mirtrace-results.json", "{\"results\": [");
  found("mirtrace/summary", "empty/mirtrace-results.json", "{\"results\": []}");
  MirtraceModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.summary.size(), 3u);
  EXPECT_EQ(m.summary.at("S1"), (Json::parse(R"({"reads_total": 7, "filename": "again.fq"})")));
  const Json& s2 = m.summary.at("S2");
  EXPECT_EQ(s2["low_phred"], -5);
  EXPECT_EQ(s2["low_complexity"], 0);
  EXPECT_EQ(s2["length_shorter_than_18"], 0);
  EXPECT_EQ(s2["adapter_removed_length_ok"], 0);
  EXPECT_FALSE(s2.contains("reads_mirna"));
  EXPECT_EQ(s2["reads_total"], 0);
  EXPECT_EQ(s2["filename"], "");
  // Without "stats" a sample is still made, but it holds no counts, not even zeros.
  EXPECT_EQ(m.summary.at("S3"), (Json::parse(R"({"filename": ""})")));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate summary sample found! Overwriting: S1"));
  // Only the start of the message is compared, since what follows the colon is the detail of the
  // particular failure.
  bool parse_logged = false;
  for (const auto& message : logs.at(LogLevel::Debug))
    parse_logged = parse_logged || message.starts_with("Could not parse miRTrace summary JSON: ");
  EXPECT_TRUE(parse_logged);
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"mirtrace_qc_plot", "mirtrace_rna_categories_plot"}));
  EXPECT_TRUE(rep().sections[0].plot.empty());
  EXPECT_EQ(sources("miRTrace"), 1u);
  ASSERT_EQ(m.base.versions.at("miRTrace").size(), 1u);
  EXPECT_EQ(m.base.versions.at("miRTrace")[0], (std::pair<std::optional<std::string>, std::string>{std::nullopt, ""}));
}

TEST_F(GroupK2Read, MirtraceTables) {
  LogRecorder logs;
  // Samples are columns and lengths are rows. "x" is no integer and is skipped, and a row may have
  // fewer cells than the header has samples.
  found("mirtrace/length", "l/mirtrace-stats-length.tsv", "LENGTH\tA\tB\n18\t5\tx\n19\t7\n17\t1\t2\n17\t3\n");
  // The table must begin with its header: an empty first line here, and a byte order mark in the
  // next file, are enough for it not to be read.
  found("mirtrace/length", "m/mirtrace-stats-length.tsv", "\nLENGTH\tC\n18\t1\n");
  found("mirtrace/length", "n/mirtrace-stats-length.tsv", "\xEF\xBB\xBFLENGTH\tD\n18\t1\n");
  // A later line that begins with LENGTH serves as the header again, so A is named there. "+4" is
  // accepted as the integer 4.
  found("mirtrace/length", "o/mirtrace-stats-length.tsv", "LENGTH\nLENGTH\tA\n20\t+4\n");
  found("mirtrace/mirnacomplexity", "c/mirtrace-stats-mirna-complexity.tsv",
        "DISTINCT_MIRNA_HAIRPINS_ACCUMULATED_COUNT\tZ\n10\t3\n");
  MirtraceModule m;
  ASSERT_FALSE(m.run().has_value());
  // A's later file replaced the first; B had no integer cell; C and D came from files not read.
  ASSERT_EQ(m.length.size(), 1u);
  EXPECT_EQ(m.length.at("A"), (Json::parse(R"({"20": 4})")));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate length sample found! Overwriting: A"));
  EXPECT_EQ(m.complexity.at("Z"), (Json::parse(R"({"10": 3})")));
  // The tables are read although no summary was found; each kind of file is handled by itself.
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 0 mirtrace summary reports"));
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"mirtrace_length_plot", "mirtrace_complexity_plot"}));
  EXPECT_EQ(raw("mirtrace", "reportfold_mirtrace_length").size(), 1u);
  // A table without samples is not saved at all, so its key must be absent and not merely empty.
  EXPECT_FALSE(rep().saved_raw_data.at("mirtrace").at("main").count("reportfold_mirtrace_summary"));

  // A's first table alone: the later row of a key counts.
  rep().files.erase("mirtrace/length");
  rep().files.erase("mirtrace/mirnacomplexity");
  // The second row for 17 replaces the first as a whole. A goes from 1 to 3, and B, which had 2
  // there, loses its only integer and is dropped.
  found("mirtrace/length", "l2/mirtrace-stats-length.tsv", "LENGTH\tA\tB\n18\t5\tx\n19\t7\n17\t1\t2\n17\t3\n");
  MirtraceModule alone;
  ASSERT_FALSE(alone.run().has_value());
  EXPECT_EQ(alone.length.at("A"), (Json::parse(R"({"17": 3, "18": 5, "19": 7})")));
  EXPECT_FALSE(alone.length.count("B"));
}

TEST_F(GroupK2Read, MirtraceIgnoredAndEmpty) {
  found("mirtrace/summary", "run/mirtrace-results.json", "{\"results\": []}");
  EXPECT_EQ(MirtraceModule().run(), kNoSamples);
  found("mirtrace/contaminationbasic", "k/mirtrace-stats-contamination_basic.tsv", "CLADE\tskipme\tkeep\nx\t1\t2\n");
  // The pattern "skip" also removes "skipme", so it need not be the sample's whole name.
  ignore({"skip"});
  MirtraceModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.contamination.size(), 1u);
  EXPECT_TRUE(m.contamination.count("keep"));
  // Ignored samples are removed before the module decides whether it has found anything, so with
  // both columns gone it answers as if there were no files.
  ignore({"keep", "skip"});
  EXPECT_EQ(MirtraceModule().run(), kNoSamples);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_k2_test
