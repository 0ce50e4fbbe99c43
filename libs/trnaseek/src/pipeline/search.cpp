// The per-sequence search. Windows of a record are searched side by side (each strand buffer
// is independent), and their candidates are filed in window order, so the gene list and the
// report never depend on the number of threads.
#include "pipeline/search.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>

#include "detect/detect.hpp"
#include "display/names.hpp"
#include "io/reader.hpp"
#include "orvan/base/thread_pool.hpp"
#include "pipeline/report.hpp"
#include "pipeline/switches.hpp"
#include "pipeline/writer.hpp"

namespace orvan::trnaseek {

namespace {

// Turns a stream of sequence records into gene reports. Search cuts each record into overlapping
// windows, queues copies of them, runs the detector on the wanted strands through a thread pool,
// then files the candidates on the calling thread and reports records from the front of a queue.
// The batch and interactive entry points share this path and differ in the report callback they
// pass and in the batch totals line. A removed gene stays in the list with energy -1, and the
// ordering helper leaves it out.
constexpr std::int64_t kWindowFill = 20000;
constexpr int kBaseOverlap = 122;
constexpr int kTmrnaOverlap = 786;
constexpr std::int64_t kRemovalOverlap = 42;

// One record on its way through the search: its genes, and the progress messages that are
// written when its report is.
struct RecordState {
  RecordInfo info;
  std::vector<Gene> genes;
  std::string log;
  // Windows submitted but not yet filed; submit raises it and flush lowers it.
  std::size_t windows_left = 0;
  // Needed beside windows_left, because a flush in the middle of a long record can bring that
  // count to 0 while more windows are still to come.
  bool all_submitted = false;
};

struct Window {
  RecordState* record = nullptr;
  std::vector<std::uint8_t> sense;
  std::vector<std::uint8_t> complement;
  std::int64_t window_start = 0;
  int scan_offset = 0;
  DetectOutput sense_out, complement_out;
};

using RecordReport = std::function<void(const RecordInfo&, std::vector<Gene>&)>;

// Reads the records into windows and searches batches of windows side by side (records are
// independent too, so a batch may hold windows of several short records); candidates are filed
// and records reported strictly in input order.
class Search {
 public:
  Search(SearchSwitches& sw, base::ThreadPool& pool, bool interactive, RecordReport report)
      : sw_(sw), pool_(pool), interactive_(interactive), report_(std::move(report)), overlap_(window_overlap(sw)) {
    origin_.assign(static_cast<std::size_t>(2 * overlap_), 5);
    // The short circular layout needs the most overlap room: 2 * o2 + L codes with L <= o2, so at
    // most 6 overlaps. Other windows end at kWindowFill plus at most two overlaps.
    window_.assign(static_cast<std::size_t>(kWindowFill + 6 * overlap_ + 16), 5);
  }

  SearchCounts run(SequenceReader& reader) {
    sw_.left_scan_offset = sw_.right_scan_offset = overlap_;
    int number = 0;
    while (reader.next_record(sw_)) {
      auto record = std::make_unique<RecordState>();
      record->info = RecordInfo{reader.name(), reader.length(), ++number, reader.annotations()};
      if (sw_.verbose) {
        record->log = fmt::format("{}\n{} nucleotides in sequence\nMean G+C content = {:.1f}%\n", reader.name(),
                                  reader.length(), 100.0 * reader.gc_fraction());
        if (interactive_) record->log += fmt::format("Using {} genetic code\n", genetic_code_name(sw_.genetic_code));
      }
      RecordState* r = record.get();
      records_.push_back(std::move(record));
      read_windows(reader, *r);
      r->all_submitted = true;
      finish_ready();
    }
    // Searches the last, partly filled batch; without it the final records would keep windows_left
    // above 0 and never be reported.
    flush();
    finish_ready();
    return counts_;
  }

