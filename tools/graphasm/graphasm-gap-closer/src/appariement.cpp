#include "orvan/graphasm/gap_closer/appariement.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <string>
#include <type_traits>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::gap_closer {

bool CarteTips::try_emplace(EdgeId e, EdgeId tip) {
  if (fige_) lecture_rangee();
  if (2 * (paires_.size() + 1) > table_.size()) agrandir();
  std::size_t s = emplacement(e);
  for (; table_[s] != 0; s = (s + 1) & masque_)
    if (paires_[table_[s] - 1].first == e) return false;
  if (paires_.size() >= 0xffffffffu) core_types::abandon("carte des tips : plus de 2^32 aretes");
  paires_.emplace_back(e, tip);
  table_[s] = static_cast<std::uint32_t>(paires_.size());
  return true;
}

CarteTips CarteTips::depuis_listes(std::vector<std::vector<value_type>>& listes) {
  const std::size_t nb = listes.size();
  std::size_t total = 0, plus_longue = 0;
  for (const auto& l : listes) {
    total += l.size();
    plus_longue = std::max(plus_longue, l.size());
  }
  CarteTips r;
  const auto vider = [&] {
    for (auto& l : listes) std::vector<value_type>().swap(l);
  };
  if (total == 0) {
    vider();
    return r;
  }
  // A pair's number tells its list and its place in it (list b's pairs from b << decalage), in
  // the lists' order; the numbers and the free mark must fit in 32 bits, or the pairs go in one by
  // one.
  const auto decalage = static_cast<unsigned>(std::bit_width(plus_longue));
  if (decalage >= 32 || (std::uint64_t{nb} << decalage) >= 0xffffffffu) {
    for (auto& l : listes) {
      for (const auto& [e, t] : l) r.try_emplace(e, t);
      std::vector<value_type>().swap(l);
    }
    return r;
  }
  const std::size_t dans_liste = (std::size_t{1} << decalage) - 1;
  const auto numero = [decalage](std::size_t b, std::size_t j) {
    return static_cast<std::uint32_t>((b << decalage | j) + 1);
  };
  const auto paire = [&](std::uint32_t v) -> const value_type& {
    return listes[(v - 1) >> decalage][(v - 1) & dans_liste];
  };
  // The table try_emplace ends with when its last call saw c pairs there.
  const auto taille_pour = [](std::size_t c) { return std::max<std::size_t>(1024, std::bit_ceil(2 * (c + 1))); };
  // Each pair's number in the lists goes into a table sized for them all, and a slot of an edge
  // keeps the smallest number: its first pair's, the one try_emplace keeps.
  std::vector<std::uint32_t> table(taille_pour(total), 0);
  std::size_t masque = table.size() - 1;
  const auto place = [&masque](EdgeId e) { return static_cast<std::size_t>(core_types::melanger(e.id)) & masque; };
  core_types::parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
    for (std::size_t j = 0; j < listes[b].size(); ++j) {
      const EdgeId e = listes[b][j].first;
      const std::uint32_t ici = numero(b, j);
      for (std::size_t s = place(e);; s = (s + 1) & masque) {
        std::atomic_ref<std::uint32_t> x(table[s]);
        std::uint32_t v = x.load(std::memory_order_relaxed);
        if (v == 0 && x.compare_exchange_strong(v, ici, std::memory_order_relaxed)) break;
        // A slot once taken stays its edge's: v is another pair of it, or another edge.
        if (paire(v).first != e) continue;
        while (ici < v && !x.compare_exchange_weak(v, ici, std::memory_order_relaxed)) {
        }
        break;
      }
    }
  });
  // The first pairs, list by list: their places in the list and their slots.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> gardees(nb);
  core_types::parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
    gardees[b].reserve(listes[b].size());
    for (std::size_t j = 0; j < listes[b].size(); ++j) {
      const EdgeId e = listes[b][j].first;
      std::size_t s = place(e);
      while (paire(table[s]).first != e) s = (s + 1) & masque;
      if (table[s] == numero(b, j))
        gardees[b].emplace_back(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(s));
    }
  });
  std::vector<std::size_t> debuts(nb + 1, 0);
  for (std::size_t b = 0; b < nb; ++b) debuts[b + 1] = debuts[b] + gardees[b].size();
  const std::size_t n = debuts[nb];
  r.paires_.resize(n);
  core_types::parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
    for (std::size_t i = 0; i < gardees[b].size(); ++i) r.paires_[debuts[b] + i] = listes[b][gardees[b][i].first];
  });
  // The last call saw every pair there, unless it added the last one.
  std::size_t derniere = nb - 1;
  while (listes[derniere].empty()) --derniere;
  const bool ajoutee =
      !gardees[derniere].empty() && gardees[derniere].back().first + std::size_t{1} == listes[derniere].size();
  const std::size_t taille = taille_pour(ajoutee ? n - 1 : n);
  if (taille == table.size()) {
    // Each edge's one slot now names its pair among those kept.
    core_types::parallel_for(std::size_t{0}, nb, [&](std::size_t b) {
      for (std::size_t i = 0; i < gardees[b].size(); ++i)
        table[gardees[b][i].second] = static_cast<std::uint32_t>(debuts[b] + i + 1);
    });
  } else {
    std::vector<std::uint32_t>().swap(table);
    table.assign(taille, 0);
    masque = taille - 1;
    core_types::parallel_for(tbb::blocked_range<std::size_t>(0, n, 16384),
                             [&](const tbb::blocked_range<std::size_t>& p) {
                               for (std::size_t i = p.begin(); i != p.end(); ++i) {
                                 for (std::size_t s = place(r.paires_[i].first);; s = (s + 1) & masque) {
                                   std::uint32_t v = 0;
                                   if (std::atomic_ref<std::uint32_t>(table[s]).compare_exchange_strong(
                                           v, static_cast<std::uint32_t>(i + 1), std::memory_order_relaxed))
                                     break;
                                 }
                               }
                             });
  }
  vider();
  r.table_ = std::move(table);
  r.masque_ = masque;
  return r;
}

