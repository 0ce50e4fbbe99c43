// contigscreen's command line: the option table, the data folder and the dispatch to the
// set-up, the listing or the screening run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvan::contigscreen {

struct Args {
  std::optional<std::filesystem::path> input;
  std::string db = "ncbi";
  std::optional<std::filesystem::path> datadir;
  bool list = false;
  bool setupdb = false;
  std::optional<std::filesystem::path> lsearch;
  double minid = 80.0;
  double mincov = 80.0;
  std::uint32_t threads = 1;
  bool noheader = false;
};

// The data folder when --datadir is not given: "db" beside the folder that holds the
// executable's folder (X/bin/contigscreen uses X/db); the relative "db" when there is no
// such folder.
std::filesystem::path datadir_for_exe(const std::optional<std::filesystem::path>& exe);

// The program's entry: parses, dispatches and returns the exit status (0 success and help,
// 1 failure with "contigscreen: erreur : <chain>" on standard error, 2 refused command line).
int main_entry(int argc, char** argv);

}  // namespace orvan::contigscreen
