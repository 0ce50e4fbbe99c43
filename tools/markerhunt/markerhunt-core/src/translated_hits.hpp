// Translated contig hits: the decoded record, the filters, the preference between hits, the
// contig passes and the rows of one hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report.hpp"

namespace orvan::markerhunt::report {

struct TranslatedHit {
  std::optional<std::size_t> rule_node;
  AlignedHit hit;
  std::string accession;
  std::vector<std::size_t> part_hits;
  std::string node_id, parent_node_id, reference_kind, class_, subclass, product_name;
  std::optional<SusceptibleEntry> susceptible;
  std::uint64_t aligned_codons = 0, part = 0, parts = 0;
  double kind_thresholds[4] = {0, 0, 0, 0};
  bool contig_end = false, internal_stop = false, reported_with_part = false;
  std::uint8_t reportable = 0;
};

using HitList = std::vector<TranslatedHit>;

double coverage_of(const AlignedHit& h);
double identity_of(const AlignedHit& h);
// The whole reference, its stop codon included, identical residue for residue.
bool exact_full_length(const AlignedHit& h);
// A side of the reference is missing where the hit comes within three bases of the contig's end.
bool cut_by_contig_end(const AlignedHit& h);

std::optional<TranslatedHit> decode_translated_hit(const std::string& line, const ReportContext& context);
std::size_t find_family_node(const TranslatedHit& hit, const ReportContext& context);

bool passes_report_filter(const HitList& hits, const ReportContext& context, std::size_t index);
bool hits_overlap(const TranslatedHit& x, const TranslatedHit& y, const ReportContext& context);
bool prefer_hit(const TranslatedHit& a, const TranslatedHit& b, bool same, const ReportContext& context);

void confirm_frameshifts(HitList& hits, const std::vector<std::size_t>& group);
std::vector<std::size_t> select_preferred_hits(const HitList& hits, const std::vector<std::size_t>& group,
                                               const ReportContext& context);
void settle_shared_sites(HitList& hits, const std::vector<std::size_t>& kept);
void link_split_parts(HitList& hits, const std::vector<std::size_t>& kept);

std::string element_symbol(const TranslatedHit& hit, const std::vector<FamilyNode>& families);
std::string method_label(const TranslatedHit& hit, const ReportContext& context);
std::string join_distinct(const std::vector<std::string>& values, bool split);
std::uint8_t report_level(const HitList& hits, std::size_t index, const ReportContext& context);

enum class RowMode { Report, AllMutations };
void make_hit_rows(const TranslatedHit& hit, const HitList& hits, const ReportContext& context, RowMode mode,
                   std::vector<ReportRow>& rows);

}  // namespace orvan::markerhunt::report
