// Group E's readers on small files handed over as the file search would: the registration, the
// adapter trimmer's text reports (several in a file, both layouts) and JSON reports, the derived
// values and the sections built from them.

#include "reportfold/modules/group_e.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "group_c_support.hpp"

namespace orvan::reportfold::modules::group_c_test {
namespace {

// Fixture of the tests that hand files over with found(). The tests that only build a module or
// call a reader directly use plain TEST and have no need of it.
class GroupERead : public GroupCTest {
 protected:
  // Gives a pointer into the module's own vector, so it holds only while the module lives and its
  // sections are not changed. The first section of that id wins. Null means the module made no
  // such section, which some tests expect and others rule out with ASSERT_NE before they use the
  // pointer.
  const Section* section(const BaseReportfoldModule& b, const std::string& id) {
    for (const Section& s : b.sections)
      if (s.id == id) return &s;
    return nullptr;
  }
};

TEST(GroupERegistry, RegisteredOnceWithItsIdentity) {
  const auto ids = registered_modules();
  // Counting, rather than finding, fails both when the module is missing and when it is registered
  // twice.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "cutadapt"), 1);
  CutadaptModule m;
  EXPECT_EQ(m.name(), "cutadapt");
  EXPECT_EQ(m.base.anchor, "cutadapt");
  EXPECT_EQ(m.base.doi, std::vector<std::string>{"10.14806/ej.17.1.200"});
  // The description ends with its own full stop: the introduction adds no second one.
  EXPECT_NE(m.base.intro().find("unwanted sequences.<em"), std::string::npos) << m.base.intro();
  // No double full stop may appear anywhere in the introduction, not just at the join checked
  // above.
  EXPECT_EQ(m.base.intro().find(".."), std::string::npos) << m.base.intro();
}

// This is a printf format: the one %s takes the input reads of the command line, and each percent
// sign of the report itself must be doubled. Its figures feed the derived values checked later:
// 1,234,567 processed, 10 too short and 1,234,000 written reads, 100,000 bases read and 90,000
// written.
const char* const kReport17 =
    "This is cutadapt 4.2 with Python 3.11.2\n"
    "Command line parameters: -a ACGT -o out.fastq.gz %s\n"
    "=== Summary ===\n"
    "\n"
    "Total reads processed:               1,234,567\n"
    "Reads with adapters:                     1,000 (0.1%%)\n"
    "Reads that were too short:                  10 (0.0%%)\n"
    "Reads written (passing filters):     1,234,000 (100.0%%)\n"
    "\n"
    "Total basepairs processed:   100,000 bp\n"
    "Quality-trimmed:                 500 bp (0.5%%)\n"
    "Total written (filtered):     90,000 bp (90.0%%)\n"
    "\n"
    "=== Adapter 1 ===\n"
    "\n"
    "Sequence: ACGT; Type: regular 3'; Length: 4; Trimmed: 1000 times\n"
    "\n"
    "Overview of removed sequences\n"
    "length\tcount\texpect\tmax.err\terror counts\n"
    "4\t900\t4822.5\t0\t900\n";

// Fills in the input words, from which the module takes the sample's name. The adapter part keeps
// its title "Adapter 1" whatever the sample is.
std::string report17(const std::string& reads) {
  // snprintf never writes past the buffer, but it cuts a longer text without a word. The report is
  // well below this size; a very long reads argument would lose the table at its end first.
  char buf[2048];
  std::snprintf(buf, sizeof buf, kReport17, reads.c_str());
  return buf;
}

// Three files give four samples: two.log holds two reports, told apart by their "This is cutadapt"
// lines, and the other two files hold one each.
TEST_F(GroupERead, TextReportsTwoInAFileBothLayoutsAndTheSampleWords) {
  found("cutadapt", "two.log",
        report17("in1.fq in2.fq") +
            "This is cutadapt 4.2\nCommand line parameters: -a ACGT -o out1.fq -p out2.fq b.fastq.gz\n"
            "Total reads processed:  200\nReads written (passing filters):  150\n");
  // The kept words go to the cleaning as one text ("in1.fq in2.fq" is cut at its first extension).
  // The older layout: its header picks the older rows whatever the version says.
  found("cutadapt", "old.txt",
        "cutadapt version 1.2.1\nCommand line parameters: -a ACGT old.fastq\nProcessed reads: 1000\n"
        "Processed bases: 50,000 bp\nTrimmed bases: 50 bp\nQuality-trimmed: 25 bp\nTotal reads processed: 7\n");
  // Standard input: the search's own sample name.
  found("cutadapt", "stdin.log",
        "This is cutadapt 4.2\nCommand line parameters: -a ACGT -\nTotal reads processed: 5\n");
  // The recorder is built before the module and so is there for all that run() logs. The other
  // tests that look at log lines keep the same order.
  LogRecorder logs;
  CutadaptModule m;
  // run() gives an empty optional on success and the name of the error otherwise, such as
  // "ModuleNoSamplesFound". The ASSERT stops the test here, since the lookups below need the
  // records.
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 4u);
  const Json& a = m.sample_data.at("in1");
  EXPECT_EQ(a["r_processed"], 1234567);
  EXPECT_EQ(a["r_written"], 1234000);
  EXPECT_EQ(a["bp_written"], 90000);
  EXPECT_EQ(a["cutadapt_version"], "4.2");
  // From the bases: (100,000 - 90,000) / 100,000 = 10%.
  EXPECT_DOUBLE_EQ(a["percent_trimmed"].get<double>(), 10.0);
  // Processed less filtered less written: 1,234,567 - 10 - 1,234,000 = 557. The 1,000 reads with
  // adapters are not part of the sum, as finding an adapter does not remove a read.
  EXPECT_DOUBLE_EQ(a["r_filtered_unexplained"].get<double>(), 557.0);
  // out1.fq and out2.fq belong to -o and -p, so the name comes from b.fastq.gz.
  const Json& b = m.sample_data.at("b");
  EXPECT_EQ(b["r_processed"], 200);
  EXPECT_FALSE(b.contains("bp_written"));  // the second report's values are its own
  // This report has no filter rows, which leaves 200 - 150 = 50.
  EXPECT_DOUBLE_EQ(b["r_filtered_unexplained"].get<double>(), 50.0);
  const Json& old = m.sample_data.at("old");
  EXPECT_EQ(old["cutadapt_version"], "1.2.1");
  EXPECT_EQ(old["r_processed"], 1000);  // "Total reads processed" is not of the older layout
  // The older layout gives the trimmed bases instead of the written ones, and quality trimming is
  // added to them: (50 + 25) / 50,000 = 0.15%.
  EXPECT_DOUBLE_EQ(old["percent_trimmed"].get<double>(), 0.15);
  // No written and no filtered reads are reported here, so all 1,000 processed reads count as
  // unexplained.
  EXPECT_DOUBLE_EQ(old["r_filtered_unexplained"].get<double>(), 1000.0);
  EXPECT_EQ(m.sample_data.at("stdin")["r_processed"], 5);
  // The table under a titled part gives its lengths under the 3' end; the next report's header
  // ends it.
  ASSERT_TRUE(m.trimmed_length_counts.count("3"));
  // Only the first two columns of the row "4 900 4822.5 0 900" are used: length and count. The
  // series is named after the sample and the title of the report's part. The extra parentheses
  // keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(m.trimmed_length_counts.at("3").at("in1 - Adapter 1"),
            (std::unordered_map<std::int64_t, std::int64_t>{{4, 900}}));
  // The "Type: regular 3'" line gave the table its end, so nothing is filed under the label for
  // tables without one.
  EXPECT_FALSE(m.trimmed_length_counts.count("default"));
  const Section* filtered = section(m.base, "cutadapt_filtered_reads");
  ASSERT_NE(filtered, nullptr);
  // A section carries its plot as JSON text, so it has to be parsed before single members can be
  // looked at.
  const Json plot = Json::parse(filtered->plot);
  EXPECT_EQ(plot["plot_type"], "bar");
  EXPECT_EQ(plot["config"]["id"], "cutadapt_filtered_reads_plot");
  // Comparing the dumped text checks the order of the bars and that the counts are drawn as
  // floating-point numbers, 1000.0 and not 1000. Kinds of reads that the report does not mention
  // get no bar.
  EXPECT_EQ(plot["samples"]["old"].dump(), R"({"Processed":1000.0,"Unexplained":1000.0})");
  const Section* three = section(m.base, "cutadapt_trimmed_sequences_plot_3");
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->name, "Trimmed Sequence Lengths (3' end)");
  // The anchor has no "plot" before the end's label, while the section's id does. Links and
  // lookups must use the right one of the two.
  EXPECT_EQ(three->anchor, "cutadapt_trimmed_sequences_3");
  EXPECT_EQ(Json::parse(three->plot)["samples"].dump(), R"({"in1 - Adapter 1":{"4 bp":900}})");
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 cutadapt reports"));
}

