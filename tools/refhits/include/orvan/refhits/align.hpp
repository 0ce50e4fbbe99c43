// Read-to-template alignment: the template k-mer position index, seed tables, seed chaining and
// the global/banded dynamic programs that align the stretches around and between seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orvan/refhits/score_params.hpp"

namespace orvan::refhits::align {

// Start positions of every k-mer of one template, looked up by the k-mer's 2k-bit value. Slot
// values: 0 none, p > 0 the single k-mer at 1-based position p, -o a run in the overflow area at
// offset o, closed by 0. Entries of a run are positions in increasing order, negative when the
// k-mer repeats in the template. Immutable once built; shared between threads.
class HashMapCci {
 public:
  static std::shared_ptr<const HashMapCci> build(std::uint32_t len, std::uint32_t k, const std::uint64_t* words,
                                                 std::size_t nwords);

  // 1-based position of a k-mer equal to `key` below `max_pos` (negative when it repeats), or 0.
  std::int32_t get(std::uint64_t key, std::int32_t max_pos, std::uint32_t shifter) const;

  // The k-mer starting at 1-based position p, right-aligned.
  std::uint64_t kmer_at(std::int64_t p) const;
  std::int32_t slot_value(std::uint64_t key) const { return slots_[slot_of(key)]; }
  // The entries of the run a negative slot value points to.
  const std::int32_t* run(std::int32_t slot_value) const { return slots_.data() + mask_ + (-slot_value); }

  std::uint32_t k() const { return k_; }
  std::int32_t length() const { return len_; }
  std::uint32_t shifter() const { return 64 - 2 * k_; }
  const std::vector<std::uint64_t>& words() const { return words_; }

 private:
  std::size_t slot_of(std::uint64_t key) const {
    std::uint64_t h = (key ^ 0xc613fc15ULL) * 0x5bd1e995ULL;
    h ^= h >> 15;
    return static_cast<std::size_t>(h & mask_);
  }

  std::vector<std::int32_t> slots_;   // mask+1 hash slots, then the overflow area
  std::vector<std::uint64_t> words_;  // len/32+1 words and one zero word past them
  std::uint64_t mask_ = 0;
  std::int32_t len_ = 0;
  std::uint32_t k_ = 0;
};

// The exact-match seeds of one query against one template and the chain built over them.
struct SeedTable {
  // Rows indexed by seed number; template positions 1-based, query positions 0-based, ends exclusive.
  std::vector<std::int32_t> t_start, t_end, q_start, q_end, weight, score, next;
  std::uint64_t capacity = 0;
  std::uint32_t count = 0;
  std::uint32_t trim = 0;
  bool circular = false;
  bool seeds_bound = false;
  ScoreParams params;

  explicit SeedTable(const ScoreParams& p);
  void reserve(std::uint64_t n);
  // Appends one seed, doubling the rows when the count reaches the capacity.
  void push(std::int32_t ts, std::int32_t te, std::int32_t qs, std::int32_t qe) {
    if (count >= capacity) reserve(2 * static_cast<std::uint64_t>(count));
    t_start[count] = ts;
    t_end[count] = te;
    q_start[count] = qs;
    q_end[count] = qe;
    weight[count] = qe - qs;
    ++count;
  }
};

// Text rows of an alignment: template and query rows of base codes (5 = gap), and a match row of
// '|' and '_' closed by a 0 byte.
struct Alignment {
  std::vector<std::uint8_t> t, s, q;
  std::int32_t circular_len = 0;
  std::int32_t len = 0;
  std::int32_t mapq = 0;
  std::int32_t start = 0;  // query bases left before the first column
  std::int32_t end = 0;    // query bases left after the last column

  static Alignment with_capacity(std::size_t n);
  void ensure_capacity(std::size_t n);
};

struct AlignmentScore {
  std::int32_t score = 0;
  std::int32_t len = 0;     // columns
  std::int32_t pos = 0;     // template start, 0-based
  std::int32_t match = 0;   // diagonal columns
  std::int32_t q_gaps = 0;  // query-only columns
  std::int32_t t_gaps = 0;  // template-only columns
};

// Score rows and traceback storage of the dynamic programs, reused from call to call.
struct NwMatrices {
  std::vector<std::int32_t> d[2], p[2];
  std::vector<std::uint8_t> tb;
  std::uint64_t row_cap = 0;
  std::uint64_t matrix_cap = 0;
  ScoreParams params;

