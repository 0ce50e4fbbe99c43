// The "report" command: one catalogued report of a sample folder, as a self-contained page
// (HTML reports and the annotation browser) or as the beginning of its text.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "reports/report_index.hpp"

namespace orvan::engine {

inline constexpr std::size_t kTextViewLimit = 131072;  // 128 KiB

// {"html", "kind": "html", "report", "source_sha256", "warnings"} for "html" and
// "annotation" entries; {"kind": "text", "report", "source_sha256", "text", "truncated"}
// for text entries. Throws base::Error with the first failure's text.
nlohmann::json render_html_report(const std::filesystem::path& sample_folder, std::string_view report_id);

// The first catalogue entry whose id equals `report_id`. Throws base::Error
// "Rapport absent du catalogue de cet échantillon" or the catalogue's error.
ReportEntry find_report(const std::filesystem::path& sample_folder, std::string_view report_id);

// The entry's file, resolved strictly inside the sample folder.
std::filesystem::path resolve_entry_file(const std::filesystem::path& sample_folder, const ReportEntry& entry);

}  // namespace orvan::engine
