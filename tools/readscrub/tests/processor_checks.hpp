// Options and comparisons shared by the processor tests that run the same input on several
// thread counts.
#pragma once

#include <gtest/gtest.h>

#include "orvan/readscrub/processor.hpp"

namespace orvan::readscrub::test {

inline Options base_options() {
  Options o;
  o.length_filter.enabled = true;
  return o;
}

// Both arguments are non-const because summarize() runs on each before the totals, k-mers and
// curves are read, so the caller's objects are changed. EXPECT rather than ASSERT lets one run
// report each differing total.
inline void expect_same_stats(Stats& a, Stats& b) {
  a.summarize();
  b.summarize();
  EXPECT_EQ(a.reads(), b.reads());
  EXPECT_EQ(a.bases(), b.bases());
  EXPECT_EQ(a.q20_total(), b.q20_total());
  EXPECT_EQ(a.q30_total(), b.q30_total());
  EXPECT_EQ(a.kmer(), b.kmer());
  EXPECT_EQ(a.quality_curves(), b.quality_curves());
}

// Compares the listed counters only; corrected_reads is not among them, so a test with correction
// on checks it separately.
inline void expect_same_filter(const FilterResult& a, const FilterResult& b) {
  EXPECT_EQ(a.filter_read_stats, b.filter_read_stats);
  EXPECT_EQ(a.adapter_trimmed_reads, b.adapter_trimmed_reads);
  EXPECT_EQ(a.adapter_trimmed_bases, b.adapter_trimmed_bases);
  EXPECT_EQ(a.read1_adapter_counts, b.read1_adapter_counts);
  EXPECT_EQ(a.read2_adapter_counts, b.read2_adapter_counts);
  EXPECT_EQ(a.polyx_trimmed_bases, b.polyx_trimmed_bases);
}

}  // namespace orvan::readscrub::test
