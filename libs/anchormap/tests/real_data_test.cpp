// The demo long reads against the demo reference: the best chain of every read lies where the
// read's exact 21-mers place it, and reads with clear exact placements all get a chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "helpers.hpp"
#include "orvan/anchormap/chain.hpp"
#include "orvan/base/fastx.hpp"

namespace orvan::anchormap {
namespace {

using testing_helpers::random_dna;
using testing_helpers::revcomp;

const std::filesystem::path kData = "/usr/share/unicycler-data/sample_data";

TEST(RealData, LongReadChainsLieOnExactMatches) {
  if (!std::filesystem::exists(kData / "reference.fasta")) GTEST_SKIP() << "demo data absent";
  std::vector<std::string> rn, rs;
  {
    auto r = base::FastxReader::open(kData / "reference.fasta");
    base::SeqRecord rec;
    while (r.next(rec)) rn.emplace_back(rec.id()), rs.push_back(rec.seq);
  }
  // Unique forward 21-mers of the reference: (target, position of the first base).
  constexpr size_t K = 21;
  std::unordered_map<std::string, int64_t> where;
  for (size_t t = 0; t < rs.size(); ++t)
    for (size_t i = 0; i + K <= rs[t].size(); ++i) {
      auto [it, fresh] = where.emplace(rs[t].substr(i, K), static_cast<int64_t>(t << 32 | i));
      if (!fresh) it->second = -1;
    }
  IndexOptions io;
  MapOptions mo;
  set_opt(std::nullopt, io, mo);
  mo.max_seed_occ = 100;
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, false, rn, rs);
  auto reads = base::FastxReader::open(kData / "long_reads_low_depth.fastq.gz");
  base::SeqRecord rec;
  int placed = 0, chained = 0, checked = 0;
  while (reads.next(rec)) {
    const std::string& q = rec.seq;
    // Exact placements on both strands: (strand, target, diagonal).
    std::vector<std::tuple<int, int64_t, int64_t>> hits;
    for (int strand = 0; strand < 2; ++strand) {
      const std::string s = strand ? revcomp(q) : q;
      for (size_t i = 0; i + K <= s.size(); i += 7) {
        const auto it = where.find(s.substr(i, K));
        if (it == where.end() || it->second < 0) continue;
        hits.emplace_back(strand, it->second >> 32, (it->second & 0xffffffff) - static_cast<int64_t>(i));
      }
    }
    std::vector<Am128> mins;
    am_sketch(q, idx.w, idx.k, 0, false, mins);
    const SeedHits h = collect_seed_hits(mo, mo.max_seed_occ, idx, std::nullopt, mins, static_cast<uint32_t>(q.size()));
    const auto ch =
        mg_lchain_dp(mo.max_gap, mo.max_gap, mo.band_width, mo.max_chain_skip, mo.max_chain_iter, mo.min_anchor_count,
                     mo.min_chain_score, mo.chain_gap_scale * 0.01f * 15, 0.0f, false, h.anchors);
    if (hits.size() >= 20) ++placed;
    if (ch.empty()) {
      EXPECT_LT(hits.size(), 20u) << rec.id();
      continue;
    }
    ++chained;
    const Chain& best =
        *std::max_element(ch.begin(), ch.end(), [](const Chain& a, const Chain& b) { return a.score < b.score; });
    const Am128& a0 = best.anchors[best.anchors.size() / 2];
    const int strand = static_cast<int>(a0.x >> 63);
    const int64_t rid = static_cast<int64_t>(a0.x >> 32 & 0x7fffffff);
    const int64_t diag =
        static_cast<int64_t>(static_cast<uint32_t>(a0.x)) - static_cast<int64_t>(static_cast<uint32_t>(a0.y));
    // Long reads carry indels: the diagonal drifts by a small share of the read length.
    const int64_t slack = static_cast<int64_t>(q.size()) / 8 + 100;
    const auto agree = std::count_if(hits.begin(), hits.end(), [&](const auto& t) {
      return std::get<0>(t) == strand && std::get<1>(t) == rid && std::abs(std::get<2>(t) - diag) <= slack;
    });
    // Circular plasmids and chimeric reads split a read's exact matches between several places
    // (long_read_23 has three); the best chain must lie on a substantial one of them.
    if (hits.size() >= 20) {
      EXPECT_GE(agree * 4, static_cast<long>(hits.size())) << rec.id();
      EXPECT_GE(agree, 5) << rec.id();
      ++checked;
    }
  }
  EXPECT_GT(placed, 0);
  EXPECT_GE(chained, placed);
  EXPECT_EQ(checked, placed);
  std::printf("%d reads placed by exact matches, %d chained\n", placed, chained);
}

}  // namespace
}  // namespace orvan::anchormap
