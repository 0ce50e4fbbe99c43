/*
 * Looks up the k-mers of a read in a template index and turns the hits into per-template scores or
 * counts. score_read_kmers picks the route: sampling behind a prefix, counting windows, or scoring
 * matches, mismatches and gaps. Apart from sampling, a scan that is not exhaustive first probes a
 * few windows to decide whether the strand is scanned at all; walk then slides over its N-free
 * segments and hands each lookup result to the scorer. Hit lists keep their count in slot 0, and
 * the arrays that mark a template as already seen must be zero on entry.
 */
#include "orvan/refhits/savekmers.hpp"

#include <algorithm>

#include "letter_code.hpp"
#include "orvan/base/error.hpp"
#include "orvan/refhits/generic.hpp"
#include "segments.hpp"

namespace orvan::refhits {

namespace {

// Keys of one probe looked up together: a 150-base read has 9 of 16 bases.
constexpr std::uint32_t kProbeBatch = 32;

// Fixes how a window becomes an index key, so that the probe and the scan after it look up the
// same form. Kind 0 takes the packed code unchanged, while kinds 1 to 3 go through the Cmer.
struct KeyForm {
  std::uint32_t kind, k, m;
  std::uint64_t mask, kmask;
  KeyForm(const HashMapRefhits& index, std::uint32_t kind_)
      : kind(kind_ & 3),
        k(index.kmersize),
        m(index.mlen),
        mask(key_mask_for(index.mlen)),
        kmask(key_mask_for(index.kmersize)) {}

