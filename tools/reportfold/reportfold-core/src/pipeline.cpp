/*
 * Runs one whole report: it settles the shared configuration, searches the analysis directories,
 * runs the modules and writes the results. run_pipeline empties the report state, calls
 * update_config, lets an optional check refuse the run and then hands over to run_configured,
 * whose stages stop at the first failure. Configuration and report data live in the process-wide
 * config::CONFIG() and report::REPORT(), whose locks are held here for short scopes. Output names
 * are computed last in update_config, because they depend on the title, file name and report
 * switch settled before.
 */
#include "reportfold/core/pipeline.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/config/update.hpp"
#include "reportfold/core/regex.hpp"
#include "reportfold/report/state.hpp"

// Must be defined before pcre2.h is included: it maps the generic pcre2_ names to the 8-bit
// functions, which take UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace orvan::reportfold::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPipelineTarget = "reportfold_core";

// Every match of expression in text replaced by replacement (Unicode classes).
std::string regex_replace_all(const std::string& text, const char* expression, const char* replacement) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression), PCRE2_ZERO_TERMINATED,
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  // An expression that does not compile returns the text unchanged, as does a failed substitution
  // below, so callers cannot tell failure from "no match".
  if (code == nullptr) return text;
  // A first guess at the size: 5 bytes of text get a buffer of 74. If that is too small, the
  // overflow flag makes the call report the length it needs, and the second attempt uses it.
  std::string out(text.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = out.size();
    int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH, nullptr, nullptr,
                              reinterpret_cast<PCRE2_SPTR>(replacement), PCRE2_ZERO_TERMINATED,
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
    if (rc >= 0) {
      // On success length excludes the terminating zero, so this cuts the buffer down to the text
      // itself.
      out.resize(length);
      pcre2_code_free(code);
      return out;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) break;
    out.assign(length + 1, '\0');
  }
  pcre2_code_free(code);
  return text;
}

// Case counts: "run.HTML" is not recognised, so output_names turns it into "run.HTML.html".
bool ends_with_html(const std::string& s) { return s.size() > 4 && s.ends_with(".html"); }

std::string trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n\v\f");
  // Blank text has no first character to keep; without this return, substr would throw on npos.
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n\v\f") - b + 1);
}

}  // namespace

// An explicit filename wins over the title, and with neither the configured names are kept. The
// title "My  Run: A" becomes "My-Run:-A", then "My-Run-A", giving
// "My-Run-A_reportfold_report.html" and the data name "My-Run-A_reportfold_report_data". The
// filename "out.html" gives "out.html" and "out_data"; without a report the first is just "out".
std::pair<std::string, std::string> output_names(const std::optional<std::string>& title,
                                                 const std::optional<std::string>& filename,
                                                 const std::string& output_fn_name, const std::string& data_dir_name,
                                                 bool make_report) {
  std::optional<std::string> base = filename;
  if (!base && title) {
    // Runs of spaces and hyphens must become one hyphen first: the next step deletes spaces, which
    // would join the words.
    std::string t = regex_replace_all(*title, "[-\\s]+", "-");
    t = regex_replace_all(t, "[^\\w.-]", "");
    base = trim(t) + "_reportfold_report";
  }
  std::string report, data;
  if (base) {
    report = ends_with_html(*base) ? base->substr(0, base->size() - 5) : *base;
    data = report + "_data";
  } else {
    report = output_fn_name;
    data = data_dir_name;
  }
  if (make_report && !ends_with_html(report)) report += ".html";
  return {report, data};
}

// Options not given fall into two groups. The switches, filename and reportfold_command overwrite
// what the config held, with a fixed default or with nothing; output_dir, title and template_ keep
// their earlier value.
void apply_command_line_defaults(config::Config& c, const CommandLine& given) {
  c.force = given.force.value_or(false);
  c.quiet = given.quiet.value_or(false);
  c.verbose = given.verbose.value_or(0);
  if (given.output_dir) c.output_dir = *given.output_dir;
  if (given.title) c.title = given.title;
  c.filename = given.filename;
  c.reportfold_command = given.reportfold_command;
  if (given.template_name) c.template_ = *given.template_name;
  c.make_report = given.make_report.value_or(true);
  c.export_plots = given.export_plots.value_or(false);
  c.plots_force_flat = given.plots_force_flat.value_or(false);
}

