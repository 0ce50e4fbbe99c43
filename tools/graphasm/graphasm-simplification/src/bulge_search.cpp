// The alternative-path searches of bulge removal, the simple-path test and the projection.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "orvan/graphasm/paired_info/path_processor.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"
#include "orvan/graphasm/simplification/messages.hpp"
#include "orvan/graphasm/simplification/nombres.hpp"
#include "orvan/graphasm/simplification/prof.hpp"

namespace orvan::graphasm::simplification {

namespace {
std::uint64_t image_biaisee(double x) {
  const auto b = std::bit_cast<std::uint64_t>(x);
  constexpr std::uint64_t signe = std::uint64_t{1} << 63;
  return (b & signe) != 0 ? ~b + 1 : b | signe;
}

struct Fenetre {
  std::uint64_t basse, haute;
};
Fenetre fenetre(const ParamsAlternative& p, std::uint64_t L) {
  const std::uint64_t delta =
      std::max(sature_u64(std::floor(static_cast<double>(L) * p.delta_relatif_max)), p.delta_max);
  return {L > delta ? L - delta : 0, L + delta};
}

constexpr std::uint64_t MAX_ETAPES = 3000;
constexpr std::size_t ARETES_MAX = 1000;

using Distances = std::unordered_map<std::uint64_t, std::uint64_t>;

double couverture_parcours(const Coeur& g, EdgeId a) {
  return static_cast<double>(couverture_brute(g, a)) / static_cast<double>(g.length_edge(a));
}

// The backward enumeration of paths from the end vertex to the start vertex.
struct Parcours {
  std::vector<EdgeId> chemin;
  std::vector<EdgeId> meilleur;
  const Coeur& graphe;
  const Distances& distances;
  std::unordered_map<std::uint64_t, std::uint64_t> visites;
  VertexId depart;
  std::uint64_t borne_basse, borne_haute;
  std::uint64_t longueur = 0;
  std::uint64_t appels = 0;
  EdgeId arete;
  double meilleure_couverture = -1.0;

  void rappel() {
    std::vector<EdgeId> avant(chemin.rbegin(), chemin.rend());
    double somme = 0.0, longueurs = 0.0;
    for (EdgeId a : avant) {
      const double l = static_cast<double>(graphe.length_edge(a));
      somme += couverture_parcours(graphe, a) * l;
      longueurs += l;
    }
    const double c = somme / longueurs;
    if (std::find(avant.begin(), avant.end(), arete) != avant.end()) return;
    if (c > meilleure_couverture && BulgeRemover::condition_chemin_simple(graphe, arete, avant)) {
      meilleur = std::move(avant);
      meilleure_couverture = c;
    }
  }

