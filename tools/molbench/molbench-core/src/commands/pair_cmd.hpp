// The pair command: read-1 and read-2 files matched by identifier into paired (and unpaired) files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "slash_path.hpp"

namespace orvan::molbench {

struct PairOpts {
  std::string read1, read2;
  std::vector<std::string> positionals;
  std::optional<std::string> out_dir;
  bool save_unpaired = false, force = false;
};

namespace pair_cmd {
using slash_path::go_base;
using slash_path::go_clean;
using slash_path::go_dir;
using slash_path::go_join;
std::pair<std::string, std::string> trim_extension(const std::string& name);
bool dir_exists(const std::string& path);
bool is_empty_dir(const std::string& path);
// (pairs written, unpaired records written).
std::pair<std::uint64_t, std::uint64_t> run_pair(const PairOpts& o);
}  // namespace pair_cmd

}  // namespace orvan::molbench
