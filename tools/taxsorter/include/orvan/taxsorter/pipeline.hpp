// The streaming pipeline: records are read into a fixed arena on the calling thread, classified
// batch by batch on worker threads (one per group of records), and their lines copied to the
// destination in input order. Records too large for the arena are classified as they stream in.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orvan/taxsorter/files.hpp"
#include "orvan/taxsorter/intake.hpp"
#include "orvan/taxsorter/output.hpp"
#include "orvan/taxsorter/plan.hpp"
#include "orvan/taxsorter/record_reader.hpp"
#include "orvan/taxsorter/spool.hpp"

namespace orvan::taxsorter {

struct ScannerParams {
  std::int64_t k = 0, l = 0;
  std::uint64_t spaced_seed_mask = 0, toggle_mask = 0, minimum_hash_value = 0;
  std::uint8_t revcom_version = 1;
};

struct ClassifyOptions {
  double confidence = 0.0;
  std::uint32_t minimum_hit_groups = 2;
  bool quick = false;
};

// Nanoseconds, printed as "1.5s", "15.2ms", "800ns", "0ns".
std::string format_duration(std::uint64_t nanoseconds);

struct Stats {
  std::uint64_t batches = 0;
  std::uint64_t parallel_batches = 0;
  std::uint64_t small_records = 0;
  std::uint64_t long_records = 0;
  std::uint64_t read_time = 0, classify_time = 0, publish_time = 0;  // nanoseconds
  std::string debug() const;
};

class Pipeline {
 public:
  // `lookup` and `taxonomy` stay the caller's and must outlive the pipeline. Throws PipelineError.
  Pipeline(const HashLookup& lookup, const Taxonomy& taxonomy, const ScannerParams& scanner,
           const ClassifyOptions& options, bool paired, bool use_names, const Plan& plan, const std::string& spool_dir,
           const std::atomic<std::uint8_t>* cancel = nullptr);
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;
  ~Pipeline();

  // Classifies every record of one input (or mate pair); `mate` is given exactly in paired mode.
  void run_inner(Reader& reader, Reader* mate, LineSink& destination);
  // Classifies and publishes the pending batch.
  void flush(LineSink& destination);

  const Counters& counters() const { return counters_; }
  const Stats& stats() const { return stats_; }
  const Plan& plan() const { return plan_; }

 private:
  struct Worker {
    Spool hits;
    Spool out;
  };
  Spool name_spool_;
  std::unique_ptr<Spool> long_hit_spool_;
  Spool* long_slot_ = nullptr;
  Arena arena_;
  std::vector<RecordEntry> entries_;
  std::vector<std::size_t> bounds_;
  std::vector<Worker> workers_;
  Stats stats_;
  Ctx ctx_;
  Plan plan_;
  Counters counters_;
  std::mutex counters_lock_;
  std::string scratch_;

  void finish_long(Rec& rec, LineSink& destination);
  void run_groups(std::size_t groups);
};

}  // namespace orvan::taxsorter
