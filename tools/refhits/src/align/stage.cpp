/*
 * Takes queries from the binary anker stream through alignment to the raw fragment stream and
 * keeps score totals per template. align_and_assemble reads batches with read_task and lets
 * workers run query_step on them; the calling thread then writes the outputs in input order and
 * folds the workers' totals into the caller's. Each worker owns its workspace, totals and a cache
 * of template indexes, backed by a shared table that loads an index on first use. With mem_mode
 * set, kmer_score_mode writes records straight from the k-mer scores without aligning.
 */
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "../utils/raw_read.hpp"
#include "orvan/base/error.hpp"
#include "orvan/refhits/align_stage.hpp"
#include "orvan/refhits/db_switch.hpp"
#include "orvan/refhits/workers.hpp"

namespace orvan::refhits::stage {
namespace {

using orvan::base::Error;

using raw_read::le32;
using raw_read::read_exact;
using raw_read::read_some;

// A short write throws, so the run does not continue with a damaged stream; errors that the buffer
// still hides surface at the final fflush.
void write_out(std::FILE* f, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    throw Error(std::string("raw fragment stream: ") + std::strerror(errno));
}

// Writes the lowest byte first, whatever the byte order of the machine.
void put32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
}

// One query: a single read or a pair, as read from the anker stream.
struct Task {
  AnkerRead first;
  std::optional<AnkerRead> mate;
  std::int32_t score = 0;
  std::int32_t mate_score = 0;           // non-zero exactly for a pair
  std::vector<std::int32_t> candidates;  // the list the query is aligned against
};

// Reads the next query; false at the end of the stream.
bool read_task(std::FILE* f, Task& t, bool parallel) {
  const auto s = read_anker_record(f, t.first);
  if (!s) return false;
  t.score = *s;
  t.mate.reset();
  t.mate_score = 0;
  t.candidates = t.first.candidates;
  // An empty list in the first record means that its mate follows and carries the list for both.
  // If the stream ends there, the query stays a single read with no candidates.
  if (t.first.candidates[0] == 0) {
    AnkerRead m;
    if (const auto s2 = read_anker_record(f, m)) {
      t.mate_score = *s2 == 0 ? 0 : std::abs(*s2);
      // A mate with k-mer score 0 leaves a single read: the serial mode aligns it against the
      // list that came with the mate, the parallel mode against its own empty list.
      if (t.mate_score != 0 || !parallel) t.candidates = m.candidates;
      t.mate = std::move(m);
    }
  }
  return true;
}

// State of one worker, used by one thread at a time and therefore without locks. Template numbers
// start at 1, so the cache has one entry more than there are templates. Its entries share
// ownership of the indexes with the table.
struct Worker {
  fragments::StageWorkspace ws;
  fragments::ScoreTotals totals;
  std::vector<std::shared_ptr<const align::HashMapCci>> cache;
  Worker(std::size_t templates, const ScoreParams& p) : ws(templates, p), totals(templates), cache(templates + 1) {}
};

struct TaskOutput {
  std::vector<std::uint8_t> records;
  std::string sam, lines;
};

// Holds one index per template for all workers. The loader is kept by reference and has to outlive
// the table.
class SharedIndexTable {
 public:
  SharedIndexTable(std::size_t n, const IndexLoader& loader) : cells_(n + 1), flags_(n + 1), loader_(loader) {}
  const std::shared_ptr<const align::HashMapCci>& get(std::int32_t t) {
    if (t < 1 || static_cast<std::size_t>(t) >= cells_.size())
      throw Error("template " + std::to_string(t) + " outside the database");
    // Threads asking for the same template wait for a single load, while other templates load in
    // parallel. If the loader throws, the flag stays unset and a later request tries again.
    std::call_once(flags_[t], [&] { cells_[t] = loader_(t); });
    return cells_[t];
  }
  std::vector<std::shared_ptr<const align::HashMapCci>>& cells() { return cells_; }

