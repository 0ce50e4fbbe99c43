// For one K: counts the canonical (K+1)-mers of the reads (and previous contigs) into the sorted
// table, then walks the table into the de Bruijn extension index and freezes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "orvan/graphasm/bin/comptage.hpp"
#include "orvan/graphasm/core_index/debruijn_extension_index.hpp"
#include "orvan/graphasm/core_index/table_triee.hpp"

namespace orvan::graphasm::bin {

struct IndexConstruit {
  core_index::DeBruijnExtensionIndex index;
  core_index::TableTriee table;
  std::optional<Histogramme> histogramme;  // only for the fused pass
};

IndexConstruit build_extension_index(const Source& source, std::size_t K, std::uint32_t min_cov,
                                     std::size_t premier_contig, const std::filesystem::path& depot, bool fusionne,
                                     std::optional<std::uint64_t> compte_precedent);

// GASM_VERBOSE: set and neither "0" nor "false".
bool mode_verbeux();

}  // namespace orvan::graphasm::bin
