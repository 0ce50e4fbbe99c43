#include "orvan/graphasm/core_index/hachage_parfait.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "hachage_essais.hpp"
#include "outils.hpp"

namespace ci = orvan::graphasm::core_index;
namespace ct = orvan::graphasm::core_types;

using hachage_essais::Lot;
using hachage_essais::par_partition;

// One-word keys; three-word keys too in graphasm_core_index_sweep_tests (release only).
TEST(HachageParfait, IsABijectionOnItsKeySetOfOneWordKeys) {
  std::mt19937_64 g(11);
  hachage_essais::bijection(g, 21);
}

// Keys crowded into three partitions take many levels each (and maybe the fallback list): every
// lookup path of a partition with many keys answers as the single lookup.
TEST(HachageParfait, CrowdedPartitionsKeepABijection) {
  constexpr std::size_t k = 70;
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  std::mt19937_64 g(3);
  std::set<ct::CleKmer> vues;
  while (vues.size() < 30000) {
    ct::CleKmer c;
    const std::uint64_t p = 17 + 9000 * (vues.size() % 3);
    c.mots[0] = essais::mot_en_partition(p, g());
    c.mots[1] = g();
    c.mots[2] = g() & ct::rtseq::masque_dernier(k);
    vues.insert(c);
  }
  const std::vector<ct::CleKmer> cles(vues.begin(), vues.end());
  for (const auto& c : cles) ASSERT_LT((ct::rtseq::partition_de(c) - 17) % 9000, 1u);
  const Lot l = par_partition(cles, mots);
  auto c = ci::ConstructeurHachageParfait::nouveau(k, cles.size());
  std::vector<std::uint32_t> positions;
  c.ajouter(l.bornes, l.mots, positions);
  const auto h = c.finir();
  std::vector<char> vu(cles.size(), 0);
  for (const auto& cle : cles) {
    const auto i = h.indice(cle);
    ASSERT_TRUE(i.has_value());
    ASSERT_FALSE(vu[*i]);
    vu[*i] = 1;
  }
  std::vector<std::optional<std::uint32_t>> lot(16), connus(16);
  for (std::size_t d = 0; d + 16 <= cles.size(); d += 16) {
    h.indices_lot(std::span(cles).subspan(d, 16), lot);
    h.indices_connus_lot(std::span(cles).subspan(d, 16), connus);
    for (std::size_t i = 0; i < 16; ++i) {
      ASSERT_EQ(lot[i], h.indice(cles[d + i]));
      ASSERT_EQ(connus[i], lot[i]);
    }
  }
}

