// Ungapped extension of word hits into initial HSPs: the X-drop kernels, the diagonal
// table of the two-hit rule, and the per-subject rules of the preliminary search.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "orvan/search/core/options.hpp"
#include "orvan/search/core/scan.hpp"

namespace orvan::search {

struct ScoreMatrix;

// An initial, ungapped HSP.
struct InitHSP {
  std::int32_t hsp_q = 0;
  std::int32_t hsp_s = 0;
  std::int32_t len = 0;
  std::int32_t score = 0;
  std::int32_t q_off = 0;
  std::int32_t s_off = 0;
  std::int8_t frame = 0;
  bool operator==(const InitHSP&) const = default;
};

// The order in which the traceback takes initial HSPs: score descending, then subject
// start ascending, length descending, query start ascending (stable).
void sort_init_hsps_for_traceback(std::vector<InitHSP>& hsps);

// Matrix rows as the kernels read them: entry q * cols + s.
struct MatrixView {
  const std::int32_t* data = nullptr;
  std::size_t cols = 0;
  std::int32_t operator()(std::uint8_t q, std::uint8_t s) const { return data[q * cols + s]; }
};
MatrixView matrix_view(const ScoreMatrix& m);

struct UngappedResult {
  std::int32_t hsp_q, hsp_s, len, score;
  bool operator==(const UngappedResult&) const = default;
};
struct SeededLeft {
  std::int32_t score, length;
};
struct SeededRight {
  std::int32_t score, length, s_stop;
};
struct TwoHitResult {
  std::int32_t score, hsp_q, hsp_s, len;
  bool right_extended;
  std::int32_t s_last_off;
};

using Seq = std::span<const std::uint8_t>;

UngappedResult aa_ungapped_align(Seq query, Seq subject, std::int32_t q_pos, std::int32_t s_pos,
                                 MatrixView m, std::int32_t xdrop);
SeededLeft aa_extend_left_seeded(Seq query, Seq subject, MatrixView m, std::int32_t s_pos,
                                 std::int32_t q_pos, std::int32_t xdrop, std::int32_t start_score);
SeededRight aa_extend_right_seeded(Seq query, Seq subject, MatrixView m, std::int32_t s_pos,
                                   std::int32_t q_pos, std::int32_t xdrop, std::int32_t start_score);
TwoHitResult aa_extend_two_hit(Seq query, Seq subject, MatrixView m, std::int32_t s_left_off,
                               std::int32_t s_off, std::int32_t q_off, std::int32_t xdrop,
                               std::int32_t word_size);

// The two-hit rule for one word hit at query offset `q`, subject offset `s`, on its diagonal's entry
// (`last`: the diagonal's last hit plus `offset`; `flag`: set while an extension's reach is ahead).
// `extend(s_left_off)` runs the two-hit extension from the diagonal's earlier hit and keeps what it
// finds; both scans (one query, a batch of queries) take their rule from here.
template <class Extend>
[[gnu::always_inline]] inline void two_hit_word(std::int32_t q, std::int32_t s, std::int32_t& last, std::uint8_t& flag,
                                                std::int32_t offset, std::int32_t window, std::int32_t W,
                                                Extend&& extend) {
  const std::int32_t here = s + offset;
  if (flag) {
    if (here >= last) {
      last = here;
      flag = 0;
    }
    return;
  }
  const std::int32_t dist = here - last;
  if (dist >= window) {
    last = here;
    return;
  }
  if (dist < W) return;
  if (q - dist < 0) {
    last = here;
    return;
  }
  const TwoHitResult r = extend(last - offset + W);
  if (r.right_extended) {
    flag = 1;
    last = r.s_last_off - W + 1 + offset;
  } else {
    last = here;
  }
}
UngappedResult nucl_ungapped_extend_exact(Seq query, Seq subject, MatrixView m, std::int32_t q,
                                          std::int32_t s, std::int32_t xdrop_neg);
using NuclScoreTable = std::array<std::int32_t, 256>;
UngappedResult nucl_ungapped_extend(Seq query, Seq subject, MatrixView m, std::int32_t q,
                                    std::int32_t s_word_end, std::int32_t s, std::int32_t xdrop_neg,
                                    const NuclScoreTable& table, std::int32_t exact_threshold);
// The same two walks one base or one group at a time all along: the twins of the two above,
// which take the first run of matches from the word on eight bases at once.
UngappedResult nucl_ungapped_extend_exact_plain(Seq query, Seq subject, MatrixView m, std::int32_t q,
                                                std::int32_t s, std::int32_t xdrop_neg);
UngappedResult nucl_ungapped_extend_plain(Seq query, Seq subject, MatrixView m, std::int32_t q,
                                          std::int32_t s_word_end, std::int32_t s, std::int32_t xdrop_neg,
                                          const NuclScoreTable& table, std::int32_t exact_threshold);
NuclScoreTable nucl_score_table(std::int32_t reward, std::int32_t penalty);
// Packed NCBI2na (last byte's low two bits: bases in it) to one lsearchna code a base.
std::vector<std::uint8_t> unpack_ncbi2na_to_lsearchna(Seq packed);
void unpack_ncbi2na_to_lsearchna(Seq packed, std::vector<std::uint8_t>& out);

// Extension to a present InitHSP only when it reaches the cut-off.
bool word_extend(Seq query, Seq subject, std::int32_t q, std::int32_t s, MatrixView m,
                 std::int32_t xdrop_neg, std::int32_t cutoff, InitHSP& out);
bool aa_word_extend(Seq query, Seq subject, std::int32_t q, std::int32_t s, MatrixView m,
                    std::int32_t xdrop, std::int32_t cutoff, InitHSP& out);

// Two-hit state of one query, reused across subjects: a moving offset replaces clearing.
class DiagTable {
 public:
  static constexpr std::int32_t kClearAt = 536870911;
  DiagTable(std::int32_t query_length, std::int32_t window);
  void clear();
  void reset() { clear(); }
  void exit_subject(std::int32_t subject_length);

