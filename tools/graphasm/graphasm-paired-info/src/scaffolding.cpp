/*
 * Estimates the distances between pairs of graph edges from raw paired-read points and puts them,
 * clustered, into the scaffolding index. For each edge and neighbour, the raw histogram is
 * enriched with points of edges further right, then filtered, split into groups and spread through
 * a weight kernel. A peak finder smooths each group's curve by Fourier low-pass and returns its
 * peaks, of which the dominant ones are kept. Results gather in an empty working buffer that is
 * merged into the index and cleared before the final weight filter.
 */
#include "orvan/graphasm/paired_info/scaffolding.hpp"

#include <algorithm>
#include <cmath>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"

namespace orvan::graphasm::paired_info {

using core_graph::EdgeId;

namespace {
constexpr std::int32_t PROFONDEUR_MAX = 1000;
constexpr float ECART_DE_GROUPE = 80;
constexpr double POIDS_MIN = 3.0;
constexpr int DEMI_FENETRE = 20;
}  // namespace

// Points between first and an edge beyond current also tell where current lies, once the lengths
// walked are taken off: with current 400 long, points of its successor are merged with a shift of
// -400. The walk stops on returning to first, or at a vertex that has another way in, since such
// points need not have come through current.
void etendre_a_droite_dfs(const Graphe& g, const BufferBrut& index, EdgeId first, EdgeId current, Histogram& h,
                          std::int32_t shift) {
  if (current == first) return;
  const core_graph::VertexId v = g.edge_end(current);
  if (g.incoming_edge_count(v) > 1) return;
  const std::uint64_t l_first = g.length_edge(first);
  // Subtracted as unsigned so that an extreme shift wraps around instead of overflowing a signed
  // integer, which is undefined.
  const auto decalage =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(shift) - static_cast<std::uint32_t>(g.length_edge(current)));
  for (const EdgeId next : g.outgoing_edges(v)) {
    const auto pts = index.points(first, next, l_first);
    // The limit tests the shift before current is taken off, so edges past the depth still give
    // their points; only the recursion stops.
    if (shift > -PROFONDEUR_MAX) etendre_a_droite_dfs(g, index, first, next, h, decalage);
    if (pts) fusionner_dans(*pts, h, decalage);
  }
}

PeakFinder::PeakFinder(std::span<const std::int32_t> x, std::span<const double> y) {
  if (x.empty() || x.size() != y.size()) core_types::abandon("PeakFinder : série vide");
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i] <= x[i - 1]) core_types::abandon("PeakFinder : positions non croissantes");
  }
  x_left_ = x.front();
  x_right_ = x.back() + 1;
  range_ = static_cast<std::int32_t>(math_round(0.4 * static_cast<double>(x.size())));
  // Linear interpolation between samples (the identity on consecutive positions).
  longueur_ = static_cast<std::size_t>(x_right_ - x_left_);
  data_.assign(longueur_, Complexe{});
  // Each step fills the positions from x[i] up to but not including x[i + 1], so the last sample
  // is written after the loop. Positions 10 and 12 with values 2 and 6 give 2, 4, 6.
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    for (std::int32_t p = x[i]; p < x[i + 1]; ++p) {
      const double t = static_cast<double>(p - x[i]) / static_cast<double>(x[i + 1] - x[i]);
      data_[static_cast<std::size_t>(p - x_left_)].re = y[i] + (y[i + 1] - y[i]) * t;
    }
  }
  data_[longueur_ - 1].re = y.back();
}

void PeakFinder::fft_smoothing() {
  const std::size_t l = longueur_;
  const std::size_t n = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.01 * static_cast<double>(l))));
  double gauche = 0, droite = 0;
  for (std::size_t i = 0; i < n; ++i) {
    gauche += data_[i].re;
    droite += data_[l - n + i].re;
  }
  gauche /= static_cast<double>(n);
  droite /= static_cast<double>(n);
  const double demi = static_cast<double>(n) / 2;
  const double largeur = static_cast<double>(l) - static_cast<double>(n);
  // The line through the mean of the first n samples and that of the last n, each placed at the
  // middle of its window. It is removed before the transform, which treats the series as periodic,
  // and added back afterwards. largeur is 0 for a single sample, where the division would fail.
  auto base = [&](std::size_t i) {
    return largeur == 0 ? gauche : gauche + (droite - gauche) * (static_cast<double>(i) - demi) / largeur;
  };
  for (std::size_t i = 0; i < l; ++i) data_[i].re -= base(i);
  fft(false);
  // Low-pass: factors 1 - (k/3)^2 for k below 3, nothing above.
  if (1 < l && 1 < data_.size()) data_[1] = data_[1] * Complexe{8.0 / 9, 0};
  if (2 < l && 2 < data_.size()) data_[2] = data_[2] * Complexe{5.0 / 9, 0};
  for (std::size_t k = 3; k < data_.size(); ++k) data_[k] = Complexe{};
  fft(true);
  data_.resize(l);
  for (std::size_t i = 0; i < l; ++i) data_[i].re += base(i);
}