// Partitions of very different sizes, one after the other in one call or one a call, so that a
// thread's working arrays go from large to small and back: each partition's keys get the ranks it
// gets built alone, after the slots of the partitions before it, and the finished hash (its
// fingerprints included) answers those slots. A key given twice is left aside at every level.
TEST(HachageParfait, PartitionsOfVeryDifferentSizesNumberAsEachBuiltAlone) {
  constexpr std::size_t k = 70;
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  const std::size_t tailles[] = {4000, 1, 0, 300, 2, 9000, 5, 0, 60, 1};
  constexpr std::size_t PREMIERE = 40;
  const std::size_t nb = std::size(tailles);
  std::mt19937_64 g(31);
  std::vector<std::vector<std::uint64_t>> par_partition_mots(nb);
  for (std::size_t q = 0; q < nb; ++q) {
    std::set<ct::CleKmer> vues;
    while (vues.size() < tailles[q]) {
      ct::CleKmer c;
      c.mots[0] = essais::mot_en_partition(PREMIERE + q, g());
      c.mots[1] = g();
      c.mots[2] = g() & ct::rtseq::masque_dernier(k);
      vues.insert(c);
    }
    for (const auto& c : vues) {
      ASSERT_EQ(ct::rtseq::partition_de(c), PREMIERE + q);
      par_partition_mots[q].insert(par_partition_mots[q].end(), c.mots.begin(), c.mots.begin() + mots);
    }
    if (tailles[q] >= 300) {
      const std::vector<std::uint64_t> premiere(par_partition_mots[q].begin(), par_partition_mots[q].begin() + mots);
      par_partition_mots[q].insert(par_partition_mots[q].end(), premiere.begin(), premiere.end());
    }
  }
  // Each partition built alone by a builder of its own: its keys' ranks, AUCUNE for those left aside.
  std::vector<std::uint32_t> attendu, bornes{0}, positions;
  std::vector<std::uint64_t> tous;
  std::size_t places = 0;
  for (std::size_t q = 0; q < nb; ++q) {
    auto seul = ci::ConstructeurHachageParfait::sans_compte(k, 0);
    std::vector<std::uint32_t> b(PREMIERE + q + 1, 0);
    b.push_back(static_cast<std::uint32_t>(par_partition_mots[q].size() / mots));
    seul.ajouter(b, par_partition_mots[q], positions);
    for (std::uint32_t x : positions) attendu.push_back(x == ci::ConstructeurHachageParfait::AUCUNE ? x : x + places);
    places += seul.placees();
    tous.insert(tous.end(), par_partition_mots[q].begin(), par_partition_mots[q].end());
  }
  ASSERT_GE(std::count(attendu.begin(), attendu.end(), ci::ConstructeurHachageParfait::AUCUNE), 2);
  for (bool un_appel : {true, false}) {
    auto c = ci::ConstructeurHachageParfait::sans_compte(k, 0);
    std::vector<std::uint32_t> obtenu;
    std::vector<std::uint32_t> b(PREMIERE + 1, 0);
    if (un_appel) {
      for (std::size_t q = 0; q < nb; ++q)
        b.push_back(b.back() + static_cast<std::uint32_t>(par_partition_mots[q].size() / mots));
      c.ajouter(b, tous, obtenu);
    } else {
      c.ajouter(b, {}, positions);
      for (std::size_t q = 0; q < nb; ++q) {
        const std::vector<std::uint32_t> une{0, static_cast<std::uint32_t>(par_partition_mots[q].size() / mots)};
        c.ajouter(une, par_partition_mots[q], positions);
        obtenu.insert(obtenu.end(), positions.begin(), positions.end());
      }
    }
    ASSERT_EQ(obtenu, attendu) << un_appel;
    const auto h = c.finir();
    for (std::size_t i = 0; i < obtenu.size(); ++i) {
      const auto cle = ct::CleKmer::depuis_mots(std::span(tous).subspan(i * mots, mots), k);
      if (obtenu[i] != ci::ConstructeurHachageParfait::AUCUNE) {
        ASSERT_EQ(h.indice(cle), obtenu[i]) << i;
      }
    }
    // Batched, these keys get the single lookups' answers: the large partitions send keys ten
    // levels and more down, and the key given twice to the fallback list.
    std::vector<ct::CleKmer> cles;
    for (std::size_t i = 0; i < obtenu.size(); ++i)
      cles.push_back(ct::CleKmer::depuis_mots(std::span(tous).subspan(i * mots, mots), k));
    std::vector<std::optional<std::uint32_t>> lot(cles.size()), connus(cles.size());
    h.indices_lot(cles, lot);
    h.indices_connus_lot(cles, connus);
    for (std::size_t i = 0; i < cles.size(); ++i) {
      ASSERT_EQ(lot[i], h.indice(cles[i])) << i;
      ASSERT_EQ(connus[i], h.indice_connu(cles[i])) << i;
    }
  }
}

TEST(HachageParfait, EmptyAndSingleKey) {
  auto vide = ci::ConstructeurHachageParfait::sans_compte(21, 0).finir();
  EXPECT_EQ(vide.len(), 0u);
  ct::CleKmer x;
  x.mots[0] = 12345;
  EXPECT_FALSE(vide.indice(x).has_value());

  auto c = ci::ConstructeurHachageParfait::nouveau(21, 1);
  std::vector<std::uint32_t> bornes(ct::rtseq::partition_de(x) + 2, 0);
  bornes.back() = 1;
  std::vector<std::uint32_t> positions;
  const std::uint64_t mots[1] = {x.mots[0]};
  c.ajouter(bornes, mots, positions);
  EXPECT_EQ(positions, std::vector<std::uint32_t>{0});
  EXPECT_EQ(c.finir().indice(x), 0u);
}

