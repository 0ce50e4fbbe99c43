#include "orvan/graphasm/paired_info/edge_index.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"
#include "textes_paques.hpp"

namespace orvan::graphasm::paired_info {

namespace {

using core_graph::EdgeId;
using core_types::CleKmer;

constexpr std::uint64_t MAX_32 = std::numeric_limits<std::uint32_t>::max();

std::vector<EdgeId> triee_sans_doublon(std::span<const EdgeId> aretes) {
  std::vector<EdgeId> v(aretes.begin(), aretes.end());
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// The list sorted without repeats: read in place when it already is (the gap closers' list), for the
// copy would sit beside the index while it is built; otherwise a sorted copy held in `copie`.
std::span<const EdgeId> en_ordre(std::span<const EdgeId> aretes, std::vector<EdgeId>& copie) {
  if (std::is_sorted(aretes.begin(), aretes.end()) && std::adjacent_find(aretes.begin(), aretes.end()) == aretes.end())
    return aretes;
  copie = triee_sans_doublon(aretes);
  return copie;
}

// The first occurrence of an item answers; with invalidation a second one removes the answer for
// good. Edges come in ascending identifier order and positions ascending, so the first is the least.
template <class Carte, class Exclues, class Item>
void inserer_item(Carte& carte, Exclues& exclues, std::uint64_t& compteur, Item&& item, bool invalider,
                  const auto& paire) {
  if (invalider && exclues.contains(item)) {
    ++compteur;
    return;
  }
  if (const auto it = carte.find(item); it != carte.end()) {
    ++compteur;
    if (invalider) {
      exclues.insert(it->first);
      carte.erase(it);
    }
    return;
  }
  carte.emplace(std::forward<Item>(item), paire());
}

}  // namespace

PaireCompacte compacter(EdgeId e, std::uint64_t position) {
  if (e.int_id() > MAX_32)
    core_types::abandon(fmt::format(
        "R-mem 13 : identifiant d'arête {} au-delà de 2^32 — l'index compact ne peut plus le porter", e.int_id()));
  if (position > MAX_32)
    core_types::abandon(fmt::format("R-mem 13 : position {} au-delà de 2^32 sur une arête", position));
  return {static_cast<std::uint32_t>(e.int_id()), static_cast<std::uint32_t>(position)};
}

void Brutes::inserer(std::string_view fenetre, PaireCompacte paire, bool invalider) {
  inserer_item(carte, exclues, doublons, std::string(fenetre), invalider, [&] { return paire; });
}

bool equivalence_garantie(const EdgeIndex::Graphe& g, std::span<const EdgeId> triee) {
  // The contained edges stay sorted: each conjugate is found by bisection. The texts are compared
  // packed (they hold A, C, G and T only), the pairs by the pool.
  std::vector<EdgeId> presentes;
  presentes.reserve(triee.size());
  for (const EdgeId e : triee)
    if (g.contains_edge(e)) presentes.push_back(e);
  std::atomic<bool> garantie{true};
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, presentes.size(), 4096),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             for (std::size_t i = r.begin(); i != r.end(); ++i) {
                               if (!garantie.load(std::memory_order_relaxed)) return;
                               const EdgeId e = presentes[i];
                               const EdgeId c = g.conjugate_edge(e);
                               bool bonne = std::binary_search(presentes.begin(), presentes.end(), c);
                               if (bonne && !(c < e))
                                 bonne = g.edge_data(e).sequence == g.edge_data(c).sequence.complement_view();
                               if (!bonne) garantie.store(false, std::memory_order_relaxed);
                             }
                           });
  return garantie.load();
}

std::optional<PaireCompacte> Canonique::get(const CleKmer& x) const {
  const CleKmer cle = CleKmer::depuis_mots(x.mots, k1);
  return get_brins(cle, core_types::RtSeq(cle.mots, k1).complement_view().cle());
}

std::optional<Canonique::Occurrence> Canonique::chercher(const CleKmer& x) const {
  const CleKmer cle = CleKmer::depuis_mots(x.mots, k1);
  if (!peut_contenir(hachage_filtre(cle), partition(cle))) return std::nullopt;
  return verifier(cle, core_types::RtSeq(cle.mots, k1).complement_view().cle(), hachage.indice(cle));
}

