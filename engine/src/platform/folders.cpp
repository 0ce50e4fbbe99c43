#include "platform/folders.hpp"

#include <system_error>

#include "platform/system_error.hpp"

namespace orvan::engine::platform {

void create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw_system(ec.value());
}

}  // namespace orvan::engine::platform
