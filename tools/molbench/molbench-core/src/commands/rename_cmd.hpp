// The rename command: duplicated identifiers made unique with a separator and a counter.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct RenameOpts {
  std::string separator = "_";
  std::optional<std::string> out_dir = std::string("renamed");
  std::int64_t start_num = 2;
  bool by_name = false;
  bool rename_1st = false;
  bool multiple_outfiles = false;
  bool force = false;
};

// Reads the resolved input paths in order and writes every record, renamed when its key was seen
// before; returns how many were written.
std::uint64_t run_rename_files(const std::vector<std::string>& inputs, OutputWriter& out, const RenameOpts& o);

}  // namespace orvan::molbench
