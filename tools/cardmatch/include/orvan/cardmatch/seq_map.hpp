// A map of sequences by name for the models (ORF nucleotides, ORF proteins, input proteins).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>

#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {

// Insertion-ordered map from sequence name to JSON value (a later value for a name replaces
// the earlier one in its place), with a hashed index of its names.
class SeqMap {
 public:
  void set(const std::string& name, Json value);
  const Json* find(std::string_view name) const;
  bool empty() const { return index_.empty(); }
  std::size_t size() const { return index_.size(); }
  const Json& object() const { return map_; }

 private:
  Json map_ = Json::object();
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace orvan::cardmatch