 private:
  std::vector<std::shared_ptr<const align::HashMapCci>> cells_;
  std::vector<std::once_flag> flags_;
  const IndexLoader& loader_;
};

// Aligns one query and collects everything it produces in `out`, without touching the output
// streams, so queries may run in any order. The totals go to the worker.
void query_step(const StageSettings& cfg, const std::vector<std::int32_t>& tlens, Task& task, Worker& w,
                SharedIndexTable& table, TaskOutput& out, bool parallel) {
  const std::int32_t k = cfg.kmer_size;
  fragments::MateRead r1{task.first.codes(), task.first.header, task.first.flag};
  // A first read shorter than k holds no k-mer, and the query then leaves no output at all, mate
  // included.
  if (task.first.len < k) return;
  auto provider = [&](std::int32_t t) -> const align::HashMapCci& {
    if (t < 1 || static_cast<std::size_t>(t) >= w.cache.size() || static_cast<std::size_t>(t) >= tlens.size())
      throw Error("template " + std::to_string(t) + " outside the database");
    auto& c = w.cache[t];
    // The first use of a template by a worker goes through the shared table; later uses take the
    // worker's own pointer without call_once.
    if (!c) c = table.get(t);
    return *c;
  };
  const bool undetermined = task.score < 0;
  auto single = [&]() {
    std::int32_t best = 0;
    if (fragments::align_single(cfg.thresholds, provider, tlens, task.candidates, r1, undetermined, w.ws, w.totals,
                                out.records, &best)) {
      if (cfg.all_mappings)
        write_mapping_line(out.lines, r1.codes.data(), task.first.len, r1.header.data(),
                           static_cast<std::int32_t>(r1.header.size()), task.candidates[0], best, w.ws.start.data(),
                           w.ws.end.data(), w.ws.list1.data());
    } else if (cfg.sam_mode == 1) {
      write_unmapped_sam(out.sam, r1.codes.data(), task.first.len, r1.header.data(),
                         static_cast<std::int32_t>(r1.header.size()), r1.flag);
    }
  };
  // This also covers a mate that was read but has k-mer score 0. Below this line the mate is
  // present.
  if (task.mate_score == 0) return single();
  if (task.mate->len < k) {
    // With a mate shorter than k, the serial mode still aligns the first read alone, and the
    // parallel mode writes nothing for the query.
    if (!parallel) single();
    return;
  }
  fragments::MateRead r2{task.mate->codes(), task.mate->header, task.mate->flag};
  const fragments::PairResult res = fragments::align_pair(cfg.thresholds, cfg.pairing, provider, tlens, task.candidates,
                                                          r1, r2, undetermined, w.ws, w.totals, out.records);
  const fragments::MateRead* reads[2] = {&r1, &r2};
  const std::int32_t bests[2] = {res.best1, res.best2};
  for (int i = 0; i < 2; ++i) {
    // Bit i of the code is set when read i was not written: code 2 means that the first read has a
    // record and the mate gets an unmapped SAM line instead, if asked for.
    const bool unwritten = (res.code >> i) & 1;
    const auto& r = *reads[i];
    if (!unwritten && cfg.all_mappings)
      write_mapping_line(out.lines, r.codes.data(), static_cast<std::int32_t>(r.codes.size()), r.header.data(),
                         static_cast<std::int32_t>(r.header.size()), task.candidates[0], bests[i], w.ws.start.data(),
                         w.ws.end.data(), w.ws.list1.data());
    if (unwritten && cfg.sam_mode == 1)
      write_unmapped_sam(out.sam, r.codes.data(), static_cast<std::int32_t>(r.codes.size()), r.header.data(),
                         static_cast<std::int32_t>(r.header.size()), r.flag);
  }
}

// Hands the collected lines over once they reach the chunk size, which bounds the buffer during
// long runs. The string is not cleared here; that is up to the callback.
void send_mappings(const StageOutputs& o) {
  if (o.all_mappings && o.all_mappings_out && o.all_mappings->size() >= o.all_mappings_chunk)
    o.all_mappings_out(*o.all_mappings);
}

void emit(const StageOutputs& o, TaskOutput& out) {
  write_out(o.raw, out.records);
  if (o.sam) *o.sam += out.sam;
  if (o.all_mappings) *o.all_mappings += out.lines;
  send_mappings(o);
  out.records.clear();
  out.sam.clear();
  out.lines.clear();
}

// Sets the source back to zero as it adds, because workers live on through later batches and their
// scores would otherwise be counted again.
void fold(fragments::ScoreTotals& into, fragments::ScoreTotals& from) {
  for (std::size_t i = 0; i < into.align_score.size() && i < from.align_score.size(); ++i) {
    into.align_score[i] += from.align_score[i];
    into.unique_score[i] += from.unique_score[i];
    from.align_score[i] = from.unique_score[i] = 0;
  }
}

// Credits each query's k-mer score to its candidates and writes records that span whole templates,
// from 0 to the template length. No index is loaded.
void kmer_score_mode(const StageSettings& cfg, const std::vector<std::int32_t>& tlens, std::FILE* anker,
                     const StageOutputs& o, fragments::ScoreTotals& totals) {
  std::fputs("# Collecting k-mer scores.\n", stderr);
  AnkerRead first, mate;
  std::vector<std::uint8_t> out;
  for (;;) {
    const auto s1 = read_anker_record(anker, first);
    // A record with score 0 ends the collection just as the end of the stream does.
    if (!s1 || *s1 == 0) break;
    std::int32_t m = 0;
    bool have_mate = false;
    std::vector<std::int32_t> cand = first.candidates;
    if (first.candidates[0] == 0) {
      if (const auto s2 = read_anker_record(anker, mate)) {
        m = std::abs(*s2);
        have_mate = true;
        cand = mate.candidates;
      }
    }
    // The mate has been consumed by now, so skipping a short read leaves the stream at the next
    // query.
    if (first.len < cfg.kmer_size) continue;
    const std::int32_t n = cand[0];
    // The count turns negative when the first read's score is negative and the last candidate is
    // positive: with candidates 5, 7, 9 and a score of -40, c is -3.
    const std::int32_t c = (*s1 < 0 && n > 0 && cand[n] > 0) ? -n : n;
    std::vector<std::int32_t> starts(n, 0), ends(n);
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t t = std::abs(cand[i + 1]);
      if (t < 1 || static_cast<std::size_t>(t) >= tlens.size() ||
          static_cast<std::size_t>(t) >= totals.align_score.size())
        throw Error("template " + std::to_string(t) + " outside the database");
      ends[i] = tlens[t];
    }
    const auto codes = first.codes();
    const bool pair = m != 0 && have_mate && mate.len >= cfg.kmer_size;
    // A pair shares one record score, the sum of both. It is written negated to announce the
    // mate's block that follows: 40 and 35 are stored as -75, a single read with 40 as 40.
    const std::int32_t score = std::abs(*s1) + (pair ? m : 0);
    out.clear();
    fragments::write_fragment_record(out, codes.data(), first.len, c, pair ? -score : score, first.header.data(),
                                     static_cast<std::int32_t>(first.header.size()), first.flag, starts.data(),
                                     ends.data(), cand.data() + 1);
    std::vector<std::uint8_t> mate_codes;
    if (pair) {
      // The mate's block is length, header size, flag, codes and header. It has no score or
      // candidate list of its own.
      mate_codes = mate.codes();
      put32(out, mate.len);
      put32(out, static_cast<std::int32_t>(mate.header.size()));
      put32(out, mate.flag);
      out.insert(out.end(), mate_codes.begin(), mate_codes.end());
      out.insert(out.end(), mate.header.begin(), mate.header.end());
    }
    write_out(o.raw, out);
    // A query with a single candidate also counts towards that template's unique score; the sign
    // is removed first because the number serves as an index.
    if (std::abs(c) == 1) {
      cand[1] = std::abs(cand[1]);
      totals.unique_score[cand[1]] += score;
    }
    for (std::int32_t i = 1; i <= n; ++i) totals.align_score[std::abs(cand[i])] += score;
    if (cfg.all_mappings && o.all_mappings) {
      write_mapping_line(*o.all_mappings, codes.data(), first.len, first.header.data(),
                         static_cast<std::int32_t>(first.header.size()), n, std::abs(*s1), starts.data(), ends.data(),
                         cand.data() + 1);
      if (m != 0 && have_mate && mate.len >= cfg.kmer_size)
        write_mapping_line(*o.all_mappings, mate_codes.data(), mate.len, mate.header.data(),
                           static_cast<std::int32_t>(mate.header.size()), n, m, starts.data(), ends.data(),
                           cand.data() + 1);
      send_mappings(o);
    }
  }
}

}  // namespace

