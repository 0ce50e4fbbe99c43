// Byte streams: one interface for reading, one for writing, with a backend per compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "orvan/base/error.hpp"

namespace orvan::base {

enum class Compression { none, gzip, bzip2, xz, zstd };

// Names a compression for messages ("gzip", "bzip2", "xz", "zstd", "none").
std::string_view compression_name(Compression c);

// Recognises a compressed stream by its first bytes (at least 6 are needed for xz).
Compression detect_compression(const unsigned char* head, std::size_t n);
// The same for bytes held as text (a file read whole).
inline Compression detect_compression(std::string_view bytes) {
  return detect_compression(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}
// The compression of a regular file, from its first bytes; none for anything else (a FIFO or a
// device is never read here: its bytes would be lost to the reader that follows) and for a file
// that cannot be read (its reader reports that). For programs that read plain text only and
// name the compression when they refuse a compressed input.
Compression file_compression(const std::filesystem::path& path);
// Why a program that reads plain text refuses a compressed input, to follow "<file>: ":
// "<compression>-compressed; <reader> reads <plain> only (decompress it first)", `reader` naming
// the program (or its command) and `plain` what it reads ("plain FASTA", "plain files").
std::string compressed_input_reason(Compression c, std::string_view reader, std::string_view plain);
// The same for the programs whose messages are French: "fichier compressé (<compression>) :
// <reader> lit <plain> (décompressez-le d'abord)", `plain` as "du FASTA non compressé".
std::string compressed_input_reason_fr(Compression c, std::string_view reader, std::string_view plain);

// A source of bytes. `read` fills up to n bytes and returns how many it gave; 0 means the end.
// Failures (I/O, corrupt or truncated compressed data) throw base::Error.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual std::size_t read(char* buffer, std::size_t n) = 0;
  // Bytes consumed from the underlying file so far (compressed bytes for compressed input).
  virtual std::uint64_t raw_bytes_read() const = 0;
};

// A reader of a program's own (anything with `std::size_t read(char*, std::size_t)`) as an input
// stream, counting what it hands out: so a program's source can feed the shared readers. `source`
// must outlive the stream.
template <class Source>
class SourceStream final : public InputStream {
 public:
  explicit SourceStream(Source& source) : source_(source) {}
  std::size_t read(char* buffer, std::size_t n) override {
    const std::size_t k = source_.read(buffer, n);
    bytes_ += k;
    return k;
  }
  std::uint64_t raw_bytes_read() const override { return bytes_; }

