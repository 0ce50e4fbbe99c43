// Seed search on one or both strands and the scoring of a query against one template: exact
// seeds are chained, and only the query ends and the stretches between seeds are aligned.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvan/base/output_set.hpp"
#include "orvan/refhits/align.hpp"

namespace orvan::refhits::align {
namespace {

// Sets how find_seeds extends and resumes. kStrands stops extending to the right k - 1 letters
// before the end of an N-free run and skips the letter after a unique seed; kScore extends to the
// end of the run and resumes at the seed's end.
enum class Entry { kStrands, kScore };

// A word holds 32 bases with the first in its top two bits: position 33 is in word 1, shifted left
// by 2 and then down by 62. pos0 is 0-based and must lie within the template.
std::uint8_t tbase(const HashMapCci& index, std::int64_t pos0) {
  const auto& w = index.words();
  return static_cast<std::uint8_t>((w[pos0 / 32] << (2 * (pos0 % 32))) >> 62);
}

// Packs k codes with the first in the highest bits, so 0, 1, 2 give 6 for k = 3. A code above 3
// returns false and leaves out untouched.
bool kmer_of(const std::uint8_t* codes, std::int32_t p, std::uint32_t k, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (std::uint32_t i = 0; i < k; ++i) {
    const std::uint8_t c = codes[p + i];
    if (c > 3) return false;
    v = (v << 2) | c;
  }
  out = v;
  return true;
}

// True when a sampled k-mer (every k-th start from 0) of the range is in the template.
bool quick_hit(const HashMapCci& index, const std::uint8_t* codes, std::int32_t to) {
  const auto k = static_cast<std::int32_t>(index.k());
  std::uint64_t key = 0;
  // The samples do not overlap, so a query costs about to / k lookups, and a shared k-mer that
  // lies between two sampled starts goes unseen.
  for (std::int32_t p = 0; p + k <= to; p += k)
    if (kmer_of(codes, p, index.k(), key) && index.get(key, index.length(), index.shifter()) != 0) return true;
  return false;
}

// Appends the seeds of one strand over [from, to) and returns its matched-base count.
std::int64_t find_seeds(const HashMapCci& index, const std::uint8_t* codes, std::int32_t from, std::int32_t to,
                        SeedTable& st, Entry entry) {
  const auto k = static_cast<std::int32_t>(index.k());
  const std::int32_t T = index.length();
  std::int64_t matched = 0;
  // P is a 1-based template position and p a 0-based query offset, and stored seeds keep that mix
  // with exclusive ends: P = 101, p = 20 and k = 16 without further matches give template 101 to
  // 117 and query 20 to 36. Growth to the left may pass below `from`. Code 4 equals no template
  // base, so it stops growth on either side.
  auto extend = [&](std::int32_t P, std::int32_t p, std::int32_t bound) {
    std::int32_t qs = p, ts = P - 1;
    while (qs > 0 && ts > 0 && codes[qs - 1] == tbase(index, ts - 1)) --qs, --ts;
    std::int32_t qe = p + k, te = P - 1 + k;
    while (qe < bound && te < T && codes[qe] == tbase(index, te)) ++qe, ++te;
    st.push(ts + 1, te + 1, qs, qe);
    return qe;
  };
  // Runs between codes of 4 are searched one at a time, so the k-mers built below hold only codes
  // 0 to 3 and the result of kmer_of needs no test.
  std::int32_t s = from;
  while (s < to) {
    std::int32_t e = s;
    while (e < to && codes[e] != 4) ++e;
    const std::int32_t bound = entry == Entry::kStrands ? e - k + 1 : e;
    std::int32_t p = s;
    while (p <= e - k) {
      std::uint64_t key = 0;
      kmer_of(codes, p, index.k(), key);
      // Different k-mers can share a slot, so each position found is checked against the key. A
      // positive value is one position, a negative one leads to a run of positions that ends with
      // 0. In the run a positive entry is handled as a unique k-mer and negative entries as
      // repeated occurrences.
      const std::int32_t v = index.slot_value(key);
      std::int32_t single = 0;
      bool repeat = false;
      std::int32_t furthest = 0;
      if (v > 0) {
        if (index.kmer_at(v) == key) single = v;
      } else if (v < 0) {
        const std::int32_t* r = index.run(v);
        for (; *r != 0; ++r)
          if (index.kmer_at(std::abs(*r)) == key) break;
        if (*r > 0) {
          single = *r;
        } else if (*r < 0) {
          // Each matching occurrence becomes a seed of its own, which leaves the choice between
          // them to the chaining. The search then resumes beyond the furthest query end reached.
          repeat = true;
          for (; *r != 0; ++r)
            if (*r < 0 && -*r < T && index.kmer_at(-*r) == key) furthest = std::max(furthest, extend(-*r, p, bound));
        }
      }
      if (single != 0) {
        const std::uint32_t at = st.count;
        const std::int32_t qe = extend(single, p, bound);
        matched += qe - st.q_start[at];
        p = entry == Entry::kStrands ? qe + 1 : qe;
      } else if (repeat) {
        matched += k + (furthest - p);
        p = furthest + 1;
      } else {
        ++p;
      }
    }
    s = e + 1;
  }
  return matched;
}

// The quick test serves only a forward scan from offset 0, because its samples start there. A
// strand it rules out returns 0 with no seed pushed; the reverse strand is always searched in
// full.
std::int64_t scan_strand(const HashMapCci& index, const std::uint8_t* codes, std::int32_t from, std::int32_t to,
                         SeedTable& st, Entry entry, bool forward, bool exhaustive) {
  if (forward && !exhaustive && from == 0 && !quick_hit(index, codes, to)) return 0;
  return find_seeds(index, codes, from, to, st, entry);
}

// pos is not summed: only the leading part moves it, and score_alignment sets it there.
void add(AlignmentScore& into, const AlignmentScore& part) {
  into.score += part.score;
  into.len += part.len;
  into.match += part.match;
  into.q_gaps += part.q_gaps;
  into.t_gaps += part.t_gaps;
}

// Result for a query without a usable chain. A length of 1 keeps a score per length defined.
AlignmentScore unaligned() {
  AlignmentScore r;
  r.len = 1;
  return r;
}

// The stretch before the first seed that is aligned: it ends at template H and query G, and
// starts at template t_from and query q_from; `none` when no stretch is worth aligning.
struct LeadWindow {
  std::int32_t t_from = 0, q_from = 0;
  bool none = false;
};

// Takes H template and G query letters before the first seed and cuts the longer side to the
// shorter plus a margin of at most 64. H = 500 and G = 100 give t_from = 500 - 100 - 64 = 336; H =
// 30 and G = 200 give q_from = 200 - 30 - 30 = 140. Sides of similar length are both kept whole.
// t_from is above 0 whenever the template side is cut, and callers choose the alignment mode by
// that.
LeadWindow lead_window(std::int32_t H, std::int32_t G) {
  LeadWindow w;
  if (2 * G < H || G + 64 < H) {
    w.t_from = H - G - std::min(G, 64);
  } else if (2 * H < G || H + 64 < G) {
    w.q_from = G - std::min(H, 64) - H;
    // With H at 0 the seed starts on the template's first letter, so no template letters are left
    // to align.
    w.none = H <= 0;
  }
  return w;
}

// The template letters between seed i and the next seed j on a template of T, once j is cut
// to start after i on the query; `wraps` when the gap crosses the end of a circular template.
// A j that starts before i ends on the template is moved up to i's end.
struct TemplateGap {
  std::int32_t length;
  bool wraps;
};

// Changes seed j in the table, so it has to run before the caller reads q_start[j], and the links
// have to be taken in chain order. Moving both starts by the same d keeps j on its diagonal.
TemplateGap template_gap(SeedTable& st, std::int32_t i, std::int32_t j, std::int32_t T) {
  if (st.q_start[j] < st.q_end[i]) {
    const std::int32_t d = st.q_end[i] - st.q_start[j];
    st.q_start[j] += d;
    st.t_start[j] += d;
  }
  std::int32_t I = st.t_start[j] - st.t_end[i];
  if (I >= 0) return {I, false};
  if (st.t_end[j] < st.t_end[i] - 1) return {I + T, true};
  st.q_start[j] -= I;
  st.t_start[j] = st.t_end[i];
  return {0, false};
}

// The stretch after the last seed (from template H and query Q) that is aligned, on a template
// of T and a query of q.
struct TailWindow {
  std::int32_t t_end, q_end;
};

// Mirror of lead_window for the end of the query, with the same cut to the shorter side plus at
// most 64. H = 400, T = 1000 and 100 query letters left give t_end = 400 + 100 + 64 = 564. A t_end
// equal to T tells the caller that the template's end is within reach.
TailWindow tail_window(std::int32_t H, std::int32_t Q, std::int32_t T, std::int32_t q) {
  const std::int32_t I = T - H, D = q - Q;
  TailWindow w{T, q};
  if (2 * D >= I && D + 64 >= I) {
    if (2 * I < D || I + 64 < D) w.q_end = Q + std::min(I, 64) + I;
  } else {
    w.t_end = H + D + std::min(D, 64);
  }
  return w;
}

}  // namespace

// Leaves the seeds of the better strand in st and returns that strand's matched-base count,
// negated for the reverse strand; equal counts go to the forward strand. `rev` must be the reverse
// complement of `fwd` with the same length.
std::int32_t seed_strands(const HashMapCci& index, const std::uint8_t* fwd, const std::uint8_t* rev, std::int32_t q_len,
                          std::int32_t from, std::int32_t to, SeedTable& st, bool reject_weak, bool exhaustive) {
  st.count = 0;
  const std::int64_t fc = scan_strand(index, fwd, from, to, st, Entry::kStrands, true, exhaustive);
  const std::uint32_t nf = st.count;
  // The range is mirrored for the other strand: offsets 10 to 100 of a query of 150 become 50 to
  // 140.
  const std::int64_t rc = scan_strand(index, rev, q_len - to, q_len - from, st, Entry::kStrands, false, exhaustive);
  const std::uint32_t nr = st.count - nf;
  const bool reverse = rc > fc;
  const std::int64_t best = reverse ? rc : fc;
  const auto k = static_cast<std::int64_t>(index.k());
  // With k = 16 and a query of 150, a best count of 7 is dropped because 112 is below 127, while 8
  // stays because 128 is not below 126.
  if (reject_weak && best < k && k * best < q_len - k - best) {
    st.count = 0;
    return 0;
  }
  if (reverse) {
    // Reverse seeds were appended after the forward ones and must move to the front, since readers
    // start at index 0. A forward copy is valid here because the target lies before the source.
    if (nf != 0)
      for (auto* row : {&st.t_start, &st.t_end, &st.q_start, &st.q_end, &st.weight})
        std::copy(row->begin() + nf, row->begin() + nf + nr, row->begin());
    st.count = nr;
    return -static_cast<std::int32_t>(rc);
  }
  st.count = nf;
  return static_cast<std::int32_t>(fc);
}

// Scores the query without building alignment rows. `query` must be the strand on which the seeds
// in st were found; an empty table is filled from the forward scan. The seeds are used up:
// st.count is 0 on every return, so the next call cannot pick up seeds of this query.
AlignmentScore score_alignment(const HashMapCci& index, const std::uint8_t* query, std::int32_t q_len,
                               std::int32_t from, std::int32_t to, std::int64_t min_mapq, SeedTable& st,
                               NwMatrices& mx) {
  const auto k = static_cast<std::int32_t>(index.k());
  const std::int32_t T = index.length();
  const std::int32_t q = q_len;
  if (st.count == 0) scan_strand(index, query, from, to, st, Entry::kScore, true, false);
  if (st.count == 0) return unaligned();
  const ChainStart chain = chain_seeds(st, q, T, k);
  // A chain scoring below k is refused along with one of too low mapq.
  if (chain.mapq < min_mapq || st.score[chain.start] < k) {
    st.count = 0;
    return unaligned();
  }
  const std::int32_t R = st.params.match, E = st.params.gap_extend;
  NwSpan span;
  span.words = index.words().data();
  span.nwords = index.words().size();
  span.tlen = T;
  span.query = query;
  // The span's template and query pointers stay fixed while each part sets its own range. Template
  // offsets are 0-based here, so callers subtract 1 from seed positions.
  auto align_part = [&](std::int32_t mode, std::int32_t ts, std::int32_t te, std::int32_t qs, std::int32_t qe,
                        std::int32_t width, bool banded) {
    span.t_s = ts;
    span.t_e = te;
    span.q_s = qs;
    span.q_e = qe;
    return banded ? nw_band_score(span, mode, width, mx) : nw_score(span, mode, mx);
  };

  AlignmentScore r;
  std::int32_t i = chain.start;
  // Leading part.
  {
    const std::int32_t H = st.t_start[i] - 1, G = st.q_start[i];
    r.pos = H;
    if (!st.seeds_bound && G > 0) {
      const auto [K, J, none] = lead_window(H, G);
      const std::int32_t I = H - K;
      if (!none && I > 0 && G - J > 0) {
        // The band allows for the difference between the two lengths plus 64, and it is used only
        // when narrower than both sides; otherwise the full matrix is filled.
        const std::int32_t width = std::abs(J + I - G) + 64;
        const AlignmentScore part = align_part(K > 0 ? -1 : -2, K, H, J, G, width, width < G - J && width < I);
        add(r, part);
        // part.len - part.q_gaps is the number of template letters used, so H = 500 with 102
        // columns and 2 query letters against gaps starts at 400.
        r.pos = H + part.q_gaps - part.len;
      }
    }
  }
  // Seeds and the stretches between them.
  bool given_up = false;
  for (;;) {
    for (std::int32_t x = st.q_start[i]; x < st.q_end[i]; ++x) r.score += st.params.matrix[query[x]][query[x]];
    const std::int32_t w = st.q_end[i] - st.q_start[i];
    r.len += w;
    r.match += w;
    // A next of 0 ends the chain, so seed 0 can only be a chain's first seed.
    const std::int32_t j = st.next[i];
    if (j == 0) break;
    const std::int32_t I = template_gap(st, i, j, T).length;
    const std::int32_t D = st.q_start[j] - st.q_end[i];
    const std::int32_t Z = std::abs(D - I);
    // One link that is too wide discards the whole alignment: for a query of 150, a template gap
    // of 151 or a query gap of 76 letters is enough.
    if (I > q || D > q / 2 || R * q < Z * E) {
      given_up = true;
      break;
    }
    if (I > 0 || D > 0) {
      const std::int32_t ts = st.t_end[i] - 1;
      std::int32_t te = ts + I;
      // An end that reaches T wraps to 0 or beyond, and nw.cpp reads an end below the start as a
      // span over the origin.
      if (te >= T) te -= T;
      const std::int32_t width = Z + 64;
      add(r, align_part(0, ts, te, st.q_end[i], st.q_start[j], width, width < D && width < I));
    }
    i = j;
  }
  if (given_up) {
    st.count = 0;
    return unaligned();
  }
  // Trailing part.
  if (!st.seeds_bound) {
    const std::int32_t H = st.t_end[i] - 1, Q = st.q_end[i];
    const auto [t_end, q_end] = tail_window(H, Q, T, q);
    const std::int32_t tl = t_end - H, ql = q_end - Q;
    if (tl > 0 && ql > 0) {
      const std::int32_t width = std::abs(Q + tl - q_end) + 64;
      // Mode 2 applies when the window reaches the template's end, so that letters of either
      // sequence may be left over; a window cut short uses mode 1 and charges every query letter
      // in it.
      add(r, align_part(t_end == T ? 2 : 1, H, t_end, Q, q_end, width, width < tl && width < ql));
    }
  }
  st.count = 0;
  return r;
}

namespace {

// Appends columns [from, from + n) of `src` to the rows of `dst` at column `at`.
void append_rows(Alignment& dst, std::int32_t at, const Alignment& src, std::int32_t from, std::int32_t n) {
  if (n <= 0) return;
  dst.ensure_capacity(static_cast<std::size_t>(at) + n + 1);
  std::memcpy(dst.t.data() + at, src.t.data() + from, n);
  std::memcpy(dst.s.data() + at, src.s.data() + from, n);
  std::memcpy(dst.q.data() + at, src.q.data() + from, n);
}

std::int32_t read_le(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// Any non-zero flag asks for a record of a failed read unless it has one of the bits 0x10, 0x20 or
// 0x800: 4 does, 0x14 does not.
bool record_due(std::int32_t sam_flag) { return sam_flag != 0 && (sam_flag & (0x10 | 0x20 | 0x800)) == 0; }

}  // namespace

// Gives at least one workspace, even for a thread count of 0.
std::vector<AlignWorkspace> AlignWorkspace::for_threads(std::size_t threads, const ScoreParams& p) {
  return std::vector<AlignWorkspace>(std::max<std::size_t>(threads, 1), AlignWorkspace(p));
}

// Aligns one read and leaves its rows in ws.result, while the returned record carries scores and
// coordinates. A read with strand_fixed set relies on codes already on the right strand. The
// workspace is overwritten by each call, so concurrent calls need separate ones.
std::optional<ReadAlignment> align_read(const AlignSettings& cfg, const FragmentRead& read, const HashMapCci& index,
                                        AlignWorkspace& ws) {
  if (cfg.native_memory) {
    std::fputs("native C export memory requires Linux x86_64\n", stderr);
    base::remove_pending_outputs();  // no output of the run stays staged beside its name
    std::exit(1);
  }
  const std::int32_t q = read.len;
  const std::int32_t T = index.length();
  const auto k = static_cast<std::int32_t>(index.k());
  // The codes are copied because the strand search reverse-complements them in place and
  // read.codes has to stay as it came.
  if (static_cast<std::size_t>(q) >= ws.query.size()) ws.query.resize(2 * static_cast<std::size_t>(q) + 1);
  std::memcpy(ws.query.data(), read.codes, q);
  if (static_cast<std::size_t>(read.header_len) + 1 >= ws.header.size())
    ws.header.resize(static_cast<std::size_t>(read.header_len) + 2);
  if (read.header_len > 0) std::memcpy(ws.header.data(), read.header, read.header_len);
  std::int32_t from = 0, to = q;
  // A zero byte nine from the end marks a trailer of two little-endian numbers, the query range to
  // search for seeds. In a header of 20 bytes the mark is byte 11, `from` is bytes 12 to 15 and
  // `to` bytes 16 to 19. Clamping keeps 0 <= from <= to <= q.
  if (read.header_len >= 10 && read.header[read.header_len - 9] == 0) {
    from = std::clamp(read_le(read.header + read.header_len - 8), 0, q);
    to = std::clamp(read_le(read.header + read.header_len - 4), from, q);
  }
  SeedTable& st = ws.seeds;
  st.trim = cfg.seed_trim;
  st.circular = cfg.circular;
  st.seeds_bound = cfg.seeds_bound;
  st.count = 0;
  Alignment& res = ws.result;
  Alignment& seg = ws.segment;
  res.start = res.end = 0;
  res.circular_len = 0;
  std::uint8_t* query = ws.query.data();

  auto nothing = [&]() -> std::optional<ReadAlignment> {
    if (!record_due(cfg.sam_flag)) return std::nullopt;
    ReadAlignment r;
    r.tag1 = read.tag1;
    r.tag2 = read.tag2;
    r.start = read.t_start;
    r.end = read.t_end;
    return r;
  };

  if (!read.strand_fixed) {
    const std::int64_t fc = scan_strand(index, query, from, to, st, Entry::kScore, true, cfg.exhaustive);
    const std::uint32_t nf = st.count;
    // The buffer now holds the reverse strand and is turned back below only if the forward strand
    // wins, so query and the kept seeds always agree.
    reverse_complement_codes(query, q);
    const std::int64_t rc = scan_strand(index, query, q - to, q - from, st, Entry::kScore, false, cfg.exhaustive);
    const std::uint32_t nr = st.count - nf;
    const bool reverse = rc > fc;
    const std::int64_t best = reverse ? rc : fc;
    if (!reverse) reverse_complement_codes(query, q);
    if (best == 0 || (cfg.one_to_one && best < k && k * best < q - k - best)) {
      st.count = 0;
      return nothing();
    }
    if (reverse && nf != 0)
      for (auto* row : {&st.t_start, &st.t_end, &st.q_start, &st.q_end, &st.weight})
        std::copy(row->begin() + nf, row->begin() + nf + nr, row->begin());
    st.count = reverse ? nr : nf;
  }
  // Reached without seeds when the strand was fixed beforehand; this search skips the quick test.
  if (st.count == 0) find_seeds(index, query, from, to, st, Entry::kScore);

  ReadAlignment r;
  r.tag1 = read.tag1;
  r.tag2 = read.tag2;
  bool aligned = st.count != 0;
  ChainStart chain;
  if (aligned) {
    chain = chain_seeds(st, q, T, k);
    aligned = chain.mapq >= cfg.min_mapq && st.score[chain.start] >= k;
  }

  NwSpan span;
  span.words = index.words().data();
  span.nwords = index.words().size();
  span.tlen = T;
  span.query = query;
  NwMatrices& mx = ws.matrices;
  auto align_part = [&](std::int32_t mode, std::int32_t ts, std::int32_t te, std::int32_t qs, std::int32_t qe,
                        std::int32_t width, bool banded) {
    span.t_s = ts;
    span.t_e = te;
    span.q_s = qs;
    span.q_e = qe;
    seg.start = seg.end = 0;
    return banded ? nw_band_align(span, mode, width, seg, mx) : nw_align(span, mode, seg, mx);
  };
  std::int32_t col = 0;
  auto add = [&](const AlignmentScore& part) {
    r.score += part.score;
    r.len += part.len;
    r.match += part.match;
    r.q_gaps += part.q_gaps;
    r.t_gaps += part.t_gaps;
  };

  if (aligned) {
    std::int32_t i = chain.start;
    // Seed trim: every seed but one at the query start (or the first when the seeds bound the
    // alignment) loses up to `trim` bases at its front.
    if (st.trim != 0) {
      // At least one base of the seed remains: a seed of 16 with a trim of 20 loses 15. Both
      // starts move together, and the bases cut off join the stretch before the seed, where they
      // are aligned again.
      auto cut_front = [&](std::int32_t x) {
        const std::int32_t cut = std::min<std::int32_t>(st.trim, st.q_end[x] - st.q_start[x] - 1);
        st.q_start[x] += cut;
        st.t_start[x] += cut;
      };
      if (st.q_start[i] != 0 && !st.seeds_bound) cut_front(i);
      for (std::int32_t x = st.next[i]; x != 0; x = st.next[x]) cut_front(x);
    }
    // Leading part.
    const std::int32_t H = st.t_start[i] - 1, G = st.q_start[i];
    r.pos = H;
    // Query letters before the alignment. The value is replaced as more of the query's start is
    // taken in, and stays G when the seeds bound the alignment or none of it is used.
    res.start = G;
    if (!st.seeds_bound && G > 0) {
      const auto [K, J, none] = lead_window(H, G);
      const std::int32_t I = H - K;
      res.start = J;
      if (!none && I > 0 && G - J > 0) {
        const std::int32_t width = std::abs(J + I - G) + 64;
        const std::int32_t mode = K > 0 ? -1 : -2;
        AlignmentScore part = align_part(mode, K, H, J, G, width, width < G - J && width < I);
        std::int32_t first = 0;
        // In mode -2 the template's start is within reach, so gap columns at the front are
        // dropped. A query letter dropped this way counts as unaligned in seg.start. A template
        // letter just shortens the part, which moves pos to the right, so pos has to be computed
        // after this loop.
        if (mode == -2)
          while (first < part.len && (seg.t[first] == 5 || seg.q[first] == 5)) {
            if (seg.t[first] == 5) {
              ++seg.start;
              --part.q_gaps;
            } else {
              --part.t_gaps;
            }
            --part.len;
            ++first;
          }
        append_rows(res, col, seg, first, part.len);
        col += part.len;
        add(part);
        r.pos = H + part.q_gaps - part.len;
        res.start = J + seg.start;
      }
    }
    // Seeds and the stretches between them.
    for (;;) {
      const std::int32_t w = st.q_end[i] - st.q_start[i];
      res.ensure_capacity(static_cast<std::size_t>(col) + w + 1);
      for (std::int32_t x = st.q_start[i]; x < st.q_end[i]; ++x, ++col) {
        res.t[col] = res.q[col] = query[x];
        res.s[col] = '|';
        r.score += st.params.matrix[query[x]][query[x]];
      }
      r.len += w;
      r.match += w;
      const std::int32_t j = st.next[i];
      if (j == 0) break;
      const auto [I, wraps] = template_gap(st, i, j, T);
      seg.circular_len = 0;
      // nw.cpp uses circular_len when it fills a gap that holds template letters only and steps
      // back over the origin.
      if (wraps) {
        seg.circular_len = T;
        res.circular_len = T;
      }
      const std::int32_t D = st.q_start[j] - st.q_end[i];
      const std::int32_t Z = std::abs(D - I);
      if (I > q || D > q / 2 || st.params.match * q < Z * st.params.gap_extend) {
        aligned = false;
        break;
      }
      if (I > 0 || D > 0) {
        const std::int32_t ts = st.t_end[i] - 1;
        std::int32_t te = ts + I;
        if (te >= T) te -= T;
        const std::int32_t width = Z + 64;
        const AlignmentScore part = align_part(0, ts, te, st.q_end[i], st.q_start[j], width, width < D && width < I);
        append_rows(res, col, seg, 0, part.len);
        col += part.len;
        add(part);
      }
      i = j;
    }
    if (aligned) {
      // Trailing part.
      if (st.seeds_bound) {
        res.end = q - st.q_end[i];
      } else {
        const std::int32_t H2 = st.t_end[i] - 1, Q = st.q_end[i];
        const auto [t_end, q_end] = tail_window(H2, Q, T, q);
        const std::int32_t tl = t_end - H2, ql = q_end - Q;
        res.end = q - q_end;
        if (tl > 0 && ql > 0) {
          const std::int32_t width = std::abs(Q + tl - q_end) + 64;
          const std::int32_t mode = t_end == T ? 2 : 1;
          AlignmentScore part = align_part(mode, H2, t_end, Q, q_end, width, width < tl && width < ql);
          // The same stripping at the template's end, from the last column backwards. A part of a
          // single column is left as it is.
          if (mode == 2 && part.len > 1)
            while (part.len > 0 && (seg.t[part.len - 1] == 5 || seg.q[part.len - 1] == 5)) {
              if (seg.t[part.len - 1] == 5) {
                ++seg.end;
                --part.q_gaps;
              } else {
                --part.t_gaps;
              }
              --part.len;
            }
          append_rows(res, col, seg, 0, part.len);
          col += part.len;
          add(part);
          // Adds the letters beyond the window, q - q_end, to those left over inside it.
          res.end = q + seg.end - q_end;
        }
      }
    }
  }
  st.count = 0;
  // Whatever the parts added before a link was refused is thrown away; only the tags survive, and
  // the rows are cut to zero columns.
  if (!aligned) {
    r = ReadAlignment{};
    r.tag1 = read.tag1;
    r.tag2 = read.tag2;
    r.len = 1;
    col = 0;
    res.start = res.end = 0;
    chain.mapq = 0;
  }
  res.len = col;
  res.mapq = static_cast<std::int32_t>(std::min<std::int64_t>(chain.mapq, INT32_MAX));
  res.ensure_capacity(static_cast<std::size_t>(col) + 1);
  res.s[col] = 0;

  // Columns less the query letters against gaps give the template letters covered. From pos 990
  // with 30 columns and 2 such gaps on a template of 1000, the end is 1018 and wraps to 18.
  std::int32_t tend = r.pos + r.len - r.q_gaps;
  if (tend > T) tend -= T;
  std::int32_t final_score = 0;
  // Either sequence may meet the coverage limit: at 0.5 a query of 150 needs 75 aligned letters,
  // or the template half of its own length. Failing this leaves the final score at 0 and the read
  // is neither scored nor accepted.
  if (r.len >= cfg.min_length &&
      (r.len - r.t_gaps >= q * cfg.min_coverage || r.len - r.q_gaps >= cfg.min_coverage * T)) {
    final_score = r.score + (r.pos == 0 ? st.params.local_open : 0) + (tend == T ? st.params.local_open : 0);
  }
  r.final_score = final_score;
  r.scored = final_score != 0;
  // The relative score is the final score per alignment column, tested only once that score is
  // above 0.
  r.accepted = final_score > 0 && static_cast<double>(final_score) / r.len >= cfg.min_relative_score;
  r.start = r.pos;
  r.end = tend > T ? tend - T : tend;
  if (!r.accepted && !record_due(cfg.sam_flag)) return std::nullopt;
  return r;
}

}  // namespace orvan::refhits::align
