// The canonical edge index, built one range of hash partitions at a time so that only that
// range's window entries are in memory; equal keys meet after a per-partition sort.
#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <array>
#include <limits>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"

namespace orvan::graphasm::paired_info::canonique {

namespace {

using core_graph::EdgeId;
using core_types::abandon;
using core_types::CleKmer;
using core_types::RtSeq;
using Graphe = core_graph::GraphCore<core_graph::TM>;

constexpr std::size_t PARTITIONS = core_types::NB_PARTITIONS;
constexpr std::uint32_t BIT_PALINDROME = 0x80000000u;
// Edges per block of the window pass (at least; a block is also at least a sixteenth of the
// edges, which bounds the windows held before they are placed) and per task inside a block.
constexpr std::size_t BLOC_MIN = 4096;
constexpr std::size_t MORCEAU = 64;

template <std::size_t K>
struct Entree {
  std::array<std::uint64_t, K> cle;
  std::uint32_t arete;
  std::uint32_t position;
  friend auto operator<=>(const Entree&, const Entree&) = default;
};

bool avant(const std::array<std::uint64_t, 4>& a, const std::array<std::uint64_t, 4>& b) { return a <= b; }

// Every window of arete `a` read from the packed words: (p, forward, reverse complement).
template <class F>
void pour_chaque_fenetre_empaquetee(const Canonique& c, const Arete& a, std::size_t k1, F&& f) {
  if (a.longueur < k1) return;
  RtSeq av(k1), ar(k1);
  for (std::size_t j = 0; j < a.longueur; ++j) {
    const unsigned code = static_cast<unsigned>((c.mots[a.premier_mot + j / 32] >> (2 * (j % 32))) & 3);
    av.decaler_gauche(code);
    ar.decaler_droite(3 - code);
    if (j + 1 >= k1) f(j + 1 - k1, av, ar);
  }
}

// Every window of a text: packable ones with their keys, the others as raw (p only).
template <class F, class R>
void pour_chaque_fenetre(const std::string& s, std::size_t k1, F&& f, R&& brute) {
  if (s.size() < k1) return;
  RtSeq av(k1), ar(k1);
  std::size_t run = 0;
  for (std::size_t j = 0; j < s.size(); ++j) {
    if (core_types::is_acgt(s[j])) {
      const unsigned code = core_types::dignucl_total(s[j]);
      av.decaler_gauche(code);
      ar.decaler_droite(3 - code);
      ++run;
    } else {
      run = 0;
    }
    if (j + 1 < k1) continue;
    if (run >= k1) {
      f(j + 1 - k1, av, ar);
    } else {
      brute(j + 1 - k1);
    }
  }
}

std::uint32_t position_entree(std::uint64_t p, EdgeId e) {
  if (p > std::numeric_limits<std::uint32_t>::max()) compacter(e, p);  // stops with the 32-bit message
  if (p >= BIT_PALINDROME) abandon("R-mem 27 : position au-dela de 2^31 sur une arete");
  return static_cast<std::uint32_t>(p);
}

template <std::size_t K>
Entree<K> entree(const RtSeq& f, const RtSeq& r, std::uint32_t arete, std::uint32_t p) {
  Entree<K> e;
  for (std::size_t w = 0; w < K; ++w) e.cle[w] = f.mots()[w];
  e.arete = arete;
  e.position = p | (f.mots() == r.mots() ? BIT_PALINDROME : 0);
  return e;
}

template <std::size_t K>
Resultat construire_k(const Graphe& g, std::size_t k1, std::span<const EdgeId> triee, bool invalider,
                      std::uint64_t budget) {
  Resultat res;
  Canonique& c = res.index;
  c.k1 = k1;

  // Aretes and packed texts.
  std::vector<std::pair<std::uint32_t, EdgeId>> speciales;
  for (const EdgeId e : triee) {
    if (!g.contains_edge(e)) continue;
    const core_types::Sequence& sequence = g.edge_data(e).sequence;
    if (c.mots.size() > std::numeric_limits<std::uint32_t>::max()) abandon("R-mem 27 : plus de 2^32 mots de sequences");
    const auto premier = static_cast<std::uint32_t>(c.mots.size());
    // A sequence holds A, C, G and T only, packed as here (first base lowest, zeros past the
    // end): its words are taken as they are, and no edge needs the text form.
    for (std::size_t d = 0; d < sequence.len(); d += 32) c.mots.push_back(sequence.mot_a(d));
    const PaireCompacte id = compacter(e, 0), conj = compacter(g.conjugate_edge(e), 0);
    if (sequence.len() > std::numeric_limits<std::uint32_t>::max())
      abandon("R-mem 17 : arete de plus de 2^32 nucleotides");
    c.aretes.push_back(Arete{id.arete, conj.arete, static_cast<std::uint32_t>(sequence.len()), premier});
  }
  std::vector<char> speciale(c.aretes.size(), 0);
  for (const auto& [i, e] : speciales) speciale[i] = 1;
  auto texte = [&](EdgeId e) { return g.edge_data(e).sequence.to_string_seq(); };

  // Canonical windows per partition.
  using Comptes = std::vector<std::uint64_t>;
  Comptes comptes = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, c.aretes.size(), 256), Comptes(PARTITIONS, 0),
      [&](const tbb::blocked_range<std::size_t>& r, Comptes acc) {
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
          if (speciale[i]) continue;
          pour_chaque_fenetre_empaquetee(c, c.aretes[i], k1, [&](std::size_t, const RtSeq& f, const RtSeq& rc) {
            if (avant(f.mots(), rc.mots())) ++acc[core_types::rtseq::partition_du_mot(f.mots()[0])];
          });
        }
        return acc;
      },
      [](Comptes a, const Comptes& b) {
        for (std::size_t p = 0; p < PARTITIONS; ++p) a[p] += b[p];
        return a;
      });
  for (const auto& [i, e] : speciales) {
    pour_chaque_fenetre(
        texte(e), k1,
        [&](std::size_t, const RtSeq& f, const RtSeq& rc) {
          if (avant(f.mots(), rc.mots())) ++comptes[core_types::rtseq::partition_du_mot(f.mots()[0])];
        },
        [](std::size_t) {});
  }

  // Ranges of partitions whose entries fit the budget (a single partition may exceed it).
  const std::uint64_t capacite = std::max<std::uint64_t>(1, budget / sizeof(Entree<K>));
  std::vector<std::pair<std::size_t, std::size_t>> plages;
  std::uint64_t total = 0;
  {
    std::size_t debut = 0;
    std::uint64_t somme = 0;
    for (std::size_t p = 0; p < PARTITIONS; ++p) {
      if (somme > 0 && somme + comptes[p] > capacite) {
        plages.emplace_back(debut, p);
        debut = p;
        somme = 0;
      }
      somme += comptes[p];
      total += comptes[p];
    }
    plages.emplace_back(debut, PARTITIONS);
  }

  if (k1 > std::numeric_limits<std::uint32_t>::max()) abandon("k+1 sur 32 bits");
  auto constructeur = core_index::ConstructeurHachageParfait::sans_compte(k1, total);
  c.positions.reserve(total);
  std::vector<PaireCompacte> surplus;
  std::uint64_t distincts = 0, palindromes = 0;

  std::vector<std::uint32_t> bornes{0};
  std::vector<std::uint64_t> lot_cles;
  std::vector<PaireCompacte> lot_positions;
  std::vector<std::uint32_t> sortie;
  auto vider = [&] {
    sortie.clear();
    constructeur.ajouter(bornes, lot_cles, sortie);
    for (std::size_t j = 0; j < sortie.size(); ++j) {
      const std::uint32_t s = sortie[j];
      if (s == core_index::ConstructeurHachageParfait::AUCUNE) {
        surplus.push_back(lot_positions[j]);
        continue;
      }
      if (c.positions.size() < std::size_t{s} + 1) c.positions.resize(std::size_t{s} + 1);
      c.positions[s] = lot_positions[j];
    }
    lot_cles.clear();
    lot_positions.clear();
    bornes.assign(1, 0);
  };

  const std::size_t bloc = std::max<std::size_t>((c.aretes.size() + 15) / 16, BLOC_MIN);
  for (std::size_t q = 0; q < plages.size(); ++q) {
    const auto [premiere, fin] = plages[q];
    std::vector<std::uint64_t> debut(fin - premiere + 1, 0);
    for (std::size_t i = premiere; i < fin; ++i) debut[i - premiere + 1] = debut[i - premiere] + comptes[i];
    std::vector<Entree<K>> entrees(debut.back());
    std::vector<std::uint64_t> curseur(debut.begin(), debut.end() - 1);
    auto dans_plage = [&](const RtSeq& f) {
      const std::size_t p = core_types::rtseq::partition_du_mot(f.mots()[0]);
      return p >= premiere && p < fin ? std::optional<std::size_t>(p - premiere) : std::nullopt;
    };
    auto poser = [&](std::size_t part, const Entree<K>& e) {
      if (curseur[part] >= debut[part + 1]) abandon("R-mem 27 : fenetres comptees et rangees differentes");
      entrees[curseur[part]++] = e;
    };

    for (std::size_t b = 0; b < c.aretes.size(); b += bloc) {
      const std::size_t b_fin = std::min(b + bloc, c.aretes.size());
      const std::size_t n_morceaux = (b_fin - b + MORCEAU - 1) / MORCEAU;
      std::vector<std::vector<std::pair<std::size_t, Entree<K>>>> produits(n_morceaux);
      tbb::parallel_for(std::size_t{0}, n_morceaux, [&](std::size_t m) {
        auto& out = produits[m];
        for (std::size_t i = b + m * MORCEAU; i < std::min(b + (m + 1) * MORCEAU, b_fin); ++i) {
          if (speciale[i]) continue;
          const Arete& a = c.aretes[i];
          pour_chaque_fenetre_empaquetee(c, a, k1, [&](std::size_t p, const RtSeq& f, const RtSeq& rc) {
            if (!avant(f.mots(), rc.mots())) return;
            const std::uint32_t pos = position_entree(p, EdgeId{a.arete});
            if (const auto part = dans_plage(f))
              out.emplace_back(*part, entree<K>(f, rc, static_cast<std::uint32_t>(i), pos));
          });
        }
      });
      for (const auto& out : produits)
        for (const auto& [part, e] : out) poser(part, e);
    }
    for (const auto& [i, e] : speciales) {
      const std::string s = texte(e);
      pour_chaque_fenetre(
          s, k1,
          [&](std::size_t p, const RtSeq& f, const RtSeq& rc) {
            if (!avant(f.mots(), rc.mots())) return;
            const std::uint32_t pos = position_entree(p, e);
            if (const auto part = dans_plage(f)) poser(*part, entree<K>(f, rc, i, pos));
          },
          [&](std::size_t p) {
            if (q == 0) res.brutes.inserer(std::string_view(s).substr(p, k1), compacter(e, p), invalider);
          });
    }
    for (std::size_t i = 0; i + 1 < debut.size(); ++i)
      if (curseur[i] != debut[i + 1]) abandon("R-mem 27 : fenetres comptees et rangees differentes");

    // A fixed order whatever the order of arrival.
    tbb::parallel_for(std::size_t{0}, fin - premiere, [&](std::size_t i) {
      std::sort(entrees.begin() + static_cast<std::ptrdiff_t>(debut[i]),
                entrees.begin() + static_cast<std::ptrdiff_t>(debut[i + 1]));
    });

    for (std::size_t i = 0; i + 1 < debut.size(); ++i) {
      for (std::uint64_t g0 = debut[i]; g0 < debut[i + 1];) {
        std::uint64_t g1 = g0 + 1;
        while (g1 < debut[i + 1] && entrees[g1].cle == entrees[g0].cle) ++g1;
        const std::uint64_t n = g1 - g0;
        const Entree<K>& h = entrees[g0];
        const bool palindrome = (h.position & BIT_PALINDROME) != 0;
        bool garder = true;
        if (n > 1 && palindrome) {
          res.doublons += n - 1;
          if (invalider) {
            res.invalidees += 1;
            garder = false;
          }
        } else if (n > 1) {
          res.doublons += 2 * (n - 1);
          if (invalider) {
            res.invalidees += 2;
            garder = false;
          } else {
            PaireCompacte moindre{std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()};
            for (std::uint64_t x = g0; x < g1; ++x) {
              const Arete& a = c.aretes[entrees[x].arete];
              const PaireCompacte cand{
                  a.conjuguee, static_cast<std::uint32_t>(a.longueur - (entrees[x].position & ~BIT_PALINDROME) - k1)};
              if (std::pair(cand.arete, cand.position) < std::pair(moindre.arete, moindre.position)) moindre = cand;
            }
            CleKmer cle;
            for (std::size_t w = 0; w < K; ++w) cle.mots[w] = h.cle[w];
            c.repetitions.emplace(cle, moindre);
          }
        }
        if (garder) {
          lot_cles.insert(lot_cles.end(), h.cle.begin(), h.cle.end());
          lot_positions.push_back(PaireCompacte{h.arete, h.position & ~BIT_PALINDROME});
          ++distincts;
          palindromes += palindrome;
        }
        g0 = g1;
      }
      bornes.push_back(static_cast<std::uint32_t>(lot_positions.size()));
      if (bornes.size() == 1025) vider();
    }
    if (bornes.size() > 1) vider();
  }

  c.hachage = constructeur.finir();
  // The builder's fallback keys take the slots after its main ones, in the order they came.
  if (c.positions.size() + surplus.size() != c.hachage.len()) abandon("R-mem 27 : indices");
  c.positions.insert(c.positions.end(), surplus.begin(), surplus.end());
  c.nb_kmers = 2 * distincts - palindromes;
  return res;
}

}  // namespace