// The reads removed for no counted reason are kept only when some are: a report whose filters
// and written reads add up to what was processed, or to more, has none, and its bars show none.
TEST_F(GroupERead, UnexplainedReadsOnlyWhenSomeAreLeft) {
  // An empty unexplained means that the key must be missing from the record and the bar from the
  // plot; a zero would not do.
  struct Case {
    const char* sample;
    const char* counts;
    std::optional<double> unexplained;
  };
  // Traced through the sum: 100 - 10 - 80 = 10 is kept, 100 - 10 - 90 = 0 is not, and neither is
  // 100 - 10 - 120 = -20.
  const Case cases[] = {
      {"some", "Total reads processed: 100\nReads that were too short: 10\nReads written (passing filters): 80\n",
       10.0},
      {"none", "Total reads processed: 100\nReads that were too short: 10\nReads written (passing filters): 90\n",
       std::nullopt},
      {"over", "Total reads processed: 100\nReads that were too short: 10\nReads written (passing filters): 120\n",
       std::nullopt},
  };
  // File name and command line carry the same word, so each record can be looked up by the case's
  // own name.
  for (const Case& c : cases)
    found("cutadapt", std::string(c.sample) + ".log",
          std::string("This is cutadapt 4.2\nCommand line parameters: -a ACGT -o out.fq ") + c.sample + ".fq\n" +
              c.counts);
  CutadaptModule m;
  ASSERT_FALSE(m.run().has_value());
  const Section* filtered = section(m.base, "cutadapt_filtered_reads");
  ASSERT_NE(filtered, nullptr);
  const Json bars = Json::parse(filtered->plot)["samples"];
  // The record and the bars are checked against the same expectation, so a value dropped from one
  // but left in the other fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    const Json& record = m.sample_data.at(c.sample);
    EXPECT_EQ(record.contains("r_filtered_unexplained"), c.unexplained.has_value());
    EXPECT_EQ(bars[c.sample].contains("Unexplained"), c.unexplained.has_value());
    if (c.unexplained) {
      EXPECT_DOUBLE_EQ(record["r_filtered_unexplained"].get<double>(), *c.unexplained);
    }
  }
}

// A single-end report of an adapter that may sit at either end ("-b"): one table of removed
// sequences for the reads it overlapped at their 5' end and one for those at their 3' end or
// within, in the tool's report layout. The two headings are written in either of the forms the
// tool has used.
std::string either_end_report(const std::string& five_heading, const std::string& three_heading) {
  // The text is joined and not formatted, so percent signs stand single here, unlike in kReport17.
  // The counts agree with each other: 70 + 31 + 18 = 119 at the 5' end and 26 + 9 + 71 = 106 at
  // the 3' end, together the 225 trimmed reads. Keep these sums when changing a row.
  return "This is cutadapt 4.2 with Python 3.11.2\n"
         "Command line parameters: -j 1 -b AGATCGGAAGAGC -o out.fastq anywhere.fastq\n"
         "Processing single-end reads on 1 core ...\n"
         "\n"
         "=== Summary ===\n"
         "\n"
         "Total reads processed:                   2,000\n"
         "Reads with adapters:                       225 (11.2%)\n"
         "Reads written (passing filters):         2,000 (100.0%)\n"
         "\n"
         "Total basepairs processed:       200,000 bp\n"
         "Total written (filtered):        197,310 bp (98.7%)\n"
         "\n"
         "=== Adapter 1 ===\n"
         "\n"
         "Sequence: AGATCGGAAGAGC; Type: variable 5'/3'; Length: 13; Trimmed: 225 times\n"
         "119 times, it overlapped the 5' end of a read\n"
         "106 times, it overlapped the 3' end or was within the read\n"
         "\n"
         "Minimum overlap: 3\n"
         "No. of allowed errors:\n"
         "1-9 bp: 0; 10-13 bp: 1\n"
         "\n" +
         five_heading +
         "\n"
         "length\tcount\texpect\tmax.err\terror counts\n"
         "3\t70\t31.2\t0\t70\n"
         "4\t31\t7.8\t0\t31\n"
         "11\t18\t0.0\t1\t16 2\n"
         "\n"
         "\n" +
         three_heading +
         "\n"
         "length\tcount\texpect\tmax.err\terror counts\n"
         "3\t26\t31.2\t0\t26\n"
         "5\t9\t2.0\t0\t9\n"
         "12\t71\t0.0\t1\t60 11\n"
         "\n";
}

// The "Type: variable 5'/3'" line names both ends and cannot place a table. Here the end has to
// come from each table's own heading.
TEST_F(GroupERead, TextReportOfAnAdapterOfEitherEndDrawsEachTableUnderItsEnd) {
  // Each pair is the 5' and the 3' heading of one form; a report uses both headings of the same
  // form.
  const std::pair<const char*, const char*> headings[] = {
      {"Overview of removed sequences (5')", "Overview of removed sequences (3' or within)"},
      {"Overview of removed sequences at 5' end", "Overview of removed sequences at 3' end or within"},
  };
  for (const auto& [five, three] : headings) {
    SCOPED_TRACE(five);
    // GoogleTest calls SetUp() once before the test body. Calling it again starts each round
    // afresh, without the file and the records of the round before.
    SetUp();
    found("cutadapt", "anywhere.log", either_end_report(five, three));
    CutadaptModule m;
    ASSERT_FALSE(m.run().has_value());
    // Each end's table with the log's counts: 119 reads at the 5' end, 106 at the 3' end.
    const auto lengths = [&](const std::string& label) {
      // A missing section or an empty plot becomes a null Json. The comparisons below then fail
      // with both values printed, where a null pointer would end the whole run.
      const Section* s = section(m.base, "cutadapt_trimmed_sequences_plot_" + label);
      return s && !s->plot.empty() ? Json::parse(s->plot)["samples"] : Json();
    };
    EXPECT_EQ(lengths("5"), Json::parse(R"({"anywhere - Adapter 1": {"3 bp": 70, "4 bp": 31, "11 bp": 18}})"));
    // The 12 bp bar is 71, the count column, and not one of the error counts 60 and 11 that follow
    // in the same row.
    EXPECT_EQ(lengths("3"), Json::parse(R"({"anywhere - Adapter 1": {"3 bp": 26, "5 bp": 9, "12 bp": 71}})"));
    // Both headings were understood: a table whose end stayed unknown would have made this
    // section.
    EXPECT_EQ(section(m.base, "cutadapt_trimmed_sequences_plot_default"), nullptr);
    // This comes from the summary's "Reads with adapters" row, not from adding up the two tables.
    EXPECT_EQ(m.sample_data.at("anywhere")["r_with_adapters"], 225);
  }
}

