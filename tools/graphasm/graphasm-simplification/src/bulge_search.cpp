// The alternative-path searches of bulge removal, the simple-path test and the projection.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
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

double couverture_parcours(const Coeur& g, EdgeId a) {
  return static_cast<double>(couverture_brute(g, a)) / static_cast<double>(g.length_edge(a));
}

// Vertex identifier -> value, by open addressing; a generation stamp empties it at once, so one
// table serves every search of a thread without allocating.
class TableSommets {
 public:
  void vider() {
    if (cases_.empty()) agrandir(1u << 12);
    if (++generation_ == 0) {
      for (Case& c : cases_) c.timbre = 0;
      generation_ = 1;
    }
    taille_ = 0;
  }
  std::size_t len() const { return taille_; }
  const std::uint64_t* trouver(std::uint64_t id) const {
    for (std::size_t i = depart(id);; i = (i + 1) & masque_) {
      const Case& c = cases_[i];
      if (c.timbre != generation_) return nullptr;
      if (c.id == id) return &c.valeur;
    }
  }
  // The value of `id`, set to 0 when the table did not hold it.
  std::uint64_t& obtenir(std::uint64_t id) {
    if (2 * (taille_ + 1) > cases_.size()) agrandir(2 * cases_.size());
    for (std::size_t i = depart(id);; i = (i + 1) & masque_) {
      Case& c = cases_[i];
      if (c.timbre != generation_) {
        c = {id, 0, generation_};
        ++taille_;
        return c.valeur;
      }
      if (c.id == id) return c.valeur;
    }
  }
  // False, and nothing changed, when `id` is already there.
  bool inserer(std::uint64_t id, std::uint64_t v) {
    const std::size_t avant = taille_;
    std::uint64_t& x = obtenir(id);
    if (taille_ == avant) return false;
    x = v;
    return true;
  }

 private:
  struct Case {
    std::uint64_t id, valeur;
    std::uint32_t timbre;
  };
  std::size_t depart(std::uint64_t id) const { return (id * 0x9E3779B97F4A7C15ULL) >> decalage_; }
  void agrandir(std::size_t n) {
    std::vector<Case> anciennes(n, Case{0, 0, 0});
    anciennes.swap(cases_);
    masque_ = n - 1;
    decalage_ = 64 - static_cast<unsigned>(std::countr_zero(n));
    const std::uint32_t g = generation_;
    taille_ = 0;
    for (const Case& c : anciennes) {
      if (c.timbre != g || g == 0) continue;
      std::size_t i = depart(c.id);
      while (cases_[i].timbre == g) i = (i + 1) & masque_;
      cases_[i] = c;
      ++taille_;
    }
  }
  std::vector<Case> cases_;
  std::size_t masque_ = 0, taille_ = 0;
  unsigned decalage_ = 64;
  std::uint32_t generation_ = 0;
};

// The monotone radix heap of the bounded shortest-distance search (same order: among equal keys
// the last pushed comes out first), keeping its buckets' room from one search to the next.
class TasRadix {
 public:
  void vider() {
    for (auto& s : seaux_) s.clear();
    minima_.fill(UINT64_MAX);
    dernier_ = 0;
    taille_ = 0;
  }
  void pousser(std::uint64_t cle, std::uint64_t valeur) {
    const unsigned s = seau(cle);
    seaux_[s].emplace_back(cle, valeur);
    if (cle < minima_[s]) minima_[s] = cle;
    ++taille_;
  }
  bool extraire(std::uint64_t& cle, std::uint64_t& valeur) {
    if (taille_ == 0) return false;
    if (seaux_[0].empty()) tirer();
    if (seaux_[0].empty()) core_types::abandon("seau 0 non vide après tirer");
    cle = seaux_[0].back().first;
    valeur = seaux_[0].back().second;
    seaux_[0].pop_back();
    if (seaux_[0].empty()) minima_[0] = UINT64_MAX;
    --taille_;
    return true;
  }

 private:
  unsigned seau(std::uint64_t cle) const {
    return cle == dernier_ ? 0 : 64 - static_cast<unsigned>(std::countl_zero(cle ^ dernier_));
  }
  void tirer() {
    unsigned k = 1;
    while (k < 65 && seaux_[k].empty()) ++k;
    if (k == 65) return;
    dernier_ = minima_[k];
    tampon_.clear();
    tampon_.swap(seaux_[k]);
    minima_[k] = UINT64_MAX;
    for (const auto& e : tampon_) {
      const unsigned s = seau(e.first);
      if (e.first < minima_[s]) minima_[s] = e.first;
      seaux_[s].push_back(e);
    }
  }
  std::array<std::vector<std::pair<std::uint64_t, std::uint64_t>>, 65> seaux_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> tampon_;
  std::array<std::uint64_t, 65> minima_{};
  std::uint64_t dernier_ = 0;
  std::size_t taille_ = 0;
};

