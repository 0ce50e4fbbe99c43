// The five outside trimmers', aligners' and assemblers' logs of three samples, in the two folder
// layouts users keep them in (a folder per tool, a folder per sample): each sample is found once
// under its own name in each tool's table, and each row is the one its own log gives alone.

#include <algorithm>
#include <array>
#include <cctype>
#include <set>
#include <sstream>
#include <tuple>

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

// The assembler's logs have no built-in search pattern: its users give one in a configuration
// file of their own (here the one REPORTFOLD_CONFIG_PATH names, read in every folder the tests
// run in, beside the folder's own file).
class ReportfoldOutsideToolLayouts : public ::testing::Test {
 protected:
  TempFolder user;
  config::testing::EnvGuard path{
      "REPORTFOLD_CONFIG_PATH",
      user.write("patterns.yaml", "sp:\n  megahit:\n    contents: \" - MEGAHIT v\"\n    num_lines: 3\n").string()};
};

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
     // Each log is named by its folder as the search found it: in a folder per tool one row.
     [](const std::string&) { return std::string("qc/skewer"); }, [](const std::string& s) { return "qc/" + s; }},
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

// Every tool's log of every sample under qc/, in a folder per sample or a folder per tool.
void write_logs(TempFolder& all, bool per_sample) {
  for (std::size_t t = 0; t < std::size(kTools); ++t)
    for (std::size_t s = 0; s < std::size(kSamples); ++s) {
      const Tool& tool = kTools[t];
      all.write("qc/" + (per_sample ? tool.per_sample(kSamples[s]) : tool.per_tool(kSamples[s])),
                log_of(tool, kSamples[s], count_of(t, s)));
    }
}

