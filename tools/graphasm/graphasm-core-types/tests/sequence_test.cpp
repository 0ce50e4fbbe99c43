#include "orvan/graphasm/core_types/sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/nucleotide.hpp"

namespace ct = orvan::graphasm::core_types;
using ct::Sequence;

namespace {
// Capital A C G T complemented, any other byte read as A (the fixtures hold bases only).
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'A'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}
}  // namespace

TEST(Sequence, ReverseViewsOfSubrangesReadTheRightBases) {
  const Sequence s = Sequence::depuis_texte("AACCGGTT");
  const Sequence milieu = s.subseq(2, 6);
  EXPECT_EQ(milieu.to_string_seq(), "CCGG");
  const Sequence rc = milieu.complement_view();
  EXPECT_EQ(rc.to_string_seq(), "CCGG");
  EXPECT_TRUE(rc.is_rtl());
  EXPECT_EQ(rc.subseq(0, 3).to_string_seq(), "CCG");
  EXPECT_EQ(rc.tampon(), s.tampon());  // views share the buffer
}

TEST(Sequence, ViewsAgreeWithTextOverWordBoundaries) {
  std::mt19937_64 g(7);
  for (std::size_t n : {1u, 31u, 32u, 33u, 64u, 65u, 150u}) {
    std::string t(n, 'A');
    for (auto& c : t) c = "ACGT"[g() % 4];
    const Sequence s = Sequence::depuis_texte(t);
    ASSERT_EQ(s.to_string_seq(), t);
    const std::string rc = revcomp(t);
    ASSERT_EQ(s.complement_view().to_string_seq(), rc);
    for (std::size_t a = 0; a <= n; a += 7) {
      for (std::size_t b = a; b <= n; b += 5) {
        ASSERT_EQ(s.subseq(a, b).to_string_seq(), t.substr(a, b - a));
        ASSERT_EQ(s.complement_view().subseq(a, b).to_string_seq(), rc.substr(a, b - a));
      }
    }
    if (n <= 128) {
      EXPECT_EQ(s.start_rseq(n).texte(), t);
      EXPECT_EQ(s.complement_view().end_rseq(n).texte(), rc);
    }
  }
}

// Packed words with bits set past the length (as a buffer grown by whole words holds them): the
// sequence is the first bases only, equal to the one made from their letters.
TEST(Sequence, FromWordsTakesTheFirstBasesOnly) {
  std::mt19937_64 g(13);
  for (std::size_t n : {0u, 1u, 31u, 32u, 33u, 64u, 65u, 150u}) {
    std::vector<std::uint64_t> mots((n + 31) / 32 + 1);
    for (auto& m : mots) m = g();
    std::string t(n, 'A');
    for (std::size_t i = 0; i < n; ++i) t[i] = "ACGT"[(mots[i / 32] >> (2 * (i % 32))) & 3];
    const Sequence s = Sequence::depuis_mots(mots, n);
    EXPECT_EQ(s.len(), n);
    EXPECT_EQ(s.to_string_seq(), t);
    EXPECT_TRUE(s == Sequence::depuis_texte(t)) << n;
    EXPECT_EQ(Sequence::raw_cmp(s, Sequence::depuis_texte(t)), 0) << n;
    EXPECT_EQ(s.complement_view().to_string_seq(), revcomp(t));
  }
  EXPECT_DEATH(Sequence::depuis_mots(std::vector<std::uint64_t>(1), 33), "assez de mots");
}

TEST(Sequence, AssemblerConcatenatesForwardAndReverseParts) {
  const Sequence a = Sequence::depuis_texte("ACGTTGCA");
  const Sequence b = Sequence::depuis_texte("GGGATC");
  const std::vector<Sequence> parts{a.subseq(1, 8), b.complement_view(), Sequence()};
  const Sequence r = Sequence::assembler(parts);
  EXPECT_EQ(r.to_string_seq(), "CGTTGCA" + revcomp("GGGATC"));
  EXPECT_FALSE(r.is_rtl());
  EXPECT_EQ(Sequence::assembler({}).tampon(), Sequence().tampon());
  EXPECT_EQ(Sequence::depuis_texte("").tampon(), Sequence().tampon());
}

