#include "runner/run_lifecycle.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "orvan/base/error.hpp"
#include "platform/file_lock.hpp"
#include "platform/folders.hpp"
#include "platform/system_error.hpp"
#include "records/json.hpp"
#include "records/request.hpp"
#include "records/run.hpp"
#include "runner/clock.hpp"
#include "runner/display_path.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_cancel.hpp"
#include "runner/sample_pipeline.hpp"
#include "runner/stage_runner.hpp"
#include "runner/stage_supervisor.hpp"
#include "runner/validate_command.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_system_at(const fs::path& path, int errno_value) {
  throw base::Error(display_path(path) + ": " + platform::system_text(errno_value));
}

// Space held in the run folder for the run's final record: when the disk fills during the
// run, the record that says how the run ended still finds room once this is given back; when
// no manifest can be made at all (a folder made immutable), the record is kept in it instead.
class RecordReserve {
 public:
  // In the folder held by `folder`, named `path` in messages.
  RecordReserve(int folder, fs::path path) : folder_(folder), path_(std::move(path)) {
    const std::string name = path_.filename().string();
    fd_ = ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) throw_system_at(path_, errno);
    int e = ::posix_fallocate(fd_, 0, static_cast<off_t>(kRecordReserveBytes));
    if (e != 0) {
      ::close(fd_);
      fd_ = -1;
      ::unlinkat(folder_, name.c_str(), 0);
      throw_system_at(path_, e);
    }
    held_ = true;
  }
  RecordReserve(const RecordReserve&) = delete;
  RecordReserve& operator=(const RecordReserve&) = delete;
  ~RecordReserve() {
    release();
    if (fd_ >= 0) ::close(fd_);
  }

  // Gives the space back; false when it was already given back or cannot be (a folder in which
  // nothing can be removed keeps it, and the record can still be kept in it).
  bool release() noexcept {
    if (!held_ || holds_record_) return false;
    if (::unlinkat(folder_, path_.filename().c_str(), 0) != 0) return false;
    held_ = false;
    return true;
  }

  // Writes `record` in the reserved space and renames it `manifest` (a name not taken); true
  // when the record became that manifest. Otherwise the record stays in the reserve, where the
  // history finds it: false, or base::Error when it could not even be written there.
  bool keep_record(const std::string& record, const std::string& manifest) {
    if (!held_) throw base::Error(display_path(path_) + ": " + platform::system_text(ENOENT));
    size_t done = 0;
    while (done < record.size()) {
      const ssize_t n = ::pwrite(fd_, record.data() + done, record.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw_system_at(path_, errno);
      done += static_cast<size_t>(n);
    }
    if (::ftruncate(fd_, static_cast<off_t>(record.size())) != 0 || ::fsync(fd_) != 0) throw_system_at(path_, errno);
    holds_record_ = true;
    if (::renameat2(folder_, path_.filename().c_str(), folder_, manifest.c_str(), RENAME_NOREPLACE) != 0) return false;
    held_ = false;
    return true;
  }

 private:
  int folder_;
  fs::path path_;
  int fd_ = -1;
  bool held_ = false;
  bool holds_record_ = false;  // kept for the history: never given back
};

// Each stage starts in a working folder of its own: a program or database that the request names
// relative to the engine's folder is named from the root instead, so that it is still found.
void make_absolute(fs::path& path) {
  if (path.empty() || path.is_absolute()) return;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) throw_system_at(path, ec.value());
  path = absolute.lexically_normal();
}

void make_request_paths_absolute(Request& request) {
  for (auto* tool :
       {&request.tools.readscrub, &request.tools.graphasm, &request.tools.graphasm_bin, &request.tools.markerhunt}) {
    if (*tool) make_absolute((*tool)->path);
  }
  if (request.tools.lsearch_directory) make_absolute(*request.tools.lsearch_directory);
  if (request.amr_database) make_absolute(request.amr_database->directory);
  if (request.ready_pipeline) {
    for (auto& [key, tool] : request.ready_pipeline->tools) make_absolute(tool.path);
    for (auto& [key, database] : request.ready_pipeline->databases) make_absolute(database.directory);
  }
}

// The run folder this engine made, while its run lasts.
const platform::HeldFolder* made_run_folder = nullptr;

// The folders made in it that are held too, by their paths: each sample folder from its making,
// and its logs folder.
std::map<fs::path, platform::HeldFolder>& held_inner_folders() {
  static std::map<fs::path, platform::HeldFolder> folders;
  return folders;
}