TEST_F(ReportfoldOutsideToolLayouts, EverySampleOnceUnderItsNameWithItsOwnFigures) {
  for (const bool per_sample : {false, true}) {
    SCOPED_TRACE(per_sample ? "a folder per sample" : "a folder per tool");
    TempFolder all;
    write_logs(all, per_sample);
    const auto ran = run_reportfold({"qc", "-o", "out"}, all.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    for (std::size_t t = 0; t < std::size(kTools); ++t) {
      const Tool& tool = kTools[t];
      SCOPED_TRACE(tool.key);
      // Skewer names its rows by the folder as found, which the folder prefix does not touch.
      if (std::string_view(tool.key) == "skewer") continue;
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

// The report's lines in the sources file: module, section and sample name to the path.
std::vector<std::array<std::string, 4>> source_lines(const fs::path& data) {
  std::vector<std::array<std::string, 4>> out;
  std::istringstream lines(slurp(data / "reportfold_sources.txt"));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::array<std::string, 4> cells;
    std::istringstream row(line);
    for (auto& cell : cells) std::getline(row, cell, '\t');
    out.push_back(cells);
  }
  return out;
}

// The page's elements as (tag, id), outside its scripts, in page order.
std::vector<std::pair<std::string, std::string>> page_ids(std::string page) {
  for (std::size_t at; (at = page.find("<script")) != std::string::npos;) {
    const std::size_t end = page.find("</script>", at);
    page.erase(at, end == std::string::npos ? std::string::npos : end + 9 - at);
  }
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
    const std::size_t close = page.find('>', at);
    const std::string tag = page.substr(at + 1, close - at - 1);
    const std::size_t id = tag.find(" id=\"");
    if (id == std::string::npos) continue;
    out.emplace_back(tag.substr(0, tag.find_first_of(" \t\n")), tag.substr(id + 5, tag.find('"', id + 5) - id - 5));
  }
  return out;
}

const fs::path kPairedSettings = kData / "group_f/adapterremoval/paired/run.settings";
const fs::path kCollapsedSettings = kData / "group_f/adapterremoval/collapsed/run.settings";

struct Log {
  const char* path;
  const char* name;                   // its row's name
  const fs::path* fixture = nullptr;  // the tool's own fixture when unset
};

struct Layout {
  std::size_t tool;    // in kTools
  const char* module;  // the module's name in the sources file
  std::vector<Log> logs;
};

// Runs and reruns of one sample, or one sample's run in two modes, in folders of their own: a
// name that several folders give (a file name, a run folder's) stands once, with its folders.
const Layout kLayouts[] = {
    {4,
     "MEGAHIT",
     {{"runs/A/megahit_out/log", "runs | A"}, {"runs/B/megahit_out/log", "B"}, {"reruns/A.log", "reruns | A"}}},
    {2,
     "Adapter Removal",
     {{"pe/A.settings", "pe | A.settings", &kPairedSettings},
      {"pe/B.settings", "pe | B.settings", &kPairedSettings},
      {"collapse/A.settings", "collapse | A.settings", &kCollapsedSettings},
      {"collapse/B.settings", "collapse | B.settings", &kCollapsedSettings}}},
};

std::string layout_log(const Tool& tool, const Log& log, int count) {
  Tool own = tool;
  if (log.fixture) own.fixture = *log.fixture;
  return log_of(own, log.name, count);
}

TEST_F(ReportfoldOutsideToolLayouts, EveryLogOfAFolderNamedModuleIsARowOfItsOwn) {
  for (const Layout& layout : kLayouts) {
    const Tool& tool = kTools[layout.tool];
    SCOPED_TRACE(tool.key);
    TempFolder here;
    for (std::size_t i = 0; i < layout.logs.size(); ++i)
      here.write("qc/" + std::string(layout.logs[i].path), layout_log(tool, layout.logs[i], count_of(layout.tool, i)));
    const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    // Outside tools' counts stay off the console; the table below holds one row per log.
    EXPECT_EQ(ran.err.find("Found "), std::string::npos) << ran.err;
    // Every replacement is named; here there is none.
    EXPECT_EQ(ran.err.find("is replaced by"), std::string::npos) << ran.err;
    Table table = read_table(here.path / "out/reportfold_data" / tool.table);
    ASSERT_EQ(table.size(), layout.logs.size());
    std::map<std::string, std::string> sources;
    for (const auto& [module, section, sample, path] : source_lines(here.path / "out/reportfold_data"))
      if (module == layout.module) {
        EXPECT_TRUE(sources.emplace(sample, path).second) << sample << " twice";
      }
    EXPECT_EQ(sources.size(), layout.logs.size());
    for (std::size_t i = 0; i < layout.logs.size(); ++i) {
      const Log& log = layout.logs[i];
      ASSERT_TRUE(table.count(log.name)) << log.name;
      EXPECT_EQ(table[log.name][tool.column], std::to_string(count_of(layout.tool, i))) << log.name;
      EXPECT_TRUE(sources[log.name].ends_with("/qc/" + std::string(log.path))) << log.name << ": " << sources[log.name];
    }
  }
}

// The three layouts together (a folder per tool, a folder per sample, the runs and reruns above),
// with the trimmer's and assembler's other logs beside them: every log of the folder-named modules
// is a row with its own figure; the sources file has one line per module, section and sample; the
// page holds no id twice, each link lands on its own heading and each plot's id is its box's.
TEST_F(ReportfoldOutsideToolLayouts, AllLayoutsTogether) {
  TempFolder here;
  std::map<std::size_t, std::size_t> logs;  // per tool
  std::map<std::size_t, std::set<std::string>> counts;
  const auto put = [&](std::size_t t, const std::string& path, const std::string& text) {
    here.write("qc/" + path, text);
    ++logs[t];
  };
  for (std::size_t t = 0; t < std::size(kTools); ++t)
    for (std::size_t s = 0; s < std::size(kSamples); ++s) {
      put(t, kTools[t].per_tool(kSamples[s]), log_of(kTools[t], kSamples[s], count_of(t, s)));
      put(t, "bysample/" + kTools[t].per_sample(kSamples[s]), log_of(kTools[t], kSamples[s], count_of(t, s + 3)));
      counts[t].insert(std::to_string(count_of(t, s)));
      counts[t].insert(std::to_string(count_of(t, s + 3)));
    }
  for (const Layout& layout : kLayouts)
    for (std::size_t i = 0; i < layout.logs.size(); ++i) {
      put(layout.tool, layout.logs[i].path,
          layout_log(kTools[layout.tool], layout.logs[i], count_of(layout.tool, i + 6)));
      counts[layout.tool].insert(std::to_string(count_of(layout.tool, i + 6)));
    }
  // The trimmer's JSON report gives the trimmed-length plots.
  here.write("qc/cutadapt_json/sampleC.cutadapt.json", slurp(kData / "group_e/cutadapt/sampleC.cutadapt.json"));
  here.write("reportfold_config.yaml",
             "sp:\n  cutadapt:\n    - contents: \"This is cutadapt\"\n      shared: true\n"
             "    - fn: \"*.cutadapt.json\"\n");
  const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const fs::path data = here.path / "out/reportfold_data";
  for (const std::size_t t : {std::size_t{2}, std::size_t{4}}) {
    SCOPED_TRACE(kTools[t].key);
    Table table = read_table(data / kTools[t].table);
    EXPECT_EQ(table.size(), logs[t]);
    std::set<std::string> seen;
    for (auto& [name, row] : table) seen.insert(row[kTools[t].column]);
    EXPECT_EQ(seen, counts[t]);
  }
  // Skewer's logs are a row per folder: the folder per tool and the sample folders.
  EXPECT_EQ(read_table(data / kTools[3].table).size(), 1 + std::size(kSamples));
  std::set<std::array<std::string, 3>> keys;
  for (const auto& [module, section, sample, path] : source_lines(data))
    EXPECT_TRUE(keys.insert({module, section, sample}).second) << module << " " << sample << " twice";

  const std::string page = slurp(here.path / "out/reportfold_report.html");
  const auto ids = page_ids(page);
  std::map<std::string, std::string> tag_of;
  for (const auto& [tag, id] : ids) EXPECT_TRUE(tag_of.emplace(id, tag).second) << "id=\"" << id << "\" twice";
  // Module links land on the module heading, section links on the section's.
  for (const auto& [link, heading, least] : {std::tuple{"nav-l1", "h2", 3u}, std::tuple{"nav-l2", "h3", 2u}}) {
    std::size_t links = 0;
    const std::string marker = std::string("\" class=\"") + link + "\">";
    for (std::size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1), ++links) {
      const std::size_t href = page.rfind("href=\"#", at) + 7;
      const std::string target = page.substr(href, at - href);
      if (target == "general_stats") continue;
      EXPECT_EQ(tag_of[target], heading) << target;
    }
    EXPECT_GE(links, least) << link;
  }
  EXPECT_EQ(tag_of["megahit"], "h2");
  EXPECT_EQ(tag_of["megahit-1"], "h3");  // "Run statistics"
  // The 3' trimmed lengths: the plot keeps its id in its box, the heading takes the next.
  EXPECT_EQ(tag_of["cutadapt_trimmed_sequences_3"], "div");
  EXPECT_EQ(tag_of["cutadapt_trimmed_sequences_3-1"], "h3");
  EXPECT_NE(page.find("href=\"#cutadapt_trimmed_sequences_3-1\""), std::string::npos);
  Json doc = Json::parse(slurp(data / "reportfold_data.json"));
  ASSERT_TRUE(doc["report_plot_data"].contains("cutadapt_trimmed_sequences_3"));
  for (auto plot = doc["report_plot_data"].begin(); plot != doc["report_plot_data"].end(); ++plot) {
    EXPECT_EQ(tag_of[plot.key()], "div") << plot.key();
    const std::size_t box = page.find("id=\"" + plot.key() + "\"");
    EXPECT_NE(page.substr(box, page.find('>', box) - box).find("hc-plot"), std::string::npos) << plot.key();
  }
}

// A report the search reaches three times (its folder given twice besides the folder above it) is
// one report: its trimmed lengths are counted once.
TEST_F(ReportfoldOutsideToolLayouts, AReportReachedThriceCountsOnce) {
  const auto plot_of = [](const std::vector<std::string>& paths) {
    TempFolder here;
    here.write("qc/cut/sampleC.cutadapt.json", slurp(kData / "group_e/cutadapt/sampleC.cutadapt.json"));
    here.write("qc/cut/sampleA.log", slurp(kData / "group_e/cutadapt/sampleA.log"));
    here.write("reportfold_config.yaml",
               "sp:\n  cutadapt:\n    - contents: \"This is cutadapt\"\n      shared: true\n"
               "    - fn: \"*.cutadapt.json\"\n");
    std::vector<std::string> args = paths;
    args.insert(args.end(), {"-o", "out"});
    const auto ran = run_reportfold(args, here.path);
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.err.find("Found 2 cutadapt reports"), std::string::npos) << ran.err;
    Json doc = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
    EXPECT_EQ(source_lines(here.path / "out/reportfold_data").size(), 2u);
    return doc["report_plot_data"]["cutadapt_trimmed_sequences_3"];
  };
  const Json once = plot_of({"qc/cut"});
  ASSERT_TRUE(once.is_object());
  // The JSON report and the text report each trimmed 26 reads by 3 bp.
  EXPECT_EQ(once["datasets"][0]["name"], "3 bp");
  EXPECT_EQ(once["datasets"][0]["data"], Json::parse("[26.0, 26.0]"));
  EXPECT_EQ(plot_of({"qc", "qc/cut", "qc/cut"}), once);
}

