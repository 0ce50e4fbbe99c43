#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/output_set.hpp"
#include "reportfold/config/log.hpp"
#include "reportfold/config/state.hpp"
#include "reportfold/core/pipeline.hpp"
#include "reportfold/core/search.hpp"
#include "reportfold/report/writer.hpp"

namespace orvan::reportfold::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kWriteTarget = "reportfold_core::write_results";

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// What the run read: the logs the modules found, the configuration files, the folders searched.
std::vector<fs::path> run_inputs() {
  std::vector<fs::path> inputs;
  {
    std::shared_lock lock(report::REPORT().lock);
    for (const auto& [key, files] : report::REPORT().value.files)
      for (const auto& f : files) inputs.emplace_back(f.fn);
  }
  {
    std::shared_lock lock(config::CONFIG().lock);
    const config::Config& c = config::CONFIG().value;
    inputs.insert(inputs.end(), c.loaded_user_files.begin(), c.loaded_user_files.end());
    inputs.insert(inputs.end(), c.analysis_dir.begin(), c.analysis_dir.end());
  }
  return inputs;
}

// --force deletes the data folder with everything in it: it may hold nothing the run read (a log
// a module parsed, a configuration file, a folder it searched), under any name or link.
std::optional<std::string> refuse_deleting_inputs(const fs::path& data_folder) {
  try {
    base::refuse_emptying_folders_of_inputs(run_inputs(), {data_folder});
  } catch (const base::Error& e) {
    return e.top();
  }
  return std::nullopt;
}

// A log is found by its content whatever its name, so one may lie where the report, or a file of
// a data folder that is not emptied first, is written: --force would replace it.
std::optional<std::string> refuse_replacing_inputs(const fs::path& out) {
  try {
    base::refuse_outputs_over_inputs(run_inputs(), report::output_files(out));
  } catch (const base::Error& e) {
    return e.top();
  }
  return std::nullopt;
}

// What reportfold writes at the top of its data folder: the data JSON, the citations and the
// sources, and its tables (the General Statistics, the software versions, each module's raw
// data), every one a ".txt" file that opens with its "Sample" header line. Nothing below.
bool written_by_reportfold(const fs::path& data_folder, const fs::path& file) {
  if (file.parent_path() != data_folder) return false;
  const std::string name = file.filename().string();
  if (name == "reportfold_data.json" || name == "reportfold_citations.txt" || name == "reportfold_sources.txt")
    return true;
  if (file.extension() != ".txt") return false;
  const ReadLines head = read_lines(file, 0, 1);
  if (head.lines.empty()) return false;
  const std::string& first = head.lines.front();
  return first == "Sample\n" || first == "Sample" || first.rfind("Sample\t", 0) == 0;
}

// A log the user keeps in the data folder is no input when the search skips that folder (as it
// skips the default one), yet --force would delete it with the rest.
std::optional<std::string> refuse_deleting_logs(const fs::path& data_folder) {
  const auto found =
      first_log_under(data_folder, [&](const fs::path& file) { return written_by_reportfold(data_folder, file); });
  if (!found) return std::nullopt;
  return "refusing to empty the output folder " + data_folder.string() + ": it holds the log " + found->path.string() +
         " (" + found->key + "), which reportfold did not write";
}

// The names of the files reportfold writes at the top of a data folder (its tables being ".txt").
bool own_file_name(const std::string& name) {
  return name == "reportfold_data.json" || name == "reportfold_citations.txt" || name == "reportfold_sources.txt" ||
         (name.size() > 4 && name.ends_with(".txt") && name.front() != '.');
}

// The temporary file a stopped run left while it wrote one of those: "." + the name + "." + its
// process id + "." + six characters + ".part" (no process id from older builds).
bool own_temporary(const std::string& name) {
  if (name.size() < 2 + 6 + 5 || name.front() != '.' || !name.ends_with(".part")) return false;
  // The name without its random part, then also without a process id before it.
  const std::string head = name.substr(1, name.size() - 1 - (1 + 6 + 5));
  std::vector<std::string> candidates{head};
  if (const auto dot = head.rfind('.'); dot != std::string::npos) candidates.push_back(head.substr(0, dot));
  return std::any_of(candidates.begin(), candidates.end(), [&](const std::string& target) {
    return own_file_name(target) && base::is_output_temporary(name, target);
  });
}

// A data folder that a killed run left may go only when it holds nothing but what reportfold puts
// at its top (its files, their temporaries, the run's mark: no folder, no link, no other file) and
// nothing the run reads.
bool own_unfinished_data(const fs::path& data_folder) {
  std::error_code ec;
  fs::directory_iterator it(data_folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::string name = it->path().filename().string();
    if (name != report::kRunMark && !own_temporary(name) && !written_by_reportfold(data_folder, it->path()))
      return false;
  }
  return !ec && !refuse_deleting_inputs(data_folder);
}

}  // namespace

