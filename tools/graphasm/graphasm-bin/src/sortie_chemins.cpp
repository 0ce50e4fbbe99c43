/*
 * Writes contigs, scaffold paths and assembly graphs as text. ecrire_sortie_de_chemins turns a
 * path container into a .fasta and a .paths file and returns the sequence descriptions, which
 * ecrire_graphes then needs, with the same container, to add scaffold paths to one of its GFA
 * files. Each file writer is closed with terminer.
 */
#include "orvan/graphasm/bin/sortie_chemins.hpp"

#include <fmt/format.h>

#include "orvan/graphasm/output/ecrivain.hpp"
#include "orvan/graphasm/output/graph_writers.hpp"

namespace orvan::graphasm::bin {

namespace sc = repeat_resolution::scaffold;

// Numbers start at 1 and follow the order of the list: a first sequence of 8 bases with coverage
// 12.5 is headed >NODE_1_length_8_cov_12.500000.
void write_contigs(output::Ecrivain& w, const std::vector<std::pair<std::string, double>>& contigs) {
  std::uint64_t i = 0;
  for (const auto& [sequence, couverture] : contigs) {
    w.ecrire(fmt::format(">NODE_{}_length_{}_cov_{:.6f}\n", ++i, sequence.size(), couverture));
    w.ecrire_lignes(sequence);
  }
}

std::vector<ScaffoldInfo> ecrire_sortie_de_chemins(const PathGraph& g, std::uint64_t k, const PathContainer& paths,
                                                   const std::filesystem::path& base) {
  std::vector<ScaffoldInfo> infos = sc::ContigWriter::output_paths(g, k, paths);
  {
    output::EcrivainFichierTexte fasta(base.string() + ".fasta");
    sc::write_scaffolds(fasta, infos);
    fasta.terminer();
  }
  output::EcrivainFichierTexte chemins(base.string() + ".paths");
  for (const auto& info : infos) {
    const auto* p = paths.get_by_id(info.id);
    // An id no longer in the container is left out of .paths, though its sequence is already in
    // the .fasta.
    if (p == nullptr) continue;
    const auto* c = p->conj() ? paths.get_by_id(*p->conj()) : nullptr;
    chemins.ecrire(info.name);
    chemins.ecrire('\n');
    chemins.ecrire(sc::PathWriter::to_path_string(g, *p));
    chemins.ecrire('\n');
    chemins.ecrire(info.name);
    chemins.ecrire("'\n");
    // Without a conjugate path, the primed name is still written, followed by an empty line, so
    // each entry keeps four parts.
    if (c != nullptr) chemins.ecrire(sc::PathWriter::to_path_string(g, *c));
    chemins.ecrire('\n');
  }
  chemins.terminer();
  return infos;
}

void ecrire_graphes(const PathGraph& g, std::uint64_t k, const std::vector<ScaffoldInfo>& scaffolds,
                    const PathContainer& chemins_scaffolds, const std::filesystem::path& dossier) {
  {
    output::EcrivainFichierTexte w(dossier / "assembly_graph_after_simplification.gfa");
    output::gfa_writer::write_segments_and_links(w, g, k);
    w.terminer();
  }
  {
    output::EcrivainFichierTexte w(dossier / "assembly_graph_with_scaffolds.gfa");
    output::gfa_writer::write_segments_and_links(w, g, k);
    // The only difference from the previous GFA file: the same segments and links, followed by the
    // scaffold paths.
    sc::write_gfa_paths12(w, scaffolds, chemins_scaffolds, g);
    w.terminer();
  }
  output::EcrivainFichierTexte w(dossier / "assembly_graph.fastg");
  output::fastg_writer::write_segments_and_links(w, g, k);
  w.terminer();
}

}  // namespace orvan::graphasm::bin
