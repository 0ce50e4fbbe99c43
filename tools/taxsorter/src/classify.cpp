#include "orvan/taxsorter/classify.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace orvan::taxsorter {
namespace {

// Walks `y` up while it is above `x`; ids outside the taxonomy end the walk with "no".
bool ancestor_or_self(std::uint64_t x, std::uint64_t y, const Taxonomy& t) {
  while (y > x) {
    if (y >= t.node_count()) return false;
    y = t.parent(y);
  }
  return y == x;
}

}  // namespace

std::uint64_t lca(std::uint64_t a, std::uint64_t b, const Taxonomy& t) {
  while (a != b) {
    std::uint64_t& larger = a > b ? a : b;
    if (larger >= t.node_count()) return 0;
    larger = t.parent(larger);
  }
  return a;
}

std::uint64_t resolve_tree(const HitCounts& hits, const Taxonomy& t, std::uint64_t total, double confidence) {
  if (hits.empty()) return 0;
  std::uint64_t best = 0;
  std::uint32_t best_score = 0;
  for (const auto& [taxon, _] : hits) {
    std::uint32_t score = 0;
    if (taxon != 0)
      for (const auto& [u, n] : hits)
        if (u != 0 && ancestor_or_self(u, taxon, t)) score += n;
    if (score > best_score) {
      best = taxon;
      best_score = score;
    } else if (score == best_score) {
      if (best == 0)
        best = taxon;
      else if (taxon != 0)
        best = lca(best, taxon, t);
    }
  }
  const double want = std::ceil(confidence * static_cast<double>(total));
  std::uint32_t required = 0;
  if (!std::isnan(want))
    required = want <= 0 ? 0 : want >= 4294967295.0 ? UINT32_MAX : static_cast<std::uint32_t>(want);
  if (best == 0) return 0;
  const auto own = hits.find(best);
  if ((own == hits.end() ? 0u : own->second) >= required) return best;
  for (;;) {
    std::uint32_t clade = 0;
    for (const auto& [u, n] : hits)
      if (u != 0 && ancestor_or_self(best, u, t)) clade += n;
    if (clade >= required) return best;
    if (best >= t.node_count()) return 0;
    best = t.parent(best);
    if (best == 0) return 0;
  }
}

void check_parameters(const Ctx& ctx, std::uint64_t taxon_budget) {
  if (taxon_budget == 0 || ctx.block_bytes == 0 || ctx.revcom_version >= 2 || ctx.k < 0 || ctx.k < ctx.l || ctx.l < 1 ||
      ctx.l > 31)
    throw PipelineError::state("invalid DNA parameters or resource limits");
  if (ctx.block_bytes >
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - static_cast<std::uint64_t>(ctx.k))
    throw PipelineError::limit("window bytes");
}

Progressive::Progressive(const Ctx& ctx, Spool& hit_spool, std::uint64_t taxon_budget)
    : ctx_(ctx),
      runs_(hit_spool),
      scanner_(
          MinimizerScanner::with_params(ctx.k, ctx.l, ctx.spaced_seed_mask, ctx.toggle_mask, ctx.revcom_version != 0)),
      taxon_budget_(taxon_budget),
      mates_expected_(ctx.paired ? 2 : 1) {
  try {
    window_.reserve(static_cast<std::size_t>(ctx.k - 1) + ctx.block_bytes);
  } catch (const std::exception&) {
    throw PipelineError::limit("window allocation");
  }
  mate_lengths_.reserve(2);
}

bool Progressive::one_kmer(std::uint64_t m, bool ambiguous) {
  if (positions_ == UINT32_MAX) throw PipelineError::limit("u32 positions");
  ++positions_;
  std::uint64_t taxon;
  if (ambiguous) {
    taxon = kAmbiguousTaxon;
  } else {
    if (m == cached_minimizer_) {
      taxon = cached_taxon_;
    } else {
      if (ctx_.minimum_hash_value != 0 && fmix64(m) < ctx_.minimum_hash_value) {
        taxon = 0;
      } else {
        try {
          taxon = ctx_.hash->lookup(m);
        } catch (const HashError& e) {
          throw PipelineError::hash(e);
        }
        // A cell names a node of the taxonomy: one past it is a damaged table, whose hits would be
        // counted for a taxon that no output can name.
        if (taxon >= ctx_.taxonomy->node_count())
          throw PipelineError::hash(invalid(fmt::format("hash.tsd holds taxon {}, outside the {} nodes of taxo.tsd",
                                                        taxon, ctx_.taxonomy->node_count())));
        if (taxon != 0) ++hit_groups_;
      }
      cached_minimizer_ = m;
      cached_taxon_ = taxon;
    }
    if (taxon != 0) {
      if (ctx_.quick && hit_groups_ >= ctx_.minimum_hit_groups) {
        quick_stop_.emplace(taxon, mate_lengths_.size());
        return false;
      }
      // Hits mostly come in runs of one taxon: the count of the last one is kept at hand.
      if (taxon != last_hit_taxon_ || last_hit_count_ == nullptr) {
        auto it = hit_counts_.find(taxon);
        if (it == hit_counts_.end()) {
          if (hit_counts_.size() >= taxon_budget_) throw PipelineError::limit("distinct taxon budget");
          it = hit_counts_.emplace(taxon, 0).first;
        }
        last_hit_taxon_ = taxon;
        last_hit_count_ = &it->second;  // an element's address outlives rehashing
      }
      ++*last_hit_count_;
    }
  }
  runs_.push(taxon, *ctx_.taxonomy);
  return true;
}

