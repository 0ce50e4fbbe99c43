// The whole program on each module's fixtures of the second half of group K, checked in the data
// folder's tables; a truncated or malformed file of each format is skipped and the run still
// succeeds.

#include "module_test_support.hpp"

namespace orvan::reportfold::modules::group_k2_test {
namespace {

namespace fs = std::filesystem;
using module_test::Ran;
using module_test::read_table;
using module_test::slurp;

// The folder hangs off ORVAN_TEST_DIR, which the build has to supply, so the fixtures are located
// without a path written into the tests.
const fs::path kFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/group_k2";

// Google Test makes a new object of this class for each test, so the members a test works on start
// afresh. The constructor only passes the group's fixture folder to the base class.
class GroupK2Runs : public module_test::RunsTest {
 protected:
  GroupK2Runs() : RunsTest(kFixtures) {}
};

using module_test::has;

// A module with no pattern for its files must leave the run alone: it ends with code 0 and reports
// nothing found, although the fixtures are staged.
TEST_F(GroupK2Runs, KeysWithoutEmbeddedPatternsFindNothing) {
  // stage() gets no pattern block here, unlike in the modules' own tests below.
  // phantompeakqualtools does have a built-in pattern, but it looks for "*.spp.out" and the staged
  // files are named "*.spp.txt", so they stay unfound.
  for (const char* m : {"percolator", "phantompeakqualtools", "vg", "checkm", "truvari", "ribotish", "ribowaltz"})
    stage(m);
  const Ran ran = run();
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found ")) << ran.err;
}

TEST_F(GroupK2Runs, Percolator) {
  // The block is indented by two spaces because it belongs under the "sp:" key, as the
  // configurations written out in full further down show.
  stage("percolator", "  percolator:\n    fn: \"percolator.log\"\n");
  // The label matches but no number follows it, so the log gives no count and pepC must not become
  // a sample.
  here.write("data/pepC/percolator.log", "PSMs at 1% FDR:");  // cut before its count
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 Percolator reports")) << ran.err;
  auto s = stats();
  // Exactly two rows show that the cut log of pepC added none. The assertion is fatal because the
  // cells below only make sense for this set of samples.
  ASSERT_EQ(s.size(), 2u);
  // Counts are whole numbers, so they are written without a decimal point. pepB has no protein
  // count, which is expected as an empty cell and not as 0.
  module_test::expect_cells(s, {{"pepA", "percolator-psms", "6290"},
                                {"pepA", "percolator-peptides", "4112"},
                                {"pepA", "percolator-proteins", "1530"},
                                {"pepB", "percolator-psms", "980"},
                                {"pepB", "percolator-proteins", ""}});
  auto raw = read_table(data() / "reportfold_percolator.txt");
  EXPECT_EQ(raw["pepB"]["peptides"], "610");
  // A file that yields no sample must not be listed as a source either, or the sources would claim
  // data the report does not hold.
  EXPECT_FALSE(has(local(sources()), "pepC"));
  EXPECT_TRUE(has(page(), "percolator-stats"));
}

TEST_F(GroupK2Runs, Phantompeakqualtools) {
  // The quotes in the YAML are needed: a plain value that begins with an asterisk would be read as
  // an alias and not as a file pattern.
  stage("phantompeakqualtools", "  phantompeakqualtools:\n    fn: \"*.spp.txt\"\n");
  // Neither way of reading may succeed here. The tab-separated row has four columns, too few for
  // the tool's row of eleven, and "NSC=" has no number after it.
  here.write("data/chipC/chipC.spp.txt", "chipC.bam\t100\t190\t0.2\nNSC=");  // cut after a label
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 PhantomPeakQualTools reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // The quality tag is kept as a float like the other two measures, so a tag of 1 is written as
  // 1.0.
  module_test::expect_cells(s, {{"chipA", "phantompeakqualtools-nsc", "1.0541"},
                                {"chipA", "phantompeakqualtools-rsc", "0.8822"},
                                {"chipA", "phantompeakqualtools-qualitytag", "1.0"},
                                {"chipB", "phantompeakqualtools-qualitytag", "2.0"}});
  auto raw = read_table(data() / "reportfold_phantompeakqualtools.txt");
  EXPECT_EQ(raw["chipB"]["rsc"], "1.34");
  EXPECT_FALSE(has(local(sources()), "chipC"));
  EXPECT_TRUE(has(page(), "phantompeakqualtools-stats"));
}

// The tool's output name, "<sample>.spp.out", is found by the built-in pattern.
TEST_F(GroupK2Runs, PhantompeakqualtoolsByTheBuiltInPattern) {
  // No pattern block is passed, so finding the file depends on the built-in pattern alone.
  stage("phantompeakqualtools");
  // The fixture carries a name that the built-in pattern does not cover, so it is renamed to the
  // tool's own form. chipB keeps its ".spp.txt" name and remains out of reach.
  fs::rename(here.path / "data/chipA/chipA.spp.txt", here.path / "data/chipA/chipA.spp.out");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 PhantomPeakQualTools reports")) << ran.err;
  EXPECT_EQ(stats()["chipA"]["phantompeakqualtools-nsc"], "1.0541");
}

// The tool writes one tab-separated row of eleven columns, NSC, RSC and the quality tag last; a
// poor sample's tag is negative.
TEST_F(GroupK2Runs, PhantompeakqualtoolsToolRows) {
  // Columns are separated by tabs only, so the comma lists in the third and fourth column do not
  // shift the count: 1.288616 is ninth, 3.802817 tenth and the tag 2 eleventh.
  here.write("data/chipD/chipD.spp.out",
             "chipD.tagAlign.gz\t18240112\t215,180,240\t0.2411,0.2399,0.2388\t55\t0.2013\t1500\t0.1871\t"
             "1.288616\t3.802817\t2\n");
  here.write("data/chipE/chipE.spp.out",
             "chipE.tagAlign.gz\t9120000\t190\t0.1930\t55\t0.2013\t1500\t0.1871\t1.031534\t0.415493\t-1\n");
  // With five columns there is no ninth to eleventh to read, so the row is dropped whole and 55 is
  // not taken for a measure.
  here.write("data/chipF/chipF.spp.out", "chipF.tagAlign.gz\t9120000\t190\t0.1930\t55\n");  // cut short
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 PhantomPeakQualTools reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  // The sign of the tag survives in a tool row: -1 becomes -1.0. The labelled form differs, since
  // "QualityTag=-1" gives no value in the module's own tests.
  module_test::expect_cells(s, {{"chipD", "phantompeakqualtools-nsc", "1.288616"},
                                {"chipD", "phantompeakqualtools-rsc", "3.802817"},
                                {"chipD", "phantompeakqualtools-qualitytag", "2.0"},
                                {"chipE", "phantompeakqualtools-rsc", "0.415493"},
                                {"chipE", "phantompeakqualtools-qualitytag", "-1.0"}});
  EXPECT_FALSE(has(local(sources()), "chipF"));
}

TEST_F(GroupK2Runs, Vg) {
  stage("vg", "  vg:\n    fn: \"vg_stats.txt\"\n");
  fs::create_directories(here.path / "data/alnB");
  // Both lines miss the form that is read: the first has no colon after its label, and the label
  // of the second contains parentheses. So alnB has no values and makes no sample.
  here.write("data/alnB/vg_stats.txt", "Total alignments 1000\nTotal gapless (softclips allowed): 800\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 vg reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  // The values are stored as floats, whole numbers included, so a count of 1000 appears as 1000.0
  // beside a time of 12.5.
  module_test::expect_cells(s, {{"alnA", "vg-total_alignments", "1000.0"},
                                {"alnA", "vg-total_aligned", "990.0"},
                                {"alnA", "vg-insertions", "100.0"},
                                {"alnA", "vg-total_time", "12.5"}});
  // This looks for the column itself, not for an empty cell: a label with parentheses must not
  // produce a key at all.
  EXPECT_FALSE(s["alnA"].count("vg-total_gapless"));
  auto raw = read_table(data() / "reportfold_vg.txt");
  EXPECT_EQ(raw["alnA"]["softclips"], "1200.0");
  // The number of cells pins the set of labels read. A label gained or lost shows here even when
  // the cells named above still match.
  EXPECT_EQ(raw["alnA"].size(), 11u);
  EXPECT_FALSE(has(local(sources()), "alnB"));
}

// A number too large for a float is stored as null, as every float that is not finite, beside its
// readable twin.
TEST_F(GroupK2Runs, MeasuresTooLargeForAFloatAreNull) {
  // The digits spell 10 to the power 400. The largest finite double is about 1.8 times 10 to the
  // power 308, so the text is a well-formed number that cannot be held.
  const std::string huge = "1" + std::string(400, '0');
  // The configuration is written directly and stage() is not called, so two modules run together
  // on nothing but the files made below.
  here.write("reportfold_config.yaml",
             "sp:\n  vg:\n    fn: \"vg_stats.txt\"\n  phantompeakqualtools:\n    fn: \"*.spp.txt\"\n");
  // The ordinary second value shows that only the oversized cell becomes null, while the sample
  // and its other measures are kept.
  here.write("data/alnH/vg_stats.txt", "Total alignments: " + huge + "\nTotal aligned: 990\n");
  here.write("data/chipH/chipH.spp.txt", "NSC=" + huge + "\nRSC=1.25\n");
  // chipR takes the tool-row path while chipH takes the labelled one, so both are covered. Its
  // name fits the built-in pattern and not the configured one, so the two patterns must work side
  // by side. The huge value stands in the ninth column, where NSC is read.
  here.write("data/chipR/chipR.spp.out", "chipR.bam\t100\t190\t0.2\t75\t0.1\t0.3\t1500\t" + huge + "\t1.5\t1\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  // One expected cell: which table to open, the row and column in it, and the text found there. A
  // stored null is written as "None".
  struct Case {
    const char* table;
    const char* sample;
    const char* column;
    const char* value;
  };
  const Case cases[] = {
      {"reportfold_vg.txt", "alnH", "total_alignments", "None"},
      {"reportfold_vg.txt", "alnH", "total_aligned", "990.0"},
      {"reportfold_phantompeakqualtools.txt", "chipH", "nsc", "None"},
      {"reportfold_phantompeakqualtools.txt", "chipH", "rsc", "1.25"},
      {"reportfold_phantompeakqualtools.txt", "chipR", "nsc", "None"},
      {"reportfold_phantompeakqualtools.txt", "chipR", "rsc", "1.5"},
  };
  for (const Case& c : cases) {
    auto raw = read_table(data() / c.table);
    // The lookup goes through operator[], so a missing row or column gives an empty text. That
    // differs from "None", so an absent sample cannot pass for a null.
    EXPECT_EQ(raw[c.sample][c.column], c.value) << c.table << " " << c.sample << " " << c.column;
  }
  // The General Statistics table must show the same null as the module's own table.
  EXPECT_EQ(stats()["alnH"]["vg-total_alignments"], "None");
}

TEST_F(GroupK2Runs, Bakta) {
  stage("bakta");
  // A summary cut inside its first count: found by its contents, a sample without values.
  const std::string summary = whole("genomeB/genomeB.txt");
  fs::create_directories(here.path / "data/genomeC");
  // The 7 is the length of "Length:", so the cut keeps the label and drops the blank and the
  // number. "Bakta:" is put in front because the summary is found by that text, as the next file
  // shows by lacking it.
  here.write("data/genomeC/genomeC.txt", "Bakta:\n" + summary.substr(0, summary.find("Length: ") + 7));
  here.write("data/genomeD/notes.txt", "Length: 12\n");  // no "Bakta:": not a summary
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 3 bakta logs")) << ran.err;
  auto s = stats();
  // Counts stay integers here, without the ".0" that vg's values carry.
  module_test::expect_cells(s, {{"genomeA", "bakta-Count", "12"},
                                {"genomeA", "bakta-Length", "5331258"},
                                {"genomeA", "bakta-CDSs", "4866"},
                                {"genomeB", "bakta-CDSs", "2652"}});
  auto raw = read_table(data() / "bakta.txt");
  // The third row is genomeC. Unlike the labelled-value modules, this one keeps a sample for which
  // no value could be read.
  ASSERT_EQ(raw.size(), 3u);
  module_test::expect_cells(
      raw, {{"genomeA", "ncRNA_regions", "59"}, {"genomeA", "CRISPR_arrays", "0"}, {"genomeA", "oriVs", "2"}});
  // GC must have no column: only whole numbers are taken, and a fraction such as 0.57 is passed
  // over.
  EXPECT_EQ(raw["genomeA"].count("GC"), 0u);
  EXPECT_EQ(raw["genomeC"]["Length"], "");  // its cut count did not read
  EXPECT_EQ(raw.count("genomeD"), 0u);
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "1.9.4"));
}

TEST_F(GroupK2Runs, Checkm) {
  stage("checkm", "  checkm:\n    fn: \"checkm_*.txt\"\n");
  // A table cut after its header, and one whose header is of no known layout.
  const std::string table = whole("bins/checkm_qa.txt");
  // The two leading blanks belong to the search text, so the cut falls at the start of the first
  // bin's line and leaves only the lines above it.
  const std::size_t first_bin = table.find("  bin_1");
  here.write("data/cut/checkm_cut.txt", table.substr(0, first_bin));
  // Three blanks separate columns, so this header has six of them. The sixth decides the layout:
  // "0" and "Completeness" are known, while "e" is not, so the bin below is never read.
  here.write("data/odd/checkm_odd.txt", "Bin Id   a   b   c   d   e\nbin_9   x\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 checkm reports")) << ran.err;
  // An unusable table is reported as a warning, which reaches standard error, while the exit code
  // stays 0 and the good table is still read.
  EXPECT_TRUE(has(ran.err, "because it has no data")) << ran.err;
  EXPECT_TRUE(has(ran.err, "Unrecognized header: Bin Id   a   b   c   d   e")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  module_test::expect_cells(s, {{"bin_1", "checkm-Completeness", "99.14"},
                                {"bin_1", "checkm-Contamination", "0.86"},
                                {"bin_2", "checkm-Contamination", "1.4"}});
  auto raw = read_table(data() / "checkm.txt");
  // The marker lineage stays text, blanks and parentheses included, while cells that read as
  // numbers become floats, so 5449 genomes are written as 5449.0.
  module_test::expect_cells(raw, {{"bin_2", "Marker lineage", "o__Enterobacterales (UID5103)"},
                                  {"bin_2", "Strain heterogeneity", "25.0"},
                                  {"bin_1", "# genomes", "5449.0"}});
}

// The printed table's rules are the lines that begin with two dashes, however long; a line of
// one dash is a row like any other.
TEST_F(GroupK2Runs, CheckmRulesBeginWithTwoDashes) {
  stage("checkm", "  checkm:\n    fn: \"checkm_*.txt\"\n");
  const std::string table = whole("bins/checkm_qa.txt");
  // This takes everything from the header up to the first bin, line ends included, so rows can be
  // appended straight after it.
  const std::string header = table.substr(table.find("  Bin Id"), table.find("  bin_1") - table.find("  Bin Id"));
  // "--x" has cells like a bin but begins with two dashes, so it must vanish, as must the short
  // and the long rule. The lone "-" stays as a bin without values, and bin_7 fills just the first
  // two columns: L7 as lineage, 5 as genomes.
  here.write("data/dash/checkm_dash.txt", "--\n" + header + "--x   1   2   3   4\n-\n  bin_7   L7   5\n---------\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  auto raw = read_table(data() / "checkm.txt");
  EXPECT_EQ(raw.count("-"), 1u);
  EXPECT_EQ(raw.count("--x"), 0u);
  EXPECT_EQ(raw["bin_7"]["Marker lineage"], "L7");
  EXPECT_EQ(raw["bin_7"]["# genomes"], "5.0");
  EXPECT_EQ(raw.count("bin_1"), 1u);  // the tool's own table beside it
}

TEST_F(GroupK2Runs, Truvari) {
  stage("truvari", "  truvari:\n    fn: \"summary.txt\"\n");
  here.write("data/benchB/summary.txt", "Precision: 0.9");  // cut inside its number: 0.9 still reads
  // Without a colon there is no label and so no value, which leaves benchC out of the samples and
  // the sources.
  here.write("data/benchC/summary.txt", "Precision 0.95\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 Truvari reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  module_test::expect_cells(s, {{"benchA", "truvari-precision", "0.9515"},
                                {"benchA", "truvari-recall", "0.954"},
                                {"benchA", "truvari-f1", "0.9527"},
                                {"benchA", "truvari-gt_concordance", "0.9872"},
                                {"benchB", "truvari-precision", "0.9"}});
  auto raw = read_table(data() / "reportfold_truvari.txt");
  EXPECT_EQ(raw["benchA"]["tp-base"], "1204.0");
  // A label whose value is not a number must not get a column in the table.
  EXPECT_EQ(raw["benchA"].count("run_started"), 0u);
  EXPECT_FALSE(has(local(sources()), "benchC"));
  EXPECT_TRUE(has(page(), "truvari-stats"));
  // The shares show as per cent in the General Statistics table.
  const std::string html = page();
  const std::size_t row = html.find("data-original-sn=\"benchA\"");
  // This must be fatal: with the row not found, the substr() below would start past the end of the
  // text and throw.
  ASSERT_NE(row, std::string::npos);
  // The search is narrowed to benchA's own row, up to the next row end, so the same percentage
  // elsewhere on the page cannot satisfy the check.
  const std::string cells = html.substr(row, html.find("</tr>", row) - row);
  EXPECT_TRUE(has(cells, ">95.4%</span>")) << cells;  // recall 0.954
  // The DOI is given as its resolver link: the link's address is that link, not the resolver twice.
  EXPECT_TRUE(has(html, "href=\"https://doi.org/10.1101/2022.02.21.481353\""));
  EXPECT_FALSE(has(html, "doi.org/https://"));
}

TEST_F(GroupK2Runs, Mirtrace) {
  stage("mirtrace");
  // A summary cut inside its results and a length table cut inside its header word.
  const std::string summary = whole("run1/mirtrace-results.json");
  // The cut leaves the JSON unclosed, so the file is refused as a whole, even though libA's entry
  // comes before the cut.
  here.write("data/run2/mirtrace-results.json", summary.substr(0, summary.find("libB")));
  // The first word must be the full "LENGTH" for the table to be read, so "LENG" gives nothing.
  here.write("data/run2/mirtrace-stats-length.tsv", "LENG");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 mirtrace summary reports")) << ran.err;
  auto summary_rows = read_table(data() / "reportfold_mirtrace_summary.txt");
  ASSERT_EQ(summary_rows.size(), 2u);
  module_test::expect_cells(summary_rows, {{"libA", "reads_mirna", "30120"},
                                           {"libA", "adapter_removed_length_ok", "47180"},
                                           {"libB", "reads_total", "40000"},
                                           {"libB", "filename", "libB.fastq"}});
  auto lengths = read_table(data() / "reportfold_mirtrace_length.txt");
  // The file has one column for each sample and one row for each length. The saved table is turned
  // round: libA is the row and the length 22 names the column.
  module_test::expect_cells(lengths, {{"libA", "22", "15200"}, {"libB", "18", "900"}});
  auto clades = read_table(data() / "reportfold_mirtrace_contamination.txt");
  module_test::expect_cells(clades, {{"libA", "nematode", "12"}, {"libB", "monocots", "40"}});
  auto complexity = read_table(data() / "reportfold_mirtrace_complexity.txt");
  EXPECT_EQ(complexity["libB"]["5000"], "270");
  // Neither of run2's files gave data, so the folder must not appear among the sources.
  EXPECT_FALSE(has(local(sources()), "run2"));
  for (const char* anchor : {"mirtrace_qc", "mirtrace_rna_categories", "mirtrace_length",
                             "mirtrace_contamination_check", "mirtrace_complexity"})
    EXPECT_TRUE(has(page(), anchor)) << anchor;
}

TEST_F(GroupK2Runs, Ribotish) {
  stage("ribotish", "  ribotish:\n    fn: \"*_qual.txt\"\n");
  // The label is complete but its count is missing, and the title line holds no value, so riboB
  // makes no sample.
  here.write("data/riboB/riboB_qual.txt", "Ribo-TISH quality report\nTotal reads:");  // cut
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 Ribotish reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  module_test::expect_cells(s, {{"riboA", "ribotish-total_reads", "2500000"},
                                {"riboA", "ribotish-unique_reads", "1800000"},
                                {"riboA", "ribotish-read_length", "29"}});
  // Three cells, the ones checked above, are the whole row, so no other line of the report may
  // turn into a value.
  EXPECT_EQ(read_table(data() / "reportfold_ribotish.txt")["riboA"].size(), 3u);
  EXPECT_TRUE(has(page(), "ribotish-stats"));
}

TEST_F(GroupK2Runs, Sargasso) {
  stage("sargasso");
  // A count must be an integer as a whole: "10,0" is refused and not shortened to 10, so mixB has
  // no values.
  here.write("data/mixB/overall_filtering_summary.txt", "total_sequences: 10,0");  // cut inside a count
  // The Windows line ends matter: the carriage return after 15 has to be trimmed before the number
  // is read.
  here.write("data/mixC/overall_filtering_summary.txt", "total_sequences: 20\r\nclassified: 15\r\n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 2 Sargasso reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 2u);
  module_test::expect_cells(s, {{"mixA", "sargasso-total_sequences", "1000000"},
                                {"mixA", "sargasso-classified", "950000"},
                                {"mixC", "sargasso-classified", "15"}});
  auto raw = read_table(data() / "reportfold_sargasso.txt");
  // The row must hold no cell named ambiguous, since only the labels total_sequences and
  // classified are taken up.
  EXPECT_EQ(raw["mixA"].count("ambiguous"), 0u);
  // Both summaries share their file name, the name their sources are filed under: one line, the
  // later file's.
  EXPECT_FALSE(has(sources(), "overall_filtering\t" + (here.path / "data/mixA/overall_filtering_summary.txt").string()))
      << sources();
  EXPECT_TRUE(has(sources(), "overall_filtering\t" + (here.path / "data/mixC/overall_filtering_summary.txt").string()))
      << sources();
  EXPECT_FALSE(has(local(sources()), "mixB"));
}

TEST_F(GroupK2Runs, Ribowaltz) {
  stage("ribowaltz", "  ribowaltz:\n    fn: \"ribowaltz_stats.txt\"\n");
  // This is the file's only line and it has no number, so rwB must appear neither in the
  // statistics nor among the sources.
  here.write("data/rwB/ribowaltz_stats.txt", "total_reads:");  // cut before its count
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 RiboWaltz reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  module_test::expect_cells(s, {{"rwA", "ribowaltz-total_reads", "1200000"},
                                {"rwA", "ribowaltz-unique_reads", "800000"},
                                {"rwA", "ribowaltz-deduplicated_reads", "640000"}});
  EXPECT_FALSE(has(local(sources()), "rwB"));
}

TEST_F(GroupK2Runs, Seqyclean) {
  stage("seqyclean");
  // A summary cut inside its header line: one line only, so no sample.
  const std::string summary = whole("cleanA/cleanA_SummaryStatistics.tsv");
  fs::create_directories(here.path / "data/cleanB");
  // The cut ends five characters before the first line break, so no line end is left and no row of
  // values can follow.
  here.write("data/cleanB/cleanB_SummaryStatistics.tsv", summary.substr(0, summary.find('\n') - 5));
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_FALSE(has(ran.err, "Found 1 SeqyClean reports")) << ran.err;
  auto s = stats();
  ASSERT_EQ(s.size(), 1u);
  // The folder's text as found names the sample.
  const std::string name = s.begin()->first;
  // The name is the folder's path as found, which depends on where the test's files lie, so only
  // its end is compared. begin() is valid because the assertion above requires one sample.
  EXPECT_TRUE(name.ends_with("cleanA")) << name;
  EXPECT_EQ(s[name]["seqyclean-Perc_Kept"], "93.5");
  auto raw = read_table(data() / "reportfold_seqyclean.txt");
  EXPECT_EQ(raw[name]["PairedReadsKept"], "233750.0");
  // The pair of file names is one cell despite its comma, since tabs alone separate the cells of
  // this table.
  EXPECT_EQ(raw[name]["PE1PE2"], "libA_R1.fastq.gz,libA_R2.fastq.gz");
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "1.10.09"));
  EXPECT_TRUE(has(page(), "seqyclean-stats"));
}

// What these summaries trim is trimmed of every white space, the no-break space (U+00A0) and the
// ideographic space (U+3000) as well as ASCII's: a value or label they pad stays readable.
TEST_F(GroupK2Runs, TrimmedTextsLoseWhiteSpaceBeyondAscii) {
  // In UTF-8 these are two and three bytes long, so a check for ASCII blanks on single bytes would
  // leave them in place and the numbers beside them unread.
  const std::string nbsp = "\xC2\xA0", wide = "\xE3\x80\x80";
  // Only truvari and checkm need a pattern written out; bakta, sargasso and seqyclean find their
  // files with their built-in ones.
  here.write("reportfold_config.yaml",
             "sp:\n  truvari:\n    fn: \"summary.txt\"\n  checkm:\n    fn: \"checkm_*.txt\"\n");
  // The padding stands in each place a label line can have it: after the value, before the label
  // and between the label and its colon.
  here.write("data/wsA/summary.txt", "Precision: 0.95" + nbsp + "\n" + wide + "Recall" + nbsp + ": 0.5\nF1 : 0.7 \n");
  // The wide space precedes the bin's name and the no-break space follows the last of its 14
  // cells. Untrimmed, the first would become part of the sample's name and the second would leave
  // 0.5 as text.
  here.write("data/wsB/checkm_qa.txt",
             "Bin Id    Marker lineage    # genomes    # markers    # marker sets    0    1    2    3    4    5+    "
             "Completeness    Contamination    Strain heterogeneity\n" +
                 wide + "bin_1    L    5449    104    58    0    103    1    0    0    0    99.14    0.86    0.5" +
                 nbsp + "\n");
  here.write("data/wsC/wsC.txt", "Bakta:\nLength: 4866" + nbsp + "\n" + nbsp + "Count: 3\nCDSs :  12 \n");
  here.write("data/wsD/overall_filtering_summary.txt",
             "total_sequences: 1000" + wide + "\nclassified:" + nbsp + "950\n");
  // The version is padded too. It is kept as text, so no failed number would reveal an untrimmed
  // blank; the table and the versions file are both checked for it.
  here.write("data/wsE/wsE_SummaryStatistics.tsv",
             "Perc_Kept\tVersion\tPercentageKept\n93.5" + nbsp + "\t1.1" + nbsp + "\t 90 \n");
  const Ran ran = run();
  ASSERT_EQ(ran.code, 0) << ran.err;
  struct Case {
    const char* table;
    const char* sample;  // the end of the row's name
    const char* column;
    const char* value;
  };
  const Case cases[] = {
      {"reportfold_truvari.txt", "wsA", "precision", "0.95"},
      {"reportfold_truvari.txt", "wsA", "recall", "0.5"},
      {"reportfold_truvari.txt", "wsA", "f1", "0.7"},  // ASCII blanks, as ever
      {"checkm.txt", "bin_1", "Strain heterogeneity", "0.5"},
      {"bakta.txt", "wsC", "Length", "4866"},
      {"bakta.txt", "wsC", "Count", "3"},
      {"bakta.txt", "wsC", "CDSs", "12"},
      {"reportfold_sargasso.txt", "wsD", "total_sequences", "1000"},
      {"reportfold_sargasso.txt", "wsD", "classified", "950"},
      {"reportfold_seqyclean.txt", "wsE", "Perc_Kept", "93.5"},
      {"reportfold_seqyclean.txt", "wsE", "Version", "1.1"},
      {"reportfold_seqyclean.txt", "wsE", "PercentageKept", "90.0"},
  };
  for (const Case& c : cases) {
    const auto raw = read_table(data() / c.table);
    // Rows are matched by the end of their name because seqyclean names its sample by the whole
    // folder path, while the others use a short name.
    const auto row = std::find_if(raw.begin(), raw.end(), [&](const auto& r) { return r.first.ends_with(c.sample); });
    if (row == raw.end()) {
      ADD_FAILURE() << c.table << ": no row " << c.sample;
      // Going on to the next case reports each missing row by itself and keeps the end iterator
      // from being dereferenced below.
      continue;
    }
    const auto cell = row->second.find(c.column);
    // A missing column is given a text of its own, so a failure tells it apart from a cell that is
    // present but empty.
    EXPECT_EQ(cell == row->second.end() ? "(no column)" : cell->second, c.value) << c.table << " " << c.column;
  }
  // The line break in the searched text is the point: it shows that nothing, not even a no-break
  // space, follows the version.
  EXPECT_TRUE(has(slurp(data() / "reportfold_software_versions.txt"), "1.1\n")) << "the version trimmed";
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_k2_test
