// Contigs aligned in process with the long-sequence mapper: one index over the reference, every
// contig mapped in turn, the alignments kept as coordinate lines.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/anchormap/options.hpp"
#include "orvan/asmqual/ca/mapping.hpp"
#include "orvan/asmqual/ca/params.hpp"

namespace orvan::asmqual::ca {

std::string_view preset_for_identity(double min_identity);
std::pair<anchormap::IndexOptions, anchormap::MapOptions> build_map_opt(const CaParams& params);

enum class AlignOutcome { Written, NoReference, NoAlignments };

// Throws base::Error with the FASTA error's text, or the write failure. The coordinate file is
// written through a temporary file, so a failure leaves no partial file under its name.
AlignOutcome align_contigs_native(const std::filesystem::path& coords_path, const std::filesystem::path& reference,
                                  const std::filesystem::path& contigs, const CaParams& params);

// PAF text to records; low-identity alignments are cut at long events and the pieces that reach
// the identity threshold kept.
std::vector<Mapping> parse_anchormap_output(std::string_view paf, const CaParams& params);

// Rounds to two decimals, halves away from zero.
double round2(double v);

}  // namespace orvan::asmqual::ca
