// The canonical edge index, built one range of hash partitions at a time so that only that
// range's window entries are in memory; equal keys meet after a per-partition sort.
#include <fmt/format.h>
#include <tbb/blocked_range.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <ranges>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "textes_paques.hpp"

namespace orvan::graphasm::paired_info::canonique {

namespace {

using core_graph::EdgeId;
using core_types::abandon;
using core_types::CleKmer;
using core_types::RtSeq;
using Graphe = core_graph::GraphCore<core_graph::TM>;

constexpr std::size_t PARTITIONS = core_types::NB_PARTITIONS;
// The top bit of an entry's place marks a palindromic window, the next one a palindrome of an edge
// that is not its own conjugate (it occurs on the conjugate edge too).
constexpr std::uint64_t BIT_PALINDROME = std::uint64_t{1} << 63;
constexpr std::uint64_t BIT_DOUBLE = std::uint64_t{1} << 62;
// Set on a kept entry whose word holds its key at another offset too (slots that name words).
constexpr std::uint64_t BIT_EXACTE = std::uint64_t{1} << 61;
constexpr std::uint64_t MARQUES = BIT_PALINDROME | BIT_DOUBLE | BIT_EXACTE;
// The same mark on a base offset handed to the builder.
constexpr std::uint64_t OFFSET_EXACT = std::uint64_t{1} << 63;

template <std::size_t K>
struct Entree {
  std::array<std::uint64_t, K> cle;
  std::uint64_t lieu;  // twice the window's base offset, plus one read backwards; the marks above
  friend auto operator<=>(const Entree&, const Entree&) = default;
};

// Sorts a partition's entries as std::sort does (their order is total: no two share a place),
// first spread in place by the top bits of their first word into buckets of about three, each then
// sorted on its own: the entries of a partition are a few hundred, and a comparison sort's branches
// would miss about every other time. `utiles`: the bits of the first word a key uses. In place, the
// workers take no buffer of their own: a buffer per task left each worker's allocator a page of
// them kept beside the index being built (about 0.3 MB a thread).
template <std::size_t K>
void trier_partition(Entree<K>* b0, Entree<K>* b1, unsigned utiles) {
  const auto n = static_cast<std::size_t>(b1 - b0);
  if (n < 32) {
    std::sort(b0, b1);
    return;
  }
  const unsigned bits = std::min({static_cast<unsigned>(std::bit_width(n)) - 2, 10u, utiles});
  const unsigned decalage = utiles - bits;
  const std::size_t seaux = std::size_t{1} << bits;
  std::array<std::uint32_t, (1u << 10) + 1> debuts{};
  for (const Entree<K>* e = b0; e < b1; ++e) {
    const std::uint64_t s = e->cle[0] >> decalage;
    if (s >= seaux) abandon("R-mem 27 : cle hors de ses bits");
    ++debuts[s + 1];
  }
  for (std::size_t b = 0; b < seaux; ++b) debuts[b + 1] += debuts[b];
  // Each bucket's cursor passes the entries already in it: an entry out of place is carried to its
  // bucket's cursor, taking the one there along, until one that belongs here comes back.
  std::array<std::uint32_t, (1u << 10) + 1> curseurs = debuts;
  for (std::size_t b = 0; b < seaux; ++b) {
    while (curseurs[b] < debuts[b + 1]) {
      Entree<K> x = b0[curseurs[b]];
      for (std::uint64_t s = x.cle[0] >> decalage; s != b; s = x.cle[0] >> decalage) std::swap(x, b0[curseurs[s]++]);
      b0[curseurs[b]++] = x;
    }
  }
  for (std::size_t b = 0; b < seaux; ++b) {
    const std::uint32_t lo = debuts[b], hi = debuts[b + 1];
    if (hi - lo > 16) {
      std::sort(b0 + lo, b0 + hi);
      continue;
    }
    for (std::uint32_t i = lo + 1; i < hi; ++i) {
      const Entree<K> x = b0[i];
      std::uint32_t j = i;
      for (; j > lo && x < b0[j - 1]; --j) b0[j] = b0[j - 1];
      b0[j] = x;
    }
  }
}

// The reverse complement of 32 packed bases.
[[gnu::always_inline]] inline std::uint64_t inverse_complement(std::uint64_t x) {
  x = ~x;
  x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
  x = ((x >> 4) & 0x0f0f0f0f0f0f0f0fULL) | ((x & 0x0f0f0f0f0f0f0f0fULL) << 4);
  return __builtin_bswap64(x);
}

// The windows of the packed texts, read from their first words: whether a window is read
// canonically on its edge (its forward key not above its reverse complement's) and its partition,
// without building either key unless the first words tie.
//
// Each reading takes the window's reader: lire(d) gives the 32 bases from d bases into the window
// (the texts held, or the graph's sequence of the window's edge, found once a window).
struct Lecteur {
  const Canonique& textes;
  std::size_t k1;
  std::size_t n;  // words of a key
  std::uint64_t masque;

