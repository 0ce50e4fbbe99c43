// An append-only byte store with a fixed memory buffer that spills to a private temporary file,
// and a hard limit on what it may hold. Workers and long records write any amount of text into
// spools while the process's memory stays within the plan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace orvan::taxsorter {

class Spool {
 public:
  // Failures throw PipelineError::io ("spool buffer must be positive", "spool buffer").
  explicit Spool(std::string folder = default_folder(), std::size_t buffer_bytes = 65536,
                 std::uint64_t limit = ~std::uint64_t(0));
  Spool(Spool&& other) noexcept;
  Spool& operator=(Spool&& other) noexcept;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();

  // Empty: the system's temporary folder (base::temp_folder), found when the spool first spills.
  static std::string default_folder();

  // Takes the whole piece; a failure leaves the spool failed until the next clear.
  void write_all(std::string_view bytes);
  // Empties the content; a spilled file is truncated, never deleted.
  void clear();
  // Spills the buffer (no source) or `bytes` to the file, creating it on first use.
  void to_disk(const char* source, std::size_t length);

  // Writes the first n bytes of the content to `sink` (anything with write_all(string_view)).
  template <class Sink>
  void copy_prefix(Sink& sink, std::uint64_t n) const {
    copy_prefix_to(n, [&](std::string_view piece) { sink.write_all(piece); });
  }
  // The whole content as text (tests and small texts).
  std::string contents() const;

  void set_count_only(bool on) { count_only_ = on; }
  bool count_only() const { return count_only_; }
  std::uint64_t total() const { return total_; }
  std::uint64_t spilled_bytes() const { return spilled_; }
  bool empty() const { return total_ == 0; }
  bool has_file() const { return fd_ >= 0; }
  bool failed() const { return failed_; }
  // The last two bytes written, oldest first (zeros after a clear).
  std::pair<char, char> tail() const { return {tail_[0], tail_[1]}; }
  std::size_t buffer_capacity() const { return capacity_; }

 private:
  int fd_ = -1;
  std::string folder_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t fill_ = 0;
  std::uint64_t spilled_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t limit_ = 0;
  char tail_[2] = {0, 0};
  bool failed_ = false;
  bool count_only_ = false;

  void create_file();
  template <class F>
  void copy_prefix_to(std::uint64_t n, F&& emit) const;
  // Reads `length` bytes at `offset` of the file; throws on a short file.
  void read_file_at(char* out, std::size_t length, std::uint64_t offset) const;
  [[noreturn]] void copy_refused() const;
};

template <class F>
void Spool::copy_prefix_to(std::uint64_t n, F&& emit) const {
  if (failed_ || count_only_ || n > total_) copy_refused();
  std::uint64_t copied = 0;
  if (spilled_ > 0) {
    char chunk[8192];
    const std::uint64_t from_file = spilled_ < n ? spilled_ : n;
    while (copied < from_file) {
      const std::size_t len = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, from_file - copied));
      read_file_at(chunk, len, copied);
      emit(std::string_view(chunk, len));
      copied += len;
    }
  }
  if (n > copied) emit(std::string_view(buffer_.get(), static_cast<std::size_t>(n - copied)));
}

}  // namespace orvan::taxsorter
