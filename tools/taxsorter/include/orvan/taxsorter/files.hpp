// The classifier's files at both ends of a run: gzip detection and input opening, the
// destination of the per-sequence lines, and report files published by rename only once the
// run has succeeded, so a failed run never leaves a partial file under a final name.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/taxsorter/record_reader.hpp"

namespace orvan::taxsorter {

// The one failure value of a run: its message (printed once, by the entry) and exit status.
class Sortie : public std::runtime_error {
 public:
  Sortie(std::string message, int code) : std::runtime_error(std::move(message)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

enum class InputCompression { plain, gzip };

// Decided once per run from the flags and the first input's first two bytes; throws Sortie.
InputCompression detect_input_compression(bool gzip_flag, bool bzip2_flag, const std::string& first_input);

// Refuses (exit 2, the file named) an input that is a device or a socket; a FIFO passes.
void refuse_special_input(const std::string& path);

// Opens an input as a record reader (16384-byte buffer), refused as above; throws Sortie.
std::unique_ptr<Reader> open_input_reader(const std::string& path, InputCompression compression);

// "<folder>/.<name>.orvan-partial-<pid>"
std::string temporary_name(const std::string& final_path);

// Anything the per-sequence lines can be written to; failures throw PipelineError::io.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void write_all(std::string_view bytes) = 0;
};

// Where the per-sequence lines go: nowhere, standard output, or a file published at the end.
class Destination final : public LineSink {
 public:
  enum class Kind { nothing, standard, file };
  static Destination discard() { return Destination(Kind::nothing, {}); }
  static Destination standard_output() { return Destination(Kind::standard, {}); }
  static Destination file(std::string final_path) { return Destination(Kind::file, std::move(final_path)); }
  Destination(Destination&& other) noexcept;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  // Removes a temporary file not yet published; standard output gets what is buffered.
  ~Destination() override;

  // Throws PipelineError::io.
  void write_all(std::string_view bytes) override;
  void flush();
  // Renames the temporary file over the final name; throws Sortie.
  void publish();

 private:
  Destination(Kind kind, std::string final_path);
  Kind kind_;
  std::string final_;
  std::string temp_;    // empty when the destination is written into directly
  std::string target_;  // the final name after its links
  int fd_ = -1;
  bool started_ = false;  // standard output: the buffer exists
  std::string buffer_;
  void write_out();
};

// Report files written whole under temporary names, renamed in order by publish(). A link
// is followed and a FIFO or device written into, never replaced.
class Publication {
 public:
  Publication() = default;
  Publication(const Publication&) = delete;
  Publication& operator=(const Publication&) = delete;
  ~Publication();
  // Throws Sortie.
  void prepare(const std::string& final_path, std::string_view contents);
  void publish();

 private:
  struct Pending {
    std::string temp;  // empty: a FIFO or device written into at publish
    std::string final_path;
    std::string target;  // after its links
    std::string contents;
    int descriptor = -1;  // the descriptor a name such as /dev/stdout names
  };
  std::vector<Pending> pending_;
};

}  // namespace orvan::taxsorter
