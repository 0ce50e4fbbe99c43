// Writing one input's report: data text, summary, page, icons and zip archive.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

inline constexpr std::string_view kReportVersion = "0.12.1";

struct ReportTexts {
  std::string data;
  std::string summary;
  std::string html;
};

// Asks every reported module for its section; throws what a module throws.
ReportTexts build_report(std::string_view file_name, const ModuleList& modules);

// Builds the report and writes the folder's files, the page copy beside it and the archive.
void generate(std::string_view file_name, const ModuleList& modules, const std::filesystem::path& folder);

}  // namespace orvan::readlens
