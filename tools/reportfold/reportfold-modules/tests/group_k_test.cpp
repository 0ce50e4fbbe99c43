// Group K's modules on small files handed over as the file search would.

#include <algorithm>
#include <cmath>
#include <map>

#include "group_k_support.hpp"
#include "reportfold/config/json.hpp"

namespace orvan::reportfold::modules::group_k_test {
namespace {

// Fixture for the tests that hand files to a module and call its run(). Tests that only call a
// parser or look at the registry use plain TEST and need none of its state.
class GroupKRead : public GroupKTest {
 protected:
  // Returns a reference to the newest entry of the report's general statistics. A module that adds
  // no columns leaves no entry, and back() on an empty list is undefined, so tests that expect
  // none check general_stats.empty() instead. Call it only after a run that added columns.
  static const report::GeneralStatsData& last_stats() { return rep().general_stats.back(); }
};

using module_test::logged;

// Compares neighbours only, so other modules may be registered between these nine. Since "less
// than" carries over from pair to pair, the whole order follows from the eight comparisons.
TEST(GroupKRegistry, RegisteredOnceInTheGroupsOrder) {
  const auto ids = registered_modules();
  const char* order[] = {"bclconvert", "biobambam2", "multivcfanalyzer", "eigenstratdatabasetools", "ccs", "lima",
                         "fgbio",      "slamdunk",   "metaphlan"};
  // Gives end() for an id that is not registered. That would still count as later than any
  // registered id, so the order check alone could pass; the count of exactly 1 is what catches a
  // missing id, and it catches a double registration as well.
  auto at = [&](const char* id) { return std::find(ids.begin(), ids.end(), id); };
  for (std::size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), order[i]), 1) << order[i];
    if (i > 0) {
      EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
    }
  }
  // Constructs just the modules listed above and checks that the name each one reports is the id
  // it was registered under. The remaining entries are passed over without being built.
  for (const auto& [id, make] : MODULE_REGISTRY().entries)
    if (std::find(std::begin(order), std::end(order), id) != std::end(order)) {
      EXPECT_EQ(make()->name(), id);
    }
  EXPECT_EQ(MetaphlanModule().base.doi, std::vector<std::string>{"10.1038/s41587-023-01688-w"});
  EXPECT_EQ(Biobambam2Module().base.name, "biobambam2");
}

// The result is an optional, so comparing it with a number fails cleanly on nullopt, where a
// dereference would be undefined.
TEST(GroupKConstants, PlainUnsignedTakesDigitsWithOnePlus) {
  EXPECT_EQ(plain_unsigned("1000"), 1000u);
  EXPECT_EQ(plain_unsigned("+7"), 7u);
  // The largest 64-bit unsigned value must still be read exactly. One more, in the list below,
  // must give nullopt and not wrap round to 0.
  EXPECT_EQ(plain_unsigned("18446744073709551615"), 18446744073709551615u);
  for (const char* bad : {"", "+", "-1", " 1", "1.0", "18446744073709551616", "++1", "1e3"})
    EXPECT_EQ(plain_unsigned(bad), std::nullopt) << bad;
}

// ---- metaphlan

TEST(GroupKMetaphlan, LinesGiveRowsByTheirPatterns) {
  // One line of a profile and the row expected from it. A null rank is the marker for "no row",
  // and the other two fields are then left unchecked.
  struct Case {
    const char* line;
    const char* rank;  // nullptr: no row
    const char* taxon;
    double abundance;
  };
  // Rank and taxon come from the last clade of the path: k__Bacteria|p__Firmicutes gives p and
  // Firmicutes. The abundance needs a decimal point, so 100 gives no row, and reading stops after
  // five decimals or before an exponent: 1.1234567 gives 1.12345 and 1.5e-05 gives 1.5. An
  // unclassified species does without the identifier column that the phylum line needs.
  const Case cases[] = {
      {"k__Bacteria\t2\t100.0", "k", "Bacteria", 100.0},
      {"k__Bacteria|p__Firmicutes\t2|1239\t55.5", "p", "Firmicutes", 55.5},
      {"k__Bacteria|p__Firmicutes\t55.5", nullptr, "", 0},  // no identifier column
      {"k__Bacteria|g__Escherichia|s__Escherichia_unclassified\t0.5", "s", "unclassified", 0.5},
      {"k__Bacteria|s__Escherichia_coli|t__SGB1\t2|562|\t40.0", nullptr, "", 0},
      {"Bacteria\t2\t40.0", nullptr, "", 0},
      {"#clade_name\tNCBI_tax_id\trelative_abundance", nullptr, "", 0},
      {"k__Bacteria|p__Firmicutes\t2|1239\t55.5\t#x", nullptr, "", 0},
      {"k__Bacteria|p__Firmi-cutes\t2|1239\t55.5", nullptr, "", 0},
      {"k__Bacteria\t2\t1.5e-05", "k", "Bacteria", 1.5},
      {"k__Bacteria\t2\t1.1234567", "k", "Bacteria", 1.12345},
      {"k__Bacteria\t2\t100", nullptr, "", 0},
      {"k__Bacteria|p__Firmicutes\t2|1239\tx\t7.25", "p", "Firmicutes", 7.25},
  };
  for (const Case& c : cases) {
    // Each case is parsed with a Windows line end, so the accepted ones also show that a carriage
    // return after the number does no harm.
    const Json rows = MetaphlanModule::parse_profile(std::string(c.line) + "\r\n");
    if (!c.rank) {
      EXPECT_TRUE(rows.empty()) << c.line << rows.dump();
      continue;
    }
    // Has to stop the test when the count is wrong, because the next lines index the first row.
    ASSERT_EQ(rows.size(), 1u) << c.line;
    EXPECT_EQ(rows[0]["tax_rank"], c.rank) << c.line;
    EXPECT_EQ(rows[0]["taxonomy"], c.taxon) << c.line;
    EXPECT_DOUBLE_EQ(rows[0]["rel_abundance"].get<double>(), c.abundance) << c.line;
  }
}

// Covers the choice of rank and of the top ten across samples. Species are present, so they supply
// the columns, even though the genus Big has a far larger total than any one species.
TEST_F(GroupKRead, MetaphlanTopTaxaOfTheMostSpecificRank) {
  LogRecorder logs;
  std::string many;
  // Builds twelve species, Spa with 1.0 up to Spl with 12.0. The ten largest are Spl down to Spc,
  // so Spa and Spb must drop out of the description and of the sum.
  for (int i = 0; i < 12; ++i)
    many += "k__B|s__Sp" + std::string(1, static_cast<char>('a' + i)) + "\t2|" + std::to_string(i) + "\t" +
            std::to_string(i + 1) + ".0\n";
  found("metaphlan", "a/one.txt", many + "k__B|g__Big\t2|9\t99.0\n");
  found("metaphlan", "b/two.txt", "k__B|g__Big\t2|9\t90.0\n");
  found("metaphlan", "c/none.txt", "nothing here\n");
  MetaphlanModule m;
  // run() returns an optional text: no value means success, and a value is the error, such as
  // ModuleNoSamplesFound. Hence a successful run is one where has_value() is false.
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 3 metaphlan reports"));
  EXPECT_EQ(sources("MetaPhlAn"), 3u);
  // A file without a single matching line still counts as a sample, with an empty list of rows,
  // and is included in the 3 reports and 3 sources above.
  EXPECT_EQ(m.sample_rows.at("none").size(), 0u);
  // Totals are summed over all samples and kept for each rank, also for ranks that are not shown:
  // 99.0 from one and 90.0 from two make 189.0.
  EXPECT_DOUBLE_EQ(m.taxon_totals.at("g").at("Big"), 189.0);
  const Json& headers = last_stats().headers;
  // The headers are held by const reference, so the key must be known to exist before it is
  // indexed; the assertion prints the whole object when it does not.
  ASSERT_TRUE(headers.contains("% Top")) << headers.dump();
  EXPECT_EQ(headers["% Top"]["title"], "% Top 10 Species");
  EXPECT_EQ(headers["% Top"]["description"],
            "Percentage of reads that were classified by one of the top-10 Species (Spl, Spk, Spj, Spi, Sph, Spg, "
            "Spf, Spe, Spd, Spc)");
  EXPECT_EQ(headers["% Spl"]["description"], "Percentage of reads that were the top Species over all samples - Spl");
  const Json& data = last_stats().rows;
  EXPECT_EQ(data["one"]["% Spl"], 12.0);
  EXPECT_EQ(data["one"]["% Top"], 75.0);  // 3 + ... + 12
  EXPECT_EQ(data["two"]["% Top"], 0.0);   // genus rows only
  EXPECT_EQ(section_ids(), std::vector<std::string>{"metaphlan-top-n-plot"});
}

// Samples without rows are still a successful run: the section is added, but no statistics
// columns. Ignoring samples is different, since a run left with no sample at all returns the error
// text.
TEST_F(GroupKRead, MetaphlanWithoutRowsHasTheSectionOnly) {
  found("metaphlan", "a/one.txt", "#only comments\n");
  MetaphlanModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_EQ(section_ids().size(), 1u);
  found("metaphlan", "b/two.txt", "k__B\t2\t1.0\n");
  ignore({""});
  EXPECT_EQ(MetaphlanModule().run(), "ModuleNoSamplesFound");
}