// Views of every kind (whole, reversed, cut on either side, empty, of lengths around a word's 32
// bases) regrouped: each reads its bases as before, forward, from a buffer shared with its
// neighbours in the list (a stretch of them a buffer, never split), and the comparisons that sort
// the paths order them as before. Enough bases for several buffers, and one view longer than a
// buffer's stretch.
TEST(Sequence, RegroupedViewsReadTheSameBasesFromSharedBuffers) {
  std::mt19937_64 g(19);
  std::vector<Sequence> vues;
  std::vector<std::string> textes;
  for (std::size_t i = 0; i < 20000; ++i) {
    const std::size_t n = i == 10000 ? 300000 : std::vector<std::size_t>{1, 31, 32, 33, 56, 64, 65, 78, 97, 200}[i % 10];
    std::string t(n + 4, 'A');
    for (auto& c : t) c = "ACGT"[g() % 4];
    const Sequence s = Sequence::depuis_texte(t);
    switch (i % 5) {
      case 0: vues.push_back(s); textes.push_back(t); break;
      case 1: vues.push_back(s.complement_view()); textes.push_back(revcomp(t)); break;
      case 2: vues.push_back(s.subseq(3, n + 3)); textes.push_back(t.substr(3, n)); break;
      case 3: vues.push_back(s.complement_view().subseq(1, n + 2)); textes.push_back(revcomp(t).substr(1, n + 1)); break;
      default: vues.push_back(i % 10 == 4 ? Sequence() : s.subseq(n, n)); textes.emplace_back(); break;
    }
  }
  std::vector<Sequence> avant = vues;
  Sequence::regrouper(vues);
  std::vector<const void*> tampons;  // in the order they first appear
  for (std::size_t i = 0; i < vues.size(); ++i) {
    ASSERT_EQ(vues[i].to_string_seq(), textes[i]) << i;
    ASSERT_EQ(vues[i], avant[i]) << i;
    if (i > 0) {
      ASSERT_EQ(Sequence::raw_cmp(vues[i - 1], vues[i]), Sequence::raw_cmp(avant[i - 1], avant[i])) << i;
    }
    if (vues[i].is_empty()) continue;
    ASSERT_FALSE(vues[i].is_rtl()) << i;
    ASSERT_NE(vues[i].tampon(), avant[i].tampon()) << i;
    if (tampons.empty() || tampons.back() != vues[i].tampon()) {
      ASSERT_EQ(std::find(tampons.begin(), tampons.end(), vues[i].tampon()), tampons.end()) << i;
      tampons.push_back(vues[i].tampon());
    }
  }
  // About 0.8 M bases of short views around the long one's 0.3 M: five buffers, the long view's alone.
  EXPECT_EQ(tampons.size(), 5u);
  EXPECT_NE(vues[9998].tampon(), vues[10000].tampon());
  EXPECT_NE(vues[10001].tampon(), vues[10000].tampon());
  std::vector<Sequence> aucune;
  Sequence::regrouper(aucune);
  std::vector<Sequence> vides{Sequence(), Sequence()};
  Sequence::regrouper(vides);
  EXPECT_EQ(vides[0].tampon(), nullptr);
}

