// The standard hierarchical report (read by the engine) and the mpa-style report, built from
// the per-taxon call counts. Pure functions: they return the whole text.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "orvan/taxsorter/database.hpp"

namespace orvan::taxsorter {

using TaxonCounts = std::unordered_map<std::uint64_t, std::uint64_t>;

TaxonCounts compute_clade_counts(const Taxonomy& taxonomy, const TaxonCounts& direct);

std::string report_taxsorter_style(const Taxonomy& taxonomy, const TaxonCounts& direct, std::uint64_t total_sequences,
                                   std::uint64_t unclassified_sequences, bool report_zeros);

std::string report_mpa_style(const Taxonomy& taxonomy, const TaxonCounts& direct, bool report_zeros);

}  // namespace orvan::taxsorter
