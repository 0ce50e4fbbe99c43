/*
 * Builds the command line of each stage without running anything, together with the outputs the
 * stage is expected to leave. SamplePaths fixes where files go, so one stage's output path is the
 * next one's input: trimmed reads feed the assembler, and filtered contigs feed the quality and
 * typing tools. Tools and databases are looked up by key, and a missing required one throws
 * base::Error while the command is being built. The fourth value of a StageCommand is set for the
 * two stages whose arguments name no output file.
 */
#include "ready/stage_commands.hpp"

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "records/request.hpp"
#include "runner/display_path.hpp"
#include "taxonomy/taxonomy_call.hpp"

namespace orvan::engine {
namespace {

std::string dp(const std::filesystem::path& path) { return display_path(path); }

// Returns a reference into the pipeline, so it must not outlive the pipeline object.
const std::filesystem::path& database_folder(const ReadyPipeline& pipeline, const std::string& key) {
  auto found = pipeline.databases.find(key);
  if (found == pipeline.databases.end()) throw base::Error("Base ORVAN non configurée : " + key);
  return found->second.directory;
}

void append_paths(std::vector<std::string>& arguments, const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) arguments.push_back(dp(path));
}

}  // namespace

// The subfolders are built from the member folder, not from the parameter, which has been moved
// from. Members are initialised in the order of their declaration, so folder must stay declared
// ahead of the four that use it.
SamplePaths::SamplePaths(std::filesystem::path sample_folder, std::string id)
    : sample_id(std::move(id)),
      folder(std::move(sample_folder)),
      qc(folder / "01_qc"),
      assembly(folder / "02_assembly"),
      annotation(folder / "03_annotation"),
      tmp(folder / "tmp") {}

// R1 comes first and R2 only for a pair. The number of paths returned is what later tells the
// assembler command whether the reads are paired.
std::vector<std::filesystem::path> SamplePaths::trimmed_reads(bool pair) const {
  std::vector<std::filesystem::path> reads{qc / "readscrub" / "clean_R1.fastq.gz"};
  if (pair) reads.push_back(qc / "readscrub" / "clean_R2.fastq.gz");
  return reads;
}

// Written by the molbench stage and read by the asmqual and mlst stages, which therefore have to
// run after it.
std::filesystem::path SamplePaths::filtered_contigs() const {
  return assembly / "filtered" / (sample_id + "_filtered.fasta");
}
// A different file from filtered_contigs, and the one the annotation command takes as input, so it
// must exist before that stage starts.
std::filesystem::path SamplePaths::annotation_contigs() const {
  return annotation / (sample_id + "_annotation_input.fasta");
}
std::filesystem::path SamplePaths::taxsorter_report() const {
  return qc / "taxsorter" / (sample_id + "_taxsorter.report");
}
std::filesystem::path SamplePaths::taxsorter_output() const {
  return qc / "taxsorter" / (sample_id + "_taxsorter.out");
}

// Matches the "fna" output of annotwell_command, whose prefix is the sample id; the two must
// change together.
std::filesystem::path SamplePaths::annotated_contigs() const { return annotation / "annotwell" / (sample_id + ".fna"); }

std::string configured_tool_path(const ReadyPipeline& pipeline, const std::string& key) {
  auto found = pipeline.tools.find(key);
  if (found == pipeline.tools.end()) throw base::Error("Outil absent : " + key);
  return dp(found->second.path);
}

// Gives a path whose last part names the missing tool, such as "unconfigured-minced", for an
// option that is passed whether or not the tool is configured. It looks nothing up and creates
// nothing.
std::string unconfigured_tool_path(const std::filesystem::path& folder, const std::string& key) {
  return dp(folder / ("unconfigured-" + key));
}

std::string configured_database_path(const ReadyPipeline& pipeline, const std::string& key) {
  return dp(database_folder(pipeline, key));
}

// A length given in the request wins over the profile's default, even when it is 0, because the
// test is on its presence.
std::uint32_t effective_readscrub_min_length(const Request& request) {
  if (request.readscrub_min_length) return *request.readscrub_min_length;
  return request.profile == "orvan_ready" ? 30 : 15;
}

// Gives one archive per read file, in the same order. "s_R1.fastq.gz" loses ".gz", then ".fastq",
// and becomes "s_R1_readlens.zip"; "s.fq" becomes "s_readlens.zip". Endings are matched in lower
// case, and any other ending stays in the name.
std::vector<std::filesystem::path> readlens_report_paths(const std::vector<std::filesystem::path>& reads,
                                                         const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> archives;
  for (const auto& read : reads) {
    // The read quality program names its archive after the lossy text of the file name.
    std::string name = base::utf8::decode_lossy(read.filename().string());
    if (name.ends_with(".gz")) name.resize(name.size() - 3);
    if (name.ends_with(".fastq")) {
      name.resize(name.size() - 6);
    } else if (name.ends_with(".fq")) {
      name.resize(name.size() - 3);
    }
    archives.push_back(folder / (name + "_readlens.zip"));
  }
  return archives;
}

