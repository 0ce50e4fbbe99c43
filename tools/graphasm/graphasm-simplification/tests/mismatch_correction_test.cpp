#include "orvan/graphasm/simplification/mismatch_correction.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "banc.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/core_types/nucl.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"
#include "orvan/graphasm/paired_info/pair_info_count.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace gs = orvan::graphasm::simplification;
namespace mc = orvan::graphasm::simplification::mismatch_correction;
using gs::EdgeId;
using gs::test::K;  // 5
using orvan::graphasm::core_types::RtSeq;

namespace {
mc::StatsArete stats_a(std::uint32_t p, mc::Comptes c) { return {{p, c}}; }

// An edge with a chosen sequence between two branching ends, so that compression stops at them.
struct Arete {
  gs::test::Banc b;
  EdgeId e;
  explicit Arete(const std::string& s, std::uint32_t couverture = 100) {
    const auto v = b.sommets(6);
    b.arete(v[0], v[1], 20, 100);
    b.arete(v[1], v[4], 20, 100);
    e = b.arete_seq(v[1], v[2], s, couverture);
    b.arete(v[5], v[2], 20, 100);
    b.arete(v[2], v[3], 20, 100);
  }
  std::string texte(EdgeId x) const { return b.c().edge_data(x).sequence.to_string_seq(); }
};
}  // namespace

TEST(MismatchCorrection, NumberFormat) {
  struct Cas {
    double x;
    const char* t;
  };
  const Cas cas[] = {{12.345678, "12.3457"}, {2.5, "2.5"},       {3, "3"},
                     {0.5, "0.5"},           {100000, "100000"}, {1234567, "1.234567e6"},
                     {0.000001, "1e-6"},     {0.0, "0"},         {std::numeric_limits<double>::infinity(), "inf"},
                     {std::nan(""), "-nan"}};
  for (const auto& c : cas) EXPECT_EQ(mc::format_g6(c.x), c.t) << c.t;
}

TEST(MismatchCorrection, WhichPositionsAreCorrected) {
  // K = 5; a sequence of 25 nucleotides is an edge of length 20: positions 5 .. 19 are examined.
  const std::string s = "ACGTAGGTCAACGTTGCAGTCATGA";
  Arete a(s);
  const auto& g = a.b.c();
  struct Cas {
    std::uint32_t p;
    mc::Comptes comptes;
    std::vector<std::pair<std::uint64_t, unsigned>> attendu;
  };
  const Cas cas[] = {
      {6, {0, 12, 5, 0}, {{6, 1}}},   // G: 12 > 2 * 5 + 1
      {6, {0, 11, 5, 0}, {}},         // 11 is not above 11
      {9, {0, 8, 8, 0}, {{9, 1}}},    // A at 9: the tie picks C before G
      {4, {0, 9, 0, 0}, {}},          // inside the first K
      {5, {0, 9, 0, 0}, {{5, 1}}},    // the first position examined, K
      {19, {0, 9, 0, 0}, {{19, 1}}},  // the last, L - 1
      {20, {0, 9, 0, 0}, {}},         // at L and beyond
  };
  for (const auto& c : cas) {
    const auto st = stats_a(c.p, c.comptes);
    EXPECT_EQ(mc::trouver_mismatches(g, a.e, &st, K), c.attendu) << c.p;
  }
  // Two qualifying positions closer than K + 1: only the first; the scan resumes K + 1 after it.
  mc::StatsArete deux{{6, {9, 0, 0, 0}}, {10, {0, 0, 9, 0}}, {12, {0, 0, 0, 0}}, {13, {9, 0, 0, 0}}};
  EXPECT_EQ(mc::trouver_mismatches(g, a.e, &deux, K),
            (std::vector<std::pair<std::uint64_t, unsigned>>{{6, 0}, {13, 0}}));
}