// A file of a sample's folder as the tools write it, with its counted figure set.
struct SampleFile {
  const char* module;  // the module's name in its warnings
  const char* path;    // below the sample's folder
  const char* name;    // the sample name the module gives the file
  const char* table;   // the module's data file
  const char* column;  // the counted figure's column there (a count, which some tables write as a float)
  std::string (*text)(int count);
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  EXPECT_NE(text.find(from), std::string::npos) << from;
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The aligner's summary as it writes it to its error stream (no command line in it), the trimmer's
// paired-end report of reads R1.fastq.gz and R2.fastq.gz, the classifier's report and the read
// reports of R1 and R2.
const SampleFile kSampleFiles[] = {
    {"Bowtie 2 / HiSAT2", "bowtie2.log", "bowtie2", "reportfold_bowtie2.txt", "total_reads",
     [](int n) {
       return replaced(
           replaced(slurp(kData / "group_l/bowtie2/run1/sampleA.log"),
                    "bowtie2 -p 4 -x ref -1 sampleA_R1.fastq.gz -2 sampleA_R2.fastq.gz -S sampleA.sam\n", ""),
           "10000 reads; of these:", std::to_string(n) + " reads; of these:");
     }},
    {"Cutadapt", "cutadapt.log", "R1", "reportfold_cutadapt.txt", "pairs_processed",
     [](int n) {
       return replaced(slurp(kData / "group_e/cutadapt_paired/cutadapt.log"),
                       "Total read pairs processed:             10,000",
                       "Total read pairs processed:             " + grouped(n));
     }},
    {"taxsorter", "taxsorter.report", "taxsorter", "reportfold_taxsorter.txt", "R root",
     [](int n) {
       return replaced(slurp(kData / "own_tools/taxsorter/demo_taxsorter.report"), "100.00\t50200\t0\tR",
                       "100.00\t" + std::to_string(n) + "\t0\tR");
     }},
    {"readlens", "R1_readlens/readlens_data.txt", "R1", "reportfold_readlens.txt", "Total Sequences",
     [](int n) {
       const std::string text = slurp(kData / "own_tools/readlens_raw/short_reads_1_readlens/readlens_data.txt");
       return replaced(replaced(text, "short_reads_1.fastq.gz", "R1.fastq.gz"), "Total Sequences\t50200",
                       "Total Sequences\t" + std::to_string(n));
     }},
    {"readlens", "R2_readlens/readlens_data.txt", "R2", "reportfold_readlens.txt", "Total Sequences",
     [](int n) {
       const std::string text = slurp(kData / "own_tools/readlens_raw/short_reads_2_readlens/readlens_data.txt");
       return replaced(replaced(text, "short_reads_2.fastq.gz", "R2.fastq.gz"), "Total Sequences\t50200",
                       "Total Sequences\t" + std::to_string(n));
     }},
};

const char* const kFolders[] = {"A", "B", "C"};

int figure_of(std::size_t file, std::size_t folder) {
  return 3000 + 1000 * static_cast<int>(folder) + 11 * static_cast<int>(file);
}

// The warnings of a run: the lines that are not the program's layout lines.
std::vector<std::string> warning_lines(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.front() != '|' && line.find("/// Reportfold") == std::string::npos) out.push_back(line);
  return out;
}

