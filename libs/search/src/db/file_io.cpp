#include "db/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/folder_lock.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::search::db::file_io {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace

std::string special_file_refusal(const std::filesystem::path& path) {
  const base::SpecialFile kind = base::special_file(path);
  if (!base::refused_input(kind, base::InputReads::repeatedly)) return {};
  return path.string() + ": " + base::refused_input_reason(kind, base::InputReads::repeatedly);
}

DbError read_failure(const std::filesystem::path& path, std::error_code ec) {
  std::string refusal = special_file_refusal(path);
  return refusal.empty() ? DbError::io(ec) : DbError::io_text(std::move(refusal));
}

std::vector<std::uint8_t> read_whole(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  std::vector<std::uint8_t> data;
  // A database's files are read by position and looked at more than once: a FIFO in their place
  // (whose opening waited for a writer for ever) or a device is refused unopened.
  int opened;
  try {
    opened = base::open_input_descriptor(path, base::InputReads::repeatedly);
  } catch (const base::InputError& e) {
    ec = e.special == base::SpecialFile::none ? std::error_code(e.error_number, std::generic_category())
                                              : base::refused_input_code(e.special, base::InputReads::repeatedly);
    return data;
  }
  Fd fd(opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    ec = last_error();
    return data;
  }
  if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return data;
  }
  // The size is a hint: a file that grows or shrinks while read is still read to its end.
  data.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  std::size_t done = 0;
  std::uint8_t spill[65536];
  for (;;) {
    // Read into the sized buffer first; past its end (a file that grew) through `spill`.
    const bool full = done == data.size();
    const ssize_t n =
        full ? ::read(fd.get(), spill, sizeof spill) : ::read(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      data.clear();
      return data;
    }
    if (n == 0) break;
    if (full) data.insert(data.end(), spill, spill + n);
    done += static_cast<std::size_t>(n);
  }
  data.resize(done);
  return data;
}

std::string write_all_replacing(std::span<const std::filesystem::path> paths,
                                std::span<const std::span<const std::uint8_t>> contents) {
  // The shared output rules: every file is written beside its target under a temporary name and
  // the set is renamed into place only once all are complete (a rename failing part way puts the
  // files already renamed back as they were); a link is followed, a FIFO or a device is written
  // into; an output that is a folder is refused before anything is written. The renames happen
  // under the folder's lock, which readers take while they open a volume: none reads part of the
  // files from before the switch and part from after it.
  try {
    base::OutputSet outputs;
    for (const auto& p : paths) outputs.add_output(p);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      outputs.write(paths[i], std::string_view(reinterpret_cast<const char*>(contents[i].data()), contents[i].size()));
    }
    if (!paths.empty()) {
      const base::FolderLock switching(paths.front(), base::FolderLock::Kind::exclusive);
      outputs.commit();
    }
  } catch (const base::Error& e) {
    return e.chain();
  }
  return {};
}

}  // namespace orvan::search::db::file_io
