// A whole mutscan run: command line, database, method and result files.
#pragma once

#include "orvan/mutscan/db.hpp"
#include "orvan/mutscan/results.hpp"

namespace orvan::mutscan {

// Throws base::Error; the entry prints it.
void run_mutscan(const Args& args);
// Refuses, before anything is written, an output (or a file in the run's work folders) that is
// one of the run's inputs: the contigs or reads, the method's program or a file of the database.
void refuse_outputs_over_inputs(const Args& args, const MutationDatabase& db);
GeneResults run_lsearch_method(const Args& args, const MutationDatabase& db);
GeneResults run_refhits_method(const Args& args, const MutationDatabase& db);
// The program entry: parses, checks and runs; returns the exit status.
int main_entry(int argc, char** argv);

}  // namespace orvan::mutscan
