// FASTQ readers: one input (plain, gzip or standard input) and a pair of inputs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "orvan/readscrub/read.hpp"

namespace orvan::base {
class LineReader;
}

namespace orvan::readscrub {

// Where the bytes of a reader come from. Failures throw InputError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to n bytes; 0 means the end of the input.
  virtual std::size_t read(char* out, std::size_t n) = 0;
};

class FastqReader {
 public:
  // Opens the input: "-" or "/dev/stdin" is standard input; a name ending in ".gz" is gzip.
  // Throws InputError when the input cannot be opened.
  FastqReader(std::string path, bool phred64);
  ~FastqReader();
  FastqReader(const FastqReader&) = delete;
  FastqReader& operator=(const FastqReader&) = delete;

  // Opens like the constructor but ends the program on failure.
  static std::unique_ptr<FastqReader> open_or_exit(const std::string& path, bool phred64);

  // Reads the next record into `read`; false at the end of the input. Throws InputError.
  bool try_read(Read& read);
  // Reads one line without its line end; false when no byte was left. Throws InputError.
  bool get_line(std::string& line);

  const std::string& path() const { return path_; }
  std::uint64_t record_count() const { return record_count_; }
  bool is_gzip() const { return is_gzip_; }

 private:
  std::string path_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<base::LineReader> lines_;
  std::uint64_t record_count_ = 0;
  std::uint64_t line_number_ = 0;  // lines read so far, for messages
  std::uint64_t stray_line_ = 0;   // the first line skipped outside a record (0: none yet)
  std::string stray_text_;         // its first bytes
  bool is_gzip_ = false;
  bool phred64_ = false;
  bool at_eof_ = false;
  std::string header_, seq_, sep_, qual_;
};

// Checks that `bytes` is UTF-8; throws InputError naming `what`, the path and the record.
void check_utf8(std::string_view bytes, const char* what, const std::string& path, std::uint64_t record);

// Read pairs from two files in step, or from one interleaved file.
class FastqReaderPair {
 public:
  static constexpr std::uint64_t kPackSize = 1000;
  // Opens path1 then (unless interleaved) path2. Throws InputError.
  FastqReaderPair(const std::string& path1, const std::string& path2, bool phred64, bool interleaved);
  // Like the constructor but ends the program on failure.
  static std::unique_ptr<FastqReaderPair> open_or_exit(const std::string& path1, const std::string& path2, bool phred64,
                                                       bool interleaved);
  // Reads the next pair; false at the end. Throws InputError (also when the files differ in length).
  bool read(Read& r1, Read& r2);

 private:
  std::unique_ptr<FastqReader> left_;
  std::unique_ptr<FastqReader> right_;
  std::uint64_t pair_count_ = 0;
  bool interleaved_ = false;
};

}  // namespace orvan::readscrub
