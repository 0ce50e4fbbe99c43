// Extension of one query against the target list, and the filters and order of its results.
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "orvan/protscan/seed_search.hpp"

namespace orvan::protscan {

namespace {

// Turns seed matches between one query and a list of targets into scored local alignments, then
// filters and orders them. The seeded searches work in three stages: ungapped extension picks one
// anchor per target, a batched score-only pass ranks the anchored targets, and the best get a
// traceback around their anchor. extend_targets_seeded_v2 spreads the stages over TBB tasks, while
// extend_targets_seeded_indexed runs them on the calling thread with a caller's workspace. Seeded
// results come out in stage two rank order, not by E-value.
constexpr double kLn2 = 0.6931471805599453;
constexpr std::size_t kBatch = 16;
constexpr std::int32_t kRankThreshold = 100;
// Most tracebacks per query in the seeded searches. A shorter list is not rescored at 16 bits,
// since nothing has to be cut.
constexpr std::size_t kMaxAligned = 256;

struct SeededTarget {
  std::size_t index;  // in the target list
  std::uint32_t query_anchor, target_anchor;
  std::int32_t ungapped_score;
};

// Bodies run on several threads in no fixed order, so each may write only to slots of its own i.
template <class F>
void for_each_index(std::size_t n, F&& body) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
  });
}

// The best ungapped extension among one target's seed candidates, the run that starts at `i`
// (ordered by target and diagonal: the first candidate of each diagonal stands for it), with its
// anchor at the extension's middle; `i` is left past the run.
struct BestDiagonal {
  // Kept apart from the score, as a real extension may score 0 or less and still give an anchor.
  bool found = false;
  std::int32_t score = 0;
  std::uint32_t query_anchor = 0, target_anchor = 0;
};

// Needs i < all.size(). Each call moves i by at least one entry, which ends the caller's loop.
BestDiagonal best_diagonal(Residues query, Residues target, const ScoreMatrix& matrix,
                           const std::vector<std::pair<std::uint32_t, SeedCandidate>>& all, std::size_t& i) {
  const std::uint32_t t = all[i].first;
  BestDiagonal best;
  for (; i < all.size() && all[i].first == t; ++i) {
    const SeedCandidate& c = all[i].second;
    // The target is compared too, because the last candidate of one target and the first of the
    // next can share a diagonal.
    if (i > 0 && all[i - 1].first == t && all[i - 1].second.diagonal() == c.diagonal()) continue;
    // The scored window of 4 has to fit in both sequences: position 7 of a 10-residue query is
    // skipped.
    if (c.query_pos + 4 > query.size() || c.target_pos + 4 > target.size()) continue;
    const UngappedExtension u = ungapped_extend(query, target, matrix, c.query_pos, c.target_pos, 4, 32);
    // The strict comparison leaves ties with the earlier diagonal. Ends are exclusive and the
    // midpoint rounds down, so an extension over [10, 25) is anchored at 17.
    if (!best.found || u.score > best.score)
      best = {true, u.score, (u.query_begin + u.query_end) / 2, (u.target_begin + u.target_end) / 2};
  }
  return best;
}

}  // namespace

// Works from hsp.score, which has to be final before the call.
void complete_alignment(Hsp& hsp, std::int32_t ordinal, std::size_t query_len, std::size_t target_len,
                        const ScoreMatrix& matrix) {
  hsp.subject_id = static_cast<std::uint32_t>(ordinal);
  hsp.evalue = matrix.evalue(hsp.score, static_cast<std::uint32_t>(query_len), static_cast<std::uint32_t>(target_len));
  // With lambda 0.267 and ln K -3.2, a raw score of 100 gives (26.7 + 3.2) / 0.6931, about 43.1
  // bits.
  hsp.bit_score = (hsp.score * matrix.lambda() - matrix.ln_k()) / kLn2;
}

// Full Smith-Waterman on each target, with no seeding, threshold or cap; results keep list order.
std::vector<Hsp> extend_targets(Residues query, const TargetList& targets, const ScoreMatrix& matrix) {
  std::vector<Hsp> out;
  for (const auto& [residues, ordinal] : targets) {
    auto hsp = smith_waterman_traceback(query, residues, matrix);
    if (!hsp) continue;
    complete_alignment(*hsp, ordinal, query.size(), residues.size(), matrix);
    out.push_back(std::move(*hsp));
  }
  return out;
}