// ---- biobambam2

TEST_F(GroupKRead, Biobambam2LastAcceptedLineOfEachFolder) {
  // All three files are called m.txt, so the sample names have to come from the folders. In libA
  // both lib1 and libx are acceptable and the later libx wins. In libB no line has a positive
  // whole number of reads: 0, 1.5 and -5 are all refused. libC holds just a line naming the
  // program.
  LogRecorder logs;
  found("biobambam2/bamsormadup", "libA/m.txt",
        "# bamsormadup\nLIBRARY\tA\tB\nlib1\t1000\t250\n1.0\t2\nlibx\t2000\t3000\n");
  found("biobambam2/bamsormadup", "libB/m.txt", "lib2\t0\t1\nlib3\t1.5\t1\nlib4\t-5\t1\nx\n");
  found("biobambam2/bamsormadup", "libC/m.txt", "mark_duplicates (using biobambam2)\n");
  Biobambam2Module m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.metrics.size(), 1u);
  const Json& a = m.metrics.at("libA");
  EXPECT_EQ(a["library"], "libx");
  EXPECT_EQ(a["total_reads"], 2000u);
  EXPECT_TRUE(a["dup_reads"].is_number_unsigned());
  // 3000 duplicates of 2000 reads give 150 percent; the figure is not capped at 100.
  EXPECT_DOUBLE_EQ(a["pct_dup"].get<double>(), 150.0);
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Skipping MarkDuplicates sample 'libB' as log contained no reads"));
  EXPECT_EQ(sources("biobambam2"), 1u);
  ASSERT_TRUE(m.base.versions.count("biobambam2"));
  // The version entry belongs to libC even though that file gives no metrics, so finding the
  // version does not depend on having an accepted line.
  EXPECT_EQ(m.base.versions.at("biobambam2").front().first, "libC");
  const Json table = raw("biobambam2", "biobambam2");
  EXPECT_TRUE(table.dump().find("libx") != std::string::npos) << table.dump();
  EXPECT_TRUE(rep().sections.empty());
}

// With the tool's own column names, the second and third fields are not the totals. Taken as such,
// lib1 would give 3 reads and 2 duplicates in place of 7 and 3.
TEST_F(GroupKRead, Biobambam2ToolHeaderCountsBothReadsOfAPair) {
  // Unpaired reads and read pairs apart: 3 + 2 x 2 reads, 1 + 2 x 1 of them duplicates.
  found("biobambam2/bamsormadup", "libA/m.txt",
        "# bamsormadup\n\n##METRICS\nLIBRARY\tUNPAIRED_READS_EXAMINED\tREAD_PAIRS_EXAMINED\tUNMAPPED_READS\t"
        "UNPAIRED_READ_DUPLICATES\tREAD_PAIR_DUPLICATES\tREAD_PAIR_OPTICAL_DUPLICATES\tPERCENT_DUPLICATION\n"
        "lib1\t3\t2\t0\t1\t1\t0\t0.428571\n\n## HISTOGRAM\nBIN\tVALUE\n1\t0.864665\n");
  found("biobambam2/bamsormadup", "libB/m.txt",
        "LIBRARY\tUNPAIRED_READS_EXAMINED\tREAD_PAIRS_EXAMINED\tUNPAIRED_READ_DUPLICATES\tREAD_PAIR_DUPLICATES\n"
        "lib2\t0\t0\t0\t0\n");
  Biobambam2Module m;
  ASSERT_FALSE(m.run().has_value());
  const Json& a = m.metrics.at("libA");
  // The histogram that follows the table must not disturb the result: its lines have two fields
  // and do not replace lib1 as the last accepted line.
  EXPECT_EQ(a["total_reads"], 7u);
  EXPECT_EQ(a["dup_reads"], 3u);
  // Computed from the counts, 3 of 7. The table's own fraction is rounded to 0.428571, and a
  // hundred times that would fall outside the tolerance of EXPECT_DOUBLE_EQ.
  EXPECT_DOUBLE_EQ(a["pct_dup"].get<double>(), 300.0 / 7);
  EXPECT_FALSE(m.metrics.count("libB"));  // no reads
}

// A library with 0 reads is refused, and its file must not be listed as a source either.
TEST_F(GroupKRead, Biobambam2NothingAccepted) {
  found("biobambam2/bamsormadup", "libA/m.txt", "LIBRARY\tA\tB\nlib1\t0\t0\n");
  EXPECT_EQ(Biobambam2Module().run(), "ModuleNoSamplesFound");
  EXPECT_EQ(sources("biobambam2"), 0u);
}

// ---- bclconvert

TEST_F(GroupKRead, BclconvertSumsRowsOfBothTables) {
  // S1 appears in three rows of the first table and one of the second, so its values show which
  // fields are summed and which are overwritten. The four samples counted are S1, S2, undetermined
  // and S3; the row short has five fields, one too few.
  LogRecorder logs;
  // The seventh field is read in two ways: a whole number such as 1000 is the Q30 yield with the
  // quality after it, while 30.5 is itself the quality. Dropping the undetermined reads depends on
  // the exact spelling, so the lower-case name stays as a sample and the capitalised one goes, in
  // both tables.
  found("bclconvert/demux", "r1/Demultiplex_Stats.csv",
        "header only\n"
        "S1,1,10,8,1,AAAA\n"                   // six fields: the counters and the index
        "S1,2,10,10,0,CCCC,1000,35.5\n"        // field 7 an integer, field 8 the quality
        "S1,3,10,10,0,CCCC,30.5\n"             // field 7 the quality
        " S2 , 1 , x , 1 , 1 , GG , inf \r\n"  // trimmed; reads not a number; quality infinite
        "undetermined,1,5,5,0,TT\n"
        "Undetermined,1,99,0,0,NN,5,30\n"
        "short,1,2,3,4\n\n");
  // S3 occurs in this table alone, with a quality score that is no number and therefore adds 0.0.
  found("bclconvert/quality_metrics", "r1/Quality_Metrics.csv",
        "h\nS1,1,4500,1000,150000.0\nS3,1,100,90,x\nUndetermined,1,1,1,1\n");
  BclconvertModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 4 bclconvert samples"));
  const Json& s1 = m.metrics.at("S1");
  // Three rows of 10 clusters each. The index reads add up in the same way, 8 + 10 + 10 = 28,
  // while the index text is simply the one of the last row.
  EXPECT_EQ(s1["clusters"], 30);
  EXPECT_EQ(s1["perfect_index_reads"], 28);
  EXPECT_EQ(s1["index"], "CCCC");
  // 1000 from the second row's seventh field and 1000 from the quality table: both files add to
  // the same field.
  EXPECT_EQ(s1["yield_q30"], 2000);
  // The two rows with a quality contribute 1500 each; the six-field row has no quality and
  // contributes nothing. The same 1500 weighs each row's quality in the score sum below.
  EXPECT_EQ(s1["calculated_yield"], 3000);
  EXPECT_DOUBLE_EQ(s1["quality_score_sum"].get<double>(), 1500 * 35.5 + 1500 * 30.5 + 150000.0);
  EXPECT_EQ(s1["yield"], 4500);
  const Json& s2 = m.metrics.at("S2");
  EXPECT_EQ(s2["clusters"], 0);
  // Zero times infinity is NaN, which JSON cannot hold, so the sum is expected as null and not as
  // a number.
  EXPECT_TRUE(s2["quality_score_sum"].is_null());  // 0 reads times inf
  EXPECT_FALSE(s2.contains("yield_q30"));
  EXPECT_TRUE(m.metrics.count("undetermined"));
  EXPECT_FALSE(m.metrics.count("short"));
  EXPECT_EQ(m.metrics.at("S3")["quality_score_sum"], 0.0);
  const Json& rows = rep().general_stats.back().rows;
  // Compared exactly, not within a tolerance, so the order of the arithmetic matters: dividing
  // first and then multiplying by 100 may differ in the last bit from multiplying first.
  EXPECT_EQ(rows["S1"]["percent_perfect_index_reads"].get<double>(), 28.0 / 30 * 100);
  // The divisor is the 4500 of the quality table, not the 3000 calculated from the first table.
  // The score sum is 53250 + 45750 + 150000 = 249000, which gives about 55.33.
  EXPECT_DOUBLE_EQ(rows["S1"]["mean_quality"].get<double>(), (1500 * 35.5 + 1500 * 30.5 + 150000.0) / 4500);
  EXPECT_DOUBLE_EQ(rows["S1"]["percent_yield_q30"].get<double>(), 2000.0 / 4500 * 100);
  // A sample known from the quality table alone gets 0 clusters in its row, but no percentage, as
  // that would divide by zero.
  EXPECT_EQ(rows["S3"]["clusters"], 0);
  EXPECT_FALSE(rows["S3"].contains("percent_perfect_index_reads"));
  EXPECT_FALSE(rows["undetermined"].contains("mean_quality"));
  const Json& headers = rep().general_stats.back().headers;
  std::vector<std::string> keys;
  for (const auto& [k, v] : headers.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"clusters", "mean_quality", "percent_perfect_index_reads",
                                            "percent_yield_q30", "yield", "yield_q30"}));
  EXPECT_EQ(raw("bclconvert", "bclconvert_bysample").size(), 4u);
}

