/*
 * Reads records into a shared arena, classifies them in batches on several threads and writes the
 * result lines in input order. Small records become entries that refer to the arena; flush splits
 * them into groups, run_groups runs one worker per group, and flush then copies the workers'
 * output spools to the destination one after another. A long record is classified while it is read
 * and written directly, after the small records waiting before it. Statistics are kept along the
 * way.
 */
#include "orvan/taxsorter/pipeline.hpp"

#include <pthread.h>

#include <chrono>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <system_error>

#include "orvan/base/numfmt.hpp"

namespace orvan::taxsorter {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t since(Clock::time_point t0) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

// A sink over a spool or destination for the long record's name, which may have spilled.
struct SinkRef {
  LineSink& sink;
  void write_all(std::string_view s) { sink.write_all(s); }
};

// One worker thread with a chosen stack reservation.
class WorkerThread {
 public:
  template <class F>
  explicit WorkerThread(std::size_t stack_bytes, F&& body) : body_(std::forward<F>(body)) {
    // The new thread may run before this constructor returns. That works because body_ and the
    // other members are initialized before the constructor's body begins.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
#if defined(__SANITIZE_ADDRESS__)
    stack_bytes *= 8;  // instrumented frames are several times larger
#endif
    // pthread_attr_setstacksize rejects a size below PTHREAD_STACK_MIN, which would leave the
    // default size in force.
    if (stack_bytes < static_cast<std::size_t>(PTHREAD_STACK_MIN)) stack_bytes = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, stack_bytes);
    error_ = pthread_create(&thread_, &attr, &WorkerThread::entry, this);
    pthread_attr_destroy(&attr);
  }
  // The running thread holds a pointer to this object, so its address must not change.
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { join(); }
  int start_error() const { return error_; }
  void join() {
    // Joining a thread twice, or one that never started, is undefined; the two flags let the
    // destructor call join again after an explicit join.
    if (error_ == 0 && !joined_) {
      pthread_join(thread_, nullptr);
      joined_ = true;
    }
  }

 private:
  std::function<void()> body_;
  pthread_t thread_{};
  int error_ = 0;
  bool joined_ = false;
  // An exception that leaves the body would terminate the process, so the body must catch its own.
  static void* entry(void* self) {
    static_cast<WorkerThread*>(self)->body_();
    return nullptr;
  }
};

}  // namespace

std::string format_duration(std::uint64_t ns) { return base::format_duration_ns(ns); }

std::string Stats::debug() const {
  return "Stats { batches: " + std::to_string(batches) + ", parallel_batches: " + std::to_string(parallel_batches) +
         ", small_records: " + std::to_string(small_records) + ", long_records: " + std::to_string(long_records) +
         ", read_time: " + format_duration(read_time) + ", classify_time: " + format_duration(classify_time) +
         ", publish_time: " + format_duration(publish_time) + " }";
}

// Reserves the buffers the plan allows before any input is read, and reports failed index and
// arena allocations as limit errors. The lookup, the taxonomy and the cancel flag are kept as
// pointers and must outlive the pipeline.
Pipeline::Pipeline(const HashLookup& lookup, const Taxonomy& taxonomy, const ScannerParams& scanner,
                   const ClassifyOptions& options, bool paired, bool use_names, const Plan& plan,
                   const std::string& spool_dir, const std::atomic<std::uint8_t>* cancel)
    : name_spool_(spool_dir, 1, 1), plan_(plan) {
  // A small-record size above the arena size could never pass the free-space test in run_inner,
  // even with an empty arena.
  if (plan.threads == 0 || plan.small_record_bytes > plan.arena_bytes) throw PipelineError::state("invalid plan");
  try {
    entries_.reserve(static_cast<std::size_t>(plan.max_records));
  } catch (const std::exception&) {
    throw PipelineError::limit("record index allocation");
  }
  workers_.reserve(static_cast<std::size_t>(plan.threads));
  for (std::uint64_t i = 0; i < plan.threads; ++i) {
    Spool hits(spool_dir, static_cast<std::size_t>(plan.hit_buffer), plan.worker_spool_limit);
    hits.set_count_only(options.quick);
    Spool out(spool_dir, static_cast<std::size_t>(plan.out_buffer), plan.worker_spool_limit);
    workers_.push_back(Worker{std::move(hits), std::move(out)});
  }
  long_hit_spool_ =
      std::make_unique<Spool>(spool_dir, static_cast<std::size_t>(plan.hit_buffer), plan.long_spool_limit);
  long_hit_spool_->set_count_only(options.quick);
  long_slot_ = long_hit_spool_.get();
  arena_.bytes.reset(new (std::nothrow) std::uint8_t[plan.arena_bytes]);
  if (!arena_.bytes) throw PipelineError::limit("arena allocation");
  arena_.capacity = plan.arena_bytes;
  bounds_.reserve(static_cast<std::size_t>(plan.threads) + 1);
  // Replaces the one-byte spool from the initializer list, now that the plan has been checked.
  name_spool_ = Spool(spool_dir, static_cast<std::size_t>(plan.name_buffer), plan.long_spool_limit);

  ctx_.k = scanner.k;
  ctx_.l = scanner.l;
  ctx_.spaced_seed_mask = scanner.spaced_seed_mask;
  ctx_.toggle_mask = scanner.toggle_mask;
  ctx_.minimum_hash_value = scanner.minimum_hash_value;
  ctx_.revcom_version = scanner.revcom_version;
  ctx_.hash = &lookup;
  ctx_.block_bytes = plan.block_bytes;
  ctx_.cancel = cancel;
  ctx_.taxonomy = &taxonomy;
  ctx_.confidence = options.confidence;
  ctx_.minimum_hit_groups = options.minimum_hit_groups;
  ctx_.quick = options.quick;
  ctx_.paired = paired;
  ctx_.use_names = use_names;
}