TEST(HachageParfait, MisuseAborts) {
  EXPECT_DEATH(ci::ConstructeurHachageParfait::nouveau(21, 2).finir(),
               "hachage parfait : nombre de cles ajoutees different de celui annonce");
  auto incoherent = [] {
    auto c = ci::ConstructeurHachageParfait::nouveau(21, 2);
    std::vector<std::uint32_t> positions;
    const std::vector<std::uint32_t> bornes{0, 2};
    const std::vector<std::uint64_t> mots{1};
    c.ajouter(bornes, mots, positions);
  };
  EXPECT_DEATH(incoherent(), "bornes et cles incoherentes");
}

TEST(HachageParfait, WithoutFingerprintsTheSameSlotsForTheKeysOfTheSet) {
  // The hash without fingerprints gives every key of the set the slot the hash with them gives
  // (alone and in lots) and keeps no fingerprint byte.
  std::mt19937_64 g(5);
  for (std::size_t k : {21u, 70u}) {
    const auto cles = essais::cles_distinctes(g, 30000, k);
    const std::size_t mots = ct::rtseq::mots_utiles(k);
    const Lot l = par_partition(cles, mots);
    std::vector<std::uint32_t> p1, p2;
    auto avec = ci::ConstructeurHachageParfait::sans_compte(k, cles.size());
    auto sans = ci::ConstructeurHachageParfait::sans_compte(k, cles.size(), false);
    avec.ajouter(l.bornes, l.mots, p1);
    sans.ajouter(l.bornes, l.mots, p2);
    EXPECT_EQ(p1, p2);
    const auto ha = avec.finir(), hs = sans.finir();
    EXPECT_TRUE(ha.filtre_les_absentes());
    EXPECT_FALSE(hs.filtre_les_absentes());
    ASSERT_EQ(ha.len(), hs.len());
    EXPECT_LT(hs.octets() + cles.size(), ha.octets() + 64);
    std::vector<std::optional<std::uint32_t>> lot(cles.size());
    const std::vector<std::uint32_t> compagnon(hs.len(), 0);
    hs.indices_lot(cles, lot, compagnon.data());
    for (std::size_t i = 0; i < cles.size(); ++i) {
      ASSERT_EQ(hs.indice(cles[i]), ha.indice(cles[i])) << i;
      ASSERT_EQ(lot[i], ha.indice(cles[i])) << i;
    }
    // Other keys may be given a slot (then one of the set's), never one beyond them.
    for (const auto& a : essais::cles_distinctes(g, 5000, k))
      if (const auto i = hs.indice(a)) {
        EXPECT_LT(*i, hs.len());
      }
  }
}

// Hands the keys to the builder `par_appel` partitions a call, as the disk index does a group at a
// time; `apres` runs after each call with the call's first partition.
template <class F>
void ajouter_par_appels(ci::ConstructeurHachageParfait& c, const Lot& l, std::size_t mots, std::size_t par_appel,
                        F apres) {
  std::vector<std::uint32_t> positions;
  for (std::size_t p = 0; p < ct::NB_PARTITIONS; p += par_appel) {
    const std::size_t q = std::min(ct::NB_PARTITIONS, p + par_appel);
    std::vector<std::uint32_t> b(l.bornes.begin() + p, l.bornes.begin() + q + 1);
    for (auto& x : b) x -= l.bornes[p];
    c.ajouter(b, std::span(l.mots).subspan(l.bornes[p] * mots, (l.bornes[q] - l.bornes[p]) * mots), positions);
    apres(p);
  }
}