// A sample's report replaced by a later one of its name (the trimmer's JSON report beside its text
// report, a rerun's log): the earlier report's trimmed-length series leave the plots with its
// record, whichever kind each report is; reports of other samples keep theirs.
TEST_F(GroupERead, AReplacedReportLeavesTheTrimmedLengthPlots) {
  // The sample gets two adapters at different ends, so its report leaves series under both "3" and
  // "5", and a replacement has to clear both. The blank line in front ends the table that report17
  // closes with.
  const std::string text_of_a = report17("a.fastq.gz") +
                                "\n=== Adapter 2 ===\n\nSequence: TTTT; Type: regular 5'; Length: 4; Trimmed: 5 times\n"
                                "\nOverview of removed sequences\nlength\tcount\texpect\tmax.err\terror counts\n"
                                "2\t5\t1.0\t0\t5\n";
  // A JSON report's series is named "a", without an adapter title, while the text report's are "a
  // - Adapter 1" and "a - Adapter 2". Writing the new series over the old ones by name would
  // therefore leave the old ones standing. Length 6 occurs in no other report here, so its origin
  // is plain.
  const std::string json_of_a =
      R"({"cutadapt_version": "4.2", "input": {"path1": "a.fastq.gz"}, "read_counts": {"input": 50},
          "adapters_read1": [{"three_prime_end": {"trimmed_lengths": [{"len": 6, "counts": [7]}]}}]})";
  // Length 8 instead of 6: if the earlier report's lengths were merged rather than replaced, both
  // would show.
  const std::string json_of_a_again =
      R"({"cutadapt_version": "4.2", "input": {"path1": "a.fastq.gz"}, "read_counts": {"input": 60},
          "adapters_read1": [{"three_prime_end": {"trimmed_lengths": [{"len": 8, "counts": [3]}]}}]})";
  const std::string text_of_b = report17("b.fastq.gz");
  // One order of files and the series that must be left after it.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // in the search's order
    // end label -> plot sample names that stay, with their lengths
    std::map<std::string, std::map<std::string, std::map<std::int64_t, std::int64_t>>> drawn;
  };
  // In the first case the text report's "5" series must go although the JSON report has nothing
  // for that end. In the second the JSON series "a" goes and both adapters of the text report come
  // in. In the last the later text report has only Adapter 1, so Adapter 2 must not outlive the
  // report it came from.
  const Case cases[] = {
      {"the JSON report after the text report",
       {{"a/a.log", text_of_a}, {"a/a.cutadapt.json", json_of_a}, {"b/b.log", text_of_b}},
       {{"3", {{"a", {{6, 7}}}, {"b - Adapter 1", {{4, 900}}}}}}},
      {"the text report after the JSON report",
       {{"a/a.cutadapt.json", json_of_a}, {"a/a.log", text_of_a}},
       {{"3", {{"a - Adapter 1", {{4, 900}}}}}, {"5", {{"a - Adapter 2", {{2, 5}}}}}}},
      {"a later JSON report, whose lengths replace the earlier ones",
       {{"a/a.cutadapt.json", json_of_a}, {"b/a.cutadapt.json", json_of_a_again}},
       {{"3", {{"a", {{8, 3}}}}}}},
      {"a later text report of the sample in another file",
       {{"a/a.log", text_of_a}, {"b/a.log", report17("a.fastq.gz")}},
       {{"3", {{"a - Adapter 1", {{4, 900}}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const auto& [name, text] : c.files) found("cutadapt", name, text);
    LogRecorder logs;
    CutadaptModule m;
    ASSERT_FALSE(m.run().has_value());
    // Sorted maps replace the module's unordered ones, so the result compares with the expectation
    // and prints in a steady order.
    std::map<std::string, std::map<std::string, std::map<std::int64_t, std::int64_t>>> drawn;
    // drawn[label] is made only when a series is met, so an end whose last series was removed
    // counts the same as an end that was never there.
    for (const auto& [label, series] : m.trimmed_length_counts)
      for (const auto& [plot_name, lengths] : series)
        drawn[label][plot_name] = std::map<std::int64_t, std::int64_t>(lengths.begin(), lengths.end());
    // Compares the module's data; the loop below then checks that the plots show the same series.
    EXPECT_EQ(drawn, c.drawn);
    // Each drawn series is in its end's plot, and no other is.
    for (const auto& [label, series] : c.drawn) {
      const Section* s = section(m.base, "cutadapt_trimmed_sequences_plot_" + label);
      ASSERT_NE(s, nullptr) << label;
      const Json plot = Json::parse(s->plot);
      // Sets of names make the check work both ways: a missing series and one too many both fail.
      std::set<std::string> names;
      for (const auto& [name, bars] : plot.at("samples").items()) names.insert(name);
      std::set<std::string> wanted;
      for (const auto& [name, lengths] : series) wanted.insert(name);
      EXPECT_EQ(names, wanted) << label;
    }
    // In each case sample "a" is met twice, so one replacement is warned of; sample "b" of the
    // first case causes none.
    EXPECT_EQ(replacements(logs.at(LogLevel::Warn)).size(), 1u);
  }
}

// Four files, two samples: one file breaks off in the middle of its JSON and another holds a list
// where an object is needed. Neither may stop the run.
TEST_F(GroupERead, JsonReportsNamesVersionsIntegersAndLengths) {
  // The members try the reader's type rules: a count written as 100.0, one given as text ("2"), a
  // length of 12.0, a length with no counts and an end that is null. There is no
  // "cutadapt_version" member either; the "tag" must be enough to accept the report.
  found("cutadapt", "r.cutadapt.json", R"({
    "tag": "Cutadapt report",
    "input": {"path1": "a_R1.fastq.gz", "path2": null, "paired": false},
    "basepair_counts": {"input": 1000, "output": 900, "quality_trimmed": 25},
    "read_counts": {"input": 100.0, "output": 80, "read1_with_adapter": 30,
                    "filtered": {"too_short": 10, "too_long": "2", "too_many_n": 0}},
    "adapters_read1": [
      {"three_prime_end": {"trimmed_lengths": [{"len": 12, "counts": [10, 2, 1]}, {"len": 3, "counts": [4]},
                                               {"len": 7, "counts": []}, {"len": 12.0, "counts": [99]}]}},
      {"three_prime_end": {"trimmed_lengths": [{"len": 3, "counts": [1]}]}, "five_prime_end": null}
    ]
  })");
  found("cutadapt", "noinput.json", R"({"cutadapt_version": "4.2", "read_counts": {"input": 9}})");
  found("cutadapt", "broken.json", R"({"cutadapt_version": "4.2", "read_counts": {)");
  found("cutadapt", "list.json", "[1, 2]");
  LogRecorder logs;
  CutadaptModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.sample_data.size(), 2u);
  // The name comes from "path1", not from the file r.cutadapt.json. The cleaning cuts the
  // extension and leaves "_R1" alone.
  const Json& a = m.sample_data.at("a_R1");
  EXPECT_EQ(a["cutadapt_version"], "unknown");
  EXPECT_FALSE(a.contains("r_processed"));  // 100.0 is no integer
  // The value "2" is text and is not turned into a number.
  EXPECT_FALSE(a.contains("r_too_long"));
  EXPECT_EQ(a["r_too_short"], 10);
  // (1,000 - 900) / 1,000 = 10%. The 25 quality-trimmed bases are not added, since the written
  // bases already reflect them.
  EXPECT_DOUBLE_EQ(a["percent_trimmed"].get<double>(), 10.0);
  // With no "input" object in the report, the file's name gives the sample.
  EXPECT_EQ(m.sample_data.at("noinput")["r_processed"], 9);
  const auto& lengths = m.trimmed_length_counts.at("3").at("a_R1");
  // Only the first entry of [10, 2, 1] is taken, not the sum of 13, and the entry with length 12.0
  // adds nothing because that length is no integer.
  EXPECT_EQ(lengths.at(12), 10);
  // Both adapters have reads of length 3, and they go into one series: 4 + 1 = 5.
  EXPECT_EQ(lengths.at(3), 5);
  // An empty list of counts still keeps its length, with 0.
  EXPECT_EQ(lengths.at(7), 0);
  const Section* three = section(m.base, "cutadapt_trimmed_sequences_plot_3");
  ASSERT_NE(three, nullptr);
  // The bars are ordered by number, 3, 7, 12; sorted as text, "12 bp" would come first. The second
  // literal needs its own delimiter x because the title contains a bracket followed by a quote,
  // which would end a plain raw string.
  EXPECT_EQ(three->plot,
            R"({"plot_type":"bar","samples":{"a_R1":{"3 bp":5,"7 bp":0,"12 bp":10}},)"
            R"x("config":{"id":"cutadapt_trimmed_sequences_3","title":"Trimmed Sequence Lengths (3' end)"}})x");
  EXPECT_EQ(section(m.base, "cutadapt_trimmed_sequences_plot_default"), nullptr);
  // A file that does not parse is told only at debug level. Just the start of the message is
  // compared, as the rest depends on the parser's own wording.
  const auto debug = logs.at(LogLevel::Debug);
  const bool parse_logged = std::any_of(debug.begin(), debug.end(), [](const std::string& s) {
    return s.rfind("Could not parse cutadapt JSON: ", 0) == 0;
  });
  EXPECT_TRUE(parse_logged);
  const Json table = raw("cutadapt", "reportfold_cutadapt");
  EXPECT_EQ(table["noinput"]["cutadapt_version"], "4.2");
}

// The ignore pattern is matched against the sample's name from the command line, "skipme", and not
// against the file x.log.
TEST_F(GroupERead, EverySampleIgnoredEndsWithNoSamples) {
  found("cutadapt", "x.log", "This is cutadapt 4.2\nCommand line parameters: skipme.fq\nTotal reads processed: 5\n");
  {
    // The inner block gives the lock back before the module is built and run; holding it any
    // longer could block a reader of the same configuration.
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"skipme"};
  }
  LogRecorder logs;
  CutadaptModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(m.base.sections.empty());
  // The run ends before the "Found ... reports" line when no sample is left.
  EXPECT_TRUE(logs.at(LogLevel::Info).empty());
}

// Takes the two steps apart: qualimap_key_values() splits lines into labels and value texts, and
// qualimap_numerals() turns the texts of the wanted labels into numbers.
TEST(QualimapReaders, LabelValuesAndNumbers) {
  struct Case {
    const char* line;
    const char* label;
    const char* value;
    // The integer reading keeps the digits and drops the rest: "45.2%" gives 452, "1,250.5" gives
    // 12505 and "-5" gives 5. The digits of a share left in the text join in, so "1,234 (97.50%)"
    // gives 12349750. This suits whole counts only.
    Json as_int;    // null: no integer
    // The float reading takes a comma for the decimal point: "12,5%" gives 12.5 and "1,234" gives
    // 1.234. Two separators, as in "1,234,567" or "1,250.5", give no number.
    Json as_float;  // null: no float
  };
  // With a blank after the equals sign the bracketed share is cut off; in "exonic =1,234 (97.50%)"
  // it stays. "a = b = c" is split at its first equals sign. Twenty nines do not fit 64 bits, so
  // there is no integer, but the float reading gives 1e20. The literals are broken after each \xa0
  // because a hex escape takes in all hex digits that follow it.
  const std::vector<Case> cases = {
      {"     number of mapped reads = 1,234,567 (98.76%)", "number of mapped reads", "1,234,567", 1234567, Json()},
      // No-break spaces between digit groups, the number followed by a blank.
      {"n = 1\xc2\xa0"
       "234\xc2\xa0"
       "567 (98.76%)",
       "n", "1234567", 1234567, 1234567.0},
      // At the end of the line the pattern stops at the last group that a blank (U+00A0) follows.
      {"n = 1\xc2\xa0"
       "234\xc2\xa0"
       "567",
       "n", "1234", 1234, 1234.0},
      {"duplication rate = 12,5%", "duplication rate", "12,5%", 125, 12.5},
      {"GC percentage = 45.2%", "GC percentage", "45.2%", 452, 45.2},
      {"mean insert size = 1,250.5", "mean insert size", "1,250.5", 12505, Json()},
      {"x = -5", "x", "-5", 5, -5.0},
      {"exonic =1,234 (97.50%)", "exonic", "1,234 (97.50%)", 12349750, Json()},
      {"exonic = 1,234 (97.50%)", "exonic", "1,234", 1234, 1.234},
      {"a = b = c", "a", "b = c", Json(), Json()},
      {"key =", "key", "", Json(), Json()},
      {"SSP estimation (fwd/rev) = 0.02 / 0.98", "SSP estimation (fwd/rev)", "0.02", 2, 0.02},
      {"mean coverageData = 30.5X", "mean coverageData", "30.5X", 305, 30.5},
      {"big = 99999999999999999999", "big", "99999999999999999999", Json(), 1e20},
  };
  for (const Case& c : cases) {
    // A Windows line ending is added to each line; none of the expected values may contain a trace
    // of it.
    const auto labels = qualimap_key_values(std::string(c.line) + "\r\n", KeyValueMode::Plain);
    ASSERT_EQ(labels.count(c.label), 1u) << c.line;
    EXPECT_EQ(labels.at(c.label), c.value) << c.line;
    // The same label is asked for twice, once among the integers as "i" and once among the floats
    // as "f", so one text shows both readings.
    const Json n = qualimap_numerals(labels, {{c.label, "i"}}, {{c.label, "f"}}, {});
    // A key that was left out is turned into null, so one comparison covers "no integer" as well
    // as the values.
    EXPECT_EQ(n.contains("i") ? n["i"] : Json(), c.as_int) << c.line;
    if (c.as_float.is_null())
      EXPECT_FALSE(n.contains("f")) << c.line;
    else
      EXPECT_DOUBLE_EQ(n["f"].get<double>(), c.as_float.get<double>()) << c.line;
  }
  // Sectioned: nothing before the first header; the inside count gets its own label; a header
  // without its blank names another section.
  const auto sectioned = qualimap_key_values(
      "bam file = early.bam\n>>>>>>> Globals\nnumber of mapped reads = 9\n>>>>>>> Globals inside\n"
      "number of mapped reads = 7\n",
      KeyValueMode::Sectioned);
  EXPECT_FALSE(sectioned.count("bam file"));
  EXPECT_EQ(sectioned.at("number of mapped reads"), "9");
  // Without the added " inside" this count would take the place of the 9 read for the whole
  // genome.
  EXPECT_EQ(sectioned.at("number of mapped reads inside"), "7");
  EXPECT_EQ(qualimap_key_values(">>>>>>>Globals inside\nnumber of mapped reads = 3\n", KeyValueMode::Sectioned)
                .at("number of mapped reads"),
            "3");
  // The version is found in the middle of the text and the "-dev" is left off. The second text
  // differs in two ways, a small m and only two version parts, so it does not show which of them
  // rules it out.
  EXPECT_EQ(qualimap_version(Json::parse(R"({"f": "x QualiMap v.2.2.2-dev y"})")), std::optional<std::string>("2.2.2"));
  EXPECT_EQ(qualimap_version(Json::parse(R"({"f": "Qualimap v.2.2"})")), std::nullopt);
}

TEST(QualimapReaders, IdentityWithBothCitationsAndFolderNames) {
  QualimapModule m;
  // The parentheses are needed because of the comma between the two identifiers; the preprocessor
  // does not see braces as a group.
  EXPECT_EQ(m.base.doi, (std::vector<std::string>{"10.1093/bioinformatics/btv566", "10.1093/bioinformatics/bts503"}));
  EXPECT_LT(m.base.intro().find("btv566</a>;"), m.base.intro().find("bts503"));
  // The folder above the one named "qualimap" names the sample, and the file's name "x" plays no
  // part.
  EXPECT_EQ(m.get_s_name(Json::parse(R"({"root": "results/sample1/qualimap", "fn": "x"})")), "sample1");
  EXPECT_EQ(m.get_s_name(Json::parse(R"({"root": "qualimap_out", "fn": "x"})")), "qualimap_out");
  // No named folder above: the whole folder, whose last part the cleaning keeps.
  EXPECT_EQ(m.get_s_name(Json::parse(R"({"root": "../qualimap", "fn": "x"})")), "qualimap");
}

// The found() calls stand in the order the files are read, which decides who wins for a name met
// twice. The letters a to g in the paths keep otherwise equal file names apart.
TEST_F(GroupERead, QualimapBamqcAndRnaseqRecordsDerivedValuesAndOutputs) {
  found("qualimap/bamqc/genome_results", "a/genome_results.txt",
        ">>>>>>> Input\n bam file = s1.bam\n>>>>>>> Globals\n number of reads = 1,000\n"
        " number of mapped reads = 900 (90.00%)\n>>>>>>> Globals inside\n number of mapped reads = 720 (80.00%)\n"
        " general error rate = 0.0123\n median insert size = 300\n");
  // The "bam file" line stands before the first header and is not read, so this file has no input
  // name and gives no sample.
  found("qualimap/bamqc/genome_results", "b/genome_results.txt",
        "bam file = early.bam\n>>>>>>> Globals\n number of reads = 0\n");
  found("qualimap/bamqc/genome_results", "c/genome_results.txt", ">>>>>>> Input\n bam file = empty.bam\n");
  // Any header opens a section, even the short "G" here. Zero reads in total are given so that the
  // share of aligned reads has nothing to be divided by.
  found("qualimap/bamqc/genome_results", "d/genome_results.txt",
        ">>>>>>> Input\n bam file = empty.bam\n>>>>>>> G\n number of reads = 0\n number of mapped reads = 0\n");
  // These results are read without section headers, unlike the genome results above.
  found("qualimap/rnaseq/rnaseq_results", "e/rnaseq_qc_results.txt",
        "bam file = r1.bam\nread pairs aligned = 500\nreads aligned = 1,000\nexonic = 12,345 (67.80%)\n"
        "5'-3' bias = 1.02\n");
  found("qualimap/rnaseq/rnaseq_results", "f/rnaseq_qc_results.txt", "bam file = r2.bam\nnothing = here\n");
  // A later results file of r1 without a number: told as a duplicate, and r1's record stays.
  found("qualimap/rnaseq/rnaseq_results", "g/rnaseq_qc_results.txt", "bam file = r1.bam\nnothing = here\n");
  found("qualimap/bamqc/html", "proj/s1/qualimap/report.html", "<p>QualiMap v.2.2.2-dev</p>");
  LogRecorder logs;
  QualimapModule m;
  ASSERT_FALSE(m.run().has_value());
  // "s1" and "empty": file b has no name, and files c and d share one.
  ASSERT_EQ(m.bamqc_genome_results.size(), 2u);
  const Json& s1 = m.bamqc_genome_results.at("s1");
  EXPECT_EQ(s1["total_reads"], 1000);
  EXPECT_EQ(s1["regions_mapped_reads"], 720);
  EXPECT_DOUBLE_EQ(s1["percentage_aligned"].get<double>(), 90.0);
  // The share is of the mapped reads, not of all reads: 720 / 900 = 80%, where 720 / 1,000 would
  // be 72%.
  EXPECT_DOUBLE_EQ(s1["percentage_aligned_on_target"].get<double>(), 80.0);
  // Stored as a percentage: 0.0123 * 100 = 1.23.
  EXPECT_DOUBLE_EQ(s1["general_error_rate"].get<double>(), 1.23);
  // "300" is a whole number in the file but is kept as a float.
  EXPECT_TRUE(s1["median_insert_size"].is_number_float());
  const Json& empty = m.bamqc_genome_results.at("empty");  // the later file wins
  EXPECT_EQ(empty["total_reads"], 0);
  // With 0 reads in total the share is left out rather than stored as 0 or as a value that is no
  // number.
  EXPECT_FALSE(empty.contains("percentage_aligned"));
  ASSERT_EQ(m.rnaseq_genome_results.size(), 1u);
  const Json& r1 = m.rnaseq_genome_results.at("r1");
  // The file has both "read pairs aligned = 500" and "reads aligned = 1,000"; the count of reads
  // is the one kept.
  EXPECT_EQ(r1["reads_aligned"], 1000);
  EXPECT_EQ(r1["reads_aligned_exonic"], 12345);
  EXPECT_DOUBLE_EQ(r1["5_3_bias"].get<double>(), 1.02);
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_TRUE(has(debug, "Couldn't find an input filename in genome_results file \"" +
                             (here.path / "b/genome_results.txt").string() + "\""));
  EXPECT_TRUE(has(debug, "Duplicate genome results sample name found! Overwriting: empty"));
  EXPECT_TRUE(has(debug, "Duplicate rnaseq results sample name found! Overwriting: r1"));
  // Two genome records and one RNA-seq record; files that gave no record are not counted.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 qualimap reports"));
  ASSERT_EQ(m.base.versions.count("QualiMap"), 1u);
  EXPECT_EQ(m.base.versions.at("QualiMap").front().second, "2.2.2");
  // The version comes from the HTML report and is filed under that report's sample, taken from the
  // folder above "qualimap".
  EXPECT_EQ(m.base.versions.at("QualiMap").front().first, std::optional<std::string>("s1"));
  std::vector<std::string> ids;
  for (const Section& s : m.base.sections) ids.push_back(s.id);
  // All six sections are there, in this order, although no coverage, insert size or GC file was
  // handed over.
  EXPECT_EQ(ids, (std::vector<std::string>{"qualimap_coverage_histogram", "qualimap_genome_fraction",
                                           "qualimap_insert_size", "qualimap_gc_content", "qualimap_genomic_origin",
                                           "qualimap_gene_coverage_profile"}));
  // The two data files do not follow one naming pattern: only the genome results' name starts with
  // "reportfold_".
  EXPECT_EQ(raw("qualimap", "qualimap_rnaseq_genome_results")["r1"]["reads_aligned"], 1000);
  EXPECT_EQ(raw("qualimap", "reportfold_qualimap_bamqc_genome_results")["s1"]["total_reads"], 1000);
}

TEST_F(GroupERead, QualimapWithOnlyEmptyRnaseqResultsFindsNoSamples) {
  found("qualimap/rnaseq/rnaseq_results", "f/rnaseq_qc_results.txt", "bam file = r2.bam\nnothing = here\n");
  QualimapModule m;
  EXPECT_EQ(m.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  // A file without a single number is not recorded as a source either.
  EXPECT_TRUE(rep().data_sources.empty());
}

TEST_F(GroupERead, SeqfuRowsCellsNamesAndTheSingleLengthAlert) {
  const std::string head = "File\t#Seq\tTotal bp\tMin\tMax\t%GC\n";
  // Each row tries one rule: "nan", standard input "-", an empty line, cells that are no numbers,
  // too few fields, and a carriage return on the last line. The rows that count all have a
  // smallest and largest length of 150, which the alert below depends on.
  found("seqfu/stats", "one.tsv",
        head +
            "a.fq\t10\t1500\t150\t150\tnan\r\n"
            "-\t5\t750\t150\t150\t0.5\r\n"  // named after the found file
            "\n"                            // one field: not the header's count
            "text.fq\tx\t1,000\t \t\tq\n"   // no numeric cell: no sample
            "short.fq\t1\n"
            "cr.fq\t7\t70\t150\t150\t0.1\r");  // the last line keeps its carriage return
  // Rejected for its first column, "Name" instead of "File". The next file has the right word but
  // no second column.
  found("seqfu/stats", "bad.tsv", "Name\t#Seq\nx\t1\n");
  found("seqfu/stats", "blank.tsv", "File\n\n\n");
  LogRecorder logs;
  SeqfuModule m;
  ASSERT_FALSE(m.run().has_value());
  // "a", "one" and "cr" are left.
  ASSERT_EQ(m.stats.size(), 3u);
  // "nan" is a number that JSON cannot hold, so the key stays with null. This differs from a cell
  // that does not read at all, whose key is missing, as for "cr" below.
  EXPECT_TRUE(m.stats.at("a")["%GC"].is_null());
  EXPECT_EQ(m.stats.at("a")["Total bp"], 1500.0);
  EXPECT_EQ(m.stats.at("one")["#Seq"], 5.0);
  EXPECT_FALSE(m.stats.at("cr").contains("%GC"));
  EXPECT_FALSE(m.stats.count("text"));
  EXPECT_TRUE(has(logs.at(LogLevel::Debug),
                  "Skipping " + (here.path / "bad.tsv").string() + ": header does not look like seqfu stats output"));
  // Counts samples, not files: all three come from one.tsv.
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 seqfu stats reports"));
  ASSERT_EQ(m.base.sections.size(), 2u);
  const Section& lengths = m.base.sections[0];
  EXPECT_EQ(lengths.id, "seqfu-stats-lengths");
  // When every sample's sequences have one and the same length, a plot would show nothing, so this
  // sentence takes its place. The plot and its help text are then empty.
  EXPECT_EQ(lengths.content,
            "<div class=\"alert alert-info\">All samples have sequences of a single length (150 bp)</div>");
  EXPECT_TRUE(lengths.plot.empty());
  EXPECT_TRUE(lengths.helptext.empty());
  const Json counts = Json::parse(m.base.sections[1].plot);
  EXPECT_EQ(counts["plot_type"], "bar_graph");
  // One dataset for each count column, sequences first and bases second, in the order of
  // "data_labels" below.
  ASSERT_EQ(counts["datasets"].size(), 2u);
  EXPECT_EQ(counts["datasets"][1]["samples"]["a"].dump(), R"({"Total bp":1500.0})");
  EXPECT_EQ(counts["config"].dump(),
            R"({"id":"seqfu-stats-counts-barplot","title":"Seqfu stats: Sequence count statistics","ymin":0,)"
            R"("cpswitch":false,"tt_decimals":0,"data_labels":[{"name":"Sequences","ylab":"Sequences"},)"
            R"({"name":"Bases","ylab":"Bases"}]})");
}

// The counterpart of the alert: lengths from 100 to 150 make the section draw its plot and leave
// its content empty.
TEST_F(GroupERead, SeqfuLengthsPlotWithoutGcColumn) {
  found("seqfu/stats", "s.tsv", "File\tAvg\tMin\tMax\nx.fq\t120\t100\t150\n");
  SeqfuModule m;
  ASSERT_FALSE(m.run().has_value());
  const Section& lengths = m.base.sections.at(0);
  EXPECT_TRUE(lengths.content.empty());
  EXPECT_NE(lengths.helptext.find("Max: maximum sequence length"), std::string::npos);
  const Json plot = Json::parse(lengths.plot);
  EXPECT_EQ(plot["config"]["ysuffix"], " bp");
  EXPECT_EQ(plot["datasets"].size(), 3u);           // Avg, Min and Max
  EXPECT_TRUE(m.base.sections.at(1).plot.empty());  // no count column
  // Table columns follow the columns of the file, so a header without %GC must not bring up an
  // empty one.
  const Json& headers = rep().general_stats.back().headers;
  EXPECT_TRUE(headers.contains("Avg"));
  EXPECT_FALSE(headers.contains("%GC"));
}

TEST_F(GroupERead, SalmonFoldersTokensMembersAndLibraryTypes) {
  // The sample is named after the folder above "aux_info". The members mix types to show what
  // survives: numbers, and lists once their unfit entries are removed.
  found("salmon/meta", "runA/aux_info/meta_info.json",
        R"({"salmon_version": "1.10.1", "percent_mapped": 85, "num_mapped": 1000, "library_types": ["ISR", 5, "IU"],
            "length_classes": [1500, 2.5, null, true], "flag": true, "nested": {"a": 1}})");
  // The folder may also be called "aux". The next three files give no sample: a folder in
  // capitals, no such folder at all, and a list in place of an object.
  found("salmon/meta", "runB/aux/meta_info.json", R"({"salmon_version": 1, "library_types": ["ISR"]})");
  found("salmon/meta", "runC/AUX_INFO/meta_info.json", R"({"salmon_version": "9"})");
  found("salmon/meta", "runD/meta_info.json", R"({"salmon_version": "9"})");
  found("salmon/meta", "runE/aux_info/meta_info.json", "[1, 2]");
  // The tokens are 0, 0.5, nan, abc and 2, parted by a blank, a line break, an em space and a tab.
  // The literal is broken before "abc" because a, b and c are hex digits and would be read into
  // the escape.
  found("salmon/fld", "runA/libParams/flenDist.txt",
        "0 0.5\n nan\xe2\x80\x83"
        "abc\t2");
  // No token is a number, so there is no sample. The next file fails for another reason: it does
  // not lie in "libParams".
  found("salmon/fld", "runF/libParams/flenDist.txt", "only letters");
  found("salmon/fld", "runG/flenDist.txt", "1 2 3");
  found("salmon/lfc", "runA/lib_format_counts.json",
        R"({"compatible_fragment_ratio": 0.9, "strand_mapping_bias": 0.5})");
  found("salmon/lfc", "runH/lib_format_counts.json", R"({"compatible_fragment_ratio": )");
  LogRecorder logs;
  SalmonModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.meta_samples.size(), 2u);
  const Json& a = m.meta_samples.at("runA");
  // 85 is written as an integer and stored as a float, so the type does not change from one sample
  // to the next.
  EXPECT_TRUE(a["percent_mapped"].is_number_float());
  EXPECT_EQ(a["percent_mapped"], 85.0);
  // The list becomes one text, and the 5 in it is dropped because it is no text.
  EXPECT_EQ(a["library_types"], "ISR, IU");
  // In a list of numbers null and true are left out; true is not taken for 1.
  EXPECT_EQ(a["length_classes"].dump(), "[1500,2.5]");
  EXPECT_FALSE(a.contains("flag"));
  EXPECT_FALSE(a.contains("nested"));
  EXPECT_EQ(m.meta_samples.at("runB")["library_types"], "ISR");
  ASSERT_EQ(m.fld_samples.size(), 1u);
  // The key is the token's position. "abc" is dropped but still uses up position 3, so the 2 stays
  // at "4"; closing the gap would shift every later length. "nan" keeps its place with null.
  EXPECT_EQ(m.fld_samples.at("runA").dump(), R"({"0":0.0,"1":0.5,"2":null,"4":2.0})");
  ASSERT_EQ(m.lfc_samples.size(), 1u);
  EXPECT_EQ(m.base.versions.at("Salmon").size(), 1u);  // a numeric version records nothing
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 salmon meta reports"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 salmon fragment length distributions"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 1 salmon library format counts reports"));
  // ISR and "ISR, IU" differ: the column is shown.
  const auto& blocks = rep().general_stats;
  ASSERT_EQ(blocks.size(), 2u);
  // Starts from the answer that must not come out: if no library type column were found, the check
  // after the loop would fail instead of passing unseen.
  bool hidden = true;
  // Searches within the key, which therefore may hold more than the bare name.
  for (const auto& [key, h] : blocks[0].headers.items())
    if (key.find("library_types") != std::string::npos) hidden = h["hidden"].get<bool>();
  EXPECT_FALSE(hidden);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].anchor, "salmon_plot");
  EXPECT_TRUE(m.base.sections[0].plot.empty());
  EXPECT_EQ(raw("salmon", "reportfold_salmon")["runB"]["library_types"], "ISR");
}

