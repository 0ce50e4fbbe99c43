/*
 * Keeps the running stage's latest resource sample on disk and supplies what read_activity builds
 * its answer from. write_activity replaces the sample as a whole through a temporary name. On the
 * reading side list_run_manifests picks the run records, and log_tail_entry reads the end of one
 * log once path_inside has confirmed its resolved place. Writing and listing throw base::Error,
 * while a log that cannot be read becomes an entry of the answer.
 */
#include "runner/activity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <orvan/base/json.hpp>
#include <system_error>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "platform/regular_file.hpp"
#include "platform/system_error.hpp"
#include "platform/whole_file.hpp"
#include "records/json.hpp"
#include "runner/clock.hpp"
#include "runner/json_documents.hpp"
#include "runner/run_lifecycle.hpp"

namespace orvan::engine {
namespace fs = std::filesystem;

namespace {
constexpr std::uint64_t kTailBytes = 8192;

nlohmann::json error_entry(std::string text) { return nlohmann::json{{"error", std::move(text)}}; }
}  // namespace

void write_activity(const fs::path& run_folder, const nlohmann::json& activity) {
  fs::path tmp = run_folder / "activity.tmp";
  fs::path target = run_folder / "activity.json";
  std::string text = json::print_json(activity, json::Layout::compact);
  // Through the run folder's descriptor when this engine holds it: a run folder swapped for a
  // link does not get the file elsewhere.
  const int folder = run_folder_descriptor(run_folder);
  const std::string at_target = folder == kByPath ? target.string() : target.filename().string();
  // A pipe or a link put there is refused; a file with other names is replaced, never written
  // through.
  struct stat info {};
  const std::string at_tmp = folder == kByPath ? tmp.string() : tmp.filename().string();
  // Links are not followed here, so the entry itself is judged. A temporary name that does not
  // exist yet makes fstatat fail and the write goes on.
  if (::fstatat(folder, at_tmp.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
    if (S_ISLNK(info.st_mode)) platform::throw_system(ELOOP);
    throw base::Error(std::string(platform::kNotRegularFileText) + " (" + platform::special_file_kind(info.st_mode) +
                      ")");
  }
  platform::NewFile file(target, tmp, folder);
  // The new text is written before the old activity.json is touched, so an exception thrown while
  // writing leaves the previous sample readable.
  file.write(text);
  // Between this removal and the commit there is no activity.json; read_activity then answers with
  // a null activity. A first write finds no target and skips the removal.
  if (::fstatat(folder, at_target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      ::unlinkat(folder, at_target.c_str(), 0) != 0)
    platform::throw_system(errno);
  file.commit();
}

bool is_manifest_file(const fs::path& entry) {
  if (!entry.has_filename()) return false;
  std::string name = base::utf8::decode_lossy(entry.filename().string());
  if (name.size() <= 8 || name.rfind("manifest.", 0) != 0) return false;
  return entry.extension() == ".json";
}

std::vector<fs::path> list_run_manifests(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) throw base::Error(platform::system_text(ec.value()));
  std::vector<fs::path> out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_manifest_file(it->path())) out.push_back(it->path());
  }
  return out;
}

// Neither path is resolved here, so callers pass canonical ones. "/runs/a" holds "/runs/a/x.log"
// but not "/runs/ab/x.log", and a folder counts as inside itself.
bool path_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

nlohmann::json log_tail_entry(const fs::path& resolved_run_folder, const fs::path& log) {
  std::error_code ec;
  // Resolved first, so that a link inside the run folder that leads out of it is refused by the
  // check below.
  fs::path resolved = fs::canonical(log, ec);
  if (ec) return error_entry(platform::system_text(ec.value()));
  if (!path_inside(resolved, resolved_run_folder)) return error_entry("Journal hors du dossier d'analyse");
  // A pipe put in a log's place would hold the open, and the answer, for ever.
  int fd = -1;
  try {
    fd = platform::open_for_reading(resolved);
  } catch (const base::Error& e) {
    return error_entry(e.what());
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int e = errno;
    ::close(fd);
    return error_entry(platform::system_text(e));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return error_entry("Journal non régulier");
  }
  auto size = static_cast<std::uint64_t>(info.st_size);
  // For a log of 10000 bytes start is 1808 and 8192 bytes are read; one of 100 bytes is read whole
  // from 0.
  std::uint64_t start = size > kTailBytes ? size - kTailBytes : 0;
  std::string tail(static_cast<size_t>(std::min(size, kTailBytes)), '\0');
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(start + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return error_entry(platform::system_text(e));
    }
    // The file became shorter since fstat; the resize below drops the bytes that were never
    // filled.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  tail.resize(got);
  std::string path_text = resolved.string();
  if (!base::utf8::is_valid(path_text)) return error_entry("path contains invalid UTF-8 characters");
  auto modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  nlohmann::json entry;
  entry["bytes"] = size;
  entry["modified_at"] = format_rfc3339(modified);
  entry["path"] = path_text;
  // The cut at start may fall inside a multi-byte character, so the tail is decoded with
  // replacement instead of being rejected.
  entry["tail"] = base::utf8::decode_lossy(tail);
  entry["truncated"] = size > kTailBytes;
  return entry;
}

}  // namespace orvan::engine
