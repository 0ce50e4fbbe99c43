// The modules of our own tools' outputs: reading single reports (hand-written from the report
// formats), the real reports of the demo reads (made by data/own_tools/make_fixtures.sh) through
// the whole program, and damaged files, which are logged and skipped.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "../../reportfold-config/tests/support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/search.hpp"
#include "reportfold/modules/annotwell.hpp"
#include "reportfold/modules/asmqual.hpp"
#include "reportfold/modules/readlens.hpp"
#include "reportfold/modules/readscrub.hpp"
#include "reportfold/modules/taxsorter.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/py_markdown.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace own_tools_test {

namespace fs = std::filesystem;
using config::testing::LogRecorder;
using config::testing::TempFolder;

const fs::path kFixtures = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data/own_tools";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  return std::move(text).str();
}

// A tab-separated data-folder table: sample -> column -> cell.
std::map<std::string, std::map<std::string, std::string>> read_tsv(const fs::path& p) {
  std::map<std::string, std::map<std::string, std::string>> out;
  std::istringstream in(slurp(p));
  std::string line;
  std::vector<std::string> header;
  auto split = [](const std::string& l) {
    std::vector<std::string> f;
    std::stringstream s(l);
    std::string x;
    while (std::getline(s, x, '\t')) f.push_back(x);
    if (!l.empty() && l.back() == '\t') f.push_back("");
    return f;
  };
  if (std::getline(in, line)) header = split(line);
  while (std::getline(in, line)) {
    auto f = split(line);
    for (std::size_t i = 1; i < f.size() && i < header.size(); ++i) out[f[0]][header[i]] = f[i];
  }
  return out;
}

struct Ran {
  int code;
  std::string err;
};

Ran run_reportfold(const std::vector<std::string>& args, const fs::path& cwd) {
  std::string command =
      "cd '" + cwd.string() + "' && '" + (fs::path(ORVAN_BINARY_DIR) / "bin" / "reportfold").string() + "'";
  for (const auto& a : args) command += " '" + a + "'";
  command += " 2>stderr.txt >/dev/null";
  const int status = std::system(command.c_str());
  Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(cwd / "stderr.txt")};
  fs::remove(cwd / "stderr.txt");
  return r;
}

class ReportfoldOwnTools : public ::testing::Test {
 protected:
  void SetUp() override {
    config::load_defaults();
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  void TearDown() override {
    config::load_defaults();
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  static Json file(const std::string& text, const std::string& fn = "/x/run.json", const std::string& s_name = "run") {
    return Json{{"fn", fn}, {"root", "/x"}, {"sp_key", "readscrub"}, {"f", text}, {"s_name", s_name}};
  }
  static report::Report& rep() { return report::REPORT().value; }
};

// ---- readscrub: one report at a time ----

TEST_F(ReportfoldOwnTools, ReadscrubSampleNameFromTheCommand) {
  struct Case {
    std::string command;
    std::string want;
  } cases[] = {
      {"readscrub -i /data/s1.fastq -o /out/s1.fastq", "s1"},
      {"readscrub --in1 A_R1.fastq.gz --in2 A_R2.fastq.gz --out1 x --out2 y", "A"},
      {"readscrub --out1 x --in1 /d/last.fq.gz", "last"},
      {"readscrub --in1 /d/my reads -z.fq --out1 x", "my reads"},
      {"readscrub --in1 /d/my reads.fq --out1 x", "my reads"},
      {"readscrub --in1 p_1.fq --in2 q_2.fq", "p_1_q_2"},
      {"readscrub --in1 p_1 --in2 q_2 -o x -O y", "p_1_q_2"},
  };
  for (const auto& c : cases) {
    ReadscrubModule m;
    m.parse_logs(file(Json{{"command", c.command}, {"duplication", {{"rate", 0.5}}}}.dump()));
    ASSERT_EQ(m.sample_stats.size(), 1u) << c.command;
    EXPECT_EQ(m.sample_stats.begin().key(), c.want) << c.command;
  }
}

TEST_F(ReportfoldOwnTools, ReadscrubCommandWithoutInputFallsBackToTheFileName) {
  for (const Json& command : {Json("readscrub --out1 x"), Json(12)}) {
    LogRecorder log;
    ReadscrubModule m;
    m.parse_logs(file(Json{{"command", command}, {"duplication", {{"rate", 0.5}}}}.dump(), "/x/run.json", "run"));
    EXPECT_EQ(m.sample_stats.begin().key(), "run");
    auto warnings = log.at(LogLevel::Warn);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Could not parse sample name from the readscrub command:\n" +
                               (command.is_string() ? command.get<std::string>() : "") +
                               "\nFalling back to extracting it from the file name: \"/x/run.json\" -> \"run\"");
  }
}

TEST_F(ReportfoldOwnTools, ReadscrubRecordAndCurves) {
  LogRecorder log;
  ReadscrubModule m;
  const Json report = {
      {"summary",
       {{"turboscrub_version", 3},
        {"readscrub_version", "0.23.4"},
        {"before_filtering", {{"total_reads", 200}}},
        {"after_filtering", {{"total_reads", 150}, {"q30_rate", 0.9}, {"note", "x"}}}}},
      {"filtering_result", {{"passed_filter_reads", "150"}, {"low_quality_reads", "abc"}, {"too_short_reads", true}}},
      {"duplication", {{"rate", 0.125}, {"histogram", {3, 1}}}},
      {"insert_size", {{"histogram", {0, 2, 2, 0, 0}}}},
      {"adapter_cutting",
       {{"adapter_trimmed_reads", 50}, {"read1_adapter_sequence", "AGATC"}, {"read1_adapter_counts", {{"A", 1}}}}},
      {"read1_before_filtering",
       {{"quality_curves", {{"mean", {30, "x", 31}}}},
        {"content_curves", {{"GC", {0.5, 0.25}}, {"N", Json::array()}}}}},
      {"command", "readscrub --in1 S_R1.fq --in2 S_R2.fq"}};
  m.parse_logs(file(report.dump()));
  ASSERT_TRUE(m.sample_stats.contains("S"));
  const Json want =
      Json::parse(R"({"filtering_result_passed_filter_reads": 150.0, "filtering_result_too_short_reads": 1.0,
      "pct_duplication": 12.5, "after_filtering_total_reads": 150, "after_filtering_q30_rate": 0.9,
      "before_filtering_total_reads": 200, "pct_surviving": 75.0, "adapter_cutting_adapter_trimmed_reads": 50,
      "pct_adapter": 25.0})");
  EXPECT_EQ(m.sample_stats["S"], want);
  EXPECT_EQ(m.sample_stats_unordered["S"].size(), want.size());
  EXPECT_EQ(log.at(LogLevel::Warn),
            (std::vector<std::string>{"readscrub: filtering_result.low_quality_reads is not a number",
                                      "readscrub: summary.after_filtering.note is not a number"}));
  EXPECT_EQ(m.duplication_plot_data["S"], (Curve{{1, 75.0}, {2, 25.0}}));
  EXPECT_EQ(m.insert_size_plot_data["S"], (Curve{{1, 0.0}, {2, 50.0}, {3, 50.0}}));
  EXPECT_EQ(m.quality_plot_data["read1_before_filtering"]["S"], (Curve{{1, 30.0}, {3, 31.0}}));
  EXPECT_EQ(m.gc_content_plot_data["read1_before_filtering"]["S"], (Curve{{1, 50.0}, {2, 25.0}}));
  EXPECT_TRUE(m.n_content_plot_data["read1_before_filtering"]["S"].empty());
  EXPECT_EQ(m.raw_reports["S"], report);
  ASSERT_EQ(m.base.versions["readscrub"].size(), 1u);
  EXPECT_EQ(m.base.versions["readscrub"][0].second, "0.23.4");  // the first key is not text
}

TEST_F(ReportfoldOwnTools, ReadscrubEdgeRecords) {
  // A rate written as text, a zero total and a zero histogram: none of those values.
  ReadscrubModule m;
  m.parse_logs(file(Json{{"command", "x -i a.fq"},
                         {"duplication", {{"rate", "0.1"}, {"histogram", {0, 0}}}},
                         {"summary", {{"before_filtering", {{"total_reads", 0}}}}},
                         {"filtering_result", {{"passed_filter_reads", 5}}},
                         {"adapter_cutting", {{"adapter_trimmed_reads", 1}}}}
                        .dump()));
  EXPECT_EQ(m.sample_stats["a"], Json::parse(R"({"filtering_result_passed_filter_reads": 5,
      "before_filtering_total_reads": 0, "adapter_cutting_adapter_trimmed_reads": 1})"));
  EXPECT_TRUE(m.duplication_plot_data.empty());
  // No block the record is made of: no sample, but its source, raw report and curves stay.
  ReadscrubModule bare;
  bare.parse_logs(file(Json{{"command", "x -i b.fq"}, {"insert_size", {{"histogram", {1}}}}}.dump()));
  EXPECT_TRUE(bare.sample_stats.empty());
  EXPECT_TRUE(bare.raw_reports.contains("b"));
  EXPECT_EQ(bare.insert_size_plot_data["b"], (Curve{{1, 100.0}}));
  EXPECT_TRUE(rep().data_sources.contains("readscrub"));
  // Both version keys as text: the first one is taken.
  ReadscrubModule both;
  both.parse_logs(file(
      Json{{"command", "x -i c.fq"}, {"summary", {{"readscrub_version", "2"}, {"turboscrub_version", "1"}}}}.dump()));
  EXPECT_EQ(both.base.versions["readscrub"], (decltype(both.base.versions)::mapped_type{{"c", "1"}}));
}

TEST_F(ReportfoldOwnTools, ReadscrubFilesThatAreNoReport) {
  LogRecorder log;
  ReadscrubModule m;
  m.parse_logs(file("{\"summary\": {\"before_filtering\": {"));  // cut short
  m.parse_logs(file("[1, 2]"));
  m.parse_logs(file("{\"summary\": {}}"));
  EXPECT_TRUE(m.raw_reports.empty());
  EXPECT_FALSE(rep().data_sources.contains("readscrub"));
  auto debug = log.at(LogLevel::Debug);
  ASSERT_EQ(debug.size(), 2u);
  EXPECT_EQ(debug[0].rfind("Could not parse readscrub JSON: ", 0), 0u);
  EXPECT_EQ(debug[1], "Missing 'command' field in readscrub JSON");
  // The one that is no JSON (a report cut short) is named.
  EXPECT_EQ(log.at(LogLevel::Warn), (std::vector<std::string>{"Could not parse readscrub report: /x/run.json"}));
}

TEST_F(ReportfoldOwnTools, ReadscrubDuplicateKeepsThePlace) {
  LogRecorder log;
  ReadscrubModule m;
  m.parse_logs(file(Json{{"command", "x -i a.fq"}, {"duplication", {{"rate", 0.1}}}}.dump()));
  m.parse_logs(file(Json{{"command", "x -i b.fq"}, {"duplication", {{"rate", 0.2}}}}.dump()));
  m.parse_logs(file(Json{{"command", "x -i a.fq"}, {"duplication", {{"rate", 0.3}}}}.dump()));
  EXPECT_EQ(m.sample_stats.begin().key(), "a");
  EXPECT_DOUBLE_EQ(m.sample_stats["a"]["pct_duplication"].get<double>(), 30.0);
  EXPECT_EQ(log.at(LogLevel::Debug), std::vector<std::string>{"Duplicate sample name found! Overwriting: a"});
}

