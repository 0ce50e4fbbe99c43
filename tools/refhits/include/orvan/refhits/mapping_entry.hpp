// The mapping run's side of the program entry: parsing, request words, the checks before any
// road, the map-reduce script of split databases, the choice of road and the error report.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "orvan/refhits/mapping_options.hpp"

namespace orvan::refhits {

// The roads a mapping run can take; each reports failure by throwing.
struct MappingRoads {
  std::function<void(MappingOptions&&)> stream_conversion;  // "-s1"
  std::function<void(MappingOptions&&)> kmer_anchoring;     // "-s2"
  std::function<void(MappingOptions&&)> single_template;    // "-Mt1"
  std::function<void(MappingOptions&&)> standard;
  std::function<void(MappingOptions&&, const std::vector<std::string>&)> split_database;
};

// The one-line notice printed for "-c".
const std::string& citation_text();

// Writes the map-reduce shell script for several databases mapped one by one: map lines and
// the reduce line to `out`, the two section notes to `err`. `args` holds the program word first.
void write_map_reduce_script(const std::vector<std::string>& args, const MappingOptions& options, std::ostream& out,
                             std::ostream& err);

// The checks a road makes before it reads any query: the folder of the output prefix exists and every
// template database has its name list and k-mer index. Throws std::runtime_error naming the option, the
// path and the system's reason; a run would otherwise convert every read first, then fail on a
// temporary file's name.
void check_run_targets(const MappingOptions& options);

// Runs a mapping run described by `args` (program word first) and returns the exit status.
int run_mapping_entry(const std::vector<std::string>& args, const MappingRoads& roads, std::ostream& out,
                      std::ostream& err);

}  // namespace orvan::refhits
