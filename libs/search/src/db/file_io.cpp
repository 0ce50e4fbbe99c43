#include "db/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"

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

void write_one(const std::filesystem::path& path, std::span<const std::uint8_t> data, std::error_code& ec,
               bool through = false) {
  Fd fd(::open(path.c_str(), through ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    ec = last_error();
    return;
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd.get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = last_error();
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!through && ::fsync(fd.get()) != 0) {
    ec = last_error();
    return;
  }
  if (::close(fd.release()) != 0) ec = last_error();
}

}  // namespace

std::vector<std::uint8_t> read_whole(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  std::vector<std::uint8_t> data;
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    ec = last_error();
    return data;
  }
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

void write_all_replacing(std::span<const std::filesystem::path> paths,
                         std::span<const std::span<const std::uint8_t>> contents, std::error_code& ec) {
  ec.clear();
  // The shared output rules: a link is followed (the file it names is replaced, beside itself),
  // and a FIFO or a device is written into, never renamed over.
  std::vector<base::OutputNode> nodes;
  nodes.reserve(paths.size());
  try {
    for (const auto& p : paths) nodes.push_back(base::resolve_output(p));
  } catch (const base::Error&) {
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return;
  }
  std::vector<std::filesystem::path> temps;
  temps.reserve(paths.size());
  for (const auto& n : nodes)
    temps.push_back(n.through ? std::filesystem::path() : std::filesystem::path(n.target.native() + ".tmp"));
  auto cleanup = [&] {
    std::error_code ignored;
    for (const auto& t : temps)
      if (!t.empty()) std::filesystem::remove(t, ignored);
  };
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (nodes[i].through) continue;
    write_one(temps[i], contents[i], ec);
    if (ec) {
      cleanup();
      return;
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (nodes[i].through) {
      write_one(nodes[i].target, contents[i], ec, true);
    } else if (::rename(temps[i].c_str(), nodes[i].target.c_str()) != 0) {
      ec = last_error();
    }
    if (ec) {
      cleanup();
      return;
    }
  }
}

}  // namespace orvan::search::db::file_io
