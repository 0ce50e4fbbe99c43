// FASTA/FASTQ records and their streaming readers.
#pragma once
#include <optional>
#include <string>

#include "io.hpp"

namespace orvan::molbench {

struct FastxRecord {
  std::string name;  // whole header text, without the marker
  std::string seq;
  std::optional<std::string> qual;
};

// Reads FASTA records one at a time; false at the end. Errors begin with "fastx: ".
class FastaReader {
 public:
  explicit FastaReader(LineReader& in) : in_(in) {}
  bool next(FastxRecord& rec);

 private:
  LineReader& in_;
  std::string line_;
  bool have_header_ = false;
};

class FastqReader {
 public:
  explicit FastqReader(LineReader& in) : in_(in) {}
  bool next(FastxRecord& rec);

 private:
  LineReader& in_;
  std::string line_;
};

}  // namespace orvan::molbench
