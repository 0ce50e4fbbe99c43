// Real read pairs (the demo library) mapped onto a graph cut from the demo reference: the library's
// insert size and the distances between consecutive pieces of the plasmid must come out right.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "orvan/base/fastx.hpp"
#include "orvan/graphasm/core_graph/observable_graph.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/estimation.hpp"
#include "orvan/graphasm/paired_info/scaffolding.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"

namespace pi = orvan::graphasm::paired_info;
using orvan::graphasm::core_graph::EdgeId;

namespace donnees_reelles {

namespace cg = orvan::graphasm::core_graph;
const std::filesystem::path DOSSIER = "/usr/share/unicycler-data/sample_data";
constexpr std::uint64_t KR = 55;
// Both a cap and a requirement: reading stops at this many pairs, and the test fails if the files
// hold fewer.
constexpr std::size_t PAIRES = 12000;

// Reverse complement of a read; a letter other than A, C, G or T becomes N.
std::string retourner(const std::string& s) {
  std::string r(s.rbegin(), s.rend());
  for (char& c : r) c = c == 'A' ? 'T' : c == 'T' ? 'A' : c == 'C' ? 'G' : c == 'G' ? 'C' : 'N';
  return r;
}

}  // namespace donnees_reelles

TEST(DonneesReelles, DemoLibraryOnPiecesOfItsPlasmid) {
  using namespace donnees_reelles;
#if defined(__SANITIZE_ADDRESS__)
  // Seconds of mapping under the sanitizers for paths the simulated library already takes there.
  GTEST_SKIP() << "real-data check runs in the release pass";
#endif
  // Without the demo data the test is skipped, not failed.
  if (!std::filesystem::exists(DOSSIER / "short_reads_1.fastq.gz")) GTEST_SKIP() << "demo reads not installed";
  std::vector<std::string> references;
  {
    auto f = orvan::base::FastxReader::open(DOSSIER / "reference.fasta");
    orvan::base::SeqRecord r;
    while (f.next(r)) references.push_back(r.seq);
  }
  ASSERT_GE(references.size(), 1u);
  cg::ObservableGraph<cg::TM> gr{cg::TM{KR}};
  auto arete = [&](cg::VertexId a, cg::VertexId b, const std::string& t) {
    return gr.add_edge(a, b, cg::TE{orvan::graphasm::core_types::Sequence::depuis_texte(t), 0, 0});
  };
  // The large plasmid as a chain of five pieces (two of them short), the small ones whole.
  const std::vector<std::size_t> coupes{0, 50000, 50400, 52000, 120000, references[0].size() - KR};
  std::vector<EdgeId> chaine;
  std::vector<cg::VertexId> v{gr.add_vertex(0)};
  for (std::size_t i = 0; i + 1 < coupes.size(); ++i) {
    v.push_back(gr.add_vertex(0));
    // Each piece carries KR bases more than its stretch, so neighbours overlap by KR at the vertex
    // they share and their starts lie exactly one stretch apart, such as 50400 - 50000 = 400. The
    // last cut stands KR before the end of the text, which keeps this final substr within it.
    chaine.push_back(arete(v[i], v[i + 1], references[0].substr(coupes[i], coupes[i + 1] - coupes[i] + KR)));
  }
  // The other references get two fresh vertices each, so they stay unconnected to the chain.
  for (std::size_t r = 1; r < references.size(); ++r) arete(gr.add_vertex(0), gr.add_vertex(0), references[r]);
  const auto& g = gr.core();
  const auto aretes = g.edges();
  const auto index = pi::EdgeIndex::from_edges(g, KR, aretes);
  const auto mapper = pi::BasicSequenceMapper::nouveau(g, index);

  auto f1 = orvan::base::FastxReader::open(DOSSIER / "short_reads_1.fastq.gz");
  auto f2 = orvan::base::FastxReader::open(DOSSIER / "short_reads_2.fastq.gz");
  orvan::base::SeqRecord r1, r2;
  struct Paire {
    pi::MappingPath p1, p2;
    std::int64_t longueur2;
  };
  std::vector<Paire> paires;
  std::uint64_t longueur_max = 0;
  // The count is tested first, so no record is read past the cap, and the two files advance
  // together to keep mates paired.
  while (paires.size() < PAIRES && f1.next(r1) && f2.next(r2)) {
    // The second read is turned round so that both paths of a pair run along the same strand and
    // can share an edge.
    paires.push_back({mapper.map_sequence(r1.seq), mapper.map_sequence(retourner(r2.seq)),
                      static_cast<std::int64_t>(r2.seq.size())});
    longueur_max = std::max<std::uint64_t>(longueur_max, r2.seq.size());
  }
  ASSERT_EQ(paires.size(), PAIRES);

  pi::HistogrammeInsert histogramme;
  for (const Paire& p : paires) {
    // Only pairs with both reads whole on one common edge measure a fragment directly. Edges under
    // 500 are left out, since longer fragments cannot fit on them and the sizes would lean short.
    if (p.p1.len() != 1 || p.p2.len() != 1 || p.p1.edges[0] != p.p2.edges[0] || g.length_edge(p.p1.edges[0]) < 500) {
      continue;
    }
    const auto& a = p.p1.ranges[0];
    const auto& b = p.p2.ranges[0];
    // The fragment starts at a's edge start less its read start, and ends at b's edge start less
    // its read start plus the second read's length. With both read starts 0, edge starts 1000 and
    // 1250 and a read of 150, t = 150 + 1250 - 1000 = 400. The casts come before the subtraction
    // so that a negative result does not wrap.
    const std::int64_t t = p.longueur2 + static_cast<std::int64_t>(a.read_range.start_pos + b.edge_range.start_pos) -
                           static_cast<std::int64_t>(a.edge_range.start_pos + b.read_range.start_pos);
    // Mates that lie in the wrong order can give zero or less, which is no fragment size.
    if (t > 0) ++histogramme[static_cast<std::int32_t>(t)];
  }
  const auto stats = pi::statistiques_insert_size(histogramme, KR);
  ASSERT_TRUE(stats.has_value());
  // The demo library: fragments of about 400 bases.
  EXPECT_NEAR(stats->mean, 400, 10);
  EXPECT_NEAR(stats->median, 400, 10);
  EXPECT_GT(stats->deviation, 30);
  EXPECT_LT(stats->deviation, 90);
  EXPECT_LT(stats->left, stats->median);
  EXPECT_GT(stats->right, stats->median);

  const auto is = static_cast<std::int64_t>(stats->mean);
  const auto conj = pi::BufferBrut::Conjugue([&](EdgeId e) { return g.conjugate_edge(e); });
  pi::BufferBrut brut(conj);
  for (const Paire& p : paires) {
    for (std::size_t i = 0; i < p.p1.len(); ++i) {
      for (std::size_t j = 0; j < p.p2.len(); ++j) {
        const auto& a = p.p1.ranges[i];
        const auto& b = p.p2.ranges[j];
        // Distance from the start of the first edge to the start of the second, taking the
        // fragment to be of mean size. With is = 400, a second read of 150, a first read starting
        // at 49800 on its edge, and a second range ending at 95 on the read and 145 on the edge, d
        // = 400 - 150 - 0 + 95 + 49800 - 145 = 50000.
        const std::int64_t d = is - p.longueur2 - static_cast<std::int64_t>(a.read_range.start_pos) +
                               static_cast<std::int64_t>(b.read_range.end_pos + a.edge_range.start_pos) -
                               static_cast<std::int64_t>(b.edge_range.end_pos);
        // Every edge of one path is paired with every edge of the other, at weight 1. The first
        // edge's length lets the buffer serve the conjugate pair too.
        brut.add(p.p1.edges[i], p.p2.edges[j], {static_cast<float>(d), 1}, g.length_edge(p.p1.edges[i]));
      }
    }
  }
  const pi::ReglagesDeBibliotheque reglages{stats->mean, stats->deviation, longueur_max, stats->histogram};
  // All the buffers need the same conjugate function as the raw one. travail is passed to both
  // estimates in turn, and its content is not read here.
  pi::BufferClusterise clusters(conj), travail(conj), echafaudage(conj);
  const auto journal = pi::estimate_paired_distances(g, brut, clusters, travail, reglages, KR);
  // The closing line of the journal must report nothing missing and nothing contradictory.
  EXPECT_EQ(journal.back(), "Paired info stats: missing = 0; contradictional = 0");
  pi::estimate_scaffolding_distances(g, brut, echafaudage, travail, reglages, KR);

  for (std::size_t i = 0; i + 1 < chaine.size(); ++i) {
    const std::uint64_t l = g.length_edge(chaine[i]);
    const auto pts = clusters.points(chaine[i], chaine[i + 1], l);
    ASSERT_TRUE(pts.has_value()) << i;
    const auto lourd =
        *std::max_element(pts->begin(), pts->end(), [](const auto& a, const auto& b) { return a.weight < b.weight; });
    // Adjacent pieces start exactly one edge length apart, so the heaviest clustered point must
    // equal l with no tolerance, for example 400 for the second piece.
    EXPECT_EQ(lourd.d, static_cast<float>(l)) << i;
    EXPECT_GE(lourd.weight, 2.0f);
    // The scaffolding estimate works from the same raw points without the graph's exact distance,
    // hence the looser check on its peak.
    const auto sc = echafaudage.points(chaine[i], chaine[i + 1], l);
    ASSERT_TRUE(sc.has_value()) << i;
    // About twenty pairs per junction: the smoothed peak lies within about one deviation.
    const auto pic =
        *std::max_element(sc->begin(), sc->end(), [](const auto& a, const auto& b) { return a.weight < b.weight; });
    EXPECT_NEAR(pic.d, static_cast<float>(l), 100) << i;
    // Two pieces apart: the middle piece is longer than any fragment.
    if (i + 2 < chaine.size()) {
      EXPECT_FALSE(clusters.points(chaine[i], chaine[i + 2], l).has_value()) << i;
    }
  }
}
