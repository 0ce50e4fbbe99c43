// The dist command: options, help texts and the database checks of template distances.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvan::refhits {

// Runs "dist" with the words after the command word; returns the exit status.
int dist_run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

// The help text of dist.
std::string dist_help_text();

}  // namespace orvan::refhits
