#include "orvan/graphasm/paired_info/kmer_mapper.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "kmer_mapper_essais.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"

namespace cg = orvan::graphasm::core_graph;
namespace ct = orvan::graphasm::core_types;
namespace pi = orvan::graphasm::paired_info;

using namespace kmer_mapper_test;

TEST(KmerMapper, UniformPositionsAreSymmetricFromBothEnds) {
  struct Cas {
    std::uint64_t de, vers;
    std::vector<std::uint64_t> attendu;
  };
  const std::vector<Cas> cas{{5, 3, {0, 0, 1, 2, 2}}, {3, 4, {0, 2, 3}}, {1, 1, {0}},
                             {4, 2, {0, 0, 1, 1}},    {2, 7, {1, 5}},    {3, 9, {1, 4, 7}}};
  for (const auto& c : cas) {
    std::vector<std::uint64_t> r;
    for (std::uint64_t i = 0; i < c.de; ++i) r.push_back(pi::UniformPositionAligner::get_position(c.de, c.vers, i));
    EXPECT_EQ(r, c.attendu) << c.de << " -> " << c.vers;
  }
}

TEST(KmerMapper, RemapSpreadsOldWindowsOverTheNewEdge) {
  std::mt19937_64 alea(3);
  const std::size_t k = 6;
  {  // 5 windows onto 3
    pi::KmerMap m(k);
    const std::string ancien = hasard(alea, k + 4), nouveau = hasard(alea, k + 2);
    m.remap_kmers(ancien, nouveau);
    EXPECT_EQ(destinations(m, ancien, nouveau), (std::vector<int>{0, 0, 1, 2, 2}));
    EXPECT_EQ(m.len(), 5u);
    EXPECT_FALSE(m.est_normalisee());
  }
  // 3 windows onto 4: the middle window goes to the left central window exactly when the letters
  // both central windows share read smaller than their reverse complement; the conjugate glue
  // makes the mirrored choice.
  for (int essai = 0; essai < 20; ++essai) {
    pi::KmerMap m(k);
    const std::string ancien = hasard(alea, k + 2), nouveau = hasard(alea, k + 3);
    m.remap_kmers(ancien, nouveau);
    m.remap_kmers(inverse(ancien), inverse(nouveau));
    const std::string communes = nouveau.substr(2, k - 1);
    const int milieu = communes < inverse(communes) ? 1 : 2;
    EXPECT_EQ(destinations(m, ancien, nouveau), (std::vector<int>{0, milieu, 3})) << ancien << " " << nouveau;
    EXPECT_EQ(destinations(m, inverse(ancien), inverse(nouveau)), (std::vector<int>{0, 3 - milieu, 3}));
  }
}

TEST(KmerMapper, RemapKeepsFirstReplacementsAndNeverClosesACycle) {
  std::mt19937_64 alea(5);
  const std::size_t k = 5;
  const std::string a = hasard(alea, k), b = hasard(alea, k), c = hasard(alea, k);
  {  // a window already mapped keeps its first replacement
    pi::KmerMap m(k);
    m.remap_kmers(a, b);
    m.remap_kmers(a, c);
    EXPECT_EQ(m.substitute(cle(a)), cle(b));
    EXPECT_EQ(m.len(), 1u);
  }
  {  // gluing back: b's entry is removed and b maps to a
    pi::KmerMap m(k);
    m.remap_kmers(a, b);
    m.remap_kmers(b, a);
    EXPECT_EQ(m.len(), 1u);
    EXPECT_FALSE(m.can_substitute(cle(a)));
    EXPECT_EQ(m.substitute(cle(b)), cle(a));
  }
  {  // a window of the kept edge whose chain ends elsewhere blocks the recording
    pi::KmerMap m(k);
    m.remap_kmers(b, c);
    m.remap_kmers(a, b);
    EXPECT_FALSE(m.can_substitute(cle(a)));
    EXPECT_EQ(m.substitute(cle(b)), cle(c));
  }
  {  // identical windows are not recorded; a chain a -> b -> c normalises to roots
    pi::KmerMap m(k);
    m.remap_kmers(a, a);
    EXPECT_EQ(m.len(), 0u);
    m.remap_kmers(b, c);
    pi::KmerMap n(k);
    n.remap_kmers(a, b);
    n.remap_kmers(b, c);  // b was not a key: recorded, a's chain now runs a -> b -> c
    EXPECT_EQ(n.substitute(cle(a)), cle(c));
    n.normalize();
    EXPECT_TRUE(n.est_normalisee());
    for (const auto& [x, v] : n.iter()) EXPECT_FALSE(n.can_substitute(v));
    const auto avant = n.iter();
    n.normalize();
    EXPECT_EQ(n.iter(), avant);
  }
}

