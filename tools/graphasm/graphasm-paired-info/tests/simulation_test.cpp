// Read pairs simulated from a known genome with a known insert size, mapped onto a hand-built
// graph of that genome: the library statistics and the estimated edge-pair distances must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/estimation.hpp"
#include "orvan/graphasm/paired_info/scaffolding.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace pi = orvan::graphasm::paired_info;
using orvan::graphasm::core_graph::EdgeId;

namespace simulation {

namespace cg = orvan::graphasm::core_graph;
// Neighbouring edges share KS bases, so an edge cut from the genome carries KS more bases than its
// length says: A is 1021 bases long for length 1000.
constexpr std::uint64_t KS = 21;
constexpr int LECTURE = 100;
// The insert covers the whole fragment, both reads included: 350 is 100 read, 150 unread and 100
// read.
constexpr double INSERT = 350, ECART = 20;

std::string inverse_complement(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  // Whatever is not A, T or C falls through to 'C', so the text must hold only upper-case ACGT.
  for (char& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : 'C';
  return r;
}

// A (1000) -> B (100) -> C (1500), and a bubble B2 (120) beside B that no read comes from.
struct Genome {
  cg::ObservableGraph<cg::TM> g{cg::TM{KS}};
  std::string texte;
  EdgeId a, b, b2, c;
  Genome() {
    std::mt19937_64 alea(11);
    texte.resize(1000 + 100 + 1500 + KS);
    for (char& x : texte) x = "ACGT"[alea() % 4];
    const auto u = g.add_vertex(0), v = g.add_vertex(0), w = g.add_vertex(0), x = g.add_vertex(0);
    // The cuts overlap by 21 bases: A takes 0 to 1020, B 1000 to 1120, C 1100 to 2620. Changing
    // one offset means changing its neighbours too, or the edges no longer agree at their shared
    // vertex.
    a = arete(u, v, texte.substr(0, 1000 + KS));
    b = arete(v, w, texte.substr(1000, 100 + KS));
    c = arete(w, x, texte.substr(1100, 1500 + KS));
    // B2 joins the same two vertices as B, so it must begin and end with B's 21 outer bases; only
    // the 120 between them are random.
    std::string autre = texte.substr(1000, KS);
    for (int i = 0; i < 120; ++i) autre += "ACGT"[alea() % 4];
    autre += texte.substr(1100, KS);
    b2 = arete(v, w, autre);
  }
  EdgeId arete(cg::VertexId d, cg::VertexId f, const std::string& t) {
    return g.add_edge(d, f, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(t), 0, 0});
  }
  std::uint64_t len(EdgeId e) const { return g.core().length_edge(e); }
};

}  // namespace simulation

