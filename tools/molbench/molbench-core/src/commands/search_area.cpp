// The searching and sampling commands: grep, locate, amplicon, fish, common, pair, sample.
#include "factories.hpp"

namespace orvan::molbench {

std::function<std::unique_ptr<Command>()> search_area_factory(std::string_view word) {
  (void)word;
  return {};
}

}  // namespace orvan::molbench
