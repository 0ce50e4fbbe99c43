// Group G's readers on small files handed over as the file search would: the registration, the
// aligner's alignment summaries (values, derived unmapped counts, naming) and gene-count tables
// (totals per counting mode, the short-line limit), and the content built from them.

#include "reportfold/modules/group_g.hpp"

#include <algorithm>

#include "group_c_support.hpp"
#include "reportfold/report/py_markdown.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// Fixture for the tests that read files. A test queues its inputs with found(), which takes the
// search key, the path and the text, then constructs a module and runs it. The order of the
// found() calls matters wherever two files yield the same sample name.
class GroupGRead : public GroupCTest {
 protected:
  // An empty optional means the module found something and built its content. A value holds the
  // reason it did not, such as ModuleNoSamplesFound. Taking the base type lets one helper serve
  // the different modules.
  static std::optional<std::string> run(ReportfoldModule& m) { return m.run(); }
};

// A summary line as the aligner prints it: the label right-aligned, a bar and a tab.
std::string line(const std::string& label, const std::string& value) {
  // The min() keeps the unsigned subtraction from wrapping: a label longer than 48 characters gets
  // no padding instead of a huge count. "Number of input reads" has 21 characters, so 27 blanks go
  // before it.
  return std::string(48 - std::min<std::size_t>(48, label.size()), ' ') + label + " |\t" + value + "\n";
}

// Takes a list of pairs and not a map, so the lines come out in the order given and a label could
// be repeated.
std::string summary(const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string out;
  for (const auto& [label, value] : lines) out += line(label, value);
  return out;
}

TEST(GroupGRegistry, RegisteredOnceWithItsIdentity) {
  const auto ids = registered_modules();
  // Counting, where a mere search would do to show presence, also catches an id registered twice.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "star"), 1);
  StarModule m;
  EXPECT_EQ(m.name(), "star");
  EXPECT_EQ(m.base.name, "STAR");
  EXPECT_EQ(m.base.anchor, "star");
  EXPECT_EQ(m.base.info, "Universal RNA-seq aligner.");
  EXPECT_EQ(m.base.doi, std::vector<std::string>{"10.1093/bioinformatics/bts635"});
}

// The unmapped reads are shared out in proportion to the three percentages. In the first case 5 *
// 1 / 2 is 2.5 for two of the reasons, so both become 3 and their sum of 6 exceeds the 5 reads. In
// the third, 5 * 2 / 4 gives 3 and 5 * 1 / 4 gives 1 twice. With three zero percentages there is
// nothing to divide by and the counts are 0.
TEST_F(GroupGRead, StarUnmappedSplitAndDerivedValues) {
  struct Case {
    std::string mismatches, tooshort, other;
    Json expected;  // unmapped_mismatches, unmapped_tooshort, unmapped_other
  };
  // 100 reads, 90 unique, 3 multi, 2 too many: 5 unmapped; halves round away from zero.
  const Case cases[] = {
      {"1.00%", "1.00%", "0.00%", Json::array({3, 3, 0})},
      {"0.00%", "0.00%", "0.00%", Json::array({0, 0, 0})},
      {"2.00%", "1.00%", "1.00%", Json::array({3, 1, 1})},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The file name is the same in each case, so the folder has to differ: the sample is named
    // after it, as s0, s1 and s2.
    const std::string dir = "s" + std::to_string(n++);
    found("star", dir + "/Log.final.out",
          summary({{"Number of input reads", "100"},
                   {"Uniquely mapped reads number", "90"},
                   {"Uniquely mapped reads %", "85.50%"},
                   {"Number of reads mapped to multiple loci", "3"},
                   {"% of reads mapped to multiple loci", "3.00%"},
                   {"Number of reads mapped to too many loci", "2"},
                   {"% of reads unmapped: too many mismatches", c.mismatches},
                   {"% of reads unmapped: too short", c.tooshort},
                   {"% of reads unmapped: other", c.other}}));
  }
  StarModule m;
  // A failed run must end the test here, since the lookups with at() below would throw on the
  // missing samples.
  ASSERT_FALSE(run(m).has_value());
  n = 0;
  for (const Case& c : cases) {
    const Json& r = m.alignment.at("s" + std::to_string(n++));
    EXPECT_EQ(r.at("total_reads"), 100.0);
    // Json compares numbers by value, so an integer 100 would pass the check above too. The type
    // needs its own check because it decides whether the value is written as 100.0 or 100.
    EXPECT_TRUE(r.at("total_reads").is_number_float());
    EXPECT_EQ(r.at("uniquely_mapped_percent"), 85.5);
    EXPECT_EQ(Json::array({r.at("unmapped_mismatches"), r.at("unmapped_tooshort"), r.at("unmapped_other")}), c.expected)
        << r.dump();
    // The derived counts are rounded to integers, unlike the values read from the file, which are
    // stored as floating point numbers.
    EXPECT_TRUE(r.at("unmapped_other").is_number_integer());
    // 90 unique plus 3 multimapped reads. The 2 reads mapped to too many loci are not counted as
    // mapped.
    EXPECT_EQ(r.at("mapped"), 93.0);
    // The sum of the two percentages as printed, 85.50 and 3.00. It is not worked out from the
    // counts, which would give 93.
    EXPECT_EQ(r.at("mapped_percent"), 88.5);
  }
}

TEST_F(GroupGRead, StarSummaryEdges) {
  // No input-read line: no unmapped counts, but mapped values; a bad number is left out.
  found("star", "noinput/Log.final.out",
        summary({{"Uniquely mapped reads number", "10"},
                 {"Number of reads mapped to multiple loci", "5"},
                 {"Average mapped length", "1.2.3"},
                 {"Number of splices: Annotated (sjdb)", "7"}}));
  // More mapped than input: negative unmapped counts.
  found("star", "over/Log.final.out",
        summary({{"Number of input reads", "10"},
                 {"Uniquely mapped reads number", "20"},
                 {"Number of reads mapped to multiple loci", "0"},
                 {"Number of reads mapped to too many loci", "0"},
                 {"% of reads unmapped: too many mismatches", "1"},
                 {"% of reads unmapped: too short", "0"},
                 {"% of reads unmapped: other", "0"}}));
  // A file without one known label makes no sample, and neither does the empty file after it, so
  // two of the four files are left.
  found("star", "empty/Log.final.out", "nothing the aligner writes\n");
  found("star", "twice/a/Log.final.out", "");
  StarModule m;
  // The recorder has to exist before the run to catch the messages the run logs.
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.alignment.size(), 2u);
  const Json& no_input = m.alignment.at("noinput");
  // The value "1.2.3" drops its own key and leaves the rest of the record standing.
  EXPECT_FALSE(no_input.contains("avg_mapped_read_length"));
  EXPECT_FALSE(no_input.contains("unmapped_other"));
  EXPECT_EQ(no_input.at("mapped"), 15.0);
  EXPECT_EQ(no_input.at("num_annotated_splices"), 7.0);
  // 10 input reads less 20 unique ones is -10, and the whole of it falls to the mismatches because
  // theirs is the only percentage above 0. The count is not raised to 0.
  EXPECT_EQ(m.alignment.at("over").at("unmapped_mismatches"), -10);
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 reports"));
  // The bar rows: no Unmapped bar without the input count.
  ASSERT_EQ(rep().sections.size(), 2u);
  EXPECT_EQ(rep().sections[0].id, "star_alignments");
  const Json plot = Json::parse(rep().sections[0].plot);
  EXPECT_EQ(plot.at("plot_type"), "bar");
  // Bars are made from the counts that are there: this sample has no line for too many loci, so
  // that bar is missing as well.
  EXPECT_EQ(plot.at("samples").at("noinput"), Json::parse(R"({"Uniquely mapped": 10.0, "Multimapped": 5.0})"));
  EXPECT_EQ(plot.at("samples").at("over").at("Unmapped"), -10.0);
  EXPECT_EQ(plot.at("config"), Json::parse(R"({"id": "star_alignments", "title": "STAR Alignment Scores"})"));
  EXPECT_EQ(rep().sections[1].id, "star_summary_table");
  EXPECT_EQ(rep().sections[1].anchor, "star_summary");
  ASSERT_EQ(rep().general_stats.size(), 1u);
  EXPECT_EQ(rep().general_stats[0].headers.size(), 6u);
  EXPECT_EQ(rep().general_stats[0].headers.begin().key(), "mapped");
  // The saved raw data is keyed by sample, like the module's own table, and carries the same
  // values.
  EXPECT_EQ(raw("star", "reportfold_star").at("over").at("total_reads"), 10.0);
}

