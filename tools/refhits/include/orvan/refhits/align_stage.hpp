// The alignment stage of a mapping run: reads the anker stream, aligns every query to its
// candidate templates, adds to the score totals and writes the raw fragment stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/thread_pool.hpp"
#include "orvan/refhits/fragments.hpp"

namespace orvan::refhits::stage {

// One record of the anker stream, unpacked to base codes.
struct AnkerRead {
  std::int32_t len = 0;
  std::vector<std::uint64_t> words;
  std::vector<std::int32_t> n_positions;
  std::vector<std::int32_t> candidates{0};  // entry 0 the count
  std::vector<std::uint8_t> header;
  std::int32_t flag = 0;
  std::vector<std::uint8_t> codes() const;
};

// Reads one record; nothing at the end of the stream (end of input or a negative length).
// A stream cut inside a record header throws "flux d'ankers tronqué".
std::optional<std::int32_t> read_anker_record(std::FILE* f, AnkerRead& r);

std::string format_seconds_line(bool timing, double seconds);
std::string format_score_time_line(bool timing, double seconds);

// One all-mappings line; nothing for an empty read.
void write_mapping_line(std::string& out, const std::uint8_t* codes, std::int32_t len, const std::uint8_t* header,
                        std::int32_t header_len, std::int32_t count, std::int32_t score, const std::int32_t* starts,
                        const std::int32_t* ends, const std::int32_t* templates);
void write_unmapped_sam(std::string& out, const std::uint8_t* codes, std::int32_t len, const std::uint8_t* header,
                        std::int32_t header_len, std::int32_t flag);

struct StageSettings {
  fragments::AlignThresholds thresholds;
  fragments::PairingMethod pairing = fragments::PairingMethod::kUnion;
  ScoreParams scoring = ScoreParams::defaults();
  std::int32_t kmer_size = 16;  // the k-mer size in effect
  std::int32_t sam_mode = 0;
  bool all_mappings = false;
  bool mem_mode = false;
  std::uint64_t threads = 1;
  base::ThreadPool* pool = nullptr;  // the run's threads (a pool of `threads` is made without it)
  bool profile = false;              // task counts of the parallel mode on standard error
};

using IndexLoader = std::function<std::shared_ptr<const align::HashMapCci>(std::int32_t template_num)>;

struct StageOutputs {
  std::FILE* raw = nullptr;             // raw fragment stream
  std::string* sam = nullptr;           // unmapped SAM records (sam_mode 1)
  std::string* all_mappings = nullptr;  // all-mappings lines when asked for
  // Where the all-mappings lines are sent and emptied as they grow; without it they are all kept.
  std::function<void(std::string&)> all_mappings_out{};
  std::size_t all_mappings_chunk = std::size_t{1} << 20;  // how much is sent at a time
};

// Runs the stage over the anker stream from its current position. Template indexes built here end
// in `slots` (one per template number). Errors are thrown as orvan::base::Error.
// Byte offsets of every template in a database's sequence file (len/32 + 1 words each), from
// the lengths of templates 0..n (entry 0 unused).
std::vector<std::uint64_t> template_offsets(const std::vector<std::int32_t>& lengths);
// Reads one template's words from the sequence file at its offset and builds its k-mer index.
std::shared_ptr<const align::HashMapCci> load_template_index(const std::string& seq_path, std::uint64_t offset,
                                                             std::int32_t length, std::uint32_t k);

void align_and_assemble(const StageSettings& settings, const std::vector<std::int32_t>& template_lengths,
                        const IndexLoader& loader, std::FILE* anker, const StageOutputs& outputs,
                        fragments::ScoreTotals& totals, std::vector<std::shared_ptr<const align::HashMapCci>>& slots);

}  // namespace orvan::refhits::stage
