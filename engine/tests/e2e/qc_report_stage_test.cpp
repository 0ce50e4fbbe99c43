// The QC report road of the ready chain with the real programs: the stage plan runs readlens on
// the demo read pair, readscrub, taxsorter (against the demo classification database) and
// readlens on the trimmed reads, then reportfold with the engine's own command line on those
// folders. The page it writes holds the General Statistics table with a row per sample and the
// readscrub and readlens sections with their plots, drawn in a headless browser with no script
// error. The later stages are the fake tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <orvan/base/json.hpp>
#include <sstream>

#include "../ready/chain_fixture.hpp"
#include "../support/chromium.hpp"
#include "ready/stage_plan.hpp"

namespace orvan::engine {
namespace qc_report_test {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;
using ready_testing::ScopedEnv;
using ready_testing::slurp;

const fs::path kQcBin = ORVAN_BINARY_DIR "/bin";
const fs::path kQcReads = "/usr/share/unicycler-data/sample_data";

// The rows of the data folder's General Statistics table, by sample.
std::vector<std::string> general_stats_samples(const fs::path& table) {
  std::istringstream in(slurp(table));
  std::string line;
  std::vector<std::string> samples;
  std::getline(in, line);  // header
  while (std::getline(in, line)) samples.push_back(line.substr(0, line.find('\t')));
  return samples;
}

// The element's opening tag, or empty when the page has no element of that id.
std::string tag_of(const std::string& dom, const std::string& id) {
  const std::size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return {};
  const std::size_t start = dom.rfind('<', at);
  return dom.substr(start, dom.find('>', at) - start + 1);
}

TEST(QcReportStage, ReadyChainWritesTheQcPage) {
  for (const char* p : {"readlens", "readscrub", "taxsorter", "taxsorter-demodb", "reportfold"})
    if (!fs::exists(kQcBin / p)) GTEST_SKIP() << p << " not built";
  if (!fs::exists(kQcReads / "short_reads_1.fastq.gz")) GTEST_SKIP() << "the demo reads are not installed";
  ChainFixture f;
  // The pair under names that say which read each file holds.
  f.inputs = {f.dir.path / "in" / "S1_R1.fastq.gz", f.dir.path / "in" / "S1_R2.fastq.gz"};
  fs::copy_file(kQcReads / "short_reads_1.fastq.gz", f.inputs[0]);
  fs::copy_file(kQcReads / "short_reads_2.fastq.gz", f.inputs[1]);
  f.request.samples[0].files = f.inputs;
  ASSERT_EQ(std::system(
                ((kQcBin / "taxsorter-demodb").string() + " '" + (f.databases / "taxsorter").string() + "' > /dev/null")
                    .c_str()),
            0);
  for (const char* p : {"readlens", "readscrub", "taxsorter", "reportfold"})
    f.request.ready_pipeline->tools[p] = ready_testing::tool_for(kQcBin / p);
  f.save_request();
  ScopedEnv log("READY_FAKE_LOG", f.log.string());
  // The operator's own configuration, where reportfold looks for a user's: none of it reaches the
  // page, whose stages have a home of their own.
  const fs::path operator_home = f.dir.path / "operator";
  const std::string operator_config = "report_comment: \"OPERATOR-MARK comment\"\nsubtitle: \"OPERATOR-MARK\"\n";
  ready_testing::spit(operator_home / ".reportfold_config.yaml", operator_config);
  ready_testing::spit(operator_home / "config" / "reportfold_config.yaml", operator_config);
  ScopedEnv home("HOME", operator_home.string());
  ScopedEnv config_home("XDG_CONFIG_HOME", (operator_home / "config").string());

  try {
    plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  } catch (const std::exception&) {
    // A later stage of the fake tool may stop the chain; the QC stages are checked below.
  }
  for (const char* name : {"readlens_raw", "readscrub", "taxsorter", "readlens_clean", "reportfold"}) {
    auto stage = std::find_if(f.run.stages.begin(), f.run.stages.end(), [&](const auto& s) { return s.name == name; });
    ASSERT_NE(stage, f.run.stages.end()) << name;
    EXPECT_EQ(stage->status, "completed") << name << ": " << stage->error.value_or("");
  }
  const fs::path qc = f.sample_folder / "01_qc" / "reportfold";
  const fs::path page = qc / "S1_reportfold_report.html";
  ASSERT_TRUE(fs::is_regular_file(page));
  EXPECT_EQ(slurp(page).find("OPERATOR-MARK"), std::string::npos);
  // A row per sample: the trimmed pair as one readscrub sample, each read file of both readlens runs,
  // and the classification, which the QC page always shows.
  const std::vector<std::string> samples = {"S1", "S1_R1", "S1_R2", "S1_taxsorter", "clean_R1", "clean_R2"};
  EXPECT_EQ(general_stats_samples(qc / "S1_reportfold_report_data" / "reportfold_general_stats.txt"), samples);

  const std::string browser = testing::find_browser();
  if (browser.empty()) GTEST_SKIP() << "no headless browser installed";
  const auto loaded = testing::load_page(browser, page, f.dir.path / "profile");
  EXPECT_EQ(loaded.script_errors, std::vector<std::string>{});
  const std::string table = tag_of(loaded.dom, "general_stats_table");
  ASSERT_FALSE(table.empty()) << "no General Statistics table";
  const std::string rows = loaded.dom.substr(loaded.dom.find(table));
  for (const auto& s : samples) EXPECT_NE(rows.find("data-original-sn=\"" + s + "\""), std::string::npos) << s;
  // The readscrub and readlens sections, each plot drawn by the page's charting script.
  for (const char* section : {"readscrub-filtered-reads-chart", "readscrub-seq-quality", "readscrub-seq-content-gc",
                              "readscrub-seq-content-n", "readlens_sequence_counts",
                              "readlens_per_base_sequence_quality", "readlens_per_sequence_gc_content"})
    EXPECT_NE(loaded.dom.find("id=\"" + std::string(section) + "\""), std::string::npos) << section;
  for (const char* plot :
       {"readscrub_filtered_reads_plot", "readscrub-seq-quality-plot", "readscrub-seq-content-gc-plot",
        "readscrub-seq-content-n-plot", "readlens_sequence_counts_plot", "readlens_per_base_sequence_quality_plot",
        "readlens_per_sequence_gc_content_plot"}) {
    const std::string tag = tag_of(loaded.dom, plot);
    ASSERT_FALSE(tag.empty()) << plot;
    EXPECT_NE(tag.find("data-rendered=\"true\""), std::string::npos) << tag;
    EXPECT_NE(loaded.dom.find("class=\"main-svg\"", loaded.dom.find(tag)), std::string::npos) << plot;
  }
}

}  // namespace qc_report_test
}  // namespace orvan::engine
