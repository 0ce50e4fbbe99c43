// The database-wide seed index: every target seed, bucketed by a hash of its key.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

#include "orvan/protscan/seed_search.hpp"

namespace orvan::protscan {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this an array stays on the ordinary heap.
constexpr std::size_t kLargeArray = 4 * kHugePage;
}  // namespace

void* large_array_allocate(std::size_t bytes) {
  if (bytes < kLargeArray) {
    void* p = ::operator new(bytes);
    return p;
  }
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* p = std::aligned_alloc(kHugePage, rounded);
  if (p == nullptr) throw std::bad_alloc();
  // Advice only: where the system keeps huge pages off, the ordinary pages serve as before.
  ::madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

void large_array_release(void* p, std::size_t bytes) noexcept {
  if (bytes < kLargeArray)
    ::operator delete(p);
  else
    std::free(p);
}

namespace {
constexpr std::uint32_t kOffsetBits = 28;
constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
// Targets per build task: fixed, so the layout never depends on the number of workers.
constexpr std::size_t kTargetsPerTask = 16;
// The build sorts in two passes: seeds first go to one of these ranges of buckets (the top bits
// of the bucket), then each range is sorted on its own, its counters small enough for a core's cache.
constexpr int kRangeBits = 8;

#if defined(__SSSE3__)
// Weight 8 within sixteen letters (every shape of the search): a window's care letters picked by
// one shuffle and their five bits packed by two multiply-adds, the first letter highest, as the
// letter-by-letter loops do.
bool has_window_key(const Shape& shape) { return shape.positions.size() == 8 && shape.span <= 16; }

__m128i window_pick(const Shape& shape) {
  alignas(16) std::uint8_t pick[16];
  for (std::size_t k = 0; k < 16; ++k) pick[k] = k < 8 ? shape.positions[k] : 0x80;
  return _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
}

// The care letters of the window at w, sixteen bytes readable there.
inline __m128i window_letters(const std::uint8_t* w, __m128i pick) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), pick);
}

// Bit 5 of a picked letter: a masked or non-standard residue, no key.
inline bool window_has_no_seed(__m128i letters) { return _mm_movemask_epi8(_mm_slli_epi16(letters, 2)) != 0; }

inline std::uint64_t window_key(__m128i letters) {
  const __m128i pairs = _mm_set1_epi16(0x0120);       // first letter times 32 plus the second
  const __m128i quads = _mm_set1_epi32(0x00010400);  // first pair times 1024 plus the second
  const auto halves =
      static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_madd_epi16(_mm_maddubs_epi16(letters, pairs), quads)));
  return (halves & 0xFFFFFFFFu) << 20 | halves >> 32;
}

// Per shape of the search (sixteen at most, as the index takes), whether its keys come from a
// window and the window's pick.
struct WindowPicks {
  __m128i pick[16];
  bool fast[16] = {};
  explicit WindowPicks(const ShapeConfig& shapes) {
    for (std::size_t k = 0; k < shapes.shapes.size() && k < 16; ++k) {
      fast[k] = has_window_key(shapes.shapes[k]);
      if (fast[k]) pick[k] = window_pick(shapes.shapes[k]);
    }
  }
};
#endif

// Calls f(shape index, position, key) for every seed of a sequence.
template <class F>
void for_each_seed(Residues seq, const ShapeConfig& shapes, F&& f) {
  thread_local std::vector<std::uint8_t> codes;
  // Sixteen bytes behind the letters: a window of sixteen may be read from any seed's start.
  codes.assign(seq.size() + 16, 32);
  for (std::size_t t = 0; t < seq.size(); ++t) {
    const auto c = static_cast<std::uint8_t>(seq[t]);
    codes[t] = c > 19 ? 32 : c;
  }
  for (std::size_t s = 0; s < shapes.shapes.size(); ++s) {
    const Shape& shape = shapes.shapes[s];
    const std::uint8_t* pos = shape.positions.data();
#if defined(__SSSE3__)
    if (has_window_key(shape)) {
      const __m128i pick = window_pick(shape);
      for (std::size_t t = 0; t + shape.span <= seq.size(); ++t) {
        const __m128i letters = window_letters(codes.data() + t, pick);
        if (!window_has_no_seed(letters)) f(s, t, window_key(letters));
      }
      continue;
    }
#endif
    const std::size_t weight = shape.positions.size();
    for (std::size_t t = 0; t + shape.span <= seq.size(); ++t) {
      const std::uint8_t* w = codes.data() + t;
      std::uint64_t key = 0;
      unsigned bad = 0;
      for (std::size_t k = 0; k < weight; ++k) {
        const unsigned v = w[pos[k]];
        bad |= v;
        key = (key << 5) | (v & 31);
      }
      if (!(bad & 32)) f(s, t, key);
    }
  }
}