// Unpacks two bits per base from the top of each word, then overwrites the listed positions with
// 4, since two bits have no room for N. Positions outside the read are ignored.
std::vector<std::uint8_t> AnkerRead::codes() const {
  std::vector<std::uint8_t> c(static_cast<std::size_t>(std::max(len, 0)));
  for (std::int32_t i = 0; i < len; ++i) c[i] = static_cast<std::uint8_t>((words[i / 32] << (2 * (i % 32))) >> 62);
  for (std::int32_t p : n_positions)
    if (p >= 0 && p < len) c[p] = 4;
  return c;
}

// Reads one record: seven little-endian 32-bit numbers, then packed words, N positions, candidate
// list and header, in that order. Returns the k-mer score with its sign. `candidates` gets its
// count in front, so entry 0 always exists after a full read.
std::optional<std::int32_t> read_anker_record(std::FILE* f, AnkerRead& r) {
  std::uint8_t head[28];
  const std::size_t got = read_some(f, head, 28);
  if (got == 0) return std::nullopt;
  if (got < 28) throw Error("flux d'ankers tronqué");
  const std::int32_t L = le32(head), W = le32(head + 4), C = le32(head + 8), S = le32(head + 12), n = le32(head + 16),
                     H = le32(head + 20), F = le32(head + 24);
  // A negative length ends the stream like the end of the file does. Its absolute value is kept as
  // the only element of candidates.
  if (L < 0) {
    r.candidates.assign(1, -L);
    return std::nullopt;
  }
  // These counts size the buffers below, and codes() reads len bases from the words, so the words
  // have to cover them: 33 bases need W of at least 2. The product is taken in 64 bits so that it
  // cannot overflow.
  if (W < 0 || C < 0 || n < 0 || H < 0 || static_cast<std::int64_t>(W) * 32 < L)
    throw Error("invalid anker record dimensions");
  r.len = L;
  r.flag = F;
  std::vector<std::uint8_t> raw(8 * static_cast<std::size_t>(W));
  read_exact(f, raw.data(), raw.size());
  r.words.assign(W, 0);
  for (std::int32_t i = 0; i < W; ++i) {
    std::uint64_t v = 0;
    // Bytes are joined from the last to the first, which reads a little-endian word on any
    // machine.
    for (int b = 7; b >= 0; --b) v = (v << 8) | raw[8 * i + b];
    r.words[i] = v;
  }
  raw.resize(4 * static_cast<std::size_t>(C));
  read_exact(f, raw.data(), raw.size());
  r.n_positions.resize(C);
  for (std::int32_t i = 0; i < C; ++i) r.n_positions[i] = le32(raw.data() + 4 * i);
  raw.resize(4 * static_cast<std::size_t>(n));
  read_exact(f, raw.data(), raw.size());
  r.candidates.assign(n + 1, 0);
  r.candidates[0] = n;
  for (std::int32_t i = 0; i < n; ++i) r.candidates[i + 1] = le32(raw.data() + 4 * i);
  r.header.resize(H);
  read_exact(f, r.header.data(), r.header.size());
  return S;
}