// Views that meet end to start by r bases, laid behind one another: a straight run given out of
// order (some reversed), a ring of three, a view followed by two candidates, a view whose ends are
// the same bases, one shorter than r and an empty one. Each reads its bases as before, forward; a
// view and the follower it took share the r bases in one buffer; the ring stays open; a view takes
// one follower at most.
TEST(Sequence, RegroupedViewsShareTheBasesWhereTheyMeet) {
  for (const std::size_t r : {std::size_t{21}, std::size_t{64}, std::size_t{77}}) {
    std::mt19937_64 g(r);
    const auto hasard = [&](std::size_t n) {
      std::string t(n, 'A');
      for (auto& c : t) c = "ACGT"[g() % 4];
      return t;
    };
    // The straight run: pieces [40i, 40i + r + 40) of one text, each r bases into the next.
    const std::string long_ = hasard(40 * 12 + r);
    std::vector<std::string> textes;
    for (std::size_t i = 0; i < 12; ++i) textes.push_back(long_.substr(40 * i, r + 40));
    const std::size_t ANNEAU = textes.size();  // three pieces closing a ring: c's end is a's start
    const std::string m1 = hasard(r), m2 = hasard(r), m3 = hasard(r);
    textes.push_back(m1 + hasard(5) + m2);
    textes.push_back(m2 + hasard(9) + m3);
    textes.push_back(m3 + hasard(3) + m1);
    const std::size_t FOURCHE = textes.size();  // one view, two that start with its last bases
    const std::string m4 = hasard(r);
    textes.push_back(hasard(7) + m4);
    textes.push_back(m4 + hasard(11));
    textes.push_back(m4 + hasard(13));
    const std::size_t BOUCLE = textes.size();  // its first and last r bases are the same
    const std::string m5 = hasard(r);
    textes.push_back(m5 + hasard(6) + m5);
    const std::size_t COURTE = textes.size();
    textes.push_back(hasard(r - 1));
    textes.emplace_back();
    // In the list: the run backwards and shuffled with the rest, every third view reversed.
    std::vector<std::size_t> rang(textes.size());
    for (std::size_t i = 0; i < rang.size(); ++i) rang[i] = i;
    std::shuffle(rang.begin(), rang.end(), g);
    std::vector<Sequence> vues(textes.size());
    for (std::size_t i = 0; i < textes.size(); ++i) {
      const Sequence s = Sequence::depuis_texte(i % 3 == 0 ? revcomp(textes[i]) : textes[i]);
      vues[rang[i]] = i % 3 == 0 ? s.complement_view() : s;
    }
    Sequence::regrouper(vues, r);
    const auto vue = [&](std::size_t i) -> const Sequence& { return vues[rang[i]]; };
    // Whether b lies right behind a, their r bases shared.
    const auto suit = [&](std::size_t a, std::size_t b) {
      return vue(a).tampon() == vue(b).tampon() && vue(b).from_pos() + r == vue(a).from_pos() + vue(a).len();
    };
    for (std::size_t i = 0; i < textes.size(); ++i) {
      ASSERT_EQ(vue(i).to_string_seq(), textes[i]) << r << " " << i;
      if (!textes[i].empty()) {
        ASSERT_FALSE(vue(i).is_rtl()) << r << " " << i;
      }
    }
    for (std::size_t i = 0; i + 1 < ANNEAU; ++i) EXPECT_TRUE(suit(i, i + 1)) << r << " " << i;
    const int liens = int{suit(ANNEAU, ANNEAU + 1)} + int{suit(ANNEAU + 1, ANNEAU + 2)} + int{suit(ANNEAU + 2, ANNEAU)};
    EXPECT_EQ(liens, 2) << r;
    EXPECT_EQ(int{suit(FOURCHE, FOURCHE + 1)} + int{suit(FOURCHE, FOURCHE + 2)}, 1) << r;
    EXPECT_FALSE(suit(BOUCLE, BOUCLE)) << r;
    EXPECT_EQ(vue(COURTE + 1).tampon(), nullptr);
  }
}

// Many views whose ends are drawn from a few thousand r-base knots, so that most ends have several
// candidate followers and some views start and end on one knot; every third view reversed. The
// links laid are those of the rule, worked out on the texts: each view in the list's order takes
// the first view in the list's order that starts with its last r bases, is not itself and is not
// taken yet. Every link laid is one of them, and one is missing only where its follower opens a
// buffer or a ring.
TEST(Sequence, RegroupedViewsFollowTheFirstFreeStartInListOrder) {
  constexpr std::size_t r = 21, N = 40000, NOEUDS = 3000;
  std::mt19937_64 g(5);
  const auto hasard = [&](std::size_t n) {
    std::string t(n, 'A');
    for (auto& c : t) c = "ACGT"[g() % 4];
    return t;
  };
  std::vector<std::string> noeuds(NOEUDS);
  for (auto& m : noeuds) m = hasard(r);
  std::vector<std::string> textes(N);
  std::vector<Sequence> vues(N);
  for (std::size_t i = 0; i < N; ++i) {
    textes[i] = noeuds[g() % NOEUDS] + hasard(g() % 20) + noeuds[g() % NOEUDS];
    vues[i] =
        i % 3 == 0 ? Sequence::depuis_texte(revcomp(textes[i])).complement_view() : Sequence::depuis_texte(textes[i]);
  }
  std::map<std::string, std::vector<std::size_t>> par_debut;
  for (std::size_t i = 0; i < N; ++i) par_debut[textes[i].substr(0, r)].push_back(i);
  constexpr std::size_t SANS = ~std::size_t{0};
  std::vector<std::size_t> suivant(N, SANS), precedent(N, SANS);
  for (std::size_t p = 0; p < N; ++p) {
    for (const std::size_t v : par_debut[textes[p].substr(textes[p].size() - r)]) {
      if (v == p || precedent[v] != SANS) continue;
      suivant[p] = v;
      precedent[v] = p;
      break;
    }
  }
  // The rings: views never reached from a chain's first view.
  std::vector<bool> atteint(N, false);
  for (std::size_t v = 0; v < N; ++v)
    if (precedent[v] == SANS)
      for (std::size_t w = v; w != SANS; w = suivant[w]) atteint[w] = true;
  std::size_t anneaux = 0;
  for (std::size_t v = 0; v < N; ++v) {
    if (atteint[v]) continue;
    ++anneaux;
    for (std::size_t w = v; !atteint[w]; w = suivant[w]) atteint[w] = true;
  }
  Sequence::regrouper(vues, r);
  std::map<std::pair<const void*, std::uint64_t>, std::size_t> par_fin;  // (buffer, end) -> view
  for (std::size_t i = 0; i < N; ++i) {
    ASSERT_EQ(vues[i].to_string_seq(), textes[i]) << i;
    ASSERT_FALSE(vues[i].is_rtl()) << i;
    par_fin[{vues[i].tampon(), vues[i].from_pos() + vues[i].len()}] = i;
  }
  std::size_t liens = 0, manquants = 0;
  for (std::size_t v = 0; v < N; ++v) {
    const auto a = par_fin.find({vues[v].tampon(), vues[v].from_pos() + r});
    const bool lie = vues[v].from_pos() > 0 && a != par_fin.end() && a->second != v;
    if (lie) {
      ASSERT_EQ(precedent[v], a->second) << v;
      ++liens;
    } else if (precedent[v] != SANS && vues[v].from_pos() != 0) {
      ++manquants;
    }
  }
  EXPECT_LE(manquants, anneaux);
  EXPECT_GT(liens, N / 2);
  EXPECT_GT(anneaux, 0u);
}

