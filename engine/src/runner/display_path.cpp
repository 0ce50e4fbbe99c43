#include "runner/display_path.hpp"

#include <algorithm>

#include "orvan/base/utf8.hpp"

namespace orvan::engine {

std::string display_path(const std::filesystem::path& path) {
  std::string text = base::utf8::decode_lossy(path.string());
  if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
    text = "//" + text.substr(8);
  } else if (text.rfind("\\\\?\\", 0) == 0) {
    text = text.substr(4);
  }
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace orvan::engine
