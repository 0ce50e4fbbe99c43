/*
 * Reads single-end records in packs, trims and filters them, and writes the passed and failed text
 * in input order. process builds the duplicate, the sinks, the run and the reader, then hands
 * callbacks to detail::run_packs, which calls read_pack, work and the sinks' add. Each worker
 * counts in an SeState of its own, so those counters need no lock; the duplicate and the sequencer
 * are shared by the workers. The states are merged into the result once the sinks have finished.
 */
#include <memory>
#include <string>

#include "orvan/base/output_set.hpp"
#include "orvan/readscrub/adapter_trimmer.hpp"
#include "orvan/readscrub/duplicate.hpp"
#include "orvan/readscrub/fastq_reader.hpp"
#include "orvan/readscrub/filter.hpp"
#include "orvan/readscrub/processor.hpp"
#include "orvan/readscrub/run_files.hpp"
#include "orvan/readscrub/writer.hpp"
#include "pipeline.hpp"

namespace orvan::readscrub {

namespace {

constexpr std::size_t kPackSize = 1000;
// Compared after a whole pack has been appended, so the text handed to a writer may be longer than
// this.
constexpr std::size_t kFlushAt = 1u << 20;

// The vector keeps its full size from pack to pack so that the reads' strings are reused; entries
// from count on are left over from earlier packs and must not be read.
struct SePack {
  std::vector<Read> reads;
  std::size_t count = 0;
};

struct SeOut {
  std::string passed;
  std::string failed;
  void clear() {
    passed.clear();
    failed.clear();
  }
};

// One worker's counters and scratch space. copy, bits and dups are members so that their storage
// is reused from read to read and from pack to pack.
struct SeState {
  SeState(const Options& o) : before(o, false), after(o, false), filter(false), rules(o) {}
  Stats before, after;
  FilterResult filter;
  Filter rules;
  Read copy;
  std::vector<std::uint64_t> bits;
  std::vector<char> dups;
};

class SeRun {
 public:
  SeRun(const Options& o, Duplicate* dup) : o_(o), dup_(dup) {}

  // Runs on one thread, so taken_ needs no lock. With reads_to_process at 2500 the packs hold
  // 1000, 1000 and 500 reads; the next call takes none and returns false, which ends the run.
  bool read_pack(FastqReader& reader, SePack& pack) {
    if (pack.reads.size() < kPackSize) pack.reads.resize(kPackSize);
    pack.count = detail::fill_pack(kPackSize, o_.reads_to_process, taken_,
                                   [&](std::size_t i) { return reader.try_read(pack.reads[i]); });
    return pack.count > 0;
  }

  void work(SeState& st, SePack& pack, std::uint64_t number, SeOut& out) {
    // Needed even without a duplicate: mark_duplicates takes the number of flags from the size of
    // bits.
    st.bits.resize(pack.count);
    if (dup_) {
      // Hashes are worked out before the pack waits for its turn, so only the marking itself is
      // serialised.
      for (std::size_t i = 0; i < pack.count; ++i) st.bits[i] = dup_->bit_of(pack.reads[i].seq);
    }
    detail::mark_duplicates(dup_, sequencer_, o_.duplication.dedup, number, st.bits, st.dups);
    for (std::size_t i = 0; i < pack.count; ++i) {
      // Without dedup a duplicate still counts towards the rate but is processed like any other
      // read.
      process_read(st, pack.reads[i], st.dups[i] && o_.duplication.dedup, out);
    }
  }

 private:
  // Works on a copy, because the failed output takes the read as it was before trimming. A dropped
  // duplicate still counts in the before statistics and the filter counters, but not in the after
  // statistics, and its text goes nowhere.
  void process_read(SeState& st, const Read& raw, bool dropped, SeOut& out) {
    const bool has_out = o_.to_stdout || !o_.out1.empty();
    const bool has_failed = !o_.failed_out.empty();
    st.before.stat_read(raw);
    Read& c = st.copy;
    c = raw;
    TrimAnswer t = st.rules.trim_and_cut(c, static_cast<std::uint32_t>(o_.trim.trim_front1),
                                         static_cast<std::uint32_t>(o_.trim.trim_tail1));
    if (!t.keep) {
      st.filter.filter_read_stats[TOO_SHORT] += 1;
      if (!dropped && has_failed) raw.append_to_string(out.failed);
      return;
    }
    // The clamp to 0 comes before the cast: a negative min_len would otherwise turn into a huge
    // length that no read reaches.
    if (o_.poly_g.enabled && c.seq.size() >= static_cast<std::size_t>(std::max(o_.poly_g.min_len, 0))) {
      polyg::trim_poly_g(c, st.filter, static_cast<std::size_t>(std::max(o_.poly_g.min_len, 0)));
    }
    if (o_.adapter.enabled) {
      if (o_.adapter.has_adapter1) {
        adapter_trimmer::trim_by_sequence(c, &st.filter, o_.adapter.adapter_sequence, false, 4);
      }
      if (!o_.adapter.adapter_list.empty()) {
        adapter_trimmer::trim_by_multi_sequences(c, st.filter, o_.adapter.adapter_list, false);
      }
    }
    // The steps depend on each other: poly-X trimming sees the read with its adapters already cut,
    // the length cap applies to what is left, and pass_filter judges the final form.
    if (o_.poly_x.enabled) polyx::trim_poly_x(c, st.filter, static_cast<std::size_t>(std::max(o_.poly_x.min_len, 0)));
    if (o_.trim.max_len1 > 0) c.truncate(static_cast<std::size_t>(o_.trim.max_len1));
    std::uint32_t code = st.rules.pass_filter(c);
    st.filter.filter_read_stats[code] += 1;
    if (dropped) return;
    // A read trimmed down to nothing is never written as passed, whatever its code; its raw text
    // goes to the failed output if there is one.
    if (code == PASSED && !c.seq.empty()) {
      st.after.stat_read(c);
      if (has_out) c.append_to_string(out.passed);
    } else if (has_failed) {
      raw.append_to_string(out.failed);
    }
  }

