// `Prediction`: one research-only phenotype prediction for one drug. Written as a tree only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace orvan::engine {

struct Prediction {
  std::string drug;
  std::string category;  // "R" or "UN"
  std::string mode;      // "research_only"
  std::optional<std::string> rule_id;
  std::string rule_version;
  std::string confidence;  // "P2" or "UN"
  std::vector<std::string> evidence_ids;
  std::string reason;

  nlohmann::json to_value() const;
  bool operator==(const Prediction&) const = default;
};

// The predictions of one sample as a JSON array, in the given (drug) order.
nlohmann::json predictions_to_value(const std::vector<Prediction>& predictions);

}  // namespace orvan::engine