 private:
  // Lays the record out in window_ so that the part between the scan offsets of successive windows
  // covers each position once. Index i of a window is record position ws + i, counted from 1. Code
  // 5 fills what lies beyond the record.
  void read_windows(SequenceReader& reader, RecordState& record) {
    const std::int64_t L = reader.length();
    const std::int64_t o2 = 2 * static_cast<std::int64_t>(overlap_);
    auto next = [&reader] {
      int b = reader.next_base();
      return static_cast<std::uint8_t>(b < 0 ? 5 : b);
    };
    std::int64_t n = 0, ws = 0, delivered = 0;
    if (sw_.linear) {
      std::fill(window_.begin(), window_.begin() + overlap_, 5);
      n = overlap_;
      ws = 1 - overlap_;
    } else if (L > o2) {
      // A circular record starts its scan one overlap in; the first o2 bases are kept so that they
      // can follow the last base and the skipped start is covered there.
      for (std::int64_t i = 0; i < o2; ++i) window_[i] = origin_[i] = next();
      n = o2;
      ws = 1;
      delivered = o2;
    } else {
      // A circle no longer than two overlaps becomes one window: filler, then three copies of the
      // record, then filler. The first o2 codes end with copy one, so index o2 is position 1 and
      // the scan covers exactly copy two.
      std::fill(origin_.begin(), origin_.end(), 5);
      for (std::int64_t i = 0; i < L; ++i) origin_[i] = next();
      n = 0;
      for (std::int64_t i = 0; i < o2 - L; ++i) window_[n++] = 5;
      for (int r = 0; r < 2; ++r)
        for (std::int64_t i = 0; i < L; ++i) window_[n++] = origin_[i];
      for (std::int64_t i = 0; i < o2; ++i) window_[n++] = origin_[i];
      submit(record, n, 1 - o2, static_cast<int>(o2));
      return;
    }
    while (true) {
      bool last = false;
      while (n < kWindowFill) {
        window_[n++] = next();
        ++delivered;
        if (delivered >= L) {
          if (sw_.linear) {
            for (int i = 0; i < overlap_; ++i) window_[n++] = 5;
          } else {
            for (std::int64_t i = 0; i < o2; ++i) window_[n++] = origin_[i];
          }
          last = true;
          break;
        }
      }
      submit(record, n, ws, overlap_);
      if (last) break;
      // Carries the last two overlaps into the next window. With overlap 786, a first circular
      // window of 20000 scans 787 to 19214; the next starts at 18429 and scans from 19215, leaving
      // no gap.
      std::memmove(window_.data(), window_.data() + (n - o2), static_cast<std::size_t>(o2));
      ws += n - o2;
      n = o2;
    }
  }

  void submit(RecordState& record, std::int64_t n, std::int64_t ws, int offset) {
    auto w = std::make_unique<Window>();
    w->record = &record;
    // A copy is needed because window_ is refilled while this window waits in the batch.
    w->sense.assign(window_.begin(), window_.begin() + n);
    w->window_start = ws;
    w->scan_offset = offset;
    ++record.windows_left;
    pending_.push_back(std::move(w));
    if (pending_.size() >= static_cast<std::size_t>(4 * pool_.threads())) flush();
  }

  // One strand of one window; the two strands of a window are independent tasks.
  void detect(Window& w, int strand) const {
    // Each task changes its own copy of the switches, since tasks run at the same time and windows
    // can have different scan offsets.
    SearchSwitches local = sw_;
    local.left_scan_offset = local.right_scan_offset = w.scan_offset;
    thread_local DetectWork work;
    const std::int64_t n = static_cast<std::int64_t>(w.sense.size());
    if (strand == 0) {
      if (sw_.strands != 1) {
        Strand s{w.sense.data(), n};
        tmi_detect(s, local, StrandPlace{w.window_start, 0}, work, w.sense_out);
      }
      return;
    }
    // strands is 0 for sense only, 1 for complement only and 2 for both. The complement is built
    // reversed, base b becoming 3 - b, while codes from 4 up stay as they are.
    if (sw_.strands == 1 || sw_.strands == 2) {
      w.complement.resize(w.sense.size());
      for (std::int64_t i = 0; i < n; ++i) {
        std::uint8_t b = w.sense[static_cast<std::size_t>(i)];
        w.complement[static_cast<std::size_t>(n - 1 - i)] = b < 4 ? static_cast<std::uint8_t>(3 - b) : b;
      }
      Strand s{w.complement.data(), n};
      tmi_detect(s, local, StrandPlace{w.window_start + n, 1}, work, w.complement_out);
    }
    // Swapping with an empty vector gives the memory back now; clear() would keep it until the
    // batch ends.
    std::vector<std::uint8_t>().swap(w.complement);
  }

