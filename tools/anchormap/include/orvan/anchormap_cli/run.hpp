// The anchormap program: one reference index, every query mapped, PAF lines in input order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvan::anchormap_cli {

struct RunOptions {
  std::filesystem::path reference;
  std::vector<std::filesystem::path> queries;
  std::filesystem::path output = "-";
  std::string preset;  // empty: the mapper's defaults
  bool cigar = false;  // base-level alignment, with the cg tag
  bool cs = false;     // cs tag (short form), implies alignment
  bool cs_long = false;
  // Seeds occurring more often are ignored; absent: the preset's bound, else 100.
  std::optional<int32_t> max_seed_occ;
  int threads = 0;  // 0: every core
};

struct RunStats {
  uint64_t queries = 0;
  uint64_t mapped = 0;
  uint64_t lines = 0;
};

// Maps every query and writes the PAF text; the output is identical for any thread count.
// Throws base::Error.
RunStats run(const RunOptions& opt);

// Command line to exit status: 0 success, 1 error (message on standard error), 2 usage error.
int main_entry(int argc, char** argv);

}  // namespace orvan::anchormap_cli
