// "native-bundle.json": the bundle's file fingerprints (`assets`) beside the flattened
// engine configuration (`tools`, `amr_database`, `ready_pipeline`). Other top-level keys are
// ignored; faults of the configuration part are reported at the object's closing brace.
#pragma once

#include <filesystem>
#include <vector>

#include "records/configuration.hpp"
#include "records/tool.hpp"

namespace orvan::engine {

struct Manifest {
  std::vector<DatabaseFile> assets;
  Configuration configuration;

  bool operator==(const Manifest&) const = default;
};

// Reads the document with the shared file rules (8 KiB buffer, nesting limit, only white
// space after it). Throws base::Error with the reader's text.
Manifest read_native_bundle(const std::filesystem::path& path);
// The same from a whole text.
Manifest read_native_bundle_text(std::string_view text);

}  // namespace orvan::engine
