// Dynamic-programming kernels of the protein search: the score-only Smith-Waterman kernels that
// rank targets (sixteen at a time in 8-bit vector lanes) and the traceback kernels that align
// one target around a seed anchor. All are pure functions of their inputs.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvan/protscan/hsp.hpp"
#include "orvan/protscan/score_matrix.hpp"

namespace orvan::protscan {

using Residues = std::span<const std::int8_t>;

struct SwipeScore {
  std::int32_t score = 0;
  bool saturated = false;  // the 8-bit kernel reached its ceiling of 127
  bool operator==(const SwipeScore&) const = default;
};

struct ScalarSwResult {
  std::int32_t score = 0;
  std::uint32_t query_end = 0, target_end = 0;  // 1-based row and column of the best cell
  bool operator==(const ScalarSwResult&) const = default;
};

// Full-width local alignment score; a gap of k residues costs open + k x extend.
ScalarSwResult smith_waterman_scalar(Residues query, Residues target, const ScoreMatrix& matrix);

// Scores up to 16 targets: with SSE4.1, the 8-bit kernel's vector lanes, min(127, true score),
// saturated when 127 is reached, masked target residues scoring -128; without it, each target's
// full-width score (swipe_scalar_batch).
std::vector<SwipeScore> swipe_simd_batch(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);
// What swipe_simd_batch gives on a processor without SSE4.1: smith_waterman_scalar of each target
// in order, never saturated.
std::vector<SwipeScore> swipe_scalar_batch(Residues query, std::span<const Residues> targets,
                                           const ScoreMatrix& matrix);
// The two implementations of the 8-bit kernel, exposed so that tests hold them to each other.
std::vector<SwipeScore> swipe8_portable(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);
std::vector<SwipeScore> swipe8_sse41(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);
bool cpu_has_sse41();
// The same scores for up to 32 targets: one call of the 32-lane kernel when the processor has
// AVX2, otherwise swipe_simd_batch on each sixteen. A lane's score never depends on the others.
std::vector<SwipeScore> swipe_simd_batch32(Residues query, std::span<const Residues> targets,
                                           const ScoreMatrix& matrix);
std::vector<SwipeScore> swipe8_avx2(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);

// The 16-bit kernel (the same recurrence, ceiling 32767) that rescores targets the 8-bit kernel
// saturated: AVX2 lanes when the processor has them, its portable twin otherwise.
std::vector<SwipeScore> swipe16_batch(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);
std::vector<SwipeScore> swipe16_portable(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);
std::vector<SwipeScore> swipe16_avx2(Residues query, std::span<const Residues> targets, const ScoreMatrix& matrix);
bool cpu_has_avx2();

struct SwipeTarget {
  Residues seq;
  std::uint64_t unused = 0;
  std::uint32_t subject_len = 0;  // the length the e-value uses
  std::uint32_t subject_id = 0;
};
struct SwipeResult {
  std::vector<Hsp> hsps;                         // score, e-value, bit score and subject id only
  std::vector<std::uint32_t> saturated_targets;  // indices the 8-bit kernel saturated
};
// Whole lists in runs of 16: the 8-bit kernel, saturated targets rescored at full width.
SwipeResult swipe_simd(Residues query, std::span<const SwipeTarget> targets, const ScoreMatrix& matrix);
// Every target at full width.
SwipeResult swipe_scalar(Residues query, std::span<const SwipeTarget> targets, const ScoreMatrix& matrix);

// Work space of the banded traceback kernel, reused by one worker across targets. In the band-row
// form (the default) h, e and f hold two rows of the band and trace one byte per band cell of every
// row; in the full-matrix form each is a (query length + 1) x (target length + 1) matrix, row-major,
// 13 bytes a cell. Both forms give the same alignments.
struct BandedSwBuffers {
  enum class Layout { BandRows, FullMatrix };
  Layout layout = Layout::BandRows;
  std::vector<std::int32_t> h, e, f;
  std::vector<std::uint8_t> trace;

