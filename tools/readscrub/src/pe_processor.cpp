/*
 * Runs a paired-end job: pairs are read in packs, trimmed, filtered, routed as text to up to seven
 * destinations and counted. One PeRun fills and processes the packs, and one PeSinks batches the
 * resulting text into the writers; detail::run_packs is handed both as callbacks. Counters and
 * scratch buffers live in PeState objects, which are merged after the last pack. The sinks must be
 * finished before an output set created here is committed.
 */
#include <array>
#include <memory>
#include <string>

#include "orvan/base/output_set.hpp"
#include "orvan/readscrub/adapter_trimmer.hpp"
#include "orvan/readscrub/duplicate.hpp"
#include "orvan/readscrub/fastq_reader.hpp"
#include "orvan/readscrub/filter.hpp"
#include "orvan/readscrub/overlap.hpp"
#include "orvan/readscrub/processor.hpp"
#include "orvan/readscrub/run_files.hpp"
#include "orvan/readscrub/umi.hpp"
#include "orvan/readscrub/writer.hpp"
#include "pipeline.hpp"

namespace orvan::readscrub {

namespace {

constexpr std::size_t kPackSize = 1000;
constexpr std::size_t kFlushAt = 1u << 20;

// The seven destinations, in this order everywhere.
enum Dest { OUT1, OUT2, FAILED, UNPAIRED1, UNPAIRED2, MERGED, OVERLAPPED, kDests };

// Only the first count entries belong to the current pack; later ones may still hold pairs from an
// earlier fill.
struct PePack {
  std::vector<Read> r1, r2;
  std::size_t count = 0;
};

struct PeOut {
  std::array<std::string, kDests> text;
  void clear() {
    for (auto& t : text) t.clear();
  }
};

// Counters plus scratch space for processing pairs. The reads, rc2, bits and dups are members so
// that their buffers are reused from one pair or pack to the next.
struct PeState {
  explicit PeState(const Options& o)
      : r1_before(o, false),
        r2_before(o, true),
        r1_after(o, false),
        r2_after(o, true),
        filter(true),
        rules(o),
        umi(o),
        insert_sizes(static_cast<std::size_t>(std::max(o.insert_size_max, 0)) + 1, 0) {}
  Stats r1_before, r2_before, r1_after, r2_after;
  FilterResult filter;
  Filter rules;
  UmiProcessor umi;
  // One bin for each size from 0 to insert_size_max: a maximum of 512 gives 513 bins. A negative
  // maximum counts as 0, which leaves one bin.
  std::vector<std::int64_t> insert_sizes;
  Read c1, c2;
  std::string rc2;
  std::vector<std::uint64_t> bits;
  std::vector<char> dups;
};

// Which destinations are opened.
struct Opened {
  std::array<bool, kDests> on{};
  bool unpaired2_separate = false;
  explicit Opened(const Options& o) {
    on[OUT1] = !o.out1.empty();
    on[OUT2] = !o.out2.empty();
    on[FAILED] = !o.failed_out.empty();
    on[UNPAIRED1] = !o.unpaired1.empty();
    // When both unpaired paths are equal, the file is opened once, as UNPAIRED1, and second reads
    // are sent there as well.
    unpaired2_separate = !o.unpaired2.empty() && o.unpaired2 != o.unpaired1;
    on[UNPAIRED2] = unpaired2_separate;
    on[MERGED] = o.merge.enabled && !o.merge.merged_out.empty();
    on[OVERLAPPED] = !o.overlapped_out.empty();
  }
};

class PeRun {
 public:
  // `threaded`: the insert sizes are a sample, the pairs of every `thread`-th pack.
  PeRun(const Options& o, Duplicate* dup, bool threaded) : o_(o), dup_(dup), opened_(o), threaded_(threaded) {}