  bool aller(VertexId v) {
    if (++appels > MAX_ETAPES - 1) return true;
    if (v == depart && longueur >= borne_basse) rappel();
    std::vector<EdgeId> entrees;
    for (EdgeId a : graphe.incoming_edges(v)) {
      if (distances.contains(graphe.edge_start(a).id)) entrees.push_back(a);
    }
    const auto dist = [&](EdgeId a) { return distances.at(graphe.edge_start(a).id); };
    std::stable_sort(entrees.begin(), entrees.end(), [&](EdgeId a, EdgeId b) {
      const auto da = dist(a), db = dist(b);
      if (da != db) return da < db;
      return couverture_parcours(graphe, a) > couverture_parcours(graphe, b);  // NaN: equal
    });
    for (EdgeId a : entrees) {
      const VertexId s = graphe.edge_start(a);
      const std::uint64_t l = graphe.length_edge(a);
      if (dist(a) + l + longueur > borne_haute || chemin.size() >= ARETES_MAX) continue;
      if (appels >= 500 && visites[s.id] > 4) continue;
      longueur += l;
      chemin.push_back(a);
      ++visites[s.id];
      const bool fin = aller(s);
      --visites[s.id];
      chemin.pop_back();
      longueur -= l;
      if (fin) return true;
    }
    return false;
  }
};
}  // namespace

bool presque_egaux_ulp(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  const std::uint64_t x = image_biaisee(a), y = image_biaisee(b);
  return (x > y ? x - y : y - x) <= 4;
}

bool gr_ulp(double a, double b) { return a > b && !presque_egaux_ulp(a, b); }

bool recherche_dfs() {
  static const bool dfs = variable_vaut("GASM_BR_PATH", "dfs");
  return dfs;
}

bool projection_active() {
  const auto v = variable("GASM_BULGE_PROJECTION");
  return !(v && (*v == "false" || *v == "0"));
}

double BulgeRemover::cov(const Coeur& g, EdgeId e) {
  const auto l = g.length_edge(e);
  return l == 0 ? 0.0 : static_cast<double>(couverture_brute(g, e)) / static_cast<double>(l);
}

bool BulgeRemover::condition_necessaire(const Coeur& g, EdgeId e) {
  return g.outgoing_edge_count(g.edge_start(e)) >= 2 && g.incoming_edge_count(g.edge_end(e)) >= 2;
}

bool BulgeRemover::condition_chemin_simple(const Coeur& g, EdgeId e, const std::vector<EdgeId>& chemin) {
  const EdgeId ce = g.conjugate_edge(e);
  if (ce == e) return false;
  std::unordered_set<std::uint64_t> vus;
  for (EdgeId a : chemin) {
    const EdgeId ca = g.conjugate_edge(a);
    if (a == e || a == ce || ca == a) return false;
    if (vus.contains(a.id) || vus.contains(ca.id)) return false;
    vus.insert(a.id);
  }
  return true;
}

ResultatBulle BulgeRemover::chercher_alternative(EdgeId e) const {
  return recherche_dfs() ? alternative_dfs(graphe_->core(), params_alternative(), e)
                         : alternative_standard(graphe_->core(), params_alternative(), e);
}

ResultatBulle BulgeRemover::alternative_dfs(const Coeur& g, const ParamsAlternative& p, EdgeId e) {
  const std::uint64_t L = g.length_edge(e);
  const double ce = cov(g, e);
  if (ce > 1000.0 || L - 1 >= p.longueur_max) return ResultatBulle::refus(RejetBulle::HorsBornes);
  prof::ajouter(prof::N_BULGE_DFS_APPELS, 1);
  prof::Chrono chrono(prof::NS_BULGE_DFS);
  const Fenetre f = fenetre(p, L);
  const EdgeId conj = g.conjugate_edge(e);
  const VertexId fin = g.edge_end(e);
  struct Entree {
    VertexId sommet;
    std::uint64_t longueur;
    double couverture;
    std::vector<EdgeId> chemin;
  };
  std::vector<Entree> pile;
  pile.push_back({g.edge_start(e), 0, 0.0, {}});
  std::optional<std::vector<EdgeId>> meilleur;
  double meilleure = 0.0;
  std::uint64_t traitees = 0;
  while (!pile.empty()) {
    Entree x = std::move(pile.back());
    pile.pop_back();
    prof::ajouter(prof::N_BULGE_DFS_POPS, 1);
    if (traitees == MAX_ETAPES) break;
    ++traitees;
    if (x.sommet == fin && !x.chemin.empty() && x.longueur >= f.basse) {
      const double ratio = x.longueur == 0 ? 0.0 : x.couverture / static_cast<double>(x.longueur);
      prof::ajouter(prof::N_BULGE_SIMPLE_COND, x.chemin.size());
      if ((!meilleur || ratio > meilleure) && condition_chemin_simple(g, e, x.chemin)) {
        meilleur = x.chemin;
        meilleure = ratio;
      }
    }
    if (x.longueur >= f.haute || x.chemin.size() >= ARETES_MAX) continue;
    for (EdgeId a : g.outgoing_edges(x.sommet)) {
      if (a == e || a == conj || std::find(x.chemin.begin(), x.chemin.end(), a) != x.chemin.end()) continue;
      const std::uint64_t n = x.longueur + g.length_edge(a);
      if (n > f.haute) continue;
      std::vector<EdgeId> suite = x.chemin;
      suite.push_back(a);
      pile.push_back({g.edge_end(a), n, x.couverture + couverture_brute(g, a), std::move(suite)});
      prof::ajouter(prof::N_BULGE_DFS_PUSHES, 1);
    }
  }
  if (!meilleur) return ResultatBulle::refus(RejetBulle::SansChemin);
  if (ce <= meilleure * p.couverture_relative_max) return {std::move(*meilleur), std::nullopt};
  return ResultatBulle::refus(RejetBulle::RejetCouverture);
}

ResultatBulle BulgeRemover::alternative_standard(const Coeur& g, const ParamsAlternative& p, EdgeId e) {
  const std::uint64_t L = g.length_edge(e);
  const double ce = cov(g, e);
  if (L > p.longueur_max || gr_ulp(ce, 1000.0)) return ResultatBulle::refus(RejetBulle::HorsBornes);
  prof::ajouter(prof::N_BULGE_DFS_APPELS, 1);
  prof::Chrono chrono(prof::NS_BULGE_DFS);
  const Fenetre f = fenetre(p, L);
  const VertexId depart = g.edge_start(e), fin = g.edge_end(e);
  // The vertices settled after the 2999th still get distances but are not expanded.
  const Distances distances = paired_info::dijkstra_borne(g, depart, f.haute).carte;
  Parcours parcours{{}, {}, g, distances, {{fin.id, 1}}, depart, f.basse, f.haute, 0, 0, e, -1.0};
  const auto it = distances.find(fin.id);
  if (it != distances.end() && it->second <= f.haute) parcours.aller(fin);
  if (!gr_ulp(parcours.meilleure_couverture, 0.0)) return ResultatBulle::refus(RejetBulle::SansChemin);
  const double t = parcours.meilleure_couverture * p.couverture_relative_max;
  if (!(ce > t) || presque_egaux_ulp(ce, t)) return {std::move(parcours.meilleur), std::nullopt};
  return ResultatBulle::refus(RejetBulle::RejetCouverture);
}

std::optional<std::vector<EdgeId>> BulgeRemover::projeter_bulle(Graphe& graphe, EdgeId e,
                                                                const std::vector<EdgeId>& chemin) {
  const Coeur& g = graphe.core();
  const std::uint64_t L = g.length_edge(e);
  if (chemin.empty() || L == 0) return std::nullopt;
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  if (g.edge_start(chemin.front()) != s || g.edge_end(chemin.back()) != t) return std::nullopt;
  std::uint64_t M = 0;
  for (std::size_t i = 0; i < chemin.size(); ++i) {
    if (i > 0 && g.edge_end(chemin[i - 1]) != g.edge_start(chemin[i])) return std::nullopt;
    M += g.length_edge(chemin[i]);
  }
  if (M == 0) return std::nullopt;
  std::vector<std::uint64_t> positions;
  std::uint64_t O = 0;
  for (EdgeId a : chemin) {
    O += g.length_edge(a);
    positions.push_back(L == 1 ? 1 : (M + 2 * L * O) / (2 * M));
  }
  if (positions.back() != L) return std::nullopt;
  std::vector<EdgeId> produites;
  EdgeId courant = e;
  std::uint64_t w = 0;
  for (std::size_t i = 0; i < chemin.size(); ++i) {
    if (positions[i] > w) {
      const std::uint64_t morceau = positions[i] - w;
      if (morceau == g.length_edge(courant)) {
        produites.push_back(graphe.glue_edges(courant, chemin[i]));
      } else {
        const auto [premier, second] = graphe.split_edge(courant, morceau);
        produites.push_back(graphe.glue_edges(premier, chemin[i]));
        courant = second;
      }
    }
    w = positions[i];
  }
  if (t != s && t != g.conjugate_vertex(s)) {
    if (const auto n = graphe.compress_vertex_collect(s)) produites.push_back(*n);
  }
  if (const auto n = graphe.compress_vertex_collect(t)) produites.push_back(*n);
  return produites;
}

void BulgeRemover::coller(Graphe& g, EdgeId e, const std::vector<EdgeId>& chemin, bool projection) {
  if (projection && projeter_bulle(g, e, chemin)) return;
  g.delete_edge_and_compress_collect(e);
}

}  // namespace orvan::graphasm::simplification
