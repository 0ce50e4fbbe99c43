// The per-assembly report: metric values by row name, in the order they were first stored.
// Only what the contig analyzer stores today; the tables and their serializers build on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvan::asmqual::report {

// None shows as "-" in the tables.
using FieldValue = std::variant<std::monostate, std::int64_t, double, std::string>;

class Report {
 public:
  // Stores a value; a name stored before keeps its place and takes the new value.
  void add_field(std::string_view name, FieldValue value);
  const FieldValue* get(std::string_view name) const;
  const std::vector<std::pair<std::string, FieldValue>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, FieldValue>> fields_;
};

}  // namespace orvan::asmqual::report