void update_config(const std::vector<std::string>& analysis_dirs) {
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::Config& c = config::CONFIG().value;
    c.analysis_dir = analysis_dirs;
    if (c.working_dir.empty()) {
      std::error_code ec;
      fs::path cwd = fs::current_path(ec);
      // If the current directory cannot be read, "." stands in, so working_dir is not left empty
      // for the output_dir fallback below.
      c.working_dir = ec ? "." : cwd.string();
    }
    if (c.output_dir.empty()) c.output_dir = c.working_dir;
  }
  config::find_user_files();
  auto m = config::env_vars_config();
  if (!m.empty()) config::add_config(m, std::nullopt);
  {
    // A second locked scope, after user files and environment values are applied, so the names
    // follow whatever those steps set. The lock is free in between.
    std::unique_lock lock(config::CONFIG().lock);
    config::Config& c = config::CONFIG().value;
    std::tie(c.output_fn_name, c.data_dir_name) =
        output_names(c.title, c.filename, c.output_fn_name, c.data_dir_name, c.make_report);
  }
  log(LogLevel::Debug, "reportfold_core::update_config", "Configuration updated");
}

RunResult run_pipeline(const std::vector<std::string>& analysis_dirs, bool want_report_html,
                       const std::function<Failure()>& check_configured) {
  // Taken before configuration, so the reported run time includes it.
  const auto start = std::chrono::steady_clock::now();
  {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    log(LogLevel::Debug, kPipelineTarget, "Working dir : " + debug_text(ec ? std::string() : cwd.string()));
  }
  {
    std::unique_lock lock(report::REPORT().lock);
    report::REPORT().value.reset();
  }
  update_config(analysis_dirs);
  // An empty function means no check. Otherwise it runs on the finished configuration, and a
  // returned message ends the run with code 1 before any file is searched.
  if (check_configured) {
    if (auto refused = check_configured()) {
      log(LogLevel::Error, kPipelineTarget, *refused);
      return RunResult::error(1, *refused);
    }
  }
  return run_configured(want_report_html, start);
}

RunResult run_configured(bool want_report_html, std::chrono::steady_clock::time_point start) {
  auto searched = file_search();
  // Index 1 of the variant holds a message, index 0 the files found. Finding nothing is the one
  // outcome with code 2; other failures here return 1.
  if (searched.index() == 1) {
    log(LogLevel::Warn, kPipelineTarget, std::get<1>(searched) + " Cleaning up...");
    return RunResult::error(2, "No analysis results found");
  }
  if (auto failure = exec_modules(std::get<0>(searched))) {
    // Cancellation is recognised only by the word "Interrupted" somewhere in the failure text, so
    // rewording that message would turn a cancel into a module error.
    if (failure->find("Interrupted") != std::string::npos) {
      log(LogLevel::Error, kPipelineTarget, "User Cancelled Execution! Exiting Reportfold...");
      return RunResult::error(1, "Cancelled");
    }
    log(LogLevel::Error, kPipelineTarget, "Module execution error: " + *failure);
    return RunResult::error(1, *failure);
  }
  log(LogLevel::Debug, "reportfold_core::order_and_sections", "Ordering modules and sections");
  std::size_t sections = 0;
  {
    std::shared_lock lock(report::REPORT().lock);
    sections = report::REPORT().value.sections.size();
  }
  log(LogLevel::Debug, "reportfold_core::order_and_sections", std::to_string(sections) + " sections to order");
  auto written = write_results();
  if (written.index() == 1) {
    log(LogLevel::Error, kPipelineTarget, "Failed to write results: " + std::get<1>(written));
    return RunResult::error(1, std::get<1>(written));
  }
  log(LogLevel::Info, kPipelineTarget, "Reportfold complete");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  {
    std::shared_lock lock(config::CONFIG().lock);
    if (config::CONFIG().value.profile_runtime) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f", seconds);
      log(LogLevel::Warn, kPipelineTarget, std::string("Run took ") + buf + " seconds");
    }
  }
  RunResult result;
  // The results are written either way; the HTML is handed back only on request, and moved rather
  // than copied.
  if (want_report_html) result.report_html = std::move(std::get<0>(written));
  return result;
}

}  // namespace orvan::reportfold::core
