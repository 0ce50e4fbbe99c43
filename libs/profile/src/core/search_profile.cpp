/*
 * Turns a model's probabilities into the log-odds scores that the dynamic programming adds up.
 * Construction only allocates, configure fills in the scores for one mode, and the reconfigure
 * methods then change the special scores alone, so a profile can move from target to target
 * without its node scores being rebuilt. The length model depends on the expected number of J
 * passes, which has to be set before it.
 */
#include "orvan/profile/search_profile.hpp"

#include <cmath>
#include <limits>

#include "orvan/base/error.hpp"

namespace orvan::profile {

namespace {
constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// ln of a single-precision value, taken in double precision.
float lnf(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
}  // namespace

// Each node takes eight transition slots, and each residue code two scores per node, match at 2k
// and insert at 2k + 1.
Profile::Profile(const Hmm& hmm)
    : transition_scores(8 * (static_cast<std::size_t>(hmm.m) + 1), 0.0f),
      residue_scores(hmm.alphabet.Kp, std::vector<float>(2 * (static_cast<std::size_t>(hmm.m) + 1), 0.0f)),
      alphabet(hmm.alphabet),
      name(hmm.name),
      stats(hmm.stats),
      m(hmm.m),
      allocated_m(hmm.m) {}

void Profile::configure(const Hmm& hmm, const NullModel& null, ProfileMode mode_, int L) {
  const int K = hmm.alphabet.K;
  if (K != null.alphabet.K) {
    throw base::Error("HMM/Bg alphabet mismatch: hmm.k=" + std::to_string(K) +
                      " bg.k=" + std::to_string(null.alphabet.K));
  }
  // The arrays are not regrown, so a profile can be reused for a model no longer than the one it
  // was built for.
  if (hmm.m > allocated_m) {
    throw base::Error("profile too small (m=" + std::to_string(hmm.m) + ", alloc=" + std::to_string(allocated_m) + ")");
  }
  const int M = hmm.m;
  m = M;
  mode = mode_;
  stats = hmm.stats;
  alphabet = hmm.alphabet;
  name = hmm.name;
  auto t = [&](int k, int which) { return hmm.transitions[k][which]; };
  auto slot = [&](int k, int s) -> float& { return transition_scores[static_cast<std::size_t>(k) * 8 + s]; };

  // Entry scores.
  if (is_local(mode)) {
    // occ[k] is the chance that node k is used by a match and not a delete. With occ[1] = 0.9, a
    // delete-to-match probability of 0.5 and 0.95 for leaving the match other than by a delete,
    // occ[2] = 0.1 * 0.5 + 0.95 * 0.9 = 0.905.
    std::vector<float> occ(M + 1, 0.0f);
    if (M >= 1) occ[1] = t(0, kMM) + t(0, kMI);
    for (int k = 2; k <= M; ++k) {
      occ[k] = (1 - occ[k - 1]) * t(k - 1, kDM) + (t(k - 1, kMM) + t(k - 1, kMI)) * occ[k - 1];
    }
    float Z = 0;
    // Node k counts once for each possible end node from k to M. With full occupancy and M = 3, Z
    // is 3 + 2 + 1 = 6 and each entry gets 1/6.
    for (int k = 1; k <= M; ++k) Z += static_cast<float>(M - k + 1) * occ[k];
    for (int k = 1; k <= M; ++k) slot(k - 1, kTBM) = lnf(occ[k] / Z);
  } else {
    slot(0, kTBM) = static_cast<float>(std::log(1.0 - static_cast<double>(t(0, kMD))));
    // Z carries the log probability of the deletes passed before a later entry, so B can go
    // straight to node k + 1: 0.1 into the first delete and 0.5 out of it give ln 0.05 in slot 1.
    float Z = lnf(t(0, kMD));
    for (int k = 1; k <= M - 1; ++k) {
      slot(k, kTBM) = static_cast<float>(std::log(static_cast<double>(t(k, kDM))) + Z);
      Z = static_cast<float>(std::log(static_cast<double>(t(k, kDD))) + Z);
    }
  }

  // E scores.
  if (is_multihit(mode)) {
    // E goes on to another hit or ends with equal chance, which makes one pass through J on
    // average.
    special_scores[kELoop] = special_scores[kEMove] = lnf(0.5f);
    nj = 1.0f;
  } else {
    special_scores[kELoop] = kNegInf;
    special_scores[kEMove] = 0;
    nj = 0.0f;
  }

  // Transitions of the interior nodes, then the boundaries.
  for (int k = 1; k <= M - 1; ++k) {
    slot(k, kTMM) = lnf(t(k, kMM));
    slot(k, kTIM) = lnf(t(k, kIM));
    slot(k, kTDM) = lnf(t(k, kDM));
    slot(k, kTMD) = lnf(t(k, kMD));
    slot(k, kTDD) = lnf(t(k, kDD));
    slot(k, kTMI) = lnf(t(k, kMI));
    slot(k, kTII) = lnf(t(k, kII));
  }
  // The entry score is left out of this list because slot 0 holds the entry into node 1.
  for (int s : {kTMM, kTIM, kTDM, kTMD, kTDD, kTMI, kTII}) {
    slot(0, s) = kNegInf;
    slot(M, s) = kNegInf;
  }

  // Match scores; gap, nonresidue and missing never score.
  const int Kp = alphabet.Kp;
  std::vector<float> work(Kp, 0.0f);
  // Set once for all nodes, since fill_degenerate_scores skips these three codes.
  work[K] = work[Kp - 2] = work[Kp - 1] = kNegInf;
  for (int k = 1; k <= M; ++k) {
    for (int x = 0; x < K; ++x) {
      float e = hmm.match(k)[x], f = null.frequencies[x];
      work[x] =
          e > 0 && f > 0 ? static_cast<float>(std::log(static_cast<double>(e) / static_cast<double>(f))) : kNegInf;
    }
    fill_degenerate_scores(alphabet, work, null.frequencies);
    for (int x = 0; x < Kp; ++x) residue_scores[x][2 * k] = work[x];
  }
  for (int x = 0; x < Kp; ++x) {
    residue_scores[x][0] = residue_scores[x][1] = kNegInf;
    // Inserts score zero, as if they emitted at background frequencies; node M has no insert.
    for (int k = 1; k <= M; ++k) residue_scores[x][2 * k + 1] = k < M ? 0.0f : kNegInf;
  }
  for (int x : {K, Kp - 2, Kp - 1}) {
    for (int k = 1; k <= M; ++k) residue_scores[x][2 * k + 1] = kNegInf;
  }
  reconfig_length(L);
}

// Shares L residues among the N, C and expected J loops: L = 100 gives p = 3/103 with one J pass
// and 2/102 with none. L = 0 gives p = 1, which makes the loops impossible.
void Profile::reconfig_length(int L) {
  float p = (nj + 2.0f) / (static_cast<float>(L) + 2.0f + nj);
  float loop = lnf(1.0f - p), move = lnf(p);
  special_scores[kNLoop] = special_scores[kJLoop] = special_scores[kCLoop] = loop;
  special_scores[kNMove] = special_scores[kJMove] = special_scores[kCMove] = move;
  target_length = L;
}

// Closes the way from E to J and keeps the local or glocal kind of the mode; nj must change before
// the length model is redone.
void Profile::reconfig_unihit(int L) {
  special_scores[kELoop] = kNegInf;
  special_scores[kEMove] = 0;
  nj = 0.0f;
  if (mode == ProfileMode::local || mode == ProfileMode::none) mode = ProfileMode::unilocal;
  if (mode == ProfileMode::glocal) mode = ProfileMode::uniglocal;
  reconfig_length(L);
}

void Profile::reconfig_multihit(int L) {
  special_scores[kELoop] = special_scores[kEMove] = lnf(0.5f);
  nj = 1.0f;
  if (mode == ProfileMode::unilocal || mode == ProfileMode::none) mode = ProfileMode::local;
  if (mode == ProfileMode::uniglocal) mode = ProfileMode::glocal;
  reconfig_length(L);
}

}  // namespace orvan::profile
