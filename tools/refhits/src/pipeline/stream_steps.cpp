// Query conversion and k-mer anchoring as separate steps whose streams go to one output.
#include "orvan/refhits/stream_steps.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <ostream>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/refhits/files.hpp"
#include "orvan/refhits/hit_records.hpp"
#include "orvan/refhits/index_digest.hpp"
#include "orvan/refhits/length_file.hpp"
#include "orvan/refhits/query_input.hpp"
#include "orvan/refhits/refhits_map.hpp"
#include "orvan/refhits/step.hpp"

namespace orvan::refhits {

namespace {

constexpr std::size_t kOutBuffer = 1048576;

// Standard output under one large buffer for the whole step.
class BufferedOut : public base::OutputStream {
 public:
  // The stream stays the caller's: it is never closed here. There is no flush on destruction, so
  // bytes still in the buffer are lost unless finish is called.
  explicit BufferedOut(std::FILE* f) : f_(f) { buf_.reserve(kOutBuffer); }
  void write(const char* data, std::size_t n) override {
    // Flushing first keeps the byte order when a large block then bypasses the buffer. It also
    // keeps the buffer within its reserved size, so append does not reallocate.
    if (buf_.size() + n > kOutBuffer) flush();
    if (n >= kOutBuffer) {
      put(data, n);
      return;
    }
    buf_.append(data, n);
  }
  void finish() override {
    flush();
    // fwrite may leave data in the C library's own buffer, so a full disk may show only at this
    // fflush.
    if (std::fflush(f_) != 0) throw base::Error(std::string("writing the output stream: ") + std::strerror(errno));
  }

 private:
  void flush() {
    put(buf_.data(), buf_.size());
    buf_.clear();
  }
  void put(const char* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, f_) != n)
      throw base::Error(std::string("writing the output stream: ") + std::strerror(errno));
  }
  std::FILE* f_;
  std::string buf_;
};

class StreamSink : public ByteSink {
 public:
  // Lets the query converter write into an OutputStream. It only borrows the stream, and finishing
  // it remains the caller's task.
  explicit StreamSink(base::OutputStream& out) : out_(out) {}
  void write(const void* data, std::size_t n) override { out_.write(static_cast<const char*>(data), n); }

 private:
  base::OutputStream& out_;
};

std::string seconds_text(std::chrono::steady_clock::time_point since) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count());
  return buf;
}

