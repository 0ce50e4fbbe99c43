/*
 * Turns chains of anchors into regions, best chain first. gen_regs walks the chains, which lie
 * back to back in the anchor array, orders them by score and has reg_set_coor derive each region's
 * coordinates and rough match counts from its anchors.
 */
#include <algorithm>

#include "orvan/anchormap/region.hpp"

namespace orvan::anchormap {

// Every step can be undone modulo 2^64, so distinct inputs give distinct hashes.
uint64_t reg_hash64(uint64_t v) {
  v = ~(v + (v << 21));
  v ^= v >> 24;
  v *= 265;
  v ^= v >> 14;
  v *= 21;
  v ^= v >> 28;
  v += v << 31;
  return v;
}

void reg_set_coor(AmReg1& r, int32_t qlen, const std::vector<Am128>& a, bool query_strand) {
  const auto s = static_cast<size_t>(r.first_anchor);
  const auto n = static_cast<size_t>(r.anchor_count);
  const auto tpos = [&](size_t i) { return static_cast<int32_t>(a[i].x); };
  const auto qpos = [&](size_t i) { return static_cast<int32_t>(a[i].y); };
  const auto span_of = [&](size_t i) { return static_cast<int32_t>(a[i].y >> 32 & 0xff); };
  const int32_t span = span_of(s);
  const size_t e = s + n - 1;
  r.reverse = (a[s].x >> 63) != 0;
  r.target_id = static_cast<int32_t>(a[s].x >> 32 & 0x7fffffff);
  // Anchor positions name the last base covered, so position 514 with span 15 starts at 500. A
  // start that would fall before the target is held at 0.
  r.target_start = tpos(s) + 1 > span ? tpos(s) + 1 - span : 0;
  r.target_end = tpos(e) + 1;
  if (!r.reverse || query_strand) {
    r.query_start = qpos(s) + 1 - span;
    r.query_end = qpos(e) + 1;
  } else {
    // Reverse anchors count along the reverse strand, so the ends swap: with qlen 1000, a last
    // anchor at 899 gives start 100.
    r.query_start = qlen - (qpos(e) + 1);
    r.query_end = qlen - (qpos(s) + 1 - span);
  }
  r.matches = r.block_length = 0;
  if (n == 0) return;
  r.matches = r.block_length = span;
  for (size_t i = s + 1; i <= e; ++i) {
    const int32_t si = span_of(i);
    const int32_t dt = tpos(i) - tpos(i - 1), dq = qpos(i) - qpos(i - 1);
    r.block_length += std::max(dt, dq);
    // With span 15, steps of 20 and 18 add 15 matches and 20 to the block; overlapping steps of 6
    // and 4 add 4 and 6.
    r.matches += dt > si && dq > si ? si : std::min(dt, dq);
  }
}

std::vector<AmReg1> gen_regs(uint32_t qhash, int32_t qlen, const std::vector<uint64_t>& u, const std::vector<Am128>& a,
                             bool query_strand) {
  std::vector<AmReg1> regs;
  if (u.empty()) return regs;
  std::vector<std::pair<uint64_t, uint64_t>> z;
  z.reserve(u.size());
  uint64_t start = 0;
  for (const uint64_t c : u) {
    const Am128& f = a[start];
    const auto t = static_cast<uint32_t>(reg_hash64((reg_hash64(f.x) + reg_hash64(f.y)) ^ qhash));
    // The hash fits in 32 bits, so it scrambles only the count half of c. The score in the upper
    // half still decides the order, and equal scores fall in a repeatable pseudo-random order.
    z.push_back({c ^ t, start << 32 | static_cast<uint32_t>(c)});
    start += static_cast<uint32_t>(c);
  }
  std::sort(z.begin(), z.end());
  std::reverse(z.begin(), z.end());
  regs.resize(z.size());
  for (size_t i = 0; i < z.size(); ++i) {
    AmReg1& r = regs[i];
    r.id = static_cast<int32_t>(i);
    r.chain_score = r.initial_chain_score = static_cast<int32_t>(z[i].first >> 32);
    r.anchor_count = static_cast<int32_t>(static_cast<uint32_t>(z[i].second));
    r.first_anchor = static_cast<int32_t>(z[i].second >> 32);
    reg_set_coor(r, qlen, a, query_strand);
  }
  return regs;
}

}  // namespace orvan::anchormap
