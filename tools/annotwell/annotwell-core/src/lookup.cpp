// The output folder, the lookup of outside programs and the count of hypothetical proteins.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "orvan/annotwell/steps.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"
#include "text.hpp"

namespace orvan::annotwell {

namespace fs = std::filesystem;

namespace {
// Prepares and guards the output folder, and answers small questions about programs and features.
// The lock file lives inside the folder and its constructor creates no folder, so
// prepare_output_folder has to succeed before an OutputFolderLock is built. The lock then lasts as
// long as that object. Failures of both steps go through fail, which adds the shared context,
// whereas the program lookups report trouble simply as false.
constexpr const char* kContext = "preparing output directory";

[[noreturn]] void fail(const std::string& cause) { throw base::Error(cause).context(kContext); }

// An error while asking counts as "not a folder", so callers go on to their own error message.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}
}  // namespace

void prepare_output_folder(const fs::path& outdir, bool force) {
  std::error_code ec;
  const bool exists = fs::exists(fs::status(outdir, ec));
  if (exists) {
    if (!force) fail(fmt::format("Output directory exists: {} (use --force)", outdir.string()));
    return;
  }
  // Walk up to the first level that exists, then create the missing levels top down.
  std::vector<fs::path> missing;
  fs::path level = outdir;
  // The walk creates as it probes. With only out present, out/a/b first fails for b, which is
  // remembered, then creates a and stops; the loop below is left with b alone.
  while (true) {
    if (level.empty() || !level.has_relative_path()) break;
    std::error_code made;
    if (fs::create_directory(level, made)) break;
    // No error code together with a false result means the name was already there, so only a
    // folder is acceptable here.
    if (!made) {
      if (is_folder(level)) break;
      fail(fmt::format("File exists (os error {}): {}", EEXIST, level.string()));
    }
    if (made == std::errc::no_such_file_or_directory) {
      missing.push_back(level);
      if (!level.has_parent_path() || level.parent_path() == level) break;
      level = level.parent_path();
      continue;
    }
    if (made == std::errc::file_exists && is_folder(level)) break;
    fail(fmt::format("{} (os error {}): {}", made.message(), made.value(), level.string()));
  }
  // The deepest level was pushed first, so the list is read backwards: a parent must exist before
  // its child can be made.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code made;
    if (fs::create_directory(*it, made)) continue;
    // Another process may have made this level since the walk; a folder already in place is as
    // good as one made here.
    if (!made && is_folder(*it)) continue;
    if (made == std::errc::file_exists && is_folder(*it)) continue;
    fail(fmt::format("{} (os error {}): {}", made ? made.message() : std::string("File exists"),
                     made ? made.value() : EEXIST, it->string()));
  }
}

std::vector<fs::path> output_names(const RunOptions& options) {
  std::vector<fs::path> names;
  // The annotation files, the submission tool's files and the by-products removed after it.
  for (const char* ext : {"fna", "fsa", "gff", "tbl", "faa", "ffn", "tsv", "txt", "gbk", "sqn", "gbf", "err", "dr",
                          "fixedproducts", "ecn", "val"}) {
    names.push_back(options.outdir / fmt::format("{}.{}", options.prefix, ext));
  }
  // These names do not depend on the prefix, so runs with different prefixes in one folder share
  // them.
  for (const char* name : {"errorsummary.val", "signalp.faa", "signalp_summary.signalp5", ".annotwell.lock"}) {
    names.push_back(options.outdir / name);
  }
  return names;
}

OutputFolderLock::OutputFolderLock(const fs::path& outdir) : path_(outdir / ".annotwell.lock") {
  // The lock is the open file's; a name another run unlinked meanwhile is taken again, so that
  // two runs never hold locks on two different files of one folder.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // O_NOFOLLOW makes the open fail when the lock name is a symbolic link, so no file elsewhere
    // gets opened or locked through it.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fail(fmt::format("{} (os error {}): {}", std::strerror(errno), errno, path_.string()));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Saved at once, because close may overwrite errno before the message is built.
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) {
        fail(fmt::format("Output directory is in use by another annotwell run: {} (lock file {})", outdir.string(),
                         path_.string()));
      }
      fail(fmt::format("{} (os error {}): {}", std::strerror(err), err, path_.string()));
    }
    struct stat held {
    }, named{};
    // Between open and flock the previous holder may have unlinked the file. The lock would then
    // sit on a file without a name, while a third run locks a new one. Matching device and inode
    // numbers show that the name still leads to the locked file; otherwise the descriptor is
    // closed and the attempt repeated.
    if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      text::remove_lock_on_signal(path_);
      return;
    }
    ::close(fd);
  }
  fail(fmt::format("cannot take the lock file {}", path_.string()));
}

// The name is unlinked while the lock is still held. Unlinking after the close could delete the
// file of a run that had just taken the lock. fd_ is set only once the lock is won.
OutputFolderLock::~OutputFolderLock() {
  if (fd_ < 0) return;
  text::remove_lock_on_signal({});
  ::unlink(path_.c_str());
  ::close(fd_);
}

// PATH is split the platform's way: at ":" outside double quotes, the quotes dropped.
bool find_on_path(const fs::path& program) {
  // Only the last part of the program's path is searched for: /opt/x/tool is looked up as tool.
  if (!program.has_filename()) return false;
  const fs::path name = program.filename();
  if (name == ".." || name == ".") return false;
  const char* path = std::getenv("PATH");
  if (!path || !base::utf8::is_valid(path)) return false;
  // Starts with one empty entry to append to. An empty entry stays in the list, and joined with
  // the name it gives a path relative to the current folder.
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (const char* p = path; *p; ++p) {
    if (*p == '"')
      quoted = !quoted;
    else if (*p == ':' && !quoted)
      entries.emplace_back();
    else
      entries.back() += *p;
  }
  for (const auto& entry : entries) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(entry) / name, ec)) return true;
  }
  return false;
}

// The path as given is tried first, so a bare name also matches something in the current folder
// before PATH is consulted.
bool tool_available(const fs::path& program) {
  std::error_code ec;
  if (!program.empty() && fs::exists(fs::status(program, ec))) return true;
  return find_on_path(program);
}

// Counts exact matches only, and a CDS without a product does not count. outputs::write_all gives
// such a CDS this very product, so the result depends on whether it has already run on the list.
std::uint64_t count_hypothetical(const FeatureList& features) {
  std::uint64_t n = 0;
  for (const auto& f : features) {
    if (f.ftype == FeatureType::Cds &&
        f.qualifier("product") == std::optional<std::string_view>("hypothetical protein"))
      ++n;
  }
  return n;
}

}  // namespace orvan::annotwell
