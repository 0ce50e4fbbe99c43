// Sequence layer of the gene finder: line readers, two-bit packing (A 0, G 1, C 2, T 3, base i
// in bits 2i and 2i+1) with a one-bit-a-base unknown mask, codon tests per translation table,
// translation, and the upstream motif matchers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/genecall/training_info.hpp"

namespace orvan::genecall {

inline constexpr std::int64_t kMaxSeqLen = 31999999;
inline constexpr std::size_t kPackedBytes = 8000008;
inline constexpr std::size_t kUnknownBytes = 4000008;

// A run of at least 50 N: first and last position, 0-based inclusive.
struct Mask {
  std::int32_t begin = 0;
  std::int32_t end = 0;
  bool operator==(const Mask&) const = default;
};

// A packed sequence view: the bytes and how many bases the byte array can hold.
struct Packed {
  const std::uint8_t* data = nullptr;
  std::int64_t capacity = 0;  // bases (4 per byte)

  int base(std::int64_t i) const { return (data[i >> 2] >> ((i & 3) * 2)) & 3; }
  bool inside(std::int64_t i) const { return i >= 0 && i < capacity; }
};

inline Packed packed_view(const std::vector<std::uint8_t>& v) {
  return Packed{v.data(), static_cast<std::int64_t>(v.size()) * 4};
}
inline bool test_bit(const std::uint8_t* bits, std::int64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }

struct Sequence2Bit {
  std::vector<std::uint8_t> seq;
  std::vector<std::uint8_t> unk;
  std::uint64_t len = 0;
  double gc = 0.0;
  static Sequence2Bit with_room(std::uint64_t n);
};

// The records of a text held in memory: FASTA, GenBank (ORIGIN) and EMBL (SQ ... //), which may
// follow each other in one file. FASTA is read by the shared reader; the flat files' sequence
// blocks and this program's treatment of each line are applied as it reads.
class LineReader {
 public:
  // `name` names the input in error messages. The text must outlive the reader.
  explicit LineReader(std::string_view text, std::string name = "entrée");
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  struct State;
  // The reading state, begun on first use for prediction or for training (their line rules differ).
  State& state(bool training);

