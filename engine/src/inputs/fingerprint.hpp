// File fingerprints (SHA-256 in 64 KiB blocks, lower-case hexadecimal) and the making of a
// `ValidatedFile` once a file has been inspected. Failures throw base::Error with the text
// users see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "records/validated_file.hpp"

namespace orvan::engine {

inline constexpr const char* kEmptySequenceFile = "Fichier de séquences vide";

// Open failure: "<path as given>: <system text>"; read failure: the system text alone.
std::string sha256_file(const std::filesystem::path& path);

// "Fichier de séquences vide" for zero records; otherwise the canonical path, the digest of
// the path as given and the size from its metadata.
ValidatedFile validated_file_for(const std::filesystem::path& path, std::uint64_t records, std::uint64_t bases);

}  // namespace orvan::engine
