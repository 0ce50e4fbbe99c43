#include "orvan/graphasm/core_index/table_compacte.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "outils.hpp"

namespace ci = orvan::graphasm::core_index;
using orvan::graphasm::core_types::CleKmer;

TEST(TableCompacte, GrowsByAQuarterAtSevenEighths) {
  std::mt19937_64 g(1);
  const auto cles = essais::cles_distinctes(g, 40, 21);
  ci::TableCompacte<std::uint32_t> t(21);
  EXPECT_EQ(t.capacite(), 0u);
  for (std::size_t i = 0; i < 28; ++i) t.obtenir_ou_inserer(cles[i], 0);
  EXPECT_EQ(t.capacite(), 32u);  // the 28th entry fits without growing
  t.obtenir_ou_inserer(cles[28], 0);
  EXPECT_EQ(t.capacite(), 40u);
  for (std::size_t i = 29; i < 36; ++i) t.obtenir_ou_inserer(cles[i], 0);
  EXPECT_EQ(t.capacite(), 50u);
  EXPECT_EQ(t.len(), 36u);
}

TEST(TableCompacte, MatchesAMapAndEmptiesSorted) {
  std::mt19937_64 g(2);
  for (std::size_t k : {5u, 32u, 40u, 70u, 96u, 97u, 128u}) {
    ci::TableCompacte<std::uint32_t> t(k);
    std::map<CleKmer, std::uint32_t> ref;
    for (int i = 0; i < 3000; ++i) {
      // Few distinct keys so that most insertions hit existing ones.
      const CleKmer c = orvan::graphasm::core_types::RtSeq::from_acgt(essais::aleatoire(g, k)).cle();
      const CleKmer d = i % 3 == 0 && !ref.empty() ? ref.begin()->first : c;
      auto [v, insere] = t.obtenir_ou_inserer(d, 7);
      EXPECT_EQ(insere, !ref.count(d));
      *v += 1;
      ref.try_emplace(d, 7).first->second += 0;
      ref[d] = *v;
    }
    for (const auto& [c, v] : ref) ASSERT_EQ(*t.get(c), v);
    const auto tries = t.vider_trie();
    const std::vector<std::pair<CleKmer, std::uint32_t>> attendu(ref.begin(), ref.end());
    EXPECT_EQ(tries, attendu);
    EXPECT_EQ(t.len(), 0u);
    EXPECT_EQ(t.capacite(), 0u);
    EXPECT_EQ(t.get(ref.begin()->first), nullptr);
  }
}