std::uint64_t Canonique::hachage_filtre(const CleKmer& canon) const {
  std::uint64_t h = GRAINE_FILTRE;
  for (std::size_t j = 0; j < core_types::rtseq::mots_utiles(k1); ++j) h = core_types::melanger(h ^ canon.mots[j]);
  return h;
}

bool Canonique::peut_contenir(std::uint64_t h, std::uint32_t p) const {
  if (filtre_.empty()) return true;
  return passe_bloc(filtre_[bloc_filtre(h, p)], h);
}

void Canonique::marquer_bloc(BlocFiltre& b, std::uint64_t h, bool partage) {
  const std::uint64_t g = core_types::melanger(h + core_types::NOMBRE_OR);
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned bit = static_cast<unsigned>(g >> (9 * i)) & 511u;
    if (partage) {
      std::atomic_ref<std::uint64_t>(b.mots[bit / 64])
          .fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
    } else {
      b.mots[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
  }
}

void Canonique::preparer_filtre(std::span<const std::uint64_t> fenetres_par_partition, unsigned bits_par_fenetre) {
  constexpr std::size_t P = core_types::NB_PARTITIONS;
  if (fenetres_par_partition.size() != P) core_types::abandon("filtre : partitions");
  if (bits_par_fenetre == 0 || bits_par_fenetre > 512) core_types::abandon("filtre : bits par fenetre");
  std::uint64_t total = 0;
  for (const std::uint64_t n : fenetres_par_partition) total += n;
  // 2^b groups of about 512 windows or more each (at most one per partition).
  unsigned b = 0;
  while (b < 16 && (total >> (b + 1)) >= 512) ++b;
  decalage_filtre_ = 16 - b;
  const std::size_t groupes = std::size_t{1} << b;
  debuts_filtre_.assign(groupes + 1, 0);
  std::uint64_t blocs = 0;
  for (std::size_t q = 0; q < groupes; ++q) {
    std::uint64_t n = 0;
    for (std::size_t p = q << decalage_filtre_; p < (q + 1) << decalage_filtre_; ++p) n += fenetres_par_partition[p];
    debuts_filtre_[q] = static_cast<std::uint32_t>(blocs);
    blocs += std::max<std::uint64_t>(1, (n * bits_par_fenetre + 511) / 512);
    if (blocs > std::numeric_limits<std::uint32_t>::max()) core_types::abandon("filtre : plus de 2^32 blocs");
  }
  debuts_filtre_[groupes] = static_cast<std::uint32_t>(blocs);
  filtre_.assign(blocs, BlocFiltre{});
}

void ValeursPaquees::preparer(unsigned largeur, std::size_t n) {
  if (largeur == 0 || largeur > 57) core_types::abandon("valeurs paquees : largeur hors limites");
  largeur_ = largeur;
  masque_ = (std::uint64_t{1} << largeur) - 1;
  zone_ = core_types::memoire::ZoneAnonyme();  // the old room goes before the new one is mapped
  zone_ = core_types::memoire::ZoneAnonyme(mots_pour(n, largeur) * sizeof(std::uint64_t), false);
  nb_mots_ = mots_pour(0, largeur);
  n_ = 0;
}

void ValeursPaquees::redimensionner(std::size_t n) {
  const std::size_t mots_avant = nb_mots_;
  const std::size_t m = mots_pour(n, largeur_);
  if (m * sizeof(std::uint64_t) > zone_.size()) {
    // Past the room asked for: a larger mapping, the words in use copied (the rest are zeros).
    core_types::memoire::ZoneAnonyme plus(m * sizeof(std::uint64_t), false);
    if (mots_avant != 0) std::memcpy(plus.data(), zone_.data(), mots_avant * sizeof(std::uint64_t));
    zone_ = std::move(plus);
  }
  const bool moins = n < n_;
  nb_mots_ = m;
  n_ = n;
  if (!moins) return;
  // The bits of the values cut away go, those that share the words kept and the words past them,
  // so that values added later are 0.
  const std::uint64_t fin = std::uint64_t{n} * largeur_;
  auto w = static_cast<std::size_t>(fin / 64);
  if (fin % 64 != 0) mots()[w++] &= (std::uint64_t{1} << (fin % 64)) - 1;
  if (mots_avant > w) std::fill(mots() + w, mots() + mots_avant, 0);
}

void Canonique::construire_filtre() {
  // Each slot's key is read from its base offset: an index whose slots name words was built
  // with its filter.
  if (decalage_positions != 0) core_types::abandon("filtre : positions par mot sans filtre");
  const std::size_t n = core_types::rtseq::mots_utiles(k1);
  // Every slot's key is the canonical reading of its window in the packed texts (as verifier
  // reads it).
  auto cle_du_slot = [&](std::size_t slot, CleKmer& cle) {
    const std::uint64_t o = lieu(slot);
    if (static_cast<std::size_t>(o / 32) + n > nb_mots) return false;
    for (std::size_t j = 0; j < n; ++j) cle.mots[j] = textes::mot_de_fenetre(*this, k1, n, o, j);
    const CleKmer inverse = core_types::RtSeq(cle.mots, k1).complement_view().cle();
    if (inverse < cle) cle = inverse;
    return true;
  };
  std::vector<std::uint64_t> comptes(core_types::NB_PARTITIONS, 0);
  core_types::parallel_for(
      tbb::blocked_range<std::size_t>(0, positions.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        CleKmer cle;
        for (std::size_t slot = r.begin(); slot != r.end(); ++slot)
          if (cle_du_slot(slot, cle))
            std::atomic_ref<std::uint64_t>(comptes[partition(cle)]).fetch_add(1, std::memory_order_relaxed);
      });
  preparer_filtre(comptes);
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, positions.size(), 4096),
                           [&](const tbb::blocked_range<std::size_t>& r) {
                             CleKmer cle;
                             for (std::size_t slot = r.begin(); slot != r.end(); ++slot) {
                               if (!cle_du_slot(slot, cle)) continue;
                               const std::uint64_t h = hachage_filtre(cle);
                               marquer_bloc(filtre_[bloc_filtre(h, partition(cle))], h, true);
                             }
                           });
  core_types::memoire::regrouper_en_grandes_pages(filtre_.data(), filtre_.data() + filtre_.size());
}

