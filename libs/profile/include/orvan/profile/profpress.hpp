// The press program: a text profile library into its pressed files (".p3m" models, ".p3i" name
// index, ".p3f" and ".p3p" stubs). Other programs call it in process; the small `profpress`
// program wraps it.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace orvan::profile {

struct ProfpressArgs {
  std::filesystem::path hmm_file;
  bool force = false;  // replace pressed files that exist
};

namespace profpress {

// Presses the library; throws base::Error with the failure's message. A library that cannot
// be read to its end is pressed up to its first unreadable model.
void run(ProfpressArgs args);

// The five banner lines.
void write_banner(std::ostream& out);

}  // namespace profpress

// The closing block of a tabular output of the profile search program. `arguments` are the
// process's command-line arguments, program first.
std::string tabular_tail(const std::string& query_file, const std::string& target_file,
                         const std::vector<std::string>& arguments);

// The process's command-line arguments, program path first (empty when they cannot be read).
std::vector<std::string> collect_args();

}  // namespace orvan::profile
