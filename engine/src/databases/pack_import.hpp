// Importing a prepared database pack into an installation folder.
#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

// The answer of `import-databases`. Throws base::Error with the first failure.
nlohmann::json import_database_pack(const std::filesystem::path& target, const std::filesystem::path& pack);

}  // namespace orvan::engine
