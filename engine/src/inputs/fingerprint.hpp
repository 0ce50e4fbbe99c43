// File fingerprints (SHA-256 in 64 KiB blocks, lower-case hexadecimal) and the making of a
// `ValidatedFile` once a file has been inspected. Failures throw base::Error with the text
// users see.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/regular_file.hpp"
#include "records/validated_file.hpp"

namespace orvan::engine {

inline constexpr const char* kEmptySequenceFile = "Fichier de séquences vide";

// Follows "<file> : ": the file fingerprinted is not the one whose records were counted (another
// file renamed over its name, or the file written to, in between).
inline constexpr const char* kInputChangedDuringValidation = "Entrée modifiée pendant la validation";

// Open failure: "<path as given>: <system text>"; read failure: the system text alone.
std::string sha256_file(const std::filesystem::path& path);
// The same, and the stamp of the file fingerprinted as it was once its last byte was read.
std::string sha256_file(const std::filesystem::path& path, platform::FileStamp& hashed);

// "Fichier de séquences vide" for zero records; otherwise the canonical path, the digest of
// the path as given and the size of the file fingerprinted. `scanned` is the file whose records
// were counted, as it was when opened: a fingerprint of another file, or of that file changed
// since, is refused with "<file> : Entrée modifiée pendant la validation", so that the record
// never joins one file's counts to another's digest.
ValidatedFile validated_file_for(const std::filesystem::path& path, std::uint64_t records, std::uint64_t bases,
                                 const platform::FileStamp& scanned);

}  // namespace orvan::engine