double PeakFinder::valeur(std::int32_t p) const {
  if (p < x_left_ || p >= x_right_) return 0;
  return data_[static_cast<std::size_t>(p - x_left_)].re;
}

// Compares with the highest value of the whole series, not just the neighbourhood: p passes if
// that maximum lies within range_ of it. The search starts from p, so an equal value elsewhere
// does not displace it.
bool PeakFinder::is_local_maximum(std::int32_t p) const {
  std::int32_t meilleur = p;
  for (std::int32_t q = x_left_; q < x_right_; ++q) {
    if (xmath::gr(valeur(q), valeur(meilleur))) meilleur = q;
  }
  return std::abs(static_cast<std::int64_t>(meilleur) - p) <= range_;
}

const std::map<std::int32_t, double>& PeakFinder::list_peaks() {
  // Climbs from neighbouring starts end on the same few positions: each is tested once.
  std::map<std::int32_t, bool> maxima;
  for (std::size_t i = 0; i < longueur_; ++i) {
    std::int32_t p = x_left_ + static_cast<std::int32_t>(i);
    int s = 0;
    // A step goes right when the right neighbour is higher than both p and the left one, stops
    // when p is above the left one, and otherwise goes left. s grows on each change of direction
    // after a first right step (1, 2, 3, 4, 5), which ends an endless back and forth.
    while (x_left_ < p && p < x_right_ && s < 5) {
      const double rd = valeur(p + 1) - valeur(p), ld = valeur(p) - valeur(p - 1);
      if (xmath::gr(rd, 0.0) && xmath::gr(rd, -ld)) {
        ++p;
        s |= 1;
      } else if (xmath::gr(ld, 0.0)) {
        break;
      } else {
        --p;
        if (s % 2 == 1) ++s;
      }
    }
    if (p < 0) continue;
    const auto m = maxima.try_emplace(p, false);
    if (m.second) m.first->second = is_local_maximum(p);
    if (!m.first->second) continue;
    double somme = 0;
    const std::int32_t fin = std::min(x_right_, p + DEMI_FENETRE + 1);
    for (std::int32_t q = std::max(x_left_, p - DEMI_FENETRE); q < fin; ++q) somme += valeur(q);
    // Many starts end on the same p; emplace keeps the first entry, and the repeated sums are
    // identical.
    pics_.emplace(p, 100 * somme);
  }
  return pics_;
}

