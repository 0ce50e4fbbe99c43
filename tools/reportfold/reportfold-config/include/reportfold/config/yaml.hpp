#pragma once

// YAML text read into the aggregator's value tree. Plain scalars are typed by the YAML 1.2 core
// schema (true/True/TRUE and the false forms are booleans, null/Null/NULL/~ and the empty scalar
// null, decimal, octal 0o and hexadecimal 0x integers, floats with .inf and .nan); quoted scalars
// are always texts. Mappings keep their document order.

#include <stdexcept>
#include <string>
#include <string_view>

#include "reportfold/config/config.hpp"

namespace orvan::reportfold::config {

class YamlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document as a value tree; an empty document is null. Throws YamlError.
Json parse_yaml(std::string_view text);

// As parse_yaml, but the top level must be a mapping. Throws YamlError.
Json parse_yaml_mapping(std::string_view text);

}  // namespace orvan::reportfold::config