TEST(SimulatedLibrary, InsertSizeAndEdgePairDistances) {
  using namespace simulation;
  Genome gen;
  const auto& g = gen.g.core();
  const auto aretes = g.edges();
  const auto index = pi::EdgeIndex::from_edges(g, KS, aretes);
  const auto mapper = pi::BasicSequenceMapper::nouveau(g, index);

  struct Paire {
    pi::MappingPath p1, p2;
    int insert;
  };
  std::vector<Paire> paires;
  std::mt19937_64 alea(3);
  std::normal_distribution<double> taille(INSERT, ECART);
  const std::string brins[2] = {gen.texte, inverse_complement(gen.texte)};
  for (int i = 0; i < 3000; ++i) {
    const std::string& brin = brins[i % 2];
    const int insert = static_cast<int>(std::lround(taille(alea)));
    // Keeps the fragment inside the strand, so both substr calls return full reads. With 2621
    // bases and an insert of 350, the start is at most 2270. Inserts must stay above LECTURE,
    // which 350 ± 20 leaves far off.
    const auto debut = static_cast<std::size_t>(alea() % (brin.size() - static_cast<std::size_t>(insert)));
    // The second mate is read on the other strand and turned back by the pair stream.
    const std::string l1 = brin.substr(debut, LECTURE);
    const std::string l2 = brin.substr(debut + static_cast<std::size_t>(insert) - LECTURE, LECTURE);
    paires.push_back({mapper.map_sequence(l1), mapper.map_sequence(l2), insert});
  }

  // Insert sizes of the pairs whose mates lie on one long edge.
  pi::HistogrammeInsert histogramme;
  for (const Paire& p : paires) {
    // A fragment of about 350 bases fits only in A, C or their conjugates. Unmapped mates and
    // those split over several edges are dropped here too.
    if (p.p1.len() != 1 || p.p2.len() != 1 || p.p1.edges[0] != p.p2.edges[0] || gen.len(p.p1.edges[0]) < 500) continue;
    const auto& r1 = p.p1.ranges[0];
    const auto& r2 = p.p2.ranges[0];
    // Edge start minus read start places each read on the edge, even when its first bases did not
    // map. The gap between the two placements plus one read length is the insert: reads at 300 and
    // 550 give 100 + 550 - 300 = 350.
    const auto taille_mesuree = static_cast<std::int32_t>(LECTURE + r1.read_range.start_pos + r2.edge_range.start_pos -
                                                          r1.edge_range.start_pos - r2.read_range.start_pos);
    ASSERT_EQ(taille_mesuree, p.insert);
    ++histogramme[taille_mesuree];
  }
  const auto stats = pi::statistiques_insert_size(histogramme, KS);
  ASSERT_TRUE(stats.has_value());
  EXPECT_NEAR(stats->mean, INSERT, 2);
  EXPECT_NEAR(stats->deviation, ECART, 2);
  EXPECT_NEAR(stats->median, INSERT, 3);

  // Raw points: every edge of one mate with every edge of the other, at the distance the pair
  // implies with the mean insert size.
  const auto is = static_cast<std::int64_t>(stats->mean);
  pi::BufferBrut brut(pi::BufferBrut::Conjugue([&](EdgeId e) { return g.conjugate_edge(e); }));
  for (const Paire& p : paires) {
    for (std::size_t i = 0; i < p.p1.len(); ++i) {
      for (std::size_t j = 0; j < p.p2.len(); ++j) {
        const auto& r1 = p.p1.ranges[i];
        const auto& r2 = p.p2.ranges[j];
        // Estimates the distance from the start of the first edge to the start of the second. A
        // mate at 900 on A and one at 50 on C give 250 + 900 - 50 = 1100. With a true insert of
        // 370 the second sits at 70 and d becomes 1080, so raw points scatter as the inserts do.
        const std::int64_t d = (is - LECTURE) - static_cast<std::int64_t>(r1.read_range.start_pos) +
                               static_cast<std::int64_t>(r2.read_range.end_pos) +
                               static_cast<std::int64_t>(r1.edge_range.start_pos) -
                               static_cast<std::int64_t>(r2.edge_range.end_pos);
        brut.add(p.p1.edges[i], p.p2.edges[j], {static_cast<float>(d), 1}, gen.len(p.p1.edges[i]));
      }
    }
  }
  const auto ac = *brut.points(gen.a, gen.c, gen.len(gen.a));
  ASSERT_FALSE(ac.empty());
  EXPECT_FALSE(brut.points(gen.a, gen.b2, gen.len(gen.a)).has_value());

  const pi::ReglagesDeBibliotheque reglages{stats->mean, stats->deviation, LECTURE, stats->histogram};
  const auto conj = pi::BufferClusterise::Conjugue([&](EdgeId e) { return g.conjugate_edge(e); });
  pi::BufferClusterise clusters(conj), travail(conj), echafaudage(conj);
  const pi::Journal journal = pi::estimate_paired_distances(g, brut, clusters, travail, reglages, KS);
  EXPECT_EQ(journal[0], "Weight Filter Done");
  EXPECT_EQ(journal[1], "Using SIMPLE distance estimator");
  EXPECT_NE(std::find(journal.begin(), journal.end(), "Improving paired information"), journal.end());
  EXPECT_TRUE(journal.back().ends_with("contradictional = 0"));
  // The working buffer must come back empty, because the scaffolding calls below reuse it.
  EXPECT_EQ(travail.size(), 0u);

  auto plus_lourd = [](const std::vector<pi::Point>& pts) {
    // The list must not be empty, since the result of max_element is dereferenced.
    return *std::max_element(pts.begin(), pts.end(), [](const auto& x, const auto& y) { return x.weight < y.weight; });
  };
  struct Attendu {
    EdgeId e1, e2;
    // Distance between edge starts along A, B, C: 1000 to pass A, 1100 to pass A and B, 100 to
    // pass B.
    float d;
  } attendus[] = {{gen.a, gen.b, 1000}, {gen.a, gen.c, 1100}, {gen.b, gen.c, 100}};
  for (const auto& at : attendus) {
    const auto pts = clusters.points(at.e1, at.e2, gen.len(at.e1));
    ASSERT_TRUE(pts.has_value()) << at.d;
    const pi::Point p = plus_lourd(*pts);
    // Exact equality holds only if the estimator settles on the graph's own path length instead of
    // averaging the scattered raw points.
    EXPECT_EQ(p.d, at.d);
    EXPECT_EQ(p.variance, 0);
    const auto bruts = *brut.points(at.e1, at.e2, gen.len(at.e1));
    float total = 0;
    for (const auto& r : bruts) total += r.weight;
    // The heaviest cluster must gather over 60% of the raw weight for the pair, not just sit at
    // the right place.
    EXPECT_GT(p.weight, 0.6f * total) << at.d;
    // The same distance read from the other strand.
    const auto c = clusters.points(g.conjugate_edge(at.e2), g.conjugate_edge(at.e1), gen.len(at.e2));
    ASSERT_TRUE(c.has_value());
    // Reversing swaps the edges and measures from their other ends. For A and C, 1100 + 1500 -
    // 1000 = 1600, which is C plus B.
    EXPECT_EQ(plus_lourd(*c).d, at.d + static_cast<float>(gen.len(at.e2)) - static_cast<float>(gen.len(at.e1)));
  }
  EXPECT_FALSE(clusters.points(gen.b2, gen.c, gen.len(gen.b2)).has_value());

  const pi::Journal j2 = pi::estimate_scaffolding_distances(g, brut, echafaudage, travail, reglages, KS);
  EXPECT_EQ(j2[0], "Filling scaffolding index");
  EXPECT_EQ(j2[1], "Using SMOOTHING distance estimator");
  for (const auto& at : attendus) {
    const auto pts = echafaudage.points(at.e1, at.e2, gen.len(at.e1));
    ASSERT_TRUE(pts.has_value()) << at.d;
    // The smoothed estimate follows the raw points, so it gets a tolerance where the first
    // estimator had to be exact.
    EXPECT_NEAR(plus_lourd(*pts).d, at.d, 6) << at.d;
  }
  pi::BufferClusterise vide(conj);
  pi::ReglagesDeBibliotheque sans = reglages;
  // Only the copy loses its histogram. Without one, the call must stop after two journal lines and
  // leave its output buffer empty.
  sans.histogram.clear();
  EXPECT_EQ(pi::estimate_scaffolding_distances(g, brut, vide, travail, sans, KS),
            (pi::Journal{"Filling scaffolding index", "The library will not be used for scaffolding"}));
  EXPECT_EQ(vide.size(), 0u);
}
