// The search shim's road: the nucleotide search program kept in the shim's folder, run with the
// caller's arguments, the first database value quoted when it holds white space.
#pragma once

#include <variant>

#include "orvan/adapters/process.hpp"

namespace orvan::searchshim {

inline constexpr const char* kSearchProgram = "lsearchn.exe";

// The arguments with the value after the first "-db" in double quotes when it holds white space.
std::variant<adapters::ArgList, adapters::RoadError> quote_db_argument(adapters::ArgList args);

adapters::RoadResult run_lsearchn(const adapters::ArgList& args);

}  // namespace orvan::searchshim