// The walk of every position from K to the edge's end, one by one, with absent counts as zeros.
std::vector<std::pair<std::uint64_t, unsigned>> mismatches_pas_a_pas(const std::string& texte, std::uint64_t L,
                                                                     const mc::StatsArete& stats) {
  std::vector<std::pair<std::uint64_t, unsigned>> r;
  for (std::uint64_t p = K; p < L;) {
    mc::Comptes c{};
    if (const auto it = stats.find(static_cast<std::uint32_t>(p)); it != stats.end()) c = it->second;
    unsigned m = 0;
    for (unsigned i = 1; i < 4; ++i)
      if (c[i] > c[m]) m = i;
    const unsigned n = static_cast<unsigned>(std::string_view("ACGT").find(texte[p]));
    if (static_cast<double>(c[m]) > 2.0 * static_cast<double>(c[n]) + 1.0) {
      r.emplace_back(p, m);
      p += K + 1;
    } else {
      ++p;
    }
  }
  return r;
}

TEST(MismatchCorrection, MismatchesOfRandomCountsAsThePositionByPositionWalk) {
  // Counts on few or many positions, some outside [K, L), weighing for or against the edge's letter,
  // with qualifying positions closer than K + 1 to each other.
  std::mt19937_64 alea(20261220);
  std::size_t trouvees = 0;
  for (int essai = 0; essai < 300; ++essai) {
    std::string s(8 + alea() % 120, 'A');
    for (char& c : s) c = "ACGT"[alea() % 4];
    Arete a(s);
    const std::uint64_t L = a.b.c().length_edge(a.e);
    ASSERT_EQ(L + K, s.size());
    mc::StatsArete stats;
    const std::size_t n = alea() % (s.size() + 4);
    for (std::size_t i = 0; i < n; ++i) {
      mc::Comptes c{};
      for (auto& x : c) x = alea() % 3 == 0 ? alea() % 12 : 0;
      stats[static_cast<std::uint32_t>(alea() % (s.size() + 6))] = c;
    }
    const auto attendu = mismatches_pas_a_pas(s, L, stats);
    trouvees += attendu.size();
    EXPECT_EQ(mc::trouver_mismatches(a.b.c(), a.e, &stats, K), attendu) << s;
  }
  EXPECT_GT(trouvees, 300u);  // the cases do hold mismatches
  const std::string s = "ACGTAGGTCAACGTTGCAGTCATGA";
  Arete a(s);
  EXPECT_TRUE(mc::trouver_mismatches(a.b.c(), a.e, nullptr, K).empty());
}

TEST(MismatchCorrection, CorrectionKeepsTheEdgeWholeWithItsCoverage) {
  const std::string s = "ACGTAGGTCAACGTTGCAGTCATGA";
  Arete a(s, 77);
  mc::Statistiques stats{{a.e.id, stats_a(9, {0, 0, 0, 9})}};
  mc::BilanMismatch bilan;
  testing::internal::CaptureStderr();
  EXPECT_EQ(mc::corriger_toutes_les_aretes(a.b.g, K, stats, bilan), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "All edges processed\n");
  ASSERT_EQ(bilan.corrections.size(), 1u);
  EXPECT_EQ(bilan.corrections[0], (mc::Correction{a.e, 9, 'A', 'T'}));
  std::string attendu = s;
  attendu[9] = 'T';
  // The corrected edge is one edge again, between the same branching ends, with its coverage.
  bool trouvee = false;
  for (EdgeId x : a.b.c().edges()) {
    if (a.texte(x) != attendu) continue;
    trouvee = true;
    EXPECT_EQ(a.b.longueur(x), 20u);
    // The splits share the coverage out with rounding; the glue keeps it.
    EXPECT_NEAR(a.b.couverture(x), 77.0, 2.0);
  }
  EXPECT_TRUE(trouvee);
  EXPECT_EQ(a.b.c().edge_count(), 10u);
}

