#include "orvan/graphasm/gap_closer/fermeture.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::gap_closer {

bool overlap_de_faible_complexite(std::string_view lettres, std::uint64_t shift, std::int64_t k) {
  // A C G T in either case are counted; any other byte goes to the unread fifth
  // slot.
  static constexpr base::nucleotide::CodeTable kCodes = base::nucleotide::two_bit_table({.u_as_t = false, .other = 4});
  std::uint64_t n[5] = {0, 0, 0, 0, 0};
  for (const char c : lettres) ++n[kCodes[static_cast<unsigned char>(c)]];
  const double h = static_cast<double>(static_cast<std::int64_t>(lettres.size())) *
                   (static_cast<double>(shift - 1) * 0.2 / static_cast<double>(k - 10 - 1) + 0.8);
  if (std::isnan(h)) return false;
  const double m = static_cast<double>(*std::max_element(n, n + 4));
  return m > h && paired_info::xmath::distance_biaisee_64(m, h) >= 5;
}

std::uint64_t distance_de_hamming_bornee(std::string_view a, std::string_view b, std::uint64_t borne) {
  std::uint64_t d = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i] && ++d > borne) break;
  }
  return d;
}

namespace {
// The last n letters of a sequence of at least n letters, as text.
std::string fin_de(const core_types::Sequence& s, std::uint64_t n) {
  if (s.len() < n) core_types::abandon("assertion failed: fin d'arete plus longue que l'arete");
  return s.subseq(s.len() - n, s.len()).to_string_seq();
}
// The first n letters of a sequence (all of them when it is shorter), as text.
std::string debut_de(const core_types::Sequence& s, std::uint64_t n) {
  return s.subseq(0, std::min<std::uint64_t>(n, s.len())).to_string_seq();
}
}  // namespace

CarteTips prepare_tip_map(const Coeur& g) {
  // Each tip's walk back reads the graph only: the walks run on the pool, one
  // stretch of edges per task, and their edges are added afterwards in the
  // order of the serial walk (first come keeps its tip).
  const std::vector<EdgeId> aretes = g.edges();
  const std::size_t n = std::clamp<std::size_t>(aretes.size() / 8192, 1, 1024);
  std::vector<std::vector<std::pair<EdgeId, EdgeId>>> vues(n);
  core_types::parallel_for(std::size_t{0}, n, [&](std::size_t b) {
    std::vector<std::pair<EdgeId, std::uint64_t>> pile;
    auto& liste = vues[b];
    for (std::size_t i = b * aretes.size() / n; i < (b + 1) * aretes.size() / n; ++i) {
      const EdgeId tip = aretes[i];
      if (!g.is_dead_end(g.edge_end(tip))) continue;
      liste.emplace_back(tip, tip);
      pile.emplace_back(tip, 0);
      while (!pile.empty()) {
        const auto [e, d] = pile.back();
        pile.pop_back();
        const VertexId v = g.edge_start(e);
        const std::uint64_t d2 = d + g.length_edge(e);
        if (d2 > DISTANCE_VOISINAGE || g.outgoing_edge_count(v) != 1) continue;
        for (const EdgeId f : g.incoming_edges(v)) {
          liste.emplace_back(f, tip);
          pile.emplace_back(f, d2);
        }
      }
    }
  });
  return CarteTips::depuis_listes(vues);
}

std::uint64_t longueur_du_voisinage(const Coeur& g, const CarteTips& tips) {
  // Each edge's record is read once, in stretches on the pool (a sum of whole
  // numbers).
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, tips.size(), 16384), std::uint64_t{0},
      [&](const tbb::blocked_range<std::size_t>& r, std::uint64_t n) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) n += g.length_edge(tips.begin()[i].first);
        return n;
      },
      std::plus<>());
}

