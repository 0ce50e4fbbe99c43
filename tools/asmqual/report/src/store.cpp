#include "orvan/asmqual/report/store.hpp"

namespace orvan::asmqual::report {

void Report::add_field(std::string_view name, FieldValue value) {
  for (auto& [n, v] : fields_) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::move(value));
}

const FieldValue* Report::get(std::string_view name) const {
  for (const auto& [n, v] : fields_) {
    if (n == name) return &v;
  }
  return nullptr;
}

}  // namespace orvan::asmqual::report