// Without timing the line is constant, so repeated runs print the same text.
std::string format_seconds_line(bool timing, double seconds) {
  if (!timing) return "# REFHITS mapping done\n";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", seconds);
  return std::string("#\n# REFHITS mapping time\t") + buf + " s.\n";
}

std::string format_score_time_line(bool timing, double seconds) {
  if (!timing) return "# Score collection done\n";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", seconds);
  return std::string("#\n# Time for score collecting:\t") + buf + " s.\n";
}

// Appends one tab-separated line: bases, candidate count, score, the three lists joined by commas,
// and the read name up to its first zero byte. Codes must be 0 to 5, because they index the letter
// table directly. An empty read adds nothing.
void write_mapping_line(std::string& out, const std::uint8_t* codes, std::int32_t len, const std::uint8_t* header,
                        std::int32_t H, std::int32_t count, std::int32_t score, const std::int32_t* starts,
                        const std::int32_t* ends, const std::int32_t* templates) {
  if (len <= 0) return;
  for (std::int32_t i = 0; i < len; ++i) out.push_back("ACGTN-"[codes[i]]);
  out += '\t' + std::to_string(count) + '\t' + std::to_string(score);
  for (const std::int32_t* list : {starts, ends, templates}) {
    out += '\t' + std::to_string(list[0]);
    for (std::int32_t i = 1; i < count; ++i) out += ',' + std::to_string(list[i]);
  }
  out += '\t';
  std::int32_t n = (H >= 10 && header[H - 9] == 0) ? H - 9 : H;
  if (n > 0) --n;
  std::int32_t m = 0;
  while (m < n && header[m] != 0) ++m;
  out.append(reinterpret_cast<const char*>(header), m);
  out += '\n';
}