  Lecteur(const Canonique& c, std::size_t k) : textes(c), k1(k), n(core_types::rtseq::mots_utiles(k)) {
    masque = k1 >= 32 ? ~std::uint64_t{0} : core_types::rtseq::masque_dernier(k1);
  }
  // The reader of the window at base offset o of the texts.
  auto a(std::uint64_t o) const {
    return [this, o](std::uint64_t d) { return textes.texte_a(o + d); };
  }
  template <class L>
  std::uint64_t premier(const L& lire) const {
    return lire(0) & masque;
  }
  template <class L>
  std::uint64_t premier_inverse(const L& lire) const {
    return k1 >= 32 ? inverse_complement(lire(k1 - 32)) : inverse_complement(lire(0)) >> (64 - 2 * k1);
  }
  // Word j of the window's key.
  template <class L>
  std::uint64_t mot_cle(const L& lire, std::size_t j) const {
    const std::uint64_t m = lire(32 * j);
    return j + 1 == n ? m & core_types::rtseq::masque_dernier(k1) : m;
  }
  template <class L>
  CleKmer cle(const L& lire) const {
    CleKmer c;
    for (std::size_t j = 0; j < n; ++j) c.mots[j] = mot_cle(lire, j);
    return c;
  }
  CleKmer inverse(const CleKmer& c) const { return RtSeq(c.mots, k1).complement_view().cle(); }
  // The reverse complement of the window, word by word: word j of it reads backwards the 32
  // bases that end 32 j bases before the window's end (the last, shorter one, its first bases).
  template <class L>
  std::uint64_t mot_cle_inverse(const L& lire, std::size_t j) const {
    const std::size_t reste = k1 - 32 * j;
    return reste >= 32 ? inverse_complement(lire(reste - 32)) : inverse_complement(lire(0)) >> (64 - 2 * reste);
  }
  template <class L>
  CleKmer cle_inverse(const L& lire) const {
    CleKmer c;
    for (std::size_t j = 0; j < n; ++j) c.mots[j] = mot_cle_inverse(lire, j);
    return c;
  }
  // 0: not canonical; 1: canonical; 2: canonical and palindromic. `f0` is premier(lire).
  template <class L>
  int canonique(const L& lire, std::uint64_t f0) const {
    const std::uint64_t r0 = premier_inverse(lire);
    if (f0 != r0) return f0 < r0 ? 1 : 0;
    const CleKmer f = cle(lire), r = inverse(f);
    return f == r ? 2 : (f < r ? 1 : 0);
  }
};

// The filter's room beside the whole graph (read from the graph): 5 bits a window of K=77's
// neighbourhood on a 5 Mb genome (40.6 M windows, 25.4 MB), the assembler's peak, fit in it;
// K=55's (27.0 M windows, below that peak) takes 8.
constexpr std::uint64_t PLAFOND_FILTRE = std::uint64_t{26} << 20;

// Bits a window of a filter read from the graph: as many as PLAFOND_FILTRE holds, 5 to 8.
unsigned bits_du_filtre_lu(std::uint64_t fenetres) {
  const std::uint64_t bits = fenetres == 0 ? 8 : 8 * PLAFOND_FILTRE / fenetres;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(bits, 5, 8));
}

template <std::size_t K>
Resultat construire_k(const Graphe& g, std::size_t k1, std::span<const EdgeId> triee, bool invalider,
                      std::uint64_t budget, bool octet_haut, bool filtre, std::vector<EdgeId>* rendre, bool du_graphe) {
  Resultat res;
  Canonique& c = res.index;
  c.k1 = k1;
  // Read from the graph, the texts take no room of their own (32.7 MB at K=77 for the gap
  // closer's neighbourhood, beside the index at its peak); their words are counted as if copied.
  if (du_graphe) c.graphe = &g;

  // Aretes and packed texts, each sized once (they stay beside the graph), counted then copied
  // per stretch of the list on the pool, in the list's order.
  {
    const std::size_t nb = std::clamp<std::size_t>(triee.size() / 4096, 1, 256);
    auto tranche = [&](std::size_t b) { return b * triee.size() / nb; };
    auto gardee = [&](EdgeId e) { return g.contains_edge(e) && !(g.conjugate_edge(e) < e); };
    std::vector<std::size_t> aretes_avant(nb + 1, 0), mots_avant(nb + 1, 0);
    core_types::parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
      for (std::size_t i = tranche(b); i < tranche(b + 1); ++i) {
        const EdgeId e = triee[i];
        if (!gardee(e)) continue;
        ++aretes_avant[b + 1];
        mots_avant[b + 1] += (g.edge_data(e).sequence.len() + 31) / 32;
      }
    });
    for (std::size_t b = 0; b < nb; ++b) {
      aretes_avant[b + 1] += aretes_avant[b];
      mots_avant[b + 1] += mots_avant[b];
    }
    if (du_graphe) {
      c.aretes_lues.resize(aretes_avant[nb]);
    } else {
      c.aretes.resize(aretes_avant[nb]);
    }
    c.nb_mots = mots_avant[nb];
    if (!du_graphe) c.mots.resize(c.nb_mots);
    core_types::parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
      std::size_t a = aretes_avant[b], w = mots_avant[b];
      for (std::size_t i = tranche(b); i < tranche(b + 1); ++i) {
        const EdgeId e = triee[i];
        // The list holds every edge's conjugate: the one of smaller identifier keeps the text.
        if (!gardee(e)) continue;
        const core_types::Sequence& sequence = g.edge_data(e).sequence;
        if (w > std::numeric_limits<std::uint32_t>::max()) abandon("R-mem 27 : plus de 2^32 mots de sequences");
        const auto premier = static_cast<std::uint32_t>(w);
        // A sequence holds A, C, G and T only, packed as here (first base lowest, zeros past the
        // end): its words are taken as they are, and no edge needs the text form.
        if (du_graphe) {
          w += (sequence.len() + 31) / 32;
        } else {
          for (std::size_t d = 0; d < sequence.len(); d += 32) c.mots[w++] = sequence.mot_a(d);
        }
        const PaireCompacte id = compacter(e, 0), conj = compacter(g.conjugate_edge(e), 0);
        if (sequence.len() > std::numeric_limits<std::uint32_t>::max())
          abandon("R-mem 17 : arete de plus de 2^32 nucleotides");
        if (du_graphe) {
          c.aretes_lues[a++] = AreteLue{id.arete, premier};
        } else {
          c.aretes[a++] = Arete{id.arete, conj.arete, static_cast<std::uint32_t>(sequence.len()), premier};
        }
      }
    });
  }
  // The list is not read again: its room (8 bytes an edge of both strands, 17 MB at K=77 for the
  // gap closer's neighbourhood) would otherwise stay beside the index being built, its peak.
  triee = {};
  if (rendre != nullptr) std::vector<EdgeId>().swap(*rendre);
  if (c.nb_aretes() > std::numeric_limits<std::uint32_t>::max()) abandon("R-mem 27 : plus de 2^32 aretes");
  c.mots_par_groupe = 2 * core_types::rtseq::mots_utiles(k1);
  const std::size_t G = c.mots_par_groupe;
  c.arete_du_groupe.resize((c.nb_mots + G - 1) / G);
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, c.nb_aretes(), 4096),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             for (std::size_t i = r.begin(); i < r.end(); ++i) {
                               const std::size_t fin = i + 1 < c.nb_aretes() ? c.premier_mot_de(i + 1) : c.nb_mots;
                               for (std::size_t q = (c.premier_mot_de(i) + G - 1) / G; q * G < fin; ++q)
                                 c.arete_du_groupe[q] = static_cast<std::uint32_t>(i);
                             }
                           });
  const Lecteur lecteur(c, k1);
  // Asks for the lines of bases [p, p + n) of a sequence (its first and last), a hint only.
  auto prefetch_sequence = [](const core_types::Sequence& sequence, std::uint64_t p, std::uint64_t n) {
    if (sequence.tampon() == nullptr || n == 0) return;
    const std::uint64_t debut =
        sequence.is_rtl() ? sequence.from_pos() + sequence.len() - p - n : sequence.from_pos() + p;
    const auto* const mots = static_cast<const std::uint64_t*>(sequence.tampon()) + 1;
    __builtin_prefetch(mots + debut / 32);
    __builtin_prefetch(mots + (debut + n - 1) / 32);
  };
  // The reader of 32 bases from base d of packed words `m` (a reading that runs into the next
  // word finds it there).
  const auto lire_mots = [](const std::uint64_t* m) {
    return [m](std::uint64_t d) {
      const auto q = static_cast<std::size_t>(d / 32);
      const auto r = static_cast<unsigned>(2 * (d % 32));
      return r == 0 ? m[q] : (m[q] >> r) | (m[q + 1] << (64 - r));
    };
  };
  // The window's K words from base p of a sequence, and a zero word after them.
  const auto charger_fenetre = [](const core_types::Sequence& sequence, std::size_t p,
                                  std::array<std::uint64_t, K + 1>& w) {
    for (std::size_t j = 0; j < K; ++j) w[j] = sequence.mot_a(p + 32 * j);
    w[K] = 0;
  };
  // f(reader) with the reader of the window at base p of a graph sequence: the window's K words
  // are read from the sequence once, and its first words, its key and its reverse complement's
  // are cut from them (they read bases of the window only, so the bases past it that a read of
  // the sequence would give do not matter).
  auto lire_sur = [&](const core_types::Sequence& sequence, std::size_t p, auto&& f) {
    std::array<std::uint64_t, K + 1> w;
    charger_fenetre(sequence, p, w);
    return f(lire_mots(w.data()));
  };
  // f(reader) with the reader of the window at base offset o: read from the graph, its edge's
  // sequence is found once for the window's words.
  auto lire_fenetre = [&](std::uint64_t o, auto&& f) {
    if (!du_graphe) return f(lecteur.a(o));
    const AreteLue& a = c.aretes_lues[c.arete_du_mot(static_cast<std::size_t>(o / 32))];
    return lire_sur(g.edge_data(EdgeId{a.arete}).sequence,
                    static_cast<std::size_t>(o - std::uint64_t{32} * a.premier_mot), f);
  };
  // The bits a key uses in its first word (the sort spreads the entries by the top ones).
  const auto bits_du_premier_mot = static_cast<unsigned>(std::min<std::size_t>(2 * k1, 64));
  // f(partition, stored value with its marks) for every window of aretes [i0, i1) whose
  // canonical key's partition lies in [premiere, fin): read forwards when that key is the
  // window, backwards otherwise (but not on an edge that is its own conjugate, where the
  // backward reading is the forward one of another position).
  // The stored value of the window at base offset o (first words f0, r0) passed to f, if the
  // window is read there.
  auto emettre = [&](std::uint64_t o, bool propre, std::uint64_t f0, std::uint64_t r0, std::uint32_t part, auto&& f) {
    const int genre = f0 < r0 ? 1 : f0 > r0 ? 0 : lecteur.canonique(lecteur.a(o), f0);
    if (genre == 1) {
      f(part, 2 * o);
    } else if (genre == 2) {
      f(part, 2 * o | BIT_PALINDROME | (propre ? 0 : BIT_DOUBLE));
    } else if (!propre) {
      f(part, 2 * o + 1);
    }
  };
  auto pour_chaque_canonique = [&](std::size_t i0, std::size_t i1, std::uint32_t premiere, std::uint32_t fin,
                                   auto&& f) {
    const std::uint32_t largeur = fin - premiere;
    for (std::size_t i = i0; i < i1; ++i) {
      const Arete a = c.arete(i);
      const std::size_t longueur = a.longueur;
      if (longueur < k1) continue;
      const bool propre = a.arete == a.conjuguee;
      const std::uint64_t base = std::uint64_t{32} * a.premier_mot;
      // Read from the graph, the edge's words are copied once into the thread's own buffer; the
      // buffers of the edges a few places ahead are asked for meanwhile (their records come in
      // order).
      const std::uint64_t* mots = c.mots.data() + a.premier_mot;
      std::uint64_t f0 = 0, r0 = 0;
      if (du_graphe) {
        if (i + 4 < i1) {
          const core_types::Sequence& plus_loin = g.edge_data(EdgeId{c.id_de(i + 4)}).sequence;
          prefetch_sequence(plus_loin, 0, plus_loin.len());
        }
        thread_local std::vector<std::uint64_t> copie;
        const core_types::Sequence& sequence = g.edge_data(EdgeId{a.arete}).sequence;
        copie.resize((longueur + 31) / 32);
        for (std::size_t j = 0; j < copie.size(); ++j) copie[j] = sequence.mot_brut(j);
        mots = copie.data();
        // The window is inside the edge: a reading that runs into the next word finds it.
        const auto lire = lire_mots(mots);
        f0 = lecteur.premier(lire);
        r0 = lecteur.premier_inverse(lire);
      } else {
        f0 = lecteur.premier(lecteur.a(base));
        r0 = lecteur.premier_inverse(lecteur.a(base));
      }
      auto lettre = [&](std::size_t j) { return (mots[j / 32] >> (2 * (j % 32))) & 3; };
      // Both first words roll by one base: the forward one takes the base 32 on (the window's
      // last under 32 bases), the other the complement of the window's new last base.
      const unsigned haut = k1 >= 32 ? 62 : static_cast<unsigned>(2 * (k1 - 1));
      const std::size_t devant = k1 >= 32 ? 31 : k1 - 1;
      for (std::size_t p = 0; p + k1 <= longueur; ++p) {
        if (p > 0) {
          f0 = (f0 >> 2) | (lettre(p + devant) << haut);
          r0 = ((r0 << 2) | (3 - lettre(p + k1 - 1))) & lecteur.masque;
        }
        const std::uint32_t part = core_types::rtseq::partition_du_mot(std::min(f0, r0));
        // One branch, rarely taken when the range is narrow.
        if (!(((f0 <= r0) | !propre) & (part - premiere < largeur))) continue;
        emettre(base + p, propre, f0, r0, part, f);
      }
    }
  };

  // Canonical windows per partition, counted per fixed stretch of aretes: each stretch then
  // places its windows of a range at offsets of its own, without sharing cursors.
  // Stretches of about as many words each (a few long edges are spread over the pool too), cut
  // between edges.
  const std::size_t n_morceaux = std::clamp<std::size_t>(std::max(c.nb_aretes() / 64, c.nb_mots / 8192), 1, 32);
  std::vector<std::size_t> debuts_morceaux(n_morceaux + 1, c.nb_aretes());
  for (std::size_t m = 0; m < n_morceaux; ++m) {
    // The first edge whose text starts at or past the stretch's first word.
    const std::uint64_t mot = std::uint64_t{m} * c.nb_mots / n_morceaux;
    debuts_morceaux[m] = *std::ranges::partition_point(std::views::iota(std::size_t{0}, c.nb_aretes()),
                                                       [&](std::size_t i) { return c.premier_mot_de(i) < mot; });
  }
  auto morceau = [&](std::size_t m) { return debuts_morceaux[m]; };
  std::vector<std::uint32_t> comptes_morceaux(n_morceaux * PARTITIONS, 0);
  core_types::parallel_for(std::size_t{0}, n_morceaux, [&](std::size_t m) {
    std::uint32_t* acc = comptes_morceaux.data() + m * PARTITIONS;
    pour_chaque_canonique(morceau(m), morceau(m + 1), 0, PARTITIONS, [&](std::uint32_t p, std::uint64_t) {
      if (acc[p] == std::numeric_limits<std::uint32_t>::max()) abandon("R-mem 27 : plus de 2^32 fenetres");
      ++acc[p];
    });
  });
  // Each stretch's count of a partition becomes the count of the stretches before it, where its
  // windows of the partition start, so that a stretch places its windows without summing those
  // of every earlier stretch; its own count is up to the next stretch's start (the last's, up to
  // the partition's total).
  std::vector<std::uint64_t> comptes(PARTITIONS, 0);
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, PARTITIONS, 1024),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             for (std::size_t p = r.begin(); p < r.end(); ++p)
                               for (std::size_t m = 0; m < n_morceaux; ++m) {
                                 std::uint32_t& x = comptes_morceaux[m * PARTITIONS + p];
                                 const std::uint64_t n = x;
                                 if (comptes[p] > std::numeric_limits<std::uint32_t>::max())
                                   abandon("R-mem 27 : plus de 2^32 fenetres");
                                 x = static_cast<std::uint32_t>(comptes[p]);
                                 comptes[p] += n;
                               }
                           });
  // The windows of partition p before stretch m, and in it.
  auto avant_morceau = [&](std::size_t m, std::size_t p) -> std::uint64_t {
    return comptes_morceaux[m * PARTITIONS + p];
  };
  auto dans_morceau = [&](std::size_t m, std::size_t p) -> std::uint64_t {
    return (m + 1 < n_morceaux ? avant_morceau(m + 1, p) : comptes[p]) - avant_morceau(m, p);
  };

  // Ranges of partitions whose entries fit the budget (a single partition may exceed it).
  auto decouper = [&](std::uint64_t capacite) {
    std::vector<std::pair<std::size_t, std::size_t>> r;
    std::size_t debut = 0;
    std::uint64_t somme = 0;
    for (std::size_t p = 0; p < PARTITIONS; ++p) {
      if (somme > 0 && somme + comptes[p] > capacite) {
        r.emplace_back(debut, p);
        debut = p;
        somme = 0;
      }
      somme += comptes[p];
    }
    r.emplace_back(debut, PARTITIONS);
    return r;
  };
  std::uint64_t total = 0;
  for (const std::uint64_t n : comptes) total += n;
  const std::uint64_t capacite = std::max<std::uint64_t>(1, budget / sizeof(Entree<K>));
  std::vector<std::pair<std::size_t, std::size_t>> plages = decouper(capacite);
  // Stored values are base offsets, under 32 times the texts' words (a lookup reads the direction
  // back from the text): they take as many bits as that needs, and 40 in the wide form (asked, or
  // texts of 2^31 bases or more), which also keeps the ranges' lists of 32-bit entries out.
  const bool hautes = octet_haut || c.nb_mots > (std::uint64_t{1} << 26);
  // With several ranges, one byte per window position tells the range of the window read there
  // (255: none), so that each range's pass reads the bytes instead of rolling every window's first
  // words again. A pass then costs little: the ranges take a quarter of the budget (as long as
  // they stay under 255), which leaves room for the bytes. With the lists below instead of the
  // bytes, a thirty-second: a range's entries, its lot of keys and the hash's work on them stay
  // beside the index being built to its last range, and a range more costs no pass. A list holds
  // no range number, so their count has no bound of 255 (at K=77 for the gap closer's
  // neighbourhood, about 1,400 ranges of 1 MB of entries, where 250 took 6 MB, and as much again
  // for the lot of keys).
  bool par_octets = false, par_listes = false;
  if (plages.size() > 1 && !hautes) {
    plages = decouper(std::max<std::uint64_t>(1, capacite / 32));
    par_listes = plages.size() > 1;
  } else if (plages.size() > 1) {
    auto petites = decouper(std::max<std::uint64_t>({1, capacite / 4, (total + 249) / 250}));
    if (petites.size() < 255) {
      plages = std::move(petites);
      par_octets = plages.size() > 1;
    }
  }

  if (k1 > std::numeric_limits<std::uint32_t>::max()) abandon("k+1 sur 32 bits");
  // Behind the filter, the hash needs no fingerprints: every key it answers is checked against
  // the packed texts anyway.
  auto constructeur = core_index::ConstructeurHachageParfait::sans_compte(k1, total, !filtre);
  // Read from the graph, the index stands beside the whole graph before any simplification (the
  // early gap closer's), the run's peak: its filter takes at most PLAFOND_FILTRE, 8 bits a window
  // where that holds them, down to 5 (15 MB less than 8 at K=77's 40 M windows). Fewer bits let
  // more windows through wrongly (9.4 % of the absent ones at 5 bits, 5.8 % at 6, 2.5 % at 8),
  // each a hash, a slot and its edge's lines more: the early gap closer's lookups miss 99 times
  // in 100 (K=55: 72.5 M of 73.0 M), and at 5 bits 13 in 14 of the windows checked were absent.
  if (filtre) c.preparer_filtre(comptes, du_graphe ? bits_du_filtre_lu(total) : 8);
  // Behind the filter filled here, a slot names the word its window starts in (the lookup finds
  // the offset in it): the words' numbers and one more value, all ones, for the slots kept exact.
  // Read from the graph (the index beside the whole graph, the run's peak), a slot names a group
  // of four words: a lookup checks the group's 128 offsets (groups of eight made the mapping
  // beside the index slower).
  const unsigned decalage = filtre && !hautes ? (du_graphe ? 7 : 5) : 0;
  c.decalage_positions = decalage;
  const std::uint64_t valeurs =
      decalage != 0 ? ((std::uint64_t{c.nb_mots} + (std::uint64_t{1} << (decalage - 5)) - 1) >> (decalage - 5)) + 1
                    : 32 * std::uint64_t{c.nb_mots};
  const auto largeur = valeurs <= 2 ? 1u : static_cast<unsigned>(std::bit_width(valeurs - 1));
  c.positions.preparer(hautes ? std::max(largeur, 40u) : largeur, total);
  const std::uint64_t tout_a_un = (std::uint64_t{1} << c.positions.largeur()) - 1;
  auto placer = [&](std::size_t s, std::uint64_t lieu) {
    if (decalage == 0) {
      c.positions.poser(s, lieu);
    } else {
      c.positions.poser(s, (lieu & OFFSET_EXACT) != 0 ? tout_a_un : lieu >> decalage);
    }
  };
  std::atomic<std::uint64_t> exactes_du_lot{0};
  std::vector<std::uint64_t> surplus;
  std::uint64_t distincts = 0, palindromes = 0;

  std::vector<std::uint32_t> bornes{0};
  std::vector<std::uint64_t> lot_cles;
  std::vector<std::uint64_t> lot_lieux;
  std::vector<std::uint32_t> sortie;
  // The builder gives a lot's main keys the slots that follow the earlier lots' ones: each key's
  // value is stored on the pool; its fallback keys are kept aside in their order.
  auto vider = [&] {
    constexpr std::uint32_t AUCUNE = core_index::ConstructeurHachageParfait::AUCUNE;
    sortie.clear();
    constructeur.ajouter(bornes, lot_cles, sortie);
    if (sortie.size() != lot_lieux.size()) abandon("R-mem 27 : indices");
    const std::size_t avant = c.positions.size();
    c.positions.redimensionner(avant + sortie.size());
    // A range's lot is some 30,000 keys: blocks of 2048 spread its slots' atomic writes over the
    // whole pool (blocks of 16384 kept all but two workers waiting, a tenth of each range's time
    // at four threads). The slots are distinct and the fallback keys gathered in the lot's order,
    // whatever the blocks.
    constexpr std::size_t BLOC = 2048;
    const std::size_t blocs = (sortie.size() + BLOC - 1) / BLOC;
    std::vector<std::size_t> aucunes(blocs, 0), fins(blocs, avant);
    std::atomic<bool> hors{false};
    core_types::parallel_for(std::size_t{0}, blocs, [&](std::size_t b) {
      for (std::size_t j = b * BLOC; j < std::min(sortie.size(), (b + 1) * BLOC); ++j) {
        const std::uint32_t s = sortie[j];
        if (s == AUCUNE) {
          ++aucunes[b];
        } else if (s < avant || s >= c.positions.size()) {
          hors.store(true, std::memory_order_relaxed);
        } else {
          placer(s, lot_lieux[j]);
          fins[b] = std::max<std::size_t>(fins[b], std::size_t{s} + 1);
        }
      }
    });
    std::size_t n_aucunes = 0, fin = avant;
    for (std::size_t b = 0; b < blocs; ++b) {
      n_aucunes += aucunes[b];
      fin = std::max(fin, fins[b]);
    }
    // The main slots are the next ones in a row.
    if (hors.load() || fin != avant + sortie.size() - n_aucunes) abandon("R-mem 27 : indices");
    c.positions.redimensionner(fin);
    for (std::size_t b = 0; b < blocs; ++b)
      if (aucunes[b] != 0)
        for (std::size_t j = b * BLOC; j < std::min(sortie.size(), (b + 1) * BLOC); ++j)
          if (sortie[j] == AUCUNE) surplus.push_back(lot_lieux[j]);
    // The few slots kept exact (their fallback keys' go with the surplus).
    if (exactes_du_lot.exchange(0) != 0)
      for (std::size_t j = 0; j < sortie.size(); ++j)
        if (sortie[j] != AUCUNE && (lot_lieux[j] & OFFSET_EXACT) != 0)
          c.exactes.emplace_back(sortie[j], lot_lieux[j] & ~OFFSET_EXACT);
    lot_cles.clear();
    lot_lieux.clear();
    bornes.assign(1, 0);
  };

  // What the scan of one partition's sorted entries found.
  struct Bilan {
    std::uint64_t gardees = 0, doublons = 0, invalidees = 0, distincts = 0, palindromes = 0;
    std::vector<std::pair<CleKmer, PaireCompacte>> repetitions;
  };
  // With several ranges, one byte per window position tells the range of the window read there
  // (255: none), so that each range's pass reads the bytes instead of rolling every window's first
  // words again.
  //
  // While the texts stay under 2^31 bases, lists take the bytes' place: consecutive ranges are
  // grouped so that a group's windows fit half the budget at 4 bytes each, and one pass over the
  // windows lists a group's, per range and stretch, as twice their base offset plus a bit (the
  // window read backwards, or for a palindrome, one of an edge not its own conjugate); each range
  // then reads its own lists. The bytes took one byte a window of the whole neighbourhood beside
  // the index being built (40 MB at K=77 on a 5 Mb genome, the gap closer's peak); the lists take
  // a group's windows only, for a pass over the first words per group (about ten).
  std::vector<std::uint32_t> plage_de_partition;          // with lists: the range of each partition
  std::vector<std::size_t> groupes;                       // with lists: each group's first range, then the end
  std::vector<std::uint64_t> debuts_listes, fins_listes;  // per range, stretch by stretch, its list
  std::unique_ptr<std::uint32_t[]> listes;
  std::size_t groupe_rempli = 0;
  if (par_listes) {
    plage_de_partition.assign(PARTITIONS, 0);
    std::vector<std::uint64_t> par_plage(plages.size() * n_morceaux, 0);
    for (std::size_t q = 0; q < plages.size(); ++q)
      for (std::size_t p = plages[q].first; p < plages[q].second; ++p) {
        plage_de_partition[p] = static_cast<std::uint32_t>(q);
        for (std::size_t m = 0; m < n_morceaux; ++m) par_plage[q * n_morceaux + m] += dans_morceau(m, p);
      }
    const std::uint64_t par_groupe = std::max<std::uint64_t>(1, budget / 2 / sizeof(std::uint32_t));
    std::vector<std::uint64_t> par_plage_total(plages.size(), 0);
    for (std::size_t q = 0; q < plages.size(); ++q)
      for (std::size_t m = 0; m < n_morceaux; ++m) par_plage_total[q] += par_plage[q * n_morceaux + m];
    // Each group costs a pass over every window. The positions of the ranges after a group are not
    // written yet while its lists are in use: the group may take their room beside its own half of
    // the budget (half of that room, as a range keeps no more keys than it has windows, fewer
    // where windows repeat). So the groups are planned from the last one back, the last taking
    // half of the budget as before, each earlier one more. Read from the graph (the index beside
    // the whole graph, the run's peak), the last group's lists stand beside every position written
    // before them, the build's top: that group takes an eighth of the budget, for a pass more.
    const std::uint64_t dernier = du_graphe ? std::max<std::uint64_t>(1, par_groupe / 4) : par_groupe;
    std::uint64_t octets_apres = 0;
    for (std::size_t q1 = plages.size(); q1 > 0;) {
      const std::uint64_t permis = (q1 == plages.size() ? dernier : par_groupe) + octets_apres / sizeof(std::uint32_t);
      std::size_t q0 = q1 - 1;
      std::uint64_t n = par_plage_total[q0];
      while (q0 > 0 && n + par_plage_total[q0 - 1] <= permis) n += par_plage_total[--q0];
      groupes.push_back(q0);
      octets_apres += n * c.positions.largeur() / 16;
      q1 = q0;
    }
    std::reverse(groupes.begin(), groupes.end());
    groupes.push_back(plages.size());
    // Each group's lists start at 0: range by range, stretch by stretch.
    debuts_listes.assign(plages.size() * n_morceaux, 0);
    fins_listes.assign(plages.size() * n_morceaux, 0);
    std::uint64_t plus_long = 0;
    for (std::size_t g = 0; g + 1 < groupes.size(); ++g) {
      std::uint64_t dans_groupe = 0;
      for (std::size_t q = groupes[g]; q < groupes[g + 1]; ++q)
        for (std::size_t m = 0; m < n_morceaux; ++m) {
          debuts_listes[q * n_morceaux + m] = dans_groupe;
          dans_groupe += par_plage[q * n_morceaux + m];
          fins_listes[q * n_morceaux + m] = dans_groupe;
        }
      plus_long = std::max(plus_long, dans_groupe);
    }
    listes.reset(new std::uint32_t[std::max<std::uint64_t>(1, plus_long)]);
  }
  // The lists of group g, from one pass over every stretch's windows of its partitions.
  auto remplir_groupe = [&](std::size_t g) {
    const std::size_t q0 = groupes[g], q1 = groupes[g + 1];
    core_types::parallel_for(std::size_t{0}, n_morceaux, [&](std::size_t m) {
      std::vector<std::uint64_t> curseur(q1 - q0);
      for (std::size_t q = q0; q < q1; ++q) curseur[q - q0] = debuts_listes[q * n_morceaux + m];
      pour_chaque_canonique(morceau(m), morceau(m + 1), static_cast<std::uint32_t>(plages[q0].first),
                            static_cast<std::uint32_t>(plages[q1 - 1].second),
                            [&](std::uint32_t part, std::uint64_t v) {
                              const std::size_t q = plage_de_partition[part];
                              std::uint64_t& ici = curseur[q - q0];
                              if (ici >= fins_listes[q * n_morceaux + m])
                                abandon("R-mem 27 : fenetres comptees et listees differentes");
                              const std::uint64_t o = (v & ~MARQUES) >> 1;
                              const std::uint64_t bit = (v & BIT_PALINDROME) != 0 ? (v & BIT_DOUBLE) != 0 : v & 1;
                              listes[ici++] = static_cast<std::uint32_t>(2 * o | bit);
                            });
      for (std::size_t q = q0; q < q1; ++q)
        if (curseur[q - q0] != fins_listes[q * n_morceaux + m])
          abandon("R-mem 27 : fenetres comptees et listees differentes");
    });
  };
  std::vector<std::uint64_t> premiere_fenetre(n_morceaux + 1, 0);
  std::unique_ptr<std::uint8_t[]> plage_de_fenetre;
  auto fenetres = [&](const Arete& a) { return a.longueur < k1 ? std::size_t{0} : a.longueur - k1 + 1; };
  if (par_octets) {
    for (std::size_t m = 0; m < n_morceaux; ++m) {
      std::uint64_t n = 0;
      for (std::size_t i = morceau(m); i < morceau(m + 1); ++i) n += fenetres(c.arete(i));
      premiere_fenetre[m + 1] = premiere_fenetre[m] + n;
    }
    std::vector<std::uint8_t> plage_de_partition(PARTITIONS, 255);
    for (std::size_t q = 0; q < plages.size(); ++q)
      for (std::size_t p = plages[q].first; p < plages[q].second; ++p)
        plage_de_partition[p] = static_cast<std::uint8_t>(q);
    plage_de_fenetre.reset(new std::uint8_t[premiere_fenetre[n_morceaux]]);
    core_types::parallel_for(std::size_t{0}, n_morceaux, [&](std::size_t m) {
      std::uint8_t* b = plage_de_fenetre.get() + premiere_fenetre[m];
      for (std::size_t i = morceau(m); i < morceau(m + 1); ++i) {
        const std::size_t n = fenetres(c.arete(i));
        if (n == 0) continue;
        std::memset(b, 255, n);
        const std::uint64_t base = std::uint64_t{32} * c.premier_mot_de(i);
        pour_chaque_canonique(i, i + 1, 0, PARTITIONS, [&](std::uint32_t part, std::uint64_t v) {
          b[((v & ~MARQUES) >> 1) - base] = plage_de_partition[part];
        });
        b += n;
      }
    });
  }
  // f(partition, stored value) for every window of stretch m in range q, as pour_chaque_canonique.
  auto pour_chaque_de_plage = [&](std::size_t m, std::size_t q, auto&& f) {
    if (par_listes) {
      const std::size_t j = q * n_morceaux + m;
      // A range's windows are spread over all the texts, each a cache line or more past the one
      // before it in its list: the lines of the window a few places ahead (its first and last
      // words) are asked for early.
      constexpr std::uint64_t AVANCE = 16;
      const std::uint64_t debut = debuts_listes[j], fin = fins_listes[j];
      // The stored value of list entry i read with its reader, passed to f.
      auto rendre = [&](std::uint64_t i, const auto& lire) {
        const std::uint64_t o = listes[i] >> 1, bit = listes[i] & 1;
        const std::uint64_t f0 = lecteur.premier(lire), r0 = lecteur.premier_inverse(lire);
        const int genre = f0 < r0 ? 1 : f0 > r0 ? 0 : lecteur.canonique(lire, f0);
        const std::uint64_t v = genre == 2 ? 2 * o | BIT_PALINDROME | (bit != 0 ? BIT_DOUBLE : 0) : 2 * o | bit;
        f(core_types::rtseq::partition_du_mot(std::min(f0, r0)), v, lire);
      };
      if (!du_graphe) {
        const std::uint64_t* const mots = c.mots.data();
        for (std::uint64_t i = debut; i < fin; ++i) {
          if (i + AVANCE < fin) {
            const std::uint64_t plus_loin = listes[i + AVANCE] >> 1;
            __builtin_prefetch(mots + plus_loin / 32);
            __builtin_prefetch(mots + (plus_loin + k1 - 1) / 32);
          }
          rendre(i, lecteur.a(listes[i] >> 1));
        }
        return;
      }
      // Read from the graph, the window's group entry, then its edge entry, then its edge's
      // record, then its sequence's lines, each asked for one step before it is read (where a
      // buffer keeps its words, after an 8-byte count of its views, is a guess of the last hint,
      // which costs a useless line when wrong, never a wrong answer). The edge entry found for the
      // record's hint and the sequence found for the lines' are kept (a ring of the steps ahead)
      // for the window's own read, which finds neither again.
      constexpr std::uint64_t ANNEAU = 2 * AVANCE;
      constexpr std::uint64_t LOT_CHARGE = 8;
      std::uint32_t entree[ANNEAU];
      const core_types::Sequence* sequence[ANNEAU];
      auto trouver_entree = [&](std::uint64_t i) {
        entree[i % ANNEAU] = static_cast<std::uint32_t>(c.arete_du_mot(static_cast<std::size_t>(listes[i] >> 6)));
      };
      auto trouver_sequence = [&](std::uint64_t i) {
        const core_types::Sequence& s = g.edge_data(EdgeId{c.aretes_lues[entree[i % ANNEAU]].arete}).sequence;
        sequence[i % ANNEAU] = &s;
        const std::uint64_t o = listes[i] >> 1;
        prefetch_sequence(s, o - std::uint64_t{32} * c.aretes_lues[entree[i % ANNEAU]].premier_mot, k1);
      };
      for (std::uint64_t i = debut; i < std::min(fin, debut + AVANCE); ++i) trouver_entree(i);
      for (std::uint64_t i = debut; i < std::min(fin, debut + AVANCE / 2); ++i) trouver_sequence(i);
      // The sequences' words are then loaded a batch of windows at a time, before any of them is
      // used: the buffers lie on small pages all over the heap, and with one window read after
      // the other each load still waited for its line despite the hint (most of the placing's
      // time); a batch's loads are in flight together. The windows are passed on in the list's
      // order.
      static_assert(LOT_CHARGE <= AVANCE / 2, "a batch's sequences are found before it is loaded");
      std::array<std::array<std::uint64_t, K + 1>, LOT_CHARGE> mots_lot;
      for (std::uint64_t i0 = debut; i0 < fin; i0 += LOT_CHARGE) {
        const std::uint64_t i1 = std::min<std::uint64_t>(fin, i0 + LOT_CHARGE);
        for (std::uint64_t i = i0; i < i1; ++i) {
          if (i + 2 * AVANCE < fin)
            __builtin_prefetch(&c.arete_du_groupe[(listes[i + 2 * AVANCE] >> 6) / c.mots_par_groupe]);
          if (i + 3 * AVANCE / 2 < fin)
            __builtin_prefetch(
                c.adresse_arete(c.arete_du_groupe[(listes[i + 3 * AVANCE / 2] >> 6) / c.mots_par_groupe]));
          if (i + AVANCE < fin) {
            trouver_entree(i + AVANCE);
            __builtin_prefetch(&g.edge_data(EdgeId{c.aretes_lues[entree[(i + AVANCE) % ANNEAU]].arete}));
          }
          if (i + AVANCE / 2 < fin) trouver_sequence(i + AVANCE / 2);
        }
        for (std::uint64_t i = i0; i < i1; ++i) {
          const std::uint64_t o = listes[i] >> 1;
          charger_fenetre(
              *sequence[i % ANNEAU],
              static_cast<std::size_t>(o - std::uint64_t{32} * c.aretes_lues[entree[i % ANNEAU]].premier_mot),
              mots_lot[i - i0]);
        }
        for (std::uint64_t i = i0; i < i1; ++i) rendre(i, lire_mots(mots_lot[i - i0].data()));
      }
      return;
    }
    if (!par_octets) {
      pour_chaque_canonique(morceau(m), morceau(m + 1), static_cast<std::uint32_t>(plages[q].first),
                            static_cast<std::uint32_t>(plages[q].second), f);
      return;
    }
    const std::uint8_t* b = plage_de_fenetre.get() + premiere_fenetre[m];
    for (std::size_t i = morceau(m); i < morceau(m + 1); ++i) {
      const Arete a = c.arete(i);
      const std::size_t n = fenetres(a);
      const std::uint64_t base = std::uint64_t{32} * a.premier_mot;
      for (const std::uint8_t* x = b; x < b + n; ++x) {
        x = static_cast<const std::uint8_t*>(std::memchr(x, static_cast<int>(q), static_cast<std::size_t>(b + n - x)));
        if (x == nullptr) break;
        const std::uint64_t o = base + static_cast<std::uint64_t>(x - b);
        const std::uint64_t f0 = lecteur.premier(lecteur.a(o)), r0 = lecteur.premier_inverse(lecteur.a(o));
        emettre(o, a.arete == a.conjuguee, f0, r0, core_types::rtseq::partition_du_mot(std::min(f0, r0)), f);
      }
      b += n;
    }
  };

  // From here on each range reads its own partitions' counts only: they are laid out range after
  // range, and the pages of the placed ranges' go back. Whole (4 bytes a partition and stretch,
  // 8 MiB with 32 stretches), they would stay to the last range, the build's peak. In one block:
  // a block of a few kilobytes a range, for a thousand ranges, freed one by one while the lasting
  // small allocations of the build (repeats, exact slots) take their place, would leave pages
  // held by them.
  std::vector<std::size_t> debut_avants(plages.size() + 1, 0);
  for (std::size_t q = 0; q < plages.size(); ++q)
    debut_avants[q + 1] = debut_avants[q] + (plages[q].second - plages[q].first) * n_morceaux;
  std::unique_ptr<std::uint32_t[]> avants_plages(new std::uint32_t[std::max<std::size_t>(1, debut_avants.back())]);
  for (std::size_t q = 0; q < plages.size(); ++q) {
    const auto [premiere, fin] = plages[q];
    const std::size_t w = fin - premiere;
    for (std::size_t m = 0; m < n_morceaux; ++m)
      std::copy_n(comptes_morceaux.data() + m * PARTITIONS + premiere, w,
                  avants_plages.get() + debut_avants[q] + m * w);
  }
  std::vector<std::uint32_t>().swap(comptes_morceaux);

  // One buffer of entries for every range, sized for the largest (and never filled with zeros).
  std::uint64_t plus_grande = 0;
  for (const auto& [premiere, fin] : plages) {
    std::uint64_t n = 0;
    for (std::size_t p = premiere; p < fin; ++p) n += comptes[p];
    plus_grande = std::max(plus_grande, n);
  }
  std::unique_ptr<Entree<K>[]> tampon_entrees(new Entree<K>[plus_grande]);
  for (std::size_t q = 0; q < plages.size(); ++q) {
    if (par_listes && q == groupes[groupe_rempli]) remplir_groupe(groupe_rempli++);
    const auto [premiere, fin] = plages[q];
    std::vector<std::uint64_t> debut(fin - premiere + 1, 0);
    for (std::size_t i = premiere; i < fin; ++i) debut[i - premiere + 1] = debut[i - premiere] + comptes[i];
    // Every entry of the range is written by the placing below before it is read.
    Entree<K>* const entrees = tampon_entrees.get();

    // The order of arrival does not matter: each partition is sorted below.
    // Where stretch m's windows of the range's partition i start among that partition's.
    const std::size_t largeur_plage = fin - premiere;
    const std::uint32_t* const avants = avants_plages.get() + debut_avants[q];
    core_types::parallel_for(std::size_t{0}, n_morceaux, [&](std::size_t m) {
      std::vector<std::uint64_t> curseur(fin - premiere), borne(fin - premiere);
      for (std::size_t i = 0; i < fin - premiere; ++i) {
        const std::uint64_t apres = m + 1 < n_morceaux ? avants[(m + 1) * largeur_plage + i] : comptes[premiere + i];
        curseur[i] = debut[i] + avants[m * largeur_plage + i];
        borne[i] = debut[i] + apres;
      }
      // A window read from the lists comes with its reader (its edge found once).
      pour_chaque_de_plage(m, q, [&](std::uint32_t p, std::uint64_t v, const auto&... lu) {
        const std::size_t part = p - premiere;
        if (curseur[part] >= borne[part]) abandon("R-mem 27 : fenetres comptees et rangees differentes");
        Entree<K>& e = entrees[curseur[part]++];
        if constexpr (sizeof...(lu) == 1) {
          // The key's words go straight into the entry: made whole on the stack first, the key was
          // read back 16 bytes at a time right after its 8-byte stores, and waited for them.
          const auto ecrire = [&](const auto& lire) {
            for (std::size_t w = 0; w < K; ++w)
              e.cle[w] = (v & 1) == 0 ? lecteur.mot_cle(lire, w) : lecteur.mot_cle_inverse(lire, w);
          };
          ecrire(lu...);
        } else {
          auto cle_de = [&](const auto& lire) { return (v & 1) == 0 ? lecteur.cle(lire) : lecteur.cle_inverse(lire); };
          const CleKmer cle = lire_fenetre((v & ~MARQUES) >> 1, cle_de);
          for (std::size_t w = 0; w < K; ++w) e.cle[w] = cle.mots[w];
        }
        e.lieu = v;
      });
      for (std::size_t i = 0; i < fin - premiere; ++i)
        if (curseur[i] != borne[i]) abandon("R-mem 27 : fenetres comptees et rangees differentes");
    });
    // From the start of the block: a page that a range shares with the next one goes with the
    // next one's.
    core_types::memoire::rendre_au_systeme(avants_plages.get(), avants_plages.get() + debut_avants[q + 1]);
    // A range's lists are read once: their pages go back as soon as it is placed (the next group
    // touches them again), so that the lists of the group's placed ranges do not stand beside the
    // slots filled meanwhile; at the last range only its own are left. From the group's start, as
    // the counts.
    if (par_listes)
      core_types::memoire::rendre_au_systeme(listes.get(), listes.get() + fins_listes[q * n_morceaux + n_morceaux - 1]);

    // A fixed order whatever the order of arrival; then each partition keeps the first entry of
    // each key that stays, at the front of its own stretch.
    std::vector<Bilan> bilans(fin - premiere);
    // One task a partition, or a group of partitions when the filter is filled (a group's
    // blocks are then written by one thread).
    std::vector<std::size_t> taches{0};
    for (std::size_t i = 1; i < fin - premiere; ++i)
      if (!filtre || c.groupe_filtre(static_cast<std::uint32_t>(premiere + i)) !=
                         c.groupe_filtre(static_cast<std::uint32_t>(premiere + i - 1)))
        taches.push_back(i);
    taches.push_back(fin - premiere);
    core_types::parallel_for(std::size_t{0}, taches.size() - 1, [&](std::size_t t) {
      for (std::size_t i = taches[t]; i < taches[t + 1]; ++i) {
        Entree<K>* const b0 = entrees + debut[i];
        Entree<K>* const b1 = entrees + debut[i + 1];
        trier_partition(b0, b1, bits_du_premier_mot);
        Bilan& bl = bilans[i];
        std::uint64_t ecrit = debut[i];
        for (std::uint64_t g0 = debut[i]; g0 < debut[i + 1];) {
          std::uint64_t g1 = g0 + 1;
          while (g1 < debut[i + 1] && entrees[g1].cle == entrees[g0].cle) ++g1;
          // Occurrences on both strands (a palindrome of an edge not its own conjugate counts
          // its conjugate's too); the first is the least (edge, position), where its place is kept.
          std::uint64_t n = 0;
          Entree<K> h = entrees[g0];
          std::pair<std::uint32_t, std::uint32_t> premiere_vue{std::numeric_limits<std::uint32_t>::max(),
                                                               std::numeric_limits<std::uint32_t>::max()};
          for (std::uint64_t x = g0; x < g1; ++x) {
            n += (entrees[x].lieu & BIT_DOUBLE) != 0 ? 2 : 1;
            if (g1 - g0 == 1) break;  // alone: its place is the first (and no edge is read)
            const PaireCompacte ici = c.occurrence(entrees[x].lieu & ~MARQUES).ici;
            if (std::pair(ici.arete, ici.position) < premiere_vue) {
              premiere_vue = {ici.arete, ici.position};
              h.lieu = entrees[x].lieu;
            }
          }
          const bool palindrome = (h.lieu & BIT_PALINDROME) != 0;
          // Slots that name words: another occurrence of the key in the kept one's word would be
          // found there as well, so that slot keeps its offset.
          if (decalage != 0 && g1 - g0 > 1) {
            const std::uint64_t o = (h.lieu & ~MARQUES) >> 1;
            for (std::uint64_t x = g0; x < g1; ++x) {
              const std::uint64_t ox = (entrees[x].lieu & ~MARQUES) >> 1;
              if (ox != o && ox >> decalage == o >> decalage) h.lieu |= BIT_EXACTE;
            }
          }
          bool garder = true;
          if (n > 1 && palindrome) {
            bl.doublons += n - 1;
            if (invalider) {
              bl.invalidees += 1;
              garder = false;
            }
          } else if (n > 1) {
            bl.doublons += 2 * (n - 1);
            if (invalider) {
              bl.invalidees += 2;
              garder = false;
            } else {
              PaireCompacte moindre{std::numeric_limits<std::uint32_t>::max(),
                                    std::numeric_limits<std::uint32_t>::max()};
              for (std::uint64_t x = g0; x < g1; ++x) {
                const PaireCompacte cand = c.occurrence(entrees[x].lieu & ~MARQUES).conjuguee;
                if (std::pair(cand.arete, cand.position) < std::pair(moindre.arete, moindre.position)) moindre = cand;
              }
              CleKmer cle;
              for (std::size_t w = 0; w < K; ++w) cle.mots[w] = h.cle[w];
              bl.repetitions.emplace_back(cle, moindre);
            }
          }
          if (garder) {
            if (filtre) {
              CleKmer cle;
              for (std::size_t w = 0; w < K; ++w) cle.mots[w] = h.cle[w];
              c.marquer_filtre(cle);
            }
            entrees[ecrit++] = h;
            ++bl.distincts;
            bl.palindromes += palindrome;
          }
          g0 = g1;
        }
        bl.gardees = ecrit - debut[i];
      }
    });

    for (std::size_t i = 0; i + 1 < debut.size(); ++i) {
      Bilan& bl = bilans[i];
      res.doublons += bl.doublons;
      res.invalidees += bl.invalidees;
      distincts += bl.distincts;
      palindromes += bl.palindromes;
      for (auto& [cle, p] : bl.repetitions) c.repetitions.emplace(cle, p);
    }
    // The kept keys go to the builder in lots of 1024 partitions, copied on the pool (a range
    // holds some fifty partitions: four a task).
    for (std::size_t i0 = 0; i0 + 1 < debut.size(); i0 += 1024) {
      const std::size_t i1 = std::min(debut.size() - 1, i0 + 1024);
      bornes.assign(1, 0);
      for (std::size_t i = i0; i < i1; ++i) {
        if (bornes.back() + bilans[i].gardees > std::numeric_limits<std::uint32_t>::max())
          abandon("R-mem 27 : plus de 2^32 fenetres");
        bornes.push_back(static_cast<std::uint32_t>(bornes.back() + bilans[i].gardees));
      }
      lot_cles.resize(std::size_t{bornes.back()} * K);
      lot_lieux.resize(bornes.back());
      core_types::parallel_for(tbb::blocked_range<std::size_t>(i0, i1, 4),
                               [&](const tbb::blocked_range<std::size_t>& r) {
                                 for (std::size_t i = r.begin(); i < r.end(); ++i) {
                                   std::size_t o = bornes[i - i0];
                                   for (std::uint64_t x = debut[i]; x < debut[i] + bilans[i].gardees; ++x, ++o) {
                                     for (std::size_t w = 0; w < K; ++w) lot_cles[o * K + w] = entrees[x].cle[w];
                                     lot_lieux[o] = (entrees[x].lieu & ~MARQUES) >> 1;
                                     if ((entrees[x].lieu & BIT_EXACTE) != 0) {
                                       lot_lieux[o] |= OFFSET_EXACT;
                                       exactes_du_lot.fetch_add(1, std::memory_order_relaxed);
                                     }
                                   }
                                 }
                               });
      vider();
    }
  }

  tampon_entrees.reset();  // before the builder's last allocations
  std::vector<std::uint64_t>().swap(lot_cles);
  std::vector<std::uint64_t>().swap(lot_lieux);
  std::vector<std::uint32_t>().swap(sortie);
  plage_de_fenetre.reset();
  listes.reset();
  c.hachage = constructeur.finir();
  // The builder's fallback keys take the slots after its main ones, in the order they came.
  if (c.positions.size() + surplus.size() != c.hachage.len()) abandon("R-mem 27 : indices");
  const std::size_t principales = c.positions.size();
  c.positions.redimensionner(principales + surplus.size());
  for (std::size_t j = 0; j < surplus.size(); ++j) {
    placer(principales + j, surplus[j]);
    if ((surplus[j] & OFFSET_EXACT) != 0) c.exactes.emplace_back(principales + j, surplus[j] & ~OFFSET_EXACT);
  }
  std::sort(c.exactes.begin(), c.exactes.end());
  c.nb_kmers = 2 * distincts - palindromes;
  c.en_grandes_pages();
  return res;
}

}  // namespace

