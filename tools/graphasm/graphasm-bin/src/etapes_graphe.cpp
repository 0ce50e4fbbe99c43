// The graph stages of one K step: early tip clipping in the extension index, graph construction
// from the unbranching paths, and the k-mer coverage fill.
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "console.hpp"
#include "orvan/base/error.hpp"
#include "orvan/graphasm/bin/allocateur.hpp"
#include "orvan/graphasm/bin/fenetres_arete.hpp"
#include "orvan/graphasm/bin/run_k.hpp"
#include "orvan/graphasm/construction/morceaux.hpp"
#include "orvan/graphasm/construction/unbranching_path_extractor.hpp"
#include "orvan/graphasm/core_graph/coverage_index.hpp"
#include "orvan/graphasm/core_index/hachage_parfait.hpp"
#include "orvan/graphasm/core_index/table_compacte.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/fil_ordonne.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"
#include "orvan/graphasm/coverage/comptes_compacts.hpp"

namespace orvan::graphasm::bin {

using console::dire;
using console::vaut_zero;

using core_graph::EdgeId;
using core_graph::TE;
using core_graph::TM;
using core_graph::VertexId;
using core_index::DeBruijnExtensionIndex;
using core_types::abandon;
using core_types::CleKmer;
using core_types::duree;
using core_types::RtSeq;
using core_types::Sequence;
using Horloge = std::chrono::steady_clock;

namespace {

// ---- early tip clipping -------------------------------------------------------------------------

// The masks of K-mers known to be in the index, read in the K-mer's own orientation. Every K-mer
// the clipper visits is reached through a set link bit, and the index keeps every key (clipping
// only clears masks), so the disk form can trust its perfect hash without reading the key back.
class Masques {
 public:
  explicit Masques(DeBruijnExtensionIndex& index) : index_(&index) {}
  // (outgoing, incoming) nibbles in x's orientation; nothing when the key is unknown.
  std::optional<std::pair<unsigned, unsigned>> lire(const RtSeq& x) const {
    const bool minimal = x.is_minimal();
    const core_index::InOutMask* m = index_->masque_connu(minimal ? x.cle() : x.complement_view().cle());
    if (m == nullptr) return std::nullopt;
    return orienter(m, minimal);
  }
  // A mask read in the orientation of a k-mer that is, or is not, the stored (minimal) one.
  static std::pair<unsigned, unsigned> orienter(const core_index::InOutMask* m, bool minimal) {
    if (minimal) return std::pair<unsigned, unsigned>{m->outgoing(), m->incoming()};
    // Stored reversed: outgoing n of x is bit 7 - n, incoming n is bit 3 - n.
    unsigned o = 0, i = 0;
    for (unsigned n = 0; n < 4; ++n) {
      o |= ((m->m >> (7 - n)) & 1u) << n;
      i |= ((m->m >> (3 - n)) & 1u) << n;
    }
    return std::pair<unsigned, unsigned>{o, i};
  }
  core_index::InOutMask* brut(const RtSeq& x) const {
    return const_cast<core_index::InOutMask*>(index_->masque_connu(x.get_minimal().cle()));
  }
  void effacer_sortant(const RtSeq& x, unsigned n) const {
    if (core_index::InOutMask* m = brut(x)) m->delete_outgoing(x.is_minimal() ? n : 7 - n);
  }

 private:
  DeBruijnExtensionIndex* index_;
};

unsigned bits(unsigned groupe) { return static_cast<unsigned>(std::popcount(groupe)); }
unsigned unique_bit(unsigned groupe) { return static_cast<unsigned>(std::countr_zero(groupe)); }

struct Branche {
  std::vector<RtSeq> chemin;
  std::uint64_t longueur = 0;  // 0: not a tip
};

Branche marcher(const Masques& m, const RtSeq& j, unsigned b, std::uint64_t borne) {
  Branche r;
  RtSeq x = j.shift_left(b);
  while (r.chemin.size() < borne) {
    const auto oi = m.lire(x);
    if (!oi || bits(oi->second) != 1 || bits(oi->first) != 1) break;
    r.chemin.push_back(x);
    x = x.shift_left(unique_bit(oi->first));
  }
  r.chemin.push_back(x);
  const auto oi = m.lire(x);
  if (oi && bits(oi->second) == 1 && oi->first == 0) r.longueur = r.chemin.size();
  return r;
}

// The branches of a junction and which of them are clipped.
struct Decision {
  std::array<Branche, 4> branches;
  std::array<bool, 4> presente{}, coupee{};
  bool une_coupe = false;
};

Decision decider(const Masques& m, const RtSeq& j, unsigned sortants, std::uint64_t borne) {
  Decision d;
  bool toutes_pointes = true;
  std::uint64_t plus_longue = 0;
  for (unsigned b = 0; b < 4; ++b) {
    if (((sortants >> b) & 1u) == 0) continue;
    d.presente[b] = true;
    d.branches[b] = marcher(m, j, b, borne);
    if (d.branches[b].longueur == 0) toutes_pointes = false;
    plus_longue = std::max(plus_longue, d.branches[b].longueur);
  }
  const std::uint64_t limite = toutes_pointes ? plus_longue : UINT64_MAX;
  for (unsigned b = 0; b < 4; ++b) {
    d.coupee[b] = d.presente[b] && d.branches[b].longueur > 0 && d.branches[b].longueur < limite;
    d.une_coupe |= d.coupee[b];
  }
  return d;
}

// The branch walks of many junctions at once, as marcher, each K-mer looked up once: a walk is a
// chain of dependent lookups, so MARCHES walks advance together, one step each per round, and the
// misses of a round overlap. A branch records the masks it reads, which are those the clipper
// clears if it is a cut tip.
struct BrancheLue {
  std::uint64_t longueur = 0;        // 0: not a tip
  std::uint32_t debut = 0, fin = 0;  // its masks in the walker's list, kept for tips only
};

class Marcheur {
 public:
  Marcheur(const DeBruijnExtensionIndex& index, std::uint64_t borne) : index_(&index), borne_(borne) {}
  // Walks branch b of junction j (in j's orientation); its result goes to `sortie`.
  void ajouter(const RtSeq& j, unsigned b, BrancheLue* sortie) {
    const RtSeq x = j.shift_left(b);
    attente_.push_back({x, x.complement_view(), sortie});
  }
  // Walks every branch added; the masks of the tips are in masques().
  void marcher() {
    std::array<Marche, MARCHES> m;
    std::array<CleKmer, MARCHES> cles;
    std::array<bool, MARCHES> minimaux{};
    std::array<const core_index::InOutMask*, MARCHES> lus{};
    std::size_t actives = 0, suivante = 0;
    const auto commencer = [&](Marche& w) {
      w.x = attente_[suivante].x;
      w.rc = attente_[suivante].rc;
      w.sortie = attente_[suivante++].sortie;
      w.pas = 0;
    };
    while (actives < MARCHES && suivante < attente_.size()) commencer(m[actives++]);
    while (actives > 0) {
      for (std::size_t i = 0; i < actives; ++i) {
        minimaux[i] = m[i].x.is_minimal_face(m[i].rc);
        // Either face at even odds: taken by index, not by a branch that would miss half the time.
        const RtSeq* faces[2] = {&m[i].rc, &m[i].x};
        cles[i] = faces[minimaux[i]]->cle_telle_quelle();
      }
      // In lots of 16: a lot's masks come while the next lot's lines are read.
      for (std::size_t d = 0; d < actives; d += LOT_MASQUES) {
        const std::size_t n = std::min(LOT_MASQUES, actives - d);
        index_->masques_connus_lot(std::span<const CleKmer>(cles.data() + d, n),
                                   std::span<const core_index::InOutMask*>(lus.data() + d, n));
      }
      for (std::size_t i = 0; i < actives;) {
        Marche& w = m[i];
        // Walks interleave, so each keeps its masks apart until it ends.
        w.masques.push_back(const_cast<core_index::InOutMask*>(lus[i]));
        const auto oi = lus[i] == nullptr
                            ? std::nullopt
                            : std::optional<std::pair<unsigned, unsigned>>(Masques::orienter(lus[i], minimaux[i]));
        if (w.pas < borne_ && oi && bits(oi->second) == 1 && bits(oi->first) == 1) {
          ++w.pas;
          const unsigned u = unique_bit(oi->first);
          w.x.decaler_gauche(u);
          w.rc.decaler_droite(3 - u);
          ++i;
          continue;
        }
        BrancheLue& r = *w.sortie;
        r.longueur = oi && bits(oi->second) == 1 && oi->first == 0 ? w.masques.size() : 0;
        if (r.longueur != 0) {
          r.debut = static_cast<std::uint32_t>(masques_.size());
          masques_.insert(masques_.end(), w.masques.begin(), w.masques.end());
          r.fin = static_cast<std::uint32_t>(masques_.size());
          if (masques_.size() > UINT32_MAX) abandon("trop de k-mers de pointes dans un lot");
        }
        w.masques.clear();
        if (suivante < attente_.size()) {
          commencer(w);
          ++i;
        } else {
          std::swap(w, m[actives - 1]);
          lus[i] = lus[actives - 1];
          minimaux[i] = minimaux[actives - 1];
          --actives;
        }
      }
    }
    attente_.clear();
  }
  const std::vector<core_index::InOutMask*>& masques() const { return masques_; }
  void vider() { masques_.clear(); }

