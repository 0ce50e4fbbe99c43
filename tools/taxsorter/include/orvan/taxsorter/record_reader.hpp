// FASTA and FASTQ text parsed record by record, as it arrives, into the record under
// construction: no record is ever held whole by the reader, whatever its length.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::base {
class InputStream;
}

namespace orvan::taxsorter {

class Rec;

// A source of input bytes: a file or a decompressing stream. `read` returns 0 at the end and
// throws PipelineError::io on failure.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t read(char* buffer, std::size_t n) = 0;
};

class Reader {
 public:
  explicit Reader(std::unique_ptr<ByteSource> source, std::size_t buffer_bytes = 16384);
  ~Reader();

  // The unread buffered bytes, refilled from the source when exhausted; empty at the end.
  std::string_view fill();
  void consume(std::size_t n) { pos_ += n; }
  // The next byte, consumed; nothing at the end.
  std::optional<unsigned char> byte();
  // Reads and discards the rest of the input (a decompressor then checks the stream's end).
  void drain();

  bool done() const { return done_; }
  void set_done() { done_ = true; }
  // Whether the input has old Mac line ends (no LF among its first bytes, as the shared line
  // reader tells them), where a lone CR ends a line; known once the first bytes are asked for.
  bool old_mac() const { return old_mac_; }
  char pending = 0;           // a consumed record marker (">" or "@") that starts the next record
  std::string name;           // the input's path, for messages
  std::uint64_t records = 0;  // mates read so far
  std::uint64_t lines = 0;    // line ends taken so far, for the place of a refusal
  std::size_t lone_crs = 0;   // lone CRs met so far in the line being read, in an LF file

 private:
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0, end_ = 0;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<base::InputStream> stream_;  // source_'s bytes, its first ones held until the line ends are told
  bool done_ = false;
  bool started_ = false;
  bool old_mac_ = false;
};

// Reads the next record's mate `mate_index` (0: first input, 1: mate input) into `rec`. True for
// a mate read; false at the end of the input. A truncated or malformed record, classification
// errors of the record and input errors throw PipelineError (a damaged record names the input
// and the record).
bool read_mate(Reader& reader, Rec& rec, int mate_index);

// True when another record starts in the rest of the input (consuming up to its marker).
bool another_record_follows(Reader& reader);

}  // namespace orvan::taxsorter
