// The profile scan front end: every query of a FASTA file against every profile of a pressed
// database, with its text report and tables. Option values arrive as texts, as they would
// from a command line, and are parsed here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"

namespace orvan::profile {

struct ScanArgs {
  std::filesystem::path hmmdb;    // stem of the pressed files
  std::filesystem::path seqfile;  // FASTA queries
  std::optional<std::filesystem::path> output, tblout, domtblout;
  std::optional<std::string> e_value, inc_e, cpu, textw, dom_e, incdom_e, z, dom_z, f1, f2, f3, seed;
  bool acc = false, noali = false, notextw = false, max = false, nobias = false, nonull2 = false;
  // The running program's arguments, shown in the tables' closing block; when empty, the process's own.
  std::vector<std::string> program_arguments;
  // The report and tables are scratch files of the calling process (read back and removed
  // by it): written under a temporary name and renamed, but not forced to disk.
  bool scratch_outputs = false;
};

// A database or query file that is not there. Its lines were already written to standard
// error; the program's entry ends with `exit_status`.
class ScanFatal : public base::Error {
 public:
  explicit ScanFatal(std::string message) : base::Error(std::move(message)) {}
  int exit_status = 1;
};

// Runs the scan; throws ScanFatal for a missing database or query file and base::Error for
// every other failure.
void scan_run(const ScanArgs& args);

}  // namespace orvan::profile