TEST(KmerMapper, CompactMapMatchesAnOrderedMapThroughInsertionsAndRemovals) {
  for (const std::size_t k : {3u, 33u, 128u}) {
    std::mt19937_64 alea(k);
    pi::CarteCompacte c(k);
    std::map<ct::CleKmer, ct::CleKmer> ref;
    // Few distinct keys at k = 3, so removals hit long probe runs.
    for (int i = 0; i < 6000; ++i) {
      const auto x = cle(hasard(alea, k)), v = cle(hasard(alea, k));
      if (alea() % 3 == 0) {
        EXPECT_EQ(c.retirer(x), ref.erase(x) == 1);
      } else {
        c.insert(x, v);
        ref[x] = v;
      }
    }
    ASSERT_EQ(c.len(), ref.size()) << k;
    for (const auto& [x, v] : ref) ASSERT_EQ(c.get(x), v) << k;
    std::size_t vus = 0;
    c.pour_chaque([&](const ct::CleKmer& x, const ct::CleKmer& v) {
      ++vus;
      EXPECT_EQ(ref.at(x), v);
    });
    EXPECT_EQ(vus, ref.size());
  }
  EXPECT_DEATH(pi::CarteCompacte(0), "taille de clé hors limites : 0");
  EXPECT_DEATH(pi::KmerMap(129), "taille de clé hors limites : 129");
}

TEST(KmerMapper, BinaryDump) {
  std::ostringstream vide;
  pi::KmerMap(56).bin_write(vide);
  EXPECT_EQ(vide.str(), std::string("\x38", 1) + std::string(8, '\0'));

  pi::KmerMap m(40);  // two words per window
  std::mt19937_64 alea(9);
  const std::string a = hasard(alea, 40), b = hasard(alea, 40);
  m.remap_kmers(a, b);
  std::ostringstream o;
  m.bin_write(o);
  const std::string s = o.str();
  ASSERT_EQ(s.size(), 9u + 32u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 40u);
  EXPECT_EQ(s[1], 1);
  const auto mot = [&](std::size_t debut) {
    std::uint64_t x = 0;
    for (int i = 7; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(s[debut + static_cast<std::size_t>(i)]);
    return x;
  };
  EXPECT_EQ(mot(9), cle(a).mots[0]);
  EXPECT_EQ(mot(17), cle(a).mots[1]);
  EXPECT_EQ(mot(25), cle(b).mots[0]);
  EXPECT_EQ(mot(33), cle(b).mots[1]);
}

TEST(KmerMapper, FollowsGraphGluesOnBothStrands) {
  const std::size_t K = 5;
  cg::ObservableGraph<cg::TM> g(cg::TM{K});
  auto owned = std::make_unique<pi::KmerMapper>(g.core(), K + 1);
  g.add_action_handler(std::move(owned));
  const auto a = g.add_vertex(0), b = g.add_vertex(0);
  std::mt19937_64 alea(1);
  const std::string s1 = hasard(alea, K + 4);
  std::string s2 = s1;
  s2[4] = s1[4] == 'C' ? 'G' : 'C';  // every window of s2 holds the changed letter
  const auto e1 = g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(s1), 0, 0});
  const auto e2 = g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(s2), 0, 0});
  {
    auto h = g.handler<pi::KmerMapper>();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->name(), "KmerMapper");
    EXPECT_EQ(h->debug(), "KmerMapper { ksize: 6, size: 0 }");
  }
  g.glue_edges(e2, e1);
  auto h = g.handler<pi::KmerMapper>();
  const pi::KmerMap& m = h->carte();
  EXPECT_EQ(m.len(), 8u);  // four windows on each strand
  // Every window of the removed edge, on both strands, now leads to a window of the kept text.
  for (const std::string& t : {s2, inverse(s2)}) {
    const std::string garde = t == s2 ? s1 : inverse(s1);
    for (std::size_t j = 0; j + K + 1 <= t.size(); ++j) {
      const auto w = m.substitute(cle(t.substr(j, K + 1)));
      EXPECT_NE(garde.find(ct::RtSeq(w.mots, K + 1).texte()), std::string::npos) << j;
    }
  }
  EXPECT_EQ(h->debug(), "KmerMapper { ksize: 6, size: " + std::to_string(m.len()) + " }");
}

