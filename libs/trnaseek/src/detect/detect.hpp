// tRNA and tmRNA detection on one strand buffer: the scans and the assembly of candidates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "detect/gene.hpp"

namespace orvan::trnaseek {

struct SearchSwitches;

struct StemHit {
  std::int64_t pos = 0;
  double energy = 0;
  int stem = 0;
  int loop = 0;
};

struct DArmHit {
  std::int64_t pos = 0;
  std::int64_t end = 0;
  double energy = 0;
  int stem = 0;
  int loop = 0;
};

struct CArmHit {
  std::int64_t pos = 0;
  double energy = 0;
  int stem = 0;
  int loop = 0;
};

// What detection of one strand buffer produced: the finished candidates in the order in
// which they are filed, and the messages for the error stream.
struct DetectOutput {
  std::vector<Candidate> candidates;
  std::string messages;
};

// Pair tables indexed by two base codes 0..5.
double stem_pair(int a, int b);
double tertiary_pair(int a, int b);
double stem_pair_half(int a, int b);
double cstem_pair(int a, int b);
// Count of a pair: 2 for Watson-Crick, 1 for G-T, 0 otherwise.
int pair_count(int a, int b);

// Resume-sequence hits by scan place: each place's hit depends on the bases around it only, so
// the T-arms of one strand buffer, whose resume scans overlap, score each place once.
struct ResumeMemo {
  std::uint64_t generation = 0;
  std::vector<std::uint64_t> scored;  // the generation in which each place was scored
  std::vector<StemHit> hit;           // its hit, stem 0 where it has none
  // Forgets every place, for a strand buffer of n places.
  void start(std::int64_t n) {
    ++generation;
    if (scored.size() < static_cast<std::size_t>(n)) {
      scored.resize(static_cast<std::size_t>(n), 0);
      hit.resize(static_cast<std::size_t>(n));
    }
  }
};

// Work space of one detection task, kept and reused.
struct DetectWork {
  std::vector<StemHit> tarm;
  std::vector<StemHit> astem;
  std::vector<StemHit> permuted_astem;
  std::vector<StemHit> resume;
  ResumeMemo resume_memo;
  std::vector<DArmHit> darm;
  std::vector<CArmHit> carm;
  std::vector<double> abase;  // tmRNA acceptor-side terms per acceptor hit (NaN: not usable)
  std::vector<int> abase_dloop, abase_var;
};

// A T-arm hit's energy less 6.0 for each G among its first two T-loop bases.
double g_corrected_energy(const Strand& s, const StemHit& tarm);
// Whether the tRNA search extends a T-arm hit: with the tmRNA search on, or thresholds scaled
// below 1, its G-corrected energy must reach the T-arm threshold; otherwise every hit goes on.
bool tarm_admitted(const Strand& s, const StemHit& tarm, const SearchSwitches& sw);

void scan_tstem_hits(const Strand& s, const SearchSwitches& sw, std::vector<StemHit>& hits, std::string& messages);
void scan_astem5_hits(const Strand& s, std::int64_t first, std::int64_t last, std::int64_t astem3, double ethresh,
                      double cthresh, std::vector<StemHit>& hits, std::string& messages);
// The resume-sequence hits of the 265 places from w + 7; with a memo started for this strand
// buffer and these switches, places scored before are read from it.
void scan_resume_hits(const Strand& s, std::int64_t w, double threshold, bool strict, std::vector<StemHit>& hits,
                      std::string& messages, ResumeMemo* memo = nullptr);
double stop_hairpin_score(const Strand& s, std::int64_t k);
double upstream_stem_bonus(const Strand& s, std::int64_t x);
double var_hairpin_score(const Strand& s, std::int64_t first, std::int64_t vlen);
void scan_darm_hits(const Strand& s, std::int64_t a, double lev, bool gflag, const SearchSwitches& sw,
                    std::vector<DArmHit>& hits);

// The anticodon step of one T-arm hit and one acceptor hit (updates the running best).
struct TrnaBest {
  Gene gene;
  bool replaced = false;
};
void anticodon_step(const Strand& s, const StemHit& tarm, const StemHit& astem, const std::vector<DArmHit>& darm,
                    const SearchSwitches& sw, const StrandPlace& place, DetectWork& work, TrnaBest& best,
                    std::vector<Candidate>& out);

// The tmRNA search around one T-arm hit.
void tmrna_search(const Strand& s, const StemHit& tarm, const std::vector<StemHit>& astem, const SearchSwitches& sw,
                  const StrandPlace& place, DetectWork& work, DetectOutput& out);

// tRNA and tmRNA detection over one strand buffer, after the mitochondrial search when it is on.
void tmi_detect(const Strand& s, const SearchSwitches& sw, const StrandPlace& place, DetectWork& work,
                DetectOutput& out);

}  // namespace orvan::trnaseek
