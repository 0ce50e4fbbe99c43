// LinClust and the cascade of stricter rounds. The pair tests of one step are independent of one
// another, so they run in parallel; every decision depends only on the pair and the entries as
// they stood before the step, which keeps the mapping identical for any thread count.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <numeric>

#include "orvan/protscan/cluster.hpp"

namespace orvan::protscan::cluster {
namespace {

constexpr std::uint64_t fmix64(std::uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

constexpr std::size_t kGrain = 256;

// Smallest index in [begin, end) that passes `test`, or `end`; blocks are tried in order and the
// tests inside one block run in parallel.
template <class Test>
std::size_t first_passing(std::size_t begin, std::size_t end, const Test& test) {
  constexpr std::size_t kBlock = 8192;
  for (std::size_t lo = begin; lo < end; lo += kBlock) {
    const std::size_t hi = std::min(end, lo + kBlock);
    std::atomic<std::size_t> best{hi};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(lo, hi, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end() && i < best.load(std::memory_order_relaxed); ++i)
        if (test(i)) {
          std::size_t cur = best.load(std::memory_order_relaxed);
          while (i < cur && !best.compare_exchange_weak(cur, i)) {
          }
          break;
        }
    });
    if (best.load() < hi) return best.load();
  }
  return end;
}

}  // namespace

bool validate_pair(std::span<const std::int8_t> centroid, std::span<const std::int8_t> member, double approx_id,
                   double member_cover, bool mutual) {
  const std::size_t overlap = std::min(centroid.size(), member.size());
  if (overlap == 0) return false;
  // The coverage tests need no residue, so they go first; the result is the same in any order.
  const double cover = static_cast<double>(overlap) / static_cast<double>(member.size()) * 100;
  if (member_cover > cover) return false;
  if (mutual) {
    const double centroid_cover = static_cast<double>(overlap) / static_cast<double>(centroid.size()) * 100;
    if (member_cover > centroid_cover) return false;
  }
  // Blocks of 64 residues (a vectorisable count); stops as soon as even all remaining residues
  // matching could not reach the identity, the usual fate of an unrelated candidate.
  const double total = static_cast<double>(overlap);
  std::size_t matches = 0, p = 0;
  while (p < overlap) {
    const std::size_t stop = std::min(overlap, p + 64);
    std::size_t block = 0;
    for (; p < stop; ++p) block += ((centroid[p] ^ member[p]) & 0x1f) == 0 ? 1 : 0;
    matches += block;
    if (approx_id > static_cast<double>(matches + (overlap - p)) / total) return false;
  }
  return !(approx_id > static_cast<double>(matches) / total);
}

std::vector<std::uint64_t> extract_kmer_hashes(std::span<const std::int8_t> seq, std::uint8_t k) {
  const std::size_t len = seq.size();
  if (len < k) return {};
  if (k == 0) return std::vector<std::uint64_t>(len + 1, 0);
  // Rolling form of h = h * 31 + code over the k residues, in wrapping arithmetic.
  std::uint64_t top = 1;  // 31^(k-1)
  for (std::uint8_t i = 1; i < k; ++i) top *= 31;
  std::vector<std::uint64_t> out;
  out.reserve(len - k + 1);
  std::uint64_t h = 0;
  for (std::size_t i = 0; i < k; ++i) h = h * 31 + (static_cast<std::uint8_t>(seq[i]) & 0x1f);
  out.push_back(fmix64(h));
  for (std::size_t s = 1; s + k <= len; ++s) {
    h -= top * (static_cast<std::uint8_t>(seq[s - 1]) & 0x1f);
    h = h * 31 + (static_cast<std::uint8_t>(seq[s + k - 1]) & 0x1f);
    out.push_back(fmix64(h));
  }
  return out;
}

std::vector<std::uint64_t> extract_minimizers(std::span<const std::int8_t> seq, std::uint8_t k, std::size_t count) {
  std::vector<std::uint64_t> h = extract_kmer_hashes(seq, k);
  std::sort(h.begin(), h.end());
  h.erase(std::unique(h.begin(), h.end()), h.end());
  if (h.size() > count) h.resize(count);
  return h;
}

namespace {
std::vector<std::vector<std::uint64_t>> all_sketches(std::span<const ClusterSeq> seqs, std::uint8_t k,
                                                     std::size_t count) {
  std::vector<std::vector<std::uint64_t>> sketches(seqs.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, seqs.size(), 64), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) sketches[i] = extract_minimizers(seqs[i], k, count);
  });
  return sketches;
}

InverseIndex index_of(const std::vector<std::vector<std::uint64_t>>& sketches) {
  InverseIndex index;
  for (std::size_t i = 0; i < sketches.size(); ++i)
    for (const std::uint64_t v : sketches[i]) index[v].push_back(i);
  return index;
}
}  // namespace

InverseIndex build_inverse_index(std::span<const ClusterSeq> seqs, std::uint8_t k, std::size_t count) {
  return index_of(all_sketches(seqs, k, count));
}

