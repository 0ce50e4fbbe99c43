// The database tools of refhits: cmp (two k-mer indexes compared), seq2fasta (templates back
// to FASTA) and db (statistics of an index), with their shared report of a failed file
// operation.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "orvan/refhits/refhits_map.hpp"

namespace orvan::refhits {

// Prints the failure on standard error and returns the exit status: an ExitError's own text
// and status, "Reading error." (1) for a short file, else the system error (22 when unknown).
int report_read_error(const std::exception& e);

int cmp_run(const std::vector<std::string>& words);
int seq2fasta_run(const std::vector<std::string>& words);
int db_run(const std::vector<std::string>& words);
// The upgrade of a database from the previous index generation (code 1415).
int update_run(const std::vector<std::string>& words);

// True when both maps hold the same header and every k-mer of `a` has the same template list
// in `b`; the first difference is printed on standard error.
bool maps_equal(const HashMapRefhits& a, const HashMapRefhits& b);

}  // namespace orvan::refhits
