// FASTA readers for protein and nucleotide records, and batches of records bounded by letters.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvan/protscan/io.hpp"
#include "orvan/protscan/psdb.hpp"

namespace orvan::protscan {

struct FastaRecord {
  std::string title;
  std::vector<std::int8_t> sequence;
  bool operator==(const FastaRecord&) const = default;
};

// Protein letter code of an input byte, or -1 when the byte is dropped.
std::int8_t protein_code(std::uint8_t c);
// Nucleotide code (A 0, C 1, G 2, T/U 3, ambiguity 4) of an input byte, or -1 when dropped.
std::int8_t nucleotide_code(std::uint8_t c);

namespace detail {
// Reads records with the given letter table; shared by the protein and nucleotide readers.
// Lines before the first header are skipped. An input that is no FASTA (FASTQ, binary bytes, text
// without a header) or a sequence line holding a binary byte is an IoError (Format) naming the file.
class FastaReader {
 public:
  FastaReader(InputFile file, std::int8_t (*code)(std::uint8_t));
  FastaReader(FastaReader&&) noexcept;
  FastaReader& operator=(FastaReader&&) noexcept;
  ~FastaReader();
  std::optional<FastaRecord> read_record();

 private:
  struct Lines;
  void check_start(bool got) const;
  std::unique_ptr<Lines> lines_;
  std::int8_t (*code_)(std::uint8_t);
};
}  // namespace detail

class FastaFile {
 public:
  explicit FastaFile(InputFile file) : reader_(std::move(file), protein_code) {}
  static FastaFile open(const std::string& path) { return FastaFile(InputFile::open(path, 0)); }
  std::optional<FastaRecord> read_record() { return reader_.read_record(); }
  std::vector<FastaRecord> read_all();

 private:
  detail::FastaReader reader_;
};

class DnaFastaFile {
 public:
  explicit DnaFastaFile(InputFile file) : reader_(std::move(file), nucleotide_code) {}
  static DnaFastaFile open(const std::string& path) { return DnaFastaFile(InputFile::open(path, 0)); }
  std::optional<FastaRecord> read_record() { return reader_.read_record(); }

 private:
  detail::FastaReader reader_;
};

// A source of sequences delivered in batches.
class SequenceFile {
 public:
  virtual ~SequenceFile() = default;
  virtual Block load_block(std::uint64_t max_letters) = 0;
};

class FastaSequenceFile : public SequenceFile {
 public:
  explicit FastaSequenceFile(FastaFile file) : file_(std::move(file)) {}
  // Reads records until the block holds at least max_letters letters (0: reads nothing).
  Block load_block(std::uint64_t max_letters) override;
  std::uint64_t records_read() const { return records_read_; }
  std::uint64_t letters_read() const { return letters_read_; }

 private:
  FastaFile file_;
  std::uint64_t records_read_ = 0;
  std::uint64_t letters_read_ = 0;
};

}  // namespace orvan::protscan