  // The full-matrix form: exactly (q + 1) x (t + 1) entries each (storage grows, never shrinks),
  // all reset (h 0, e and f minus infinity, trace 0).
  void ensure_size(std::size_t query_length, std::size_t target_length);
  // The smallest capacity of the four vectors, in cells.
  std::size_t capacity() const;
};

// Banded local alignment with traceback around the anchor (|j - (i + ta - qa)| <= band); the
// first residue of a gap costs open, each further one extend. Masked residues score 0.
std::optional<Hsp> banded_sw_traceback_with_buffers(Residues query, Residues target, const ScoreMatrix& matrix,
                                                    std::size_t query_anchor, std::size_t target_anchor,
                                                    std::size_t band, BandedSwBuffers& buffers);
std::optional<Hsp> banded_sw_traceback(Residues query, Residues target, const ScoreMatrix& matrix,
                                       std::size_t query_anchor, std::size_t target_anchor, std::size_t band);
// The same recurrence over the whole matrix.
std::optional<Hsp> smith_waterman_traceback(Residues query, Residues target, const ScoreMatrix& matrix);
// Extension along the anchor's band (2 x band + 1 diagonals) with an X-drop that ends the
// dynamic programming; a gap of k residues costs open + k x extend.
std::optional<Hsp> anchored_extend_with_traceback(Residues query, Residues target, const ScoreMatrix& matrix,
                                                  std::size_t query_anchor, std::size_t target_anchor, std::size_t band,
                                                  std::int32_t xdrop);

// Trace of the traced kernel, one 16-bit cell per matrix cell. Low byte: bit 0 when the cell's
// score came from the vertical gap state, bit 1 from the horizontal one. High byte: bit 0 when the
// vertical gap state was extended rather than opened, bit 1 the same for the horizontal one.
struct TraceMaskBuffer {
  std::vector<std::uint16_t> cells;
  std::size_t rows = 0, cols = 0;
  // rows x cols cells, all 0.
  void ensure_size(std::size_t new_rows, std::size_t new_cols);
};

// A score matrix stored by band: rows x (width + 1) zeros and a gap row of minus-infinity values.
struct BandedDpMatrix {
  std::vector<std::int32_t> cells, gap_row;
  std::size_t rows = 0, width = 0;
  BandedDpMatrix(std::size_t rows, std::size_t width);
};

// The banded open-first kernel with its trace kept as masks: at equal values the vertical gap
// wins the traceback, then the horizontal one, then the diagonal; gap openings count the runs of
// each gap letter (so a "D" run beside an "I" run counts twice).
std::optional<Hsp> banded_sw_traceback_traced(Residues query, Residues target, const ScoreMatrix& matrix,
                                              std::size_t query_anchor, std::size_t target_anchor, std::size_t band,
                                              TraceMaskBuffer& trace);
// The banded open-first kernel with a drop-off: from the anchor's row on, the fourth row in a row
// whose best cell lies more than `xdrop` below the best score so far ends the dynamic programming.
std::optional<Hsp> anchored_sw_traceback(Residues query, Residues target, const ScoreMatrix& matrix,
                                         std::size_t query_anchor, std::size_t target_anchor, std::size_t band,
                                         std::int32_t xdrop);

// Scores of the nucleotide search: the kernels read the four integer scores.
struct DnaScoring {
  double lambda = 0.625, k = 0.41;
  std::uint64_t db_length = 0;
  std::int32_t reward = 2, penalty = -3, gap_open = 5, gap_extend = 2;
};
// Base codes A 0, C 1, G 2, T 3, other 4, bit 7 a mask. Marks every window of `width` bases
// holding at most `limit` distinct bases among A, C, G and T.
void dust_mask_window(std::span<std::int8_t> bases, std::size_t width, std::size_t limit);
// Banded local alignment of base codes (open-first gap costs; masked bases and N score 0).
std::optional<Hsp> dna_banded_sw_traceback(Residues query, Residues target, const DnaScoring& scoring,
                                           std::size_t query_anchor, std::size_t target_anchor, std::size_t band);
// The better of the forward and reverse-complement alignments; strand 1 for the reverse one,
// whose query coordinates count along the reverse complement.
std::optional<Hsp> align_dna_with_strand(Residues query, Residues target, const DnaScoring& scoring,
                                         std::size_t query_anchor, std::size_t target_anchor, std::size_t band);

// The score of a transcript under the conventions of the open-first kernels (masked pairs 0).
std::int32_t rescore_transcript(const Hsp& hsp, Residues query, Residues target, const ScoreMatrix& matrix,
                                bool open_plus_extend);

}  // namespace orvan::protscan
