// A buffered text sink over a file descriptor (the report file or standard output).
#pragma once

#include <string>
#include <string_view>

namespace orvan::trnaseek {

class Writer {
 public:
  // Writes to `fd`, which stays owned by the caller; nothing is written before `flush`
  // or until the buffer holds 64 KiB.
  explicit Writer(int fd) : fd_(fd) {}
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void put(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= 65536) flush();
  }
  void put(char c) {
    buffer_.push_back(c);
    if (buffer_.size() >= 65536) flush();
  }
  // Writes out what is buffered; returns false when the descriptor refused it.
  bool flush();
  bool failed() const { return failed_; }
  // The errno of the write that failed (0 while none has).
  int error() const { return error_; }

 private:
  int fd_;
  bool failed_ = false;
  int error_ = 0;
  std::string buffer_;
};

// Writes a whole message to standard error (unbuffered, as the finder's messages are).
void write_error(std::string_view text);

}  // namespace orvan::trnaseek