void Canonique::en_grandes_pages() {
  using Zone = std::pair<const void*, const void*>;
  const auto zone = [](const auto& v) { return Zone{v.data(), v.data() + v.size()}; };
  const std::array<Zone, 6> zones{Zone{positions.data(), positions.data() + positions.nb_mots()},
                                  zone(aretes),
                                  zone(aretes_lues),
                                  zone(mots),
                                  zone(arete_du_groupe),
                                  zone(filtre_)};
  // On one thread, the kernel's zeroing of each new large page held the pool idle for a quarter of
  // a second at K=55 and K=77; four at a time add three large pages beside the index at most.
  core_types::memoire::regrouper_en_grandes_pages(zones, 4);
}

namespace {
// The base offset a slot kept in `exactes`.
std::uint64_t offset_exact(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& exactes, std::size_t slot) {
  const auto it =
      std::lower_bound(exactes.begin(), exactes.end(), slot,
                       [](const std::pair<std::uint32_t, std::uint64_t>& x, std::size_t s) { return x.first < s; });
  if (it == exactes.end() || it->first != slot) core_types::abandon("assertion failed: slot sans position exacte");
  return it->second;
}
}  // namespace

std::uint64_t Canonique::texte_du_graphe(std::uint64_t o) const {
  const AreteLue& a = aretes_lues[arete_du_mot(static_cast<std::size_t>(o / 32))];
  return graphe->edge_data(EdgeId{a.arete})
      .sequence.mot_a(static_cast<std::size_t>(o - std::uint64_t{32} * a.premier_mot));
}

Arete Canonique::arete_lue(std::size_t i) const {
  const AreteLue& a = aretes_lues[i];
  const auto& e = graphe->edge(EdgeId{a.arete});
  return Arete{a.arete, static_cast<std::uint32_t>(e.conjugate().id), static_cast<std::uint32_t>(e.data.sequence.len()),
               a.premier_mot};
}

std::size_t Canonique::mot_du_slot(std::size_t slot) const {
  const std::uint64_t v = positions[slot];
  if (decalage_positions == 0) return static_cast<std::size_t>(v / 32);
  if (v == (std::uint64_t{1} << positions.largeur()) - 1)
    return static_cast<std::size_t>(offset_exact(exactes, slot) / 32);
  return static_cast<std::size_t>(v << (decalage_positions - 5));
}