// Writes the four bytes in the machine's own order, so a reader must use the same one.
void put_i32(base::OutputStream& out, std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

// Carries the mapping options over to the scorer. selection_stage is not set and keeps its default
// from StepSettings. A pairing number that matches neither penalty nor force ends up in
// pair_unite, the default branch of QueryScorer::pair.
StepSettings step_settings(const MappingOptions& o) {
  StepSettings s;
  s.params = o.scoring;
  s.proxi = o.proximity;
  s.proximity = o.proximity_on;
  s.count_kmers = o.count_kmers;
  s.exhaustive = o.exhaustive;
  s.decon = o.decon;
  s.pairing = static_cast<PairingMethod>(o.pairing_method);
  s.mct = o.max_template_overlap;
  s.mrs = o.min_relative_score;
  s.mrc = o.min_query_coverage;
  s.min_len = o.min_length;
  s.lc = o.length_corrected;
  s.mem_mode = o.mem_mode;
  return s;
}

void run_conversion_step(const MappingOptions& options, std::FILE* out, std::ostream& err) {
  BufferedOut writer(out);
  StreamSink sink(writer);
  convert_all_inputs(options, sink, err);
  // Must come last, as up to a full buffer of converted queries may still be waiting.
  writer.finish();
}

// Converts all queries into memory, loads the index, then scores the queries into a single output
// stream. An exception on the way skips finish, so the buffered tail is not written.
void run_anchoring_step(const MappingOptions& o, std::FILE* out, std::ostream& err) {
  if (!o.template_dbs.empty()) check_index_digests(database_files(o.template_dbs[0]));
  VectorSink queries;
  convert_all_inputs(o, queries, err);
  BufferedOut writer(out);
  const std::string db = o.template_dbs.empty() ? std::string() : o.template_dbs[0];
  const auto loading = std::chrono::steady_clock::now();
  HashMapRefhits map;
  const std::string path = db + ".comp.b";
  if (o.shm_flags & 1) {
    auto f = open_with_mode(path, "rb");
    map = base::with_context("index " + path + " illisible",
                             [&] { return HashMapRefhits::read_from(f.get(), true, kWideAt, path); });
  } else {
    map = load_mapping_index(path, (o.shm_flags & 32) != 0);
  }
  if (map.flag > 3)
    throw RunOptionError(RunOptionError::Kind::Unsupported,
                         "base prefix/flag inconnue non portée dans le pipeline actif");
  // Past these two checks the flag is 0, or 2 with an index held in memory; unknown_flag in the
  // scorer is thus not reached from this step.
  if (map.flag == 1 || map.flag == 3 || (map.flag == 2 && !map.in_memory))
    throw RunOptionError(RunOptionError::Kind::Unsupported, "HC native quick check requires Linux x86_64");

  const bool prefix = map.prefix != 0 || map.prefix_len != 0;
  // first becomes one_to_one and second becomes use_hmm in QueryScorer. Counting k-mers on a
  // prefixed index switches one-to-one off, so single then takes the chained selection.
  bool first = o.one_to_one || o.split_db;
  if (o.count_kmers && first) first = !prefix;
  const bool hmm_condition = o.hmm && !o.split_db && o.template_dbs.size() == 1;
  const bool second = hmm_condition && !prefix;
  // True exactly when single would reach anker_query or select_chained_templates, the two calls
  // that take the lengths. Otherwise the vector stays empty and no length file is read.
  const bool need_lengths = hmm_condition ? !(prefix && first) : !first;
  std::vector<std::uint32_t> lengths;
  if (need_lengths) {
    auto [entry0, values] = read_length_file(db);
    lengths.reserve(values.size() + 1);
    // The leading entry goes back to position 0, so the length of template n sits at index n. A
    // db_size of 5 thus needs this entry and four values.
    lengths.push_back(entry0);
    lengths.insert(lengths.end(), values.begin(), values.end());
    // The scan indexes these lengths by the template numbers the index holds.
    if (lengths.size() != map.db_size) throw base::Error(db + ": the length file and the index disagree");
  }
  err << "#\n# Total time used for DB loading: " << seconds_text(loading) << " s.\n#\n# Finding k-mer ankers\n";
  const auto anchoring = std::chrono::steady_clock::now();

  const StepSettings settings = step_settings(o);
  // The pipe reads straight from the bytes in queries, which must therefore stay alive and
  // unchanged until scoring ends.
  MemPipe pipe{queries.bytes.data(), queries.bytes.size(), 0};
  std::int32_t count = 0;
  // Split output takes precedence over the prefix form. Each branch closes the stream with its own
  // end marker built from the query count, which is known only after the run.
  if (o.split_db) {
    SplitDbSink split{writer, count, prefix};
    SplitHitSink sink(split);
    const std::int32_t n = run_query_kmers(settings, map, lengths, pipe, first, second, count, sink);
    write_split_stream_end(writer, n);
  } else if (prefix) {
    SparseSink sparse{false, 0, writer};
    SparseHitSink sink(sparse);
    const std::int32_t n = run_query_kmers(settings, map, lengths, pipe, first, second, count, sink);
    // This form ends with the negated count: 12 queries give -12.
    put_i32(writer, -n);
  } else {
    PlainHitSink sink(writer);
    const std::int32_t n = run_query_kmers(settings, map, lengths, pipe, first, second, count, sink);
    write_hit_stream_end(writer, n);
  }
  if (o.status)
    err << "#\n# Total time used ankering query: " << seconds_text(anchoring) << " s.\n#\n";
  else
    err << "# Query ankered\n#\n";
  writer.finish();
}

}  // namespace orvan::refhits
