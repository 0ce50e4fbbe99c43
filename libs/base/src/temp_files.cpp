#include "orvan/base/temp_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "orvan/base/error.hpp"

namespace orvan::base {

namespace {
[[noreturn]] void refuse_temp_name(const std::filesystem::path& path, int err) {
  throw Error(path.string() + ": " + std::strerror(err));
}
}  // namespace

int create_new_file(const std::filesystem::path& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) refuse_temp_name(path, errno);
  return fd;
}

void create_new_folder(const std::filesystem::path& path) {
  // The parents may already be there (the system's temporary folder): only the last step must
  // be new.
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) refuse_temp_name(parent, ec.value());
  }
  if (::mkdir(path.c_str(), 0700) != 0) refuse_temp_name(path, errno);
}

}  // namespace orvan::base