// A glue's windows wait apart until its conjugate's come, then share a slot with them; a glue back
// that removes one of a pair (a cycle) sends the other apart, the conjugate glue back pairs them
// again; a normalisation whose roots no longer mirror splits a pair. At each step the map answers
// as the plain one.
TEST(KmerMapper, WindowsShareASlotWithTheirReverseComplementWhileTheirValuesMirror) {
  for (const std::size_t k : {33u, 56u}) {
    SCOPED_TRACE(k);
    std::mt19937_64 alea(k);
    const std::string a = hasard(alea, 150), b = hasard(alea, 150), c = hasard(alea, 150);
    const std::size_t n = 150 - k + 1;
    pi::KmerMap m(k);
    FormeDeReference ref(k);
    const auto coller = [&](const std::string& x, const std::string& y) {
      m.remap_kmers(x, y);
      ref.remap(x, y);
    };
    const auto comme_la_reference = [&] {
      ASSERT_EQ(triees(m.iter()), triees(ref.paires()));
      for (const std::string& s : {a, b, c, inverse(a), inverse(b), inverse(c)})
        for (std::size_t j = 0; j + k <= s.size(); ++j) {
          ASSERT_EQ(m.can_substitute(cle(s.substr(j, k))), ref.carte.contient(cle(s.substr(j, k)))) << j;
          ASSERT_EQ(m.substitute(cle(s.substr(j, k))), ref.substitute(cle(s.substr(j, k)))) << j;
        }
    };
    struct Etape {
      std::string ancien, nouveau;
      std::size_t cles, apart;
    };
    const std::vector<Etape> etapes = {
        {a, b, n, n},                             // alone until its conjugate
        {inverse(a), inverse(b), 2 * n, 0},       // paired
        {b, a, 2 * n, 2 * n},                     // a's windows leave (cycles): their reverse complements go apart
        {inverse(b), inverse(a), 2 * n, 0},       // b onto a, both strands: paired again
        {a, c, 3 * n, n},                         // a -> c on one strand only
    };
    for (const Etape& e : etapes) {
      coller(e.ancien, e.nouveau);
      EXPECT_EQ(m.len(), e.cles);
      EXPECT_EQ(m.len_apart(), e.apart);
      comme_la_reference();
    }
    // b -> a -> c on one strand, rc(b) -> rc(a) on the other: the roots no longer mirror.
    m.normalize();
    ref.normalize();
    EXPECT_EQ(m.len(), 3 * n);
    EXPECT_EQ(m.len_apart(), 3 * n);
    comme_la_reference();
  }
  // A hairpin is its own conjugate: its windows pair among themselves, and at even k the middle
  // one, its own reverse complement, takes a slot alone.
  for (const std::size_t k : {33u, 56u}) {
    SCOPED_TRACE(k);
    std::mt19937_64 alea(k + 1);
    const std::string s = hasard(alea, 60), t = hasard(alea, 60);
    const std::string epingle = s + inverse(s), autre = t + inverse(t);
    pi::KmerMap m(k);
    FormeDeReference ref(k);
    m.remap_kmers(epingle, autre);
    ref.remap(epingle, autre);
    EXPECT_EQ(m.len(), 120 - k + 1);
    EXPECT_EQ(m.len_apart(), 0u);
    EXPECT_EQ(triees(m.iter()), triees(ref.paires()));
  }
}