// A later report of a sample replaces its record and every curve of the earlier one: a pair's
// read-2 curves, insert sizes and duplication leave the plots when a single-read run follows.
TEST_F(ReportfoldOwnTools, ReadscrubReplacedReportLeavesEveryCurve) {
  const auto read_curves = [](double quality) {
    return Json{{"quality_curves", {{"mean", {quality}}}}, {"content_curves", {{"GC", {0.5}}, {"N", {0.01}}}}};
  };
  ReadscrubModule m;
  m.parse_logs(file(Json{{"command", "readscrub --in1 S_R1.fq --in2 S_R2.fq"},
                         {"duplication", {{"rate", 0.1}, {"histogram", {3, 1}}}},
                         {"insert_size", {{"histogram", {0, 2}}}},
                         {"read1_before_filtering", read_curves(30)},
                         {"read2_before_filtering", read_curves(28)}}
                        .dump(),
                    "/x/pair.json"));
  m.parse_logs(file(Json{{"command", "readscrub --in1 S_R1.fq --in2 S_R2.fq"},
                         {"duplication", {{"rate", 0.2}}},
                         {"read1_before_filtering", read_curves(35)}}
                        .dump(),
                    "/y/single.json"));
  m.parse_logs(file(Json{{"command", "readscrub --in1 T.fq"}, {"read2_before_filtering", read_curves(20)}}.dump(),
                    "/x/other.json"));
  EXPECT_TRUE(m.duplication_plot_data.empty());
  EXPECT_TRUE(m.insert_size_plot_data.empty());
  for (SectionCurves* curves : {&m.quality_plot_data, &m.gc_content_plot_data, &m.n_content_plot_data}) {
    EXPECT_EQ((*curves)["read1_before_filtering"].size(), 1u);
    EXPECT_TRUE((*curves)["read1_before_filtering"].count("S"));
    // The other sample's read 2 stays; the replaced pair's does not.
    EXPECT_EQ((*curves)["read2_before_filtering"].size(), 1u);
    EXPECT_TRUE((*curves)["read2_before_filtering"].count("T"));
  }
  EXPECT_EQ(m.quality_plot_data["read1_before_filtering"]["S"], (Curve{{1, 35.0}}));
}

TEST_F(ReportfoldOwnTools, ReadscrubSubplotsInFixedOrder) {
  SectionCurves data;
  data["read2_after_filtering"]["s"] = {{1, 1.0}};
  data["read1_before_filtering"]["s"] = {{1, 1.0}};
  data["read1_after_filtering"]["s"] = {};  // no point: left out
  data["merged_and_filtered"]["s"] = {{1, 1.0}};
  auto got = filter_pconfig_pdata_subplots(data, "Sequence Quality");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->first,
            Json::parse(R"([{"name": "Read 1: Before filtering", "ylab": "R1 Before filtering: Sequence Quality"},
      {"name": "Read 2: After filtering", "ylab": "R2 After filtering: Sequence Quality"}])"));
  EXPECT_EQ(got->second.size(), 2u);
  SectionCurves empty_rows;
  empty_rows["read1_before_filtering"]["s"] = {};
  EXPECT_FALSE(filter_pconfig_pdata_subplots(empty_rows, "x"));
  EXPECT_FALSE(filter_pconfig_pdata_subplots({}, "x"));
}

TEST_F(ReportfoldOwnTools, ReadscrubGeneralStatisticsHeadersFollowTheSettings) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    auto& c = config::CONFIG().value;
    c.read_count_prefix = "K", c.read_count_desc = "thousands", c.read_count_multiplier = 0.001;
    c.sample_names_ignore = {"ctrl"};
  }
  ReadscrubModule m;
  m.parse_logs(file(Json{{"command", "x -i ctrl.fq"}, {"duplication", {{"rate", 0.1}}}}.dump()));
  m.parse_logs(file(Json{{"command", "x -i s.fq"}, {"duplication", {{"rate", 0.1}}}}.dump()));
  m.sample_stats_unordered = m.base.ignore_samples(std::move(m.sample_stats_unordered));
  readscrub_general_stats_table(m);
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const auto& block = rep().general_stats[0];
  EXPECT_EQ(block.headers.size(), 7u);
  const Json& reads = block.headers["filtering_result_passed_filter_reads"];
  EXPECT_EQ(reads["title"], "K Reads After Filtering");
  EXPECT_EQ(reads["description"], "Total reads after filtering (thousands)");
  EXPECT_EQ(reads["modify"], 0.001);
  EXPECT_EQ(block.headers["after_filtering_q30_bases"]["title"], "Mb Q30 bases");
  EXPECT_EQ(block.headers["after_filtering_q30_rate"]["hidden"], true);
  EXPECT_EQ(block.rows.size(), 1u);
  EXPECT_TRUE(block.rows.contains("s"));
}

// The seven columns with the built-in count settings: each header's attributes, in their order,
// and the values as the record holds them (rates and counts scaled by "modify" alone).
TEST_F(ReportfoldOwnTools, ReadscrubGeneralStatisticsColumns) {
  ReadscrubModule m;
  m.parse_logs(file(Json{{"command", "x -i s.fq"}, {"duplication", {{"rate", 0.1}}}}.dump()));
  readscrub_general_stats_table(m);
  ASSERT_EQ(rep().general_stats.size(), 1u);
  const Json want = Json::parse(R"json({
    "pct_duplication": {"title": "% Duplication", "description": "Duplication rate before filtering",
      "max": 100, "min": 0, "suffix": "%", "scale": "RdYlGn-rev", "namespace": "readscrub"},
    "after_filtering_q30_rate": {"title": "% > Q30", "description": "Percentage of reads > Q30 after filtering",
      "min": 0, "max": 100, "modify": 100.0, "scale": "GnBu", "suffix": "%", "hidden": true,
      "namespace": "readscrub"},
    "after_filtering_q30_bases": {"title": "Mb Q30 bases", "description": "Bases > Q30 after filtering (millions)",
      "min": 0, "modify": 0.000001, "scale": "GnBu", "shared_key": "base_count", "hidden": true,
      "namespace": "readscrub"},
    "filtering_result_passed_filter_reads": {"title": "M Reads After Filtering",
      "description": "Total reads after filtering (millions)", "min": 0, "scale": "Blues", "modify": 0.000001,
      "shared_key": "read_count", "namespace": "readscrub"},
    "after_filtering_gc_content": {"title": "GC content", "description": "GC content after filtering",
      "max": 100, "min": 0, "suffix": "%", "scale": "Blues", "modify": 100.0, "namespace": "readscrub"},
    "pct_surviving": {"title": "% PF", "description": "Percent reads passing filter", "max": 100, "min": 0,
      "suffix": "%", "scale": "BuGn", "namespace": "readscrub"},
    "pct_adapter": {"title": "% Adapter", "description": "Percentage adapter-trimmed reads", "max": 100, "min": 0,
      "suffix": "%", "scale": "RdYlGn-rev", "namespace": "readscrub"}})json");
  EXPECT_EQ(rep().general_stats[0].headers.dump(), want.dump());
  EXPECT_EQ(rep().general_stats[0].rows["s"], Json::parse(R"({"pct_duplication": 10.0})"));
}

// A run on one paired report: the count line, the six sections as named, and each plot's
// configuration as given (the duplication plot's own is this system's choice and is not checked).
TEST_F(ReportfoldOwnTools, ReadscrubRunSectionsAndPlots) {
  TempFolder here;
  const auto stage_curves = [](double q) {
    return Json{{"quality_curves", {{"mean", {q}}}}, {"content_curves", {{"GC", {0.5}}, {"N", {0.01}}}}};
  };
  const Json report = {{"command", "readscrub --in1 S_R1.fq --in2 S_R2.fq"},
                       {"filtering_result",
                        {{"passed_filter_reads", 9},
                         {"low_quality_reads", 1},
                         {"too_many_N_reads", 1},
                         {"low_complexity_reads", 1},
                         {"too_short_reads", 1},
                         {"too_long_reads", 1}}},
                       {"duplication", {{"rate", 0.1}, {"histogram", {3, 1}}}},
                       {"insert_size", {{"histogram", {1, 1}}}},
                       {"read2_after_filtering", stage_curves(29)},
                       {"read1_before_filtering", stage_curves(30)},
                       {"read2_before_filtering", stage_curves(28)},
                       {"read1_after_filtering", stage_curves(31)},
                       {"merged_and_filtered", stage_curves(32)}};
  const fs::path p = here.write("S/r.json", report.dump());
  {
    std::unique_lock lock(report::REPORT().lock);
    rep().register_file_match("readscrub", {p.string(), p.parent_path().string(), "readscrub"});
  }
  LogRecorder log;
  ReadscrubModule m;
  ASSERT_FALSE(m.run().has_value());
  EXPECT_EQ(log.at(LogLevel::Info), std::vector<std::string>{"Found 1 readscrub reports"});
  const std::vector<std::array<const char*, 4>> sections = {
      {"Filtered Reads", "readscrub-filtered-reads-chart", "readscrub_filtered_reads_plot",
       "Filtering statistics of sampled reads."},
      {"Duplication Rates", "readscrub-duprates", "readscrub_duprates_plot", "Duplication rates of sampled reads."},
      {"Insert Sizes", "readscrub-insert-size", "readscrub_insert_size_plot",
       "Insert size estimation of sampled reads."},
      {"Sequence Quality", "readscrub-seq-quality", "readscrub_seq_quality_plot",
       "Average sequencing quality over each base of all reads."},
      {"GC Content", "readscrub-seq-content-gc", "readscrub_seq_content_gc_plot",
       "Average GC content over each base of all reads."},
      {"N content", "readscrub-seq-content-n", "readscrub_seq_content_n_plot",
       "Average N content over each base of all reads."}};
  ASSERT_EQ(rep().sections.size(), sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& s = rep().sections[i];
    EXPECT_EQ(s.name, sections[i][0]);
    EXPECT_EQ(s.anchor, sections[i][1]);
    EXPECT_EQ(s.id, sections[i][2]);
    EXPECT_EQ(s.description, report::py_markdown::autoformat(sections[i][3])) << s.id;
    EXPECT_FALSE(s.plot.empty()) << s.id;
  }
  std::map<std::string, Json> configs;
  for (const Json& plot : rep().plot_data) configs[plot["config"]["id"].get<std::string>()] = plot["config"];
  const auto labels = [](const char* what) {
    Json out = Json::array();
    for (const auto& [name, prefix] :
         std::vector<std::pair<const char*, const char*>>{{"Read 1: Before filtering", "R1 Before filtering"},
                                                          {"Read 1: After filtering", "R1 After filtering"},
                                                          {"Read 2: Before filtering", "R2 Before filtering"},
                                                          {"Read 2: After filtering", "R2 After filtering"}})
      out.push_back(Json{{"name", name}, {"ylab", std::string(prefix) + ": " + what}});
    return out;
  };
  const Json want[] = {
      Json::parse(R"({"id": "readscrub_filtered_reads_plot", "title": "Readscrub: Filtered Reads", "ylab": "# Reads",
          "cpswitch_counts_label": "Number of Reads", "hide_zero_cats": false})"),
      Json::parse(R"({"id": "readscrub-insert-size-plot", "title": "Readscrub: Insert Size Distribution",
          "xlab": "Insert size", "ylab": "Read percent", "yCeiling": 100, "ymin": 0, "yLabelFormat": "{value}%",
          "tt_label": "{point.x}: {point.y:.2f}%", "xDecimals": false, "smooth_points": 300,
          "smooth_points_sumcounts": false})"),
      Json::parse(R"({"id": "readscrub-seq-quality-plot", "title": "Readscrub: Sequence Quality",
          "xlab": "Read Position", "ylab": "R1 Before filtering: Sequence Quality", "ymin": 0, "xDecimals": false})"),
      Json::parse(R"({"id": "readscrub-seq-content-gc-plot", "title": "Readscrub: Read GC Content",
          "xlab": "Read Position", "ylab": "R1 Before filtering: Base Content Percent", "ymax": 100, "ymin": 0,
          "xDecimals": false, "yLabelFormat": "{value}%", "tt_label": "{point.x}: {point.y:.2f}%"})"),
      Json::parse(R"({"id": "readscrub-seq-content-n-plot", "title": "Readscrub: Read N Content",
          "xlab": "Read Position", "ylab": "R1 Before filtering: Base Content Percent", "yCeiling": 100,
          "yMinRange": 5, "ymin": 0, "xDecimals": false, "yLabelFormat": "{value}%",
          "tt_label": "{point.x}: {point.y:.2f}%"})")};
  for (Json w : want) {
    const std::string id = w["id"];
    if (id == "readscrub-seq-quality-plot") w["data_labels"] = labels("Sequence Quality");
    if (id == "readscrub-seq-content-gc-plot" || id == "readscrub-seq-content-n-plot")
      w["data_labels"] = labels("Base Content Percent");
    ASSERT_TRUE(configs.count(id)) << id;
    EXPECT_EQ(configs[id].dump(), w.dump());
  }
  // The bar chart's categories in their order.
  std::vector<std::string> names;
  for (const Json& plot : rep().plot_data)
    if (plot["config"]["id"] == "readscrub_filtered_reads_plot")
      for (const Json& set : plot["datasets"]) names.push_back(set["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Passed Filter", "Low Quality", "Too Many N", "Low Complexity",
                                             "Too Short", "Too Long"}));
}

