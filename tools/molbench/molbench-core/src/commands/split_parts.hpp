// What the split commands share on the output side: part-file names, the output folder, the
// writer of one part (gzip parts of at most 77 bytes stored without compression) and the
// whole-input record reader.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../fastx.hpp"
#include "../io.hpp"

namespace orvan::molbench::split {

struct NameParts {
  std::string stem;         // the name without its extensions
  std::string ext;          // the sequence extension (".fa"), may be empty
  std::string compression;  // ".gz", ".xz", ".zst" or empty
};

// reads.FA.GZ -> (reads, .FA, .gz); ".bz2" stays in the sequence extension.
NameParts trim_extension2(std::string_view name);
// The text after the last "/".
std::string base(std::string_view text);
// Every run of the characters < > : " / \ | ? * becomes "__".
std::string remove_invalid_path_chars(std::string_view text);
// "/"-joined and lexically cleaned path for messages; the name alone when the folder is empty.
std::string go_join(const std::string& dir, const std::string& name);
// The platform join of a folder and a file name (an absolute name replaces the folder).
std::string path_join(const std::string& dir, const std::string& name);
// Decimal, zero-padded to at least three digits.
std::string part_number(std::uint64_t k);

// The text of one record as a part holds it: FASTQ when it has a quality, else FASTA wrapped at
// the global line width.
void write_record(std::string& buf, const FastxRecord& r);

// One part file, written beside its final name and renamed into place by `finish`; a writer
// destroyed without `finish` leaves no file. Names ending in ".gz" are gzip: a part whose text
// stays within 77 bytes is written as one member with a stored block.
class PartWriter {
 public:
  explicit PartWriter(std::string path);
  ~PartWriter();
  PartWriter(const PartWriter&) = delete;
  PartWriter& operator=(const PartWriter&) = delete;
  void write(const FastxRecord& r);
  void finish();
  const std::string& path() const { return path_; }

 private:
  void emit(std::string_view text);
  std::string path_;
  bool gzip_ = false;
  std::string pending_;  // gzip text not yet handed to a compressor
  std::string scratch_;
  std::unique_ptr<OutputWriter> out_;
};

// The exact bytes of a gzip member holding `data` in one stored block.
std::string stored_gzip_member(std::string_view data);

// Writes the records to one part (nothing with `dry_run`).
void write_seqs(const std::vector<const FastxRecord*>& records, const std::string& path, bool dry_run);

// Creates the output folder, or empties it with `force` (once the run has succeeded, see
// OutputFolders), or warns that it is not empty. A folder already prepared in this run (listed in
// `prepared`) is left as it is, so parts written for an earlier input survive.
void prepare_out_dir(const std::string& dir, bool force, std::set<std::string>& prepared);

// Every record of an input: FASTQ when the first byte after carriage returns and line feeds is
// "@", FASTA otherwise.
std::vector<FastxRecord> read_fastx_records(LineReader& in);

// "stat PATH: reason" style message of a failed file-system operation.
std::string path_error(const std::string& op, const std::string& path, int err);

}  // namespace orvan::molbench::split
