// Spaced seed shapes, the query seed index and the seed matches of one target.
#include <algorithm>
#include <utility>

#include "orvan/protscan/seed_search.hpp"
#include "ungapped_common.hpp"

namespace orvan::protscan {

// Finds the seeds that a query and a target share, short words read through spaced patterns, and
// extends them without gaps. A Shape packs the residues at its care positions into a key;
// QuerySeedIndex::build puts the query's keys into a hash table, and scan_target_seeds forms keys
// the same way from each target window to look them up. group_by_diagonal thins the matches to one
// per diagonal, ready for ungapped_extend to score. HitBuffer collects hits from several threads
// under a mutex.
Shape Shape::from_pattern(std::string_view pattern) {
  Shape s;
  // One position per character, also for a character written with several bytes.
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // Only a '1' marks a place that counts: "1101" gives positions 0, 1, 3, weight 3 and span 4.
    if (c == '1') s.positions.push_back(static_cast<std::uint8_t>(s.mask.size()));
    s.mask.push_back(c == '1');
  }
  s.weight = s.positions.size();
  s.span = s.mask.size();
  return s;
}

// Packs the residue codes five bits each, the first one highest: codes 3, 0, 19 give (3 * 32 + 0)
// * 32 + 19 = 3091. The 64 bits hold twelve such codes.
std::optional<std::uint64_t> Shape::key_at(Residues seq, std::size_t pos) const {
  if (pos + span > seq.size()) return std::nullopt;
  std::uint64_t key = 0;
  for (const std::uint8_t o : positions) {
    const auto c = static_cast<std::uint8_t>(seq[pos + o]);
    if (c > 19) return std::nullopt;  // non-standard, or masked (bit 7)
    key = (key << 5) | c;
  }
  return key;
}

ShapeConfig ShapeConfig::default_sens() {
  return {{Shape::from_pattern("111101110111"), Shape::from_pattern("111011010010111")}};
}

// Sixteen shapes, each of weight 8, with spans from 10 to 16, so a sequence under 10 residues
// yields no seeds.
ShapeConfig ShapeConfig::sensitive() {
  static constexpr std::string_view kPatterns[] = {
      "1011110111",       "110100100010111", "11001011111",    "101110001111",     "11011101100001", "1111010010101",
      "111001001001011",  "10101001101011",  "111101010011",   "1111000010000111", "1100011011011",  "1101010000011011",
      "1110001010101001", "110011000110011", "11011010001101", "1101001100010011"};
  ShapeConfig config;
  for (const auto p : kPatterns) config.shapes.push_back(Shape::from_pattern(p));
  return config;
}

std::vector<Seed> ShapeConfig::iter_seeds(Residues seq) const {
  std::vector<Seed> out;
  for (std::size_t s = 0; s < shapes.size(); ++s)
    for (std::size_t p = 0; p + shapes[s].span <= seq.size(); ++p)
      if (const auto key = shapes[s].key_at(seq, p))
        out.push_back({static_cast<std::uint8_t>(s), static_cast<std::uint32_t>(p), *key});
  return out;
}

// The whole part of log2 of the product, capped at five bits per care position: 1000 and 3000 give
// 3,000,000 and so 21 bits; a product under 2 gives 0.
std::int32_t seedp_bits(std::int32_t shape_weight, std::int32_t count_a, std::uint32_t count_b) {
  const std::int64_t product = static_cast<std::int64_t>(count_a) * static_cast<std::int64_t>(count_b);
  std::int32_t bits = 0;
  if (product >= 2)
    for (std::int64_t v = product; v > 1; v /= 2) ++bits;
  return std::min(5 * shape_weight, bits);
}