TEST_F(GroupGRead, StarDuplicateSummaryLastWins) {
  found("star", "dup/Log.final.out", summary({{"Number of input reads", "1"}}));
  // The prefix in the file name makes no difference, as the sample is named after the folder. Both
  // files are therefore "dup", and the one found later replaces the earlier record.
  found("star", "dup/again.Log.final.out", summary({{"Number of input reads", "2"}}));
  StarModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.alignment.at("dup").at("total_reads"), 2.0);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: dup"));
}

TEST_F(GroupGRead, StarGeneCounts) {
  // The three number columns belong to the unstranded, first-strand and second-strand modes in
  // that order. No two modes share a value in the first three rows, so a mix-up of columns would
  // show.
  const std::string summary_rows =
      "N_unmapped\t1\t2\t3\nN_multimapping\t4\t5\t6\nN_noFeature\t7\t8\t9\nN_ambiguous\t0\t0\t0\n";
  // Ten short lines are the most a table may have. The file tenshort stays at that limit and is
  // read, while elevenshort adds the line "x" and is given up.
  std::string ten_short;
  for (int i = 0; i < 10; ++i) ten_short += "header line\n";
  // Six short lines alone would stay within the limit. Together with the five rows whose count is
  // "x" they make eleven, so the file is rejected only if rows with a bad number go into the same
  // tally.
  std::string bad_then_short;
  for (int i = 0; i < 5; ++i) bad_then_short += "g\tx\t1\t1\n";
  for (int i = 0; i < 6; ++i) bad_then_short += "short\n";
  // The first gene row ends in a carriage return and the second has a fifth field. Neither may
  // disturb the counts.
  found("star/genecounts", "genes/ReadsPerGene.out.tab", summary_rows + "g1\t1\t2\t3\r\ng2\t4\t5\t6\textra\n");
  // The N_ rows describe reads that were not assigned to a gene. A table with nothing else has no
  // gene total and makes no sample.
  found("star/genecounts", "summaryonly/ReadsPerGene.out.tab", summary_rows);
  found("star/genecounts", "tenshort/ReadsPerGene.out.tab", ten_short + "g1\t1\t1\t1\n");
  found("star/genecounts", "elevenshort/ReadsPerGene.out.tab", ten_short + "x\ng1\t1\t1\t1\n");
  found("star/genecounts", "badshort/ReadsPerGene.out.tab", bad_then_short + "g1\t1\t1\t1\n");
  found("star/genecounts", "spaced/ReadsPerGene.out.tab", "g1\t 1\t1\t1\ng2\t2\t2\t2\n");
  StarModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  // The samples left are genes, tenshort and spaced. The file with summary rows alone and the two
  // over the limit are gone.
  EXPECT_EQ(m.unstranded.size(), 3u);
  EXPECT_EQ(m.unstranded.at("genes"),
            Json::parse(R"({"N_genes": 5.0, "N_unmapped": 1.0, "N_multimapping": 4.0, "N_noFeature": 7.0,
                            "N_ambiguous": 0.0})"));
  // N_genes is the column's sum over the gene rows: 2 + 5 here, 1 + 4 for the unstranded mode and
  // 3 + 6 for the second strand. The N_ rows are kept beside it and not added in.
  EXPECT_EQ(m.first_strand.at("genes").at("N_genes"), 7.0);
  EXPECT_EQ(m.second_strand.at("genes").at("N_genes"), 9.0);
  EXPECT_EQ(m.second_strand.at("genes").at("N_noFeature"), 9.0);
  EXPECT_EQ(m.unstranded.at("tenshort").at("N_genes"), 1.0);
  EXPECT_EQ(m.unstranded.at("spaced").at("N_genes"), 2.0);  // " 1" is not a number
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Error parsing genecounts in sample elevenshort"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Error parsing genecounts in sample badshort"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 gene count files"));
  // Gene counts alone: only their section, no columns or raw data.
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "star_gene_counts");
  EXPECT_EQ(rep().sections[0].anchor, "star_geneCounts");
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_FALSE(rep().saved_raw_data.count("star"));
}

TEST_F(GroupGRead, StarNothingFound) {
  // One summary row and no gene row, so the file is found and read but yields nothing. The run
  // then has to report that no samples were found and must leave no section behind.
  found("star/genecounts", "a/ReadsPerGene.out.tab", "N_unmapped\t1\t1\t1\n");
  StarModule m;
  EXPECT_EQ(run(m), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().sections.empty());
}

// A folder whose name comes out as the file's own name (cleaning switched off) names no sample;
// its neighbour does.
TEST_F(GroupGRead, StarFolderNamedAsItsFileNamesNoSample) {
  // With cleaning off, the folder name "Log.final.out" is kept whole and so equals the file name.
  // The setting is global and has to be changed before the run.
  config::CONFIG().value.fn_clean_sample_names = false;
  const std::string gene_rows = "N_unmapped\t1\t1\t1\ng1\t1\t2\t3\n";
  found("star", "Log.final.out/Log.final.out", summary({{"Number of input reads", "10"}}));
  found("star", "kept/Log.final.out", summary({{"Number of input reads", "10"}}));
  found("star/genecounts", "ReadsPerGene.out.tab/ReadsPerGene.out.tab", gene_rows);
  found("star/genecounts", "kept/ReadsPerGene.out.tab", gene_rows);
  StarModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.alignment.size(), 1u);
  EXPECT_TRUE(m.alignment.count("kept"));
  // The alignment summaries and the gene tables are read separately, so the naming rule is checked
  // for both.
  EXPECT_EQ(m.unstranded.size(), 1u);
  EXPECT_TRUE(m.unstranded.count("kept"));
}

