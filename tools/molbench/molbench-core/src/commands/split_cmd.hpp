// The split command: each input cut into part files by records per part, number of parts,
// identifier or the letters of a region, in memory or through a FASTA index (two passes).
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace orvan::molbench {

struct SplitOpts {
  bool by_id = false;
  std::optional<std::uint64_t> by_part;
  std::optional<std::uint64_t> by_size;
  std::optional<std::string> by_id_prefix;
  std::optional<std::string> out_dir;
  bool dry_run = false;
  std::optional<std::string> extension;
  std::optional<std::string> by_region;
  bool force = false;
  bool ignore_case = false;
  bool two_pass = false;
  bool keep_temp = false;
  bool update_faidx = false;
  std::optional<std::string> by_part_prefix;
  std::optional<std::string> by_size_prefix;
  std::optional<std::string> by_region_prefix;
};

// Splits one input ("-": standard input). `prepared` lists the output folders this run has
// already prepared. Throws base::Error.
void run_split(const std::string& label, const SplitOpts& o, std::set<std::string>& prepared);

// "start:end" of a region (1-based, negative from the end). Throws base::Error.
std::pair<std::int64_t, std::int64_t> parse_split_region(const std::string& text);
// A decimal integer; throws base::Error "strconv.Atoi: parsing ...".
std::int64_t go_atoi(const std::string& text);
// The letters of a region of a sequence, or none when the region does not fit.
std::optional<std::string> region_slice(const std::string& seq, std::int64_t start, std::int64_t end);

}  // namespace orvan::molbench
