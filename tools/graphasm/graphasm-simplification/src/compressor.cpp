/*
 * Joins edges that meet at a vertex without branching into single longer edges. compress_all runs
 * either one pass that gathers candidates and merges the whole chain around each, or repeated
 * passes that merge two edges at a time through Compressor::compress_vertex. Both edit the graph
 * while walking a list taken beforehand, so a vertex is checked again just before it is used. The
 * returned count is the number of merges made.
 */
#include "orvan/graphasm/simplification/compressor.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "orvan/graphasm/core_graph/env_flags.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/prof.hpp"

namespace orvan::graphasm::simplification {

namespace {
bool relais(const Coeur& g, VertexId v) { return g.outgoing_edge_count(v) == 1 && g.incoming_edge_count(v) == 1; }

std::uint64_t compresser_standard(Graphe& g) {
  prof::ajouter(prof::N_COMPRESS_PASSES, 1);
  const Coeur& c = g.core();
  // Of a vertex and its conjugate only the smaller is kept, so a pair gives one candidate; a
  // vertex equal to its own conjugate passes too.
  const auto retenu = [&c](VertexId v) { return v <= c.conjugate_vertex(v) && c.can_compress_vertex(v); };
  const std::vector<VertexId> sommets = c.vertices();
  std::vector<VertexId> candidats;
  if (core_graph::verbose()) {
    // The checks print their trace lines: one thread, in vertex order.
    for (VertexId v : sommets)
      if (retenu(v)) candidats.push_back(v);
  } else {
    // The checks only read the graph: the pool answers a slice of 1 Mi vertices at a time, kept in
    // list order.
    constexpr std::size_t TRANCHE = std::size_t{1} << 20;
    // One byte per vertex rather than vector<bool>: threads write neighbouring entries at once,
    // and packed bits would make them race on a shared word.
    std::vector<std::uint8_t> oui(std::min(TRANCHE, sommets.size()));
    for (std::size_t debut = 0; debut < sommets.size(); debut += TRANCHE) {
      const std::size_t n = std::min(TRANCHE, sommets.size() - debut);
      core_types::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096),
                               [&](const tbb::blocked_range<std::size_t>& r) {
                                 for (std::size_t i = r.begin(); i != r.end(); ++i)
                                   oui[i] = retenu(sommets[debut + i]) ? 1 : 0;
                               });
      for (std::size_t i = 0; i < n; ++i)
        if (oui[i] != 0) candidats.push_back(sommets[debut + i]);
    }
  }
  // Merges follow ascending vertex order, whatever order vertices() gave.
  std::sort(candidats.begin(), candidats.end());
  prof::ajouter(prof::N_COMPRESS_VISITES, candidats.size());
  std::uint64_t n = 0;
  for (VertexId v : candidats) {
    // Earlier merges of this pass may have removed or changed the vertex.
    if (!c.contains_vertex(v) || !c.can_compress_vertex(v)) continue;
    // This call takes in the whole chain through v, so n counts chains, not vertices.
    CompressingProcessor::compresser_sans_verification(g, v);
    ++n;
  }
  prof::ajouter(prof::N_COMPRESS_FUSIONS, n);
  return n;
}

// Passes repeat until one merges nothing, so the last pass counted is an idle one.
std::uint64_t compresser_historique(Graphe& g) {
  std::uint64_t total = 0;
  for (;;) {
    prof::ajouter(prof::N_COMPRESS_PASSES, 1);
    const auto sommets = g.core().vertices();
    prof::ajouter(prof::N_COMPRESS_VISITES, sommets.size());
    std::uint64_t n = 0;
    for (VertexId v : sommets) {
      if (g.core().contains_vertex(v) && Compressor::compress_vertex(g, v)) ++n;
    }
    prof::ajouter(prof::N_COMPRESS_FUSIONS, n);
    total += n;
    if (n == 0) return total;
  }
}
}  // namespace

bool CompressingProcessor::est_boucle(const Coeur& g, EdgeId e) {
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  return s == t || s == g.conjugate_vertex(t);
}

std::uint64_t CompressingProcessor::compress_all(Graphe& g) {
  prof::Chrono chrono(prof::NS_COMPRESS);
  return variable_vaut("GASM_COMPRESS_HISTORIQUE", "1") ? compresser_historique(g) : compresser_standard(g);
}

// Needs a v that can_compress_vertex accepts. The walk goes back to the chain's first edge, then
// forward to collect it: for a->b->v->d with b and v relays, it starts at v->d, steps back to b->v
// and a->b, and merges the three in path order.
EdgeId CompressingProcessor::compresser_sans_verification(Graphe& g, VertexId v) {
  const Coeur& c = g.core();
  const EdgeId e0 = c.get_unique_outgoing_edge(v);
  EdgeId premier = e0;
  for (;;) {
    const VertexId s = c.edge_start(premier);
    if (!relais(c, s)) break;
    const EdgeId p = c.get_unique_incoming_edge(s);
    if (p == e0) break;  // a closed cycle: it starts at e0
    premier = p;
    // A loop edge may open the chain but is not passed: behind an edge coming from the conjugate
    // of s, the walk would return along the conjugate chain.
    if (est_boucle(c, p)) break;
  }
  std::vector<EdgeId> chaine{premier};
  for (EdgeId e = premier;;) {
    const VertexId t = c.edge_end(e);
    if (!relais(c, t)) break;
    const EdgeId n = c.get_unique_outgoing_edge(t);
    // Meeting the first edge again means a cycle has been gone round once; a loop edge met going
    // forward stays out of the chain.
    if (n == premier || est_boucle(c, n)) break;
    chaine.push_back(n);
    e = n;
  }
  return g.merge_path(chaine);
}

std::optional<EdgeId> Compressor::compress_vertex(Graphe& g, VertexId v) {
  const Coeur& c = g.core();
  const bool bavard = core_graph::verbose();
  if (bavard)
    ecrire_erreur(fmt::format("DEBUG compress_vertex: v={}, outgoing={}, incoming={}\n", v.id, c.outgoing_edge_count(v),
                              c.incoming_edge_count(v)));
  if (!c.can_compress_vertex(v)) {
    if (bavard) ecrire_erreur("  -> cannot compress\n");
    return std::nullopt;
  }
  const EdgeId in = c.get_unique_incoming_edge(v), out = c.get_unique_outgoing_edge(v);
  if (bavard)
    ecrire_erreur(fmt::format("  -> CAN compress, incoming={}, outgoing={}, inc.end={}==v?, out.start={}==v?\n", in.id,
                              out.id, c.edge_end(in).id, c.edge_start(out).id));
  return g.merge_path({in, out});
}

}  // namespace orvan::graphasm::simplification