Pipeline::~Pipeline() = default;

void Pipeline::run_inner(Reader& reader, Reader* mate, LineSink& destination) {
  if ((mate != nullptr) != ctx_.paired) throw PipelineError::state("mate reader does not match paired mode");
  for (;;) {
    if (ctx_.cancelled()) throw PipelineError::cancelled();
    // Flushing before the read guarantees the next record small_record_bytes of free arena and a
    // slot within the reserved index.
    if (arena_.capacity - arena_.fill < plan_.small_record_bytes || entries_.size() >= plan_.max_records)
      flush(destination);
    const auto t0 = Clock::now();
    Rec rec(ctx_, arena_, name_spool_, long_slot_, plan_.long_taxa, plan_.small_record_bytes);
    bool more = read_mate(reader, rec, 0);
    // Mates pair by position: a mate input that ends before or after the first one has lost reads.
    if (ctx_.paired && (more ? !read_mate(*mate, rec, 1) : another_record_follows(*mate))) {
      rec.drop();
      const Reader& shorter = more ? *mate : reader;
      const Reader& longer = more ? reader : *mate;
      throw PipelineError::io(shorter.name + ": mate input ends after record " + std::to_string(shorter.records) +
                              " while " + longer.name + " goes on (unequal mate files)");
    }
    if (!more) {
      rec.drop();
      break;
    }
    if (!rec.is_long()) {
      entries_.push_back(rec.entry());
      stats_.read_time += since(t0);
      ++stats_.small_records;
      continue;
    }
    const Outcome o = rec.progressive().finish();
    stats_.read_time += since(t0);
    // The waiting small records came earlier in the input, so their lines must go out before this
    // one.
    flush(destination);
    try {
      // The line goes straight to the destination: name and hit list may have spilled to disk.
      scratch_.assign(o.call != 0 ? "C\t" : "U\t");
      destination.write_all(scratch_);
      const auto [before_last, last] = name_spool_.tail();
      std::uint64_t name_len = name_spool_.total();
      // Only the copied length shrinks: a 12-byte name that ends in a mate suffix is written as
      // its first 10 bytes, and the spool stays as it is.
      if (drops_mate_suffix(ctx_.paired, name_len, before_last, last)) name_len -= 2;
      SinkRef sink{destination};
      name_spool_.copy_prefix(sink, name_len);
      const LineFields f = rec.progressive().line_fields({}, o);
      scratch_.clear();
      append_line_fields(scratch_, f, *ctx_.taxonomy);
      write_hit_column(sink, f, *ctx_.taxonomy, rec.hit_spool(), scratch_);
    } catch (...) {
      // The record gives back what it holds on the failing path as well as on the normal one
      // below.
      rec.give_back();
      throw;
    }
    rec.give_back();
    counters_.add(o);
    ++stats_.long_records;
  }
  reader.drain();
  if (mate != nullptr) mate->drain();
  // The last batch is usually only partly full, so the tests in the loop have not flushed it.
  flush(destination);
}