// "ISR" in a list and "ISR" as plain text count as one type, and r3, which names none, does not
// count as a second. The empty object of r3 still makes a sample.
TEST_F(GroupERead, SalmonOneLibraryTypeHidesItsColumnAndNothingFoundEnds) {
  found("salmon/meta", "r1/aux_info/meta_info.json", R"({"library_types": ["ISR"]})");
  found("salmon/meta", "r2/aux_info/meta_info.json", R"({"library_types": "ISR"})");
  found("salmon/meta", "r3/aux_info/meta_info.json", "{}");
  found("salmon/meta", "again/r1/aux_info/meta_info.json", R"({"library_types": ["ISR"]})");
  found("salmon/fld", "r1/libParams/flenDist.txt", "1 2");
  found("salmon/fld", "again/r1/libParams/flenDist.txt", "3");
  LogRecorder logs;
  SalmonModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(m.meta_samples.size(), 3u);
  // Only the fragment-length files tell of the name met again, once; the later file's record stays.
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), "Duplicate sample name found! Overwriting: r1"), 1);
  // The earlier curve "1 2" is replaced whole. If the two were merged, position 1 would still hold
  // 2.0.
  EXPECT_EQ(m.fld_samples.at("r1").dump(), R"({"0":3.0})");
  const auto& headers = rep().general_stats.at(0).headers;
  ASSERT_FALSE(headers.empty());
  // Starts as false for the same reason as in the test before: a missing column must fail.
  bool hidden = false;
  for (const auto& [key, h] : headers.items())
    if (key.find("library_types") != std::string::npos) hidden = h["hidden"].get<bool>();
  EXPECT_TRUE(hidden);
  // Once the report is reset, the files handed over above are gone, and a second module finds
  // nothing. The inner block frees the lock before run().
  SalmonModule none;
  {
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  EXPECT_EQ(none.run(), std::optional<std::string>("ModuleNoSamplesFound"));
}

