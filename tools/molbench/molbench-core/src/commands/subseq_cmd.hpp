// The subseq command: pieces of records by a region, BED features or GTF features, read through
// a FASTA index for plain FASTA files and streamed otherwise.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../io.hpp"
#include "fasta_index.hpp"

namespace orvan::molbench {

struct SubseqOpts {
  std::vector<std::string> inputs;
  std::optional<std::string> region;
  bool region_coord = false;
  std::vector<std::string> chr;
  std::optional<std::string> gtf, bed;
  std::string gtf_tag = "gene_id";
  std::vector<std::string> feature;
  std::int64_t up_stream = 0, down_stream = 0;
  bool only_flank = false, update_faidx = false;
};

// The coordinates a region shows in the header of an indexed piece of a sequence of length L.
std::pair<std::int64_t, std::int64_t> header_coords(std::int64_t L, std::int64_t start, std::int64_t end);
// The bytes of a region of an indexed sequence (the region rule of a sequence, then offsets).
std::string subseq_by_faix(std::string_view fasta, const FaiRecord& r, std::int64_t start, std::int64_t end);
// Returns the number of records handled.
std::uint64_t run_subseq(OutputWriter& out, const SubseqOpts& o);

}  // namespace orvan::molbench