template <class F>
void for_each_task(std::size_t n, F&& body) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
  });
}
}  // namespace

std::optional<TargetSeedIndex> TargetSeedIndex::build(const TargetList& targets, const ShapeConfig& shapes) {
  TargetSeedIndex index;
  std::uint64_t letters = 0;
  for (const auto& t : targets) {
    index.max_length_ = std::max<std::uint32_t>(index.max_length_, static_cast<std::uint32_t>(t.first.size()));
    index.starts_.push_back(static_cast<std::uint32_t>(letters));
    letters += t.first.size();
    if (letters > kOffsetMask) return std::nullopt;
  }
  if (shapes.shapes.size() > 16) return std::nullopt;
  std::uint64_t seeds = 0;
  for (const auto& t : targets)
    for (const Shape& shape : shapes.shapes)
      seeds += t.first.size() >= shape.span ? t.first.size() - shape.span + 1 : 0;
  if (seeds > 0xFFFFFFF0ULL) return std::nullopt;
  // Eight to sixteen seeds per bucket: their checks share a cache line or two, and the bucket
  // starts take a quarter of the entries' memory at most.
  while (index.bits_ < 30 && (std::uint64_t{1} << index.bits_) < seeds / 16 + 1) ++index.bits_;
  // Sixteen bytes behind the letters (no seed letter): a window of sixteen may be read from any
  // seed's start.
  index.codes_.resize(letters + 16);
  std::fill(index.codes_.begin() + static_cast<std::ptrdiff_t>(letters), index.codes_.end(), std::uint8_t{32});
  // The target of each block's first letter (targets without letters skipped).
  index.block_target_.resize((letters >> kBlockBits) + 1);
  for (std::size_t ti = 0, b = 0; b < index.block_target_.size(); ++b) {
    const std::uint64_t first = std::uint64_t{b} << kBlockBits;
    while (ti + 1 < targets.size() && index.starts_[ti + 1] <= first) ++ti;
    index.block_target_[b] = static_cast<std::uint32_t>(ti);
  }
  const std::size_t tasks = (targets.size() + kTargetsPerTask - 1) / kTargetsPerTask;
  for_each_task(tasks, [&](std::size_t task) {
    const std::size_t end = std::min(targets.size(), (task + 1) * kTargetsPerTask);
    for (std::size_t ti = task * kTargetsPerTask; ti < end; ++ti)
      std::transform(targets[ti].first.begin(), targets[ti].first.end(), index.codes_.begin() + index.starts_[ti],
                     [](std::int8_t r) {
                       const auto c = static_cast<std::uint8_t>(r);
                       return static_cast<std::uint8_t>(c > 19 ? 32 : c);
                     });
  });

  // Pass one: the seeds of each task's targets per range of buckets.
  const int range_bits = std::min(kRangeBits, index.bits_);
  const std::size_t ranges = std::size_t{1} << range_bits;
  const int range_shift = index.bits_ - range_bits;
  std::vector<std::uint32_t> place(tasks * ranges + 1, 0);  // task-major, then range-major below
  for_each_task(tasks, [&](std::size_t task) {
    std::uint32_t* counts = place.data() + task * ranges;
    const std::size_t end = std::min(targets.size(), (task + 1) * kTargetsPerTask);
    for (std::size_t ti = task * kTargetsPerTask; ti < end; ++ti)
      for_each_seed(targets[ti].first, shapes, [&](std::size_t, std::size_t, std::uint64_t key) {
        ++counts[index.bucket_of(key) >> range_shift];
      });
  });
  // Where each task's seeds of each range begin: ranges in order, tasks in order within a range,
  // so every bucket keeps its seeds in target order whatever runs where.
  std::vector<std::uint32_t> range_start(ranges + 1, 0);
  {
    std::vector<std::uint32_t> offsets(tasks * ranges);
    std::uint32_t total = 0;
    for (std::size_t r = 0; r < ranges; ++r) {
      range_start[r] = total;
      for (std::size_t task = 0; task < tasks; ++task) {
        offsets[task * ranges + r] = total;
        total += place[task * ranges + r];
      }
    }
    range_start[ranges] = total;
    std::copy(offsets.begin(), offsets.end(), place.begin());
    place.back() = total;
  }
  index.entries_.resize(range_start[ranges]);
  index.checks_.resize(range_start[ranges]);
  for_each_task(tasks, [&](std::size_t task) {
    std::uint32_t* fill = place.data() + task * ranges;
    const std::size_t end = std::min(targets.size(), (task + 1) * kTargetsPerTask);
    for (std::size_t ti = task * kTargetsPerTask; ti < end; ++ti) {
      const std::uint32_t start = index.starts_[ti];
      for_each_seed(targets[ti].first, shapes, [&](std::size_t s, std::size_t pos, std::uint64_t key) {
        index.entries_[fill[index.bucket_of(key) >> range_shift]++] =
            static_cast<std::uint32_t>(s) << kOffsetBits | (start + static_cast<std::uint32_t>(pos));
      });
    }
  });

  // Pass two: each range sorted into its buckets, stably.
  const std::size_t per_range = std::size_t{1} << range_shift;
  // Every bucket's start is written by its range's task.
  index.bucket_start_.resize((std::size_t{1} << index.bits_) + 1);
  index.bucket_start_.back() = range_start[ranges];
#if defined(__SSSE3__)
  const WindowPicks windows(shapes);
#endif
  for_each_task(ranges, [&](std::size_t r) {
    const std::uint32_t begin = range_start[r], end = range_start[r + 1];
    thread_local std::vector<std::uint32_t> entries, buckets, counts;
    thread_local std::vector<std::uint16_t> checks;
    entries.assign(index.entries_.begin() + begin, index.entries_.begin() + end);
    buckets.resize(entries.size());
    checks.resize(entries.size());
    counts.assign(per_range + 1, 0);
    const std::size_t first_bucket = r * per_range;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::uint32_t e = entries[k];
      const std::uint32_t offset = e & kOffsetMask;
      // The key from the index's own copy of the letters, read in order.
      std::uint64_t key = 0;
#if defined(__SSSE3__)
      if (windows.fast[e >> kOffsetBits]) {
        key = window_key(window_letters(index.codes_.data() + offset, windows.pick[e >> kOffsetBits]));
      } else
#endif
      {
        for (const std::uint8_t o : shapes.shapes[e >> kOffsetBits].positions)
          key = (key << 5) | index.codes_[offset + o];
      }
      buckets[k] = static_cast<std::uint32_t>(index.bucket_of(key) - first_bucket);
      checks[k] = check_of(key);
      ++counts[buckets[k] + 1];
    }
    for (std::size_t b = 1; b <= per_range; ++b) counts[b] += counts[b - 1];
    for (std::size_t b = 0; b < per_range; ++b) index.bucket_start_[first_bucket + b] = begin + counts[b];
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::uint32_t at = begin + counts[buckets[k]]++;
      index.entries_[at] = entries[k];
      index.checks_[at] = checks[k];
    }
  });
  return index;
}