TEST(Sequence, EqualityComparesBasesInViewOrder) {
  const Sequence pal = Sequence::depuis_texte("ACGT");
  EXPECT_EQ(pal, pal.complement_view());
  EXPECT_FALSE(Sequence::depuis_texte("ACGA") == Sequence::depuis_texte("ACGA").complement_view());
  EXPECT_FALSE(Sequence::depuis_texte("AC") == Sequence::depuis_texte("ACG"));
}

TEST(SequenceDeath, OutOfRangeViewsStop) {
  const Sequence s = Sequence::depuis_texte("ACGT");
  EXPECT_DEATH(s.subseq(3, 5), "to >= from && to <= self.len");
  EXPECT_DEATH(s.get(4), "index < self.len");
  EXPECT_DEATH(Sequence::depuis_texte("ACNT"), "Invalid nucleotide: N");
}

TEST(Sequence, PartialCmpOrdersByLengthThenBases) {
  struct Cas {
    const char *a, *b;
    int attendu;
  };
  const Cas cas[] = {{"TTT", "AAAA", -1}, {"ACG", "ACT", -1}, {"GA", "CT", 1}, {"ACGT", "ACGT", 0}};
  for (const auto& c : cas) {
    EXPECT_EQ(Sequence::partial_cmp_seq(Sequence::depuis_texte(c.a), Sequence::depuis_texte(c.b)), c.attendu)
        << c.a << " " << c.b;
  }
  // Reverse views compare in view order.
  EXPECT_EQ(Sequence::partial_cmp_seq(Sequence::depuis_texte("AAC").complement_view(), Sequence::depuis_texte("GTA")),
            1);
}

TEST(Sequence, RawWordsMatchTheViewWhateverItsOffsetOrDirection) {
  std::mt19937_64 g(11);
  std::string t(100, 'A');
  for (auto& c : t) c = "ACGT"[g() % 4];
  const Sequence s = Sequence::depuis_texte(t);
  // Reference: the view's bases repacked into a fresh buffer, whose stored words are the raw words.
  const auto attendu = [](const Sequence& v, std::size_t i) {
    return Sequence::depuis_texte(v.to_string_seq()).mot_brut(i);
  };
  const Sequence vues[] = {s, s.subseq(0, 40), s.subseq(3, 77), s.complement_view(), s.complement_view().subseq(0, 33)};
  for (const Sequence& v : vues) {
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(v.mot_brut(i), attendu(v, i)) << v.to_string_seq() << " " << i;
  }
  // A prefix view starting at offset 0 does not expose the bases that follow it.
  EXPECT_EQ(Sequence::depuis_texte("ACGTT").subseq(0, 2).mot_brut(0), 0b0100u);
  EXPECT_EQ(Sequence::depuis_texte("ACGT").mot_brut(0), 228u);
  EXPECT_EQ(Sequence::depuis_texte("ACGT").mot_brut(1), 0u);
}

