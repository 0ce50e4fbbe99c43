// The reshaping commands: split, split2, replace, mutate, sort, shuffle.
#include "factories.hpp"

namespace orvan::molbench {

std::function<std::unique_ptr<Command>()> reshape_area_factory(std::string_view word) {
  (void)word;
  return {};
}

}  // namespace orvan::molbench
