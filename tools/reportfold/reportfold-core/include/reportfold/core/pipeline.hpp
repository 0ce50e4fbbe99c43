#pragma once

// One run of the aggregator: configuration update, file search, modules, results.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "reportfold/config/config.hpp"

namespace orvan::reportfold::core {

using config::Json;

struct RunResult {
  std::string message;
  std::optional<std::string> report_html;
  std::int32_t exit_code{0};
  static RunResult error(std::int32_t code, std::string message) { return {std::move(message), std::nullopt, code}; }
};

// A failure text, or success.
using Failure = std::optional<std::string>;

// What the user gave on the command line; an option not given is absent. Every setting is written
// before the user files and the environment are read (an absent flag as false), and those may
// overwrite any of them.
struct CommandLine {
  std::optional<bool> force, quiet, make_report, export_plots, plots_force_flat;
  std::optional<std::uint8_t> verbose;
  std::optional<std::string> output_dir, title, filename, template_name;
  std::string reportfold_command;
};
// The settings written before the user files and the environment are read.
void apply_command_line_defaults(config::Config& c, const CommandLine& given);

// check_configured, when given, runs once the configuration is complete (output names chosen) and
// may refuse the run with a text, before anything is searched or written.
RunResult run_pipeline(const std::vector<std::string>& analysis_dirs, bool want_report_html,
                       const std::function<Failure()>& check_configured = {});
// The run after `update_config`: search, modules, results; start is when the run began.
RunResult run_configured(bool want_report_html, std::chrono::steady_clock::time_point start);
void update_config(const std::vector<std::string>& analysis_dirs);
std::pair<std::string, std::string> output_names(const std::optional<std::string>& title,
                                                 const std::optional<std::string>& filename,
                                                 const std::string& output_fn_name, const std::string& data_dir_name,
                                                 bool make_report);

// The module run list, or a failure text.
std::variant<std::vector<Json>, std::string> file_search();
struct Candidate {
  std::string name;
  std::string folder;
};
void walk(const std::filesystem::path& folder, const config::Config& config, std::vector<Candidate>& out);
// A file that the search takes as a module's log, with the key of the pattern that takes it.
struct FoundLog {
  std::filesystem::path path;
  std::string key;
};
// The first file, by name, under `folder` (sub-folders included, links not followed) that the
// search would take as a log of any module were the folder searched, leaving out the files for
// which `passed_over` holds; none when `folder` is no folder (a link to one included).
std::optional<FoundLog> first_log_under(const std::filesystem::path& folder,
                                        const std::function<bool(const std::filesystem::path&)>& passed_over);
// The kernel pseudo file system ("proc", "sysfs", ...) that holds `path` (links followed), or
// none. The search, and its count, neither walks a folder nor reads a file there.
std::optional<std::string_view> pseudo_file_system(const std::filesystem::path& path);

Failure exec_modules(const std::vector<Json>& modules);

// The rendered page text (empty without a report), or a failure text.
std::variant<std::string, std::string> write_results();
std::variant<std::pair<std::string, std::string>, std::string> resolve_existing(const std::filesystem::path& out,
                                                                                const std::string& report,
                                                                                const std::string& data,
                                                                                bool make_report, bool make_data_dir,
                                                                                bool force);

}  // namespace orvan::reportfold::core