  // Returns false once no pair could be read. The vectors grow on first use only, so a reused pack
  // keeps its Read buffers.
  bool read_pack(FastqReaderPair& reader, PePack& pack) {
    if (pack.r1.size() < kPackSize) {
      pack.r1.resize(kPackSize);
      pack.r2.resize(kPackSize);
    }
    pack.count = detail::fill_pack(kPackSize, o_.reads_to_process, taken_,
                                   [&](std::size_t i) { return reader.read(pack.r1[i], pack.r2[i]); });
    return pack.count > 0;
  }

  void work(PeState& st, PePack& pack, std::uint64_t number, PeOut& out) {
    st.bits.resize(pack.count);
    if (dup_) {
      // Taken from the reads as they came in, before any trimming, so duplicates are judged on the
      // raw sequences.
      for (std::size_t i = 0; i < pack.count; ++i) st.bits[i] = dup_->bit_of(pack.r1[i].seq, pack.r2[i].seq);
    }
    detail::mark_duplicates(dup_, sequencer_, o_.duplication.dedup, number, st.bits, st.dups);
    // With 4 threads the packs whose number is a multiple of 4 are sampled. The lower bound of 1
    // avoids a remainder by zero.
    const bool sampled = !threaded_ || number % static_cast<std::uint64_t>(std::max(o_.thread, 1)) == 0;
    for (std::size_t i = 0; i < pack.count; ++i) {
      // Without dedup a marked pair is still processed and written like the others.
      process_pair(st, pack.r1[i], pack.r2[i], st.dups[i] && o_.duplication.dedup, sampled, out);
    }
  }

 private:
  // Text for a destination that is not opened is discarded here, so its buffer stays empty.
  void append(PeOut& out, Dest d, const Read& r) const {
    if (opened_.on[d]) r.append_to_string(out.text[d]);
  }

