// The test module run through the file search, the module runner and the writers: files found
// and read, samples named, sources, versions, General Statistics columns, a bar graph, a line
// graph, a table section and raw data.

#include "demo_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>

#include "../../reportfold-config/tests/support.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/modules/registry.hpp"
#include "reportfold/report/plots.hpp"
#include "reportfold/report/state.hpp"

namespace orvan::reportfold::modules {
namespace demo_test {

namespace fs = std::filesystem;
using config::testing::TempFolder;

// Configuration and report are shared by the whole process, so each test starts from the defaults
// and an empty report, and TearDown() reloads the defaults so that later tests do not inherit the
// folders or the ignore list.
class ReportfoldDemoModule : public ::testing::Test {
 protected:
  void SetUp() override {
    config::load_defaults();
    // Has to follow load_defaults(), since it adds the demo module and its search pattern to the
    // configuration just loaded.
    test_support::use_demo_module();
    {
      std::unique_lock lock(config::CONFIG().lock);
      auto& c = config::CONFIG().value;
      c.output_dir = here.path.string();
      c.analysis_dir = {"run"};
    }
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  void TearDown() override { config::load_defaults(); }
  // A file that cannot be opened reads as an empty string, so a missing output shows up as a
  // failed comparison.
  std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return std::move(text).str();
  }
  TempFolder here{true};
};

TEST_F(ReportfoldDemoModule, OneRunThroughTheWholeApi) {
  // The sample name loses .fastq.demo but keeps _R1, which gives s1 and s2_R1.
  here.write("run/a/s1.fastq.demo", "reads 100\nbases 15000\nversion 2.1\nat 1 0.5\n");
  here.write("run/b/s2_R1.fastq.demo", "reads 40\nbases 6000\nversion 2.1\nat 2 0.25\n");
  here.write("run/b/ctrl.demo", "reads 1\nbases 2\n");
  here.write("run/b/latin.demo", "reads 7\n\xFF\n");  // not UTF-8: read as empty and passed over
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::CONFIG().value.sample_names_ignore = {"ctrl"};
  }
  auto modules = std::get<0>(core::file_search());
  ASSERT_FALSE(core::exec_modules(modules).has_value());
  {
    std::shared_lock lock(report::REPORT().lock);
    const auto& r = report::REPORT().value;
    ASSERT_EQ(r.modules_output, (std::vector<std::string>{"demo"}));
    ASSERT_EQ(r.sections.size(), 3u);
    EXPECT_EQ(r.sections[0].description, "<p>Reads and bases per sample.</p>");
    EXPECT_NE(r.sections[0].plot.find("id=\"demo_counts_plot\""), std::string::npos);
    EXPECT_EQ(r.sections[2].description, "<p>All <em>values</em>.</p>");
    EXPECT_EQ(r.sections[2].anchor, "demo");
    ASSERT_EQ(r.general_stats.size(), 1u);
    // Bases stand before reads here because run() copies the values into SampleValues; the text
    // file checked at the end is written from the counts themselves and keeps the input order.
    EXPECT_EQ(r.general_stats[0].rows.dump(),
              R"({"s1":{"bases":15000,"reads":100},"s2_R1":{"bases":6000,"reads":40}})");
    EXPECT_EQ(r.general_stats[0].headers["reads"]["namespace"], "demo");
    ASSERT_EQ(r.plot_data.size(), 2u);
    EXPECT_EQ(r.plot_data[0]["samples"], Json::parse(R"(["s1", "s2_R1"])"));
    // Data set 0 holds the points as read, and its entry 1 is s2_R1, whose line "at 2 0.25"
    // becomes [2.0, 0.25].
    EXPECT_EQ(r.plot_data[1]["datasets"][0][1]["data"], Json::parse("[[2.0, 0.25]]"));
    EXPECT_EQ(r.saved_raw_data.at("demo").at("main").at("reportfold_demo").at(0).size(), 2u);
    const Json& sources = r.data_sources["Demo"]["all_sections"];
    EXPECT_EQ(sources["s1"], (here.path / "run/a/s1.fastq.demo").string());
    // latin.demo is not among them, as run() skips an empty text before it reaches
    // add_data_source().
    EXPECT_EQ(sources.size(), 3u);  // ctrl is a source too; only its values are dropped
    EXPECT_EQ(r.software_versions.at("demo").size(), 1u);
    EXPECT_EQ(r.citations, (std::vector<std::string>{"10.1/demo"}));
    // With start position 0, rfind can match only at the beginning, so a result of 0 means the
    // intro opens with this text.
    EXPECT_EQ(r.find_module_meta("demo")->intro.rfind(
                  "<p><a href=\"https://example.org/demo\" target=\"_blank\">Demo</a> counts reads.", 0),
              0u);
  }
  auto written = core::write_results();
  // Index 0 is success. The message after << is evaluated only when the check fails, so
  // std::get<1> cannot throw on a good result.
  ASSERT_EQ(written.index(), 0u) << std::get<1>(written);
  EXPECT_EQ(read(here.path / "reportfold_data/reportfold_demo.txt"),
            "Sample\treads\tbases\ns1\t100\t15000\ns2_R1\t40\t6000\n");
}

}  // namespace demo_test
}  // namespace orvan::reportfold::modules