namespace {

// The read-quality stage `name` over `files`, its reports in the folder of the same name.
StageCommand readlens_command(const std::string& name, const ReadyPipeline& pipeline, const SamplePaths& paths,
                              std::uint64_t threads, const std::vector<std::filesystem::path>& files) {
  // The stage name doubles as the folder name, and reportfold_command reads the folders
  // "readlens_raw" and "readlens_clean" by those names.
  std::filesystem::path out = paths.qc / name;
  StageCommand stage{
      name,
      {configured_tool_path(pipeline, "readlens"), "--outdir", dp(out), "--threads", std::to_string(threads)},
      readlens_report_paths(files, out),
      std::nullopt};
  append_paths(stage.arguments, files);
  return stage;
}

}  // namespace

StageCommand readlens_raw_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                                  const std::vector<std::filesystem::path>& inputs) {
  return readlens_command("readlens_raw", pipeline, paths, threads, inputs);
}

StageCommand readscrub_command(const Request& request, const SamplePaths& paths,
                               const std::vector<std::filesystem::path>& inputs) {
  // Exactly two inputs make a pair; any other count is handled as single reads. An empty list
  // throws std::out_of_range at inputs.at(0).
  const bool pair = inputs.size() == 2;
  const auto trimmed = paths.trimmed_reads(pair);
  const std::filesystem::path folder = paths.qc / "readscrub";
  const std::filesystem::path json = folder / (paths.sample_id + "_readscrub.json");
  // The request must have its ready_pipeline set, since it is dereferenced without a test.
  StageCommand stage{"readscrub",
                     {configured_tool_path(*request.ready_pipeline, "readscrub"),
                      "--in1",
                      dp(inputs.at(0)),
                      "--out1",
                      dp(trimmed[0]),
                      "--json",
                      dp(json),
                      "--html",
                      dp(folder / "readscrub.html"),
                      "--thread",
                      std::to_string(request.threads),
                      "--length_required",
                      std::to_string(effective_readscrub_min_length(request)),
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
                      "20"},
                     {},
                     std::nullopt};
  // The second input and output are added for a pair only, where trimmed has its second element.
  if (pair) {
    for (const char* arg : {"--in2"}) stage.arguments.push_back(arg);
    stage.arguments.push_back(dp(inputs[1]));
    stage.arguments.push_back("--out2");
    stage.arguments.push_back(dp(trimmed[1]));
    stage.arguments.push_back("--detect_adapter_for_pe");
    stage.arguments.push_back("--correction");
  }
  // The trimmed reads and the JSON report are expected; the HTML report is written beside them but
  // not listed.
  stage.expected_outputs = trimmed;
  stage.expected_outputs.push_back(json);
  return stage;
}

StageCommand taxsorter_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                               const std::vector<std::filesystem::path>& inputs) {
  std::string program = configured_tool_path(pipeline, "taxsorter");
  StageCommand stage{
      "taxsorter",
      {program, "--db", configured_database_path(pipeline, "taxsorter"), "--output", dp(paths.taxsorter_output()),
       "--report", dp(paths.taxsorter_report()), "--threads", std::to_string(threads), "--use-names"},
      {paths.taxsorter_report(), paths.taxsorter_output()},
      std::nullopt};
  // Tells the classifier that the two files are mates. The flag goes in before the paths, which
  // close the command line.
  if (inputs.size() == 2) stage.arguments.push_back("--paired");
  append_paths(stage.arguments, inputs);
  return stage;
}

StageCommand readlens_clean_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                                    const std::vector<std::filesystem::path>& trimmed) {
  return readlens_command("readlens_clean", pipeline, paths, threads, trimmed);
}

StageCommand reportfold_command(const ReadyPipeline& pipeline, const SamplePaths& paths, bool with_taxsorter) {
  const std::string& s = paths.sample_id;
  StageCommand stage{"reportfold",
                     {configured_tool_path(pipeline, "reportfold"), dp(paths.qc / "readlens_raw"),
                      dp(paths.qc / "readlens_clean"), dp(paths.qc / "readscrub")},
                     {paths.qc / "reportfold" / (s + "_reportfold_report.html")},
                     std::nullopt};
  // Added only on request, so that a skipped classification does not put a folder without results
  // on the command line. It joins the other input folders ahead of the options.
  if (with_taxsorter) stage.arguments.push_back(dp(paths.qc / "taxsorter"));
  // "--filename" is given without an extension, while the expected output carries ".html".
  // build_results_document looks for that same full name.
  for (std::string arg :
       {std::string("--outdir"), dp(paths.qc / "reportfold"), std::string("--filename"), s + "_reportfold_report",
        std::string("--title"), "QC Report - " + s, std::string("--force")}) {
    stage.arguments.push_back(std::move(arg));
  }
  return stage;
}