  // Works on copies, because FAILED receives the reads as they were read, not as they were
  // trimmed. The order of steps matters: overlap positions hold only until one of the copies is
  // cut.
  void process_pair(PeState& st, const Read& r1, const Read& r2, bool dropped, bool sampled, PeOut& out) {
    st.r1_before.stat_read(r1);
    st.r2_before.stat_read(r2);
    Read& c1 = st.c1;
    Read& c2 = st.c2;
    c1 = r1;
    c2 = r2;
    // A pair rejected here has already entered the before statistics, but it is written to no
    // destination, FAILED included.
    if (o_.index_filter.enabled && st.rules.filter_by_index_pair(c1.name, c2.name)) return;
    if (o_.fix_mgi_id) {
      c1.fix_mgi();
      c2.fix_mgi();
    }
    if (o_.umi.enabled) st.umi.process(c1, c2);
    TrimAnswer t1 = st.rules.trim_and_cut(c1, static_cast<std::uint32_t>(o_.trim.trim_front1),
                                          static_cast<std::uint32_t>(o_.trim.trim_tail1));
    TrimAnswer t2 = st.rules.trim_and_cut(c2, static_cast<std::uint32_t>(o_.trim.trim_front2),
                                          static_cast<std::uint32_t>(o_.trim.trim_tail2));
    if (!t1.keep || !t2.keep) {
      // A read that trimming did not keep is classed as TOO_SHORT without further checks; its mate
      // still gets its own verdict. The pair is then booked under the larger code, counting both
      // reads.
      std::uint32_t code1 = t1.keep ? st.rules.pass_filter(c1) : TOO_SHORT;
      std::uint32_t code2 = t2.keep ? st.rules.pass_filter(c2) : TOO_SHORT;
      st.filter.filter_read_stats[std::max(code1, code2)] += 2;
      append(out, FAILED, r1);
      append(out, FAILED, r2);
      return;
    }
    // Has to precede the overlap search: rc2 begins with the end of c2, so a tail cut afterwards
    // would shift the offsets.
    if (o_.poly_g.enabled) {
      auto m = static_cast<std::size_t>(std::max(o_.poly_g.min_len, 0));
      if (c1.seq.size() >= m) polyg::trim_poly_g(c1, st.filter, m);
      if (c2.seq.size() >= m) polyg::trim_poly_g(c2, st.filter, m);
    }

    // The overlap feeds the adapter cut and the correction, the sampled insert sizes and the
    // overlapped regions. The regions are asked for every pair: a pair left out of the sample
    // is analysed for them too, else the file would hold the regions of the sampled packs only.
    const bool trims = o_.adapter.enabled || o_.correction;
    OverlapInfo ov;
    if (trims || sampled || opened_.on[OVERLAPPED]) {
      reverse_complement_into(c2.seq, st.rc2);
      ov = overlap::analyze_rc(c1.seq, st.rc2, o_.overlap_diff_limit, o_.overlap_len_require,
                               static_cast<double>(o_.overlap_diff_percent_limit),
                               trims && o_.adapter.allow_gap_overlap_trimming);
    }
    // Called before the adapter cut, since the size is worked out from the lengths the overlap was
    // found with. The front cuts are passed along to be added back.
    if (sampled) count_insert(st, ov, t1.front, t2.front, c1.seq.size(), c2.seq.size());

    // Must run before adapters are cut, while ov still describes c1 and c2.
    if (o_.correction && ov.overlapped && ov.diff > 0) basecorrector::correct_by_overlap(c1, c2, st.filter, ov);
    if (o_.adapter.enabled) {
      // The known adapter sequences are searched for only when the overlap led to no cut. The
      // adapter list further down is applied in either case.
      if (!adapter_trimmer::trim_by_overlap_result(c1, c2, st.filter, ov, t1.front, t2.front)) {
        if (o_.adapter.has_adapter1) {
          adapter_trimmer::trim_by_sequence(c1, &st.filter, o_.adapter.adapter_sequence, false, 4);
        }
        if (o_.adapter.has_adapter2) {
          adapter_trimmer::trim_by_sequence(c2, &st.filter, o_.adapter.adapter_sequence_r2, true, 4);
        }
      }
      if (!o_.adapter.adapter_list.empty()) {
        adapter_trimmer::trim_by_multi_sequences(c1, st.filter, o_.adapter.adapter_list, false);
        adapter_trimmer::trim_by_multi_sequences(c2, st.filter, o_.adapter.adapter_list, true);
      }
    }
    if (o_.poly_x.enabled) {
      auto m = static_cast<std::size_t>(std::max(o_.poly_x.min_len, 0));
      polyx::trim_poly_x(c1, st.filter, m);
      polyx::trim_poly_x(c2, st.filter, m);
    }
    // Applied after all other cuts, so the maximum length counts the bases that remain. Zero or
    // less means no maximum.
    if (o_.trim.max_len1 > 0) c1.truncate(static_cast<std::size_t>(o_.trim.max_len1));
    if (o_.trim.max_len2 > 0) c2.truncate(static_cast<std::size_t>(o_.trim.max_len2));

    // Set once the pair has been booked by the merge branch, so that the code below does not count
    // it a second time.
    bool filtered = false;
    if (o_.merge.enabled && !c1.seq.empty() && !c2.seq.empty()) {
      // The overlap is searched again because the reads may have been corrected or cut since ov
      // was computed.
      OverlapInfo ov2 = overlap::analyze(c1.seq, c2.seq, o_.overlap_diff_limit, o_.overlap_len_require,
                                         static_cast<double>(o_.overlap_diff_percent_limit));
      std::optional<Read> merged = ov2.overlapped ? overlap::merge_reads(c1, c2, ov2) : std::nullopt;
      if (merged) {
        std::uint32_t code = st.rules.pass_filter(*merged);
        // The merged read stands for both mates, hence 2 for one verdict; its statistics go with
        // those of the first reads.
        st.filter.filter_read_stats[code] += 2;
        if (code == PASSED) {
          st.r1_after.stat_read(*merged);
          if (!dropped) append(out, MERGED, *merged);
        }
        filtered = true;
      } else if (o_.merge.include_unmerged) {
        // Unmerged mates are judged one by one here, so one can reach MERGED while the other
        // fails.
        std::uint32_t code1 = st.rules.pass_filter(c1);
        std::uint32_t code2 = st.rules.pass_filter(c2);
        st.filter.filter_read_stats[code1] += 1;
        st.filter.filter_read_stats[code2] += 1;
        if (code1 == PASSED && !dropped && opened_.on[MERGED]) {
          append(out, MERGED, c1);
          st.r1_after.stat_read(c1);
        }
        if (code2 == PASSED && !dropped && opened_.on[MERGED]) {
          append(out, MERGED, c2);
          st.r2_after.stat_read(c2);
        }
        filtered = true;
      }
    }
    if (!filtered) {
      std::uint32_t code1 = st.rules.pass_filter(c1);
      std::uint32_t code2 = st.rules.pass_filter(c2);
      // A pair gets a single verdict, the larger of the two codes, even when one mate passes and
      // is kept as unpaired.
      st.filter.filter_read_stats[std::max(code1, code2)] += 2;
      if (code1 == PASSED && code2 == PASSED) {
        if (!dropped) {
          st.r1_after.stat_read(c1);
          st.r2_after.stat_read(c2);
          append(out, OUT1, c1);
          append(out, OUT2, c2);
        }
      } else if (code1 == PASSED) {
        // A lone survivor enters the after statistics only if it has a file to go to. Without one
        // it is not written to FAILED either.
        if (!dropped && opened_.on[UNPAIRED1]) {
          append(out, UNPAIRED1, c1);
          st.r1_after.stat_read(c1);
        }
      } else if (code2 == PASSED) {
        if (!dropped) {
          // The second read has its own file if one was opened, else it shares UNPAIRED1. The
          // branch below serves a run that names only the second unpaired file.
          if (opened_.on[UNPAIRED1]) {
            append(out, opened_.unpaired2_separate ? UNPAIRED2 : UNPAIRED1, c2);
            st.r2_after.stat_read(c2);
          } else if (opened_.unpaired2_separate) {
            append(out, UNPAIRED2, c2);
            st.r2_after.stat_read(c2);
          }
        }
      } else {
        append(out, FAILED, r1);
        append(out, FAILED, r2);
      }
    }

    if (opened_.on[OVERLAPPED] && ov.overlapped && !c1.seq.empty() && !c2.seq.empty()) {
      std::size_t start = ov.offset > 0 ? static_cast<std::size_t>(ov.offset) : 0;
      std::size_t len = static_cast<std::size_t>(std::max(ov.overlap_len, 0));
      // ov predates the adapter, poly-X and length cuts, so the region may no longer fit. Offset
      // 40 and length 60 need a c1 of at least 100 bases; a shorter one yields no region.
      if (start + len <= c1.seq.size()) {
        Read region;
        region.name = c1.name + " overlap:" + std::to_string(ov.overlap_len);
        region.seq = c1.seq.substr(start, len);
        region.strand = "+";
        region.quality = c1.quality.substr(std::min(start, c1.quality.size()), len);
        region.append_to_string(out.text[OVERLAPPED]);
      }
    }
  }