 private:
  static constexpr std::size_t MARCHES = 32, LOT_MASQUES = 16;
  struct Attente {
    RtSeq x, rc;
    BrancheLue* sortie;
  };
  // x and its reverse complement step together: the complement is rolled, not worked out again.
  struct Marche {
    RtSeq x, rc;
    BrancheLue* sortie = nullptr;
    std::uint64_t pas = 0;
    std::vector<core_index::InOutMask*> masques;
  };
  const DeBruijnExtensionIndex* index_;
  std::uint64_t borne_;
  std::vector<Attente> attente_;
  std::vector<core_index::InOutMask*> masques_;
};

// ---- coverage fill ----------------------------------------------------------------------------

// Rolls the (K+1)-mers of a text over its runs of A/C/G/T: f(canonical key, start, palindrome).
template <class F>
void fenetres(std::string_view s, std::size_t w, F&& f) {
  if (s.size() < w) return;
  RtSeq avant(w), arriere(w);
  std::size_t valides = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch != 'A' && ch != 'C' && ch != 'G' && ch != 'T') {
      valides = 0;
      continue;
    }
    const unsigned code = core_types::dignucl_total(ch);
    avant.decaler_gauche(code);
    arriere.decaler_droite(3 - code);
    if (++valides < w) continue;
    const bool palindrome = avant == arriere;
    const RtSeq& canonique = avant.is_minimal_face(arriere) ? avant : arriere;
    f(canonique.cle(), i + 1 - w, palindrome);
  }
}

}  // namespace