  explicit NwMatrices(const ScoreParams& sp) : params(sp) {}
  void ensure(std::int64_t q, std::int64_t t);
};

// Modes of the dynamic programs: -2 free start on both sequences, -1 free start on the template,
// 0 global, 1 free template end, 2 free end on both.
struct NwSpan {
  const std::uint64_t* words = nullptr;
  std::size_t nwords = 0;
  std::int32_t tlen = 0;  // template length, where a wrapping span continues at 0
  const std::uint8_t* query = nullptr;
  std::int32_t t_s = 0, t_e = 0, q_s = 0, q_e = 0;
};

AlignmentScore nw_align(const NwSpan& span, std::int32_t mode, Alignment& aln, NwMatrices& mx);
AlignmentScore nw_score(const NwSpan& span, std::int32_t mode, NwMatrices& mx);
AlignmentScore nw_band_align(const NwSpan& span, std::int32_t mode, std::int32_t band, Alignment& aln, NwMatrices& mx);
AlignmentScore nw_band_score(const NwSpan& span, std::int32_t mode, std::int32_t band, NwMatrices& mx);

struct ChainStart {
  std::int32_t start = 0;
  std::int64_t mapq = 0;
};

// Links the best co-linear chain of the table's seeds through `next`; the chain's total is left
// in the score row at its first seed.
ChainStart chain_seeds(SeedTable& st, std::int32_t q_len, std::int32_t t_len, std::int32_t k);

// Reverse-complements the first n base codes in place (N and gap unchanged).
void reverse_complement_codes(std::uint8_t* codes, std::size_t n);

}  // namespace orvan::refhits::align

namespace orvan::refhits::align {

// Seeds of the query on both strands; the strand with more matched bases keeps its seeds in the
// table (a tie keeps the forward strand). Returns the forward count, the negated reverse count,
// or 0 when nothing matched or a weak query was rejected.
std::int32_t seed_strands(const HashMapCci& index, const std::uint8_t* fwd, const std::uint8_t* rev, std::int32_t q_len,
                          std::int32_t from, std::int32_t to, SeedTable& st, bool reject_weak, bool exhaustive);

// Chains the table's seeds (searching them on the given strand when the table is empty) and
// aligns the stretches around and between them. An unalignable query scores 0 over 1 column.
AlignmentScore score_alignment(const HashMapCci& index, const std::uint8_t* query, std::int32_t q_len,
                               std::int32_t from, std::int32_t to, std::int64_t min_mapq, SeedTable& st,
                               NwMatrices& mx);

}  // namespace orvan::refhits::align

namespace orvan::refhits::align {

// Per-worker state of the local assembly's aligner; only grows.
struct AlignWorkspace {
  std::vector<std::uint8_t> query;  // the read's codes, in the orientation being aligned
  std::vector<std::uint8_t> header;
  Alignment result = Alignment::with_capacity(8192);
  Alignment segment = Alignment::with_capacity(8192);
  SeedTable seeds;
  NwMatrices matrices;
  ScoreParams params;

  explicit AlignWorkspace(const ScoreParams& p) : query(1025, 0), header(257, 0), seeds(p), matrices(p), params(p) {}
  static std::vector<AlignWorkspace> for_threads(std::size_t threads, const ScoreParams& p);
};

// The assembly's alignment settings, filled by the run from its options.
struct AlignSettings {
  double min_relative_score = 0.5;  // score / columns needed to accept a read
  double min_coverage = 0.0;        // aligned share of the query or the template needed to score
  std::int32_t min_length = 16;     // shorter alignments score 0
  std::int64_t min_mapq = 0;
  std::int32_t sam_flag = 0;  // decides whether a read that is not accepted gives a record
  std::uint32_t seed_trim = 0;
  bool one_to_one = false;  // gives up reads with too few matched bases
  bool exhaustive = false;  // no sampled pre-check of the forward strand
  bool native_memory = false;
  bool circular = false;
  bool seeds_bound = false;  // the query ends outside the outer seeds are not aligned
};

// One read of a template's fragments. The header may end with a range mark: a 0 byte and the
// query start and end as little-endian i32.
struct FragmentRead {
  const std::uint8_t* codes = nullptr;
  std::int32_t len = 0;
  const std::uint8_t* header = nullptr;
  std::int32_t header_len = 0;
  std::uint32_t tag1 = 0;
  bool strand_fixed = false;
  std::int32_t t_start = 0, t_end = 0;
  std::uint32_t tag2 = 0;
};

struct ReadAlignment {
  std::int32_t score = 0;  // raw: the sum of the column scores
  std::int32_t len = 0;
  std::int32_t pos = 0;
  std::int32_t match = 0;
  std::int32_t q_gaps = 0;
  std::int32_t t_gaps = 0;
  std::uint32_t tag1 = 0;
  std::int32_t final_score = 0;
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::uint32_t tag2 = 0;
  bool accepted = false;
  bool scored = false;
};

// Aligns one read into the workspace's result rows and applies the acceptance rules; nothing is
// returned for a read that is neither accepted nor due a record of its own.
std::optional<ReadAlignment> align_read(const AlignSettings& settings, const FragmentRead& read,
                                        const HashMapCci& index, AlignWorkspace& ws);

}  // namespace orvan::refhits::align
