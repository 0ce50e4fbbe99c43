// Byte sinks of the program's text output (listing, set-up progress, result table): a
// buffered writer over a file descriptor and an in-memory sink for tests. A failed write
// throws base::Error with the system's text ("<text> (os error <n>)"), without context.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::contigscreen {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
};

// Buffers writes to `fd` in a block of `capacity` bytes (8192 by default). The descriptor
// stays owned by the caller; flush() before dropping the writer, which flushes nothing
// itself so that a write error is never lost in a destructor.
class FdSink final : public Sink {
 public:
  explicit FdSink(int fd, std::size_t capacity = 8192);
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  void write_all(const char* data, std::size_t size);
  int fd_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

// Collects everything written, for tests and callers that want the text.
class StringSink final : public Sink {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  void flush() override {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The system's text of an error number: "<text> (os error <n>)".
std::string system_error_text(int error_number);

}  // namespace orvan::contigscreen