BilanTipsPrecoces early_tip_clipper(DeBruijnExtensionIndex& index, std::uint64_t K, std::uint64_t borne) {
  if (!index.est_figee()) abandon("index d'extension non fige");
  const Masques m(index);
  BilanTipsPrecoces bilan;
  // Phase 1: candidate junctions, each piece on its own, joined in piece order. A candidate keeps
  // its decision and the masks of its tip branches: the serial phase only clears masks, and a
  // cleared mask turns a tip into a branch that is not one, so the decision on the index as it
  // stands follows from those masks alone, without walking the branches again.
  struct Candidat {
    RtSeq j;
    core_index::InOutMask* masque = nullptr;
    std::array<std::uint64_t, 4> longueur{};
    std::array<std::uint32_t, 5> bornes{};  // branch b's tip masks: [bornes[b], bornes[b + 1])
    std::uint8_t presentes = 0;
    bool minimal = false;  // j is the stored form of its key
  };
  struct Piece {
    std::vector<Candidat> candidats;
    std::vector<core_index::InOutMask*> masques;
  };
  const bool dbg = std::getenv("GASM_DBG") != nullptr;
  const auto pieces = construction::morceaux(index.nb_cles(), 10);
  std::vector<Piece> par_piece(pieces.size());
  // Key i's mask is read in place: the keys are stored minimal, so a key reads it as it is and
  // its reverse complement mirrored (as itself when it is its own reverse complement).
  const std::span<core_index::InOutMask> masques = index.masques_figes();
  if (masques.size() > UINT32_MAX) abandon("plus de 2^32 cles dans l'index d'extension");
  core_types::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t p) {
    Piece& piece = par_piece[p];
    // The key reads its mask as it is, its reverse complement mirrored: the outgoing links of
    // the complement are the key's incoming ones. Most keys have one of each and are no
    // junction either way: their keys are not decoded, nor their complements worked out.
    std::vector<std::uint32_t> positions;
    for (std::size_t i = pieces[p].first; i < pieces[p].second; ++i)
      if (bits(masques[i].outgoing()) >= 2 || bits(masques[i].incoming()) >= 2)
        positions.push_back(static_cast<std::uint32_t>(i));
    const auto cles = index.cles_aux_positions(positions);
    // The junctions of a lot and their branches, walked together, then decided in key order.
    struct Jonction {
      RtSeq j;
      core_index::InOutMask* masque;
      std::uint8_t presentes;
      bool minimal;
      std::array<BrancheLue, 4> branches;
    };
    constexpr std::size_t LOT = 4096;
    std::vector<Jonction> lot;
    lot.reserve(LOT);
    Marcheur marcheur(index, borne);
    const auto decider_lot = [&] {
      marcheur.marcher();
      for (const Jonction& jn : lot) {
        bool toutes_pointes = true;
        std::uint64_t plus_longue = 0;
        for (unsigned b = 0; b < 4; ++b) {
          if (((jn.presentes >> b) & 1u) == 0) continue;
          if (jn.branches[b].longueur == 0) toutes_pointes = false;
          plus_longue = std::max(plus_longue, jn.branches[b].longueur);
        }
        const std::uint64_t limite = toutes_pointes ? plus_longue : UINT64_MAX;
        bool une_coupe = false;
        for (unsigned b = 0; b < 4; ++b)
          une_coupe |=
              ((jn.presentes >> b) & 1u) != 0 && jn.branches[b].longueur > 0 && jn.branches[b].longueur < limite;
        if (!une_coupe) continue;
        Candidat c;
        c.j = jn.j;
        c.masque = jn.masque;
        c.presentes = jn.presentes;
        c.minimal = jn.minimal;
        for (unsigned b = 0; b < 4; ++b) {
          c.bornes[b] = static_cast<std::uint32_t>(piece.masques.size());
          if (((jn.presentes >> b) & 1u) == 0) continue;
          const BrancheLue& br = jn.branches[b];
          c.longueur[b] = br.longueur;
          if (br.longueur == 0) continue;
          piece.masques.insert(piece.masques.end(), marcheur.masques().begin() + br.debut,
                               marcheur.masques().begin() + br.fin);
        }
        c.bornes[4] = static_cast<std::uint32_t>(piece.masques.size());
        if (piece.masques.size() > UINT32_MAX) abandon("trop de k-mers de pointes dans un morceau");
        piece.candidats.push_back(c);
      }
      lot.clear();
      marcheur.vider();
    };
    for (std::size_t i = 0; i < cles.size(); ++i) {
      const RtSeq& cle = cles[i];
      core_index::InOutMask* masque = &masques[positions[i]];
      if (!cle.is_minimal()) abandon("cle d'index d'extension non minimale");
      const RtSeq rc = cle.complement_view();
      for (int sens = 0; sens < 2; ++sens) {
        const RtSeq& j = sens == 0 ? cle : rc;
        // A stored key is minimal; its complement is minimal only when it is the key itself.
        const bool minimal = sens == 0 || rc == cle;
        const auto oi = Masques::orienter(masque, minimal);
        if (bits(oi.first) < 2) continue;
        if (lot.size() == LOT) decider_lot();
        Jonction& jn = lot.emplace_back(Jonction{j, masque, static_cast<std::uint8_t>(oi.first), minimal, {}});
        for (unsigned b = 0; b < 4; ++b)
          if ((oi.first >> b) & 1u) marcheur.ajouter(j, b, &jn.branches[b]);
      }
    }
    decider_lot();
  });
  // Phase 2: clipping on one thread, on the index as it stands, in candidate order.
  // A clipped junction keeps its key's mask and orientation from phase 1 for phase 3.
  struct Coupee {
    RtSeq j;
    core_index::InOutMask* masque;
    bool minimal;
  };
  std::vector<Coupee> coupees;
  // The masks of a candidate a few places ahead are fetched while this one is decided.
  constexpr std::size_t AVANCE_MASQUES = 8;
  for (const Piece& piece : par_piece) {
    for (std::size_t ic = 0; ic < piece.candidats.size(); ++ic) {
      if (ic + AVANCE_MASQUES < piece.candidats.size()) {
        const Candidat& a = piece.candidats[ic + AVANCE_MASQUES];
        __builtin_prefetch(a.masque);
        const std::uint32_t fin = std::min<std::uint32_t>(a.bornes[4], a.bornes[0] + 64);
        for (std::uint32_t i = a.bornes[0]; i < fin; ++i) __builtin_prefetch(piece.masques[i]);
      }
      const Candidat& c = piece.candidats[ic];
      const RtSeq& j = c.j;
      if (dbg) {
        const auto oi = m.lire(j);
        if (!oi || bits(oi->first) < 2) continue;
        const Decision d = decider(m, j, oi->first, borne);
        for (unsigned b = 0; b < 4; ++b) {
          if (!d.presente[b]) continue;
          const auto& br = d.branches[b];
          dire(fmt::format("  [etc] kh={} c={} branch={}\n", j.texte(), b,
                           br.longueur == 0 ? std::string("MAX")
                                            : fmt::format("{}:[{}..{}]", br.longueur, br.chemin.front().texte(),
                                                          br.chemin.back().texte())));
        }
      }
      // Only clearing happens here: a junction still set has the links it had in phase 1.
      if (c.masque == nullptr || c.masque->m == 0) continue;
      std::array<std::uint64_t, 4> longueur = c.longueur;
      bool toutes_pointes = true;
      std::uint64_t plus_longue = 0;
      for (unsigned b = 0; b < 4; ++b) {
        if (((c.presentes >> b) & 1u) == 0) continue;
        for (std::uint32_t i = c.bornes[b]; longueur[b] != 0 && i < c.bornes[b + 1]; ++i)
          if (piece.masques[i] == nullptr || piece.masques[i]->m == 0) longueur[b] = 0;
        if (longueur[b] == 0) toutes_pointes = false;
        plus_longue = std::max(plus_longue, longueur[b]);
      }
      const std::uint64_t limite = toutes_pointes ? plus_longue : UINT64_MAX;
      std::uint64_t retires = 0;
      for (unsigned b = 0; b < 4; ++b) {
        if (((c.presentes >> b) & 1u) == 0 || longueur[b] == 0 || longueur[b] >= limite) continue;
        for (std::uint32_t i = c.bornes[b]; i < c.bornes[b + 1]; ++i) {
          if (piece.masques[i] != nullptr) piece.masques[i]->isolate_vertex();
          ++retires;
        }
      }
      bilan.kmers_retires += retires;
      if (retires != 0) coupees.push_back({j, c.masque, c.minimal});
    }
  }
  bilan.jonctions = coupees.size();
  dire(fmt::format("#tipped junctions: {}\n", bilan.jonctions));
  // Phase 3: links of the clipped junctions that lead nowhere any more. The masks are found by the
  // pool first (lookups only read the hash); the serial pass then reads and clears them in junction
  // order. Clearing only removes links, so the links set in the serial pass are among those set now.
  struct Liens {
    core_index::InOutMask* masque = nullptr;
    std::array<const core_index::InOutMask*, 4> suites{};
    std::uint8_t minimaux = 0;  // bit 4: the junction is its stored form; bit b: its successor b is
  };
  std::vector<Liens> liens(coupees.size());
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, coupees.size(), 256),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             std::array<CleKmer, 4> cles;
                             std::array<const core_index::InOutMask*, 4> lus{};
                             std::array<unsigned, 4> quelles{};
                             for (std::size_t i = r.begin(); i != r.end(); ++i) {
                               const RtSeq& j = coupees[i].j;
                               Liens& l = liens[i];
                               const bool minimal = coupees[i].minimal;
                               l.masque = coupees[i].masque;
                               l.minimaux = static_cast<std::uint8_t>(minimal ? 16 : 0);
                               const unsigned sortants = Masques::orienter(l.masque, minimal).first;
                               std::size_t n = 0;
                               for (unsigned b = 0; b < 4; ++b) {
                                 if (((sortants >> b) & 1u) == 0) continue;
                                 const RtSeq x = j.shift_left(b), rx = x.complement_view();
                                 const bool mx = x.is_minimal_face(rx);
                                 if (mx) l.minimaux = static_cast<std::uint8_t>(l.minimaux | (1u << b));
                                 cles[n] = mx ? x.cle() : rx.cle();
                                 quelles[n++] = b;
                               }
                               index.masques_connus_lot(std::span<const CleKmer>(cles.data(), n),
                                                        std::span<const core_index::InOutMask*>(lus.data(), n));
                               for (std::size_t q = 0; q < n; ++q) l.suites[quelles[q]] = lus[q];
                             }
                           });
  for (std::size_t i = 0; i < coupees.size(); ++i) {
    const RtSeq& j = coupees[i].j;
    const Liens& l = liens[i];
    if (l.masque == nullptr) continue;
    const bool minimal = (l.minimaux & 16u) != 0;
    const unsigned sortants = Masques::orienter(l.masque, minimal).first;
    for (unsigned b = 0; b < 4; ++b) {
      if (((sortants >> b) & 1u) == 0) continue;
      const core_index::InOutMask* s = l.suites[b];
      if (s == nullptr || ((Masques::orienter(s, ((l.minimaux >> b) & 1u) != 0).second >> j.get(0)) & 1u) == 0) {
        l.masque->delete_outgoing(minimal ? b : 7 - b);
        ++bilan.liens;
      }
    }
  }
  dire(fmt::format("Clipped tips: {}\n", bilan.liens));
  dire(fmt::format("{} {}-mers were removed by early tip clipper\n", bilan.kmers_retires, K + 1));
  return bilan;
}