// Skewer names each log by its folder as the search found it: the logs of one folder are one row,
// the record of the log read last standing, and each replacement is told naming both logs. Each
// log is a source under the name the search gave it (its file's), not under the row's.
TEST_F(ReportfoldOutsideToolLayouts, SkewerLogsOfOneFolderAreOneRowTheLaterStanding) {
  const Tool& tool = kTools[3];
  const char* const paths[] = {"paired/A.log", "paired/B.log", "strict/A.log", "strict/B.log", "single/A.log"};
  TempFolder here;
  std::map<std::string, int> count;
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    count[std::string("qc/") + paths[i]] = count_of(3, i);
    here.write(std::string("qc/") + paths[i], log_of(tool, "", count_of(3, i)));
  }
  const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  Table table = read_table(here.path / "out/reportfold_data" / tool.table);
  ASSERT_EQ(table.size(), 3u) << ran.err;
  EXPECT_EQ(table["qc/single"][tool.column], std::to_string(count["qc/single/A.log"]));
  std::set<std::string> told;
  for (const std::string& w : module_test::replacements(warning_lines(ran.err))) {
    for (const char* folder : {"paired", "strict"}) {
      const std::string head = "Skewer: sample \"qc/" + std::string(folder) + "\" of qc/" + folder + "/";
      if (!w.starts_with(head)) continue;
      const std::string by = " is replaced by that of ";
      ASSERT_NE(w.find(by), std::string::npos) << w;
      const std::string stands = w.substr(w.find(by) + by.size());
      EXPECT_EQ(table[std::string("qc/") + folder][tool.column], std::to_string(count[stands])) << w;
      told.insert(folder);
    }
    EXPECT_TRUE(w.starts_with("Skewer: sample \"qc/paired\"") || w.starts_with("Skewer: sample \"qc/strict\"")) << w;
  }
  EXPECT_EQ(told, (std::set<std::string>{"paired", "strict"})) << ran.err;
  std::set<std::string> named;
  for (const auto& [module, section, sample, path] : source_lines(here.path / "out/reportfold_data"))
    if (module == "Skewer") named.insert(sample);
  EXPECT_EQ(named, (std::set<std::string>{"A", "B"}));
}

