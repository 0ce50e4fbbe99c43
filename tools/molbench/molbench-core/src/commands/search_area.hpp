// The factories of the search commands and small option helpers they share.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "../command.hpp"

namespace orvan::molbench {

std::unique_ptr<Command> make_grep_command();
std::unique_ptr<Command> make_locate_command();
std::unique_ptr<Command> make_amplicon_command();
std::unique_ptr<Command> make_fish_command();
std::unique_ptr<Command> make_common_command();
std::unique_ptr<Command> make_pair_command();

namespace search_area {
// A count option that must not be negative; throws base::Error in the parser's words otherwise.
std::uint64_t unsigned_option(std::int64_t value, const std::string& flag);
}  // namespace search_area

}  // namespace orvan::molbench
