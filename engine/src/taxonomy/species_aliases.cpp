/*
 * Holds two constant tables and one search that serves both. The tables differ in how much of a
 * name they need: "Escherichia sp." has a key in the first, through its genus pattern, but none in
 * the second, which asks for the species.
 */
#include "taxonomy/species_aliases.hpp"

#include <array>

namespace orvan::engine {
namespace {

// Order matters: the first match wins, so a genus pattern shadows later species patterns.
constexpr std::array<SpeciesAlias, 20> kMarkerFinder{{
    {"Escherichia", "Escherichia"},
    {"E. coli", "Escherichia"},
    {"E.coli", "Escherichia"},
    {"Salmonella", "Salmonella"},
    {"Klebsiella pneumoniae", "Klebsiella_pneumoniae"},
    {"Klebsiella oxytoca", "Klebsiella_oxytoca"},
    {"Staphylococcus aureus", "Staphylococcus_aureus"},
    {"Pseudomonas aeruginosa", "Pseudomonas_aeruginosa"},
    {"Acinetobacter baumannii", "Acinetobacter_baumannii"},
    {"Enterococcus faecalis", "Enterococcus_faecalis"},
    {"Enterococcus faecium", "Enterococcus_faecium"},
    {"Campylobacter", "Campylobacter"},
    {"Neisseria gonorrhoeae", "Neisseria_gonorrhoeae"},
    {"Neisseria meningitidis", "Neisseria_meningitidis"},
    {"Streptococcus pneumoniae", "Streptococcus_pneumoniae"},
    {"Streptococcus pyogenes", "Streptococcus_pyogenes"},
    {"Streptococcus agalactiae", "Streptococcus_agalactiae"},
    {"Vibrio cholerae", "Vibrio_cholerae"},
    {"Clostridioides difficile", "Clostridioides_difficile"},
    {"Clostridium difficile", "Clostridioides_difficile"},
}};

// The declared size must equal the number of pairs. With too few pairs the array is filled up with
// empty ones, and an empty pattern occurs in every name, so unknown species would get an empty
// key. Here one genus pattern covers all Klebsiella, whereas the table above tells two species
// apart.
constexpr std::array<SpeciesAlias, 11> kMutationFinder{{
    {"Escherichia coli", "escherichia_coli"},
    {"E. coli", "escherichia_coli"},
    {"Salmonella", "salmonella"},
    {"Staphylococcus aureus", "staphylococcus_aureus"},
    {"S. aureus", "staphylococcus_aureus"},
    {"Campylobacter", "campylobacter"},
    {"Klebsiella", "klebsiella"},
    {"Enterococcus faecalis", "enterococcus_faecalis"},
    {"Enterococcus faecium", "enterococcus_faecium"},
    {"Mycobacterium tuberculosis", "mycobacterium_tuberculosis"},
    {"Neisseria gonorrhoeae", "neisseria_gonorrhoeae"},
}};

}  // namespace

// The tables have static storage, so the returned spans stay valid for the whole run.
std::span<const SpeciesAlias> marker_finder_alias_table() { return kMarkerFinder; }
std::span<const SpeciesAlias> mutation_finder_alias_table() { return kMutationFinder; }

std::optional<std::string> lookup_species_alias(std::span<const SpeciesAlias> table, std::string_view name) {
  for (const auto& [pattern, key] : table) {
    // The pattern may stand anywhere in the name, so a strain suffix does no harm: "Salmonella
    // enterica" gives "Salmonella" or "salmonella", depending on the table.
    if (name.find(pattern) != std::string_view::npos) return std::string(key);
  }
  return std::nullopt;
}

std::optional<std::string> marker_finder_organism(std::string_view name) {
  return lookup_species_alias(kMarkerFinder, name);
}

std::optional<std::string> mutation_finder_species(std::string_view name) {
  return lookup_species_alias(kMutationFinder, name);
}

}  // namespace orvan::engine