  // Detection may run in any order, as each task writes only its own strand's buffers. Filing then
  // walks pending_ in submission order on this thread, which keeps gene lists and logs the same
  // for any thread count.
  void flush() {
    if (pending_.empty()) return;
    if (pool_.threads() <= 1) {
      for (auto& w : pending_) {
        detect(*w, 0);
        detect(*w, 1);
      }
    } else {
      pool_.parallel_for(2 * pending_.size(),
                         [this](std::size_t i) { detect(*pending_[i / 2], static_cast<int>(i % 2)); });
    }
    for (auto& w : pending_) {
      RecordState& record = *w->record;
      const std::int64_t length = record.info.length;
      const std::int64_t n = static_cast<std::int64_t>(w->sense.size());
      if (sw_.verbose && length > 0) {
        // Adding length first helps with windows that start before position 1. A circular record
        // of 5000 with overlap 786 has n = 6572 and gives 787 and 786, so it is logged as 787 to
        // 5000 and 1 to 786.
        std::int64_t a = w->window_start + length + w->scan_offset - 1;
        std::int64_t b = w->window_start + length + n - w->scan_offset - 2;
        auto mod = [length](std::int64_t x) {
          std::int64_t r = x % length;
          return r < 0 ? r + length : r;
        };
        std::int64_t first = mod(a) + 1, lastp = mod(b) + 1;
        if (lastp < first) {
          record.log += fmt::format("Searching from {} to {}\nSearching from 1 to {}\n", first, length, lastp);
        } else {
          record.log += fmt::format("Searching from {} to {}\n", first, lastp);
        }
      }
      for (DetectOutput* out : {&w->sense_out, &w->complement_out}) {
        record.log += out->messages;
        for (const Candidate& c : out->candidates)
          assign_slot(record.genes, c.gene, c.place, sw_, length, record.info.name);
      }
      --record.windows_left;
    }
    pending_.clear();
  }

  void finish_ready() {
    // Stops at the first unfinished record, even if later ones are done, to keep input order.
    while (!records_.empty() && records_.front()->all_submitted && records_.front()->windows_left == 0) {
      RecordState& r = *records_.front();
      if (!r.log.empty()) write_error(r.log);
      if (r.genes.empty()) ++counts_.nothing_found;
      if (sw_.max_intron > 0) remove_overlaps(r.genes, sw_, r.info.length);
      report_(r.info, r.genes);
      if (sw_.verbose) write_error(fmt::format("{}\nSearch Finished\n\n", r.info.name));
      ++counts_.searched;
      records_.pop_front();
    }
  }

