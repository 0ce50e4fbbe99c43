#include "list_values.hpp"

namespace orvan::molbench {

std::vector<std::string> split_list_values(const std::vector<std::string>& values) {
  std::vector<std::string> items;
  for (const std::string& v : values) {
    if (v.empty()) continue;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      if (c == '"') {
        if (!quoted) {
          quoted = true;
        } else if (i + 1 < v.size() && v[i + 1] == '"') {
          cur.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
        continue;
      }
      if (c == ',' && !quoted) {
        items.push_back(std::move(cur));
        cur.clear();
        continue;
      }
      cur.push_back(c);
    }
    items.push_back(std::move(cur));
  }
  return items;
}

bool has_unquoted_comma(std::string_view item) {
  const std::size_t open = item.rfind('{');
  if (open != std::string_view::npos && item.find('}', open + 1) == std::string_view::npos) return true;
  const std::size_t close = item.find('}');
  if (close == std::string_view::npos) return false;
  return item.substr(0, close).find('{') == std::string_view::npos;
}

}  // namespace orvan::molbench