// One folder per sample with the same file names in each: the modules name the samples as ever
// (after the file, or the reads a log names), so the folders' records meet under one name and
// the row is the last one's. Every record that gives way is told on the terminal, naming both
// files and the setting that keeps such samples apart; with it, each folder's file is a row of
// its own with its own figures.
TEST_F(ReportfoldOutsideToolLayouts, FoldersOfOneFileNameEachReplacementToldAndTheFolderPrefixKeepsThemApart) {
  TempFolder here;
  for (std::size_t d = 0; d < std::size(kFolders); ++d)
    for (std::size_t i = 0; i < std::size(kSampleFiles); ++i)
      here.write("qc/" + std::string(kFolders[d]) + "/" + kSampleFiles[i].path, kSampleFiles[i].text(figure_of(i, d)));
  const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const std::vector<std::string> warnings = warning_lines(ran.err);
  std::size_t told = 0;
  for (std::size_t i = 0; i < std::size(kSampleFiles); ++i) {
    const SampleFile& file = kSampleFiles[i];
    SCOPED_TRACE(file.path);
    const std::string head = std::string(file.module) + ": sample \"" + file.name + "\" of qc/";
    const std::string tail = std::string("/") + file.path +
                             "; set \"prepend_dirs: true\" in reportfold_config.yaml to name samples with their "
                             "folders and keep them apart";
    // Each of the two later folders' records replaces the one before it: both files named.
    std::vector<std::pair<std::string, std::string>> steps;
    for (const std::string& w : warnings) {
      if (!w.starts_with(head) || !w.ends_with(tail)) continue;
      const std::string middle = w.substr(head.size(), w.size() - head.size() - tail.size());
      const std::string by = "/" + std::string(file.path) + " is replaced by that of qc/";
      ASSERT_NE(middle.find(by), std::string::npos) << w;
      steps.emplace_back(middle.substr(0, middle.find(by)), middle.substr(middle.find(by) + by.size()));
    }
    ASSERT_EQ(steps.size(), 2u) << ran.err;
    if (std::string(file.module) == "readlens") {
      // Told once every report is read: each that gives way, with the one whose figures stand.
      EXPECT_EQ(steps[0].second, steps[1].second);
      EXPECT_NE(steps[0].first, steps[1].first);
    } else {
      EXPECT_EQ(steps[0].second, steps[1].first);  // the record that stood is the one that gives way
    }
    const std::set<std::string> named{steps[0].first, steps[1].first, steps[1].second};
    EXPECT_EQ(named, (std::set<std::string>{"A", "B", "C"}));
    told += steps.size();
    // The row that stays is the last file's, with its figure.
    Table table = read_table(here.path / "out/reportfold_data" / file.table);
    ASSERT_TRUE(table.count(file.name));
    const std::size_t last = static_cast<std::size_t>(steps[1].second[0] - 'A');
    EXPECT_EQ(std::stod(table[file.name][file.column]), figure_of(i, last));
  }
  // The trimmer's plot is the last report's too: its tables replace the earlier ones' rather than
  // add up with them.
  const Json doc = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  const Json& lengths = doc["report_plot_data"]["cutadapt_trimmed_sequences_3"];
  ASSERT_EQ(lengths["samples"], Json::parse(R"(["R1 - First read: Adapter 1", "R1 - Second read: Adapter 2"])"));
  EXPECT_EQ(lengths["datasets"][0]["name"], "3 bp");
  EXPECT_EQ(lengths["datasets"][0]["data"], Json::parse("[212.0, 198.0]"));
  // Nothing else is replaced, and nothing is told twice.
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(), module_test::is_replacement),
            static_cast<std::ptrdiff_t>(told))
      << ran.err;

  // With the folder prefix each folder's sample is a row of its own, its figures its file's.
  here.write("reportfold_config.yaml", "prepend_dirs: true\n");
  const auto apart = run_reportfold({"qc", "-o", "apart"}, here.path);
  ASSERT_EQ(apart.code, 0) << apart.err;
  const std::vector<std::string> quiet = warning_lines(apart.err);
  EXPECT_EQ(std::count_if(quiet.begin(), quiet.end(), module_test::is_replacement), 0) << apart.err;
  for (std::size_t i = 0; i < std::size(kSampleFiles); ++i) {
    const SampleFile& file = kSampleFiles[i];
    Table table = read_table(here.path / "apart/reportfold_data" / file.table);
    for (std::size_t d = 0; d < std::size(kFolders); ++d) {
      const std::string row = "qc | " + std::string(kFolders[d]) + " | " + file.name;
      ASSERT_TRUE(table.count(row)) << row;
      EXPECT_EQ(std::stod(table[row][file.column]), figure_of(i, d)) << row;
    }
  }
}

