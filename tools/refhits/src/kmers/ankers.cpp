/*
 * Turns a query's k-mer hits into ankers, stretches of windows whose keys lead to the same value
 * list, written in query order into the caller's array and linked by next. One collector slides
 * over the N-free windows of one strand and counts matching and mismatching letters. The other
 * looks only at windows that carry the index prefix on either strand, and places borders halfway
 * between differing observations. Both return the number of ankers, 0 when nothing hit, and leave
 * the last link at kNoAnker.
 */
#include <cstdint>

#include "letter_code.hpp"
#include "orvan/refhits/generic.hpp"
#include "orvan/refhits/kmeranker.hpp"
#include "orvan/refhits/savekmers.hpp"

namespace orvan::refhits {

namespace {

// Position of a value list in the value storage, the identity of the list.
std::uint64_t value_index_of(const HashMapRefhits& index, const ValueView& v) {
  const ValueView base = index.values.tail_from(0);
  return static_cast<std::uint64_t>(v.data - base.data) / v.width;
}

void clear(KmerAnker& a) { a = KmerAnker{}; }

}  // namespace

std::uint32_t collect_kmer_ankers(const HashMapRefhits& index, std::int32_t M, std::int32_t X, KmerAnker* a,
                                  const CompDna& strand, const std::uint32_t* walk_n, const std::uint32_t* scan_n,
                                  Cmer& cmer, std::int32_t query_len, std::int32_t k, bool exhaustive, bool reverse) {
  clear(a[0]);
  const std::uint32_t kind = transform_kind(index) & 3;
  const std::uint32_t uk = static_cast<std::uint32_t>(k), m = index.mlen;
  const std::uint64_t mask = key_mask_for(m), kmask = key_mask_for(uk);
  const std::int64_t Q = query_len;
  if (!exhaustive) {
    // A quick probe of non-overlapping windows, in the strand's own coordinates: with k = 16 a
    // stretch of 40 letters is tried at offsets 0 and 16 only. One hit is enough to go on; none
    // gives 0 ankers, even if a window between these would have hit.
    bool found = false;
    for (std::uint32_t i = 1; i <= scan_n[0] && !found; ++i) {
      const std::int64_t b = i == 1 ? 0 : std::int64_t{scan_n[i - 1]} + 1, e = scan_n[i];
      for (std::int64_t p = b; p + k <= e; p += k) {
        std::uint64_t code = code_at(strand, std::uint32_t(p), uk);
        const std::uint64_t key = kind == 0 ? code : cmer.key(kind, false, code, 64 - 2 * uk, m, mask);
        if (index.find(key)) {
          found = true;
          break;
        }
      }
    }
    if (!found) return 0;
  }
  if (walk_n[0] == 0 || Q < k) return 0;

  // v is the list of the open anker, am and bm its matching and mismatching letters, and g the
  // start positions passed without a hit since its last one.
  bool open = false;
  std::uint64_t v = 0;
  std::int32_t am = 0, bm = 0, g = 0;
  std::uint32_t n = 0;
  const bool sliding = kind != 0 && k > 1;
  for (std::uint32_t i = 1; i <= walk_n[0]; ++i) {
    const std::int64_t b = i == 1 ? 0 : std::int64_t{walk_n[i - 1]} + 1, e = walk_n[i];
    if (b >= Q - k + 1) break;
    std::uint64_t code = 0, key = 0;
    // The window at forward position p is read at Q - k - p of the reverse strand.
    if (b + k <= e) {
      if (!reverse) {
        code = k > 1 ? code_at(strand, std::uint32_t(b), uk - 1) : 0;
        if (sliding) key = cmer.start(kind, false, code, 64 - 2 * (uk - 1), uk, m, mask);
      } else {
        // The first window's last k - 1 bases, held one base up so that the first step, which
        // brings in the window's first base at the top, completes it.
        const std::int64_t r = Q - k - b;
        const std::uint64_t tail = code_at(strand, std::uint32_t(r), uk) & (kmask >> 2);
        if (sliding) key = cmer.start(kind, true, tail, 64 - 2 * (uk - 1), uk, m, mask);
        code = tail << 2;
      }
    }
    std::int64_t p = b;
    for (; p + k <= e; ++p) {
      if (!reverse) {
        code = ((code << 2) | letter_at(strand.words.data(), std::uint64_t(p + k - 1))) & kmask;
        key = sliding ? cmer.next(kind, false, key, code, uk, m, mask)
                      : (kind == 0 ? code : cmer.key(kind, false, code, 64 - 2 * uk, m, mask));
      } else {
        const std::int64_t r = Q - k - p;
        // Moving forward on the query moves left on the reverse strand, so the new letter enters
        // at the top and the oldest one drops out below.
        code = (code >> 2) | (std::uint64_t{letter_at(strand.words.data(), std::uint64_t(r))} << (2 * (uk - 1)));
        key = sliding ? cmer.next(kind, true, key, code, uk, m, mask)
                      : (kind == 0 ? code : cmer.key(kind, false, code, 64 - 2 * uk, m, mask));
      }
      auto found = index.find(key);
      if (!found) {
        ++g;
        continue;
      }
      const std::uint64_t u = value_index_of(index, *found);
      if (open && u == v && g == 0) {
        ++am;
        continue;
      }
      // One differing letter spoils exactly k windows. With k = 16 and a last hit at 10, letter 26
      // breaks windows 11 to 26 and window 27 hits again: 16 more matches and one mismatch in the
      // same anker. Any other gap starts a new anker.
      if (open && u == v && g == k) {
        am += k;
        ++bm;
        g = 0;
        continue;
      }
      if (open) {
        KmerAnker& c = a[n - 1];
        c.score = am * M + bm * X;
        c.end = static_cast<std::uint32_t>(p + k - g);
        c.next = n;
      }
      KmerAnker& o = a[n];
      o.start = static_cast<std::uint32_t>(p);
      o.value_index = u;
      o.hit = 1;
      o.next = kNoAnker;
      v = u;
      am = k;
      bm = 0;
      g = 0;
      ++n;
      open = true;
    }
    // The start positions up to and including the N at e count as missed. That is k after a
    // stretch whose last window hit, so a single N is bridged like a mismatch.
    g += static_cast<std::int32_t>(e + 1 - p);
  }
  if (open) {
    a[n - 1].score = am * M + bm * X;
    a[n - 1].end = static_cast<std::uint32_t>(Q - g);
  }
  return n;
}

std::uint32_t collect_sparse_ankers(const HashMapRefhits& index, std::int32_t M, KmerAnker* a, const CompDna& query,
                                    const CompDna& reverse, Cmer& cmer) {
  clear(a[0]);
  const std::uint32_t P = index.prefix_len, k = index.kmersize, m = index.mlen;
  const std::int64_t W = std::int64_t{P} + k, Q = query.seqlen;
  const std::uint32_t kind = (index.flag == 0 || index.in_memory) ? index.flag & 3 : 1;
  const std::uint64_t mask = key_mask_for(m);
  // a[cur] is a working slot one past the finished ankers; until an anker opens in it, its end
  // holds the last missed position or the stretch start. The array therefore needs room for one
  // more than the n returned.
  std::uint32_t cur = 0, n = 0;
  bool open = false;
  auto close = [&](std::int64_t end) {
    KmerAnker& c = a[cur];
    c.end = static_cast<std::uint32_t>(end);
    c.score = static_cast<std::int32_t>((std::int64_t{c.end} - c.start) * M);
    c.next = cur + 1;
    ++cur;
    ++n;
  };
  const std::uint32_t c = query.n_list[0];
  for (std::uint32_t i = 1; i <= c + 1; ++i) {
    const std::int64_t b = i == 1 ? 0 : std::int64_t{query.n_list[i - 1]} + 1;
    const std::int64_t e = i <= c ? std::int64_t{query.n_list[i]} : Q;
    a[cur].end = static_cast<std::uint32_t>(b);
    if (b > e - W) continue;
    open = false;
    for (std::int64_t j = b; j <= e - W; ++j) {
      std::uint64_t code;
      if (code_at(query, std::uint32_t(j), P) == index.prefix) {
        code = code_at(query, std::uint32_t(j + P), k);
      } else if (code_at(reverse, std::uint32_t(Q - j - W), P) == index.prefix) {
        code = code_at(reverse, std::uint32_t(Q - j - W + P), k);
      } else {
        continue;
      }
      const std::uint64_t key = kind == 0 ? code : cmer.key(kind, false, code, 64 - 2 * k, m, mask);
      auto found = index.find(key);
      if (!found) {
        if (open) {
          close((std::int64_t{a[cur].end} + j) / 2 + W);
          clear(a[cur]);
          a[cur].end = static_cast<std::uint32_t>(j);
          open = false;
        } else {
          a[cur].end = static_cast<std::uint32_t>(j);
        }
        continue;
      }
      const std::uint64_t u = value_index_of(index, *found);
      if (open && a[cur].value_index == u) {
        a[cur].end = static_cast<std::uint32_t>(j);
      } else if (open) {
        // The border between two lists lies midway between their hits: hits at 10 and 20 with W =
        // 18 end the first anker at 33 and start the next at 16, so the two overlap.
        const std::int64_t mid = (std::int64_t{a[cur].end} + j) / 2;
        close(mid + W);
        KmerAnker& o = a[cur];
        o = KmerAnker{};
        o.value_index = u;
        o.start = static_cast<std::uint32_t>(mid + 1);
        o.end = static_cast<std::uint32_t>(j);
        o.hit = 1;
      } else {
        KmerAnker& o = a[cur];
        o.start = o.end == 0 ? 0 : static_cast<std::uint32_t>((std::int64_t{o.end} + j) / 2);
        o.end = static_cast<std::uint32_t>(j);
        o.value_index = u;
        o.hit = 1;
        open = true;
      }
    }
    if (open) {
      close(e - W + 1);
      clear(a[cur]);
      open = false;
    }
  }
  if (n == 0) return 0;
  a[n - 1].next = kNoAnker;
  return n;
}

}  // namespace orvan::refhits
