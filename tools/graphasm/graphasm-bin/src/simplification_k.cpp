/*
 * Simplifies an assembly graph for one K: nettoyer_et_simplifier prints diagnostics, builds the
 * settings, then runs initial cleaning, the main cycles and post-simplification on the same graph,
 * with an optional gap closer pass before the cleaning and another after the main cycles. The
 * phases edit the graph in place, so each one works on what the previous one left, and their order
 * is part of the result. Counters go into the KStageResult passed by the caller. Environment
 * variables read through getenv, entier_env, flottant_env and vaut_zero switch passes on or off,
 * change their order or add traces. The main cycles and the post-simplification each build their
 * own tip and bulge queues and keep them from round to round.
 */
#include "orvan/graphasm/bin/simplification_k.hpp"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <unordered_set>

#include "console.hpp"
#include "orvan/graphasm/bin/chemins_p31.hpp"
#include "orvan/graphasm/bin/gap_closer_stage.hpp"
#include "orvan/graphasm/bin/nombres.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"
#include "orvan/graphasm/coverage/ec_threshold_finder.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"
#include "orvan/graphasm/simplification/prof.hpp"

namespace orvan::graphasm::bin {

using console::dire;
using console::vaut_zero;

namespace sp = simplification;
using core_graph::EdgeId;
using core_graph::VertexId;
using core_types::duree;
using sp::SimplificationPipeline;
using Horloge = std::chrono::steady_clock;

namespace {

// Accepts decimal digits with at most one leading '+', over the whole value. "+12" gives 12, while
// "", "-3", "1e3", "++5" and a number too large for 64 bits give nullopt, so the caller keeps its
// default instead of a truncated number.
std::optional<std::uint64_t> entier_env(const char* nom) {
  const char* v = std::getenv(nom);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t x = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return x;
}

// The number must take up the whole value: "2.5" is read, "2.5x" and "" give nullopt. Unlike
// entier_env, a leading '+' is refused, since from_chars does not accept one.
std::optional<double> flottant_env(const char* nom) {
  const char* v = std::getenv(nom);
  if (v == nullptr) return std::nullopt;
  const std::string_view s(v);
  double x = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return x;
}

// Converting a double outside the target range to an integer is undefined behaviour, so both ends
// are handled before the cast. The negated test also sends NaN to 0. The literal rounds to 2^64 as
// a double, so what passes below it fits in 64 bits. The cast truncates: 2.9 gives 2, and callers
// wanting the nearest integer round first.
std::uint64_t sature(double x) {
  if (!(x > 0)) return 0;
  if (x >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(x);
}

// The result points into the caller's optional, so that optional must stay alive and engaged for
// as long as the result is used. An empty optional gives nullopt, the same argument the initial
// cleaning passes to clip tips without a persistent queue.
std::optional<SimplificationPipeline::FileEtRemplissage> mode_file(std::optional<sp::FilePersistante>& f,
                                                                   bool remplir) {
  if (!f) return std::nullopt;
  return SimplificationPipeline::FileEtRemplissage{&*f, remplir};
}

}  // namespace

// Takes the larger of an additive and a proportional bound, so that a small K still gets some
// slack. With a coefficient of 3, K=21 gives max(121, 63) = 121 and K=55 gives max(155, 165) =
// 165. The main cycles and the post-simplification both call it, which keeps their bulge length
// limits equal.
std::uint64_t borne_bulles(std::uint64_t K, double coefficient) {
  const std::uint64_t additif = vaut_zero("GASM_BULGE_ADDITIVE") ? 0 : 100;
  return std::max(K + additif, sature(std::round(static_cast<double>(K) * coefficient)));
}

ReglagesSimplification construire_reglages(std::optional<double> ec_bound, std::optional<double> moyenne_detectee,
                                           std::uint64_t K, std::uint64_t L, bool dernier, bool isolate,
                                           double cov_cutoff) {
  ReglagesSimplification r;
  // A bound of zero or less is not copied into the settings. This matters later: the main cycles
  // look at GASM_EC_BOUND when p.ec_bound is empty.
  if (ec_bound && *ec_bound > 0) r.base.ec_bound = ec_bound;
  r.base.detected_mean = moyenne_detectee;
  r.base.k = K;
  r.base.read_length = L;
  r.base.main_iteration = dernier;
  r.cov_cutoff = cov_cutoff;
  // Applied after the fields above, so whatever it changes in base overrides them; moving it
  // earlier would reverse that precedence.
  if (isolate) r.base.appliquer_mode_isolate();
  // Read last, so the environment wins over the default cycle count. Zero is accepted too: the
  // full mode then still has its 10 extra cycles, while the short mode runs none.
  if (const auto n = entier_env("GASM_CYCLE_ITER")) r.cycle_iterations = *n;
  return r;
}

// Self-conjugate removal always comes first and compression always last; the three passes between
// them depend on perform_init_cleaning and on their own flags. A pass that is skipped leaves its
// counter in resultat as the caller had it.
void run_initial_cleaning_with_params(Graphe& g, const ReglagesSimplification& r, KStageResult& resultat) {
  const auto& p = r.base;
  const char* ordre = std::getenv("GASM_INIT_ORDER");
  // Needs the exact word; an unset variable or another value keeps the default order.
  const bool historique = ordre != nullptr && std::string_view(ordre) == "historique";
  dire("  [init_clean] self-conjugate removal\n");
  resultat.init_self_conjugate_removed =
      SimplificationPipeline::retirer_aretes(g, sp::SelfConjugateCondition::new_k(p.k)).size();
  if (resultat.init_self_conjugate_removed != 0)
    dire(fmt::format("    self-conjugate removed: {}\n", resultat.init_self_conjugate_removed));
  if (sp::perform_init_cleaning(p)) {
    // The three passes are held as lambdas so that their order can be chosen below without
    // duplicating their code. Each tests its own flag, so turning one off does not disturb the
    // others.
    const auto pointes = [&] {
      if (!p.init_tips) return;
      dire(fmt::format("  [init_clean] tip clipping (rctc {})\n", decimal_court(p.rctc)));
      resultat.init_tips_removed = SimplificationPipeline::remove_tips_faithful(g, p, true, std::nullopt).size();
      dire(fmt::format("    init tips removed: {}\n", resultat.init_tips_removed));
    };
    const auto ec = [&] {
      if (!p.init_ec) return;
      dire(fmt::format("  [init_clean] EC removal (ec_lb {}, cb {})\n", p.ec_lb, decimal_court(p.cb)));
      resultat.init_ec_removed = SimplificationPipeline::remove_init_ec(g, p);
    };
    const auto isolees = [&] {
      if (!p.init_isolated) return;
      dire(fmt::format("  [init_clean] isolated edge removal (max_length_any_cov={})\n", p.read_length));
      resultat.init_isolated_removed =
          SimplificationPipeline::retirer_aretes(g, sp::IsolatedEdgeBounded(p.read_length)).size();
      dire(fmt::format("    isolated removed: {}\n", resultat.init_isolated_removed));
    };
    // The order changes the outcome, because each pass judges the edges left by the one before: an
    // edge can become isolated, for example, once a neighbouring tip has been clipped. The default
    // order looks for isolated edges last and so catches those cases.
    if (historique) {
      isolees();
      ec();
      pointes();
    } else {
      pointes();
      ec();
      isolees();
    }
  }
  dire("  [init_clean] compression\n");
  dire(fmt::format("    compressed: {} sommet(s)\n", sp::CompressingProcessor::compress_all(g)));
}

// Each cycle clips tips, removes bulges, removes low-coverage connections, then compresses.
// Returns one counter set per cycle run, including the last one that found nothing.
std::vector<CompteursCycle> run_main_simplification_with_params(Graphe& g, const ReglagesSimplification& r) {
  const auto& p = r.base;
  const std::uint64_t K = p.k;
  const std::uint64_t bulles = borne_bulles(K, p.bulge_length_factor);
  // Resets the profiling counters so that the summary printed at the end covers this call alone.
  sp::prof::raz();
  const bool complet = !vaut_zero("GASM_CYCLE_FULL");
  // The full mode allows 10 cycles beyond the configured count, during which the coverage bound
  // stays at its maximum. With 10 configured cycles the loop may go up to 20.
  const std::uint64_t maximum = complet ? r.cycle_iterations + 10 : r.cycle_iterations;
  // Length limit for the connection removal, derived from the tip limit: a tip bound of 100 gives
  // 199.
  const std::uint64_t borne_ec = 2 * SimplificationPipeline::borne_de_tip(p.read_length, K, 5.0) - 1;
  // Both queues are built before the loop and live through all its cycles, so a cycle can carry on
  // from the state left by the previous one instead of starting over.
  auto file_bulles = SimplificationPipeline::file_bulles(g, bulles);
  auto file_pointes = SimplificationPipeline::file_pointes(g);
  const bool trace = std::getenv("GASM_WALK_DEBUG") != nullptr;
  std::vector<CompteursCycle> cycles;
  cycles.reserve(maximum);
  for (std::uint64_t c = 1; c <= maximum; ++c) {
    const std::uint64_t e0 = g.core().edge_count();
    dire(fmt::format("  [cycle {}/{}] edges={}\n", c, maximum, e0));
    // Asks for the queues to be filled on the first cycle and again on the first extra one. With
    // 10 configured cycles these are cycles 1 and 11; the others pass false and rely on what the
    // queues already hold.
    const bool amorce = c == 1 || c == r.cycle_iterations + 1;
    CompteursCycle cc;
    {
      sp::prof::Chrono chrono(sp::prof::NS_TIPS);
      if (!vaut_zero("GASM_CYCLE_TC"))
        cc.tips = SimplificationPipeline::remove_tips_faithful(g, p, false, mode_file(file_pointes, amorce)).size();
    }
    if (cc.tips > 0) dire(fmt::format("    tips removed: {}\n", cc.tips));
    core_types::sonde_memoire::jalon_avec([&] { return fmt::format("K={} : cycle {} apres les pointes", K, c); });

    const auto retirees =
        SimplificationPipeline::remove_bulges_tour(g, file_bulles.get(), amorce, bulles, p.bulge_coverage_ratio,
                                                   p.bulge_kept_coverage());
    cc.bulges = retirees.size();
    if (cc.bulges > 0) {
      if (trace) {
        // The removed edges are gone from the graph; their lengths are no longer known here: each
        // line gives the bound they were held to.
        for (std::size_t i = 0; i < retirees.size(); ++i) dire(fmt::format("    [bulge] suppression len={}\n", bulles));
        dire(fmt::format("    [bulge] {} arête(s) supprimée(s), bornes: max_len<={} ratio<={}\n", cc.bulges, bulles,
                         decimal_court(p.bulge_coverage_ratio)));
      } else {
        dire(fmt::format("    bulges removed: {}\n", cc.bulges));
      }
    }
    core_types::sonde_memoire::jalon_avec([&] { return fmt::format("K={} : cycle {} apres les bulles", K, c); });

    // The bound climbs linearly and then stays flat, so the weakest connections go first and
    // stronger ones are judged on an already cleaner graph. A bound of 10 over 4 cycles gives 2.5,
    // 5, 7.5, 10, then 10 again. With zero configured cycles the quotient is infinite and min
    // brings it to 1. The environment value is used without any ramp, and with neither source the
    // bound is 0.
    double couverture_ec = 0.0;
    if (p.ec_bound) {
      couverture_ec = *p.ec_bound * std::min(static_cast<double>(c) / static_cast<double>(r.cycle_iterations), 1.0);
    } else if (const auto v = flottant_env("GASM_EC_BOUND")) {
      couverture_ec = *v;
    }
    {
      sp::prof::Chrono chrono(sp::prof::NS_EC);
      if (!vaut_zero("GASM_CYCLE_EC")) {
        if (!vaut_zero("GASM_CYCLE_EC_ORDER")) {
          cc.ec = SimplificationPipeline::remove_ec_ordonne(g, borne_ec, couverture_ec, true, false);
        } else {
          for (EdgeId e : g.core().edges()) {
            const auto& coeur = g.core();
            // Deleting an edge also compresses around it, which can remove or merge edges still
            // ahead in this loop. The identifier must therefore be checked before anything is read
            // from it.
            if (!coeur.contains_edge(e)) continue;
            const double cov = SimplificationPipeline::avg_cov(coeur, e);
            // Three conditions must hold together for a removal: an alternative route, a length
            // within borne_ec and a coverage within this cycle's bound. Both limits are inclusive.
            if (!SimplificationPipeline::has_alternatives(coeur, e) || coeur.length_edge(e) > borne_ec ||
                cov > couverture_ec)
              continue;
            // Printed before the deletion, because the length can no longer be read from the
            // identifier afterwards.
            if (trace)
              dire(fmt::format("    [ec] suppression len={} cov={} (<= {} / <= {})\n", coeur.length_edge(e),
                               decimal_court(cov), borne_ec, decimal_court(couverture_ec)));
            g.delete_edge_and_compress(e);
            ++cc.ec;
          }
          if (cc.ec > 0) dire(fmt::format("    EC removed: {}\n", cc.ec));
        }
      }
    }
    core_types::sonde_memoire::jalon_avec([&] { return fmt::format("K={} : cycle {} apres EC", K, c); });
    sp::CompressingProcessor::compress_all(g);
    cycles.push_back(cc);
    // In full mode an idle cycle does not end the loop while the coverage bound is still rising,
    // since the next cycle may accept edges this one refused. With 10 configured cycles the
    // earliest stop is cycle 11. The short mode instead stops at the first cycle whose edge count,
    // taken after compression, equals the one at its start.
    if (complet) {
      if (c > r.cycle_iterations && cc.tips + cc.bulges + cc.ec == 0) {
        dire(fmt::format("    converge ({} tours, aucun declenchement)\n", c));
        break;
      }
    } else if (g.core().edge_count() == e0) {
      dire("    converged (no edge removed)\n");
      break;
    }
  }
  sp::prof::resume(fmt::format("K={}", K));
  return cycles;
}

// Cuts edges that are their own conjugate when a long unbranched path leads into them or when
// nothing follows them, and returns how many were cut. The other self-conjugate edges stay in the
// graph.
std::uint64_t disrupt_self_conjugate(Graphe& g) {
  sp::FilePersistante file(g, sp::priorite_id_canonique);
  file.lancer(g.core(), true, [](EdgeId) { return true; });
  std::uint64_t n = 0;
  while (const auto e = file.extraire()) {
    const auto& c = g.core();
    // An earlier cut may have compressed this edge away, so its presence is tested before its
    // conjugate is read.
    if (!c.contains_edge(*e) || c.conjugate_edge(*e) != *e) continue;
    const std::uint64_t L = c.length_edge(*e);
    std::uint64_t P = L;
    EdgeId courante = *e;
    // The walk goes backwards while there is exactly one incoming edge. Without this set, an
    // unbranched loop would keep it running forever.
    std::unordered_set<EdgeId> vues;
    while (c.incoming_edge_count(c.edge_start(courante)) == 1) {
      const EdgeId prec = c.get_unique_incoming_edge(c.edge_start(courante));
      if (!vues.insert(prec).second) break;
      P += c.length_edge(prec);
      courante = prec;
    }
    // Distance from the start of the path to the middle of the edge. With L=100 behind
    // predecessors of 5000 and 3000, P is 8100 and D is 8050, so the edge is cut; behind the 5000
    // alone D is 5050 and it stays, unless its end has no outgoing edge. P starts at L, so the
    // subtraction cannot wrap.
    const std::uint64_t D = P - L / 2;
    if (D > 8000 || c.outgoing_edge_count(c.edge_end(*e)) == 0) {
      // The cut falls in the middle and the second piece is deleted. An edge of length 1 has no
      // inner point to split at (1 / 2 is 0), so it is deleted whole.
      if (L > 1) {
        const auto [premiere, seconde] = g.split_edge(*e, L / 2);
        (void)premiere;
        g.delete_edge_and_compress(seconde);
      } else {
        g.delete_edge_and_compress(*e);
      }
      ++n;
    }
  }
  return n;
}

// Alternates tips and bulges until they settle, then makes single passes over self-conjugate,
// isolated and low-coverage edges. When GASM_POST_SIMPL turns it off, the report comes back in its
// initial state and the graph is untouched.
CompteursPostSimpl run_post_simplification_with_params(Graphe& g, const ReglagesSimplification& r) {
  CompteursPostSimpl rapport;
  if (vaut_zero("GASM_POST_SIMPL")) return rapport;
  const auto& p = r.base;
  const std::uint64_t bulles = borne_bulles(p.k, p.bulge_length_factor);
  auto file_bulles = SimplificationPipeline::file_bulles(g, bulles);
  auto file_pointes = SimplificationPipeline::file_pointes(g);
  // At least two rounds run and at most ten. The first two both ask for the queues to be filled,
  // so an idle first round is not enough to stop; from round 2 on, a round without any removal
  // ends the loop.
  for (std::uint64_t tour = 1; tour <= 10; ++tour) {
    const std::uint64_t t =
        SimplificationPipeline::remove_tips_faithful(g, p, false, mode_file(file_pointes, tour <= 2)).size();
    const std::uint64_t b =
        SimplificationPipeline::remove_bulges_tour(g, file_bulles.get(), tour <= 2, bulles, p.bulge_coverage_ratio,
                                                   p.bulge_kept_coverage())
            .size();
    rapport.tours.emplace_back(t, b);
    if (tour >= 2 && t + b == 0) break;
  }
  // Here the disruptor is the default, and plain removal by condition is what the switch selects.
  // Either way this comes before the isolated-edge pass, which then also sees the edges left alone
  // by these cuts.
  if (vaut_zero("GASM_SC_DISRUPTOR")) {
    rapport.self_conjugate = SimplificationPipeline::retirer_aretes(g, sp::SelfConjugateCondition::new_k(p.k)).size();
  } else {
    rapport.self_conjugate = disrupt_self_conjugate(g);
  }
  rapport.isolated = SimplificationPipeline::retirer_aretes(g, sp::IsolatedEdgeBounded(p.read_length)).size();
  // A cutoff of zero or less means no coverage filter at all, and low_coverage keeps its initial
  // value.
  if (r.cov_cutoff > 0) {
    dire(fmt::format("    Removing all the edges having coverage {} and less\n", decimal_court(r.cov_cutoff)));
    rapport.low_coverage = SimplificationPipeline::retirer_aretes(g, sp::CoverageUpperBound(r.cov_cutoff)).size();
  }
  return rapport;
}

namespace {

// The sum of the lengths of the edges of coverage above 30 (the verbose "oracle" lines).
std::uint64_t longueur_couverte(const sp::Coeur& c) {
  std::uint64_t somme = 0;
  for (EdgeId a : c.edges()) {
    const auto l = c.length_edge(a);
    // The length test comes first because it protects the division. The threshold is strict: a raw
    // coverage of 3100 over length 100 is 31 and counts, 3000 is exactly 30 and does not.
    if (l > 0 && static_cast<double>(c.edge_data(a).raw_coverage) / static_cast<double>(l) > 30.0) somme += l;
  }
  return somme;
}

// Read-only funnel showing how many edges meet the length, coverage and alternative-route
// criteria, using fixed thresholds (K + 10 and 2.0) rather than the bounds of the main cycles.
void profil_ec(const sp::Coeur& c, std::uint64_t K) {
  std::uint64_t q1 = 0, q2 = 0, q3 = 0, q4 = 0, q5 = 0, q6 = 0;
  for (EdgeId a : c.edges()) {
    // Counts a conjugate pair once, through its smaller identifier. A self-conjugate edge equals
    // its conjugate and is therefore kept.
    if (c.conjugate_edge(a) < a) continue;
    const std::uint64_t x = c.length_edge(a);
    const double cov =
        static_cast<double>(c.edge_data(a).raw_coverage) / static_cast<double>(std::max<std::uint64_t>(x, 1));
    const bool court = x <= K + 10, faible = cov <= 2.0;
    q1 += court;
    q2 += faible;
    if (!court || !faible) continue;
    ++q3;
    const VertexId s = c.edge_start(a), t = c.edge_end(a);
    if (c.outgoing_edge_count(s) < 2 || c.incoming_edge_count(t) < 2) continue;
    ++q4;
    // A start vertex with one edge in and two out becomes (1,1) once this edge is gone, so its two
    // remaining edges could be merged. The next line is the mirror case at the end vertex.
    q5 += c.outgoing_edge_count(s) == 2 && c.incoming_edge_count(s) == 1;
    q6 += c.incoming_edge_count(t) == 2 && c.outgoing_edge_count(t) == 1;
  }
  // Reference figures, measured once on one data set at K = 21; they are the same on every run.
  dire(fmt::format(
      "  [profil EC] longueur <= {} : {} | couverture <= 2.0 : {} | les deux : {} | + HasAlternatives : {}"
      "   [reference K=21 : 16537 | 5206 | 4714 | 4268 ; a ne pas comparer avec un autre jeu de donnees ni un "
      "autre K]\n",
      K + 10, q1, q2, q3, q4));
  // Guards the divisions. The percentages are integer divisions, rounded down: with q4=9, q5=7 and
  // q6=8 the line shows 77 %, 88 % and a yield of 15/9 = 1.67 out of 2.
  if (q4 > 0)
    dire(fmt::format(
        "  [profil EC] depart liberable {} ({} %) | arrivee liberable {} ({} %) | rendement theorique "
        "{:.2f}/2   [reference K=21 : 90 % | 90 % | 1,81/2]\n",
        q5, 100 * q5 / q4, q6, 100 * q6 / q4, static_cast<double>(q5 + q6) / static_cast<double>(q4)));
  // An ordered map, so the degrees are printed in increasing order.
  std::map<std::size_t, std::uint64_t> degres;
  for (VertexId v : c.vertices()) ++degres[c.outgoing_edge_count(v)];
  std::string liste = "[";
  for (const auto& [d, n] : degres) liste += fmt::format("{}({}, {})", liste.size() > 1 ? ", " : "", d, n);
  dire(fmt::format(
      "  [profil EC] degres sortants : {}]   [reference K=21 : [(0, 1366), (1, 13465), (2, 12989), (3, 386), (4, "
      "54)]]\n",
      liste));
}

// Puts each vertex in exactly one class, so the order of the tests matters. After initial cleaning
// has compressed the graph, the compressible count shows the (1,1) vertices that could still be
// merged.
void classer_sommets(const sp::Coeur& c) {
  std::uint64_t culs = 0, culs_longs = 0, branchants = 0, isoles = 0, compressibles = 0, boucles = 0, conjugues = 0,
                garde = 0;
  for (VertexId v : c.vertices()) {
    const std::size_t i = c.incoming_edge_count(v), o = c.outgoing_edge_count(v);
    if (i == 0 && o == 0) {
      ++isoles;
    } else if (i == 1 && o == 1) {
      // (Read from the lists: the unique-edge queries print their own trace in verbose mode.)
      const EdgeId eo = c.outgoing_edges(v).front(), ei = c.incoming_edges(v).front();
      // The edges found in the lists must really end and start at v; a vertex that fails this is
      // counted apart before the loop and conjugate tests rely on those edges.
      if (c.edge_end(ei) != v || c.edge_start(eo) != v) {
        ++garde;
      } else if (eo == ei) {
        ++boucles;
      } else if (c.edge_end(eo) == c.conjugate_vertex(v) && c.edge_start(ei) == c.conjugate_vertex(v)) {
        ++conjugues;
      } else {
        ++compressibles;
      }
    } else if (i <= 1 && o <= 1) {
      ++culs;
      const EdgeId e = o == 1 ? c.outgoing_edges(v).front() : c.incoming_edges(v).front();
      culs_longs += c.length_edge(e) > 200;
    } else {
      ++branchants;
    }
  }
  dire(
      fmt::format("  [diag Q1] sommets : {} culs-de-sac (dont {} sur arete > 200 k-mers), {} branchants, {} isoles, "
                  "(1,1) : {} compressibles / {} boucles / {} conjugues / {} garde-chemin\n",
                  culs, culs_longs, branchants, isoles, compressibles, boucles, conjugues, garde));
}

}  // namespace

void nettoyer_et_simplifier(Graphe& g, const EntreesK& e, std::optional<double> ec_bound,
                            std::optional<double> moyenne_detectee, double cov_cutoff, KStageResult& resultat,
                            Horloge::time_point t0) {
  // The counts and dumps printed after each phase read through this reference, so they describe
  // the graph as it stands at that moment.
  const auto& c = g.core();
  const std::uint64_t K = e.K;
  if (std::getenv("GASM_DUMP_GRAPH") != nullptr) {
    for (EdgeId a : c.edges()) {
      const std::string s = c.edge_data(a).sequence.to_string_seq();
      // Capping the head and tail at the sequence size keeps both substr calls in range; for a
      // short sequence the two pieces overlap.
      const std::size_t n = std::min<std::size_t>(20, s.size());
      dire(fmt::format("  [graph-pre] e={} {}->{} len={} cov={} {}..{}\n", a.debug(), c.edge_start(a).id,
                       c.edge_end(a).id, s.size(), c.edge_data(a).raw_coverage, s.substr(0, n),
                       s.substr(s.size() - n)));
    }
  }
  {
    // Only for the diagnostic line. No table of the edges is made for it: its 32 bytes an edge and
    // the list of identifiers (174 MB at K=55 on a 5 Mb genome) stood for a moment beside the whole
    // graph, above the coverage map that had just gone. The mean goes over the edges in identifier
    // order, as over that table (the same sums, bit for bit); the histogram's counts are noted on
    // the pool (two vertex reads an edge, millions of edges) and merged, in any order.
    const std::uint64_t borne = c.table_aretes().rangement().longueur();
    const auto couverture = [&](EdgeId a, std::uint64_t l) {
      return l == 0 ? 0.0 : static_cast<double>(c.edge_data(a).raw_coverage) / static_cast<double>(l);
    };
    const auto stats_de = [&](EdgeId a) {
      const std::uint64_t l = c.length_edge(a);
      return coverage::EdgeStats{l, couverture(a, l), c.outgoing_edge_count(c.edge_start(a)),
                                 c.incoming_edge_count(c.edge_end(a))};
    };
    coverage::MoyenneDeCouverture m;
    for (std::uint64_t i = 0; i < borne; ++i) {
      // The range covers identifiers, not live edges, so gaps left by deleted edges have to be
      // skipped. The parallel loop below makes the same test.
      if (!c.contains_edge(EdgeId{i})) continue;
      const std::uint64_t l = c.length_edge(EdgeId{i});
      m.ajouter(l, couverture(EdgeId{i}, l));
    }
    const double moyenne = m.valeur();
    using Histo = coverage::HistogrammeJonctions;
    const Histo h = tbb::parallel_reduce(
        tbb::blocked_range<std::uint64_t>(0, borne, 1 << 14), Histo{},
        [&](const tbb::blocked_range<std::uint64_t>& r, Histo part) {
          for (std::uint64_t i = r.begin(); i != r.end(); ++i)
            if (c.contains_edge(EdgeId{i})) coverage::noter_jonction(part, stats_de(EdgeId{i}), K);
          return part;
        },
        [](Histo x, const Histo& y) {
          for (const auto& [cle, n] : y) x[cle] += n;
          return x;
        });
    dire(
        fmt::format("  [genomic info — DIAGNOSTIC, NON BRANCHE] estimateur par aretes = {:.4f} (avg edge cov {:.4f})\n",
                    coverage::detected_coverage_bound_from_histogram(h, moyenne), moyenne));
  }
  // The bounds come from the caller's arguments; the estimate printed just above does not feed
  // into them.
  const ReglagesSimplification r =
      construire_reglages(ec_bound, moyenne_detectee, K, e.L, e.dernier, e.isolate, cov_cutoff);
  if (core_graph::verbose()) {
    dire(
        fmt::format("  [oracle avant init_clean] Number of vertices : {}, number of edges : {}, sum length of edges : "
                    "{}\n",
                    c.vertex_count(), c.edge_count(), longueur_couverte(c)));
    profil_ec(c, K);
  }
  dumper_aretes(c, fmt::format("K{}_avant_simplification", K));
  // Drops entries left by an earlier use of the same result, since fermer only appends.
  resultat.gap_closers.clear();
  // Both gap closer passes at K of at least 55 and at the last K, on the paired reads only.
  const bool gap_closer = e.dernier || K >= 55;
  const auto fermer = [&](const char* label, const char* nom) {
    if (!gap_closer || e.lectures == nullptr) return;
    debut_etape(g);
    const core_types::Source tout = e.lectures->source();
    // Takes the paired reads as a prefix, which requires them to come first in the source. With
    // 1000 reads of which 800 are paired, the first 800 are used; the min keeps the prefix within
    // the source if the announced count is larger.
    const core_types::Source paires =
        tout.prefixe(static_cast<std::size_t>(std::min<std::uint64_t>(tout.len(), e.lectures_appariees)));
    const auto bilan =
        executer_gap_closer(g, K, paires, static_cast<std::size_t>(e.paires), e.paired_end, e.brut_seulement, label);
    if (bilan) resultat.gap_closers.push_back({nom, bilan->combles, bilan->verifies});
  };
  fermer("precoce", "early_gapcloser");
  const auto t1 = Horloge::now();
  debut_etape(g);
  run_initial_cleaning_with_params(g, r, resultat);
  dumper_aretes(c, fmt::format("K{}_apres_init_clean", K));
  dire(fmt::format("  Edges after initial cleaning: {}\n", c.edge_count()));
  if (core_graph::verbose()) {
    dire(fmt::format("  [oracle init_clean] Number of vertices : {}, number of edges : {}, sum length of edges : {}\n",
                     c.vertex_count(), c.edge_count(), longueur_couverte(c)));
    classer_sommets(c);
  }
  debut_etape(g);
  resultat.cycles = run_main_simplification_with_params(g, r);
  // Recorded before the late gap closer, which can still change the edge count.
  resultat.edges_after_main = c.edge_count();
  dire(
      fmt::format("  Edges after main simplification: {} (in {} ; fenetre complete depuis « Edges before "
                  "simplification » : {}, ecart = Gap Closer precoce, plus le profil EC si GASM_VERBOSE est arme)\n",
                  c.edge_count(), duree(Horloge::now() - t1), duree(Horloge::now() - t0)));
  fermer("tardif", "late_gapcloser");
  if (std::getenv("GASM_DUMP_GRAPH") != nullptr) {
    dire("  [graph] edges (id len cov head..tail | startV in:[..] out:[..] → endV):\n");
    const auto liste = [&](const std::vector<EdgeId>& es) {
      std::string s = "[";
      for (std::size_t i = 0; i < es.size(); ++i) s += (i ? ", \"" : "\"") + es[i].debug() + "\"";
      return s + "]";
    };
    for (EdgeId a : c.edges()) {
      const std::string s = c.edge_data(a).sequence.to_string_seq();
      const std::size_t n = std::min<std::size_t>(40, s.size());
      const VertexId u = c.edge_start(a), v = c.edge_end(a);
      dire(fmt::format("  [graph] e={} len={} cov={} {}..{} | s={} (in:{} out:{}) → t={} (in:{} out:{})\n", a.debug(),
                       c.length_edge(a), c.edge_data(a).raw_coverage, s.substr(0, n), s.substr(s.size() - n), u.debug(),
                       liste(c.incoming_edges(u)), liste(c.outgoing_edges(u)), v.debug(), liste(c.incoming_edges(v)),
                       liste(c.outgoing_edges(v))));
    }
  }
  // Taken after the late gap closer, so comparing this dump with the final one isolates the effect
  // of post-simplification.
  dumper_aretes(c, fmt::format("K{}_avant_post", K));
  const auto t2 = Horloge::now();
  debut_etape(g);
  resultat.post = run_post_simplification_with_params(g, r);
  dire(fmt::format("  [post-simplification] {} tour(s), self-conj {}, isolees {}, cov-cutoff {} (in {})\n",
                   resultat.post.tours.size(), resultat.post.self_conjugate, resultat.post.isolated,
                   resultat.post.low_coverage, duree(Horloge::now() - t2)));
  // Mean coverage weighted by length, so that many short edges do not outweigh a few long ones. An
  // edge of length 100 at coverage 10 and one of length 300 at 30 give (1000 + 9000) / 400 = 25,
  // where a plain mean would give 20. Edges of length zero are skipped, and a graph with nothing
  // to weigh gives 0.
  double longueurs = 0, ponderees = 0;
  for (EdgeId a : c.edges()) {
    const auto l = c.length_edge(a);
    if (l == 0) continue;
    longueurs += static_cast<double>(l);
    // Dividing and multiplying by the same length gives back the raw coverage up to rounding;
    // summing the raw values directly could change the last bits of the result.
    ponderees += static_cast<double>(c.edge_data(a).raw_coverage) / static_cast<double>(l) * static_cast<double>(l);
  }
  resultat.average_coverage = longueurs == 0 ? 0.0 : ponderees / longueurs;
  dire(fmt::format("  Average coverage = {}\n", decimal_court(resultat.average_coverage)));
  dumper_aretes(c, fmt::format("K{}_final_simplified", K));
}

}  // namespace orvan::graphasm::bin
