// Selection on the aminoglycoside genes of the installed resistance-gene database, whose
// alleles often differ by a single base.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvan/refhits/selection_stage.hpp"
#include "orvan/refhits/step.hpp"
#include "query_fixtures.hpp"
#include "selection_fixtures.hpp"

namespace orvan::refhits {
namespace {

using testing::RealGenes;
using testing::revcomp;

// Runs the query stage on serialized queries held in memory and decodes what the sink wrote back
// into hit records. The pipe only points into queries, so that string has to stay unchanged until
// the run is over.
std::vector<testing::HitRecord> select(const HashMapRefhits& map, const std::vector<std::uint32_t>& lengths,
                                       const std::string& queries, bool one_to_one) {
  MemPipe pipe{reinterpret_cast<const std::uint8_t*>(queries.data()), queries.size(), 0};
  testing::MemoryOut out;
  PlainHitSink sink(out);
  std::int32_t cell = 0;
  run_query_kmers(StepSettings{}, map, lengths, pipe, one_to_one, false, cell, sink);
  return testing::read_hits(out.bytes);
}

TEST_F(RealGenes, ReadOverTheTellingBaseSelectsItsAllele) {
  // Every pair of genes of one length that differ at exactly one base.
  int pairs = 0;
  // Pairs are visited in both orders, so each allele of a pair takes its turn as the source of the
  // read.
  for (std::size_t a = 0; a < genes.size(); ++a) {
    for (std::size_t b = 0; b < genes.size(); ++b) {
      if (a == b || genes[a].size() != genes[b].size() || genes[a].size() < 100) continue;
      std::size_t diff = 0, at = 0;
      // Stops at the second difference, so at is the telling position only when diff ends at 1.
      for (std::size_t i = 0; i < genes[a].size() && diff < 2; ++i)
        if (genes[a][i] != genes[b][i]) ++diff, at = i;
      if (diff != 1) continue;
      ++pairs;
      // Keeps the 100-base window inside the gene and over the telling base: at = 780 in an
      // 800-base gene gives min(730, 700) = 700, and at = 30 gives 0.
      const std::size_t start = std::min(at > 50 ? at - 50 : 0, genes[a].size() - 100);
      const std::string read = genes[a].substr(start, 100);
      const auto self = static_cast<std::int32_t>(a + 1), other = static_cast<std::int32_t>(b + 1);
      for (bool one_to_one : {false, true}) {
        for (bool reverse : {false, true}) {
          SCOPED_TRACE(::testing::Message()
                       << "gene " << self << " against " << other << " at " << at
                       << (one_to_one ? ", one-to-one" : ", chained") << (reverse ? ", reverse" : ""));
          std::string q;
          testing::append_query(q, reverse ? revcomp(read) : read, "r", false);
          auto hits = select(*map, lengths, q, one_to_one);
          ASSERT_FALSE(hits.empty());
          const auto& t = hits[0].templates;
          // Counts a template under either sign, so a count of 1 also rules out a second listing
          // with the sign turned.
          auto has = [&](std::int32_t x) {
            return std::count(t.begin(), t.end(), x) + std::count(t.begin(), t.end(), -x);
          };
          EXPECT_EQ(has(self), 1);
          EXPECT_EQ(has(other), 0);
        }
      }
    }
  }
  // Without this a database with no such pairs would pass untested.
  EXPECT_GT(pairs, 10);
}

}  // namespace
}  // namespace orvan::refhits
