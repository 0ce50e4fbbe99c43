/*
 * Decides which regions stand on their own, which are secondary to another, which are kept and how
 * confident each mapping is. set_parent links each region to a better one covering the same query
 * stretch, and select_sub and set_mapq then read those links along with the runner-up scores it
 * gathered. Regions are expected best first, as an earlier region can become the parent of a later
 * one but not the reverse. In set_parent and select_sub a region's id doubles as its index in the
 * vector.
 */
#include "orvan/anchormap/select.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "../util.hpp"

namespace orvan::anchormap {

using detail::trunc32;

// Only the first region that is its own parent gets the flag; it is cleared on all others,
// including later ones that are their own parent.
void mark_primary(std::vector<AmReg1>& regs) {
  bool seen = false;
  for (auto& r : regs) {
    r.primary = !seen && r.parent == r.id;
    seen = seen || r.primary;
  }
}

void set_parent(float mask_level, int32_t mask_len, std::vector<AmReg1>& regs, int32_t sub_diff, bool hard_mask_level) {
  if (regs.empty()) return;
  for (size_t i = 0; i < regs.size(); ++i) regs[i].id = static_cast<int32_t>(i);
  regs[0].parent = 0;
  // Indexes of the regions that are their own parent so far; only these can take in later ones.
  std::vector<size_t> prim = {0};
  std::vector<uint64_t> cov;
  for (size_t i = 1; i < regs.size(); ++i) {
    AmReg1& ri = regs[i];
    const int32_t si = ri.query_start, ei = ri.query_end;
    int32_t uncov = 0;
    bool any = false;
    cov.clear();
    for (const size_t j : prim) {
      const int32_t sj = regs[j].query_start, ej = regs[j].query_end;
      if (sj < ei && si < ej) {
        any = true;
        // The start sits in the upper half, so a plain sort orders the overlaps by start.
        cov.push_back(static_cast<uint64_t>(std::max(si, sj)) << 32 | static_cast<uint32_t>(std::min(ei, ej)));
      }
    }
    bool taken = false;
    if (any) {
      if (!hard_mask_level) {
        std::sort(cov.begin(), cov.end());
        // x is the end of the stretch covered so far, and each jump past it adds to uncov. With
        // hard_mask_level this sweep is skipped and uncov stays 0.
        int32_t x = si;
        for (const uint64_t w : cov) {
          const auto st = static_cast<int32_t>(w >> 32), en = static_cast<int32_t>(static_cast<uint32_t>(w));
          if (st > x) uncov += st - x;
          x = std::max(x, en);
        }
        if (ei > x) uncov += ei - x;
      }
      for (const size_t j : prim) {
        AmReg1& rj = regs[j];
        const int32_t sj = rj.query_start, ej = rj.query_end;
        if (!(sj < ei && si < ej)) continue;
        const int32_t mn = std::min(ej - sj, ei - si), mx = std::max(ej - sj, ei - si);
        const int32_t ol = si < sj ? (ei < ej ? ei - sj : ej - sj) : (ej < ei ? ej - si : ei - si);
        // Take a parent at 0 to 1000 and a region at 600 to 1100. The overlap is 400 of the
        // shorter 500 and 100 bases are uncovered, so the value is 0.8 - 0.1 = 0.7. The first
        // parent that passes wins, and later ones neither take the region nor record its score.
        if (static_cast<float>(ol) / static_cast<float>(mn) - static_cast<float>(uncov) / static_cast<float>(mx) >
                mask_level &&
            uncov <= mask_len) {
          ri.parent = rj.parent;
          rj.secondary_score = std::max(rj.secondary_score, ri.chain_score);
          bool count = ri.anchor_count >= rj.anchor_count;
          // Two alignments at the same target place, one query range inside the other, are the
          // same hit and do not count as a competing score.
          if (ri.alignment && rj.alignment &&
              (ri.target_id != rj.target_id || ri.target_start != rj.target_start || ri.target_end != rj.target_end ||
               ol != mn)) {
            rj.alignment->secondary_local_score =
                std::max(rj.alignment->secondary_local_score, ri.alignment->max_local_score);
            // A near-equal alignment score counts as a rival even when the region has fewer
            // anchors.
            if (rj.alignment->max_local_score - ri.alignment->max_local_score <= sub_diff) count = true;
          }
          if (count) ++rj.suboptimal_count;
          taken = true;
          break;
        }
      }
    }
    if (!taken) {
      ri.parent = static_cast<int32_t>(i);
      ri.suboptimal_count = 0;
      prim.push_back(i);
    }
  }
}

void select_sub(float pri_ratio, int32_t min_diff, int32_t best_n, bool check_strand, int32_t min_strand_sc,
                std::vector<AmReg1>& regs) {
  if (pri_ratio <= 0.0f || regs.empty()) return;
  std::vector<char> keep(regs.size(), 0);
  int32_t c = 0;
  for (size_t i = 0; i < regs.size(); ++i) {
    const AmReg1& r = regs[i];
    if (r.parent == r.id) {
      keep[i] = 1;
      continue;
    }
    if (r.parent >= 0 && static_cast<size_t>(r.parent) < regs.size()) {
      const AmReg1& p = regs[static_cast<size_t>(r.parent)];
      // With ratio 0.8, min_diff 30 and a parent score of 100, a score of 75 misses the ratio but
      // passes as 75 + 30 reaches 100.
      if ((static_cast<float>(r.chain_score) >= static_cast<float>(p.chain_score) * pri_ratio ||
           r.chain_score + min_diff >= p.chain_score) &&
          c < best_n) {
        // A region with exactly its parent's coordinates is dropped without using up the quota,
        // and does not get the strand test below.
        if (!(r.query_start == p.query_start && r.query_end == p.query_end && r.target_id == p.target_id &&
              r.target_start == p.target_start && r.target_end == p.target_end))
          keep[i] = 1, ++c;
        continue;
      }
      // A weaker region can still be kept if it lies on the other strand from its parent; it draws
      // on the same best_n quota.
      if (check_strand && c < best_n && r.chain_score > min_strand_sc && r.reverse != p.reverse) {
        keep[i] = 1, ++c;
      }
    }
  }
  const auto kept = static_cast<size_t>(std::count(keep.begin(), keep.end(), 1));
  if (kept == regs.size()) return;
  // Maps old ids to new positions. If region 1 of four is dropped, region 3 with parent 2 becomes
  // region 2 with parent 1.
  std::vector<int32_t> new_index(regs.size(), -1);
  std::vector<AmReg1> out;
  out.reserve(kept);
  for (size_t i = 0; i < regs.size(); ++i)
    if (keep[i]) {
      new_index[static_cast<size_t>(regs[i].id)] = static_cast<int32_t>(out.size());
      out.push_back(std::move(regs[i]));
    }
  for (size_t i = 0; i < out.size(); ++i) {
    AmReg1& r = out[i];
    r.id = static_cast<int32_t>(i);
    if (r.parent == -2)
      r.parent = r.id;
    else if (r.parent >= 0 && static_cast<size_t>(r.parent) < new_index.size())
      r.parent = new_index[static_cast<size_t>(r.parent)];
    else
      r.parent = -1;
  }
  regs = std::move(out);
  mark_primary(regs);
}

// Leaves id and parent alone, so after a removal ids may no longer equal indexes, which select_sub
// relies on. Regions without an alignment face only the anchor count test.
void filter_regs(const MapOptions& opt, int32_t qlen, std::vector<AmReg1>& regs) {
  const float clip = static_cast<float>(qlen) * opt.max_clip_ratio;
  std::erase_if(regs, [&](const AmReg1& r) {
    if (r.anchor_count < opt.min_anchor_count) return true;
    if (!r.alignment) return false;
    // A region is dropped as clipped only if both ends are: at qlen 1000 and ratio 0.2, one at 300
    // to 700 goes, while one at 0 to 100 stays.
    return r.matches < opt.min_chain_score || r.alignment->max_local_score < opt.min_local_score ||
           (static_cast<float>(r.query_start) > clip && static_cast<float>(qlen - r.query_end) > clip);
  });
}

void set_mapq(std::vector<AmReg1>& regs, int32_t min_chain_sc, int32_t match_sc, int32_t rep_len, bool is_sr) {
  if (regs.empty()) return;
  int64_t sum = 0;
  for (const auto& r : regs)
    if (r.parent == r.id) sum += r.chain_score;
  // The share of chain score set against repeats: the larger rep_len is, the lower every quality
  // below.
  const float uniq = static_cast<float>(sum) / static_cast<float>(sum + rep_len);
  for (auto& r : regs) {
    if (r.parent != r.id) {
      r.mapq = 0;
      continue;
    }
    // Short chains are scaled down: score 50, uniq 0.9 and 5 anchors give 0.45 and 0.5, and the
    // smaller is used.
    const float p1 = r.chain_score > 100 ? uniq : static_cast<float>(r.chain_score) * 0.01f * uniq;
    const float p2 = r.anchor_count > 10 ? 1.0f : static_cast<float>(r.anchor_count) * 0.1f;
    const float pen = std::min(p1, p2);
    const int32_t sub = std::max(r.secondary_score, min_chain_sc);
    int32_t q;
    if (!r.alignment) {
      // With both chain scores 1000, a runner-up of 900 and pen 1, this is 6.9 * 0.1 * 40, cut to
      // 27.
      q = trunc32(std::log(static_cast<float>(r.chain_score)) *
                  ((1.0f - static_cast<float>(sub) / static_cast<float>(r.initial_chain_score)) * (pen * 40.0f)));
    } else {
      const AmAlignment& al = *r.alignment;
      const float identity = static_cast<float>(r.matches) / static_cast<float>(r.block_length);
      const float lnq = std::log(static_cast<float>(al.max_local_score) / static_cast<float>(match_sc));
      if (al.secondary_local_score > 0 && al.max_local_score > 0) {
        const float x = static_cast<float>(sub) * static_cast<float>(al.secondary_local_score) /
                        static_cast<float>(al.max_local_score) / static_cast<float>(r.initial_chain_score);
        q = trunc32(lnq * ((1.0f - x * x) * (pen * identity * 40.0f)));
        if (!is_sr) {
          // A second bound from the score gap alone: a gap of 10 at match score 2 and full
          // identity gives 30.1 + 0.499, cut to 30. Short reads skip it.
          const int32_t q2 = trunc32(static_cast<float>(al.max_local_score - al.secondary_local_score) *
                                         ((identity * 6.02f) * identity) / static_cast<float>(match_sc) +
                                     0.499f);
          q = std::min(q, q2);
        }
      } else {
        q = trunc32(lnq * ((1.0f - static_cast<float>(sub) / static_cast<float>(r.initial_chain_score)) *
                           (pen * identity * 40.0f)));
      }
    }
    // About ten times the base-10 logarithm of the rival count plus one: no rivals cost 0, three
    // cost 6.
    q -= trunc32(std::log(static_cast<float>(r.suboptimal_count + 1)) * 4.343f + 0.499f);
    if (q <= 0)
      r.mapq = (r.alignment && r.alignment->max_local_score > r.alignment->secondary_local_score) ? 1 : 0;
    else
      r.mapq = static_cast<uint8_t>(std::min(q, 60));
  }
}

}  // namespace orvan::anchormap