TEST_F(GroupERead, GanonLinesWordsNamesAndVersions) {
  // The command line's output prefix names the sample. The banner before it gives the version, and
  // the one with 9.9.9 after it is passed over.
  found("ganon", "a/a.log",
        "   _|   v. 2.1.0\n--output-prefix results/sampleA\n   _|   v. 9.9.9\n"
        "ganon-classify processed 250000 sequences ((37.5)) Mbp\n"
        " - 240000 reads classified ((96.00%%))\n"
        "240000 reads classified\n"  // word 2 is no number; too short for the share
        " - 120 entries reported\n - 15 entries removed not in --ranks\n - 5 entries removed with --min-count\n");
  found("ganon", "b/b.log", "--output-prefix results/sampleA\n   _|   v. 2.1.0\n - 1 reads unclassified (1%)\n");
  found("ganon", "c/c.log", "Ganon report output found: C:\\out\\x\n - 3 reads classified (3%)\n");
  found("ganon", "d/d.log", "nothing here\n");
  LogRecorder logs;
  GanonModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);  // the second log replaces the first one's record; d gives none
  const Json& a = m.samples.at("sampleA");
  // The second log's record takes the place of the first one's as a whole; the 250,000 reads of
  // the first are not carried over.
  EXPECT_FALSE(a.contains("reads_processed"));
  EXPECT_EQ(a["reads_unclassified"], 1);
  // Without any line on entries the sum is still made, and gives 0.
  EXPECT_EQ(a["taxonomic_entries_retained"], 0);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: sampleA"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 ganon reports"));
  EXPECT_EQ(m.base.versions.at("Ganon").size(), 1u);    // the second log's banner comes after its name
  EXPECT_EQ(m.samples.at("C")["reads_classified"], 3);  // only the drive letter names it
  EXPECT_TRUE(m.samples.count("d") == 0);
  // The share is kept as text, with brackets and percent sign removed.
  EXPECT_EQ(raw("ganon", "ganon")["C"]["reads_classified_pc"], "3");
}

