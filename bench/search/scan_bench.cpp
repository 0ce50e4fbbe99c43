// Scanning plus ungapped extension, the hot loop of every search: subjects/s and
// residues/s for the nucleotide reference genome (both strands, large-word table, word
// size 28 and 11) against the ResFinder genes, and for protein queries (translated
// ResFinder genes, neighbourhood words of 3) against all translated genes; on one thread
// and on all threads.
#include <benchmark/benchmark.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/core/extend.hpp"
#include "orvan/search/core/lookup_aa.hpp"
#include "orvan/search/core/lookup_mb.hpp"
#include "orvan/search/core/scan.hpp"
#include "orvan/search/core/translate.hpp"
#include "orvan/search/db/encoding.hpp"
#include "orvan/search/scoring/matrix.hpp"
#include "orvan/search/stat/score_blk.hpp"

namespace {

namespace fs = std::filesystem;
namespace search = orvan::search;
namespace base = orvan::base;
namespace db = orvan::search::db;

std::vector<std::string> read_all(const std::vector<fs::path>& files) {
  std::vector<std::string> out;
  base::SeqRecord rec;
  for (const auto& f : files) {
    auto reader = base::FastxReader::open(f);
    while (reader.next(rec)) out.push_back(rec.seq);
  }
  return out;
}

std::vector<fs::path> resfinder_files() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator("/usr/share/resfinder/db"))
    if (e.path().extension() == ".fsa") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::uint8_t base_code(char c) {
  switch (c) {
    case 'A': case 'a': return 0;
    case 'C': case 'c': return 1;
    case 'G': case 'g': return 2;
    case 'T': case 't': return 3;
    default: return 14;
  }
}

struct NuclData {
  std::vector<std::vector<std::uint8_t>> subjects;  // packed NCBI2na with the count byte
  std::uint64_t bases = 0;
  std::vector<std::vector<std::uint8_t>> queries;   // plus strand, separator, minus strand
};

const NuclData& nucl_data() {
  static const NuclData d = [] {
    NuclData n;
    for (const auto& s : read_all(resfinder_files())) {
      n.subjects.push_back(db::pack_ncbi2na(s));
      n.bases += s.size();
    }
    for (const auto& s : read_all({"/usr/share/unicycler-data/sample_data/reference.fasta"})) {
      std::vector<std::uint8_t> q;
      for (char c : s) q.push_back(base_code(c));
      const auto rc = db::lsearchna_revcomp(q);
      q.push_back(db::kLsearchnaGap);
      q.insert(q.end(), rc.begin(), rc.end());
      n.queries.push_back(std::move(q));
    }
    return n;
  }();
  return d;
}

struct ProtData {
  std::vector<std::vector<std::uint8_t>> subjects;
  std::uint64_t residues = 0;
  std::vector<std::vector<std::uint8_t>> queries;
};

const ProtData& prot_data() {
  static const ProtData d = [] {
    ProtData p;
    const auto genes = read_all(resfinder_files());
    for (const auto& s : genes) {
      std::vector<std::uint8_t> na4;
      for (char c : s) na4.push_back(db::lsearchna_to_ncbi4na(base_code(c)));
      auto frame = search::translate_frame(na4, 1, search::genetic_code_1());
      std::vector<std::uint8_t> prot(frame.begin() + 1, frame.end() - 1);
      p.residues += prot.size();
      p.subjects.push_back(std::move(prot));
    }
    for (std::size_t i = 0; i < p.subjects.size() && p.queries.size() < 20; i += 157) p.queries.push_back(p.subjects[i]);
    return p;
  }();
  return d;
}

// One search context of a worker: hit buffer, extender and HSP output, reused throughout.
struct Worker {
  std::vector<search::OffsetPair> hits;
  std::vector<search::InitHSP> out;
  std::optional<search::UngappedExtender> ext;
  std::uint64_t hsps = 0;
  std::uint64_t hits_total = 0;
};

