/*
 * Grows the seed paths of one K into longer paths and reports the run on two streams: stage
 * messages go to `sortie`, tagged diagnostics to `erreurs`. The stored single-read paths, when
 * enabled, are first rebuilt as path containers with coverage maps, then given with the library
 * statistics, flanking coverage and distance indices to the extender factory. The extenders it
 * makes are counted for the log, moved into one composite and run over the seeds. The grown paths
 * are dumped under the K's `path_extend` directory and returned with their coverage map.
 */
#include "orvan/graphasm/bin/croissance.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <ostream>
#include <set>
#include <vector>

#include "orvan/graphasm/core_graph/coverage_index.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/repeat_resolution/composite_extender.hpp"
#include "orvan/graphasm/repeat_resolution/debug_output.hpp"
#include "orvan/graphasm/repeat_resolution/extender_assembly.hpp"

namespace orvan::graphasm::bin {

namespace rr = repeat_resolution;
namespace fs = std::filesystem;

namespace {

// Singular for exactly 1, so a count of 0 reads "0 libraries".
const char* bibliotheques(std::size_t n) { return n == 1 ? "library" : "libraries"; }

// The flanking coverage of the graph's edges over the first and last 55 letters.
class Flancs : public rr::FlankingCoverageInfo {
 public:
  // Needs a mutable graph, which is why the caller passes `core_mut()` although it otherwise works
  // through a const view.
  explicit Flancs(core_graph::GraphCore<core_graph::TM>& g) : f_(g, 55) {}
  double get_in_cov(rr::EdgeId e) const override { return f_.coverage_of_start(e); }
  double get_out_cov(rr::EdgeId e) const override { return f_.coverage_of_end(e); }

