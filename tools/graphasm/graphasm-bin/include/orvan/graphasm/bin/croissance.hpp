// Path growth after the K loop (stage p3.2b): the extenders of the run's library built on the
// graph of the last K, every seed path grown with them, the grown paths dumped as "raw_paths".
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "orvan/graphasm/bin/information_paire.hpp"
#include "orvan/graphasm/bin/run_k.hpp"
#include "orvan/graphasm/repeat_resolution/path_container.hpp"
#include "orvan/graphasm/repeat_resolution/pe_utils.hpp"

namespace orvan::graphasm::bin {

struct CheminsGrandis {
  repeat_resolution::PathContainer chemins;
  // Allocated apart so that its address stays put while the result moves.
  std::unique_ptr<repeat_resolution::GraphCoverageMap> couverture;
};

struct EntreesCroissance {
  std::uint64_t K = 0;
  std::uint64_t longueur_max = 0;      // longest read
  std::uint8_t type_bibliotheque = 0;  // 4 paired ends, 0 single reads
  std::uint64_t nucleotides = 0;       // letters of all reads
  double couverture_moyenne = 0.0;
};

// "Using {} paired-end {}", "Using {} paired-end scaffolding {}" and "Using {} single read {}",
// each on its own line.
std::string lignes_using(std::size_t pe, std::size_t scaffolding, std::size_t lectures_seules);

// Progress and library lines go to `sortie`, the stage's own diagnostics to `erreurs`. Nothing
// when the folder "<dossier>/K<k>/path_extend" cannot be made or no extender can be built.
std::optional<CheminsGrandis> croissance_p32b(Graphe& g, const EntreesCroissance& e, const IndicesDeDistance& indices,
                                              const repeat_resolution::PathContainer& graines,
                                              const std::filesystem::path& dossier, std::ostream& sortie,
                                              std::ostream& erreurs);

}  // namespace orvan::graphasm::bin
