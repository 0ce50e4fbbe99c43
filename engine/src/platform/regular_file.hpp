// Opening a file for reading without ever waiting on it: a named pipe without a writer holds a
// plain open for ever, and a pipe or a device that never ends holds every read after it.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace orvan::engine::platform {

inline constexpr const char* kNotRegularFileText = "Entrée absente ou fichier non régulier";

// "tube nommé", "dossier", "socket" or "périphérique", for a file that is not regular.
const char* special_file_kind(mode_t mode);

// A descriptor (close-on-exec, blocking reads) of the file at `path`, opened without waiting
// and judged by what was opened, so that no rename in between can slip a pipe in. A named
// pipe, a device or a socket is closed again and refused with "Entrée absente ou fichier non
// régulier (<kind>)"; a folder is kept, its reads then fail with the system's text. A failed
// open throws base::Error with the system's text.
int open_for_reading(const std::filesystem::path& path);

}  // namespace orvan::engine::platform