  std::uint64_t whole(Cmer& cmer, std::uint64_t code) const {
    return kind == 0 ? code : cmer.key(kind, false, code, 64 - 2 * k, m, mask);
  }
};

// Whether any of `n` keys is in the index. Most reads of a genome hold none of the indexed
// k-mers, so a probe usually looks up every key it has and finds none: the key filter turns most
// away, and the slots of the others are fetched together before any of them is read.
bool any_found(const HashMapRefhits& index, const std::uint64_t* keys, std::uint32_t n) {
  // The caller must keep n within kProbeBatch, the size of these arrays; an n of 0 falls through
  // to false.
  std::uint64_t hashes[kProbeBatch];
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes[i] = HashMapRefhits::filter_hash(keys[i]);
    index.prefetch_filter(hashes[i]);
  }
  std::uint64_t left[kProbeBatch];
  std::uint32_t m = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (index.might_hold_hashed(hashes[i])) {
      index.prefetch_slot(keys[i]);
      left[m++] = keys[i];
    }
  bool maybe[kProbeBatch];
  for (std::uint32_t i = 0; i < m; ++i) maybe[i] = index.may_hold(left[i]);
  for (std::uint32_t i = 0; i < m; ++i)
    if (maybe[i] && index.find(left[i])) return true;
  return false;
}

// Samples every k-th start of a segment, so a strand whose matching k-mers all begin between those
// starts is reported as having none, and a scan that is not exhaustive then skips it.
bool probe(const HashMapRefhits& index, const CompDna& q, const Segments& seg, const KeyForm& f, Cmer& cmer) {
  if (f.kind == 0) {
    // The plain key is the code itself: no transform state, so keys may be taken ahead of the
    // lookups without changing what a later scan sees.
    std::uint64_t keys[kProbeBatch];
    std::uint32_t n = 0;
    for (std::uint32_t i = 1; i <= seg.count(); ++i) {
      const std::uint32_t e = seg.end(i);
      for (std::uint32_t p = seg.start(i); std::uint64_t{p} + f.k <= e; p += f.k) {
        keys[n++] = code_at(q, p, f.k);
        if (n == kProbeBatch) {
          if (any_found(index, keys, n)) return true;
          n = 0;
        }
      }
    }
    return any_found(index, keys, n);
  }
  for (std::uint32_t i = 1; i <= seg.count(); ++i) {
    const std::uint32_t e = seg.end(i);
    for (std::uint32_t p = seg.start(i); std::uint64_t{p} + f.k <= e; p += f.k)
      if (index.find(f.whole(cmer, code_at(q, p, f.k)))) return true;
  }
  return false;
}

// Visits every window of the first segment and of each further one that starts before the
// last window start: hit(p, view or null); leave(s, e, q) when a segment ends, q being its
// first start position not visited.
template <class Hit, class Leave>
void walk(const HashMapRefhits& index, const CompDna& q, const Segments& seg, const KeyForm& f, Cmer& cmer, Hit&& hit,
          Leave&& leave) {
  const std::int64_t windows = std::int64_t{q.seqlen} - f.k + 1;
  for (std::uint32_t i = 1; i <= seg.count(); ++i) {
    const std::uint32_t s = seg.start(i), e = seg.end(i);
    if (i > 1 && std::int64_t{s} >= windows) break;
    // Primed with the first k - 1 letters, so that each step below completes a window by shifting
    // in the letter at p + k - 1, while kmask drops the letter that leaves.
    std::uint64_t code = f.k > 1 ? code_at(q, s, f.k - 1) : 0;
    std::uint64_t key = 0;
    const bool sliding = f.kind != 0 && f.k > 1;
    if (sliding) key = cmer.start(f.kind, false, code, 64 - 2 * (f.k - 1), f.k, f.m, f.mask);
    std::uint32_t p = s;
    for (; std::uint64_t{p} + f.k <= e; ++p) {
      code = ((code << 2) | letter_at(q.words.data(), std::uint64_t{p} + f.k - 1)) & f.kmask;
      if (sliding) {
        key = cmer.next(f.kind, false, key, code, f.k, f.m, f.mask);
      } else {
        key = f.whole(cmer, code);
      }
      auto found = index.find(key);
      hit(p, found ? &*found : nullptr);
    }
    // Runs for a segment shorter than k as well; no window was visited there, so p is still s.
    leave(s, e, p);
  }
}

template <class F>
void for_each_template(const ValueView& list, F&& f) {
  const auto c = list.first();
  for (std::uint64_t i = 1; i <= c; ++i) f(static_cast<std::int32_t>(list.get(i)));
}

// The explanation of g > k start positions without a hit: (d, s, q) of the gap and
// substitution readings.
struct LongGap {
  std::int32_t d, s, q;
};
// With k 16 and g 20, d is 4 and n is 5, which gives s = 2 and q = min(3, 16, 2) = 2: either a gap
// of 4, or 2 mismatches with 2 extra matches. With g 17, n is 2 and the result is {1, 2, 0}.
LongGap long_gap(std::int32_t g, std::int32_t k) {
  const std::int32_t d = g - k, n = d + 1;
  if (n >= 3) {
    const std::int32_t s = std::max(2, (n + k - 1) / k);
    return {d, s, std::min({n - s, k, s})};
  }
  return {d, n, 0};
}

// The sparse scans keep the flag's low two bits.
std::uint32_t sparse_kind(const HashMapRefhits& index) {
  // An index that is not in memory and has a non-zero flag is read as kind 1, whatever its low
  // bits say.
  return index.flag == 0 || index.in_memory ? index.flag & 3 : 1;
}

[[noreturn]] void unknown_flag() { throw base::Error("unknown C-mer flag"); }

}  // namespace

bool probe_kmers(const HashMapRefhits& index, CompDna& query, Cmer& cmer) {
  Segments seg(query);
  return probe(index, query, seg, KeyForm(index, transform_kind(index)), cmer);
}