// The parser is a free function on a text, so this test needs no fixture and no found files.
TEST(Picard, MetricsTables) {
  struct Case {
    const char* text;
    std::vector<std::size_t> rows;  // rows per table
  };
  // A table opens at a marker line with two hash signs, takes the next line as its header and
  // keeps rows as long as they have as many cells as the header. A blank line splits into one
  // empty cell, so it ends a table of two columns but counts as a row in a table of one. Tables
  // that end without a row are dropped.
  const Case cases[] = {
      {"## METRICS CLASS\tx\nA\tB\n\n", {}},                                // header then a blank line
      {"## METRICS CLASS\tx\nA\tB\n1\t2\n1\t2\t3\n4\t5\n", {1}},            // a longer line ends it
      {"## METRICS CLASS\tx\n## METRICS CLASS\ty\nA\tB\n1\t2\n", {1}},      // two markers in a row
      {"##METRICS\nA\n\n\n", {2}},                                          // one column: empty rows
      {"## METRICS CLASS\r\nA\tB\r\n1\t2\r\n\r\n##METRICS\nC\n3", {1, 1}},  // CR LF; last line unended
      {"# METRICS CLASS\nA\tB\n1\t2\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto tables = parse_picard_tsv(c.text);
    std::vector<std::size_t> rows;
    for (const auto& t : tables) rows.push_back(t.rows.size());
    // Comparing the whole list checks the number of tables along with the rows in each.
    EXPECT_EQ(rows, c.rows) << c.text;
  }
  // Cells stay text at this stage. Turning them into numbers is left to the code that uses the
  // table.
  EXPECT_EQ(parse_picard_tsv("##METRICS\nA\tB\n1\t2\n")[0].rows[0], (std::vector<std::string>{"1", "2"}));
}

TEST(Picard, CommandLineSampleNames) {
  // The name is the last part of the first input path, cut at its last dot: "/data/s1.sorted.bam"
  // gives "s1.sorted". INPUT may be in either case but needs its equals sign, both kinds of slash
  // part a path, and a slash at the end is ignored. A leading dot does not start an extension, so
  // ".hidden" stays whole.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"# MarkDuplicates INPUT=[/data/s1.sorted.bam] OUTPUT=x", "s1.sorted"},
      {"# X INPUT=[a.bam, b.bam]", "a"},
      {"# X input=a.bam", "a"},
      {"# X --INPUT a.bam", std::nullopt},
      {"# X INPUT=C:\\runs\\s5.bam", "s5"},
      {"# X INPUT=dir/.hidden", ".hidden"},
      {"# X INPUT=dir/..", std::nullopt},
      {"# X INPUT=dir/s6/", "s6"},
      {"# X", std::nullopt},
  };
  for (const auto& [line, name] : cases) EXPECT_EQ(extract_sample_from_cmdline(line), name) << line;
}

// The rows in the duplicate tests must have seven cells in just this order, since a row of another
// width would end the table. The last column is filled with values that the test expects to be
// replaced.
const char* const kDupHeader =
    "LIBRARY\tUNPAIRED_READS_EXAMINED\tREAD_PAIRS_EXAMINED\tUNPAIRED_READ_DUPLICATES\tREAD_PAIR_DUPLICATES\t"
    "READ_PAIR_OPTICAL_DUPLICATES\tPERCENT_DUPLICATION\n";

