#include "orvan/anchormap/map.hpp"

#include <algorithm>

#include "orvan/anchormap/align.hpp"
#include "orvan/anchormap/chain.hpp"
#include "orvan/anchormap/paf.hpp"
#include "orvan/anchormap/select.hpp"

namespace orvan::anchormap {

namespace {
uint32_t mix32(uint32_t key) {
  key += ~(key << 15);
  key ^= key >> 10;
  key += key << 3;
  key ^= key >> 6;
  key += ~(key << 11);
  key ^= key >> 16;
  return key;
}
}  // namespace

uint32_t query_hash(std::string_view name, uint32_t qlen, int32_t seed) {
  uint32_t h = 0;
  if (!name.empty() && name[0] != '\0') {
    h = static_cast<uint8_t>(name[0]);
    for (size_t i = 1; i < name.size(); ++i) h = h * 31 + static_cast<uint8_t>(name[i]);
  }
  return mix32(h ^ (mix32(qlen) + mix32(static_cast<uint32_t>(seed))));
}

MappedRegions map_to_regions(const AmIdx& idx, const MapOptions& opt, std::string_view seq, std::string_view name) {
  MappedRegions out;
  if (seq.empty()) return out;
  const auto qlen = static_cast<uint32_t>(seq.size());
  std::vector<Am128> mins;
  am_sketch(seq, idx.w, idx.k, 0, idx.is_hpc, mins);
  SeedHits hits = collect_seed_hits(opt, opt.max_seed_occ, idx, name, mins, qlen);
  out.rep_len = hits.rep_len;
  int32_t max_ref = opt.max_gap;
  if (opt.max_gap_ref > 0)
    max_ref = opt.max_gap_ref;
  else if (opt.max_fragment_len > 0)
    max_ref = std::max(opt.max_fragment_len - static_cast<int32_t>(qlen), opt.max_gap);
  const float k = static_cast<float>(idx.k);
  const float gap = (opt.chain_gap_scale * 0.01f) * k;
  const float skip = (0.01f * opt.chain_skip_scale) * k;
  const std::vector<Chain> chains =
      (opt.flags & FLAG_RMQ)
          ? mg_lchain_rmq(opt.max_gap, opt.rmq_inner_dist, opt.band_width, opt.max_chain_skip, opt.rmq_size_cap,
                          opt.min_anchor_count, opt.min_chain_score, gap, skip, hits.anchors)
          : mg_lchain_dp(max_ref, opt.max_gap, opt.band_width, opt.max_chain_skip, opt.max_chain_iter,
                         opt.min_anchor_count, opt.min_chain_score, gap, skip, (opt.flags & FLAG_SPLICE) != 0,
                         hits.anchors);
  std::vector<uint64_t> u;
  u.reserve(chains.size());
  for (const Chain& c : chains) {
    u.push_back(static_cast<uint64_t>(static_cast<uint32_t>(c.score)) << 32 | c.anchors.size());
    out.anchors.insert(out.anchors.end(), c.anchors.begin(), c.anchors.end());
  }
  out.regs = gen_regs(query_hash(name, qlen, opt.seed), static_cast<int32_t>(qlen), u, out.anchors,
                      (opt.flags & FLAG_QUERY_STRAND) != 0);
  return out;
}

std::vector<AmReg1> align_regs(const MapOptions& opt, const AmIdx& idx, int32_t qlen, std::string_view seq,
                               std::vector<AmReg1> regs, const std::vector<Am128>& anchors) {
  if (!(opt.flags & FLAG_CIGAR)) return regs;
  const QueryPair qp = build_qseq0(seq);
  ExtensionResult ez;
  for (size_t i = 0; i < regs.size(); ++i) {
    AmReg1 part;
    part.anchor_count = 0;
    part.parent = -1;
    part.divergence = -1.0f;
    am_align1(opt, idx, qlen, qp, regs[i], part, anchors, ez);
    if (part.anchor_count > 0) regs.insert(regs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(part));
  }
  return regs;
}

MappedRegions am_map(const AmIdx& idx, const MapOptions& opt, std::string_view seq, std::string_view name) {
  MappedRegions m = map_to_regions(idx, opt, seq, name);
  const auto qlen = static_cast<int32_t>(seq.size());
  const int32_t sub_diff = 2 * opt.match_score + opt.mismatch_penalty;
  const bool hard = (opt.flags & FLAG_HARD_MASK_LEVEL) != 0;
  const bool select = !(opt.flags & FLAG_ALL_CHAINS);
  if (select) {
    set_parent(opt.mask_level, opt.mask_len, m.regs, sub_diff, hard);
    select_sub(opt.secondary_ratio, 2 * idx.k, opt.max_secondary, true,
               static_cast<int32_t>(static_cast<float>(opt.max_gap) * 0.8f), m.regs);
  }
  m.regs = align_regs(opt, idx, qlen, seq, std::move(m.regs), m.anchors);
  if (opt.flags & FLAG_CIGAR) {
    filter_regs(opt, qlen, m.regs);
    if (select) {
      set_parent(opt.mask_level, opt.mask_len, m.regs, sub_diff, hard);
      select_sub(opt.secondary_ratio, 2 * idx.k, opt.max_secondary, false,
                 static_cast<int32_t>(static_cast<float>(opt.max_gap) * 0.8f), m.regs);
      mark_primary(m.regs);
    }
  }
  set_mapq(m.regs, opt.min_chain_score, opt.match_score, m.rep_len, false);
  m.anchors.clear();
  m.anchors.shrink_to_fit();
  return m;
}

std::vector<std::string> am_map_paf(const AmIdx& idx, const MapOptions& opt, std::string_view seq,
                                    std::string_view name) {
  const MappedRegions m = am_map(idx, opt, seq, name);
  return format_paf(idx, opt, name, seq, m.regs);
}

}  // namespace orvan::anchormap
