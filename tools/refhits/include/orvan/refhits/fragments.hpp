// Alignment of a paired query to its candidate templates, the choice of the templates its
// fragment belongs to, the per-template score totals and the raw fragment records.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "orvan/refhits/align.hpp"

namespace orvan::refhits::fragments {

struct AlignThresholds {
  double min_relative_score = 0.5;
  double min_coverage = 0.0;
  double proximity = 1.0;
  std::int32_t min_score = 0;  // the k-mer size in effect; kept scores are strictly greater
  std::uint32_t min_length = 16;
  std::uint32_t min_mapq = 0;
  bool one_to_one = false;
  bool exhaustive = false;
  bool circular = false;
  bool seed_surround = false;
};

enum class PairingMethod : std::uint8_t { kUnion = 0, kPenalty = 1, kForced = 2 };

// Alignment score totals and unique score totals per template number.
struct ScoreTotals {
  std::vector<std::int64_t> align_score, unique_score;
  explicit ScoreTotals(std::size_t templates = 0) : align_score(templates + 1, 0), unique_score(templates + 1, 0) {}
};

// Per-task state of the alignment stage, sized for n templates.
struct StageWorkspace {
  std::vector<std::int32_t> start, end, list1, list2, spare;
  std::vector<std::uint8_t> q1, q2, r1, r2;  // mate codes and their reverse complements
  align::SeedTable seeds;
  align::NwMatrices matrices;
  ScoreParams params;

  StageWorkspace(std::size_t templates, const ScoreParams& p);
  void ensure_query_capacity(std::size_t q);
};

struct MateRead {
  std::vector<std::uint8_t> codes;  // base codes 0-4
  std::vector<std::uint8_t> header;
  std::int32_t flag = 0;
};

// Appends one raw fragment record (fields up to the template list). A read of length 0 is never
// written: it would end the stream for every reader.
void write_fragment_record(std::vector<std::uint8_t>& out, const std::uint8_t* seq, std::int32_t len,
                           std::int32_t count, std::int32_t score, const std::uint8_t* header, std::int32_t header_len,
                           std::int32_t flag, const std::int32_t* start, const std::int32_t* end,
                           const std::int32_t* templates);

// Keeps the templates that score close enough to the best (by the proximity rule), adds to their
// totals, and writes the record; returns the kept count. The lists are compacted in place.
std::int32_t update_scores_single(const MateRead& read, double proximity, std::int32_t count, std::int32_t best,
                                  std::int32_t* start, std::int32_t* end, std::int32_t* templates,
                                  const std::int32_t* scores, ScoreTotals& totals, std::vector<std::uint8_t>& out);
std::int32_t update_scores_pair(const MateRead& first, const MateRead& mate, double proximity, std::int32_t count,
                                std::int32_t best, std::int32_t* start, std::int32_t* end, std::int32_t* templates,
                                const std::int32_t* scores, ScoreTotals& totals, std::vector<std::uint8_t>& out);

using IndexProvider = std::function<const align::HashMapCci&(std::int32_t template_num)>;

struct PairResult {
  std::int32_t code = 3;  // 0 both mates written, 1 only mate 2, 2 only mate 1, 3 nothing
  std::int32_t best1 = 0, best2 = 0;
};

// Aligns both mates to every candidate (entry 0 the count; a negative entry is the reverse
// strand), decides the templates of the fragment under the pairing method, updates the totals
// and appends the records to `out`. Entry 0 of `candidates` becomes the number of templates
// written; the mates' codes and flags are turned as the records need.
PairResult align_pair(const AlignThresholds& th, PairingMethod method, const IndexProvider& indexes,
                      const std::vector<std::int32_t>& template_lengths, std::vector<std::int32_t>& candidates,
                      MateRead& mate1, MateRead& mate2, bool strand_undetermined, StageWorkspace& ws,
                      ScoreTotals& totals, std::vector<std::uint8_t>& out);

// Keeps the single read's candidates near the best score or the best normalized score, adds to
// their totals and compacts the template, start and end lists; returns the kept count.
std::int32_t update_single_totals(double proximity, std::int32_t count, std::int32_t best, double best_normalized,
                                  std::int32_t* templates, std::int32_t* start, std::int32_t* end,
                                  const std::int32_t* scores, const std::int32_t* lengths, ScoreTotals& totals);

// Aligns a single read to its candidates and writes its record. False when no candidate was kept:
// the read's flag then carries 0x4 and nothing is written. On success entry 0 of `candidates`
// holds the kept count and the workspace's list1/start/end hold the kept templates and spans.
bool align_single(const AlignThresholds& th, const IndexProvider& indexes,
                  const std::vector<std::int32_t>& template_lengths, std::vector<std::int32_t>& candidates,
                  MateRead& read, bool strand_undetermined, StageWorkspace& ws, ScoreTotals& totals,
                  std::vector<std::uint8_t>& out, std::int32_t* best_out = nullptr);

}  // namespace orvan::refhits::fragments
