/*
 * Takes one sample from its input files to annotated contigs, building a stage's command just
 * before running it, so a tool missing for a late stage is noticed after the earlier stages have
 * written their files. Reads and assemblies share one path with two detours: trimming before
 * classification, and cleaning reports plus assembly after it. A StageContext carries the run, the
 * sample, the environment and the skip decision from stage to stage. The classifier's call can end
 * a read sample early, and otherwise goes on to annotation and to the caller.
 */
#include "ready/stage_plan.hpp"

#include <orvan/base/json.hpp>
#include <system_error>

#include "orvan/base/error.hpp"
#include "platform/folders.hpp"
#include "ready/contig_names.hpp"
#include "ready/stage_commands.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "resources/resource_plan.hpp"
#include "runner/file_text.hpp"
#include "runner/json_documents.hpp"
#include "runner/stage_runner.hpp"

namespace orvan::engine {
namespace {

constexpr const char* kNoPipeline = "Configuration de la chaîne ORVAN à dix étapes absente";

void run_command(StageContext& context, const StageCommand& stage) {
  run_or_skip_stage(context, stage.name, stage.arguments, stage.expected_outputs, stage.stdout_file);
}

}  // namespace

void run_or_skip_stage(StageContext& context, const std::string& stage_name, const std::vector<std::string>& arguments,
                       const std::vector<std::filesystem::path>& expected_outputs,
                       const std::optional<std::filesystem::path>& stdout_file) {
  // The skip flag concerns this one name; with it set, the other stages still run.
  if (stage_name == "taxsorter" && context.skip_taxsorter) {
    // Checked before recording, so no skip enters the run without its reason.
    if (!context.taxsorter_skip_reason) throw base::Error("Motif d'omission Taxsorter absent");
    record_skipped_stage(*context.run, context.sample->sample_id, "taxsorter", *context.taxsorter_skip_reason);
    return;
  }
  // A local copy: nothing done to the list during one stage can reach the next.
  Environment environment = context.environment;
  run_stage(*context.run, context.sample->sample_id, stage_name, arguments, expected_outputs, environment, stdout_file,
            std::nullopt);
}

std::optional<SpeciesCall> taxonomy_from_classifier(const std::filesystem::path& report,
                                                    const std::filesystem::path& output, bool from_contigs) {
  // The report is parsed for both kinds of input, so an unreadable report fails an assembly too.
  // The per-sequence output is opened just for contigs.
  std::string report_text = read_utf8_file(report);
  auto rows = parse_taxonomy_output(report_text);
  if (!from_contigs) return taxonomy_call_from_reads(rows);
  std::string output_text = read_utf8_file(output);
  return taxonomy_call_from_contigs(rows, output_text);
}

PipelineOutputs plan_pipeline(const Request& request, Run& run, const Sample& sample,
                              const std::filesystem::path& sample_folder,
                              const std::vector<std::filesystem::path>& input_files) {
  // This check and the resource plan come before the first folder is created.
  if (!request.ready_pipeline) throw base::Error(kNoPipeline);
  const ReadyPipeline& pipeline = *request.ready_pipeline;
  const bool fasta = sample.input_kind == "fasta";
  ResourcePlan plan = plan_resources(request, probe_system_resources());

  SamplePaths paths(sample_folder, sample.sample_id);
  // An assembly gets all five folders as well, although taxsorter is the one step among them that
  // it can run.
  for (const char* step : {"readlens_raw", "readscrub", "taxsorter", "readlens_clean", "reportfold"}) {
    platform::create_folders(paths.qc / step);
  }
  platform::create_folders(paths.tmp);

  StageContext context;
  context.skip_taxsorter = plan.skip_taxsorter;
  // The context borrows the caller's run and sample, which must outlive this call.
  context.run = &run;
  context.sample = &sample;
  context.taxsorter_skip_reason = plan.taxsorter_skip_reason;
  context.environment = child_environment(request.threads, pipeline, paths.tmp);
  // The lookup happens here, so a missing graphasm_bin stops a read sample before its first stage,
  // not at assembly.
  if (!fasta) {
    // The assembler driver finds its core program through this variable.
    context.environment.emplace_back("GRAPHASM_BIN", configured_tool_path(pipeline, "graphasm_bin"));
  }
  const std::uint64_t threads = request.threads;

  std::vector<std::filesystem::path> trimmed;
  if (!fasta) {
    run_command(context, readlens_raw_command(pipeline, paths, threads, input_files));
    run_command(context, readscrub_command(request, paths, input_files));
    // Two input files give clean_R1 and clean_R2, a single one just clean_R1. For an assembly the
    // list stays empty.
    trimmed = paths.trimmed_reads(input_files.size() == 2);
  }

  PipelineOutputs outputs;
  if (context.skip_taxsorter) {
    // The empty command is never run, since the skip branch returns first. The taxonomy then stays
    // unset: no taxonomie.json, no purity check, and annotation without a call.
    run_or_skip_stage(context, "taxsorter", {}, {}, std::nullopt);
  } else {
    run_command(context, taxsorter_command(pipeline, paths, threads, input_files));
    outputs.taxonomy = taxonomy_from_classifier(paths.taxsorter_report(), paths.taxsorter_output(), fasta);
    if (outputs.taxonomy) {
      // Written before the verdict is examined, so a refused sample keeps its call on disk.
      write_json_atomic(sample_folder / "taxonomie.json", species_call_document(*outputs.taxonomy));
      auto verdict = describe_taxonomy_call(*outputs.taxonomy);
      // An assembly is never stopped here, whatever the verdict. Reads with a verdict stop unless
      // allow_mixed_sample is true.
      if (verdict && !request.allow_mixed_sample && !fasta) {
        const std::string stop =
            "Échantillon non conforme au profil isolat : " + *verdict +
            " (Taxsorter). L\u2019assemblage GraphAsm n\u2019est pas lancé. Vérifiez la pureté de "
            "la culture ; une requête enregistrée avec allow_mixed_sample=true force l\u2019analyse.";
        // No stage failed: the person following the run is told here why the sample stops.
        report_sample_progress(sample.sample_id, "arrêt : " + stop);
        throw base::Error(stop);
      }
    }
  }

  std::filesystem::path contigs;
  if (!fasta) {
    run_command(context, readlens_clean_command(pipeline, paths, threads, trimmed));
    run_command(context, reportfold_command(pipeline, paths, !context.skip_taxsorter));
    run_command(context, graphasm_command(pipeline, paths, threads, request.memory_gib, trimmed));
    contigs = paths.assembly / "graphasm" / "contigs.fasta";
  } else {
    // An assembly joins the common stages with its first input file; at() throws on an empty list.
    contigs = input_files.at(0);
  }

  platform::create_folders(paths.assembly / "filtered");
  run_command(context, molbench_command(pipeline, paths, contigs));
  run_command(context, asmqual_command(pipeline, paths, threads));
  // Made before the next step, which writes the renamed contigs and their name table directly
  // under the annotation folder.
  platform::create_folders(paths.annotation / "mlst");
  // Needs the filtered contigs on disk, and must precede annotwell, which takes the renamed ones.
  write_annotation_contigs(paths.filtered_contigs(), paths.annotation_contigs(), contig_name_table(paths.annotation));
  run_command(context, annotwell_command(pipeline, paths, threads, outputs.taxonomy));
  run_command(context, mlst_command(pipeline, paths, threads));

  outputs.filtered_contigs = paths.filtered_contigs();
  outputs.annotated_contigs = paths.annotated_contigs();
  outputs.trimmed_reads = trimmed;
  return outputs;
}

}  // namespace orvan::engine