TEST(MismatchCorrection, TraceLinesWheneverTheSwitchIsSet) {
  const std::string s = "ACGTAGGTCAACGTTGCAGTCATGA";
  for (const char* valeur : {static_cast<const char*>(nullptr), "", "0"}) {
    gs::test::Env env("GASM_TRACE_MISMATCH", valeur);
    Arete a(s, 77);
    mc::Statistiques stats{{a.e.id, stats_a(9, {0, 0, 0, 9})}};
    mc::BilanMismatch bilan;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mc::corriger_toutes_les_aretes(a.b.g, K, stats, bilan), 1u);
    const std::string sortie = testing::internal::GetCapturedStderr();
    if (valeur == nullptr) {
      EXPECT_EQ(sortie, "All edges processed\n");
      continue;
    }
    const std::string premiere = "  [mismatch] arete " + std::to_string(a.e.id) +
                                 " (25 nt) position 9 : A -> T (comptes [0, 0, 0, 9])\n";
    const std::string seconde = "  [mismatch] arete " + std::to_string(a.e.id) + " -> ";
    ASSERT_EQ(sortie.substr(0, premiere.size()), premiere) << "[" << valeur << "]";
    EXPECT_EQ(sortie.substr(premiere.size(), seconde.size()), seconde) << "[" << valeur << "]";
    const std::string fin = " (25 nt)\nAll edges processed\n";
    ASSERT_GE(sortie.size(), fin.size());
    EXPECT_EQ(sortie.substr(sortie.size() - fin.size()), fin) << "[" << valeur << "]";
  }
}

TEST(MismatchCorrection, ShortestEdgeIsReplacedWithoutSplit) {
  // Length K + 1: 11 nucleotides, the only examinable position is K itself.
  const std::string s = "ACGTAGGTCAA";
  Arete a(s, 12);
  mc::BilanMismatch bilan;
  const EdgeId c = mc::corriger_nucleotides(a.b.g, a.e, {{5, 3}}, K, bilan, false, nullptr);
  EXPECT_EQ(a.texte(c), "ACGTATGTCAA");
  EXPECT_EQ(a.b.couverture(c), 12u);
  EXPECT_FALSE(a.b.c().contains_edge(a.e));
}

TEST(MismatchCorrectionDeathTest, PositionInsideTheSharedStart) {
  Arete a("ACGTAGGTCAA");
  EXPECT_DEATH(mc::corriger_nucleotide(a.b.g, a.e, 4, 0, K), "assertion failed: position >= k");
}

TEST(MismatchCorrection, CandidatesFromTheKmerMap) {
  // k = K + 1 = 6 would give floor(k / 3) = 2; use 12-mers: up to 4 differences, 2 per end quarter.
  const RtSeq b = RtSeq::from_acgt("ACGTACGTACGT");
  const auto muter = [&](std::vector<std::size_t> positions) {
    RtSeq a = b;
    for (auto i : positions) a.set(i, a.get(i) ^ 1);
    return a;
  };
  const std::vector<std::pair<RtSeq, RtSeq>> paires{
      {muter({5}), b},                                     // one interior difference: kept
      {muter({}), b},                                      // identical: ignored
      {muter({1, 3, 5, 7, 9}), b},                         // more than a third: ignored
      {muter({0, 1, 2}), b},                               // three in the first quarter: ignored
      {muter({6, 11}), RtSeq::from_acgt("TTTTTTTTTTTT")},  // replacement not indexed
  };
  const mc::Localiser localiser = [&](const RtSeq& x) -> std::optional<std::pair<EdgeId, std::uint64_t>> {
    if (x == b) return std::pair{EdgeId{7}, std::uint64_t{100}};
    return std::nullopt;
  };
  const auto c = mc::collecter_candidats(paires, localiser);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c.at(7), (std::unordered_set<std::uint32_t>{105}));
}