// What the module insists on is a demultiplexing file, not a sample in one. The quality table
// alone gives the error; adding a demultiplexing file whose single line is skipped as the header
// is enough for a run with the quality table's sample.
TEST_F(GroupKRead, BclconvertNeedsDemultiplexingFiles) {
  found("bclconvert/quality_metrics", "r1/Quality_Metrics.csv", "h\nS1,1,4500,1000,150000.0\n");
  EXPECT_EQ(BclconvertModule().run(), "ModuleNoSamplesFound");
  found("bclconvert/demux", "r1/Demultiplex_Stats.csv", "S1,1,10,8,1,AAAA\n");  // all header
  BclconvertModule m;
  ASSERT_FALSE(m.run().has_value());  // the quality file's sample
  EXPECT_EQ(m.metrics.size(), 1u);
  EXPECT_FALSE(m.metrics.at("S1").contains("clusters"));
}

// ---- multivcfanalyzer

TEST_F(GroupKRead, MultivcfanalyzerDerivedCallsAndDuplicates) {
  // File b names s1 again and replaces its whole record, so the counts of file a are gone. File c
  // is cut off and only logged, and file d has no metrics, so its version is not taken. The
  // samples s2 to s4 cover a total of zero, a count given as text and an entry that is no object.
  LogRecorder logs;
  found("multivcfanalyzer", "a/MultiVCFAnalyzer.json",
        "{\"metadata\": {\"version\": \"0.85\"}, \"metrics\": {"
        "\"s1\": {\"SNP Calls (all)\": 200, \"SNP Calls (het)\": 50},"
        "\"s2\": {\"SNP Calls (all)\": 0, \"SNP Calls (het)\": 0},"
        "\"s3\": {\"SNP Calls (all)\": \"200\", \"SNP Calls (het)\": 1, \"SNP Calls (hom)\": 7},"
        "\"s4\": [1, 2]}}");
  found("multivcfanalyzer", "b/MultiVCFAnalyzer.json", "{\"metrics\": {\"s1\": {\"SNP Calls (all)\": 10}}}");
  found("multivcfanalyzer", "c/MultiVCFAnalyzer.json", "{\"metrics\": ");
  found("multivcfanalyzer", "d/MultiVCFAnalyzer.json", "{\"metadata\": {\"version\": \"9\"}}");
  MultivcfanalyzerModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 4 multivcfanalyzer reports"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: s1"));
  // Taken as one copy, so that begin() and end() below belong to the same container. Just the
  // start of the message is compared, because the rest is the parser's own wording.
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(
      std::count_if(debug.begin(), debug.end(),
                    [](const std::string& m) { return m.starts_with("Could not parse MultiVCFAnalyzer JSON: "); }),
      1);
  EXPECT_FALSE(m.samples.at("s1").contains("SNP Calls (hom)"));  // the second file's, without het
  // With no calls at all the share cannot be computed and the text NA stands in for it, while the
  // homozygous count is still stored, as a floating-point 0.
  EXPECT_EQ(m.samples.at("s2")["Heterozygous SNP alleles (percent)"], "NA");
  EXPECT_TRUE(m.samples.at("s2")["SNP Calls (hom)"].is_number_float());
  // The total is the text "200" and not a number, so nothing is derived and the value 7 from the
  // file stays.
  EXPECT_EQ(m.samples.at("s3")["SNP Calls (hom)"], 7);
  EXPECT_TRUE(m.samples.at("s4").empty());
  EXPECT_EQ(m.base.versions.at("MultiVCFAnalyzer").size(), 1u);
  EXPECT_EQ(sources("MultiVCFAnalyzer"), 1u);  // every file is named MultiVCFAnalyzer
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"mvcf-table", "mvcf_barplot"}));
  // Read alone, the first file's s1.
  rep().files.erase("multivcfanalyzer");
  found("multivcfanalyzer", "e/MultiVCFAnalyzer.json",
        "{\"metrics\": {\"s1\": {\"SNP Calls (all)\": 200, \"SNP Calls (het)\": 50}}}");
  MultivcfanalyzerModule alone;
  ASSERT_FALSE(alone.run().has_value());
  // 50 heterozygous calls of 200 are 25 percent, and the other 150 are the homozygous ones.
  EXPECT_EQ(alone.samples.at("s1")["Heterozygous SNP alleles (percent)"], 25.0);
  EXPECT_EQ(alone.samples.at("s1")["SNP Calls (hom)"], 150.0);
  EXPECT_TRUE(alone.base.versions.empty());
}

// ---- slamdunk

TEST_F(GroupKRead, SlamdunkRowsFromTheThirdLine) {
  // Lines are taken by position: one comment line, one header line, then data. The header is not
  // used to recognise itself, so file b, which lacks the comment line, loses its data row.
  LogRecorder logs;
  const std::string header = "FileName\tb\tc\td\tSequenced\tMapped\tg\tMQ\tId\tNM\tMulti\tRetained\tCounted\n";
  // The row s1.bam has fourteen fields, and those beyond the thirteenth are ignored. The row
  // twelve ends before the counted column and is accepted without it, while short, with eleven
  // fields, is dropped. Whole numbers only: 1,234 and 12.0 are both stored as 0.
  found("slamdunk/summary", "a/summary.txt",
        "# slamdunk summary v0.4.3\n" + header + "s1.bam\t\t\t\t10\t9\t0\t1\t2\t3\t4\t5\t6\textra\n" +
            "twelve\t\t\t\t1,234\t12.0\t0\t1\t2\t3\t4\t5\n" + "short\t1\t2\t3\t4\t5\t6\t7\t8\t9\t10\n");
  found("slamdunk/summary", "b/summary.txt", header + "lost\t\t\t\t1\t1\t1\t1\t1\t1\t1\t1\t1\n");
  SlamdunkModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 2 Slamdunk reports"));
  const Json& s1 = m.samples.at("s1");
  // The comparison covers the whole record, so it also shows that the seventh column, g, is not
  // stored.
  EXPECT_EQ(s1, (Json::parse(R"({"sequenced": 10, "mapped": 9, "mqfiltered": 1, "idfiltered": 2, "nmfiltered": 3, )"
                             R"("multimapper": 4, "retained": 5, "counted": 6})")));
  const Json& twelve = m.samples.at("twelve");
  EXPECT_FALSE(twelve.contains("counted"));
  EXPECT_EQ(twelve["sequenced"], 0);
  EXPECT_EQ(twelve["mapped"], 0);
  EXPECT_FALSE(m.samples.count("short"));
  EXPECT_FALSE(m.samples.count("lost"));  // its first data row is taken for the header
  EXPECT_EQ(m.base.versions.at("Slamdunk").front().second, "0.4.3");
  EXPECT_EQ(sources("Slamdunk"), 0u);
  EXPECT_TRUE(rep().sections.empty());
}

// ---- ccs

TEST(GroupKPacbio, CcsLinesByTheReportGrammar) {
  // A line of the text report, the name it is filed under and the record expected when it stands
  // at the top level.
  struct Case {
    const char* line;
    const char* name;
    Json record;
  };
  // The letter in brackets is cut from the name, inner blanks stay. A percentage that cannot be
  // read is left out, but -nan is taken as 0.0. Of several numbers the first is the count, and a
  // value that is no number leaves an empty record. The lima parser treats several of the same
  // lines differently, so the two must not be merged.
  const Case cases[] = {
      {"ZMWs pass filters   (B)  : 1 (14.29%)", "ZMWs pass filters", {{"count", 1}, {"percentage", 14.29}}},
      {"Coefficient of correlation : 28.30%", "Coefficient of correlation", {{"percentage", 28.3}}},
      {"ZMWs input (A) : 7", "ZMWs input", {{"count", 7}}},
      {"Some name : 0 (-nan%)", "Some name", {{"count", 0}, {"percentage", 0.0}}},
      {"Some name : 5 (abc%)", "Some name", {{"count", 5}}},
      {"Some name : 5 6 7", "Some name", {{"count", 5}}},
      {"Some name : x", "Some name", Json::object()},
      {"Some  name\t: 1 (nan%)", "Some  name", {{"count", 1}}},
      {"Exclusive ZMW counts for (C): ", "Exclusive ZMW counts for", Json::object()},
      {"(C) : 3", "", {{"count", 3}}},
  };
  for (const Case& c : cases) {
    // The same line is parsed twice: below a section heading and alone. In the first text no
    // top-level line carries the letter A, so the section has nothing to join and the parser
    // returns no value.
    const auto read = ccs::parse_pacbio_log("Heading for (A):\n" + std::string(c.line) + "\n");
    const auto top = ccs::parse_pacbio_log(c.line);
    ASSERT_TRUE(top) << c.line;
    EXPECT_EQ((*top)[c.name], c.record) << c.line;
    EXPECT_FALSE(read) << c.line;  // a section line alone has no owner
  }
  EXPECT_FALSE(ccs::parse_pacbio_log(""));
  EXPECT_FALSE(ccs::parse_pacbio_log("no colon here\n\n : 1\n"));
}

