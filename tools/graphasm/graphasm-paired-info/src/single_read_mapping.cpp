/*
 * Maps single reads onto a graph and gathers the resulting edge paths, each added with weight 1,
 * in a long-path store. The edges found for a read lose their consecutive repeats, have their gaps
 * bridged through PathProcessor, and are kept only if the result is contiguous. Reads are cut into
 * one range per stream; the streams fill separate buffers in parallel, and these are merged in
 * stream order after the loop.
 */
#include "orvan/graphasm/paired_info/single_read_mapping.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/core_types/boucle_parallele.hpp"
#include "orvan/graphasm/paired_info/path_processor.hpp"

namespace orvan::graphasm::paired_info {

namespace {
using core_graph::EdgeId;
using Graphe = core_graph::GraphCore<core_graph::TM>;
constexpr std::uint64_t FUSION = 200000;

// The first path found from the end of p to the start of c within the gap bound, or nothing.
std::vector<EdgeId> fermer_ecart(const Graphe& g, EdgeId p, EdgeId c) {
  const auto depart = g.edge_end(p), fin = g.edge_start(c);
  const PathProcessor pp(g, depart, ECART_MAX_LECTURE_SEULE);
  const auto it = pp.distances().carte.find(fin.id);
  if (it == pp.distances().carte.end() || it->second > ECART_MAX_LECTURE_SEULE) return {};
  StockageDeChemins chemins;
  pp.process(fin, 0, ECART_MAX_LECTURE_SEULE, chemins);
  if (chemins.chemins().empty()) return {};
  return chemins.chemins().front();
}
}  // namespace

// Only neighbours are compared, so a later return to an edge survives: 5, 5, 7, 5 becomes 5, 7, 5.
std::vector<EdgeId> supprimer_aretes_identiques(const std::vector<EdgeId>& aretes) {
  std::vector<EdgeId> r;
  for (const EdgeId e : aretes)
    if (r.empty() || r.back() != e) r.push_back(e);
  return r;
}

// A gap that cannot be closed stays open: pont is then empty and c is appended all the same, so
// the result has to be tested with est_contigu. Repeats must be gone beforehand, since e followed
// by e counts as a gap unless e is a loop.
std::vector<EdgeId> reparer_chemin(const Graphe& g, const std::vector<EdgeId>& aretes) {
  std::vector<EdgeId> r;
  if (aretes.empty()) return r;
  r.push_back(aretes.front());
  for (std::size_t i = 1; i < aretes.size(); ++i) {
    const EdgeId p = aretes[i - 1], c = aretes[i];
    if (g.edge_end(p) != g.edge_start(c)) {
      const auto pont = fermer_ecart(g, p, c);
      r.insert(r.end(), pont.begin(), pont.end());
    }
    r.push_back(c);
  }
  return r;
}

bool est_contigu(const Graphe& g, const std::vector<EdgeId>& aretes) {
  for (std::size_t i = 1; i < aretes.size(); ++i)
    if (g.edge_end(aretes[i - 1]) != g.edge_start(aretes[i])) return false;
  return true;
}

std::vector<std::uint64_t> extraire_chemin_de_lecture(const Graphe& g, const BasicSequenceMapper& mappeur,
                                                      std::string_view lecture) {
  const auto aretes = mappeur.map_sequence_edges(lecture);
  if (aretes.empty()) return {};
  const auto chemin = reparer_chemin(g, supprimer_aretes_identiques(aretes));
  // One gap left open discards the whole read, which then gives the same empty vector as an
  // unmapped one.
  if (!est_contigu(g, chemin)) return {};
  std::vector<std::uint64_t> r;
  r.reserve(chemin.size());
  for (const EdgeId e : chemin) r.push_back(e.id);
  return r;
}

// Ranges are cut on multiples of 100, and the first r streams take one block more. With n = 250
// and flux = 2 there are 3 blocks, giving [0, 200) and [200, 250). Streams beyond the number of
// blocks get the empty range [n, n).
std::vector<std::pair<std::size_t, std::size_t>> portions_de_flux(std::size_t n, std::size_t flux) {
  if (flux == 0) core_types::abandon("un decoupage en zero flux n'a pas de sens");
  const std::size_t blocs = (n + 99) / 100, q = blocs / flux, r = blocs % flux;
  std::vector<std::pair<std::size_t, std::size_t>> p;
  for (std::size_t i = 0; i < flux; ++i) {
    const std::size_t debut = 100 * (q * i + std::min(r, i));
    const std::size_t fin = 100 * (q * (i + 1) + std::min(r, i) + (i < r ? 1 : 0));
    p.emplace_back(std::min(n, debut), std::min(n, fin));
  }
  return p;
}

std::uint64_t progression(std::span<const std::uint64_t> lectures_par_flux, std::vector<std::string>& journal) {
  std::uint64_t total = 0;
  unsigned decalage = 15;
  for (const std::uint64_t n : lectures_par_flux) {
    // The zero test keeps n - 1 from wrapping. A stream of 200,000 reads gives no check, one of
    // 200,001 gives one.
    const std::uint64_t fusions = n == 0 ? 0 : (n - 1) / FUSION;  // checks made before a further read
    for (std::uint64_t f = 0; f < fusions; ++f) {
      total += FUSION;
      // A check writes at most one line, and each line doubles the next threshold, which starts at
      // 32,768. Totals of 200,000 to 1,200,000 are all reported, but 1,400,000 is not, being under
      // 2^21.
      if ((total >> decalage) != 0) {
        journal.push_back(fmt::format("Processed {} reads", total));
        ++decalage;
      }
    }
    total += n - fusions * FUSION;
  }
  return total;
}

void traiter_lectures_seules(const Graphe& g, const BasicSequenceMapper& mappeur, const core_types::Source& lectures,
                             StockageDeCheminsLongs& stockage, std::size_t flux, std::vector<std::string>& journal) {
  journal.push_back("Starting sequence mapping");
  const auto portions = portions_de_flux(lectures.len(), flux);
  // Sized before the loop, so that each task touches only its own element and needs no lock.
  std::vector<StockageDeCheminsLongs> tampons(portions.size());
  core_types::parallel_for(std::size_t{0}, portions.size(), [&](std::size_t i) {
    auto lecteur = lectures.lecteur(portions[i].first, portions[i].second);
    std::string lecture;
    while (lecteur.lire(lecture)) tampons[i].hidden_add_path(extraire_chemin_de_lecture(g, mappeur, lecture), 1);
  });
  // The weights are sums, so merging whole streams in order gives the storage that merging every
  // 200,000 reads would; the progress lines follow the same count.
  std::vector<std::uint64_t> comptes;
  for (const auto& [debut, fin] : portions) comptes.push_back(fin - debut);
  const std::uint64_t total = progression(comptes, journal);
  for (auto& t : tampons) {
    stockage.add_storage(t);
    t = StockageDeCheminsLongs();
  }
  journal.push_back(fmt::format("Total {} reads processed", total));
}

}  // namespace orvan::graphasm::paired_info
