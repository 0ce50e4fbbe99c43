#pragma once

// The files compiled into the program for the report page: the "default" template set and the
// page's style sheet, scripts and images. Nothing is read from disk when a page is rendered.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::reportfold::report::assets_1_19 {

struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};

// In table order.
const std::vector<EmbeddedFile>& FILES();
// The bytes of the entry whose path is exactly this one.
std::optional<std::string_view> get(std::string_view path);

}  // namespace orvan::reportfold::report::assets_1_19