void TargetSeedIndex::candidates(Residues query, const TargetList& /*targets: read from the index's own copy*/,
                                 const ShapeConfig& shapes,
                                 std::vector<std::pair<std::uint32_t, SeedCandidate>>& out) const {
  out.clear();
  // The query's seeds first, so that the buckets of the seeds ahead can be fetched from memory
  // while the current one is read.
  struct QuerySeed {
    std::uint64_t key;
    std::uint32_t bucket, query_pos;
  };
  thread_local std::vector<QuerySeed> seeds;
  seeds.clear();
  for_each_seed(query, shapes, [&](std::size_t, std::size_t qpos, std::uint64_t key) {
    seeds.push_back({key, static_cast<std::uint32_t>(bucket_of(key)), static_cast<std::uint32_t>(qpos)});
  });
#if defined(__SSSE3__)
  const WindowPicks windows(shapes);
#endif
  constexpr std::size_t kAhead = 32;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    if (i + kAhead < seeds.size()) __builtin_prefetch(bucket_start_.data() + seeds[i + kAhead].bucket);
    if (i + kAhead / 2 < seeds.size()) {
      const std::uint32_t first = bucket_start_[seeds[i + kAhead / 2].bucket];
      __builtin_prefetch(checks_.data() + first);  // no element when the index is empty
      __builtin_prefetch(entries_.data() + first);
    }
    const QuerySeed& seed = seeds[i];
    const std::uint16_t check = check_of(seed.key);
    // One entry whose check agrees: the key itself is read from the letters.
    auto take = [&](std::uint32_t k) {
      const std::uint32_t e = entries_[k];
      const std::uint32_t offset = e & kOffsetMask;
      const Shape& shape = shapes.shapes[e >> kOffsetBits];
      const std::uint8_t* w = codes_.data() + offset;
#if defined(__SSSE3__)
      if (windows.fast[e >> kOffsetBits]) {
        const __m128i letters = window_letters(w, windows.pick[e >> kOffsetBits]);
        if (window_has_no_seed(letters) || window_key(letters) != seed.key) return;
      } else
#endif
      {
        std::uint64_t tkey = 0;
        unsigned bad = 0;
        for (const std::uint8_t o : shape.positions) {
          bad |= w[o];
          tkey = (tkey << 5) | (w[o] & 31u);
        }
        if ((bad & 32) || tkey != seed.key) return;
      }
      // The target: its block's first one, then forward to the one that holds the letter.
      std::uint32_t ti = block_target_[offset >> kBlockBits];
      while (ti + 1 < starts_.size() && starts_[ti + 1] <= offset) ++ti;
      out.push_back({ti, {seed.query_pos, offset - starts_[ti]}});
    };
    // The check tells almost every other key apart; eight checks compared at a time.
    const std::uint32_t end = bucket_start_[seed.bucket + 1];
    for (std::uint32_t base = bucket_start_[seed.bucket]; base < end; base += 8) {
      unsigned lanes = 0;  // two bits per matching check, the lower one kept
#if defined(__SSE2__)
      if (base + 8 <= checks_.size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(checks_.data() + base));
        lanes =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(check))))) &
            0x5555u;
      } else
