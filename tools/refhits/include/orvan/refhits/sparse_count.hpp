// The counting pass of a sparse mapping run: which database k-mers occur in the query reads
// and how often, and the helpers its driver prints and scores with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/trim.hpp"

namespace orvan::refhits {

using KmerCounts = std::map<std::uint64_t, std::uint32_t>;

// Counts the database k-mers of the stretch [start, end) of a read (codes 0-3, N and gaps
// break it) on both strands; `positions` counts the k-mers formed.
void count_read_kmers(const HashMapRefhits& map, const std::vector<std::uint8_t>& codes, std::uint32_t start,
                      std::uint32_t end, KmerCounts& counts, std::uint64_t& positions);

// The phred offset of FASTQ input from the bytes already buffered: 0, 33 or 64. `old_mac`: the
// input's line ends as its reader told them (FileBuff::old_mac).
int detect_phred(const unsigned char* buf, std::size_t bytes, bool old_mac);

std::string report_convert_time(bool verbose, double seconds);
std::string report_kmer_time(bool verbose, double seconds);

// One query k-mer of the sparse scoring: its templates and its weight.
struct ScoringEntry {
  std::vector<std::uint32_t> templates;
  std::uint64_t weight = 0;
};

// Removes the entries whose list holds template t, lowering the counter and score of every
// template of each removed list; the others stay in order.
void drop_entries_of_template(std::vector<ScoringEntry>& entries, std::uint32_t t, std::vector<std::uint32_t>& counters,
                              std::vector<std::uint64_t>& scores);

namespace sparse_count {

// Reads every query input (-i, then -ipe, then -int files, read as single reads; standard input
// when none), trims each read and counts the database k-mers of its kept stretch on both
// strands into `counts`; `positions` counts the k-mers formed. Returns the number of reads kept
// and scanned. Throws on an open, read, trim or report-writing failure.
std::uint64_t run(const MappingOptions& options, std::ostream& err, const HashMapRefhits& map, KmerCounts& counts,
                  std::uint64_t& positions);

}  // namespace sparse_count

}  // namespace orvan::refhits
