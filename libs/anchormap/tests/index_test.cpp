// Minimizer sketches against a direct window-by-window computation, and the reference index.
#include "orvan/anchormap/index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "helpers.hpp"

namespace orvan::anchormap {
namespace {

using testing_helpers::random_dna;
using testing_helpers::revcomp;

// Every k-mer of minimal hash in every window of w consecutive k-mers (unambiguous, odd k so no
// k-mer is its own reverse complement), or the overall minimum when fewer than w k-mers exist.
std::set<std::pair<uint64_t, uint64_t>> direct(const std::string& s, int w, int k) {
  const uint64_t mask = (uint64_t{1} << (2 * k)) - 1;
  std::vector<Am128> all;
  for (size_t i = 0; i + k <= s.size(); ++i) {
    uint64_t f = 0, r = 0;
    for (int j = 0; j < k; ++j) {
      const uint64_t c = SEQ_NT4_TABLE[static_cast<uint8_t>(s[i + j])];
      f = (f << 2) | c;
      r |= (3 ^ c) << (2 * j);
    }
    const uint64_t z = f < r ? 0 : 1;
    all.push_back(
        {hash64(std::min(f, r), mask) << 8 | static_cast<uint64_t>(k), static_cast<uint64_t>(i + k - 1) << 1 | z});
  }
  std::set<std::pair<uint64_t, uint64_t>> out;
  const size_t nw = all.size() >= static_cast<size_t>(w) ? all.size() - w + 1 : 1;
  for (size_t st = 0; st < nw && !all.empty(); ++st) {
    const size_t en = std::min(all.size(), st + w);
    uint64_t mx = ~uint64_t{0};
    for (size_t i = st; i < en; ++i) mx = std::min(mx, all[i].x);
    for (size_t i = st; i < en; ++i)
      if (all[i].x == mx) out.insert({all[i].x, all[i].y});
  }
  return out;
}

std::set<std::pair<uint64_t, uint64_t>> as_set(const std::vector<Am128>& v) {
  std::set<std::pair<uint64_t, uint64_t>> out;
  for (const auto& a : v) out.insert({a.x, a.y});
  return out;
}

TEST(Sketch, MatchesDirectWindowMinima) {
  struct Case {
    size_t len;
    int w, k;
  };
  const Case cases[] = {{3000, 10, 15}, {3000, 19, 19}, {2000, 1, 11}, {500, 51, 25},
                        {20, 10, 15},   {15, 10, 15},   {1500, 5, 1},  {1500, 3, 3}};
  uint32_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.len << " w" << c.w << " k" << c.k);
    const std::string s = random_dna(c.len, seed++);
    std::vector<Am128> got;
    am_sketch(s, c.w, c.k, 0, false, got);
    EXPECT_EQ(as_set(got), direct(s, c.w, c.k));
  }
}

TEST(Sketch, StrandAndCaseIndependent) {
  const std::string s = random_dna(2000, 42);
  std::vector<Am128> fwd, rev, low;
  am_sketch(s, 10, 15, 3, false, fwd);
  am_sketch(revcomp(s), 10, 15, 3, false, rev);
  std::string lower = s;
  for (auto& c : lower) c = static_cast<char>(c + 32);
  am_sketch(lower, 10, 15, 3, false, low);
  EXPECT_EQ(fwd, low);
  std::set<uint64_t> hf, hr;
  for (const auto& a : fwd) {
    hf.insert(a.x);
    EXPECT_EQ(a.y >> 32, 3u);
  }
  for (const auto& a : rev) hr.insert(a.x);
  EXPECT_EQ(hf, hr);
  // A minimizer at position p on one strand sits at len-1-(p-k+1) with the other strand bit.
  std::set<std::pair<uint64_t, uint64_t>> rf;
  for (const auto& a : rev) {
    const uint64_t p = (a.y >> 1) & 0x7fffffff;
    rf.insert({a.x, (s.size() - 1 - (p - 14)) << 1 | ((a.y & 1) ^ 1)});
  }
  for (const auto& a : fwd)
    if (rf.count({a.x, a.y & 0xffffffff}))
      continue;
    else
      ADD_FAILURE() << "forward minimizer missing on the other strand";
}