TEST_F(GroupERead, GanonCountsAndTheRetainedEntries) {
  // No line names the sample here, so it gets its name from where the file lies, "a".
  found("ganon", "a/a.log",
        "ganon-classify processed 250000 sequences ((37.5)) Mbp\n - 240000 reads classified ((96.00%%))\n"
        "240000 reads classified\n - 120 entries reported\n - 15 entries removed not in --ranks\n"
        " - 5 entries removed with --min-count\n");
  GanonModule m;
  ASSERT_FALSE(m.run().has_value());
  const Json& a = m.samples.at("a");
  EXPECT_EQ(a["reads_processed"], 250000);
  // Kept as text and freed of both pairs of brackets.
  EXPECT_EQ(a["mbp_processed"], "37.5");
  EXPECT_EQ(a["reads_classified"], 0);           // the later, shorter line
  EXPECT_EQ(a["reads_classified_pc"], "96.00");  // kept from the earlier line
  // Reported entries less the two kinds removed: 120 - 15 - 5 = 100.
  EXPECT_EQ(a["taxonomic_entries_retained"], 100);
  const Json& headers = rep().general_stats.at(0).headers;
  int shown = 0;
  // A column that says nothing of "hidden" counts as shown.
  for (const auto& [key, h] : headers.items()) shown += h.value("hidden", false) ? 0 : 1;
  EXPECT_EQ(shown, 1);
}

TEST_F(GroupERead, UmicollapseLinesAndTheLaterFileOfAFolder) {
  found("umicollapse", "a/one.log", "Reads processed: 1000000\nCollapsed reads: 750000   \n");
  found("umicollapse", "a/two.log", "Collapsed reads: 5\n");  // same folder: replaces the record whole
  // The value that stays is the last line's, read without its plus sign as 12. The line with
  // nothing after the colon does not clear it, and a lone dash gives no collapsed count.
  found("umicollapse", "b/x.log",
        "Reads processed: 1,000\n  Reads processed: 9\nreads processed: 8\nReads processed:\nReads processed: +12\n"
        "Collapsed reads: -\n");
  found("umicollapse", "c/x.log", "nothing\n");
  LogRecorder logs;
  UmicollapseModule m;
  ASSERT_FALSE(m.run().has_value());
  // Compares the whole list, so this must be the only line logged at that level.
  EXPECT_EQ(logs.at(LogLevel::Info), std::vector<std::string>{"Found 2 UMIcollapse reports"});
  // The replaced record of folder "a" is not told, in contrast to the modules that log a duplicate
  // name.
  EXPECT_TRUE(logs.at(LogLevel::Debug).empty());
  EXPECT_TRUE(logs.at(LogLevel::Warn).empty());
  ASSERT_EQ(m.samples.size(), 2u);
  // Had the two files been merged, reads_processed from one.log would be here too.
  EXPECT_EQ(m.samples.at("a").dump(), R"({"collapsed_reads":5})");
  EXPECT_EQ(m.samples.at("b").dump(), R"({"reads_processed":12})");
  // Four files leave three entries: a source filed under a name already taken replaces the earlier
  // one.
  EXPECT_EQ(rep().data_sources["UMIcollapse"]["all_sections"].size(), 3u);
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].id, "umicollapse-stats");
  EXPECT_EQ(m.base.sections[0].anchor, "umicollapse");
}

TEST_F(GroupERead, MinionqcGroupsThresholdsAndFlattening) {
  // "All reads" gives the sample's record and the groups named Q>= or Q≥ the thresholds; "Q>7" and
  // "q>=7" are neither. The literal is broken after \xa5 because 1 and 0 are hex digits too.
  found("minionqc", "a/summary.yaml",
        "All reads:\n  total.reads: 10\n  reads:\n    '>10kb': 2\n    deep: {x: 1}\nQ>=7:\n  total.reads: 5\n"
        "Q\xe2\x89\xa5"
        "10:\n  total.reads: 1\nQ>7: {}\nq>=7: {}\n");
  found("minionqc", "b/summary.yaml", "Q>=:\n  total.reads: 1\n");  // no sample, but its threshold counts
  found("minionqc", "c/summary.yaml", "All reads: 3\n");
  found("minionqc", "d/summary.yaml", "All reads: [unclosed\n");
  LogRecorder logs;
  MinionqcModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.all_reads_data.size(), 2u);
  const Json& a = m.all_reads_data.at("a");
  EXPECT_EQ(a["total.reads"], 10);
  // Maps inside the group are flattened by one level, their keys joined with a blank. What lies
  // deeper stays an object, as "reads deep" shows.
  EXPECT_EQ(a["reads >10kb"], 2);
  EXPECT_EQ(a["reads deep"].dump(), R"({"x":1})");
  // A group that holds a plain 3 still makes a sample, with nothing in its record.
  EXPECT_TRUE(m.all_reads_data.at("c").empty());
  // File a has two groups that qualify but adds one entry, the later one, so "Q>=7" is not listed.
  // The entries stand in the order of the files; sorted as text, "Q>=" would come first.
  EXPECT_EQ(m.quality_thresholds, (std::vector<std::string>{"Q\xe2\x89\xa5"
                                                            "10",
                                                            "Q>="}));
  const auto debug = logs.at(LogLevel::Debug);
  EXPECT_TRUE(std::any_of(debug.begin(), debug.end(),
                          [](const std::string& s) { return s.rfind("Error parsing MinIONQC YAML: ", 0) == 0; }));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 minionqc reports"));
  // Every parsed file is a source, filed under the search's own name ("summary" for all three).
  EXPECT_NE(rep().data_sources["MinIONQC"]["all_sections"]["summary"].get<std::string>().find("c/summary.yaml"),
            std::string::npos);
  ASSERT_EQ(m.base.sections.size(), 3u);
  EXPECT_NE(m.base.sections[1].description.find("Quality threshold used:"), std::string::npos);
  EXPECT_NE(m.base.intro().find("long reads.<em"), std::string::npos) << m.base.intro();
}

// Only the samples' thinned plot series, by sample.
Json plot_samples(const BaseReportfoldModule& b) {
  // No section or no plot gives an empty object, so a caller compares contents and need not ask
  // first.
  if (b.sections.empty() || b.sections[0].plot.empty()) return Json::object();
  return Json::parse(b.sections[0].plot)["samples"];
}

