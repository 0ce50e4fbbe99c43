// `ValidatedFile`: an input file after inspection (canonical path, SHA-256 of the stored
// bytes, size, record and base counts). Unknown keys skipped when read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "records/json.hpp"

namespace orvan::engine {

struct ValidatedFile {
  std::filesystem::path path;
  std::string sha256;
  std::uint64_t size_bytes = 0;
  std::uint64_t records = 0;
  std::uint64_t bases = 0;

  ORVAN_JSON_RECORD(ValidatedFile)
  bool operator==(const ValidatedFile&) const = default;
};

}  // namespace orvan::engine