TEST(TableCompacte, EmptiedInPlaceMatchesTheSortedList) {
  // Each case: k, keys, how many share one word 0 (a crowded bucket: past 16 it is sorted whole,
  // below by insertion), and whether some keys carry bits past k in their last word (the order is
  // that of the masked keys).
  struct Cas {
    std::size_t k, n, meme_mot0;
    bool bits_hors_k;
  };
  const Cas cas[] = {{1, 4, 0, false},    {2, 16, 0, false},   {4, 200, 0, false},  {21, 0, 0, false},
                     {21, 1, 0, false},   {21, 700, 0, true},  {31, 3000, 40, true}, {32, 700, 0, false},
                     {33, 700, 4, true}, {55, 700, 40, true}, {55, 5000, 3, false}, {64, 700, 20, false},
                     {77, 700, 40, true}, {96, 700, 5, false}, {127, 700, 40, true}, {128, 2000, 30, false}};
  std::mt19937_64 g(11);
  for (const Cas& c : cas) {
    const std::size_t mots = orvan::graphasm::core_types::rtseq::mots_utiles(c.k);
    const std::uint64_t dernier = orvan::graphasm::core_types::rtseq::masque_dernier(c.k);
    ci::TableCompacte<std::uint8_t> t(c.k);
    t.reserver(c.n);
    std::set<CleKmer> masquees;
    const std::uint64_t mot0 = g();
    while (masquees.size() < c.n) {
      CleKmer cle = orvan::graphasm::core_types::RtSeq::from_acgt(essais::aleatoire(g, c.k)).cle();
      if (masquees.size() < c.meme_mot0 && mots > 1) cle.mots[0] = mot0;
      if (!masquees.insert(cle).second) continue;
      if (c.bits_hors_k && dernier != ~std::uint64_t{0} && g() % 2 == 0) cle.mots[mots - 1] |= ~dernier & g();
      *t.obtenir_ou_inserer(cle, 0).first = static_cast<std::uint8_t>(g());
    }
    ci::TableCompacte<std::uint8_t> copie = t;
    const auto attendu = copie.vider_trie();
    std::vector<std::uint64_t> cles(c.n * mots + 1, 0xDEAD);
    std::vector<std::uint8_t> valeurs(c.n + 1, 0xAB);
    t.vider_trie_vers(cles.data(), valeurs.data());
    ASSERT_EQ(attendu.size(), c.n) << "k=" << c.k;
    for (std::size_t i = 0; i < c.n; ++i) {
      for (std::size_t j = 0; j < mots; ++j)
        ASSERT_EQ(cles[i * mots + j], attendu[i].first.mots[j]) << "k=" << c.k << " n=" << c.n << " i=" << i;
      ASSERT_EQ(valeurs[i], attendu[i].second) << "k=" << c.k << " i=" << i;
    }
    EXPECT_EQ(cles[c.n * mots], 0xDEADu) << "k=" << c.k;  // nothing past its len() keys
    EXPECT_EQ(valeurs[c.n], 0xAB) << "k=" << c.k;
    EXPECT_EQ(t.len(), 0u);
    EXPECT_EQ(t.capacite(), 0u);
  }
}

namespace {
// One random history (repeated keys, keys sharing their first word, prefetches, growth from an
// unsized table) through the insertion of a fixed word count and through the plain one.
template <std::size_t N>
void comparer_insertion_fixe(std::size_t k, std::uint64_t graine) {
  std::mt19937_64 g(graine);
  ci::TableCompacte<std::uint8_t> plain(k), fixe(k);
  std::vector<CleKmer> vues;
  for (int i = 0; i < 5000; ++i) {
    CleKmer c = orvan::graphasm::core_types::RtSeq::from_acgt(essais::aleatoire(g, k)).cle();
    if (!vues.empty() && i % 3 == 0) c = vues[g() % vues.size()];
    if (N > 1 && !vues.empty() && i % 7 == 0) c.mots[0] = vues[g() % vues.size()].mots[0];
    vues.push_back(c);
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (g() % 8));
    fixe.template precharger_mots<N>(c.mots.data());
    auto [a, nouveau_a] = plain.obtenir_ou_inserer(c, 0);
    auto [b, nouveau_b] = fixe.template obtenir_ou_inserer_mots<N>(c.mots.data(), 0);
    ASSERT_EQ(nouveau_a, nouveau_b) << "k=" << k << " i=" << i;
    *a |= bit;
    *b |= bit;
    ASSERT_EQ(*a, *b) << "k=" << k << " i=" << i;
  }
  EXPECT_EQ(plain.len(), fixe.len());
  EXPECT_EQ(plain.vider_trie(), fixe.vider_trie()) << "k=" << k;
}
}  // namespace

TEST(TableCompacte, FixedWordCountInsertionMatchesThePlainOne) {
  comparer_insertion_fixe<1>(1, 3);
  comparer_insertion_fixe<1>(32, 4);
  comparer_insertion_fixe<2>(33, 5);
  comparer_insertion_fixe<2>(55, 6);
  comparer_insertion_fixe<3>(77, 7);
  comparer_insertion_fixe<3>(96, 8);
  comparer_insertion_fixe<4>(97, 9);
  comparer_insertion_fixe<4>(128, 10);
}

