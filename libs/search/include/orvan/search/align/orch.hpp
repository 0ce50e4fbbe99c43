// The gapped entry points of the traceback stage: each aligns a seed once to the left and
// once to the right and joins the halves into query and subject coordinates (starts
// inclusive, ends exclusive).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "orvan/search/align/context.hpp"
#include "orvan/search/align/edit_script.hpp"
#include "orvan/search/scoring/matrix.hpp"

namespace orvan::search {

struct ScoreOnlyResult {
  std::int32_t score = 0;
  std::int32_t q_start = 0, q_end = 0, s_start = 0, s_end = 0;
  bool fence_hit = false;
  bool operator==(const ScoreOnlyResult&) const = default;
};

struct TracebackResult {
  std::optional<GapEditScript> script;
  std::optional<std::pair<std::int32_t, std::int32_t>> greedy_seed;  // (query, subject)
  std::int32_t score = 0;
  std::int32_t q_start = 0, q_end = 0, s_start = 0, s_end = 0;
  bool fence_hit = false;
};

// Semi-gapped (or, with `restricted`, restricted) score and end points through the seed pair
// query[q_seed] / subject[s_seed].
ScoreOnlyResult gapped_score_only(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                  std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                  std::int32_t subject_length, const ScoreMatrix& matrix, std::int32_t gap_open,
                                  std::int32_t gap_extend, GapAlignContext& ctx, bool restricted);

std::int32_t restricted_gapped_score(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                     std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                     std::int32_t subject_length, const ScoreMatrix& matrix, std::int32_t gap_open,
                                     std::int32_t gap_extend, GapAlignContext& ctx);

// X-drop dynamic programming with traceback; gaps at either end of the script are trimmed.
TracebackResult gapped_align_and_traceback(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                           std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                           std::int32_t subject_length, const ScoreMatrix& matrix,
                                           std::int32_t gap_open, std::int32_t gap_extend, GapAlignContext& ctx);

// Greedy nucleotide alignment with traceback, gap reduction and rescoring; `penalty` is
// negative.
TracebackResult greedy_align_and_traceback(std::span<const std::uint8_t> query, std::span<const std::uint8_t> subject,
                                           std::int32_t q_seed, std::int32_t s_seed, std::int32_t query_length,
                                           std::int32_t subject_length, std::int32_t reward, std::int32_t penalty,
                                           std::int32_t xdrop);

}  // namespace orvan::search