void write_unmapped_sam(std::string& out, const std::uint8_t* codes, std::int32_t len, const std::uint8_t* header,
                        std::int32_t H, std::int32_t flag) {
  // The name ends at the first tab, because a tab inside it would shift the SAM columns.
  std::int32_t q = 0;
  while (q < H && header[q] != 0 && header[q] != '\t') ++q;
  out.append(reinterpret_cast<const char*>(header), q);
  out += '\t' + std::to_string(flag) + "\t*\t0\t0\t*\t*\t0\t0\t";
  for (std::int32_t i = 0; i < len; ++i) out.push_back("ACGTN"[codes[i]]);
  out += "\t*\tET:i:0\tAS:i:0\n";
}

// Byte offset of each template in the packed sequence file, where each takes length / 32 + 1 words
// of 8 bytes. Lengths 0, 100, 64 give offsets 0, 0, 32: entry 0 is not a template, and 100 bases
// fill 4 words. The formula must match the word count in load_template_index, or every later
// template is read from the wrong place.
std::vector<std::uint64_t> template_offsets(const std::vector<std::int32_t>& lengths) {
  std::vector<std::uint64_t> off(lengths.size(), 0);
  std::uint64_t at = 0;
  for (std::size_t t = 1; t < lengths.size(); ++t) {
    off[t] = at;
    at += (static_cast<std::uint64_t>(lengths[t]) / 32 + 1) * 8;
  }
  return off;
}

// Each call opens the file itself, so threads loading different templates do not disturb each
// other's file position. The handle closes on every way out, including the throws.
std::shared_ptr<const align::HashMapCci> load_template_index(const std::string& seq_path, std::uint64_t offset,
                                                             std::int32_t length, std::uint32_t k) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(held_file(seq_path).c_str(), "rb"), &std::fclose);
  if (!f) throw Error(".seq.b: " + seq_path + ": " + std::strerror(errno));
  if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0)
    throw Error("seek " + seq_path + ": " + std::strerror(errno));
  const std::size_t nw = static_cast<std::size_t>(length) / 32 + 1;
  std::vector<std::uint8_t> raw(8 * nw);
  if (read_some(f.get(), raw.data(), raw.size()) != raw.size()) throw Error(".seq.b template: " + seq_path + ": short read");
  std::vector<std::uint64_t> words(nw);
  for (std::size_t i = 0; i < nw; ++i) {
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | raw[8 * i + b];
    words[i] = v;
  }
  return align::HashMapCci::build(static_cast<std::uint32_t>(length), k, words.data(), words.size());
}

