// The five outside trimmers', aligners' and assemblers' logs of three samples, in the two folder
// layouts users keep them in (a folder per tool, a folder per sample): each sample is found once
// under its own name in each tool's table, and each row is the one its own log gives alone.

#include "module_test_support.hpp"

namespace orvan::reportfold::modules::outside_layouts_test {
namespace {

namespace fs = std::filesystem;
using config::testing::TempFolder;
using module_test::read_table;
using module_test::run_reportfold;
using module_test::slurp;

const fs::path kData = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data";

using Table = std::map<std::string, std::map<std::string, std::string>>;

struct Tool {
  const char* key;
  fs::path fixture;
  const char* name_token;  // the sample's name inside the log ("" when the log names none)
  const char* count_text;  // the counted figure's text in the fixture, replaced per sample
  std::string (*count_as)(int);
  const char* table;                                // the tool's data file
  const char* column;                               // the counted figure's column there
  std::string (*per_tool)(const std::string& s);    // path in the folder-per-tool layout
  std::string (*per_sample)(const std::string& s);  // path in the folder-per-sample layout
  std::string (*name_per_tool)(const std::string& s);
  std::string (*name_per_sample)(const std::string& s);
};

std::string plain(int n) { return std::to_string(n); }
std::string grouped(int n) { return std::to_string(n / 1000) + "," + std::to_string(n % 1000 + 1000).substr(1); }

const Tool kTools[] = {
    {"cutadapt", kData / "group_e/cutadapt/sampleA.log", "sampleA", "processed:                   2,000",
     [](int n) { return "processed:                   " + grouped(n); }, "reportfold_cutadapt.txt", "r_processed",
     [](const std::string& s) { return "cutadapt/" + s + ".log"; },
     [](const std::string& s) { return s + "/cutadapt.log"; }, [](const std::string& s) { return s + "_R1"; },
     [](const std::string& s) { return s + "_R1"; }},
    {"bowtie2", kData / "group_l/bowtie2/run1/sampleA.log", "sampleA",
     "10000 reads; of these:", [](int n) { return plain(n) + " reads; of these:"; }, "reportfold_bowtie2.txt",
     "total_reads", [](const std::string& s) { return "bowtie2/" + s + ".log"; },
     [](const std::string& s) { return s + "/bowtie2.log"; }, [](const std::string& s) { return s + "_R1"; },
     [](const std::string& s) { return s + "_R1"; }},
    {"adapterremoval", kData / "group_f/adapterremoval/paired/run.settings", "", "read pairs: 2000",
     [](int n) { return "read pairs: " + plain(n); }, "adapterremoval.txt", "total",
     [](const std::string& s) { return "adapterremoval/" + s + ".settings"; },
     [](const std::string& s) { return s + "/" + s + ".settings"; },
     [](const std::string& s) { return s + ".settings"; }, [](const std::string& s) { return s; }},
    {"skewer", kData / "group_f/skewer/pairs/sk-trimmed.log", "", "2000 read pairs processed",
     [](int n) { return plain(n) + " read pairs processed"; }, "reportfold_skewer.txt", "r_processed",
     [](const std::string& s) { return "skewer/" + s + "-trimmed.log"; },
     [](const std::string& s) { return s + "/" + s + "-trimmed.log"; },
     [](const std::string& s) { return s + "-trimmed"; }, [](const std::string& s) { return s; }},
    // In a folder per sample the assembler's own folder holds its default "log".
    {"megahit", kData / "group_l/megahit/asm1/megahit.log", "", " - 212 contigs",
     [](int n) { return " - " + plain(n) + " contigs"; }, "reportfold_megahit.txt", "megahit_contigs",
     [](const std::string& s) { return "megahit/" + s + ".megahit.log"; },
     [](const std::string& s) { return s + "/megahit_out/log"; }, [](const std::string& s) { return s + ".megahit"; },
     [](const std::string& s) { return s; }},
};

const char* const kSamples[] = {"SA", "SB", "SC"};

// The tool's log of one sample: its name and its own count written in.
std::string log_of(const Tool& t, const std::string& sample, int count) {
  std::string text = slurp(t.fixture);
  EXPECT_NE(text.find(t.count_text), std::string::npos) << t.key;
  text.replace(text.find(t.count_text), std::string(t.count_text).size(), t.count_as(count));
  if (*t.name_token)
    for (std::size_t at; (at = text.find(t.name_token)) != std::string::npos;)
      text.replace(at, std::string(t.name_token).size(), sample);
  return text;
}

// A row's cells that hold a value (a table of several samples has a column for every value any
// of them has).
std::map<std::string, std::string> filled(std::map<std::string, std::string> row) {
  std::erase_if(row, [](const auto& cell) { return cell.second.empty(); });
  return row;
}

int count_of(std::size_t tool, std::size_t sample) { return 2000 + 1000 * static_cast<int>(sample) + 7 * tool; }

TEST(ReportfoldOutsideToolLayouts, EverySampleOnceUnderItsNameWithItsOwnFigures) {
  for (const bool per_sample : {false, true}) {
    SCOPED_TRACE(per_sample ? "a folder per sample" : "a folder per tool");
    TempFolder all;
    for (std::size_t t = 0; t < std::size(kTools); ++t)
      for (std::size_t s = 0; s < std::size(kSamples); ++s) {
        const Tool& tool = kTools[t];
        all.write("qc/" + (per_sample ? tool.per_sample(kSamples[s]) : tool.per_tool(kSamples[s])),
                  log_of(tool, kSamples[s], count_of(t, s)));
      }
    const auto ran = run_reportfold({"qc", "-o", "out"}, all.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    for (std::size_t t = 0; t < std::size(kTools); ++t) {
      const Tool& tool = kTools[t];
      SCOPED_TRACE(tool.key);
      Table table = read_table(all.path / "out/reportfold_data" / tool.table);
      ASSERT_EQ(table.size(), std::size(kSamples));
      for (std::size_t s = 0; s < std::size(kSamples); ++s) {
        const std::string name = per_sample ? tool.name_per_sample(kSamples[s]) : tool.name_per_tool(kSamples[s]);
        ASSERT_TRUE(table.count(name)) << name;
        EXPECT_EQ(table[name][tool.column], std::to_string(count_of(t, s))) << name;
        // The whole row is what the sample's log gives when it is read alone.
        TempFolder alone;
        alone.write("qc/" + (per_sample ? tool.per_sample(kSamples[s]) : tool.per_tool(kSamples[s])),
                    log_of(tool, kSamples[s], count_of(t, s)));
        ASSERT_EQ(run_reportfold({"qc", "-o", "out"}, alone.path).code, 0);
        Table own = read_table(alone.path / "out/reportfold_data" / tool.table);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(filled(table[name]), filled(own.begin()->second)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::outside_layouts_test
