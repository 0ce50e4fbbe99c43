#include "taxonomy/species_aliases.hpp"

#include <gtest/gtest.h>

namespace orvan::engine {
namespace {

struct AliasCase {
  const char* name;
  std::optional<std::string> marker;
  std::optional<std::string> mutation;
};

TEST(SpeciesAliases, MapsNamesToToolKeys) {
  const AliasCase cases[] = {
      {"Escherichia coli", "Escherichia", "escherichia_coli"},
      {"Escherichia albertii", "Escherichia", std::nullopt},
      {"Klebsiella variicola", std::nullopt, "klebsiella"},
      {"Klebsiella pneumoniae", "Klebsiella_pneumoniae", "klebsiella"},
      {"Clostridium difficile", "Clostridioides_difficile", std::nullopt},
      {"Salmonella enterica", "Salmonella", "salmonella"},
      {"escherichia coli", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"Escherichia sp.", "Escherichia", std::nullopt},
      {"S. aureus", std::nullopt, "staphylococcus_aureus"},
      {"E.coli", "Escherichia", std::nullopt},
      // Two patterns in one name: the earlier pair of the table wins.
      {"Klebsiella pneumoniae x Salmonella", "Salmonella", "salmonella"},
      {"Klebsiella / Escherichia coli", "Escherichia", "escherichia_coli"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(marker_finder_organism(c.name), c.marker) << c.name;
    EXPECT_EQ(mutation_finder_species(c.name), c.mutation) << c.name;
  }
}

TEST(SpeciesAliases, TablesHaveTheirFixedSizes) {
  EXPECT_EQ(marker_finder_alias_table().size(), 20u);
  EXPECT_EQ(mutation_finder_alias_table().size(), 11u);
  // A pattern as long as the name matches only when equal.
  const SpeciesAlias table[] = {{"abc", "k"}};
  EXPECT_EQ(lookup_species_alias(table, "abc"), "k");
  EXPECT_EQ(lookup_species_alias(table, "ab"), std::nullopt);
  // The first pair whose pattern occurs wins, however specific a later one is.
  const SpeciesAlias ordered[] = {{"b", "first"}, {"abc", "second"}};
  EXPECT_EQ(lookup_species_alias(ordered, "xabcx"), "first");
}

}  // namespace
}  // namespace orvan::engine
