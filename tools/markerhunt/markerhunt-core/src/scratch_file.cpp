#include "scratch_file.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include "core_error.hpp"
#include "orvan/base/temp_files.hpp"

namespace orvan::markerhunt {

ScratchFile::ScratchFile(const std::string& name) {
  std::string pattern = (base::temp_folder() / "markerhunt-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw CoreError(CoreErrorKind::Io, pattern + ": " + std::strerror(errno));
  folder_ = pattern;
  path_ = folder_ / name;
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

ScratchFile::~ScratchFile() {
  std::error_code ec;
  // A failed search's output stays for inspection; a folder with nothing in it does not.
  if (keep_ && std::filesystem::exists(path_, ec)) return;
  std::filesystem::remove(path_, ec);
  std::filesystem::remove(folder_, ec);
}

}  // namespace orvan::markerhunt