namespace {
// Keys and words compared one word after the other, inline: through the arrays' operators each
// comparison of the build's sorts and runs was a call to memcmp. The same orders.
template <std::size_t N>
int comparer(const std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) {
  return core_types::rtseq::comparer_mots(a.data(), b.data(), N);
}
// A list of n values (x, or value-initialised) in fresh memory: its pages are mapped by the pool
// before the serial fill writes them.
template <class T, class... V>
std::vector<T> liste_preparee(std::size_t n, const V&... x) {
  std::vector<T> v;
  v.reserve(n);
  core_types::memoire::preparer_en_parallele(v.data(), v.data() + n);
  v.resize(n, x...);
  return v;
}
// Every path end gives (key, record); a vertex is a key, and its record the smallest of its ends.
// The ends are computed and sorted by the pool; each path end notes its key's run (start 2i, end
// 2i + 1; a palindrome's end is its start), so that its vertex is known without looking the key up
// again, and each run gives its smallest record (sommet_de). A key is the first N words of the
// canonical K-mer's key, the words a K-mer of K letters fills (the others are zero in every key).
template <std::size_t N>
void sommets_des_bouts(const std::vector<Sequence>& chemins, std::uint64_t K, std::vector<std::uint8_t>& inverses,
                       std::vector<char>& palindromes, std::vector<std::uint32_t>& run_du_bout,
                       std::vector<std::uint64_t>& sommet_de, std::uint64_t& candidats,
                       std::uint64_t& auto_conjugues) {
  constexpr std::size_t AVANCE_TAMPONS = 8;
  using Cle = std::array<std::uint64_t, N>;
  // The canonical K-mer of a path end and whether the end reads it reversed.
  struct Bout {
    Cle cle;
    bool inverse;
  };
  const auto bout = [](const RtSeq& s) {
    const RtSeq rc = s.complement_view();
    const bool inverse = !construction::kmer_inferieur(s, rc);
    const CleKmer c = (inverse ? rc : s).cle();
    Bout b{{}, inverse};
    std::copy_n(c.mots.begin(), N, b.cle.begin());
    return b;
  };
  constexpr std::uint64_t AUCUN = UINT64_MAX;
  struct Extremite {
    Cle cle;
    std::uint64_t enregistrement;
  };
  const std::size_t m = chemins.size();
  // Every end's slot is written by the pool, an unused one (a path too short to be an edge, a
  // palindrome's second end) as the greatest pair there can be, an all-ones key and AUCUN: the
  // sort puts the unused slots last, where they are cut off, and leaves the others as sorted
  // alone. Filled beforehand, then scanned for the unused ones, the ends took two passes over
  // their 100 MB on the calling thread.
  Cle uns;
  uns.fill(UINT64_MAX);
  const Extremite inutile{uns, AUCUN};
  const std::unique_ptr<Extremite[]> toutes(new Extremite[2 * m]);
  std::atomic<std::uint64_t> candidats_a{0}, auto_conjugues_a{0}, inutiles_a{0};
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, m, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
    std::uint64_t c = 0, a = 0, inutiles = 0;
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (i + AVANCE_TAMPONS < r.end()) __builtin_prefetch(chemins[i + AVANCE_TAMPONS].tampon());
      const Sequence& s = chemins[i];
      if (s.len() < K + 1) {
        toutes[2 * i] = inutile;
        toutes[2 * i + 1] = inutile;
        inutiles += 2;
        continue;
      }
      const Bout debut = bout(s.start_rseq(K)), fin = bout(s.end_rseq(K));
      if (comparer(debut.cle, fin.cle) == 0) {
        ++c;
        if (s == s.complement_view()) {
          ++a;
          palindromes[i] = 1;
        }
      }
      inverses[i] = static_cast<std::uint8_t>(debut.inverse | (fin.inverse << 1));
      toutes[2 * i] = {debut.cle, 8 * i + 13 + 2 * debut.inverse};
      if (!palindromes[i]) {
        toutes[2 * i + 1] = {fin.cle, 8 * i + 12 + 2 * fin.inverse};
      } else {
        toutes[2 * i + 1] = inutile;
        ++inutiles;
      }
    }
    candidats_a += c;
    auto_conjugues_a += a;
    inutiles_a += inutiles;
  });
  candidats = candidats_a.load();
  auto_conjugues = auto_conjugues_a.load();
  tbb::parallel_sort(toutes.get(), toutes.get() + 2 * m, [](const Extremite& x, const Extremite& y) {
    const int c = comparer(x.cle, y.cle);
    return c != 0 ? c < 0 : x.enregistrement < y.enregistrement;
  });
  // Each path's ends, to find their vertices afterwards.
  const std::span<const Extremite> extremites(toutes.get(), 2 * m - inutiles_a.load());
  // The first of each key's run holds its smallest record.
  // The runs are numbered by the pool: each block counts the runs that start in it, a prefix sum
  // over the blocks gives its first run, and every end then writes its own slot.
  run_du_bout = liste_preparee<std::uint32_t>(2 * m, 0u);
  constexpr std::size_t BLOC = 1 << 16;
  const std::size_t nb_blocs = (extremites.size() + BLOC - 1) / BLOC;
  const auto commence = [&](std::size_t i) {
    return i == 0 || comparer(extremites[i].cle, extremites[i - 1].cle) != 0;
  };
  std::vector<std::uint64_t> premier_run(nb_blocs + 1, 0);
  core_types::parallel_for(std::size_t{0}, nb_blocs, [&](std::size_t b) {
    std::uint64_t n = 0;
    for (std::size_t i = b * BLOC, fin = std::min(extremites.size(), i + BLOC); i < fin; ++i) n += commence(i);
    premier_run[b + 1] = n;
  });
  for (std::size_t b = 0; b < nb_blocs; ++b) premier_run[b + 1] += premier_run[b];
  if (premier_run[nb_blocs] > UINT32_MAX) abandon("plus de 2^32 sommets");
  sommet_de.assign(premier_run[nb_blocs], 0);
  core_types::parallel_for(std::size_t{0}, nb_blocs, [&](std::size_t b) {
    std::uint64_t suivant = premier_run[b];
    for (std::size_t i = b * BLOC, fin = std::min(extremites.size(), i + BLOC); i < fin; ++i) {
      if (commence(i)) sommet_de[suivant++] = extremites[i].enregistrement;
      // Records: 8i + 13 + 2 inverse for path i's start, 8i + 12 + 2 inverse for its end.
      const std::uint64_t r = extremites[i].enregistrement;
      const std::size_t chemin = r / 8 - 1;
      const bool debut = (r - 12) % 2 == 1;
      const auto run = static_cast<std::uint32_t>(suivant - 1);
      run_du_bout[2 * chemin + (debut ? 0 : 1)] = run;
      if (debut && palindromes[chemin]) run_du_bout[2 * chemin + 1] = run;
    }
  });
}
}  // namespace