Resultat construire_par_plages(const Graphe& g, std::size_t k1, std::span<const EdgeId> triee, bool invalider,
                               std::uint64_t budget, bool octet_haut, bool filtre, std::vector<EdgeId>* rendre,
                               bool du_graphe) {
  switch (core_types::rtseq::mots_utiles(k1)) {
    case 1:
      return construire_k<1>(g, k1, triee, invalider, budget, octet_haut, filtre, rendre, du_graphe);
    case 2:
      return construire_k<2>(g, k1, triee, invalider, budget, octet_haut, filtre, rendre, du_graphe);
    case 3:
      return construire_k<3>(g, k1, triee, invalider, budget, octet_haut, filtre, rendre, du_graphe);
    case 4:
      return construire_k<4>(g, k1, triee, invalider, budget, octet_haut, filtre, rendre, du_graphe);
    default:
      abandon(fmt::format("taille de clé hors limites : {}", k1));
  }
}

Resultat construire(const Graphe& g, std::size_t k1, std::span<const EdgeId> triee, bool invalider, bool filtre,
                    std::vector<EdgeId>* rendre, bool du_graphe) {
  // The windows of a range live beside the graph while the gap closer builds its index, at the
  // run's peak; a range more costs one more pass over the first words of the edges' windows.
  constexpr std::uint64_t PLAFOND = std::uint64_t{32} << 20;
  namespace mem = core_types::memoire;
  const std::uint64_t budget =
      mem::limite() == 0 ? PLAFOND : std::min(std::max<std::uint64_t>(mem::marge() / 3, 8192), PLAFOND);
  return construire_par_plages(g, k1, triee, invalider, budget, false, filtre, rendre, du_graphe);
}

}  // namespace orvan::graphasm::paired_info::canonique
