/*
 * Gets a marker database release onto this machine by running curl once per file, then has the
 * folder indexed. download_release takes the address from release_base, walks the names of
 * download_files and passes each to fetch. A file that curl reports as failed is counted and
 * removed while the rest go on; a curl that cannot start, or a run in which no file arrives, ends
 * the update with an error. The source record and the index are written after that check, so they
 * need at least one fetched file.
 */
#include "update_download.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "core_error.hpp"
#include "file_text.hpp"
#include "log.hpp"
#include "orvan/base/utf8.hpp"
#include "update_index.hpp"

namespace orvan::markerhunt::update {
namespace {

namespace fs = std::filesystem;

// Runs curl with its six arguments; the exit status, or a thrown Io error when it cannot run.
int fetch(const std::string& address, const fs::path& target) {
  const std::string target_text = target.string();
  const char* argv[] = {"curl", "-fsSL", "--retry", "3", "-o", target_text.c_str(), address.c_str(), nullptr};
  const pid_t parent = ::getpid();
  int pipe_fds[2];
  // Both ends close on exec, so when curl starts the parent reads end of file. When execvp fails,
  // the child sends its errno through the pipe instead, which tells a curl that never ran from one
  // that exited with 127.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw CoreError(CoreErrorKind::Io, std::strerror(errno));
  const pid_t pid = ::fork();
  if (pid < 0) {
    // Saved before the two closes, which may overwrite errno.
    const int err = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw CoreError(CoreErrorKind::Io, std::strerror(err));
  }
  if (pid == 0) {
    // The download dies with the program.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id shows this and the child leaves.
    if (::getppid() != parent) ::_exit(127);
    ::close(pipe_fds[0]);
    ::execvp("curl", const_cast<char* const*>(argv));
    const int err = errno;
    [[maybe_unused]] auto n = ::write(pipe_fds[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The read ends only once no write end is open, which is why the parent closes its own first.
  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(pipe_fds[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw CoreError(CoreErrorKind::Io, std::strerror(errno));
  }
  // Tested after waitpid, so the child is already reaped when this throws.
  if (got == static_cast<ssize_t>(sizeof exec_error)) throw CoreError(CoreErrorKind::Io, std::strerror(exec_error));
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A curl ended by a signal gives 128 plus the signal number, as shells do: SIGTERM (15) gives
  // 143, which the caller counts as a failed file.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

std::string release_base() {
  if (const char* v = std::getenv("MARKERHUNT_RELEASE_BASE"); v && *v) return v;
  // No provider publishes a release under this name: an address built in would be made up.
  throw base::Error(
      "update: no release folder is built in: set MARKERHUNT_RELEASE_BASE to the address of the MarkerHuntPlus "
      "release folder, ending in \"/\" (for a folder on this machine that holds the release's files, \"file://\" "
      "and the folder's path)");
}

const std::vector<std::string>& release_organisms() {
  static const std::vector<std::string> organisms = {
      "Acinetobacter_baumannii", "Bordetella_pertussis",  "Campylobacter", "Clostridioides_difficile",
      "Enterococcus_faecalis",   "Enterococcus_faecium",  "Escherichia",   "Klebsiella_oxytoca",
      "Klebsiella_pneumoniae",   "Neisseria_gonorrhoeae", "Salmonella",    "Staphylococcus_aureus",
      "Streptococcus_pneumoniae"};
  return organisms;
}

// The list is built once, on the first call: 7 fixed names, two for each of the 13 organisms and 9
// more, 42 in all.
const std::vector<std::string>& download_files() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f = {"AMR.LIB",
                                  "AMRProt.fa",
                                  "AMRProt-mutation.tsv",
                                  "AMRProt-suppress.tsv",
                                  "AMRProt-susceptible.fa",
                                  "AMRProt-susceptible.tsv",
                                  "AMR_CDS.fa"};
    for (const std::string& organism : release_organisms()) {
      f.push_back("AMR_DNA-" + organism + ".fa");
      f.push_back("AMR_DNA-" + organism + ".tsv");
    }
    for (const char* name :
         {"ReferenceGeneCatalog.txt", "ReferenceGeneHierarchy.txt", "amr_targets.fa", "changes.txt",
          "database_format_version.txt", "fam.tsv", "mapgenelist.txt", "taxgroup.tsv", "version.txt"}) {
      f.push_back(name);
    }
    return f;
  }();
  return files;
}

void download_release(const fs::path& database) {
  // Read first, so that an unset address throws before any folder is created.
  const std::string base = release_base();
  const fs::path destination = database / "latest";
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) throw CoreError(CoreErrorKind::Io, ec.message());
  std::size_t ok = 0, missing = 0;
  for (const std::string& name : download_files()) {
    const fs::path target = destination / name;
    // The name is appended with no separator, hence the rule that the base ends in "/": "x/" and
    // "fam.tsv" give "x/fam.tsv".
    if (fetch(base + name, target) == 0) {
      ++ok;
    } else {
      ++missing;
      log::warn("markerhunt_core::update", "update: failed to fetch " + name + " (HTTP error)");
      // Removes what a broken transfer left, and also a file of this name from an earlier update,
      // so indexing does not pick it up. The outcome in ec is not looked at.
      fs::remove(target, ec);
    }
  }
  const std::string shown = base::utf8::decode_lossy(destination.string());
  log::info("markerhunt_core::update", "MarkerHuntPlus update complete : " + std::to_string(ok) + " files OK, " +
                                           std::to_string(missing) + " missing, dest=" + shown);
  if (ok == 0) {
    throw CoreError(CoreErrorKind::Other,
                    "update: no files could be downloaded \xE2\x80\x94 check network or NCBI FTP availability");
  }
  {
    std::ofstream record(destination / "DOWNLOADED_FROM.txt", std::ios::binary | std::ios::trunc);
    record << base << "\n";
  }
  index_database(destination);
  std::string error;
  // Read as text: bytes that are not UTF-8 are no version to show.
  const auto version = read_whole_file(destination / "version.txt", error);
  if (version && base::utf8::is_valid(*version)) {
    std::cout << "MarkerHuntPlus DB updated at " << shown << " (version " << std::string(base::utf8::trim(*version))
              << ")\n";
  } else {
    std::cout << "MarkerHuntPlus DB updated at " << shown << "\n";
  }
  std::cout.flush();
}

}  // namespace orvan::markerhunt::update