ClusterMapping run_linclust(std::span<const ClusterSeq> seqs, const LinclustConfig& config) {
  const std::size_t n = seqs.size();
  ClusterMapping mapping = ClusterMapping::new_unclustered(n);
  if (n == 0) return mapping;
  const auto sketches = all_sketches(seqs, config.kmer_size, config.num_minimizers);
  // The inverse index as one sorted run of (value, sequence) pairs: far fewer allocations than a
  // map of lists, and each value's sequences still come in ascending order.
  std::vector<std::pair<std::uint64_t, std::size_t>> index;
  for (std::size_t i = 0; i < n; ++i)
    for (const std::uint64_t v : sketches[i]) index.emplace_back(v, i);
  std::sort(index.begin(), index.end());
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return seqs[a].size() > seqs[b].size(); });
  auto& entries = mapping.entries;
  // stamp[c] == s + 1: c is already among the candidates of s.
  std::vector<std::size_t> stamp(n, 0);
  std::vector<std::size_t> candidates;
  for (const std::size_t s : order) {
    if (entries[s] != -1) continue;
    entries[s] = static_cast<std::int64_t>(s);
    candidates.clear();
    for (const std::uint64_t v : sketches[s]) {
      auto it = std::lower_bound(index.begin(), index.end(), std::pair<std::uint64_t, std::size_t>{v, 0});
      for (; it != index.end() && it->first == v; ++it) {
        const std::size_t c = it->second;
        if (c != s && stamp[c] != s + 1 && entries[c] == -1) {
          stamp[c] = s + 1;
          candidates.push_back(c);
        }
      }
    }
    const auto test = [&](std::size_t c) {
      if (validate_pair(seqs[s], seqs[c], config.approx_id, config.member_cover, config.mutual_cover))
        entries[c] = static_cast<std::int64_t>(s);
    };
    if (candidates.size() < 2 * kGrain) {
      for (const std::size_t c : candidates) test(c);
    } else {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, candidates.size(), kGrain),
                        [&](const tbb::blocked_range<std::size_t>& r) {
                          for (std::size_t i = r.begin(); i < r.end(); ++i) test(candidates[i]);
                        });
    }
  }
  return mapping;
}

ClusterMapping run_linclust_scaffold(std::int64_t count) { return ClusterMapping::new_singletons(count); }

ClusterMapping run_cascaded_scaffold(std::int64_t count, const CascadedConfig&) {
  return ClusterMapping::new_singletons(count);
}

ClusterMapping run_cascaded(std::span<const ClusterSeq> seqs, const CascadedConfig& config) {
  const std::size_t n = seqs.size();
  if (n == 0) return {};
  if (config.identity_steps.empty()) return ClusterMapping::new_singletons(static_cast<std::int64_t>(n));
  const auto cover_of = [&](std::size_t r) {
    return r < config.coverage_steps.size() ? config.coverage_steps[r] : 80.0;
  };
  ClusterMapping mapping =
      config.linclust_first
          ? run_linclust(seqs, LinclustConfig{config.identity_steps[0], cover_of(0), config.num_minimizers,
                                              config.kmer_size, config.mutual_cover})
          : ClusterMapping::new_singletons(static_cast<std::int64_t>(n));
  auto& entries = mapping.entries;
  std::vector<char> evict(n);
  for (std::size_t r = 1; r < config.identity_steps.size(); ++r) {
    const double identity = config.identity_steps[r], cover = cover_of(r);
    const auto passes = [&](std::size_t centroid, std::size_t member) {
      return validate_pair(seqs[centroid], seqs[member], identity, cover, config.mutual_cover);
    };
    // Eviction reads the entries as they stood at the start of the round.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kGrain), [&](const tbb::blocked_range<std::size_t>& br) {
      for (std::size_t j = br.begin(); j < br.end(); ++j) {
        const std::int64_t t = entries[j];
        evict[j] = t != -1 && t != static_cast<std::int64_t>(j) && !passes(static_cast<std::size_t>(t), j);
      }
    });
    std::vector<std::size_t> evicted;
    for (std::size_t j = 0; j < n; ++j)
      if (evict[j]) {
        evicted.push_back(j);
        entries[j] = -1;
      }
    // First fit by smallest centroid index; a sequence that founded a cluster earlier in this pass
    // is a possible centroid for the ones after it.
    for (const std::size_t t : evicted) {
      const std::size_t b = first_passing(
          0, n, [&](std::size_t b) { return b != t && entries[b] == static_cast<std::int64_t>(b) && passes(b, t); });
      entries[t] = static_cast<std::int64_t>(b < n ? b : t);
    }
  }
  return mapping;
}

CascadedConfig cascade_for(double approx_id, double member_cover, bool mutual_cover, std::uint8_t kmer_size) {
  CascadedConfig c;
  c.identity_steps.clear();
  // Every looser step below the identity asked for; an identity that is not a number is below
  // none, so it runs after all three.
  for (const double step : {0.3, 0.5, 0.7})
    if (!(approx_id <= step)) c.identity_steps.push_back(step);
  c.identity_steps.push_back(approx_id);
  c.coverage_steps.assign(c.identity_steps.size(), member_cover);
  c.num_minimizers = 20;
  c.linclust_first = true;
  c.mutual_cover = mutual_cover;
  c.kmer_size = kmer_size;
  return c;
}

}  // namespace orvan::protscan::cluster
