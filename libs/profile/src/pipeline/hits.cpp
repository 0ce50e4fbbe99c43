/*
 * Collects hits, ranks them and marks which hits and domains meet the E-value thresholds. Sorting
 * permutes only the index list, so hits stay where they were pushed, and a push marks that list as
 * stale. Thresholding walks the hits themselves and does not need them sorted.
 */
#include "orvan/profile/hits.hpp"

#include <algorithm>
#include <numeric>

namespace orvan::profile {

BestDomainValues best_domain_values(const Hit& h) {
  // Without a valid best domain, as when the list is empty, the values of the whole sequence stand
  // in.
  if (h.best_domain >= h.domains.size()) return {h.evalue, h.score, h.bias};
  const Domain& d = h.domains[h.best_domain];
  // The factor is 1/ln 2, which turns nats into bits.
  return {d.i_evalue, d.bitscore, static_cast<float>(d.dombias * 1.4426950408889634)};
}

void TopHits::push(Hit hit) {
  hits.push_back(std::move(hit));
  is_sorted = false;
}

void TopHits::sort() {
  order.resize(hits.size());
  std::iota(order.begin(), order.end(), 0);
  // A NaN compares equal at its key and the next key decides.
  auto before = [&](std::uint64_t ia, std::uint64_t ib) {
    const Hit& a = hits[ia];
    const Hit& b = hits[ib];
    if (a.evalue < b.evalue) return true;
    if (a.evalue > b.evalue) return false;
    if (a.score > b.score) return true;
    if (a.score < b.score) return false;
    // Bytes compare as unsigned, so the order does not depend on whether char is signed.
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  };
  // Hits equal on all keys keep their push order.
  std::stable_sort(order.begin(), order.end(), before);
  is_sorted = true;
}

void TopHits::apply_thresholds(double report_evalue, double include_evalue, double z, bool domz_is_set, double domz,
                               double dom_report_evalue, double dom_include_evalue) {
  nreported = nincluded = 0;
  if (hits.empty()) return;
  for (auto& h : hits) {
    if (report_evalue >= h.evalue) {
      h.flags |= kHitReported;
      // Inclusion is nested in reporting: a hit that misses the report threshold is not included,
      // however loose the other one is.
      if (include_evalue >= h.evalue) h.flags |= kHitReported | kHitIncluded;
    }
  }
  for (auto& h : hits) {
    if (h.flags & kHitReported) ++nreported;
    if (h.flags & kHitIncluded) ++nincluded;
  }
  // The default domain search space is the number of reported hits, so counting must finish first.
  // With p 1e-4, 5 reported hits and z 1000, c_evalue is 5e-4 and i_evalue 0.1.
  const double dz = domz_is_set ? domz : static_cast<double>(nreported);
  for (auto& h : hits) {
    h.nreported_domains = h.nincluded_domains = 0;
    for (auto& d : h.domains) {
      d.c_evalue = d.pvalue * dz;
      d.i_evalue = d.pvalue * z;
      if ((h.flags & kHitReported) && dom_report_evalue >= d.c_evalue) d.is_reported = true;
      if ((h.flags & kHitIncluded) && dom_include_evalue >= d.c_evalue) d.is_included = true;
    }
    for (auto& d : h.domains) {
      if (d.is_reported) ++h.nreported_domains;
      if (d.is_included) ++h.nincluded_domains;
    }
  }
}

}  // namespace orvan::profile