// `slots` receives the indexes loaded during the run, by template number, so that they can be used
// again afterwards; entries for templates that were not needed keep their value. With mem_mode
// set, slots is left untouched.
void align_and_assemble(const StageSettings& cfg, const std::vector<std::int32_t>& tlens, const IndexLoader& loader,
                        std::FILE* anker, const StageOutputs& o, fragments::ScoreTotals& totals,
                        std::vector<std::shared_ptr<const align::HashMapCci>>& slots) {
  const std::size_t n_templates = tlens.empty() ? 0 : tlens.size() - 1;
  if (cfg.mem_mode) {
    kmer_score_mode(cfg, tlens, anker, o, totals);
  } else {
    SharedIndexTable table(n_templates, loader);
    const bool parallel = cfg.threads != 1;
    std::vector<Worker> workers;
    constexpr std::size_t kBatchTasks = 16384;
    constexpr std::uint64_t kBatchBytes = 134217728;
    std::vector<Task> batch;
    std::vector<TaskOutput> outputs;
    bool more = true;
    std::uint64_t total_tasks = 0, peak_tasks = 0, peak_bytes = 0;
    while (more) {
      batch.clear();
      std::uint64_t bytes = 0;
      // A single thread takes one query at a time and writes it out before reading the next.
      const std::size_t limit = parallel ? kBatchTasks : 1;
      // The size is tested before each read, so a batch may exceed the byte limit by one query,
      // and a huge query still gets a batch of its own.
      while (batch.size() < limit && bytes < kBatchBytes) {
        Task t;
        if (!read_task(anker, t, parallel)) {
          more = false;
          break;
        }
        bytes += 232 + 8 * t.first.words.size() + 4 * (t.first.n_positions.size() + t.first.candidates.size()) +
                 t.first.header.size();
        if (t.mate)
          bytes += 8 * t.mate->words.size() + 4 * (t.mate->n_positions.size() + t.mate->candidates.size()) +
                   t.mate->header.size();
        batch.push_back(std::move(t));
      }
      if (batch.empty()) break;
      total_tasks += batch.size();
      peak_tasks = std::max<std::uint64_t>(peak_tasks, batch.size());
      peak_bytes = std::max(peak_bytes, bytes);
      // Workers are created once, from the first batch, and keep their caches for the later ones.
      // Their number is the smaller of batch size and thread count: 5 queries on 8 threads give 5
      // workers.
      if (workers.empty()) {
        const std::size_t T =
            parallel ? std::min<std::size_t>(batch.size(), std::max<std::uint64_t>(cfg.threads, 1)) : 1;
        for (std::size_t i = 0; i < T; ++i) workers.emplace_back(n_templates, cfg.scoring);
      }
      outputs.resize(batch.size());
      // Workers draw the next index from this counter, so a slow query holds up only the worker
      // that has it, and no query is taken twice.
      std::atomic<std::size_t> next{0};
      std::vector<std::exception_ptr> failures(workers.size());
      auto loop = [&](std::size_t wi) {
        try {
          for (std::size_t i = next++; i < batch.size(); i = next++)
            query_step(cfg, tlens, batch[i], workers[wi], table, outputs[i], parallel);
        } catch (...) {
          failures[wi] = std::current_exception();
          // Moves the counter to the end so that the other workers stop after their current query.
          // The exception is kept and thrown again on the calling thread, before any output of
          // this batch is written.
          next = batch.size();
        }
      };
      run_workers(cfg.pool, workers.size(), loop);
      for (auto& f : failures)
        if (f) std::rethrow_exception(f);
      // Outputs follow the input order, so any thread count writes the same stream.
      for (std::size_t i = 0; i < batch.size(); ++i) emit(o, outputs[i]);
      for (auto& w : workers) fold(totals, w.totals);
    }
    // The worker caches share ownership of the indexes, so they have to go before the ownership
    // test below can succeed.
    workers.clear();
    if (parallel && cfg.profile)
      std::fprintf(stderr,
                   "# REFHITS_PROFILE\talignment_tasks\t%llu\n# REFHITS_PROFILE\tpeak_buffered_alignment_tasks\t%llu\n"
                   "# REFHITS_PROFILE\tpeak_buffered_alignment_bytes\t%llu\n",
                   static_cast<unsigned long long>(total_tasks), static_cast<unsigned long long>(peak_tasks),
                   static_cast<unsigned long long>(peak_bytes));
    if (slots.size() < table.cells().size()) slots.resize(table.cells().size());
    for (std::size_t t = 0; t < table.cells().size(); ++t) {
      auto& cell = table.cells()[t];
      if (!cell) continue;
      // Passing an index on requires that the table is its last owner; a count above 1 means that
      // a pointer is still held elsewhere.
      if (cell.use_count() != 1) throw Error("index de template encore partagé après alignement");
      slots[t] = std::move(cell);
    }
  }
  // Flushing here turns a late write error, such as a full disk, into a failure of this stage.
  if (std::fflush(o.raw) != 0) throw Error(std::string("raw fragment stream: ") + std::strerror(errno));
}

}  // namespace orvan::refhits::stage
