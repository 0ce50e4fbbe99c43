// The perfect hash's checks for one key length, shared by the sanitized hachage_parfait_test.cpp
// (one-word keys) and the release-only sweep over every length the cases take.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "orvan/graphasm/core_index/hachage_parfait.hpp"
#include "outils.hpp"

namespace hachage_essais {

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;

// Keys sorted by partition with their bounds, as the callers hand them over.
struct Lot {
  std::vector<std::uint32_t> bornes;
  std::vector<std::uint64_t> mots;
};
inline Lot par_partition(std::vector<ct::CleKmer> cles, std::size_t mots) {
  std::stable_sort(cles.begin(), cles.end(), [](const auto& a, const auto& b) {
    return ct::rtseq::partition_de(a) < ct::rtseq::partition_de(b);
  });
  Lot l;
  l.bornes.assign(ct::NB_PARTITIONS + 1, 0);
  for (const auto& c : cles) {
    l.bornes[ct::rtseq::partition_de(c) + 1]++;
    l.mots.insert(l.mots.end(), c.mots.begin(), c.mots.begin() + mots);
  }
  for (std::size_t p = 0; p < ct::NB_PARTITIONS; ++p) l.bornes[p + 1] += l.bornes[p];
  return l;
}

// A bijection on its key set, with and without the key count announced (`annonce`), built in two
// calls; its lookups alone, in lots and by known key. `g` gives the keys.
inline void bijection(std::mt19937_64& g, std::size_t k) {
  for (bool annonce : {true, false}) {
    const auto cles = essais::cles_distinctes(g, 40000, k);
    const std::size_t mots = ct::rtseq::mots_utiles(k);
    const Lot l = par_partition(cles, mots);
    auto c = annonce ? ci::ConstructeurHachageParfait::nouveau(k, cles.size())
                     : ci::ConstructeurHachageParfait::sans_compte(k, cles.size());
    std::vector<std::uint32_t> positions;
    // In two calls, to exercise the partition numbering across calls.
    const std::size_t moitie = 30000;  // partitions in the first call
    c.ajouter(std::span(l.bornes).subspan(0, moitie + 1), std::span(l.mots).subspan(0, l.bornes[moitie] * mots),
              positions);
    std::vector<std::uint32_t> bornes2(l.bornes.begin() + moitie, l.bornes.end());
    for (auto& b : bornes2) b -= l.bornes[moitie];
    std::vector<std::uint32_t> positions2;
    c.ajouter(bornes2, std::span(l.mots).subspan(l.bornes[moitie] * mots), positions2);
    const auto h = c.finir();
    ASSERT_EQ(h.len(), cles.size());
    std::vector<char> vu(cles.size(), 0);
    for (const auto& cle : cles) {
      const auto i = h.indice(cle);
      ASSERT_TRUE(i.has_value());
      ASSERT_LT(*i, cles.size());
      ASSERT_FALSE(vu[*i]) << "index " << *i << " given twice";
      vu[*i] = 1;
    }
    // Keys outside the set are mostly refused by the fingerprint.
    std::size_t faux = 0;
    const auto autres = essais::cles_distinctes(g, 20000, k);
    for (const auto& a : autres) {
      if (!std::binary_search(cles.begin(), cles.end(), a) && h.indice(a)) ++faux;
    }
    EXPECT_LT(faux, 300u);
    // The batched and the known-key lookups answer as the single one, members or not, in
    // batches of every length around the internal groups of 16 and 32 and of several groups.
    const std::vector<std::uint64_t> valeurs(h.len(), 0);
    std::vector<ct::CleKmer> melange;
    for (std::size_t i = 0; i < 3000; ++i) melange.push_back(i % 3 == 0 ? autres[i] : cles[i]);
    for (std::size_t taille : {1u, 15u, 16u, 17u, 32u, 33u, 40u, 48u, 49u, 256u}) {
      for (std::size_t d = 0; d < melange.size(); d += taille) {
        const std::size_t n = std::min(taille, melange.size() - d);
        std::vector<std::optional<std::uint32_t>> lot(n);
        h.indices_lot(std::span(melange).subspan(d, n), lot);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(lot[i], h.indice(melange[d + i])) << d + i;
        // With a caller's array to prefetch by slot, the answers are the same.
        std::vector<std::optional<std::uint32_t>> avec(n);
        h.indices_lot(std::span(melange).subspan(d, n), avec, valeurs.data());
        ASSERT_EQ(avec, lot) << d;
      }
    }
    for (const auto& cle : cles) ASSERT_EQ(h.indice_connu(cle), h.indice(cle));
    // The known-key lots answer as the single known-key lookup, for members and for others
    // (which skip the fingerprint, so may get a slot).
    for (std::size_t taille : {1u, 16u, 17u, 33u, 49u, 256u}) {
      for (std::size_t d = 0; d < melange.size(); d += taille) {
        const std::size_t n = std::min(taille, melange.size() - d);
        std::vector<std::optional<std::uint32_t>> lot(n);
        h.indices_connus_lot(std::span(melange).subspan(d, n), lot);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(lot[i], h.indice_connu(melange[d + i])) << d + i;
      }
    }
  }
}

// Many partitions in one call are numbered as when they come one call at a time, and each placed
// key's position is the slot the finished hash gives it: in every mode, with keys left aside (a
// key given twice collides with itself at every level) in several partitions.
inline void un_appel(std::mt19937_64& g, std::size_t k) {
  auto cles = essais::cles_distinctes(g, 50000, k);
  for (std::size_t i : {3u, 4u, 9000u, 31000u, 49999u}) cles.push_back(cles[i]);
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  const Lot l = par_partition(cles, mots);
  enum class Mode { annonce, avec_empreintes, sans_empreintes };
  for (Mode mode : {Mode::annonce, Mode::avec_empreintes, Mode::sans_empreintes}) {
    auto nouveau = [&] {
      return mode == Mode::annonce
                 ? ci::ConstructeurHachageParfait::nouveau(k, cles.size())
                 : ci::ConstructeurHachageParfait::sans_compte(k, cles.size(), mode == Mode::avec_empreintes);
    };
    auto d_un_coup = nouveau();
    std::vector<std::uint32_t> tout;
    d_un_coup.ajouter(l.bornes, l.mots, tout);
    ASSERT_EQ(tout.size(), cles.size());
    // Then in calls of 1, 7 and 4096 partitions in turn.
    auto par_morceaux = nouveau();
    std::vector<std::uint32_t> suite, morceau;
    const std::size_t tailles[] = {1, 7, 4096};
    for (std::size_t p = 0, t = 0; p < ct::NB_PARTITIONS; ++t) {
      const std::size_t q = std::min(ct::NB_PARTITIONS, p + tailles[t % 3]);
      std::vector<std::uint32_t> b(l.bornes.begin() + p, l.bornes.begin() + q + 1);
      for (auto& x : b) x -= l.bornes[p];
      par_morceaux.ajouter(b, std::span(l.mots).subspan(l.bornes[p] * mots, (l.bornes[q] - l.bornes[p]) * mots),
                           morceau);
      suite.insert(suite.end(), morceau.begin(), morceau.end());
      p = q;
    }
    EXPECT_EQ(suite, tout);
    const std::size_t aside = static_cast<std::size_t>(std::count_if(tout.begin(), tout.end(), [&](std::uint32_t x) {
      return mode == Mode::annonce ? x >= cles.size() - 10 : x == ci::ConstructeurHachageParfait::AUCUNE;
    }));
    EXPECT_GE(aside, 10u);
    const auto h1 = d_un_coup.finir(), h2 = par_morceaux.finir();
    ASSERT_EQ(h1.len(), cles.size());
    ASSERT_EQ(h2.len(), cles.size());
    // The keys in partition order, as the positions are.
    std::vector<ct::CleKmer> ordre(tout.size());
    for (std::size_t i = 0; i < tout.size(); ++i) {
      ordre[i] = ct::CleKmer::depuis_mots(std::span(l.mots).subspan(i * mots, mots), k);
    }
    for (std::size_t i = 0; i < ordre.size(); ++i) {
      const auto a = h1.indice(ordre[i]);
      ASSERT_TRUE(a.has_value()) << i;
      ASSERT_EQ(a, h2.indice(ordre[i])) << i;
      if (tout[i] != ci::ConstructeurHachageParfait::AUCUNE && tout[i] < cles.size() - 10) {
        ASSERT_EQ(*a, tout[i]) << i;
      }
    }
  }
}

}  // namespace hachage_essais