// Successive hits on one value list are tallied once and paid to all its templates by flush; when
// the list changes, each template of the new list is settled by reentry from its own last hit.
// `last` and `flags` must be zero on entry and are zero again for the listed templates on return,
// so both strands can share them. A failed probe returns before hits[0] is reset, so the caller
// has to clear it beforehand.
StrandScan score_strand_kmers(const HashMapRefhits& index, const ScoreParams& params, CompDna& query,
                              std::int32_t* hits, std::int32_t* scores, std::int32_t* last, std::uint8_t* flags,
                              bool exhaustive, bool reverse, Cmer& cmer) {
  const KeyForm form(index, transform_kind(index));
  Segments seg(query);
  if (!exhaustive && !probe(index, query, seg, form, cmer)) return {};
  hits[0] = 0;
  const std::int32_t k = static_cast<std::int32_t>(form.k);
  if (std::int64_t{query.seqlen} - k + 1 <= 0) return {true, 0};
  const std::int32_t L = static_cast<std::int32_t>(index.prefix_len == 0 && index.prefix != 0 ? form.k : form.m);
  const bool k_is_m = form.k == form.m;
  const std::int32_t M = params.match, X = params.mismatch, O = params.gap_open, E = params.gap_extend;

  const ValueView* run = nullptr;
  ValueView run_list;
  std::int32_t matched = 0, subs = 0, opens = 0, exts = 0, gap = 0, last_hit = 0, count = 0;

  auto flush = [&] {
    const std::int32_t add = M * matched + X * subs + O * opens + E * exts;
    for_each_template(run_list, [&](std::int32_t t) {
      scores[t] += add;
      last[t] = last_hit;
    });
  };
  // Score for a template that resumes after g missed starts, mirroring the tally kept inside a
  // run. The difference is the range L to k, where k matches are credited with `reverse` set and g
  // matches without it.
  auto reentry = [&](std::int32_t g) -> std::int32_t {
    if (g == 0) return M;
    if (g >= L && g <= k) return X + M * (reverse ? k : g);
    if (g >= 1 && g < L) return M * g + (k_is_m ? O + E * (k - g) : X);
    const LongGap lg = long_gap(g, k);
    return M * k + std::max(O + lg.d * E, lg.s * X + lg.q * M);
  };
  walk(
      index, query, seg, form, cmer,
      [&](std::uint32_t p, const ValueView* found) {
        if (!found) {
          ++gap;
          return;
        }
        // Lists are compared by address, not by content: the same data pointer means the same
        // templates, so nothing has to be settled one by one.
        if (run && found->data == run_list.data) {
          if (gap == 0) {
            ++matched;
          } else if (gap >= L && gap <= k) {
            // One changed base spoils every window over it. With k 16 that is 16 missed starts,
            // and the next hit lies 17 positions on, which adds 16 matches and one mismatch.
            matched += k;
            ++subs;
          } else if (gap >= 1 && gap < L) {
            matched += gap;
            if (k_is_m) {
              ++opens;
              exts += k - gap;
            } else {
              ++subs;
            }
          } else {
            const LongGap lg = long_gap(gap, k);
            if (O + lg.d * E > lg.s * X + lg.q * M) {
              matched += k;
              ++opens;
              exts += lg.d;
            } else {
              matched += k + lg.q;
              subs += lg.s;
            }
          }
        } else {
          // Has to come before the new list is read: flush writes `last`, and a template present
          // in both lists would otherwise have its gap measured from an older hit.
          if (run) flush();
          const std::int32_t pos = static_cast<std::int32_t>(p);
          for_each_template(*found, [&](std::int32_t t) {
            // A flag marks the first sight, not a zero score, because penalties can bring a
            // running score to zero or below.
            if (!flags[t]) {
              scores[t] = k * M;
              flags[t] = 1;
              hits[++hits[0]] = t;
            } else {
              scores[t] += reentry(pos - last[t] - 1);
            }
          });
          matched = subs = opens = exts = 0;
        }
        ++count;
        run_list = *found;
        run = &run_list;
        last_hit = static_cast<std::int32_t>(p);
        gap = 0;
      },
      [&](std::uint32_t, std::uint32_t e, std::uint32_t q) { gap += static_cast<std::int32_t>(e + 1 - q); });
  if (run) flush();
  for (std::int32_t i = 1; i <= hits[0]; ++i) {
    const std::int32_t t = hits[i];
    flags[t] = 0;
    last[t] = 0;
    // A negative total becomes 0, but the template stays in the hit list.
    if (scores[t] < 0) scores[t] = 0;
  }
  return {true, count};
}

// Drops v under either sign by moving the last entry into its place, so order is not kept. The
// index stays put after a move because the moved entry needs checking too: {3, 5, -2, 2} with v 2
// shrinks twice and ends as {1, 5}.
std::vector<std::int32_t> filter_templates(const std::int32_t* list, std::int32_t v) {
  std::vector<std::int32_t> out(list, list + 1 + list[0]);
  for (std::int32_t i = 1; i <= out[0];) {
    if (out[i] == v || out[i] == -v) {
      out[i] = out[out[0]];
      --out[0];
    } else {
      ++i;
    }
  }
  out.resize(std::size_t(out[0]) + 1);
  return out;
}

