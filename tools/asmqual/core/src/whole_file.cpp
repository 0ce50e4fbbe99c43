#include "orvan/asmqual/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::asmqual {

std::error_code replace_whole_file(const std::filesystem::path& path, std::string_view data) {
  const auto failed = [](int err) { return std::error_code(err, std::generic_category()); };
  base::OutputNode node;
  try {
    node = base::resolve_output(path);
  } catch (const base::Error&) {
    return failed(ELOOP);
  }
  if (node.through) {
    const int fd = ::open(node.target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    int err = base::write_all(fd, data);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err ? failed(err) : std::error_code{};
  }
  struct stat old {};
  const bool replacing = ::stat(node.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  std::filesystem::path temp;
  const int fd = base::open_temp_beside(node.target, temp);
  if (fd < 0) return failed(errno);
  int err = replacing && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
  if (err == 0) err = base::write_all(fd, data);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), node.target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return failed(err);
  }
  return {};
}

}  // namespace orvan::asmqual
