/*
 * Builds contigs from an assembly graph by greedy walks, then joins contigs whose ends overlap. A
 * walk starts at the best covered edge still free and follows outgoing edges until none is free,
 * marking both strands as used. The merge works in rounds: it indexes the m-letter words of the
 * contigs on both strands, finds a best partner per contig in parallel, picks disjoint pairs from
 * the longest overlap down and joins them. It ends when a round finds no pair, fewer than two
 * contigs remain or the iteration limit is reached.
 */
#include "orvan/graphasm/bin/chemins_maximaux.hpp"
#include "orvan/graphasm/bin/index_extension.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "console.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"

namespace orvan::graphasm::bin {

using console::dire;

using core_graph::EdgeId;
using core_graph::VertexId;

namespace {

struct EdgeInfo {
  std::string sequence;
  EdgeId id;
  double couverture;
  VertexId fin;
};

// Contig i is the left part of the join and j the right; the flags say which of them is read as
// its reverse complement. The brace initialisers below rely on j_inverse coming before i_inverse.
struct Partenaire {
  std::size_t i, j, chevauchement;
  bool j_inverse, i_inverse;
};

// Needs n <= a.size(), or the subtraction wraps and substr throws. A b shorter than n simply
// compares unequal.
bool se_termine_par_debut(std::string_view a, std::string_view b, std::size_t n) {
  return a.substr(a.size() - n) == b.substr(0, n);
}

constexpr std::size_t MAX_ITERATIONS = 200;

}  // namespace

std::string reverse_complement(const std::string& s) {
  // A C G T in either case complement to capitals; any other byte becomes N.
  static constexpr base::nucleotide::ByteTable kTable =
      base::nucleotide::complement_table({.iupac = false, .u_as_t = false, .other = 'N', .capitals = true});
  return base::nucleotide::reverse_complement(s, kTable);
}

// Returns the longest suffix of a that is a prefix of b or of r, and true when r gave it; r wins
// only if strictly longer. With a = GGACT, b = ACTTT, r = AAAGT and minimum 3, b matches on ACT,
// so r is tried at 5 and 4 letters only and the result is {3, false}. No match gives {0, false}.
std::pair<std::size_t, bool> find_overlap(const std::string& a, const std::string& b, const std::string& r,
                                          std::size_t minimum) {
  std::size_t L = 0;
  for (std::size_t l = std::min(a.size(), b.size()); l >= minimum && l > 0; --l) {
    if (se_termine_par_debut(a, b, l)) {
      L = l;
      break;
    }
  }
  const std::size_t T = std::min(r.size(), a.size());
  if (L < T && T >= minimum) {
    for (std::size_t n = T; n >= std::max(L + 1, minimum) && n > 0; --n)
      if (se_termine_par_debut(a, r, n)) return {n, true};
  }
  return {L, false};
}

std::vector<Contig> extract_maximal_paths(const Graphe& g, std::uint64_t K) {
  const auto& c = g.core();
  // The walks keep pointers to these entries, which a std::map leaves in place as it grows. Its
  // key order also fixes the order of equally covered seeds under the stable sort.
  std::map<EdgeId, EdgeInfo> infos;
  std::unordered_map<VertexId, std::vector<EdgeId>> sortantes;
  for (EdgeId e : c.edges()) {
    std::string s = c.edge_data(e).sequence.to_string_seq();
    // Keeps s.size() - K above zero, for the division here and the weights later. Skipped edges
    // enter neither map, so infos.at(e) finds every edge listed in sortantes.
    if (s.size() <= K) continue;
    const double cov = static_cast<double>(c.edge_data(e).raw_coverage) / static_cast<double>(s.size() - K);
    sortantes[c.edge_start(e)].push_back(e);
    infos.emplace(e, EdgeInfo{std::move(s), e, cov, c.edge_end(e)});
  }
  std::vector<const EdgeInfo*> graines;
  for (const auto& [e, info] : infos) graines.push_back(&info);
  std::stable_sort(graines.begin(), graines.end(),
                   [](const EdgeInfo* a, const EdgeInfo* b) { return a->couverture > b->couverture; });
  const bool verbeux = mode_verbeux();
  std::unordered_set<EdgeId> vues;
  std::vector<Contig> r;
  for (const EdgeInfo* graine : graines) {
    if (vues.contains(graine->id)) continue;
    std::vector<const EdgeInfo*> chemin{graine};
    vues.insert(graine->id);
    // The conjugate is used up too, otherwise the same stretch would come out again from the other
    // strand.
    vues.insert(c.conjugate_edge(graine->id));
    // Extends forward only, from the end vertex of the last edge. Every step marks a new edge as
    // used, so a cycle in the graph cannot loop forever.
    while (true) {
      const auto it = sortantes.find(chemin.back()->fin);
      if (it == sortantes.end()) break;
      const EdgeInfo* suivant = nullptr;
      for (EdgeId e : it->second) {
        if (vues.contains(e)) continue;
        const EdgeInfo& info = infos.at(e);
        // On equal coverage the edge listed later wins, because of >=.
        if (suivant == nullptr || info.couverture >= suivant->couverture) suivant = &info;
      }
      if (suivant == nullptr) break;
      vues.insert(suivant->id);
      vues.insert(c.conjugate_edge(suivant->id));
      chemin.push_back(suivant);
    }
    std::string s = chemin.front()->sequence;
    double somme = 0, longueurs = 0;
    for (std::size_t i = 0; i < chemin.size(); ++i) {
      const std::string& t = chemin[i]->sequence;
      // Neighbouring edges share K letters, so the next one is added from position K. With K = 3,
      // ACGTA followed by GTACC gives ACGTACC.
      if (i > 0) s.append(t, std::min<std::size_t>({K, s.size(), t.size()}));
      const double l = static_cast<double>(t.size() - K);
      somme += chemin[i]->couverture * l;
      longueurs += l;
    }
    if (verbeux) dire(fmt::format("  [resolve] chemin {} ({} arête(s), fermé=false)\n", s.size(), chemin.size()));
    r.emplace_back(std::move(s), longueurs == 0 ? 0.0 : somme / longueurs);
  }
  return r;
}

std::vector<Contig> merge_contigs_olc(std::vector<Contig> contigs, std::uint64_t K, std::size_t m) {
  if (contigs.size() < 2) return contigs;
  const auto t0 = std::chrono::steady_clock::now();
  const auto secondes = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
  const std::size_t N = contigs.size();
  dire(fmt::format("[OLC] k={} start: {} contigs, min_overlap={}, max_iters={}\n", K, N, m, MAX_ITERATIONS));
  std::size_t iteration = 1;
  while (contigs.size() >= 2) {
    const std::size_t n = contigs.size();
    std::vector<std::string> inverses(n);
    for (std::size_t i = 0; i < n; ++i) inverses[i] = reverse_complement(contigs[i].first);
    // The keys are views into contigs and inverses, so neither may change while the index is being
    // searched.
    std::unordered_map<std::string_view, std::vector<std::size_t>> index;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& s = contigs[i].first;
      if (s.size() < m) continue;
      for (const std::string* t : std::array<const std::string*, 2>{&s, &inverses[i]})
        for (std::size_t p = 0; p + m <= t->size(); ++p) index[std::string_view(*t).substr(p, m)].push_back(i);
    }
    // An overlap of at least m letters puts the last m letters of s inside the partner, so this
    // lookup misses no such pair. A contig is listed once per occurrence; after sorting and
    // removing repeats it is compared once, lowest j first.
    const auto candidats = [&](const std::string& s, std::size_t i) {
      std::vector<std::size_t> r;
      if (s.size() < m) return r;
      const auto it = index.find(std::string_view(s).substr(s.size() - m));
      if (it == index.end()) return r;
      for (std::size_t j : it->second)
        if (j != i) r.push_back(j);
      std::sort(r.begin(), r.end());
      r.erase(std::unique(r.begin(), r.end()), r.end());
      return r;
    };
    // One slot per contig: each parallel task writes only its own, so no lock is needed and the
    // result does not depend on scheduling.
    std::vector<std::optional<Partenaire>> trouves(n);
    core_types::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
      const std::string& s = contigs[i].first;
      if (s.size() < m) return;
      std::size_t meilleur = m;
      std::optional<Partenaire> p;
      for (std::size_t j : candidats(s, i)) {
        const auto [L, r] = find_overlap(s, contigs[j].first, inverses[j], m);
        if (L > meilleur) {
          meilleur = L;
          p = Partenaire{i, j, L, r, false};
        }
      }
      for (std::size_t j : candidats(inverses[i], i)) {
        const auto [L, r] = find_overlap(inverses[i], contigs[j].first, inverses[j], m);
        if (L > meilleur) {
          meilleur = L;
          p = Partenaire{i, j, L, r, true};
        }
      }
      trouves[i] = p;
    });
    std::vector<Partenaire> liste;
    for (const auto& p : trouves)
      if (p) liste.push_back(*p);
    // Longest overlap first, then lowest i, which makes the greedy choice below repeatable.
    std::stable_sort(liste.begin(), liste.end(), [](const Partenaire& a, const Partenaire& b) {
      if (a.chevauchement != b.chevauchement) return a.chevauchement > b.chevauchement;
      if (a.i != b.i) return a.i < b.i;
      return a.j < b.j;
    });
    std::vector<char> utilise(n, 0);
    std::vector<Partenaire> pris;
    for (const Partenaire& p : liste) {
      // A contig joins at most one pair per round, as its ends change once merged. Longer chains
      // form over later rounds.
      if (utilise[p.i] || utilise[p.j]) continue;
      utilise[p.i] = utilise[p.j] = 1;
      pris.push_back(p);
    }
    if (pris.empty()) {
      dire(fmt::format("[OLC] k={} iter={} time={:.1f}s contigs={}→{} no merges\n", K, iteration, secondes(), n, n));
      break;
    }
    std::vector<Contig> suivants;
    for (std::size_t i = 0; i < n; ++i)
      if (!utilise[i]) suivants.push_back(std::move(contigs[i]));
    const double k = static_cast<double>(K);
    for (const Partenaire& p : pris) {
      // Contigs in a pair were marked in utilise and so not moved out above; their strings are
      // still intact here.
      const std::string& a = p.i_inverse ? inverses[p.i] : contigs[p.i].first;
      const std::string& b = p.j_inverse ? inverses[p.j] : contigs[p.j].first;
      std::string s = a + b.substr(p.chevauchement);
      const double M = static_cast<double>(s.size());
      const double ci = contigs[p.i].second, cj = contigs[p.j].second;
      const double li = static_cast<double>(contigs[p.i].first.size()) - k;
      const double lj = static_cast<double>(contigs[p.j].first.size()) - k;
      // Mean weighted by length beyond K. With K = 21, lengths 121 and 71, an overlap of 21 and
      // coverages 10 and 4, M is 171 and the result (10 * 100 + 4 * 50) / 150 = 8. The plain mean
      // avoids dividing by zero or a negative length.
      const double cov = M > k ? (ci * li + cj * lj) / (M - k) : (ci + cj) * 0.5;
      suivants.emplace_back(std::move(s), cov);
    }
    const std::size_t fusions = pris.size();
    contigs = std::move(suivants);
    dire(fmt::format("[OLC] k={} iter={} time={:.1f}s contigs={}→{} merged={}\n", K, iteration, secondes(), n,
                     contigs.size(), fusions));
    if (++iteration > MAX_ITERATIONS) {
      dire(fmt::format("[OLC] k={} MAX_ITERS reached ({}), stopping\n", K, MAX_ITERATIONS));
      break;
    }
  }
  dire(fmt::format("[OLC] k={} DONE: {:.1f}s total, {} iters, {}→{} contigs\n", K, secondes(), iteration, N,
                   contigs.size()));
  return contigs;
}

}  // namespace orvan::graphasm::bin
