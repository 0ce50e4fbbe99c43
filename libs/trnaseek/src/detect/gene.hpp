// The finder's gene record, the strand buffer that detection reads, and the filing of
// candidates into a sequence's gene list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvan::trnaseek {

struct SearchSwitches;

inline constexpr int kSeqCapacity = 120;
inline constexpr int kEseqCapacity = 3120;

struct Gene {
  std::string name;
  std::array<std::int8_t, kSeqCapacity> seq;
  std::array<std::int8_t, kEseqCapacity> eseq;
  std::int64_t pos = 0;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  double energy = 0;
  int nbase = 0;
  int sense = 0;
  int astem1 = 0, astem2 = 0, atail = 0;
  int spacer1 = 0, spacer2 = 0;
  int dstem = 0, dloop = 0;
  int cstem = 0, cloop = 0;
  int intron = 0, nintron = 0;
  int anticodon = 0;
  int var = 0;
  unsigned varbp = 0;
  int tstem = 0, tloop = 0;
  int genetype = -1;
  int asst = 0;
  int tps = 0, tpe = 0;

  Gene() {
    seq.fill(5);
    eseq.fill(5);
  }
};

// A strand buffer of base codes 0..5; positions outside it read as 5 (no base).
struct Strand {
  const std::uint8_t* d = nullptr;
  std::int64_t n = 0;
  int at(std::int64_t i) const { return static_cast<std::uint64_t>(i) < static_cast<std::uint64_t>(n) ? d[i] : 5; }
};

// The strand that a candidate was found on: the sequence position of buffer index 0 and the
// strand flag (the `start` and `complement` of the options while that buffer is searched).
struct StrandPlace {
  std::int64_t start = 0;
  int complement = 0;
};

// A finished candidate awaiting filing: its bases are already copied, and the fields that the
// filing gives it are set on the slot when it is filed.
struct Candidate {
  Gene gene;
  StrandPlace place;
};

// The pairing rule of detection: Watson-Crick and G-T pairs, and any pair with code 4.
inline bool pairs(int a, int b) {
  if (a >= 5 || b >= 5 || a < 0 || b < 0) return false;
  if (a == 4 || b == 4) return true;
  return a + b == 3 || (a == 2 && b == 3) || (a == 3 && b == 2);
}

// Result of assign_slot: code 0 replaced the gene at `index`, 1 appended at `index`, 2 rejected.
struct SlotResult {
  int code = 2;
  std::size_t index = 0;
};

// Files `candidate` into `genes` (positions wrap modulo `seqlen` unless the sequence is linear).
SlotResult assign_slot(std::vector<Gene>& genes, const Gene& candidate, const StrandPlace& place,
                       const SearchSwitches& sw, std::int64_t seqlen, std::string_view seqname);

// The overlap of two filed genes (one less than the shared positions; negative when apart).
std::int64_t gene_overlap(const Gene& a, const Gene& b, std::int64_t seqlen);

// The 3' tail of a tRNA at index p of `s`: (atail, quality).
std::pair<int, int> count_tail(const Strand& s, std::int64_t p, const SearchSwitches& sw);

// Finishes a tRNA candidate (length, tail, eighth acceptor pair, bases) into `out`, ready for
// filing; the filing itself is done in order by the caller.
void finish_trna(const Strand& s, Gene g, const StrandPlace& place, const SearchSwitches& sw,
                 std::vector<Candidate>& out);

}  // namespace orvan::trnaseek