// After the first k-mer of the run, the others meet the state it left: the minimizer cached with
// its taxon, the taxon's count at hand and its output run open (a quick stop would have come at
// the first). They are counted at once, but near a counter's limit, where each goes in turn so
// that the same k-mer fails.
bool Progressive::kmer_run(std::uint64_t m, bool ambiguous, std::uint32_t count) {
  if (!one_kmer(m, ambiguous)) return false;
  const std::uint32_t rest = count - 1;
  if (rest == 0) return true;
  if (UINT32_MAX - positions_ < rest || !runs_.extend(rest)) {
    for (std::uint32_t i = 0; i < rest; ++i)
      if (!one_kmer(m, ambiguous)) return false;
    return true;
  }
  positions_ += rest;
  if (!ambiguous && cached_taxon_ != 0) *last_hit_count_ += rest;
  return true;
}

void Progressive::scan_chunk(std::span<const std::uint8_t> chunk) {
  window_.insert(window_.end(), chunk.begin(), chunk.end());
  scanner_.load_sequence(window_);
  // The table is far larger than the caches and one lookup barely depends on the last: the
  // minimizers of a batch are scanned first and their cells prefetched, so that the batch's lookups
  // wait on memory side by side. They are then taken in order, exactly as one by one.
  for (;;) {
    // Neighbouring k-mers mostly share their minimizer: one prefetch per change is enough.
    std::uint64_t last = ~std::uint64_t(0);
    const auto* const hash = ctx_.hash;
    std::size_t filled = 0;
    const std::size_t n = scanner_.next_minimizers(kLookAhead, [&](std::uint64_t m, bool ambiguous) {
      if (!ambiguous && m != last && hash != nullptr) {
        hash->prefetch(m);
        last = m;
      }
      ahead_[filled++] = {m, ambiguous};
    });
    for (std::size_t i = 0, j; i < n; i = j) {
      for (j = i + 1;
           j < n && ahead_[j].minimizer == ahead_[i].minimizer && ahead_[j].ambiguous == ahead_[i].ambiguous;)
        ++j;
      if (!kmer_run(ahead_[i].minimizer, ahead_[i].ambiguous, static_cast<std::uint32_t>(j - i))) return;
    }
    if (n < kLookAhead) break;
  }
  // Keep the last k - 1 bytes so the next chunk continues every k-mer seamlessly.
  const std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(ctx_.k - 1), window_.size());
  window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(keep));
}

void Progressive::feed_inner(std::span<const std::uint8_t> bytes) {
  if (closed_ || mate_lengths_.size() >= mates_expected_) throw PipelineError::state("closed or failed record");
  try {
    if (mate_bytes_ > UINT64_MAX - bytes.size()) throw PipelineError::limit("sequence length");
    mate_bytes_ += bytes.size();
    if (quick_stop_) return;
    if (ctx_.block_bytes == 0) {
      std::fputs("chunk size must be non-zero\n", stderr);
      std::abort();
    }
    for (std::size_t at = 0; at < bytes.size() && !quick_stop_; at += ctx_.block_bytes) {
      const std::size_t n = std::min<std::size_t>(ctx_.block_bytes, bytes.size() - at);
      scan_chunk(bytes.subspan(at, n));
    }
  } catch (...) {
    closed_ = true;
    throw;
  }
}

