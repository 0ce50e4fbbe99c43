#pragma once

// The JSON library with the configuration's value type and its common companions compiled once,
// in json_instances.cpp: a source that includes this header instead of <nlohmann/json.hpp> calls
// those members instead of emitting its own copy of each (about a third of an unoptimised unit's
// code, and more with the sanitizers). Optimised code still inlines them where it pays.

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "reportfold/config/value.hpp"

extern template class nlohmann::basic_json<nlohmann::ordered_map>;
extern template class std::vector<orvan::reportfold::config::Json>;
extern template class nlohmann::detail::json_ref<orvan::reportfold::config::Json>;
extern template class nlohmann::detail::serializer<orvan::reportfold::config::Json>;
extern template class std::map<std::string, orvan::reportfold::config::Json>;
extern template class std::map<std::string, std::map<std::string, orvan::reportfold::config::Json>>;
extern template class std::unordered_map<std::string, orvan::reportfold::config::Json>;
