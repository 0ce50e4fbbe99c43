/*
 * Cuts option values into items at commas outside double quotes, and spots items that such a cut
 * probably split inside a brace quantifier.
 */
#include "list_values.hpp"

namespace orvan::molbench {

void split_quoted_commas(std::string_view value, std::vector<std::string>& out) {
  std::string cur;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Quotes may open in the middle of an item: A"B,C"D gives the single item AB,CD.
    if (c == '"') {
      if (!quoted) {
        quoted = true;
      } else if (i + 1 < value.size() && value[i + 1] == '"') {
        cur.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == ',' && !quoted) {
      out.push_back(std::move(cur));
      cur.clear();
      continue;
    }
    cur.push_back(c);
  }
  // Pushed without a test, so "A," gives "A" and an empty item.
  out.push_back(std::move(cur));
}

std::vector<std::string> split_list_values(const std::vector<std::string>& values) {
  std::vector<std::string> items;
  for (const std::string& v : values)
    if (!v.empty()) split_quoted_commas(v, items);
  return items;
}

bool has_unquoted_comma(std::string_view item) {
  const std::size_t open = item.rfind('{');
  // Unquoted A{2,} is cut into A{2, caught here by its open brace, and }, caught below by its
  // close brace.
  if (open != std::string_view::npos && item.find('}', open + 1) == std::string_view::npos) return true;
  const std::size_t close = item.find('}');
  if (close == std::string_view::npos) return false;
  return item.substr(0, close).find('{') == std::string_view::npos;
}

}  // namespace orvan::molbench
