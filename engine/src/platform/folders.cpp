#include "platform/folders.hpp"

#include <system_error>

#include "orvan/base/error.hpp"
#include "platform/system_error.hpp"

namespace orvan::engine::platform {

void create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw base::Error(folder.string() + ": " + system_text(ec.value()));
}

}  // namespace orvan::engine::platform
