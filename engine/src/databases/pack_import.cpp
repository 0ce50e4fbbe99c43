#include "databases/pack_import.hpp"

#include <nlohmann/json.hpp>

#include "runner/pending_services.hpp"

namespace orvan::engine {

nlohmann::json import_database_pack(const std::filesystem::path&, const std::filesystem::path&) {
  missing_capability("import-databases");
}

}  // namespace orvan::engine
