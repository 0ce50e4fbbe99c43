/*
 * Builds an index of the whole reference, then sends the queries through it in batches and writes
 * the PAF text. The options are settled first because the index takes its k and w from them, and
 * the inputs and the output are declared before anything is read. The reading loop and the flush
 * lambda share batch, results, stats and the descriptor. A file output is committed only after the
 * last flush, so an exception on the way leaves it uncommitted.
 */
#include "orvan/anchormap_cli/run.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "orvan/anchormap/index.hpp"
#include "orvan/anchormap/map.hpp"
#include "orvan/anchormap/options.hpp"
#include "orvan/base/atomic_file.hpp"
#include "orvan/base/error.hpp"
#include "orvan/base/fastx.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/thread_pool.hpp"

namespace orvan::anchormap_cli {

namespace {

using namespace orvan::anchormap;

// Queries are read and mapped in batches so that memory stays bounded on large inputs.
constexpr size_t kBatchRecords = 4096;
// 67108864 bases. The limit is tested after a record is added, so one long sequence can take a
// batch past it.
constexpr size_t kBatchBases = size_t{64} << 20;

struct Query {
  std::string name;
  std::string seq;
};

void write_out(int fd, const std::string& text, const std::filesystem::path& where) {
  if (const int err = base::write_all(fd, text); err != 0)
    throw base::Error("cannot write " + where.string() + ": " + std::strerror(err));
}

}  // namespace

RunStats run(const RunOptions& opt) {
  IndexOptions io;
  MapOptions mo;
  // The defaults go in first and a preset is then laid over them; a nonzero return from the second
  // call means the name is unknown.
  set_opt(std::nullopt, io, mo);
  if (!opt.preset.empty())
    if (set_opt(opt.preset, io, mo)) throw base::Error("unknown preset '" + opt.preset + "'");
  // A preset's own bound (the short-read one) holds unless the option is given.
  if (opt.max_seed_occ)
    mo.max_seed_occ = *opt.max_seed_occ;
  else if (mo.max_seed_occ == 0)
    mo.max_seed_occ = 100;
  // Asking for cs brings the cg tag into the output as well, not just the alignment.
  if (opt.cigar || opt.cs) mo.flags |= FLAG_CIGAR | FLAG_OUT_CG;
  if (opt.cs) mo.flags |= FLAG_OUT_CS;
  if (opt.cs_long) mo.flags |= FLAG_OUT_CS | FLAG_CS_LONG | FLAG_CIGAR | FLAG_OUT_CG;

  base::OutputSet outputs;
  outputs.add_input(opt.reference);
  for (const auto& q : opt.queries) outputs.add_input(q);
  // An empty output path counts as standard output too.
  const bool to_stdout = opt.output.empty() || opt.output == "-";
  // The standard output is declared as "-": refused closed, and one stream with /dev/stdout.
  outputs.add_output(to_stdout ? std::filesystem::path("-") : std::filesystem::path(opt.output));

  std::vector<std::string> names, seqs;
  base::with_context("reading " + opt.reference.string(), [&] {
    // Blanks inside a FASTA line are no bases, as every reader of contigs takes them: kept, they
    // would move every place after them.
    auto reader = base::FastxReader::open(opt.reference, {.drop_blanks = true});
    base::SeqRecord rec;
    while (reader.next(rec)) {
      // The longest sequence let through has 2147483647 bases, the largest int32_t value.
      if (rec.seq.size() >= (size_t{1} << 31)) throw base::Error("sequence " + std::string(rec.id()) + " is too long");
      names.emplace_back(rec.id());
      seqs.push_back(std::move(rec.seq));
    }
  });
  if (names.empty()) throw base::Error("the reference " + opt.reference.string() + " holds no sequence");
  // Checked before the index is built, since a preset may have changed both values.
  if (io.k < 1 || io.k > 28 || io.w < 1 || io.w > 255) throw base::Error("k or w outside the sketch's range");
  const AmIdx idx = AmIdx::from_seqs(io.w, io.k, io.flags & 1, names, seqs);
  names.clear(), seqs.clear();

  // The option, else the engine's pool count, else every core this process may use.
  const int threads = base::usable_threads(opt.threads, 0);
  // The limit holds only while this object lives, so it must stay a named local to the end of the
  // function.
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<size_t>(threads));

  const int fd = to_stdout ? STDOUT_FILENO : outputs.open(opt.output);
  const std::filesystem::path where = to_stdout ? std::filesystem::path("standard output") : opt.output;
  RunStats stats;
  std::vector<Query> batch;
  std::vector<std::vector<std::string>> results;
  const auto flush = [&] {
    // One empty slot per query. Each task writes only the slots of its own indexes, so no lock is
    // needed, and reading the slots in order afterwards gives input order whatever the thread
    // timing.
    results.assign(batch.size(), {});
    tbb::parallel_for(tbb::blocked_range<size_t>(0, batch.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
      for (size_t i = r.begin(); i < r.end(); ++i) results[i] = am_map_paf(idx, mo, batch[i].seq, batch[i].name);
    });
    std::string text;
    for (const auto& lines : results) {
      // An unmapped query has a single line with "*" as a whole field. For three queries with two
      // mappings, one mapping and none, four lines are written, but the counts are 3 queries, 2
      // mapped and 3 lines.
      const bool unmapped = lines.size() == 1 && lines[0].find("\t*\t") != std::string::npos;
      stats.mapped += unmapped ? 0 : 1;
      for (const auto& l : lines) {
        if (!unmapped) ++stats.lines;
        text += l;
        text += '\n';
      }
    }
    stats.queries += batch.size();
    write_out(fd, text, where);
    batch.clear();
  };
  for (const auto& path : opt.queries) {
    base::with_context("reading " + path.string(), [&] {
      auto reader = base::FastxReader::open(path, {.drop_blanks = true});
      base::SeqRecord rec;
      size_t bases = 0;
      while (reader.next(rec)) {
        if (rec.seq.size() >= (size_t{1} << 31))
          throw base::Error("sequence " + std::string(rec.id()) + " is too long");
        // The sequence is copied, and rec is filled again by the next read.
        batch.push_back({std::string(rec.id()), rec.seq});
        bases += rec.seq.size();
        if (batch.size() >= kBatchRecords || bases >= kBatchBases) flush(), bases = 0;
      }
    });
  }
  // Writes what the limits did not trigger, possibly records from several small files. An empty
  // batch leaves the counts as they are.
  flush();
  if (!to_stdout) {
    // The file is closed before the commit; standard output is neither closed nor committed here.
    outputs.close(fd);
    outputs.commit();
  }
  return stats;
}

}  // namespace orvan::anchormap_cli
