// The metazoan mitochondrial tRNA search: its hit records, search context, pair and energy
// tables, the four stem scans, the scoring of one position and the driver over a strand buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/gene.hpp"

namespace orvan::trnaseek {

struct SearchSwitches;
struct DetectOutput;

namespace mt {

constexpr int A = 0, C = 1, G = 2, T = 3;

using PairTable = std::array<std::array<bool, 6>, 6>;

// Builds a pair table from "XY XY ..."; code 4 stands for any base (it pairs where some base in
// its place would), code 5 pairs with nothing.
constexpr PairTable make_pairs(const char* list) {
  PairTable t{};
  auto code = [](char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; };
  for (int i = 0; list[i] != 0 && list[i + 1] != 0; i += 3) {
    int x = code(list[i]), y = code(list[i + 1]);
    t[x][y] = true;
    t[4][y] = true;
    t[x][4] = true;
    t[4][4] = true;
    if (list[i + 2] == 0) break;
  }
  return t;
}

inline constexpr PairTable pair_wcgt = make_pairs("AT TA CG GC GT TG");
inline constexpr PairTable pair_wc = make_pairs("AT TA CG GC");
inline constexpr PairTable pair_wcgt_tt = make_pairs("AT TA CG GC GT TG TT");
inline constexpr PairTable pair_wcgt_ag = make_pairs("AT TA CG GC GT TG AG GA");
inline constexpr PairTable pair_wcgt_ag_tt = make_pairs("AT TA CG GC GT TG AG GA TT");
inline constexpr PairTable pair_wcgt_gg = make_pairs("AT TA CG GC GT TG GG");
inline constexpr PairTable pair_wcgt_gg_tt = make_pairs("AT TA CG GC GT TG GG TT");
inline constexpr PairTable pair_wcgt_ag_gg_tt = make_pairs("AT TA CG GC GT TG AG GA GG TT");
inline constexpr PairTable pair_wcgt_aa_ag_gg_tt = make_pairs("AT TA CG GC GT TG AA AG GA GG TT");
inline constexpr PairTable mis_ag_tt = make_pairs("AG GA TT");
inline constexpr PairTable mis_ga_tt = make_pairs("GA TT");
inline constexpr PairTable mis_aa_ag_tt = make_pairs("AA AG GA TT");
inline constexpr PairTable mis_ag_gg_tt = make_pairs("AG GA GG TT");
inline constexpr PairTable mis_tt = make_pairs("TT");
inline constexpr PairTable pair_gt = make_pairs("GT TG");
inline constexpr PairTable pair_gc = make_pairs("CG GC");
inline constexpr PairTable pair_at = make_pairs("AT");
inline constexpr PairTable pair_at_ta = make_pairs("AT TA");

inline bool in(const PairTable& t, int x, int y) { return t[x][y]; }

double bond_energy(int x, int y);
std::uint32_t bond_kind(int x, int y);
double mismatch_stack(int cls, int x, int y);
double closing_bonus(int x, int y);
double closing_bonus_small(int x, int y);

// Base sets: pyrimidine-like {C, T, 5}, purine-like {A, G, 5}.
inline bool pyr_like(int b) { return b == C || b == T || b == 5; }
inline bool pur_like(int b) { return b == A || b == G || b == 5; }

// Fields of a bond type.
inline unsigned field(std::uint32_t bt, int k) { return (bt >> (4 * k)) & 0xfu; }
inline unsigned wc_count(std::uint32_t bt) { return (field(bt, 0) + field(bt, 1)) & 0xfu; }

// The stem energy walk over the n pairs (p + k, q - k); adds the bond kinds to `bondtype`.
double stem_walk(const Strand& s, std::int64_t p, std::int64_t q, int n, std::uint32_t& bondtype);

struct CstemHit {
  std::int64_t pos = 0, loop_start = 0, end = 0;
  double energy = 0, stem_energy = 0;
  int stem = 0, cloop = 0, arm = 0, anticodon = 0;
  std::uint32_t bondtype = 0;
};

struct TstemHit {
  std::int64_t pos = 0, end = 0;
  double energy = 0, stem_energy = 0;
  int stem = 0, loop = 0;
  std::uint32_t bondtype = 0;
};

struct DstemHit {
  std::int64_t pos = 0;
  double energy = 0, stem_energy = 0;
  int stem = 0, loop = 0;
  std::uint32_t bondtype = 0;
};

struct AstemHit {
  std::int64_t pos1 = 0, pos2 = 0;
  double energy = 0;
  int stem = 0;
  std::uint32_t bondtype = 0;
};

inline constexpr std::size_t kDhitCapacity = 151;
inline constexpr std::size_t kThitCapacity = 3001;
inline constexpr std::size_t kAhitCapacity = 1501;
inline constexpr std::size_t kAhitTaken = 1500;
inline constexpr std::size_t kChitCapacity = 6;

// The template of every candidate: a seven-pair acceptor, two-base first spacer, and so on.
Gene candidate_template();

// The work space of one search call, lent to the scans and to the scoring.
struct MtSearchContext {
  std::vector<DstemHit> dhit;
  std::vector<TstemHit> thit;
  std::vector<AstemHit> ahit;
  std::array<CstemHit, kChitCapacity> chit{};
  std::size_t nch = 0;
  Gene te = candidate_template();
  Strand s;
  const SearchSwitches* sw = nullptr;
  std::int64_t lseq = 0;
  double thresh = 0;
  std::array<int, 32> dposmap{};
  std::array<std::uint32_t, 63> tendmap{};
  double tarm_threshold = 0, tthresh = 0, dthresh = 0, dtthresh = 0, darm_threshold = 0;
  int astem_min_score = 12;
  int astem = 0, astem8 = 0, astem8_discrim = 0;
  std::string* messages = nullptr;
  // The T-arm hits of the position by their end (offset from the position), in list order: only
  // a T-arm that ends at an acceptor 3' strand can close a cloverleaf with it.
  std::array<std::vector<std::uint32_t>, 64> thit_by_end;
  // The D-arm hits that the current acceptor stem can take, in list order.
  std::vector<const DstemHit*> dsel;
  // Of those, the ones the current anticodon stem can take.
  std::vector<const DstemHit*> dsel_c;
  // C and G counts of the buffer before each index, for the G+C content of acceptor spans.
  std::vector<std::int32_t> gc_before;

  MtSearchContext(const Strand& strand, const SearchSwitches& options, std::int64_t positions, std::string& msgs);
};

void scan_cstems(MtSearchContext& cx, std::int64_t sc);
void scan_tstems(MtSearchContext& cx, std::int64_t sc);
void scan_dstems(MtSearchContext& cx, std::int64_t sc);
void scan_astems(MtSearchContext& cx, std::int64_t sc);
void score_mt(MtSearchContext& cx);

// The tail after an acceptor 3' strand whose next base is at `d`: (match count, length).
std::pair<int, int> mt_tail(const Strand& s, std::int64_t d, bool divergence);

// A stored candidate with its side values.
struct MtCandidate {
  Gene gene;
  int astem = 0, astem8 = 0, astem8_discrim = 0;
};

// Acceptor length, tail, length and bases of a candidate, ready for filing.
Gene finish_mt_candidate(const Strand& s, const MtCandidate& c, const SearchSwitches& sw);

}  // namespace mt

// The mitochondrial search over one strand buffer; its genes go to `out` in filing order.
void find_mt_trna(const Strand& s, const SearchSwitches& sw, const StrandPlace& place, DetectOutput& out);

}  // namespace orvan::trnaseek
