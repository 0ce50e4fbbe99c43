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

}  // namespace orvan::refhits