// A zero score means the template is not listed yet, so scores must start at zero and run must be
// positive, or a template would be listed twice.
void credit_run(const ValueView& list, std::int32_t run, std::int32_t* hits, std::int32_t* scores) {
  for_each_template(list, [&](std::int32_t t) {
    if (scores[t] == 0) hits[++hits[0]] = t;
    scores[t] += run;
  });
}

namespace {

// Counts one strand by runs of windows on one value list; the probe uses the same form.
StrandScan count_with(const HashMapRefhits& index, const KeyForm& form, CompDna& query, std::int32_t windows,
                      std::int32_t* hits, std::int32_t* counts, bool exhaustive, Cmer& cmer) {
  Segments seg(query);
  if (!exhaustive && !probe(index, query, seg, form, cmer)) return {};
  hits[0] = 0;
  if (windows <= 0) return {true, 0};
  ValueView run_list;
  bool in_run = false;
  std::int32_t run = 0, total = 0;
  walk(
      index, query, seg, form, cmer,
      [&](std::uint32_t, const ValueView* found) {
        // A miss does not end the run. For hits A, A, none, A, B the list A is credited 3 at once
        // and B is credited 1, for a total of 4.
        if (!found) return;
        if (in_run && found->data == run_list.data) {
          ++run;
          return;
        }
        if (in_run) {
          credit_run(run_list, run, hits, counts);
          total += run;
        }
        run_list = *found;
        in_run = true;
        run = 1;
      },
      [](std::uint32_t, std::uint32_t, std::uint32_t) {});
  if (in_run) {
    credit_run(run_list, run, hits, counts);
    total += run;
  }
  return {true, total};
}

}  // namespace

StrandScan count_strand_kmers(const HashMapRefhits& index, CompDna& query, std::int32_t windows, std::int32_t* hits,
                              std::int32_t* counts, bool exhaustive, Cmer& cmer) {
  return count_with(index, KeyForm(index, transform_kind(index)), query, windows, hits, counts, exhaustive, cmer);
}

// Looks up just the k-mers that directly follow an occurrence of the index prefix, on both
// strands, and adds them to the same arrays without a strand sign. Returns the k-mers found and
// the prefix occurrences seen. The query is left reverse-complemented.
std::pair<std::uint32_t, std::uint32_t> sample_prefixed_kmers(const HashMapRefhits& index, CompDna& query,
                                                              std::int32_t* hits, std::int32_t* scores,
                                                              std::uint8_t slot) {
  if (index.prefix_len == 0) throw base::Error("assertion failed: db.prefix_len != 0");
  Cmer cmer = Cmer::create(slot, index.kmersize);
  const KeyForm form(index, sparse_kind(index));
  const std::uint32_t P = index.prefix_len, k = form.k;
  const std::uint64_t pmask = key_mask_for(P);
  hits[0] = 0;
  std::uint32_t h = 0, o = 0;
  for (int strand = 0; strand < 2; ++strand) {
    if (strand == 1) query.reverse_complement();
    const std::uint32_t c = query.n_list[0];
    for (std::uint32_t i = 1; i <= c + 1; ++i) {
      const std::uint32_t s = i == 1 ? 0 : query.n_list[i - 1] + 1;
      const std::uint32_t e = i <= c ? query.n_list[i] : query.seqlen;
      if (std::uint64_t{s} + P + k > e) continue;
      std::uint64_t pre = 0;
      for (std::uint32_t j = s; std::uint64_t{j} + k < e; ++j) {
        pre = ((pre << 2) | letter_at(query.words.data(), j)) & pmask;
        // Fewer than P letters of this segment have been shifted in, so `pre` cannot be a full
        // prefix yet.
        if (j + 1 < s + P) continue;
        const std::uint32_t at = j + 1 - P;  // occurrence start; its window starts at j + 1
        if (std::uint64_t{at} + P + k > e || pre != index.prefix) continue;
        ++o;
        auto found = index.find(form.whole(cmer, code_at(query, j + 1, k)));
        if (!found) continue;
        for_each_template(*found, [&](std::int32_t t) {
          if (scores[t] == 0) hits[++hits[0]] = t;
          ++scores[t];
        });
        ++h;
      }
    }
  }
  cmer.release();
  return {h, o};
}