std::vector<EdgeId> aretes_a_indexer(const Coeur& g, const CarteTips& tips) {
  // Each edge and its conjugate, looked up on the pool; the order goes with the
  // sort.
  std::vector<EdgeId> r(2 * tips.size());
  core_types::parallel_for(tbb::blocked_range<std::size_t>(0, tips.size(), 16384),
                           [&](const tbb::blocked_range<std::size_t>& b) {
                             for (std::size_t i = b.begin(); i != b.end(); ++i) {
                               const EdgeId e = tips.begin()[i].first;
                               r[2 * i] = e;
                               r[2 * i + 1] = g.conjugate_edge(e);
                             }
                           });
  tbb::parallel_sort(r.begin(), r.end());
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

paired_info::EdgeIndex index_du_voisinage(const Coeur& g, std::uint64_t k, CarteTips& tips, bool pour_la_lecture,
                                          bool textes_du_graphe) {
  auto aretes = aretes_a_indexer(g, tips);
  // A mapping that only asks tips reads the frozen map, which stands beside the build and the
  // mapping in a third of the room of the one put away for reading.
  if (pour_la_lecture && tips.figer())
    return paired_info::EdgeIndex::construire(g, k, std::move(aretes), false, true, textes_du_graphe);
  // The build is the gap closer's peak, beside the whole graph: the map is not
  // read meanwhile, so its table and half its pairs' room go back for it.
  struct Rangee {
    CarteTips& t;
    bool lecture;
    ~Rangee() {
      if (lecture) {
        t.alleger();
      } else {
        t.reprendre();
      }
    }
  } rangee{tips, pour_la_lecture};
  tips.ranger();
  // Most windows of the reads are not in the neighbourhood's index, even when
  // it holds a third of the graph's edges: a filter filled by the build turns
  // them away at one cache line each.
  return paired_info::EdgeIndex::construire(g, k, std::move(aretes), false, true, textes_du_graphe);
}

std::optional<std::uint64_t> process_pair_avec_borne(const Coeur& g, std::uint64_t k, EdgeId e1, EdgeId e2) {
  if (e2 == e1 || e2 == g.conjugate_edge(e1)) return std::nullopt;
  const core_types::Sequence& q1 = g.edge_data(e1).sequence;
  const core_types::Sequence& q2 = g.edge_data(e2).sequence;
  if (q1.len() < k || q2.len() < k || k <= INTERSECTION_MIN) return std::nullopt;
  // An overlap is shorter than k: only the last k letters of e1 and the first k
  // of e2 are read (the edges may be whole contigs).
  const std::string s1 = fin_de(q1, k), s2 = debut_de(q2, k);
  for (std::uint64_t shift = 1; shift <= k - INTERSECTION_MIN; ++shift) {
    const std::uint64_t ov = k - shift;
    const std::string_view fin = std::string_view(s1).substr(s1.size() - ov);
    if (distance_de_hamming_bornee(fin, std::string_view(s2).substr(0, ov), 0) != 0) continue;
    if (overlap_de_faible_complexite(fin, shift, static_cast<std::int64_t>(k))) return std::nullopt;
    return shift;
  }
  return std::nullopt;
}

EdgeId handle_simple_case(Graphe& g, std::uint64_t k, EdgeId e1, EdgeId e2, std::uint64_t shift) {
  const Coeur& c = g.core();
  const std::string lettres =
      fin_de(c.edge_data(e1).sequence, k) + debut_de(c.edge_data(e2).sequence, k).substr(k - shift, shift);
  core_graph::TE donnees{core_types::Sequence::depuis_texte(lettres), 0, 0};  // shift (K+1)-mers
  const EdgeId e = g.core_mut().hidden_add_edge_pair(c.edge_end(e1), c.edge_start(e2), std::move(donnees));
  g.fire_add_edge(e);
  return e;
}

Resume close_short_gaps(Graphe& g, std::uint64_t k, const IndexPaireTips& index, std::string_view label) {
  const TableCandidats table = collect_candidates(g.core(), index);
  Resume r;
  r.tips = table.size();
  for (const auto& [e1, liste] : table) r.candidats += liste.size();
  std::fputs(fmt::format("  [gap closer {}] Total {} tips collected, total {} "
                         "connection candidates\n",
                         label, r.tips, r.candidats)
                 .c_str(),
             stderr);
  const Coeur& c = g.core();
  for (const auto& [e1, liste] : table) {
    for (const EdgeId e2 : liste) {
      if (!c.contains_edge(e1) || !c.contains_edge(e2) || !c.is_dead_end(c.edge_end(e1)) ||
          !c.is_dead_start(c.edge_start(e2)))
        continue;
      ++r.verifies;
      const auto shift = process_pair_avec_borne(c, k, e1, e2);
      if (!shift) continue;
      handle_simple_case(g, k, e1, e2, *shift);
      ++r.combles;
      break;
    }
  }
  return r;
}

}  // namespace orvan::graphasm::gap_closer
