// Query input of a mapping run: opening with format detection, record reading into reusable
// buffers, quality-control statistics, and the conversion of every input into the
// converted-query stream.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/filebuff.hpp"
#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/trim.hpp"

namespace orvan::refhits {

// Bits 0-1: 1 FASTQ, 2 FASTA, 0 empty input; bit 2: gzip-compressed.
using FormatTag = std::uint8_t;
inline constexpr FormatTag kFastq = 1, kFasta = 2, kCompressedBit = 4;

// Opens `path` ("--": standard input) and tells its format from the first byte. An empty input
// is announced on `err` and has format 0. Throws on an I/O error or an unknown first byte.
// `read_ahead`: as `FileBuff::open`.
std::pair<FileBuff, FormatTag> detect_format(const std::string& path, std::ostream& err, bool read_ahead = false);

// A fresh query record: buffers sized as the reader starts them.
Read new_query_record();

// Reads the next record (header with its marker, sequence as base codes, qualities for FASTQ).
// False when no further complete record exists. Throws "Malformed input." and I/O errors.
bool read_next_record(Read& record, FileBuff& in, bool fastq, const std::array<std::uint8_t, 256>& table);

// The quality offset of FASTQ data buffered in `in`, falling back to the mate's when 0.
std::uint32_t detect_phred_scale(const FileBuff& in, const FileBuff* mate);

// Quality-control statistics of the query reads of a run given "-qc".
struct QcStats {
  std::array<std::uint32_t, 512> length_histogram{};
  std::uint64_t fragment_count = 0;
  std::uint64_t input_fragment_count = 0;
  std::uint64_t input_sequence_count = 0;
  std::uint64_t input_base_count = 0;
  std::uint64_t sequence_count = 0;
  std::uint64_t base_count = 0;
  std::uint64_t gc_count = 0;
  std::uint64_t n_count = 0;
  double error_sum = 0.0;
  std::uint64_t max_length = 0;
  std::uint64_t length_shift = 0;
  std::array<std::int32_t, 256> quality_histogram{};
  std::uint32_t phred_scale = 33;

  void add_read(const Read& read, bool fastq, std::uint32_t phred_scale, const Trimmed& kept, std::int32_t min_length,
                std::int32_t max_length);
  std::uint64_t n50() const;
};

// Writes the QC document; throws on a write failure. The trim command's document names its
// quality settings differently (`trim_keys`).
void write_qc_json(const QcStats& stats, std::FILE* out, const MappingOptions& options, bool trim_keys = false);

// Receives the converted-query stream.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(const void* data, std::size_t n) = 0;
};

class VectorSink : public ByteSink {
 public:
  void write(const void* data, std::size_t n) override;
  std::vector<std::uint8_t> bytes;
};

// Writes to an open file; a failed write throws.
class FileSink : public ByteSink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  void write(const void* data, std::size_t n) override;

 private:
  std::FILE* f_;
};

// One packed query record of the codes [start, end) of `record`.
void write_packed_query(const Read& record, std::uint32_t start, std::uint32_t end, CompDna& packed,
                        std::int32_t header_length, ByteSink& out);

// An unpaired read as one record, or as overlapping 1024-base windows under "-boot".
void write_single_query(ByteSink& out, bool boot, const Read& record, std::uint32_t start, std::uint32_t end,
                        CompDna& packed);

// One single-template query record of `count` codes.
void write_mt1_query(const Read& record, const std::uint8_t* codes, std::uint32_t count, std::uint32_t template_length,
                     std::int32_t flag, ByteSink& out);

// The length of the "-Mt1" template, from the first database's length file.
std::uint32_t mt1_template_length(const MappingOptions& options);

enum class InputMode { single_end = 0, paired = 1, interleaved = 2 };

// Where the trim command writes surviving reads as text records: single reads, and both mates
// of a pair that survives whole.
struct TrimSinks {
  std::FILE* reads = nullptr;
  std::FILE* pairs = nullptr;
};

// One stage over a list of paths; returns the fragments written. `template_length` > 0 writes
// single-template records instead of packed ones; `trim_sinks` writes text records instead.
// `qc` may be null.
std::uint64_t convert_queries(const std::vector<std::string>& paths, InputMode mode, const MappingOptions& options,
                              ByteSink& out, QcStats* qc, std::ostream& err, std::uint32_t template_length = 0,
                              TrimSinks* trim_sinks = nullptr);

// The whole conversion of a mapping run: every input list, the QC document, the closing notes.
void convert_all_inputs(const MappingOptions& options, ByteSink& out, std::ostream& err);

}  // namespace orvan::refhits