void Progressive::finish_mate_inner() {
  if (closed_ || mate_lengths_.size() >= mates_expected_) throw PipelineError::state("closed or failed record");
  try {
    mate_lengths_.push_back(mate_bytes_);
    mate_bytes_ = 0;
    window_.clear();
    cached_minimizer_ = cached_taxon_ = ~std::uint64_t(0);
    if (mate_lengths_.size() < mates_expected_ && !quick_stop_) runs_.push(kMateBoundary, *ctx_.taxonomy);
  } catch (...) {
    closed_ = true;
    throw;
  }
}

Outcome Progressive::finish() {
  Outcome o;
  finish_into(o);
  return o;
}

void Progressive::reset() {
  runs_.reset();
  hit_counts_.clear();
  last_hit_count_ = nullptr;
  quick_stop_.reset();
  cached_minimizer_ = cached_taxon_ = ~std::uint64_t(0);
  hit_groups_ = 0;
  positions_ = 0;
  window_.clear();
  mate_lengths_.clear();
  mate_bytes_ = 0;
  closed_ = false;
}

void Progressive::finish_into(Outcome& o) {
  if (closed_ || mate_lengths_.size() < mates_expected_) throw PipelineError::state("incomplete or failed record");
  o.taxa.clear();
  for (const auto& [taxon, _] : hit_counts_) o.taxa.push_back(taxon);
  const auto sum_lengths = [&](std::size_t count, const char* what) {
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (s > UINT64_MAX - mate_lengths_[i]) throw PipelineError::limit(what);
      s += mate_lengths_[i];
    }
  };
  if (quick_stop_) {
    o.call = quick_stop_->first;
    o.taxa.push_back(o.call);
    sum_lengths(std::min<std::size_t>(quick_stop_->second + 1, mate_lengths_.size()), "reference quick length");
  } else {
    o.call = resolve_tree(hit_counts_, *ctx_.taxonomy, positions_, ctx_.confidence);
    if (hit_groups_ < ctx_.minimum_hit_groups) o.call = 0;
    sum_lengths(mate_lengths_.size(), "pair length");
  }
  runs_.emit(*ctx_.taxonomy, runs_.current_is_ambiguous());
  o.classified = o.call != 0;
  o.mate_lengths.assign(mate_lengths_.begin(), mate_lengths_.end());
}

LineFields Progressive::line_fields(std::string_view name, const Outcome& o) const {
  LineFields f;
  fill_line_fields(f, name, o);
  return f;
}

void Progressive::fill_line_fields(LineFields& f, std::string_view name, const Outcome& o) const {
  f.name = name;
  f.call = o.call;
  f.mate_lengths.assign(o.mate_lengths.begin(), o.mate_lengths.end());
  f.paired = ctx_.paired;
  f.use_names = ctx_.use_names;
  f.quick = ctx_.quick;
  f.hit_list = {};
}

void work(Spool& hit_spool, Spool& out_spool, std::span<const RecordEntry> entries,
          std::span<const std::uint8_t> buffer, const Ctx& ctx, Counters& counters, std::mutex& counters_lock,
          std::uint64_t taxon_budget, std::atomic<bool>& abort) {
  try {
    out_spool.clear();
    // One classification object, outcome and line per worker, reused record after record.
    std::string scratch;
    std::optional<Progressive> p;
    Outcome o;
    LineFields f;
    for (const RecordEntry& e : entries) {
      if (ctx.cancelled()) throw PipelineError::cancelled();
      if (abort.load(std::memory_order_relaxed)) throw PipelineError::state("batch aborted by another worker");
      hit_spool.clear();
      check_parameters(ctx, taxon_budget);
      if (p)
        p->reset();
      else
        p.emplace(ctx, hit_spool, taxon_budget);
      const auto slice = [&](std::uint64_t from, std::uint64_t to) {
        if (from > to || to > buffer.size()) std::abort();  // the caller's descriptors are wrong
        return buffer.subspan(from, to - from);
      };
      p->feed_inner(slice(e.mate1_start, e.mate1_end));
      p->finish_mate_inner();
      if (ctx.paired) {
        p->feed_inner(slice(e.mate2_start, e.mate2_end));
        p->finish_mate_inner();
      }
      const auto name = slice(e.name_start, e.name_end);
      p->finish_into(o);
      p->fill_line_fields(f, {reinterpret_cast<const char*>(name.data()), name.size()}, o);
      write_line(out_spool, f, *ctx.taxonomy, hit_spool, scratch);
      std::lock_guard lock(counters_lock);
      counters.add(o);
    }
  } catch (...) {
    abort.store(true, std::memory_order_relaxed);
    throw;
  }
}

}  // namespace orvan::taxsorter
