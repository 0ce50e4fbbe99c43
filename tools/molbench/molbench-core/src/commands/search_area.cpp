// The searching commands: grep, locate, amplicon, fish, common, pair (and the word sample,
// which the reshaping area builds).
#include "search_area.hpp"

#include <orvan/base/error.hpp>

#include "factories.hpp"

namespace orvan::molbench {

std::function<std::unique_ptr<Command>()> search_area_factory(std::string_view word) {
  if (word == "grep") return make_grep_command;
  if (word == "locate") return make_locate_command;
  if (word == "amplicon") return make_amplicon_command;
  if (word == "fish") return make_fish_command;
  if (word == "common") return make_common_command;
  if (word == "pair") return make_pair_command;
  if (word == "sample") return reshape_area_factory(word);
  return {};
}

}  // namespace orvan::molbench