// A section is attached to the top-level entry that carries its letter. Here the letter C was seen
// on the first "ZMWs fail filters" line; the later line of that name has no letter, yet the
// section must still reach the record.
TEST(GroupKPacbio, CcsSectionsJoinTheLineOfTheirLetter) {
  const auto read = ccs::parse_pacbio_log(
      "ZMWs input          (A)  : 7\n"
      "ZMWs pass filters   (B)  : 1 (14.29%)\n"
      "ZMWs fail filters   (C)  : 6 (85.71%)\r\n"
      "ZMWs fail filters        : 6 (85.71%)\n"  // a second top-level line of the name replaces the first
      "\n"
      "Exclusive ZMW counts for (C): for (C):\n"
      "Below SNR threshold      : 0 (0.00%)\n"
      "no colon keeps the section open\n"
      "Lacking full passes      : 6 (100.00%)\n"
      "\n"
      "Lost for (E):\n"
      "Kept nowhere : 1\n");
  ASSERT_TRUE(read);
  const Json& fail = (*read)["ZMWs fail filters"];
  EXPECT_EQ(fail["count"], 6);
  ASSERT_TRUE(fail.contains("Exclusive ZMW counts")) << fail.dump();
  EXPECT_EQ(fail["Exclusive ZMW counts"],
            (Json::parse(R"({"Below SNR threshold": {"count": 0, "percentage": 0.0}, )"
                         R"("Lacking full passes": {"count": 6, "percentage": 100.0}})")));
  EXPECT_EQ((*read)["ZMWs input"], (Json::parse(R"({"count": 7})")));
  EXPECT_FALSE(read->contains("Kept nowhere"));
  EXPECT_FALSE(read->contains("Lost"));
}

// The heading's text without its letter part is "count", which is also the name of the field
// holding 7. The section overwrites that field, so the number is lost and an object stands in its
// place.
TEST(GroupKPacbio, CcsSectionOfTheSameKeyReplacesTheMember) {
  const auto read = ccs::parse_pacbio_log("Totals (A) : 7\n\ncount for (A):\nx : 1\n");
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)["Totals"], (Json::parse(R"({"count": {"x": {"count": 1}}})")));
}

// An entry has a name, an id and a value. Known filter names are translated to fixed ids; an
// unknown name serves as its own id, so a filter added by the tool still gets an entry.
TEST(GroupKCcs, EntriesById) {
  EXPECT_EQ(CcsModule::make_v5_entry("Lacking full passes", 6),
            (Json::parse(R"({"name": "Lacking full passes", "id": "filtered_too_few_passes", "value": 6})")));
  EXPECT_EQ(CcsModule::make_v5_entry("New filter", -1)["id"], "New filter");
  // Older and newer wording give the same three attributes.
  const Json old_words = CcsModule::record_from_text(*ccs::parse_pacbio_log(
      "ZMWs input (A) : 10\nZMWs generating CCS (B) : 4\nZMWs filtered (C) : 6\n\nExclusive ZMW counts for (C):\n"
      "Below SNR threshold : 2\nNew filter : 4 (66.7%)\nNo count : 50%\n"));
  const Json new_words = CcsModule::record_from_text(
      *ccs::parse_pacbio_log("ZMWs input (A) : 10\nZMWs pass filters (B) : 4\nZMWs fail filters (C) : 6\n"));
  EXPECT_EQ(old_words["id"], "ccs_processing");
  const Json& a = old_words["attributes"];
  ASSERT_EQ(a.size(), 5u) << a.dump();
  // Compares input, passed and failed entry by entry. The names have to match too, so the older
  // labels must be translated to the newer ones.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a[i], new_words["attributes"][i]);
  EXPECT_EQ(a[1], (Json::parse(R"({"name": "ZMWs pass filters", "id": "zmw_passed_yield", "value": 4})")));
  EXPECT_EQ(a[3]["id"], "filtered_poor_snr");
  EXPECT_EQ(a[4]["id"], "New filter");
  // With both failure lines, the reasons are those of the older wording's line.
  const Json both = CcsModule::record_from_text(*ccs::parse_pacbio_log(
      "ZMWs input (A) : 10\nZMWs fail filters (C) : 6\nZMWs filtered (D) : 6\n\nExclusive ZMW counts for (C):\n"
      "Below SNR threshold : 2\n\nExclusive ZMW counts for (D):\nCoverage drops : 3\n"));
  ASSERT_EQ(both["attributes"].size(), 4u) << both.dump();
  EXPECT_EQ(both["attributes"][3],
            (Json::parse(R"({"name": "Coverage drops", "id": "filtered_coverage_drops", "value": 3})")));
  // A present label without a count gives 0; its older twin is not consulted.
  const Json no_count =
      CcsModule::record_from_text(*ccs::parse_pacbio_log("ZMWs pass filters (B) : x\nZMWs generating CCS : 4\n"));
  EXPECT_EQ(no_count["attributes"][1]["value"], 0);
  EXPECT_EQ(no_count["attributes"][0]["value"], 0);
}

// The text reports are read first and the JSON reports after them, so for m1 the JSON record
// replaces the counts 200 and 150. The three reports counted are m1, m2 and m6; m3 has no entry,
// m4 is an array at its top level and m5 is cut off.
TEST_F(GroupKRead, CcsTextThenJsonReports) {
  LogRecorder logs;
  found("ccs/v4", "a/m1.txt", "ZMWs input (A) : 200\nZMWs generating CCS (B) : 150\n");
  found("ccs/v4", "a/m2.txt", "ZMWs generating CCS : 3\n");  // no input: no share
  found("ccs/v4", "a/m3.txt", "nothing to read\n");
  found("ccs/v5", "b/m1.txt",
        R"j({"attributes": [{"id": "zmw_input", "value": 400}, {"id": "zmw_passed_yield", "value": "1"}]})j");
  found("ccs/v5", "b/m4.txt", R"j([{"id": "zmw_input"}])j");
  found("ccs/v5", "b/m5.txt", R"j({"attributes": [{"id": "zmw_input", "value": 40)j");
  found("ccs/v5", "b/m6.txt", R"j({"id": "ccs_processing"})j");
  CcsModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 3 ccs reports"));
  EXPECT_EQ(sources("CCS"), 3u);
  const Json& rows = rep().general_stats.back().rows;
  // The passed value is the text "1" in the file, which is not taken as a number and becomes 0.0.
  // The share is then 0 of 400, which is a real 0 and not a missing value.
  EXPECT_EQ(rows["m1"], (Json::parse(R"({"zmw_input": 400.0, "zmw_passed_yield": 0.0, "zmw_pct_passed_yield": 0.0})")));
  EXPECT_EQ(rows["m2"], (Json::parse(R"({"zmw_input": 0.0, "zmw_passed_yield": 3.0})")));
  // A JSON object without attributes is still a sample. Its row is empty, but the raw data keeps
  // the object as it was read.
  EXPECT_EQ(rows["m6"], Json::object());
  EXPECT_EQ(raw("ccs", "ccs")["m6"], (Json::parse(R"({"id": "ccs_processing"})")));
  std::vector<std::string> keys;
  for (const auto& [k, v] : rep().general_stats.back().headers.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"zmw_input", "zmw_passed_yield", "zmw_pct_passed_yield"}));
  // The pattern m is contained in every sample name of this test, so all of them drop out and the
  // run ends with the error.
  ignore({"m"});
  EXPECT_EQ(CcsModule().run(), "ModuleNoSamplesFound");
}

// ---- lima

TEST(GroupKPacbio, LimaLinesByTheReportGrammar) {
  // As in the ccs test, but each record is checked as an entry within a section.
  struct Case {
    const char* line;
    const char* name;
    Json record;  // as stored inside section A
  };
  // A null value with a name, so that it can be written inside the nested initialiser lists below.
  const Json null;
  // The differences from the ccs parser are deliberate expectations: -nan gives null and not 0.0,
  // an unreadable percentage gives 0.0 and is not left out, "5 6 7" gives no count at all, and a
  // value that is no number gives a count of 0.
  const Case cases[] = {
      {"ZMWs pass filters   (B)  : 1 (14.29%)", "ZMWs pass filters", {{"count", 1}, {"percentage", 14.29}}},
      {"Coefficient of correlation : 28.30%", "Coefficient of correlation", {{"percentage", 28.3}}},
      {"ZMWs input (A) : 7", "ZMWs input", {{"count", 7}}},
      {"Some name : 0 (-nan%)", "Some name", {{"count", 0}, {"percentage", null}}},
      {"Some name : 5 (abc%)", "Some name", {{"count", 5}, {"percentage", 0.0}}},
      {"Some name : 5 6 7", "Some name", Json::object()},
      {"Some name : x", "Some name", {{"count", 0}}},
      {"Exclusive ZMW counts for (C): ", "Exclusive ZMW counts for", Json::object()},
      {"(C) : 3", "", {{"count", 3}}},
  };
  for (const Case& c : cases) {
    const Json read = lima::parse_pacbio_log("Heading for (A):\n" + std::string(c.line) + "\n");
    // A section without an owner is kept here. Each of its lines is stored under its own name,
    // then under the section's letter, then under the name again, so "Some name : x" ends up as
    // Some name, A, Some name, count 0.
    EXPECT_EQ(read, (Json{{c.name, {{"A", {{c.name, c.record}}}}}})) << c.line;
  }
  // Outside a section only lines with a letter and a value count.
  EXPECT_EQ(lima::parse_pacbio_log("ZMWs input (A) : 7\nNo letter : 5\nEmpty (B) : 1 2 3\n"),
            (Json::parse(R"({"ZMWs input": {"count": 7}})")));
  EXPECT_TRUE(lima::parse_pacbio_log("").empty());
}

