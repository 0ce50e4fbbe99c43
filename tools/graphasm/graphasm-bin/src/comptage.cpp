#include "orvan/graphasm/bin/comptage.hpp"

#include <tbb/blocked_range.h>

#include <array>
#include <limits>
#include <string>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::bin {

using core_types::abandon;

std::vector<std::pair<std::size_t, std::size_t>> tranches(const Source& source) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  const std::size_t n = source.len();
  for (std::size_t d = 0; d < n; d += SEQUENCES_PAR_TRANCHE)
    out.emplace_back(d, std::min(d + SEQUENCES_PAR_TRANCHE, n));
  return out;
}

namespace {

// A batch of keys, handed over when full: one hand-over (thread index, lock, virtual call) for
// 32 keys instead of 8.
constexpr std::size_t CLES_PAR_LOT = 32;
struct Lot {
  std::array<CleKmer, CLES_PAR_LOT> cles;
  std::size_t n = 0;
};

template <std::size_t M>
class Balayeur {
 public:
  Balayeur(std::size_t w, const OptionsBalayage& o, CompteurPartitionne& c)
      : w_(w), options_(o), compteur_(c), masque_(core_types::rtseq::masque_dernier(w)) {
    if (w_ == 0 || (w_ - 1) / 32 + 1 != M) abandon("assertion failed: (w - 1) / 32 + 1 == M");
  }

  void sequence(const std::string& s, bool contig) {
    balayer(
        s.size(), [&](std::size_t p) { return core_types::dignucl_total(s[p]); },
        [&](std::size_t p) { return core_types::is_acgt(s[p]); }, contig);
  }
  // A read of the binary files, as its packed words: every base is A, C, G or T, so the window
  // never breaks, and the codes are read straight from the words instead of from decoded text.
  void sequence_mots(const std::uint64_t* mots, std::size_t n, bool contig) {
    balayer(
        n, [&](std::size_t p) { return (mots[p / 32] >> (2 * (p % 32))) & 3; }, [](std::size_t) { return true; },
        contig);
  }

  void rendre() {
    if (comptes_.n) compteur_.ajouter_lot(std::span<const CleKmer>(comptes_.cles.data(), comptes_.n));
    if (presences_.n) compteur_.assurer_lot(std::span<const CleKmer>(presences_.cles.data(), presences_.n));
    comptes_.n = presences_.n = 0;
  }

 private:
  template <class Code, class Valide>
  void balayer(std::size_t longueur, Code&& code, Valide&& valide, bool contig) {
    if (longueur < w_) return;
    std::array<std::uint64_t, M> f{}, r{};
    std::size_t run = 0;
    // The window's last base lies in word M - 1 (M words hold w bases). Every index into f and r
    // is known to the compiler, so that the words stay in registers: set base by base at indices
    // known only at run time, they lived on the stack and were loaded back as vectors to be
    // emitted, a load the stores could not forward, on every key. The first w bases go through
    // the same rolling step from zero, which leaves base i at place i of f and at place w - 1 - i of
    // r once the w-th is in, as setting them one by one did; no window is emitted before that.
    const unsigned haut = static_cast<unsigned>(2 * ((w_ - 1) % 32));
    for (std::size_t p = 0; p < longueur; ++p) {
      core_types::rtseq::rouler_faces(f, r, code(p), haut, masque_);
      run = valide(p) ? run + 1 : 0;
      if (run >= w_) emettre(f, r, contig);
    }
  }

  // Inlined into the scan, where f and r live in registers: passed by reference to a call, they
  // went through the stack word by word and were loaded back as vectors, a load the stores could
  // not forward.
  [[gnu::always_inline]] void emettre(const std::array<std::uint64_t, M>& f, const std::array<std::uint64_t, M>& r,
                                      bool contig) {
    bool palindrome = true;
    const bool garder_f = core_types::rtseq::face_avant_minimale(f, r, palindrome);
    // Chosen word by word through a mask, not through a reference to f or r nor as a choice: the
    // compiler stored such a key on the stack word by word and loaded it back as one vector to
    // copy it into the batch, a load the stores could not forward, on every key; and a choice it
    // made a branch, which goes either way as the strands do.
    const std::uint64_t choix = 0 - static_cast<std::uint64_t>(garder_f);
    std::array<std::uint64_t, M> cle;
#pragma GCC unroll 4
    for (std::size_t j = 0; j < M; ++j) cle[j] = r[j] ^ ((f[j] ^ r[j]) & choix);
    if (!options_.extension) {
      compter(cle);
      if (palindrome) compter(cle);
    } else if (options_.fusionne) {
      if (contig) {
        presence(cle);
      } else {
        compter(cle);
        if (palindrome) compter(cle);
      }
    } else {
      compter(cle);
    }
  }
  // The key goes into the batch word by word, its unused words zero.
  static void poser(Lot& lot, const std::array<std::uint64_t, M>& c) {
    CleKmer& d = lot.cles[lot.n++];
#pragma GCC unroll 4
    for (std::size_t j = 0; j < d.mots.size(); ++j) d.mots[j] = j < M ? c[j] : 0;
  }
  void compter(const std::array<std::uint64_t, M>& c) {
    poser(comptes_, c);
    if (comptes_.n == CLES_PAR_LOT) {
      compteur_.ajouter_lot(comptes_.cles);
      comptes_.n = 0;
    }
  }
  void presence(const std::array<std::uint64_t, M>& c) {
    poser(presences_, c);
    if (presences_.n == CLES_PAR_LOT) {
      compteur_.assurer_lot(presences_.cles);
      presences_.n = 0;
    }
  }

