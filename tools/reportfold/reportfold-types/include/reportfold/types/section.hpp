#pragma once

// One section of the report page, as a module adds it.

#include <string>

namespace orvan::reportfold::types {

struct Section {
  std::string name;
  std::string anchor;
  std::string id;
  std::string description;
  std::string module;
  std::string module_anchor;
  std::string content;
};

}  // namespace orvan::reportfold::types
