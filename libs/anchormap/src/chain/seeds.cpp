#include <algorithm>

#include "orvan/anchormap/chain.hpp"

namespace orvan::anchormap {

SeedHits collect_seed_hits(const MapOptions& opt, int32_t max_seed_occ, const AmIdx& idx,
                           std::optional<std::string_view> qname, const std::vector<Am128>& mins, uint32_t qlen) {
  struct Seed {
    std::span<const uint64_t> occ;
    uint32_t q_pos, q_span;
    bool is_tandem, filtered;
  };
  std::vector<Seed> seeds;
  for (size_t i = 0; i < mins.size(); ++i) {
    const uint64_t h = mins[i].x >> 8;
    const auto occ = idx.get(h);
    if (occ.empty()) continue;
    const bool tandem = (i > 0 && mins[i - 1].x >> 8 == h) || (i + 1 < mins.size() && mins[i + 1].x >> 8 == h);
    seeds.push_back({occ, static_cast<uint32_t>(mins[i].y), static_cast<uint32_t>(mins[i].x & 0xff), tandem,
                     static_cast<int64_t>(occ.size()) > max_seed_occ});
  }
  SeedHits out;
  int32_t rs = 0, re = 0, total = 0;
  for (const Seed& s : seeds) {
    if (!s.filtered) continue;
    const int32_t end = static_cast<int32_t>(s.q_pos / 2 + 1);
    const int32_t start = end - static_cast<int32_t>(s.q_span);
    if (start > re) total += re - rs, rs = start;
    re = end;
  }
  out.rep_len = total + re - rs;

  const bool names = qname && (opt.flags & (FLAG_NO_SELF_DIAGONAL | FLAG_ONE_WAY_PAIRS));
  for (const Seed& s : seeds) {
    if (s.filtered) continue;
    for (const uint64_t r : s.occ) {
      const uint32_t rid = static_cast<uint32_t>(r >> 32);
      const IdxSeq& t = idx.seqs[rid];
      const bool rev = (r & 1) != (s.q_pos & 1);
      bool self = false;
      if (names) {
        const int c = qname->compare(t.name);
        if ((opt.flags & FLAG_NO_SELF_DIAGONAL) && c == 0) {
          if (qlen == t.length) {
            if ((static_cast<uint32_t>(r) >> 1) == (s.q_pos >> 1)) continue;
            if (!rev) self = true;
          }
        } else if ((opt.flags & FLAG_ONE_WAY_PAIRS) && c > 0) {
          continue;
        }
      }
      if (rev && (opt.flags & FLAG_FORWARD_ONLY)) continue;
      if (!rev && (opt.flags & FLAG_REVERSE_ONLY)) continue;
      const uint64_t tpos = static_cast<uint32_t>(r) >> 1;
      const uint64_t qpos = s.q_pos >> 1;
      const uint64_t span = s.q_span;
      Am128 a;
      if (!rev) {
        a.x = uint64_t{rid} << 32 | tpos;
        a.y = span << 32 | qpos;
      } else if (!(opt.flags & FLAG_QUERY_STRAND)) {
        a.x = uint64_t{1} << 63 | uint64_t{rid} << 32 | tpos;
        a.y = span << 32 | static_cast<uint32_t>(qlen - (qpos + 1 - span) - 1);
      } else {
        a.x = uint64_t{1} << 63 | uint64_t{rid} << 32 | static_cast<uint32_t>(t.length - (tpos + 1 - span) - 1);
        a.y = span << 32 | qpos;
      }
      if (s.is_tandem) a.y |= ANCHOR_TANDEM;
      if (self) a.y |= ANCHOR_SELF;
      out.anchors.push_back(a);
    }
  }
  std::sort(out.anchors.begin(), out.anchors.end());
  return out;
}

}  // namespace orvan::anchormap
