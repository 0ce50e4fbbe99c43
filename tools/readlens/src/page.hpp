// The self-contained HTML page of one report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvan/base/html.hpp"
#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

// One summary entry: the module's place in the whole list (ignored modules count too).
struct PageEntry {
  std::size_t index;
  std::string name;
  ModuleStatus status;
};

std::string module_section(std::size_t index, std::string_view name, ModuleStatus status, std::string_view fragment);
std::string build_page(std::string_view file_name, const std::vector<PageEntry>& entries, std::string_view sections);
std::string base64(std::string_view bytes);
using base::html_escape;

}  // namespace orvan::readlens