// ---- readlens: data texts and zips ----

TEST_F(ReportfoldOwnTools, ReadlensDataText) {
  const std::string text =
      "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\tx_1.fastq.gz\nTotal Sequences\t10\n"
      "%GC\t44\n>>END_MODULE\n>>Sequence Length Distribution\twarn\n#Length\tCount\n100\t4.0\n120-129\t6.0\n"
      ">>END_MODULE\n>>Sequence Duplication Levels\tpass\n#Total Deduplicated Percentage\t90.0\n"
      "#Duplication Level\tPercentage of total\n1\t90.0\n>10\t0.0\n>>END_MODULE\n";
  auto s = parse_readlens_data(text);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->version, "0.12.1");
  EXPECT_EQ(s->basic_statistics["Filename"], "x_1.fastq.gz");
  EXPECT_EQ(s->basic_statistics["Total Sequences"], 10.0);
  EXPECT_EQ(s->total_deduplicated_percentage, 90.0);
  EXPECT_EQ(s->statuses[1], (std::pair<std::string, std::string>{"sequence_length_distribution", "warn"}));
  EXPECT_EQ(s->sections["sequence_length_distribution"][1], Json::parse(R"({"length": "120-129", "count": 6.0})"));
  EXPECT_FALSE(parse_readlens_data("nothing here\n"));

  ReadlensModule m;
  m.samples.push_back(*s);
  m.samples[0].name = "x";
  readlens_general_stats(m);
  const Json& row = m.general_stats_rows["x"];
  EXPECT_DOUBLE_EQ(row["percent_duplicates"].get<double>(), 10.0);
  EXPECT_DOUBLE_EQ(row["avg_sequence_length"].get<double>(), (100 * 4 + 124 * 6) / 10.0);
  EXPECT_EQ(row["median_sequence_length"], 124.0);
  EXPECT_DOUBLE_EQ(row["percent_fails"].get<double>(), 0.0);
  // The status heat map: a row per section in first-seen order, a column per sample; a section a
  // sample lacks, or a status other than pass, warn and fail, leaves its cell empty.
  ReadlensSample other = m.samples[0];
  other.name = "y";
  other.statuses = {{"per_sequence_gc_content", "fail"}, {"basic_statistics", "odd"}};
  m.samples.push_back(other);
  const Json heat = readlens_status_heatmap_plot(m.samples);
  EXPECT_EQ(heat["plot_type"], "heatmap");
  EXPECT_EQ(heat["config"]["id"], "readlens-status-check-heatmap");
  EXPECT_EQ(heat["xcats"], Json::parse(R"(["x", "y"])"));
  EXPECT_EQ(heat["ycats"], Json::parse(R"(["Basic Statistics", "Sequence Length Distribution",
      "Sequence Duplication Levels", "Per Sequence GC Content"])"));
  EXPECT_EQ(heat["data"], Json::parse("[[1.0, null], [0.5, null], [1.0, null], [null, 0.25]]"));
  EXPECT_EQ(heat["config"]["value_names"]["0.25"], "fail");
  m.samples.pop_back();
  auto points = linegraph_data_avg_bp(m.samples, "sequence_length_distribution", "length", "count");
  ASSERT_TRUE(points);
  EXPECT_EQ((*points)[0].second, (std::vector<std::pair<Json, double>>{{Json(100), 4.0}, {Json(124), 6.0}}));
  EXPECT_FALSE(linegraph_data_avg_bp(m.samples, "adapter_content", "position", "x"));
}

// The status heat map's rows name the sections with each word's first letter in upper case, in
// any script: the report's data holds them so.
TEST_F(ReportfoldOwnTools, ReadlensStatusRowsCapitalisedInAnyScript) {
  TempFolder dir;
  dir.write("qc/s1_readlens/readlens_data.txt",
            "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\ts1.fastq.gz\n"
            "Total Sequences\t10\n>>END_MODULE\n>>\u03c9mega per_base gc\twarn\n>>END_MODULE\n"
            ">>\u00b5 \u00fftest\tpass\n>>END_MODULE\n");
  auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json data = Json::parse(slurp(dir.path / "out/reportfold_data/reportfold_data.json"));
  EXPECT_EQ(data["report_plot_data"]["readlens-status-check-heatmap"]["ycats"],
            Json::parse("[\"Basic Statistics\", \"\u03a9mega Per Base GC\", \"\u039c \u0178test\"]"));
}

// The median length is the first length at which the reads counted so far reach half of all of
// them: when exactly half are at or below one length, that length.
TEST_F(ReportfoldOwnTools, ReadlensMedianLengthAtHalfOfTheReads) {
  const struct {
    const char* distribution;  // "#Length\tCount" rows
    double median;
  } cases[] = {
      {"100\t2.0\n124\t2.0\n", 100}, {"124\t2.0\n100\t2.0\n", 100},  // rows in any order
      {"100\t1.0\n124\t3.0\n", 124}, {"100\t3.0\n124\t1.0\n", 100},
      {"100\t2.0\n124\t3.0\n", 124}, {"100\t1.0\n110\t1.0\n120-129\t2.0\n", 110},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\n") +
                             ">>END_MODULE\n>>Sequence Length Distribution\tpass\n#Length\tCount\n" + c.distribution +
                             ">>END_MODULE\n";
    auto s = parse_readlens_data(text);
    ASSERT_TRUE(s) << c.distribution;
    ReadlensModule m;
    m.samples.push_back(*s);
    m.samples[0].name = "x";
    readlens_general_stats(m);
    EXPECT_EQ(m.general_stats_rows["x"]["median_sequence_length"], c.median) << c.distribution;
  }
}

// The run's own filters: the ignore list by plain substring (an empty entry drops every sample),
// adapter series kept from 0.1 up, lengths told similar within 10, a repeated position keeping
// its first place with the later value.
TEST_F(ReportfoldOwnTools, ReadlensRunFilters) {
  const auto data_text = [](const std::string& file, const std::string& rows) {
    return "##ReadLens\t0.12.1\n>>Basic Statistics\tpass\n#Measure\tValue\nFilename\t" + file +
           "\n>>END_MODULE\n>>Sequence Length Distribution\tpass\n#Length\tCount\n" + rows +
           ">>END_MODULE\n>>Adapter "
           "Content\tpass\n#Position\tkept\tdropped\n1\t0.0\t0.05\n2\t0.1\t0.09\n>>END_MODULE\n";
  };
  const auto run = [&](const std::vector<std::string>& ignore, const std::string& second_rows) {
    SetUp();
    {
      std::unique_lock lock(config::CONFIG().lock);
      config::CONFIG().value.sample_names_ignore = ignore;
    }
    TempFolder here;
    const std::pair<std::string, std::string> texts[] = {
        {"a.fastq", "100\t5\n"}, {"my_ctrl.fastq", "200\t5\n"}, {"Ctrl_2.fastq", second_rows}};
    for (const auto& [file, rows] : texts) {
      const fs::path p = here.write(file + "/readlens_data.txt", data_text(file, rows));
      std::unique_lock lock(report::REPORT().lock);
      rep().register_file_match("readlens/data", {p.string(), p.parent_path().string(), "readlens/data"});
    }
    ReadlensModule m;
    auto result = m.run();
    std::vector<std::string> kept;
    for (const auto& s : m.samples) kept.push_back(s.name);
    return std::make_pair(result, kept);
  };
  const auto [result, kept] = run({"ctrl"}, "110\t5\n");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(kept, (std::vector<std::string>{"a", "Ctrl_2"}));
  const Json& headers = rep().general_stats.at(0).headers;
  EXPECT_EQ(headers["median_sequence_length"]["hidden"], false);  // 100 and 110: similar
  EXPECT_EQ(headers["avg_sequence_length"]["hidden"], true);
  std::vector<std::string> series;
  for (const Json& plot : rep().plot_data)
    if (plot["config"]["id"] == "readlens_adapter_content_plot")
      for (const Json& line : plot["datasets"][0]) series.push_back(line["name"]);
  EXPECT_EQ(series, (std::vector<std::string>{"Ctrl_2 - kept", "a - kept"}));
  EXPECT_EQ(run({"ctrl"}, "111\t5\n").first, std::nullopt);
  EXPECT_EQ(rep().general_stats.at(0).headers["median_sequence_length"]["hidden"], true);  // 11 apart
  EXPECT_EQ(run({""}, "110\t5\n").first, "ModuleNoSamplesFound");

  ReadlensSample s;
  s.name = "r";
  s.sections["x"] = Json::parse(R"([{"p": "1", "v": 1.0}, {"p": "3", "v": 3.0}, {"p": "1-2", "v": 9.0}])");
  auto points = linegraph_data_avg_bp({s}, "x", "p", "v");
  ASSERT_TRUE(points);
  EXPECT_EQ((*points)[0].second, (std::vector<std::pair<Json, double>>{{Json(1), 9.0}, {Json(3), 3.0}}));
}