  // With a positive offset the insert spans both reads less the shared part: fronts of 5 and 5,
  // two reads of 100 and an overlap of 60 give 150. Otherwise the overlap itself is the insert:
  // the same fronts and an overlap of 80 give 90. Pairs without overlap go into the last bin,
  // which also takes sizes above the maximum.
  void count_insert(PeState& st, const OverlapInfo& ov, std::uint32_t front1, std::uint32_t front2, std::size_t l1,
                    std::size_t l2) const {
    const std::int64_t M = std::max(o_.insert_size_max, 0);
    std::int64_t size;
    if (!ov.overlapped) {
      size = M;
    } else if (ov.offset > 0) {
      size = static_cast<std::int64_t>(front1) + front2 + static_cast<std::int64_t>(l1 + l2) - ov.overlap_len;
    } else {
      size = static_cast<std::int64_t>(front1) + front2 + ov.overlap_len;
    }
    st.insert_sizes[static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, M))] += 1;
  }

  // Held by reference, so the options must outlive the run.
  const Options& o_;
  // Null when duplicate analysis is off; owned by run().
  Duplicate* dup_;
  Opened opened_;
  bool threaded_;
  detail::Sequencer sequencer_;
  // Carried from pack to pack and handed to fill_pack with the read limit, which so applies to the
  // whole run.
  std::uint64_t taken_ = 0;
};