// Follows one text through every way of closing a section. "Later" comes after the line without a
// colon and is therefore outside; having no letter, it is dropped. "Short" has no top-level line,
// so its record consists only of the sections C and B.
TEST(GroupKPacbio, LimaSectionsEndAtLinesWithoutEntry) {
  const Json read = lima::parse_pacbio_log(
      "Total (A) : 10\n"
      "Marginals for (C):\n"
      "Total : 4 (40%)\n"  // joins the top-level record of that name
      "Short : 1\n"
      "no colon ends the section\n"
      "Later : 2\n"
      "Scores for (B):\n"
      "Short : 3\n"
      "\n"
      "Total (A) : 11\n");  // a later top-level line replaces the whole record
  EXPECT_EQ(read, (Json::parse(R"({"Total": {"count": 11}, "Short": {"C": {"Short": {"count": 1}}, )"
                               R"("B": {"Short": {"count": 3}}}})")));
}

// Covers both kinds of file in one run. The summary one is given twice and the later file wins;
// empty.summary has no usable line and is neither counted nor listed as a source.
TEST_F(GroupKRead, LimaSummariesAndCounts) {
  LogRecorder logs;
  found("lima/summary", "a/one.summary", "ZMWs input (A) : 10\nZMWs above all thresholds (B) : 8 (80%)\n");
  found("lima/summary", "b/one.summary", "ZMWs input (A) : 12\n");
  found("lima/summary", "c/empty.summary", "No letter : 3\n");
  // The column names are separated by a mixture of blanks and tabs, and must still be found. The
  // data rows need splitting at single tabs, because the bc4 row has an empty field that has to
  // keep its place.
  const std::string header = "IdxFirst IdxCombined  IdxFirstNamed\tIdxCombinedNamed\tCounts\tMeanScore\n";
  found("lima/counts", "a/x.counts",
        header + "0\t1\tbc1\tbc2\t250\t85.5\textra\n0\t1\tbc3\n0\t1\tbc4\t\t1,000\tabc\n0\t1\tbc5\tbc5\t 7\tinf\n");
  found("lima/counts", "b/y.counts", header + "0\t1\tbc1\tbc2\t300\t90\n");
  found("lima/counts", "c/z.counts", header);
  LimaModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 1 lima summary reports"));
  // Reports are counted by barcode pair and not by file: bc1 with bc2, bc4 and bc5. The row that
  // ends after bc3 is too short and gives none.
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 3 lima counts reports"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate summary sample name found! Overwriting: one"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate counts sample name found! Overwriting: bc1--bc2"));
  EXPECT_EQ(m.summaries.at("one"), (Json::parse(R"({"ZMWs input": {"count": 12}})")));
  EXPECT_EQ(m.counts.at("bc1--bc2"), (Json::parse(R"({"Counts": 300, "MeanScore": 90.0})")));
  // The second name is empty, which leaves bc4- as the sample name. Neither 1,000 nor abc can be
  // read as a number, so both columns hold 0.
  EXPECT_EQ(m.counts.at("bc4-"), (Json::parse(R"({"Counts": 0, "MeanScore": 0.0})")));
  // The blank before the 7 is enough to make the count unreadable, so it is 0. An infinite score
  // can be parsed but not held in JSON, hence null.
  EXPECT_EQ(m.counts.at("bc5--bc5"), (Json::parse(R"({"Counts": 0, "MeanScore": null})")));
  EXPECT_EQ(sources("Lima"), 4u);  // one, x, y and z (the header-only table too)
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"lima-filter-graph", "reportfold_lima_count"}));
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_EQ(m.base.versions.at("Lima").front().second, "");
}

// The two named columns come first in this header but third and fourth in the test above, so they
// are found by name and not by position. Without summaries no raw summary data is saved, yet the
// page still gets both sections.
TEST_F(GroupKRead, LimaCountsAloneStillAddBothSections) {
  LogRecorder logs;
  found("lima/counts", "a/x.counts", "IdxFirstNamed\tIdxCombinedNamed\tCounts\tMeanScore\nbc1\tbc1\t5\t1.5\n");
  LimaModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 0 lima summary reports"));
  EXPECT_FALSE(rep().saved_raw_data.at("lima").at("main").count("reportfold_lima_summary"));
  EXPECT_EQ(section_ids().size(), 2u);
  ignore({"bc"});
  EXPECT_EQ(LimaModule().run(), "ModuleNoSamplesFound");
}

// ---- fgbio

TEST_F(GroupKRead, FgbioFamilySizesAndErrorRates) {
  // Family sizes accept digits with an optional plus sign, as in +500. The texts 3.0, " 2" and an
  // empty field are stored as 0, not skipped, whereas a row with two fields is dropped. The
  // header-only file s2 gives no sample but is still a source.
  LogRecorder logs;
  const std::string h = "family_size\tcount\tfraction\tfraction_gt_or_eq_family_size\n";
  found("fgbio/groupreadsbyumi", "a/s1.txt",
        h + "1\t+500\t0.5\t1\nshort\t1\n2\t3.0\t0.3\t0.5\n3\t 2\t0\t0\n4\t\t0\t0\n");
  found("fgbio/groupreadsbyumi", "b/s2.txt", h);
  const std::string e = "read_number\tposition\tbases_total\terrors\terror_rate\tac\tag\tat\tca\tcg\tct\n";
  // The first two rows end in enough tabs to make eleven fields. The third has ten and must not
  // count: with it the rate would be 504 errors in 1400 bases, 36 percent, and not 4 in 400.
  found("fgbio/errorratebyreadposition", "c/s3.txt",
        e + "1\t1\t100\t1\t\t\t\t\t\t\t\n1\t2\t300\t3\t\t\t\t\t\t\t\n1\t3\t1000\t500\t\t\t\t\t\t\n");
  found("fgbio/errorratebyreadposition", "d/s3.txt", e + "1\t1\t100\t2\t\t\t\t\t\t\t\n");
  // The blank before read_number means the header is not recognised, so the file has no rate. The
  // file after it has a valid header but no bases, where the rate would divide by zero.
  found("fgbio/errorratebyreadposition", "e/s4.txt", " read_number\tposition\n1\t1\t100\t2\t\t\t\t\t\t\t\n");
  found("fgbio/errorratebyreadposition", "f/s5.txt", e + "1\t1\t0\t2\t\t\t\t\t\t\t\n");
  FgbioModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 1 groupreadsbyumi reports"));
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 1 errorratebyreadposition reports"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: s3"));
  EXPECT_EQ(m.family_counts.at("s1"), (Json::parse(R"({"1": 500, "2": 0, "3": 0, "4": 0})")));
  EXPECT_FALSE(m.family_counts.count("s2"));
  EXPECT_EQ(sources("fgbio"), 5u);  // both error-rate files are named s3
  // The second file named s3 has 2 errors in 100 bases, so its 2.0 has replaced the 1.0 of the
  // first.
  EXPECT_DOUBLE_EQ(m.error_rates.at("s3")["error_rate"].get<double>(), 2.0);
  EXPECT_DOUBLE_EQ(*FgbioModule::error_percentage(e + "1\t1\t100\t1\t\t\t\t\t\t\t\n1\t2\t300\t3\t\t\t\t\t\t\t\n"), 1.0);
  // Ten fields are too few; an eleventh, even empty, makes the line count.
  EXPECT_DOUBLE_EQ(*FgbioModule::error_percentage(e + "1\t1\t100\t1\t\t\t\t\t\t\t\n1\t3\t1000\t500\t\t\t\t\t\t\n"),
                   1.0);
  EXPECT_EQ(rep().general_stats.back().headers["error_rate"]["max"], 100.0);
}

// The file has no header, and its first line is read as data. Family sizes go to the raw data
// only; the statistics column belongs to the error rates and is absent without them.
TEST_F(GroupKRead, FgbioHistogramsAloneHaveNoColumn) {
  found("fgbio/groupreadsbyumi", "a/s1.txt", "1\t5\t1\t1\n");
  FgbioModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(rep().general_stats.empty());
  EXPECT_EQ(raw("fgbio", "fgbio_umi")["s1"], (Json::parse(R"({"1": 5})")));
  ignore({"s1"});
  EXPECT_EQ(FgbioModule().run(), "ModuleNoSamplesFound");
}

// ---- varscan2

