#include "ready/stage_plan.hpp"

#include <gtest/gtest.h>

#include <orvan/base/json.hpp>
#include <regex>

#include "chain_fixture.hpp"
#include "inputs/fingerprint.hpp"
#include "orvan/base/error.hpp"
#include "ready/stage_commands.hpp"
#include "runner/display_path.hpp"
#include "runner/record_budget.hpp"
#include "runner/run_lifecycle.hpp"
#include "runner/sample_pipeline.hpp"
#include "runner/stage_runner.hpp"

namespace orvan::engine {
namespace {

namespace fs = std::filesystem;
using ready_testing::ChainFixture;
using ready_testing::fixture;
using ready_testing::ScopedEnv;
using ready_testing::spit;
using testing::manifests_on_disk;
using testing::ManifestsOnDisk;

// The order is part of the check, since the recorded stages are compared with this list as a
// whole. A skipped stage keeps its place in it: the low memory test expects the same ten names.
const std::vector<std::string> kTenStages = {"readlens_raw", "readscrub", "taxsorter", "readlens_clean", "reportfold",
                                             "graphasm",     "molbench",  "asmqual",   "annotwell",      "mlst"};

// Create it after the fixture, whose log path it reads; locals are destroyed in reverse order, so
// it also goes away before the fixture does.
struct Env {
  ScopedEnv log;
  ScopedEnv report;
  ScopedEnv output;
  ScopedEnv fail;
  // The failing stage comes before the output fixture, so a caller that changes only the output
  // must pass std::nullopt in between, as the mixed assembly case does.
  Env(const ChainFixture& f, const std::string& report_fixture = "taxsorter_pure.report",
      std::optional<std::string> failing = std::nullopt, const std::string& output_fixture = "taxsorter_contigs.out")
      : log("READY_FAKE_LOG", f.log.string()),
        report("READY_FAKE_REPORT", fixture(report_fixture).string()),
        output("READY_FAKE_OUTPUT", fixture(output_fixture).string()),
        fail("READY_FAKE_FAIL", failing) {}
};

// An empty result means the plan ran to its end. Only base::Error becomes text; another exception
// leaves the helper and fails the test. The stages recorded before the error stay in f.run, so
// callers can check how far the chain got.
std::string plan_error(ChainFixture& f) {
  try {
    plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  } catch (const base::Error& e) {
    return e.what();
  }
  return "";
}

// At most one read ending is removed, and the match is case sensitive: b.fastq.fastq keeps its
// first .fastq, x.FASTQ.GZ keeps everything, and .fastq.gz goes as a unit. A name with no known
// ending just gains the suffix.
TEST(StageCommands, ReadlensArchiveNames) {
  struct Case {
    const char* file;
    const char* archive;
  };
  // The literals with raw bytes are split before the digit 1 because a hex escape takes every hex
  // digit that follows it: written together, \xff1 would be read as one out of range value.
  for (const Case& c : {Case{"S1_R1.fastq.gz", "S1_R1_readlens.zip"}, Case{"reads.fq", "reads_readlens.zip"},
                        Case{"x.FASTQ.GZ", "x.FASTQ.GZ_readlens.zip"}, Case{"a.fq.gz", "a_readlens.zip"},
                        Case{"b.fastq.fastq", "b.fastq_readlens.zip"}, Case{"plain", "plain_readlens.zip"},
                        // Undecodable bytes are replaced, as the read quality program does when it names
                        // its archive; a backslash is a character of the name, not a separator.
                        Case{"r\xff" "1.fq.gz", "r\xef\xbf\xbd" "1_readlens.zip"}, Case{"a\\b.fq", "a\\b_readlens.zip"}}) {
    EXPECT_EQ(readlens_report_paths({fs::path("/in") / c.file}, "/out"),
              std::vector<fs::path>{fs::path("/out") / c.archive});
  }
}

TEST(StageCommands, ReadscrubMinimumLength) {
  Request r;
  r.profile = "orvan_ready";
  EXPECT_EQ(effective_readscrub_min_length(r), 30u);
  r.profile = "quality_control";
  EXPECT_EQ(effective_readscrub_min_length(r), 15u);
  // Set while the profile is still quality_control, so the 50 shows that an explicit length wins
  // over the profile's default of 15.
  r.readscrub_min_length = 50;
  EXPECT_EQ(effective_readscrub_min_length(r), 50u);
}

// The lists from these builders hold the program itself at index 0, while the arguments read back
// through f.call_of do not. The same option is therefore one place further here: --genus is at 13
// in this test and at 12 in the logged call.
TEST(StageCommands, ArgumentListsAndCounts) {
  ChainFixture f;
  const auto& p = *f.request.ready_pipeline;
  SamplePaths paths(f.sample_folder, "S1");
  auto pair = readscrub_command(f.request, paths, f.inputs);
  // Must stop the test on a mismatch, because the next check steps back eight places from the end,
  // which is undefined on a shorter list.
  ASSERT_EQ(pair.arguments.size(), 32u);
  EXPECT_EQ(std::vector<std::string>(pair.arguments.end() - 8, pair.arguments.end()),
            (std::vector<std::string>{"--cut_mean_quality", "20", "--in2", display_path(f.inputs[1]), "--out2",
                                      display_path(f.sample_folder / "01_qc/readscrub/clean_R2.fastq.gz"),
                                      "--detect_adapter_for_pe", "--correction"}));
  EXPECT_EQ(pair.expected_outputs.size(), 3u);
  auto single = readscrub_command(f.request, paths, {f.inputs[0]});
  // A second read file adds six arguments: --in2 and --out2 with their paths,
  // --detect_adapter_for_pe and --correction. That gives 26 + 6 = 32, and with one file the list
  // ends on the value of --cut_mean_quality.
  EXPECT_EQ(single.arguments.size(), 26u);
  EXPECT_EQ(single.arguments.back(), "20");

  EXPECT_EQ(taxsorter_command(p, paths, 2, f.inputs).arguments.size(), 13u);
  // The flag decides whether one more folder is handed to the report, hence 12 against 11.
  EXPECT_EQ(reportfold_command(p, paths, true).arguments.size(), 12u);
  EXPECT_EQ(reportfold_command(p, paths, false).arguments.size(), 11u);
  // The zero memory value is passed on as given, at index 6, and not replaced by a default. One
  // read file takes -s and a path (12 arguments), a pair takes -1 and -2 with a path each (14).
  auto assembly_single = graphasm_command(p, paths, 2, 0, paths.trimmed_reads(false));
  EXPECT_EQ(assembly_single.arguments.size(), 12u);
  EXPECT_EQ(assembly_single.arguments[6], "0");
  EXPECT_EQ(assembly_single.arguments[10], "-s");
  EXPECT_EQ(graphasm_command(p, paths, 2, 4, paths.trimmed_reads(true)).arguments.size(), 14u);
  EXPECT_EQ(molbench_command(p, paths, "/c.fa").arguments.size(), 5u);
  EXPECT_EQ(asmqual_command(p, paths, 2).arguments.size(), 6u);
  auto typing = mlst_command(p, paths, 2);
  EXPECT_EQ(typing.arguments.size(), 10u);
  EXPECT_EQ(typing.arguments[6], display_path(f.databases / "mlst/lsearch/mlst.fa"));
  // The command line names no result file: the typing table is the program's standard output,
  // captured here.
  EXPECT_EQ(typing.stdout_file, f.sample_folder / "03_annotation/mlst/S1_mlst.tsv");

  // The genus governs both options. Genus and species add four arguments to the 22 (26), a genus
  // alone adds two (24), and an empty genus drops the species as well, even though it is still set
  // to coli.
  SpeciesCall call;
  call.genus = "Escherichia";
  call.species = "coli";
  EXPECT_EQ(annotwell_command(p, paths, 2, std::nullopt).arguments.size(), 22u);
  auto with_species = annotwell_command(p, paths, 2, call);
  EXPECT_EQ(with_species.arguments.size(), 26u);
  EXPECT_EQ(with_species.arguments[13], "--genus");
  EXPECT_EQ(with_species.arguments[16], "coli");
  EXPECT_EQ(with_species.arguments[17], "--minced-bin");
  call.genus = "";
  EXPECT_EQ(annotwell_command(p, paths, 2, call).arguments.size(), 22u);
  call.genus = "Escherichia";
  call.species.reset();
  EXPECT_EQ(annotwell_command(p, paths, 2, call).arguments.size(), 24u);
}

TEST(StageCommands, OptionalAnnotationCompanions) {
  ChainFixture f;
  // A copy, unlike the reference in the test above, so the tool added below does not reach the
  // fixture's request.
  auto p = *f.request.ready_pipeline;
  SamplePaths paths(f.sample_folder, "S1");
  auto without = annotwell_command(p, paths, 2, std::nullopt);
  EXPECT_EQ(without.expected_outputs.size(), 6u);
  // Returns the argument after the first match, or an empty string if the option is absent or
  // last. The bound is written i + 1 < size() so that an empty list cannot wrap the unsigned
  // subtraction.
  auto at = [&](const StageCommand& c, const std::string& option) {
    for (size_t i = 0; i + 1 < c.arguments.size(); ++i) {
      if (c.arguments[i] == option) return c.arguments[i + 1];
    }
    return std::string();
  };
  // A companion that is not configured still gets its option, with a placeholder path in the
  // sample's temporary folder, so the argument positions do not depend on which companions exist.
  EXPECT_EQ(at(without, "--tbl2asn-bin"), display_path(f.sample_folder / "tmp/unconfigured-tbl2asn"));
  p.tools["tbl2asn"] = Tool{"/opt/t/tbl2asn", "1", ""};
  auto with = annotwell_command(p, paths, 2, std::nullopt);
  // Two more files are expected only once the companion is configured. Expecting them without it
  // would fail the stage, as a missing expected output is an error.
  EXPECT_EQ(with.expected_outputs.size(), 8u);
  EXPECT_EQ(with.expected_outputs.back(), f.sample_folder / "03_annotation/annotwell/S1.sqn");
  EXPECT_EQ(at(with, "--tbl2asn-bin"), "/opt/t/tbl2asn");
}

TEST(StagePlan, ReadPairRunsTheTenStages) {
  ChainFixture f;
  Env env(f);
  auto outputs = plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  EXPECT_EQ(f.stage_names(), kTenStages);
  for (const auto& s : f.run.stages) EXPECT_EQ(s.status, "completed") << s.name;
  EXPECT_EQ(outputs.filtered_contigs, f.sample_folder / "02_assembly/filtered/S1_filtered.fasta");
  EXPECT_EQ(outputs.annotated_contigs, f.sample_folder / "03_annotation/annotwell/S1.fna");
  EXPECT_EQ(outputs.trimmed_reads.size(), 2u);
  // Stops the test here because the next line dereferences the optional.
  ASSERT_TRUE(outputs.taxonomy);
  EXPECT_EQ(outputs.taxonomy->name, "Escherichia coli");
  auto doc = nlohmann::json::parse(ready_testing::slurp(f.sample_folder / "taxonomie.json"));
  EXPECT_EQ(doc["name"], "Escherichia coli");
  // The marker finder's organism is the genus alone, while the name keeps genus and species.
  EXPECT_EQ(doc["markerhunt_organism"], "Escherichia");

  auto scrub = f.call_of("readscrub");
  EXPECT_EQ(scrub.env("TMPDIR"), display_path(f.sample_folder / "tmp"));
  EXPECT_EQ(scrub.env("ORVAN_POOL_THREADS"), "2");
  EXPECT_EQ(scrub.env("PROFENG_FENETRAGE"), "adaptatif");
  // The core is handed over as the descriptor that was checked against its declaration.
  EXPECT_EQ(scrub.env("GRAPHASM_BIN").rfind("/proc/self/fd/", 0), 0u) << scrub.env("GRAPHASM_BIN");
  auto taxsorter = f.call_of("taxsorter").arguments();
  // Counted from the end: --paired is followed by the two read files, so it is third from last.
  // The assembler's -1 is fourth from last, ahead of its path, -2 and the second path.
  EXPECT_EQ(taxsorter[taxsorter.size() - 3], "--paired");
  auto assembly = f.call_of("graphasm").arguments();
  EXPECT_EQ(assembly[assembly.size() - 4], "-1");
  auto annotation = f.call_of("annotwell").arguments();
  EXPECT_EQ(annotation[12], "--genus");
  EXPECT_EQ(annotation[13], "Escherichia");
  EXPECT_EQ(ready_testing::slurp(outputs.filtered_contigs), ">c1\nACGT\n");
  EXPECT_FALSE(ready_testing::slurp(f.sample_folder / "03_annotation/mlst/S1_mlst.tsv").empty());
}

// Every stage of a read pair is started with its arguments exactly as the table gives them, in
// order: the option words, the fixed settings and every path in its display form.
TEST(StagePlan, ReadPairCommandLinesAsWritten) {
  ChainFixture f;
  Env env(f);
  plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  auto d = [](const fs::path& path) { return display_path(path); };
  const fs::path q = f.sample_folder / "01_qc", a = f.sample_folder / "02_assembly",
                 t = f.sample_folder / "03_annotation", tmp = f.sample_folder / "tmp";
  // The trimmed reads feed the second readlens stage and the assembler. The classifier is given
  // the input files instead, so changing what trimming writes does not change what it reads.
  const fs::path r1 = q / "readscrub/clean_R1.fastq.gz", r2 = q / "readscrub/clean_R2.fastq.gz";
  const fs::path filtered = a / "filtered/S1_filtered.fasta";
  struct Case {
    const char* stage;
    const char* program;
    std::vector<std::string> arguments;
  };
  // Listed in run order, since each entry is compared with the recorded stage at the same index.
  // The stage and program names are separate fields because readlens serves two stages.
  const std::vector<Case> cases = {
      {"readlens_raw", "readlens", {"--outdir", d(q / "readlens_raw"), "--threads", "2", d(f.inputs[0]), d(f.inputs[1])}},
      {"readscrub",
       "readscrub",
       {"--in1",
        d(f.inputs[0]),
        "--out1",
        d(r1),
        "--json",
        d(q / "readscrub/S1_readscrub.json"),
        "--html",
        d(q / "readscrub/readscrub.html"),
        "--thread",
        "2",
        "--length_required",
        "30",
        "--qualified_quality_phred",
        "20",
        "--unqualified_percent_limit",
        "40",
        "--dedup",
        "--dup_calc_accuracy",
        "4",
        "--cut_front",
        "--cut_tail",
        "--cut_window_size",
        "4",
        "--cut_mean_quality",
        "20",
        "--in2",
        d(f.inputs[1]),
        "--out2",
        d(r2),
        "--detect_adapter_for_pe",
        "--correction"}},
      {"taxsorter",
       "taxsorter",
       {"--db", d(f.databases / "taxsorter"), "--output", d(q / "taxsorter/S1_taxsorter.out"), "--report",
        d(q / "taxsorter/S1_taxsorter.report"), "--threads", "2", "--use-names", "--paired", d(f.inputs[0]),
        d(f.inputs[1])}},
      {"readlens_clean", "readlens", {"--outdir", d(q / "readlens_clean"), "--threads", "2", d(r1), d(r2)}},
      {"reportfold",
       "reportfold",
       {d(q / "readlens_raw"), d(q / "readlens_clean"), d(q / "readscrub"), d(q / "taxsorter"), "--outdir",
        d(q / "reportfold"), "--filename", "S1_reportfold_report", "--title", "QC Report - S1", "--force"}},
      {"graphasm",
       "graphasm",
       {"-o", d(a / "graphasm"), "--threads", "2", "--memory", "1", "--isolate", "--cov-cutoff", "auto", "-1", d(r1),
        "-2", d(r2)}},
      {"molbench", "molbench", {"seq", "-m", "500", d(a / "graphasm/contigs.fasta")}},
      {"asmqual", "asmqual", {d(filtered), "-o", d(a / "asmqual"), "--threads", "2"}},
      {"annotwell",
       "annotwell",
       {"--outdir",
        d(t / "annotwell"),
        "--prefix",
        "S1",
        "--locustag",
        "ARG",
        "--cpus",
        "2",
        "--dbdir",
        d(f.databases / "annotwell"),
        "--rrnaseek-dbdir",
        d(f.databases / "rrnaseek"),
        "--genus",
        "Escherichia",
        "--species",
        "coli",
        "--minced-bin",
        d(tmp / "unconfigured-minced"),
        "--tbl2asn-bin",
        d(tmp / "unconfigured-tbl2asn"),
        "--cmscan-bin",
        d(tmp / "unconfigured-cmscan"),
        "--signalp-bin",
        d(tmp / "unconfigured-signalp"),
        // The annotation program reads the filtered contigs under names of its own length.
        d(t / "S1_annotation_input.fasta")}},
      {"mlst",
       "mlst",
       {"--threads", "2", "--datadir", d(f.databases / "mlst/pubmlst"), "--lsearchdb",
        d(f.databases / "mlst/lsearch/mlst.fa"), "--lsearch-bin", d(f.tools / "lsearchn"), d(filtered)}},
  };
  // Must stop the test on a mismatch: the loop uses one index for both lists.
  ASSERT_EQ(f.run.stages.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Stage& stage = f.run.stages[i];
    EXPECT_EQ(stage.name, cases[i].stage);
    // A recorded command starts with the program's path, so it is put in front of the arguments
    // from the table.
    std::vector<std::string> expected{d(f.tools / cases[i].program)};
    expected.insert(expected.end(), cases[i].arguments.begin(), cases[i].arguments.end());
    EXPECT_EQ(stage.command, expected) << stage.name;
  }
}

TEST(StagePlan, SingleReadFile) {
  ChainFixture f("fastq_single", 1);
  Env env(f);
  auto outputs = plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  EXPECT_EQ(f.stage_names(), kTenStages);
  EXPECT_EQ(outputs.trimmed_reads, std::vector<fs::path>{f.sample_folder / "01_qc/readscrub/clean_R1.fastq.gz"});
  auto assembly = f.call_of("graphasm").arguments();
  EXPECT_EQ(assembly[assembly.size() - 2], "-s");
  auto taxsorter = f.call_of("taxsorter").arguments();
  // The pairing option must be absent altogether, not merely followed by a single file.
  EXPECT_EQ(std::count(taxsorter.begin(), taxsorter.end(), "--paired"), 0);
}

TEST(StagePlan, FastaSampleRunsFiveStagesOnTheFileInPlace) {
  ChainFixture f("fasta", 1);
  // An assembly needs no assembler core, so its absence must not stop this plan. For a read pair
  // the same removal is refused before the first stage.
  f.request.ready_pipeline->tools.erase("graphasm_bin");
  f.save_request();
  Env env(f);
  auto outputs = plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  EXPECT_EQ(f.stage_names(), (std::vector<std::string>{"taxsorter", "molbench", "asmqual", "annotwell", "mlst"}));
  EXPECT_TRUE(outputs.trimmed_reads.empty());
  // The filter and the classifier both get the input path itself, which shows that the sample was
  // not copied into its folder first.
  EXPECT_EQ(f.call_of("molbench").arguments().back(), display_path(f.inputs[0]));
  EXPECT_EQ(f.call_of("taxsorter").arguments().back(), display_path(f.inputs[0]));
  EXPECT_EQ(f.call_of("molbench").env("GRAPHASM_BIN"), "<unset>");
  // All five quality folders are created, although only the classifier among these stages runs for
  // an assembly.
  for (const char* step : {"readlens_raw", "readscrub", "taxsorter", "readlens_clean", "reportfold"}) {
    EXPECT_TRUE(fs::is_directory(f.sample_folder / "01_qc" / step)) << step;
  }
  ASSERT_TRUE(outputs.taxonomy);
  EXPECT_EQ(outputs.taxonomy->basis, "contig_bases");
  EXPECT_FALSE(fs::exists(f.sample_folder / "02_assembly/graphasm"));
}

// The braces around uintmax_t matter: 3 << 30 is 3221225472, which does not fit in a 32-bit int.
TEST(StagePlan, ClassificationSkippedForLackOfMemory) {
  ChainFixture f;
  // A sparse 3 GiB index makes the classifier's estimate 4 GiB, above the 1 GiB budget.
  fs::resize_file(f.databases / "taxsorter" / "hash.tsd", std::uintmax_t{3} << 30);
  f.request.allow_taxsorter_skip = true;
  f.save_request();
  Env env(f);
  auto outputs = plan_pipeline(f.request, f.run, f.request.samples[0], f.sample_folder, f.inputs);
  EXPECT_EQ(f.stage_names(), kTenStages);
  // Index 2 is the classifier's place in kTenStages. The error field carries the reason for the
  // omission even though the status is not failed.
  EXPECT_EQ(f.run.stages[2].status, "skipped");
  ASSERT_TRUE(f.run.stages[2].error);
  // rfind with position 0 tests a prefix only, so the text after the budget figure may vary.
  EXPECT_EQ(f.run.stages[2].error->rfind("Taxsorter désactivé : budget mémoire insuffisant (1 Gio prévus", 0), 0u);
  EXPECT_FALSE(outputs.taxonomy);
  EXPECT_FALSE(fs::exists(f.sample_folder / "taxonomie.json"));
  // An empty tool name means that no call was logged: the program was never started.
  EXPECT_EQ(f.call_of("taxsorter").tool, "");
  // Skipping reaches the later stages. The report loses the classifier's folder (11 arguments
  // become 10), and without a species call the annotation loses the genus and species pairs (25
  // become 21).
  EXPECT_EQ(f.call_of("reportfold").arguments().size(), 10u);
  EXPECT_EQ(f.call_of("annotwell").arguments().size(), 21u);
}

TEST(StagePlan, ImpureReadSampleIsRefusedBeforeAssembly) {
  // Two families (the verdict names the family), and one family of two genera.
  const std::string two_families =
      "0.00\t0\t0\tU\t0\tunclassified\n100.00\t1000\t0\tR\t1\troot\n100.00\t1000\t0\tD\t2\t  Bacteria\n"
      "55.00\t550\t0\tF\t543\t    Enterobacteriaceae\n55.00\t550\t550\tG\t561\t      Escherichia\n"
      "45.00\t450\t0\tF\t468\t    Moraxellaceae\n45.00\t450\t450\tG\t469\t      Acinetobacter\n";
  // The family is judged before the genus. In the first report 550 of 1000 reads are
  // Enterobacteriaceae and all 550 are Escherichia, so both levels stand at 55 %, yet the message
  // names the family.
  struct Case {
    std::optional<std::string> report;  // none: the mixed fixture
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {two_families, "la famille dominante (Enterobacteriaceae) ne représente que 55 % des lectures classées"},
           {std::nullopt, "le genre dominant (Escherichia) ne représente que 44 % des lectures classées"},
       }) {
    ChainFixture f;
    Env env(f, "taxsorter_mixed.report");
    const fs::path report = f.dir.path / "mixed.report";
    spit(report, c.report.value_or(ready_testing::slurp(fixture("taxsorter_mixed.report"))));
    // Declared after env so that this report replaces the one env has just set.
    ScopedEnv report_env("READY_FAKE_REPORT", report.string());
    std::vector<std::string> lines;
    // The callback holds a reference to the local lines, so it has to be cleared before this
    // iteration ends; otherwise a later stage would write to a destroyed vector.
    set_stage_progress([&lines](const std::string& line) { lines.push_back(line); });
    std::string error = plan_error(f);
    set_stage_progress({});
    EXPECT_EQ(error.rfind("Échantillon non conforme au profil isolat : " + c.reason, 0), 0u) << error;
    EXPECT_NE(error.find(" (Taxsorter). L\u2019assemblage GraphAsm n\u2019est pas lancé."), std::string::npos);
    // The refusal comes straight after the classifier, before the trimmed reads are examined. The
    // taxonomy file is already written by then, so the grounds for the refusal can be read
    // afterwards.
    EXPECT_EQ(f.stage_names(), (std::vector<std::string>{"readlens_raw", "readscrub", "taxsorter"}));
    EXPECT_TRUE(fs::exists(f.sample_folder / "taxonomie.json"));
    // No stage failed: the reason reaches the terminal on a line of its own after the classifier's.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("] S1 taxsorter completed"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\[\d\d:\d\d:\d\d\] S1 arrêt : .*)"))) << lines.back();
    // Takes what follows the first " : ", skipping its three characters. The error contains that
    // separator too, so searching from the end would cut the message short.
    EXPECT_EQ(lines.back().substr(lines.back().find(" : ") + 3), error);
  }
  {
    ChainFixture f;
    f.request.allow_mixed_sample = true;
    f.save_request();
    Env env(f, "taxsorter_mixed.report");
    EXPECT_EQ(plan_error(f), "");
    EXPECT_EQ(f.stage_names().size(), 10u);
  }
  {
    // The isolate rule does not stop an assembly. The last check shows that these same fixtures do
    // give a description of the call, so the empty error is not due to a sample with nothing to
    // report.
    ChainFixture f("fasta", 1);
    Env env(f, "taxsorter_mixed.report", std::nullopt, "taxsorter_contigs_mixed.out");
    EXPECT_EQ(plan_error(f), "");
    ASSERT_TRUE(describe_taxonomy_call(
        *taxonomy_from_classifier(fixture("taxsorter_mixed.report"), fixture("taxsorter_contigs_mixed.out"), true)));
  }
}

TEST(StagePlan, FailuresStopTheChain) {
  {
    ChainFixture f;
    // A missing stage program is noticed only when its turn comes, so the stages up to molbench
    // are already recorded.
    f.request.ready_pipeline->tools.erase("asmqual");
    f.save_request();
    Env env(f);
    EXPECT_EQ(plan_error(f), "Outil absent : asmqual");
    EXPECT_EQ(f.stage_names().back(), "molbench");
  }
  {
    ChainFixture f;
    Env env(f, "taxsorter_pure.report", "graphasm");
    EXPECT_NE(plan_error(f), "");
    EXPECT_EQ(f.stage_names().back(), "graphasm");
    EXPECT_EQ(f.run.stages.back().status, "failed");
  }
  {
    ChainFixture f;
    f.request.ready_pipeline.reset();
    Env env(f);
    EXPECT_EQ(plan_error(f), "Configuration de la chaîne ORVAN à dix étapes absente");
  }
  {
    ChainFixture f;
    // The assembler core, in contrast, is checked before the first stage, so nothing is recorded
    // and no time is spent on the reads.
    f.request.ready_pipeline->tools.erase("graphasm_bin");
    Env env(f);
    EXPECT_EQ(plan_error(f), "Outil absent : graphasm_bin");
    EXPECT_TRUE(f.run.stages.empty());
  }
}

// The contig filter exits 0 with an empty output when no contig reaches its 500 bases: the
// stage's line and its record say so beside the empty file's name. Contigs long enough pass.
TEST(StagePlan, ShortContigsNameTheLengthFilter) {
  // Lengths are summed over wrapped lines and the limit is inclusive: 250 + 249 = 499 is refused,
  // 300 + 200 = 500 passes. In the first case the longest is 312 out of two contigs; the second
  // has one contig and checks the singular wording.
  struct Case {
    std::string contigs;
    std::string reason;  // empty: the chain goes on
  };
  const std::string filtered_name = "02_assembly/filtered/S1_filtered.fasta";
  for (const Case& c : std::vector<Case>{
           {">c1\n" + std::string(312, 'A') + "\n>c2\nAC\nGT\n",
            " ; aucun contig n'atteint le filtre de 500 bases (le plus long en compte 312, sur 2 contigs)"},
           {">c1\n" + std::string(250, 'C') + "\n" + std::string(249, 'G') + "\n",
            " ; aucun contig n'atteint le filtre de 500 bases (le plus long en compte 499, sur 1 contig)"},
           {">c1\nACGT\n>c2\n" + std::string(300, 'T') + "\n" + std::string(200, 'A') + "\n", ""},
       }) {
    // An assembly goes straight to the filter, so the contigs written below are exactly what the
    // filter reads.
    ChainFixture f("fasta", 1);
    spit(f.inputs[0], c.contigs);
    Env env(f);
    ScopedEnv filter("READY_FAKE_FILTER", "1");
    std::vector<std::string> lines;
    set_stage_progress([&lines](const std::string& line) { lines.push_back(line); });
    const std::string error = plan_error(f);
    set_stage_progress({});
    if (c.reason.empty()) {
      EXPECT_EQ(error, "");
      // The four base c1 is dropped and c2 comes out on a single line.
      EXPECT_EQ(ready_testing::slurp(f.sample_folder / filtered_name),
                ">c2\n" + std::string(300, 'T') + std::string(200, 'A') + "\n");
      continue;
    }
    const std::string expected =
        "Sortie attendue absente ou vide : " + display_path(f.sample_folder / filtered_name) + c.reason;
    EXPECT_EQ(error, expected);
    ASSERT_EQ(f.stage_names().back(), "molbench");
    EXPECT_EQ(f.run.stages.back().status, "failed");
    EXPECT_EQ(f.run.stages.back().error, expected);
    // The stage's line as the run command prints it: "[hh:mm:ss] S1 molbench failed : <error> (n.n s)".
    bool shown = false;
    // The line is searched for among all those received, and the match ends at the opening bracket
    // because the duration after it varies.
    for (const std::string& line : lines) {
      shown = shown || (std::regex_search(line, std::regex(R"(^\[\d\d:\d\d:\d\d\] )")) &&
                        line.find("] S1 molbench failed : " + expected + " (") != std::string::npos);
    }
    EXPECT_TRUE(shown) << ::testing::PrintToString(lines);
  }
}

TEST(StagePlan, SkipWithoutReasonFails) {
  ChainFixture f;
  Env env(f);
  // The context asks for the skip but sets no reason. It also points into the fixture, which must
  // outlive it.
  StageContext context;
  context.skip_taxsorter = true;
  context.run = &f.run;
  context.sample = &f.request.samples[0];
  try {
    run_or_skip_stage(context, "taxsorter", {}, {}, std::nullopt);
    // Reached only if the call returns without throwing.
    ADD_FAILURE();
  } catch (const base::Error& e) {
    EXPECT_STREQ(e.what(), "Motif d'omission Taxsorter absent");
  }
}

// Every program the chain starts for a sample, the marker finder and the detectors included, is
// given the sample's temporary folder as TMPDIR, whatever the engine's own (here a folder that
// does not exist): each stand-in writes the TMPDIR it got at the top of its stage's error log.
TEST(StagePlan, EveryStageProgramGetsTheSampleTemporaryFolder) {
  struct Case {
    const char* kind;
    int files;
  };
  for (const Case& c : {Case{"fastq_paired", 2}, Case{"fasta", 1}}) {
    SCOPED_TRACE(c.kind);
    ChainFixture f(c.kind, c.files);
    const std::string marker = ORVAN_BINARY_DIR "/test-helpers/fake_markerhunt";
    f.request.tools.markerhunt = Tool{marker, "1", base::sha256_file(marker)};
    f.request.amr_database = Database{f.databases / "amr", "1", {}};
    std::vector<ValidatedFile> validated;
    for (const auto& input : f.inputs) validated.push_back(ValidatedFile{input, sha256_file(input)});
    // One entry per sample, each holding that sample's files.
    f.run.inputs = {validated};
    f.save_request();
    Env env(f);
    ScopedEnv shows("STAND_IN_SHOWS_TMPDIR", "1");
    ScopedEnv callers("TMPDIR", "/no/such/folder");
    ASSERT_NO_THROW(run_sample_pipelines(f.request, f.run));

    std::vector<std::string> planned, ran;
    for (const auto& p : list_planned_stages(f.request)) planned.push_back(p.name);
    for (const auto& s : f.run.stages) {
      ran.push_back(s.name);
      // Placed after the name is recorded: a skipped stage counts in the comparison with the plan
      // but started no program whose log could be read.
      if (s.status == "skipped") continue;
      EXPECT_EQ(s.status, "completed") << s.name << ": " << s.error.value_or("");
      const std::string log = ready_testing::slurp(s.stderr);
      // If the log has no line break, find returns npos and the whole log is compared.
      EXPECT_EQ(log.substr(0, log.find('\n')), "TMPDIR=" + display_path(f.sample_folder / "tmp")) << s.name;
    }
    EXPECT_EQ(ran, planned);
    // Equal lists alone would not show this: they would also match if the plan and the run both
    // left the marker finder out.
    EXPECT_NE(std::find(ran.begin(), ran.end(), "markerhuntplus"), ran.end());
    EXPECT_TRUE(fs::is_directory(f.sample_folder / "tmp"));
  }
}

// What validate counts for a run's records, estimated from its plan, against the manifests that a
// run of the ready chain really leaves (two read pairs and an assembly, every stage of the chain, the
// marker finder and the detectors, the first and the last saves as the run makes them): never below
// them, nor far above.
TEST(StagePlan, RunRecordsEstimateCoversTheManifestsOfARealRun) {
  ChainFixture f("fastq_paired", 2);
  const std::string marker = ORVAN_BINARY_DIR "/test-helpers/fake_markerhunt";
  f.request.tools.markerhunt = Tool{marker, "1", base::sha256_file(marker)};
  f.request.amr_database = Database{f.databases / "amr", "1", {}};
  std::vector<fs::path> second;
  for (const char* name : {"s2_R1.fastq.gz", "s2_R2.fastq.gz"}) {
    second.push_back(f.dir.path / "in" / name);
    spit(second.back(), "reads");
  }
  f.request.samples.push_back(Sample{"sample_two", "fastq_paired", second});
  spit(f.dir.path / "in" / "assembly.fasta", ">c\nACGT\n");
  f.request.samples.push_back(Sample{"assembly", "fasta", {f.dir.path / "in" / "assembly.fasta"}});
  // The inputs are appended in the order of the samples, so both lists can be read by the same
  // index.
  for (const auto& sample : f.request.samples) {
    std::vector<ValidatedFile> validated;
    for (const auto& input : sample.files) validated.push_back(ValidatedFile{input, sha256_file(input)});
    f.run.inputs.push_back(validated);
  }
  // The run folder under a run's own name, its record as the run begins it.
  const fs::path folder = f.dir.path / "run-20260102T030405123456789-4242";
  // The inputs lie outside the run folder, so their paths survive the rename. The fixture's two
  // folder paths and the run's directory do not, and are updated before anything is saved.
  fs::rename(f.run_folder, folder);
  f.run_folder = folder;
  f.sample_folder = folder / "S1";
  f.run.id = folder.filename().string();
  f.run.directory = folder;
  f.run.batch_name = f.request.batch_name;
  f.run.engine_pid = 4242;
  // The identifiers and times are given at full length because they are part of the record whose
  // bytes are counted below.
  f.run.created_at = "2026-01-02T03:04:05.1234567+00:00";
  f.run.planned_stages = list_planned_stages(f.request);
  f.save_request();
  Env env(f);
  // This save and the one after the run belong to the count: the estimate must equal the number of
  // saves exactly, so dropping either would break the comparison.
  save_run_manifest(f.run);
  ASSERT_NO_THROW(run_sample_pipelines(f.request, f.run));
  f.run.status = "completed";
  f.run.finished_at = "2026-01-02T03:14:05.1234567+00:00";
  save_run_manifest(f.run);

  const ManifestsOnDisk saved = manifests_on_disk(folder);
  // The fragment size comes from the disk that holds the manifests, so the estimate and the
  // measurement round by the same unit.
  const RecordsNeed need = estimate_run_records(f.request, f.run.inputs, saved.fragment_size);
  EXPECT_EQ(need.manifests, saved.saves);
  // The estimate may exceed the measured size by half at most: for 100000 bytes on disk, anything
  // from 100000 to 150000 passes. The total must be larger still, as it covers more than the
  // manifests.
  EXPECT_GE(need.manifest_bytes, saved.bytes);
  EXPECT_LE(need.manifest_bytes, saved.bytes + saved.bytes / 2) << saved.bytes << " bytes of manifests";
  EXPECT_GT(need.bytes, need.manifest_bytes);
}

}  // namespace
}  // namespace orvan::engine
