// One FASTQ record, the fatal input error of the reading side, and small sequence helpers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::readscrub {

// One FASTQ record. `quality` is as long as `seq` once read; every cut shortens both.
struct Read {
  std::string name;     // whole header line, with its leading '@'
  std::string seq;      // sequence line as read
  std::string strand;   // separator line, beginning with '+'
  std::string quality;  // Phred+33 characters

  // Appends the record in FASTQ form (four lines).
  void append_to_string(std::string& out) const;
  // "@r7/1" becomes "@r7 /1"; other names are left unchanged.
  void fix_mgi();
  // Shortens sequence and quality to at most n.
  void truncate(std::size_t n) {
    if (seq.size() > n) seq.resize(n);
    if (quality.size() > n) quality.resize(n);
  }
  // Removes the first n bases (and qualities).
  void cut_front(std::size_t n) {
    seq.erase(0, std::min(n, seq.size()));
    quality.erase(0, std::min(n, quality.size()));
  }
};

// A fatal input error: `lines` are printed first, then "ERROR: " and `message`.
class InputError : public std::exception {
 public:
  InputError(std::vector<std::string> lines, std::string message)
      : lines_(std::move(lines)), message_(std::move(message)) {}
  explicit InputError(std::string message) : message_(std::move(message)) {}
  const std::vector<std::string>& lines() const { return lines_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }
  // Prints the error on standard error and ends the process with status -1.
  [[noreturn]] void exit() const;

 private:
  std::vector<std::string> lines_;
  std::string message_;
};

// Writes "ERROR: <message>" on standard error and ends the process with status -1.
[[noreturn]] void error_exit(std::string_view message);

// Reversed complement; A/C/G/T in either case complemented (upper case), any other byte N.
std::string reverse_complement(std::string_view seq);
void reverse_complement_into(std::string_view seq, std::string& out);

}  // namespace orvan::readscrub
