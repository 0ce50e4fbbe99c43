/*
 * Reads packed queries from a stream, scores each read or read pair against the template index,
 * and writes the resulting hit records to the selection file. Records come from QueryFileReader
 * into CompDna buffers and pass through score_loaded, which collects output in a TaskOutput. With
 * one scorer, each query is read, scored and written in turn. With several threads, queries are
 * copied into a bounded batch, workers fill one output slot per task, and the slots are written in
 * input order. Optional SAM lines for unmapped reads gather in a caller's vector beside the
 * records.
 */
#include "orvan/refhits/selection_stage.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "orvan/base/error.hpp"
#include "orvan/refhits/hit_records.hpp"
#include "orvan/refhits/savekmers.hpp"
#include "orvan/refhits/workers.hpp"

namespace orvan::refhits {

std::optional<std::int32_t> QueryFileReader::read_query(CompDna& seq, Qseqs& header) {
  record_.resize(16);
  // Cleared first because errno is consulted below to tell a broken pipe, which ends the input
  // quietly, from other read errors, which throw.
  errno = 0;
  const std::size_t got = std::fread(record_.data(), 1, 16, file_);
  if (got < 16) {
    if (std::ferror(file_) && errno != EPIPE)
      throw base::Error(std::string("lecture du fichier de requêtes: ") + std::strerror(errno));
    // Nothing read means the stream ended between records, which is the normal end. One to fifteen
    // bytes without a stream error is a cut header and throws.
    if (got == 0 || std::ferror(file_)) {
      seq.seqlen = 0;
      return std::nullopt;
    }
    throw base::Error("tube tronqué dans l'en-tête d'un enregistrement");
  }
  std::int32_t head[4];
  std::memcpy(head, record_.data(), 16);
  const std::int32_t w = head[1], c = head[2], h = head[3];
  // A negative h is legal and its magnitude is the byte count. INT32_MIN and negative w or c skip
  // the body read, so the in-memory reader gets the 16 header bytes alone.
  if (w >= 0 && c >= 0 && h != INT32_MIN) {
    // Sizes are widened before the arithmetic, so negating h cannot overflow. With w=2, c=1, h=-5
    // the body is 16 + 4 + 5 = 25 bytes.
    const std::size_t body = 8 * std::size_t(w) + 4 * std::size_t(c) + std::size_t(h < 0 ? -std::int64_t{h} : h);
    record_.resize(16 + body);
    errno = 0;
    const std::size_t read = std::fread(record_.data() + 16, 1, body, file_);
    if (read < body) {
      if (std::ferror(file_) && errno == EPIPE) {
        seq.seqlen = 0;
        return std::nullopt;
      }
      if (std::ferror(file_)) throw base::Error(std::string("lecture du fichier de requêtes: ") + std::strerror(errno));
      // Trimmed to the bytes that arrived; otherwise the zero filling from the resize would pass
      // for record data and hide the cut.
      record_.resize(16 + read);
    }
  }
  // The in-memory reader checks, grows the buffers and reports a cut body.
  MemPipe one{record_.data(), record_.size(), 0};
  return one.read_query(seq, header);
}

std::string report_anker_time(bool status, double seconds) {
  if (!status) return "# Query ankered\n#\n";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", seconds);
  return std::string("#\n# Total time used ankering query: ") + buf + " s.\n#\n";
}

// Builds the SAM flag of an unmapped read by adding distinct bits. The second read of a pair with
// both unmapped and strand_aware set gets 4 + 1 + 128 + 8 + 16 + 32 = 189; the first read with a
// mapped mate and no strand_aware gets 4 + 1 + 64 = 69.
std::uint32_t unmapped_flag(bool second, bool pair, bool other_unmapped, bool strand_aware) {
  std::uint32_t flag = 4;
  if (pair) flag += 1 + (second ? 128 : 64) + (other_unmapped ? 8 : 0);
  if (strand_aware) flag += 16 + (pair && other_unmapped ? 32 : 0);
  return flag;
}

namespace {

// A copy of a read's used packed words and N positions. A batch's tasks are kept from batch to
// batch, so that their buffers are reused instead of allocated anew for every read.
struct PackedQuery {
  std::vector<std::uint64_t> words;
  std::vector<std::uint32_t> ns;
  std::uint32_t seqlen = 0, complen = 0;