// The room the builder is told to expect only sizes what it reserves: whatever the capacity (exact,
// far too large, none; or room asked for after the first call, as a caller that learns its count
// as it goes does), built in one call or in calls of a few partitions, the finished hash gives
// every key the same slot and counts the same bytes (room reserved and never filled is not counted).
TEST(HachageParfait, TheExpectedCapacityChangesNeitherSlotsNorBytes) {
  std::mt19937_64 g(31);
  constexpr std::size_t k = 56;
  const auto cles = essais::cles_distinctes(g, 30000, k);
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  const Lot l = par_partition(cles, mots);
  auto construire = [&](std::uint64_t capacite, std::size_t par_appel, std::uint64_t plus_tard) {
    auto c = ci::ConstructeurHachageParfait::sans_compte(k, capacite, false);
    ajouter_par_appels(c, l, mots, par_appel, [&](std::size_t p) {
      if (p == 0 && plus_tard != 0) c.reserver(plus_tard);
    });
    return c.finir();
  };
  const auto ref = construire(cles.size(), ct::NB_PARTITIONS, 0);
  struct Cas {
    std::uint64_t capacite;
    std::size_t par_appel;
    std::uint64_t plus_tard = 0;
  };
  for (const Cas cas : {Cas{cles.size(), 3}, Cas{64 * cles.size(), ct::NB_PARTITIONS}, Cas{64 * cles.size(), 5},
                        Cas{0, ct::NB_PARTITIONS}, Cas{0, 1000}, Cas{0, 1000, 64 * cles.size()}, Cas{0, 5, cles.size()},
                        Cas{cles.size(), 1000, 1}}) {
    const auto h = construire(cas.capacite, cas.par_appel, cas.plus_tard);
    ASSERT_EQ(h.len(), ref.len());
    EXPECT_EQ(h.octets(), ref.octets()) << cas.capacite << " " << cas.par_appel << " " << cas.plus_tard;
    for (std::size_t i = 0; i < cles.size(); ++i) ASSERT_EQ(h.indice(cles[i]), ref.indice(cles[i])) << i;
  }
}

// A hash with fingerprints built call after call: its fingerprints' room grows as a vector grown by
// resize to each call's placed count (then the fallback list's) would, so that the bytes it counts
// are those of the hash without fingerprints plus that room; the fingerprints themselves, left
// unset when the array grows and copied in stretches when it moves, turn away the same absent
// keys, and give the same slots, as those of the hash built in one call.
TEST(HachageParfait, FingerprintsBuiltCallAfterCallGrowAsResizeWould) {
  std::mt19937_64 g(41);
  constexpr std::size_t k = 56;
  auto cles = essais::cles_distinctes(g, 150000, k);
  for (std::size_t i : {3u, 4000u, 140000u}) cles.push_back(cles[i]);
  const std::size_t mots = ct::rtseq::mots_utiles(k);
  const Lot l = par_partition(cles, mots);
  struct Fait {
    ci::HachageParfait h;
    std::size_t attendu;
  };
  auto construire = [&](std::size_t par_appel, bool empreintes) {
    auto c = ci::ConstructeurHachageParfait::sans_compte(k, 0, empreintes);
    std::vector<std::uint8_t> temoin;
    ajouter_par_appels(c, l, mots, par_appel, [&](std::size_t) { temoin.resize(c.placees()); });
    auto h = c.finir();
    temoin.insert(temoin.end(), h.len() - temoin.size(), 0);
    return Fait{std::move(h), temoin.capacity()};
  };
  const auto ref = construire(ct::NB_PARTITIONS, true);
  const auto absentes = essais::cles_distinctes(g, 20000, k);
  for (const std::size_t par_appel : {ct::NB_PARTITIONS, std::size_t{1000}, std::size_t{31}}) {
    const auto avec = construire(par_appel, true), sans = construire(par_appel, false);
    EXPECT_EQ(avec.h.octets(), sans.h.octets() + avec.attendu) << par_appel;
    for (std::size_t i = 0; i < cles.size(); ++i) ASSERT_EQ(avec.h.indice(cles[i]), ref.h.indice(cles[i])) << i;
    for (const auto& a : absentes) ASSERT_EQ(avec.h.indice(a).has_value(), ref.h.indice(a).has_value());
  }
}

