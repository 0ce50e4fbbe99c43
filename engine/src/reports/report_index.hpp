// The catalogue of a sample folder's reports, and the helpers every report consumer uses:
// resolving a report path strictly inside the sample folder, reading a report's text under
// a ceiling, and writing JSON that can sit inside an HTML script element.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct ReportEntry {
  std::string id;    // the path, or "annotation:" + path for the annotation browser
  std::string tool;
  std::string title;
  std::string path;  // relative to the sample folder, "/"-separated
  std::string kind;  // "html", "text", "file" or "annotation"
  std::uint64_t size_bytes = 0;
};

inline constexpr std::uint64_t kReportTextLimit = 33554432;  // 32 MiB
inline constexpr const char* kReportAbsent = "Rapport absent du catalogue de cet échantillon";

// The reports of the thirteen step folders: table order, then file names in byte order.
// Throws base::Error with the system's text when the folder or a listed file cannot be read.
std::vector<ReportEntry> report_index(const std::filesystem::path& sample_folder);

// The canonical path of a regular file inside the sample folder. Throws base::Error
// "Chemin de rapport invalide", "Rapport hors de l’échantillon ou absent" or the system's
// text (for example for a missing file).
std::filesystem::path resolve_report_file(const std::filesystem::path& sample_folder, std::string_view relative_path);

// The whole file as UTF-8 text; refuses files above 32 MiB.
std::string read_report_text(const std::filesystem::path& path);

// Compact JSON with sorted keys, "<", "&", U+2028 and U+2029 escaped so that the text can be
// placed verbatim in a script element.
std::string to_script_json(const nlohmann::json& value);

// Escapes "<", "&", U+2028 and U+2029 in JSON text as \u003c, \u0026, \u2028, \u2029.
std::string escape_json_for_script(std::string json);

nlohmann::json report_entry_to_json(const ReportEntry& entry);
// The "reports" command's answer: an array of entries.
nlohmann::json report_index_to_json(const std::vector<ReportEntry>& entries);

// Extension of a file name: the text after its last "."; empty when the name has no "." or
// its only "." is the first character.
std::string_view file_extension(std::string_view name);

// True when `path` equals `root` or lies below it, compared component by component.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& path);

// realpath(); throws base::Error with the system's text.
std::filesystem::path canonical_path(const std::filesystem::path& path);

}  // namespace orvan::engine
