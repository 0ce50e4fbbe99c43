// seqtyper's run: command line, checks, listings or the typing of every input.
#pragma once
#include <string>
#include <vector>

namespace orvan::seqtyper {

inline constexpr const char* kVersion = "2.33.1";

// Returns the process exit status; errors escaping the run are reported by `entry`.
int run(const std::vector<std::string>& args);
// The process entry: runs, and reports an escaping error as "Error: ..." with status 1.
int entry(int argc, char** argv);
std::string pick_motd(const std::string& program);

}  // namespace orvan::seqtyper
