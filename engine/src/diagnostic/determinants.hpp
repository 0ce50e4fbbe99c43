// The evidence the research-only phenotype rules take: one determinant per detection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Determinant {
  std::string gene;
  std::string evidence_id;
  std::optional<bool> complete;    // unknown when absent
  std::optional<bool> functional;  // unknown when absent
};

// gene = the record's "name" text, evidence_id = its "id" text (empty when missing or not a
// text); completeness and function unknown. Never fails.
std::vector<Determinant> determinants_from_detections(const nlohmann::json& detections);

}  // namespace orvan::engine
