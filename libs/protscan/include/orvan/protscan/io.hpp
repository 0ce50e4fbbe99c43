// The protein aligner's file layer: a buffered reader that undoes gzip by itself, a buffered
// writer that can compress and counts what it writes, and one error type for both.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::protscan {

class IoError : public base::Error {
 public:
  enum class Kind { Io, EndOfStream, Format, FileOpen, NotSupported };
  IoError(Kind kind, std::string payload = {});
  Kind kind() const { return kind_; }
  const std::string& payload() const { return payload_; }
  // The variant name, with the payload in parentheses where it carries one.
  std::string debug() const;

 private:
  Kind kind_;
  std::string payload_;
};

namespace InputFileFlags {
inline constexpr std::uint32_t BUFFERED = 0x1;  // accepted, changes nothing
inline constexpr std::uint32_t NO_AUTODETECT = 0x2;
}  // namespace InputFileFlags

// True when the next two bytes of the open descriptor are 1F 8B; the position is kept.
bool is_gzipped(int fd);

class InputFile {
 public:
  // A device or a socket is refused unopened (FileOpen, "<path>: <why>"); a FIFO is read once.
  static InputFile open(const std::string& path, std::uint32_t flags = 0);
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;
  ~InputFile();

  const std::string& path() const { return path_; }
  bool is_gzip() const { return gzip_; }
  void set_remove_on_close(bool on) { remove_on_close_ = on; }
  // Bytes handed to the caller so far (after decompression).
  std::uint64_t position() const { return filled_ - (end_ - pos_); }

  void read_exact(std::span<std::uint8_t> out);
  std::int32_t read_i32();
  std::uint32_t read_u32();
  std::int64_t read_i64();
  std::uint64_t read_u64();
  double read_f64();
  // One read of at most out.size() bytes; 0 at the end of the file.
  std::size_t read(std::span<std::uint8_t> out);
  // Appends bytes up to the delimiter (consumed, not stored); false when the file ended first.
  bool read_to(std::vector<std::uint8_t>& out, std::uint8_t delimiter);
  std::string read_c_str();
  void seek_forward(std::uint64_t n);
  bool seek_forward_byte(std::uint8_t b);
  // Closes the file and removes it when it was marked for removal (a failed removal is ignored).
  void close_and_delete();

 private:
  InputFile(std::string path, int fd, bool gzip, std::unique_ptr<base::InputStream> stream = nullptr);
  bool fill();  // false at the end of the file
  template <class T>
  T read_le();
  void close_handles();

  std::string path_;
  int fd_ = -1;
  bool gzip_ = false;
  // A gzip file, or a FIFO read once as a stream (its first bytes cannot be looked at and read
  // again by seeking); the stream owns the descriptor.
  std::unique_ptr<base::InputStream> stream_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t pos_ = 0, end_ = 0;
  std::uint64_t filled_ = 0;
  bool remove_on_close_ = false;
};

enum class Compressor : int { None = 0, Gzip = 1 };

class OutputFile {
 public:
  static OutputFile create(const std::string& path, Compressor compressor = Compressor::None);
  static OutputFile create(const std::string& path, int compressor);
  // Takes over `fd`, open for writing on the plain file `path` (closed with the file): a file
  // claimed exclusively is written through the descriptor that claimed it, never reopened by name.
  static OutputFile adopt(std::string path, int fd);
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;
  ~OutputFile();

  const std::string& path() const { return path_; }
  std::uint64_t position() const { return position_; }

  void write_all(std::span<const std::uint8_t> bytes);
  void write_all(std::string_view bytes);
  void write_i32(std::int32_t v);
  void write_i64(std::int64_t v);
  void write_f64(double v);
  void write_c_str(std::string_view text);
  // Plain files only; a gzip file gives NotSupported and nothing moves.
  void seek(std::uint64_t position);
  void flush();
  void close();

 private:
  OutputFile(std::string path, int fd, void* gz);
  void drain();  // hands the buffered bytes to the file or the encoder
  void put(const std::uint8_t* p, std::size_t n);

  std::string path_;
  int fd_ = -1;
  void* gz_ = nullptr;
  std::vector<std::uint8_t> buf_;
  std::uint64_t position_ = 0;
};

// Reads fixed-width fields from a borrowed input file.
class Deserializer {
 public:
  explicit Deserializer(InputFile& in) : in_(in) {}
  std::string read_c_str() { return in_.read_c_str(); }
  void read_exact(std::span<std::uint8_t> out) { in_.read_exact(out); }
  bool seek_forward_byte(std::uint8_t b) { return in_.seek_forward_byte(b); }
  double read_f64() { return in_.read_f64(); }
  std::int32_t read_i32() { return in_.read_i32(); }
  std::int64_t read_i64() { return in_.read_i64(); }
  std::uint32_t read_u32() { return in_.read_u32(); }
  std::uint64_t read_u64() { return in_.read_u64(); }

 private:
  InputFile& in_;
};

// A record written as its u64 size and that many bytes; finish() lands on the next record even
// when this reader knows fewer fields than the writer wrote.
class DynamicRecordReader {
 public:
  explicit DynamicRecordReader(Deserializer& d);
  void read_bytes(std::span<std::uint8_t> out);
  std::int32_t read_i32();
  std::uint32_t read_u32();
  std::uint64_t read_u64();
  void finish();
  std::uint64_t size() const { return size_; }
  std::uint64_t consumed() const { return consumed_; }

 private:
  Deserializer& d_;
  std::uint64_t size_;
  std::uint64_t consumed_ = 0;
};

}  // namespace orvan::protscan
