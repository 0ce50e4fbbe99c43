// The split-database run: one database cut into parts, each part's k-mer stage run as its own
// process writing a part stream, the part streams merged read by read into one fragment file,
// then assignment, assembly and the usual result files over the parts' joint numbering.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/mapping_options.hpp"
#include "orvan/refhits/qseqs.hpp"

namespace orvan::refhits::spltdb {

// The data of a part stream ended where more was due (the producer is gone).
class EndOfData : public base::Error {
 public:
  using base::Error::Error;
};

// The byte source of a part stream that its producer may still be writing. An empty read waits
// and retries until `timeout` has passed without data. `producer_running`, when given, is asked
// while no data comes: false once the producer has ended (a later empty read is then the true
// end of the data); it throws when the producer failed.
class WaitingReader {
 public:
  using Probe = std::function<bool()>;
  WaitingReader(std::FILE* file, std::chrono::milliseconds timeout, Probe producer_running = {});
  // Bytes read, never 0 for a non-empty request. Throws EndOfData or base::Error.
  std::size_t read(std::uint8_t* buffer, std::size_t length);

 private:
  std::FILE* file_;
  std::chrono::milliseconds timeout_;
  Probe running_;
  bool producer_done_ = false;
};

// Opens the part stream at `path`, waiting for the file to appear until `timeout` has passed.
std::FILE* open_part_stream(const std::string& path, std::chrono::milliseconds timeout = std::chrono::hours(1));

// The seven fields after the read number of an anker record header.
struct PendingHeader {
  std::int32_t base_count = 0, word_count = 0, n_count = 0, score = 0, template_count = 0, header_len = 0, flag = 0;
};

// One part stream: a 1 MiB buffer over its waiting reader, and the header of its next record.
class SpltdbStream {
 public:
  SpltdbStream(std::FILE* file, std::chrono::milliseconds timeout, WaitingReader::Probe producer_running = {});
  ~SpltdbStream();
  SpltdbStream(SpltdbStream&&) noexcept;
  SpltdbStream& operator=(SpltdbStream&&) = delete;
  SpltdbStream(const SpltdbStream&) = delete;

  // Reads the first header.
  void open();
  // Reads the next header into the pending fields; gives the pending read number (-1 at the end).
  std::int32_t read_header();
  // Consumes the pending record into the packer, `out` (out[0] the template count, then the
  // part's template numbers; `out_room` values at most) and the header buffer; gives the next
  // pending read number.
  std::int32_t get_ankers(std::int32_t* out, std::size_t out_room, CompDna& packer, Qseqs& header, std::int32_t& flag);

  std::int32_t pending_number() const { return pending_number_; }
  const PendingHeader& pending() const { return pending_; }
  bool ended() const { return ended_; }
  // The producer's closing count, once the end mark has been read.
  std::int32_t closing_count() const { return pending_.base_count; }

 private:
  void read_exact(void* dst, std::size_t n);
  std::int32_t read_i32();

  std::FILE* file_;
  WaitingReader reader_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0, filled_ = 0;
  std::int32_t pending_number_ = -1;
  PendingHeader pending_;
  bool ended_ = false;
};

// The mate 2 part of a raw fragment record.
struct MateView {
  const std::uint8_t* codes = nullptr;
  std::int32_t base_count = 0;
  const std::uint8_t* header = nullptr;
  std::int32_t header_len = 0;
  std::int32_t flag = 0;
};

// Writes one raw fragment record (the fields VozArevo reads) to `out` and adds `score` to the
// all-hit sums of its templates and, for a read with one template, to its unique-hit sum (the
// template number in `templates` is then made positive).
void save_raw_fragment(const std::uint8_t* codes, std::int32_t base_count, const std::uint8_t* header,
                       std::int32_t header_len, std::int32_t flag, const MateView* mate, std::int32_t signed_count,
                       std::int32_t score, const std::int32_t* starts, const std::int32_t* ends,
                       std::int32_t* templates, std::vector<std::int64_t>& all_hit,
                       std::vector<std::int64_t>& unique_hit, std::vector<std::uint8_t>& out);

// One fragment line of ".frag.gz": letters, template count, score, starts, ends, templates and
// the read name (its header up to the first zero byte). Nothing for an empty read.
void write_frag_line(std::string& out, const std::uint8_t* codes, std::int32_t base_count, std::int32_t count,
                     std::int32_t score, const std::int32_t* starts, const std::int32_t* ends,
                     const std::int32_t* templates, const std::uint8_t* header, std::int32_t header_len);

// What the merge needs of the run.
struct MergeSettings {
  std::vector<std::uint32_t> part_offsets;              // n + 1: where each part's block starts, then T
  const std::vector<std::uint32_t>* lengths = nullptr;  // the combined length table (T entries)
  std::uint32_t kmer_size = 16;
  std::int32_t verbose = 0;
};

struct MergeOutputs {
  std::FILE* fragment_file = nullptr;             // raw fragment records, written in 1 MiB pieces
  std::string* frag_lines = nullptr;              // ".frag.gz" text, when that output is open
  std::vector<std::int64_t> all_hit, unique_hit;  // T + 1 each
  std::ostream* progress = nullptr;               // "-verbose" lines
};

struct MergeSummary {
  std::int32_t closing_count = 0;  // part 0's
  std::uint64_t scored = 0;        // reads written as fragments
};

// Merges the opened part streams (in part order) by read number, keeping for each read the
// part or parts that scored it best.
MergeSummary merge_part_streams(std::vector<SpltdbStream>& streams, const MergeSettings& settings,
                                MergeOutputs& outputs);

// "## ..." header lines of the mapping statistics of a split run (without the fragment count).
std::string mapstat_header(const std::vector<std::string>& databases, const std::vector<std::string>& args,
                           const std::string& date);

// Runs the split-database run. `args` holds the command line, program word first; `program` is
// the path of this program, started once per part for that part's k-mer stage. Throws on failure;
// no result file is then left behind.
struct Summary {
  std::uint32_t templates = 0;  // T
  std::uint32_t kmer_size = 0;
  std::uint32_t scored_templates = 0;
};
Summary run(const MappingOptions& options, const std::vector<std::string>& args, const std::string& program,
            std::ostream& err);

// The path of the running program.
std::string own_program_path(const std::string& fallback);

}  // namespace orvan::refhits::spltdb
