// taxsorter's run from start to exit: argument pre-scan, checks, database location and
// loading, the memory plan, classification of every input, summary, reports, publication.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "orvan/taxsorter/environment.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {

// Drops long options the program does not know (writing "Unknown option: <name>" to `err`).
std::vector<std::string> prescan_arguments(const std::vector<std::string>& args, std::FILE* err);

// The folders searched for a database name, from TAXSORTER_DB_PATH's value.
std::vector<std::string> database_search_list(const std::string& value);

// The text of a pipeline error in the run's messages.
std::string describe(const PipelineError& e);

// One whole run; returns the exit status after writing any failure message to `err`.
int run_program(const std::vector<std::string>& args, const Environment& env, std::FILE* err);

}  // namespace orvan::taxsorter
