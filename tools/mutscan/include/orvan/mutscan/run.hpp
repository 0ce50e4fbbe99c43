// A whole mutscan run: command line, database, method and result files.
#pragma once

#include "orvan/mutscan/db.hpp"
#include "orvan/mutscan/results.hpp"

namespace orvan::mutscan {

// Throws base::Error; the entry prints it.
void run_mutscan(const Args& args);
GeneResults run_lsearch_method(const Args& args, const MutationDatabase& db);
GeneResults run_refhits_method(const Args& args, const MutationDatabase& db);
// The program entry: parses, checks and runs; returns the exit status.
int main_entry(int argc, char** argv);

}  // namespace orvan::mutscan
