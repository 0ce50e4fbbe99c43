// The sana command: well-formed records picked out of damaged FASTA/FASTQ text, every dropped
// line reported with its reason and number.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../io.hpp"

namespace orvan::molbench {

struct SimpleSeq {
  std::string name, seq, plus;
  std::vector<std::int32_t> quals;
  std::optional<std::string> err;  // present: a discarded line
  std::int64_t line = 0;
  std::int32_t qual_base = 33;

  std::string format(const std::string& out_format) const;
  std::string error_line() const;
};

// Turns lines into good records and discarded-line reports as they arrive.
class RecordAssembler {
 public:
  RecordAssembler(const std::string& format, std::int32_t qual_base, bool allow_gaps,
                  std::function<void(SimpleSeq)> handler);
  ~RecordAssembler();
  void line(const std::string& text);       // a line that had its line feed
  void last_line(const std::string& text);  // the last line of an input, without a line feed
  void empty_lines(std::uint64_t n);        // n empty lines, read before: they only take numbers
  void finish();                            // the end of the input: held lines are reported
  void fail(const std::string& message);    // an input error: held lines are reported with it

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Exactly "fasta" reads FASTA; any other text FASTQ. Throws the input's error after handing
// the pending lines over as discarded.
void stream_file(LineReader& in, const std::string& format, std::int32_t qual_base, bool allow_gaps,
                 const std::function<void(SimpleSeq)>& handler);
// Empty, "fasta" or "fastq"; otherwise prints the "[CRIT]" line and ends the command with status 1
// (end_command: through the entry, so that nothing it staged stays).
void check_file_format(const std::string& format);

}  // namespace orvan::molbench