// Runs each group on its own worker and returns only after the started threads have ended. A
// single group runs on the calling thread, where its exceptions propagate directly.
void Pipeline::run_groups(std::size_t groups) {
  std::atomic<bool> abort{false};
  const std::span<const std::uint8_t> buffer = arena_.view();
  const auto run_group = [&](std::size_t j) {
    const std::span<const RecordEntry> group(entries_.data() + bounds_[j], bounds_[j + 1] - bounds_[j]);
    work(workers_[j].hits, workers_[j].out, group, buffer, ctx_, counters_, counters_lock_, plan_.worker_taxa, abort);
  };
  if (groups == 1) {
    run_group(0);
    return;
  }
  std::vector<std::optional<PipelineError>> errors(groups);
  // Threads write their own elements without a lock. vector<bool> would pack several flags into
  // one word and make those writes race.
  std::vector<char> panicked(groups, 0);
  // Declared after the result vectors, so that on an early exit the threads are joined before the
  // vectors they write to are destroyed.
  std::vector<std::unique_ptr<WorkerThread>> threads;
  threads.reserve(groups);
  std::optional<PipelineError> start_failure;
  for (std::size_t j = 0; j < groups; ++j) {
    auto t = std::make_unique<WorkerThread>(static_cast<std::size_t>(plan_.worker_stack), [&, j] {
      try {
        run_group(j);
      } catch (const PipelineError& e) {
        errors[j] = e;
      } catch (...) {
        panicked[j] = 1;
        abort.store(true, std::memory_order_relaxed);
      }
    });
    if (t->start_error() != 0) {
      // Groups from j on will not run, so the batch cannot complete; the threads already started
      // are told to stop and are still joined below.
      abort.store(true, std::memory_order_relaxed);
      start_failure = PipelineError::io(std::system_category().message(t->start_error()));
      break;
    }
    threads.push_back(std::move(t));
  }
  // The error slots may be read only after this point.
  for (auto& t : threads) t->join();
  std::optional<PipelineError> retained, aborted;
  for (std::size_t j = 0; j < threads.size(); ++j) {
    std::optional<PipelineError> e = errors[j];
    if (panicked[j]) e = PipelineError::state("worker panicked");
    if (!e) continue;
    // The text is compared literally and must match what a stopped worker throws. Otherwise the
    // consequence of a failure could be reported in place of its cause.
    if (e->kind() == PipelineError::Kind::State && e->text() == "batch aborted by another worker") {
      if (!aborted) aborted = e;
    } else if (!retained) {
      retained = e;
    }
  }
  // A worker's own error comes first, taken from the lowest group, then a failed thread start, and
  // an abort message only if nothing else explains it.
  if (retained) throw *retained;
  if (start_failure) throw *start_failure;
  if (aborted) throw *aborted;
}

// Splits the batch into consecutive groups of roughly equal arena bytes, at most one per thread,
// classifies them and publishes their output.
void Pipeline::flush(LineSink& destination) {
  const std::size_t n = entries_.size();
  if (n == 0) {
    arena_.fill = 0;
    return;
  }
  const std::size_t g = static_cast<std::size_t>(std::min<std::uint64_t>(n, plan_.threads));
  const std::uint64_t t = arena_.fill;
  bounds_.assign(1, 0);
  std::size_t w = 1;
  if (g >= 2) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t end = std::max(entries_[i].mate1_end, entries_[i].mate2_end);
      // Cuts once the bytes reach the next share and enough records remain for the other groups.
      // Ends 100, 200, 300, 400 with g = 2 give bounds 0, 2, 4. Ends 10, 1000 give a single group:
      // the first record is below 500, and after the second none is left.
      if (w < g && end >= (t / g) * w && n - 1 - i >= g - w) {
        bounds_.push_back(i + 1);
        ++w;
      }
    }
  }
  bounds_.push_back(n);
  const std::size_t groups = bounds_.size() - 1;
  const auto t0 = Clock::now();
  try {
    run_groups(groups);
  } catch (...) {
    stats_.classify_time += since(t0);
    throw;
  }
  stats_.classify_time += since(t0);
  const auto t1 = Clock::now();
  SinkRef sink{destination};
  // Copying starts only after every group has succeeded, so a failed batch adds no lines. Going by
  // group number restores input order, whichever worker finished first.
  for (std::size_t j = 0; j < groups; ++j) workers_[j].out.copy_prefix(sink, workers_[j].out.total());
  // The entries refer to arena bytes, so both are emptied together, and only once the output is
  // copied.
  arena_.fill = 0;
  entries_.clear();
  stats_.publish_time += since(t1);
  ++stats_.batches;
  if (groups > 1) ++stats_.parallel_batches;
}

}  // namespace orvan::taxsorter