std::optional<Canonique::Occurrence> Canonique::verifier_groupe(const CleKmer& cle, const CleKmer& autre,
                                                                std::uint64_t valeur) const {
  if (decalage_positions == 5) return verifier_mot(cle, autre, valeur);
  // The key is listed at one offset of the group only (else its slot is exact): the first word
  // that holds it is the one.
  const std::uint64_t w0 = valeur << (decalage_positions - 5);
  const std::uint64_t w1 = std::min<std::uint64_t>(nb_mots, (valeur + 1) << (decalage_positions - 5));
  if (w0 >= w1) core_types::abandon("assertion failed: fenetre dans les mots");
  for (std::uint64_t w = w0; w < w1; ++w)
    if (const auto r = verifier_mot(cle, autre, w)) return r;
  return std::nullopt;
}

std::optional<Canonique::Occurrence> Canonique::verifier(const CleKmer& cle, const CleKmer& autre,
                                                         std::optional<std::uint32_t> slot) const {
  const std::size_t n = core_types::rtseq::mots_utiles(k1);
  if (!slot || *slot >= positions.size()) return std::nullopt;
  const std::uint64_t v = positions[*slot];
  if (decalage_positions != 0 && v != (std::uint64_t{1} << positions.largeur()) - 1)
    return verifier_groupe(cle, autre, v);
  const std::uint64_t o = decalage_positions == 0 ? v : offset_exact(exactes, *slot);
  // The text holds the window itself, or its reverse complement when it is read backwards there
  // (a palindrome is read forwards): the direction comes from the text, not from a stored bit.
  if (static_cast<std::size_t>(o / 32) + n > nb_mots) core_types::abandon("assertion failed: fenetre dans les mots");
  bool avant = true, arriere = true;
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t m = textes::mot_de_fenetre(*this, k1, n, o, j);
    avant &= m == cle.mots[j];
    arriere &= m == autre.mots[j];
  }
  if (avant) return occurrence(2 * o);
  if (arriere) return occurrence(2 * o + 1);
  return std::nullopt;
}

std::optional<Canonique::Occurrence> Canonique::verifier_mot(const CleKmer& cle, const CleKmer& autre,
                                                             std::uint64_t mot) const {
  const std::size_t n = core_types::rtseq::mots_utiles(k1);
  const auto w = static_cast<std::size_t>(mot);
  if (w >= nb_mots) core_types::abandon("assertion failed: fenetre dans les mots");
  const Arete a = arete(arete_du_mot(w));
  // Edges start on a word, so the word's offsets are positions p0 .. p0 + 31 of one edge; those
  // whose window runs past the edge's end hold none.
  const std::uint64_t p0 = std::uint64_t{32} * (w - a.premier_mot);
  if (p0 + k1 > a.longueur) return std::nullopt;
  const auto nb = static_cast<unsigned>(std::min<std::uint64_t>(32, a.longueur - k1 - p0 + 1));
  // An edge that is its own conjugate lists no window read backwards (that is another position's
  // forward reading).
  const bool arriere_permis = a.arete != a.conjuguee;
  // Read from the graph, the edge's sequence is found once for the word's offsets.
  const core_types::Sequence* sequence = graphe != nullptr ? &graphe->edge_data(EdgeId{a.arete}).sequence : nullptr;
  const std::uint64_t masque = core_types::rtseq::masque_dernier(k1);
  auto mot_de_fenetre = [&](std::uint64_t o, std::size_t t) {
    if (sequence == nullptr) return textes::mot_de_fenetre(*this, k1, n, o, t);
    const std::uint64_t m = sequence->mot_a(static_cast<std::size_t>(p0 + (o - std::uint64_t{32} * w) + 32 * t));
    return t + 1 == n ? m & masque : m;
  };
  // Read from the graph, the first words of the offsets' windows roll over the sequence's 64
  // bases from p0 (zeros past its end, as one read of each would give): two reads for all.
  std::uint64_t bas = 0, haut = 0;
  if (sequence != nullptr) {
    bas = sequence->mot_a(static_cast<std::size_t>(p0));
    haut = sequence->mot_a(static_cast<std::size_t>(p0 + 32));
  }
  for (unsigned j = 0; j < nb; ++j) {
    const std::uint64_t o = std::uint64_t{32} * w + j;
    std::uint64_t m0 = 0;
    if (sequence == nullptr) {
      m0 = mot_de_fenetre(o, 0);
    } else {
      m0 = j == 0 ? bas : (bas >> (2 * j)) | (haut << (64 - 2 * j));
      if (n == 1) m0 &= masque;
    }
    bool avant = m0 == cle.mots[0];
    bool arriere = arriere_permis && m0 == autre.mots[0];
    for (std::size_t t = 1; t < n && (avant || arriere); ++t) {
      const std::uint64_t m = mot_de_fenetre(o, t);
      avant &= m == cle.mots[t];
      arriere &= m == autre.mots[t];
    }
    if (avant) return occurrence_sur(a, 2 * o);
    if (arriere) return occurrence_sur(a, 2 * o + 1);
  }
  return std::nullopt;
}