void CarteTips::agrandir() {
  table_.assign(std::max<std::size_t>(1024, 2 * table_.size()), 0);
  masque_ = table_.size() - 1;
  for (std::size_t i = 0; i < paires_.size(); ++i) {
    std::size_t s = emplacement(paires_[i].first);
    while (table_[s] != 0) s = (s + 1) & masque_;
    table_[s] = static_cast<std::uint32_t>(i + 1);
  }
}

void CarteTips::ranger() {
  if (rangee_) return;
  rangee_ = true;
  taille_table_ = table_.size();
  std::vector<std::uint32_t>().swap(table_);
  masque_ = 0;
  const bool etroites = std::all_of(paires_.begin(), paires_.end(), [](const value_type& p) {
    return p.first.id <= UINT32_MAX && p.second.id <= UINT32_MAX;
  });
  if (!etroites) return;
  rangees_.resize(paires_.size());
  for (std::size_t i = 0; i < paires_.size(); ++i)
    rangees_[i] = {static_cast<std::uint32_t>(paires_[i].first.id), static_cast<std::uint32_t>(paires_[i].second.id)};
  std::vector<value_type>().swap(paires_);
}

void CarteTips::alleger() {
  ranger();
  if (leger_ || fige_) return;
  leger_ = true;
  // Narrowed pairs, or (an identifier past 32 bits) the pairs as they were.
  const bool etroites = !rangees_.empty();
  const std::size_t n = etroites ? rangees_.size() : paires_.size();
  std::size_t taille = 64;
  while (4 * (n + 1) > 3 * taille) taille *= 2;
  table_.assign(taille, 0);
  masque_ = taille - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const EdgeId e = etroites ? EdgeId{rangees_[i].first} : paires_[i].first;
    std::size_t s = emplacement(e);
    while (table_[s] != 0) s = (s + 1) & masque_;
    table_[s] = static_cast<std::uint32_t>(i + 1);
  }
}