namespace {
// One random history of mask bits (repeated keys, keys sharing their first word, the all-A key,
// the key of all T, growth from an unsized or a reserved table) through a TableMasques, every
// other insertion by the fixed word count, and through a TableCompacte of masks.
template <std::size_t N>
void comparer_masques(std::size_t k, std::size_t reserve, std::uint64_t graine) {
  namespace ct = orvan::graphasm::core_types;
  std::mt19937_64 g(graine);
  ci::TableMasques<> t(k);
  ci::TableCompacte<std::uint8_t> ref(k);
  t.reserver(reserve);
  ref.reserver(reserve);
  std::vector<CleKmer> vues = {ct::RtSeq::from_acgt(std::string(k, 'A')).cle(),
                               ct::RtSeq::from_acgt(std::string(k, 'T')).cle()};
  for (int i = 0; i < 4000; ++i) {
    CleKmer c = i < 2 ? vues[static_cast<std::size_t>(i)] : ct::RtSeq::from_acgt(essais::aleatoire(g, k)).cle();
    if (i >= 2 && i % 3 == 0) c = vues[g() % vues.size()];
    if (N > 1 && i >= 2 && i % 7 == 0) c.mots[0] = vues[g() % vues.size()].mots[0];
    vues.push_back(c);
    const unsigned bit = static_cast<unsigned>(g() % 8);
    if (i % 2 == 0) {
      t.ajouter_bit(c.mots.data(), bit);
    } else {
      t.template precharger_mots<N>(c.mots.data());
      t.template ajouter_bit_mots<N>(c.mots.data(), bit);
    }
    *ref.obtenir_ou_inserer(c, 0).first |= static_cast<std::uint8_t>(1u << bit);
    ASSERT_EQ(t.len(), ref.len()) << "k=" << k << " i=" << i;
    ASSERT_EQ(t.capacite(), ref.capacite()) << "k=" << k << " i=" << i;
  }
  for (const CleKmer& c : vues) ASSERT_EQ(t.valeur(c)->m, *ref.get(c)) << "k=" << k;
  const CleKmer absente = ct::RtSeq::from_acgt(std::string(k - 1, 'A') + "C").cle();
  EXPECT_EQ(t.valeur(absente).has_value(), ref.get(absente) != nullptr) << "k=" << k;
  // The same slots: the same keys in the same order.
  std::vector<std::pair<CleKmer, std::uint8_t>> a, b;
  t.pour_chaque([&](const CleKmer& c, ci::InOutMask m) { a.emplace_back(c, m.m); });
  ref.pour_chaque([&](const CleKmer& c, std::uint8_t m) { b.emplace_back(c, m); });
  EXPECT_EQ(a, b) << "k=" << k;
  const std::size_t mots = ct::rtseq::mots_utiles(k), n = t.len();
  std::vector<std::uint64_t> cles(n * mots), cles_ref(n * mots);
  std::vector<ci::InOutMask> valeurs(n);
  std::vector<std::uint8_t> valeurs_ref(n);
  t.vider_trie_vers(cles.data(), valeurs.data());
  ref.vider_trie_vers(cles_ref.data(), valeurs_ref.data());
  EXPECT_EQ(cles, cles_ref) << "k=" << k;
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(valeurs[i].m, valeurs_ref[i]) << "k=" << k << " i=" << i;
  EXPECT_EQ(t.len(), 0u);
  EXPECT_EQ(t.capacite(), 0u);
}
}  // namespace

TEST(TableMasques, MatchesATableOfMasksSlotForSlot) {
  // The mask in the key's last word (k = 21, 28, 33, 55, 60, 77: that word keeps its top byte
  // free) or in one word more (29, 32, 61, 96, 128).
  EXPECT_EQ(ci::TableMasques<>::mots_par_case(21), 1u);
  EXPECT_EQ(ci::TableMasques<>::mots_par_case(28), 1u);
  EXPECT_EQ(ci::TableMasques<>::mots_par_case(29), 2u);
  EXPECT_EQ(ci::TableMasques<>::mots_par_case(33), 2u);
  EXPECT_EQ(ci::TableMasques<>::mots_par_case(128), 5u);
  comparer_masques<1>(21, 0, 31);
  comparer_masques<1>(28, 3000, 32);
  comparer_masques<1>(29, 0, 33);
  comparer_masques<1>(32, 500, 34);
  comparer_masques<2>(33, 0, 35);
  comparer_masques<2>(55, 2000, 36);
  comparer_masques<2>(60, 0, 37);
  comparer_masques<2>(61, 0, 38);
  comparer_masques<3>(77, 1000, 39);
  comparer_masques<3>(96, 0, 40);
  comparer_masques<4>(128, 0, 41);
}