GrapheConstruit construire_graphe(std::vector<Sequence> chemins, std::uint64_t K, Horloge::time_point t0) {
  GrapheConstruit r;
  r.graphe = std::make_unique<Graphe>(TM(K));
  auto& coeur = r.graphe->core_mut();

  const auto t_tri = Horloge::now();
  const char* ordre = std::getenv("GASM_EDGE_SORT");
  const bool lexico = ordre != nullptr && std::string_view(ordre) == "lexico";
  // Whether two paths are equal, when the raw order's keys tell it.
  std::optional<bool> doublons_des_cles;
  // Both orders are total and equal only for equal sequences, so an unstable parallel sort
  // leaves the same list.
  if (lexico) {
    tbb::parallel_sort(chemins.begin(), chemins.end(),
                       [](const Sequence& a, const Sequence& b) { return Sequence::partial_cmp_seq(a, b) < 0; });
  } else {
    // The raw order reads the length, then the packed words in turn. Each path's length and first
    // three words are read once into a key (one miss a path, where a comparison missed twice);
    // only keys that tie on them read their paths again. The paths then move into key order.
    struct Cle {
      std::array<std::uint64_t, 3> mots;
      std::uint32_t longueur, indice;
    };
    if (chemins.size() > UINT32_MAX) abandon("plus de 2^32 chemins");
    std::vector<Cle> cles = liste_preparee<Cle>(chemins.size());
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, chemins.size(), 4096),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t i = r.begin(); i != r.end(); ++i) {
                                 const Sequence& c = chemins[i];
                                 cles[i] = {{c.mot_brut(0), c.mot_brut(1), c.mot_brut(2)},
                                            static_cast<std::uint32_t>(c.len()),
                                            static_cast<std::uint32_t>(i)};
                               }
                             });
    tbb::parallel_sort(cles.begin(), cles.end(), [&](const Cle& a, const Cle& b) {
      if (a.longueur != b.longueur) return a.longueur < b.longueur;
      if (const int c = comparer(a.mots, b.mots); c != 0) return c < 0;
      return a.longueur > 96 && Sequence::raw_cmp(chemins[a.indice], chemins[b.indice]) < 0;
    });
    // Equal paths sit side by side: keys that differ tell paths apart without reading them, and
    // keys that cover all of a path's bases (96 or fewer) are equal only for equal paths.
    doublons_des_cles = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(1, std::max<std::size_t>(cles.size(), 1), 4096), false,
        [&](const tbb::blocked_range<std::size_t>& r, bool vu) {
          for (std::size_t i = r.begin(); !vu && i != r.end(); ++i) {
            const Cle& a = cles[i - 1];
            const Cle& b = cles[i];
            vu = a.longueur == b.longueur && comparer(a.mots, b.mots) == 0 &&
                 (a.longueur <= 96 || chemins[a.indice] == chemins[b.indice]);
          }
          return vu;
        },
        [](bool a, bool b) { return a || b; });
    std::vector<Sequence> tries = liste_preparee<Sequence>(chemins.size());
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, chemins.size(), 4096),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               for (std::size_t j = r.begin(); j != r.end(); ++j)
                                 tries[j] = std::move(chemins[cles[j].indice]);
                             });
    std::vector<Cle>().swap(cles);
    chemins.swap(tries);
  }
  dire(fmt::format("  {} paths sorted (in {})\n", chemins.size(), duree(Horloge::now() - t_tri)));
  core_types::sonde_memoire::jalon("chemins tries");

  const auto t_assemblage = Horloge::now();
  constexpr std::size_t AVANCE_TAMPONS = 8;
  // Equal paths sit side by side once sorted; the pool looks for any first, as they are rare.
  bool doublons = doublons_des_cles.value_or(false);
  if (!doublons_des_cles)
    doublons = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(1, std::max<std::size_t>(chemins.size(), 1), 4096), false,
        [&](const tbb::blocked_range<std::size_t>& r, bool vu) {
          // Sorted, the paths' buffers come in no order in memory: each is fetched a few paths ahead.
          for (std::size_t i = r.begin(); !vu && i != r.end(); ++i) {
            if (i + AVANCE_TAMPONS < r.end()) __builtin_prefetch(chemins[i + AVANCE_TAMPONS].tampon());
            vu = chemins[i] == chemins[i - 1];
          }
          return vu;
        },
        [](bool a, bool b) { return a || b; });
  if (doublons) chemins.erase(std::unique(chemins.begin(), chemins.end()), chemins.end());
  core_types::sonde_memoire::jalon_avec(
      [&] { return fmt::format("  assemblage phase 0 : {} chemins dedupliques en place", chemins.size()); });
  if (K == 0 || K > 128) abandon(fmt::format("taille de clé hors limites : {}", K));
  const bool reserve = !vaut_zero("GASM_GRAPH_RESERVE");

  constexpr std::uint64_t AUCUN = UINT64_MAX;
  const std::size_t m = chemins.size();
  std::vector<std::uint8_t> inverses(m, 0);  // bit 0: start read reversed, bit 1: end
  std::vector<char> palindromes(m, 0);
  std::vector<std::uint32_t> run_du_bout;
  std::vector<std::uint64_t> sommet_de;  // the record first, then the vertex id
  std::uint64_t candidats = 0, auto_conjugues = 0;
  // The ends' keys hold only the words a K-mer fills: the sort moves and compares no more.
  core_types::rtseq::selon_mots(core_types::rtseq::mots_utiles(K), [&](auto N) {
    sommets_des_bouts<N>(chemins, K, inverses, palindromes, run_du_bout, sommet_de, candidats, auto_conjugues);
  });
  const std::uint64_t n = sommet_de.size();
  if (reserve) coeur.reserve(3 + 2 * n + n / 100, 3 + 2 * m + m / 100);

  // A vertex's rank is the number of records smaller than its own. The records are below
  // 8m + 16, so they are bits of a table of m bytes (a few MiB, held in the caches) beside the
  // count of the bits before each word: a rank is one read of each, where a binary search over the
  // sorted records was a chain of dependent misses per vertex.
  const std::size_t mots = (8 * m + 16) / 64 + 1;
  std::vector<std::uint64_t> presents(mots, 0);
  for (const std::uint64_t r : sommet_de) {
    std::uint64_t& w = presents[r / 64];
    const std::uint64_t b = std::uint64_t{1} << (r % 64);
    if ((w & b) != 0) abandon("R-mem 31 : deux sommets de meme plus petit enregistrement");
    w |= b;
  }
  std::vector<std::uint32_t> avant(mots);
  std::uint64_t cumul = 0;
  for (std::size_t w = 0; w < mots; ++w) {
    avant[w] = static_cast<std::uint32_t>(cumul);
    cumul += static_cast<std::uint64_t>(std::popcount(presents[w]));
  }
  coeur.hidden_add_vertex_pairs(n, 0);
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const std::uint64_t x = sommet_de[i];
      const std::uint64_t dessous = presents[x / 64] & ((std::uint64_t{1} << (x % 64)) - 1);
      sommet_de[i] = 2 * (avant[x / 64] + static_cast<std::uint64_t>(std::popcount(dessous))) + 3;
    }
  });
  std::vector<std::uint64_t>().swap(presents);
  std::vector<std::uint32_t>().swap(avant);
  core_types::sonde_memoire::jalon_avec([&] {
    return fmt::format("  assemblage phase 1 : {} sommets poses ({} candidats auto-conjugues, {} le sont)", n,
                       candidats, auto_conjugues);
  });

  // The vertices of each path's ends, from their runs (start 2i, end 2i + 1; 0 for a path too
  // short to be an edge), after the conjugation GASM_LINK_RC asks for.
  const bool lier_rc = !vaut_zero("GASM_LINK_RC");
  // The vertices went in above as pairs (2r + 3, 2r + 4), each the other's conjugate: the
  // conjugate of a vertex is known without reading its record.
  const auto conjugue = [](std::uint64_t x) { return x % 2 == 1 ? x + 1 : x - 1; };
  std::vector<std::uint64_t> bouts = liste_preparee<std::uint64_t>(2 * m, std::uint64_t{0});
  // Bit 2 of inverses[i]: path i is an edge that is its own conjugate (it gets one identifier).
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, m, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      if (chemins[i].len() < K + 1) continue;
      VertexId u{sommet_de[run_du_bout[2 * i]]}, v{sommet_de[run_du_bout[2 * i + 1]]};
      if (lier_rc && (inverses[i] & 1u)) u = VertexId{conjugue(u.id)};
      if (lier_rc && (inverses[i] & 2u)) v = VertexId{conjugue(v.id)};
      bouts[2 * i] = u.id;
      bouts[2 * i + 1] = v.id;
      // The vertex test first, as the graph does it; the copy of the view is for the rare rest.
      if (u.id == conjugue(v.id) && coeur.master().is_self_conjugate(TE{chemins[i], 0, 0}))
        inverses[i] = static_cast<std::uint8_t>(inverses[i] | 4u);
    }
  });
  std::vector<std::uint32_t>().swap(run_du_bout);
  if (reserve) {
    // Path i's edge takes identifier 2i + 3 and its conjugate 2i + 4, as the edges went in one by
    // one in path order. The empty records are placed, then filled, by the pool; each
    // vertex's outgoing list is the ascending list of the edges that leave it, which is the order
    // in which the one-by-one insertion put them, and the pool fills it from the sorted pairs
    // (vertex, edge). The pairs take the place of the end vertices they are made from.
    coeur.hidden_emplace_empty_edges(3, 2 * m + 3, [&](std::uint64_t id) {
      const std::size_t i = (id - 3) / 2;
      if (bouts[2 * i] == 0) return false;
      if (id % 2 == 1) {
        (void)core_graph::id_etroit(2 * i + 4);
        return true;
      }
      return (inverses[i] & 4u) == 0;
    });
    using Arete = std::remove_reference_t<decltype(coeur)>::Edge;
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, m, 1024),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               // Each path's buffer is written (its count of holders) as the conjugate view is made.
                               constexpr std::size_t AVANCE = 16;
                               for (std::size_t i = r.begin(); i != r.end(); ++i) {
                                 if (i + AVANCE < r.end()) __builtin_prefetch(chemins[i + AVANCE].tampon(), 1);
                                 const VertexId u{bouts[2 * i]}, v{bouts[2 * i + 1]};
                                 bouts[2 * i] = AUCUN;
                                 bouts[2 * i + 1] = AUCUN;
                                 if (u.id == 0) continue;
                                 Sequence& s = chemins[i];
                                 const EdgeId e{2 * i + 3}, ce{2 * i + 4};
                                 TE donnees{std::move(s), 0, 0};
                                 if ((inverses[i] & 4u) != 0) {
                                   Arete& a = coeur.edge_mut(e);
                                   a = Arete(v, std::move(donnees));
                                   a.set_conjugate(e);
                                   bouts[2 * i] = (u.id << 32) | e.id;
                                   continue;
                                 }
                                 TE cdonnees = coeur.master().conjugate_edge(donnees);
                                 Arete& a = coeur.edge_mut(e);
                                 a = Arete(v, std::move(donnees));
                                 a.set_conjugate(ce);
                                 Arete& ca = coeur.edge_mut(ce);
                                 ca = Arete(VertexId{conjugue(u.id)}, std::move(cdonnees));
                                 ca.set_conjugate(e);
                                 bouts[2 * i] = (u.id << 32) | e.id;
                                 bouts[2 * i + 1] = (conjugue(v.id) << 32) | ce.id;
                               }
                             });
    tbb::parallel_sort(bouts.begin(), bouts.end());
    const std::size_t liens =
        static_cast<std::size_t>(std::lower_bound(bouts.begin(), bouts.end(), AUCUN) - bouts.begin());
    // Each block takes the vertices whose run starts in it, to the end of their runs.
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, liens, 4096),
                             [&](const tbb::blocked_range<std::size_t>& r) {
                               std::size_t i = r.begin();
                               while (i != r.end() && i != 0 && (bouts[i] >> 32) == (bouts[i - 1] >> 32)) ++i;
                               while (i != r.end()) {
                                 const std::uint64_t x = bouts[i] >> 32;
                                 auto& sommet = coeur.vertex_mut(VertexId{x});
                                 for (; i != liens && (bouts[i] >> 32) == x; ++i)
                                   sommet.add_outgoing_edge(EdgeId{bouts[i] & UINT32_MAX});
                                 if (i > r.end()) break;
                               }
                             });
  } else {
    // The records are added one by one in path order; each path's buffer (its count of holders
    // is written as the conjugate view is made) and its end vertices are fetched a few paths ahead.
    constexpr std::size_t AVANCE = 16;
    for (std::size_t i = 0; i < chemins.size(); ++i) {
      if (i + AVANCE < chemins.size()) {
        __builtin_prefetch(chemins[i + AVANCE].tampon(), 1);
        // Its end vertices are read (their conjugates) and written (their lists of edges).
        if (const std::uint64_t a = bouts[2 * (i + AVANCE)]; a != 0) {
          __builtin_prefetch(&coeur.vertex(VertexId{a}), 1);
          __builtin_prefetch(&coeur.vertex(VertexId{bouts[2 * (i + AVANCE) + 1]}), 1);
        }
      }
      Sequence& s = chemins[i];
      if (bouts[2 * i] == 0) continue;
      coeur.hidden_add_edge_pair(VertexId{bouts[2 * i]}, VertexId{bouts[2 * i + 1]}, TE{std::move(s), 0, 0});
    }
  }
  chemins.clear();
  dire(fmt::format("  graph assembled from paths (in {})\n", duree(Horloge::now() - t_assemblage)));
  core_types::sonde_memoire::jalon("graphe assemble depuis les chemins");

  r.sommets = coeur.vertex_count();
  r.aretes = coeur.edge_count();
  // The vertices went in as n pairs (2r + 3, 2r + 4), each the conjugate of the other.
  r.paires_de_sommets = n;
  dire(fmt::format("  {} vertices, {} edges (built in {})\n", r.sommets, r.aretes, duree(Horloge::now() - t0)));
  return r;
}