TEST_F(GroupKRead, Varscan2LogsOfTheThreeCommands) {
  // The SNP log supplies the counts. Each sample is named after the input file, except when that
  // is an absolute path: then the folder of the log, rootname, is used. The log in c has a name
  // but no values and gives no sample.
  LogRecorder logs;
  found("varscan2/mpileup2snp", "a/snp.log",
        "Min var freq:\t0.2\nReading input from pile.mpileup\n"
        "1200 variant positions (1050 SNP, 150 indel)\n1000 variant positions reported (900 SNP, 100 indel)\n"
        "99999999999999999999 bases in pileup file\n");
  found("varscan2/mpileup2indel", "b/indel.log",
        "Reading input from pile.mpileup\nMin coverage:\t8\nMin var freq:\t1\n7 bases in pileup file\n");
  found("varscan2/mpileup2cns", "rootname/cns.log",
        "Reading input from /abs/x.mpileup\n3 were failed by the strand-filter\n");
  found("varscan2/mpileup2cns", "c/only.log", "Reading input from only.mpileup\n");
  // Built before the indel log is taken away, which works because files are looked up in run() and
  // not in the constructor. Had the indel log been read, it would have replaced the counts checked
  // below.
  Varscan2Module first;
  rep().files.erase("varscan2/mpileup2indel");
  ASSERT_FALSE(first.run().has_value());
  const Json& pile = first.samples.at("pile");
  EXPECT_EQ(pile["variant_total"], 1200);
  EXPECT_EQ(pile["variant_snps"], 1050);
  EXPECT_EQ(pile["variant_indels"], 150);
  EXPECT_EQ(pile["variant_reported_total"], 1000);
  EXPECT_EQ(pile["variant_reported_snps"], 900);
  EXPECT_EQ(pile["variant_reported_indels"], 100);
  // Not in the log but derived: 1200 found less 1000 reported. The SNPs likewise give 1050 - 900 =
  // 150.
  EXPECT_EQ(pile["variant_total_failed"], 200);
  EXPECT_EQ(pile["variant_snps_failed"], 150);
  EXPECT_EQ(pile["min_var_freq"], 0.2);
  EXPECT_FALSE(pile.contains("bases_in_pileup"));  // too large to hold
  EXPECT_FALSE(pile.contains("sample_name"));
  EXPECT_EQ(first.samples.at("rootname"), (Json::parse(R"({"failed_strand_filter": 3})")));
  EXPECT_FALSE(first.samples.count("only"));
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 2 VarScan2 reports"));
  EXPECT_EQ(first.base.doi, (std::vector<std::string>{"10.1101/gr.129684.111", "10.1093/bioinformatics/btp373"}));
  // The indel log, read after the SNP log, replaces the sample whole.
  rep().reset();
  found("varscan2/mpileup2snp", "a/snp.log",
        "Reading input from pile.mpileup\n1 variant positions reported (1 SNP, 0 indel)\n");
  found("varscan2/mpileup2indel", "b/indel.log",
        "Reading input from pile.mpileup\nMin coverage:\t8\nMin var freq:\t1\n7 bases in pileup file\n");
  Varscan2Module both;
  ASSERT_FALSE(both.run().has_value());
  // No field is merged from the SNP log. The frequency "1" is missing because, unlike 0.2 above,
  // it has no decimal part.
  EXPECT_EQ(both.samples.at("pile"), (Json::parse(R"({"min_coverage": 8, "bases_in_pileup": 7})")));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: pile"));
}

// ---- pairtools

const char* const kCorePairs =
    "total\t100\ntotal_unmapped\t10\ntotal_single_sided_mapped\t20\ntotal_mapped\t70\ntotal_dups\t7\n"
    "total_nodups\t63\ncis\t40\ntrans\t23\n";

// Each share has its own base: the first three are taken of all 100 pairs, duplicates of the 70
// mapped ones and cis of the 63 without duplicates.
TEST(GroupKPairtools, CoreCountsAndPercentages) {
  const auto stats = pairtools::read_stats_from_file(kCorePairs);
  ASSERT_TRUE(stats);
  EXPECT_EQ((*stats)["total"], 100);
  EXPECT_EQ((*stats)["frac_unmapped"], 10.0);
  EXPECT_EQ((*stats)["frac_single_sided_mapped"], 20.0);
  EXPECT_EQ((*stats)["frac_mapped"], 70.0);
  EXPECT_DOUBLE_EQ((*stats)["frac_dups"].get<double>(), 10.0);  // of the 70 mapped pairs
  EXPECT_DOUBLE_EQ((*stats)["frac_cis"].get<double>(), 40.0 / 63 * 100);
  // Groups that the file does not mention are present as null, not missing, so readers can index
  // them without checking first.
  for (const char* none : {"pair_types", "cis_dist", "dist_freq", "pairs_by_strand"})
    EXPECT_TRUE((*stats)[none].is_null()) << none;
  // Eight counts, five percentages and four groups. A new field in the result has to be added to
  // this number.
  EXPECT_EQ(stats->size(), 17u);
  const auto zeros = pairtools::read_stats_from_file(
      "total\t0\ntotal_unmapped\t0\ntotal_single_sided_mapped\t0\ntotal_mapped\t0\ntotal_dups\t0\ntotal_nodups\t0\n"
      "cis\t1\ntrans\t0\n");
  ASSERT_TRUE(zeros);
  // A percentage with a zero base is null, not 0 or infinite. That holds for frac_cis as well,
  // although cis is 1 here, because the pairs without duplicates are 0.
  for (const char* f : {"frac_unmapped", "frac_single_sided_mapped", "frac_mapped", "frac_dups", "frac_cis"})
    EXPECT_TRUE((*zeros)[f].is_null()) << f;
}

TEST(GroupKPairtools, LinesThatDoNotCount) {
  // Cuts the text just before its last line, so each case decides by its own form of the trans
  // line whether the file is complete.
  const std::string without_trans = std::string(kCorePairs).substr(0, std::string(kCorePairs).find("trans"));
  struct Case {
    std::string extra;
    bool complete;
  };
  const Case cases[] = {
      {"trans\t 23 \r\n", true},                          // blanks around the value
      {"  trans\t23  \n", true},                          // the line trimmed first
      {"trans 23\n", false},                              // spaces only
      {"trans\t23\tx\n", false},                          // a third field
      {"trans \t23\n", false},                            // a blank after the key
      {"trans\t23.0\n", false},                           // no integer
      {"trans\t2e1\n", false},   {"trans\t-23\n", true},  // negative as it stands
  };
  for (const Case& c : cases)
    EXPECT_EQ(pairtools::read_stats_from_file(without_trans + c.extra).has_value(), c.complete) << c.extra;
  EXPECT_EQ((*pairtools::read_stats_from_file(without_trans + "trans\t-23\n"))["trans"], -23);
  EXPECT_FALSE(pairtools::read_stats_from_file(""));
}

TEST(GroupKPairtools, PairTypesAndCisBands) {
  // The cis counts are cumulative, so a band is the difference of two neighbours: 40 - 30 = 10
  // below 1 kb, then 30 - 25 = 5, and so on, with the last threshold's 5 as the open band.
  // Together with trans the bands make 63, the pairs without duplicates.
  const std::string in_order = std::string(kCorePairs) +
                               "pair_types/UU\t5\npair_types/NU\t2\npair_types/UU\t6\ndist_freq/1-2/++\t9\n"
                               "cis_1kb+\t30\ncis_2kb+\t25\ncis_4kb+\t20\ncis_10kb+\t15\ncis_20kb+\t10\ncis_40kb+\t5\n";
  const auto stats = pairtools::read_stats_from_file(in_order);
  ASSERT_TRUE(stats);
  // Compared as text, because the order matters: UU keeps its first place although its value is
  // replaced by the later 6.
  EXPECT_EQ((*stats)["pair_types"].dump(), R"({"UU":6,"NU":2})");
  EXPECT_EQ((*stats)["cis_dist"].dump(),
            R"({"cis: 0-1000bp":10,"cis: 1-2Kb":5,"cis: 2-4Kb":5,"cis: 4-10Kb":5,"cis: 10-20Kb":5,)"
            R"("cis: 20-40Kb":5,"cis: >40Kb":5,"trans":23})");
  // The same thresholds out of order have to give the same bands, so they must be sorted by
  // distance before the differences are taken; otherwise some would be negative.
  const auto shuffled = pairtools::read_stats_from_file(std::string(kCorePairs) +
                                                        "cis_40kb+\t5\ncis_2kb+\t25\ncis_1kb+\t30\ncis_20kb+\t10\n"
                                                        "cis_10kb+\t15\ncis_4kb+\t20\n");
  EXPECT_EQ((*shuffled)["cis_dist"], (*stats)["cis_dist"]);
  // Megabases, a repeated distance (no band for the empty range) and a threshold of 0.
  EXPECT_EQ((*pairtools::read_stats_from_file(std::string(kCorePairs) + "cis_1000kb+\t8\ncis_2000kb+\t3\n"))["cis_dist"]
                .dump(),
            R"({"cis: 0-1000000bp":32,"cis: 1-2Mb":5,"cis: >2Mb":3,"trans":23})");
  EXPECT_EQ(
      (*pairtools::read_stats_from_file(std::string(kCorePairs) + "cis_1kb+\t30\ncis_1kb+\t20\n"))["cis_dist"].dump(),
      R"({"cis: 0-1000bp":10,"cis: >1Kb":20,"trans":23})");
  EXPECT_EQ(
      (*pairtools::read_stats_from_file(std::string(kCorePairs) + "cis_0kb+\t40\ncis_1kb+\t30\n"))["cis_dist"].dump(),
      R"({"cis: 0-1000bp":0,"cis: >1Kb":30,"trans":23})");  // the open band: all pairs 1 kb apart or more
}

