// The query section of the scan's text report.
#pragma once

#include <span>
#include <string>

#include "orvan/profile/hits.hpp"

namespace orvan::profile {

struct ReportSettings {
  std::size_t width = 120;  // 0: unlimited
  bool prefer_accession = false;
  bool show_alignments = true;
};

// Ranked list of the reported profiles of one query.
void write_target_list(std::string& out, const TopHits& th, const ReportSettings& s);
// Re-derives the domain alignments of a hit from the query and its profile, stores them in the
// domains, and writes the hit's annotation block.
void write_domain_annotation(std::string& out, Hit& hit, const Hmm& hmm, std::span<const std::uint8_t> dsq, int L,
                             const std::string& query_name, const ReportSettings& s);

}  // namespace orvan::profile
