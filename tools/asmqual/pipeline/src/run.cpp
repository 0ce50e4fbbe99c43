// The run sequence of asmqual: options checked, assemblies listed, the stages run in their fixed
// order, each failure logged once here with its exit status.
#include <cstdio>
#include <iostream>
#include <system_error>

#include "orvan/asmqual/log.hpp"
#include "orvan/asmqual/pipeline/output_lock.hpp"
#include "orvan/asmqual/pipeline/pipeline.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"

namespace orvan::asmqual::pipeline {

namespace fs = std::filesystem;

std::optional<std::string> field_text(const report::ReportStore& store, const fs::path& path,
                                      const std::string& metric) {
  const report::Report* r = store.get(path, std::nullopt);
  if (!r) return std::nullopt;
  const report::FieldValue* v = r->get_field(metric);
  if (!v) return std::nullopt;
  if (v->is_none()) return std::string("None");
  return v->text();
}

std::string index_text(std::size_t n, std::size_t count) {
  if (count == 1) return "";
  return std::to_string(n) + (n <= 9 ? "  " : " ");
}

void refuse_outputs_over_inputs(const AsmqualCli& cli, const AsmqualConfig& config, const fs::path& out) {
  std::vector<fs::path> inputs(cli.contigs.begin(), cli.contigs.end());
  if (cli.reference) inputs.emplace_back(*cli.reference);
  inputs.insert(inputs.end(), cli.features.begin(), cli.features.end());
  const bool reference = config.reference.has_value();
  // Pages that do not embed their scripts and style sheets find them in files of their own.
  const bool page_assets = config.html_report && !config.portable_html;
  // Without a reference the browser's menu keeps its style sheets beside it; with one they lie in
  // its own folder.
  const bool menu_assets = config.contigview && !reference && !config.portable_html;
  // The files of the folder's top level that this run writes.
  std::vector<fs::path> files;
  for (const char* name : {"asmqual.log", kLockName, "report.txt", "report.tsv", "report.tex", "transposed_report.txt",
                           "transposed_report.tsv", "transposed_report.tex"})
    files.push_back(out / name);
  if (config.html_report) files.push_back(out / "report.html");
  if (config.draw_plots) files.push_back(out / "report.pdf");
  if (config.contigview) files.push_back(out / "contigview.html");
  if (menu_assets) {
    files.push_back(out / "contigview.css");
    files.push_back(out / "common.css");
  }
  base::refuse_outputs_over_inputs(inputs, files);
  // The folders this run fills with files named after the assemblies and the reference, and those
  // of the pages' scripts and style sheets: an input anywhere in one (under its own name, a hard or
  // a symbolic link) could be written over.
  std::vector<fs::path> folders;
  const auto fills = [&](bool written, const char* sub) {
    if (written) folders.push_back(out / sub);
  };
  fills(config.draw_plots, "basic_stats");
  fills(reference && config.draw_plots, "aligned_stats");
  fills(reference, "contigs_reports");
  fills(reference, "genome_stats");
  fills(config.gene_finding, "predicted_genes");
  fills(config.contigview && reference, "contigview");
  fills(config.contigview && !reference, "contigview_viewers");
  fills(menu_assets, "bootstrap");
  fills(page_assets, "static");
  base::refuse_inputs_in_folders(inputs, folders);
}

int run(const AsmqualCli& cli, const std::vector<std::string>& args) {
  auto built = validate_and_build_config(cli);
  if (auto* e = std::get_if<ValidationError>(&built)) {
    std::fprintf(stderr, "Error: %s\n", e->display().c_str());
    return 2;
  }
  AsmqualConfig config = std::get<AsmqualConfig>(std::move(built));
  AssemblyList all;
  try {
    all = assemblies_from_paths(cli.contigs, cli.labels);
  } catch (const base::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 2;
  }
  const fs::path out = config.output_dir ? *config.output_dir : fs::path("asmqual_results") / "latest";
  // Before the folder is claimed or the log opened: nothing of the inputs is touched.
  try {
    refuse_outputs_over_inputs(cli, config, out);
  } catch (const base::Error& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 2;
  }
  // Claimed before the log is opened: a second run would truncate the first one's log too.
  const std::optional<OutputLock> lock = OutputLock::acquire(out);
  if (!lock) {
    std::fprintf(stderr, "Error: the output folder %s is in use by another asmqual run\n", out.c_str());
    return 4;
  }

  AsmqualLogger logger("asmqual");
  logger.set_up_file_handler(out);
  // The run's files (reports, plots, pages, the analysis's files) take their names together once
  // the run succeeds: a run that fails anywhere leaves the earlier run's set whole. The log, which
  // says why, is the new run's from the start.
  base::PublishedTogether outputs;
  logger.print_command_line(args);
  logger.start();
  if (config.threads == 0) {
    config.resolve_threads();
    logger.notice("Maximum number of threads is set to " + std::to_string(config.threads) +
                  " (use --threads option to set it manually)");
  }
  logger.main_info("");
  logger.print_params(config);

  std::vector<std::uint64_t> counts;
  std::vector<std::string> unreadable(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    counts.push_back(total_correct_contigs({all[i]}, config.min_contig, &unreadable[i]));
  }
  logger.main_info("");
  logger.main_info("Contigs:");
  logger.main_info("  Pre-processing...");
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A file that cannot be read is not one without long contigs: its cause is named.
    if (!unreadable[i].empty()) {
      logger.warning("Skipping " + all[i].label + " because it cannot be read: " + unreadable[i]);
    } else if (counts[i] == 0) {
      logger.warning("Skipping " + all[i].label +
                     " because it doesn't contain contigs >= " + std::to_string(config.min_contig) + " bp.");
    }
  }
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    sum += counts[i];
    if (counts[i] == 0) {
      logger.main_info("");
    } else {
      logger.main_info("  " + index_text(i + 1, all.size()) + cli.contigs[i] + " ==> " + all[i].label);
    }
  }
  auto fail = [&](const std::string& text) {
    logger.error(text);
    logger.finish_up();
    return 4;
  };
  if (all.empty() || sum == 0) {
    logger.error(
        "None of the assembly files contains correct contigs. Please, provide different files or decrease "
        "--min-contig threshold.");
    logger.finish_up();
    // No assembly to report on is a failure: a caller must not take the folder for a report.
    return 4;
  }
  AssemblyList assemblies;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (counts[i] != 0) assemblies.push_back(all[i]);
  }
  const std::size_t n = assemblies.size();

  logger.print_timestamp("");
  logger.info("Running Basic statistics processor...");
  std::optional<PipelineOutput> output;
  try {
    if (config.reference) {
      output = run_reference_pipeline_native(config, assemblies, out);
    } else {
      auto plot_data = collect_basic_plot_data(config, assemblies);
      output = PipelineOutput{run_basic_pipeline(config, assemblies), {}, std::move(plot_data), {}};
    }
  } catch (const base::Error& e) {
    return fail(std::string("Pipeline failed: ") + e.what());
  }
  logger.info("  Contig files: ");
  for (std::size_t i = 0; i < n; ++i) logger.info("    " + index_text(i + 1, n) + assemblies[i].label);
  logger.info("  Calculating N50 and L50...");
  for (std::size_t i = 0; i < n; ++i) {
    auto f = [&](const char* metric, const char* absent) {
      return field_text(output->store, assemblies[i].path, metric).value_or(absent);
    };
    logger.info("    " + index_text(i + 1, n) + assemblies[i].label + ", N50 = " + f("N50", "None") +
                ", L50 = " + f("L50", "None") + ", auN = " + f("auN", "None") +
                ", Total length = " + f("Total length", "None") + ", GC % = " + f("GC (%)", "undefined") +
                ", # N's per 100 kbp = " + " " + f("# N's per 100 kbp", "undefined"));
  }
  if (!config.reference) {
    try {
      output->report_pages = generate_basic_stats_plots_with_data(config, output->basic_plot_data, out, &logger);
    } catch (const base::Error& e) {
      return fail(std::string("Plot generation failed: ") + e.what());
    }
  }
  logger.main_info("Done.");

  try {
    add_gene_finding(output->store, config, assemblies, out);
  } catch (const base::Error& e) {
    return fail(std::string("Error during gene finding: ") + e.what());
  }
  if (!config.gene_finding) {
    logger.main_info("");
    logger.notice("Genes are not predicted by default. Use --gene-finding or --glimmer option to enable it.");
  }
  try {
    save_reports(output->store, config, out);
  } catch (const base::Error& e) {
    return fail(std::string("Error writing reports: ") + e.what());
  }
  if (config.reference) {
    try {
      save_detail_reports(output->store, config, out);
    } catch (const base::Error& e) {
      return fail(std::string("Error writing detail reports: ") + e.what());
    }
  }

  const int p = config.draw_plots ? 1 : 0, b = config.contigview ? 1 : 0, t = p + b;
  bool pdf_written = false, browser_written = false;
  if (t > 0) {
    logger.print_timestamp("");
    logger.main_info("Creating large visual summaries...");
    logger.main_info("This may take a while: press Ctrl-C to skip this step..");
    if (p) {
      logger.main_info("  1 of " + std::to_string(t) + ": Creating PDF with all tables and plots...");
      try {
        fill_all_pdf_file(output->store, config, output->report_pages, out);
      } catch (const base::Error& e) {
        return fail(std::string("Error writing report.pdf: ") + e.what());
      }
      std::error_code ec;
      pdf_written = fs::is_regular_file(base::PublishedTogether::held_name(out / "report.pdf"), ec);
    }
    if (b) {
      logger.main_info("  " + std::to_string(p + 1) + " of " + std::to_string(t) + ": Creating ContigView viewers...");
      try {
        if (config.reference) {
          add_contigview_html(out, config, assemblies, output->store, output->ref_plot_data);
        } else {
          write_contigview_no_ref(output->store, config, assemblies, out);
        }
        // The page is linked only when the browser wrote it (a run with no assembly writes none).
        std::error_code ec;
        browser_written = fs::is_regular_file(base::PublishedTogether::held_name(out / "contigview.html"), ec);
      } catch (const base::Error& e) {
        logger.warning(std::string("ContigView HTML generation skipped: ") + e.what());
      }
    }
    logger.main_info("Done");
  }

  logger.print_timestamp("");
  logger.main_info("RESULTS:");
  logger.main_info("  Text versions of total report are saved to " + (out / "report.txt").string() +
                   ", report.tsv, and report.tex");
  logger.main_info("  Text versions of transposed total report are saved to " +
                   (out / "transposed_report.txt").string() + ", transposed_report.tsv, and transposed_report.tex");
  if (config.html_report) {
    // The page links the browser page this run wrote, and none when it wrote none.
    std::string link;
    if (browser_written) {
      link = config.reference ? "contigview.html" : "contigview_viewers/contig_size_viewer.html";
      std::error_code ec;
      if (!fs::is_regular_file(base::PublishedTogether::held_name(out / link), ec)) link.clear();
    }
    try {
      if (auto page = write_report_html(output->store, config, assemblies, out, output->basic_plot_data,
                                        output->ref_plot_data, link)) {
        logger.info("  HTML version (interactive tables and plots) is saved to " + page->string());
      }
    } catch (const base::Error& e) {
      return fail(std::string("Error writing report.html: ") + e.what());
    }
  }
  try {
    outputs.publish();
  } catch (const base::Error& e) {
    return fail(std::string("Error publishing the results: ") + e.what());
  }
  if (pdf_written) logger.main_info("  PDF version (tables and plots) is saved to " + (out / "report.pdf").string());
  if (browser_written) {
    logger.main_info("  ContigView (contig browser) is saved to " + (out / "contigview.html").string());
  }
  logger.finish_up();
  return 0;
}

int main_entry(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  const CliParse parsed = parse_command_line(args);
  switch (parsed.kind) {
    case CliParse::Kind::help:
    case CliParse::Kind::version:
      std::fputs(parsed.text.c_str(), stdout);
      return 0;
    case CliParse::Kind::error:
      std::fputs(parsed.text.c_str(), stderr);
      return 2;
    case CliParse::Kind::parsed:
      break;
  }
  // From here its standard output carries its run log, whose line that fails there is lost while the
  // run goes on (the help and the version above are no log: their failed write fails the command).
  base::standard_output_carries_a_log();
  try {
    return run(parsed.cli, args);
  } catch (const std::exception& e) {
    // A fault no stage reports as its own failure: still the stage-failure status.
    std::fprintf(stderr, "ERROR! %s\n", e.what());
    return 4;
  }
}

}  // namespace orvan::asmqual::pipeline