// Every query against every subject on the pool, once per benchmark iteration, and the
// counters of the run. `range_of(subject)` is the scanner's first range, `scan(table,
// subject, hits, range)` one scanner call, `extend(extender, hits, subject, out)` the
// extension of its hits, and `scanned(subject)` the length handed to exit_subject.
template <class Table, class RangeOf, class Scan, class Extend, class Scanned>
void scan_extend_passes(benchmark::State& state, int threads, const std::vector<std::vector<std::uint8_t>>& queries,
                        const std::vector<std::vector<std::uint8_t>>& subjects, std::uint64_t residues,
                        const std::vector<Table>& tables, const search::ScoreMatrix& matrix,
                        const search::UngappedSettings& st, RangeOf range_of, Scan scan, Extend extend,
                        Scanned scanned) {
  base::ThreadPool pool(threads);
  std::uint64_t hsps = 0, hits = 0;
  // Workers keep their search contexts from one pass to the next, as a search's do.
  std::vector<tbb::enumerable_thread_specific<Worker>> per_query(queries.size());
  for (auto _ : state) {
    for (std::size_t qi = 0; qi < queries.size(); ++qi) {
      auto& workers = per_query[qi];
      const auto& table = tables[qi];
      pool.run([&] {
        tbb::parallel_for(std::size_t{0}, subjects.size(), [&](std::size_t i) {
          Worker& w = workers.local();
          if (!w.ext) w.ext.emplace(queries[qi], matrix, st);
          const auto& subj = subjects[i];
          search::ScanRange range = range_of(subj);
          const std::int32_t last = range.end;
          w.out.clear();
          for (;;) {
            w.hits.clear();
            const std::int32_t before = range.start;
            w.hits_total += scan(table, subj, w.hits, range);
            extend(*w.ext, w.hits, subj, w.out);
            if (!(range.start < last && range.start > before)) break;
          }
          w.hsps += w.out.size();
          w.ext->exit_subject(scanned(subj));
        });
      });
      for (auto& w : workers) {
        hsps += w.hsps;
        hits += w.hits_total;
        w.hsps = 0;
        w.hits_total = 0;
      }
    }
  }
  const double pairs = static_cast<double>(subjects.size() * queries.size());
  state.counters["subjects/s"] = benchmark::Counter(pairs, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["residues/s"] = benchmark::Counter(static_cast<double>(residues * queries.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
  state.counters["hsps"] = static_cast<double>(hsps) / static_cast<double>(state.iterations());
  state.counters["word_hits"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
}

void BM_NucleotideScanExtend(benchmark::State& state) {
  const NuclData& d = nucl_data();
  const auto word_size = static_cast<std::uint32_t>(state.range(0));
  const int threads = state.range(1) == 0 ? base::hardware_threads() : static_cast<int>(state.range(1));
  const search::ScoreMatrix matrix = search::nucl_block_matrix(1, -2);
  std::vector<search::MbLookup> tables;
  for (const auto& q : d.queries) tables.push_back(search::MbLookup::build(q, 11, word_size));
  search::UngappedSettings st;
  st.program = search::LsearchProgram::Lsearchn;
  st.word_size = static_cast<std::int32_t>(word_size);
  st.table_width = 11;
  st.xdrop = 20;
  st.cutoff = 25;
  st.reward = 1;
  st.penalty = -2;
  scan_extend_passes(
      state, threads, d.queries, d.subjects, d.bases, tables, matrix, st,
      [](const auto& subj) { return search::initial_na_range(subj.size()); },
      [](const search::MbLookup& t, const auto& subj, auto& hits, search::ScanRange& range) {
        return search::scan_mb_subject(t, subj, hits, search::kScanMaxHits, range);
      },
      [](search::UngappedExtender& ext, const auto& hits, const auto& subj, auto& out) {
        ext.extend_nucleotide(hits, subj, out);
      },
      [](const auto& subj) { return static_cast<std::int32_t>(4 * subj.size()); });
}
BENCHMARK(BM_NucleotideScanExtend)
    ->Args({28, 1})->Args({28, 0})->Args({11, 1})->Args({11, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProteinScanExtend(benchmark::State& state) {
  const ProtData& d = prot_data();
  const int threads = state.range(0) == 0 ? base::hardware_threads() : static_cast<int>(state.range(0));
  const search::ScoreMatrix matrix = search::blosum62();
  std::vector<search::AaLookup> tables;
  for (const auto& q : d.queries) tables.push_back(search::AaLookup::build(q, matrix, 3, 11, std::nullopt));
  search::UngappedSettings st;
  st.program = search::LsearchProgram::Lsearchp;
  st.word_size = 3;
  st.window = 40;
  st.xdrop = 16;
  st.cutoff = 41;
  scan_extend_passes(
      state, threads, d.queries, d.subjects, d.residues, tables, matrix, st,
      [](const auto& subj) { return search::initial_aa_range(subj.size()); },
      [](const search::AaLookup& t, const auto& subj, auto& hits, search::ScanRange& range) {
        return search::scan_aa_subject(t, subj, hits, search::kScanMaxHits, range);
      },
      [](search::UngappedExtender& ext, const auto& hits, const auto& subj, auto& out) {
        ext.extend_protein(hits, subj, out);
      },
      [](const auto& subj) { return static_cast<std::int32_t>(subj.size()); });
}
BENCHMARK(BM_ProteinScanExtend)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The large-word table of a screened genome: a 5 Mb query (random bases, an N every 100,000)
// indexed on fresh arrays, on one worker and spread over the workers of a pool.
void BM_LargeWordTableBuild(benchmark::State& state) {
  static const std::vector<std::uint8_t> genome = [] {
    std::vector<std::uint8_t> g(5'000'000);
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < g.size(); ++i) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      g[i] = i % 100'000 == 99'999 ? 14 : static_cast<std::uint8_t>(x & 3);
    }
    return g;
  }();
  const int threads = state.range(0) == 0 ? base::hardware_threads() : static_cast<int>(state.range(0));
  base::ThreadPool pool(threads);
  for (auto _ : state) {
    pool.run([&] {
      // Built and dropped on another thread than the last one: fresh arrays every time.
      search::MbLookup t = search::MbLookup::build(genome, 11, 11);
      benchmark::DoNotOptimize(t.max_chain);
      std::thread([moved = std::move(t)] {}).join();
    });
  }
  state.counters["threads"] = threads;
  state.counters["bases/s"] =
      benchmark::Counter(static_cast<double>(genome.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LargeWordTableBuild)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// The program's main comes from another file of this folder (one main per program).