TEST(MismatchCorrection, ReadsAreCountedAtCandidatePositions) {
  const std::string s = "ACGTAGGTCAACGTTGCAGTCATGA";
  Arete a(s);
  const mc::Candidats candidats{{a.e.id, {9, 12}}};
  mc::Statistiques stats;
  std::string lecture = s.substr(2, 15);  // edge nucleotides 2 .. 16
  lecture[7] = 'T';                       // edge position 9
  const mc::Alignement un{a.e, 0, 10, 2, 12};
  mc::traiter_lecture(lecture, {&un, 1}, a.b.c(), candidats, stats, K);
  EXPECT_EQ(stats.at(a.e.id).at(9), (mc::Comptes{0, 0, 0, 1}));
  EXPECT_EQ(stats.at(a.e.id).at(12), (mc::Comptes{0, 0, 1, 0}));
  // More than K / 3 = 1 mismatch: ignored; a gapped or split mapping: ignored.
  std::string mauvaise = lecture;
  mauvaise[0] = 'N';
  mc::Statistiques vide;
  mc::traiter_lecture(mauvaise, {&un, 1}, a.b.c(), candidats, vide, K);
  const mc::Alignement troue{a.e, 0, 10, 2, 13};
  mc::traiter_lecture(lecture, {&troue, 1}, a.b.c(), candidats, vide, K);
  EXPECT_TRUE(vide.empty());
  mc::Statistiques autre{{a.e.id, {{9, {1, 0, 0, 2}}}}, {99, {{1, {1, 1, 1, 1}}}}};
  mc::fusionner(stats, autre);
  EXPECT_EQ(stats.at(a.e.id).at(9), (mc::Comptes{1, 0, 0, 3}));
  EXPECT_EQ(stats.at(99).at(1), (mc::Comptes{1, 1, 1, 1}));
}