namespace {

// The table's blocks in order, as pour_chaque_bloc gives them, read from its files on a thread of
// its own one block ahead, straight into the two blocks' arrays: reading a block overlaps with the
// caller's work on the one before. A failure of the reading is thrown here once the blocks before
// it are served.
void lire_en_avance(const core_index::TableTriee& table,
                    const std::function<void(std::span<const std::uint32_t>, std::span<const std::uint64_t>,
                                             std::span<const std::uint32_t>)>& f) {
  struct Bloc {
    core_index::TableTriee::BlocLu lu;
    bool plein = false;
  };
  std::array<Bloc, 2> blocs;
  std::mutex verrou;
  std::condition_variable signal;
  bool fini = false, arret = false;
  std::exception_ptr erreur;
  struct Arret {};
  core_types::FilOrdonne fil;
  fil.confier([&] {
    std::size_t lus = 0;
    try {
      table.lire_chaque_bloc(
          [&]() -> core_index::TableTriee::BlocLu& {
            Bloc& b = blocs[lus % 2];
            std::unique_lock<std::mutex> l(verrou);
            signal.wait(l, [&] { return !b.plein || arret; });
            if (arret) throw Arret{};
            return b.lu;
          },
          [&] {
            {
              const std::lock_guard<std::mutex> l(verrou);
              blocs[lus++ % 2].plein = true;
            }
            signal.notify_all();
          });
    } catch (const Arret&) {
    } catch (...) {
      erreur = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> l(verrou);
      fini = true;
    }
    signal.notify_all();
  });
  // Whatever ends the loop below, the reading stops before the blocks go.
  struct Fin {
    std::mutex& verrou;
    std::condition_variable& signal;
    bool& arret;
    core_types::FilOrdonne& fil;
    ~Fin() {
      {
        const std::lock_guard<std::mutex> l(verrou);
        arret = true;
      }
      signal.notify_all();
      fil.attendre();
    }
  } fin_{verrou, signal, arret, fil};
  for (std::size_t servis = 0;; ++servis) {
    Bloc& b = blocs[servis % 2];
    {
      std::unique_lock<std::mutex> l(verrou);
      signal.wait(l, [&] { return b.plein || fini; });
      if (!b.plein) break;
    }
    f(b.lu.bornes, b.lu.mots, b.lu.comptes);
    {
      const std::lock_guard<std::mutex> l(verrou);
      b.plein = false;
    }
    signal.notify_all();
  }
  // The blocks' buffers were made on the reading thread: they go back there, before it ends. Freed
  // here once it had ended, their pages stayed with its heap, which nothing takes back (11 MiB at
  // K=77, through the gap closer's index and mapping beside the whole graph).
  fil.confier([&] {
    for (Bloc& b : blocs) b = Bloc{};
  });
  fil.attendre();
  if (erreur) std::rethrow_exception(erreur);
}

}  // namespace