  void assign(const CompDna& d) {
    words.assign(d.words.begin(), d.words.begin() + d.complen);
    // n_list keeps its count in element 0 and the positions after it; ns holds the positions
    // alone, and copy_into puts the count back.
    ns.assign(d.n_list.begin() + 1, d.n_list.begin() + 1 + d.n_list[0]);
    seqlen = d.seqlen;
    complen = d.complen;
  }

  // Buffers of d only grow, so words past complen may still hold an earlier query; seqlen, complen
  // and n_list[0] mark what is valid.
  void copy_into(CompDna& d) const {
    if (d.capacity < seqlen) d = CompDna::with_capacity(seqlen);
    if (d.words.size() < complen) d.words.resize(complen, 0);
    if (d.n_list.size() < ns.size() + 1) d.n_list.resize(ns.size() + 1, 0);
    std::copy(words.begin(), words.end(), d.words.begin());
    d.n_list[0] = static_cast<std::uint32_t>(ns.size());
    std::copy(ns.begin(), ns.end(), d.n_list.begin() + 1);
    d.seqlen = seqlen;
    d.complen = complen;
  }
};

struct SelectionTask {
  PackedQuery first;
  std::string first_header, mate_header;
  PackedQuery mate;  // read only when `paired`
  bool paired = false;
  std::int32_t header_length = 0;

  // Approximate memory of one task, used to bound a batch. An unpaired read with a 10-byte header,
  // 4 packed words and no N counts 168 + 10 + 32 = 210. Mate buffers are skipped when unpaired
  // because they may hold an older task's data.
  std::uint64_t estimate() const {
    std::uint64_t b = 168 + first_header.size() + mate_header.size() + 8 * std::uint64_t{first.complen} +
                      4 * std::uint64_t{first.ns.size()};
    if (paired) b += 8 * std::uint64_t{mate.complen} + 4 * std::uint64_t{mate.ns.size()};
    return b;
  }
};

struct TaskOutput {
  std::string records;
  std::vector<std::uint8_t> sam;
};

// Appends to a string it does not own, which must outlive the stream.
class StringOut : public base::OutputStream {
 public:
  explicit StringOut(std::string& s) : s_(s) {}
  void write(const char* data, std::size_t n) override { s_.append(data, n); }
  void finish() override {}

 private:
  std::string& s_;
};

// Notes which reads reached the sink. A single query written on its reverse strand is written
// from the other buffer, and is written all the same.
class TrackingSink : public HitSink {
 public:
  TrackingSink(HitSink& inner, const CompDna& first, bool pair) : inner_(inner), first_(first), pair_(pair) {}
  void single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
              std::int32_t flag) override {
    inner_.single(templates, read, score, header, flag);
    mark(read);
  }
  void pair(TemplateList templates, const CompDna& a, std::int32_t sa, const Qseqs& ha, const CompDna& b,
            std::int32_t sb, const Qseqs& hb, std::int32_t fa, std::int32_t fb) override {
    inner_.pair(templates, a, sa, ha, b, sb, hb, fa, fb);
    mark(a);
    mark(b);
  }
  bool first_written = false, second_written = false;

