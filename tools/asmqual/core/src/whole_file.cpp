#include "orvan/asmqual/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"

namespace orvan::asmqual {

std::error_code replace_whole_file(const std::filesystem::path& path, std::string_view data) {
  const auto failed = [](int err) { return std::error_code(err, std::generic_category()); };
  struct stat at {};
  if (::lstat(path.c_str(), &at) == 0 && S_ISDIR(at.st_mode)) return failed(EISDIR);
  errno = 0;
  try {
    // A name of the run's own in its folder: whatever is there is replaced, never written through.
    // The file is forced to disk before its rename (when the set closes it). A synced set, so that a
    // run's outputs are held back and published together when the run holds them.
    base::OutputSet set;
    set.add_own_output(path);
    const int fd = set.open(path);
    const int err = base::write_all(fd, data);
    if (err != 0) {
      set.discard();
      return failed(err);
    }
    set.close(fd);
    set.commit();
  } catch (const base::Error&) {
    return failed(errno != 0 ? errno : EIO);
  }
  return {};
}

}  // namespace orvan::asmqual