std::variant<std::pair<std::string, std::string>, std::string> resolve_existing(const fs::path& out,
                                                                                const std::string& report,
                                                                                const std::string& data,
                                                                                bool make_report, bool make_data_dir,
                                                                                bool force) {
  // Anything at a data folder's staging name (a stopped run's folder kept by the clearing, a
  // user's file, folder or link) takes that name too: a run never stages over it.
  auto taken = [&](const std::string& r, const std::string& d) {
    struct stat st {};
    return (make_report && present(out / r)) || (make_data_dir && present(out / d)) ||
           ::lstat((out / report::staging_folder_name(d)).c_str(), &st) == 0;
  };
  // With --force the names stay: what is there is replaced only when the new page and data folder
  // are complete (`report::write_report`), so that a run that fails keeps the earlier ones.
  if (force || !taken(report, data)) return std::pair{report, data};
  std::string stem = report, ext;
  if (auto dot = report.rfind('.'); dot != std::string::npos && dot > 0) {
    stem = report.substr(0, dot);
    ext = report.substr(dot);
  }
  std::pair<std::string, std::string> candidate;
  for (std::uint64_t n = 1;; ++n) {
    std::string suffix = "_" + std::to_string(n);
    candidate = {make_report ? stem + suffix + ext : report, data + suffix};
    if (!taken(candidate.first, candidate.second)) break;
  }
  log(LogLevel::Info, kWriteTarget, "Existing reports found, adding suffix to filenames. Use '--force' to overwrite.");
  return candidate;
}

std::variant<std::string, std::string> write_results() {
  auto fail = [](std::string t) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, std::move(t));
  };
  fs::path out;
  {
    std::shared_lock lock(config::CONFIG().lock);
    out = config::CONFIG().value.output_dir;
  }
  if (!out.is_absolute()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (!ec) out = cwd / out;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  if (ec) return fail("Failed to create output dir " + debug_text(out.string()) + ": " + ec.message());
  log(LogLevel::Info, kWriteTarget, "Output directory: " + out.string());
  // What runs killed here before their end left is cleared before the names are settled, so that
  // this run takes the names they never finished; not while another run is writing here.
  // Runs writing in the output folder hold its lock shared; clearing takes it alone. Nothing is made
  // for it: the lock is that of the folder holding `out / "."`, which is `out` itself.
  if (base::FolderLock alone(out / ".", base::FolderLock::Kind::exclusive_if_free); alone.held()) {
    const report::StoppedRuns cleared = report::clear_stopped_runs(out, own_unfinished_data);
    for (const fs::path& removed : cleared.removed)
      log(LogLevel::Warn, kWriteTarget,
          "Removed " + removed.string() + ": the data folder of a run stopped before its report was written");
    for (const auto& kept : cleared.kept)
      log(LogLevel::Warn, kWriteTarget,
          "Failed to remove " + kept.data_dir.string() +
              ", the data folder of a run stopped before its report was written: " + kept.reason + "; kept " +
              kept.stage.string() + " so that a later run removes it");
  }
  // The names are settled first (numbered when outputs exist); with --force the old outputs are
  // replaced only once the new page and data folder are complete: a template or asset that fails,
  // or a write that does, must not cost the user the report they already had.
  bool force = false;
  std::optional<fs::path> data_folder;
  {
    std::unique_lock lock(config::CONFIG().lock);
    config::Config& c = config::CONFIG().value;
    force = c.force;
    if (force && c.make_data_dir) data_folder = out / c.data_dir_name;
    if (!force) {
      auto names = resolve_existing(out, c.output_fn_name, c.data_dir_name, c.make_report, c.make_data_dir, false);
      if (names.index() == 1) return fail(std::get<1>(names));
      std::tie(c.output_fn_name, c.data_dir_name) = std::get<0>(names);
    }
  }
  if (data_folder) {
    if (auto refused = refuse_deleting_inputs(*data_folder)) return fail(*refused);
    if (auto refused = refuse_deleting_logs(*data_folder)) return fail(*refused);
  }
  report::prepare_general_stats();
  bool make_report = false;
  {
    std::shared_lock lock(config::CONFIG().lock);
    make_report = config::CONFIG().value.make_report;
  }
  std::string html;
  if (make_report) {
    auto rendered = report::render_report();
    if (rendered.index() == 1) return fail("Template rendering failed: " + std::get<1>(rendered));
    html = std::move(std::get<0>(rendered));
  }
  auto json = report::build_data_json();
  if (json.index() == 1) return fail("Data JSON build failed: " + std::get<1>(json));
  if (auto refused = refuse_replacing_inputs(out)) return fail(*refused);
  base::FolderLock writing(out / ".", base::FolderLock::Kind::shared);
  if (auto failure = report::write_report(out, html, std::get<0>(json))) return fail(*failure);
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(html));
}

}  // namespace orvan::reportfold::core
