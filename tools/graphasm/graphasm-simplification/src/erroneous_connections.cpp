/*
 * Deletes short, weakly covered edges, by default merging what each deletion leaves unbranched.
 * The main removal takes edges by rising coverage and queues merged edges again, so an edge is
 * judged on its state at the time it is reached. A simpler variant makes one pass in the graph's
 * own order. retirer_aretes applies the same pattern to a condition given by the caller, with a
 * queue that graph events keep up to date.
 */
#include <fmt/format.h>

#include <queue>

#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/simplification_pipeline.hpp"

namespace orvan::graphasm::simplification {

namespace {
std::uint64_t remove_init_ec_instantane(Graphe& g, const SimplificationParams& params, bool alternatives,
                                        bool compression) {
  const Coeur& c = g.core();
  const std::uint64_t L = params.ec_lb + params.k;
  const double C = params.cb;
  std::uint64_t retirees = 0, compressions = 0, sans_alternative = 0;
  for (EdgeId e : c.edges()) {
    // Earlier deletions may have taken e, so its presence is tested before its data is read. Both
    // bounds are inclusive: with ec_lb 30 and k 55, an edge of length 85 is still a candidate.
    if (!c.contains_edge(e) || c.length_edge(e) > L || SimplificationPipeline::avg_cov(c, e) > C) continue;
    if (!SimplificationPipeline::has_alternatives(c, e)) {
      // Counted even when the filter is off, in which case the edge is still deleted.
      ++sans_alternative;
      if (alternatives) continue;
    }
    if (compression) {
      compressions += g.delete_edge_and_compress_collect(e).size();
    } else {
      g.delete_edge(e);
    }
    ++retirees;
  }
  if (retirees > 0) ecrire_erreur(fmt::format("    EC removed: {}\n", retirees));
  ecrire_erreur(fmt::format("    [E034] compressions a la volee: {} (compression {})\n", compressions,
                            compression ? "active" : "DEBRAYEE"));
  ecrire_erreur(fmt::format("    [E032] candidats sans alternative: {} (filtre {})\n", sans_alternative,
                            alternatives ? "actif" : "DEBRAYE"));
  return retirees;
}
}  // namespace

// The edge itself is in both counts, so 2 means one other edge leaves its start and one other
// enters its end. With 2 leaving the start but 1 entering the end, the answer is false.
bool SimplificationPipeline::has_alternatives(const Coeur& g, EdgeId e) {
  return g.outgoing_edge_count(g.edge_start(e)) >= 2 && g.incoming_edge_count(g.edge_end(e)) >= 2;
}

std::uint64_t SimplificationPipeline::remove_ec_ordonne(Graphe& g, std::uint64_t L, double C, bool alt, bool rapport) {
  const Coeur& c = g.core();
  std::priority_queue<CleCouverture, std::vector<CleCouverture>, ApresCouverture> file;
  const std::vector<EdgeId> aretes = c.edges();
  evaluer_en_parallele(
      aretes,
      [&](EdgeId e) -> std::optional<double> {
        // The 0.0 only marks the edge as kept. The callback ignores it and builds the real key
        // outside the parallel part, where pushing to the queue needs no lock.
        if (canonique(c, e) && c.length_edge(e) <= L && inferieur_ou_egal(avg_cov(c, e), C) &&
            (!alt || has_alternatives(c, e)))
          return 0.0;
        return std::nullopt;
      },
      [&](std::size_t i, double) { file.push(CleCouverture::de(c, aretes[i])); });
  const std::size_t initiaux = file.size();
  std::uint64_t retirees = 0, reinjectees = 0, compressions = 0;
  std::uint64_t degres[6] = {};
  bool arret = false;
  while (!file.empty()) {
    const CleCouverture k = file.top();
    file.pop();
    const EdgeId e = k.arete;
    if (!c.contains_edge(e)) continue;
    // An entry cannot be withdrawn from a priority_queue, so the key is rebuilt and compared on
    // the way out. This must precede the early stop below, which relies on the popped key matching
    // the edge's present coverage.
    if (!CleCouverture::de(c, e).meme_arete_inchangee(k)) continue;  // stale
    if (!inferieur_ou_egal(avg_cov(c, e), C)) {
      arret = true;  // every key left has a mean coverage at least as large
      break;
    }
    // Merged edges are pushed without a test of length or alternatives, and an alternative may
    // have vanished since the first fill, so both are tested here.
    if (c.length_edge(e) > L || (alt && !has_alternatives(c, e))) continue;
    // The degrees must be read before the deletion changes them. The six counts overlap: a start
    // with 2 edges in and 3 out adds to both degres[2] and degres[3].
    const VertexId s = c.edge_start(e), t = c.edge_end(e);
    const auto in_s = c.incoming_edge_count(s), out_s = c.outgoing_edge_count(s);
    const auto in_t = c.incoming_edge_count(t), out_t = c.outgoing_edge_count(t);
    const bool conditions[6] = {
        in_s == 1 && out_s == 2, in_t == 2 && out_t == 1, out_s > 2, in_s != 1, in_t > 2, out_t != 1};
    for (int i = 0; i < 6; ++i) degres[i] += conditions[i] ? 1 : 0;
    const auto nouvelles = g.delete_edge_and_compress_collect(e);
    compressions += nouvelles.size();
    ++retirees;
    for (EdgeId n : nouvelles) {
      if (!c.contains_edge(n)) continue;
      // The queue holds one edge of each conjugate pair, as in the first fill.
      file.push(CleCouverture::de(c, std::min(n, c.conjugate_edge(n))));
      ++reinjectees;
    }
  }
  if (retirees > 0) ecrire_erreur(fmt::format("    EC removed: {}\n", retirees));
  if (rapport) {
    const double par = retirees == 0 ? 0.0 : static_cast<double>(compressions) / static_cast<double>(retirees);
    ecrire_erreur(
        fmt::format("    [E035] couverture croissante : {} candidats initiaux, {} aretes reinjectees apres fusion, {} "
                    "compressions d'extremite ({:.2f} par suppression, reference 1,84), arret anticipe: {}\n",
                    initiaux, reinjectees, compressions, par, arret));
    ecrire_erreur(fmt::format(
        "    [diag E035] sur {} suppressions : depart liberable (indeg 1, outdeg 2) {} | arrivee liberable "
        "(outdeg 1, indeg 2) {} || bloque : depart outdeg > 2 {}, depart indeg != 1 {}, arrivee indeg > 2 {}, "
        "arrivee outdeg != 1 {}\n",
        retirees, degres[0], degres[1], degres[2], degres[3], degres[4], degres[5]));
  }
  return retirees;
}

std::uint64_t SimplificationPipeline::remove_init_ec(Graphe& g, const SimplificationParams& params) {
  // The filter and the merging stay on unless their variable is exactly "0". The merging switch
  // reaches only the single-pass variant; the ordered one merges regardless.
  const bool alternatives = !variable_vaut("GASM_INIT_EC_ALT", "0");
  const bool compression = !variable_vaut("GASM_INIT_EC_COMPRESS", "0");
  if (variable_vaut("GASM_INIT_EC_ORDER", "0")) return remove_init_ec_instantane(g, params, alternatives, compression);
  return remove_ec_ordonne(g, params.ec_lb + params.k, params.cb, alternatives, true);
}

std::vector<EdgeId> SimplificationPipeline::retirer_aretes(Graphe& g, const ConditionArete& condition) {
  const bool trace = variable_presente("GASM_WALK_DEBUG");
  const Coeur& c = g.core();
  std::vector<EdgeId> retirees;
  if (variable_vaut("GASM_EDGE_REMOVER_ORDRE", "0")) {
    for (EdgeId e : c.edges()) {
      if (!c.contains_edge(e) || !condition.check(c, e)) continue;
      g.delete_edge(e);
      retirees.push_back(e);
    }
    return retirees;
  }
  // Building the queue registers a handler with the graph, so edges added by the merges below
  // enter it without an explicit push.
  FilePersistante file(g, condition.priorite());
  const auto ok = [&](EdgeId e) { return condition.check(c, e); };
  file.lancer(c, true, ok);
  while (const auto e = file.extraire()) {
    // The condition filtered only the first fill; edges queued by graph events had just a priority
    // computed, so it is checked again here.
    if (!c.contains_edge(*e) || !ok(*e)) continue;
    if (trace) ecrire_erreur(fmt::format("    [suppr] len={} cov={}\n", c.length_edge(*e), couverture_brute(c, *e)));
    g.delete_edge_and_compress(*e);
    retirees.push_back(*e);
  }
  return retirees;
}

}  // namespace orvan::graphasm::simplification
