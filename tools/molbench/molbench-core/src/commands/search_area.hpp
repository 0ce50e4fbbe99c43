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

}  // namespace orvan::molbench