std::optional<PaireCompacte> Canonique::reponse(const CleKmer& inverse, bool directe,
                                                std::optional<Occurrence> r) const {
  if (!r) return std::nullopt;
  if (directe) return r->ici;
  if (!repetitions.empty())
    if (const auto it = repetitions.find(inverse); it != repetitions.end()) return it->second;
  return r->conjuguee;
}

std::optional<PaireCompacte> Canonique::get_brins(const CleKmer& cle, const CleKmer& inverse) const {
  const bool directe = cle <= inverse;
  const CleKmer canon = CleKmer::depuis_mots((directe ? cle : inverse).mots, k1);
  const CleKmer autre = CleKmer::depuis_mots((directe ? inverse : cle).mots, k1);
  if (!peut_contenir(hachage_filtre(canon), partition(canon))) return std::nullopt;
  return reponse(inverse, directe, verifier(canon, autre, hachage.indice(canon)));
}

std::size_t Canonique::get_brins_jusqua_trouvee(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                                                std::span<std::optional<PaireCompacte>> out) const {
  if (cles.size() != inverses.size() || cles.size() != out.size())
    core_types::abandon("get_brins_jusqua_trouvee : tailles");
  if (filtre_.empty()) {
    get_brins_lot(cles, inverses, out);
    return cles.size();
  }
  return jusqua_trouvee(cles, inverses, out);
}

std::size_t Canonique::get_brins_jusqua_trouvee(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                                                std::span<std::optional<std::pair<EdgeId, std::uint64_t>>> out) const {
  if (cles.size() != inverses.size() || cles.size() != out.size())
    core_types::abandon("get_brins_jusqua_trouvee : tailles");
  if (filtre_.empty()) core_types::abandon("get_brins_jusqua_trouvee : sans filtre");
  return jusqua_trouvee(cles, inverses, out);
}

template <class Reponse>
std::size_t Canonique::jusqua_trouvee(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                                      std::span<Reponse> out) const {
  return core_types::rtseq::selon_mots(core_types::rtseq::mots_utiles(k1), [&](auto N) {
    return jusqua_trouvee_n<N>(cles, inverses, out);
  });
}

template <std::size_t N, class Reponse>
std::size_t Canonique::jusqua_trouvee_n(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                                        std::span<Reponse> out) const {
  // The filter's hash and block of each window are made from its canonical words held in
  // registers (no masked copy of the key goes through memory); the key is made whole only for
  // the few windows the filter lets through. The filter lines of up to 64 windows are asked for
  // before the first is read.
  constexpr std::size_t LOT = 64;
  const std::uint64_t masque = core_types::rtseq::masque_dernier(k1);
  bool directe[LOT];
  std::uint64_t hf[LOT];
  std::uint32_t pf[LOT];
  std::size_t bf[LOT];
  for (std::size_t d = 0; d < cles.size(); d += LOT) {
    const std::size_t m = std::min(LOT, cles.size() - d);
    for (std::size_t i = 0; i < m; ++i) {
      directe[i] = cles[d + i] <= inverses[d + i];
      const CleKmer& c = directe[i] ? cles[d + i] : inverses[d + i];
      std::uint64_t h = GRAINE_FILTRE;
      for (std::size_t j = 0; j < N; ++j) h = core_types::melanger(h ^ (j + 1 == N ? c.mots[j] & masque : c.mots[j]));
      hf[i] = h;
      pf[i] = core_types::rtseq::partition_du_mot(N == 1 ? c.mots[0] & masque : c.mots[0]);
      __builtin_prefetch(&debuts_filtre_[groupe_filtre(pf[i])]);
    }
    for (std::size_t i = 0; i < m; ++i) {
      bf[i] = bloc_filtre(hf[i], pf[i]);
      __builtin_prefetch(&filtre_[bf[i]]);
    }
    for (std::size_t i = 0; i < m; ++i) {
      out[d + i].reset();
      if (!passe_bloc(filtre_[bf[i]], hf[i])) continue;
      const CleKmer& c = directe[i] ? cles[d + i] : inverses[d + i];
      const CleKmer canon = CleKmer::depuis_mots(c.mots, k1);
      const CleKmer autre = CleKmer::depuis_mots((directe[i] ? inverses[d + i] : cles[d + i]).mots, k1);
      const std::optional<PaireCompacte> r =
          reponse(inverses[d + i], directe[i], verifier(canon, autre, hachage.indice(canon)));
      if (!r) continue;
      if constexpr (std::is_same_v<Reponse, std::optional<PaireCompacte>>) {
        out[d + i] = r;
      } else {
        out[d + i] = elargir(*r);
      }
      return d + i + 1;
    }
  }
  return cles.size();
}

