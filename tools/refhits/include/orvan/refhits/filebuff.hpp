// Buffered sequence input (plain or gzip, from a path or standard input) and the FASTA record
// reader of template indexing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace orvan::base {
class InputStream;
}

namespace orvan::refhits {

class FileBuff {
 public:
  static constexpr std::size_t kSize = 1048576;

  // "--" reads standard input; gzip input (by its magic bytes) is decompressed, all members (zero
  // padding after the last taken, any other byte there refused).
  // With `read_ahead`, a regular file is read and decompressed on a thread of its own, a few
  // buffers ahead of the reader; what `refill` hands out, and when it throws, stay the same.
  static FileBuff open(const std::string& path, bool read_ahead = false);
  FileBuff(FileBuff&&) noexcept;
  FileBuff& operator=(FileBuff&&) noexcept;
  ~FileBuff();

  // Refills the buffer; returns the bytes now held (0 at the end). Throws on a read error, on
  // damaged gzip data and on a gzip stream that ends inside a member or has other bytes after
  // its last, naming the file.
  std::size_t refill();
  // True when the input is gzip-compressed (known once the first bytes were read).
  bool compressed() const;

  std::vector<unsigned char> buffer;
  std::size_t bytes = 0;
  std::size_t pos = 0;
  // The path as given, for messages; records read so far by the query reader.
  std::string name;
  std::uint64_t records = 0;
  // Whether the input has old Mac line ends, told by base::tell_line_ends (no LF among its first
  // bytes): only then does a lone CR end a line; in any other input a CR that no LF follows is a
  // byte of its line.
  bool old_mac = false;
  // Line ends the record readers have taken (in an LF input), for the place of a refusal.
  std::uint64_t lines = 0;

 private:
  struct Ahead;
  FileBuff();
  // Fills `into` from the stream as far as it goes; throws on a read error, naming the file.
  static std::size_t fill_from(base::InputStream& in, std::vector<unsigned char>& into);
  void stop_reading_ahead();
  std::unique_ptr<base::InputStream> in_;
  bool compressed_ = false;
  std::unique_ptr<Ahead> ahead_;
};

// After a CR that ended a line of an old Mac file (the CR taken): takes the rest of that line end. A run of CRs
// that an LF follows is one end (the CRs a Windows file may hold before its LF); a CR that no LF
// follows ends its line alone (old Mac files), and the CRs after it end lines of their own. A run
// that reaches the end of the buffered bytes is taken whole, and an LF after it with it.
void finish_cr_line_end(FileBuff& in);
// Refuses, in an LF input, a header line (the next line of `in`) that joins old Mac lines (see
// base::joins_old_mac_lines): records of a file with old Mac line ends joined to an LF one.
void check_header_line_ends(const FileBuff& in, std::string_view header);

// Reads the next record: the header (its line ends at an LF, or in an old Mac file also at a CR
// LF or a lone CR) without ">"
// and trailing white space, the sequence as
// letter codes (bytes coded 8 or 16 skipped). False at the end of input, and where no record
// begins (input that is not FASTA, whose bytes are then left unread: `in.pos < in.bytes`); a read
// error throws, and so does a byte that no sequence text holds (a NUL, say) in a sequence or in
// input that is not FASTA.
bool read_fasta_record(FileBuff& in, std::string& header, std::vector<std::uint8_t>& seq,
                       const std::array<std::uint8_t, 256>& table);

// Whether a byte is one that no sequence text holds (base::binary_byte's rule), and the message
// that refuses it in `in` ("<file>: binary byte 0x00 (not FASTA or FASTQ text)").
bool is_binary_byte(unsigned char c);
std::string not_sequence_text(const FileBuff& in, unsigned char c);
// After the last record `read_fasta_record` gave: throws when it stopped before the end of the
// input (text that is not FASTA, or an empty record that more records follow), which would
// otherwise be left out of the run silently.
void refuse_unread_fasta(const FileBuff& in);

// The header without its leading ">" characters; empty when it is not valid UTF-8.
std::string header_name(const std::string& header);

// Copies `from` to `to` ("rb" / "wb"); throws on failure.
void copy_file(const std::string& from, const std::string& to);
// The same into `out`, open for writing (`to` names it in messages), from where it is.
void copy_file(const std::string& from, std::FILE* out, const std::string& to);

}  // namespace orvan::refhits