struct Candidat {
  EdgeId arete;
  VertexId debut;
  std::uint64_t distance, longueur;
  double couverture;
};

// What the searches of one thread reuse: nothing is allocated per search once they have grown.
struct Brouillon {
  TableSommets distances, visites;
  TasRadix tas;
  std::vector<std::vector<Candidat>> niveaux;  // the sorted ways in, per depth of the walk
  std::vector<EdgeId> chemin, meilleur, avant;
};

// Shortest distances from `depart` within `borne`: at most 3000 vertices are expanded; those
// settled later still get their distance.
void distances_bornees(const Coeur& g, VertexId depart, std::uint64_t borne, Brouillon& b) {
  b.distances.vider();
  b.tas.vider();
  b.tas.pousser(0, depart.id);
  std::uint64_t d = 0, v = 0;
  while (b.tas.extraire(d, v)) {
    if (!b.distances.inserer(v, d)) continue;  // a stale entry
    if (b.distances.len() >= paired_info::SOMMETS_MAX || d > borne) continue;
    for (EdgeId e : g.vertex(VertexId{v}).outgoing_edges.as_slice()) {
      const VertexId w = g.edge_end(e);
      if (b.distances.trouver(w.id) != nullptr) continue;
      const std::uint64_t suite = d + g.length_edge(e);
      if (suite <= borne) b.tas.pousser(suite, w.id);
    }
  }
}

bool avant_candidat(const Candidat& a, const Candidat& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.couverture > b.couverture;  // NaN: equal
}

// A stable sort without the temporary buffer of the library's for the few ways into a vertex;
// with a NaN coverage the order is not a strict weak one, and the library's sort decides.
void trier_candidats(std::vector<Candidat>& c) {
  bool nan = false;
  for (const Candidat& x : c) nan = nan || std::isnan(x.couverture);
  if (nan || c.size() > 16) {
    std::stable_sort(c.begin(), c.end(), avant_candidat);
    return;
  }
  for (std::size_t i = 1; i < c.size(); ++i) {
    const Candidat x = c[i];
    std::size_t j = i;
    for (; j > 0 && avant_candidat(x, c[j - 1]); --j) c[j] = c[j - 1];
    c[j] = x;
  }
}

// The backward enumeration of paths from the end vertex to the start vertex.
struct Parcours {
  const Coeur& graphe;
  Brouillon& b;
  VertexId depart;
  std::uint64_t borne_basse, borne_haute;
  EdgeId arete;
  std::uint64_t longueur = 0;
  std::uint64_t appels = 0;
  double meilleure_couverture = -1.0;

  void rappel() {
    std::vector<EdgeId>& avant = b.avant;
    avant.assign(b.chemin.rbegin(), b.chemin.rend());
    double somme = 0.0, longueurs = 0.0;
    for (EdgeId a : avant) {
      const double l = static_cast<double>(graphe.length_edge(a));
      somme += couverture_parcours(graphe, a) * l;
      longueurs += l;
    }
    const double c = somme / longueurs;
    if (std::find(avant.begin(), avant.end(), arete) != avant.end()) return;
    if (c > meilleure_couverture && BulgeRemover::condition_chemin_simple(graphe, arete, avant)) {
      b.meilleur.swap(avant);
      meilleure_couverture = c;
    }
  }

