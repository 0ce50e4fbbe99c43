// The protein road: search and profile hits merged into one call per locus, the point-mutation
// flags and the locations read from a GFF annotation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "searches.hpp"
#include "tables.hpp"

namespace orvan::markerhunt {

struct MergedHit {
  std::string protein_id, contig_id;
  std::int64_t start = 0, stop = 0;
  char strand = '.';
  std::string element_symbol, element_name, scope, type, subtype, class_, subclass, method;
  std::int32_t target_length = 0, reference_length = 0;
  double coverage = 0, identity = 0;
  std::int32_t alignment_length = 0;
  std::string closest_reference_accession, closest_reference_name, hmm_accession, hmm_description;
};

namespace merge {

// The accession read from a reference title (the first "|" field shaped like ABC_123.1, else
// the second field, else nothing).
std::string title_accession(const std::string& title);

std::vector<MergedHit> merge_hits(const std::vector<LsearchHit>& hits, const std::vector<ProfileHit>& profile_hits,
                                  const DatabaseTables& tables, double ident_min, double cov_min,
                                  const std::optional<std::string>& organism, bool plus);

}  // namespace merge

std::size_t flag_mutation_references(std::vector<MergedHit>& calls, const std::vector<MutationRow>& mutations,
                                     const std::string& organism);

namespace gff {

struct GffLocation {
  std::string contig;
  std::int64_t start = 0, stop = 0;
  char strand = '+';
};

std::unordered_map<std::string, GffLocation> read_protein_locations(const std::filesystem::path& path);
std::optional<std::string> attribute_value(std::string_view attributes, std::string_view key);
std::size_t apply_locations(std::vector<MergedHit>& calls,
                            const std::unordered_map<std::string, GffLocation>& locations);

}  // namespace gff
}  // namespace orvan::markerhunt