void Canonique::get_brins_lot(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                              std::span<std::optional<PaireCompacte>> out) const {
  if (cles.size() != inverses.size() || cles.size() != out.size()) core_types::abandon("get_brins_lot : tailles");
  // Each step issues the reads of every key of the lot before the next step needs them.
  constexpr std::size_t LOT = 16;
  CleKmer canon[LOT];
  bool directe[LOT];
  std::optional<std::uint32_t> slots[LOT];
  for (std::size_t d = 0; d < cles.size(); d += LOT) {
    const std::size_t m = std::min(LOT, cles.size() - d);
    for (std::size_t i = 0; i < m; ++i) {
      directe[i] = cles[d + i] <= inverses[d + i];
      canon[i] = CleKmer::depuis_mots((directe[i] ? cles[d + i] : inverses[d + i]).mots, k1);
    }
    // The filter's lines first: only the windows it lets through go to the hash.
    std::size_t passants[LOT];
    std::size_t np = 0;
    if (filtre_.empty()) {
      for (std::size_t i = 0; i < m; ++i) passants[np++] = i;
    } else {
      std::uint64_t hf[LOT];
      std::uint32_t pf[LOT];
      for (std::size_t i = 0; i < m; ++i) {
        hf[i] = hachage_filtre(canon[i]);
        pf[i] = partition(canon[i]);
        __builtin_prefetch(&debuts_filtre_[groupe_filtre(pf[i])]);
      }
      for (std::size_t i = 0; i < m; ++i) __builtin_prefetch(&filtre_[bloc_filtre(hf[i], pf[i])]);
      for (std::size_t i = 0; i < m; ++i)
        if (peut_contenir(hf[i], pf[i])) passants[np++] = i;
    }
    CleKmer cherchees[LOT];
    std::optional<std::uint32_t> trouves[LOT];
    for (std::size_t j = 0; j < np; ++j) cherchees[j] = canon[passants[j]];
    // The positions of the slots are read as their fingerprints are (one slot each per key).
    if (positions.size() == hachage.len()) {
      hachage.indices_lot_paquets(std::span<const CleKmer>(cherchees, np),
                                  std::span<std::optional<std::uint32_t>>(trouves, np), positions.adresse(0),
                                  positions.largeur());
    } else {
      hachage.indices_lot(std::span<const CleKmer>(cherchees, np),
                          std::span<std::optional<std::uint32_t>>(trouves, np));
      for (std::size_t j = 0; j < np; ++j)
        if (trouves[j] && *trouves[j] < positions.size()) __builtin_prefetch(positions.adresse(*trouves[j]));
    }
    for (std::size_t i = 0; i < m; ++i) slots[i].reset();
    for (std::size_t j = 0; j < np; ++j) slots[passants[j]] = trouves[j];
    // The window's words and the entry of its edge, side by side.
    std::size_t ws[LOT];
    for (std::size_t i = 0; i < m; ++i) {
      ws[i] = nb_mots;
      if (!slots[i] || *slots[i] >= positions.size()) continue;
      ws[i] = mot_du_slot(*slots[i]);
      if (ws[i] < nb_mots) {
        if (graphe == nullptr) __builtin_prefetch(&mots[ws[i]]);
        __builtin_prefetch(&arete_du_groupe[ws[i] / mots_par_groupe]);
      }
    }
    for (std::size_t i = 0; i < m; ++i)
      if (ws[i] < nb_mots) __builtin_prefetch(adresse_arete(arete_du_groupe[ws[i] / mots_par_groupe]));
    for (std::size_t i = 0; i < m; ++i) {
      const CleKmer autre = CleKmer::depuis_mots((directe[i] ? inverses[d + i] : cles[d + i]).mots, k1);
      out[d + i] = reponse(inverses[d + i], directe[i], verifier(canon[i], autre, slots[i]));
    }
  }
}