  std::size_t w_;
  const OptionsBalayage& options_;
  CompteurPartitionne& compteur_;
  std::uint64_t masque_;
  Lot comptes_, presences_;
};

template <std::size_t M>
void balayer_tranche(const Source& source, std::size_t w, std::size_t i, std::pair<std::size_t, std::size_t> tranche,
                     const OptionsBalayage& options, CompteurPartitionne& compteur) {
  const bool disque = compteur.sur_disque();
  std::size_t debut = tranche.first;
  if (disque) debut = static_cast<std::size_t>(compteur.debut_reprise(i, debut));
  debut = std::min(debut, tranche.second);
  core_types::Lecteur lecteur = source.lecteur(debut, tranche.second);
  std::string tampon;
  std::vector<std::uint64_t> mots;
  std::uint64_t n = 0;
  bool emballee = false;
  Balayeur<M> b(w, options, compteur);
  for (;;) {
    std::optional<std::size_t> idx;
    try {
      idx = lecteur.lire_emballee(tampon, mots, n, emballee);
    } catch (const base::Error& e) {
      abandon("relecture binaire", e.what());
    }
    if (!idx) break;
    if (compteur.deborde()) break;
    if (disque) compteur.avancer(i, *idx + 1);
    const bool contig = options.fusionne && *idx >= options.premier_contig;
    if (emballee) {
      b.sequence_mots(mots.data(), n, contig);
    } else {
      b.sequence(tampon, contig);
    }
  }
  b.rendre();
}

}  // namespace

void balayer_tranches(const Source& source, std::size_t w,
                      const std::vector<std::pair<std::size_t, std::size_t>>& liste, const OptionsBalayage& options,
                      CompteurPartitionne& compteur) {
  core_types::verifier_k(w);
  const std::size_t mots = core_types::rtseq::mots_utiles(w);
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, liste.size(), 1),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             for (std::size_t i = r.begin(); i != r.end(); ++i) {
                               switch (mots) {
                                 case 1:
                                   balayer_tranche<1>(source, w, i, liste[i], options, compteur);
                                   break;
                                 case 2:
                                   balayer_tranche<2>(source, w, i, liste[i], options, compteur);
                                   break;
                                 case 3:
                                   balayer_tranche<3>(source, w, i, liste[i], options, compteur);
                                   break;
                                 default:
                                   balayer_tranche<4>(source, w, i, liste[i], options, compteur);
                                   break;
                               }
                             }
                           });
}

Histogramme count_kmers(const Source& source, std::size_t k) {
  Histogramme h;
  if (k == 0) return h;
  core_types::verifier_k(k);
  const auto liste = tranches(source);
  const OptionsBalayage options;
  // This count is the separate pass: under a memory limit it goes through the disk buckets
  // whatever its size (no one-range attempt in memory first, which only the index build makes).
  balayer_par_plages(
      k, liste.size(), 1, [&](CompteurPartitionne& c) { balayer_tranches(source, k, liste, options, c); },
      [&](CompteurPartitionne& c, std::size_t lo, std::size_t hi) {
        const std::uint64_t poids = core_index::poids_histogramme();
        if (const PlageTriee* t = c.plage_triee()) {
          h.distincts += t->comptes.size();
          core_index::ajouter_histogramme(h.comptes, t->comptes, poids);
          return;
        }
        std::vector<std::uint32_t> comptes;
        for (std::size_t p = lo; p < hi; ++p) {
          auto& t = c.tables()[p];
          std::lock_guard<std::mutex> garde(t.verrou);
          h.distincts += t.table.len();
          comptes.clear();
          t.table.pour_chaque([&](const CleKmer&, std::uint32_t v) { comptes.push_back(v); });
          core_index::ajouter_histogramme(h.comptes, comptes, poids);
          t.table = core_index::TableCompacte<std::uint32_t>(c.k());
        }
      },
      std::numeric_limits<std::uint64_t>::max());
  return h;
}

core_types::LecteurPaires FluxDePaires::portion(std::size_t debut, std::size_t fin) const {
  const Source vue = source_->vue();
  return vue.paires(debut, fin, *m_, !*drapeau_);
}

}  // namespace orvan::graphasm::bin
