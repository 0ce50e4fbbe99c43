/*
 * Splits declared path text into components, refusing text that could lead out of the folder it is
 * later joined to, and builds a comparison key or a filesystem path from the result.
 * plain_components comes first: the other two functions take its list as it stands and check
 * nothing.
 */
#include "ready/relative_paths.hpp"

namespace orvan::engine {

std::optional<std::vector<std::string>> plain_components(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '/' || text.front() == '\\') return std::nullopt;  // root or share
  std::vector<std::string> parts;
  size_t start = 0;
  bool first = true;
  // "<=" lets a trailing separator end normally: for "a/" the second pass starts at 2, the text's
  // size, where substr gives an empty part that is dropped. "a//b/./c" gives a, b, c.
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (first) {
      // A drive prefix such as "C:".
      if (part.size() >= 2 && part[1] == ':' &&
          ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'))) {
        return std::nullopt;
      }
      if (part == ".") return std::nullopt;
    }
    // Refused at each position, so "a/../b" fails even though it would stay inside the folder.
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (!part.empty()) first = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

std::string component_key(const std::vector<std::string>& components) {
  std::string key;
  for (const auto& part : components) {
    if (!key.empty()) key.push_back('/');
    key += part;
  }
  return key;
}

std::filesystem::path join_components(const std::filesystem::path& folder, const std::vector<std::string>& components) {
  std::filesystem::path joined = folder;
  for (const auto& part : components) joined /= part;
  return joined;
}

}  // namespace orvan::engine