TEST(TableCompacte, KeysSharingFirstWordStayDistinct) {
  ci::TableCompacte<std::uint64_t> t(64);
  CleKmer a, b;
  a.mots = {5, 1, 0, 0};
  b.mots = {5, 2, 0, 0};
  t.obtenir_ou_inserer(a, 10);
  EXPECT_TRUE(t.obtenir_ou_inserer(b, 20).second);
  EXPECT_FALSE(t.obtenir_ou_inserer(a, 99).second);
  EXPECT_EQ(*t.get(a), 10u);
  EXPECT_EQ(*t.get(b), 20u);
  EXPECT_DEATH(ci::TableCompacte<std::uint32_t>(0), "taille de clé hors limites : 0");
  EXPECT_DEATH(ci::TableCompacte<std::uint32_t>(129), "taille de clé hors limites : 129");
}

TEST(Tranche, PiecesAreCutInPlaceAndGoBackAlone) {
  // Pieces of two pages: the region starts on a large page, so every piece is whole pages.
  constexpr std::size_t PIECE = 8192;
  ci::Tranche t(4, PIECE);
  ASSERT_NE(t.debut(), nullptr);
  EXPECT_GE(t.taille(), 4 * PIECE);
  auto* base = const_cast<std::uint8_t*>(t.debut());
  for (std::size_t i = 0; i < 4; ++i) {
    auto* a = static_cast<std::uint8_t*>(t.prendre(i, 100));
    auto* b = static_cast<std::uint8_t*>(t.prendre(i, 1));
    EXPECT_EQ(a, base + i * PIECE) << i;
    EXPECT_EQ(b, a + 128) << i;  // the first piece rounded to a line
    EXPECT_EQ(t.prendre(i, PIECE - 192), b + 64) << i;  // the rest of the piece, exactly
    EXPECT_EQ(t.prendre(i, 1), nullptr) << i;           // used up
  }
  EXPECT_EQ(t.prendre(4, 1), nullptr);  // no such piece
  EXPECT_EQ(t.prendre(0, 0), nullptr);
  std::fill(base, base + 4 * PIECE, std::uint8_t{0x5A});
  t.rendre(1, 3);
  for (std::size_t i = 0; i < 4 * PIECE; ++i) {
    const bool rendu = i >= PIECE && i < 3 * PIECE;
    ASSERT_EQ(base[i], rendu ? 0 : 0x5A) << i;
  }
  t.rendre(3, 9);  // past the last piece: up to it
  EXPECT_EQ(base[3 * PIECE], 0);
  EXPECT_EQ(base[0], 0x5A);
}