TEST_F(GroupERead, PreseqHeadersRowsAndKeys) {
  // Samples are named after their folder, here "up". Dropped are the rows with nan or inf, with
  // "abc" as position or with one field only, and the row of 1000 with 0 distinct reads. "5e3"
  // reads as 5000.
  found("preseq", "up/c_curve.txt",
        "TOTAL_READS\tEXPECTED_DISTINCT\tLOWER_0.95CI\tUPPER_0.95CI\n"
        "0\t0\t0\t0\n1000000.0\t900000.5\t1\t2\n1000000\t950000\t1\t2\n"
        "1000\t0\n-5\t0\n2000\tnan\n3000\tinf\nabc\t5\n4000\n5e3\t4500.25\n");
  // The small-letter header is accepted with "distinct_reads" as its second column.
  found("preseq", "low/lc.txt", "total_reads\tdistinct_reads\n10\t9\n");
  found("preseq", "bases/lc.txt", "TOTAL_BASES\tEXPECTED_DISTINCT\n100\t90\n");
  // Too short to be a header, a header with other words, a blank first line, an empty file.
  found("preseq", "short/x.txt", "TOTAL_READS\tEXPECTED\n1\t1\n");
  // The right words, but parted by a blank instead of a tab.
  found("preseq", "words/x.txt", "TOTAL_READS EXPECTED_DISTINCT\n1\t1\n");
  found("preseq", "blank/x.txt", "\nTOTAL_READS\tEXPECTED_DISTINCT\n");
  found("preseq", "empty/x.txt", "");
  found("preseq", "only/x.txt", "TOTAL_READS\tEXPECTED_DISTINCT\r\n");
  LogRecorder logs;
  PreseqModule m;
  ASSERT_FALSE(m.run().has_value());
  // "up", "low" and "only": a file with a good header and no rows still makes a sample, with an
  // empty curve. Curves by bases are held apart, as their positions cannot share an axis with
  // reads.
  EXPECT_EQ(m.reads_data.size(), 3u);
  EXPECT_EQ(m.bases_data.size(), 1u);
  // 1000000.0 and 1000000 are one key, the later row winning; y 0 is kept only where x is not above 0.
  EXPECT_EQ(m.reads_data.at("up").dump(), R"({"0":0.0,"1000000":950000.0,"-5":0.0,"5000":4500.25})");
  EXPECT_EQ(m.reads_data.at("low").dump(), R"({"10":9.0})");
  EXPECT_TRUE(m.reads_data.at("only").empty());
  const auto warnings = logs.at(LogLevel::Warn);
  EXPECT_TRUE(has(warnings, "Skipping " + (here.path / "short/x.txt").string() +
                                ": first line does not look like preseq output: TOTAL_READS\tEXPECTED"));
  EXPECT_TRUE(has(warnings, "Skipping " + (here.path / "words/x.txt").string() +
                                ": first line does not look like preseq output: TOTAL_READS EXPECTED_DISTINCT"));
  EXPECT_TRUE(has(warnings, "Skipping " + (here.path / "blank/x.txt").string() +
                                ": first line does not look like preseq output: "));
  // Told because both kinds of curve were found in one run.
  EXPECT_TRUE(has(warnings, "Mixed 'TOTAL_READS' and 'TOTAL_BASES' reports"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 4 preseq reports"));
  // The raw data holds both kinds, the plot the reads curves only, the empty curve left out.
  const Json table = raw("preseq", "preseq");
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table["bases"]["100"], 90.0);
  const Json plot = Json::parse(m.base.sections.at(0).plot);
  EXPECT_EQ(plot["plot_type"], "bar");
  EXPECT_EQ(plot["config"].dump(), R"({"id":"preseq_yield","title":"Preseq Library Complexity Yield"})");
  // Leaves "up" and "low": "only" has no points and "bases" is of the other kind.
  EXPECT_EQ(plot["samples"].size(), 2u);
  // Four points in ascending order: the first and the last are kept.
  EXPECT_EQ(plot["samples"]["up"].dump(), R"({"-5":0.0,"1000000":950000.0})");
  EXPECT_EQ(m.base.sections[0].name, "Library Complexity");
  EXPECT_EQ(m.base.sections[0].id, "preseq_plot");
  // Sources: the four files with a header, filed under their own names (two are "lc").
  EXPECT_EQ(rep().data_sources["Preseq"]["all_sections"].size(), 3u);
}

TEST_F(GroupERead, PreseqThinningRoundingAndKinds) {
  std::string curve25 = "TOTAL_READS\tEXPECTED_DISTINCT\n";
  // The rows run backwards, from 24.5 down to 0.5, so the points have to be sorted before they are
  // thinned.
  for (int i = 24; i >= 0; --i) curve25 += std::to_string(i) + ".5\t" + std::to_string(i + 1) + "\n";
  found("preseq", "big/a.txt", curve25);
  // Eleven points are the smallest number where an index of 10 exists and is also the last one.
  found("preseq", "eleven/a.txt", [] {
    std::string t = "total_reads\tdistinct_reads\n";
    for (int i = 1; i <= 11; ++i) t += std::to_string(i * 10) + "\t" + std::to_string(i) + "\n";
    return t;
  }());
  found("preseq", "one/a.txt", "TOTAL_READS\tEXPECTED_DISTINCT\n7\t3\n");
  // The same folder twice: the later curve replaces the earlier one.
  found("preseq", "one/b.txt", "TOTAL_READS\tEXPECTED_DISTINCT\n8\t4\n");
  LogRecorder logs;
  PreseqModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: one"));
  const Json samples = plot_samples(m.base);
  // Indices 0, 10, 20 and 24 of x 0.5 .. 24.5, rounded half to even.
  EXPECT_EQ(samples["big"].dump(), R"({"0":1.0,"10":11.0,"20":21.0,"24":25.0})");
  // The raw data is neither thinned nor rounded. Rounded to even, 1.5 and 2.5 would both become 2
  // and there would be fewer than 25 keys.
  EXPECT_EQ(raw("preseq", "preseq")["big"].size(), 25u);
  // The first point and index 10 are kept. The last point is that same index 10 and is not added
  // again.
  EXPECT_EQ(samples["eleven"].dump(), R"({"10":1.0,"110":11.0})");
  EXPECT_EQ(samples["one"].dump(), R"({"8":4.0})");
  EXPECT_FALSE(has(logs.at(LogLevel::Warn), "Mixed 'TOTAL_READS' and 'TOTAL_BASES' reports"));
}

// Curves by bases are left out of the plot only when there are curves by reads; alone, they are
// drawn.
TEST_F(GroupERead, PreseqBasesOnlyAreDrawnAndNothingUsableEnds) {
  found("preseq", "b/a.txt", "TOTAL_BASES\tEXPECTED_DISTINCT\n100\t90\n");
  {
    PreseqModule m;
    ASSERT_FALSE(m.run().has_value());
    EXPECT_EQ(plot_samples(m.base).dump(), R"({"b":{"100":90.0}})");
  }
  // Clears the usable curve, so the module below sees only the file with the bad header. The first
  // module has already gone with its block.
  SetUp();
  found("preseq", "c/a.txt", "not a curve\n");
  PreseqModule none;
  EXPECT_EQ(none.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().data_sources.empty());
}

TEST_F(GroupERead, KallistoBlocksCountsAndNames) {
  // A "will process" line opens a block and names it, and "quantifying the abundances" closes it.
  // Only a closed block with counts becomes a sample, so lines outside a block are ignored and S3
  // and S4 give nothing. For a pair the first file gives the name.
  found("kallisto", "a.log",
        "[quant] processed 9 reads, 9 reads pseudoaligned\n"  // before any sample: ignored
        "[quant] will process pair 1: /data/run1/S1_R1.fastq.gz\n"
        "                             /data/run1/S1_R2.fastq.gz\n"
        "[quant] finding pseudoalignments for the reads ... done\n"
        "[quant] processed 1,234,567 reads, 1,000,000 reads pseudoaligned\n"
        "[quant] estimated average fragment length: 1.2.3\n"
        "[   em] quantifying the abundances ... done\n"
        "[quant] processed 5 reads, 5 reads pseudoaligned\n"  // after the block: ignored
        "[quant] will process file 1: C:\\reads\\S2.fq\n"
        "[quant] processed 0 reads, 0 reads pseudoaligned\n"
        "[quant] estimated average fragment length: 180.5\n"
        "[   em] quantifying the abundances ... done\n"
        "[quant] will process sample 1: dir/..\n"
        "[quant] processed 10 reads, 12 reads pseudoaligned\n"
        "[   em] quantifying the abundances ... done\n"
        "[quant] will process file 1: S3.fq\n"
        "[   em] quantifying the abundances ... done\n"  // no counts: no sample
        "[quant] will process file 1: S4.fq\n"
        "[quant] processed 7 reads, 7 reads pseudoaligned\n");  // no end: no sample
  // This shares the name S2 with a block of the first file: the path is cut at slashes and
  // backslashes alike.
  found("kallisto", "b.log",
        "[quant] will process file 1: other/S2.fq\n[quant] processed 4 reads, 1 reads pseudoaligned\n"
        "[   em] quantifying the abundances ... done\n");
  LogRecorder logs;
  KallistoModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 3u);
  const Json& s1 = m.samples.at("S1_R1");
  EXPECT_EQ(s1["total_reads"], 1234567.0);
  EXPECT_EQ(s1["pseudoaligned_reads"], 1000000.0);
  // 1,234,567 - 1,000,000 = 234,567.
  EXPECT_EQ(s1["not_pseudoaligned_reads"], 234567.0);
  // Compared exactly, which works because the expectation does the same steps in the same order;
  // 100 * a / b could differ in the last bit.
  EXPECT_EQ(s1["percent_aligned"].get<double>(), 1000000.0 / 1234567.0 * 100);
  EXPECT_EQ(s1["fragment_length"], 0.0);  // 1.2.3 does not read
  // The later block of the same name wins; it had no fragment line.
  const Json& s2 = m.samples.at("S2");
  EXPECT_EQ(s2["percent_aligned"], 25.0);
  // The 180.5 of the earlier S2 is not taken over.
  EXPECT_FALSE(s2.contains("fragment_length"));
  // A path ending in ".." names the sample with the empty text, which the cleaning keeps.
  ASSERT_EQ(m.samples.count(""), 1u);
  // 10 - 12 = -2: the difference is stored as it is and not raised to 0.
  EXPECT_EQ(m.samples.at("")["not_pseudoaligned_reads"], -2.0);
  EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Duplicate sample name found! Overwriting: S2"));
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 3 kallisto reports"));
  EXPECT_EQ(m.base.versions.at("Kallisto").size(), 1u);
  // The log tells no version, so an entry with an empty text is recorded, and only once for both
  // files.
  EXPECT_EQ(m.base.versions.at("Kallisto")[0].second, "");
  EXPECT_TRUE(m.base.sections.empty());
  EXPECT_NE(m.base.intro().find("RNA-Seq data.<em"), std::string::npos) << m.base.intro();
}

