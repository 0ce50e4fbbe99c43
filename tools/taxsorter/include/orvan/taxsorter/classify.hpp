// Per-sequence classification: minimizer hits per taxon, the confidence walk up the taxonomy,
// hit groups and quick mode; one record at a time, fed in chunks of bounded size.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvan/taxsorter/minimizer_scanner.hpp"
#include "orvan/taxsorter/output.hpp"
#include "orvan/taxsorter/pipeline_types.hpp"

namespace orvan::taxsorter {

using HitCounts = std::unordered_map<std::uint64_t, std::uint32_t>;

// Lowest common ancestor by walking the larger id up; 0 when a walk leaves the taxonomy.
std::uint64_t lca(std::uint64_t a, std::uint64_t b, const Taxonomy& taxonomy);

std::uint64_t resolve_tree(const HitCounts& hits, const Taxonomy& taxonomy, std::uint64_t total_kmers,
                           double confidence);

// Throws PipelineError State/Limit when the context cannot classify with this budget.
void check_parameters(const Ctx& ctx, std::uint64_t taxon_budget);

class Progressive {
 public:
  // `hit_spool` receives the record's run-length hit list; it must be empty.
  Progressive(const Ctx& ctx, Spool& hit_spool, std::uint64_t taxon_budget);
  Progressive(const Progressive&) = delete;  // holds a pointer into its own counts
  Progressive& operator=(const Progressive&) = delete;

  void feed_inner(std::span<const std::uint8_t> bytes);
  void finish_mate_inner();
  // Ends the record: decides the call, flushes the last run of the hit list and returns the
  // outcome; the record's line is then written with write_line.
  Outcome finish();
  // The same into `o`, reusing its storage.
  void finish_into(Outcome& o);
  // Fields of the record's line after finish().
  LineFields line_fields(std::string_view name, const Outcome& o) const;
  void fill_line_fields(LineFields& f, std::string_view name, const Outcome& o) const;
  // Makes the object ready for the next record over the same spool, keeping its buffers.
  void reset();
  bool closed() const { return closed_; }
  void close() { closed_ = true; }

 private:
  const Ctx& ctx_;
  Runs runs_;
  MinimizerScanner scanner_;
  HitCounts hit_counts_;
  std::uint64_t last_hit_taxon_ = 0;
  std::uint32_t* last_hit_count_ = nullptr;  // into hit_counts_, for last_hit_taxon_
  std::optional<std::pair<std::uint64_t, std::uint64_t>> quick_stop_;
  std::uint64_t cached_minimizer_ = ~std::uint64_t(0);
  std::uint64_t cached_taxon_ = ~std::uint64_t(0);
  std::uint64_t taxon_budget_;
  std::uint32_t hit_groups_ = 0;
  std::uint32_t positions_ = 0;
  std::vector<std::uint8_t> window_;
  // Minimizers scanned ahead of their lookups (scan_chunk).
  struct Pending {
    std::uint64_t minimizer;
    bool ambiguous;
  };
  static constexpr std::size_t kLookAhead = 32;
  std::array<Pending, kLookAhead> ahead_{};
  std::vector<std::uint64_t> mate_lengths_;
  std::uint64_t mates_expected_;
  std::uint64_t mate_bytes_ = 0;
  bool closed_ = false;

  void scan_chunk(std::span<const std::uint8_t> chunk);
  // False once quick mode stopped the record.
  bool one_kmer(std::uint64_t minimizer, bool ambiguous);
  // `count` neighbouring k-mers of one minimizer and flag, as one_kmer for each in turn.
  bool kmer_run(std::uint64_t minimizer, bool ambiguous, std::uint32_t count);
};

// Classifies a batch of small records; each line goes to `out_spool`, each outcome to the
// counters. Sets `abort` before rethrowing so that other workers stop.
void work(Spool& hit_spool, Spool& out_spool, std::span<const RecordEntry> entries,
          std::span<const std::uint8_t> buffer, const Ctx& ctx, Counters& counters, std::mutex& counters_lock,
          std::uint64_t taxon_budget, std::atomic<bool>& abort);

}  // namespace orvan::taxsorter
