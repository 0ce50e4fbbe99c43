// Scoring one query against the index: per strand by the pattern of its k-mer hits, by plain
// hit counts, by the windows that follow an index prefix, and both reads of a read pair.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/compdna.hpp"
#include "orvan/refhits/proximity.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/score_params.hpp"
#include "orvan/refhits/storage.hpp"

namespace orvan::refhits {

// What a strand scan gives: false when the probe found no k-mer (nothing touched); else the
// number of windows whose key was found.
struct StrandScan {
  bool scored = false;
  std::int32_t hits = 0;
};

// True as soon as one window at every k-th start of each N-free segment is in the index.
bool probe_kmers(const HashMapRefhits& index, CompDna& query, Cmer& cmer);

// Alignment-like scores of the templates sharing k-mers with one strand: `last` and `flags`
// (per template, zero on entry) come back zero; listed scores never end below 0.
StrandScan score_strand_kmers(const HashMapRefhits& index, const ScoreParams& params, CompDna& query,
                              std::int32_t* hits, std::int32_t* scores, std::int32_t* last, std::uint8_t* flags,
                              bool exhaustive, bool reverse, Cmer& cmer);

// Per template, the number of the strand's windows naming it; `windows` = len - k + 1.
StrandScan count_strand_kmers(const HashMapRefhits& index, CompDna& query, std::int32_t windows, std::int32_t* hits,
                              std::int32_t* counts, bool exhaustive, Cmer& cmer);

// The windows right after each occurrence of the index prefix, on both strands (the query is
// left reverse-complemented). Gives (windows found, prefix occurrences).
std::pair<std::uint32_t, std::uint32_t> sample_prefixed_kmers(const HashMapRefhits& index, CompDna& query,
                                                              std::int32_t* hits, std::int32_t* scores,
                                                              std::uint8_t slot);

// Adds a run of `run` windows to every template of a value list, listing the new ones.
void credit_run(const ValueView& list, std::int32_t run, std::int32_t* hits, std::int32_t* scores);

// Scores one read of a pair into the state (variant chosen from the index's prefix fields and
// the counting switch). 0 means nothing to select.
std::int32_t score_read_kmers(const HashMapRefhits& index, const ScoreParams& params, ScoreState& state, CompDna& read,
                              bool exhaustive);

// A copy of a template list without the entries v and -v (each removal moves the last entry
// into the freed place).
std::vector<std::int32_t> filter_templates(const std::int32_t* list, std::int32_t v);

// How the index's keys are transformed for a scan: 0 plain, else the C-mer flag.
inline std::uint32_t transform_kind(const HashMapRefhits& index) {
  return index.flag == 0 ? 0 : index.in_memory ? index.flag : 1;
}

}  // namespace orvan::refhits