TEST_F(ReportfoldOwnTools, ReadlensZip) {
  auto body = readlens_data_from_zip((kFixtures / "readlens_clean/clean_R1_readlens.zip").string());
  ASSERT_EQ(body.index(), 0u) << std::get<1>(body);
  auto s = parse_readlens_data(std::get<0>(body));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->basic_statistics["Filename"], "clean_R1.fastq.gz");
  TempFolder dir;
  const std::string whole = slurp(kFixtures / "readlens_clean/clean_R1_readlens.zip");
  auto cut = dir.write("cut_readlens.zip", whole.substr(0, whole.size() / 2));
  EXPECT_EQ(readlens_data_from_zip(cut.string()).index(), 1u);
  EXPECT_EQ(readlens_data_from_zip((dir.path / "none.zip").string()).index(), 1u);
  // What a zip inflates to is bounded by the log size limit.
  const std::size_t size = std::get<0>(body).size();
  EXPECT_EQ(readlens_data_from_zip((kFixtures / "readlens_clean/clean_R1_readlens.zip").string(), size).index(), 0u);
  auto refused = readlens_data_from_zip((kFixtures / "readlens_clean/clean_R1_readlens.zip").string(), size - 1);
  ASSERT_EQ(refused.index(), 1u);
  EXPECT_EQ(std::get<1>(refused),
            "the data text inflates beyond the log size limit of " + std::to_string(size - 1) + " bytes");
}

// ---- taxsorter and asmqual ----

// A report with no unclassified read starts at "root": the built-in pattern finds both kinds.
TEST_F(ReportfoldOwnTools, TaxsorterReportsAreFoundWithAndWithoutUnclassifiedReads) {
  config::load_defaults();
  Json pattern;
  {
    std::shared_lock lock(config::SP().lock);
    pattern = config::SP().value["taxsorter"];
  }
  TempFolder dir;
  for (const auto& [name, text, found] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"all.report", slurp(kFixtures / "taxsorter/demo_taxsorter.report"), true},
           {"some.report", slurp(kFixtures / "taxsorter/long_reads_taxsorter.report"), true},
           {"other.txt", "100.00\t5\t0\tR\t1\tsomething else\n", false}}) {
    const fs::path p = dir.write(name, text);
    core::SearchedFile file{fs::file_size(p), p, name, std::nullopt, false};
    EXPECT_EQ(core::search_file(pattern, file, 1000), found) << name;
  }
}

TEST_F(ReportfoldOwnTools, TaxsorterReportLines) {
  auto rows = parse_taxsorter_report(
      " 13.33\t4\t4\tU\t0\tunclassified\n 86.67\t26\t0\tR\t1\troot\n"
      "  8.00\t3\t2\t5\t7\tS1\t99\t      Sub strain\n");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[2].name, "Sub strain");
  EXPECT_EQ((*rows)[2].rank, "S1");
  // Rooted and direct counts each from their own column (they differ on every line but the first).
  EXPECT_EQ((*rows)[2].counts_rooted, 3);
  EXPECT_EQ((*rows)[2].counts_direct, 2);
  EXPECT_EQ((*rows)[1].counts_rooted, 26);
  EXPECT_EQ((*rows)[1].counts_direct, 0);
  EXPECT_EQ((*rows)[2].taxid, 99);
  EXPECT_DOUBLE_EQ((*rows)[0].percent, 13.33);
  EXPECT_FALSE(parse_taxsorter_report(" 13.33\t4\t4\tU\t0\tunclassified\n 86.6"));
  EXPECT_FALSE(parse_taxsorter_report(""));
}

