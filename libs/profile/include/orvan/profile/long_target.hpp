// Hits of the long-target nucleotide scan and their order before duplicates from overlapping
// windows are merged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/profile/alignment.hpp"

namespace orvan::profile {

struct LongTargetHit {
  std::string target_name;
  std::string target_description;
  std::string query_name;
  std::string query_accession = "-";
  std::optional<AlignmentDisplay> alignment;
  std::uint64_t target_length = 0;
  std::int64_t ali_start = 0, ali_end = 0;  // start above end on the reverse strand
  std::int64_t env_start = 0, env_end = 0;
  double evalue = 0;
  float score = 0;
  float bias = 0;
  int model_from = 0, model_to = 0;
  float mean_posterior = 0;
  bool reverse = false;
  bool reported = false;
};

// Stable order by E-value, then (stable again) by target name, strand (forward first), lower
// alignment end ascending and upper alignment end descending: the duplicate merge compares
// each hit with the last one kept and relies on this.
void sort_long_target_hits(std::vector<LongTargetHit>& hits);

}  // namespace orvan::profile
