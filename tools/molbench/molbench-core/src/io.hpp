// Buffered, decompressed input read by lines, and the buffered output every command writes to.
#pragma once
#include <memory>
#include <optional>
#include <orvan/base/stream.hpp>
#include <string>
#include <string_view>
#include <utility>

namespace orvan::molbench {

class LineReader {
 public:
  // With `read_ahead`, the bytes after the first buffer are read (and decompressed) on a thread
  // of their own while the lines are parsed; the first buffer is read here, so that readers
  // opened ahead of their turn (and checked by their first bytes) hold no thread.
  // `name` is the path the bytes come from, for messages.
  explicit LineReader(std::unique_ptr<base::InputStream> in, bool read_ahead = false, std::string name = {});
  // The next unread byte, without consuming it; none at the end.
  std::optional<char> peek();
  // The byte `k` places after the next unread one, without consuming anything; none past the end.
  std::optional<char> peek_at(std::size_t k);
  // Consumes the byte `peek` showed.
  void skip() { ++pos_; }
  // Consumes an empty line (LF, or CR LF) passed over before the first record, counted as read so
  // that the lines after it keep their numbers.
  void skip_empty_line(bool crlf) {
    pos_ += crlf ? 2 : 1;
    ++read_lines_;
    ++skipped_lines_;
  }
  // The empty lines `skip_empty_line` passed over.
  std::uint64_t skipped_lines() const { return skipped_lines_; }
  // Reads one line without its line feed (and carriage return); false at the end.
  bool getline(std::string& line);
  enum class Line { end, terminated, unterminated };
  // Reads one line without its line feed, carriage returns kept; tells whether it had one. In a
  // file with old Mac line ends (no LF among its first bytes, see base::LineEnds) a lone CR or a
  // CR LF ends a line too, so such a file reads as its LF twin.
  Line read_line(std::string& line);
  // Reads up to `n` bytes from where the lines stopped, without looking for line ends; 0 at the end.
  std::size_t read(char* out, std::size_t n);
  // The path the bytes come from, for messages; empty when the reader was not opened by path.
  const std::string& name() const { return name_; }
  // From now on every line read is refused, naming the path, when it holds a binary byte (a NUL,
  // say): for files of text that is no sequence, whose readers would otherwise skip such lines.
  void refuse_binary_lines() { text_ = true; }
  // From now on `read_line` refuses a line that joins old Mac lines to LF ones (see
  // base::joins_old_mac_lines), naming the path and the line: for a reader of sequences.
  void refuse_joined_line_ends() { sequences_ = true; }
  // The text an input begins with runs on past what its opener looked at for a first FASTA
  // header: the FASTA reader that reaches the end without finding one refuses the input with
  // `message`, the opener's own refusal.
  void refuse_without_header(std::string message) { no_header_refusal_ = std::move(message); }
  const std::string& no_header_refusal() const { return no_header_refusal_; }

 private:
  bool fill();
  void tell_line_ends();
  void check_text(const std::string& line);
  std::unique_ptr<base::InputStream> in_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool ahead_wanted_ = false;
  bool text_ = false;
  bool sequences_ = false;
  bool told_ = false, old_mac_ = false;  // the line ends, told before the first byte is read
  std::uint64_t lines_ = 0;
  std::uint64_t read_lines_ = 0;  // lines `read_line` gave, and the empty ones passed over before
  std::uint64_t skipped_lines_ = 0;
  std::string name_;
  std::string no_header_refusal_;
};

// Opens a path ("-" for standard input), recognising compression by content; a regular file is
// read ahead of the parser when more than one thread is set. An input read more than once (a
// first pass that counts or looks, then the work) says so: a FIFO, whose bytes come once, is
// then refused by name before it is opened, as a device always is.
std::unique_ptr<LineReader> open_reader(const std::string& path, base::InputReads reads = base::InputReads::once);
// Opens a file of text that is no sequence file (a pattern, region, feature, key-value or primer
// file) as `open_reader` does, its lines refused with the file named when they hold binary bytes:
// "read <path>: line <n>: binary byte 0x00 (not text)".
std::unique_ptr<LineReader> open_text_reader(const std::string& path);
// Opens a file of text as the plain file its name names: "-" is a file of that name (not the
// standard input) and a compressed file gives its compressed bytes. It is declared an input (no
// output may replace it), a device is refused by name, and its lines are refused as
// `open_text_reader`'s are when they hold binary bytes. Throws base::InputError when the file
// cannot be opened.
std::unique_ptr<LineReader> open_plain_text_reader(const std::string& path);
// "open <path>: <why>" of an input the opener refused or could not open (the system's reason
// lower-cased, as every path error words it, or "it is a character device, ..." for a refused
// special file), for messages worded around it.
std::string open_failure_text(const std::string& path, const base::InputError& e);
// The same failure as the toolkit's opener words it: "stat <path>: <reason>" when the path's status
// cannot be read (a missing file), else as open_failure_text.
std::string reader_failure_text(const std::string& path, const base::InputError& e);
// "open <path>: <reason>" (the reason lower-cased) of an output the shared opener could not make,
// from its message; any other message is returned as it is.
std::string output_open_failure(const std::string& path, const std::string& message);

enum class CompressionKind { none, gzip, xz, zstd, bzip2 };

// The compression an output file name asks for, by its ending in any letter case.
CompressionKind compression_from_path(const std::string& path);
// The level to write at; -1 means not set. Throws base::Error when it is out of range.
int resolve_compress_level(CompressionKind kind, std::int64_t level);

class OutputWriter {
 public:
  // `path` none or "-": standard output, always plain. A file is compressed by its name.
  // `scratch`: a file the command reads back itself (a plain copy of its input), which takes its name
  // at `finish` (base::OutputOptions::scratch).
  explicit OutputWriter(const std::optional<std::string>& path, std::int64_t level = -1, bool scratch = false);
  ~OutputWriter();
  void write(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= (1u << 20)) drain();
  }
  void put(char c) { buf_.push_back(c); }
  // Hands the buffered text to the stream (for outputs read while the command runs).
  void flush() { drain(); }
  // Writes everything out and closes the target (renaming a file into place).
  void finish();

 private:
  void drain();
  std::unique_ptr<base::OutputStream> out_;
  std::string buf_;
};

}  // namespace orvan::molbench