TEST_F(ReportfoldOwnTools, TaxsorterSamplesPerRank) {
  const std::vector<std::string> sorted = {"a", "b", "c"};
  std::unordered_map<std::string, std::map<std::string, double>> genus = {{"c", {{"X", 1}}}, {"a", {{"X", 2}}}};
  EXPECT_EQ(samples_with_rank_data(sorted, genus), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(samples_with_rank_data(sorted, {}), std::vector<std::string>{});
  genus["B"] = {{"X", 1}};  // names compare exactly
  EXPECT_EQ(samples_with_rank_data(sorted, genus), (std::vector<std::string>{"a", "c"}));
}

// The top-taxa graph of a rank shows its five taxa of the largest summed shares over the samples,
// largest first, and puts the reads of the others under "other".
TEST_F(ReportfoldOwnTools, TaxsorterTopTaxaAreTheMostAbundant) {
  TaxsorterModule m;
  auto genus_report = [](std::vector<std::pair<std::string, std::int64_t>> genera) {
    std::int64_t total = 0;
    for (const auto& g : genera) total += g.second;
    std::vector<TaxsorterRow> rows = {{100.0, total, 0, "R", 1, "root"}};
    std::int64_t id = 10;
    for (const auto& [name, n] : genera)
      rows.push_back({100.0 * static_cast<double>(n) / static_cast<double>(total), n, n, "G", ++id, name});
    return rows;
  };
  // Summed shares: Gamma 70, Alpha 45, Eta 40, Beta 20, Delta 14, Zeta 7, Epsilon 4.
  m.reports["s1"] =
      genus_report({{"Alpha", 40}, {"Beta", 10}, {"Gamma", 30}, {"Delta", 8}, {"Epsilon", 2}, {"Zeta", 5}, {"Eta", 5}});
  m.reports["s2"] =
      genus_report({{"Alpha", 5}, {"Beta", 10}, {"Gamma", 40}, {"Delta", 6}, {"Epsilon", 2}, {"Zeta", 2}, {"Eta", 35}});
  m.top_taxa_barplot();
  Json plot;
  {
    std::shared_lock lock(report::REPORT().lock);
    plot = report::plot_data_by_id(report::REPORT().value)["taxsorter-top-n-plot-G"];
  }
  ASSERT_TRUE(plot.is_object()) << plot.dump();
  EXPECT_EQ(plot["samples"], Json::parse(R"(["s1", "s2"])"));
  std::vector<std::string> names;
  for (const auto& set : plot["datasets"]) names.push_back(set["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"Gamma", "Alpha", "Eta", "Beta", "Delta", "other"}));
  // Reads per sample: the taxa shown, then the classified reads of the two left out.
  EXPECT_EQ(plot["datasets"][0]["data"], Json::parse("[30.0, 40.0]"));
  EXPECT_EQ(plot["datasets"][5]["data"], Json::parse("[7.0, 4.0]"));
}

TEST_F(ReportfoldOwnTools, AsmqualHeaderNames) {
  AsmqualModule m;
  const Json f = {{"fn", "/x/report.tsv"}, {"root", "/x"}, {"sp_key", "asmqual"}, {"f", ""}, {"s_name", "report"}};
  EXPECT_EQ(asmqual_header_names("Assembly\ta.fasta\tb", m.base, f), (std::vector<std::string>{"Assembly", "a", "b"}));
  EXPECT_EQ(asmqual_header_names("Assembly", m.base, f), std::vector<std::string>{"Assembly"});
  // The name column's header is cleaned like the names.
  EXPECT_EQ(asmqual_header_names("names.fasta\ta.fasta", m.base, f), (std::vector<std::string>{"names", "a"}));
  EXPECT_EQ(asmqual_header_names("Assembly\ta\t", m.base, f), (std::vector<std::string>{"Assembly", "a", ""}));
  Json file = f;
  file["f"] = "Assembly\ta\tb\nN50\t100\tx\n";
  m.parse_asmqual_log(file);
  EXPECT_EQ(m.data, Json::parse(R"({"a": {"N50": 100}, "b": {}})"));
  // Counts stay whole, fractions stay numbers, the unaligned contigs' text is kept.
  const struct {
    const char* field;
    std::optional<Json> want;
  } values[] = {{"49", Json(49)},   {"44.99", Json(44.99)}, {"3 + 2 part", Json("3 + 2 part")},
                {" 7 ", Json(7)},   {"1e3", Json(1000.0)},  {"-", std::nullopt},
                {"", std::nullopt}, {"inf", std::nullopt},  {"3 + 2", std::nullopt}};
  for (const auto& v : values) {
    EXPECT_EQ(asmqual_value(v.field), v.want) << v.field;
    if (v.want) {
      EXPECT_EQ(asmqual_value(v.field)->is_number_integer(), v.want->is_number_integer()) << v.field;
    }
  }
}

// Each assembly gets an entry when it has none, and a later report's figures go into it one by
// one: a figure given again takes the earlier one's place (told once per report), a figure the
// later report does not give stays, and the source is the report that last gave figures. A
// column without a figure changes nothing and tells nothing.
TEST_F(ReportfoldOwnTools, AsmqualLaterReportsFiguresGoIntoTheEntry) {
  const std::string with_ref =
      "Assembly\tS1\tS2\n# contigs\t49\t60\nN50\t45000\t30000\nNG50\t44000\t29000\nGenome fraction (%)\t98.7\t97.1\n";
  const char* s2 = R"j({"# contigs": 60, "N50": 30000, "NG50": 29000, "Genome fraction (%)": 97.1})j";
  const struct {
    const char* what;
    const char* later;         // the text of the file read after with_ref
    const char* s1;            // the module's entry of S1
    const char* source_of_s1;  // the file named for S1
    const char* notice;        // the one replacement told, or none
  } cases[] = {
      {"a later report without a reference", "Assembly\tS1\n# contigs\t51\nN50\t46000\n",
       R"j({"# contigs": 51, "N50": 46000, "NG50": 44000, "Genome fraction (%)": 98.7})j", "/x/b/report.tsv",
       "asmqual: sample \"S1\" of /x/a/report.tsv is replaced by that of /x/b/report.tsv"},
      {"a later column without any figure", "Assembly\tS1\n# contigs\t-\n",
       R"j({"# contigs": 49, "N50": 45000, "NG50": 44000, "Genome fraction (%)": 98.7})j", "/x/a/report.tsv", nullptr},
      {"a later report of figures the earlier did not give", "Assembly\tS1\nL50\t3\n",
       R"j({"# contigs": 49, "N50": 45000, "NG50": 44000, "Genome fraction (%)": 98.7, "L50": 3})j", "/x/b/report.tsv",
       nullptr},
      {"two columns of one name in the later file", "Assembly\tS1\tS1\nN50\t46000\t47000\nL50\t3\t\n",
       R"j({"# contigs": 49, "N50": 47000, "NG50": 44000, "Genome fraction (%)": 98.7, "L50": 3})j", "/x/b/report.tsv",
       "asmqual: sample \"S1\" of /x/a/report.tsv is replaced by that of /x/b/report.tsv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::unique_lock lock(report::REPORT().lock);
      report::REPORT().value.reset();
    }
    LogRecorder logs;
    AsmqualModule m;
    m.parse_asmqual_log(Json{{"fn", "/x/a/report.tsv"}, {"root", "/x/a"}, {"sp_key", "asmqual"}, {"f", with_ref}});
    m.parse_asmqual_log(Json{{"fn", "/x/b/report.tsv"}, {"root", "/x/b"}, {"sp_key", "asmqual"}, {"f", c.later}});
    EXPECT_EQ(m.data, (Json{{"S1", Json::parse(c.s1)}, {"S2", Json::parse(s2)}})) << m.data.dump();
    {
      std::shared_lock lock(report::REPORT().lock);
      const Json& sources = rep().data_sources.at("asmqual").at("all_sections");
      EXPECT_EQ(sources.at("S1"), c.source_of_s1);
      EXPECT_EQ(sources.at("S2"), "/x/a/report.tsv");
    }
    // The notice, followed by the folder-prefix hint where the files lie in different folders.
    std::vector<std::string> told;
    for (const std::string& w : logs.at(LogLevel::Warn))
      if (w.find(" is replaced by ") != std::string::npos || w.find(" is left out: ") != std::string::npos)
        told.push_back(w);
    if (!c.notice) {
      EXPECT_TRUE(told.empty()) << told.front();
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind(c.notice, 0), 0u) << told[0];
  }
}

TEST_F(ReportfoldOwnTools, AnnotwellSummary) {
  auto s = parse_annotwell_summary("organism: Genus species strain \ncontigs: 3\nbases: 229880\nCDS: 268\ntRNA: 2\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, Json::parse(R"({"organism": "Genus species strain", "contigs": 3, "bases": 229880, "CDS": 268,
      "tRNA": 2})"));
  EXPECT_FALSE(parse_annotwell_summary("organism: x\ncontigs: 3\nCDS: -1\n"));
  EXPECT_FALSE(parse_annotwell_summary("organism: x\nbases: 3\n"));
  EXPECT_FALSE(parse_annotwell_summary("organism: x\ncontigs 3\n"));
}

// ---- the whole program on the demo reads' reports ----

// The fixture folders copied to a work folder, plus whatever the case adds.
fs::path stage_fixtures(const TempFolder& dir) {
  const fs::path qc = dir.path / "qc";
  fs::create_directories(qc);
  fs::copy(kFixtures, qc, fs::copy_options::recursive);
  fs::remove(qc / "make_fixtures.sh");
  return qc;
}

TEST_F(ReportfoldOwnTools, WholeProgramOnTheDemoReports) {
  TempFolder dir;
  stage_fixtures(dir);
  auto ran = run_reportfold(
      {"qc/readlens_raw", "qc/readlens_clean", "qc/readscrub", "qc/taxsorter", "qc/asmqual", "qc/annotwell", "--outdir",
       "qc/reportfold", "--filename", "demo_reportfold_report", "--title", "QC Report - demo", "--force"},
      dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("|         readscrub | Found 1 reports\n"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("|          readlens | Found 4 reports\n"), std::string::npos) << ran.err;
  const fs::path data = dir.path / "qc/reportfold/demo_reportfold_report_data";
  auto stats = read_tsv(data / "reportfold_general_stats.txt");
  // A row per sample: the read pair as one trimmer sample, each read file a read-quality sample.
  std::vector<std::string> samples;
  for (const auto& [s, row] : stats) samples.push_back(s);
  // Both classifier reports, also the one in which every read was classified.
  EXPECT_EQ(samples, (std::vector<std::string>{"clean_R1", "clean_R2", "demo_taxsorter", "long_reads_taxsorter",
                                               "reference", "short_reads", "short_reads_1", "short_reads_2"}));

  // Every readscrub value is the trimmer's own report value.
  const Json report = Json::parse(slurp(kFixtures / "readscrub/demo_readscrub.json"));
  const auto& rs = stats["short_reads"];
  auto num = [&](const std::string& col) { return std::stod(rs.at("readscrub-" + col)); };
  const Json& after = report["summary"]["after_filtering"];
  const double passed = report["filtering_result"]["passed_filter_reads"].get<double>();
  const double total = report["summary"]["before_filtering"]["total_reads"].get<double>();
  EXPECT_DOUBLE_EQ(num("pct_duplication"), report["duplication"]["rate"].get<double>() * 100);
  EXPECT_DOUBLE_EQ(num("after_filtering_q30_rate"), after["q30_rate"].get<double>());
  EXPECT_DOUBLE_EQ(num("after_filtering_q30_bases"), after["q30_bases"].get<double>());
  EXPECT_DOUBLE_EQ(num("filtering_result_passed_filter_reads"), passed);
  EXPECT_DOUBLE_EQ(num("after_filtering_gc_content"), after["gc_content"].get<double>());
  EXPECT_DOUBLE_EQ(num("pct_surviving"), passed / total * 100);
  EXPECT_DOUBLE_EQ(num("pct_adapter"), report["adapter_cutting"]["adapter_trimmed_reads"].get<double>() / total * 100);

  // Each read-quality sample's read count is its data text's.
  for (const auto& [s, row] : stats) {
    if (s == "short_reads" || s == "reference" || s == "long_reads_taxsorter" || s == "demo_taxsorter") continue;
    std::string text;
    if (s.rfind("clean", 0) == 0) {
      text = std::get<0>(readlens_data_from_zip((kFixtures / "readlens_clean" / (s + "_readlens.zip")).string()));
    } else {
      text = slurp(kFixtures / "readlens_raw" / (s + "_readlens") / "readlens_data.txt");
    }
    auto parsed = parse_readlens_data(text);
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(std::stod(row.at("readlens-total_sequences")),
                     parsed->basic_statistics["Total Sequences"].get<double>());
    EXPECT_DOUBLE_EQ(std::stod(row.at("readlens-percent_duplicates")), 100 - *parsed->total_deduplicated_percentage);
  }

  // The classifier's shares and the assembly figures are those of their reports.
  // The shares from the counts (4 and 22 of 30 reads), not the report's rounded percentages.
  EXPECT_NEAR(std::stod(stats["long_reads_taxsorter"].at("taxsorter-pct_unclassified")), 400.0 / 30, 1e-9);
  EXPECT_NEAR(std::stod(stats["long_reads_taxsorter"].at("taxsorter-pct_top_one")), 2200.0 / 30, 1e-9);
  // Every read classified: the top species' share of the root's reads.
  EXPECT_NEAR(std::stod(stats["demo_taxsorter"].at("taxsorter-pct_top_one")), 4315300.0 / 50200, 1e-9);
  // The raw table holds the reads of each taxon and below (the genus line's rooted 50200, not its
  // direct 12).
  EXPECT_EQ(read_tsv(data / "reportfold_taxsorter.txt")["demo_taxsorter"].at("G Orvanella"), "50200");
  std::map<std::string, std::string> asm_report;
  {
    std::istringstream in(slurp(kFixtures / "asmqual/report.tsv"));
    std::string line;
    while (std::getline(in, line)) asm_report[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
  }
  EXPECT_EQ(asm_report["Assembly"], "reference");
  EXPECT_DOUBLE_EQ(std::stod(stats["reference"].at("asmqual-N50")), std::stod(asm_report["N50"]));
  EXPECT_DOUBLE_EQ(std::stod(stats["reference"].at("asmqual-Total length")), std::stod(asm_report["Total length"]));
  EXPECT_DOUBLE_EQ(std::stod(read_tsv(data / "reportfold_asmqual.txt")["reference"].at("GC (%)")),
                   std::stod(asm_report["GC (%)"]));
  // Counts as the report writes them, in the data file and in the page's table.
  EXPECT_EQ(read_tsv(data / "reportfold_asmqual.txt")["reference"].at("# contigs"), "3");
  {
    // The page shows the assembly's length in millions of bases, as its title says.
    const std::string page = slurp(dir.path / "qc/reportfold/demo_reportfold_report.html");
    const std::string cell = "<td class=\"data-coloured rfz-generalstats-asmqual-Total_length\">";
    const std::size_t at = page.find(cell);
    ASSERT_NE(at, std::string::npos);
    const std::size_t val = page.find("<span class=\"val\">", at) + 18;
    const std::string shown = page.substr(val, page.find("</span>", val) - val);
    ASSERT_TRUE(shown.ends_with(" Mbp")) << shown;
    EXPECT_NEAR(std::stod(shown), std::stod(asm_report["Total length"]) / 1e6, 0.05) << shown;
  }

  auto summary = parse_annotwell_summary(slurp(kFixtures / "annotwell/reference.txt"));
  ASSERT_TRUE(summary);
  EXPECT_EQ(std::stod(stats["reference"].at("annotwell-CDS")), (*summary)["CDS"].get<double>());
  EXPECT_EQ(std::stod(stats["reference"].at("annotwell-bases")), (*summary)["bases"].get<double>());

  // The raw data, the sources and the plots.
  auto raw = read_tsv(data / "reportfold_readscrub.txt");
  EXPECT_EQ(raw.size(), 1u);
  EXPECT_EQ(read_tsv(data / "reportfold_readlens.txt").size(), 4u);
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(sources.find("readscrub\tall_sections\tshort_reads\t"), std::string::npos) << sources;
  EXPECT_NE(sources.find("readlens\tall_sections\tclean_R2\t"), std::string::npos) << sources;
  const Json page_data = Json::parse(slurp(data / "reportfold_data.json"));
  for (const char* id :
       {"readscrub_filtered_reads_plot", "readscrub-seq-quality-plot", "readscrub-seq-content-gc-plot",
        "readscrub-seq-content-n-plot", "readlens_sequence_counts_plot", "readlens_per_base_sequence_quality_plot",
        "taxsorter-top-n-plot-S", "taxsorter-top-n-plot-G", "annotwell_features_plot"})
    EXPECT_TRUE(page_data["report_plot_data"].contains(id)) << id;
  // Four read stages of the pair: R1 and R2, before and after filtering.
  EXPECT_EQ(page_data["report_plot_data"]["readscrub-seq-quality-plot"]["datasets"].size(), 4u);
  const std::string page = slurp(dir.path / "qc/reportfold/demo_reportfold_report.html");
  for (const char* anchor : {"readscrub-filtered-reads-chart", "readscrub-seq-quality", "readlens_sequence_counts",
                             "readlens_per_base_sequence_quality"})
    EXPECT_NE(page.find(anchor), std::string::npos) << anchor;
  // Our own programs have no publication: each module opens with its own words and no DOI line,
  // and the citations beside the report name none of them.
  EXPECT_NE(page.find("<p>readscrub Read trimming, filtering and quality control of FASTQ files: adapters, quality, "
                      "length, duplication and splitting.</p>"),
            std::string::npos);
  EXPECT_EQ(page.find("module-doi"), std::string::npos);
  // Nor does it cite the aggregator, our own too: the file holds only its closing empty line.
  EXPECT_EQ(slurp(data / "reportfold_citations.txt"), "\n");
}

// The user's column settings, keyed by namespace and column, rename, hide, show and move the
// General Statistics columns in the page and in the data files; without them each column is as
// its module made it.
TEST_F(ReportfoldOwnTools, ConfiguredColumnsRenamedHiddenShownAndMoved) {
  struct Column {
    const char* key;
    const char* title;
    bool hidden;
  };
  struct Case {
    const char* what;
    const char* settings;  // reportfold_config.yaml, or none
    Column duplication, q30_rate;
    bool adapter_first;  // the adapter column before every other, in the page and the data file
  };
  const Case cases[] = {
      {"no settings",
       nullptr,
       {"pct_duplication", "% Duplication", false},
       {"after_filtering_q30_rate", "% > Q30", true},
       false},
      {"renamed, hidden, shown and moved",
       "table_columns_name: {readscrub: {pct_duplication: \"DUPLICATES RENAMED\"}}\n"
       "table_columns_visible: {readscrub: {pct_duplication: false, after_filtering_q30_rate: true}}\n"
       "table_columns_placement: {readscrub: {pct_adapter: 10}}\n",
       {"pct_duplication", "DUPLICATES RENAMED", true},
       {"after_filtering_q30_rate", "% > Q30", false},
       true},
      // Another namespace's settings touch none of these columns.
      {"settings of another namespace",
       "table_columns_name: {readlens: {pct_duplication: \"DUPLICATES RENAMED\"}}\n"
       "table_columns_visible: {readlens: {after_filtering_q30_rate: true}}\n"
       "table_columns_placement: {readlens: {pct_adapter: 10}}\n",
       {"pct_duplication", "% Duplication", false},
       {"after_filtering_q30_rate", "% > Q30", true},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    dir.write("qc/readscrub/demo_readscrub.json", slurp(kFixtures / "readscrub/demo_readscrub.json"));
    dir.write("qc/readlens/short_reads_1_readlens/readlens_data.txt",
              slurp(kFixtures / "readlens_raw/short_reads_1_readlens/readlens_data.txt"));
    if (c.settings) dir.write("reportfold_config.yaml", c.settings);
    auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const std::string page = slurp(dir.path / "out/reportfold_report.html");
    const std::size_t table = page.find("id=\"general_stats_table\"");
    ASSERT_NE(table, std::string::npos);
    const std::string head = page.substr(table, page.find("</thead>", table) - table);
    for (const Column& col : {c.duplication, c.q30_rate}) {
      SCOPED_TRACE(col.key);
      const std::string rid = std::string("rfz-generalstats-readscrub-") + col.key;
      const std::size_t th = head.find("<th id=\"header_" + rid + "\"");
      ASSERT_NE(th, std::string::npos) << head;
      const std::string cell = head.substr(th, head.find("</th>", th) - th);
      EXPECT_NE(cell.find("class=\"" + rid + (col.hidden ? " hidden\"" : "\"")), std::string::npos) << cell;
      EXPECT_TRUE(cell.ends_with(std::string(">") + col.title)) << cell;
    }
    // The first column after the sample's, in the page and in the General Statistics data file.
    const std::size_t first = head.find("<th id=\"header_");
    ASSERT_NE(first, std::string::npos);
    const std::string adapter = "<th id=\"header_rfz-generalstats-readscrub-pct_adapter\"";
    EXPECT_EQ(head.compare(first, adapter.size(), adapter) == 0, c.adapter_first) << head.substr(first, 80);
    const fs::path data = dir.path / "out/reportfold_data";
    const std::string tsv = slurp(data / "reportfold_general_stats.txt");
    EXPECT_EQ(tsv.rfind("Sample\treadscrub-pct_adapter\t", 0) == 0, c.adapter_first) << tsv.substr(0, 80);
    // The data file of the page holds the headers as shown.
    const Json doc = Json::parse(slurp(data / "reportfold_data.json"));
    const Json* readscrub = nullptr;
    for (const Json& headers : doc["report_general_stats_headers"])
      if (headers.contains("pct_duplication")) readscrub = &headers;
    ASSERT_NE(readscrub, nullptr);
    EXPECT_EQ((*readscrub)["pct_duplication"]["title"], c.duplication.title);
    EXPECT_EQ((*readscrub)["pct_duplication"]["hidden"], c.duplication.hidden);
    EXPECT_EQ((*readscrub)["after_filtering_q30_rate"]["hidden"], c.q30_rate.hidden);
    EXPECT_EQ((*readscrub)["pct_adapter"]["placement"], c.adapter_first ? 10 : 1000);
  }
}

// Each setting that the search, the modules, the tables, the page or the data files read, set in
// a user file, acts on the whole program's run over a trimmer report and a read-quality report.
TEST_F(ReportfoldOwnTools, UserSettingsActOnTheRun) {
  struct Outcome {
    Ran ran;
    fs::path out;  // the output folder
    std::string page;
    Json data;  // the data file of the page, when written
    std::map<std::string, std::map<std::string, std::string>> stats;
  };
  struct Case {
    const char* settings;
    std::function<void(const Outcome&)> check;
    std::function<void(const TempFolder&)> setup = nullptr;
  };
  auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
  auto before = [](const std::string& text, const std::string& a, const std::string& b) {
    return text.find(a) != std::string::npos && text.find(a) < text.find(b);
  };
  auto gs_header = [](const Outcome& o, const std::string& column) {
    for (const Json& headers : o.data["report_general_stats_headers"])
      if (headers.contains(column)) return headers[column];
    return Json();
  };
  const Case cases[] = {
      // The page's header.
      {"subtitle: A subtitle set\n", [&](const Outcome& o) { EXPECT_TRUE(has(o.page, "A subtitle set")); }},
      {"report_comment: A comment set\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(has(o.page, "<blockquote class=\"report_comment\">A comment set</blockquote>"));
       }},
      {"intro_text: An introduction set\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(has(o.page, "<p class=\"lead\">An introduction set</p>"));
         EXPECT_FALSE(has(o.page, "A report of analysis results from one or more tools"));
       }},
      {"report_header_info:\n  - Contact: A person set\n",
       [&](const Outcome& o) { EXPECT_TRUE(has(o.page, "<dt>Contact</dt><dd>A person set</dd>")); }},
      {"show_analysis_paths: false\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(has(o.page, "Based on data in:"));
         EXPECT_TRUE(has(o.page, "Report generated on"));
       }},
      {"show_analysis_time: false\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(has(o.page, "Report generated on"));
         EXPECT_TRUE(has(o.page, "Based on data in: <code>qc</code>"));
       }},
      {"custom_logo: logo.png\ncustom_logo_url: https://example.org/lab\ncustom_logo_title: The lab\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(has(o.page,
                         "href=\"https://example.org/lab\" target=\"_blank\"><img class=\"custom-logo\" "
                         "src=\"data:image/png;base64,UE5H\" title=\"The lab\">"));
       },
       [](const TempFolder& d) { d.write("logo.png", "PNG"); }},
      {"decimalPoint_format: ','\nthousandsSep_format: ' '\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(has(o.page, "\"decimalPoint_format\": \",\""));
         EXPECT_TRUE(has(o.page, "\"thousandsSep_format\": \" \""));
       }},
      {"section_comments:\n  general_stats: A table comment set\n",
       [&](const Outcome& o) { EXPECT_TRUE(has(o.page, "A table comment set")); }},
      // The General Statistics table and the tables' settings.
      {"skip_generalstats: true\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(has(o.page, "id=\"general_stats_table\""));
         EXPECT_FALSE(fs::exists(o.out / "reportfold_data/reportfold_general_stats.txt"));
       }},
      {"max_table_rows: 2\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(has(o.ran.err, "2 samples: 1.19 would draw a beeswarm plot, the port writes the table\n"));
       }},
      {"read_count_prefix: K\nread_count_desc: thousands\nread_count_multiplier: 0.001\n"
       "base_count_prefix: Gb\nbase_count_desc: billions\nbase_count_multiplier: 0.000000001\n",
       [&](const Outcome& o) {
         const Json reads = gs_header(o, "filtering_result_passed_filter_reads");
         EXPECT_EQ(reads["title"], "K Reads After Filtering");
         EXPECT_EQ(reads["description"], "Total reads after filtering (thousands)");
         EXPECT_EQ(reads["modify"], 0.001);
         const Json bases = gs_header(o, "after_filtering_q30_bases");
         EXPECT_EQ(bases["title"], "Gb Q30 bases");
         EXPECT_EQ(bases["description"], "Bases > Q30 after filtering (billions)");
         EXPECT_EQ(bases["modify"], 0.000000001);
       }},
      // The outputs.
      {"data_dump_file: false\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(fs::exists(o.out / "reportfold_data/reportfold_data.json"));
         EXPECT_TRUE(fs::exists(o.out / "reportfold_data/reportfold_sources.txt"));
       }},
      {"output_fn_name: mine.html\ndata_dir_name: mine_data\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(fs::is_regular_file(o.out / "mine.html"));
         EXPECT_TRUE(fs::is_regular_file(o.out / "mine_data/reportfold_general_stats.txt"));
       }},
      {"profile_runtime: true\n",
       [&](const Outcome& o) {
         const std::size_t at = o.ran.err.find("| Reportfold complete\nRun took ");
         ASSERT_NE(at, std::string::npos) << o.ran.err;
         EXPECT_TRUE(o.ran.err.ends_with(" seconds\n")) << o.ran.err;
       }},
      // The search.
      {"analysis_dir: [qc/readlens]\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(o.stats.count("short_reads"));
         EXPECT_TRUE(o.stats.count("short_reads_1"));
       }},
      {"fn_ignore_files: ['*.json']\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(o.stats.count("short_reads"));
         EXPECT_TRUE(o.stats.count("short_reads_1"));
       }},
      {"fn_ignore_paths: ['*/readscrub']\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(o.stats.count("short_reads"));
         EXPECT_TRUE(o.stats.count("short_reads_1"));
       }},
      // A pattern of the user's without a line count of its own: the trimmer report's second
      // read's text, on its line 143, is read within the configured line limit only (beyond the
      // 100 lines that a built-in pattern's own count reads of every file).
      {"sp:\n  readscrub:\n    fn: 'trimmer.report'\n    contents: '\"read2_before_filtering\": {'\n"
       "filesearch_lines_limit: 120\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(o.stats.count("short_reads"));
         EXPECT_TRUE(o.stats.count("short_reads_1"));
       },
       [](const TempFolder& d) {
         fs::rename(d.path / "qc/readscrub/demo_readscrub.json", d.path / "qc/readscrub/trimmer.report");
       }},
      {"sp:\n  readscrub:\n    fn: 'trimmer.report'\n    contents: '\"read2_before_filtering\": {'\n"
       "filesearch_lines_limit: 150\n",
       [&](const Outcome& o) { EXPECT_TRUE(o.stats.count("short_reads")); },
       [](const TempFolder& d) {
         fs::rename(d.path / "qc/readscrub/demo_readscrub.json", d.path / "qc/readscrub/trimmer.report");
       }},
      {"ignore_symlinks: true\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(o.stats.count("short_reads"));
         EXPECT_FALSE(o.stats.count("short_reads_1"));
       },
       [](const TempFolder& d) {
         fs::rename(d.path / "qc/readlens", d.path / "linked");
         fs::create_directory_symlink(d.path / "linked", d.path / "qc/readlens");
       }},
      // An image (here a report under an image's name, which a pattern of the user's takes) is
      // searched only when images are not left out.
      {"sp:\n  readscrub:\n    fn: '*.png'\nignore_images: false\n",
       [&](const Outcome& o) { EXPECT_TRUE(o.stats.count("short_reads")); },
       [](const TempFolder& d) {
         fs::rename(d.path / "qc/readscrub/demo_readscrub.json", d.path / "qc/readscrub/demo_readscrub.png");
       }},
      {"sp:\n  readscrub:\n    fn: '*.png'\n",
       [&](const Outcome& o) {
         EXPECT_FALSE(o.stats.count("short_reads"));
         EXPECT_TRUE(o.stats.count("short_reads_1"));
       },
       [](const TempFolder& d) {
         fs::rename(d.path / "qc/readscrub/demo_readscrub.json", d.path / "qc/readscrub/demo_readscrub.png");
       }},
      // The modules and their order.
      {"module_order: [{readlens: {}}, {readscrub: {}}]\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(before(o.page, "id=\"rfz-module-section-readlens\"", "id=\"rfz-module-section-readscrub\""));
       }},
      {"top_modules: [{readlens: {}}]\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(before(o.page, "id=\"rfz-module-section-readlens\"", "id=\"rfz-module-section-readscrub\""));
       }},
      {"",
       [&](const Outcome& o) {
         EXPECT_TRUE(before(o.page, "id=\"rfz-module-section-readscrub\"", "id=\"rfz-module-section-readlens\""));
       }},
      // The sample names.
      {"use_filename_as_sample_name: true\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(o.stats.count("demo_readscrub"));
         EXPECT_FALSE(o.stats.count("short_reads"));
       }},
      {"fn_clean_sample_names: false\n",
       [&](const Outcome& o) { EXPECT_TRUE(o.stats.count("short_reads_1.fastq.gz")); }},
      {"sample_names_replace: {short_reads: renamed}\n",
       [&](const Outcome& o) {
         EXPECT_TRUE(o.stats.count("renamed"));
         EXPECT_TRUE(o.stats.count("renamed_1"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    TempFolder dir;
    dir.write("qc/readscrub/demo_readscrub.json", slurp(kFixtures / "readscrub/demo_readscrub.json"));
    dir.write("qc/readlens/short_reads_1_readlens/readlens_data.txt",
              slurp(kFixtures / "readlens_raw/short_reads_1_readlens/readlens_data.txt"));
    if (c.setup) c.setup(dir);
    dir.write("reportfold_config.yaml", c.settings);
    Outcome o{run_reportfold({"qc", "--outdir", "out"}, dir.path), dir.path / "out", "", Json(), {}};
    ASSERT_EQ(o.ran.code, 0) << o.ran.err;
    o.page = slurp(o.out / "reportfold_report.html");
    if (fs::exists(o.out / "reportfold_data/reportfold_data.json"))
      o.data = Json::parse(slurp(o.out / "reportfold_data/reportfold_data.json"));
    o.stats = read_tsv(o.out / "reportfold_data/reportfold_general_stats.txt");
    c.check(o);
  }
}

// The program writes for each input a report folder ("X_readlens/readlens_data.txt") and a zip of
// it ("X_readlens.zip"): the two are one report, which replaces no other and is told as nothing.
// A record truly replaced, by another run's zip or a folder's text that is not its zip's, is told
// with both files; the row is always the last report's, its figures its own.
TEST_F(ReportfoldOwnTools, ReadlensReportFolderAndItsZipAreOneReport) {
  const fs::path zip = kFixtures / "readlens_clean/clean_R1_readlens.zip";
  const std::string text = std::get<0>(readlens_data_from_zip(zip.string()));
  const std::string total =
      "Total Sequences\t" +
      std::to_string(static_cast<std::int64_t>(parse_readlens_data(text)->basic_statistics["Total Sequences"]));
  ASSERT_NE(text.find(total + "\n"), std::string::npos);
  std::string rerun = text;
  rerun.replace(rerun.find(total), total.size(), "Total Sequences\t12345");
  struct Case {
    const char* what;
    bool prepend_dirs;
    const char* folder;  // where the report folder lies
    const char* zip;     // where the zip lies
    bool folder_rerun;   // the folder holds another run's data text
    const char* row;     // the sample's row
    const char* notice;  // the replacement told, or none
  };
  const char* const kHint =
      "; set \"prepend_dirs: true\" in reportfold_config.yaml to name samples with their folders and keep them apart";
  const Case cases[] = {
      {"a folder beside its zip", false, "qc", "qc", false, "clean_R1", ""},
      {"a folder beside its zip, named with folders", true, "qc/run", "qc/run", false, "qc | run | clean_R1", ""},
      {"another run's zip", false, "qc/run1", "qc/run2", false, "clean_R1",
       "readlens: sample \"clean_R1\" of qc/run1/clean_R1_readlens/readlens_data.txt is replaced by that of "
       "qc/run2/clean_R1_readlens.zip"},
      {"a folder beside a zip of another run", false, "qc", "qc", true, "clean_R1",
       "readlens: sample \"clean_R1\" of qc/clean_R1_readlens/readlens_data.txt is replaced by that of "
       "qc/clean_R1_readlens.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    dir.write(std::string(c.folder) + "/clean_R1_readlens/readlens_data.txt", c.folder_rerun ? rerun : text);
    dir.write(std::string(c.zip) + "/clean_R1_readlens.zip", slurp(zip));
    if (c.prepend_dirs) dir.write("reportfold_config.yaml", "prepend_dirs: true\n");
    auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    std::vector<std::string> notices;
    std::istringstream lines(ran.err);
    for (std::string line; std::getline(lines, line);)
      if (line.find(" is replaced by ") != std::string::npos || line.find(" is left out: ") != std::string::npos)
        notices.push_back(line);
    if (*c.notice) {
      // Different folders hold the two: the setting that names samples by them is pointed to.
      const bool apart = std::string(c.folder) != c.zip;
      EXPECT_EQ(notices, std::vector<std::string>{c.notice + std::string(apart ? kHint : "")}) << ran.err;
    } else {
      EXPECT_TRUE(notices.empty()) << ran.err;
    }
    EXPECT_NE(ran.err.find("|          readlens | Found 1 reports\n"), std::string::npos) << ran.err;
    auto table = read_tsv(dir.path / "out/reportfold_data/reportfold_readlens.txt");
    ASSERT_EQ(table.size(), 1u);
    ASSERT_TRUE(table.count(c.row)) << table.begin()->first;
    // The zip's figures, read after the folder's.
    EXPECT_DOUBLE_EQ(std::stod(table[c.row]["Total Sequences"]), std::stod(total.substr(total.find('\t') + 1)));
  }
}

// Two reports, each a folder and its zip, named with their folders: two rows, whatever number of
// folders names them. The report folder ("X_readlens") is the report's own, no folder of the
// sample's: its data text is named with the folders of its zip.
TEST_F(ReportfoldOwnTools, ReadlensReportsAndTheirZipsAreOneSampleEachUnderPrependDirs) {
  const struct {
    const char* config;
    const char* prefix;
  } cases[] = {
      {"prepend_dirs: true\n", "qc | rl_raw | "},
      {"prepend_dirs: true\nprepend_dirs_depth: 1\n", "rl_raw | "},
      {"prepend_dirs: true\nprepend_dirs_depth: -1\n", "qc | "},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    TempFolder dir;
    for (const char* s : {"clean_R1", "clean_R2"}) {
      const fs::path zip = kFixtures / "readlens_clean" / (std::string(s) + "_readlens.zip");
      dir.write("qc/rl_raw/" + std::string(s) + "_readlens/readlens_data.txt",
                std::get<0>(readlens_data_from_zip(zip.string())));
      dir.write("qc/rl_raw/" + std::string(s) + "_readlens.zip", slurp(zip));
    }
    dir.write("reportfold_config.yaml", c.config);
    auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    EXPECT_NE(ran.err.find("|          readlens | Found 2 reports\n"), std::string::npos) << ran.err;
    EXPECT_EQ(ran.err.find(" is replaced by "), std::string::npos) << ran.err;
    auto table = read_tsv(dir.path / "out/reportfold_data/reportfold_readlens.txt");
    EXPECT_EQ(table.size(), 2u);
    for (const char* s : {"clean_R1", "clean_R2"}) EXPECT_TRUE(table.count(c.prefix + std::string(s))) << s;
  }
}

// Two runs' reports of one read pair (data/readlens_runs, real reports): the first run's
// raw and trimmed reads, the second run's trimmed reads, all named uni_R1 and uni_R2, each report a
// folder and its zip. Every data text is read before every zip; still each report that does not
// stand is told once, with the one whose figures are shown.
TEST_F(ReportfoldOwnTools, ReadlensReportsOfTwoRunsToldOncePerLoss) {
  const fs::path runs = kFixtures.parent_path() / "readlens_runs";
  const char* const kHint =
      "; set \"prepend_dirs: true\" in reportfold_config.yaml to name samples with their folders and keep them apart";
  struct Case {
    std::vector<std::string> folders;
    const char* stands;  // the report whose figures are shown
    std::vector<const char*> dropped;
  };
  const Case cases[] = {
      {{"T/run1_uni", "T/run2"}, "T/run2", {"T/run1_uni/raw", "T/run1_uni/trimmed"}},
      {{"T/run2", "T/run1_uni"}, "T/run1_uni/trimmed", {"T/run2", "T/run1_uni/raw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folders.front());
    TempFolder dir;
    fs::copy(runs / "T", dir.path / "T", fs::copy_options::recursive);
    std::vector<std::string> args = {"-o", "R/two"};
    args.insert(args.end(), c.folders.begin(), c.folders.end());
    auto ran = run_reportfold(args, dir.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    std::vector<std::string> notices, want;
    std::istringstream lines(ran.err);
    for (std::string line; std::getline(lines, line);)
      if (line.find(" is replaced by ") != std::string::npos || line.find(" is left out: ") != std::string::npos)
        notices.push_back(line);
    for (const char* sample : {"uni_R1", "uni_R2"})
      for (const char* dropped : c.dropped)
        want.push_back(std::string("readlens: sample \"") + sample + "\" of " + dropped + "/" + sample +
                       "_readlens/readlens_data.txt is replaced by that of " + c.stands + "/" + sample +
                       "_readlens.zip" + kHint);
    std::sort(notices.begin(), notices.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(notices, want) << ran.err;
    EXPECT_NE(ran.err.find("|          readlens | Found 2 reports\n"), std::string::npos) << ran.err;
    // The figures shown are the standing report's.
    auto table = read_tsv(dir.path / "R/two/reportfold_data/reportfold_readlens.txt");
    ASSERT_EQ(table.size(), 2u);
    for (const char* sample : {"uni_R1", "uni_R2"}) {
      auto parsed =
          parse_readlens_data(slurp(runs / c.stands / (std::string(sample) + "_readlens") / "readlens_data.txt"));
      ASSERT_TRUE(parsed);
      const Json& length = parsed->basic_statistics["Sequence length"];
      EXPECT_EQ(table[sample]["Sequence length"], length.is_string() ? length.get<std::string>() : length.dump())
          << sample;
    }
  }
}

// Two assemblies whose figures all differ (the demo's one contig set gives N50, N90 and the
// largest contig alike): each General Statistics column is its own row's, the counts stay whole
// and the unaligned contigs' text is kept.
// The filter counts of the demo report are mostly alike (all reads pass): here each differs, so
// each bar, the passed reads and the passing share come from their own fields.
TEST_F(ReportfoldOwnTools, ReadscrubFilterCountsFromTheirOwnFields) {
  TempFolder dir;
  // The report's own layout kept (the search knows a report by its first lines).
  std::string report = slurp(kFixtures / "readscrub/demo_readscrub.json");
  const std::size_t from = report.find("\"filtering_result\": {"), to = report.find('}', from);
  ASSERT_NE(from, std::string::npos);
  report.replace(from, to + 1 - from,
                 "\"filtering_result\": {\"passed_filter_reads\": 99000, \"low_quality_reads\": 700, "
                 "\"too_many_N_reads\": 400, \"low_complexity_reads\": 200, \"too_short_reads\": 90, "
                 "\"too_long_reads\": 10}");
  dir.write("qc/readscrub/demo_readscrub.json", report);
  auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json doc = Json::parse(slurp(dir.path / "out/reportfold_data/reportfold_data.json"));
  ASSERT_TRUE(doc["report_plot_data"].contains("readscrub_filtered_reads_plot")) << ran.err;
  std::map<std::string, double> bars;
  for (const Json& d : doc["report_plot_data"]["readscrub_filtered_reads_plot"]["datasets"])
    bars[d["name"].get<std::string>()] = d["data"][0].get<double>();
  EXPECT_EQ(bars, (std::map<std::string, double>{{"Passed Filter", 99000},
                                                 {"Low Quality", 700},
                                                 {"Too Many N", 400},
                                                 {"Low Complexity", 200},
                                                 {"Too Short", 90},
                                                 {"Too Long", 10}}));
  auto stats = read_tsv(dir.path / "out/reportfold_data/reportfold_general_stats.txt");
  ASSERT_EQ(stats.size(), 1u);
  const auto& row = stats.begin()->second;
  EXPECT_DOUBLE_EQ(std::stod(row.at("readscrub-filtering_result_passed_filter_reads")), 99000);
  EXPECT_DOUBLE_EQ(std::stod(row.at("readscrub-pct_surviving")), 99000.0 / 100400 * 100);
}

// A duplication histogram whose numbers sum to nothing is scaled by its integer entries alone,
// counting only those within the signed 64-bit range; with no such total there is no curve.
TEST_F(ReportfoldOwnTools, ReadscrubDuplicationTotalFromTheIntegerEntries) {
  struct Case {
    const char* name;
    const char* histogram;
    std::vector<std::pair<std::int64_t, double>> curve;  // empty: no curve for the sample
  } cases[] = {
      {"ints", "[5, -5.0]", {{1, 100.0}, {2, -100.0}}},
      {"top", "[9223372036854775807, -9223372036854775807.0]", {{1, 100.0}, {2, -100.0}}},
      {"beyond", "[18446744073709551615, -18446744073709551615.0]", {}},
      {"plain", "[3, 1]", {{1, 75.0}, {2, 25.0}}},
  };
  TempFolder dir;
  for (const auto& c : cases)
    dir.write(
        std::string("qc/readscrub/") + c.name + ".json",
        std::string("{\n\"summary\": {\"before_filtering\": {\"total_reads\": 10}},\n\"command\": \"readscrub -i ") +
            c.name + ".fq\",\n\"filtering_result\": {\"passed_filter_reads\": 5},\n\"duplication\": {\"histogram\": " +
            c.histogram + "}\n}\n");
  auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json doc = Json::parse(slurp(dir.path / "out/reportfold_data/reportfold_data.json"));
  ASSERT_TRUE(doc["report_plot_data"].contains("readscrub-duprates-plot")) << ran.err;
  std::map<std::string, std::vector<std::pair<std::int64_t, double>>> curves;
  for (const Json& line : doc["report_plot_data"]["readscrub-duprates-plot"]["datasets"][0])
    for (const Json& point : line["data"])
      curves[line["name"].get<std::string>()].emplace_back(point[0].get<std::int64_t>(), point[1].get<double>());
  for (const auto& c : cases) {
    if (c.curve.empty()) {
      EXPECT_FALSE(curves.count(c.name)) << c.name;
    } else {
      EXPECT_EQ(curves[c.name], c.curve) << c.name;
    }
  }
}

TEST_F(ReportfoldOwnTools, AsmqualColumnsFromTheirOwnRows) {
  TempFolder dir;
  dir.write("qc/asmqual/report.tsv",
            "Assembly\tfirst\tsecond\n# contigs\t49\t51\nLargest contig\t90000\t91000\nTotal length\t1234567\t2345678\n"
            "GC (%)\t44.99\t51.20\nN50\t45000\t46000\nN90\t12000\t13000\nL50\t7\t8\n# unaligned contigs\t3 + 2 part\t0 "
            "+ 0 part\n");
  auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  auto stats = read_tsv(dir.path / "out/reportfold_data/reportfold_general_stats.txt");
  EXPECT_DOUBLE_EQ(std::stod(stats["first"].at("asmqual-N50")), 45000);
  EXPECT_DOUBLE_EQ(std::stod(stats["second"].at("asmqual-N50")), 46000);
  EXPECT_DOUBLE_EQ(std::stod(stats["first"].at("asmqual-Total length")), 1234567);
  EXPECT_EQ(stats["second"].at("asmqual-# contigs"), "51");
  auto raw = read_tsv(dir.path / "out/reportfold_data/reportfold_asmqual.txt");
  EXPECT_EQ(raw["first"].at("# contigs"), "49");
  EXPECT_EQ(raw["first"].at("N90"), "12000");
  EXPECT_EQ(raw["first"].at("# unaligned contigs"), "3 + 2 part");
  EXPECT_EQ(raw["second"].at("L50"), "8");
  const std::string html = slurp(dir.path / "out/reportfold_report.html");
  EXPECT_NE(html.find("<span class=\"val\">49</span>"), std::string::npos);
  EXPECT_EQ(html.find("<span class=\"val\">49.0</span>"), std::string::npos);
  EXPECT_NE(html.find("3 + 2 part"), std::string::npos);
}

// Two runs of the assembly-quality program over one assembly, the first with a reference: the
// later report's figures take the place of those it gives again (told), the earlier report's
// others stay, and the sources name the later file.
TEST_F(ReportfoldOwnTools, AsmqualTwoReportsOfOneAssemblyShowTheLaterFigures) {
  TempFolder dir;
  dir.write("a_run1/report.tsv",
            "Assembly\tS1\tS2\n# contigs\t49\t60\nTotal length\t1234567\t2000000\nN50\t45000\t30000\n"
            "NG50\t44000\t29000\nGenome fraction (%)\t98.7\t97.1\n# misassemblies\t2\t1\n");
  dir.write("b_run2/report.tsv", "Assembly\tS1\n# contigs\t51\nTotal length\t1234999\nN50\t46000\n");
  auto ran = run_reportfold({"a_run1", "b_run2", "--outdir", "out"}, dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("asmqual: sample \"S1\" of a_run1/report.tsv is replaced by that of b_run2/report.tsv"),
            std::string::npos)
      << ran.err;
  const fs::path data = dir.path / "out/reportfold_data";
  auto raw = read_tsv(data / "reportfold_asmqual.txt");
  EXPECT_EQ(raw["S1"], (std::map<std::string, std::string>{{"# contigs", "51"},
                                                           {"Total length", "1234999"},
                                                           {"N50", "46000"},
                                                           {"NG50", "44000"},
                                                           {"Genome fraction (%)", "98.7"},
                                                           {"# misassemblies", "2"}}));
  EXPECT_EQ(raw["S2"].at("NG50"), "29000");
  auto stats = read_tsv(data / "reportfold_general_stats.txt");
  EXPECT_DOUBLE_EQ(std::stod(stats["S1"].at("asmqual-N50")), 46000);
  EXPECT_DOUBLE_EQ(std::stod(stats["S1"].at("asmqual-Total length")), 1234999);
  const std::string sources = slurp(data / "reportfold_sources.txt");
  EXPECT_NE(
      sources.find("asmqual\tall_sections\tS1\t" + (fs::canonical(dir.path) / "b_run2/report.tsv").string() + "\n"),
      std::string::npos)
      << sources;
  EXPECT_NE(
      sources.find("asmqual\tall_sections\tS2\t" + (fs::canonical(dir.path) / "a_run1/report.tsv").string() + "\n"),
      std::string::npos)
      << sources;
  EXPECT_EQ(sources.find("S1\t" + (fs::canonical(dir.path) / "a_run1").string()), std::string::npos) << sources;
}

TEST_F(ReportfoldOwnTools, DamagedReportsAreSkipped) {
  TempFolder dir;
  const fs::path qc = stage_fixtures(dir);
  const std::string whole = slurp(qc / "readscrub/demo_readscrub.json");
  // Cut in half (still matched by its opening lines) and with a key of the wrong type.
  dir.write("qc/readscrub/cut_readscrub.json", whole.substr(0, whole.size() / 2));
  Json typed = Json::parse(whole);
  typed["command"] = "readscrub --in1 typed_R1.fq --in2 typed_R2.fq";
  typed["filtering_result"] = "150";
  typed["summary"]["after_filtering"] = Json::array({1, 2});
  dir.write("qc/readscrub/typed_readscrub.json", typed.dump(1, '\t'));
  // A count of the wrong type inside the filtering results: logged, and that count left out.
  Json count = Json::parse(whole);
  count["command"] = "readscrub --in1 count_R1.fq --in2 count_R2.fq";
  count["filtering_result"]["passed_filter_reads"] = Json::array({1});
  dir.write("qc/readscrub/count_readscrub.json", count.dump(1, '\t'));
  const std::string zip = slurp(qc / "readlens_clean/clean_R2_readlens.zip");
  fs::remove(qc / "readlens_clean/clean_R2_readlens.zip");
  dir.write("qc/readlens_clean/clean_R2_readlens.zip", zip.substr(0, zip.size() / 3));
  dir.write("qc/readlens_raw/cut_readlens/readlens_data.txt", "##ReadLens\t0.12.1\n");
  const std::string tax = slurp(qc / "taxsorter/long_reads_taxsorter.report");
  dir.write("qc/taxsorter/cut_taxsorter.report", tax.substr(0, tax.find("Orvanella prima") - 8));
  dir.write("qc/more/report.tsv", "Assembly\tasm\n# contigs\tmany\n");
  dir.write("qc/more/bad.txt", "organism: x\ncontigs: many\n");
  auto ran = run_reportfold({"qc", "--outdir", "out"}, dir.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse taxsorter report: qc/taxsorter/cut_taxsorter.report\n"), std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("No figures for assembly 'asm'\n"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse annotwell summary: qc/more/bad.txt\n"), std::string::npos) << ran.err;
  // The cut report is named, and no source of anything.
  EXPECT_NE(ran.err.find("Could not parse readscrub report: qc/readscrub/cut_readscrub.json\n"), std::string::npos)
      << ran.err;
  EXPECT_NE(ran.err.find("|         readscrub | Found 3 reports\n"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("readscrub: filtering_result.passed_filter_reads is not a number\n"), std::string::npos)
      << ran.err;
  const std::string sources = slurp(dir.path / "out/reportfold_data/reportfold_sources.txt");
  EXPECT_EQ(sources.find("cut_readscrub.json"), std::string::npos) << sources;
  EXPECT_NE(sources.find("typed_readscrub.json"), std::string::npos) << sources;
  EXPECT_NE(ran.err.find("Could not read readlens zip "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Could not parse readlens data: "), std::string::npos) << ran.err;
  EXPECT_TRUE(fs::is_regular_file(dir.path / "out/reportfold_report.html"));
  auto stats = read_tsv(dir.path / "out/reportfold_data/reportfold_general_stats.txt");
  EXPECT_TRUE(stats.count("short_reads"));
  EXPECT_TRUE(stats.count("long_reads_taxsorter"));
  EXPECT_TRUE(stats.count("reference"));
  EXPECT_FALSE(stats.count("cut_taxsorter"));
  // The assembly of a column without a figure keeps its entry: an empty row, named in the warning.
  ASSERT_TRUE(stats.count("asm"));
  EXPECT_EQ(stats["asm"]["asmqual-N50"], "");
  EXPECT_FALSE(stats.count("clean_R2"));
  // The typed report keeps what has the right type: its duplication, not its filtering results.
  ASSERT_TRUE(stats.count("typed"));
  EXPECT_EQ(stats["typed"]["readscrub-filtering_result_passed_filter_reads"], "");
  EXPECT_NE(stats["typed"]["readscrub-pct_duplication"], "");
  ASSERT_TRUE(stats.count("count"));
  EXPECT_EQ(stats["count"]["readscrub-filtering_result_passed_filter_reads"], "");
  EXPECT_EQ(stats["count"]["readscrub-pct_surviving"], "");
  EXPECT_NE(stats["count"]["readscrub-after_filtering_q30_rate"], "");
}

}  // namespace own_tools_test
}  // namespace orvan::reportfold::modules
