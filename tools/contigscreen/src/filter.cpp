#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>

#include "orvan/contigscreen/runner.hpp"

namespace orvan::contigscreen::runner {

std::vector<ContigscreenHit> filtrer_et_trier(std::vector<ContigscreenHit> hits, double minid, double mincov) {
  std::set<std::tuple<std::string, std::uint64_t, std::uint64_t>> seen;
  std::vector<ContigscreenHit> kept;
  for (ContigscreenHit& hit : hits) {
    // The location is claimed before the thresholds: a failing first hit still blocks the
    // later ones at the same place.
    if (!seen.emplace(hit.qseqid, hit.qstart, hit.qend).second) continue;
    if (mincov > hit.coverage()) continue;
    if (minid > hit.pident) continue;
    kept.push_back(std::move(hit));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const ContigscreenHit& a, const ContigscreenHit& b) {
    // Byte order: compare as unsigned characters.
    int c = std::string_view(a.qseqid).compare(b.qseqid);
    if (c != 0) return c < 0;
    return a.qstart < b.qstart;
  });
  return kept;
}

}  // namespace orvan::contigscreen::runner
