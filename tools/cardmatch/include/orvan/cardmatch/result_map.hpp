// The result map of a model run: query title -> hit set, in insertion order, with a hashed
// index of its keys.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "orvan/cardmatch/models.hpp"

namespace orvan::cardmatch {

class ResultMap {
 public:
  void store(const std::string& key, Json set);
  Json take() { return std::move(map_); }
  const Json& view() const { return map_; }

 private:
  Json map_ = Json::object();
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace orvan::cardmatch