TEST_F(GroupERead, KallistoZeroReadsAndNoSample) {
  found("kallisto", "a.log",
        "[quant] will process file 1: z.fq\n[quant] processed 0 reads, 0 reads pseudoaligned\n"
        "[   em] quantifying the abundances ... done\n");
  found("kallisto", "b.log", "[quant] will process file 1: y.fq\n[quant] processed 3 reads, 1 reads pseudoaligned\n");
  {
    KallistoModule m;
    ASSERT_FALSE(m.run().has_value());
    // 0 of 0 reads gives 0 instead of a division by zero.
    EXPECT_EQ(m.samples.at("z")["percent_aligned"], 0.0);
    EXPECT_EQ(m.samples.size(), 1u);
  }
  SetUp();
  // This block is closed but has no counts. With the reset just above, "z" can no longer be found.
  found("kallisto", "c.log", "[quant] will process file 1: x.fq\n[   em] quantifying the abundances ... done\n");
  KallistoModule none;
  EXPECT_EQ(none.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_FALSE(rep().data_sources.empty());  // the block's end recorded its file
}

TEST_F(GroupERead, SnpsplitCountsNamesAndAnnotation) {
  // The first input line names the sample; "other.bam", given with a tab, does not change it. The
  // counts follow the number at the start of their lines, apart from the unaligned reads, whose
  // number stands at the end.
  found("snpsplit/old", "r1/SNPsplit_report.txt",
        "Input file: 'mapped/sample1.bam'\n"
        "Writing allele-flagged output file to: 'sample1.allele_flagged.bam'\n"
        "Input file:\t'other.bam'\n"
        "SNP annotation file:\t\t  /genomes/snps.txt.gz  \n"
        "Allele-tagging report\n"
        "Processed 1000 read alignments in total\n"
        "Reads were unaligned and hence skipped: 12\n"
        "600 reads were unassignable (60.00%)\n"
        "250 reads were specific for genome 1 (25.00%)\n"
        "140 reads were specific for genome 2 (14.00%)\n"
        "99999999999999999999 reads were specific for genome 2 (too large)\n"
        "10 reads did not contain one of the expected bases at known SNP positions\n"
        "8 contained conflicting allele-specific SNPs (0.80%)\n");
  // No input line: the folder names it; only the annotation line, which has no tab.
  found("snpsplit/old", "r2/report.txt", "SNP annotation file\n");
  // An output name alone is nothing to report, so r3 makes no sample.
  found("snpsplit/old", "r3/report.txt", "Writing allele-flagged output file to: 'x'\nnothing here\n");
  LogRecorder logs;
  SnpsplitModule m;
  ASSERT_FALSE(m.run().has_value());
  ASSERT_EQ(m.samples.size(), 2u);
  const Json& s1 = m.samples.at("sample1");
  EXPECT_EQ(s1["tagging_g1"], 250);
  EXPECT_EQ(s1["tagging_g2"], 140);  // the count past 64 bits keeps the earlier value
  EXPECT_EQ(s1["tagging_unassignable"], 600);
  EXPECT_EQ(s1["tagging_bizarre"], 8);
  EXPECT_EQ(s1["tagging_unaligned"], 12);
  // The tabs and blanks on either side of the path are removed.
  EXPECT_EQ(s1["tagging_SNP_annotation"], "/genomes/snps.txt.gz");
  // With no tab to split at, the whole line becomes the value, and that alone is enough for a
  // sample.
  EXPECT_EQ(m.samples.at("r2").dump(), R"({"tagging_SNP_annotation":"SNP annotation file"})");
  EXPECT_TRUE(has(logs.at(LogLevel::Info), "Found 2 SNPsplit reports"));
  ASSERT_EQ(m.base.sections.size(), 1u);
  EXPECT_EQ(m.base.sections[0].anchor, "SNPsplit");
  EXPECT_EQ(m.base.sections[0].id, "snpsplit-stats");
  // The anchor is written with capitals, while the module's own name is in small letters.
  EXPECT_EQ(m.base.anchor, "SNPsplit");
  EXPECT_EQ(m.name(), "snpsplit");
  EXPECT_EQ(rep().data_sources["SNPsplit"]["all_sections"].size(), 2u);
  const auto& block = rep().general_stats.back();
  // Columns are listed even when no sample has a value for them: nothing in these reports gives
  // the share of known SNPs, whose header is checked below.
  EXPECT_EQ(block.headers.size(), 3u);
  EXPECT_EQ(block.headers["tagging_SNP_annotation"]["scale"], false);
  EXPECT_EQ(block.headers["tagging_percent_N_was_known_SNP"]["max"], 100);
}

TEST_F(GroupERead, SnpsplitDuplicatesAndNothingFound) {
  found("snpsplit/old", "a/r.txt", "Input file: 'same.bam'\n1 reads were unassignable\n");
  found("snpsplit/old", "b/r.txt", "Input file: 'same.bam'\n2 reads were unassignable\n");
  {
    LogRecorder logs;
    SnpsplitModule m;
    ASSERT_FALSE(m.run().has_value());
    EXPECT_EQ(m.samples.at("same")["tagging_unassignable"], 2);
    // This module has its own wording for a duplicate, so a search for "Duplicate sample name
    // found!" would miss it.
    EXPECT_TRUE(has(logs.at(LogLevel::Debug), "Replacing duplicate sample same"));
  }
  SetUp();
  // A named input without a single count is not a sample.
  found("snpsplit/old", "c/r.txt", "Input file: 'none.bam'\n");
  SnpsplitModule none;
  EXPECT_EQ(none.run(), std::optional<std::string>("ModuleNoSamplesFound"));
  EXPECT_TRUE(rep().data_sources.empty());
}

// The headings, descriptions and help texts of the sections that no run test reads off the page:
// the table sections and the plotted ones, each as its module gives it.
TEST_F(GroupERead, SectionTextsAsTheModulesGiveThem) {
  // The smallest input that makes each module write its sections. The Seqfu lengths must differ
  // (100 and 150), or the alert would take the place of the help text. The Preseq row 0, 0 is kept
  // because a zero is dropped only above position 0.
  found("cutadapt", "t.log",
        "This is cutadapt 4.2\nCommand line parameters: -a ACGT -o out.fq t.fq\nTotal reads processed: 5\n"
        "Sequence: ACGT; Type: regular 3'; Length: 4; Trimmed: 1 times\nOverview of removed sequences\n"
        "length\tcount\texpect\tmax.err\terror counts\n4\t1\t0.1\t0\t1\n");
  found("seqfu/stats", "s.tsv", "File\t#Seq\tMin\tMax\na.fq\t2\t100\t150\n");
  found("snpsplit/old", "p/report.txt", "1000 reads were specific for genome 1\n");
  found("umicollapse", "u/x.log", "Reads processed: 10\n");
  found("preseq", "q/c_curve.txt", "TOTAL_READS\tEXPECTED_DISTINCT\n0\t0\n");
  // What a section must hold, looked up by its id alone; the search goes through all five modules.
  struct Want {
    const char* id;
    const char* name;
    const char* description;
    const char* helptext;
  };
  const Want wants[] = {
      {"cutadapt_filtered_reads", "Filtered Reads",
       "<p>This plot shows the number of reads (SE) / pairs (PE) removed by Cutadapt.</p>", ""},
      {"cutadapt_trimmed_sequences_plot_3", "Trimmed Sequence Lengths (3' end)",
       "<p>This plot shows the number of reads with certain lengths of adapter trimmed (3' end).</p>", ""},
      {"seqfu-stats-lengths", "Sequence lengths", "<p>Sequence lengths statistics from <code>seqfu stats</code></p>",
       "<ul>\n<li>Mean: average sequence length</li>\n<li>N50: 50% of sequences are longer than this</li>\n"
       "<li>N75: 75% of sequences are longer than this</li>\n<li>N90: 90% of sequences are longer than this</li>\n"
       "<li>auN: Area under the Nx sequence length curve</li>\n<li>Min: minimum sequence length</li>\n"
       "<li>Max: maximum sequence length</li>\n</ul>"},
      {"seqfu-stats-counts", "Sequence counts", "<p>Sequence count statistics from <code>seqfu stats</code></p>", ""},
      {"snpsplit-stats", "Snpsplit Statistics", "<p>Parsed statistics from Snpsplit.</p>", ""},
      {"umicollapse-stats", "UMICollapse Statistics", "<p>Parsed statistics from UMICollapse.</p>", ""},
      {"preseq_plot", "Library Complexity",
       "<p>Expected distinct read yield from the library complexity estimation.</p>", ""},
  };
  CutadaptModule cutadapt;
  SeqfuModule seqfu;
  SnpsplitModule snpsplit;
  UmicollapseModule umicollapse;
  PreseqModule preseq;
  // Pairs each module, through which run() is called, with its base, where the sections are. The
  // pointers refer to the objects above, which must stay alive until the last check, as the
  // section pointers below do too.
  const std::vector<std::pair<ReportfoldModule*, const BaseReportfoldModule*>> modules = {
      {&cutadapt, &cutadapt.base}, {&seqfu, &seqfu.base}, {&snpsplit, &snpsplit.base},
      {&umicollapse, &umicollapse.base}, {&preseq, &preseq.base}};
  // All modules run before the first lookup, since a run that still added sections could move the
  // ones already pointed to.
  for (const auto& [module, base] : modules) ASSERT_FALSE(module->run().has_value()) << module->name();
  for (const Want& w : wants) {
    SCOPED_TRACE(w.id);
    const Section* s = nullptr;
    // The first module that has the id is taken; later ones are not asked any more.
    for (const auto& [module, base] : modules)
      if (!s) s = section(*base, w.id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, w.name);
    EXPECT_EQ(s->description, w.description);
    EXPECT_EQ(s->helptext, w.helptext);
  }
}

TEST(GroupERegistry, RegistryOrderOfTheGroup) {
  const auto ids = registered_modules();
  // Gives an id's position in the registry; an id that is not registered gets the position past
  // the end.
  auto at = [&](const char* id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  const char* order[] = {"umicollapse", "ganon",    "seqfu",    "preseq",   "salmon",
                         "cutadapt",    "kallisto", "minionqc", "qualimap", "snpsplit"};
  // Each id is compared with the one before it in the list. Other groups' modules may stand
  // between them, as only the order counts.
  for (std::size_t i = 1; i < std::size(order); ++i) EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
  PreseqModule p;
  // The length pins the whole text without repeating it here. Any change of wording that alters
  // the length needs a new number.
  EXPECT_EQ(p.base.info.size(), 319u);
  // rfind with position 0 can match only at the start, so this checks how the text begins.
  EXPECT_EQ(p.base.info.rfind("estimates the complexity of a library", 0), 0u);
}

}  // namespace
}  // namespace orvan::reportfold::modules::group_c_test
