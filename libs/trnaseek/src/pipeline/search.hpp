// The per-sequence search: windows on both strands, filing, overlap removal and the reports.
#pragma once

#include <cstdint>
#include <vector>

namespace orvan::trnaseek {

struct SearchSwitches;
struct Gene;
class SequenceReader;

// Counts of one driver run.
struct SearchCounts {
  int searched = 0;
  int nothing_found = 0;
};

// The window overlap O of a run.
int window_overlap(const SearchSwitches& sw);

// Searches every record of `reader`, writing the batch report (or the FASTA-only output).
SearchCounts search_batch(SequenceReader& reader, SearchSwitches& sw);
// Searches every record of `reader`, writing the interactive report of each record.
SearchCounts search_interactive(SequenceReader& reader, SearchSwitches& sw);

// Marks overlapping tRNAs with introns that score lower as removed (energy -1).
void remove_overlaps(std::vector<Gene>& genes, const SearchSwitches& sw, std::int64_t length);

// The indices of the live genes (energy 0 or more) in reporting order.
std::vector<std::size_t> sort_gene_order(const std::vector<Gene>& genes, std::int64_t length);

}  // namespace orvan::trnaseek
