// The searching commands: grep, locate, amplicon, fish, common, pair (and the word sample,
// which the reshaping area builds).
#include "search_area.hpp"

#include <orvan/base/error.hpp>

#include "factories.hpp"

namespace orvan::molbench {

namespace search_area {
std::uint64_t unsigned_option(std::int64_t value, const std::string& flag) {
  if (value < 0) {
    const std::string v = std::to_string(value);
    throw base::Error("invalid argument \"" + v + "\" for \"" + flag + "\" flag: strconv.ParseUint: parsing \"" + v +
                      "\": invalid syntax");
  }
  return static_cast<std::uint64_t>(value);
}
}  // namespace search_area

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
