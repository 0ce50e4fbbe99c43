// The byte sinks the report writers write to, and the writers' error. A sink takes each
// piece of text as one write and adds no buffering, so a refused write is seen at once.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace orvan::base {
class OutputSet;
}

namespace orvan::search::cli {

class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all of `bytes`; on failure returns the sink's own error text.
  virtual std::optional<std::string> write(std::string_view bytes) = 0;
};

// Appends to a string (tests, in-memory callers).
class StringSink : public OutputSink {
 public:
  std::optional<std::string> write(std::string_view bytes) override {
    text.append(bytes);
    return std::nullopt;
  }
  std::string text;
};

// An open file descriptor written with write(2), no buffering. Owns the descriptor when
// asked to (closed by the destructor).
class FdSink : public OutputSink {
 public:
  FdSink(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdSink() override;
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;
  std::optional<std::string> write(std::string_view bytes) override;

 private:
  int fd_;
  bool owned_;
};

// The error of the report writers.
struct FormatError {
  enum class Kind { Io, Xml };
  Kind kind = Kind::Io;
  std::string text;  // the sink's error text, or the XML message

  static FormatError io(std::string sink_error) { return {Kind::Io, std::move(sink_error)}; }
  static FormatError xml(std::string message) { return {Kind::Xml, std::move(message)}; }
  // "Erreur I/O lors du formatage : {}" or "Erreur de formatage XML : {}".
  std::string message() const;
};

// Result of a writer: nothing on success.
using WriteResult = std::optional<FormatError>;

// The destination of a front end: "-" is standard output, locked for the life of the
// object so that two reports of one process never interleave; any other text is a file,
// written under a temporary name beside it and given its name by `commit` (a link is followed,
// a FIFO or a device is written into), so that a failed write (a full disk) never leaves a
// truncated report under the final name. Throws base::Error "Impossible de créer : {}" over
// the system error. A `scratch` file is not forced to disk (base::OutputSet's unsynced set).
class Destination {
 public:
  explicit Destination(const std::string& out, bool scratch = false);
  ~Destination();
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  OutputSink& sink() { return *sink_; }
  // Flushes the report and gives it its final name; throws base::Error. Without it the
  // temporary file is removed when the destination ends.
  void commit();

 private:
  std::unique_lock<std::mutex> stdout_lock_;
  std::unique_ptr<base::OutputSet> outputs_;
  std::string path_;
  int fd_ = -1;
  std::optional<FdSink> sink_;
};

}  // namespace orvan::search::cli
