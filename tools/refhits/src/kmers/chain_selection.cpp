/*
 * Selects the templates a query matches by chaining its ankers, and writes one record per accepted
 * query interval to the sink. The entry function at the bottom collects the ankers and takes one
 * of two paths: a single list for an index with a prefix, or a forward and a reverse list that
 * compete or merge. Each path scores the chains in one pass, traces the best back to its
 * templates, adds tied chains, writes, zeroes the end anker's score and looks for the next. The
 * arrays in ScoreState are shared by these steps, and the interval tree remembers what earlier
 * records covered.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/refhits/kmeranker.hpp"
#include "orvan/refhits/step.hpp"
#include "segments.hpp"

namespace orvan::refhits {

namespace {

struct Best {
  std::uint32_t normalised = 0, raw = 0;
};

// The shared context of one query's chained selection.
struct Chain {
  // The references are borrowed from the caller for one query. s is the least chain score wanted
  // and also goes into the step cost; it is k, or prefix_len + k - 1 for an index with a prefix
  // length.
  const HashMapRefhits& index;
  const ScoreParams& params;
  const SelectionLimits& limits;
  const std::vector<std::uint32_t>& lengths;
  ScoreState& st;
  HitBuffers& buf;
  std::int32_t Q, s, m;
  std::int32_t tn = 0, tr = 0;

  ChainScratch scratch() { return {st.score_fwd.data(), st.aux_scores.data(), st.aux_flags.data()}; }
  std::int64_t* totals() { return st.template_sums ? st.template_sums->data() : nullptr; }

  // The template length, but at most the query length: with Q = 150 a length of 1000 gives 150 and
  // one of 90 stays 90. A template outside the table counts as Q.
  std::int32_t capped(std::int32_t t) const {
    const auto i = static_cast<std::size_t>(t);
    const std::uint32_t l = i < lengths.size() ? lengths[i] : 0xFFFFFFFFu;
    return l > std::uint32_t(Q) ? Q : static_cast<std::int32_t>(l);
  }

  // Scores every template's chains along the anchors and tracks the best anchors.
  Best pass(KmerAnker* a, std::uint32_t n, std::int32_t* T) {
    // For each template, score_fwd holds the score of its running chain, aux_scores the end of its
    // last anker and aux_flags whether it was seen. T lists the seen ones, so that only their
    // entries need clearing at the end.
    T[0] = 0;
    Best b;
    const std::int32_t U = params.gap_extend, G = params.gap_open, O = params.local_open;
    for (std::uint32_t i = 0; i < n; ++i) {
      KmerAnker& A = a[i];
      const auto S = static_cast<std::int32_t>(A.start), E = static_cast<std::int32_t>(A.end);
      const std::int32_t D = A.score;
      A.chain_score = 0;
      A.weighted_score = 0;
      A.weight = 1;
      // A chain that starts inside the query pays for the skipped lead, as a gap or as a local
      // start, whichever costs less. With D = 40, gap_open -5, gap_extend -1, local_open -6 and S
      // = 4 the gap comes to -8, so the chain starts at 34.
      const std::int32_t lead = S > 0 ? G + (S - 1) * U : 0;
      const std::int32_t floor = D + std::max(O, lead);
      const std::int32_t fresh = S > 0 ? floor : D;
      const ValueView v = index.values.tail_from(A.value_index);
      const auto c = static_cast<std::int64_t>(v.first());
      for (std::int64_t j = c; j >= 1; --j) {
        const auto t = static_cast<std::int32_t>(v.get(std::size_t(j)));
        std::int32_t h;
        if (st.aux_flags[t] == 0) {
          st.aux_flags[t] = 1;
          T[++T[0]] = t;
          h = fresh;
        } else {
          h = st.score_fwd[t] + D + chain_step(S - st.aux_scores[t], s, m, params);
          // A chain that fell below zero restarts at this anker if a fresh start scores more.
          if (h < 0 && floor > h) h = floor;
        }
        A.chain_score = std::max(A.chain_score, h);
        const std::int32_t L = capped(t);
        // Compares scores per letter by scaling to the weight of the present best: 60 at weight
        // 100 loses to 50 at weight 50, as 50 / 50 * 100 = 100. An exact tie goes to the higher
        // score. weighted_score keeps the winner's plain score, not the ratio.
        const double val = A.weight == L ? double(h) : double(h) / L * A.weight;
        if (val > A.weighted_score || (val == A.weighted_score && A.weighted_score < h)) {
          A.weighted_score = h;
          A.weight = L;
        }
        st.score_fwd[t] = h;
        st.aux_scores[t] = E;
      }
      track(a, i, b);
    }
    for (std::int32_t j = 1; j <= T[0]; ++j) {
      const std::int32_t t = T[j];
      st.score_fwd[t] = st.aux_scores[t] = 0;
      st.aux_flags[t] = 0;
    }
    return b;
  }

  // Runs once per anker, in order, after its scores are final. On an exact tie the later anker
  // becomes the best and the counter goes up; a nonzero counter later makes the paths call
  // extend_ties.
  void track(const KmerAnker* a, std::uint32_t i, Best& b) {
    const KmerAnker &A = a[i], &N = a[b.normalised];
    const double v = A.weight == N.weight ? double(A.chain_score) : double(A.chain_score) / A.weight * N.weight;
    if (v > N.weighted_score) {
      b.normalised = i;
      tn = 0;
    } else if (v == N.weighted_score) {
      if (N.weighted_score < A.weighted_score) {
        b.normalised = i;
        tn = 0;
      } else if (N.weighted_score == A.weighted_score) {
        b.normalised = i;
        ++tn;
      }
    }
    const KmerAnker& R = a[b.raw];
    if (R.chain_score < A.chain_score) {
      b.raw = i;
      tr = 0;
    } else if (R.chain_score == A.chain_score) {
      tr = R.weighted_score < A.weighted_score ? 0 : tr + 1;
      b.raw = i;
    }
  }

  std::uint32_t trace(KmerAnker* a, std::uint32_t c, std::int32_t* T) {
    return chain_templates(a, c, params, lengths, Q, s, m, T, scratch(), index, limits.length_corrected,
                           limits.proximity, limits.chain_frac, totals());
  }

  // A later chain: long enough, not mostly covered already, and scoring enough per base.
  bool acceptable(const KmerAnker* a, std::uint32_t c, std::uint32_t first) {
    // With max_overlap 0.1 a chain of 100 letters may have at most 10 already covered. Each
    // written interval must therefore be in the tree before the next candidate is judged.
    const std::int64_t len = std::int64_t{a[c].end} - a[first].start;
    const std::int32_t cov = buf.tree.covered_in(0, a[first].start, a[c].end);
    return len >= limits.min_length && limits.max_overlap * double(len) >= cov &&
           double(a[c].chain_score) >= double(len) * limits.min_rel_score;
  }

  // Adds the templates of chains tied with `c` that end after `start`.
  void extend_ties(KmerAnker* a, std::uint32_t c, std::int32_t* T, std::int32_t start, std::int32_t len,
                   bool two_strand) {
    const std::int64_t bound = std::max<std::int64_t>(a[0].start, start);
    std::int32_t th = 0;
    // The two paths round the limit differently. With len 101 and max_overlap 0.5 it is cut to 50
    // here and a reach of 50 is still taken, while the other path compares with 50.5 and stops.
    // The explicit bounds are needed because converting a NaN or out-of-range double to an integer
    // is undefined.
    if (two_strand) {
      const double x = double(len) * limits.max_overlap;
      th = std::isnan(x)                                           ? 0
           : x >= double(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
           : x <= double(std::numeric_limits<std::int32_t>::min()) ? std::numeric_limits<std::int32_t>::min()
                                                                   : static_cast<std::int32_t>(x);
    }
    std::uint32_t prev = c;
    tmp.resize(st.hits_fwd.size());
    while (true) {
      const std::uint32_t t = find_tied_anker(a, bound, prev, c, limits.length_corrected);
      if (t == kNoAnker) break;
      const std::int64_t reach = std::int64_t{a[t].end} - start;
      if (two_strand ? reach < th : double(len) * limits.max_overlap >= double(reach)) break;
      // Templates already listed are flagged, with zeroed scores, before each trace. The trace
      // writes into tmp so that the list gathered in T survives it.
      for (std::int32_t j = 1; j <= T[0]; ++j) {
        st.aux_flags[T[j]] = 1;
        st.score_fwd[T[j]] = st.aux_scores[T[j]] = 0;
      }
      trace(a, t, tmp.data());
      for (std::int32_t j = 1; j <= tmp[0]; ++j) T[++T[0]] = tmp[j];
      prev = t;
    }
    for (std::int32_t j = 1; j <= T[0]; ++j) {
      st.aux_flags[T[j]] = 0;
      st.score_fwd[T[j]] = st.aux_scores[T[j]] = 0;
    }
  }

  std::vector<std::int32_t> tmp;
};

// Writes one record with the chain's interval tagged onto the header.
void write_tagged(HitSink& sink, const std::int32_t* list, const CompDna& q, std::int32_t score, Qseqs& header,
                  std::int32_t flag, std::int32_t from, std::int32_t to) {
  push_region_tag(header, from, to);
  // Takes the tag off again by shortening the header, also when the sink throws, so that the next
  // record starts from the same header text.
  struct Untag {
    Qseqs& h;
    ~Untag() { h.length -= 9; }
  } untag{header};
  sink.single(list, q, score, header, flag);
}

// Works on the one anker list of an index with a prefix. Gives 1 when the best chain is too weak,
// too short or cannot be traced, and 0 once the first chain has passed these tests. Later chains
// must score above s, while the first may equal it.
int sparse_path(Chain& ch, CompDna& query, Qseqs& header, std::uint32_t n, std::int32_t flag, HitSink& sink) {
  KmerAnker* a = ch.buf.fwd.data();
  std::int32_t* T = ch.st.hits_fwd.data();
  const auto& lim = ch.limits;
  Best b = ch.pass(a, n, T);
  std::uint32_t br = b.raw;
  if (a[br].chain_score < ch.s) return 1;
  std::uint32_t head = prune_ankers(a, ch.s);
  T[0] = 0;
  std::uint32_t first = ch.trace(a, br, T);
  if (first == kNoAnker) return 1;
  std::int32_t start = static_cast<std::int32_t>(a[first].start);
  std::int32_t len = static_cast<std::int32_t>(a[br].end) - start;
  if (len < lim.min_length || a[br].chain_score < ch.s) return 1;
  std::int32_t ties = lim.length_corrected ? ch.tn : ch.tr;
  if (ties != 0) ch.extend_ties(a, br, T, start, len, false);
  while (true) {
    if (filter_by_template_length(T, ch.lengths, ch.Q, len, lim.min_coverage) != 0) {
      const auto end = static_cast<std::int32_t>(a[br].end);
      ch.buf.tree.insert(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end));
      write_tagged(sink, T, query, -a[br].chain_score, header, flag, start, end);
    }
    a[br].chain_score = 0;
    T[0] = 0;
    // The next acceptable candidate.
    std::uint32_t c;
    while (true) {
      c = best_anker(a, head, ties, lim.length_corrected);
      if (c == kNoAnker) {
        ch.st.aux_flags[0] = 0;
        return 0;
      }
      if (a[c].chain_score > ch.s) {
        first = ch.trace(a, c, T);
        if (first != kNoAnker && ch.acceptable(a, c, first)) break;
      }
      a[c].chain_score = 0;
    }
    br = c;
    start = static_cast<std::int32_t>(a[first].start);
    len = static_cast<std::int32_t>(a[br].end) - start;
    if (ties != 0) ch.extend_ties(a, br, T, start, len, false);
  }
}

using Choice = StrandChoice;
constexpr int kForward = StrandChoice::kForward, kReverse = StrandChoice::kReverse, kBoth = StrandChoice::kBoth;

}  // namespace

// The intervals are half-open and both in forward query positions. A clear lead in score decides
// first: with min_frac 0.9, 80 against 100 loses, since 80 < 90. Otherwise the positions decide:
// of disjoint chains the earlier one is taken, and nested ones give both strands over the outer
// interval.
StrandChoice choose_strands(std::int32_t F, std::int32_t R, std::int32_t t, std::int32_t fend, std::int32_t u,
                            std::int32_t rend, const SelectionLimits& lim) {
  const StrandChoice fwd{kForward, t, fend - t}, rev{kReverse, u, rend - u};
  const double r = lim.min_frac;
  if (r == 1.0) {
    if (F > R) return fwd;
    if (R > F) return rev;
  } else if (R > F) {
    if (F < r * R) return rev;
  } else if (R < r * F) {
    return fwd;
  }
  if (fend < u) return fwd;
  if (rend < t) return rev;
  if (t <= u && rend <= fend) return {kBoth, t, fend - t};
  if (u <= t && fend <= rend) return {kBoth, u, rend - u};
  // Partly overlapping chains merge into their union if they share enough of the shorter one.
  // Forward 0 to 100 and reverse 80 to 200 share 20: max_overlap 0.1 asks for 10 and gives both
  // over 0 to 200, while 0.5 asks for 50 and gives forward alone.
  const double lim_ov = lim.max_overlap * std::min(fend - t, rend - u);
  if (u < t) return rend - t >= lim_ov ? StrandChoice{kBoth, u, fend - u} : rev;
  return fend - u >= lim_ov ? StrandChoice{kBoth, t, rend - t} : fwd;
}

namespace {

// Gives 0 if at least one record was written, else 1. Each pass of the main loop spends at least
// one candidate, by writing it or by dropping it, so the loop comes to an end.
int two_strand_path(Chain& ch, CompDna& query, CompDna& rc, Qseqs& header, std::uint32_t nf, std::uint32_t nr,
                    HitSink& sink) {
  KmerAnker* af = ch.buf.fwd.data();
  KmerAnker* ar = ch.buf.rev.data();
  std::int32_t* Tf = ch.st.hits_fwd.data();
  std::int32_t* Tr = ch.st.hits_rev.data();
  const auto& lim = ch.limits;
  const std::int32_t k = ch.s;
  auto reset0 = [](KmerAnker* a) {
    a[0].chain_score = 0;
    a[0].weighted_score = 0;
    a[0].weight = 1;
  };
  // Slot 0 is read below even for a strand without ankers, so it must not keep scores of an
  // earlier query.
  reset0(af);
  Tf[0] = 0;
  Best bf, bv;
  if (nf) bf = ch.pass(af, nf, Tf);
  reset0(ar);
  Tr[0] = 0;
  if (nr) bv = ch.pass(ar, nr, Tr);
  std::int32_t F = af[bf.raw].chain_score, R = ar[bv.raw].chain_score;
  if (F < k && R < k) return 1;
  std::uint32_t head_f = prune_ankers(af, k), head_r = prune_ankers(ar, k);
  if (head_f == kNoAnker) F = af[bf.raw].chain_score = 0;
  if (head_r == kNoAnker) R = ar[bv.raw].chain_score = 0;
  std::uint32_t cf, cr;
  std::int32_t ties;
  if (lim.length_corrected) {
    cf = bf.normalised;
    F = af[cf].chain_score;
    cr = bv.normalised;
    R = ar[cr].chain_score;
    ties = ch.tn;
  } else {
    cf = bf.raw;
    cr = bv.raw;
    ties = ch.tr;
  }
  bool has_f = F != 0, has_r = R != 0;
  Tf[0] = Tr[0] = 0;

  std::int32_t t = -1, u = -1;
  // The two trace lambdas read cf and cr at the time of the call. The lambda next gets the same
  // variables as c, so moving c also moves what retrace follows.
  auto trace_f = [&] {
    const std::uint32_t a = ch.trace(af, cf, Tf);
    t = a == kNoAnker ? -1 : static_cast<std::int32_t>(af[a].start);
    return a;
  };
  auto trace_r = [&] {
    const std::uint32_t a = ch.trace(ar, cr, Tr);
    u = a == kNoAnker ? -1 : static_cast<std::int32_t>(ar[a].start);
    return a;
  };
  // A strand whose candidate traces to no chain takes no part in the choice.
  if (has_f && trace_f() == kNoAnker) has_f = false;
  if (has_r && trace_r() == kNoAnker) has_r = false;
  auto choose = [&]() -> Choice {
    if (has_f && has_r)
      return choose_strands(af[cf].chain_score, ar[cr].chain_score, t, static_cast<std::int32_t>(af[cf].end), u,
                            static_cast<std::int32_t>(ar[cr].end), lim);
    if (has_f) return {kForward, t, static_cast<std::int32_t>(af[cf].end) - t};
    if (has_r) return {kReverse, u, static_cast<std::int32_t>(ar[cr].end) - u};
    return {};
  };
  Choice choice = choose();
  if (choice.strands == 0 || std::max(F, R) < k || choice.len < lim.min_length) {
    ch.st.aux_flags[0] = 0;
    return 1;
  }
  bool written = false;
  while (true) {
    if (ties != 0) {
      if ((choice.strands & kForward) && has_f) ch.extend_ties(af, cf, Tf, choice.start, choice.len, true);
      if ((choice.strands & kReverse) && has_r) ch.extend_ties(ar, cr, Tr, choice.start, choice.len, true);
    }
    // A strand whose templates are all too short for the chain is dropped, and its candidate
    // spent, so that the next pass moves on.
    int strands = choice.strands;
    if ((strands & kForward) && filter_by_template_length(Tf, ch.lengths, ch.Q, choice.len, lim.min_coverage) == 0) {
      strands &= ~kForward;
      af[cf].chain_score = 0;
    }
    if ((strands & kReverse) && filter_by_template_length(Tr, ch.lengths, ch.Q, choice.len, lim.min_coverage) == 0) {
      strands &= ~kReverse;
      ar[cr].chain_score = 0;
    }
    if (strands) {
      const std::int32_t end = choice.start + choice.len;
      ch.buf.tree.insert(static_cast<std::uint32_t>(choice.start), static_cast<std::uint32_t>(end));
      if (strands & kForward) {
        if (strands & kReverse) {
          // Templates of the reverse strand join the forward list as negative numbers, and the
          // negated score goes with them in a single record on the forward query.
          for (std::int32_t j = 1; j <= Tr[0]; ++j) Tf[++Tf[0]] = -Tr[j];
          af[cf].chain_score = -af[cf].chain_score;
          if (has_r) ar[cr].chain_score = 0;
          Tr[0] = 0;
        }
        write_tagged(sink, Tf, query, af[cf].chain_score, header, 0, choice.start, end);
        af[cf].chain_score = 0;
        Tf[0] = 0;
      } else {
        // Reverse ankers are kept in forward positions, but this record holds the reverse strand,
        // so its interval is mirrored: with Q = 150, 20 to 120 becomes 30 to 130.
        write_tagged(sink, Tr, rc, ar[cr].chain_score, header, 0, ch.Q - static_cast<std::int32_t>(ar[cr].end),
                     ch.Q - choice.start);
        ar[cr].chain_score = 0;
        Tr[0] = 0;
      }
      written = true;
    }
    ties = 0;
    auto next = [&](KmerAnker* a, std::uint32_t& c, std::uint32_t& head, bool& has, auto&& retrace) {
      if (!has) return;
      // A candidate that was not written, because the other strand won, stays in play but is
      // judged again, as the new interval may now cover too much of it.
      if (a[c].chain_score != 0) {
        const std::uint32_t first = retrace();
        if (first == kNoAnker || !ch.acceptable(a, c, first)) a[c].chain_score = 0;
      }
      while (a[c].chain_score == 0) {
        c = best_anker(a, head, ties, lim.length_corrected);
        // c is no index from here on, so has must be false before choose looks at this strand.
        if (c == kNoAnker) {
          has = false;
          return;
        }
        if (a[c].chain_score > k) {
          const std::uint32_t first = retrace();
          if (first != kNoAnker && ch.acceptable(a, c, first)) break;
        }
        a[c].chain_score = 0;
      }
    };
    next(af, cf, head_f, has_f, trace_f);
    next(ar, cr, head_r, has_r, trace_r);
    choice = choose();
    if (choice.strands == 0) {
      ch.st.aux_flags[0] = 0;
      return written ? 0 : 1;
    }
  }
}

}  // namespace

int select_chained_templates(const HashMapRefhits& index, const ScoreParams& params, const SelectionLimits& limits,
                             const std::vector<std::uint32_t>& lengths, ScoreState& state, HitBuffers& buffers,
                             CompDna& query, CompDna& reverse, Qseqs& header, bool exhaustive, HitSink& sink) {
  const bool sparse = index.prefix != 0 || index.prefix_len != 0;
  const auto Q = static_cast<std::int32_t>(query.seqlen);
  const auto k = static_cast<std::int32_t>(index.kmersize);
  if (Q < k) return 1;
  if (!sparse && index.flag > 3) throw base::Error("unknown C-mer flag");
  buffers.ensure(std::max(query.capacity, query.seqlen + 1));
  buffers.tree.clear();
  Cmer cmer = Cmer::create(sparse ? 11 : 10, index.kmersize);
  struct Release {
    Cmer& c;
    ~Release() { c.release(); }
  } release{cmer};
  Chain ch{index, params, limits, lengths, state, buffers, Q, k, static_cast<std::int32_t>(index.mlen), 0, 0, {}};
  const std::int32_t M = params.match, X = params.mismatch;

  // The query length as end sentinel of an N list, for the time of the anchor walk.
  auto with_sentinel = [](CompDna& d, auto&& f) {
    const Segments segments(d);
    return f();
  };

  if (sparse) {
    std::uint32_t n;
    std::int32_t flag;
    if (index.prefix_len != 0) {
      query.reverse_complement_into(reverse);
      n = collect_sparse_ankers(index, M, buffers.fwd.data(), query, reverse, cmer);
      ch.s = static_cast<std::int32_t>(index.prefix_len) + k - 1;
      flag = 16;
    } else {
      n = with_sentinel(query, [&] {
        return collect_kmer_ankers(index, M, X, buffers.fwd.data(), query, query.n_list.data(), query.n_list.data(),
                                   cmer, Q, k, exhaustive, false);
      });
      flag = 0;
    }
    if (n == 0) return 1;
    return sparse_path(ch, query, header, n, flag, sink);
  }
  query.reverse_complement_into(reverse);
  std::uint32_t nf = 0, nr = 0;
  with_sentinel(query, [&] {
    return with_sentinel(reverse, [&] {
      nf = collect_kmer_ankers(index, M, X, buffers.fwd.data(), query, query.n_list.data(), query.n_list.data(), cmer,
                               Q, k, exhaustive, false);
      // The walk follows the query's N list, since ankers are placed by forward position, while
      // the quick probe reads the reverse strand with that strand's own list.
      nr = collect_kmer_ankers(index, M, X, buffers.rev.data(), reverse, query.n_list.data(), reverse.n_list.data(),
                               cmer, Q, k, exhaustive, true);
      return 0;
    });
  });
  if (nf == 0 && nr == 0) return 1;
  return two_strand_path(ch, query, reverse, header, nf, nr, sink);
}

}  // namespace orvan::refhits
