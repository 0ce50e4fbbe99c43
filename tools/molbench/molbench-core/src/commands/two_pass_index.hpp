// The FASTA index of the two-pass roads of sort and shuffle: built from a plain FASTA file (one
// line per record: full header with tab runs as one blank, length, offset, line bases, line
// width), read back, and used to fetch a record's stored bytes by offset.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../io.hpp"
#include "fasta_index.hpp"

namespace orvan::molbench::two_pass {

// Line bases and line width of a record without a complete sequence line: those of the record
// before it (the roads of sort and shuffle), or 0 and 0 (split's road).
enum class LineValues { carry, own };

// Builds the index of `fasta` at `index_path` and returns its map. The index is written beside
// its final name and renamed into place only when complete, so a failed build leaves none.
// Throws base::Error ("FASTQ format not supported", "invalid fasta file: ...", "different line
// length in sequence: ...").
FaiIndex build_index(const std::string& fasta, const std::string& index_path,
                     LineValues values = LineValues::carry);
// The name build_index gives the record of a header (without ">" and line end): the whole header,
// tab runs as one blank.
std::string header_index_name(std::string_view header);
// The records build_index gives, made in memory and silently: no file, no warning line.
FaiIndex index_of(const std::string& fasta, LineValues values = LineValues::carry);

// The index file as a map; `extra_cr` removes one more final carriage return from each line.
// `reach`, when given, gathers every record line read.
FaiIndex read_index_map(const std::string& index_path, bool extra_cr, IndexReach* reach = nullptr);

// The (name, length) pairs of the index in file order. Lines without five fields are skipped; a
// length that is no number ends the list, or fails when `strict_lengths` is set.
std::vector<std::pair<std::string, std::int64_t>> read_index_names(const std::string& index_path, bool strict_lengths);

// The record's sequence bytes exactly as stored (inner line breaks kept; the last line's break
// kept when the length is a multiple of the line bases). Throws base::Error naming `fasta`.
std::string fetch_record(std::FILE* file, const FaiRecord& r, const std::string& fasta);

// An operating-system error's reason, first letter in lower case ("no such file or directory").
std::string os_reason(int err);

// True when the two-pass road works on a temporary plain copy of `input` ("-", a name ending in
// ".gz" in any case, or a FIFO, whose bytes come once), and that copy's path. A FIFO's copy is made
// in `scratch`, never beside it (a pipe as /dev/stdin lies in /dev). A device is refused
// (base::Error "fastx: cannot read <input>: it is ...").
bool needs_copy(const std::string& input, std::string& fasta_path, ScratchFolder& scratch);

// The temporary copy of a two-pass road and its index, removed when the road ends (on failure
// too) unless `keep` was called; and the scratch folder of the road (a FIFO's copy, the index of an
// input read through /dev), removed with what it holds unless it holds the kept copy.
class TempCopy {
 public:
  TempCopy() = default;
  ~TempCopy();
  TempCopy(const TempCopy&) = delete;
  TempCopy& operator=(const TempCopy&) = delete;
  void set(std::string copy) { copy_ = std::move(copy); }
  void keep();
  ScratchFolder scratch;

 private:
  std::string copy_;
};

// Refuses an output file that is one of the inputs or the index kept beside one ("<input>.molbench.fai"):
// the road reads the input through that index, which a replaced input would leave stale and a
// replaced index would leave unreadable. Throws base::Error.
void refuse_output_over_input(const std::optional<std::string>& out, const std::vector<std::string>& inputs);

// Writes the records of `input` (any compression, "-" for standard input) to the plain file
// `copy`: FASTA in lines of 60, FASTQ as read. Returns the record count and whether the input was
// FASTQ. A file already present under the copy's name is never overwritten: it may be the
// user's (or the very input read from standard input).
std::pair<std::uint64_t, bool> write_plain_copy(const std::string& input, const std::string& copy);

// The plain FASTA file a road reads and its index, open for fetching records.
struct IndexedFasta {
  std::string fasta, index;
  bool copied = false;  // `fasta` is a temporary copy of the input
  FaiIndex map;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
};

// How a road treats an index already present: deleted first when `update` is set (a failed
// deletion is an error when `strict_removal` is set); read with read_index_map's `extra_cr`.
struct IndexRules {
  bool update = false;
  bool strict_removal = false;
  bool extra_cr = false;
};

// The one input of a road ("-" when none): copied to a plain file when it must be (`temp` takes
// the copy), then its index built or read, with the toolkit's information lines. An empty map
// comes back after its warning. Throws base::Error.
IndexedFasta open_indexed_input(const std::vector<std::string>& inputs, const IndexRules& rules, TempCopy& temp);

// The record stored under `name` as ">name", a line break and its stored bytes, ending in a line
// break. Throws base::Error when the index does not know the name.
void write_indexed_record(OutputWriter& out, const IndexedFasta& src, const std::string& name);

}  // namespace orvan::molbench::two_pass