// Random glue histories (see histoires_de_collages) for one key length of each word count, with
// the narrowest slots and the widest; every length runs in graphasm_paired_info_sweep_tests.
TEST(KmerMapper, CompactFormAnswersLikeThePackedFormOnRandomGlueHistoriesOfEachWordCount) {
  struct Cas {
    std::size_t k;
    unsigned bits_etroits;
  };
  for (const bool etroits : {false, true})
    for (const Cas c : {Cas{4, 10}, Cas{56, 14}, Cas{77, 14}, Cas{128, 14}}) {
      SCOPED_TRACE(c.k);
      histoires_de_collages(c.k, c.bits_etroits, etroits);
    }
}

// The handler applies the glues on its own thread: whatever the size of the caller's pool, across
// a read taken midway and lists long enough to make the caller wait, the map must be the one that
// the same remaps give in event order (a chain of glues whose texts differ by one letter, so that
// later remaps depend on the earlier ones).
TEST(KmerMapper, GluesAppliedOnItsThreadGiveTheMapOfRemapsInEventOrder) {
  const std::size_t K = 9;
  for (const int fils : {1, 2, 8}) {
    SCOPED_TRACE(fils);
    tbb::task_arena arene(fils);
    arene.execute([&] {
      cg::ObservableGraph<cg::TM> g(cg::TM{K});
      g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), K + 1));
      pi::KmerMap attendue(K + 1);
      const auto a = g.add_vertex(0), b = g.add_vertex(0);
      std::mt19937_64 alea(7 + static_cast<unsigned>(fils));
      std::string texte = hasard(alea, K + 30);
      const auto arete = [&](const std::string& t) {
        return g.add_edge(a, b, cg::TE{ct::Sequence::depuis_texte(t), 0, 0});
      };
      cg::EdgeId gardee = arete(texte);
      for (int i = 0; i < 9000; ++i) {  // 18,000 events: past the length that makes the caller wait
        std::string suivant = texte;
        suivant[alea() % suivant.size()] = "ACGT"[alea() % 4];
        const cg::EdgeId collee = gardee;
        const cg::EdgeId nouvelle = arete(suivant);
        gardee = g.glue_edges(collee, nouvelle);
        attendue.remap_kmers(texte, suivant);
        attendue.remap_kmers(inverse(texte), inverse(suivant));
        texte = suivant;
        if (i == 700) {
          auto h = g.handler<pi::KmerMapper>();
          ASSERT_EQ(h->len(), attendue.len());
        }
      }
      auto h = g.handler<pi::KmerMapper>();
      auto obtenu = h->carte().iter();
      auto voulu = attendue.iter();
      EXPECT_TRUE(obtenu == voulu);  // slot for slot, as the serial remaps leave them
      std::sort(obtenu.begin(), obtenu.end());
      std::sort(voulu.begin(), voulu.end());
      ASSERT_EQ(obtenu.size(), voulu.size());
      EXPECT_TRUE(obtenu == voulu);
    });
  }
}

