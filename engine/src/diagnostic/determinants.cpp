/*
 * Turns detection records into determinants one for one and in order, leaving completeness and
 * function unset.
 */
#include "diagnostic/determinants.hpp"

#include <orvan/base/json.hpp>

namespace orvan::engine {

std::vector<Determinant> determinants_from_detections(const nlohmann::json& detections) {
  std::vector<Determinant> out;
  // Anything but an array, null included, gives an empty list; a non-object element still gives a
  // determinant, with empty texts.
  if (!detections.is_array()) return out;
  auto text = [](const nlohmann::json& record, const char* key) {
    if (!record.is_object()) return std::string();
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  for (const auto& record : detections) out.push_back({text(record, "name"), text(record, "id"), {}, {}});
  return out;
}

}  // namespace orvan::engine