// The second file named one repeats total within itself, and the later 200 wins over 100. The
// incomplete file two is skipped with a warning and does not become a source, so one bad file does
// not end the run.
TEST_F(GroupKRead, PairtoolsSkipsFilesMissingCounts) {
  LogRecorder logs;
  found("pairtools", "a/one.txt", kCorePairs);
  found("pairtools", "b/one.txt", std::string(kCorePairs) + "total\t200\n");
  found("pairtools", "c/two.txt", std::string(kCorePairs).substr(0, std::string(kCorePairs).find("trans")));
  PairtoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  // The dash is written as its UTF-8 bytes. A hexadecimal escape takes in every hexadecimal digit
  // after it, and the blank that follows here ends it.
  EXPECT_TRUE(logged(logs, LogLevel::Warn, "two is missing important metrics \xE2\x80\x94 skipping"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: one"));
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 1 pairtools reports"));
  EXPECT_EQ(m.samples.at("one")["total"], 200);
  EXPECT_EQ(sources("pairtools"), 1u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : rep().general_stats.back().headers.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"frac_cis", "frac_dups", "frac_mapped", "frac_single_sided_mapped",
                                            "frac_unmapped", "total", "total_nodups"}));
  EXPECT_TRUE(rep().sections.empty());
}

// ---- happy

TEST_F(GroupKRead, HappyRowsBySampleTypeAndFilter) {
  // Rows are keyed by sample, type and filter, and split into two tables by type; REF belongs to
  // neither. The three reports counted are the keys INDEL_ALL, SNP_PASS and SNP_ALL. The file
  // whose header starts with a quoted name gives no rows but is still a source.
  LogRecorder logs;
  found("happy", "a/s1.summary.csv",
        "Type,Filter,TRUTH.TOTAL,Note\r\nINDEL,ALL,10,x\r\n\"SNP\",PASS,20,\r\nSNP,PASS,nan, 5\r\n"
        "REF,ALL,1,2\r\nSNP,\"a,b\",1,2\r\n   \r\nSNP,ALL,inf,3\r\n");
  found("happy", "b/s1.summary.csv", "Type,Filter,TRUTH.TOTAL,Note\nSNP,PASS,30,y\n");
  found("happy", "c/quoted.csv", "\"Type\",Filter,TRUTH.TOTAL\nSNP,PASS,1\n");
  found("happy", "d/empty.csv", "");
  HappyModule m;
  ASSERT_FALSE(m.run().has_value());
  // The sample name is taken from the module's own file list, so the expected keys stay right
  // whatever the name is shortened to.
  const std::string s1 = text_entry(m.base.find_log_files("happy")[0], "s_name");
  ASSERT_TRUE(m.indel.count(s1 + "_INDEL_ALL")) << s1;
  // Every column name carries the ending of its table, which keeps the same column apart in the
  // indel and SNP tables.
  EXPECT_EQ(m.indel.at(s1 + "_INDEL_ALL"),
            (Json::parse(R"({"Type_indel": "INDEL", "Filter_indel": "ALL", "TRUTH.TOTAL_indel": 10.0, )"
                         R"("Note_indel": "x"})")));
  EXPECT_EQ(m.snp.at(s1 + "_SNP_PASS"),
            (Json::parse(R"({"Type_snp": "SNP", "Filter_snp": "PASS", "TRUTH.TOTAL_snp": 30.0, "Note_snp": "y"})")));
  EXPECT_EQ(m.snp.at(s1 + "_SNP_ALL")["TRUTH.TOTAL_snp"], nullptr);
  EXPECT_EQ(m.snp.size(), 2u);
  // A comma inside quotes still separates fields, so the row with "a,b" has five against four
  // headings and is skipped with this warning.
  EXPECT_TRUE(logged(logs, LogLevel::Warn, "CSV row length mismatch: 5 vs 4"));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate row found! Overwriting: " + s1 + "_SNP_PASS"));
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 3 happy reports"));
  EXPECT_EQ(section_ids(), (std::vector<std::string>{"happy_indel_table", "happy_snp_table"}));
  EXPECT_EQ(sources("hap.py"), 2u);  // s1 (twice) and quoted; the empty file is none
  EXPECT_TRUE(rep().general_stats.empty());
}

// A file with a header and no rows is listed as a source, yet the run ends with the error because
// no row was found.
TEST_F(GroupKRead, HappyWithoutRowsFindsNothing) {
  found("happy", "a/s1.summary.csv", "Type,Filter,TRUTH.TOTAL\n");
  EXPECT_EQ(HappyModule().run(), "ModuleNoSamplesFound");
  EXPECT_EQ(sources("hap.py"), 1u);
  found("happy", "b/s2.summary.csv", "Type,Filter,TRUTH.TOTAL\nSNP,PASS, 1\n");
  HappyModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(section_ids(), std::vector<std::string>{"happy_snp_table"});
  EXPECT_EQ(m.snp.begin()->second["TRUTH.TOTAL_snp"], " 1");  // a blank keeps the cell text
}

// ---- eigenstratdatabasetools

TEST_F(GroupKRead, EigenstratVersionsFollowTheMetadataEntry) {
  // A comes before the metadata entry and gets no version; B is the first sample after it and is
  // the one recorded, with nothing added for C. In the second file the version is the number 2 and
  // not a text, so it is not recorded.
  LogRecorder logs;
  found("eigenstratdatabasetools", "a/x_eigenstrat_coverage.json",
        R"j({"A": {"Covered_Snps": 5, "Total_Snps": 10}, "Metadata": {"version": "1.1.0"}, "B": {"Covered_Snps": 1.5},
             "C": 7})j");
  found("eigenstratdatabasetools", "e/v_eigenstrat_coverage.json", R"j({"Metadata": {"version": 2}, "D": {}})j");
  found("eigenstratdatabasetools", "b/y_eigenstrat_coverage.json", R"j({"A": {"Covered_Snps": 6, "extra": "t"}})j");
  found("eigenstratdatabasetools", "c/z_eigenstrat_coverage.json", R"j({"A": )j");
  found("eigenstratdatabasetools", "d/w_eigenstrat_coverage.json", "[1, 2]");
  EigenstratdatabasetoolsModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.data.size(), 4u);
  EXPECT_EQ(m.data.at("A"), (Json::parse(R"({"Covered_Snps": 6, "extra": "t"})")));
  EXPECT_EQ(m.data.at("B")["Covered_Snps"], 1.5);
  // A sample whose value is not an object is kept with an empty record, so it still counts among
  // the four.
  EXPECT_EQ(m.data.at("C"), Json::object());
  const auto& versions = m.base.versions.at("eigenstratdatabasetools");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0], (std::pair<std::optional<std::string>, std::string>{"B", "1.1.0"}));
  EXPECT_TRUE(logged(logs, LogLevel::Debug, "Duplicate sample name found! Overwriting: A"));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count_if(debug.begin(), debug.end(),
                          [](const std::string& s) {
                            // The message names the file and then gives the parser's own text.
                            // Only the fixed start and the end of the path are compared.
                            return s.starts_with("Could not parse eigenstrat_snp_coverage JSON: '") &&
                                   s.find("z_eigenstrat_coverage.json': ") != std::string::npos;
                          }),
            1);
  EXPECT_TRUE(logged(logs, LogLevel::Info, "Found 4 eigenstratdatabasetools reports"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : rep().general_stats.back().headers.items()) keys.push_back(k);
  // The field named extra is kept in the sample's data but gets no column.
  EXPECT_EQ(keys, (std::vector<std::string>{"Covered_Snps", "Total_Snps"}));
  EXPECT_TRUE(rep().sections.empty());
}

