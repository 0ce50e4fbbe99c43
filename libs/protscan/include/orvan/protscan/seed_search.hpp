// Spaced seed shapes, the query's seed index, seed matches against one target, and the
// extension of one query against the whole target list.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orvan/base/unset_construct.hpp"
#include "orvan/protscan/dp.hpp"

namespace orvan::protscan {

struct Shape {
  std::vector<bool> mask;
  std::vector<std::uint8_t> positions;  // offsets of the care positions
  std::size_t weight = 0, span = 0;
  static Shape from_pattern(std::string_view pattern);
  // Care-position residues, five bits each, first in the highest bits; none when a care
  // position holds a masked or non-standard residue or the window passes the end.
  std::optional<std::uint64_t> key_at(Residues seq, std::size_t pos) const;
};

struct Seed {
  std::uint8_t shape = 0;
  std::uint32_t position = 0;
  std::uint64_t key = 0;
  bool operator==(const Seed&) const = default;
};

struct ShapeConfig {
  std::vector<Shape> shapes;
  static ShapeConfig default_sens();  // two shapes of weight 10
  static ShapeConfig sensitive();     // sixteen shapes of weight 8
  // Shape by shape, position by position.
  std::vector<Seed> iter_seeds(Residues seq) const;
};

std::int32_t seedp_bits(std::int32_t shape_weight, std::int32_t count_a, std::uint32_t count_b);

struct SeedCandidate {
  std::uint32_t query_pos = 0, target_pos = 0;
  std::int64_t diagonal() const { return static_cast<std::int64_t>(query_pos) - target_pos; }
  bool operator==(const SeedCandidate&) const = default;
};

class QuerySeedIndex {
 public:
  struct Entry {
    std::uint8_t shape;
    std::uint32_t query_pos;
  };
  static QuerySeedIndex build(Residues query, const ShapeConfig& shapes);
  // The entries of a key in insertion order; empty when the key is absent.
  std::span<const Entry> lookup(std::uint64_t key) const {
    if (slots_.empty()) return {};
    for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.count == 0) return {};
      if (s.key == key) return {entries_.data() + s.first, s.count};
    }
  }
  bool empty() const { return entries_.empty(); }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t first = 0, count = 0;  // count 0: an empty slot
  };
  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
  }
  std::vector<Slot> slots_;  // open addressing, at most half full
  std::vector<Entry> entries_;
};

std::vector<SeedCandidate> scan_target_seeds(Residues target, const QuerySeedIndex& index, const ShapeConfig& shapes);
// One candidate per diagonal (the smallest query position), ascending diagonals.
std::vector<SeedCandidate> group_by_diagonal(std::vector<SeedCandidate> candidates);

struct UngappedExtension {
  std::uint32_t query_begin = 0, query_end = 0, target_begin = 0, target_end = 0;
  std::int32_t score = 0;
  bool operator==(const UngappedExtension&) const = default;
};
UngappedExtension ungapped_extend(Residues query, Residues target, const ScoreMatrix& matrix, std::uint32_t qp,
                                  std::uint32_t tp, std::uint32_t window, std::int32_t xdrop);
// Its two forms, position by position and eight positions at a time (AVX2 only), exposed so that
// tests hold them to each other.
UngappedExtension ungapped_extend_portable(Residues query, Residues target, const ScoreMatrix& matrix, std::uint32_t qp,
                                           std::uint32_t tp, std::uint32_t window, std::int32_t xdrop);
UngappedExtension ungapped_extend_avx2(Residues query, Residues target, const ScoreMatrix& matrix, std::uint32_t qp,
                                       std::uint32_t tp, std::uint32_t window, std::int32_t xdrop);

// One database record as the extension sees it: its residues and its ordinal.
using TargetList = std::vector<std::pair<std::vector<std::int8_t>, std::int32_t>>;

enum class ExtensionMode : std::uint8_t { Default = 0, Fast = 1, Exact = 2 };

// Storage for the index's large arrays: in huge pages where the system grants them on request,
// so that faulting the arrays in and handing them back at the end take a few hundred page
// operations instead of a hundred thousand (the hand-back runs on one thread).
void* large_array_allocate(std::size_t bytes);
void large_array_release(void* p, std::size_t bytes) noexcept;