EdgeIndex EdgeIndex::construire(const Graphe& g, std::size_t k, std::span<const EdgeId> aretes, bool invalider,
                                bool filtre) {
  return construire_liste(g, k, aretes, nullptr, invalider, filtre, false);
}

EdgeIndex EdgeIndex::construire(const Graphe& g, std::size_t k, std::vector<EdgeId>&& aretes, bool invalider,
                                bool filtre, bool du_graphe) {
  std::vector<EdgeId> liste = std::move(aretes);
  return construire_liste(g, k, liste, &liste, invalider, filtre, du_graphe);
}

EdgeIndex EdgeIndex::construire_liste(const Graphe& g, std::size_t k, std::span<const EdgeId> aretes,
                                      std::vector<EdgeId>* proprietaire, bool invalider, bool filtre, bool du_graphe) {
  const std::size_t k1 = k + 1;
  core_types::verifier_k(k1);
  std::vector<EdgeId> copie;
  const std::span<const EdgeId> liste = en_ordre(aretes, copie);
  // Read from the sorted copy from here on, the list given up goes back now.
  if (proprietaire != nullptr && liste.data() == copie.data() && !copie.empty()) {
    std::vector<EdgeId>().swap(*proprietaire);
    proprietaire = &copie;
  }
  EdgeIndex index;
  index.k1_ = k1;

  const char* forme = std::getenv("GASM_EDGE_INDEX");
  const bool deux_brins = forme != nullptr && std::string_view(forme) == "deux_brins";
  if (!deux_brins && equivalence_garantie(g, liste)) {
    auto res = canonique::construire(g, k1, liste, invalider, filtre, proprietaire, du_graphe);
    index.brutes_ = std::move(res.brutes.carte);
    index.doublons_ = res.doublons + res.brutes.doublons;
    index.invalidees_ = res.invalidees + res.brutes.exclues.size();
    index.canonique_ = std::move(res.index);
    return index;
  }

  // One hash map over both strands, for lists not closed under conjugation.
  std::uint64_t capacite = 0;
  std::vector<std::string> textes;
  std::vector<EdgeId> gardees;
  for (const EdgeId e : liste) {
    if (!g.contains_edge(e)) continue;
    textes.push_back(g.edge_data(e).sequence.to_string_seq());
    gardees.push_back(e);
    if (textes.back().size() >= k1) capacite += textes.back().size() - k;
  }
  index.positions_.reserve(capacite);

  std::unordered_set<CleKmer, HachageCle> cles_exclues;
  Brutes brutes;
  std::uint64_t compteur = 0;
  for (std::size_t i = 0; i < gardees.size(); ++i) {
    const EdgeId e = gardees[i];
    const std::string& s = textes[i];
    if (s.size() < k1) continue;
    core_types::RtSeq fenetre(k1);
    std::size_t run = 0;
    for (std::size_t j = 0; j < s.size(); ++j) {
      if (core_types::is_acgt(s[j])) {
        fenetre.decaler_gauche(core_types::dignucl_total(s[j]));
        ++run;
      } else {
        run = 0;
      }
      if (j + 1 < k1) continue;
      const std::size_t p = j + 1 - k1;
      if (run >= k1) {
        const PaireCompacte paire = compacter(e, p);
        inserer_item(index.positions_, cles_exclues, compteur, fenetre.cle(), invalider, [&] { return paire; });
      } else {
        // The pair is made only when the window is inserted.
        inserer_item(brutes.carte, brutes.exclues, brutes.doublons, s.substr(p, k1), invalider,
                     [&] { return compacter(e, p); });
      }
    }
  }
  index.brutes_ = std::move(brutes.carte);
  index.doublons_ = compteur + brutes.doublons;
  index.invalidees_ = cles_exclues.size() + brutes.exclues.size();
  return index;
}