// Costs a full extra pass over the input, through a reader of its own.
std::uint64_t count_pairs(const Options& o) {
  auto reader = FastqReaderPair::open_or_exit(o.in1, o.in2, o.phred64, o.interleaved_in);
  Read a, b;
  return detail::count_to_end([&] { return reader->read(a, b); });
}

// The seven destinations with their batching of at least 1 MiB per write. Each gzip output
// compresses on 4 threads of its own. Only the run on the calling thread splits its outputs.
class PeSinks {
 public:
  PeSinks(const Options& o, bool threaded, base::OutputSet* outputs) {
    const Opened opened(o);
    auto level = o.compression;
    if (!threaded && o.split.enabled && !o.out1.empty()) {
      std::uint64_t per_file = o.split.by_lines
                                   ? static_cast<std::uint64_t>(std::max<std::int64_t>(o.split.records_per_file, 1))
                                   : UINT64_MAX;
      // Counting replaces the value chosen above: 1000 pairs for 4 files give 250 per file. Fewer
      // pairs than files would give 0, which is raised to 1.
      if (o.split.count_reads_first) {
        per_file = count_pairs(o) / static_cast<std::uint64_t>(std::max(o.split.number_of_files, 1));
        if (per_file == 0) per_file = 1;
      }
      auto digits = static_cast<std::uint32_t>(std::max(o.split.prefix_digits, 0));
      main_[0] =
          std::make_unique<OutputWriter>(std::make_unique<SplitWriter>(o.out1, level, digits, per_file, outputs));
      if (!o.out2.empty()) {
        main_[1] =
            std::make_unique<OutputWriter>(std::make_unique<SplitWriter>(o.out2, level, digits, per_file, outputs));
      }
    } else {
      if (!o.out1.empty()) {
        main_[0] = std::make_unique<OutputWriter>(std::make_unique<FastqWriter>(o.out1, level, false, outputs));
      }
      if (!o.out2.empty()) {
        main_[1] = std::make_unique<OutputWriter>(std::make_unique<FastqWriter>(o.out2, level, false, outputs));
      }
    }
    // The order must match Dest. The first two entries are null because the loop starts at FAILED.
    const std::string* paths[kDests] = {
        nullptr, nullptr, &o.failed_out, &o.unpaired1, &o.unpaired2, &o.merge.merged_out, &o.overlapped_out};
    for (int d = FAILED; d < kDests; ++d) {
      if (opened.on[d]) other_[d] = std::make_unique<FastqWriter>(*paths[d], level, false, outputs);
    }
    for (int d = 0; d < kDests; ++d) text_[d].reserve(d <= OUT2 ? kFlushAt : 64u << 10);
  }

  // Text arrives in whole records, so a write never ends in the middle of one. Each destination
  // fills and is written independently of the others.
  void add(const PeOut& out) {
    for (int d = 0; d < kDests; ++d) text_[d] += out.text[d];
    for (int d = OUT1; d <= OUT2; ++d) {
      if (text_[d].size() >= kFlushAt) {
        if (main_[d]) main_[d]->write_string(text_[d]);
        text_[d].clear();
      }
    }
    for (int d = FAILED; d < kDests; ++d) {
      if (text_[d].size() >= kFlushAt && other_[d]) {
        other_[d]->write_string(text_[d]);
        text_[d].clear();
        other_[d]->flush();
      }
    }
  }

