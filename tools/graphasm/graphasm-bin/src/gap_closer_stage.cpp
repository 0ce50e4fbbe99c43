#include "orvan/graphasm/bin/gap_closer_stage.hpp"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "orvan/graphasm/bin/allocateur.hpp"
#include "orvan/graphasm/core_types/duree.hpp"
#include "orvan/graphasm/core_types/memoire.hpp"
#include "orvan/graphasm/core_types/sonde_memoire.hpp"
#include "orvan/graphasm/gap_closer/appariement.hpp"
#include "orvan/graphasm/simplification/bulge_remover.hpp"
#include "orvan/graphasm/simplification/compressor.hpp"

namespace orvan::graphasm::bin {

namespace gc = gap_closer;
namespace sonde = core_types::sonde_memoire;

namespace {
// Ends the line itself, unlike console::dire.
void dire_ligne(const std::string& ligne) { std::fputs((ligne + "\n").c_str(), stderr); }

// The vertex records put aside, their out-lists copied first for the mapping (nothing when the
// table is paged or no file could take them).
void sommets_de_cote(const gc::Coeur& c, std::optional<paired_info::SortiesDesSommets>& sorties,
                     std::optional<core_types::memoire::PagesMisesDeCote>& pages) {
  const auto& table = c.table_sommets().rangement();
  if (table.est_pagine() || table.longueur() == 0) return;
  sorties.emplace(c);
  if (!sorties->complete()) {
    sorties.reset();
    return;
  }
  // The records are the graph's, which the stage holds for writing.
  auto* debut = const_cast<gc::Coeur::Vertex*>(table.emplacement(0));
  pages.emplace(debut, debut + table.longueur());
  if (pages->mises_de_cote()) return;
  pages.reset();
  sorties.reset();
}
}  // namespace

std::optional<gc::Resume> executer_gap_closer(gc::Graphe& g, std::uint64_t k, const core_types::Source& reads,
                                              std::size_t pairs, bool has_paired_library, bool mates_as_stored,
                                              std::string_view label) {
  if (!has_paired_library) {
    dire_ligne(fmt::format("  [gap closer {}] No paired-end libraries exist, skipping gap closer", label));
    return std::nullopt;
  }
  if (pairs == 0 || reads.len() != 2 * pairs) {
    dire_ligne(fmt::format("  [gap closer {}] saute : appariement des reads indisponible", label));
    return std::nullopt;
  }
  const auto debut = std::chrono::steady_clock::now();
  sonde::jalon(fmt::format("K={} : entree du gap closer {}", k, label));
  std::vector<gc::NotesPaires> notes;
  std::optional<paired_info::SortiesDesSommets> sorties;
  std::optional<core_types::memoire::PagesMisesDeCote> sommets;
  {
    gc::CarteTips tips = gc::prepare_tip_map(g.core());
    if (tips.empty()) {
      dire_ligne(fmt::format("  [gap closer {}] aucun tip dans le graphe, saute", label));
      return std::nullopt;
    }
    dire_ligne(fmt::format("  [gap closer {}] Total edges in tip neighborhood: {} out of {}, length: {}", label,
                           tips.size(), g.core().edge_count(), gc::longueur_du_voisinage(g.core(), tips)));
    const std::string avant = fmt::format("K={} : gap closer {}, avant l'index du voisinage", k, label);
    // The last simplification's bulge search tables stay on every worker: they and what the
    // workers freed before go back ahead of the index, the stage's peak.
    allocateur::collecter([] { simplification::BulgeRemover::rendre_brouillon_du_fil(); });
    sonde::jalon(avant);
    sonde::jalon_trim_allocateur(avant);
    // The map is frozen: the mapping beside the index only asks it for tips. The early pass runs
    // before any simplification, every erroneous tip still in the graph: its neighbourhood's index
    // beside that graph is the assembler's peak, so it reads the edges' texts from the graph, for
    // a slower build. The late pass's neighbourhood is a small one: it keeps the faster copy.
    const bool textes_du_graphe = label == "precoce";
    // Neither that index nor the mapping reads the vertex records, but for the mapping's out-lists,
    // read from a copy in two arrays: the records (46 MB at K=77) wait in a file meanwhile.
    if (textes_du_graphe) sommets_de_cote(g.core(), sorties, sommets);
    // The out-lists' copy waits in a file too while the index is built: the mapping alone reads it.
    if (sorties) sorties->mettre_de_cote();
    const paired_info::EdgeIndex aretes = gc::index_du_voisinage(g.core(), k, tips, true, textes_du_graphe);
    const std::string apres = fmt::format("K={} : gap closer {}, index du voisinage construit", k, label);
    sonde::jalon(apres);
    sonde::jalon_allocateur(apres);
    // The build's scratch, freed on the workers, goes back before the mapping adds its readers.
    allocateur::collecter();
    auto mapper = paired_info::BasicSequenceMapper::with_optimization(g.core(), aretes, nullptr, true);
    if (sorties) {
      sorties->reprendre();
      mapper.lire_les_sorties_dans(*sorties);
    }
    const gc::FluxDePaires flux{reads, pairs, !mates_as_stored};
    notes = gc::noter_paires_parallele(g.core(), tips, mapper, flux);
    // Each worker's scratch of the mapping (its last pair's windows and paths) would hold its
    // allocator's pages to the end of the run, beside the next K's early gap closer, the peak.
    allocateur::collecter([] {
      paired_info::BasicSequenceMapper::rendre_tampons_du_fil();
      gc::rendre_chemins_du_fil();
    });
  }  // the mapper, the edge index and the tip map go here
  // Taken back once the index is gone, before anything reads the vertices again.
  if (sommets) sommets->reprendre();
  sommets.reset();
  sorties.reset();
  // Summed once the edge index is gone: the index takes several times the notes' room.
  std::optional<gc::IndexPaireTips> index = gc::IndexPaireTips::depuis_notes(g.core(), notes);
  sonde::jalon(fmt::format("K={} : gap closer {}, index de mapping rendus", k, label));
  const gc::Resume r = gc::close_short_gaps(g, k, *index, label);
  dire_ligne(
      fmt::format("  [gap closer {}] Closing short gaps complete: filled {} gaps after checking {} candidates (in {})",
                  label, r.combles, r.verifies, core_types::duree(std::chrono::steady_clock::now() - debut)));
  index.reset();
  const std::uint64_t compressions = simplification::CompressingProcessor::compress_all(g);
  dire_ligne(fmt::format("  [gap closer {}] compression : {} sommet(s), {} aretes", label, compressions,
                         g.core().edge_count()));
  return r;
}

}  // namespace orvan::graphasm::bin
