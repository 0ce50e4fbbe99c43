// Makes a tool's HTML report self-contained for an offline, sandboxed frame: local scripts,
// stylesheets and images inlined, the charting script served from memory, a
// content-security policy with in-memory storage, and links to the sample's other HTML
// reports turned into messages to the parent page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace orvan::engine {

inline constexpr std::string_view kReportContentPolicy =
    "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval'; style-src 'unsafe-inline'; img-src data: blob:; "
    "font-src data:; connect-src 'none'; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "worker-src blob:";

// Never resolves: links are resolved against it inside the page.
inline constexpr std::string_view kPlaceholderOrigin = "https://orvan-report.invalid";

// The assembled page. Throws base::Error at the first resource that cannot be inlined.
std::string assemble_offline_page(const std::filesystem::path& sample_folder, std::string_view report_path,
                                  std::string_view page);

// A reference of the page, relative to the report's folder, as a regular file inside the
// sample folder. Throws base::Error "Ressource non disponible hors connexion : <ref>",
// "Ressource hors de l’échantillon" or the texts of resolve_report_file.
std::filesystem::path resolve_page_resource(const std::filesystem::path& sample_folder, std::string_view report_path,
                                            std::string_view reference);

// Standard base64 (RFC 4648, padded, no line breaks).
std::string base64_encode(std::string_view bytes);

}  // namespace orvan::engine
