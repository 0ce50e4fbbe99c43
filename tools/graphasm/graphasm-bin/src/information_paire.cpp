/*
 * Turns the reads of one library into what the graph can learn from them: clustered distances
 * between edges, scaffolding distances, paths of single reads and insert size figures. A length
 * threshold drawn from the graph's own edges feeds the pair counting, which fills a raw buffer and
 * may yield insert size information. That information then decides, with the library type, whether
 * reads are also mapped singly, and supplies the settings of both distance estimations. The steps
 * run in a fixed order, since each reads what the one before left.
 */
#include "orvan/graphasm/bin/information_paire.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/graphasm/bin/comptage.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/estimation.hpp"
#include "orvan/graphasm/paired_info/scaffolding.hpp"
#include "orvan/graphasm/paired_info/sequence_mapper.hpp"
#include "orvan/graphasm/paired_info/single_read_mapping.hpp"

namespace orvan::graphasm::bin {

namespace {
using core_graph::EdgeId;
namespace pi = paired_info;

void imprimer(std::ostream& o, const std::vector<std::string>& lignes) {
  for (const auto& l : lignes) o << l << '\n';
}
}  // namespace

// Walks the lengths from the shortest up, taking each off half the total, and returns the one that
// covers what remains. For {10, 2, 5, 3} the half is 10: 2 leaves 8, 3 leaves 5, and 5 covers it,
// so 5 is returned. An empty list gives 0. The list is taken by value because it is sorted here.
std::uint64_t seuil_d_arete(std::vector<std::uint64_t> longueurs) {
  std::sort(longueurs.begin(), longueurs.end());
  double somme = 0;
  for (const auto l : longueurs) somme += static_cast<double>(l);
  double moitie = somme * 0.5;
  for (const auto l : longueurs) {
    if (moitie <= static_cast<double>(l)) return l;
    moitie -= static_cast<double>(l);
  }
  return 0;
}

// Type 4 alone depends on the insert size: its reads are mapped singly only when pair counting
// gave none. A type not listed gets single read paths.
bool faut_il_obtenir_les_chemins_de_lectures_seules(pi::TypeDeBibliotheque type, bool insert_manquant) {
  switch (type) {
    case 1:
    case 2:
    case 3:
    case 8:
    case 11:
      return false;
    case 4:
      return insert_manquant;
    case 5:
    case 6:
      return true;
    default:
      return true;
  }
}

IndicesDeDistance compter_information_paire(const core_graph::GraphCore<core_graph::TM>& g, std::uint64_t k,
                                            const pi::KmerMapper* kmer_mapper, const core_types::Source& lectures,
                                            std::span<const std::uint64_t> tailles_fichiers,
                                            const DescripteurDeBibliotheque& bib, bool sans_fichiers_corriges,
                                            std::ostream& sortie, std::ostream& erreurs,
                                            std::unique_ptr<pi::EdgeIndex> index_existant,
                                            std::unique_ptr<pi::PairesDejaMappees> deja) {
  const std::vector<EdgeId> aretes = g.edges();
  // 1-2. One conjugation table for every buffer of the stage, checked against the graph.
  const std::uint64_t plus_grand = aretes.empty() ? 0 : aretes.back().id;
  // Indexed by raw edge id, with the size taken from the last edge: g.edges() has to end with the
  // largest id, or the writes below would pass the end.
  std::vector<EdgeId> conj(plus_grand + 1);
  // Ids in the range that belong to no edge stay their own conjugate.
  for (std::uint64_t i = 0; i <= plus_grand; ++i) conj[i] = EdgeId{i};
  for (const EdgeId e : aretes) conj[e.id] = g.conjugate_edge(e);
  for (const EdgeId e : aretes) {
    const EdgeId c = g.conjugate_edge(e);
    if (!g.contains_edge(c) || g.conjugate_edge(c) != e)
      throw base::Error(fmt::format("la conjugaison du graphe n'est pas involutive (arete {})", e.id));
    if (conj[e.id] != c)
      throw base::Error(fmt::format("la table de conjugaison ne reproduit pas le graphe (arete {})", e.id));
  }
  // An id beyond the table stops the run instead of reading past its end.
  const auto conjugue = [&conj](EdgeId e) {
    if (e.id >= conj.size()) core_types::abandon("assertion failed: arete dans la table de conjugaison");
    return conj[e.id];
  };

  // 3-5. The edge length from which insert sizes are measured.
  std::vector<std::uint64_t> longueurs;
  // One edge of each conjugate pair is kept, the one with the smaller id; >= also keeps an edge
  // that is its own conjugate, once.
  for (const EdgeId e : aretes)
    if (g.conjugate_edge(e).id >= e.id) longueurs.push_back(g.length_edge(e));
  // Counted before the list is moved into the threshold's computation.
  const std::size_t canoniques = longueurs.size();
  const std::uint64_t min_len = seuil_d_arete(std::move(longueurs));
  erreurs << fmt::format("[pair-info] graphe K={} : {} aretes canoniques, Nx(50) retenu = {}\n", k, canoniques,
                         min_len);
  sortie << fmt::format("Min edge length for estimation: {}\n", min_len);

  // 6. Index and mapper, the k-mer map followed when the graph kept one.
  // Most windows looked up are those of reads with errors, absent from the index: a filter, filled
  // by the build, turns them away without the hash (the answers are the same).
  // An index left by mismatch correction over the same graph is kept when it gives the same answers.
  if (index_existant && !index_existant->reutilisable(g, k, aretes, true)) index_existant.reset();
  // Must stand between the reuse test above and the build below: once an index is built the
  // pointer is no longer null, and pairs mapped with a discarded index would pass as usable.
  if (!index_existant || kmer_mapper == nullptr) deja.reset();
  // Taken over silently: the stage's one line on the error stream is the threshold's.
  if (!index_existant)
    index_existant = std::make_unique<pi::EdgeIndex>(pi::EdgeIndex::construire(g, k, aretes, false, true));
  const pi::EdgeIndex& index = *index_existant;
  const auto mappeur = kmer_mapper != nullptr
                           ? pi::BasicSequenceMapper::avec_kmer_mapper(g, index, kmer_mapper->carte())
                           : pi::BasicSequenceMapper::nouveau(g, index);

  // 7.
  if (tailles_fichiers.empty()) throw base::Error("aucune taille de fichier corrige");
  const std::size_t premiere = tailles_fichiers[0];
  // Files of 100 and 98 reads give 98 pairs; a single file gives none. The first file's full size
  // is still what the pair stream receives.
  const std::size_t paires = tailles_fichiers.size() >= 2 ? std::min(tailles_fichiers[0], tailles_fichiers[1]) : 0;

  // 8.
  if (bib.index != 0) core_types::abandon("assertion failed: une seule bibliotheque, d'indice 0");
  pi::BufferBrut brut(conjugue);
  IndicesDeDistance r{pi::BufferClusterise(conjugue),
                      pi::BufferClusterise(conjugue),
                      pi::ConteneurDeLecturesLongues::avec_bibliotheques(1),
                      {},
                      false};

  // 9. Pair counting.
  std::optional<pi::InformationBibliotheque> info;
  if (pi::est_appariee(bib.type)) {
    const FluxDePaires flux(lectures, premiere, sans_fichiers_corriges);
    const pi::SourceDePaires source{paires, [&flux](std::size_t a, std::size_t b) { return flux.portion(a, b); }};
    // Each read into the task's own path, whose room is kept from read to read.
    const auto fn =
        pi::Mappeur::dans([&mappeur](std::string_view x, pi::MappingPath& p) { mappeur.map_sequence_dans(x, p); });
    // Earlier mappings serve only if the first file's size, the pair count and the mates'
    // orientation all match this call; otherwise a null pointer is passed.
    const bool reprises =
        deja && deja->premiere == premiere && deja->n == paires && deja->inverser == !sans_fichiers_corriges;
    auto res = pi::traiter_bibliotheque_appariee({bib.index, bib.longueur_max, bib.type}, {k, 2, 2.0, 0.0, 0}, min_len,
                                                 g, conj, source, fn, brut, reprises ? &deja->paires : nullptr);
    // Released once counted, so that the mappings do not stand beside the estimations.
    deja.reset();
    imprimer(sortie, res.lignes);
    info = std::move(res.information);
  }

  // 10-11. Single reads.
  const bool manquant = !info || info->mean == 0.0;
  r.chemins_de_lectures_seules = faut_il_obtenir_les_chemins_de_lectures_seules(bib.type, manquant);
  if (r.chemins_de_lectures_seules) {
    sortie << fmt::format("Mapping single reads of library #{}\n", bib.index);
    std::vector<std::string> journal{
        pi::trace_du_mappeur(pi::choisir_mappeur({bib.index, bib.longueur_max, bib.type}, k))};
    // Slot 0 exists because the container was made for one library.
    pi::traiter_lectures_seules(g, mappeur, lectures, r.lectures_seules[0], bib.flux, journal);
    imprimer(sortie, journal);
    sortie << fmt::format("Total paths obtained from single reads: {}\n", r.lectures_seules[0].size());
  }

  // 12-13.
  pi::BufferClusterise travail(conjugue);
  const auto longueur = [&g](EdgeId e) { return g.length_edge(e); };
  // Done ahead of the early return below, so the result's two buffers are initialised for every
  // library type.
  r.clusterise.init(aretes, longueur);
  r.scaffolding.init(aretes, longueur);
  r.donnees.longueur_max = bib.longueur_max;
  r.donnees.mate_pairs = pi::est_mate_pairs(bib.type);
  if (info) {
    r.donnees.insert_size = info->mean;
    r.donnees.left = info->left;
    r.donnees.right = info->right;
    r.donnees.deviation = info->deviation;
    // Copied rather than moved: the estimation settings read the same histogram further down.
    r.donnees.histogram = info->histogram;
  }

  // 14-16. Distance estimation, paired-end libraries only.
  if (bib.type != 4) return r;
  // Without insert size information both buffers stay as initialised, and the closing line is
  // still printed.
  if (info) {
    const pi::ReglagesDeBibliotheque reglages{info->mean, info->deviation, bib.longueur_max, info->histogram};
    sortie << fmt::format("Processing library #{}\n", bib.index);
    imprimer(sortie, pi::estimate_paired_distances(g, brut, r.clusterise, travail, reglages, k));
    imprimer(sortie, pi::estimate_scaffolding_distances(g, brut, r.scaffolding, travail, reglages, k));
  }
  sortie << "Clearing raw paired index\n";
  // Only after both estimations, which each read the raw pairs.
  brut.clear();
  return r;
}

}  // namespace orvan::graphasm::bin