  // Must follow the last add(): up to then, text below the flush size exists only in these
  // buffers.
  void finish() {
    for (int d = OUT1; d <= OUT2; ++d) {
      if (!main_[d]) continue;
      if (!text_[d].empty()) main_[d]->write_string(text_[d]);
      text_[d].clear();
      main_[d]->finish();
    }
    for (int d = FAILED; d < kDests; ++d) {
      if (!other_[d]) continue;
      if (!text_[d].empty()) other_[d]->write_string(text_[d]);
      text_[d].clear();
      other_[d]->finish();
    }
  }

 private:
  std::array<std::unique_ptr<OutputWriter>, 2> main_;
  // Indexed by Dest like text_; the slots for OUT1 and OUT2 stay empty because main_ serves them.
  std::array<std::unique_ptr<FastqWriter>, kDests> other_;
  std::array<std::string, kDests> text_;
};

// With a null outputs it creates, declares and commits a set of its own. A set passed in is only
// written to, and committing it is left to the caller.
ProcessResult run(const Options& o, bool threaded, base::OutputSet* outputs) {
  std::optional<base::OutputSet> own;
  if (!outputs) {
    own.emplace(o.dont_overwrite);
    declare_run_files(o, *own, false);
    outputs = &*own;
  }
  std::unique_ptr<Duplicate> dup;
  if (o.duplication.enabled) dup = std::make_unique<Duplicate>(o.duplication.accuracy);
  auto reader = FastqReaderPair::open_or_exit(o.in1, o.in2, o.phred64, o.interleaved_in);
  PeSinks sinks(o, threaded, outputs);
  PeRun job(o, dup.get(), threaded);

  std::vector<std::unique_ptr<PeState>> states = detail::run_packs<PePack, PeOut, PeState>(
      threaded, o.thread - 1, [&](PePack& p) { return job.read_pack(*reader, p); },
      [&] { return std::make_unique<PeState>(o); },
      [&](PeState& st, PePack& p, std::uint64_t n, PeOut& out) { job.work(st, p, n, out); },
      [&](PeOut& out) { sinks.add(out); });
  // Writes the remaining text and finishes the writers, which has to happen before the commit
  // below.
  sinks.finish();
  if (own) own->commit();

  std::vector<Stats> b1, b2, a1, a2;
  std::vector<FilterResult> filters;
  std::vector<std::int64_t> hist(static_cast<std::size_t>(std::max(o.insert_size_max, 0)) + 1, 0);
  for (auto& s : states) {
    // The statistics are moved out, so the states must not be used for them after this loop.
    b1.push_back(std::move(s->r1_before));
    b2.push_back(std::move(s->r2_before));
    a1.push_back(std::move(s->r1_after));
    a2.push_back(std::move(s->r2_after));
    filters.push_back(std::move(s->filter));
    for (std::size_t i = 0; i < hist.size() && i < s->insert_sizes.size(); ++i) hist[i] += s->insert_sizes[i];
  }
  ProcessResult r{std::nullopt,
                  Stats::merge(std::move(b1)),
                  Stats::merge(std::move(b2)),
                  Stats::merge(std::move(a1)),
                  Stats::merge(std::move(a2)),
                  FilterResult::merge(filters),
                  std::move(hist)};
  if (dup) r.duplication_rate = dup->rate();
  return r;
}

}  // namespace

ProcessResult PairEndProcessor::process_single(const Options& o, base::OutputSet* outputs) {
  return run(o, false, outputs);
}
ProcessResult PairEndProcessor::process_threaded(const Options& o, base::OutputSet* outputs) {
  return run(o, true, outputs);
}
// Runs threaded from 2 threads up; with fewer, the work stays on the calling thread, where output
// splitting is available.
ProcessResult PairEndProcessor::process(const Options& o, base::OutputSet* outputs) {
  return run(o, o.thread >= 2, outputs);
}

}  // namespace orvan::readscrub
