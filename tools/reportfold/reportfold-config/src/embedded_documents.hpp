#pragma once

#include <string_view>

namespace orvan::reportfold::config {

// The embedded defaults document (YAML mapping of the default settings).
extern const std::string_view kDefaultsDocument;
// The embedded search-pattern document (YAML mapping from search-pattern key to pattern records).
extern const std::string_view kSearchPatternsDocument;

}  // namespace orvan::reportfold::config
