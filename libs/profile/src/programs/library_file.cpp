#include "library_file.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::profile {

void open_library(std::ifstream& in, char* buffer, const std::filesystem::path& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw base::Error(fmt::format("{}: {}", path.string(), std::strerror(EISDIR)));
  }
  // A device may never end: refused by name, unopened (a FIFO is read once, as the library is).
  try {
    base::check_input(path);
  } catch (const base::InputError& e) {
    throw base::Error(fmt::format("{}: {}", path.string(), e.reason));
  }
  in.rdbuf()->pubsetbuf(buffer, static_cast<std::streamsize>(kLibraryBuffer));
  errno = 0;
  in.open(path, std::ios::binary);
  if (!in) throw base::Error(fmt::format("{}: {}", path.string(), std::strerror(errno ? errno : ENOENT)));
}

}  // namespace orvan::profile