// The document is walked as written: each "Metadata" entry gives its version to the samples after
// it up to the next one, and a sample named twice keeps its later entry.
TEST_F(GroupKRead, EigenstratRepeatedEntriesInDocumentOrder) {
  using Versions = std::vector<std::pair<std::optional<std::string>, std::string>>;
  // One document with the versions and sample records it must lead to. Each version is paired with
  // the first sample after its metadata entry, so in the first case R, which follows Q, adds no
  // pair.
  const struct {
    const char* what;
    const char* doc;
    Versions versions;
    const char* rows;  // the samples' fields
  } cases[] = {
      {"two metadata entries",
       R"j({"Metadata": {"version": "1.0"}, "P": {"Covered_Snps": 1}, "Metadata": {"version": "2.0"},
            "Q": {"Covered_Snps": 2}, "R": {"Covered_Snps": 3}})j",
       {{"P", "1.0"}, {"Q", "2.0"}},
       R"j({"P": {"Covered_Snps": 1}, "Q": {"Covered_Snps": 2}, "R": {"Covered_Snps": 3}})j"},
      {"a later metadata entry without a version",
       R"j({"Metadata": {"version": "1.0"}, "P": {}, "Metadata": {"name": "x"}, "Q": {}})j",
       {{"P", "1.0"}},
       R"j({"P": {}, "Q": {}})j"},
      {"a metadata entry without a version right after one with a version",
       R"j({"Metadata": {"version": "3.0"}, "Metadata": {}, "E": {}})j",
       {},
       R"j({"E": {}})j"},
      {"a sample named twice",
       R"j({"A": {"Covered_Snps": 1}, "B": [1], "A": {"Covered_Snps": 2}})j",
       {},
       R"j({"A": {"Covered_Snps": 2}, "B": {}})j"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one report, so it is cleared before the file is added; without this, the
    // documents of earlier cases would be read again.
    rep().reset();
    found("eigenstratdatabasetools", "a/x_eigenstrat_coverage.json", c.doc);
    EigenstratdatabasetoolsModule m;
    ASSERT_FALSE(m.run().has_value());
    // Both sides are brought into the same sorted map, so the comparison does not depend on the
    // order in which samples are stored.
    std::map<std::string, Json> rows(m.data.begin(), m.data.end()), want;
    // Needs a name of its own: items() refers to the object it is called on, and a temporary would
    // be gone before the loop body ran.
    const Json wanted = Json::parse(c.rows);
    for (const auto& [sample, fields] : wanted.items()) want[sample] = fields;
    EXPECT_EQ(rows, want);
    // Uses find, since a document without any usable version is expected to leave no entry, and
    // at() would throw. A missing entry then counts as an empty list.
    const auto v = m.base.versions.find("eigenstratdatabasetools");
    EXPECT_EQ(v == m.base.versions.end() ? Versions{} : v->second, c.versions);
  }
}

// ---- wiring

TEST_F(GroupKRead, EachModuleThroughItsRegistryEntry) {
  // Goes through the constructors in the registry and not the classes, so it covers the base
  // interface that the program works with.
  const std::vector<std::string> ids = {"bclconvert",
                                        "biobambam2",
                                        "multivcfanalyzer",
                                        "eigenstratdatabasetools",
                                        "ccs",
                                        "lima",
                                        "fgbio",
                                        "happy",
                                        "slamdunk",
                                        "varscan2",
                                        "metaphlan",
                                        "pairtools"};
  std::map<std::string, ModuleConstructor> made;
  for (const auto& [id, make] : MODULE_REGISTRY().entries) made[id] = make;
  for (const std::string& id : ids) {
    // Must stop the test, because the operator below would insert an empty constructor for an
    // unknown id and calling it would fail.
    ASSERT_TRUE(made.count(id)) << id;
    auto module = made[id]();
    EXPECT_EQ(module->name(), id);
    EXPECT_EQ(module->run(), "ModuleNoSamplesFound") << id;  // nothing found
    // Takes the base out of the module as an rvalue, so the module must not be used afterwards.
    // This is why the name and the run are checked first.
    EXPECT_EQ(std::move(*module).into_base().key, id);
  }
  found("multivcfanalyzer", "a/MultiVCFAnalyzer.json", R"j({"metrics": {"s1": {}}})j");
  auto module = made["multivcfanalyzer"]();
  EXPECT_EQ(module->run(), std::nullopt);
  // Taken after the run, so the sections added by run() have to travel with the base. A single
  // sample without any fields is enough for both of them.
  const BaseReportfoldModule base = std::move(*module).into_base();
  ASSERT_EQ(base.sections.size(), 2u);
  EXPECT_EQ(base.sections[0].id, "mvcf-table");
}

// What the page shows of each module: its heading's name and anchor, its introduction's words,
// the DOIs its citations list, and the longer description that follows the introduction.
TEST(GroupKRegistry, IdentitiesOfTheTwelve) {
  // The texts expected for one module. An empty DOI list or description means that the module must
  // have none, since both are compared as a whole.
  struct Case {
    const char* id;
    const char* name;
    const char* anchor;
    const char* info;
    std::vector<std::string> doi;
    const char* extra;
  };
  const char* const ccs_extra =
      "CCS takes multiple subreads of the same SMRTbell molecule and combines them using a statistical model to "
      "produce one highly accurate consensus sequence, also called HiFi read, with base quality values. This tool "
      "powers the Circular Consensus Sequencing workflow in SMRT Link.";
  const char* const lima_extra =
      "Lima, the PacBio barcode demultiplexer, is the standard tool to identify barcode sequences in PacBio "
      "single-molecule sequencing data. Starting in SMRT Link v5.1.0, it is the tool that powers the Demultiplex "
      "Barcodes GUI-based analysis application.";
  const char* const varscan2_extra =
      "VarScan is a platform-independent mutation caller for targeted, exome, and whole-genome resequencing data "
      "generated on Illumina, SOLiD, Life/PGM, Roche/454, and similar instruments.";
  const Case cases[] = {
      {"bclconvert", "BCL Convert", "bclconvert",
       "Demultiplexes data and converts BCL files to FASTQ file formats for downstream analysis.", {}, ""},
      {"biobambam2", "biobambam2", "biobambam2", "Tools for early stage alignment file processing",
       {"10.1186/1751-0473-9-13"}, ""},
      {"multivcfanalyzer", "MultiVCFAnalyzer", "multivcfanalyzer",
       "Reads multiple VCF files into combined genotype calls, produces summary statistics and downstream formats",
       {"10.1038/nature13591"}, ""},
      {"eigenstratdatabasetools", "eigenstratdatabasetools", "eigenstrat",
       "A set of tools to compare and manipulate the contents of EingenStrat databases, and to calculate SNP "
       "coverage statistics in such databases.",
       {}, ""},
      {"ccs", "CCS", "ccs", "PacBio tool that generates highly accurate single-molecule consensus reads (HiFi Reads)",
       {}, ccs_extra},
      {"lima", "Lima", "lima", "Demultiplex PacBio single-molecule sequencing reads.", {}, lima_extra},
      {"fgbio", "fgbio", "fgbio", "Processing and evaluating data containing UMIs", {}, ""},
      {"happy", "hap.py", "happy", "Benchmarks variant calls against gold standard truth datasets.", {}, ""},
      {"slamdunk", "Slamdunk", "slamdunk", "Tool to analyze SLAM-Seq data.", {"10.1186/s12859-019-2849-7"}, ""},
      {"varscan2", "VarScan2", "varscan", "Variant detection in massively parallel sequencing data",
       {"10.1101/gr.129684.111", "10.1093/bioinformatics/btp373"}, varscan2_extra},
      {"metaphlan", "MetaPhlAn", "metaphlan",
       "Profiles the composition of microbial communities from metagenomic shotgun sequencing data.",
       {"10.1038/s41587-023-01688-w"}, ""},
      {"pairtools", "pairtools", "pairtools",
       "Toolkit for Chromatin Conformation Capture experiments. Handles short-reads paired reference alignments, "
       "extracts 3C-specific information, and perform common tasks such as sorting, filtering, and deduplication.",
       {"10.5281/zenodo.1490830"}, ""},
  };
  std::map<std::string, ModuleConstructor> made;
  for (const auto& [id, make] : MODULE_REGISTRY().entries) made[id] = make;
  // Modules are built but not run, so these values have to be set by the constructors. The key
  // must equal the registry id, but the anchor may differ: eigenstratdatabasetools uses eigenstrat
  // and varscan2 uses varscan.
  for (const auto& c : cases) {
    ASSERT_TRUE(made.count(c.id)) << c.id;
    const BaseReportfoldModule base = std::move(*made[c.id]()).into_base();
    EXPECT_EQ(base.key, c.id);
    EXPECT_EQ(base.name, c.name) << c.id;
    EXPECT_EQ(base.anchor, c.anchor) << c.id;
    EXPECT_EQ(base.info, c.info) << c.id;
    EXPECT_EQ(base.doi, c.doi) << c.id;
    EXPECT_EQ(base.extra, c.extra) << c.id;
    EXPECT_EQ(base.href.size(), 1u) << c.id;
  }
}

// ---- registry: the run of the last modules of the start-up order

TEST(GroupKRegistry, LastModulesOfTheStartUpOrder) {
  const auto ids = registered_modules();
  // Unlike the first registry test, this compares a closed run: nothing may stand between these
  // ids or after them. A module registered at the end therefore has to be added here too.
  const std::vector<std::string> last = {
      "bclconvert", "biobambam2", "multivcfanalyzer", "eigenstratdatabasetools", "ccs", "lima", "readscrub",
      "fgbio", "happy", "slamdunk", "varscan2", "metaphlan", "pairtools", "percolator", "phantompeakqualtools", "vg",
      "bakta", "checkm", "truvari", "mirtrace", "ribotish", "sargasso", "ribowaltz", "seqyclean", "mtnucratio",
      "spaceranger", "trim_galore", "verifybamid", "busco", "deacon", "mirtop", "sincei", "bowtie2", "megahit",
      "methylqa", "sambamba", "mapdamage"};
  // Guards the subtraction below, which would otherwise step in front of the first element when
  // the registry is shorter than the list.
  ASSERT_GE(ids.size(), last.size());
  // The registry ends with these, in this order.
  const std::vector<std::string> tail(ids.end() - static_cast<std::ptrdiff_t>(last.size()), ids.end());
  EXPECT_EQ(tail, last);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_k_test