// With target_index the candidates of all targets come from one lookup; with null the query is
// indexed and each target scanned. xdrop matters in Exact mode only.
std::vector<Hsp> extend_targets_seeded_v2(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                          std::size_t band, std::int32_t xdrop, ExtensionMode mode,
                                          const TargetSeedIndex* target_index) {
  // Fast differs from Default here in the band alone, halved but never under 16: 64 becomes 32, 20
  // becomes 16.
  if (mode == ExtensionMode::Fast) band = std::max<std::size_t>(band / 2, 16);
  const ShapeConfig shapes = ShapeConfig::sensitive();

  // Stage one: anchors from the best ungapped diagonal of each target.
  auto anchor = [&](std::size_t t, std::vector<SeedCandidate> candidates) -> std::optional<SeededTarget> {
    const Residues target = targets[t].first;
    std::optional<SeededTarget> seeded;
    // One candidate per diagonal is enough, since ungapped extension from any seed on a diagonal
    // runs along that same diagonal.
    for (const SeedCandidate& c : group_by_diagonal(std::move(candidates))) {
      if (c.query_pos + 4 > query.size() || c.target_pos + 4 > target.size()) continue;
      const UngappedExtension u = ungapped_extend(query, target, matrix, c.query_pos, c.target_pos, 4, 32);
      if (!seeded || u.score > seeded->ungapped_score)
        seeded = SeededTarget{t, (u.query_begin + u.query_end) / 2, (u.target_begin + u.target_end) / 2, u.score};
    }
    return seeded;
  };
  std::vector<std::optional<SeededTarget>> stage1;
  if (target_index != nullptr) {
    // The database-wide index gives each target's candidates directly.
    const auto all = target_index->candidates(query, targets, shapes);
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // [begin, end) of each target's candidates
    // Relies on a target's candidates being adjacent: targets 3, 3, 7 give the runs [0, 2) and [2,
    // 3).
    for (std::size_t i = 0; i < all.size();) {
      std::size_t j = i;
      while (j < all.size() && all[j].first == all[i].first) ++j;
      runs.emplace_back(i, j);
      i = j;
    }
    stage1.resize(runs.size());
    for_each_index(runs.size(), [&](std::size_t r) {
      std::vector<SeedCandidate> candidates;
      for (std::size_t k = runs[r].first; k < runs[r].second; ++k) candidates.push_back(all[k].second);
      stage1[r] = anchor(all[runs[r].first].first, std::move(candidates));
    });
  } else {
    const QuerySeedIndex index = QuerySeedIndex::build(query, shapes);
    if (index.empty()) return {};
    stage1.resize(targets.size());
    for_each_index(targets.size(), [&](std::size_t t) {
      auto candidates = scan_target_seeds(targets[t].first, index, shapes);
      if (!candidates.empty()) stage1[t] = anchor(t, std::move(candidates));
    });
  }
  std::vector<SeededTarget> seeded;
  for (auto& s : stage1)
    if (s) seeded.push_back(*s);
  if (seeded.empty()) return {};

  // Stage two: score-only ranking, sixteen targets per call of the 8-bit kernel.
  std::vector<std::int32_t> scores(seeded.size());
  // char rather than bool: std::vector<bool> packs its flags into shared words, and chunks writing
  // neighbouring flags at once would race.
  std::vector<char> saturated(seeded.size(), 0);
  // Rounded up so that a short last batch is counted: 35 targets make (35 + 15) / 16 = 3 chunks,
  // the third with 3 targets.
  for_each_index((seeded.size() + kBatch - 1) / kBatch, [&](std::size_t chunk) {
    const std::size_t begin = chunk * kBatch, end = std::min(seeded.size(), begin + kBatch);
    std::vector<Residues> views;
    for (std::size_t k = begin; k < end; ++k) views.emplace_back(targets[seeded[k].index].first);
    const auto results = swipe_simd_batch(query, views, matrix);
    for (std::size_t k = begin; k < end; ++k) {
      scores[k] = results[k - begin].score;
      saturated[k] = results[k - begin].saturated;
    }
  });
  std::vector<std::pair<std::size_t, std::int32_t>> kept;
  for (std::size_t k = 0; k < seeded.size(); ++k)
    if (scores[k] >= kRankThreshold) kept.emplace_back(k, scores[k]);
  if (kept.size() > kMaxAligned) {
    // More candidates than can be aligned: the ones at the 8-bit ceiling are told apart by their
    // 16-bit scores (full width when even those saturate), so the best are aligned.
    std::vector<std::size_t> rescore;
    for (const auto& [k, score] : kept)
      if (saturated[k]) rescore.push_back(k);
    for_each_index((rescore.size() + kBatch - 1) / kBatch, [&](std::size_t chunk) {
      const std::size_t begin = chunk * kBatch, end = std::min(rescore.size(), begin + kBatch);
      std::vector<Residues> views;
      for (std::size_t r = begin; r < end; ++r) views.emplace_back(targets[seeded[rescore[r]].index].first);
      const auto results = swipe16_batch(query, views, matrix);
      for (std::size_t r = begin; r < end; ++r) {
        const std::size_t k = rescore[r];
        // The widths escalate per target: a lane that saturates at 16 bits as well is scored again
        // alone by the scalar routine.
        scores[k] = results[r - begin].saturated ? smith_waterman_scalar(query, views[r - begin], matrix).score
                                                 : results[r - begin].score;
      }
    });
    // The sort below reads the copies in kept, so the corrected scores have to reach them first.
    for (auto& [k, score] : kept) score = scores[k];
  }
  // Stability matters: equal scores stay in list order, which also settles who is cut at the
  // limit.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (kept.size() > kMaxAligned) kept.resize(kMaxAligned);

  // Stage three: traceback around the anchor; each worker task reuses its buffers.
  std::vector<std::optional<Hsp>> aligned(kept.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kept.size()), [&](const tbb::blocked_range<std::size_t>& r) {
    // One set of buffers per range of work, since tasks running at the same time must not share
    // them.
    BandedSwBuffers buffers;
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      const SeededTarget& st = seeded[kept[k].first];
      const auto& [residues, ordinal] = targets[st.index];
      std::optional<Hsp> hsp =
          mode == ExtensionMode::Exact
              ? anchored_extend_with_traceback(query, residues, matrix, st.query_anchor, st.target_anchor, band, xdrop)
              : banded_sw_traceback_with_buffers(query, residues, matrix, st.query_anchor, st.target_anchor, band,
                                                 buffers);
      if (hsp) complete_alignment(*hsp, ordinal, query.size(), residues.size(), matrix);
      aligned[k] = std::move(hsp);
    }
  });
  // Gathered in rank order. A target whose traceback finds nothing is not replaced by the next in
  // rank.
  std::vector<Hsp> out;
  for (auto& a : aligned)
    if (a) out.push_back(std::move(*a));
  return out;
}