#endif
      {
        for (std::uint32_t k = base; k < std::min<std::uint32_t>(base + 8, end); ++k)
          if (checks_[k] == check) lanes |= 1u << (2 * (k - base));
      }
      if (end - base < 8) lanes &= (1u << (2 * (end - base))) - 1;
      for (; lanes != 0; lanes &= lanes - 1) take(base + static_cast<std::uint32_t>(__builtin_ctz(lanes)) / 2);
    }
  }
  // Several shapes can give one pair; the order puts a target's diagonals together. Where target,
  // diagonal and query position fit in 64 bits together they are sorted as one number.
  const std::uint64_t longest = max_length_;
  const int query_bits = std::bit_width(query.size()), diagonal_bits = std::bit_width(query.size() + longest),
            target_bits = std::bit_width(starts_.size());
  if (query_bits + diagonal_bits + target_bits > 64) {
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      if (a.first != b.first) return a.first < b.first;
      if (a.second.diagonal() != b.second.diagonal()) return a.second.diagonal() < b.second.diagonal();
      return a.second.query_pos < b.second.query_pos;
    });
  } else {
    thread_local std::vector<std::uint64_t> packed;
    packed.resize(out.size());
    const int diagonal_shift = query_bits, target_shift = query_bits + diagonal_bits;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const auto& [t, c] = out[k];
      // The diagonal plus the longest target's length is never below zero.
      const auto diagonal = static_cast<std::uint64_t>(c.diagonal() + static_cast<std::int64_t>(longest));
      packed[k] = std::uint64_t{t} << target_shift | diagonal << diagonal_shift | c.query_pos;
    }
    std::sort(packed.begin(), packed.end());
    const std::uint64_t query_mask = (std::uint64_t{1} << query_bits) - 1,
                        diagonal_mask = (std::uint64_t{1} << diagonal_bits) - 1;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::uint64_t v = packed[k];
      const auto query_pos = static_cast<std::uint32_t>(v & query_mask);
      const auto diagonal =
          static_cast<std::int64_t>((v >> diagonal_shift) & diagonal_mask) - static_cast<std::int64_t>(longest);
      out[k] = {static_cast<std::uint32_t>(v >> target_shift),
                {query_pos, static_cast<std::uint32_t>(static_cast<std::int64_t>(query_pos) - diagonal)}};
    }
  }
}

std::vector<std::pair<std::uint32_t, SeedCandidate>> TargetSeedIndex::candidates(Residues query,
                                                                                 const TargetList& targets,
                                                                                 const ShapeConfig& shapes) const {
  std::vector<std::pair<std::uint32_t, SeedCandidate>> out;
  candidates(query, targets, shapes, out);
  return out;
}

}  // namespace orvan::protscan
