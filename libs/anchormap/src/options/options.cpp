/*
 * Turns a preset name into index and mapping settings. Called with no preset, set_opt puts both
 * structs back to their defaults; called with a name, it changes only the fields that preset
 * covers. Callers therefore reset first and apply the preset second, since a value left by an
 * earlier preset stays unless the new one overwrites it. A name that matches nothing comes back as
 * an OptError, and an empty result means success.
 */
#include "orvan/anchormap/options.hpp"

namespace orvan::anchormap {

std::ostream& operator<<(std::ostream& os, const OptError& e) { return os << "UnknownPreset(\"" << e.name << "\")"; }

namespace {

void index_set(IndexOptions& io, int32_t k, int32_t w) {
  io.flags = 0;
  io.k = k;
  io.w = w;
}

// Replaces all six scores at once, so none survives from an earlier preset; transition_penalty is
// not among them and keeps its value.
void set_scores(MapOptions& mo, int32_t a, int32_t b, int32_t q, int32_t e, int32_t q2, int32_t e2) {
  mo.match_score = a;
  mo.mismatch_penalty = b;
  mo.gap_open = q;
  mo.gap_ext = e;
  mo.gap_open2 = q2;
  mo.gap_ext2 = e2;
}

// Flags are added, not assigned, so those already set survive. Band widths are left to the two
// callers, which choose them differently.
void all_vs_all(MapOptions& mo) {
  mo.flags |= FLAG_NO_SELF_DIAGONAL | FLAG_ONE_WAY_PAIRS | FLAG_ALL_CHAINS;
  mo.min_chain_score = 100;
  mo.secondary_ratio = 0.0f;
  mo.max_chain_skip = 25;
}

void spliced(IndexOptions& io, MapOptions& mo) {
  index_set(io, 15, 5);
  mo.flags |= FLAG_SPLICE;
  mo.max_dp_cells = 0;
  mo.band_width = mo.long_band_width = 200000;
  mo.max_gap = 2000;
  mo.max_gap_ref = 200000;
  set_scores(mo, 1, 2, 2, 1, 32, 0);
  mo.zdrop = 200;
}

}  // namespace

std::optional<OptError> set_opt(std::optional<std::string_view> preset, IndexOptions& io, MapOptions& mo) {
  if (!preset) {
    io = IndexOptions{};
    mo = MapOptions{};
    return std::nullopt;
  }
  const std::string_view p = *preset;
  // Both names succeed without touching anything, so the result is whatever the structs held on
  // entry.
  if (p == "lr" || p == "map-ont") {
  } else if (p == "lr:hq") {
    index_set(io, 19, 19);
    mo.max_gap = 10000;
  } else if (p == "map-hifi" || p == "map-ccs") {
    index_set(io, 19, 19);
    mo.max_gap = 10000;
    set_scores(mo, 1, 4, 6, 2, 26, 1);
    mo.min_local_score = 200;
  } else if (p == "lr:hqae") {
    index_set(io, 25, 51);
    mo.flags |= FLAG_RMQ;
    mo.rmq_inner_dist = 5000;
    mo.max_secondary = 100;
    mo.chain_gap_scale = 5.0f;
  } else if (p == "map-iclr-prerender" || p == "map-iclr") {
    // The two names differ only in k and transition_penalty: 19 and 4 for map-iclr, 15 and 1 for
    // the other. The window w keeps its incoming value.
    io.flags = 0;
    io.k = p == "map-iclr" ? 19 : 15;
    mo.mismatch_penalty = 6;
    mo.gap_open = 10;
    mo.transition_penalty = p == "map-iclr" ? 4 : 1;
    mo.gap_open2 = 50;
  } else if (p == "map10k" || p == "map-pb") {
    io.flags |= 1;
    io.k = 19;
  } else if (p == "ava-pb") {
    io.flags |= 1;
    io.k = 19;
    io.w = 5;
    all_vs_all(mo);
    // Copies the band width the caller passed in, so the outcome depends on the state before the
    // call.
    mo.long_band_width = mo.band_width;
  } else if (p == "ava-ont") {
    index_set(io, 15, 5);
    all_vs_all(mo);
    mo.band_width = mo.long_band_width = 2000;
  } else if (p == "sr" || p == "short") {
    index_set(io, 21, 11);
    mo.flags |= FLAG_SR_MODE;
    set_scores(mo, 2, 8, 12, 2, 24, 1);
    mo.max_fragment_len = 800;
    mo.max_gap = 100;
    mo.band_width = mo.long_band_width = 100;
    mo.secondary_ratio = 0.5f;
    mo.max_secondary = 20;
    mo.min_anchor_count = 2;
    mo.min_chain_score = 25;
    mo.zdrop = 100;
    mo.end_bonus = 10;
    mo.min_local_score = 40;
    mo.max_seed_occ = 1000;
  } else if (p == "splice:hq") {
    // The shared splice settings write penalties 2, 2 and 32 first, and the lines below replace
    // them. This exact name must be matched ahead of the "splice" prefix test further down, which
    // would accept it too.
    spliced(io, mo);
    mo.mismatch_penalty = 4;
    mo.gap_open = 6;
    mo.gap_open2 = 24;
  } else if (p.size() >= 3 && p.substr(0, 3) == "asm") {
    // The common assembly changes land before the remainder is judged, even when it is unknown.
    index_set(io, 19, 19);
    mo.band_width = 1000;
    mo.long_band_width = 100000;
    mo.max_gap = 10000;
    mo.flags |= FLAG_RMQ;
    mo.min_local_score = 200;
    mo.max_secondary = 50;
    if (p == "asm5") {
      set_scores(mo, 1, 19, 39, 3, 81, 1);
    } else if (p == "asm10") {
      set_scores(mo, 1, 9, 16, 2, 41, 1);
    } else if (p == "asm20") {
      set_scores(mo, 1, 4, 6, 2, 26, 1);
      io.w = 10;
    } else {
      return OptError{OptError::Kind::UnknownPreset, std::string(p)};
    }
    mo.zdrop = 200;
  } else if (p == "cdna" || (p.size() >= 6 && p.substr(0, 6) == "splice")) {
    // Any other name that begins with "splice" is accepted here, whatever follows the prefix.
    spliced(io, mo);
  } else {
    return OptError{OptError::Kind::UnknownPreset, std::string(p)};
  }
  return std::nullopt;
}

}  // namespace orvan::anchormap
