// Byte streams: one interface for reading, one for writing, with a backend per compression.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orvan::base {

enum class Compression { none, gzip, bzip2, xz, zstd };

// Names a compression for messages ("gzip", "bzip2", "xz", "zstd", "none").
std::string_view compression_name(Compression c);

// Recognises a compressed stream by its first bytes (at least 6 are needed for xz).
Compression detect_compression(const unsigned char* head, std::size_t n);
// The compression of a regular file, from its first bytes; none for anything else (a FIFO or a
// device is never read here: its bytes would be lost to the reader that follows) and for a file
// that cannot be read (its reader reports that). For programs that read plain text only and
// name the compression when they refuse a compressed input.
Compression file_compression(const std::filesystem::path& path);

// A source of bytes. `read` fills up to n bytes and returns how many it gave; 0 means the end.
// Failures (I/O, corrupt or truncated compressed data) throw base::Error.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual std::size_t read(char* buffer, std::size_t n) = 0;
  // Bytes consumed from the underlying file so far (compressed bytes for compressed input).
  virtual std::uint64_t raw_bytes_read() const = 0;
};

// Opens a file (or "-" for standard input) and undoes gzip (every member), bzip2, xz or zstd
// when its content says so; plain otherwise.
std::unique_ptr<InputStream> open_input(const std::filesystem::path& path);
// The same over an already open raw stream; `name` is used in messages.
std::unique_ptr<InputStream> decompressing(std::unique_ptr<InputStream> raw, std::string name);
// Raw bytes of a file without decompression.
std::unique_ptr<InputStream> open_raw(const std::filesystem::path& path);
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
};

// Opens a file (or "-" for standard output) for writing.
std::unique_ptr<OutputStream> open_output(const std::filesystem::path& path, OutputOptions options = {});

// Compresses `data` into one complete gzip member appended to `out`. Members written
// one after another form a valid multi-member gzip file, which lets blocks be compressed
// in parallel and written in order.
void gzip_member(std::string_view data, int level, std::string& out);

}  // namespace orvan::base