std::int32_t score_read_kmers(const HashMapRefhits& index, const ScoreParams& params, ScoreState& state, CompDna& read,
                              bool exhaustive) {
  const std::int64_t k = index.kmersize;
  if (std::int64_t{read.seqlen} < k) return 0;
  // Slot 0 of aux_scores is a one-time signal: non-zero sends the marker results to the reverse
  // arrays. It is cleared here, before the array serves as last-hit positions.
  const bool mate = state.aux_scores[0] != 0;
  state.aux_scores[0] = 0;
  state.hits_fwd[0] = state.hits_rev[0] = 0;
  std::int32_t* marker_hits = mate ? state.hits_rev.data() : state.hits_fwd.data();
  std::int32_t* marker_scores = mate ? state.score_rev.data() : state.score_fwd.data();

  if (index.prefix_len != 0) {
    auto [h, o] = sample_prefixed_kmers(index, read, marker_hits, marker_scores, 2);
    if (h == 0) return 0;
    // Scales the sampled hits to the windows of both strands. With 150 bases, k 16, 9 occurrences
    // and 3 hits, per is 270 / 9 = 30 and the result 90. The check on h also guards the division,
    // since a hit implies an occurrence.
    const std::int32_t per = (2 * (static_cast<std::int32_t>(read.seqlen) - static_cast<std::int32_t>(k)) + 2) /
                             static_cast<std::int32_t>(o);
    return static_cast<std::int32_t>(h) * per;
  }
  const bool sparse = index.prefix != 0;
  // A flag above 3 gets past these two checks just for sparse counting, where sparse_kind reduces
  // it to a valid kind.
  if (!sparse && index.flag > 3) unknown_flag();
  if (!state.count_kmers && index.flag > 3) unknown_flag();
  const std::int32_t windows = static_cast<std::int32_t>(read.seqlen - k + 1);

  if (state.count_kmers) {
    if (sparse) {
      Cmer cmer = Cmer::create(3, index.kmersize);
      const KeyForm form(index, sparse_kind(index));
      StrandScan r = count_with(index, form, read, windows, marker_hits, marker_scores, exhaustive, cmer);
      cmer.release();
      return r.hits;
    }
    Cmer cmer = Cmer::create(1, index.kmersize);
    StrandScan f =
        count_strand_kmers(index, read, windows, state.hits_fwd.data(), state.score_fwd.data(), exhaustive, cmer);
    // The strands are scanned one after the other on the same buffer, so the read stays
    // reverse-complemented on return.
    read.reverse_complement();
    StrandScan r =
        count_strand_kmers(index, read, windows, state.hits_rev.data(), state.score_rev.data(), exhaustive, cmer);
    cmer.release();
    return std::max(f.hits, r.hits);
  }
  // A pair's reads re-enter a template after L to k windows with X + M·k on either strand: the
  // forward reading of the single reads (X + M·g') is theirs alone.
  Cmer cmer = Cmer::create(0, index.kmersize);
  std::int32_t result;
  if (sparse) {
    result = score_strand_kmers(index, params, read, marker_hits, marker_scores, state.aux_scores.data(),
                                state.aux_flags.data(), exhaustive, true, cmer)
                 .hits;
  } else {
    StrandScan f = score_strand_kmers(index, params, read, state.hits_fwd.data(), state.score_fwd.data(),
                                      state.aux_scores.data(), state.aux_flags.data(), exhaustive, true, cmer);
    read.reverse_complement();
    StrandScan r = score_strand_kmers(index, params, read, state.hits_rev.data(), state.score_rev.data(),
                                      state.aux_scores.data(), state.aux_flags.data(), exhaustive, true, cmer);
    result = std::max(f.hits, r.hits);
  }
  cmer.release();
  return result;
}

}  // namespace orvan::refhits
