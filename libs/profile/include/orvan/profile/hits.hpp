// Scored targets of one search: hits with their domains, and the list that orders and
// thresholds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/profile/alignment.hpp"

namespace orvan::profile {

struct Domain {
  double c_evalue = __builtin_inf();
  double i_evalue = __builtin_inf();
  double pvalue = __builtin_inf();
  std::optional<AlignmentDisplay> alignment;
  int ienv = 0, jenv = 0, iali = 0, jali = 0;
  float bitscore = 0;
  float dombias = 0;
  float oasc = 0;
  int ihmm = 0, jhmm = 0;
  bool is_reported = false;
  bool is_included = false;
};

struct Hit {
  std::string name;
  std::vector<Domain> domains;
  std::optional<std::string> accession;
  std::optional<std::string> description;
  double evalue = __builtin_inf();
  std::uint64_t best_domain = 0;
  float score = 0;
  float bias = 0;
  int target_length = 0;
  int ndom = 0;
  float nexpected = 0;
  int nregions = 0, nclustered = 0, noverlaps = 0, nenvelopes = 0;
  int nreported_domains = 0, nincluded_domains = 0;
  std::uint32_t flags = 0;  // bit 0 reported, bit 1 included
  bool reportable_when_found = true;
};

inline constexpr std::uint32_t kHitReported = 1, kHitIncluded = 2;

// The best domain's independent E-value, score and bias in bits, as the reports show them
// beside the hit's own; the hit's own values when the best-domain index is out of range.
struct BestDomainValues {
  double evalue;
  float score;
  float bias_bits;
};
BestDomainValues best_domain_values(const Hit& h);

struct TopHits {
  void push(Hit hit);
  // Orders by E-value, then score (higher first), then name; ties keep push order.
  void sort();
  void apply_thresholds(double report_evalue, double include_evalue, double z, bool domz_is_set, double domz,
                        double dom_report_evalue, double dom_include_evalue);

  std::vector<Hit> hits;
  std::vector<std::uint64_t> order;
  std::uint64_t nreported = 0;
  std::uint64_t nincluded = 0;
  bool is_sorted = false;
};

}  // namespace orvan::profile