TEST(Sequence, RawCmpOrdersByLengthThenPackedWords) {
  struct Cas {
    const char *a, *b;
    int attendu;
  };
  // Within a word the last base is the most significant, so "CA" (0b0001) < "AC" (0b0100).
  const Cas cas[] = {{"TTT", "AAAA", -1}, {"CA", "AC", -1}, {"AC", "CA", 1}, {"GGT", "GGT", 0}, {"", "", 0}};
  for (const auto& c : cas) {
    EXPECT_EQ(Sequence::raw_cmp(Sequence::depuis_texte(c.a), Sequence::depuis_texte(c.b)), c.attendu)
        << c.a << " " << c.b;
  }
  // A second word decides only when the first ties.
  const std::string a = std::string(32, 'A') + "C", b = std::string(32, 'A') + "G";
  EXPECT_LT(Sequence::raw_cmp(Sequence::depuis_texte(a), Sequence::depuis_texte(b)), 0);
  EXPECT_EQ(Sequence::raw_cmp(Sequence::depuis_texte("ACGT").complement_view(), Sequence::depuis_texte("ACGT")), 0);
}

// The word-at-a-time reads (views, concatenation, comparisons, text, k-mers) against a base-by-base
// reading of the same views, over random offsets, lengths and both directions.
TEST(Sequence, WordReadsAgreeWithBaseByBaseReadsOfEveryView) {
  std::mt19937_64 g(23);
  const auto bases = [](const Sequence& v) {
    std::string t(v.len(), 'A');
    for (std::size_t i = 0; i < v.len(); ++i) t[i] = "ACGT"[v.get(i)];
    return t;
  };
  const auto vue = [&](const Sequence& s) {
    const Sequence o = g() % 2 ? s.complement_view() : s;
    const std::size_t a = g() % (o.len() + 1), b = a + g() % (o.len() - a + 1);
    const Sequence v = o.subseq(a, b);
    return g() % 3 == 0 ? v.complement_view() : v;
  };
  std::vector<Sequence> sources;
  for (std::size_t n : {1u, 5u, 31u, 32u, 33u, 63u, 64u, 65u, 200u, 333u}) {
    std::string t(n, 'A');
    for (auto& c : t) c = "ACGT"[g() % 4];
    sources.push_back(Sequence::depuis_texte(t));
  }
  for (int essai = 0; essai < 3000; ++essai) {
    const Sequence v = vue(sources[g() % sources.size()]);
    const std::string t = bases(v);
    ASSERT_EQ(v.to_string_seq(), t);
    for (std::size_t i = 0; 32 * i <= v.len() + 32; ++i) {
      std::uint64_t w = 0;
      for (std::size_t j = 32 * i; j < std::min(v.len(), 32 * i + 32); ++j)
        w |= std::uint64_t{v.get(j)} << (2 * (j - 32 * i));
      ASSERT_EQ(v.mot_brut(i), w) << t << " " << i;
    }
    if (v.len() >= 1) {
      const std::size_t k = 1 + g() % std::min<std::size_t>(v.len(), 128);
      ASSERT_EQ(v.start_rseq(k).texte(), t.substr(0, k));
      ASSERT_EQ(v.end_rseq(k).texte(), t.substr(v.len() - k));
    }
    std::vector<Sequence> parts;
    std::string attendu;
    for (std::size_t j = g() % 5; j > 0; --j) {
      parts.push_back(vue(sources[g() % sources.size()]));
      attendu += bases(parts.back());
    }
    ASSERT_EQ(bases(Sequence::assembler(parts)), attendu);
    // Parts read from a position on, as merges cut the overlaps, against the cut texts.
    std::vector<const Sequence*> ptrs;
    std::vector<std::size_t> debuts;
    std::string coupe;
    for (const Sequence& p : parts) {
      ptrs.push_back(&p);
      debuts.push_back(g() % (p.len() + 1));
      coupe += bases(p).substr(debuts.back());
    }
    ASSERT_EQ(bases(Sequence::assembler(ptrs, debuts)), coupe);
    // Equal texts from other buffers, texts differing in one base, and other views.
    std::string u = t;
    if (!u.empty() && g() % 2) {
      const std::size_t p = g() % u.size();
      u[p] = "ACGT"[(std::string_view("ACGT").find(u[p]) + 1 + g() % 3) % 4];
    }
    for (const Sequence& w : {Sequence::depuis_texte(u), vue(sources[g() % sources.size()]), v.complement_view()}) {
      const std::string tw = bases(w);
      ASSERT_EQ(v == w, t == tw) << t << " " << tw;
      const int c = Sequence::partial_cmp_seq(v, w);
      const int r = t.size() != tw.size() ? (t.size() < tw.size() ? -1 : 1) : t.compare(tw);
      ASSERT_EQ(c < 0, r < 0) << t << " " << tw;
      ASSERT_EQ(c == 0, r == 0) << t << " " << tw;
    }
  }
}
