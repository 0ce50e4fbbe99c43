// The trim command: the query trimming stage run on its own, writing the surviving reads and,
// on request, the quality-control document.
#pragma once

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

namespace orvan::refhits {

// Runs "trim" with the words after the command word. Reads go to `out` (or files under "-o"),
// the document without "-o" to `err_file`, messages to `err`. Returns the exit status.
int trim_run(const std::vector<std::string>& words, std::FILE* out, std::FILE* err_file, std::ostream& err);

std::string trim_help_text();

}  // namespace orvan::refhits