  SearchSwitches& sw_;
  base::ThreadPool& pool_;
  bool interactive_;
  RecordReport report_;
  int overlap_;
  std::vector<std::uint8_t> origin_;
  std::vector<std::uint8_t> window_;
  std::vector<std::unique_ptr<Window>> pending_;
  std::deque<std::unique_ptr<RecordState>> records_;
  SearchCounts counts_;
};

SearchCounts search_records(SequenceReader& reader, SearchSwitches& sw, bool interactive, RecordReport report) {
  // The pool is declared before the Search that refers to it, so it is destroyed after it.
  base::ThreadPool pool(base::usable_threads(sw.threads, 0));
  Search search(sw, pool, interactive, std::move(report));
  return search.run(reader);
}

}  // namespace

int window_overlap(const SearchSwitches& sw) {
  int o = kBaseOverlap;
  // An intron limit of 3000 gives 3119; without introns 119 is below the base value, so 122
  // stands. The tmRNA search then raises anything smaller to 786.
  if (sw.search_trna || sw.search_mt) o = std::max(sw.max_intron + 119, kBaseOverlap);
  if (sw.search_tmrna && o < kTmrnaOverlap + 1) o = kTmrnaOverlap;
  return o;
}

// Works in two passes over same-strand genes. Intron genes beaten by any overlapping gene go
// first, so they can't knock out others in the second pass: with scores A 120, B 110 (intron) and
// C 100, where B overlaps both but A and C are apart, B goes and C stays.
void remove_overlaps(std::vector<Gene>& genes, const SearchSwitches& sw, std::int64_t length) {
  auto takes_part = [](const Gene& g) { return g.genetype == 0 && g.energy >= 0; };
  auto span_length = [length](const Gene& g) {
    return g.stop < g.start ? g.stop + length - g.start : g.stop - g.start;
  };
  auto comparable = [&](const Gene& a, const Gene& b) {
    if (!sw.intron_overlay) return true;
    std::int64_t la = span_length(a), lb = span_length(b);
    // With intron_overlay on, genes compete only if neither span is more than 2.5 times the other:
    // 75 against 180 compete (360 <= 375), 75 against 190 do not.
    return 2 * la <= 5 * lb && 2 * lb <= 5 * la;
  };
  auto overlap = [length](const Gene& a, const Gene& b) {
    std::int64_t ae = a.stop < a.start ? a.stop + length : a.stop;
    std::int64_t be = b.stop < b.start ? b.stop + length : b.stop;
    return std::min(ae, be) - std::max(a.start, b.start);
  };
  auto remove = [&](Gene& g) {
    if (sw.verbose) {
      std::int64_t start = g.start;
      // Linear numbering is printed without a zero, so start 0 shows as -1.
      if (sw.linear && start < 1) start -= 1;
      write_error(
          fmt::format("Removing {} at {}\n", gene_name(g, true, sw),
                      (g.sense ? fmt::format("c[{},{}]", start, g.stop) : fmt::format("[{},{}]", start, g.stop))));
    }
    // Marking instead of erasing keeps indices and references valid inside the loops.
    g.energy = -1;
  };
  for (std::size_t i = 0; i < genes.size(); ++i) {
    Gene& g = genes[i];
    if (!takes_part(g) || g.nintron <= 0) continue;
    for (std::size_t j = 0; j < genes.size(); ++j) {
      if (j == i) continue;
      const Gene& o = genes[j];
      if (!takes_part(o) || o.sense != g.sense || !comparable(g, o)) continue;
      if (o.energy > g.energy && overlap(g, o) > kRemovalOverlap) {
        remove(g);
        break;
      }
    }
  }
  for (std::size_t i = 0; i < genes.size(); ++i) {
    for (std::size_t j = i + 1; j < genes.size(); ++j) {
      Gene& a = genes[i];
      Gene& b = genes[j];
      if (!takes_part(a)) break;
      if (!takes_part(b) || a.sense != b.sense || !comparable(a, b)) continue;
      // Equal scores leave both genes in place.
      if (overlap(a, b) <= kRemovalOverlap || a.energy == b.energy) continue;
      if (a.energy < b.energy) {
        remove(a);
        break;
      }
      remove(b);
    }
  }
}

std::vector<std::size_t> sort_gene_order(const std::vector<Gene>& genes, std::int64_t length) {
  std::vector<std::size_t> order;
  std::vector<std::int64_t> start_key, stop_key;
  for (std::size_t i = 0; i < genes.size(); ++i) {
    const Gene& g = genes[i];
    if (g.energy < 0) continue;
    order.push_back(i);
    if (g.stop < g.start) {
      // A gene across the origin sorts by the side holding more of it. For length 1000, 980 to 60
      // gets keys -20 and 60 and comes first; 940 to 20 gets 940 and 1020 and comes late.
      if (length - g.start < g.stop) {
        start_key.push_back(g.start - length);
        stop_key.push_back(g.stop);
      } else {
        start_key.push_back(g.start);
        stop_key.push_back(g.stop + length);
      }
    } else {
      start_key.push_back(g.start);
      stop_key.push_back(g.stop);
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      // Orders by start, and for equal starts puts the one reaching further first; the index and
      // both keys must be swapped together.
      if (start_key[j] < start_key[i] || (start_key[j] == start_key[i] && stop_key[j] > stop_key[i])) {
        std::swap(order[i], order[j]);
        std::swap(start_key[i], start_key[j]);
        std::swap(stop_key[i], stop_key[j]);
      }
    }
  }
  return order;
}

SearchCounts search_batch(SequenceReader& reader, SearchSwitches& sw) {
  SearchCounts counts = search_records(reader, sw, false, [&sw](const RecordInfo& r, std::vector<Gene>& genes) {
    // Modes from 2 up write only FASTA genes, so the record header and totals line are left out.
    if (sw.output_mode < 2) sw.output->put(fmt::format(">{}\n", r.name));
    write_batch_record(r, genes, sw);
  });
  if (counts.searched > 1 && sw.output_mode < 2) {
    std::string line = fmt::format(">end \t{} sequences", counts.searched);
    if (sw.search_trna || sw.search_mt) line += fmt::format(" {} tRNA genes", sw.trna_total);
    if (sw.search_tmrna) line += fmt::format(" {} tmRNA genes", sw.tmrna_total);
    if (counts.nothing_found > 0) {
      // The percentage is the share of records with at least one filed gene: 4 searched and 1
      // empty gives 75.00%.
      line += fmt::format(", nothing found in {} sequences, ({:.2f}% sensitivity)", counts.nothing_found,
                          100.0 * (counts.searched - counts.nothing_found) / counts.searched);
    }
    sw.output->put(line + "\n");
  }
  return counts;
}

SearchCounts search_interactive(SequenceReader& reader, SearchSwitches& sw) {
  return search_records(reader, sw, true,
                        [&sw](const RecordInfo& r, std::vector<Gene>& genes) { display_gene_set(r, genes, sw); });
}

}  // namespace orvan::trnaseek