QuerySeedIndex QuerySeedIndex::build(Residues query, const ShapeConfig& shapes) {
  // Gather (key, entry) in insertion order, then lay each key's entries out contiguously.
  std::vector<std::pair<std::uint64_t, Entry>> seeds;
  for (std::size_t s = 0; s < shapes.shapes.size(); ++s) {
    const Shape& shape = shapes.shapes[s];
    for (std::size_t p = 0; p + shape.span <= query.size(); ++p)
      if (const auto key = shape.key_at(query, p))
        seeds.push_back({*key, {static_cast<std::uint8_t>(s), static_cast<std::uint32_t>(p)}});
  }
  QuerySeedIndex index;
  if (seeds.empty()) return index;
  // Stable, so entries of one key stay ordered by shape and then query position.
  std::stable_sort(seeds.begin(), seeds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < seeds.size(); ++i) distinct += (i == 0 || seeds[i].first != seeds[i - 1].first);
  // A power of two lets the probe wrap with a mask, and twice the distinct keys or more leaves
  // empty slots where a probe can stop; 20 keys need 40, so 64 slots.
  std::size_t capacity = 16;
  while (capacity < 2 * distinct) capacity *= 2;
  index.slots_.assign(capacity, Slot{});
  index.entries_.reserve(seeds.size());
  for (std::size_t i = 0; i < seeds.size();) {
    std::size_t j = i;
    const auto first = static_cast<std::uint32_t>(index.entries_.size());
    while (j < seeds.size() && seeds[j].first == seeds[i].first) index.entries_.push_back(seeds[j++].second);
    // Linear probing: a count of 0 marks a free slot, as each stored key has at least one entry.
    std::size_t slot = index.slot_of(seeds[i].first);
    while (index.slots_[slot].count != 0) slot = (slot + 1) & (capacity - 1);
    index.slots_[slot] = {seeds[i].first, first, static_cast<std::uint32_t>(j - i)};
    i = j;
  }
  return index;
}

std::vector<SeedCandidate> scan_target_seeds(Residues target, const QuerySeedIndex& index, const ShapeConfig& shapes) {
  std::vector<SeedCandidate> out;
  if (shapes.shapes.empty() || index.empty()) return out;
  // Codes with bit 5 set where a residue cannot take part in a seed, so a window's validity is
  // one OR over its care positions.
  thread_local std::vector<std::uint8_t> codes;
  codes.resize(target.size());
  for (std::size_t t = 0; t < target.size(); ++t) {
    const auto c = static_cast<std::uint8_t>(target[t]);
    codes[t] = c > 19 ? 32 : c;
  }
  for (const Shape& shape : shapes.shapes) {
    if (shape.span > target.size()) continue;
    const std::uint8_t* pos = shape.positions.data();
    const std::size_t weight = shape.positions.size();
    for (std::size_t t = 0; t + shape.span <= target.size(); ++t) {
      const std::uint8_t* w = codes.data() + t;
      std::uint64_t key = 0;
      unsigned bad = 0;
      for (std::size_t k = 0; k < weight; ++k) {
        const unsigned v = w[pos[k]];
        bad |= v;
        // The same packing as Shape::key_at, on which lookups in the index depend; the mask keeps
        // the flag bit out of the key.
        key = (key << 5) | (v & 31);
      }
      if (bad & 32) continue;
      for (const auto& e : index.lookup(key)) out.push_back({e.query_pos, static_cast<std::uint32_t>(t)});
    }
  }
  return out;
}

// Keeps the candidate with the lowest query position on each diagonal, and returns them by rising
// diagonal.
std::vector<SeedCandidate> group_by_diagonal(std::vector<SeedCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const SeedCandidate& a, const SeedCandidate& b) {
    if (a.diagonal() != b.diagonal()) return a.diagonal() < b.diagonal();
    return a.query_pos < b.query_pos;
  });
  std::vector<SeedCandidate> out;
  for (const auto& c : candidates)
    if (out.empty() || out.back().diagonal() != c.diagonal()) out.push_back(c);
  return out;
}

