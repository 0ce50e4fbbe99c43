/*
 * Writes whole files so that a regular target holds either its old content or the new, and reads
 * files back whole. Most writers here hand their bytes to an OutputSet and commit it. A temporary
 * name given by the caller takes a longer path instead: create, write, sync, rename, then sync the
 * folder. System failures travel through errno until the message is built, so cleanup in between
 * has to save and restore it.
 */
#include "orvan/base/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/program_start.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::base {

namespace {
// Reads errno on entry, so a caller that closes or unlinks first must put the saved value back.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& p) {
  throw Error(what + " " + p.string() + ": " + std::strerror(errno));
}
}  // namespace

// Gives the failed call's errno as its result, 0 on success. A short write is continued: if 4 of
// 10 bytes are taken, the loop goes on with the other 6.
int write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t k = ::write(fd, p, left);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += k;
    left -= static_cast<std::size_t>(k);
  }
  return 0;
}

void write_file_atomic(const std::filesystem::path& path, std::string_view data, const std::filesystem::path& temp) {
  if (temp.empty()) {
    // The shared output rules: links followed, FIFOs and devices written through, regular
    // files replaced by a rename.
    OutputSet set;
    set.write(path, data);
    set.commit();
    return;
  }
  const OutputNode node = resolve_output(path);
  if (node.through) {
    int fd = open_through(node);
    if (fd < 0) fail("cannot open", path);
    int err = write_all(fd, data);
    ::close(fd);
    if (err != 0) {
      errno = err;
      fail("cannot write", path);
    }
    return;
  }
  const std::filesystem::path& tmp = temp;
  // A name the caller chose, so one that may be known before the run: made anew, never a file or
  // a link that was already there.
  int fd = -1;
  try {
    fd = create_new_file(tmp, 0644);
  } catch (const Error& e) {
    throw Error(std::string("cannot create ") + e.what());
  }
  if (int err = write_all(fd, data); err != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = err;
    fail("cannot write", tmp);
  }
  // The bytes reach the disk before the rename, so a crash cannot leave the target's name on a
  // file whose content was lost.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    fail("cannot flush", tmp);
  }
  // Last point at which a refusal leaves the target untouched.
  try {
    check_standard_output();
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  // A rename works only within one file system, so temp must be on the target's volume.
  if (::rename(tmp.c_str(), node.target.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    fail("cannot rename into place", path);
  }
  // Make the rename itself durable.
  sync_folder(node.target.parent_path());
}

void write_own_file(const std::filesystem::path& path, std::string_view data) {
  OutputSet set;
  set.add_own_output(path);
  set.write(path, data);
  set.commit();
}

// Best effort: failures are ignored, since the file already has its name. A bare name such as
// "out.txt" has an empty parent, which means the current folder.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void write_scratch_file(const std::filesystem::path& path, std::string_view data) {
  OutputSet set(false, false);
  set.write(path, data);
  set.commit();
}

std::string read_file(const std::filesystem::path& path) {
  auto in = open_raw(path);
  return read_all(*in);
}

}  // namespace orvan::base
