// Score cut-offs derived per query (and per subject for ungapped searches) from the
// options and the Karlin-Altschul / finite-size parameters of the scoring block.
#pragma once

#include <cstdint>
#include <vector>

#include "orvan/search/core/options.hpp"

namespace orvan::search {

struct ScoreBlk;

struct LsearchCutoffs {
  std::int32_t cutoff_score = 0;
  std::int32_t cutoff_score_max = 0;
};

struct InitialWordCutoffs {
  std::int32_t cutoff_score_min = 0;  // gap trigger in raw score
  std::int32_t ungapped_cutoff = 0;   // 0 or less: derived per subject
};

struct LsearchParams {
  std::vector<LsearchCutoffs> cutoffs;
  double evalue = 10.0;
  std::int32_t cutoff_score = 0;
  InitialWordCutoffs word;
  double scale_factor = 1.0;

  // Fields the driver fills at creation; nothing here reads them.
  bool reserved_flag_off = false;
  bool reserved_flag_on = true;
  std::int32_t reserved_zero = 0;
  std::int32_t gap_open = 0;
  std::int32_t gap_extend = 0;
  std::int16_t reward = 0;
  std::int16_t penalty = 0;
  std::int32_t reserved_max = 2147483647;

  // The record as the driver creates it for a program kind.
  static LsearchParams create(LsearchProgram program);
};

// The ungapped expect value of a program kind.
double ungapped_evalue(LsearchProgram program);

// Hit-saving cut-off; replaces `cutoffs` by one pair and returns the cut-off.
std::int32_t update_hit_saving(LsearchParams& p, const LsearchOptions& options, const ScoreBlk& sbp,
                               std::int32_t qlen, std::int32_t min_slen, std::int64_t db_len,
                               std::int64_t search_sp);
// Sets word.cutoff_score_min from the gap trigger.
void update_initial_word(LsearchParams& p, const LsearchOptions& options, const ScoreBlk& sbp);
// The ungapped cut-off for a query and subject length; stores nothing.
std::int32_t update_initial_word_ungapped(const LsearchParams& p, const LsearchOptions& options,
                                          const ScoreBlk& sbp, std::int32_t query_len,
                                          std::uint32_t subj_len);

// Plain decimal text with the fewest digits that read back to the same value.
std::string format_plain(double v);

}  // namespace orvan::search
