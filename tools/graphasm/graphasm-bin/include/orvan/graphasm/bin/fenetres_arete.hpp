// The (K+1)-mer windows of an edge's packed sequence, rolled from its words: the coverage fill
// looks up every window of every edge once a K.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orvan/graphasm/core_types/rtseq.hpp"
#include "orvan/graphasm/core_types/sequence.hpp"

namespace orvan::graphasm::bin {

// f(canonical key, start, palindrome) for every window of w bases of s, in text order; the key
// is the smaller face as RtSeq::is_minimal_face tells it, its words past the window zero (as
// cle_telle_quelle gives it). N is the windows' word count (rtseq::mots_utiles(w)): both faces
// roll in N words of their own, the shifts unrolled, with no call a window.
template <std::size_t N, class F>
void fenetres_de_n(const core_types::Sequence& s, std::size_t w, F&& f) {
  static_assert(N >= 1 && N <= 4);
  const std::size_t n = s.len();
  if (n < w || w == 0) return;
  // Base w - 1 lies in the last word: N is the word count of w bases.
  const unsigned haut = static_cast<unsigned>(2 * ((w - 1) % 32));
  const std::uint64_t masque = core_types::rtseq::masque_dernier(w);
  std::array<std::uint64_t, N> avant{}, arriere{};
  for (std::size_t d = 0; d < n; d += 32) {
    std::uint64_t mot = s.mot_a(d);
    const std::size_t fin = n < d + 32 ? n : d + 32;
    for (std::size_t i = d; i < fin; ++i, mot >>= 2) {
      core_types::rtseq::rouler_faces(avant, arriere, mot & 3, haut, masque);
      if (i + 1 < w) continue;
      bool palindrome = true;
      const bool minimal = core_types::rtseq::face_avant_minimale(avant, arriere, palindrome);
      core_types::CleKmer cle;
      for (std::size_t j = 0; j < N; ++j) cle.mots[j] = minimal ? avant[j] : arriere[j];
      f(cle, i + 1 - w, palindrome);
    }
  }
}

// fenetres_de_n for the word count of w.
template <class F>
void fenetres_de(const core_types::Sequence& s, std::size_t w, F&& f) {
  core_types::rtseq::selon_mots(core_types::rtseq::mots_utiles(w),
                                [&](auto N) { fenetres_de_n<decltype(N)::value>(s, w, f); });
}

}  // namespace orvan::graphasm::bin