// One sample's run and rerun in folders of their own below the analysis folder ("runs/A",
// "reruns/A", beside "runs/B"), the analysis folder given as a relative path: the trimmers' rows
// (named after their folders) and the assembler's (its default log named by the folder above its
// own) keep the sample's name behind the folder that tells them apart, and each row is its log's.
TEST_F(ReportfoldOutsideToolLayouts, RunsAndRerunsOfOneSampleKeepTheSampleName) {
  struct Tool {
    std::size_t tool;  // in kTools
    std::string (*path)(const std::string& sample);
  };
  const Tool tools[] = {
      {2, [](const std::string& s) { return s + ".settings"; }},
      // (Skewer's rows are named by their folders' whole paths, as found: not the sample's name.)
      {4, [](const std::string&) { return std::string("megahit/log"); }},
  };
  const std::pair<const char*, const char*> runs[] = {{"runs", "A"}, {"reruns", "A"}, {"runs", "B"}};
  const char* const names[] = {"runs | A", "reruns | A", "B"};
  TempFolder here;
  for (const Tool& t : tools)
    for (std::size_t r = 0; r < std::size(runs); ++r)
      here.write("L/nested/" + std::string(runs[r].first) + "/" + runs[r].second + "/" + t.path(runs[r].second),
                 log_of(kTools[t.tool], runs[r].second, count_of(t.tool, r)));
  fs::create_directories(here.path / "work");
  const auto ran = run_reportfold({"../L", "-o", "out"}, here.path / "work");
  ASSERT_EQ(ran.code, 0) << ran.err;
  const std::vector<std::string> warnings = warning_lines(ran.err);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(), module_test::is_replacement), 0) << ran.err;
  for (const Tool& t : tools) {
    SCOPED_TRACE(kTools[t.tool].key);
    Table table = read_table(here.path / "work/out/reportfold_data" / kTools[t.tool].table);
    ASSERT_EQ(table.size(), std::size(runs));
    for (std::size_t r = 0; r < std::size(runs); ++r) {
      ASSERT_TRUE(table.count(names[r])) << names[r];
      EXPECT_EQ(table[names[r]][kTools[t.tool].column], std::to_string(count_of(t.tool, r))) << names[r];
    }
  }
}