 private:
  core_graph::FlankingCoverage f_;
};

rr::StatistiquesBibliotheque statistiques(const DonneesDeBibliotheque& d) {
  rr::StatistiquesBibliotheque s;
  s.mean_insert_size = d.insert_size;
  s.left_quantile = d.left;
  s.right_quantile = d.right;
  s.deviation = d.deviation;
  s.read_length = d.longueur_max;
  s.insert_size_histogram = d.histogram;
  s.is_mate_pairs = d.mate_pairs;
  return s;
}

}  // namespace

std::string lignes_using(std::size_t pe, std::size_t scaffolding, std::size_t lectures_seules) {
  return fmt::format("Using {} paired-end {}\nUsing {} paired-end scaffolding {}\nUsing {} single read {}\n", pe,
                     bibliotheques(pe), scaffolding, bibliotheques(scaffolding), lectures_seules,
                     bibliotheques(lectures_seules));
}

// An empty result means that growth never ran: either the output directory could not be created or
// the factory refused. A failed dump of the paths at the end is only logged, and the grown paths
// are still returned.
std::optional<CheminsGrandis> croissance_p32b(Graphe& graphe, const EntreesCroissance& e,
                                              const IndicesDeDistance& indices, const rr::PathContainer& graines,
                                              const fs::path& dossier, std::ostream& sortie, std::ostream& erreurs) {
  const auto& g = graphe.core();
  const fs::path D = dossier / fmt::format("K{}", e.K) / "path_extend";
  std::error_code ec;
  // With an error code instead of an exception, a directory left by an earlier run is no error,
  // and a real failure becomes an empty result.
  fs::create_directories(D, ec);
  if (ec) {
    erreurs << fmt::format("  [p3.2b] repertoires non crees ({}) : {}\n", D.string(), ec.message());
    return std::nullopt;
  }
  sortie << "Creating main extenders, unique edge length = 2000\n";
  rr::DatasetInfo dataset;
  dataset.reads.push_back({e.nucleotides, e.type_bibliotheque});
  dataset.average_coverage = e.couverture_moyenne;
  const rr::ExtensionParams params;

  std::vector<std::shared_ptr<rr::PathContainer>> conteneurs;
  std::vector<std::shared_ptr<rr::GraphCoverageMap>> cartes;
  if (indices.chemins_de_lectures_seules) {
    std::size_t retenus = 0;
    for (std::size_t i = 0; i < indices.lectures_seules.len(); ++i) {
      auto c = std::make_shared<rr::PathContainer>();
      auto m = std::make_shared<rr::GraphCoverageMap>();
      sortie << "filling path container\n";
      for (const auto& [aretes, compte] : indices.lectures_seules[i].chemins()) {
        // A path of a single edge joins nothing, so only those with two edges or more are kept.
        if (aretes.size() < 2) continue;
        const rr::PathId id = c->create_from_edge(g, rr::EdgeId{aretes[0]});
        for (std::size_t j = 1; j < aretes.size(); ++j) c->push_back(g, id, rr::EdgeId{aretes[j]}, rr::Gap());
        // The id is turned into the place of its pair, because the weight must be set on both the
        // path and its conjugate.
        const auto pos = c->position(id);
        if (!pos) core_types::abandon("le chemin vient d'etre cree dans ce conteneur");
        auto& paire = c->get_mut(pos->paire);
        paire.path.set_weight(static_cast<float>(compte));
        paire.conjugate_path.set_weight(static_cast<float>(compte));
      }
      // Done once the container is full, so that the map takes in complete, weighted paths.
      m->add_paths(*c, true);
      retenus += c->size();
      conteneurs.push_back(std::move(c));
      cartes.push_back(std::move(m));
    }
    erreurs << fmt::format("  [p3.2b] lectures seules : {} chemins retenus sur {} stockes, sur {} bibliotheque(s)\n",
                           retenus, indices.lectures_seules.len() == 0 ? 0 : indices.lectures_seules[0].size(),
                           indices.lectures_seules.len());
  }

  auto used = std::make_shared<rr::UsedUniqueStorage>();
  auto flancs = std::make_shared<Flancs>(graphe.core_mut());
  rr::BiblioDeCroissance bibliotheque;
  bibliotheque.stats = statistiques(indices.donnees);
  bibliotheque.single_reads_mapped = indices.chemins_de_lectures_seules;
  // `front()` needs a non-empty list; when single reads are off, both pointers keep their
  // defaults.
  if (!conteneurs.empty()) {
    bibliotheque.single_paths = conteneurs.front();
    bibliotheque.single_coverage = cartes.front();
  }
  auto fabrique = rr::make_basic_extenders(g, e.K, e.longueur_max, dataset, bibliotheque, indices.clusterise,
                                           indices.scaffolding, params, flancs, used);
  // The factory returns either the extenders or a string with the reason for its refusal, so
  // `std::get` below is reached only with extenders.
  if (auto* refus = std::get_if<std::string>(&fabrique)) {
    erreurs << fmt::format("  [p3.2b] croissance refusee : {}\n", *refus);
    return std::nullopt;
  }
  rr::Extenseurs& ext = std::get<rr::Extenseurs>(fabrique);
  for (const auto& t : ext.pe) {
    const std::string estimation =
        t.global_provider ? fmt::format("{:.6g}", t.global_coverage) : std::string("not estimated");
    sortie << fmt::format("Estimated coverage of library #{} is {}\n", t.library, estimation);
    sortie << fmt::format("Creating extender; library index size: {}\n", t.index_size);
  }
  for (const auto& t : ext.lectures_seules)
    sortie << fmt::format("resolvable_repeat_length_bound set to {}\n", t.max_repeat_length);
  // Libraries, not extenders: one library may serve two paired-end extenders.
  std::set<std::size_t> pe, seules;
  // If library 0 serves two extenders, the set holds one entry and the log says "Using 1
  // paired-end library".
  for (const auto& t : ext.pe) pe.insert(t.library);
  for (const auto& t : ext.lectures_seules) seules.insert(t.library);
  // A flag rather than a tally: it stays 1 however many scaffolding extenders are found.
  std::size_t scaffolding = 0;
  for (const auto& x : ext.extenders)
    if (dynamic_cast<const rr::ScaffoldingPathExtender*>(x.get()) != nullptr) scaffolding = 1;
  sortie << lignes_using(pe.size(), scaffolding, seules.size());
  // The size must be read before the list is moved into the composite below.
  sortie << fmt::format("Total number of extenders is {}\n", ext.extenders.size());

  CheminsGrandis r;
  // Held by pointer, the map keeps its address when `r` is moved out to the caller.
  r.couverture = std::make_unique<rr::GraphCoverageMap>();
  rr::CompositeExtender composite(std::move(ext.extenders), *r.couverture, used);
  rr::SeedGrowth croissance = rr::extend_seeds(g, graines, composite);
  const std::size_t n = graines.size();
  // Printed after the growth has ended, from the recorded marks. The percentage is rounded down (3
  // of 8 gives 37), and the floor of 1 avoids dividing by zero when there are no seeds.
  for (const std::size_t p : croissance.progress)
    sortie << fmt::format("Processed {} paths from {} ({}%)\n", p, n, p * 100 / std::max<std::size_t>(n, 1));
  r.chemins = std::move(croissance.paths);
  try {
    const auto ecrites = rr::debug_output::debug_output_paths(g, e.K, r.chemins, D, "raw_paths");
    erreurs << fmt::format("  [p3.2b] raw_paths : {} chemins, {} sequences ecrites (graines : {})\n", r.chemins.size(),
                           ecrites.size(), n);
  } catch (const std::exception& x) {
    erreurs << fmt::format("  [p3.2b] raw_paths : echec d'ecriture : {}\n", x.what());
  }
  return r;
}

}  // namespace orvan::graphasm::bin
