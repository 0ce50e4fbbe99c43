// Species names of the taxonomy call mapped to the fixed keys that the marker finder
// (organism option) and the point-mutation finder (species folder) expect.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvan::engine {

// (pattern, key): the key applies when the pattern occurs in the name.
using SpeciesAlias = std::pair<std::string_view, std::string_view>;

std::span<const SpeciesAlias> marker_finder_alias_table();
std::span<const SpeciesAlias> mutation_finder_alias_table();

// The key of the first pair, in table order, whose pattern occurs in `name` as a
// contiguous, case-sensitive substring; none when no pattern does.
std::optional<std::string> lookup_species_alias(std::span<const SpeciesAlias> table, std::string_view name);

std::optional<std::string> marker_finder_organism(std::string_view name);
std::optional<std::string> mutation_finder_species(std::string_view name);

}  // namespace orvan::engine