 private:
  // Reads are told apart by buffer address, not content: in a pair, a read that is not the first_
  // object counts as the second. Passing a copy of the first read here would mark the wrong one.
  void mark(const CompDna& r) { (&r == &first_ || !pair_ ? first_written : second_written) = true; }
  HitSink& inner_;
  const CompDna& first_;
  bool pair_;
};

void put_file(std::FILE* f, const void* data, std::size_t n) {
  if (n && std::fwrite(data, 1, n, f) != n)
    throw base::Error(std::string("écriture du fichier de sélection: ") + std::strerror(errno));
}

// The per-query procedure on a scorer whose buffers hold the query; `pair` when a mate was read.
void score_loaded(QueryScorer& scorer, bool pair, const SelectionOptions& options, const HashMapRefhits& index,
                  TaskOutput& out) {
  StringOut stream(out.records);
  SparseSink sparse{options.step.decon, static_cast<std::int32_t>(index.db_size), stream,
                    index.prefix_len != 0 || index.prefix != 0, filter_templates};
  SparseHitSink sink(sparse);
  TrackingSink tracking(sink, scorer.read, pair);
  if (pair)
    scorer.pair(tracking);
  else
    scorer.single(tracking);
  // Tracking matters only from here on: without SAM mode 1 and a callback, unmapped reads leave no
  // line.
  if (options.sam_mode != 1 || !options.unmapped_line) return;
  const bool strand_aware = !(index.prefix_len == 0 && index.prefix != 0);
  // Both states are settled before a line is built, since each read's flag also reports its
  // mate's.
  const bool first_unmapped = !tracking.first_written, second_unmapped = pair && !tracking.second_written;
  std::vector<std::uint8_t> codes;
  auto line = [&](const CompDna& d, const Qseqs& h, bool second, bool other) {
    codes.assign(std::size_t{d.seqlen} + 1, 0);
    d.unpack(codes.data());
    options.unmapped_line(out.sam, codes.data(), d.seqlen, h, unmapped_flag(second, pair, other, strand_aware));
  };
  if (first_unmapped) line(scorer.read, scorer.header, false, second_unmapped);
  if (second_unmapped) line(scorer.second, scorer.mate_header, true, first_unmapped);
}

// Loads the task into the worker's own scorer, so the shared task stays unchanged. An unpaired
// task leaves the previous mate in scorer.second, and the paired flag keeps score_loaded from
// reporting it.
void process_task(const SelectionTask& task, QueryScorer& scorer, const SelectionOptions& options,
                  const HashMapRefhits& index, TaskOutput& out) {
  task.first.copy_into(scorer.read);
  if (task.paired) task.mate.copy_into(scorer.second);
  auto header = [](Qseqs& q, const std::string& h) {
    q.assign(reinterpret_cast<const std::uint8_t*>(h.data()), static_cast<std::uint32_t>(h.size()));
  };
  header(scorer.header, task.first_header);
  header(scorer.mate_header, task.mate_header);
  score_loaded(scorer, task.paired, options, index, out);
}

void copy_header(std::string& to, const Qseqs& q) {
  // Only the first q.length bytes are the header; the buffer behind it may be longer.
  to.assign(reinterpret_cast<const char*>(q.bytes.data()), q.length);
}

void print_profile(const char* key, std::uint64_t v) { std::cerr << "# REFHITS_PROFILE\t" << key << '\t' << v << '\n'; }

}  // namespace