TEST(Tranche, TablesCutFromPiecesMatchHeapTablesAndOutgrowThem) {
  using Alloc = ci::AllocTranche<std::uint8_t>;
  // k, keys reserved for, keys inserted: within the reserve, at it, and past it (the table grows
  // out of its piece onto the heap, the piece's arrays handed back to the region).
  struct Cas {
    std::size_t k, reserve, n;
  };
  const Cas cas[] = {{21, 100, 60}, {33, 100, 100}, {55, 50, 400}, {77, 10, 300}, {128, 64, 64}};
  std::mt19937_64 g(21);
  for (const Cas& c : cas) {
    const std::size_t mots = orvan::graphasm::core_types::rtseq::mots_utiles(c.k);
    const std::size_t octets = ci::TableCompacte<std::uint8_t, Alloc>::octets_pour(c.reserve, c.k);
    ci::Tranche region(3, octets);
    std::vector<ci::TableCompacte<std::uint8_t, Alloc>> coupees;
    std::vector<ci::TableCompacte<std::uint8_t>> tas;
    for (std::size_t i = 0; i < 3; ++i) {
      coupees.emplace_back(c.k);
      tas.emplace_back(c.k);
      coupees[i].fixer_allocateur(Alloc(&region, i));
      coupees[i].reserver(c.reserve);
      tas[i].reserver(c.reserve);
      EXPECT_EQ(coupees[i].capacite(), tas[i].capacite());
    }
    // The three reserves fill their pieces: nothing is left for a fourth array.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(region.prendre(i, 64), nullptr) << "k=" << c.k;
    std::vector<CleKmer> cles;
    for (std::size_t i = 0; i < 3 * c.n; ++i) {
      const CleKmer cle = orvan::graphasm::core_types::RtSeq::from_acgt(essais::aleatoire(g, c.k)).cle();
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << (g() % 8));
      *coupees[i % 3].obtenir_ou_inserer(cle, 0).first |= bit;
      *tas[i % 3].obtenir_ou_inserer(cle, 0).first |= bit;
      cles.push_back(cle);
    }
    for (std::size_t i = 0; i < cles.size(); ++i) ASSERT_EQ(*coupees[i % 3].get(cles[i]), *tas[i % 3].get(cles[i]));
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(coupees[i].len(), tas[i].len());
      const std::size_t n = tas[i].len();
      std::vector<std::uint64_t> a(n * mots), b(n * mots);
      std::vector<std::uint8_t> va(n), vb(n);
      coupees[i].vider_trie_vers(a.data(), va.data());
      tas[i].vider_trie_vers(b.data(), vb.data());
      EXPECT_EQ(a, b) << "k=" << c.k << " table " << i;
      EXPECT_EQ(va, vb) << "k=" << c.k << " table " << i;
      EXPECT_EQ(coupees[i].capacite(), 0u);
    }
    // Emptied, a table holds nothing of the region: it may go back whole, and the table, given
    // arrays again, takes them from the heap.
    region.rendre(0, 3);
    coupees[0].reserver(c.reserve);
    *coupees[0].obtenir_ou_inserer(cles[0], 0).first = 3;
    EXPECT_EQ(*coupees[0].get(cles[0]), 3);
  }
  // A table that already holds arrays keeps its allocator.
  ci::TableCompacte<std::uint8_t, Alloc> pleine(21);
  pleine.reserver(4);
  EXPECT_DEATH(pleine.fixer_allocateur(Alloc()), "table non vide");
}

TEST(CarteCompacte, RemovalKeepsEveryOtherKeyReachable) {
  std::mt19937_64 g(4);
  const auto cles = essais::cles_distinctes(g, 20000, 33);
  ci::CarteCompacte carte(33);
  std::map<CleKmer, CleKmer> ref;
  for (std::size_t i = 0; i < cles.size(); ++i) {
    carte.insert(cles[i], cles[(i + 1) % cles.size()]);
    ref[cles[i]] = cles[(i + 1) % cles.size()];
  }
  carte.insert(cles[0], cles[5]);  // overwrite
  ref[cles[0]] = cles[5];
  for (std::size_t i = 0; i < cles.size(); i += 2) {
    carte.remove(cles[i]);
    ref.erase(cles[i]);
  }
  EXPECT_EQ(carte.len(), ref.size());
  for (const auto& c : cles) {
    const auto v = carte.get(c);
    const auto it = ref.find(c);
    ASSERT_EQ(v.has_value(), it != ref.end());
    if (v) {
      EXPECT_EQ(*v, it->second);
    }
  }
  for (std::size_t i = 1; i < cles.size(); i += 2) carte.remove(cles[i]);
  EXPECT_EQ(carte.len(), 0u);
  EXPECT_FALSE(carte.contains_key(cles[1]));
}