// The log is kept in blocks of 2^23 bases: the windows of the glued texts that straddle the
// first boundary (as keys) and the second (as values) must read as the texts do.
TEST(KmerMapper, WindowsAcrossTheBlocksOfTheLogReadAsTheirTexts) {
  constexpr std::size_t BLOC = std::size_t{1} << 23;  // bases per block of the log
  for (const std::size_t k : {33u, 128u}) {
    SCOPED_TRACE(k);
    std::mt19937_64 alea(k);
    pi::KmerMap m(k);
    FormeDeReference ref(k);
    std::vector<std::string> anciens;
    std::uint64_t journal = 0;  // bases logged so far
    // Each glue and its conjugate, whose windows are read backwards from the same bases.
    const auto coller = [&](const std::string& ancien, const std::string& nouveau) {
      for (const bool conjuguee : {false, true}) {
        const std::string a = conjuguee ? inverse(ancien) : ancien, n = conjuguee ? inverse(nouveau) : nouveau;
        m.remap_kmers(a, n);
        ref.remap(a, n);
        anciens.push_back(a);
      }
      journal += ancien.size() + nouveau.size();
    };
    const auto muter = [&](std::string s) {
      for (std::size_t i = 0; i < s.size(); i += 1 + alea() % 40) s[i] = "ACGT"[alea() % 4];
      return s;
    };
    // A long kept text brings the log to 1,000 bases before the first boundary, so that every
    // window of the next removed text that straddles it is a key.
    const std::string a1 = hasard(alea, 200);
    coller(a1, hasard(alea, BLOC - 1000 - a1.size()));
    const std::string a2 = hasard(alea, 3000);
    coller(a2, muter(a2));
    // Then up to 2,000 bases before the second boundary, which the next kept text straddles.
    const std::string a3 = hasard(alea, 200);
    coller(a3, hasard(alea, 2 * BLOC - 2000 - journal - a3.size()));
    const std::string a4 = hasard(alea, 1500);
    coller(a4, muter(a4) + muter(a4));
    ASSERT_GT(journal, 2 * BLOC);
    EXPECT_EQ(m.bases_journalisees(), journal);  // the conjugate glues are read from the same bases
    ASSERT_EQ(triees(m.iter()), triees(ref.paires()));
    for (const auto& s : anciens)
      for (std::size_t j = 0; j + k <= s.size(); ++j) {
        const auto x = cle(s.substr(j, k));
        ASSERT_EQ(m.can_substitute(x), ref.carte.contient(x)) << j;
        ASSERT_EQ(m.substitute(x), ref.substitute(x)) << j;
      }
  }
}

// The glues of the graph hand over views of shared buffers: a view that starts anywhere in its
// buffer's words, read forwards or as a reverse complement, must map as its letters do, and the
// conjugate glue's views must be found in the log as the reverse complements of the first.
TEST(KmerMapper, ViewsOfSharedBuffersMapAsTheirLetters) {
  for (const std::size_t k : {5u, 32u, 56u, 128u}) {
    SCOPED_TRACE(k);
    std::mt19937_64 alea(40 + k);
    pi::KmerMap par_vues(k), par_lettres(k);
    // A view of `texte`: a window of a longer buffer, stored as is or as its reverse complement.
    const auto vue = [&](const std::string& texte) {
      const std::size_t avant = alea() % 70, apres = alea() % 40;
      const bool a_rebours = alea() % 2 == 0;
      const std::string tampon = hasard(alea, avant) + (a_rebours ? inverse(texte) : texte) + hasard(alea, apres);
      const ct::Sequence s = ct::Sequence::depuis_texte(tampon).subseq(avant, avant + texte.size());
      return a_rebours ? s.complement_view() : s;
    };
    std::string texte = hasard(alea, k + 3 * k);
    for (int t = 0; t < 300; ++t) {
      std::string suivant = texte.substr(alea() % 3);
      for (int i = 0; i < 3; ++i) suivant[alea() % suivant.size()] = "ACGT"[alea() % 4];
      if (alea() % 4 == 0 || suivant.size() < 2 * k) suivant += hasard(alea, 1 + alea() % 80);
      const ct::Sequence a = vue(texte), n = vue(suivant);
      ASSERT_EQ(a.to_string_seq(), texte);
      par_vues.remap_kmers(a, n);
      par_lettres.remap_kmers(texte, suivant);
      par_vues.remap_kmers(a.complement_view(), n.complement_view());
      par_lettres.remap_kmers(inverse(texte), inverse(suivant));
      texte = alea() % 3 == 0 ? hasard(alea, k + alea() % (3 * k)) : suivant;
    }
    ASSERT_GT(par_lettres.len(), 0u);
    EXPECT_EQ(par_vues.bases_journalisees(), par_lettres.bases_journalisees());
    EXPECT_EQ(par_vues.iter(), par_lettres.iter());
  }
}
