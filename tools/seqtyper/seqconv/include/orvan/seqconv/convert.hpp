// Conversion of a sequence file of one of ten formats, plain or gzip/bzip2/zip compressed,
// to FASTA text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvan::seqconv {

struct ConvertOptions {
  bool lowercase = false;
  bool uppercase = false;
  bool strip_description = false;
  bool clean = false;
  bool protein = false;
  bool versioned_id = false;
};

enum class Format { genbank, uniprot, embl, fasta, fastq, gff, clustal, stockholm, gfa, pdb };
std::string_view display_name(Format f);

using Lines = std::vector<std::string_view>;

// The FASTA text of one file and the parsers that fill it.
class Converter {
 public:
  Converter(ConvertOptions options, std::string* log) : options_(options), protein_(options.protein), log_(log) {}

  void note(std::string_view text);
  static std::string purify(const ConvertOptions& options, bool protein, std::string_view bytes);
  static std::string purify_id(bool strip_description, std::string_view line);

  std::size_t parse_fasta(const Lines& lines);
  std::size_t parse_fastq(const Lines& lines);
  std::size_t parse_genbank(const Lines& lines);
  std::size_t parse_embl(const Lines& lines);
  std::size_t parse_gff(const Lines& lines);
  std::size_t parse_gfa(const Lines& lines);
  std::size_t parse_clustal(const Lines& lines);
  std::size_t parse_stockholm(const Lines& lines);
  std::size_t parse_pdb(const Lines& lines);

  const std::string& output() const { return out_; }
  bool protein() const { return protein_; }

 private:
  using Entries = std::vector<std::pair<std::string, std::string>>;
  void end_record(std::string& id, std::string& seq);
  std::size_t emit_alignments(const Entries& entries, bool final_newline);
  std::string pure(std::string_view bytes) const { return purify(options_, protein_, bytes); }

  ConvertOptions options_;
  bool protein_;
  std::string* log_;
  std::string out_;
};

// Writes "Use of uninitialized value ..." for a line of input to standard error.
void warn_undef(std::string_view message, std::uint32_t script_line, std::uint64_t input_line);
bool has_aa_marker(std::string_view line, std::string_view marker);
std::optional<std::pair<std::string_view, std::string_view>> alignment_line(std::string_view line, bool allow_dot);
std::vector<std::string_view> split_awk_ws(std::string_view line);
char aa_letter(std::string_view name);

// Undoes gzip (every member), bzip2 (every stream) or zip; damaged or truncated data throws
// base::Error naming the compression.
std::string decompress(std::string_view bytes);
// Lines keep their line feed; the bytes after the last one are one more line.
Lines split_lines(std::string_view bytes);
// The format named by the first line; throws base::Error "Unfamilar format with first line: ...".
Format detect_format_bytes(std::string_view first_line);

// Converts the file; appends its FASTA text to `out` and its progress notes to `log` (when given).
// Damaged compressed data and a truncated or malformed record are errors naming the file (and the
// record and line).
std::uint64_t convert_file_verbose(const std::filesystem::path& path, std::string& out, std::string* log,
                                   const ConvertOptions& options);

}  // namespace orvan::seqconv
