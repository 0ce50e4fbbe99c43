// Diagnostic copies of a mapping run's intermediate data, switched on by environment variables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::refhits {

// The raw fragment records of an alignment stage as text: a "FRAG" line per record with its
// templates, and a "FRAG2" line for a closing mate block. Stops at the end mark (fewer than 20
// bytes left); a record that runs past the end is refused as an internal error.
std::string render_fragment_dump(std::string_view raw);

// One "t\tglobal\tsecond" line per template slot, slot 0 included.
std::string render_global_scores(const std::vector<std::int64_t>& global, const std::vector<std::int64_t>& second);

// Reads the whole of an open stream from its start and leaves it rewound.
std::string read_whole_stream(std::FILE* f);

// Writes text to a path (created or truncated); an I/O failure throws.
void write_dump_file(const std::string& path, const std::string& text);

// With profiling on: "# REFHITS_PROFILE\t<stage>\t<seconds>" and then the resident and peak
// memory lines of the status file; an unreadable status file only drops the memory lines.
void report_peak_memory(bool on, std::string_view stage, double seconds, std::ostream& err,
                        const std::string& status_path = "/proc/self/status");

// The assignment stage's inputs copied into a new folder (which must not exist yet): the raw
// fragment file, the template lengths with both score sums, and its settings line. `raw` is left
// rewound.
void dump_vozarevo_inputs(const std::string& folder, std::FILE* raw, const std::vector<std::uint32_t>& lengths,
                          const std::vector<std::int64_t>& global, const std::vector<std::int64_t>& second,
                          const std::string& config_line);

// Its outputs: score sums, second scores, the two count arrays, and a copy of every spill file
// (each left at the position it had).
void dump_vozarevo_outputs(const std::string& folder, const std::vector<std::uint64_t>& assigned,
                           const std::vector<std::int64_t>& second, const std::vector<std::int32_t>& fragments,
                           const std::vector<std::int32_t>& reads, const std::vector<std::FILE*>& spills);

// A real number in its shortest round-trip form ("0.5", "1", "0.05").
std::string shortest_number(double x);

}  // namespace orvan::refhits
