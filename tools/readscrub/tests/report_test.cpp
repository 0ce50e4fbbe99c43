/*
 * Checks the JSON and HTML reports at two levels. The Report tests build statistics by hand, pass
 * them to json_report_text and html_report_text, then parse the JSON and search the raw text for
 * what parsing cannot show: layout, escaping and order. Where a figure appears in both reports,
 * the page is compared with the parsed JSON, so the two writers must agree. The Program tests run
 * the built binary through a shell and judge it by its exit status, its standard error and the
 * files it leaves in a temporary folder.
 */
#include "orvan/readscrub/report.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <orvan/base/json.hpp>
#include <sstream>
#include <vector>

#include "test_util.hpp"

namespace orvan::readscrub {
namespace {

using test::make_read;

TEST(Report, NumberForms) {
  struct Case {
    double v;
    const char* text;
  };
  // Six significant digits, trailing zeros dropped: 2/3 gives 0.666667 and 1234567 gives
  // 1.23457e+06. The switch to an exponent comes between 0.0001 and 0.00001234. The sign survives
  // on zero and infinity but not on NaN, which is "nan" for either sign bit.
  for (const auto& c : std::vector<Case>{{0.5, "0.5"},
                                         {2.0 / 3.0, "0.666667"},
                                         {1234567, "1.23457e+06"},
                                         {0.0001, "0.0001"},
                                         {0.00001234, "1.234e-05"},
                                         {1.0, "1"},
                                         {100.0, "100"},
                                         {0.0, "0"},
                                         {-0.0, "-0"},
                                         {std::numeric_limits<double>::quiet_NaN(), "nan"},
                                         {-std::numeric_limits<double>::quiet_NaN(), "nan"},
                                         {std::numeric_limits<double>::infinity(), "inf"},
                                         {-std::numeric_limits<double>::infinity(), "-inf"}}) {
    EXPECT_EQ(g6(c.v), c.text);
  }
  // Digits are grouped in threes from the right and the sign is not counted as one, so -1234
  // becomes -1,234 while 999 stays whole.
  EXPECT_EQ(format_number(1234567), "1,234,567");
  EXPECT_EQ(format_number(999), "999");
  EXPECT_EQ(format_number(-1234), "-1,234");
  EXPECT_EQ(format_number(0), "0");
}

// Owns everything a ReportInput points to, so a fixture must outlive each input made from it.
// Because the input holds addresses, a test may still change o or f before it asks for the text.
// Options stands first because members are initialised in declaration order and the four Stats are
// built from it.
struct Fixture {
  Options o;
  Stats b1{o, false}, a1{o, false}, b2{o, true}, a2{o, true};
  FilterResult f{true};
  // The parentheses matter: with braces, 600 and 0 would be the two elements of the vector. The
  // 600 entries run past the 512 histogram entries that JsonPairedEnd expects in the report.
  std::vector<std::int64_t> hist = std::vector<std::int64_t>(600, 0);
  Fixture() {
    // All four Stats get the same two reads, of 10 and 4 bases. Hence the figures the tests
    // expect: 2 reads per Stats, 4 for a pair, a mean length of (10 + 4) / 2 = 7, and 10 cycles
    // from the longer read.
    for (Stats* s : {&b1, &a1, &b2, &a2}) {
      s->stat_read(make_read("@a", "ACGTACGTAC"));
      s->stat_read(make_read("@b", "GGCC", '#'));
    }
    // Entry 512 is reported as "unknown" and is deliberately larger than entry 7. A peak of 7
    // therefore shows that the unknown count takes no part in the search for the peak.
    hist[7] = 5;
    hist[512] = 9;
  }
  // A single-end input leaves the read 2 and insert size pointers unset, and the tests expect the
  // matching sections to be absent from the reports. The last command argument holds a quote and a
  // backslash, the two printable characters that JSON must escape.
  ReportInput input(bool paired) {
    ReportInput in;
    in.options = &o;
    in.read1_before = &b1;
    in.read1_after = &a1;
    if (paired) {
      in.read2_before = &b2;
      in.read2_after = &a2;
      in.insert_sizes = &hist;
    }
    in.filter = &f;
    in.command = {"/bin/readscrub", "--in1", "a\"b\\c"};
    return in;
  }
};

TEST(Report, JsonSingleEnd) {
  Fixture fx;
  fx.o.adapter.adapter_sequence = "";
  std::string text = json_report_text(fx.input(false));
  // j is not const, so operator[] on a missing key would insert a null. Absence is therefore
  // tested with contains.
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["summary"]["sequencing"], "single end (10 cycles)");
  EXPECT_EQ(j["summary"]["before_filtering"]["total_reads"], 2);
  EXPECT_FALSE(j["summary"]["before_filtering"].contains("read2_mean_length"));
  EXPECT_EQ(j["summary"]["before_filtering"]["read1_mean_length"], 7);
  EXPECT_FALSE(j.contains("insert_size"));
  EXPECT_FALSE(j.contains("read2_before_filtering"));
  EXPECT_FALSE(j.contains("adapter_cutting"));
  EXPECT_EQ(j["duplication"]["rate"], 0);
  EXPECT_EQ(j["read1_before_filtering"]["quality_curves"]["A"].size(), 10u);
  // One entry for each 5-mer, 4^5 = 1024, including those never seen. ACGTA counts 2 because
  // ACGTACGTAC holds it at offsets 0 and 4; GGCC is too short to hold any 5-mer.
  EXPECT_EQ(j["read1_before_filtering"]["kmer_count"].size(), 1024u);
  EXPECT_EQ(j["read1_before_filtering"]["kmer_count"]["ACGTA"], 2);
  // Every argument is followed by a space, the last one too, so the joined command ends in a
  // blank. The next check finds the same string in its escaped form, as the last member of the
  // report.
  EXPECT_EQ(j["command"], "/bin/readscrub --in1 a\"b\\c ");
  EXPECT_NE(text.find("\n\t\"command\": \"/bin/readscrub --in1 a\\\"b\\\\c \"\n}"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  EXPECT_NE(text.find("\t\t\t\"total_reads\":2,\n"), std::string::npos);
  // Parsing would hide the layout, so the raw text is searched. AAAAT directly follows AAAAA on
  // the same line, which means that the k-mers are not in alphabetical order, where AAAAC would
  // come next.
  EXPECT_NE(text.find("\t\t\t\"AAAAA\":0,\t\t\t\"AAAAT\":0,"), std::string::npos);
}

// The report stays JSON whatever bytes the names hold: a name that is not UTF-8 (a file of a
// file system that does not enforce it) has each bad sequence written as U+FFFD, a valid one is
// written byte for byte, control characters escaped.
TEST(Report, JsonStringsStayJson) {
  struct Case {
    std::string name;     // the input's name on the command line
    std::string written;  // as the report's text holds it
    std::string decoded;  // as a JSON reader reads it
  };
  const std::string replacement = "\xEF\xBF\xBD";
  // The literals are split after \xA9 because a hex escape swallows every hex digit that follows,
  // and the c of the next word is one. In the fourth case a three-byte character is cut after two
  // bytes and gives one replacement character, not two. Byte 0x7F is written as it is, since JSON
  // demands escapes only below 0x20.
  const std::vector<Case> cases = {
      {"in.fq", "in.fq", "in.fq"},
      {"\xC3\xA9"
       "chantillon_\xE2\x82\xAC.fq",
       "\xC3\xA9"
       "chantillon_\xE2\x82\xAC.fq",
       "\xC3\xA9"
       "chantillon_\xE2\x82\xAC.fq"},
      {"in\xE9.fq", "in" + replacement + ".fq", "in" + replacement + ".fq"},
      {"cut\xE2\x82", "cut" + replacement, "cut" + replacement},
      {"a\tb\x01\x7F", "a\\tb\\u0001\x7F", "a\tb\x01\x7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Fixture fx;
    // The same name serves as an adapter sequence, which the report writes as an object key, and
    // as a command argument, which it writes inside a value. Both routes must escape it alike.
    fx.f.read1_adapter_counts = {{c.name, 3}};
    fx.o.adapter.has_adapter1 = true;
    ReportInput in = fx.input(true);
    in.command = {"/bin/readscrub", "--in1", c.name};
    const std::string text = json_report_text(in);
    EXPECT_NE(text.find("\n\t\"command\": \"/bin/readscrub --in1 " + c.written + " \"\n}"), std::string::npos);
    const auto j = nlohmann::json::parse(text);
    EXPECT_EQ(j["command"], "/bin/readscrub --in1 " + c.decoded + " ");
    EXPECT_EQ(j["adapter_cutting"]["read1_adapter_counts"][c.decoded], 3);
  }
}

TEST(Report, JsonPairedEnd) {
  Fixture fx;
  fx.o.in2 = "r2.fq";
  fx.o.adapter.adapter_sequence = "AGATCGGAAGAGC";
  fx.o.adapter.has_adapter1 = true;
  fx.o.poly_x.enabled = true;
  fx.o.correction = true;
  // Read 1's counts add up to 100, so G with 1 is a 1% share and is still listed. Read 2's add up
  // to 1000, so CC with 5 is 0.5% and goes into "others". The cut is on the share, not on the
  // count: 5 is folded away while 1 is kept. The expected text puts the smallest count first.
  fx.f.read1_adapter_counts = {{"AAA", 90}, {"CC", 9}, {"G", 1}};
  fx.f.read2_adapter_counts = {{"AAA", 995}, {"CC", 5}};
  std::string text = json_report_text(fx.input(true));
  auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["summary"]["sequencing"], "paired end (10 cycles + 10 cycles)");
  EXPECT_EQ(j["summary"]["after_filtering"]["total_reads"], 4);
  EXPECT_EQ(j["insert_size"]["histogram"].size(), 512u);
  EXPECT_EQ(j["insert_size"]["peak"], 7);
  EXPECT_EQ(j["insert_size"]["unknown"], 9);
  EXPECT_EQ(j["adapter_cutting"]["read1_adapter_sequence"], "AGATCGGAAGAGC");
  EXPECT_EQ(j["adapter_cutting"]["read2_adapter_sequence"], "unspecified");
  EXPECT_NE(text.find("\"read1_adapter_counts\": {\"G\":1, \"CC\":9, \"AAA\":90},\n"), std::string::npos);
  EXPECT_NE(text.find("\"read2_adapter_counts\": {\"AAA\":995, \"others\":5}\n"), std::string::npos);
  EXPECT_NE(text.find("\t\"polyx_trimming\": \t{\n\t\t\t\"total_polyx_trimmed_reads\": 0,\n"), std::string::npos);
  EXPECT_TRUE(j["filtering_result"].contains("corrected_bases"));
  EXPECT_TRUE(j.contains("read2_after_filtering"));
}

TEST(Report, Html) {
  Fixture fx;
  fx.o.report_title = "<b>run</b>";
  // Differs on purpose from the 2 reads in the statistics: the total reads row below must show 2,
  // taken from the Stats and not from the filter counts.
  fx.f.filter_read_stats[PASSED] = 3;
  std::string single = html_report_text(fx.input(false));
  EXPECT_NE(single.find("<title>&lt;b&gt;run&lt;/b&gt;</title>"), std::string::npos);
  // The charting script is inline: nothing is loaded from the network.
  EXPECT_EQ(single.find("<script src="), std::string::npos);
  EXPECT_NE(single.find("plotly.js v2.35.2"), std::string::npos);
  // Inline scripts run in document order, so the library has to stand before the first call to
  // Plotly.newPlot, or that call would meet an undefined name.
  EXPECT_LT(single.find("plotly.js v2.35.2"), single.find("Plotly.newPlot("));
  EXPECT_NE(single.find("<tr><td>total reads</td><td>2</td><td>2</td></tr>"), std::string::npos);
  EXPECT_EQ(single.find("Duplication rate"), std::string::npos);
  EXPECT_EQ(single.find("Read2"), std::string::npos);
  EXPECT_EQ(single.find("Adapter cutting"), std::string::npos);
  EXPECT_NE(single.find(
                "name: 'mean', type: 'scatter', mode: 'lines', line: { color: '#1abc9c', width: 2, dash: 'dash' } },"),
            std::string::npos);
  auto in = fx.input(true);
  // As a percentage this is 1.23456, which the page rounds to four decimals: 1.2346%.
  in.duplication_rate = 0.0123456;
  std::string paired = html_report_text(in);
  EXPECT_NE(paired.find("<tr><td>total reads</td><td>4</td><td>4</td></tr>"), std::string::npos);
  EXPECT_NE(paired.find("<p>Duplication rate: <b>1.2346%</b></p>"), std::string::npos);
  EXPECT_NE(paired.find("<div id='Read2_content_after' class='chart'></div>"), std::string::npos);
  EXPECT_NE(paired.find("<p>Generated by readscrub v0.2.0</p>"), std::string::npos);
}

// The page's General table shows the JSON summary's figures, single-end and paired, before and
// after: both reads of a pair in every row, whatever the filter counts say.
TEST(Report, HtmlFiguresAreTheJsonSummary) {
  for (bool paired : {false, true}) {
    SCOPED_TRACE(paired);
    Fixture fx;
    fx.f.filter_read_stats[PASSED] = 7;  // counted otherwise than the reads written
    // Only the after side gets extra reads, so swapped columns would show: single-end the bases go
    // from 14 to 20, paired from 28 to 44. The quality '5' is 20, which counts towards Q20 but not
    // Q30 and so sets those two rows apart.
    fx.a1.stat_read(make_read("@c", "ACGTTT"));
    fx.a2.stat_read(make_read("@d", "GGGCCCAAAT", '5'));
    auto in = fx.input(paired);
    const std::string page = html_report_text(in);
    const auto j = nlohmann::json::parse(json_report_text(in))["summary"];
    auto figure = [&](const char* stage, const char* key) { return format_number(j[stage][key].get<std::int64_t>()); };
    // A share of the bases of the same stage, with two decimals.
    auto share = [&](const char* stage, const char* key) {
      char text[32];
      std::snprintf(text, sizeof text, "%.2f",
                    j[stage][key].get<double>() * 100.0 / j[stage]["total_bases"].get<double>());
      return std::string(text);
    };
    for (const auto& [label, key] : std::vector<std::pair<std::string, const char*>>{{"total reads", "total_reads"},
                                                                                     {"total bases", "total_bases"}}) {
      EXPECT_NE(page.find("<tr><td>" + label + "</td><td>" + figure("before_filtering", key) + "</td><td>" +
                          figure("after_filtering", key) + "</td></tr>"),
                std::string::npos)
          << label;
    }
    for (const auto& [label, key] :
         std::vector<std::pair<std::string, const char*>>{{"Q20 bases", "q20_bases"}, {"Q30 bases", "q30_bases"}}) {
      EXPECT_NE(page.find("<tr><td>" + label + "</td><td>" + figure("before_filtering", key) + " (" +
                          share("before_filtering", key) + "%)</td><td>" + figure("after_filtering", key) + " (" +
                          share("after_filtering", key) + "%)</td></tr>"),
                std::string::npos)
          << label;
    }
    // GC is not in the summary as a count: the page's cells agree with its rates.
    const auto gc_at = page.find("<tr><td>GC content</td><td>");
    ASSERT_NE(gc_at, std::string::npos);
    // 27 is the length of the searched "<tr><td>GC content</td><td>", so the substring starts at
    // the cell's number, and stod stops at the first character that cannot belong to it. The
    // tolerance allows for the rounding on the page. This reads the before column only.
    EXPECT_NEAR(std::stod(page.substr(gc_at + 27)), j["before_filtering"]["gc_content"].get<double>() * 100.0, 0.01);
  }
}

// The page's filtering table shows each filter's own count, as the JSON summary does: counts
// that all differ, so a row reading another filter's count shows.
TEST(Report, HtmlFilterRowsAreTheJsonCounts) {
  Fixture fx;
  fx.o.low_complexity.enabled = true;
  fx.f.filter_read_stats[PASSED] = 11;
  fx.f.filter_read_stats[LOW_QUALITY] = 12;
  fx.f.filter_read_stats[TOO_MANY_N] = 13;
  fx.f.filter_read_stats[TOO_SHORT] = 14;
  fx.f.filter_read_stats[TOO_LONG] = 15;
  fx.f.filter_read_stats[LOW_COMPLEXITY] = 16;
  const auto in = fx.input(false);
  const std::string page = html_report_text(in);
  const auto j = nlohmann::json::parse(json_report_text(in))["filtering_result"];
  const std::vector<std::pair<std::string, const char*>> rows = {
      {"passed filter", "passed_filter_reads"}, {"low quality", "low_quality_reads"},
      {"too many N", "too_many_N_reads"},       {"too short", "too_short_reads"},
      {"too long", "too_long_reads"},           {"low complexity", "low_complexity_reads"}};
  // The expected cell is built from the JSON value rather than from 11 to 16, so a row passes only
  // when both writers took the same count for that label.
  for (const auto& [label, key] : rows) {
    EXPECT_NE(page.find("<tr><td>" + label + "</td><td>" + format_number(j[key].get<std::int64_t>()) + "</td></tr>"),
              std::string::npos)
        << label;
  }
}

// Each curve has one point per position, at that position, with that position's own value:
// the read's qualities climb by one every 100 bases over 3000 positions.
TEST(Report, HtmlChartsHoldOneValuePerPosition) {
  Options o;
  Stats before{o, false}, after{o, false};
  std::string bases, quals;
  // With a single read, the mean at a position is that read's own quality there. The integer
  // division i / 100 gives 0 to 29, so the qualities run from 5 to 34.
  for (std::size_t i = 0; i < 3000; ++i) {
    bases.push_back("ACGT"[(i * 7 + i / 3) % 4]);
    quals.push_back(static_cast<char>('!' + 5 + i / 100));
  }
  for (Stats* s : {&before, &after}) s->stat_read(Read{"@long", bases, "+", quals});
  FilterResult f{true};
  ReportInput in;
  in.options = &o;
  in.read1_before = &before;
  in.read1_after = &after;
  in.filter = &f;
  const std::string page = html_report_text(in);
  // The inner find locates the chart's call and the outer one the first 'mean' curve after it. If
  // the call is missing, the outer search starts at npos and fails too, so the one assertion
  // covers both. The rfind below then steps back to the opening of that curve's own object, where
  // its x and y lists begin.
  const std::size_t mean = page.find("name: 'mean'", page.find("Plotly.newPlot('Read1_quality_before'"));
  ASSERT_NE(mean, std::string::npos);
  const std::size_t at = page.rfind("{ x: [", mean);
  // The 6 is the length of "{ x: [", and the 4 used for y further down is that of "y: [".
  const std::string x = page.substr(at + 6, page.find(']', at) - at - 6);
  std::string want_x;
  for (int k = 1; k <= 3000; ++k) want_x += (k > 1 ? ", " : "") + std::to_string(k);
  EXPECT_EQ(x, want_x);
  const std::size_t y_at = page.find("y: [", at) + 4;
  std::vector<std::string> y;
  std::stringstream ys(page.substr(y_at, page.find(']', y_at) - y_at));
  // The pieces are not trimmed, so the comparisons below hold only if the y values are joined by a
  // bare comma, unlike the x values, which are joined by a comma and a space.
  for (std::string v; std::getline(ys, v, ',');) y.push_back(v);
  ASSERT_EQ(y.size(), 3000u);
  // The indices sit on both sides of a step: 99 gives 5.00 and 100 gives 6.00, 1999 gives 24.00
  // and 2000 gives 25.00. The last position, 2999, gives 34.00.
  for (std::size_t k : {0u, 99u, 100u, 1999u, 2000u, 2999u}) {
    EXPECT_EQ(y[k], fmt::format("{:.2f}", 5.0 + static_cast<double>(k / 100))) << k;
  }
}

// The program end to end, as the engine starts it.
std::string program() { return std::string(ORVAN_BINARY_DIR) + "/bin/readscrub"; }

// Standard error goes to the file err, overwritten by each run, and standard output is dropped.
// The arguments pass through the shell unquoted, so paths must hold no spaces or shell characters.
// std::system returns a wait status, which has to be decoded before it can be compared with an
// exit code; -1 means there was no normal exit.
int run(const std::string& args, const std::string& err) {
  int status = std::system((program() + " " + args + " 2>" + err + " >/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, PairedDemoReads) {
  std::string in1 = test::demo_reads(1), in2 = test::demo_reads(2);
  if (in1.empty()) GTEST_SKIP() << "demo reads absent";
  test::TempDir dir;
  std::string args = "--in1 " + in1 + " --out1 " + dir.file("clean_R1.fastq.gz") + " --json " + dir.file("r.json") +
                     " --html " + dir.file("r.html") + " --thread 4 --length_required 30 --in2 " + in2 + " --out2 " +
                     dir.file("clean_R2.fastq.gz");
  ASSERT_EQ(run(args, dir.file("err.txt")), 0) << test::read_file(dir.file("err.txt"));
  auto j = nlohmann::json::parse(test::read_file(dir.file("r.json")));
  EXPECT_GT(j["summary"]["after_filtering"]["total_reads"].get<std::int64_t>(), 50000);
  EXPECT_TRUE(j.contains("insert_size"));
  // The page's figures are the JSON's, on real reads too.
  const std::string page = test::read_file(dir.file("r.html"));
  for (const char* key : {"total_reads", "total_bases", "q20_bases", "q30_bases"}) {
    std::string label = key;
    std::replace(label.begin(), label.end(), '_', ' ');
    if (label[0] == 'q') label[0] = 'Q';
    // The row is left open after the first figure because the Q20 and Q30 cells go on with a
    // percentage in brackets, while the totals close at once. The second figure is then found by
    // skipping "</td><td>", 9 characters.
    const std::string row =
        "<tr><td>" + label + "</td><td>" + format_number(j["summary"]["before_filtering"][key].get<std::int64_t>());
    const std::string after = format_number(j["summary"]["after_filtering"][key].get<std::int64_t>());
    const auto at = page.find(row);
    ASSERT_NE(at, std::string::npos) << key;
    const auto cell = page.find("</td><td>", at + row.size()) + 9;
    EXPECT_EQ(page.substr(cell, after.size() + 1).substr(0, after.size()), after) << key;
    // The character after the figure must end it. Otherwise 1,234 would also match the start of
    // 1,234,567.
    EXPECT_TRUE(page[cell + after.size()] == '<' || page[cell + after.size()] == ' ') << key;
  }
  std::string err = test::read_file(dir.file("err.txt"));
  EXPECT_EQ(err.rfind("readscrub v0.2.0\n", 0), 0u);
  EXPECT_NE(err.find("Paired-end mode: " + in1 + " + " + in2), std::string::npos);
  EXPECT_NE(err.find("=== Read2 after filtering ==="), std::string::npos);
  EXPECT_NE(err.find("JSON report: " + dir.file("r.json")), std::string::npos);
  EXPECT_GT(std::filesystem::file_size(dir.file("clean_R2.fastq.gz")), 1000u);
}

TEST(Program, ExitStatuses) {
  test::TempDir dir;
  std::string err = dir.file("err.txt");
  EXPECT_EQ(run("--trim_poly_g", err), 2);
  EXPECT_EQ(run("--in1 " + dir.file("missing.fq"), err), 1);
  // The whole of standard error is compared: a missing input is reported before the banner is
  // printed.
  EXPECT_EQ(test::read_file(err), "ERROR: file '" + dir.file("missing.fq") + "' doesn't exist\n");
  test::write_file(dir.file("bad.fq"), "@r\nACGT\n+\nII\n");
  // The record has 4 bases and 2 qualities. Damage found while reading ends with 255, whereas a
  // file refused beforehand ends with 1.
  EXPECT_EQ(run("--in1 " + dir.file("bad.fq") + " --json " + dir.file("j.json") + " --html " + dir.file("h.html"), err),
            255);
  EXPECT_NE(test::read_file(err).find("ERROR: sequence and quality have different length at line 4 of " +
                                      dir.file("bad.fq") + "\n"),
            std::string::npos)
      << test::read_file(err);
  // A destination that cannot be written is refused before any read is processed.
  EXPECT_EQ(run("--in1 " + dir.file("bad.fq") + " --json /nonexistent/j.json", err), 1);
  // The input here is the damaged file, which would give 255 once read. Status 1 with this message
  // shows that the destination was checked first.
  EXPECT_NE(test::read_file(err).find("ERROR: cannot write /nonexistent/j.json"), std::string::npos);
  EXPECT_EQ(test::read_file(err).find("Detecting adapter"), std::string::npos);
  test::write_file(dir.file("ok.fq"), "@r\nACGTACGTACGTACGTACGT\n+\nIIIIIIIIIIIIIIIIIIII\n");
  EXPECT_EQ(run("--in1 " + dir.file("ok.fq") + " --json /nonexistent/j.json --html " + dir.file("h.html"), err), 1);
  // Searching with rfind from position 0 tests only the start of the text. Here the error must be
  // present but not first, unlike the missing input above, and the page must not be left behind
  // although its own path is writable.
  EXPECT_EQ(test::read_file(err).rfind("ERROR: ", 0), std::string::npos);
  EXPECT_NE(test::read_file(err).find("ERROR: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.file("h.html")));
}

// A negative thread count runs one thread, as 0 does, and the ranges in the help of the shared
// window size and mean quality are no refusal: a mean quality no read reaches, or a window longer
// than the reads, cuts every read away.
TEST(Program, ThreadCountAndCuttingValuesOutsideTheHelpRangesRun) {
  test::TempDir dir;
  std::string reads;
  for (int i = 0; i < 4; ++i)
    reads += "@r" + std::to_string(i) + "\nACGTACGTACGTACGTACGTACGTACGTAC\n+\n" + std::string(30, 'I') + "\n";
  test::write_file(dir.file("in.fq"), reads);
  const std::string base =
      "--in1 " + dir.file("in.fq") + " -A --json " + dir.file("r.json") + " --html " + dir.file("r.html") + " ";
  struct Case {
    std::string args;
    std::int64_t kept;
  };
  // Each read has 30 bases of quality 'I', which is 40, so a required mean of 50 or 2147483647 is
  // out of reach and a window of 2000 is longer than the read. Those runs still have to end with
  // status 0, keeping no reads. With window and mean both 0, all 4 reads stay.
  for (const Case& c :
       {Case{"-w -3", 4}, Case{"-3 -M 50", 0}, Case{"-5 -3 -r -M 2147483647", 0},
        Case{"-3 --cut-tail-mean-quality 2147483647", 0}, Case{"-3 -W 2000", 0}, Case{"-3 -W 0 -M 0", 4}}) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(run(base + c.args, dir.file("err.txt")), 0) << test::read_file(dir.file("err.txt"));
    const auto j = nlohmann::json::parse(test::read_file(dir.file("r.json")));
    EXPECT_EQ(j["summary"]["after_filtering"]["total_reads"].get<std::int64_t>(), c.kept);
  }
}

// --version, the banner, the page's footer and the JSON report name one version.
// Both inputs' adapters are looked for side by side with two threads or more, one after the other
// with one: the messages come in the same order either way, and a faulty input ends the run at the
// same point with the same message.
TEST(Program, AdapterDetectionOfBothInputs) {
  test::TempDir dir;
  std::string good;
  for (unsigned i = 0; i < 12000; ++i)
    good += "@r" + std::to_string(i) + "\n" + test::random_bases(100, 900 + i) + "\n+\n" + std::string(100, 'I') + "\n";
  // Byte 5000 falls inside a record: reads 0 to 9 take 208 bytes each and later ones 209, so it
  // lies 95 characters into the quality line of @r23. That line becomes 95 I's plus "@broken", 102
  // characters against 100 bases, and is the first mismatch the reader meets.
  const std::string bad = good.substr(0, 5000) + "@broken\nACGT\n+\nII\n" + good.substr(5000);
  test::write_file(dir.file("good.fq"), good);
  test::write_file(dir.file("bad.fq"), bad);
  struct Case {
    const char *in1, *in2;
    int status;
  };
  for (const Case& c :
       {Case{"good.fq", "good.fq", 0}, Case{"good.fq", "bad.fq", 255}, Case{"bad.fq", "good.fq", 255}}) {
    std::string err[2];
    for (int threads : {1, 2}) {
      const std::string e = dir.file("err" + std::to_string(threads) + ".txt");
      const std::string args = std::string("--in1 ") + dir.file(c.in1) + " --in2 " + dir.file(c.in2) + " --out1 " +
                               dir.file("o1.fq") + " --out2 " + dir.file("o2.fq") + " --json " + dir.file("r.json") +
                               " --html " + dir.file("r.html") + " --detect_adapter_for_pe --thread " +
                               std::to_string(threads);
      EXPECT_EQ(run(args, e), c.status) << c.in1 << " " << c.in2;
      std::string text = test::read_file(e);
      // The text is cut before the elapsed time, which differs between runs. Where the phrase is
      // absent, find returns npos and substr keeps everything.
      err[threads - 1] = text.substr(0, text.find("time used"));
    }
    EXPECT_EQ(err[0], err[1]) << c.in1 << " " << c.in2;
    const auto one = err[1].find("Detecting adapter sequence for read1...\n");
    const auto two = err[1].find("Detecting adapter sequence for read2...\n");
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. When only read 2's input is damaged, read 1's messages must still come out
    // complete and first, even with two threads.
    if (c.status == 0 || c.in2 == std::string("bad.fq")) {
      EXPECT_LT(one, two);
      EXPECT_NE(err[1].find("No adapter detected for read1\n"), std::string::npos);
    } else {
      EXPECT_EQ(two, std::string::npos);  // the run ends on read 1 before read 2 is named
    }
    if (c.status != 0) {
      EXPECT_NE(err[1].find("ERROR: sequence and quality have different length"), std::string::npos);
    }
  }
}

// The program's version (--version, the banner, the timing line, the page's footer) is kept
// apart from the version the JSON report carries.
TEST(Program, ProgramAndReportVersions) {
  test::TempDir dir;
  test::write_file(dir.file("ok.fq"), "@r\nACGTACGTACGTACGTACGTACGTACGTACGT\n+\nIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII\n");
  const std::string out = dir.file("out.txt");
  // Calls the shell directly because run() discards standard output, which is where --version
  // prints.
  ASSERT_EQ(std::system((program() + " --version >" + out).c_str()), 0);
  EXPECT_EQ(test::read_file(out), "readscrub 0.2.0\n");
  ASSERT_EQ(run("--in1 " + dir.file("ok.fq") + " --json " + dir.file("r.json") + " --html " + dir.file("r.html"),
                dir.file("err.txt")),
            0);
  const std::string json_version =
      nlohmann::json::parse(test::read_file(dir.file("r.json")))["summary"]["readscrub_version"];
  EXPECT_EQ(json_version, "0.23.4");
  const std::string err = test::read_file(dir.file("err.txt"));
  EXPECT_EQ(err.rfind("readscrub v0.2.0\n", 0), 0u) << err;
  const std::size_t timing = err.rfind("\nreadscrub v0.2.0, time used: ");
  ASSERT_NE(timing, std::string::npos) << err;
  // " seconds\n" is 9 characters long. The assertion before it guarantees that the text is longer
  // than that, so the subtraction cannot wrap around.
  EXPECT_EQ(err.substr(err.size() - 9), " seconds\n") << err;
  EXPECT_NE(test::read_file(dir.file("r.html")).find("<p>Generated by readscrub v0.2.0</p>"), std::string::npos);
}

}  // namespace
}  // namespace orvan::readscrub
