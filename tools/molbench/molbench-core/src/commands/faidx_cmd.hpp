// The faidx command: create or read the FASTA index and print regions read by byte offset.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"
#include "fasta_index.hpp"

namespace orvan::molbench {

struct FaidxOpts {
  std::vector<std::string> inputs;  // the FASTA path, then the regions
  std::optional<std::string> region_file;
  bool full_head = false, ignore_case = false, use_regexp = false, update_faidx = false, immediate_output = false;
};

struct FaidxRegion {
  std::string name;
  std::int64_t start = 1;
  std::int64_t end = -1;
};

// "name:start-end", "name:pos", "name:start-", "name:-end" or a bare name (the whole sequence).
FaidxRegion parse_faidx_region(const std::string& text);
// The bases of a region read from the FASTA bytes through the index; empty when none.
std::string faidx_subseq(std::string_view fasta, const FaiIndex& index, const std::string& name, std::int64_t start,
                         std::int64_t end);
// Complements by the alphabet named ("DNA…" or "RNA…"; others unchanged), then reverses.
void revcomp(std::string_view alphabet, std::string& seq);

void run_faidx(OutputWriter& out, const FaidxOpts& o);

}  // namespace orvan::molbench