TEST_F(GroupGRead, PicardMarkDuplicates) {
  // The command lines go before the metrics marker. The opening "## x" line has two hash signs and
  // is therefore not taken for a command line.
  auto table = [](const std::string& cmd, const std::string& row) {
    return "## x\n" + cmd + "## METRICS CLASS\tpicard.sam.DuplicationMetrics\n" + kDupHeader + row;
  };
  // Only the first row counts. It gives 100 / 1000 = 0.1, where both rows together would give 105
  // / 1005. The 9 in the last column is recomputed and does not survive.
  found("picard/markdups", "a/pairs.metrics.txt",
        table("# MarkDuplicates INPUT=p1.bam\n", "l\t0\t1000\t0\t100\t0\t9\nl\t0\t5\t0\t5\t0\t9\n"));
  found("picard/markdups", "a/single.txt", table("", "l\t400\t0\t100\t0\t2\t0\n"));
  // With no reads examined there is nothing to divide by, so the sample is skipped. The next file
  // is skipped for another reason: its pair count is "?" and not a number.
  found("picard/markdups", "a/noreads.txt", table("", "l\t0\t0\t0\t0\t0\t0\n"));
  found("picard/markdups", "a/question.txt", table("", "l\t0\t?\t0\t0\t0\t0\n"));
  // Every pair a duplicate: the estimate's function is not a number at the unique count, which
  // does not stop the estimate, and the bisection gives 0.
  found("picard/markdups", "a/alldup.txt", table("", "l\t0\t50\t0\t50\t0\t0.5\n"));
  // The first command line names no input, so the file name has to serve. Were the second one
  // used, this sample would be called p1 and would replace the first file's record.
  found("picard/markdups", "a/later.txt",
        table("# MarkDuplicates OUTPUT=x\n# MarkDuplicates INPUT=p1.bam\n", "l\t10\t0\t0\t0\t0\t0\n"));
  PicardModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  const Json& pairs = m.dups_data.at("p1");
  EXPECT_EQ(pairs.at("PERCENT_DUPLICATION"), 0.1);
  // The estimate is the X that solves unique / X = 1 - exp(-pairs / X). For 1000 pairs with 900
  // unique ones, X = 4660.79 gives about 0.1931 on both sides. Bisection only comes close to the
  // root, hence the tolerance.
  EXPECT_NEAR(pairs.at("ESTIMATED_LIBRARY_SIZE").get<double>(), 4660.79, 0.01);
  // Values about pairs are doubled to count reads: 2 * 100 duplicates here, and 2 * (1000 - 100) =
  // 1800 unique reads below.
  EXPECT_EQ(pairs.at("READS_IN_DUPLICATE_PAIRS"), 200.0);
  EXPECT_EQ(pairs.at("READS_IN_UNIQUE_PAIRS"), 1800.0);
  EXPECT_EQ(pairs.at("READS_IN_DUPLICATE_PAIRS_NONOPTICAL"), 200.0);
  const Json& single = m.dups_data.at("single");
  // 100 duplicates among 400 unpaired reads. The printed value of 0 is overwritten.
  EXPECT_EQ(single.at("PERCENT_DUPLICATION"), 0.25);
  // Without read pairs there is no library size to estimate, and the key is left out instead of
  // being set to 0.
  EXPECT_FALSE(single.contains("ESTIMATED_LIBRARY_SIZE"));
  EXPECT_EQ(single.at("READS_IN_UNIQUE_PAIRS"), 0.0);
  EXPECT_EQ(single.at("READS_IN_UNIQUE_UNPAIRED"), 300.0);
  EXPECT_EQ(single.at("READS_IN_DUPLICATE_PAIRS_OPTICAL"), 4.0);
  // 2 optical pairs count as 4 reads, while the duplicate pairs are 0, so the difference is -4. It
  // is kept as it comes and not raised to 0.
  EXPECT_EQ(single.at("READS_IN_DUPLICATE_PAIRS_NONOPTICAL"), -4.0);
  const Json& alldup = m.dups_data.at("alldup");
  EXPECT_EQ(alldup.at("PERCENT_DUPLICATION"), 1.0);
  EXPECT_EQ(alldup.at("ESTIMATED_LIBRARY_SIZE"), 0.0);
  EXPECT_EQ(alldup.at("READS_IN_UNIQUE_PAIRS"), 0.0);
  EXPECT_TRUE(m.dups_data.count("later"));  // only the first "# " line is tried
  EXPECT_EQ(m.dups_data.size(), 4u);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_TRUE(has(debug, "Skipping MarkDuplicates sample 'noreads' as log contained no reads"));
  EXPECT_TRUE(has(debug, "Skipping MarkDuplicates sample 'question' as missing essential fields"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 picard reports"));
  ASSERT_EQ(rep().sections.size(), 1u);
  EXPECT_EQ(rep().sections[0].id, "picard_deduplication");
  // The next check formats its expected text with the same function as the module, so it would
  // still pass if that function returned the text unchanged. Looking for a list item shows that
  // the markdown really became HTML.
  EXPECT_NE(rep().sections[0].helptext.find("<li>"), std::string::npos);
  EXPECT_EQ(rep().sections[0].helptext,
            report::py_markdown::autoformat(
                "The table in the Picard metrics file contains some columns referring\n"
                "read pairs and some referring to single reads.\n\n"
                "To make the numbers in this plot sum correctly, values referring to pairs are \n"
                "doubled\n"
                "according to the scheme below:\n\n"
                "* `READS_IN_DUPLICATE_PAIRS = 2 * READ_PAIR_DUPLICATES`\n"
                "* `READS_IN_UNIQUE_PAIRS = 2 * (READ_PAIRS_EXAMINED - READ_PAIR_DUPLICATES)`\n"
                "* `READS_IN_UNIQUE_UNPAIRED = UNPAIRED_READS_EXAMINED - \n"
                "UNPAIRED_READ_DUPLICATES`\n"
                "* `READS_IN_DUPLICATE_PAIRS_OPTICAL = 2 * READ_PAIR_OPTICAL_DUPLICATES`\n"
                "* `READS_IN_DUPLICATE_PAIRS_NONOPTICAL = READS_IN_DUPLICATE_PAIRS - \n"
                "READS_IN_DUPLICATE_PAIRS_OPTICAL`\n"
                "* `READS_IN_DUPLICATE_UNPAIRED = UNPAIRED_READ_DUPLICATES`\n"
                "* `READS_UNMAPPED = UNMAPPED_READS`"));
  EXPECT_EQ(raw("picard", "reportfold_picard_dups").at("p1").at("LIBRARY"), "l");
}

TEST_F(GroupGRead, PicardAlignmentAndGeneral) {
  const std::string head =
      "## METRICS CLASS\tpicard.analysis.AlignmentSummaryMetrics\nCATEGORY\tPCT_PF_READS_ALIGNED\tN\n";
  // Both extensions come off, so the sample is "x", the same as for the file after it. The
  // category is matched by its exact text.
  found("picard/alignment_metrics", "b/x.txt.txt", head + "FIRST_OF_PAIR\t0.5\t1\nPAIR\t0.9\t2\npair\t0.1\t3\n");
  found("picard/alignment_metrics", "c/x.txt", head + "UNPAIRED\tn/a\t4\n");  // the same sample: merged
  // A table that has just a FIRST_OF_PAIR row yields no sample.
  found("picard/alignment_metrics", "b/none.txt", head + "FIRST_OF_PAIR\t0.5\t1\n");
  found("picard", "d/s1.txt.metrics", "##METRICS\nA\tB\n1\tz\n");
  // The table has the marking columns of both kinds. It goes to the duplicates, and the size of 1
  // checked below shows that it is not listed as an alignment too.
  found("picard", "d/both.txt", "##METRICS\nPERCENT_DUPLICATION\tPCT_PF_READS_ALIGNED\n1\t2\n");
  PicardModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.align_data.size(), 1u);
  // Cells that are not numbers stay as text, so the same column may hold "n/a" for one sample and
  // a number for another.
  EXPECT_EQ(m.align_data.at("x"), Json::parse(R"({"CATEGORY": "UNPAIRED", "PCT_PF_READS_ALIGNED": "n/a", "N": 4.0})"));
  EXPECT_EQ(m.general_data.at("s1"), Json::parse(R"({"A": 1.0, "B": "z"})"));
  EXPECT_TRUE(m.dups_data.count("both"));  // read as it stands, nothing derived
  EXPECT_FALSE(m.dups_data.at("both").contains("READS_IN_UNIQUE_PAIRS"));
  EXPECT_EQ(raw("picard", "reportfold_picard").at("s1").at("B"), "z");
  ASSERT_EQ(rep().sections.size(), 2u);
  EXPECT_EQ(rep().sections[1].id, "picard_alignment_summary");
}

TEST_F(GroupGRead, RseqcColumnTables) {
  found("rseqc/tin", "t/a.summary.txt", "image\tTIN(mean)\tTIN(median)\tTIN(stdev)\nsample1.bam\t72.4\t70.9\t9.3\n");
  found("rseqc/tin", "t/b.summary.txt", "image\tTIN\nx.bam\t1\nthird\t1\t1\n");  // second line too short
  // The value 9 of the first line does not survive. The row with "n/a" is left out, and so is the
  // last one, whose value is followed by a lone carriage return. The third field of the second
  // percentile is ignored.
  found("rseqc/gene_body_coverage", "g/g1.txt", "1\t9\n1\t0.05\n2\t0.07\t5\n3\tn/a\n4\t1\r");
  // A bin is keyed by the middle of its two limits: 10 and 15 give 12.5 and the key "12", while -5
  // and 0 give -2.5 and the key "-2". Words in place of numbers count as 0, so "a b c" becomes the
  // entry "0" with value 0.
  found("rseqc/inner_distance", "i/i1.txt", "h\n-5 0 0.012\n10\t15 0.03\na b c\n");
  // Halves go to the even neighbour: 50.5 becomes "50" and 51.5 becomes "52". 45.3 and 44.7 both
  // round to 45 and the later count, 2, replaces the earlier. -0.3 rounds to negative zero, which
  // keeps its sign in the key.
  found("rseqc/read_gc", "r/r1.txt", "h\n50.5\t120\n51.5\t90\n45.3\t1\n44.7\t2\n-0.3\t4\n");
  // Levels up to and including 500 are kept. 501 lies beyond the limit, and a level that is not a
  // number is dropped.
  found("rseqc/read_duplication", "d/d1.txt", "h\n500\t3\n501\t3\nnan\t1\n");
  // The built-in pattern's table, and one of the same sample under the user's key, which wins.
  found("rseqc/read_duplication_pos", "d/d2.pos.DupRate.xls", "Occurrence\tUniqReadNumber\n1\t8456\n2\t1203\n");
  found("rseqc/read_duplication_pos", "d/d1.pos.DupRate.xls", "Occurrence\tUniqReadNumber\n1\t7\n");
  RseqcModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  ASSERT_EQ(m.tin_data.size(), 1u);
  // The record is reached through begin(), so this check does not depend on how the sample is
  // named.
  EXPECT_EQ(m.tin_data.begin()->second, Json::parse(R"({"TIN": 72.4, "TIN_stdev": 70.9})"));
  EXPECT_EQ(m.gene_body_coverage_data.at("g1"), Json::parse(R"({"pct_1": 0.05, "pct_2": 0.07})"));
  EXPECT_EQ(m.inner_distance_data.at("i1"), Json::parse(R"({"-2": 0.012, "12": 0.03, "0": 0.0})"));
  EXPECT_EQ(m.read_gc_data.at("r1"), Json::parse(R"({"50": 120.0, "52": 90.0, "45": 2.0, "-0": 4.0})"));
  EXPECT_EQ(m.read_dups_data.at("d1"), Json::parse(R"({"500": 3.0})"));
  EXPECT_EQ(m.read_dups_data.at("d2"), Json::parse(R"({"1": 8456.0, "2": 1203.0})"));
  // The count is the sum over the tables: one sample each for TIN, gene body coverage, inner
  // distance and GC, and two for duplication.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 6 rseqc reports"));
  ASSERT_EQ(rep().general_stats.size(), 1u);
  EXPECT_EQ(rep().general_stats[0].headers.at("TIN_stdev").at("hidden"), true);
  const Section& tin = rep().sections.back();
  EXPECT_EQ(tin.id, "rseqc-tin");
  EXPECT_EQ(tin.anchor, "rseqc");
  const Json plot = Json::parse(tin.plot);
  EXPECT_EQ(plot.at("config"), Json::parse(R"({"id": "rseqc-tin-table", "title": "RSeQC: TIN"})"));
}

TEST_F(GroupGRead, RseqcTextReports) {
  // The first match of a label wins, so the total stays 200 despite the 999 further down. The
  // percentage is then 150 / 200 = 75.
  found("rseqc/bam_stat", "b/b1.txt",
        "Total records:    200\nUniquely mapped reads: 150\nProper-paired reads map to different chrom: 12\n"
        "Total records: 999\n");
  // A total of 0 cannot be divided by, so the percentage is there but null. In the next file the
  // total itself is missing, and then the key is left out altogether.
  found("rseqc/bam_stat", "b/b2.txt", "Total records: 0\n");
  found("rseqc/bam_stat", "b/b3.txt", "Uniquely mapped reads: 5\n");
  found("rseqc/bam_stat", "b/b4.txt", "Duplication rate: 1.2.3\n");  // found but no number: 0
  found("rseqc/junction_annotation", "j/j1.txt", "known splicing junctions: 120\npartial_novel splicing events: 3\n");
  // The script's own layout: capitalised words, "Partial Novel" with a blank, a tab before the count.
  found("rseqc/junction_annotation", "j/j2.txt",
        "Total splicing  Junctions:\t10\nKnown Splicing Junctions:\t7\nPartial Novel Splicing Junctions:\t2\n"
        "Novel Splicing Junctions:\t1\nKnown Splicing Events:\t70\n");
  // An empty place in a list is skipped but still counted, so z has the keys z_0 and z_2. The
  // second x list overwrites x_0 alone and leaves x_1 and x_2 from the first.
  found("rseqc/junction_saturation", "s/s1.r", "pdf('x')\nx=c(5,10,15)\ny=c(100,200,300)\nz=c(1,,3)\nx=c(6)\n");
  found("rseqc/infer_experiment", "e/e1.txt",
        "This is PairEnd Data\nFraction of reads failed to determine: 0.0172\n"
        "Fraction of reads explained by \"1++,1--,2+-,2-+\": 0.4903\n");
  // The quotes are taken off the label and what is left is lowered and joined by underscores. Two
  // of the lines have no label after that and one has no number, so they add nothing.
  found("rseqc/infer_experiment", "e/e2.txt", "'Single quoted':\t1.5\r\n\"\": 2\n: 3\nno number: x\n");
  // Of the three numbers the first and the third are kept, as bases and tags per kilobase, and the
  // middle one, the tag count, is dropped. The slash and the blank in the second label both become
  // underscores.
  found("rseqc/read_distribution", "rd/rd1.txt", "CDS_Exons     330   290    89.5\nIntron/Other Exons 5 6 7\n");
  found("rseqc/read_distribution", "rd/none.txt", "nothing here\n");
  // The script's own layout: totals, a rule, the header, the rows (two UTR rows), trailing blanks.
  found("rseqc/read_distribution", "rd/rd2.txt",
        "Total Reads                   200\nTotal Tags                    230\n"
        "=====================================================================\n"
        "Group               Total_bases         Tag_count           Tags/Kb             \n"
        "CDS_Exons           33302033            90000               2.70              \n"
        "5'UTR_Exons         5395086             8000                1.48              \r\n"
        "3'UTR_Exons         6395086             9000                1.41              \n"
        "=====================================================================\n");
  RseqcModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(
      m.bam_stat_data.at("b1"),
      Json::parse(R"({"proper_pairs": 12.0, "total_records": 200.0, "unique_reads": 150.0, "unique_percent": 75.0})"));
  EXPECT_TRUE(m.bam_stat_data.at("b2").at("unique_percent").is_null());
  EXPECT_EQ(m.bam_stat_data.at("b3"), Json::parse(R"({"unique_reads": 5.0})"));
  EXPECT_EQ(m.bam_stat_data.at("b4"), Json::parse(R"({"duplication_rate": 0.0})"));
  EXPECT_EQ(m.junction_annotation_data.at("j1"),
            Json::parse(R"({"known_junctions": 120.0, "partial_novel_events": 3.0})"));
  // The line with the total has no key of its own and is passed over.
  EXPECT_EQ(m.junction_annotation_data.at("j2"),
            Json::parse(R"({"known_junctions": 7.0, "partial_novel_junctions": 2.0, "novel_junctions": 1.0,
                            "known_events": 70.0})"));
  EXPECT_EQ(m.junction_saturation_data.at("s1"),
            Json::parse(R"({"x_0": 6.0, "x_1": 10.0, "x_2": 15.0, "y_0": 100.0, "y_1": 200.0, "y_2": 300.0,
                            "z_0": 1.0, "z_2": 3.0})"));
  EXPECT_EQ(m.infer_experiment_data.at("e1"), Json::parse(R"({"fraction_of_reads_failed_to_determine": 0.0172,
                            "fraction_of_reads_explained_by_1++,1--,2+-,2-+": 0.4903})"));
  EXPECT_EQ(m.infer_experiment_data.at("e2"), Json::parse(R"({"single_quoted": 1.5})"));
  EXPECT_EQ(m.read_distribution_data.at("rd1"),
            Json::parse(R"({"cds_exons_bases": 330.0, "cds_exons_tags_kb": 89.5, "intron_other_exons_bases": 5.0,
                            "intron_other_exons_tags_kb": 7.0})"));
  // The lines with totals carry a single number and the header none, so they are not taken for
  // rows. The apostrophe in the UTR labels stays in the key.
  EXPECT_EQ(m.read_distribution_data.at("rd2"),
            Json::parse(R"({"cds_exons_bases": 33302033.0, "cds_exons_tags_kb": 2.7, "5'utr_exons_bases": 5395086.0,
                            "5'utr_exons_tags_kb": 1.48, "3'utr_exons_bases": 6395086.0,
                            "3'utr_exons_tags_kb": 1.41})"));
  EXPECT_FALSE(m.read_distribution_data.count("none"));
  // The junction saturation table has raw data but no section.
  EXPECT_FALSE(raw("rseqc", "rseqc_junction_saturation").empty());
  // The sections come in an order set by the module, which is not the order in which the files
  // were handed over: the junction files came before the distribution.
  ASSERT_EQ(rep().sections.size(), 4u);
  EXPECT_EQ(rep().sections[0].id, "rseqc-bam-stat");
  EXPECT_EQ(rep().sections[1].id, "rseqc-read-distribution");
  EXPECT_EQ(rep().sections[2].id, "rseqc-infer-experiment");
  EXPECT_EQ(rep().sections[3].id, "rseqc-junction-annotation");
}

TEST_F(GroupGRead, RseqcNothing) {
  // A header without a data line is not enough for a sample.
  found("rseqc/tin", "t/a.summary.txt", "image\tTIN(median)\n");
  RseqcModule m;
  EXPECT_EQ(run(m), std::optional<std::string>("ModuleNoSamplesFound"));
}

TEST_F(GroupGRead, VcftoolsTables) {
  // The first and the fourth field are used. The count is turned into a number and written again,
  // so "1" and "1.0" share the key "1" and the later ratio, 2.4, stays. "2.50" becomes "2.5", and
  // 1e-7 is written out without an exponent. The last line has too few fields.
  found("vcftools/tstv_by_count", "a/x", "h\n1 a b 2\n1.0 a b 2.4\n2.50\t0\t0\tnan\n1e-7 0 0 1\n3 0 0\n");
  found("vcftools/tstv_by_count", "b/header.TsTv.count", "ALT_ALLELE_COUNT\tN_Ts\tN_Tv\tTs/Tv\n");
  // Here the ratio is the seventh field. An infinite ratio drops the line, whereas the table by
  // count keeps a ratio that is not a number as null.
  found("vcftools/tstv_by_qual", "q/x", "h\n10 0 0 0 0 0 2.5\n20 0 0 0 0 0 inf\n30 0 0 0 0 0\n");
  // 1e400 is too large for a double and ends up as null. "Tv" has no count and leaves no key.
  found("vcftools/tstv_summary", "s/x", "MODEL COUNT\nTs 1200\nTv\nAG 1e400\n");
  found("vcftools/relatedness2", "a/x.relatedness2", "INDV1\tINDV2\nA\tB\n");
  VcftoolsModule m;
  LogRecorder logs;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.tstv_by_count.size(), 1u);
  EXPECT_EQ(m.tstv_by_count.at("x"), Json::parse(R"({"1": 2.4, "2.5": null, "0.0000001": 1.0})"));
  EXPECT_EQ(m.tstv_by_qual.at("x"), Json::parse(R"({"10": 2.5})"));
  EXPECT_EQ(m.tstv_summary.at("x"), Json::parse(R"({"Ts": 1200.0, "AG": null})"));
  // The three tables each have a sample "x" and it is counted once for each. The relatedness file
  // is found too but adds nothing.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 vcftools reports"));
  ASSERT_EQ(rep().sections.size(), 3u);
  const Json count = Json::parse(rep().sections[0].plot);
  EXPECT_EQ(count.at("plot_type"), "xy_line");
  EXPECT_EQ(count.at("config").at("xmin"), 0);
  EXPECT_EQ(Json::parse(rep().sections[2].plot).at("plot_type"), "bar_graph");
  EXPECT_EQ(rep().sections[2].id, "vcftools-tstv-summary");
  EXPECT_TRUE(rep().general_stats.empty());
}

