// The breakpoints of a contig's best alignment set classified: extensive misassemblies (with
// their GFF3 lines), local ones, scaffold gaps, fragmented references, and the indels and
// mismatch stretches that are no misassembly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/asmqual/ca/breakpoints.hpp"
#include "orvan/asmqual/ca/mapping.hpp"
#include "orvan/asmqual/ca/params.hpp"

namespace orvan::asmqual::ca {

enum class Misassembly : std::uint8_t {
  Local = 0,
  Inversion = 1,
  Relocation = 2,
  Translocation = 3,
  InterspeciesTranslocation = 4,
  ScaffoldGap = 5,
  LocalScaffoldGap = 6,
  Fragmented = 7,
  PotentiallyMisassembledContig = 8,
  PossibleMisassembly = 9,
  MatchedSv = 10,
  PossibleTe = 11,
  ScaffoldInversion = 12,
  ScaffoldRelocation = 13,
  ScaffoldTranslocation = 14,
  ScaffoldInterspeciesTranslocation = 15,
};

struct IndelsInfo {
  std::vector<std::int64_t> indels;
  std::int64_t mismatches = 0;
  std::int64_t insertions = 0;
  std::int64_t deletions = 0;
  IndelsInfo& operator+=(const IndelsInfo& o);
};

struct MisEntry {
  std::string kind;
  std::int64_t next_len2 = 0;
};

struct Gff3Entry {
  std::string seqid;
  std::vector<std::string> attributes;
  std::int64_t start = 0, end = 0;
  Gff3Entry(std::string_view kind, std::string_view details, const Mapping& align1, const Mapping& align2);
  std::string display() const;
};

struct MisassemblyResult {
  IndelsInfo indels;
  std::int64_t internal_overlap = 0;
  std::int64_t extensive_count = 0;
  std::int64_t aligned_length = 0;
  bool misassembled = false;
};

using RefAligns = std::map<std::string, std::vector<Mapping>>;
using RefFeatures = std::map<std::string, std::map<std::int64_t, char>>;
using GenomeEvents = std::map<std::string, std::vector<Misassembly>>;
using InterspeciesCounts = std::map<std::string, std::map<std::string, std::int64_t>>;

std::vector<bool> detect_potential_mge(const std::vector<std::optional<MisEntry>>& entries,
                                       const std::vector<Mapping>& aligns, const CaParams& params);

// aligns: the best set ordered along the contig (trimmed in place). Throws base::Error when an
// optional output buffer is missing.
MisassemblyResult process_misassembled_contig(std::vector<Mapping>& aligns, std::vector<std::int64_t>& aligned_lengths,
                                              std::vector<Misassembly>& events, const RefLengths& ref_lengths,
                                              RefAligns& ref_aligns, RefFeatures& ref_features,
                                              std::string_view contig_sequence, GenomeEvents& genome_events,
                                              InterspeciesCounts& interspecies_counts, CaOutput& out,
                                              const ChromosomeTable& chromosomes, const CaParams& params);

}  // namespace orvan::asmqual::ca
