// reportfold: gathers the QC tool outputs found in analysis folders into one report page and a
// data folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <shared_mutex>
#include <string>
#include <vector>

#include "orvan/base/cli.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "reportfold/config/json.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/console.hpp"
#include "reportfold/core/pipeline.hpp"

using namespace orvan::reportfold;

int main(int argc, char** argv) {
  // Standard descriptors open and SIGXFSZ ignored, before anything is opened (its outputs' links
  // are followed at every name, as before).
  orvan::base::start_program();
  set_log_sink([](LogLevel level, std::string_view target,
                  std::string_view message) { std::cerr << core::format_log_record(level, target, message); },
               LogLevel::Info);

  // The program's own version, kept apart from the version of the report format it writes
  // ("1.19", carried by the page and the data file).
  orvan::base::cli::App app{"reportfold v0.1: one QC report from the tool outputs of analysis folders", "reportfold"};
  app.set_version_flag("-V,--version", "reportfold 0.1.0");
  std::vector<std::string> analysis_dirs;
  bool force = false, quiet = false, no_report = false, export_plots = false, flat = false;
  std::string output_dir, filename, title, template_name;
  app.add_option("ANALYSIS_DIRS", analysis_dirs, "Analysis directories")->required();
  app.add_flag("-f,--force", force, "Overwrite existing reports");
  auto* o = app.add_option("-o,--outdir", output_dir, "Create report in the specified output directory")
                ->option_text("OUTPUT_DIR");
  auto* n = app.add_option("-n,--filename", filename, "Report filename (Reportfold 1.19 `-n/--filename`)")
                ->option_text("FILENAME");
  auto* i = app.add_option("-i,--title", title, "Report title")->option_text("TITLE");
  auto* t = app.add_option("-t,--template", template_name, "Template to use")->option_text("TEMPLATE");
  std::int64_t verbose = 0;
  auto* v = app.add_flag("-v,--verbose", verbose, "Verbose mode");
  app.add_flag("-q,--quiet", quiet, "Quiet mode");
  app.add_flag("--no-report", no_report, "No report (data only)");
  app.add_flag("-p,--export", export_plots, "Export plots");
  app.add_flag("--flat", flat, "Flat plots");
  // A refusal shows the usage line beside the parser's message.
  app.failure_message([&app](const std::string& what) {
    std::string usage;
    std::istringstream help(app.help());
    for (std::string line; std::getline(help, line);)
      if (line.starts_with("Usage:")) {
        usage = line + "\n";
        break;
      }
    return what + "\n" + usage + "Run with --help for more information.\n";
  });
  try {
    // An unknown option is named before the missing folders ("reportfold --bogus").
    app.parse_unknown_first(argc, argv);
  } catch (const orvan::base::cli::ParseError& e) {
    // Usage errors exit 2, as callers of command-line programs expect; help and version exit 0.
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  config::load_defaults();
  std::string command;
  for (int k = 0; k < argc; ++k) command += (k ? " " : "") + std::string(argv[k]);
  core::CommandLine given;
  given.reportfold_command = command;
  if (force) given.force = true;
  if (quiet) given.quiet = true;
  if (v->count() > 0) given.verbose = static_cast<std::uint8_t>(std::min<std::size_t>(v->count(), 255));
  if (no_report) given.make_report = false;
  if (export_plots) given.export_plots = true;
  if (flat) given.plots_force_flat = true;
  if (o->count() > 0) given.output_dir = output_dir;
  if (i->count() > 0) given.title = title;
  if (n->count() > 0) given.filename = filename;
  if (t->count() > 0) given.template_name = template_name;
  {
    std::unique_lock lock(config::CONFIG().lock);
    core::apply_command_line_defaults(config::CONFIG().value, given);
  }
  // The start lines show what the command line gave: the user files and the environment are read
  // by the run itself, after them.
  std::cerr << "\n  /// Reportfold \xF0\x9F\x94\x8D | v1.19\n\n";
  {
    std::shared_lock lock(config::CONFIG().lock);
    std::cerr << core::layout_line("reportfold", "Report title: " + config::CONFIG().value.title.value_or(""));
  }
  std::uint64_t total = 0;
  for (const auto& d : analysis_dirs) {
    std::cerr << core::layout_line("reportfold", "Search path : " + d);
    total += core::count_files(d);
  }
  std::string bar;
  for (int k = 0; k < 40; ++k) bar += "\xE2\x94\x81";
  std::cerr << core::layout_line("searching",
                                 bar + " 100% " + std::to_string(total) + "/" + std::to_string(total) + "  ");
  // The page and the data folder are named after -n ("<name>.html", "<name>_data"): a name of a
  // device or a stream (/dev/stdout) would put them beside it. Checked once the output folder is
  // settled, before anything is searched.
  std::function<core::Failure()> check_names;
  if (n->count() > 0) {
    check_names = [&filename]() -> core::Failure {
      std::string named;
      {
        std::shared_lock lock(config::CONFIG().lock);
        named = (std::filesystem::path(config::CONFIG().value.output_dir) / filename).string();
      }
      try {
        orvan::base::refuse_device_prefix(named);
      } catch (const orvan::base::Error& e) {
        return std::string(e.what());
      }
      return std::nullopt;
    };
  }
  return core::run_pipeline(analysis_dirs, false, check_names).exit_code;
}