  bool aller(VertexId v) {
    if (++appels > MAX_ETAPES - 1) return true;
    if (v == depart && longueur >= borne_basse) rappel();
    // The walk is never deeper than ARETES_MAX edges, and the levels were made at the start.
    std::vector<Candidat>& entrees = b.niveaux[b.chemin.size()];
    entrees.clear();
    for (EdgeId f : graphe.vertex(graphe.conjugate_vertex(v)).outgoing_edges.as_slice()) {
      // The start of a way in is the conjugate of the end of its conjugate f: read from f's
      // record, the vertex and a's own record can be fetched side by side.
      const auto& rf = graphe.edge(f);
      const EdgeId a = rf.conjugate();
      const VertexId s = graphe.conjugate_vertex(rf.end());
      if (const std::uint64_t* d = b.distances.trouver(s.id))
        entrees.push_back({a, s, *d, graphe.length_edge(a), couverture_parcours(graphe, a)});
    }
    trier_candidats(entrees);
    for (std::size_t i = 0; i < entrees.size(); ++i) {
      const Candidat c = entrees[i];
      if (c.distance + c.longueur + longueur > borne_haute || b.chemin.size() >= ARETES_MAX) continue;
      if (appels >= 500 && b.visites.obtenir(c.debut.id) > 4) continue;
      longueur += c.longueur;
      b.chemin.push_back(c.arete);
      ++b.visites.obtenir(c.debut.id);
      const bool fin = aller(c.debut);
      --b.visites.obtenir(c.debut.id);
      b.chemin.pop_back();
      longueur -= c.longueur;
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
  if (chemin.size() <= 32) {
    // Short paths, the usual ones, are checked against the edges before without a set.
    for (std::size_t i = 0; i < chemin.size(); ++i) {
      const EdgeId a = chemin[i], ca = g.conjugate_edge(a);
      if (a == e || a == ce || ca == a) return false;
      for (std::size_t j = 0; j < i; ++j)
        if (chemin[j] == a || chemin[j] == ca) return false;
    }
    return true;
  }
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
  if (!(ce < p.couverture_gardee)) return ResultatBulle::refus(RejetBulle::RejetCouverture);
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

namespace {
// The search's tables, kept from edge to edge on each thread.
Brouillon& brouillon_du_fil() {
  thread_local Brouillon b;
  return b;
}
}  // namespace

void BulgeRemover::rendre_brouillon_du_fil() { brouillon_du_fil() = Brouillon{}; }

ResultatBulle BulgeRemover::alternative_standard(const Coeur& g, const ParamsAlternative& p, EdgeId e) {
  const std::uint64_t L = g.length_edge(e);
  const double ce = cov(g, e);
  if (L > p.longueur_max || gr_ulp(ce, 1000.0)) return ResultatBulle::refus(RejetBulle::HorsBornes);
  if (!(ce < p.couverture_gardee)) return ResultatBulle::refus(RejetBulle::RejetCouverture);
  prof::ajouter(prof::N_BULGE_DFS_APPELS, 1);
  prof::Chrono chrono(prof::NS_BULGE_DFS);
  const Fenetre f = fenetre(p, L);
  const VertexId depart = g.edge_start(e), fin = g.edge_end(e);
  Brouillon& b = brouillon_du_fil();
  if (b.niveaux.size() < ARETES_MAX + 1) b.niveaux.resize(ARETES_MAX + 1);
  // The vertices settled after the 2999th still get distances but are not expanded.
  distances_bornees(g, depart, f.haute, b);
  b.visites.vider();
  b.visites.obtenir(fin.id) = 1;
  b.chemin.clear();
  b.meilleur.clear();
  Parcours parcours{g, b, depart, f.basse, f.haute, e};
  const std::uint64_t* d = b.distances.trouver(fin.id);
  if (d != nullptr && *d <= f.haute) parcours.aller(fin);
  if (!gr_ulp(parcours.meilleure_couverture, 0.0)) return ResultatBulle::refus(RejetBulle::SansChemin);
  const double t = parcours.meilleure_couverture * p.couverture_relative_max;
  if (!(ce > t) || presque_egaux_ulp(ce, t)) return {b.meilleur, std::nullopt};
  return ResultatBulle::refus(RejetBulle::RejetCouverture);
}

namespace {
// The projection into the caller's list of the edges made (false, and nothing changed, when the
// path does not fit), so that a caller dropping the list allocates nothing per bulge.
bool projeter(Graphe& graphe, EdgeId e, const std::vector<EdgeId>& chemin, std::vector<EdgeId>& produites) {
  produites.clear();
  const Coeur& g = graphe.core();
  const std::uint64_t L = g.length_edge(e);
  if (chemin.empty() || L == 0) return false;
  const VertexId s = g.edge_start(e), t = g.edge_end(e);
  if (g.edge_start(chemin.front()) != s || g.edge_end(chemin.back()) != t) return false;
  std::uint64_t M = 0;
  for (std::size_t i = 0; i < chemin.size(); ++i) {
    if (i > 0 && g.edge_end(chemin[i - 1]) != g.edge_start(chemin[i])) return false;
    M += g.length_edge(chemin[i]);
  }
  if (M == 0) return false;
  thread_local std::vector<std::uint64_t> positions;  // kept between projections
  positions.clear();
  std::uint64_t O = 0;
  for (EdgeId a : chemin) {
    O += g.length_edge(a);
    positions.push_back(L == 1 ? 1 : (M + 2 * L * O) / (2 * M));
  }
  if (positions.back() != L) return false;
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
  return true;
}
}  // namespace

std::optional<std::vector<EdgeId>> BulgeRemover::projeter_bulle(Graphe& graphe, EdgeId e,
                                                                const std::vector<EdgeId>& chemin) {
  std::vector<EdgeId> produites;
  produites.reserve(chemin.size() + 2);
  if (!projeter(graphe, e, chemin, produites)) return std::nullopt;
  return produites;
}

void BulgeRemover::coller(Graphe& g, EdgeId e, const std::vector<EdgeId>& chemin, bool projection) {
  // A gluing makes up to about a dozen edges and a vertex pair in slots freed by earlier deletions
  // (cold): hinting the next ones now brings this gluing's and the next one's in ahead of the writes.
  g.core().indiquer_creations(16, 4);
  thread_local std::vector<EdgeId> produites;  // not read: kept between gluings
  if (projection && projeter(g, e, chemin, produites)) return;
  g.delete_edge_and_compress(e);
}

}  // namespace orvan::graphasm::simplification
