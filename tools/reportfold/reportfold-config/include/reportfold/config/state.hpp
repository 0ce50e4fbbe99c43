#pragma once

// The configuration layer's global state: the live record CONFIG and the search-pattern table SP,
// each behind its own read-write lock (CONFIG is always taken before SP), and the built-in
// defaults they start from.

#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reportfold/config/config.hpp"

namespace orvan::reportfold::config {

inline constexpr std::string_view kLogTarget = "reportfold_config";
inline constexpr std::string_view VERSION = "1.36.0";
// The short form of the program's version, its source revision label (none in this build) and
// the modules' folder: constants of the layer that nothing in the aggregator reads yet.
inline constexpr std::string_view SHORT_VERSION = VERSION;
inline constexpr std::optional<std::string_view> GIT_HASH_SHORT = std::nullopt;
inline constexpr std::string_view MODULE_DIR = ".";

template <class T>
struct Guarded {
  std::shared_mutex lock;
  T value;
};

// The live record, created with a default record on first use.
Guarded<Config>& CONFIG();
// Search-pattern key to pattern value (one record or a list of records), in insertion order;
// always a value-tree object. Empty until load_defaults.
Guarded<Json>& SP();

// (document key, reason) for each key of the embedded defaults document that was not applied.
using Rejections = std::vector<std::pair<std::string, std::string>>;

// The record with the embedded defaults document applied key by key.
std::pair<Config, Rejections> with_defaults_1_19(Config record);
// The document's array under a key, or an empty list.
ValueList defaults_1_19_list(std::string_view key);
// Bare module ids become one-key objects {id: {}}; every other entry stays.
ValueList module_dicts(ValueList entries);

// The embedded search patterns as a value-tree object.
Json embedded_search_patterns();

// Puts CONFIG and SP into their start state (default record, current folder, embedded patterns,
// MEGAQC_ACCESS_TOKEN).
void load_defaults();
// Forgets the explicitly named configuration files, then load_defaults.
void reset();

}  // namespace orvan::reportfold::config