// The call overwrites ws, so a workspace can serve many calls, one at a time; its vectors keep
// their capacity between queries.
std::vector<Hsp> extend_targets_seeded_indexed(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                               std::size_t band, std::int32_t xdrop, ExtensionMode mode,
                                               const TargetSeedIndex& index, SeededWorkspace& ws) {
  // The stages of extend_targets_seeded_v2 in the same order, one after the other on this thread.
  if (mode == ExtensionMode::Fast) band = std::max<std::size_t>(band / 2, 16);
  // Built on the first call and only read afterwards; C++ guarantees a single initialization even
  // when threads arrive together.
  static const ShapeConfig shapes = ShapeConfig::sensitive();

  // Stage one: the candidates come ordered by target, diagonal and query position, so the first
  // of each diagonal is the one group_by_diagonal keeps.
  index.candidates(query, targets, shapes, ws.candidates);
  ws.stage1_target.clear();
  ws.stage1_query_anchor.clear();
  ws.stage1_target_anchor.clear();
  ws.stage1_score.clear();
  const auto& all = ws.candidates;
  // No increment here: best_diagonal leaves i at the next target's run, also when it finds no
  // anchor, so the continue below still makes progress.
  for (std::size_t i = 0; i < all.size();) {
    const std::uint32_t t = all[i].first;
    const BestDiagonal best = best_diagonal(query, targets[t].first, matrix, all, i);
    if (!best.found) continue;
    ws.stage1_target.push_back(t);
    ws.stage1_query_anchor.push_back(best.query_anchor);
    ws.stage1_target_anchor.push_back(best.target_anchor);
    ws.stage1_score.push_back(best.score);
  }
  const std::size_t n = ws.stage1_target.size();
  if (n == 0) return {};

  // Stage two: score-only ranking, sixteen targets per call of the 8-bit kernel.
  ws.scores.assign(n, 0);
  ws.saturated.assign(n, 0);
  // Two batches of sixteen per call where the processor has the wider lanes; the same scores.
  // The targets go to the lanes by length, so that a batch pads its shorter targets little; a
  // lane's score does not depend on the others, so the scores are those of list order.
  ws.by_length.resize(n);
  for (std::size_t k = 0; k < n; ++k) ws.by_length[k] = static_cast<std::uint32_t>(k);
  std::sort(ws.by_length.begin(), ws.by_length.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::size_t la = targets[ws.stage1_target[a]].first.size(), lb = targets[ws.stage1_target[b]].first.size();
    // The index breaks ties in length, so the order is fully determined though std::sort is not
    // stable.
    return la != lb ? la < lb : a < b;
  });
  // The short batch, if any, takes the shortest targets, so that it pads them least.
  for (std::size_t begin = 0, end = n % (2 * kBatch) ? n % (2 * kBatch) : std::min(n, 2 * kBatch); begin < n;
       begin = end, end = std::min(n, end + 2 * kBatch)) {
    // With 70 targets the batches are [0, 6), [6, 38) and [38, 70); 64 targets leave no remainder
    // and give [0, 32) and [32, 64).
    ws.views.clear();
    for (std::size_t k = begin; k < end; ++k) ws.views.emplace_back(targets[ws.stage1_target[ws.by_length[k]]].first);
    const auto results = swipe_simd_batch32(query, ws.views, matrix);
    for (std::size_t k = begin; k < end; ++k) {
      // Lane k - begin belongs to target by_length[k]; writing through the permutation puts the
      // scores back in list order.
      ws.scores[ws.by_length[k]] = results[k - begin].score;
      ws.saturated[ws.by_length[k]] = results[k - begin].saturated;
    }
  }
  auto& kept = ws.kept;
  kept.clear();
  for (std::size_t k = 0; k < n; ++k)
    if (ws.scores[k] >= kRankThreshold) kept.emplace_back(k, ws.scores[k]);
  if (kept.size() > kMaxAligned) {
    ws.rescore.clear();
    for (const auto& [k, score] : kept)
      if (ws.saturated[k]) ws.rescore.push_back(k);
    for (std::size_t begin = 0; begin < ws.rescore.size(); begin += kBatch) {
      const std::size_t end = std::min(ws.rescore.size(), begin + kBatch);
      ws.views.clear();
      for (std::size_t r = begin; r < end; ++r) ws.views.emplace_back(targets[ws.stage1_target[ws.rescore[r]]].first);
      const auto results = swipe16_batch(query, ws.views, matrix);
      for (std::size_t r = begin; r < end; ++r) {
        const std::size_t k = ws.rescore[r];
        ws.scores[k] = results[r - begin].saturated ? smith_waterman_scalar(query, ws.views[r - begin], matrix).score
                                                    : results[r - begin].score;
      }
    }
    for (auto& [k, score] : kept) score = ws.scores[k];
  }
  // Higher score first, ties in list order (what a stable sort gives, without its buffer).
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  if (kept.size() > kMaxAligned) kept.resize(kMaxAligned);

  // Stage three: traceback around the anchor.
  std::vector<Hsp> out;
  for (const auto& [k, score] : kept) {
    const auto& [residues, ordinal] = targets[ws.stage1_target[k]];
    const std::uint32_t qa = ws.stage1_query_anchor[k], ta = ws.stage1_target_anchor[k];
    std::optional<Hsp> hsp = mode == ExtensionMode::Exact
                                 ? anchored_extend_with_traceback(query, residues, matrix, qa, ta, band, xdrop)
                                 : banded_sw_traceback_with_buffers(query, residues, matrix, qa, ta, band, ws.buffers);
    if (!hsp) continue;
    complete_alignment(*hsp, ordinal, query.size(), residues.size(), matrix);
    out.push_back(std::move(*hsp));
  }
  return out;
}

