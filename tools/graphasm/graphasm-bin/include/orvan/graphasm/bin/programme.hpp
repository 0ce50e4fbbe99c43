// The assembler program behind its entry point: the user's arguments in, the exit status out
// (0 a complete run or help/version, 1 an error printed as "Error: ...", 2 a command-line error).
#pragma once

#include <string>
#include <vector>

namespace orvan::graphasm::bin {

int executer(const std::vector<std::string>& args);

}  // namespace orvan::graphasm::bin
