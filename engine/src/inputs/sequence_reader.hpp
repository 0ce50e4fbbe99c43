// Reading input sequence files as the engine checks them: a forward-only line source over a
// plain or gzip file (every member), FASTQ records of exactly four lines, the pairing
// identifier of a read, and the format detection used when a user picks files.
// Failures throw base::Error with the French texts below (system and decoder texts as is).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "orvan/base/fastx.hpp"
#include "platform/regular_file.hpp"

namespace orvan::engine {

inline constexpr const char* kNotRegularFile = platform::kNotRegularFileText;
// Follows "Compression <name>" for a bzip2, xz or zstd file.
inline constexpr const char* kForeignCompression =
    " non prise en charge : fichiers FASTA ou FASTQ non compressés ou compressés en gzip (.gz) uniquement";
inline constexpr const char* kGzipMismatch = "Extension et signature gzip incompatibles";
inline constexpr const char* kLineTooLong = "Ligne supérieure à 16 Mio : format hors périmètre";
// Follows "<file>, ligne <n> : " for a line of an LF file that holds a lone CR before "@", ">" or
// "+": a file with old Mac line ends joined to an LF one, whose records the stages would not read.
inline constexpr const char* kJoinedLineEnds = base::kJoinedLineEndsFr;
inline constexpr const char* kUnknownContent = "Contenu inconnu : en-tête FASTA ou FASTQ attendu";
inline constexpr const char* kExtensionMismatch = "Extension et contenu FASTA/FASTQ incompatibles";
inline constexpr const char* kFastqNoSequence = "FASTQ tronqué : séquence absente";
inline constexpr const char* kFastqNoPlus = "FASTQ tronqué : + absent";
inline constexpr const char* kFastqNoQuality = "FASTQ tronqué : qualité absente";
inline constexpr const char* kFastqInvalid = "Enregistrement FASTQ standard à quatre lignes invalide";
inline constexpr const char* kFastqPlusMismatch = "Identifiant de la ligne + incompatible avec l'en-tête";
inline constexpr const char* kEmptyReadId = "Identifiant read vide";
inline constexpr const char* kMateSwapped = "Marqueur R1/R2 inversé";

// Longest line accepted, its line feed counted.
inline constexpr std::size_t kMaxLineBytes = 16u << 20;

// A forward-only reader of the decompressed lines of one file; owns the file.
class SequenceSource {
 public:
  ~SequenceSource();
  SequenceSource(SequenceSource&&) noexcept;
  SequenceSource& operator=(SequenceSource&&) noexcept;

  // One line without its line end into `line`, which is reused: an LF and a CR before it, or in
  // a file with old Mac line ends (no LF among the first bytes, as every stage tells them) an LF, a
  // CR LF or a lone CR; false at the end of input. A line that is not UTF-8, or a line of an LF file
  // that holds old Mac lines (kJoinedLineEnds), fails with the reason after "<file>, ligne <n> : ",
  // so that the user finds it in a file of millions of lines.
  bool read_line(std::string& line);
  // The file as messages name it, and the number of lines read so far.
  const std::string& name() const { return name_; }
  std::uint64_t line_number() const { return line_number_; }
  // The file read, as it was when opened: its fingerprint, taken by name afterwards, must be of
  // this same file.
  const platform::FileStamp& stamp() const { return stamp_; }

 private:
  friend SequenceSource open_sequence_reader(const std::filesystem::path& path);
  SequenceSource() = default;
  bool refill();
  // The first CR in the buffer at or after `from`, or end_.
  std::size_t next_cr(std::size_t from) const;

  std::unique_ptr<base::InputStream> in_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::size_t cr_ = 0;  // LF files: the first CR in the buffer from the line being read on, or end_
  bool eof_ = false;
  bool started_ = false;
  bool old_mac_ = false;  // no LF among the first bytes
  std::string name_;
  std::uint64_t line_number_ = 0;
  platform::FileStamp stamp_;
};

SequenceSource open_sequence_reader(const std::filesystem::path& path);

// True when the file name's last extension is "gz" in any letter case: the name the reader
// requires of a gzip file, and so of every input it let through compressed.
bool has_gzip_extension(const std::filesystem::path& path);

// The header text after '@' and the sequence length of one FASTQ record.
struct FastqSummary {
  std::string header;
  std::uint64_t length = 0;
};

// Reads one four-line record into `record` (buffers reused); false at the end of input. A record
// that fails the structure, alphabet or quality checks is named, in a file of millions of reads:
// "<file>, ligne <n> : Enregistrement FASTQ standard à quatre lignes invalide (read <k> : <name>)",
// n the record's first line, k its number and the name the first word of its header.
class FastqRecordReader {
 public:
  explicit FastqRecordReader(SequenceSource& source) : source_(source) {}
  bool next(FastqSummary& record);

 private:
  SequenceSource& source_;
  std::string seq_, plus_, qual_;
  std::uint64_t records_ = 0;
};

// The pairing identifier of a read header (text after '@') for mate 1 or 2.
std::string_view pair_read_identifier(std::string_view header, int mate);

// "fasta" or "fastq" from the first line and the file name.
std::string detect_sequence_format(const std::filesystem::path& path);

// True for the IUPAC nucleotide letters, upper and lower case.
bool is_nucleotide(unsigned char c);
// The first white-space separated word (Unicode White_Space), empty when none.
std::string_view first_word(std::string_view text);

}  // namespace orvan::engine
