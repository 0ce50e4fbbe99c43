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
  const char* target_title = "Model";  // title of the name column of the ranked list
};

// At most `width` bytes of a text, never cutting a character.
std::string cut_description(const std::string& text, std::size_t width);

// Ranked list of the reported profiles of one query.
void write_target_list(std::string& out, const TopHits& th, const ReportSettings& s);
// Re-derives the domain alignments of a hit from the query and its profile, stores them in the
// domains, and writes the hit's annotation block.
void write_domain_annotation(std::string& out, Hit& hit, const Hmm& hmm, std::span<const std::uint8_t> dsq, int L,
                             const std::string& query_name, const ReportSettings& s);

// Aligns every domain whose envelope lies in 1..L and spans at least 3 residues, by maximum
// expected accuracy over the envelope with a single-hit copy of the configured profile (the
// Viterbi path when that has no match step); sets the domains' displays and coordinates.
void align_hit_domains(Hit& hit, const Profile& configured, const Hmm& hmm, std::span<const std::uint8_t> dsq, int L,
                       const std::string& name);
// The domain table of a hit and, when shown, its alignments (or the no-domain line).
void write_hit_domains(std::string& out, const Hit& hit, int model_length, int L, const ReportSettings& s);

}  // namespace orvan::profile
