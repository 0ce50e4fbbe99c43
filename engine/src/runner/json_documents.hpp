// Evidence documents of a run: written once through "<name>.json.tmp", flushed to disk and
// renamed; an existing target is never replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Request;
struct Run;

// The folder argument of the writers below that names the target by its own path (AT_FDCWD).
inline constexpr int kByPath = -100;

inline constexpr const char* kRefuseOverwrite = "Refus d'écraser une preuve existante";

// The target with its extension replaced by "json.tmp" (".json.tmp" appended when the
// name has no extension), in the target's folder.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Writes a document produced by `serialise` (which writes the text without the final line
// break) once: refuses an existing target, creates the temporary file exclusively, writes
// through an 8 KiB buffer, adds one line feed, forces the data to disk and renames.
// Throws base::Error with the exact text of the first failure; a temporary file created
// before a failure is left in place. A target in a folder the run holds (run_folder_descriptor)
// is made through that folder's descriptor, the folder checked to be at its path before and
// after.
void write_document_once(const std::filesystem::path& target, const std::function<void(std::ostream&)>& serialise);
// The same in the folder held by the descriptor `folder` (AT_FDCWD: the target's own path): the
// target's last name made there, whatever its folder's path leads to meanwhile.
void write_document_once_in(int folder, const std::filesystem::path& target,
                            const std::function<void(std::ostream&)>& serialise);

// A JSON value tree in the pretty layout (two-space indent, keys in ascending byte order).
void write_json_atomic(const std::filesystem::path& target, const nlohmann::json& value);

// The run's request in the direct form (declaration order), written once (in the folder held by
// `folder` when one is given, as write_document_once_in).
void write_request_document(const std::filesystem::path& target, const Request& request, int folder = kByPath);
// A run record in the direct form, written once (likewise).
void write_run_record(const std::filesystem::path& target, const Run& run, int folder = kByPath);
// The run folder's "request.json" (strict reader) and one manifest file.
Request read_request_document(const std::filesystem::path& path);
Run read_run_record(const std::filesystem::path& path);

}  // namespace orvan::engine
