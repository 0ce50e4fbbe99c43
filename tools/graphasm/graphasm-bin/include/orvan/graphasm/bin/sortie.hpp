// After the K loop: the contigs file and its copy before repeat resolution, the check of the
// graph carried to the end, the scaffolds, and the run reports of the traces folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvan/graphasm/bin/chargement.hpp"
#include "orvan/graphasm/bin/run_k.hpp"

namespace orvan::graphasm::bin {

struct FinDeBoucle {
  std::vector<Contig> contigs;
  std::optional<std::uint64_t> k_des_contigs;
  std::optional<std::uint64_t> dernier_k;
  double couverture_moyenne = 0.0;
  // The reads for repeat resolution; without them the scaffolds are the contigs.
  const JeuDeLectures* jeu = nullptr;
  std::uint64_t flux = 16;  // mapping streams of the pair counting
  bool paired_end = false;
};

// Writes contigs.fasta and before_rr.fasta, resolves repeats on the last K's graph (pair
// information, path growth, overlap removal, polishing, loop traversal, scaffold breaking) and
// writes the contigs and scaffolds with their paths, the graph files and the broken scaffolds;
// errors are thrown (base::Error). Refused growth leaves the scaffolds equal to the contigs.
void etapes_finales(const FinDeBoucle& fin, pipeline::GraphPack& pack, const std::filesystem::path& sortie);

struct Rapports {
  std::vector<std::pair<std::uint64_t, KStageResult>> par_k;
  std::vector<std::string> fichiers_lectures;
};
// The eleven files of <sortie>/traces (a file that cannot be written is skipped) and the
// closing lines.
void ecrire_rapports(const Rapports& r, const std::filesystem::path& sortie);

std::string texte_genomic_info(const std::vector<std::pair<std::uint64_t, KStageResult>>& par_k);
std::string texte_simplification_stats(const std::vector<std::pair<std::uint64_t, KStageResult>>& par_k);
std::string texte_input_dataset(const std::vector<std::string>& fichiers, const std::filesystem::path& dossier_courant);

}  // namespace orvan::graphasm::bin
