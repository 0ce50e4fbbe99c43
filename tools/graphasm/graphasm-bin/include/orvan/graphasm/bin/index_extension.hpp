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

// `depot` names this K's files in the output folder (the deposit, its counts, the on-disk index
// and its range notes, by their extensions), each made new after what an earlier run left at its
// name; the deposits and the notes, which the pass can do without, are done without when they
// cannot be made (a folder at the name). An on-disk index that cannot be made throws base::Error
// naming the file.
IndexConstruit build_extension_index(const Source& source, std::size_t K, std::uint32_t min_cov,
                                     std::size_t premier_contig, const std::filesystem::path& depot, bool fusionne,
                                     std::optional<std::uint64_t> compte_precedent);

// GASM_VERBOSE: set to valid text that is neither "0" nor "false".
bool mode_verbeux();

}  // namespace orvan::graphasm::bin