std::vector<Hsp> extend_targets_seeded(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                       std::size_t band, std::int32_t xdrop) {
  return extend_targets_seeded_v2(query, targets, matrix, band, xdrop, ExtensionMode::Default);
}

std::vector<Hsp> extend_targets_seeded_mode(Residues query, const TargetList& targets, const ScoreMatrix& matrix,
                                            std::size_t band, std::int32_t xdrop, bool exact) {
  return extend_targets_seeded_v2(query, targets, matrix, band, xdrop,
                                  exact ? ExtensionMode::Exact : ExtensionMode::Default);
}

// Keeps at most capacity entries, the best by score, in a heap whose front is the next to give up.
RankingTable::RankingTable(std::size_t capacity) : capacity_(capacity) { heap_.reserve(capacity + 1); }

// A full table takes only a score above its lowest: with capacity 2 holding 50 and 70, another 50
// is refused and 60 replaces the 50. Capacity 0 is tested first, as an empty heap has no front.
void RankingTable::add(std::uint32_t target, std::int32_t score) {
  const auto cmp = std::greater<Entry>();
  if (heap_.size() >= capacity_) {
    if (capacity_ == 0 || score <= heap_.front().score) return;
    std::pop_heap(heap_.begin(), heap_.end(), cmp);
    heap_.pop_back();
  }
  heap_.push_back({score, target});
  std::push_heap(heap_.begin(), heap_.end(), cmp);
}