bool EdgeIndex::reutilisable(const Graphe& g, std::size_t k, std::span<const EdgeId> aretes, bool filtre) const {
  if (!canonique_ || k + 1 != k1_ || doublons_ != 0 || invalidees_ != 0 || !brutes_.empty()) return false;
  const Canonique& c = *canonique_;
  // Texts read from the graph are whatever it holds now, not the build's.
  if ((filtre && !c.a_un_filtre()) || c.graphe != nullptr) return false;
  std::vector<EdgeId> copie;
  const std::span<const EdgeId> liste = en_ordre(aretes, copie);
  // The entries and texts the build would make now, compared with the kept ones.
  std::size_t i = 0, mot = 0;
  for (const EdgeId e : liste) {
    if (!g.contains_edge(e) || g.conjugate_edge(e) < e) continue;
    if (i >= c.aretes.size()) return false;
    const Arete& a = c.aretes[i++];
    const core_types::Sequence& s = g.edge_data(e).sequence;
    if (a.arete != e.int_id() || a.conjuguee != g.conjugate_edge(e).int_id() || a.longueur != s.len() ||
        a.premier_mot != mot)
      return false;
    for (std::size_t d = 0; d < s.len(); d += 32, ++mot)
      if (mot >= c.mots.size() || c.mots[mot] != s.mot_a(d)) return false;
  }
  return i == c.aretes.size() && mot == c.mots.size() && equivalence_garantie(g, liste);
}

EdgeIndex::Reponse EdgeIndex::get_cle(const CleKmer& cle) const {
  if (canonique_) {
    const auto r = canonique_->get(CleKmer::depuis_mots(cle.mots, k1_));
    return r ? Reponse(elargir(*r)) : std::nullopt;
  }
  const auto it = positions_.find(CleKmer::depuis_mots(cle.mots, k1_));
  if (it == positions_.end()) return std::nullopt;
  return elargir(it->second);
}

EdgeIndex::Reponse EdgeIndex::get_brins(const CleKmer& cle, const CleKmer& inverse) const {
  if (canonique_) {
    const auto r = canonique_->get_brins(cle, inverse);
    return r ? Reponse(elargir(*r)) : std::nullopt;
  }
  const auto it = positions_.find(cle);
  if (it == positions_.end()) return std::nullopt;
  return elargir(it->second);
}

void EdgeIndex::get_brins_lot(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                              std::span<Reponse> out) const {
  if (cles.size() != inverses.size() || cles.size() != out.size()) core_types::abandon("get_brins_lot : tailles");
  if (!canonique_) {
    for (std::size_t i = 0; i < cles.size(); ++i) out[i] = get_brins(cles[i], inverses[i]);
    return;
  }
  constexpr std::size_t LOT = 16;
  std::optional<PaireCompacte> r[LOT];
  for (std::size_t d = 0; d < cles.size(); d += LOT) {
    const std::size_t m = std::min(LOT, cles.size() - d);
    canonique_->get_brins_lot(cles.subspan(d, m), inverses.subspan(d, m), std::span(r, m));
    for (std::size_t i = 0; i < m; ++i) out[d + i] = r[i] ? Reponse(elargir(*r[i])) : std::nullopt;
  }
}

std::size_t EdgeIndex::get_brins_jusqua_trouvee(std::span<const CleKmer> cles, std::span<const CleKmer> inverses,
                                                std::span<Reponse> out) const {
  if (cles.size() != inverses.size() || cles.size() != out.size())
    core_types::abandon("get_brins_jusqua_trouvee : tailles");
  if (!canonique_ || !canonique_->a_un_filtre()) {
    get_brins_lot(cles, inverses, out);
    return cles.size();
  }
  // The answers are written widened in place: no buffer of the narrow ones to set up and copy.
  return canonique_->get_brins_jusqua_trouvee(cles, inverses, out);
}

EdgeIndex::Reponse EdgeIndex::get(std::string_view fenetre, const core_types::RtSeq* empaquetee) const {
  if (empaquetee != nullptr) return get_cle(empaquetee->cle());
  if (fenetre.size() != k1_) return std::nullopt;
  if (std::all_of(fenetre.begin(), fenetre.end(), [](char c) { return core_types::is_acgt(c); }))
    return get_cle(core_types::RtSeq::from_acgt(fenetre).cle());
  const auto it = brutes_.find(std::string(fenetre));
  if (it == brutes_.end()) return std::nullopt;
  return elargir(it->second);
}

}  // namespace orvan::graphasm::paired_info