// An allocator whose vectors leave new elements uninitialised (for arrays that are written whole
// right after, on the worker pool: the zero fill would run, and fault every page in, on one thread).
template <class T>
struct FillLaterAllocator : orvan::base::UnsetConstruct {
  using value_type = T;
  FillLaterAllocator() = default;
  template <class U>
  FillLaterAllocator(const FillLaterAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(large_array_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { large_array_release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const FillLaterAllocator<U>&) const noexcept {
    return true;
  }
};
template <class T>
using FillLaterVector = std::vector<T, FillLaterAllocator<T>>;

// The seeds of every target of a list, bucketed by a hash of their key: a query then finds the
// targets that share a seed with it without scanning the whole list. Built once per search, on
// the worker pool; the layout is the same whatever the number of workers.
class TargetSeedIndex {
 public:
  // Nothing when the list is too large for the packed entries (2^28 letters).
  static std::optional<TargetSeedIndex> build(const TargetList& targets, const ShapeConfig& shapes);
  // The seed candidates of the query against every target, as (target index, candidate),
  // ordered by target index, then diagonal, then query position; the same pairs as scanning each
  // target with the query's index.
  std::vector<std::pair<std::uint32_t, SeedCandidate>> candidates(Residues query, const TargetList& targets,
                                                                  const ShapeConfig& shapes) const;
  // The same into a list the caller keeps from query to query.
  void candidates(Residues query, const TargetList& targets, const ShapeConfig& shapes,
                  std::vector<std::pair<std::uint32_t, SeedCandidate>>& out) const;
  std::size_t memory_bytes() const {
    return (bucket_start_.size() + entries_.size() + starts_.size() + block_target_.size()) * 4 + checks_.size() * 2 +
           codes_.size();
  }

 private:
  std::size_t bucket_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
  }
  // Sixteen bits of another hash of the key, kept beside each entry.
  static std::uint16_t check_of(std::uint64_t key) {
    return static_cast<std::uint16_t>((key * 0xC2B2AE3D27D4EB4FULL) >> 48);
  }
  int bits_ = 1;
  FillLaterVector<std::uint32_t> bucket_start_;  // bucket b holds entries [start[b], start[b+1])
  FillLaterVector<std::uint32_t> entries_;       // shape in the top 4 bits, global letter offset below
  FillLaterVector<std::uint16_t> checks_;        // check_of of each entry's key
  std::vector<std::uint32_t> starts_;            // global offset of each target's first letter
  std::uint32_t max_length_ = 0;                 // of the longest target
  static constexpr int kBlockBits = 6;
  std::vector<std::uint32_t> block_target_;  // the target of the first letter of each block of 64
  FillLaterVector<std::uint8_t> codes_;      // the targets' residues end to end (32: no seed letter)
};

// What one worker keeps from query to query of a search, so that the seeded extension allocates
// nothing once warm. One search at a time uses one.
struct SeededWorkspace {
  std::vector<std::pair<std::uint32_t, SeedCandidate>> candidates;
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::vector<std::uint32_t> stage1_target, stage1_query_anchor, stage1_target_anchor;
  std::vector<std::int32_t> stage1_score, scores;
  std::vector<char> saturated;
  std::vector<std::pair<std::size_t, std::int32_t>> kept;
  std::vector<std::size_t> rescore;
  std::vector<std::uint32_t> by_length;
  std::vector<Residues> views;
  BandedSwBuffers buffers;
};

// Full traceback against every target, in target-list order.
std::vector<Hsp> extend_targets(Residues query, const TargetList& targets, const ScoreMatrix& matrix);
// Seeds, ungapped anchors, the 8-bit ranking pass (score >= 100, at most 256 targets) and a
// traceback around each anchor; runs on the worker pool, results independent of its size.
// With a target index the seed candidates come from it; the results are the same.
std::vector<Hsp> extend_targets_seeded_v2(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                          std::size_t band, std::int32_t xdrop, ExtensionMode mode,
                                          const TargetSeedIndex* index = nullptr);
// The same on the calling thread alone, with the given index and a workspace of the caller's
// worker: the form for searches that spread their queries over the pool.
std::vector<Hsp> extend_targets_seeded_indexed(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                               std::size_t band, std::int32_t xdrop, ExtensionMode mode,
                                               const TargetSeedIndex& index, SeededWorkspace& workspace);

// The seeded extension in the default mode, and in the exact mode when `exact` is set.
std::vector<Hsp> extend_targets_seeded(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                       std::size_t band, std::int32_t xdrop);
std::vector<Hsp> extend_targets_seeded_mode(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                            std::size_t band, std::int32_t xdrop, bool exact);

struct SeedHit {
  std::uint32_t query_pos = 0, target_pos = 0;
  std::int32_t score = 0;
  bool operator==(const SeedHit&) const = default;
};
// Every pair of equal seeds of one shape, by ascending query then target position.
std::vector<SeedHit> stage0_search(Residues query, Residues target, const Shape& shape);

// A list of seed hits shared by threads; every operation holds the lock throughout.
class HitBuffer {
 public:
  std::size_t len() const;
  bool is_empty() const { return len() == 0; }
  void push(SeedHit hit);
  void extend(std::vector<SeedHit> hits);
  std::vector<SeedHit> drain();

 private:
  mutable std::mutex mutex_;
  std::vector<SeedHit> hits_;
};

// The targets with the best scores, at most `capacity` of them.
class RankingTable {
 public:
  explicit RankingTable(std::size_t capacity);
  // Ignored when full and the score does not beat the smallest kept one.
  void add(std::uint32_t target, std::int32_t score);
  // Kept targets by descending score.
  std::vector<std::uint32_t> top_targets() const;

 private:
  struct Entry {
    std::int32_t score;
    std::uint32_t target;
    bool operator>(const Entry& o) const { return score != o.score ? score > o.score : target > o.target; }
  };
  std::vector<Entry> heap_;  // smallest on top
  std::size_t capacity_;
};

std::vector<Hsp> limit_top_n(std::vector<Hsp> hsps, std::size_t n);

// Sets subject_id, e-value and bit score of a kernel's alignment.
void complete_alignment(Hsp& hsp, std::int32_t ordinal, std::size_t query_len, std::size_t target_len,
                        const ScoreMatrix& matrix);

// Result filters and order.
std::vector<Hsp> filter_by_evalue(std::vector<Hsp> hsps, double max_evalue);
std::vector<Hsp> filter_by_min_bitscore(std::vector<Hsp> hsps, double min_bits);
std::vector<Hsp> filter_by_min_pident(std::vector<Hsp> hsps, double min_pident);
// Lower e-value first, then higher score; stable.
std::vector<Hsp> sort_by_evalue(std::vector<Hsp> hsps);
int cmp_evalue(const Hsp& a, const Hsp& b);
std::vector<Hsp> cull_hsps(std::vector<Hsp> hsps, double max_overlap);

}  // namespace orvan::protscan
