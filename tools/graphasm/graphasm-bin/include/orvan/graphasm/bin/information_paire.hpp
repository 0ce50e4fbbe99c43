// The paired-information stage after the K loop: the final graph's read library mapped onto it,
// insert sizes estimated, raw distances between edges counted and turned into the clustered and
// the scaffolding indexes, single reads turned into weighted paths when the library calls for it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <vector>

#include "orvan/graphasm/core_graph/graph_core.hpp"
#include "orvan/graphasm/core_graph/tm.hpp"
#include "orvan/graphasm/core_types/lectures.hpp"
#include "orvan/graphasm/paired_info/buffer_apparie.hpp"
#include "orvan/graphasm/paired_info/edge_index.hpp"
#include "orvan/graphasm/paired_info/kmer_mapper.hpp"
#include "orvan/graphasm/paired_info/long_read_storage.hpp"
#include "orvan/graphasm/paired_info/pair_info_count.hpp"
#include "orvan/graphasm/paired_info/statistiques.hpp"

namespace orvan::graphasm::bin {

struct DescripteurDeBibliotheque {
  std::uint64_t index = 0;
  std::uint64_t longueur_max = 0;  // longest read
  std::uint64_t flux = 1;          // read streams of the single-read mapping
  paired_info::TypeDeBibliotheque type = 0;
};

struct DonneesDeBibliotheque {
  double insert_size = 0;
  double left = 0;
  double right = 0;
  double deviation = 0;
  std::uint64_t longueur_max = 0;
  paired_info::HistogrammeInsert histogram;
  bool mate_pairs = false;
};

struct IndicesDeDistance {
  paired_info::BufferClusterise clusterise;
  paired_info::BufferClusterise scaffolding;
  paired_info::ConteneurDeLecturesLongues lectures_seules;
  DonneesDeBibliotheque donnees;
  bool chemins_de_lectures_seules = false;
};

// Shortest edge length at which the running sum from the shortest edge reaches half the total.
std::uint64_t seuil_d_arete(std::vector<std::uint64_t> longueurs);
// Whether the library's single reads become paths (insert size missing: no information or 0).
bool faut_il_obtenir_les_chemins_de_lectures_seules(paired_info::TypeDeBibliotheque type, bool insert_manquant);

// Progress lines go to `sortie`, the one diagnostic line to `erreurs`. Conjugation faults of the
// graph and an empty list of file sizes are thrown as orvan::base::Error. `index_existant`, an
// index of an earlier stage, replaces the stage's own build when EdgeIndex::reutilisable accepts
// it for this graph (the answers are the same); it is dropped at the end. `deja`, the library's
// pairs mapped by that stage through that index and the k-mer map, serves the pair counting when
// the index is kept, the map given and the pairs those of the library as read here.
IndicesDeDistance compter_information_paire(const core_graph::GraphCore<core_graph::TM>& g, std::uint64_t k,
                                            const paired_info::KmerMapper* kmer_mapper,
                                            const core_types::Source& lectures,
                                            std::span<const std::uint64_t> tailles_fichiers,
                                            const DescripteurDeBibliotheque& bibliotheque, bool sans_fichiers_corriges,
                                            std::ostream& sortie, std::ostream& erreurs,
                                            std::unique_ptr<paired_info::EdgeIndex> index_existant = nullptr,
                                            std::unique_ptr<paired_info::PairesDejaMappees> deja = nullptr);

}  // namespace orvan::graphasm::bin
