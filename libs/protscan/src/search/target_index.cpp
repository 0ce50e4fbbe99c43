// The database-wide seed index: every target seed, bucketed by a hash of its key.
#include <algorithm>

#include "orvan/protscan/seed_search.hpp"

namespace orvan::protscan {

namespace {
constexpr std::uint32_t kOffsetBits = 28;
constexpr std::uint32_t kOffsetMask = (1u << kOffsetBits) - 1;

// Calls f(shape index, position, key) for every seed of a sequence.
template <class F>
void for_each_seed(Residues seq, const ShapeConfig& shapes, F&& f) {
  thread_local std::vector<std::uint8_t> codes;
  codes.resize(seq.size());
  for (std::size_t t = 0; t < seq.size(); ++t) {
    const auto c = static_cast<std::uint8_t>(seq[t]);
    codes[t] = c > 19 ? 32 : c;
  }
  for (std::size_t s = 0; s < shapes.shapes.size(); ++s) {
    const Shape& shape = shapes.shapes[s];
    for (std::size_t t = 0; t + shape.span <= seq.size(); ++t) {
      std::uint64_t key = 0;
      unsigned bad = 0;
      for (const std::uint8_t o : shape.positions) {
        const unsigned v = codes[t + o];
        bad |= v;
        key = (key << 5) | (v & 31);
      }
      if (!(bad & 32)) f(s, t, key);
    }
  }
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
  // Counting sort into buckets: count, then place.
  index.bucket_start_.assign((std::size_t{1} << index.bits_) + 1, 0);
  for (const auto& t : targets)
    for_each_seed(t.first, shapes, [&](std::size_t, std::size_t, std::uint64_t key) {
      ++index.bucket_start_[index.bucket_of(key) + 1];
    });
  for (std::size_t b = 1; b < index.bucket_start_.size(); ++b) index.bucket_start_[b] += index.bucket_start_[b - 1];
  index.entries_.resize(index.bucket_start_.back());
  std::vector<std::uint32_t> fill(index.bucket_start_.begin(), index.bucket_start_.end() - 1);
  for (std::size_t ti = 0; ti < targets.size(); ++ti) {
    const std::uint32_t start = index.starts_[ti];
    for_each_seed(targets[ti].first, shapes, [&](std::size_t s, std::size_t pos, std::uint64_t key) {
      index.entries_[fill[index.bucket_of(key)]++] =
          static_cast<std::uint32_t>(s) << kOffsetBits | (start + static_cast<std::uint32_t>(pos));
    });
  }
  return index;
}

std::vector<std::pair<std::uint32_t, SeedCandidate>> TargetSeedIndex::candidates(Residues query,
                                                                                 const TargetList& targets,
                                                                                 const ShapeConfig& shapes) const {
  std::vector<std::pair<std::uint32_t, SeedCandidate>> out;
  for_each_seed(query, shapes, [&](std::size_t, std::size_t qpos, std::uint64_t key) {
    const std::size_t b = bucket_of(key);
    for (std::uint32_t k = bucket_start_[b]; k < bucket_start_[b + 1]; ++k) {
      const std::uint32_t e = entries_[k];
      const std::uint32_t offset = e & kOffsetMask;
      const auto ti =
          static_cast<std::uint32_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1);
      const std::uint32_t tpos = offset - starts_[ti];
      const auto tkey = shapes.shapes[e >> kOffsetBits].key_at(targets[ti].first, tpos);
      if (tkey && *tkey == key) out.push_back({ti, {static_cast<std::uint32_t>(qpos), tpos}});
    }
  });
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace orvan::protscan
