// The database-wide seed index: every target seed, bucketed by a hash of its key.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "orvan/protscan/seed_search.hpp"

namespace orvan::protscan {

namespace {
constexpr std::uint32_t kOffsetBits = 28;
constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;
// Targets per build task: fixed, so the layout never depends on the number of workers.
constexpr std::size_t kTargetsPerTask = 64;
// The build sorts in two passes: seeds first go to one of these ranges of buckets (the top bits
// of the bucket), then each range is sorted on its own, its counters small enough for a core's cache.
constexpr int kRangeBits = 8;

// Calls f(shape index, position, key) for every seed of a sequence.
template <class F>
void for_each_seed(Residues seq, const ShapeConfig& shapes, F&& f) {
  thread_local std::vector<std::uint8_t> codes;
  codes.resize(seq.size());
  for (std::size_t t = 0; t < seq.size(); ++t) {
    const auto c = static_cast<std::uint8_t>(seq[t]);
    codes[t] = c > 19 ? 32 : shapes.letters[c];
  }
  for (std::size_t s = 0; s < shapes.shapes.size(); ++s) {
    const Shape& shape = shapes.shapes[s];
    const std::uint8_t* pos = shape.positions.data();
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
  while (index.bits_ < 30 && (std::uint64_t{1} << index.bits_) < seeds / 4 + 1) ++index.bits_;
  index.target_of_.resize(letters);
  index.codes_.resize(letters);
  for (std::size_t ti = 0; ti < targets.size(); ++ti)
    std::transform(targets[ti].first.begin(), targets[ti].first.end(), index.codes_.begin() + index.starts_[ti],
                   [&](std::int8_t r) {
                     const auto c = static_cast<std::uint8_t>(r);
                     return static_cast<std::uint8_t>(c > 19 ? 32 : shapes.letters[c]);
                   });
  for (std::size_t ti = 0; ti < targets.size(); ++ti)
    std::fill_n(index.target_of_.begin() + index.starts_[ti], targets[ti].first.size(), static_cast<std::uint32_t>(ti));

  // Pass one: the seeds of each task's targets per range of buckets.
  const int range_bits = std::min(kRangeBits, index.bits_);
  const std::size_t ranges = std::size_t{1} << range_bits;
  const int range_shift = index.bits_ - range_bits;
  const std::size_t tasks = (targets.size() + kTargetsPerTask - 1) / kTargetsPerTask;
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
  index.bucket_start_.assign((std::size_t{1} << index.bits_) + 1, 0);
  index.bucket_start_.back() = range_start[ranges];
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
      // The key from the index's own letters, which carry the shape set's alphabet.
      std::uint64_t key = 0;
      for (const std::uint8_t o : shapes.shapes[e >> kOffsetBits].positions)
        key = (key << 5) | index.codes_[offset + o];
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
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    if (i + kAhead < seeds.size()) __builtin_prefetch(bucket_start_.data() + seeds[i + kAhead].bucket);
    if (i + kAhead / 2 < seeds.size()) {
      const std::uint32_t first = bucket_start_[seeds[i + kAhead / 2].bucket];
      __builtin_prefetch(checks_.data() + first);  // no element when the index is empty
      __builtin_prefetch(entries_.data() + first);
    }
    const std::uint64_t key = seeds[i].key;
    const std::size_t b = seeds[i].bucket;
    const std::uint16_t check = check_of(key);
    for (std::uint32_t k = bucket_start_[b]; k < bucket_start_[b + 1]; ++k) {
      // The check tells almost every other key apart; the key itself is read from the letters.
      if (checks_[k] != check) continue;
      const std::uint32_t e = entries_[k];
      const std::uint32_t offset = e & kOffsetMask;
      const Shape& shape = shapes.shapes[e >> kOffsetBits];
      const std::uint8_t* w = codes_.data() + offset;
      std::uint64_t tkey = 0;
      unsigned bad = 0;
      for (const std::uint8_t o : shape.positions) {
        bad |= w[o];
        tkey = (tkey << 5) | (w[o] & 31u);
      }
      // Target index later: for now the global offset, the target's own position below.
      if (!(bad & 32) && tkey == key) out.push_back({offset, {seeds[i].query_pos, 0}});
    }
  }
  for (auto& [where, c] : out) {
    const std::uint32_t ti = target_of_[where];
    c.target_pos = where - starts_[ti];
    where = ti;
  }
  // Several shapes can give one pair; the order puts a target's diagonals together.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.second.diagonal() != b.second.diagonal()) return a.second.diagonal() < b.second.diagonal();
    return a.second.query_pos < b.second.query_pos;
  });
}

std::vector<std::pair<std::uint32_t, SeedCandidate>> TargetSeedIndex::candidates(Residues query,
                                                                                 const TargetList& targets,
                                                                                 const ShapeConfig& shapes) const {
  std::vector<std::pair<std::uint32_t, SeedCandidate>> out;
  candidates(query, targets, shapes, out);
  return out;
}

}  // namespace orvan::protscan
