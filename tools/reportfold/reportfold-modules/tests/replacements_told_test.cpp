// Two files of one sample through the whole program: a module tells the user that a sample's
// record gave way to another file's ("is replaced by") only where data is dropped and the module
// gives no word against it. Where files merge into one record, where the data reaches no output,
// and where the module replaces a record without a message by design (the two reports of one
// paired run in its folder), nothing is told.

#include <utility>
#include <vector>

#include "module_test_support.hpp"

namespace orvan::reportfold::modules::replacements_told_test {
namespace {

namespace fs = std::filesystem;
using config::testing::TempFolder;
using module_test::read_table;
using module_test::run_reportfold;
using module_test::slurp;

// ORVAN_TEST_DIR has to be defined by the build as something a path can be made from. The fixture
// names in the table stay plain strings and are joined to this root only when a case is run.
const fs::path kData = fs::path(ORVAN_TEST_DIR) / "reportfold-modules/tests/data";

// One run of the program and what is expected of it. The table fills the fields by position, so a
// field added or moved here shifts the meaning of every entry below, and neighbouring const char*
// fields would swap without a compile error.
struct Case {
  // Goes into the failure trace. All cases share one test, so this text is what tells which of
  // them failed.
  const char* what;
  // Written out as the whole configuration file, so it can hold other settings too, as the xenium
  // case does with extra_fn_clean_exts. It is dereferenced to see whether it is empty, so use ""
  // and not nullptr for none.
  const char* patterns;                                  // the user's search patterns, or ""
  // The two names are independent, which is how a clash is staged: the umitools case puts the log
  // of dedupB into the folder dedupA beside the first one. The same fixture may also be used twice
  // under two destinations.
  std::vector<std::pair<const char*, const char*>> put;  // path below qc/ <- fixture below kData
  // Compared as the beginning of the message. Text that stops at the opening quote, such as
  // "Picard: sample \"", accepts whatever sample name follows, while "Trimmomatic: sample \"r1\""
  // fixes the name as well.
  const char* told;                                      // the one sample told as replaced, or nullptr
  // Looked up below out/reportfold_data. Where it is nullptr, the case checks only the exit code
  // and the messages.
  const char* table;                                     // a data file that holds the sample, or nullptr
  // The row's key, spelt as the table has it: "libA" for trim_galore but "qc/isolateA" for snippy.
  // It must be set whenever table is, since it is then both looked up and printed; without a table
  // it is not read.
  const char* row;
};

// The groups follow the reason for the expected outcome, and the order has no effect on the
// checks. In the skewer case, for example, one fixture lands in qc/pairs under two names; exactly
// one message must begin with Skewer: sample "qc/pairs", and reportfold_skewer.txt must still have
// the row qc/pairs.
const Case kCases[] = {
    // Replaced without a message by design: nothing told, the sample a row of its table.
    {"trim_galore: the two reports of a paired run in one folder",
     "sp:\n  trim_galore:\n    fn: \"*_trimming_report.txt\"\n",
     {{"libA/libA_R1.fastq.gz_trimming_report.txt", "group_l/trim_galore/libA/libA_R1.fastq.gz_trimming_report.txt"},
      {"libA/libA_R2.fastq.gz_trimming_report.txt", "group_l/trim_galore/libA/libA_R2.fastq.gz_trimming_report.txt"}},
     nullptr,
     "reportfold_trim_galore.txt",
     "libA"},
    {"umitools: two logs in one folder",
     "",
     {{"dedupA/dedup.log", "group_j/umitools/dedupA/dedup.log"},
      {"dedupA/again.log", "group_j/umitools/dedupB/dedup.log"}},
     nullptr,
     "reportfold_umitools.txt",
     "dedupA"},
    {"sortmerna: two logs in one folder",
     "",
     {{"lib1/sortmerna.log", "group_i/sortmerna/lib1/sortmerna.log"},
      {"lib1/again.log", "group_i/sortmerna/lib2/sortmerna.log"}},
     nullptr,
     nullptr,
     nullptr},
    // Replaced with the module's debug line alone: nothing more told.
    {"tophat: two summaries of one prefix",
     "",
     {{"a/liverA_align_summary.txt", "group_b/tophat/liver_se/align_summary.txt"},
      {"b/liverA_align_summary.txt", "group_b/tophat/liver_pe/align_summary.txt"}},
     nullptr,
     "tophat.txt",
     "liverA_align"},
    {"haplocheck: the same samples in two files",
     "sp:\n  haplocheck:\n    fn: \"*.haplocheck.txt\"\n",
     {{"a/run1.haplocheck.txt", "group_c/haplocheck/run1/run1.haplocheck.txt"},
      {"b/run1.haplocheck.txt", "group_c/haplocheck/run1/run1.haplocheck.txt"}},
     nullptr,
     nullptr,
     nullptr},
    {"snippy: two files in one folder",
     "",
     {{"isolateA/snps.txt", "group_c/snippy/isolateA/snps.txt"},
      {"isolateA/again.txt", "group_c/snippy/isolateB/snps.txt"}},
     nullptr,
     "reportfold_snippy.txt",
     "qc/isolateA"},
    {"trimmomatic: two logs named after their file, with no command line",
     "",
     {{"a/run.log", "group_f/trimmomatic_by_file/run.log"}, {"b/run.log", "group_f/trimmomatic_by_file/run.log"}},
     nullptr,
     nullptr,
     nullptr},
    // Files that merge into one record: nothing told.
    {"bismark: two M-bias tables of one sample",
     "",
     {{"a/sample1_bismark_bt2_pe.M-bias.txt", "group_d/bismark/s1/sample1_bismark_bt2_pe.M-bias.txt"},
      {"b/sample1_bismark_bt2_pe.M-bias.txt", "group_d/bismark/s1/sample1_bismark_bt2_pe.M-bias.txt"}},
     nullptr,
     nullptr,
     nullptr},
    {"xenium: two metrics files and two experiment documents of one sample",
     "sp:\n  xenium/metrics:\n    fn: \"*_metrics.csv\"\n  xenium/experiment:\n    fn: \"*_experiment.json\"\n"
     "extra_fn_clean_exts:\n  - \"_metrics\"\n  - \"_experiment\"\n",
     {{"a/region1_metrics.csv", "group_b/xenium/region1/region1_metrics.csv"},
      {"b/region1_metrics.csv", "group_b/xenium/region2/region2_metrics.csv"},
      {"a/region1_experiment.json", "group_b/xenium/region1/region1_experiment.json"},
      {"b/region1_experiment.json", "group_b/xenium/region2/region2_experiment.json"}},
     nullptr,
     "xenium.txt",
     "region1"},
    {"picard: two alignment summaries of one sample",
     "",
     {{"a/s3.alignment_summary_metrics", "group_g/picard/s3.alignment_summary_metrics"},
      {"b/s3.alignment_summary_metrics", "group_g/picard/s3.alignment_summary_metrics"}},
     nullptr,
     nullptr,
     nullptr},
    {"picard: two metrics tables of one sample under the tool's own key, replaced whole without a message",
     "sp:\n  picard:\n    fn: \"*.metrics\"\n",
     {{"a/s3.metrics", "group_g/picard/s3.alignment_summary_metrics"},
      {"b/s3.metrics", "group_g/picard/s3.alignment_summary_metrics"}},
     nullptr,
     nullptr,
     nullptr},
    {"checkatlas: two tables of one atlas",
     "sp:\n  checkatlas:\n    fn: \"atlas*\"\n",
     {{"a/atlasA.tsv", "group_a/checkatlas/atlasA.tsv"}, {"b/atlasA.tsv", "group_a/checkatlas/atlasA.tsv"}},
     nullptr,
     nullptr,
     nullptr},
    {"peddy: two summary tables of one family",
     "",
     {{"a/trio.peddy.ped", "group_g/peddy/trio/trio.peddy.ped"},
      {"b/trio.peddy.ped", "group_g/peddy/trio/trio.peddy.ped"}},
     nullptr,
     nullptr,
     nullptr},
    {"clusterflow: two run files of one sample",
     "",
     {{"a/sample1.run", "group_i/clusterflow/chip/sample1.run"},
      {"b/sample1.run", "group_i/clusterflow/chip/sample1.run"}},
     nullptr,
     nullptr,
     nullptr},
    {"deeptools: two read-filtering tables of one sample",
     "",
     {{"a/filtering.txt", "group_d/deeptools/filtering.txt"}, {"b/filtering.txt", "group_d/deeptools/filtering.txt"}},
     nullptr,
     nullptr,
     nullptr},
    // Data that reaches no output: nothing told.
    {"flash: two histograms of one sample",
     "",
     {{"a/out.flash.hist", "group_i/flash/merge/out.flash.hist"},
      {"b/out.flash.hist", "group_i/flash/merge/out.flash.hist"}},
     nullptr,
     nullptr,
     nullptr},
    {"goleft indexcov: two coverage tables and two bin tables of one cohort",
     "",
     {{"a/cohort-indexcov.roc", "group_b/goleft_indexcov/cohort-indexcov.roc"},
      {"b/cohort-indexcov.roc", "group_b/goleft_indexcov/cohort-indexcov.roc"},
      {"a/cohort-indexcov.ped", "group_b/goleft_indexcov/cohort-indexcov.ped"},
      {"b/cohort-indexcov.ped", "group_b/goleft_indexcov/cohort-indexcov.ped"}},
     nullptr,
     nullptr,
     nullptr},
    // Data dropped, the module silent on it: told, naming the sample.
    {"bismark: two nucleotide tables of one sample",
     "",
     {{"a/sample1.nucleotide_stats.txt", "group_d/bismark/s1/sample1.nucleotide_stats.txt"},
      {"b/sample1.nucleotide_stats.txt", "group_d/bismark/s1/sample1.nucleotide_stats.txt"}},
     "Bismark: sample \"sample1.nucleotide_stats\"",
     nullptr,
     nullptr},
    {"picard: two duplication metrics of one sample",
     "",
     {{"a/s1.markdup.metrics.txt", "group_g/picard/s1.markdup.metrics.txt"},
      {"b/s1.markdup.metrics.txt", "group_g/picard/s1.markdup.metrics.txt"}},
     "Picard: sample \"",
     nullptr,
     nullptr},
    {"skewer: two logs in one folder",
     "",
     {{"pairs/sk-trimmed.log", "group_f/skewer/pairs/sk-trimmed.log"},
      {"pairs/again-trimmed.log", "group_f/skewer/pairs/sk-trimmed.log"}},
     "Skewer: sample \"qc/pairs\"",
     "reportfold_skewer.txt",
     "qc/pairs"},
    {"conpair: two concordance reports of one pair, merged with the module's own duplicate message",
     "sp:\n  conpair:\n    fn: \"*.con*.txt\"\n",
     {{"a/pairA.concordance.txt", "group_b/conpair/pairA.concordance.txt"},
      {"b/pairA.concordance.txt", "group_b/conpair/pairA.concordance.txt"}},
     "Conpair: sample \"",
     nullptr,
     nullptr},
    {"trimmomatic: two logs whose command lines name one sample",
     "",
     {{"a/single.trimmomatic.log", "group_f/trimmomatic/single.trimmomatic.log"},
      {"b/single.trimmomatic.log", "group_f/trimmomatic/single.trimmomatic.log"}},
     "Trimmomatic: sample \"r1\"",
     nullptr,
     nullptr},
    {"freyja: two files in one folder",
     "",
     {{"w1/w1_demix.tsv", "group_b/freyja/wastewater_w1/w1_demix.tsv"},
      {"w1/again_demix.tsv", "group_b/freyja/wastewater_w2/w2_demix.tsv"}},
     "Freyja: sample \"",
     nullptr,
     nullptr},
};

// Runs the cases one after another in a single test. A failed EXPECT lets the loop go on to the
// next case, but a failed ASSERT leaves the whole function, so the cases after it are not run.
TEST(ReportfoldReplacementsTold, OnlyWhereDataIsDroppedAndTheModuleSaysNothingAgainstIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that no case works in the folder of the one before. A
    // configuration file or an out folder left from an earlier case would otherwise influence the
    // next.
    TempFolder here;
    // Only the contents come from the fixture; the file's name and folder come from the case.
    for (const auto& [to, from] : c.put) here.write(std::string("qc/") + to, slurp(kData / from));
    // Placed beside qc, not in it, and no argument of the run names it. With empty patterns no
    // file is written at all.
    if (*c.patterns) here.write("reportfold_config.yaml", c.patterns);
    // Both paths are relative to the case's folder, which is why the output is read back from
    // below here.path.
    const auto ran = run_reportfold({"qc", "-o", "out"}, here.path);
    // Checked before the messages, because a run that broke off early could print no replacement
    // and so pass a case that expects none.
    ASSERT_EQ(ran.code, 0) << ran.err;
    std::vector<std::string> told;
    // Messages are taken from the error stream line by line; is_replacement picks out the ones
    // that count, so other output there does no harm.
    std::istringstream lines(ran.err);
    for (std::string line; std::getline(lines, line);)
      if (module_test::is_replacement(line)) told.push_back(line);
    // Exactly one message is wanted: two files of one sample make one replacement, and a second
    // line would mean it was told twice or for another sample too.
    if (c.told) {
      EXPECT_EQ(told.size(), 1u) << ran.err;
      // The count above is an EXPECT and does not stop the test, so told may still be empty here,
      // and told[0] would then be undefined behaviour.
      if (!told.empty()) {
        EXPECT_TRUE(told[0].starts_with(c.told)) << told[0];
      }
    } else {
      // The full error output is attached, so an unexpected message can be read in the failure
      // itself.
      EXPECT_TRUE(told.empty()) << ran.err;
    }
    // Silence alone would also result if the module had never picked up the files. Finding the
    // sample's row shows that they were read and that a record survived the clash; which file's
    // values it holds is not checked.
    if (c.table) {
      auto table = read_table(here.path / "out/reportfold_data" / c.table);
      EXPECT_TRUE(table.count(c.row)) << c.row << "\n" << ran.err;
    }
  }
}

}  // namespace
}  // namespace orvan::reportfold::modules::replacements_told_test