TEST(Sketch, AmbiguousBasesRestartTheCount) {
  const std::string a = random_dna(300, 5), b = random_dna(300, 6);
  std::vector<Am128> joined, left, right;
  am_sketch(a + "N" + b, 10, 15, 0, false, joined);
  am_sketch(a, 10, 15, 0, false, left);
  am_sketch(b, 10, 15, 0, false, right);
  for (auto& m : right) m.y += uint64_t{301} << 1;
  // Everything after the N is sketched as if the sequence began there; before it, all but the
  // final minimum (which is only written when the window moves on) is as for the left part alone.
  const auto got = as_set(joined);
  for (const auto& p : as_set(right)) EXPECT_TRUE(got.count(p));
  left.pop_back();
  for (const auto& p : as_set(left)) EXPECT_TRUE(got.count(p));
  for (const auto& m : joined) {
    const uint64_t p = (m.y >> 1) & 0x7fffffff;
    EXPECT_TRUE(p < 300 || p >= 301 + 14) << p;
  }
  std::vector<Am128> none;
  am_sketch("ACGTNACGTNACGTUACGT", 5, 5, 0, false, none);
  EXPECT_TRUE(none.empty());
}

TEST(Sketch, HomopolymerCompression) {
  // Runs count as one base: the compressed sequence sketches the same hashes, spans grow.
  const std::string plain = "ACGTACTGCATGCAGTCAGTCGATGCTAGCTAGTCGTAGCATCGATCGACTAG";
  std::string runs;
  for (size_t i = 0; i < plain.size(); ++i) runs.append(1 + i % 3, plain[i]);
  std::vector<Am128> p, h;
  am_sketch(plain, 4, 7, 0, true, p);
  am_sketch(runs, 4, 7, 0, true, h);
  std::set<uint64_t> hp, hh;
  for (const auto& m : p) {
    hp.insert(m.x >> 8);
    EXPECT_EQ(m.x & 0xff, 7u);
  }
  for (const auto& m : h) {
    hh.insert(m.x >> 8);
    EXPECT_GE(m.x & 0xff, 7u);
    const uint64_t pos = (m.y >> 1) & 0x7fffffff;
    EXPECT_TRUE(pos + 1 == runs.size() || runs[pos + 1] != runs[pos]);  // last base of its run
  }
  EXPECT_EQ(hp, hh);
  EXPECT_TRUE(std::any_of(h.begin(), h.end(), [](const Am128& m) { return (m.x & 0xff) > 7; }));
  // A k-mer whose span reaches 256 is never a candidate.
  std::vector<Am128> longrun;
  am_sketch(std::string(300, 'A') + "CGTAC", 1, 5, 0, true, longrun);
  ASSERT_EQ(longrun.size(), 1u);  // only the k-mer past the long run
  EXPECT_EQ(longrun[0].x & 0xff, 5u);
  EXPECT_EQ((longrun[0].y >> 1) & 0x7fffffff, 304u);
}

TEST(Index, TargetsCodesAndLookups) {
  const std::string t0 = random_dna(1000, 9);
  const std::string t2 = "acgtNnacgt";
  const AmIdx idx = AmIdx::from_seqs(10, 15, false, {"t0", "empty", "t2", "t3"}, {t0, "", t2, revcomp(t0)});
  ASSERT_EQ(idx.seqs.size(), 4u);
  EXPECT_EQ(idx.seqs[1].offset, 1000u);
  EXPECT_EQ(idx.seqs[1].length, 0u);
  EXPECT_EQ(idx.seqs[2].offset, 1000u);
  EXPECT_EQ(idx.seqs[3].offset, 1010u);
  EXPECT_EQ(idx.codes.size(), 2010u);
  const auto v = idx.getseq(2, 2, 7);
  EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.end()), (std::vector<uint8_t>{2, 3, 4, 4, 0}));
  EXPECT_TRUE(idx.getseq(2, 50, 90).empty());
  EXPECT_EQ(idx.getseq(0, 990, 5000).size(), 10u);

  std::vector<Am128> q;
  am_sketch(t0, 10, 15, 0, false, q);
  for (const auto& m : q) {
    const auto occ = idx.get(m.x >> 8);
    // Both copies of t0 hold it, in target order, sorted and without repeats.
    ASSERT_GE(occ.size(), 2u);
    EXPECT_TRUE(std::is_sorted(occ.begin(), occ.end()));
    EXPECT_EQ(std::adjacent_find(occ.begin(), occ.end()), occ.end());
    EXPECT_EQ(occ.front() >> 32, 0u);
    EXPECT_EQ(occ.back() >> 32, 3u);
  }
  EXPECT_TRUE(idx.get(~uint64_t{0} >> 8).empty());
}

}  // namespace
}  // namespace orvan::anchormap