// Sorts a copy, because sorting heap_ itself by falling score would break the heap order add
// relies on.
std::vector<std::uint32_t> RankingTable::top_targets() const {
  auto entries = heap_;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.score > b.score; });
  std::vector<std::uint32_t> out;
  for (const auto& e : entries) out.push_back(e.target);
  return out;
}

// Takes the first n as they stand, so the list has to be sorted beforehand.
std::vector<Hsp> limit_top_n(std::vector<Hsp> hsps, std::size_t n) {
  if (hsps.size() > n) hsps.resize(n);
  return hsps;
}

// Negative means a comes first. The score settles equal E-values, as between strong hits whose
// E-values have both underflowed to 0.
int cmp_evalue(const Hsp& a, const Hsp& b) {
  if (a.evalue < b.evalue) return -1;
  if (a.evalue > b.evalue) return 1;
  if (a.score > b.score) return -1;
  if (a.score < b.score) return 1;
  return 0;
}

std::vector<Hsp> sort_by_evalue(std::vector<Hsp> hsps) {
  std::stable_sort(hsps.begin(), hsps.end(), [](const Hsp& a, const Hsp& b) { return cmp_evalue(a, b) < 0; });
  return hsps;
}

std::vector<Hsp> filter_by_evalue(std::vector<Hsp> hsps, double max_evalue) {
  // Written as a negated >= so that a NaN E-value is removed too; a hit exactly at the limit
  // stays.
  std::erase_if(hsps, [&](const Hsp& h) { return !(max_evalue >= h.evalue); });
  return hsps;
}

std::vector<Hsp> filter_by_min_bitscore(std::vector<Hsp> hsps, double min_bits) {
  std::erase_if(hsps, [&](const Hsp& h) { return !(h.bit_score >= min_bits); });
  return hsps;
}

std::vector<Hsp> filter_by_min_pident(std::vector<Hsp> hsps, double min_pident) {
  std::erase_if(hsps, [&](const Hsp& h) {
    // A hit without a length has no percentage; it passes, and the division below never sees 0.
    if (h.length < 1) return false;
    return !(static_cast<double>(h.identities) * 100.0 / static_cast<double>(h.length) >= min_pident);
  });
  return hsps;
}

// Greedy: from the highest score down, a hit is kept unless it overlaps an already kept one too
// much on the query or on the subject. Subject ids are not compared.
std::vector<Hsp> cull_hsps(std::vector<Hsp> hsps, double max_overlap) {
  std::stable_sort(hsps.begin(), hsps.end(), [](const Hsp& a, const Hsp& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.query_range2.begin < b.query_range2.begin;
  });
  // The share of the first range that the second covers, so argument order matters: [10, 30)
  // against [20, 100) gives 10 / 20 = 0.5, the reverse 0.125.
  auto fraction = [](std::int32_t b1, std::int32_t e1, std::int32_t b2, std::int32_t e2) {
    const std::int32_t len = e1 - b1;
    // An empty range counts as not overlapped, which also avoids dividing by 0.
    if (len <= 0) return 0.0;
    const std::int32_t overlap = std::max(0, std::min(e1, e2) - std::max(b1, b2));
    return static_cast<double>(overlap) / len;
  };
  std::vector<Hsp> out;
  for (auto& c : hsps) {
    bool drop = false;
    for (const Hsp& k : out) {
      if (fraction(c.query_range2.begin, c.query_range2.end, k.query_range2.begin, k.query_range2.end) > max_overlap ||
          fraction(c.subject_range.begin, c.subject_range.end, k.subject_range.begin, k.subject_range.end) >
              max_overlap) {
        drop = true;
        break;
      }
    }
    if (!drop) out.push_back(std::move(c));
  }
  return out;
}

}  // namespace orvan::protscan