  std::vector<std::int32_t> last_hit;
  std::vector<std::uint8_t> flag;
  std::uint32_t diag_mask = 0;
  std::int32_t offset = 0;
  std::int32_t window = 0;
};

// Diagonal -> covered-up-to map of one subject, cleared in constant time between subjects.
class CoveredDiag {
 public:
  explicit CoveredDiag(std::size_t room = 256);
  void clear();
  // Position up to which `key` is covered, or false.
  bool find(std::int32_t key, std::int32_t& end) const;
  void set(std::int32_t key, std::int32_t end);
  // Entries it holds before it grows.
  std::size_t capacity() const { return slots_.size() / 2; }

 private:
  void grow();
  // A slot's stamp, key and end side by side: a probe reads one line, not three.
  struct Slot {
    std::uint32_t stamp;
    std::int32_t key;
    std::int32_t end;
  };
  std::vector<Slot> slots_;
  std::uint32_t generation_ = 1;
  std::size_t size_ = 0;
};

// Settings of the ungapped stage of one query.
struct UngappedSettings {
  LsearchProgram program = LsearchProgram::Lsearchp;
  std::int32_t word_size = 3;
  std::int32_t table_width = 3;     // bases matched by the nucleotide table
  std::int32_t window = 0;          // two-hit window; 0 or less = one-hit
  std::int32_t xdrop = 0;           // raw score
  std::int32_t cutoff = 0;          // raw score
  std::int16_t reward = 1;          // nucleotide score table
  std::int16_t penalty = -3;
};

// Raw X-drop and cut-off from the options and the first ungapped lambda: X-drop
// ceil(x_dropoff ln2 / lambda) (0 without a positive lambda), cut-off `word_cutoff` when
// positive else trunc(gap_trigger ln2 / lambda); a zero X-drop takes the cut-off.
void derive_xdrop_and_cutoff(const LsearchOptions& options, double lambda,
                             std::int32_t word_cutoff, UngappedSettings& settings);

// Counts of the preliminary search kept by an extender, for the profile report
// (SEQENG_PRELIM_PROF); the unpacking time is measured only while that switch is set.
struct PrelimCounters {
  std::uint64_t incomplete_words = 0;  // nucleotide hits dropped by the word confirmation
  std::uint64_t skipped_by_diagonal = 0;
  std::uint64_t extensions = 0;
  std::uint64_t unpack_ns = 0;
};

// The rules of the preliminary search applied to the word hits of one subject. One per
// query and worker; owns the diagonal table, the covered-diagonal map and the unpacked
// subject, reused from subject to subject without allocation. The query, the matrix and
// the seed mask must outlive the extender.
class UngappedExtender {
 public:
  UngappedExtender(Seq query, const ScoreMatrix& matrix, const UngappedSettings& settings,
                   Seq seed_mask = {});

  void set_cutoff(std::int32_t cutoff);
  const UngappedSettings& settings() const { return settings_; }
  const PrelimCounters& counters() const { return counters_; }
  void reset_counters() { counters_ = {}; }

  // Protein subject (or one translated frame, with its frame number): two-hit rule when
  // the window is positive, else one-hit with the covered-diagonal map.
  void extend_protein(std::span<const OffsetPair> hits, Seq subject, std::vector<InitHSP>& out,
                      std::int8_t frame = 0);
  // Packed nucleotide subject (NCBI2na bytes with the count in the last byte).
  void extend_nucleotide(std::span<const OffsetPair> hits, Seq packed_subject,
                         std::vector<InitHSP>& out);
  // Starts a new translated frame: a fresh covered-diagonal map.
  void begin_frame();
  // After every subject: advance the diagonal table, forget covered diagonals and the
  // unpacked subject. Length in residues, or 4 x packed bytes for nucleotide subjects.
  void exit_subject(std::int32_t subject_length);

 private:
  Seq query_;
  MatrixView m_;
  UngappedSettings settings_;
  Seq seed_mask_;
  DiagTable diag_;
  CoveredDiag covered_;
  NuclScoreTable score_table_;
  std::int32_t exact_threshold_ = 0;
  std::vector<std::uint8_t> unpacked_;
  bool unpacked_valid_ = false;
  PrelimCounters counters_;
};

}  // namespace orvan::search
