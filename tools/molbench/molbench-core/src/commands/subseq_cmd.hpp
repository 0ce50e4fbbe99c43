// The subseq command: pieces of records by a region, BED features or GTF features, read through
// a FASTA index for plain FASTA files and streamed otherwise.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
// The byte range [first, last) of a region of an indexed sequence in a file of `size` bytes (the
// region rule of a sequence, then offsets); none for an empty region.
std::optional<std::pair<std::int64_t, std::int64_t>> faix_span(const FaiRecord& r, std::int64_t start, std::int64_t end,
                                                               std::int64_t size);
// The bytes of a region of an indexed sequence held in `fasta`, without their line ends.
std::string subseq_by_faix(std::string_view fasta, const FaiRecord& r, std::int64_t start, std::int64_t end);

// An indexed FASTA read where its regions lie, so that memory follows the region asked, not the
// file. Refuses what the whole-file read refuses (a FIFO, a device), with the same messages.
class IndexedFasta {
 public:
  explicit IndexedFasta(const std::string& path);
  ~IndexedFasta();
  IndexedFasta(const IndexedFasta&) = delete;
  IndexedFasta& operator=(const IndexedFasta&) = delete;
  // The bases of `r` from `start` to `end` (as subseq_by_faix gives them) into `out`, reused.
  void bases(const FaiRecord& r, std::int64_t start, std::int64_t end, std::string& out);

 private:
  std::string path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};
// Returns the number of records handled.
std::uint64_t run_subseq(OutputWriter& out, const SubseqOpts& o);

}  // namespace orvan::molbench