TEST_F(GroupGRead, VcftoolsRelatednessAloneFindsNothing) {
  // The relatedness table is never a sample by itself, even with a data line under its header.
  found("vcftools/relatedness2", "a/x.relatedness2", "INDV1\tINDV2\nA\tB\n");
  VcftoolsModule m;
  EXPECT_EQ(run(m), std::optional<std::string>("ModuleNoSamplesFound"));
}

TEST_F(GroupGRead, PeddySummaryChecksAndBackground) {
  // The columns family_id, sample_id and the rest are matched by the header's names, after one
  // leading hash sign is taken off. "1,234" is not read as a number and stays text.
  found("peddy/summary_table", "a/c.peddy.ped",
        "#family_id\tsample_id\tsex\tsex_het_ratio\t##odd\tancestry-prediction\n"
        "fam1\ts1\t1\t0.05\tx\tEUR\n"
        "fam1\ts2\t2\tnan\t1,234\n"  // shorter than the header: its cells only
        " \t \t\n"                   // blank
        "fam2\n"                     // one cell
        "fam3\t\t1\n"                // no sample name
        "fam4\ts4\n");
  found("peddy/summary_table", "a/short.peddy.ped", "only\nx\ty\n");
  // Columns from the check files get the name of the check as a suffix, so equal names in
  // different files cannot collide. Blanks around a number are trimmed, "abc" stays text and
  // infinity becomes null.
  found("peddy/het_check", "a/c.het_check.csv",
        "sample_id,sample_a,ancestry-prob,het_ratio\ns1,zz,0.99,inf\ns2,zz,1\n\ns9,zz, 0.5 ,abc\n");
  // The sample is sample_a, a hyphen and sample_b, found by name although the file lists sample_b
  // first. Two empty names leave just the hyphen, which is still accepted as a name.
  found("peddy/ped_check", "a/c.ped_check.csv", "rel,sample_b,sample_a,ibs0\n0.5,s2,s1,10\n0.1,,,2\n");
  // The error column is turned round: the exact word "False", after trimming, is stored as "True",
  // and what else the test gives, "false", "True" and "0", is stored as "False".
  found("peddy/sex_check", "a/c.sex_check.csv",
        "sample_id,error,predicted_sex\ns1, False ,male\ns2,false,female\ns3,True,male\ns4,0,female\n");
  found("peddy/sex_check", "a/none.sex_check.csv", "name,error\nx,False\n");
  found("peddy/background_pca", "a/c.background_pca.json",
        R"([1, {"PC1": 0.5}, {"PC1": 1, "PC2": -2, "ancestry": "EUR"}])");
  found("peddy/background_pca", "b/c.background_pca.json", "[not json");  // only the first is read
  LogRecorder logs;
  PeddyModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.base.comment.rfind("It samples the VCF", 0), 0u);
  // The record is const, and operator[] on a const object needs the key to be there. Keys expected
  // to be missing are therefore asked for with contains().
  const Json& s1 = m.samples.at("s1");
  EXPECT_EQ(s1["family_id"], "fam1");
  EXPECT_EQ(s1["sex"], 1.0);
  EXPECT_EQ(s1["#odd"], "x");  // one "#" only is removed
  EXPECT_EQ(s1["ancestry-prediction"], "EUR");
  EXPECT_FALSE(s1.contains("sample_id"));
  EXPECT_EQ(s1["ancestry-prob_het_check"], 0.99);
  EXPECT_TRUE(s1["het_ratio_het_check"].is_null());
  EXPECT_EQ(s1["sample_a_het_check"], "zz");  // sample_id takes precedence: sample_a is a column
  EXPECT_EQ(s1["error_sex_check"], "True");
  EXPECT_EQ(s1["predicted_sex_sex_check"], "male");
  const Json& s2 = m.samples.at("s2");
  EXPECT_TRUE(s2["sex_het_ratio"].is_null());
  EXPECT_EQ(s2["#odd"], "1,234");
  EXPECT_FALSE(s2.contains("ancestry-prediction"));
  EXPECT_FALSE(s2.contains("ancestry-prob_het_check"));  // the row was one cell short
  EXPECT_EQ(s2["error_sex_check"], "False");
  EXPECT_EQ(m.samples.at("s3")["error_sex_check"], "False");
  EXPECT_EQ(m.samples.at("s4")["error_sex_check"], "False");
  EXPECT_EQ(m.samples.at("s4")["family_id"], "fam4");
  // s9 appears in the het check alone, and s3 in the sex check alone. A check file can thus add a
  // sample that the summary does not list.
  EXPECT_EQ(m.samples.at("s9")["ancestry-prob_het_check"], 0.5);
  EXPECT_EQ(m.samples.at("s9")["het_ratio_het_check"], "abc");
  // The text is compared and not the value, which also pins the order of the keys: it follows the
  // file's columns, without the two that form the name.
  EXPECT_EQ(m.samples.at("s1-s2").dump(), R"({"rel_ped_check":0.5,"ibs0_ped_check":10.0})");
  EXPECT_EQ(m.samples.at("-")["ibs0_ped_check"], 2.0);
  // The list of objects is turned into one array per key. An object that lacks a key gets null
  // there, so the arrays keep equal lengths and one index means one point. The bare 1 in the list
  // is not an object and takes no place.
  EXPECT_EQ(m.samples.at("background_pca").dump(), R"({"PC1":[0.5,1],"PC2":[null,-2],"ancestry":[null,"EUR"]})");
  EXPECT_FALSE(m.samples.count("fam2"));
  EXPECT_EQ(m.samples.size(), 8u);  // s1 s2 s3 s4 s9 s1-s2 - and the background
  EXPECT_TRUE(has(logs.at(LogLevel::Warn), "Could not find sample name in Peddy output"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 8 peddy reports"));
  // Only the summary lines are sources, under the file's own name.
  EXPECT_EQ(rep().data_sources["Peddy"]["all_sections"].size(), 1u);
  const auto& block = rep().general_stats.back();
  std::vector<std::string> columns;
  for (auto it = block.headers.begin(); it != block.headers.end(); ++it) columns.push_back(it.key());
  // Just the columns with a known heading are shown. "sex" and "#odd" are in the samples but not
  // here.
  EXPECT_EQ(columns, (std::vector<std::string>{"ancestry-prediction", "ancestry-prob_het_check", "error_sex_check",
                                               "family_id", "predicted_sex_sex_check", "sex_het_ratio"}));
  EXPECT_EQ(block.headers["family_id"]["hidden"], true);
  EXPECT_TRUE(m.base.sections.empty());
}

TEST_F(GroupGRead, PeddyBackgroundAloneAndBroken) {
  // An empty list is valid JSON, so it counts as one report even though it holds no points.
  found("peddy/background_pca", "a/x.background_pca.json", "[]");
  {
    // The inner block ends the first recorder and module before the second half starts, so its
    // messages cannot mix with those checked below.
    LogRecorder logs;
    PeddyModule m;
    ASSERT_FALSE(run(m).has_value());
    EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 peddy reports"));
  }
  // SetUp() is called by hand to start afresh. Without it the file of the first half would still
  // be found, and the broken one would not be tested alone.
  SetUp();
  found("peddy/background_pca", "b/x.background_pca.json", "[1, 2");
  LogRecorder logs;
  PeddyModule m;
  EXPECT_EQ(run(m), std::optional<std::string>("ModuleNoSamplesFound"));
  const auto warnings = logs.at(LogLevel::Warn);
  ASSERT_EQ(warnings.size(), 1u);
  // Only the start of the message is compared, because the parser's own wording follows it.
  EXPECT_EQ(warnings[0].rfind("Could not parse peddy background PCA JSON: ", 0), 0u);
}

TEST_F(GroupGRead, SylphtaxLinesTopAndSum) {
  // The lines are added up as they stand, parent and child alike: 60 + 50 would be 110, and the
  // sum is held at 100.
  found("sylphtax", "a.tsv",
        "#SampleID\tx\nclade_name\trelative_abundance\tsequence_abundance\nd__Bacteria\t60.0\t1\n"
        "d__Bacteria|s__X\t50.0\t2\n");
  // A number followed by other text is read up to that text, so "12.5x" counts as 12.5, but
  // "1.2.3" and "abc" drop their lines. The name with a hash sign in it is dropped too. What stays
  // is 12.5 + 12.5 + 7 = 32.
  found("sylphtax", "b.tsv", "s__A\t12.5\t3\ns__B\t12.5x\ns__C\t1.2.3\ns__D\tabc\ns__#E\t5\n  s__F\t7  \n\n# note\n");
  std::string many;
  // c1 to c5 share the value 100 and c6 to c25 have their own number. The top 20 are then the five
  // equal ones and c25 down to c11.
  for (int i = 1; i <= 25; ++i) many += "c" + std::to_string(i) + "\t" + std::to_string(i <= 5 ? 100 : i) + "\n";
  found("sylphtax", "c.tsv", many);
  found("sylphtax", "skipme.tsv", "s__Z\t100.0\n");
  found("sylphtax", "d.tsv", "# only comments\n\nclade_name\tx\n");
  {
    // The settings are shared and have a lock of their own. The inner block gives it back before
    // the module runs and reads them.
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"skipme"};
  }
  LogRecorder logs;
  SylphtaxModule m;
  ASSERT_FALSE(run(m).has_value());
  EXPECT_EQ(m.stats.at("a").dump(), R"({"top_species_pct":60.0,"top_n_sum":100.0})");
  EXPECT_EQ(m.stats.at("b").dump(), R"({"top_species_pct":12.5,"top_n_sum":32.0})");
  EXPECT_FALSE(m.stats.count("skipme"));
  // A file of comments and headings leaves no entry, so it is not among the three reports counted
  // below.
  EXPECT_FALSE(m.stats.count("d"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 sylphtax reports"));
  ASSERT_EQ(m.base.sections.size(), 1u);
  const Json plot = Json::parse(m.base.sections[0].plot);
  EXPECT_EQ(plot["plot_type"], "bar_graph");
  EXPECT_EQ(plot["config"].dump(),
            R"x({"id":"sylphtax_top_taxa","title":"SylphTax: Top Taxa","ylab":"Relative Abundance (%)"})x");
  // The ignored sample is still drawn.
  EXPECT_EQ(plot["samples"]["skipme"].dump(), R"({"s__Z":100.0})");
  // The 20 largest of 25; of the five equal largest abundances the later lines come first.
  const Json& c = plot["samples"]["c"];
  std::vector<std::string> order;
  for (auto it = c.begin(); it != c.end(); ++it) order.push_back(it.key());
  ASSERT_EQ(order.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 6),
            (std::vector<std::string>{"c5", "c4", "c3", "c2", "c1", "c25"}));
  EXPECT_EQ(order.back(), "c11");
  // s__B comes before s__A although both have 12.5, by the same rule for equal values.
  EXPECT_EQ(plot["samples"]["b"].dump(), R"({"s__B":12.5,"s__A":12.5,"s__F":7.0})");
}

TEST_F(GroupGRead, SylphtaxLaterFileOfANameWinsAndNothingFound) {
  found("sylphtax", "x/s.tsv", "s__A\t10\n");
  found("sylphtax", "y/s.tsv", "s__B\t20\n");
  {
    SylphtaxModule m;
    ASSERT_FALSE(run(m).has_value());
    EXPECT_EQ(m.stats.at("s")["top_species_pct"], 20.0);
    // The later file replaces the whole list of taxa. Merging would leave two entries.
    EXPECT_EQ(m.taxa.at("s").size(), 1u);
    EXPECT_EQ(m.taxa.at("s")[0].first, "s__B");
  }
  SetUp();
  found("sylphtax", "z/s.tsv", "# nothing\n");
  SylphtaxModule none;
  EXPECT_EQ(run(none), std::optional<std::string>("ModuleNoSamplesFound"));
}

// Puts the data in a script on a single line, the layout the reader looks for. A caller must not
// put a line break into the data, or the page will not be read.
std::string arc_page(const std::string& data) {
  return "<html><head><script>\n    const data = " + data + ";\n  </script></head></html>\n";
}

TEST_F(GroupGRead, CellrangerArcTablesValuesAndNames) {
  // The table decides the prefix: none for the joint one, ATAC_ and GEX_ for the others. This
  // keeps apart the two rows labelled "Estimated number of cells". Blanks in a label become
  // underscores, and rows that are not a pair of a text label and a value are passed over.
  found("cellranger_arc", "a/summary.html",
        arc_page(R"({"sample": {"id": "arcA"},)"
                 R"("joint_pipeline_info_table": {"rows": [["Sample ID", "arcA"], ["Chemistry", "ARC-v1"],)"
                 R"( ["Pipeline version", "cellranger-arc-2.0.2"]]},)"
                 R"("joint_metrics_table": {"rows": [["Estimated number of cells", "1,100"]]},)"
                 R"("atac_cells_table": {"rows": [["Estimated number of cells", "1,234"],)"
                 R"( ["Fraction of high-quality fragments in cells", "56.7%"], [1, 2], ["only"]]},)"
                 R"("gex_cells_table": {"rows": [["Median genes per cell", "2,001"], ["Dash", "-"],)"
                 R"( ["Lead", " 5"], ["Big", "1e400"], ["Range", "1,2-3%"]]}})"));
  found("cellranger_arc", "b/page.html",
        arc_page(R"({"joint_pipeline_info_table": {"rows": [[], [], ["Pipeline version", "2.0.2"]]},)"
                 R"("gex_cells_table": {"rows": "none"}})"));
  found("cellranger_arc", "c/page.html", "<html>no data</html>\n");
  found("cellranger_arc", "d/page.html", arc_page("{bad}"));
  found("cellranger_arc", "e/page.html", "const data = {\"sample\": {\n\"id\": \"x\"}};\n");  // not on one line
  LogRecorder logs;
  CellrangerArcModule m;
  ASSERT_FALSE(run(m).has_value());
  // The samples are arcA and page. The last file would add a third, "x", if data running over
  // several lines were read.
  ASSERT_EQ(m.sample_metrics.size(), 2u);
  const Json& a = m.sample_metrics.at("arcA");
  EXPECT_EQ(a["Estimated_number_of_cells"], 1100.0);
  EXPECT_EQ(a["ATAC_Estimated_number_of_cells"], 1234.0);
  EXPECT_EQ(a["ATAC_Fraction_of_high-quality_fragments_in_cells"], 56.7);
  EXPECT_EQ(a["GEX_Median_genes_per_cell"], 2001.0);
  EXPECT_EQ(a["GEX_Dash"], "-");
  // The leading blank keeps this from being read as a number, so the text is stored unchanged.
  EXPECT_EQ(a["GEX_Lead"], " 5");
  // The value looks like a number but is too large for a double, so it becomes null instead of
  // staying text.
  EXPECT_TRUE(a["GEX_Big"].is_null());
  EXPECT_EQ(a["GEX_Range"], "1,2-3%");  // no number without its commas and signs: kept as given
  EXPECT_EQ(a.size(), 8u);
  // Named by the found file; no version without the pipeline's prefix; no tables, no values.
  EXPECT_TRUE(m.sample_metrics.at("page").empty());
  ASSERT_EQ(m.base.versions.at("Cell Ranger ARC").size(), 1u);
  EXPECT_EQ(m.base.versions.at("Cell Ranger ARC")[0],
            (std::pair<std::optional<std::string>, std::string>{"arcA", "2.0.2"}));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 cellranger_arc reports"));
  const auto& block = rep().general_stats.back();
  // Most of the eight values have no heading of their own and so do not become columns.
  EXPECT_EQ(block.headers.size(), 3u);
  EXPECT_EQ(block.headers["GEX_Median_genes_per_cell"]["title"], "GEX median genes per cell");
  EXPECT_EQ(block.headers["GEX_Median_genes_per_cell"]["scale"], "YlGn");
  EXPECT_TRUE(m.base.sections.empty());
  EXPECT_EQ(rep().data_sources["Cell Ranger ARC"]["all_sections"].size(), 2u);
}

TEST_F(GroupGRead, SomalierSamplesAndPairs) {
  // The trailing tab gives the header a last column with an empty name, and its cell is stored
  // under the empty key. Cells beyond the header are ignored. A row with fewer cells than the
  // header is dropped whole, not filled up.
  found("somalier/samples", "a/c.somalier.samples.tsv",
        "#family_id\tsample_id\tpaternal_id\tsex\toriginal_pedigree_sex\tgt_depth_mean\tp_middling_ab\t\n"
        "fam1\tS1\t0\t1\tmale\t30.5\tNaN\t\textra\r\n"
        "fam1\tS2\t0\t2\n"  // too short
        "fam2\tS3\t0\t2\tfemale\tinf\t0.1\t\n");
  found("somalier/samples", "b/other.samples.tsv", "##id\tdepth\nS3\t9\n");  // no sample_id: the first column
  found("somalier/pairs", "a/c.somalier.pairs.tsv",
        "#sample_a\tsample_b\trelatedness\tibs0\thom_concordance\tnote\n"
        "S1\tS2\t0.5\tnan\t0.9\tabc\r\n"
        "#S1\tS3\t-0.1\t1\n");  // too short
  found("somalier/pairs", "a/x.pairs.tsv", "sample_a\tother\n1\t2\n");
  LogRecorder logs;
  SomalierModule m;
  ASSERT_FALSE(run(m).has_value());
  ASSERT_EQ(m.somalier_data.size(), 3u);
  EXPECT_EQ(m.somalier_data.at("S1").dump(),
            R"({"family_id":"fam1","paternal_id":0.0,"sex":1.0,"original_pedigree_sex":"male",)"
            R"("gt_depth_mean":30.5,"p_middling_ab":0,"":""})");
  EXPECT_EQ(m.somalier_data.at("S3").dump(), R"({"depth":9.0})");  // the later table's record
  // The pair is named with an asterisk between its two samples. Text such as "abc" is not kept
  // here, whereas the samples table does keep it.
  EXPECT_EQ(m.somalier_data.at("S1*S2").dump(), R"({"relatedness":0.5,"hom_concordance":0.9})");
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 Somalier reports"));
  EXPECT_TRUE(rep().data_sources.empty());
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].id, "somalier-stats");
  const auto& block = rep().general_stats.back();
  EXPECT_TRUE(block.headers.contains("hom_concordance"));
  EXPECT_TRUE(block.headers.contains("family_id"));
  EXPECT_TRUE(block.headers.contains("depth"));
}