namespace mismatch_lectures_test {
std::string complement_inverse(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (auto& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  return r;
}
// n random letters.
std::string au_hasard(std::mt19937_64& alea, std::size_t n) {
  std::string t(n, 'A');
  for (auto& c : t) c = "ACGT"[alea() % 4];
  return t;
}
// Edges a -> b (t1), b -> c twice (t2, and t2b glued onto it, so that the graph's k-mer map holds
// windows), c -> d (t3) and, when t4 is given, c -> e; the graph carries a k-mer map of k + 1.
void fourche_collee(gs::Graphe& g, std::uint64_t k, const std::string& t1, const std::string& t2,
                    const std::string& t2b, const std::string& t3, const std::string& t4 = {}) {
  namespace ct = orvan::graphasm::core_types;
  namespace cg = orvan::graphasm::core_graph;
  g.add_action_handler(std::make_unique<orvan::graphasm::paired_info::KmerMapper>(g.core(), k + 1));
  const auto arete = [&](gs::VertexId x, gs::VertexId y, const std::string& t) {
    return g.add_edge(x, y, cg::TE{ct::Sequence::depuis_texte(t), 10, 0});
  };
  std::vector<gs::VertexId> v;
  for (int i = 0; i < (t4.empty() ? 4 : 5); ++i) v.push_back(g.add_vertex(0));
  arete(v[0], v[1], t1);
  const EdgeId forte = arete(v[1], v[2], t2);
  const EdgeId faible = arete(v[1], v[2], t2b);
  arete(v[2], v[3], t3);
  if (!t4.empty()) arete(v[2], v[4], t4);
  g.glue_edges(faible, forte);
}
}  // namespace mismatch_lectures_test

// A bulge whose weaker branch (one letter apart) was glued away: the k-mer map remembers the
// glued windows, and reads then decide which letter the surviving edge keeps. K = 21 keeps
// random windows unique.
TEST(MismatchCorrection, ReadsOfAGluedVariantCorrectTheSurvivingEdge) {
  namespace ct = orvan::graphasm::core_types;
  namespace cg = orvan::graphasm::core_graph;
  namespace pi = orvan::graphasm::paired_info;
  using mismatch_lectures_test::complement_inverse;
  constexpr std::uint64_t K2 = 21;
  std::mt19937_64 alea(17);
  const auto hasard = [&](std::size_t n) { return mismatch_lectures_test::au_hasard(alea, n); };
  const std::string s = hasard(K2 + 40);
  std::string variante = s;
  const std::size_t P = 30;  // examined positions are K2 .. 39
  variante[P] = s[P] == 'G' ? 'T' : 'G';
  struct Cas {
    const char* nom;
    bool carte;  // a k-mer mapper follows the glue
    int lectures_variante, lectures_arete;
    bool corrigee;
  };
  const Cas cas[] = {
      {"reads carry the glued letter", true, 6, 1, true},
      {"reads agree with the edge", true, 1, 6, false},
      {"too few reads for the other letter", true, 3, 1, false},  // 3 is not above 2 * 1 + 1
      {"no k-mer map, no candidate", false, 6, 0, false},
  };
  for (const auto& c : cas) {
    gs::Graphe g(cg::TM{K2});
    if (c.carte) g.add_action_handler(std::make_unique<pi::KmerMapper>(g.core(), K2 + 1));
    const auto arete = [&](gs::VertexId x, gs::VertexId y, const std::string& t) {
      return g.add_edge(x, y, cg::TE{ct::Sequence::depuis_texte(t), 10, 0});
    };
    std::vector<gs::VertexId> v;
    for (int i = 0; i < 6; ++i) v.push_back(g.add_vertex(0));
    // Branching ends, so that compression stops at them.
    arete(v[0], v[1], hasard(K2 + 20));
    arete(v[1], v[4], hasard(K2 + 20));
    const EdgeId forte = arete(v[1], v[2], s);
    arete(v[5], v[2], hasard(K2 + 20));
    arete(v[2], v[3], hasard(K2 + 20));
    const EdgeId faible = arete(v[1], v[2], variante);
    const EdgeId fusion = g.glue_edges(faible, forte);
    ct::Stock lectures;
    for (int i = 0; i < c.lectures_variante; ++i)
      lectures.push_back(i % 2 ? complement_inverse(variante) : variante.substr(i % 3));
    for (int i = 0; i < c.lectures_arete; ++i) lectures.push_back(s.substr(0, s.size() - i % 3));
    const std::size_t n = lectures.size();
    const std::uint64_t aretes = g.core().edge_count();
    std::unique_ptr<pi::EdgeIndex> index_final;
    // The reads as pairs (read j, read n / 2 + j), the second reverse-complemented.
    auto paires = std::make_unique<pi::PairesDejaMappees>();
    paires->premiere = paires->n = n / 2;
    paires->inverser = true;
    const mc::BilanMismatch bilan =
        mc::corriger_mismatches(g, K2, ct::Source(std::move(lectures)), &index_final, &paires);
    // The index is handed on only over a graph left as it was, and then fits that graph.
    ASSERT_EQ(index_final != nullptr, !c.corrigee) << c.nom;
    if (index_final) {
      EXPECT_TRUE(index_final->reutilisable(g.core(), K2, g.core().edges(), true)) << c.nom;
    }
    // The pairs, mapped through the graph's map while the reads were counted, go with the index.
    ASSERT_EQ(paires != nullptr, index_final != nullptr && c.carte) << c.nom;
    if (paires) {
      EXPECT_TRUE(paires->paires.complete()) << c.nom;
      EXPECT_EQ(paires->paires.len(), n / 2) << c.nom;
    }
    EXPECT_EQ(bilan.lectures, 2 * n) << c.nom;
    EXPECT_EQ(bilan.aretes_total, aretes) << c.nom;
    EXPECT_EQ(bilan.aretes_candidates, c.carte ? 2u : 0u) << c.nom;  // the edge and its conjugate
    EXPECT_EQ(bilan.positions_candidates, c.carte ? 2u : 0u) << c.nom;
    EXPECT_EQ(bilan.kmers, c.carte ? 2 * (K2 + 1) : 0u) << c.nom;
    EXPECT_EQ(bilan.nucleotides_corriges, c.corrigee ? 1u : 0u) << c.nom;
    ASSERT_EQ(bilan.corrections.size(), c.corrigee ? 1u : 0u) << c.nom;
    const auto textes = gs::test::description(g.core());
    const auto contient = [&](const std::string& t) {
      return std::any_of(textes.begin(), textes.end(), [&](const std::string& x) { return x.starts_with(t + "/"); });
    };
    EXPECT_EQ(contient(variante), c.corrigee) << c.nom;
    EXPECT_EQ(contient(s), !c.corrigee) << c.nom;
    EXPECT_EQ(g.core().edge_count(), aretes) << "the corrected edge is whole again";
    if (c.corrigee) {
      const auto& k = bilan.corrections[0];
      const bool directe = k.arete == fusion;
      EXPECT_EQ(k.arete, directe ? fusion : g.core().conjugate_edge(fusion));
      const std::size_t p = directe ? P : s.size() - 1 - P;
      EXPECT_EQ(k.position, p);
      EXPECT_EQ(k.nouvelle, (directe ? variante : complement_inverse(variante))[p]);
      EXPECT_EQ(k.ancienne, (directe ? s : complement_inverse(s))[p]);
      // The correction's own glue is followed too: each window of the old letter now maps to
      // the new one, in place of the reverse entry.
      EXPECT_EQ(bilan.kmers_fin, bilan.kmers);
    }
  }
}

// Reads are mapped only as far as needed to tell whether they can count: the totals must be those
// of mapping every read and its reverse complement whole, for candidates anywhere on the edges.
TEST(MismatchCorrection, CountingStopsEarlyWithTheSameTotalsAsMappingEveryReadWhole) {
  namespace ct = orvan::graphasm::core_types;
  namespace cg = orvan::graphasm::core_graph;
  namespace pi = orvan::graphasm::paired_info;
  using mismatch_lectures_test::complement_inverse;
  constexpr std::uint64_t K2 = 15;
  std::mt19937_64 alea(29);
  const auto hasard = [&](std::size_t n) { return mismatch_lectures_test::au_hasard(alea, n); };
  gs::Graphe g(cg::TM{K2});
  // a -> b, then two ways on to c (one glued onto the other), then c -> d and a branch c -> e.
  const std::string t1 = hasard(K2 + 90), t2 = t1.substr(90) + hasard(70);
  std::string t2b = t2;
  t2b[40] = t2[40] == 'A' ? 'C' : 'A';
  const std::string t3 = t2.substr(70) + hasard(110), t4 = t2.substr(70) + hasard(30);
  mismatch_lectures_test::fourche_collee(g, K2, t1, t2, t2b, t3, t4);
  const std::string genomes[] = {t1 + t2.substr(K2) + t3.substr(K2), t1 + t2b.substr(K2) + t4.substr(K2)};
  ct::Stock lectures;
  for (int i = 0; i < 600; ++i) {
    const std::string& source = genomes[i % 2];
    const std::size_t l = 10 + alea() % 140;
    std::string r = source.substr(alea() % (source.size() - std::min(l, source.size() - 1)), l);
    for (int e = static_cast<int>(alea() % 3); e > 0; --e) r[alea() % r.size()] = "ACGTN"[alea() % 5];
    lectures.push_back(i % 3 ? r : complement_inverse(r));
  }
  const auto& c = g.core();
  const auto index = pi::EdgeIndex::new_invalidant(c, K2, c.edges());
  const auto mappeur = pi::BasicSequenceMapper::avec_kmer_mapper(c, index, g.handler<pi::KmerMapper>()->carte());
  const ct::Source source(lectures);
  // Tables of candidates: a few positions, many, the first and last of an edge, none under reads.
  std::vector<mc::Candidats> tables;
  for (const std::size_t par_arete : {1u, 4u, 40u}) {
    mc::Candidats t;
    for (EdgeId e : c.edges()) {
      if (alea() % 3 == 0) continue;
      for (std::size_t j = 0; j < par_arete; ++j)
        t[e.id].insert(static_cast<std::uint32_t>(alea() % c.edge_data(e).sequence.len()));
    }
    tables.push_back(t);
  }
  mc::Candidats bords;
  for (EdgeId e : c.edges()) bords[e.id] = {0, static_cast<std::uint32_t>(c.edge_data(e).sequence.len() - 1)};
  tables.push_back(bords);
  tables.push_back({{c.edges().front().id, {1u << 20}}});
  std::size_t comptees = 0;
  for (const auto& candidats : tables) {
    mc::Statistiques attendu;
    for (const auto& r : lectures) {
      mc::traiter_lecture(r, mappeur, c, candidats, attendu, K2);
      mc::traiter_lecture(orvan::base::nucleotide::reverse_complement(r, ct::nucl_tables::kMajuscules), mappeur, c,
                          candidats, attendu, K2);
    }
    for (const auto& [e, p] : attendu) comptees += p.size();
    EXPECT_EQ(mc::collecter_statistiques(source, mappeur, c, candidats, K2), attendu);
  }
  EXPECT_GT(comptees, 100u);
}

// Asked for a library's pairs, the counting maps each mate whole as the pair passes do (pair j:
// read j and read `premiere` + j, the second reverse-complemented when asked, other letters than
// A, C, G, T turned to N there), joined in pair order across the ranges of the pool's work, and
// counts as it does without them. Layouts: apart, overlapping, raw, past the source's end.
TEST(MismatchCorrection, PairsMappedWhileCountingAreThoseOfThePairPasses) {
  namespace ct = orvan::graphasm::core_types;
  namespace cg = orvan::graphasm::core_graph;
  namespace pi = orvan::graphasm::paired_info;
  constexpr std::uint64_t K2 = 15;
  std::mt19937_64 alea(41);
  const auto hasard = [&](std::size_t n) { return mismatch_lectures_test::au_hasard(alea, n); };
  gs::Graphe g(cg::TM{K2});
  // a -> b, two ways on to c (one glued onto the other), c -> d.
  const std::string t1 = hasard(K2 + 200), t2 = t1.substr(200) + hasard(120), t3 = t2.substr(120) + hasard(200);
  std::string t2b = t2;
  t2b[60] = t2[60] == 'A' ? 'C' : 'A';
  mismatch_lectures_test::fourche_collee(g, K2, t1, t2, t2b, t3);
  const std::string genomes[] = {t1 + t2.substr(K2) + t3.substr(K2), t1 + t2b.substr(K2) + t3.substr(K2)};
  // More reads than two ranges of the pool's work (20,000 reads each), some with letters other
  // than A, C, G, T (N, and R, which the pair passes read as N).
  ct::Stock lectures;
  for (int i = 0; i < 43000; ++i) {
    const std::string& source = genomes[i % 2];
    const std::size_t l = 20 + alea() % 130;
    std::string r = source.substr(alea() % (source.size() - l), l);
    for (int e = static_cast<int>(alea() % 3); e > 0; --e) r[alea() % r.size()] = "ACGTNR"[alea() % 6];
    lectures.push_back(i % 3 ? r : mismatch_lectures_test::complement_inverse(r));
  }
  const auto& c = g.core();
  const auto index = pi::EdgeIndex::new_invalidant(c, K2, c.edges());
  const auto mappeur = pi::BasicSequenceMapper::avec_kmer_mapper(c, index, g.handler<pi::KmerMapper>()->carte());
  const ct::Source source(lectures);
  mc::Candidats candidats;
  for (EdgeId e : c.edges())
    for (std::uint32_t p = 0; p < c.edge_data(e).sequence.len(); p += 7) candidats[e.id].insert(p);
  // The read-by-read counts, each read then its reverse complement.
  mc::Statistiques attendu;
  for (const auto& r : lectures) {
    mc::traiter_lecture(r, mappeur, c, candidats, attendu, K2);
    mc::traiter_lecture(orvan::base::nucleotide::reverse_complement(r, ct::nucl_tables::kMajuscules), mappeur, c,
                        candidats, attendu, K2);
  }
  ASSERT_FALSE(attendu.empty());
  EXPECT_EQ(mc::collecter_statistiques(source, mappeur, c, candidats, K2), attendu);
  struct Disposition {
    std::size_t premiere, n;
    bool inverser, gardees;
    int fils;
  };
  const Disposition dispositions[] = {{21500, 21500, true, true, 8},
                                      {15000, 28000, true, true, 3},
                                      {21500, 21000, false, true, 1},
                                      {30000, 14000, true, false, 8}};
  for (const auto& d : dispositions) {
    pi::PairesDejaMappees paires;
    paires.premiere = d.premiere;
    paires.n = d.n;
    paires.inverser = d.inverser;
    // The ranges' counts add up to the read-by-read totals whatever the pool's size.
    mc::Statistiques comptes;
    tbb::task_arena(d.fils).execute(
        [&] { comptes = mc::collecter_statistiques(source, mappeur, c, candidats, K2, &paires); });
    EXPECT_EQ(comptes, attendu) << d.premiere;
    ASSERT_EQ(paires.paires.complete(), d.gardees) << d.premiere;
    if (!d.gardees) continue;
    ASSERT_EQ(paires.paires.len(), d.n);
    std::size_t j = 0, ecarts = 0, vides = 0;
    pi::MappingPath a, b;
    paires.paires.pour_chaque([&](const pi::MappingPath& p1, const pi::MappingPath& p2, std::uint64_t longueur2) {
      std::string second = lectures[d.premiere + j];
      if (d.inverser) ct::complement_inverse_en_place(second);
      mappeur.map_sequence_dans(lectures[j], a);
      mappeur.map_sequence_dans(second, b);
      ecarts += !(p1 == a) + !(p2 == b) + (longueur2 != second.size());
      vides += p1.empty();
      ++j;
    });
    EXPECT_EQ(j, d.n);
    EXPECT_EQ(ecarts, 0u) << d.premiere;
    EXPECT_LT(vides, d.n / 4) << "most reads map";
  }
}

// The candidates of a map of more pairs than one lot of the pool's work must be those of the
// plain pass over its pairs, located one by one, whatever the pool's size.
TEST(MismatchCorrection, CandidatesOfALargeMapAreThoseOfThePlainPass) {
  namespace ct = orvan::graphasm::core_types;
  namespace cg = orvan::graphasm::core_graph;
  namespace pi = orvan::graphasm::paired_info;
  constexpr std::uint64_t K2 = 15;
  std::mt19937_64 alea(41);
  gs::Graphe g(cg::TM{K2});
  pi::KmerMap carte(K2 + 1);
  std::vector<std::string> textes;
  for (int i = 0; i < 1600; ++i) {
    const std::string t = mismatch_lectures_test::au_hasard(alea, 300);
    g.add_edge(g.add_vertex(0), g.add_vertex(0), cg::TE{ct::Sequence::depuis_texte(t), 10, 0});
    std::string ancien = t;
    for (int e = 1 + static_cast<int>(alea() % 8); e > 0; --e) {
      const std::size_t p = alea() % t.size();
      ancien[p] = "ACGT"[(std::string_view("ACGT").find(t[p]) + 1 + alea() % 3) % 4];
    }
    if (i % 10 == 0) ancien = t;  // identical windows give no candidate
    carte.remap_kmers(ancien, t);
  }
  ASSERT_GT(carte.len(), std::size_t{1} << 16);
  const auto& c = g.core();
  const auto index = pi::EdgeIndex::new_invalidant(c, K2 + 1, c.edges());
  std::vector<std::pair<RtSeq, RtSeq>> paires;
  for (const auto& [a, b] : carte.iter()) paires.emplace_back(RtSeq(a.mots, K2 + 1), RtSeq(b.mots, K2 + 1));
  const mc::Localiser localiser = [&](const RtSeq& b) { return index.get_cle(b.cle()); };
  const mc::Candidats attendu = mc::collecter_candidats(paires, localiser);
  EXPECT_GT(attendu.size(), 200u);
  for (const int fils : {1, 2, 8}) {
    mc::Candidats r;
    tbb::task_arena(fils).execute([&] { r = mc::collecter_candidats(index, carte); });
    EXPECT_EQ(r, attendu) << fils << " fils";
  }
}