// The trimmer's paired-end text report: its tables of removed sequences, one for read 1 and one
// for read 2, give the 3' trimmed-length plot its bars, each length's count as the log has it,
// the lengths in their order.
TEST_F(ReportfoldOutsideToolLayouts, PairedEndTextReportDrawsTheTrimmedLengthsOfBothReads) {
  const std::string log = slurp(kData / "group_e/cutadapt_paired/cutadapt.log");
  // The log's own rows: length and count, per read.
  std::map<std::string, std::map<std::int64_t, double>> rows;
  std::string read;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("=== First read")) read = "R1 - First read: Adapter 1";
    if (line.starts_with("=== Second read")) read = "R1 - Second read: Adapter 2";
    std::istringstream cells(line);
    std::int64_t length = 0;
    double count = 0;
    if (line.find('\t') == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !(cells >> length >> count))
      continue;
    rows[read][length] = count;
  }
  ASSERT_EQ(rows.size(), 2u);
  TempFolder here;
  here.write("qc/A/cutadapt.log", log);
  const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const Json doc = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  const Json& plot = doc["report_plot_data"]["cutadapt_trimmed_sequences_3"];
  ASSERT_TRUE(plot.is_object()) << doc["report_plot_data"].dump().substr(0, 300);
  EXPECT_EQ(plot["samples"], Json::parse(R"(["R1 - First read: Adapter 1", "R1 - Second read: Adapter 2"])"));
  std::map<std::string, std::map<std::int64_t, double>> drawn;
  std::int64_t previous = 0;
  for (const Json& bar : plot["datasets"]) {
    const std::string name = bar["name"];
    ASSERT_TRUE(name.ends_with(" bp")) << name;
    const std::int64_t length = std::stoll(name);
    EXPECT_GT(length, previous) << "bars out of length order";
    previous = length;
    for (std::size_t s = 0; s < plot["samples"].size(); ++s)
      if (bar["data"][s].is_number()) drawn[plot["samples"][s]][length] = bar["data"][s];
  }
  EXPECT_EQ(drawn, rows);
  // The report's other figures are its own.
  Table table = read_table(here.path / "out/reportfold_data/reportfold_cutadapt.txt");
  module_test::expect_cells(table, {{"R1", "pairs_processed", "10000"},
                                    {"R1", "r1_with_adapters", "1204"},
                                    {"R1", "r2_with_adapters", "1171"},
                                    {"R1", "pairs_too_short", "112"},
                                    {"R1", "pairs_written", "9888"},
                                    {"R1", "bp_processed", "3000000"},
                                    {"R1", "quality_trimmed", "21406"},
                                    {"R1", "bp_written", "2901874"}});
}

