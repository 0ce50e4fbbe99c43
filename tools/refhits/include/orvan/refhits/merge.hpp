// The merge command: two indexed databases of one k-mer form joined into a new one.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvan::refhits {

// Runs "merge" with the words after the command word; returns the exit status.
int merge_run(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

std::string merge_help_text();

}  // namespace orvan::refhits