bool CarteTips::figer() {
  if (fige_) return true;
  // The pairs as they are: whole, or narrowed while put away.
  const bool etroites = !rangees_.empty();
  const std::size_t n = etroites ? rangees_.size() : paires_.size();
  const auto paire = [&](std::size_t i) {
    return etroites ? std::pair<std::uint64_t, std::uint64_t>{rangees_[i].first, rangees_[i].second}
                    : std::pair<std::uint64_t, std::uint64_t>{paires_[i].first.id, paires_[i].second.id};
  };
  std::uint64_t plus_grande = 0, plus_grand_tip = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto [e, t] = paire(i);
    if (e > UINT32_MAX || t > UINT32_MAX) return false;
    plus_grande = std::max(plus_grande, e);
    plus_grand_tip = std::max(plus_grand_tip, t);
  }
  const std::size_t mots = n == 0 ? 0 : static_cast<std::size_t>(plus_grande / 64 + 1);
  // 12 bytes a word of the bitmap and its ranks, at most 4 an edge for its tip, against at least 13 an
  // edge for the narrowed pairs behind their reading table (a small map may take a page more).
  if (12 * mots > 9 * n + 4096) return false;
  bits_.assign(mots, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t e = paire(i).first;
    bits_[e / 64] |= std::uint64_t{1} << (e % 64);
  }
  rangs_.resize(mots);
  std::uint32_t avant = 0;
  for (std::size_t w = 0; w < mots; ++w) {
    rangs_[w] = avant;
    avant += static_cast<std::uint32_t>(std::popcount(bits_[w]));
  }
  octets_tip_ = core_types::octets_pour(plus_grand_tip);
  masque_tip_ = core_types::masque_octets(octets_tip_);
  // The last tip is read as a whole word too.
  tips_figes_.assign(octets_tip_ * n + 4, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const auto [e, t] = paire(i);
    const std::uint64_t mot = bits_[e / 64] & ((std::uint64_t{1} << (e % 64)) - 1);
    const std::size_t rang = rangs_[e / 64] + static_cast<std::size_t>(std::popcount(mot));
    core_types::ecrire_etroit(tips_figes_.data() + octets_tip_ * rang, static_cast<std::uint32_t>(t), octets_tip_);
  }
  std::vector<value_type>().swap(paires_);
  std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(rangees_);
  std::vector<std::uint32_t>().swap(table_);
  masque_ = 0;
  taille_table_ = 0;
  fige_ = true;
  rangee_ = true;  // any other read stops the run
  leger_ = false;
  return true;
}

void CarteTips::lecture_rangee() { core_types::abandon("carte des tips rangee lue autrement que par tip_de"); }

void CarteTips::reprendre() {
  if (fige_) core_types::abandon("carte des tips figee reprise : ses paires sont rendues");
  if (!rangee_) return;
  rangee_ = false;
  leger_ = false;
  std::vector<std::uint32_t>().swap(table_);
  masque_ = 0;
  if (!rangees_.empty()) {
    paires_.reserve(rangees_.size());
    for (const auto& [e, t] : rangees_) paires_.emplace_back(EdgeId{e}, EdgeId{t});
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(rangees_);
  }
  if (taille_table_ == 0) return;
  // The pairs go back in their order into a table of the size it had.
  table_.assign(taille_table_, 0);
  masque_ = table_.size() - 1;
  for (std::size_t i = 0; i < paires_.size(); ++i) {
    std::size_t s = emplacement(paires_[i].first);
    while (table_[s] != 0) s = (s + 1) & masque_;
    table_[s] = static_cast<std::uint32_t>(i + 1);
  }
}

EdgeId CarteTips::at(EdgeId e) const {
  const auto it = find(e);
  if (it == end()) core_types::abandon(fmt::format("carte des tips : {} absente", e.debug()));
  return it->second;
}