// Under the folder prefix, every module's rows of a folder take that folder's prefix: the file's
// folders, then the name the module gives without the setting (the file's, the reads', the
// folder's, or, for the assembler's default log, the sample's folder above its own). The rows of
// one sample's folder so line up across the tools, in a folder per tool and a folder per sample,
// and each row's figure is its log's.
TEST_F(ReportfoldOutsideToolLayouts, UnderTheFolderPrefixEveryModuleNamesItsRowsAlike) {
  for (const bool per_sample : {false, true}) {
    SCOPED_TRACE(per_sample ? "a folder per sample" : "a folder per tool");
    TempFolder all;
    write_logs(all, per_sample);
    all.write("reportfold_config.yaml", "prepend_dirs: true\n");
    const auto ran = run_reportfold({"qc", "-o", "out"}, all.path);
    ASSERT_EQ(ran.code, 0) << ran.err;
    // Nothing is replaced but Skewer's logs of the folder per tool, which its folder names alike.
    for (const std::string& w : module_test::replacements(warning_lines(ran.err)))
      EXPECT_TRUE(!per_sample && w.starts_with("Skewer: sample \"qc/skewer\" of qc/skewer/")) << w;
    for (std::size_t t = 0; t < std::size(kTools); ++t) {
      const Tool& tool = kTools[t];
      SCOPED_TRACE(tool.key);
      // Skewer names its rows by the folder as found, which the folder prefix does not touch.
      if (std::string_view(tool.key) == "skewer") continue;
      Table table = read_table(all.path / "out/reportfold_data" / tool.table);
      ASSERT_EQ(table.size(), std::size(kSamples));
      for (std::size_t s = 0; s < std::size(kSamples); ++s) {
        const fs::path log = fs::path("qc") / (per_sample ? tool.per_sample(kSamples[s]) : tool.per_tool(kSamples[s]));
        std::string row;
        for (const auto& folder : log.parent_path()) row += folder.string() + " | ";
        row += per_sample ? tool.name_per_sample(kSamples[s]) : tool.name_per_tool(kSamples[s]);
        ASSERT_TRUE(table.count(row)) << row << " (first row: " << table.begin()->first << ")";
        EXPECT_EQ(table[row][tool.column], std::to_string(count_of(t, s))) << row;
      }
    }
  }
}

// The trimmer's JSON report of a sample beside its text report (the paired-end reads R1 and R2):
// the JSON report replaces the text report's record, which is told, and leaves every plot with
// it; the trimmed-length plot is the JSON report's lengths alone, each its count.
TEST_F(ReportfoldOutsideToolLayouts, AReplacedTextReportLeavesEveryPlot) {
  TempFolder here;
  here.write("qc/A/cutadapt.log", slurp(kData / "group_e/cutadapt_paired/cutadapt.log"));
  Json report = Json::parse(slurp(kData / "group_e/cutadapt/sampleC.cutadapt.json"));
  report["input"]["path1"] = "R1.fastq.gz";
  report["input"]["path2"] = "R2.fastq.gz";
  here.write("qc/A/R1.cutadapt.json", report.dump(2));
  here.write("reportfold_config.yaml",
             "sp:\n  cutadapt:\n    - contents: \"This is cutadapt\"\n      shared: true\n"
             "    - fn: \"*.cutadapt.json\"\n");
  const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
  ASSERT_EQ(ran.code, 0) << ran.err;
  const std::vector<std::string> warnings = module_test::replacements(warning_lines(ran.err));
  ASSERT_EQ(warnings,
            std::vector<std::string>{
                "Cutadapt: sample \"R1\" of qc/A/cutadapt.log is replaced by that of qc/A/R1.cutadapt.json"})
      << ran.err;
  const Json doc = Json::parse(slurp(here.path / "out/reportfold_data/reportfold_data.json"));
  for (auto plot = doc["report_plot_data"].begin(); plot != doc["report_plot_data"].end(); ++plot) {
    if (plot.key().starts_with("cutadapt")) {
      EXPECT_EQ(plot.value()["samples"], Json::array({"R1"})) << plot.key();
    }
  }
  // The JSON report's lengths, as it counts them.
  std::map<std::int64_t, double> lengths;
  for (const Json& row : report["adapters_read1"][0]["three_prime_end"]["trimmed_lengths"])
    lengths[row["len"].get<std::int64_t>()] = row["counts"][0].get<double>();
  const Json& plot = doc["report_plot_data"]["cutadapt_trimmed_sequences_3"];
  ASSERT_TRUE(plot.is_object());
  std::map<std::int64_t, double> drawn;
  for (const Json& bar : plot["datasets"]) drawn[std::stoll(bar["name"].get<std::string>())] = bar["data"][0];
  EXPECT_EQ(drawn, lengths);
  Table table = read_table(here.path / "out/reportfold_data/reportfold_cutadapt.txt");
  module_test::expect_cells(table, {{"R1", "r_processed", "2000"}, {"R1", "r_written", "1723"}});
}

}  // namespace
}  // namespace orvan::reportfold::modules::outside_layouts_test