TEST_F(GroupGRead, SomalierNothingUsable) {
  // The samples table has no data line and the pairs table has no sample_a column, so neither can
  // name a sample.
  found("somalier/samples", "a/c.samples.tsv", "#family_id\tsample_id\tsex\n");
  found("somalier/pairs", "a/c.pairs.tsv", "sample_b\thom_concordance\nS1\t1\n");
  SomalierModule m;
  EXPECT_EQ(run(m), std::optional<std::string>("ModuleNoSamplesFound"));
}

TEST(GroupGRegistry, LaterModulesRegisteredWithTheirIdentity) {
  const auto ids = registered_modules();
  for (const char* id : {"peddy", "sylphtax", "cellranger_arc", "somalier"})
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << id;
  CellrangerArcModule arc;
  EXPECT_EQ(arc.base.anchor, "cellranger-arc");
  EXPECT_EQ(arc.base.doi, std::vector<std::string>{"10.1038/ncomms14049"});
  SylphtaxModule sylph;
  // The module gives neither a link nor a publication, and the empty values are what its identity
  // consists of here.
  EXPECT_TRUE(sylph.base.href.empty());
  EXPECT_TRUE(sylph.base.doi.empty());
  SomalierModule somalier;
  EXPECT_EQ(somalier.base.comment,
            "Somalier can be used to find sample swaps or duplicates in cancer projects, where there is often no "
            "jointly-called VCF across samples.");
  EXPECT_EQ(PeddyModule().base.comment,
            "It samples the VCF at about 25000 sites (plus chrX) to accurately estimate relatedness, IBS0, "
            "heterozygosity, sex and ancestry.");
}

// The inner distance bins are parted by any Unicode white space: a no-break space or an
// ideographic space parts two fields as a blank does.
TEST_F(GroupGRead, RseqcInnerDistanceFieldsAtUnicodeWhiteSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"h\n10 15 0.03\n", R"({"12": 0.03})"},
      {"h\n10\u00a015\u00a00.03\n", R"({"12": 0.03})"},
      {"h\n-5\u3000 0\t0.012\n", R"({"-2": 0.012})"},
      {"h\n10\u00a015\n", "null"},  // two fields only
  };
  for (const auto& [text, want] : cases) {
    found("rseqc/inner_distance", "i/i1.txt", text);
    RseqcModule m;
    const auto ran = m.run();
    // The word "null" marks a case that should find nothing.
    if (std::string(want) == "null") {
      EXPECT_EQ(ran, std::optional<std::string>("ModuleNoSamplesFound")) << text;
    } else {
      // Stops the whole test and not just this round, because at("i1") below would throw if the
      // run had failed.
      ASSERT_EQ(ran, std::nullopt) << text;
      EXPECT_EQ(m.inner_distance_data.at("i1"), Json::parse(want)) << text;
    }
    SetUp();  // the next case finds only its own file
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