std::pair<std::size_t, std::size_t> decoupage(std::size_t paires) {
  if (paires == 0) return {0, 0};
  const std::size_t s = (paires + 63) / 64;
  return {s, (paires + s - 1) / s};
}

namespace {
// The paths of a pair's mates are built into the thread's own, whose room is kept from pair to pair.
struct Chemins {
  paired_info::MappingPath premier, second;
};
Chemins& chemins_du_fil() {
  thread_local Chemins c;
  return c;
}

// `puits`: an IndexPaireTips or the notes of its additions.
template <class Puits>
void traiter_paire_dans(const Coeur& g, const CarteTips& tips, const paired_info::BasicSequenceMapper& mapper,
                        std::string_view premier, std::string_view second, Puits& puits) {
  Chemins& chemins = chemins_du_fil();
  paired_info::MappingPath& chemin1 = chemins.premier;
  paired_info::MappingPath& chemin2 = chemins.second;
  mapper.map_sequence_dans(premier, chemin1);
  const auto& e1 = chemin1.edges;
  // A pair counts only through a tip under its first read: the second read is mapped only then.
  if (std::none_of(e1.begin(), e1.end(), [&](EdgeId x) { return tips.tip_de(x).has_value(); })) return;
  mapper.map_sequence_dans(second, chemin2);
  const auto& e2 = chemin2.edges;
  if (e2.empty()) return;
  for (const EdgeId x : e1) {
    const auto a = tips.tip_de(x);
    if (!a) continue;
    for (const EdgeId y : e2) {
      const auto t = tips.tip_de(g.conjugate_edge(y));
      if (!t) continue;
      if constexpr (std::is_same_v<Puits, NotesPaires>) {
        puits.ajouter(*a, g.conjugate_edge(*t));
      } else {
        puits.ajouter(g, *a, g.conjugate_edge(*t), 1.0);
      }
    }
  }
}
}  // namespace

void rendre_chemins_du_fil() { chemins_du_fil() = Chemins{}; }

void traiter_paire(const Coeur& g, const CarteTips& tips, const paired_info::BasicSequenceMapper& mapper,
                   std::string_view premier, std::string_view second, IndexPaireTips& index) {
  traiter_paire_dans(g, tips, mapper, premier, second, index);
}

void traiter_paire(const Coeur& g, const CarteTips& tips, const paired_info::BasicSequenceMapper& mapper,
                   std::string_view premier, std::string_view second, NotesPaires& notes) {
  traiter_paire_dans(g, tips, mapper, premier, second, notes);
}

std::vector<NotesPaires> noter_paires_parallele(const Coeur& g, const CarteTips& tips,
                                                const paired_info::BasicSequenceMapper& mapper,
                                                const FluxDePaires& flux) {
  const auto [taille, morceaux] = decoupage(flux.n);
  std::vector<NotesPaires> parts(morceaux);
  core_types::parallel_for(std::size_t{0}, morceaux, [&, taille = taille](std::size_t c) {
    const std::size_t debut = c * taille, fin = std::min(flux.n, (c + 1) * taille);
    std::optional<core_types::LecteurPaires> lecteur;
    try {
      lecteur.emplace(flux.portion(debut, fin));
    } catch (const std::exception& e) {
      core_types::abandon("ouverture des flux appariés", e.what());
    }
    // The mates are read into the reader's own buffers: no copy per pair.
    while (lecteur->suivante()) traiter_paire(g, tips, mapper, lecteur->premiere(), lecteur->seconde(), parts[c]);
  });
  return parts;
}

IndexPaireTips remplir_index_paire_parallele(const Coeur& g, const CarteTips& tips,
                                             const paired_info::BasicSequenceMapper& mapper, const FluxDePaires& flux) {
  std::vector<NotesPaires> notes = noter_paires_parallele(g, tips, mapper, flux);
  return IndexPaireTips::depuis_notes(g, notes);
}

}  // namespace orvan::graphasm::gap_closer
