// FASTA/FASTQ records, their streaming readers and their writers.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "io.hpp"

namespace orvan::base {
class LineReader;
}

namespace orvan::molbench {

struct FastxRecord {
  std::string name;  // whole header text, without the marker
  std::string seq;
  std::optional<std::string> qual;

  // The identifier by the global identifier rule.
  std::string id() const;
  // The sequence with nucleotide codes (IUPAC, either case) complemented, U to A; other bytes kept.
  std::string complement() const;
  // The complement read backwards; the quality is not touched.
  std::string reverse_complement() const;
  std::string reverse() const;
  // The share of G and C among all bytes, in percent; 0 for an empty sequence.
  double gc_content() const;
  // The number of N and X bases, either case.
  std::uint64_t n_count() const;
};

// Reads FASTA records one at a time with the shared reader; false at the end. Empty lines are
// skipped, lines before the first header are dropped and carriage returns ending a line are removed.
class FastaReader {
 public:
  explicit FastaReader(LineReader& in);
  ~FastaReader();
  FastaReader(const FastaReader&) = delete;
  FastaReader& operator=(const FastaReader&) = delete;
  bool next(FastxRecord& rec);

 private:
  struct Impl;
  LineReader& in_;
  std::unique_ptr<Impl> impl_;  // made at the first record, once the caller has looked at the input
};

// Reads FASTQ records one at a time; sequence and quality may span lines. Errors:
// "fastx: unequal sequence and quality" when the input ends inside a record, "fastx: bad fastq
// format" when a quality is longer than its sequence, and the FASTA reader's refusal of a binary
// byte (a NUL, say) in a sequence line.
class FastqReader {
 public:
  explicit FastqReader(LineReader& in);
  ~FastqReader();
  bool next(FastxRecord& rec);
  // A quality longer than its sequence is "fastx: unequal sequence and quality" when no header
  // line follows it before the input ends (still "fastx: bad fastq format" when one does).
  void read_on_after_overrun() { overrun_reads_on_ = true; }

 private:
  // The next non-empty line: an LF, a lone CR or CRs before an LF end one.
  bool line(std::string& s);
  void refuse_binary(const std::string& s, const std::string& record_name) const;
  LineReader& in_;
  std::unique_ptr<base::LineReader> lines_in_;  // the shared line reader over what `in_` has not handed out
  std::string line_;
  std::uint64_t lines_ = 0, records_ = 0;
  bool overrun_reads_on_ = false;
};

// Either reader, chosen by the first byte that is not a line feed ("@": FASTQ).
class FastxReader {
 public:
  explicit FastxReader(LineReader& in);
  bool fastq() const { return fastq_; }
  bool next(FastxRecord& rec) { return fastq_ ? fq_.next(rec) : fa_.next(rec); }

 private:
  bool fastq_ = false;
  FastaReader fa_;
  FastqReader fq_;
};

// One input's records one at a time, its format chosen as `read_all_records` chooses it.
class RecordStream {
 public:
  explicit RecordStream(LineReader& in, bool skip_carriage_returns = true, bool overrun_reads_on = false);
  bool fastq() const { return fastq_; }
  bool next(FastxRecord& rec) { return fastq_ ? fq_.next(rec) : fa_.next(rec); }

 private:
  bool fastq_;
  FastaReader fa_;
  FastqReader fq_;
};

// Reads every record of one input into `out`; the format is chosen by the first byte after any
// leading line feeds, and carriage returns too when `skip_carriage_returns` ("@": FASTQ).
// Returns true for FASTQ. `overrun_reads_on`: see FastqReader::read_on_after_overrun.
bool read_all_records(LineReader& in, std::vector<FastxRecord>& out, bool skip_carriage_returns = true,
                      bool overrun_reads_on = false);
// A sequence reversed with nucleotide codes (IUPAC, both cases) complemented; other bytes kept.
std::string reverse_complement(std::string_view seq);

// ">" name, then the sequence in lines of `width` (0: one line); an empty sequence gives one
// empty line.
void write_fasta_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width);
void write_fasta_record(OutputWriter& out, std::string_view name, std::string_view seq, std::uint64_t width);
// "@" name, sequence, "+", quality (all "I" when the record has none).
void write_fastq_record(OutputWriter& out, const FastxRecord& r);
// A record with a quality as FASTQ, one without as FASTA wrapped at `width`.
void write_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width);

}  // namespace orvan::molbench
