// The self-contained HTML page of one report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvan/readlens/module.hpp"

namespace orvan::readlens {

struct PageSection {
  std::string name;
  ModuleStatus status;
  std::string fragment;
};

std::string build_page(std::string_view file_name, const std::vector<PageSection>& sections);
std::string base64(std::string_view bytes);
// Text made safe inside HTML and SVG markup.
std::string html_escape(std::string_view s);

}  // namespace orvan::readlens