  const Options& o_;
  Duplicate* dup_;
  detail::Sequencer sequencer_;
  std::uint64_t taken_ = 0;
};

// Reads the whole input through a reader of its own, so the main reader still starts at the first
// record.
std::uint64_t count_records(const Options& o) {
  auto reader = FastqReader::open_or_exit(o.in1, o.phred64);
  Read r;
  return detail::count_to_end([&] { return reader->try_read(r); });
}

// The passed-read and failed-read destinations with their 1 MiB batching. Each gzip output
// compresses on 4 threads of its own.
class SeSinks {
 public:
  // Standard output wins over out1 and over splitting. With neither, out_ stays null and passed
  // text is discarded.
  SeSinks(const Options& o, base::OutputSet* outputs) {
    if (o.to_stdout) {
      out_ = std::make_unique<OutputWriter>(std::make_unique<FastqWriter>("", o.compression, true));
    } else if (!o.out1.empty()) {
      if (o.split_applies()) {
        std::uint64_t per_file = static_cast<std::uint64_t>(std::max<std::int64_t>(o.split.records_per_file, 0));
        if (o.split.count_reads_first) {
          // Rounds down: 1000 records over 3 files give 333 per file, while 2 records over 4 files
          // give 0, which is raised to 1.
          per_file = count_records(o) / static_cast<std::uint64_t>(std::max(o.split.number_of_files, 1));
          if (per_file == 0) per_file = 1;
        }
        out_ = std::make_unique<OutputWriter>(std::make_unique<SplitWriter>(
            o.out1, o.compression, static_cast<std::uint32_t>(std::max(o.split.prefix_digits, 0)), per_file, outputs));
      } else {
        out_ = std::make_unique<OutputWriter>(std::make_unique<FastqWriter>(o.out1, o.compression, false, outputs));
      }
    }
    if (!o.failed_out.empty()) {
      failed_ = std::make_unique<FastqWriter>(o.failed_out, o.compression, false, outputs);
    }
    passed_.reserve(kFlushAt);
    failed_text_.reserve(64u << 10);
  }
  // Called from the writing thread alone, in pack order, so the buffers need no lock. They are
  // emptied even when there is no writer, or they would grow with the input.
  void add(const SeOut& out) {
    passed_ += out.passed;
    failed_text_ += out.failed;
    if (passed_.size() >= kFlushAt) {
      if (out_) out_->write_string(passed_);
      passed_.clear();
    }
    if (failed_text_.size() >= kFlushAt) {
      if (failed_) failed_->write_string(failed_text_);
      failed_text_.clear();
    }
  }
  // Writes the text still below the flush size, so it must follow the last add.
  void finish() {
    if (out_) {
      if (!passed_.empty()) out_->write_string(passed_);
      out_->finish();
    }
    if (failed_) {
      if (!failed_text_.empty()) failed_->write_string(failed_text_);
      failed_->finish();
    }
    passed_.clear();
    failed_text_.clear();
  }

 private:
  std::unique_ptr<OutputWriter> out_;
  std::unique_ptr<FastqWriter> failed_;
  std::string passed_, failed_text_;
};

}  // namespace

// When the caller passes no set, one is made, filled and committed here; otherwise the commit is
// left to the caller.
SingleEndResult SingleEndProcessor::process(const Options& o, base::OutputSet* outputs) {
  std::optional<base::OutputSet> own;
  if (!outputs) {
    own.emplace(o.dont_overwrite);
    declare_run_files(o, *own, false);
    outputs = &*own;
  }
  std::unique_ptr<Duplicate> dup;
  if (o.duplication.enabled) dup = std::make_unique<Duplicate>(o.duplication.accuracy);
  SeSinks sinks(o, outputs);
  SeRun run(o, dup.get());
  auto reader = FastqReader::open_or_exit(o.in1, o.phred64);

  // One of the threads is the reader: thread = 4 gives 3 workers and a reader, with this thread
  // writing. Below 2 all steps run on this thread.
  std::vector<std::unique_ptr<SeState>> states = detail::run_packs<SePack, SeOut, SeState>(
      o.thread >= 2, o.thread - 1, [&](SePack& p) { return run.read_pack(*reader, p); },
      [&] { return std::make_unique<SeState>(o); },
      [&](SeState& st, SePack& p, std::uint64_t n, SeOut& out) { run.work(st, p, n, out); },
      [&](SeOut& out) { sinks.add(out); });
  // The remaining text must be out before the commit. A write failure leaves run_packs as an
  // exception and skips both.
  sinks.finish();
  if (own) own->commit();

  std::vector<Stats> before, after;
  std::vector<FilterResult> filters;
  for (auto& s : states) {
    before.push_back(std::move(s->before));
    after.push_back(std::move(s->after));
    filters.push_back(std::move(s->filter));
  }
  SingleEndResult result{std::nullopt, Stats::merge(std::move(before)), Stats::merge(std::move(after)),
                         FilterResult::merge(filters)};
  // Stays empty when duplicates are not evaluated, which differs from a rate of 0.
  if (dup) result.duplication_rate = dup->rate();
  return result;
}

}  // namespace orvan::readscrub
