// Every subcommand word of the toolkit in help order, with the factory of those that run.
#pragma once
#include <string>
#include <vector>

#include "../molbench-core/src/command.hpp"

namespace orvan::molbench {

const std::vector<CommandInfo>& command_table();
// Resolves the hidden aliases to their command's word.
std::string canonical_command(const std::string& word);

}  // namespace orvan::molbench