 private:
  Source& source_;
  std::uint64_t bytes_ = 0;
};

// A file that is neither a regular file nor a folder, as far as reading it as an input goes.
// `closed`: a name of a standard descriptor ("-" or /dev/stdin for 0; /dev/fd/N, /proc/self/fd/N
// for 0, 1 or 2) that was closed when the program started, whose number /dev/null only holds.
enum class SpecialFile { none, fifo, character_device, block_device, socket, closed };

// How a program reads an input: once from its start to its end (as a stream), or more than once
// (a pass that checks, counts or indexes it, then the work; or reading it again by position).
enum class InputReads { once, repeatedly };

// The special kind of `path`, links followed (so /dev/stdin and a process substitution are what
// they lead to); none for a regular file, a folder, "-" (the standard input, read whatever it is)
// and a path that cannot be looked at (its opening then tells why); closed for a standard stream
// closed at the program's start ("-" among them), whatever holds its number now.
SpecialFile special_file(const std::filesystem::path& path);
// The same for an open descriptor.
SpecialFile special_file(int fd);
// Names a kind for messages: "a FIFO", "a character device", "a block device", "a socket", "a
// standard stream closed when the program started"; and "un tube nommé (FIFO)", "un périphérique
// caractère", "un périphérique bloc", "une socket", "un flux standard fermé au démarrage du
// programme" for the programs whose messages are French. Empty for none.
std::string_view special_file_name(SpecialFile kind);
std::string_view special_file_name_fr(SpecialFile kind);
// Whether an input of that kind is refused: a device always (it may never end, as /dev/zero, or
// wait on a person, as a terminal), a socket always (it is no file to open), a closed stream always
// (the /dev/null there is not the user's input), a FIFO when it is read more than once (its bytes
// come once: a second opening waits for a writer that is gone).
bool refused_input(SpecialFile kind, InputReads reads);
// Why an input of that kind is refused, to follow "X is" or "it is": "a character device, not a file
// (a device may never end)", "a socket, not a file", "a standard stream closed when the program
// started: there is nothing to read", "a FIFO, whose bytes can be read only once, and this input is
// read more than once: give a regular file". Empty when it is not refused.
std::string refused_input_reason(SpecialFile kind, InputReads reads);
// The same for the programs whose messages are French, for an input read more than once, to
// follow "X est": "un périphérique caractère, pas un fichier", "un flux standard fermé au démarrage
// du programme : rien à lire", and for a FIFO "un tube nommé (FIFO),
// lu une seule fois, alors que <read_twice> : donner un fichier" (`read_twice` says what is read
// more than once, as "les contigs sont lus deux fois"). Empty for none.
std::string refused_input_reason_fr(SpecialFile kind, std::string_view read_twice);

// An input refused or not opened. Its message is the opener's ("cannot read <path>: it is <reason>",
// "cannot open <path>: <system text>"); a program that words its own message takes the parts:
// `special` is the refused kind (none when the opening itself failed), `reason` the text that
// follows "it is" (refused_input_reason) or the system's text, `error_number` the failed call's
// errno (0 for a refusal).
class InputError : public Error {
 public:
  InputError(std::string message, SpecialFile special, std::string reason, int error_number)
      : Error(std::move(message)), special(special), reason(std::move(reason)), error_number(error_number) {}
  SpecialFile special;
  std::string reason;
  int error_number;
};

// The refusal as an error code, for a program whose failures are std::error_code: its message is
// refused_input_reason(kind, reads).
std::error_code refused_input_code(SpecialFile kind, InputReads reads);

// Throws InputError "cannot read <path>: it is <reason>" when `path` is refused as an input read that
// way; anything else (a file, a folder, a missing path, "-") is left to the opening. Looks at the
// path only, without opening it (opening a device can act on it, opening a FIFO waits).
void check_input(const std::filesystem::path& path, InputReads reads = InputReads::once);
// Opens `path` for reading as an input read `reads` and returns its descriptor, which the caller
// closes: check_input first, then the same check on the opened descriptor (the path may have been
// replaced in between). Failures throw InputError. For a program with a reader of its own; the
// others take open_input or open_raw.
int open_input_descriptor(const std::filesystem::path& path, InputReads reads = InputReads::once);

// Opens a file (or "-" for standard input) and undoes gzip (every member; see gzip_decoding),
// bzip2, xz or zstd when its content says so; plain otherwise.
std::unique_ptr<InputStream> open_input(const std::filesystem::path& path);
// The same over an already open raw stream; `name` is used in messages.
std::unique_ptr<InputStream> decompressing(std::unique_ptr<InputStream> raw, std::string name);
// Undoes gzip over a raw stream that holds it: every member, then the end of the file by the one
// rule of every reader (zero padding after the last member taken, any other byte there refused;
// see GzipMembers). For a reader that takes plain and gzip input only and tells them apart itself.
std::unique_ptr<InputStream> gzip_decoding(std::unique_ptr<InputStream> raw, std::string name);
// Raw bytes of a file without decompression. Both openings read a named input once: a device
// or a socket is refused (check_input), a FIFO is read as a stream; standard input ("-") is
// read whatever it is.
std::unique_ptr<InputStream> open_raw(const std::filesystem::path& path);
// Raw bytes of a descriptor opened by open_input_descriptor, which the stream owns and closes;
// `name` is used in messages.
std::unique_ptr<InputStream> descriptor_input(int fd, std::string name);
// The first `n` bytes of `in` (fewer where it ends before), for a caller that looks at them
// before it reads the rest (and gives them back through prefixed_input).
std::string read_head(InputStream& in, std::size_t n);
// `head` (bytes a caller took from `rest` to look at them), then the rest of `rest`: a stream
// that is looked at before it is read still reads its input once.
std::unique_ptr<InputStream> prefixed_input(std::string head, std::unique_ptr<InputStream> rest);
// Bytes already in memory, as they are (no decompression).
std::unique_ptr<InputStream> memory_input(std::string data);
// Bytes the caller keeps alive as long as the stream, read in place (no copy, no decompression).
std::unique_ptr<InputStream> view_input(std::string_view data);
// Reads `in` on a thread of its own, up to `blocks` blocks of `block_size` bytes ahead of the
// caller, so that decompressing a file overlaps with parsing it. The bytes are those `in` gives,
// in order; a failure of `in` is thrown by `read` once the bytes before it are served.
// `raw_bytes_read` counts what the thread has consumed. Opt-in: open_input does not do it.
std::unique_ptr<InputStream> read_ahead(std::unique_ptr<InputStream> in, std::size_t block_size = 1 << 20,
                                        std::size_t blocks = 4);
// Reads a whole stream into a string.
std::string read_all(InputStream& in);

// A sink of bytes. `finish` flushes and closes; a stream destroyed without `finish`
// discards what it would have written where it can (see open_output).
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual void write(const char* data, std::size_t n) = 0;
  void write(std::string_view s) { write(s.data(), s.size()); }
  virtual void finish() = 0;
};

struct OutputOptions {
  Compression compression = Compression::none;  // none or gzip
  int level = 6;                                // gzip level 1..12 (libdeflate scale)
  // Write to a temporary file beside the target and rename it on finish, so the target
  // never holds a half-written file (links followed, FIFOs and devices written through, as
  // OutputSet does). Off for "-" (standard output).
  bool atomic = true;
  // A scratch file that the writing process reads back and removes itself: not forced to disk, and
  // given its name at `finish` even while a PublishedTogether holds the run's outputs back.
  bool scratch = false;
};

// Opens a file (or "-" for standard output) for writing. A standard output closed at the program's
// start is refused at the first write there (claim_standard_output, orvan/base/program_start.hpp).
std::unique_ptr<OutputStream> open_output(const std::filesystem::path& path, OutputOptions options = {});

// Compresses `data` into one complete gzip member appended to `out`. Members written
// one after another form a valid multi-member gzip file, which lets blocks be compressed
// in parallel and written in order.
void gzip_member(std::string_view data, int level, std::string& out);

}  // namespace orvan::base
