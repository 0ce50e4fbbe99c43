/*
 * Finds the stretches of a query that resemble indexed templates and writes records for them, each
 * with the best templates and a cut-out of the query. A scan looks for a seed window that hits on
 * either strand; from it a two-state log-probability model grows a region in both directions and
 * notes the hits of each position in HmmScratch. The region's hits are then counted per template,
 * and records are taken from it until the rest is too weak. Counts and hit notes are shared
 * between regions and queries, so each region has to leave them cleared.
 */
#include "orvan/refhits/hmm.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "letter_code.hpp"
#include "orvan/base/error.hpp"
#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/savekmers.hpp"
#include "orvan/refhits/step.hpp"
#include "segments.hpp"

namespace orvan::refhits {

// The templates sit at 1 to v.first() of the list. One joins the candidates when its count is
// still 0, so counts must be 0 on entry for templates not yet listed, and run must be positive, or
// a template would be listed twice.
void count_value_list(const HashMapRefhits& index, std::int32_t* counts, std::int32_t* candidates,
                      std::uint64_t value_index, std::int32_t run) {
  const ValueView v = index.values.tail_from(value_index);
  const auto c = v.first();
  for (std::uint64_t i = 1; i <= c; ++i) {
    const auto t = static_cast<std::int32_t>(v.get(i));
    if (counts[t] == 0) candidates[++candidates[0]] = t;
    counts[t] += run;
  }
}

namespace {

constexpr std::int32_t kFlank = 92;

// Binary search, so the lists must be ascending. Counting from 1 keeps the unsigned hi from
// wrapping: at worst it ends at 0, which also covers an empty list.
bool list_has(const ValueView& v, std::int32_t t) {
  std::uint64_t lo = 1, hi = v.first();
  while (lo <= hi) {
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const auto x = static_cast<std::int64_t>(v.get(mid));
    if (x == t) return true;
    if (x < t)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

// Natural logs of the chances used by the walk in extend: entering and leaving the matching state,
// and a chance hit outside it. log1p is needed because pin gets tiny: for k = 32 it is 2 to the
// power -64, and 1 - pin would round to 1.
struct Model {
  double lpin, l1mpin, lpout, l1mpout, lq, l1mq;
  static constexpr double kHit = -1.3862943611198906, kMiss = -0.2876820724517809;
  explicit Model(std::uint32_t k) {
    const double pin = std::pow(0.25, double(k)), pout = 0.75 * std::pow(0.25, double(k) - 1);
    const double q = ((1.0 / k) * 0.75) * 0.25;
    lpin = std::log(pin);
    l1mpin = std::log1p(-pin);
    lpout = std::log(pout);
    l1mpout = std::log1p(-pout);
    lq = std::log(q);
    l1mq = std::log1p(-q);
  }
};

// Handles one query. Positions are window starts on the forward strand; the same window is read at
// L - k - x on the reverse strand, so the notes of both strands line up by index.
class Anchoring {
 public:
  Anchoring(const HashMapRefhits& index, ScoreState& st, HmmScratch& sc, const std::vector<std::uint32_t>& lengths,
            CompDna& query, CompDna& rc, Qseqs& header, bool exhaustive, bool decon, HitSink& sink)
      : index_(index),
        st_(st),
        sc_(sc),
        lengths_(lengths),
        q_(query),
        rc_(rc),
        header_(header),
        exhaustive_(exhaustive),
        decon_(decon),
        sink_(sink),
        model_(index.kmersize),
        k_(static_cast<std::int32_t>(index.kmersize)),
        L_(static_cast<std::int32_t>(query.seqlen)),
        n_(static_cast<std::int32_t>(index.db_size)),
        fwd_cmer_(Cmer::create(8, index.kmersize)),
        rev_cmer_(Cmer::create(9, index.kmersize)),
        kind_(transform_kind(index) & 3),
        mask_(key_mask_for(index.mlen)) {}

  ~Anchoring() {
    fwd_cmer_.release();
    rev_cmer_.release();
  }
  // A copy would release the two Cmer objects a second time.
  Anchoring(const Anchoring&) = delete;
  Anchoring& operator=(const Anchoring&) = delete;

  // Gives 0 once a record was written and 1 otherwise. The reverse strand is made before the
  // sentinel enters the query's N list.
  int run() {
    if (L_ < k_) return 1;
    sc_.ensure(std::max(q_.capacity, q_.seqlen + 1));
    sc_.best[0] = 0;
    q_.reverse_complement_into(rc_);
    // The query length as the last stretch end, for the time of the scan.
    const Segments segments(q_);
    ns_ = segments.count() - 1;
    int unmapped = 1;
    std::int32_t s = 0;
    while (true) {
      std::int32_t seed;
      if (!find_seed(s, seed)) break;
      std::int32_t start, end;
      std::int32_t hits = extend(seed, start, end);
      s = region(start, end, hits, unmapped);
    }
    return unmapped;
  }

 private:
  // End of stretch i (1-based; the last is L).
  std::int32_t stretch_end(std::uint32_t i) const { return static_cast<std::int32_t>(q_.n_list[i]); }

  // The list is sorted, so the first N at or after x decides. With k = 16 and x = 10 an N at 25
  // spoils the window and one at 26 does not.
  bool window_has_n(std::int32_t x) const {
    const std::uint32_t* b = q_.n_list.data() + 1;
    const std::uint32_t* e = b + ns_;
    const std::uint32_t* it = std::lower_bound(b, e, static_cast<std::uint32_t>(x));
    return it != e && std::int64_t{*it} <= std::int64_t{x} + k_ - 1;
  }

  std::uint64_t key_of(const CompDna& d, std::int32_t p, Cmer& cmer) const {
    const std::uint64_t code = code_at(d, static_cast<std::uint32_t>(p), index_.kmersize);
    return kind_ == 0 ? code : cmer.key(kind_, false, code, 64 - 2 * index_.kmersize, index_.mlen, mask_);
  }

  PositionHit lookup(const CompDna& d, std::int32_t p, Cmer& cmer) const {
    auto found = index_.find(key_of(d, p, cmer));
    if (!found) return {};
    const ValueView base = index_.values.tail_from(0);
    return {true, static_cast<std::uint64_t>(found->data - base.data) / found->width};
  }

  // Looks both strands up at x and records them; true on a hit.
  bool observe(std::int32_t x) {
    const std::size_t i = static_cast<std::size_t>(x);
    sc_.fwd_hits[i] = lookup(q_, x, fwd_cmer_);
    sc_.rev_hits[i] = lookup(rc_, L_ - k_ - x, rev_cmer_);
    return sc_.fwd_hits[i].hit || sc_.rev_hits[i].hit;
  }

  bool find_seed(std::int32_t s, std::int32_t& seed) {
    std::uint32_t i = 1;
    const std::uint32_t count = ns_ + 1;
    const std::int32_t step = exhaustive_ ? 1 : k_;
    while (i <= count) {
      const std::int32_t e = stretch_end(i);
      if (std::int64_t{s} + k_ > e) {
        s = std::max(s, e + 1);
        ++i;
        continue;
      }
      for (std::int32_t p = s; std::int64_t{p} + k_ <= e; p += step) {
        if (window_has_n(p)) continue;
        const bool f = index_.find(key_of(q_, p, fwd_cmer_)).has_value();
        if (f || index_.find(key_of(rc_, L_ - k_ - p, rev_cmer_)).has_value()) {
          seed = p;
          return true;
        }
      }
      s = e + 1;
      ++i;
    }
    return false;
  }

  // Grows the region around the seed; gives its hit count, start and exclusive end.
  std::int32_t extend(std::int32_t seed, std::int32_t& start, std::int32_t& end) {
    std::int32_t hits = observe(seed) ? 1 : 0;
    auto walk = [&](std::int32_t from, std::int32_t dir) -> std::int32_t {
      // A is the score of still being inside a match, B of being outside; a hit costs B more and a
      // miss costs A more. The walk ends when B plus the price of a new entry beats A. With k = 16
      // and no hits beyond the seed, 92 misses are absorbed and the 93rd window from the seed ends
      // it.
      double A = model_.l1mpout + Model::kHit, B = model_.l1mpin + model_.lq;
      for (std::int32_t x = from;; x += dir) {
        if (dir < 0 && x < 0) return 0;
        if (dir > 0 && x > L_ - k_) return L_ - k_ + 1;
        const bool zone = window_has_n(x);
        const bool hit = !zone && observe(x);
        if (hit) ++hits;
        const double e = hit ? Model::kHit : Model::kMiss, f = hit ? model_.lq : model_.l1mq;
        if ((A + model_.l1mpout) + e < (B + model_.lpin) + e) {
          // A window with an N was not observed, so it stays out of the half-open region. One that
          // was observed is kept in, so that the region's cleanup reaches its notes.
          if (dir < 0) return zone ? x + 1 : x;
          return zone ? x : x + 1;
        }
        B = std::max((model_.lpout + A) + f, (model_.l1mpin + B) + f);
        A = (A + model_.l1mpout) + e;
      }
    };
    start = seed == 0 ? 0 : walk(seed - 1, -1);
    end = walk(seed + 1, +1);
    return hits;
  }

  std::int32_t last_template(std::uint64_t vi) const {
    const ValueView v = index_.values.tail_from(vi);
    const auto c = v.first();
    return c ? static_cast<std::int32_t>(v.get(c)) : 0;
  }

  void clear_records(std::int32_t from, std::int32_t to) {
    for (std::int32_t p = from; p < to; ++p) {
      sc_.fwd_hits[std::size_t(p)].hit = false;
      sc_.rev_hits[std::size_t(p)].hit = false;
    }
  }

  std::uint32_t length_of(std::int32_t t) const {
    const auto i = static_cast<std::size_t>(t < 0 ? -std::int64_t{t} : t);
    return i < lengths_.size() ? lengths_[i] : 1;
  }

  // Decides, trims, widens and writes one region; gives the position the scan resumes at.
  std::int32_t region(std::int32_t start, std::int32_t end, std::int32_t hits, int& unmapped) {
    const std::int32_t resume = end + k_;
    // The region covers end + k - 1 - start letters: 36 for start 100, end 121 and k = 16. One
    // that is not longer than min_length is kept only if it touches an end of the query.
    const bool keep = end + k_ - 1 - start > sc_.min_length || start == 0 || end + k_ - 1 == L_;
    if (keep && decon_) {
      // With decon, a position whose list ends in template n_ no longer counts as a hit. It is
      // taken off once even if both strands name it, as it was counted once.
      for (std::int32_t p = start; p < end; ++p) {
        const auto& f = sc_.fwd_hits[std::size_t(p)];
        const auto& r = sc_.rev_hits[std::size_t(p)];
        if (f.hit && last_template(f.value_index) == n_)
          --hits;
        else if (r.hit && last_template(r.value_index) == n_)
          --hits;
      }
    }
    if (!keep || hits < 1) {
      clear_records(start, end);
      return resume;
    }
    process(start, end, unmapped);
    return resume;
  }

  void count_strand(std::int32_t start, std::int32_t end, const std::vector<PositionHit>& recs, std::int32_t* counts,
                    std::int32_t* list) {
    // Successive hits on one list are counted in one go, with misses between them ignored, so a
    // list is read once per run instead of once per position.
    bool in_run = false;
    std::uint64_t vi = 0;
    std::int32_t run = 0;
    for (std::int32_t p = start; p < end; ++p) {
      const PositionHit& h = recs[std::size_t(p)];
      if (!h.hit) continue;
      if (in_run && h.value_index == vi) {
        ++run;
        continue;
      }
      if (in_run) count_value_list(index_, counts, list, vi, run);
      in_run = true;
      vi = h.value_index;
      run = 1;
    }
    if (in_run) count_value_list(index_, counts, list, vi, run);
  }

  bool names_any(std::int32_t p, std::int32_t t) const {
    const auto& r = sc_.rev_hits[std::size_t(p)];
    const auto& f = sc_.fwd_hits[std::size_t(p)];
    return (r.hit && list_has(index_.values.tail_from(r.value_index), t)) ||
           (f.hit && list_has(index_.values.tail_from(f.value_index), t));
  }

  void process(std::int32_t start, std::int32_t end, int& unmapped) {
    auto& st = st_;
    std::int32_t* best = sc_.best.data();
    st.hits_fwd[0] = st.hits_rev[0] = 0;
    count_strand(start, end, sc_.fwd_hits, st.score_fwd.data(), st.hits_fwd.data());
    count_strand(start, end, sc_.rev_hits, st.score_rev.data(), st.hits_rev.data());
    // Records are taken from the region while its remaining hits name a best template: each
    // record consumes the hits around its templates' extent, so a region holding two genes one
    // after the other gives one record for each.
    while (true) {
      std::int32_t b = 0, m = 0;
      auto choose = [&](std::vector<std::int32_t>& list, std::vector<std::int32_t>& counts, std::int32_t sign) {
        // b is shared by both calls, so the best count is taken over both strands, and templates
        // of equal count gather in best, reverse ones as negatives. While b is 0, a candidate
        // whose hits are used up is replaced by the last one, and i stays put to look at the one
        // moved in.
        for (std::int32_t i = 1; i <= list[0];) {
          const std::int32_t t = list[i], c = counts[std::size_t(t)];
          if (c > b) {
            m = 0;
            best[++m] = sign * t;
            b = c;
          } else if (c == b && b > 0) {
            best[++m] = sign * t;
          } else if (c == b) {
            list[i] = list[list[0]];
            --list[0];
            continue;
          }
          ++i;
        }
      };
      choose(st.hits_fwd, st.score_fwd, 1);
      choose(st.hits_rev, st.score_rev, -1);
      best[0] = m;
      // A successful call uses up at least the first hit that names a best template, so the counts
      // fall and the loop ends.
      if (b < 1 || !select_and_write(start, end, b)) break;
      unmapped = 0;
    }
    for (std::int32_t i = 1; i <= st.hits_fwd[0]; ++i) st.score_fwd[std::size_t(st.hits_fwd[i])] = 0;
    for (std::int32_t i = 1; i <= st.hits_rev[0]; ++i) st.score_rev[std::size_t(st.hits_rev[i])] = 0;
    clear_records(start, end);
  }

  // Trims, widens and writes the region's record for the best templates; false when their hits
  // are too sparse.
  bool select_and_write(std::int32_t start, std::int32_t end, std::int32_t b) {
    auto& st = st_;
    std::int32_t* best = sc_.best.data();
    // ts becomes the first and te the last window whose list, on either strand, names one of the
    // best templates; each search goes only as far as the value found so far.
    std::int32_t ts = end;
    for (std::int32_t j = 1; j <= best[0]; ++j) {
      const std::int32_t t = std::abs(best[j]);
      for (std::int32_t p = start; p < ts; ++p)
        if (names_any(p, t)) {
          ts = p;
          break;
        }
    }
    if (ts == end) return false;  // no remaining hit names them
    std::int32_t te = ts;
    for (std::int32_t j = 1; j <= best[0]; ++j) {
      const std::int32_t t = std::abs(best[j]);
      for (std::int32_t p = end; p > te; --p)
        if (p < L_ && names_any(p, t)) {
          te = p;
          break;
        }
    }
    // The hits have to be dense enough: with k = 16 and b = 5, 80 > te - ts + 11 holds up to a
    // distance of 68.
    if (!(std::int64_t{k_} * b > (std::int64_t{te} - ts + k_) - b)) return false;

    // Further templates that hit well enough inside the trimmed region.
    std::int32_t m = best[0];
    std::uint32_t lmin = std::numeric_limits<std::uint32_t>::max();
    for (std::int32_t j = 1; j <= m; ++j) {
      st.aux_flags[std::size_t(std::abs(best[j]))] = 1;
      lmin = std::min(lmin, length_of(best[j]));
    }
    if (lmin == 0) lmin = 1;
    // Reverse templates come last in best at this point, so the last sign tells whether there is
    // one; the score is then written negative.
    std::int32_t sigma = best[m] > 0 ? 1 : -1;
    const std::int32_t base_count = m;
    const double pf = st.proxi_frac;
    // A magnitude of 1 or more, or NaN, becomes 0, which selects the ranking by hits per letter
    // further down.
    const double r = std::isnan(pf) || !(std::fabs(pf) < 1) ? 0.0 : std::fabs(pf);
    double ratio = double(b) / lmin;
    auto* sums = st.template_sums ? st.template_sums->data() : nullptr;
    // Only windows at least 92 from both ends are looked at, so a region with te - ts below 184
    // takes no further templates. The count is read before the hit is taken off it, so a template
    // is first judged by its full remaining count.
    for (std::int32_t p = ts + kFlank; p <= te - kFlank; ++p) {
      for (int strand = 0; strand < 2; ++strand) {
        PositionHit& h = (strand == 0 ? sc_.fwd_hits : sc_.rev_hits)[std::size_t(p)];
        if (!h.hit) continue;
        std::int32_t* counts = strand == 0 ? st.score_fwd.data() : st.score_rev.data();
        const std::int32_t sign = strand == 0 ? 1 : -1;
        const ValueView v = index_.values.tail_from(h.value_index);
        for (std::uint64_t i = 1; i <= v.first(); ++i) {
          const auto t = static_cast<std::int32_t>(v.get(i));
          const std::int32_t c = counts[t];
          if (t != n_ && !st.aux_flags[std::size_t(t)]) {
            if (r != 0) {
              const double x = b * r;
              const std::int32_t T = std::isnan(x)        ? 0
                                     : x >= 2147483647.0  ? std::numeric_limits<std::int32_t>::max()
                                     : x <= -2147483648.0 ? std::numeric_limits<std::int32_t>::min()
                                                          : static_cast<std::int32_t>(x);
              // Enough hits, or enough for its length: with b = 100, r = 0.5 and lmin = 1000, T is
              // 50; a template of 400 letters gets in with 25 hits, as 400 * 0.05 = 20.
              if (c >= T || c >= double(length_of(t)) * (double(T) / lmin)) {
                st.aux_flags[std::size_t(t)] = 1;
                best[++m] = sign * t;
                if (sums) sums[t] += c;
              }
            } else {
              // Without a fraction only the densest further template stays, together with exact
              // equals. 30 hits on 200 letters, 0.15, beat a ratio of 0.1 and push out the further
              // ones found before, while the first base_count entries stay.
              const double rho = double(c) / length_of(t);
              if (rho > ratio) {
                st.aux_flags[std::size_t(t)] = 1;
                // The further templates dropped here leave the list, so the unmarking below
                // would miss them and their marks would hold on into later queries. Their
                // counts only drop and the ratio only rises: unmarked now, none is taken again.
                for (std::int32_t j = base_count + 1; j <= m; ++j) st.aux_flags[std::size_t(std::abs(best[j]))] = 0;
                m = base_count;
                best[++m] = sign * t;
                ratio = rho;
                if (sign < 0) sigma = -1;
              } else if (rho == ratio) {
                st.aux_flags[std::size_t(t)] = 1;
                best[++m] = sign * t;
                if (sign < 0) sigma = -1;
              }
            }
          }
          counts[t] = c - 1;
        }
        h.hit = false;
      }
    }
    best[0] = m;

    // The hits around both ends of the region are consumed.
    auto consume = [&](std::int32_t p) {
      for (int strand = 0; strand < 2; ++strand) {
        PositionHit& h = (strand == 0 ? sc_.fwd_hits : sc_.rev_hits)[std::size_t(p)];
        if (!h.hit) continue;
        std::int32_t* counts = strand == 0 ? st.score_fwd.data() : st.score_rev.data();
        const ValueView v = index_.values.tail_from(h.value_index);
        for (std::uint64_t i = 1; i <= v.first(); ++i) --counts[v.get(i)];
        h.hit = false;
      }
    };
    // Together with the loop above, these two ranges use up each hit from 92 before ts to 92 after
    // te. Where they overlap, the cleared mark keeps a hit from being taken off the counts twice.
    for (std::int32_t p = std::max(ts - kFlank, 0); p < std::min(ts + kFlank, L_); ++p) consume(p);
    for (std::int32_t p = std::min(te + kFlank, L_); p > std::max(te - kFlank, 0); --p)
      if (p < L_) consume(p);
    // Every template marked for this region (the best and the further ones) is unmarked.
    for (std::int32_t j = 1; j <= best[0]; ++j) st.aux_flags[std::size_t(std::abs(best[j]))] = 0;
    // This has to follow the unmarking, because write may take templates out of best.
    write(std::max(ts - kFlank, 0), std::min(te + kFlank, L_), sigma * b);
    return true;
  }

  void write(std::int32_t ts2, std::int32_t te2, std::int32_t score) {
    // Starts on a multiple of 32 so that whole words can be copied without shifting, and ends on
    // one or at the query's end. For 300 to 500 in a long query, 300 - 92 = 208 gives 192 and 500
    // + 92 = 592 gives 608, so 416 letters in 14 words.
    const std::int32_t s = std::max(ts2 - kFlank, 0) / 32 * 32;
    const std::int32_t e = std::min(te2 + kFlank, L_);
    const std::int32_t t = std::min(e / 32 * 32 + 32, L_);
    std::int32_t len = t - s;
    span_.seqlen = 0;
    const std::uint32_t words = static_cast<std::uint32_t>(len / 32 + 1);
    span_.words.assign(words, 0);
    const auto first_word = static_cast<std::uint32_t>(s / 32);
    for (std::uint32_t w = 0; w < words && first_word + w < q_.complen; ++w) span_.words[w] = q_.words[first_word + w];
    span_.n_list.assign(1, 0);
    for (std::uint32_t i = 1; i <= ns_; ++i) {
      const auto pos = static_cast<std::int32_t>(q_.n_list[i]);
      if (pos < s) continue;
      if (pos - s >= len) break;
      span_.n_list.push_back(static_cast<std::uint32_t>(pos - s));
    }
    while (span_.n_list.size() > 1 && static_cast<std::int32_t>(span_.n_list.back()) == len - 1) {
      span_.n_list.pop_back();
      --len;
    }
    span_.n_list[0] = static_cast<std::uint32_t>(span_.n_list.size() - 1);
    span_.n_list.push_back(0);
    span_.seqlen = static_cast<std::uint32_t>(len);
    span_.complen = words;
    span_.capacity = 0;

    // The span's place in the query after the header text, ending with a zero byte.
    const std::uint32_t old_len = header_.length;
    std::vector<std::uint8_t> saved(header_.bytes.begin(), header_.bytes.begin() + old_len);
    // The tag overwrites a closing zero byte: a text of 5 letters plus zero, with the 8-byte tag
    // for 192 and 608, gets a length of 5 + 8 + 1 = 14.
    std::uint32_t at = old_len;
    if (at > 0 && header_.bytes[at - 1] == 0) --at;
    const std::string tag = "\t" + std::to_string(s) + "\t" + std::to_string(t);
    const std::uint32_t need = at + static_cast<std::uint32_t>(tag.size()) + 1;
    if (header_.bytes.size() < std::size_t{need} + 1) header_.bytes.resize(std::size_t{need} * 2 + 1, 0);
    if (header_.size < need) header_.size = static_cast<std::uint32_t>(header_.bytes.size() - 1);
    std::copy(tag.begin(), tag.end(), header_.bytes.begin() + at);
    header_.bytes[at + tag.size()] = 0;
    header_.length = need;
    // Puts the header's text and length back when write ends, also by an exception, as the next
    // record uses the same header.
    struct Restore {
      Qseqs& h;
      std::vector<std::uint8_t>& saved;
      ~Restore() {
        std::copy(saved.begin(), saved.end(), h.bytes.begin());
        h.length = static_cast<std::uint32_t>(saved.size());
      }
    } restore{header_, saved};

    std::int32_t* best = sc_.best.data();
    if (decon_) {
      auto drop = [&](std::int32_t v, bool negatives_only) {
        for (std::int32_t j = best[0]; j >= 1; --j) {
          if (negatives_only && best[j] > 0) return;
          if (best[j] == v) {
            best[j] = best[best[0]];
            --best[0];
            return;
          }
        }
      };
      drop(n_, false);
      drop(-n_, true);
    }
    sink_.single(best, span_, score, header_, 0);
  }

  const HashMapRefhits& index_;
  ScoreState& st_;
  HmmScratch& sc_;
  const std::vector<std::uint32_t>& lengths_;
  CompDna& q_;
  CompDna& rc_;
  Qseqs& header_;
  bool exhaustive_, decon_;
  HitSink& sink_;
  Model model_;
  std::int32_t k_, L_, n_;
  Cmer fwd_cmer_, rev_cmer_;
  std::uint32_t kind_;
  std::uint64_t mask_;
  std::uint32_t ns_ = 0;  // N positions before the sentinel
  CompDna span_;
};

}  // namespace

int anker_query(const HashMapRefhits& index, ScoreState& state, HmmScratch& scratch,
                const std::vector<std::uint32_t>& lengths, CompDna& query, CompDna& reverse, Qseqs& header,
                bool exhaustive, bool decon, HitSink& sink) {
  Anchoring a(index, state, scratch, lengths, query, reverse, header, exhaustive, decon, sink);
  return a.run();
}

}  // namespace orvan::refhits