// The announced hash that leaves its fingerprints to the caller: the same slots as the one that
// keeps them, the fingerprint handed out for each key (in position order, the keys left aside in
// the fallback list too) is the one `empreinte` gives, and a lookup checked against the caller's
// copy turns away exactly the keys outside the set that the hash with fingerprints turns away.
TEST(HachageParfait, FingerprintsKeptByTheCallerCheckAsTheHashWould) {
  std::mt19937_64 g(23);
  for (std::size_t k : {22u, 56u, 78u}) {
    auto cles = essais::cles_distinctes(g, 40000, k);
    // A key given twice collides with itself at every level: some keys go to the fallback list.
    for (std::size_t i : {5u, 777u, 20000u, 39999u}) cles.push_back(cles[i]);
    const std::size_t mots = ct::rtseq::mots_utiles(k);
    const Lot l = par_partition(cles, mots);
    std::vector<std::uint32_t> p_avec, p_sans;
    std::vector<std::uint8_t> empreintes;
    auto avec = ci::ConstructeurHachageParfait::nouveau(k, cles.size());
    auto sans = ci::ConstructeurHachageParfait::nouveau(k, cles.size(), false);
    avec.ajouter(l.bornes, l.mots, p_avec);
    sans.ajouter(l.bornes, l.mots, p_sans, &empreintes);
    ASSERT_EQ(p_avec, p_sans);
    ASSERT_EQ(empreintes.size(), cles.size());
    const auto ha = avec.finir(), hs = sans.finir();
    EXPECT_FALSE(hs.filtre_les_absentes());
    EXPECT_EQ(hs.octets() + cles.size(), ha.octets());
    // The caller's copy, one fingerprint per slot.
    std::vector<std::uint8_t> copie(cles.size(), 0);
    std::size_t secours = 0;
    for (std::size_t i = 0; i < cles.size(); ++i) {
      const auto c = ct::CleKmer::depuis_mots(std::span(l.mots).subspan(i * mots, mots), k);
      ASSERT_EQ(empreintes[i], hs.empreinte(c)) << i;
      copie[p_sans[i]] = empreintes[i];
      secours += p_sans[i] >= cles.size() - 8;
    }
    EXPECT_GE(secours, 4u);
    const auto verifiee = [&](const ct::CleKmer& c) -> std::optional<std::uint32_t> {
      const auto i = hs.indice(c);
      if (!i || copie[*i] != hs.empreinte(c)) return std::nullopt;
      return i;
    };
    for (const auto& c : cles) ASSERT_EQ(verifiee(c), ha.indice(c));
    std::size_t refusees = 0;
    const auto autres = essais::cles_distinctes(g, 20000, k);
    for (const auto& a : autres) {
      ASSERT_EQ(verifiee(a), ha.indice(a));
      refusees += !ha.indice(a).has_value();
    }
    EXPECT_GT(refusees, autres.size() * 9 / 10);
    // In lots, with the caller's slots as the companion of 24 bits a slot.
    std::vector<std::uint8_t> cases(3 * cles.size(), 0);
    std::vector<std::optional<std::uint32_t>> lot(autres.size());
    hs.indices_lot_paquets(autres, lot, cases.data(), 24);
    for (std::size_t i = 0; i < autres.size(); ++i) ASSERT_EQ(lot[i], hs.indice(autres[i])) << i;
  }
}

// One-word keys; three-word keys too in graphasm_core_index_sweep_tests (release only).
TEST(HachageParfait, OneCallNumbersAsPartitionAfterPartitionWithOneWordKeys) {
  std::mt19937_64 g(19);
  hachage_essais::un_appel(g, 21);
}
