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

inline constexpr const char* kRefuseOverwrite = "Refus d'écraser une preuve existante";

// The target with its extension replaced by "json.tmp" (".json.tmp" appended when the
// name has no extension), in the target's folder.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Writes a document produced by `serialise` (which writes the text without the final line
// break) once: refuses an existing target, creates the temporary file exclusively, writes
// through an 8 KiB buffer, adds one line feed, forces the data to disk and renames.
// Throws base::Error with the exact text of the first failure; a temporary file created
// before a failure is left in place.
void write_document_once(const std::filesystem::path& target,
                         const std::function<void(std::ostream&)>& serialise);

// A JSON value tree in the pretty layout (two-space indent, keys in ascending byte order).
void write_json_atomic(const std::filesystem::path& target, const nlohmann::json& value);

// The run's request in the direct form (declaration order), written once.
void write_request_document(const std::filesystem::path& target, const Request& request);
// A run record in the direct form, written once.
void write_run_record(const std::filesystem::path& target, const Run& run);
// The run folder's "request.json" (strict reader) and one manifest file.
Request read_request_document(const std::filesystem::path& path);
Run read_run_record(const std::filesystem::path& path);

}  // namespace orvan::engine