void remplir_couverture(Graphe& g, std::uint64_t K, core_index::TableTriee& table, bool comptes_de_la_table,
                        const core_types::Source& lectures, std::uint32_t min_cov) {
  const std::size_t w = K + 1;
  const std::uint64_t n = table.len();
  // Neither the map's build nor the fill reads the vertex records: they wait in files meanwhile,
  // taken back once the map is gone (47 MB at K=55, beside the map and the edges, these stages' top).
  // One file a piece, written by the pool: the file's pages, zeroed by the kernel as each write
  // takes them, were about 0.1 s a K on the calling thread while the pool waited.
  std::vector<std::optional<core_types::memoire::PagesMisesDeCote>> sommets;
  if (const auto& rangement = g.core().table_sommets().rangement();
      !rangement.est_pagine() && rangement.longueur() != 0) {
    // The records are the graph's, which the caller holds for writing.
    auto* premier = const_cast<Graphe::Core::Vertex*>(rangement.emplacement(0));
    char* debut = reinterpret_cast<char*>(premier);
    char* fin = reinterpret_cast<char*>(premier + rangement.longueur());
    const auto octets = static_cast<std::size_t>(fin - debut);
    // Pieces cut on bounds inside the range: each piece puts aside its whole pages, so together
    // they put aside the range's whole pages, as one file did. The records ask for large pages: a
    // range of many is cut on their bounds, so that no large page is split between two pieces'
    // hand-backs; a small table on 64 KiB bounds.
    const std::size_t BORNE = octets >= (std::size_t{16} << 20) ? std::size_t{2} << 20 : std::size_t{64} << 10;
    const std::size_t pieces = std::clamp<std::size_t>(
        octets / BORNE, 1, static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())));
    const auto coupe = [&](std::size_t i) {
      if (i == 0) return debut;
      if (i == pieces) return fin;
      const auto a = reinterpret_cast<std::uintptr_t>(debut + i * (octets / pieces));
      return std::min(fin, debut + ((a + BORNE - 1) / BORNE * BORNE - reinterpret_cast<std::uintptr_t>(debut)));
    };
    sommets = std::vector<std::optional<core_types::memoire::PagesMisesDeCote>>(pieces);
    core_types::parallel_for(std::size_t{0}, pieces,
                             [&](std::size_t i) { sommets[i].emplace(coupe(i), coupe(i + 1)); });
  }
  coverage::ComptesCompacts valeurs;
  std::optional<core_index::HachageParfait> hachage;
  if (comptes_de_la_table) {
    // The counts of the first pass serve as they are: a perfect hash of the keys, no key kept.
    // The keys' fingerprints sit in the count slots, not in the hash: a window's lookup reads one
    // line at random for both.
    const auto t0 = Horloge::now();
    auto constructeur = core_index::ConstructeurHachageParfait::nouveau(w, n, false);
    valeurs = coverage::ComptesCompacts(n);
    std::vector<std::uint32_t> positions;
    std::vector<std::uint8_t> empreintes;
    std::vector<std::vector<std::uint32_t>> grands_des_tranches;
    try {
      lire_en_avance(table, [&](std::span<const std::uint32_t> bornes, std::span<const std::uint64_t> mots,
                                std::span<const std::uint32_t> comptes) {
        constructeur.ajouter(bornes, mots, positions, &empreintes);
        // The slots lie anywhere in the map: their writes, a miss each, go on the pool, and each
        // chunk's large counts join the side table in key order, as one by one.
        constexpr std::size_t TRANCHE = std::size_t{1} << 16;
        const std::size_t tranches = (comptes.size() + TRANCHE - 1) / TRANCHE;
        grands_des_tranches.resize(tranches);
        core_types::parallel_for(std::size_t{0}, tranches, [&](std::size_t q) {
          std::vector<std::uint32_t>& grands = grands_des_tranches[q];
          grands.clear();
          for (std::size_t i = q * TRANCHE, fin = std::min(comptes.size(), i + TRANCHE); i < fin; ++i)
            if (valeurs.poser_case(positions[i], comptes[i], empreintes[i]))
              grands.push_back(static_cast<std::uint32_t>(i));
        });
        for (const std::vector<std::uint32_t>& grands : grands_des_tranches)
          for (const std::uint32_t i : grands) valeurs.ajouter_grand(positions[i], comptes[i]);
      });
      std::vector<std::uint8_t>().swap(empreintes);
      std::vector<std::vector<std::uint32_t>>().swap(grands_des_tranches);
      // Four large pages at a time: the map stands well under the K's tops (its pass 2, its graph).
      hachage = constructeur.finir(4);
      valeurs.finir();
      // Read at random, a slot for each window of the edges.
      core_types::memoire::regrouper_en_grandes_pages(
          valeurs.data(), valeurs.data() + coverage::ComptesCompacts::OCTETS_PAR_CASE * valeurs.size());
    } catch (const base::Error& e) {
      abandon("R-mem 26 : relecture des depots des (k+1)-mers impossible", e.what());
    }
    dire(fmt::format(
        "  [R-mem 26] carte de couverture de {} (k+1)-mers, sans les cles : {:.2f} octets par cle, {} cle(s) de "
        "secours (en {})\n",
        n,
        static_cast<double>(hachage->octets() + valeurs.octets()) / static_cast<double>(std::max<std::uint64_t>(n, 1)),
        hachage->nb_secours(), duree(Horloge::now() - t0)));
    core_types::sonde_memoire::jalon(fmt::format("K={} : carte de couverture construite", K));
  } else if (table.cles_deposees()) {
    const auto t0 = Horloge::now();
    try {
      table.reprendre();
    } catch (const base::Error& e) {
      abandon("R-mem 16 : relecture du depot des (k+1)-mers impossible", e.what());
    }
    dire(fmt::format("  [R-mem 16] (k+1)-mers relus (en {})\n", duree(Horloge::now() - t0)));
    core_types::sonde_memoire::jalon(fmt::format("K={} : (k+1)-mers relus", K));
  }

  dire("Filling coverage...\n");
  core_types::sonde_memoire::jalon(fmt::format("K={} : avant remplissage de la couverture", K));
  core_types::sonde_memoire::jalon_allocateur(fmt::format("K={} : avant remplissage de la couverture", K));
  const auto t_remplissage = Horloge::now();
  dire(fmt::format("  {} (k+1)-mers in index (pass min_cov={})\n", n, min_cov));
  std::unique_ptr<std::atomic<std::uint32_t>[]> compteurs;
  std::uint64_t non_nuls = 0, somme = 0;
  if (!hachage) {
    if (table.taille_cle() != w && n != 0)
      abandon(fmt::format("geometrie de l'index : {} != {}", table.taille_cle(), w));
    const auto t_lecture = Horloge::now();
    compteurs = std::make_unique<std::atomic<std::uint32_t>[]>(n);
    const auto tranches = lectures.tranches(50000);
    core_types::parallel_for(std::size_t{0}, tranches.size(), [&](std::size_t t) {
      auto lecteur = lectures.lecteur(tranches[t].first, tranches[t].second);
      std::string tampon;
      std::array<CleKmer, 8> file;
      std::array<std::pair<bool, std::size_t>, 8> trouves;
      std::size_t plein = 0;
      const auto vider = [&] {
        table.positions_lot(std::span<const CleKmer>(file.data(), plein), std::span(trouves.data(), plein));
        for (std::size_t i = 0; i < plein; ++i)
          if (trouves[i].first) compteurs[trouves[i].second].fetch_add(1, std::memory_order_relaxed);
        plein = 0;
      };
      const auto ajouter = [&](const CleKmer& c) {
        file[plein++] = c;
        if (plein == file.size()) vider();
      };
      try {
        while (lecteur.lire(tampon)) {
          if (tampon.size() <= K) continue;
          fenetres(tampon, w, [&](const CleKmer& c, std::size_t, bool palindrome) {
            ajouter(c);
            if (palindrome) ajouter(c);
          });
        }
      } catch (const std::exception& e) {
        abandon("relecture couverture", e.what());
      }
      if (plein > 0) vider();
    });
    dire(fmt::format("  [5b] PHM des reads construite (in {})\n", duree(Horloge::now() - t_lecture)));
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint32_t c = compteurs[i].load(std::memory_order_relaxed);
      non_nuls += c != 0;
      somme += c;
    }
  } else {
    using Totaux = std::pair<std::uint64_t, std::uint64_t>;
    std::tie(non_nuls, somme) = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, valeurs.size(), 1 << 16), Totaux{0, 0},
        [&](const tbb::blocked_range<std::size_t>& r, Totaux t) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) {
            t.first += valeurs[i] != 0;
            t.second += valeurs[i];
          }
          return t;
        },
        [](Totaux a, Totaux b) {
          return Totaux{a.first + b.first, a.second + b.second};
        });
  }
  dire(fmt::format("  PHM coverage: {} (k+1)-mers, total k-mer coverage = {}\n", non_nuls, somme));

  const auto& coeur = g.core();
  auto& coeur_mut = g.core_mut();
  // The fill goes over the identifiers themselves, skipping those without an edge: a list of the
  // edges (8 bytes each, 35 MB at K=55 on a 5 Mb genome) would stand beside the coverage map.
  const std::uint64_t borne = coeur.table_aretes().rangement().longueur();
  // An edge and its conjugate hold the same canonical windows, the conjugate's in reverse order:
  // one pass over the edge fills both, the conjugate's flank from the edge's last windows. Only the
  // pass of the smaller of the two reads or writes their records, so it sets them in place: no
  // result table beside the graph (two of 12 bytes an edge were a tenth of this stage's memory).
  constexpr std::size_t FLANC = 55;
  // Sets the records of edge e and of its conjugate c from the counts of e's windows, which
  // `parcourir(compter)` hands to compter(start, count) in text order; `taille` is e's text length.
  const auto finir = [&](EdgeId e, EdgeId c, std::size_t taille, auto&& parcourir) -> std::size_t {
    const TE& d = coeur.edge_data(e);
    std::uint32_t brute = 0;
    std::int32_t flanc = static_cast<std::int32_t>(d.flanking_coverage);
    // The last FLANC windows (start, count), for the conjugate's flank.
    std::array<std::pair<std::size_t, std::uint32_t>, FLANC> derniers{};
    std::size_t vus = 0;
    const auto compter = [&](std::size_t debut, std::uint32_t compte) {
      brute += compte;
      if (debut < FLANC) flanc = std::max(0, flanc + static_cast<std::int32_t>(compte));
      derniers[vus++ % FLANC] = {debut, compte};
    };
    parcourir(compter);
    // The conjugate's initial flank is read before either record is written.
    const std::int32_t flanc_initial_c = static_cast<std::int32_t>(coeur.edge_data(c).flanking_coverage);
    {
      auto& m = coeur_mut.edge_data_mut(e);
      m.raw_coverage = brute;
      m.flanking_coverage = static_cast<std::uint32_t>(flanc);
    }
    if (c == e) return 1;
    // The conjugate's window at start j is the edge's at start |texte| - w - j, counted from the
    // conjugate's first window on.
    std::int32_t flanc_c = flanc_initial_c;
    for (std::size_t r = 0; r < std::min(vus, FLANC); ++r) {
      const auto [debut, compte] = derniers[(vus - 1 - r) % FLANC];
      if (taille - w - debut < FLANC) flanc_c = std::max(0, flanc_c + static_cast<std::int32_t>(compte));
    }
    {
      auto& m = coeur_mut.edge_data_mut(c);
      m.raw_coverage = brute;
      m.flanking_coverage = static_cast<std::uint32_t>(flanc_c);
    }
    return 2;
  };
  const auto remplir = [&](EdgeId e) -> std::size_t {
    const EdgeId c = coeur.conjugate_edge(e);
    if (c < e) return 0;
    const Sequence& sequence = coeur.edge_data(e).sequence;
    if (sequence.len() <= K) return 0;
    return finir(e, c, sequence.len(), [&](auto& compter) {
      fenetres_de(sequence, w, [&](const CleKmer& cle, std::size_t debut, bool) {
        std::uint32_t compte = 0;
        if (const auto pos = table.position_cle(cle)) compte = compteurs[*pos].load(std::memory_order_relaxed);
        compter(debut, compte);
      });
    });
  };
  // With the perfect hash, most edges hold a handful of windows: the windows of a run of edges
  // are looked up together, so the hash's groups of 16 lookups whose misses overlap are full,
  // then each edge is counted from them in order.
  struct Tampons {
    std::vector<CleKmer> cles;
    std::vector<std::size_t> debuts;
    std::vector<std::uint32_t> comptes;
    std::vector<std::optional<std::uint32_t>> indices;
    std::vector<std::pair<std::size_t, std::size_t>> aretes;  // (windows, text length); 0 windows: skipped
  };
  constexpr std::size_t ARETES_PAR_TOUR = 256, CLES_PAR_LOT = 256, AVANCE_TAMPONS = 8;
  // Kept per thread from tranche to tranche, and dropped on every thread once the fill is done:
  // left to the workers, they outlived the stage (about 1 MB of blocks and 1 MB more of their
  // pages each, 8 MB at 8 threads beside the early gap closer's index, the run's peak).
  const auto tampons_du_fil = []() -> Tampons& {
    thread_local Tampons t;
    return t;
  };
  const auto remplir_tranche = [&](std::size_t debut, std::size_t fin) -> std::size_t {
    Tampons& t = tampons_du_fil();
    std::size_t n = 0;
    for (std::size_t tour = debut; tour < fin; tour += ARETES_PAR_TOUR) {
      const std::size_t bout = std::min(fin, tour + ARETES_PAR_TOUR);
      t.cles.clear();
      t.debuts.clear();
      t.aretes.clear();
      for (std::size_t i = tour; i < bout; ++i) {
        // The edges' buffers lie apart from their records (the paths were sorted after they were
        // made): each is fetched a few edges ahead, so that its miss overlaps the windows before it.
        if (i + AVANCE_TAMPONS < fin)
          if (const auto* a = coeur.arete_presente(EdgeId{i + AVANCE_TAMPONS})) __builtin_prefetch(a->data.sequence.tampon());
        const EdgeId e{i};
        const std::size_t avant = t.cles.size();
        std::size_t taille = 0;
        if (coeur.contains_edge(e) && coeur.conjugate_edge(e) >= e) {
          const Sequence& sequence = coeur.edge_data(e).sequence;
          taille = sequence.len();
          if (taille > K)
            fenetres_de(sequence, w, [&](const CleKmer& cle, std::size_t p, bool) {
              t.cles.push_back(cle);
              t.debuts.push_back(p);
            });
        }
        // An edge with no window is still counted (its records set to nothing), as before.
        t.aretes.emplace_back(taille > K ? t.cles.size() - avant + 1 : 0, taille);
      }
      t.indices.resize(t.cles.size());
      t.comptes.resize(t.cles.size());
      for (std::size_t j = 0; j < t.cles.size(); j += CLES_PAR_LOT) {
        const std::size_t m = std::min(CLES_PAR_LOT, t.cles.size() - j);
        hachage->indices_lot_paquets(std::span<const CleKmer>(t.cles.data() + j, m), std::span(t.indices.data() + j, m),
                                     valeurs.data(), 8 * coverage::ComptesCompacts::OCTETS_PAR_CASE);
        // The fingerprint the hash would have checked, from the slot's line fetched by the lookup.
        for (std::size_t x = j; x < j + m; ++x) {
          if (!t.indices[x] || valeurs.empreinte(*t.indices[x]) != hachage->empreinte(t.cles[x]))
            abandon("R-mem 26 : un (k+1)-mer d'arete est absent de la table des (k+1)-mers");
          t.comptes[x] = valeurs[*t.indices[x]];
        }
      }
      std::size_t lu = 0;
      for (std::size_t i = tour; i < bout; ++i) {
        const auto [plus_un, taille] = t.aretes[i - tour];
        if (plus_un == 0) continue;
        const std::size_t premier = lu;
        lu += plus_un - 1;
        n += finir(EdgeId{i}, coeur.conjugate_edge(EdgeId{i}), taille, [&](auto& compter) {
          for (std::size_t x = premier; x < lu; ++x) compter(t.debuts[x], t.comptes[x]);
        });
      }
    }
    return n;
  };
  const std::size_t remplis = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, borne, 1024), std::size_t{0},
      [&](const tbb::blocked_range<std::size_t>& r, std::size_t n) {
        if (hachage) return n + remplir_tranche(r.begin(), r.end());
        for (std::size_t i = r.begin(); i != r.end(); ++i)
          if (coeur.contains_edge(EdgeId{i})) n += remplir(EdgeId{i});
        return n;
      },
      std::plus<>());
  if (hachage) allocateur::sur_chaque_fil([&] { tampons_du_fil() = Tampons{}; });
  dire(fmt::format("  Coverage filled for {} edges (in {})\n", remplis, duree(Horloge::now() - t_remplissage)));
  // The map goes before the records come back.
  compteurs.reset();
  hachage.reset();
  valeurs = coverage::ComptesCompacts();
  for (auto& piece : sommets)
    if (piece) piece->reprendre();
}

std::vector<Contig> aretes_canoniques(const Graphe& g) {
  const auto& c = g.core();
  std::vector<Contig> r;
  for (EdgeId e : c.edges()) {
    if (c.conjugate_edge(e) < e) continue;
    const TE& d = c.edge_data(e);
    std::string s = d.sequence.to_string_seq();
    if (s.empty()) continue;
    const std::uint64_t l = c.length_edge(e);
    const double cov = l == 0 ? 0.0 : static_cast<double>(d.raw_coverage) / static_cast<double>(l);
    r.emplace_back(std::move(s), cov);
  }
  return r;
}

void debut_etape(Graphe& g) {
  g.remove_inactive_handlers();
  if (!vaut_zero("GASM_CLEAR_STATE")) g.core_mut().clear_state();
}

}  // namespace orvan::graphasm::bin