std::vector<SeedHit> stage0_search(Residues query, Residues target, const Shape& shape) {
  std::vector<SeedHit> out;
  // Also keeps the unsigned subtraction below from wrapping around.
  if (query.size() < shape.span || target.size() < shape.span) return out;
  std::vector<std::optional<std::uint64_t>> target_keys(target.size() - shape.span + 1);
  for (std::size_t t = 0; t < target_keys.size(); ++t) target_keys[t] = shape.key_at(target, t);
  for (std::size_t q = 0; q + shape.span <= query.size(); ++q) {
    const auto key = shape.key_at(query, q);
    // Needed because two empty optionals compare equal: invalid windows of query and target would
    // otherwise match.
    if (!key) continue;
    for (std::size_t t = 0; t < target_keys.size(); ++t)
      if (target_keys[t] == key) out.push_back({static_cast<std::uint32_t>(q), static_cast<std::uint32_t>(t), 0});
  }
  return out;
}

std::size_t HitBuffer::len() const {
  std::lock_guard lock(mutex_);
  return hits_.size();
}

void HitBuffer::push(SeedHit hit) {
  std::lock_guard lock(mutex_);
  hits_.push_back(hit);
}

void HitBuffer::extend(std::vector<SeedHit> hits) {
  std::lock_guard lock(mutex_);
  hits_.insert(hits_.end(), hits.begin(), hits.end());
}

// Takes the hits and leaves an empty buffer under one lock, so a concurrent push lands either in
// this result or in the next.
std::vector<SeedHit> HitBuffer::drain() {
  std::lock_guard lock(mutex_);
  return std::exchange(hits_, {});
}

UngappedExtension ungapped_extend(Residues query, Residues target, const ScoreMatrix& matrix, std::uint32_t qp,
                                  std::uint32_t tp, std::uint32_t window, std::int32_t xdrop) {
  // The processor is asked once, on the first call, and the answer kept.
  static const bool lanes = cpu_has_avx2();
  return lanes ? ungapped_extend_avx2(query, target, matrix, qp, tp, window, xdrop)
               : ungapped_extend_portable(query, target, matrix, qp, tp, window, xdrop);
}

// Scores the window, which has to fit in both sequences, then grows it left and right along the
// diagonal.
UngappedExtension ungapped_extend_portable(Residues query, Residues target, const ScoreMatrix& matrix,
                                           std::uint32_t qp, std::uint32_t tp, std::uint32_t window,
                                           std::int32_t xdrop) {
  auto score = [&](std::size_t q, std::size_t t) { return detail::pair_score(query, target, matrix, q, t); };
  UngappedExtension r;
  const std::int32_t s = detail::window_score(query, target, matrix, qp, tp, window);
  std::int32_t best = s;
  r.query_begin = qp;
  r.target_begin = tp;
  std::int32_t running = s;
  // Signed counters, so that stepping past position 0 ends the loop instead of wrapping.
  for (std::int64_t q = static_cast<std::int64_t>(qp) - 1, t = static_cast<std::int64_t>(tp) - 1; q >= 0 && t >= 0;
       --q, --t) {
    running += score(static_cast<std::size_t>(q), static_cast<std::size_t>(t));
    if (running > best) {
      best = running;
      r.query_begin = static_cast<std::uint32_t>(q);
      r.target_begin = static_cast<std::uint32_t>(t);
    }
    // With best 40 and xdrop 32, the walk goes on at 8 and stops at 7.
    if (best - running > xdrop) break;
  }
  // The right walk starts from the best score, discarding what the left walk lost beyond its best
  // start.
  running = best;
  r.query_end = qp + window;
  r.target_end = tp + window;
  for (std::size_t q = qp + window, t = tp + window; q < query.size() && t < target.size(); ++q, ++t) {
    running += score(q, t);
    if (running > best) {
      best = running;
      // Ends are exclusive, hence q + 1.
      r.query_end = static_cast<std::uint32_t>(q + 1);
      r.target_end = static_cast<std::uint32_t>(t + 1);
    }
    if (best - running > xdrop) break;
  }
  r.score = best;
  return r;
}

}  // namespace orvan::protscan