// Returns the template sums only in the soft case, and nullopt otherwise. Read, scoring and write
// errors leave as exceptions.
std::optional<std::vector<std::int64_t>> select_templates(const SelectionOptions& options_in,
                                                          const HashMapRefhits& index,
                                                          const std::vector<std::uint32_t>& lengths, std::FILE* queries,
                                                          std::FILE* selection, std::vector<std::uint8_t>& unmapped_sam,
                                                          bool profile) {
  SelectionOptions options = options_in;
  options.step.selection_stage = true;
  // K-mer counting has no one-to-one form on an index of sampled k-mers: there the chained
  // selection counts them.
  if (options.step.count_kmers && (index.prefix_len != 0 || index.prefix != 0)) options.one_to_one = false;
  // The soft case stays on a single scorer whatever the thread count, because the sums returned
  // are those accumulated in that one scorer's state.
  const bool soft = options.step.mem_mode && options.step.proxi < 0;
  QueryFileReader reader(queries);

  if (options.threads < 2 || soft) {
    QueryScorer scorer(options.step, index, lengths, options.one_to_one, options.use_hmm);
    TaskOutput out;
    while (auto h = reader.read_query(scorer.read, scorer.header)) {
      bool pair = false;
      // A negative value announces that the mate is the next record. If the input ends there, the
      // first read is scored as a single one.
      if (*h < 0) pair = reader.read_query(scorer.second, scorer.mate_header).has_value();
      if (*h == 0) continue;  // neither a query nor the first read of a pair
      out.records.clear();
      out.sam.clear();
      score_loaded(scorer, pair, options, index, out);
      put_file(selection, out.records.data(), out.records.size());
      unmapped_sam.insert(unmapped_sam.end(), out.sam.begin(), out.sam.end());
    }
    if (std::fflush(selection) != 0)
      throw base::Error(std::string("écriture du fichier de sélection: ") + std::strerror(errno));
    if (soft) return scorer.state().template_sums;
    return std::nullopt;
  }

  CompDna first = CompDna::with_capacity(1024), mate = CompDna::with_capacity(1024);
  Qseqs first_header, mate_header;
  std::vector<std::unique_ptr<QueryScorer>> workers;
  std::uint64_t total_tasks = 0, peak_tasks = 0, peak_bytes = 0;
  bool finished = false;
  // Slots beyond `used` hold tasks of earlier batches and must not be read.
  std::vector<SelectionTask> batch;  // the first `used` tasks are this batch's
  std::vector<TaskOutput> outputs;
  while (!finished) {
    std::size_t used = 0;
    std::uint64_t bytes = 0;
    while (true) {
      auto h = reader.read_query(first, first_header);
      if (!h) {
        finished = true;
        break;
      }
      if (*h == 0) continue;
      if (used == batch.size()) batch.emplace_back();
      // Taken after the possible emplace_back, which can move the tasks and would invalidate an
      // earlier reference.
      SelectionTask& task = batch[used++];
      task.paired = *h < 0 && reader.read_query(mate, mate_header);
      if (task.paired) {
        task.mate.assign(mate);
        copy_header(task.mate_header, mate_header);
      } else {
        task.mate_header.clear();
      }
      task.first.assign(first);
      copy_header(task.first_header, first_header);
      task.header_length = *h;
      bytes += task.estimate();
      // Checked after the task is added, so a batch takes at least one query however large, and
      // may pass the byte limit by its last task.
      if (used >= kBatchTasks || bytes >= kBatchBytes) break;
    }
    // Reached when the input ends exactly at a batch boundary.
    if (used == 0) break;
    total_tasks += used;
    peak_tasks = std::max<std::uint64_t>(peak_tasks, used);
    peak_bytes = std::max(peak_bytes, bytes);
    if (workers.empty()) {
      // The first batch fixes the worker count for the whole run: 3 tasks with 8 threads make 3
      // workers. Scorers are then reused from batch to batch.
      const std::size_t n = std::min<std::size_t>(used, options.threads);
      for (std::size_t i = 0; i < n; ++i)
        workers.push_back(
            std::make_unique<QueryScorer>(options.step, index, lengths, options.one_to_one, options.use_hmm));
    }
    if (outputs.size() < used) outputs.resize(used);
    for (std::size_t i = 0; i < used; ++i) {
      // score_loaded appends, so leftovers from the previous batch would be written again.
      // Clearing keeps the allocated storage.
      outputs[i].records.clear();
      outputs[i].sam.clear();
    }
    // fetch_add hands each index to one worker, so tasks and output slots need no lock. Errors
    // likewise have one slot per worker.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors(workers.size());
    auto body = [&](std::size_t w) {
      try {
        for (std::size_t i; !failed && (i = next.fetch_add(1)) < used;)
          process_task(batch[i], *workers[w], options, index, outputs[i]);
      } catch (...) {
        errors[w] = std::current_exception();
        // Stops the others from taking further tasks; those already begun run to their end.
        failed = true;
      }
    };
    run_workers(options.pool, workers.size(), body);
    // Rethrown on the calling thread before writing, so a failed batch adds nothing to the
    // selection file, while earlier batches are already written.
    for (auto& e : errors)
      if (e) std::rethrow_exception(e);
    // Written in input order, so the file does not depend on the thread count.
    for (std::size_t i = 0; i < used; ++i) {
      const TaskOutput& o = outputs[i];
      put_file(selection, o.records.data(), o.records.size());
      unmapped_sam.insert(unmapped_sam.end(), o.sam.begin(), o.sam.end());
    }
  }
  // Buffered bytes may fail only when flushed, so a full disk can first show up here.
  if (std::fflush(selection) != 0)
    throw base::Error(std::string("écriture du fichier de sélection: ") + std::strerror(errno));
  if (profile) {
    print_profile("selection_tasks", total_tasks);
    print_profile("peak_buffered_selection_tasks", peak_tasks);
    print_profile("peak_buffered_selection_bytes", peak_bytes);
  }
  return std::nullopt;
}

}  // namespace orvan::refhits
