// The common command: records whose identifier, header or sequence occurs in every input, and
// with -s -e sequences found inside longer sequences of the other inputs.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../fastx.hpp"

namespace orvan::molbench {

struct CommonArgs {
  std::vector<std::string> inputs;
  std::optional<std::string> out_file;
  bool by_name = false, by_seq = false, ignore_case = false, only_positive_strand = false, check_embedded_seqs = false;
};

struct Loc2Hash {
  std::string id;
  std::int64_t start = 0, end = 0;
  std::uint64_t len = 0;
  bool operator==(const Loc2Hash&) const = default;
};

namespace common_cmd {
std::string label_for(const std::vector<std::string>& paths, std::size_t k);
bool is_stdin_input(const std::vector<std::string>& paths, std::size_t k);
std::string desc_of(const std::string& header);
// The 0-based [from, to) bytes a location names in a sequence of length `len`; none when the
// location is rejected.
std::optional<std::pair<std::size_t, std::size_t>> region_of(std::int64_t start, std::int64_t end, std::size_t len);
std::vector<std::pair<std::string, Loc2Hash>> scan_targets(
    const std::map<std::string, FastxRecord>& records, const std::map<std::string, std::vector<Loc2Hash>>& locations,
    const std::map<std::string, std::set<std::string>>& keys_by_id, const std::string& target_key,
    const std::string& target, const std::string& target_rc, bool both_strands, std::set<std::string>& seen_ids,
    std::set<std::string>& seen_keys, std::string& last_id);
// Writes the shared records; the inputs are read one after another.
void run_common(std::vector<std::unique_ptr<LineReader>>& readers, OutputWriter& out, const CommonArgs& a);
}  // namespace common_cmd

}  // namespace orvan::molbench
