// File opening with mode words, whole-buffer writes and exact reads shared by refhits' tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::refhits {

// A failure that carries its own message and the exit status the program ends with.
class ExitError : public base::Error {
 public:
  ExitError(std::string message, int status) : base::Error(std::move(message)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` with "rb", "wb", "ab" or "wb+"; an unknown mode or an open failure throws.
FilePtr open_with_mode(const std::string& path, const std::string& mode);

// Refuses, before it is opened, an input that is a device, a socket or (when it is read more than
// once, by position or in place) a FIFO, with the ExitError that `open_with_mode` gives for it
// ("\nFilename:\t<path>\nError: it is <reason>\n", status 1).
void refuse_special_input(const std::string& path, base::InputReads reads = base::InputReads::repeatedly);

// A file written under a temporary name beside `path` and renamed onto it by `commit`, so a
// reader never meets a half-written file; dropped without commit, the temporary goes away. A
// link is followed and a FIFO or device written into, as every output is.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  std::FILE* get() const { return file_.get(); }
  const std::string& path() const { return path_; }
  // Flushes, closes and renames; throws on failure.
  void commit();

 private:
  std::string path_, target_, temp_;  // temp_ empty: a FIFO or device written into
  FilePtr file_;
};

// A result text written whole under a temporary name and renamed into place: plain, or gzip
// compressed (fast level). Throws on failure and leaves no temporary behind.
void write_text_file(const std::string& path, const std::string& text);
void write_gzip_file(const std::string& path, const std::string& text);

// The result files of one run: each is written whole under a temporary name, and none takes its
// final name until `commit`, so a run that fails part way (a full disk on the third file) leaves
// every earlier result as it was and no temporary behind. Dropped without commit, the
// temporaries go away. Throws base::Error naming the file.
class ResultFiles {
 public:
  ResultFiles();
  ~ResultFiles();
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;
  void text(const std::string& path, const std::string& text);
  // gzip compressed at the fast level.
  void gzip(const std::string& path, const std::string& text);
  void commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The same commit for result files that are written as the run goes rather than held whole: each
// output is opened under a temporary name when declared, `write` sends a text to it (compressing a
// gzip one as it goes) and empties the text, and `commit` finishes every file and gives them all
// their final names together. Dropped without commit, the temporaries go away. Throws base::Error
// naming the file.
class ResultStream {
 public:
  ResultStream();
  ~ResultStream();
  ResultStream(const ResultStream&) = delete;
  ResultStream& operator=(const ResultStream&) = delete;
  void text(const std::string& path);
  // gzip compressed at the fast level.
  void gzip(const std::string& path);
  bool has(const std::string& path) const;
  void write(const std::string& path, std::string& text);
  void commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Refuses, before anything is opened, an output named `prefix` + one of `suffixes` that is one
// of `inputs` by file identity (a mapping run's consensus over its reads, an index over its
// own sequence file), and a prefix that names a device or a descriptor (/dev/stdout). Throws
// base::Error.
void refuse_prefix_outputs_over_inputs(const std::vector<std::string>& inputs, const std::string& prefix,
                                       const std::vector<std::string>& suffixes);

// Writes every byte; throws on failure.
void cfwrite(std::FILE* f, std::span<const std::byte> bytes);

// The readers' texts for a file that ends before its content does: read, or mapped.
inline constexpr char kShortRead[] = "failed to fill whole buffer";
inline constexpr char kShortMapping[] = "index mmap tronqué";
// Whether `e` began as one of them (a file cut short, which callers name).
bool is_short_read(const base::Error& e);
// Gives a short read that names no file yet the file it was reading: "<path>: cut short".
void name_cut_file(base::Error& e, const std::string& path);

// Bytes left after the current position of a regular file, or the largest count for a stream
// whose size is unknown: an array a header claims beyond the file's end is refused before its
// memory is taken (a damaged count would otherwise allocate gigabytes and then fail).
std::uint64_t bytes_left(std::FILE* f);

// Reads exactly `out.size()` bytes; a short read throws kShortRead.
void read_exact(std::FILE* f, std::span<std::byte> out);
// One little-endian u32 / u64 read exactly.
std::uint32_t read_u32(std::FILE* f);
std::uint64_t read_u64(std::FILE* f);

}  // namespace orvan::refhits