std::vector<DistancePonderee> distances_de_couple(std::span<const RawPoint> points, std::int64_t l1, std::int64_t l2,
                                                  const WeightDEWrapper& noyau) {
  Histogram retenus;
  for (const RawPoint& p : points) {
    const std::int64_t r = round_to_zero_f32(p.d);
    // The first test drops points that put the middle of the second edge clearly before that of
    // the first: with l1 1000 and l2 400, r = 297 leaves 6 and goes, 298 leaves 4 and stays. The
    // second drops overlaps of more than 1000.
    if (l1 - (l2 + 2 * r) >= 5 || r + PROFONDEUR_MAX < l1) continue;
    retenus.insert(p);
  }
  double total = 0;
  for (const RawPoint& p : retenus.points()) total += p.weight;
  if (xmath::ls(total, POIDS_MIN)) return {};

  // Groups of points no further apart than 80, each smoothed on its own.
  std::vector<DistancePonderee> estimations;
  const auto& pts = retenus.points();
  std::size_t debut = 0;
  while (debut < pts.size()) {
    // Only neighbours are compared, so the points must come in order of d, and a group may span
    // far more than 80: 0, 70 and 140 form one.
    std::size_t fin = debut + 1;
    while (fin < pts.size() && !xmath::gr_f32(pts[fin].d - pts[fin - 1].d, ECART_DE_GROUPE)) ++fin;
    const std::int32_t lo = round_to_zero_f32(pts[debut].d), hi = round_to_zero_f32(pts[fin - 1].d);
    if (lo > hi) core_types::abandon("estimation par lissage : bornes de groupe inversées");
    const std::int64_t largeur = static_cast<std::int64_t>(hi) - lo + 1;
    // Groups covering fewer than 4 positions yield no estimate, however heavy their points.
    if (largeur >= 4) {
      std::vector<std::int32_t> x;
      std::vector<double> y;
      x.reserve(static_cast<std::size_t>(largeur));
      y.reserve(static_cast<std::size_t>(largeur));
      // The exit is tested before the increment, so pos cannot overflow even if hi is the largest
      // 32-bit value.
      for (std::int32_t pos = lo;; ++pos) {
        double w = 0;
        for (std::size_t k = debut; k < fin; ++k) {
          w += static_cast<double>(pts[k].weight) *
               noyau.count_weight(static_cast<std::int32_t>(pos - round_to_zero_f32(pts[k].d)));
        }
        x.push_back(pos);
        y.push_back(w);
        if (pos == hi) break;
      }
      PeakFinder pf(x, y);
      pf.fft_smoothing();
      const auto& pics = pf.list_peaks();
      const std::pair<const std::int32_t, double>* meilleur = nullptr;
      for (const auto& pic : pics) {
        if (meilleur == nullptr || xmath::gr(pic.second, meilleur->second)) meilleur = &pic;
      }
      if (meilleur != nullptr) estimations.push_back({meilleur->second, meilleur->first});
    }
    debut = fin;
  }
  if (estimations.empty()) return {};
  double m = estimations.front().weight;
  for (const auto& e : estimations) {
    if (xmath::gr(e.weight, m)) m = e.weight;
  }
  std::vector<DistancePonderee> dominants;
  for (const auto& e : estimations) {
    // Strictly more than half of the best: with weights 100, 60 and 50, the last is dropped.
    if (e.weight > 0.5 * m) dominants.push_back(e);
  }
  return dominants;
}

Journal estimate_scaffolding_distances(const Graphe& g, const BufferBrut& brut, BufferClusterise& index,
                                       BufferClusterise& travail, const ReglagesDeBibliotheque& reglages,
                                       std::uint64_t k) {
  Journal journal{"Filling scaffolding index"};
  if (reglages.histogram.empty()) {
    journal.push_back("The library will not be used for scaffolding");
    return journal;
  }
  // Everything in travail is merged into index below, so leftovers from an earlier run would end
  // up there too.
  if (travail.size() != 0) core_types::abandon("estimation : tampon de travail non vide");
  const WeightDEWrapper noyau(reglages.histogram, reglages.insert_size);
  const GrandeursDeDistance t = grandeurs_de_distance(reglages);
  const GraphDistanceFinder finder(g, t.insert_size_arrondi, t.deviation, k, t.gap_min);
  journal.push_back("Using SMOOTHING distance estimator");
  for (const EdgeId e1 : g.edges()) {
    const std::vector<EdgeId> voisins = brut.voisins_canoniques(e1);
    if (voisins.empty()) continue;
    std::map<EdgeId, std::vector<std::uint64_t>> cibles;
    for (const EdgeId e2 : voisins) cibles.emplace(e2, std::vector<std::uint64_t>{});
    finder.fill_graph_distances_lengths(e1, cibles);
    const std::uint64_t l1 = g.length_edge(e1);
    for (const auto& [e2, distances] : cibles) {
      const auto points = brut.points(e1, e2, l1);
      if (!points) core_types::abandon("estimation : paire voisine sans points bruts");
      Histogram h = Histogram::from_iterable(points->begin(), points->end());
      etendre_a_droite_dfs(g, brut, e1, e2, h, 0);
      // The graph distances serve only as a condition: a pair with no path within the finder's
      // bounds is skipped, and the estimate itself comes from the points.
      if (distances.empty()) continue;
      const auto estimations = distances_de_couple(h.points(), static_cast<std::int64_t>(l1),
                                                   static_cast<std::int64_t>(g.length_edge(e2)), noyau);
      const std::vector<Point> clusters = resultat_de_cluster(estimations, t.linkage);
      travail.add_many(e1, e2, clusters, l1);
    }
  }
  index.merge_depuis(travail);
  travail.clear();
  journal.push_back("Filtering info");
  filtrer_par_poids(g, index, 0.0, journal);
  return journal;
}

}  // namespace orvan::graphasm::paired_info