 private:
  std::string_view text_;
  std::string name_;
  std::unique_ptr<State> state_;
};

struct SeqRecord {
  std::string header;
  std::uint32_t length = 0;
  double gc = 0.0;
  std::string next_header;
  // True when a '>' line ended the record: the next record has begun. False after "//".
  bool next_in_record = false;
};

// Reads the next record for prediction. `counter` counts records read (advanced for a record
// with bases); `carried` is the previous result's next_header, the name of a flat-file record
// after the first.
// Nothing at the end of the input; a record without bases has length 0 and leaves the
// counter alone, so that the caller can go on with the next one.
// seq and unk must be zero over the record's room; they are only set.
std::optional<SeqRecord> next_seq_multi(LineReader& in, std::uint8_t* seq, std::uint8_t* unk, std::int32_t& counter,
                                        bool do_mask, std::vector<Mask>& masks, const std::string& carried);

struct TrainingRead {
  std::uint64_t length = 0;
  double gc = 0.0;
};
// Reads every record into one training sequence, joined by the TTAATTAATTAA linker.
TrainingRead read_seq_training(LineReader& in, std::uint8_t* seq, std::uint8_t* unk, bool do_mask,
                               std::vector<Mask>& masks);

std::string calc_short_header(std::string_view header, std::int32_t number);

// Codon questions for a translation table; the codon is read at i, i+1, i+2.
bool is_stop(Packed seq, std::int64_t i, const TrainingInfo& tinf);
// Start type 0 ATG, 1 GTG, 2 TTG, or -1.
int is_start(Packed seq, std::int64_t i, const TrainingInfo& tinf);
char amino(Packed seq, std::int64_t i, const TrainingInfo& tinf, bool first_codon);
// The same questions on a codon code (b0 * 16 + b1 * 4 + b2 in base values).
bool codon_is_stop(int code, int table);
int codon_start_type(int code, int table);
char codon_amino(int code, int table, bool first_codon);
bool table_is_accepted(int table);

// The codon tests of a translation table indexed by a codon's mer_ndx(seq, i, 3), for the
// loops that test every position of a sequence.
struct CodonLookup {
  std::array<bool, 64> stop{};
  std::array<signed char, 64> start{};  // start type or -1
};
const CodonLookup& codon_lookup(int table);

// Up to 29 bases from `first` in one word, base `first` in the lowest bits, for the loops that take
// many short indices from one stretch; false (the word untouched) before base 0 or where the
// array has no eight bytes from there.
inline bool read_bases(Packed seq, std::int64_t first, std::uint64_t& word) {
  const std::int64_t byte = first >> 2;
  if (first < 0 || byte + 8 > seq.capacity >> 2) return false;
  std::uint64_t w = 0;
  for (int k = 7; k >= 0; --k) w = w << 8 | seq.data[byte + k];
  word = w >> ((first & 3) * 2);
  return true;
}

Sequence2Bit rcom_seq(const Sequence2Bit& in);
double gc_content(Packed seq, std::int64_t first, std::int64_t last);
// Bases pos .. pos + len - 1 (len at most 12), base pos in the lowest two bits. Inline, and read
// as one 32-bit word where four bytes are there: the scoring loops ask for one at every codon.
inline int mer_ndx(Packed seq, std::int64_t pos, int len) {
  const std::int64_t byte = pos >> 2;
  if (pos >= 0 && byte + 4 <= seq.capacity >> 2) {
    const std::uint8_t* d = seq.data + byte;
    const std::uint32_t word = std::uint32_t{d[0]} | std::uint32_t{d[1]} << 8 | std::uint32_t{d[2]} << 16 |
                               std::uint32_t{d[3]} << 24;
    return static_cast<int>((word >> ((pos & 3) * 2)) & ((1u << (2 * len)) - 1));
  }
  int index = 0;
  for (int k = 0; k < len; ++k) index |= seq.base(pos + k) << (2 * k);
  return index;
}
std::vector<double> calc_mer_bg(int k, Packed seq, Packed rseq, std::int64_t len);
std::vector<std::int32_t> calc_most_gc_frame(Packed seq, std::int64_t len);
int shine_dalgarno_exact(Packed seq, std::int64_t window_start, std::int64_t start, const std::array<double, 28>& w);
int shine_dalgarno_mm(Packed seq, std::int64_t window_start, std::int64_t start, const std::array<double, 28>& w);
// Both matchers' answers under one set of weights, looked up by which of the window's six bases
// are the motif's and its distance to the start, for the distances rbs_score asks for (the
// matchers themselves elsewhere).
class ShineDalgarnoBins {
 public:
  explicit ShineDalgarnoBins(const std::array<double, 28>& w);
  // {shine_dalgarno_exact, shine_dalgarno_mm} of the window.
  std::array<int, 2> at(Packed seq, std::int64_t window_start, std::int64_t start) const;
  // The highest bin of each matcher over the windows 20 to 6 bases before `start`, those that
  // begin before base 0 left out when `skip_negative`.
  std::array<int, 2> upstream(Packed seq, std::int64_t start, bool skip_negative) const;

 private:
  static constexpr int kNearest = 6, kFarthest = 20;
  const std::array<double, 28>& w_;
  bool ordered_ = false;
  const std::uint8_t* pattern_ = nullptr;  // per six bases, bit k set when base k is the motif's
  // Per matcher, distance and pattern of matching bases, the bin the matcher returns.
  std::array<std::array<std::array<std::uint8_t, 64>, kFarthest - kNearest + 1>, 2> best_{};
};
std::string mer_text(int len, int index);

}  // namespace orvan::genecall