class RunFolderHeld {
 public:
  explicit RunFolderHeld(const platform::HeldFolder& folder) { made_run_folder = &folder; }
  ~RunFolderHeld() {
    held_inner_folders().clear();
    made_run_folder = nullptr;
  }
  RunFolderHeld(const RunFolderHeld&) = delete;
  RunFolderHeld& operator=(const RunFolderHeld&) = delete;
};

const platform::HeldFolder* held_at(const fs::path& folder) {
  if (!made_run_folder) return nullptr;
  if (made_run_folder->path() == folder) return made_run_folder;
  auto found = held_inner_folders().find(folder);
  return found == held_inner_folders().end() ? nullptr : &found->second;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

void check_run_folder(const fs::path& folder) {
  if (made_run_folder && made_run_folder->path() == folder) made_run_folder->check_still_at_its_path();
}

void check_held_folders_of(const fs::path& path) {
  if (!made_run_folder || !is_within(path, made_run_folder->path())) return;
  made_run_folder->check_still_at_its_path();
  for (const auto& [folder, held] : held_inner_folders()) {
    if (is_within(path, folder)) held.check_still_at_its_path();
  }
}

fs::path hold_run_folder_entry(const fs::path& parent, const std::string& name) {
  const platform::HeldFolder* held = held_at(parent);
  if (!held) {
    platform::create_folders(parent / name);
    return parent / name;
  }
  const fs::path path = parent / name;
  auto& folders = held_inner_folders();
  if (auto found = folders.find(path); found != folders.end()) {
    found->second.check_still_at_its_path();
    return path;
  }
  held->check_still_at_its_path();
  folders.emplace(path, held->hold_folder(name, 0755));
  return path;
}

HeldBase held_base_of(const fs::path& path) {
  HeldBase base{kByPath, path};
  if (!made_run_folder || !is_within(path, made_run_folder->path()) || path == made_run_folder->path()) return base;
  const platform::HeldFolder* innermost = made_run_folder;
  for (const auto& [folder, held] : held_inner_folders()) {
    if (folder != path && is_within(path, folder) &&
        std::distance(folder.begin(), folder.end()) > std::distance(innermost->path().begin(), innermost->path().end()))
      innermost = &held;
  }
  return {innermost->descriptor(), path.lexically_relative(innermost->path())};
}

HeldParent::HeldParent(const fs::path& path) {
  const fs::path parent = path.parent_path();
  folder_ = run_folder_descriptor(parent);
  if (folder_ != kByPath) return;
  const HeldBase base = held_base_of(parent);
  if (base.folder == kByPath) return;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const int fd = static_cast<int>(::syscall(SYS_openat2, base.folder, base.below.c_str(), &how, sizeof how));
  if (fd < 0) {
    const int error = errno;
    check_held_folders_of(parent);
    throw base::Error(display_path(parent) + ": " + platform::system_text(error));
  }
  folder_ = fd;
  owned_ = true;
}

HeldParent::~HeldParent() {
  if (owned_) ::close(folder_);
}

fs::path HeldParent::reach(const fs::path& path) const {
  if (folder_ == kByPath) return path;
  return fs::path("/proc/self/fd/" + std::to_string(folder_)) / path.filename();
}

fs::path through_held_folder(const fs::path& path) {
  const platform::HeldFolder* held = held_at(path.parent_path());
  if (!held) return path;
  return fs::path("/proc/self/fd/" + std::to_string(held->descriptor())) / path.filename();
}

int run_folder_descriptor(const fs::path& folder) {
  const platform::HeldFolder* held = held_at(folder);
  return held ? held->descriptor() : kByPath;
}

std::optional<Run> record_kept_in_reserve(const fs::path& folder, const Run& latest) {
  const fs::path reserve = folder / kRecordReserveName;
  struct stat info {};
  if (::lstat(reserve.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
      static_cast<unsigned long>(info.st_size) >= kRecordReserveBytes) {
    return std::nullopt;
  }
  std::optional<Run> kept;
  try {
    kept = read_run_record(reserve);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (kept->id != latest.id || kept->status != "failed") return std::nullopt;
  return kept;
}

std::string run_identifier(std::chrono::system_clock::time_point start, pid_t pid) {
  const auto [tm, nanos] = split_utc(start);
  return fmt::format("run-{:04}{:02}{:02}T{:02}{:02}{:02}{:09}-{}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, nanos, pid);
}

std::string final_status(const std::string* error) {
  if (!error) return "completed";
  return is_cancellation(*error) ? "cancelled" : "failed";
}

Run run_analysis(Request request) {
  // The output folder is resolved once, held from before its checks to the making of the run
  // folder: its name, a link renamed meanwhile into the installation, never leads the run where
  // the checks did not look. A name that holds no folder is said by the validation.
  platform::HeldFolder output;
  std::optional<base::Error> unheld;
  try {
    output = platform::HeldFolder::open(request.output_parent);
  } catch (const base::Error& e) {
    unheld = e;
  }
  auto inputs = validate_command(request, output.held() ? &output.path() : nullptr);
  if (unheld) throw *unheld;
  make_request_paths_absolute(request);
  std::string id = run_identifier(std::chrono::system_clock::now(), ::getpid());

  begin_stoppable_run();
  // A stop that came as the run began: nothing has been made yet.
  if (stop_signal_received() != 0) throw base::Error("CANCELLED : demande d'arrêt" + stop_signal_note());
  // The run folder is held from its making: its lock, its request, its records and their reserve
  // are made through it, and each sample's files, which go by its path, are made once that path
  // is checked to lead there still (the output folder's name replaced by a link meanwhile would
  // lead them into a folder never checked).
  const platform::HeldFolder held_folder = output.make_held_folder(id, 0755);
  const RunFolderHeld held_for_run(held_folder);
  const fs::path folder = held_folder.path();
  platform::FileLock lock;
  try {
    lock = platform::FileLock::create_and_lock_in(held_folder.descriptor(), "run.lock");
  } catch (const std::exception& e) {
    throw base::Error(display_path(folder / "run.lock") + ": " + e.what());
  }

  Run run;
  run.id = id;
  run.batch_name = request.batch_name;
  run.directory = folder;
  run.status = "running";
  run.engine_pid = static_cast<std::uint32_t>(::getpid());
  run.created_at = now_rfc3339();
  run.finished_at = std::nullopt;
  run.snapshot = 0;
  run.inputs = std::move(inputs);
  run.stages.clear();
  run.planned_stages = list_planned_stages(request);
  run.error = std::nullopt;

  write_request_document(folder / "request.json", request, held_folder.descriptor());
  save_run_manifest(run);

  // Taken once the run is on record: a reserve that cannot be had (a file-size limit, a full
  // disk) fails the run with its reason rather than leaving a folder that no record describes.
  std::optional<RecordReserve> reserve;
  std::optional<std::string> error;
  try {
    reserve.emplace(held_folder.descriptor(), folder / kRecordReserveName);
    // A stop that comes once every stage has completed and the results are written cancels
    // nothing: the run is saved as it ended, complete (standard error tells the stop came late).
    run_sample_pipelines(request, run);
  } catch (const std::exception& e) {
    error = e.what();
  }
  run.status = final_status(error ? &*error : nullptr);
  run.finished_at = now_rfc3339();
  run.error = error;
  std::optional<std::string> unsaved;
  try {
    save_run_manifest(run);
  } catch (const std::exception& e) {
    unsaved = e.what();
  }
  // The space held for the record takes it (a full disk gives no room for a new file), renamed
  // as the next manifest.
  const auto keep_in_reserve = [&] {
    if (!reserve) return false;
    run.snapshot += 1;
    try {
      if (reserve->keep_record(run.to_json(json::Layout::pretty) + "\n",
                               fmt::format("manifest.{:07}.json", run.snapshot)))
        return true;
    } catch (const std::exception&) {
    }
    run.snapshot -= 1;
    return false;
  };
  if (unsaved && keep_in_reserve()) unsaved.reset();
  if (unsaved) {
    // No manifest can be made (a folder made immutable): the run ended failed, for that
    // reason, never to be taken later for an engine that was stopped. The record stays in the
    // reserve, which the history saves once it can.
    if (error) {
      *error += "\n";
    } else {
      error.emplace();
    }
    *error += kFinalRecordUnsaved + *unsaved;
    run.status = "failed";
    run.error = error;
    keep_in_reserve();
  }
  reserve.reset();
  lock.close();
  report_run_outcome(run);
  return run;
}

}  // namespace orvan::engine