StageCommand graphasm_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                              std::uint64_t memory_gib, const std::vector<std::filesystem::path>& trimmed) {
  std::filesystem::path out = paths.assembly / "graphasm";
  StageCommand stage{"graphasm",
                     {configured_tool_path(pipeline, "graphasm"), "-o", dp(out), "--threads", std::to_string(threads),
                      "--memory", std::to_string(memory_gib), "--isolate", "--cov-cutoff", "auto"},
                     {out / "contigs.fasta"},
                     std::nullopt};
  // Follows the list from trimmed_reads: two files go in as mates with "-1" and "-2", otherwise
  // the first goes in with "-s". An empty list throws std::out_of_range.
  if (trimmed.size() == 2) {
    for (std::string arg : {std::string("-1"), dp(trimmed[0]), std::string("-2"), dp(trimmed[1])}) {
      stage.arguments.push_back(std::move(arg));
    }
  } else {
    stage.arguments.push_back("-s");
    stage.arguments.push_back(dp(trimmed.at(0)));
  }
  return stage;
}

StageCommand molbench_command(const ReadyPipeline& pipeline, const SamplePaths& paths,
                              const std::filesystem::path& contigs) {
  // No argument says where the result goes, so the filtered contigs file appears twice: as the
  // expected output and as the fourth value.
  return StageCommand{"molbench",
                      {configured_tool_path(pipeline, "molbench"), "seq", "-m", "500", dp(contigs)},
                      {paths.filtered_contigs()},
                      paths.filtered_contigs()};
}

StageCommand asmqual_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads) {
  std::filesystem::path out = paths.assembly / "asmqual";
  // Passes a single assembly, which keeps the report at the two columns add_quality_metrics
  // accepts.
  return StageCommand{"asmqual",
                      {configured_tool_path(pipeline, "asmqual"), dp(paths.filtered_contigs()), "-o", dp(out),
                       "--threads", std::to_string(threads)},
                      {out / "report.tsv"},
                      std::nullopt};
}

StageCommand annotwell_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads,
                               const std::optional<SpeciesCall>& call) {
  const std::string& s = paths.sample_id;
  std::filesystem::path out = paths.annotation / "annotwell";
  StageCommand stage{
      "annotwell",
      {configured_tool_path(pipeline, "annotwell"), "--outdir", dp(out), "--prefix", s, "--locustag", "ARG", "--cpus",
       std::to_string(threads), "--dbdir", configured_database_path(pipeline, "annotwell"), "--rrnaseek-dbdir",
       configured_database_path(pipeline, "rrnaseek")},
      {},
      std::nullopt};
  // A species is passed only along with its genus. Without a call, or with an empty genus, neither
  // option appears and the annotation runs without an organism.
  if (call && !call->genus.empty()) {
    stage.arguments.push_back("--genus");
    stage.arguments.push_back(call->genus);
    if (call->species) {
      stage.arguments.push_back("--species");
      stage.arguments.push_back(*call->species);
    }
  }
  // All four options are passed in every case. For a tool that is not configured, the value is a
  // placeholder path under the sample's tmp folder, so a missing optional tool does not stop the
  // command from being built.
  for (auto [option, key] : {std::pair{"--minced-bin", "minced"}, std::pair{"--tbl2asn-bin", "tbl2asn"},
                             std::pair{"--cmscan-bin", "cmscan"}, std::pair{"--signalp-bin", "signalp"}}) {
    stage.arguments.push_back(option);
    // The contains test has to come first, because configured_tool_path throws for an unknown key.
    stage.arguments.push_back(pipeline.tools.contains(key) ? configured_tool_path(pipeline, key)
                                                           : unconfigured_tool_path(paths.tmp, key));
  }
  stage.arguments.push_back(dp(paths.annotation_contigs()));
  std::vector<std::string> extensions{"fna", "faa", "ffn", "gff", "tbl", "txt"};
  // The GenBank and Sequin files are expected only with "tbl2asn" configured; listing them
  // otherwise would announce outputs the stage has no tool for.
  if (pipeline.tools.contains("tbl2asn")) {
    extensions.push_back("gbk");
    extensions.push_back("sqn");
  }
  for (const auto& extension : extensions) stage.expected_outputs.push_back(out / (s + "." + extension));
  return stage;
}

StageCommand mlst_command(const ReadyPipeline& pipeline, const SamplePaths& paths, std::uint64_t threads) {
  std::string program = configured_tool_path(pipeline, "mlst");
  const auto& folder = database_folder(pipeline, "mlst");
  std::filesystem::path table = paths.annotation / "mlst" / (paths.sample_id + "_mlst.tsv");
  // "pubmlst" is the folder installed_schemes lists for the typing warnings, so both must name the
  // same place. The "lsearchn" tool is required and throws when absent, unlike the optional
  // annotation tools. As the arguments name no output, the table is given both as expected output
  // and as the fourth value.
  return StageCommand{"mlst",
                      {program, "--threads", std::to_string(threads), "--datadir", dp(folder / "pubmlst"),
                       "--lsearchdb", dp(folder / pipeline.mlst_lsearchdb), "--lsearch-bin",
                       configured_tool_path(pipeline, "lsearchn"), dp(paths.filtered_contigs())},
                      {table},
                      table};
}

}  // namespace orvan::engine