Resultat construire_par_plages(const Graphe& g, std::size_t k1, std::span<const EdgeId> triee, bool invalider,
                               std::uint64_t budget) {
  switch (core_types::rtseq::mots_utiles(k1)) {
    case 1:
      return construire_k<1>(g, k1, triee, invalider, budget);
    case 2:
      return construire_k<2>(g, k1, triee, invalider, budget);
    case 3:
      return construire_k<3>(g, k1, triee, invalider, budget);
    case 4:
      return construire_k<4>(g, k1, triee, invalider, budget);
    default:
      abandon(fmt::format("taille de clé hors limites : {}", k1));
  }
}

Resultat construire(const Graphe& g, std::size_t k1, std::span<const EdgeId> triee, bool invalider) {
  // The windows of a range live beside the graph while the gap closer builds its index, at the
  // run's peak; a range more costs one more read of the edges' packed words.
  constexpr std::uint64_t PLAFOND = std::uint64_t{64} << 20;
  namespace mem = core_types::memoire;
  const std::uint64_t budget =
      mem::limite() == 0 ? PLAFOND : std::min(std::max<std::uint64_t>(mem::marge() / 3, 8192), PLAFOND);
  return construire_par_plages(g, k1, triee, invalider, budget);
}

}  // namespace orvan::graphasm::paired_info::canonique
