// Per-thread template scoring state and the choice of the best templates of a query.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orvan::refhits {

// The run settings the state copies at creation.
struct ScoreSettings {
  double min_frac = 1.0;         // the proximity fraction, in [-1, 1]; negative for soft
  bool proximity = false;        // set when |min_frac| is not 1, or by a preset
  bool mem_mode = false;         // assignment based on template mappings
  bool count_kmers = false;      // each strand scored and selected on its own
  bool selection_stage = false;  // the owner is the template selection stage
};

// Counts of one query per template and strand, and the lists naming the hit templates. Sized
// once for n templates; every per-template entry is zero between queries and reset through
// the lists, never swept whole.
struct ScoreState {
  std::vector<std::int32_t> score_fwd, score_rev;  // n + 1
  std::vector<std::int32_t> aux_scores;            // n + 1; entry 0 the mate marker
  std::vector<std::uint8_t> aux_flags;             // n + 1
  std::vector<std::int32_t> hits_fwd, hits_rev;    // 2n + 4, count in entry 0
  std::vector<std::int32_t> best, best_scores;     // 2n + 4, signed template numbers
  std::optional<std::vector<std::int64_t>> template_sums;
  double strand_frac = 1.0;
  double proxi_frac = 1.0;
  bool proximity = false;
  bool frac_below_one = false;
  bool count_kmers = false;

  explicit ScoreState(std::uint32_t templates);
  ScoreState(std::uint32_t templates, const ScoreSettings& settings);
};

// The count a template needs under proximity selection: max × frac truncated toward zero,
// saturated to 32 bits, 0 for a NaN product.
std::int32_t proximity_bar(std::int32_t max, double frac);

// Selects over both strands into `best` (reverse strand negated) and zeroes the listed
// counts. Gives the largest count, 0 when nothing was hit.
std::int32_t select_best(ScoreState& state);

// Selects within one strand's list in place and zeroes its counts. Gives the list's largest
// count. Sums are added only when `add_sums` is on and `sums` is given.
std::int32_t select_in_list(std::int32_t* list, std::int32_t* scores, bool proximity, double frac, std::int64_t* sums,
                            bool add_sums);

// Read pairs. `best` holds the first read's candidates; the state's counts and hit lists are
// the mate's. A confirmed pair is marked by a negative count -c in `best`: its first c entries.
// Every mate count is zero again afterwards.

// Zeroes the mate counts named in the merged signed list `hits_fwd`.
void clear_hit_scores(ScoreState& state);

// Pairing by confirmation: reduces `hits_fwd` to the mate's own selection over both strands
// (signed) and moves the candidates the mate hits on the opposite strand to the front.
// Gives the mate's maximum count.
std::int32_t confirm_with_mate(ScoreState& state);

// Pairing with a reward: a candidate is accepted when first-read plus mate count reaches
// `first_max` - `reward` + the mate's maximum; otherwise each read keeps its own selection.
// Gives the mate's maximum count.
std::int32_t pair_with_reward(ScoreState& state, std::int32_t first_max, std::int32_t reward);

// Re-ranking of the candidates by the mate, scored with the strands exchanged. Gives the best
// value found (combined under the plain rule, the mate's alone under proximity).
std::int32_t rescore_with_mate(ScoreState& state);

}  // namespace orvan::refhits
