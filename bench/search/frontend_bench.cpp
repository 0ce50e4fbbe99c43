// Whole front-end runs, from FASTA files to a tabular report:
//   Lsearchn: a ~5 Mb bacterial-genome-sized contig set (the demo reference plus synthetic
//             sequence, with ResFinder genes planted on both strands) against a database
//             built from every ResFinder .fsa file;
//   Lsearchp: 5,000 protein queries (half of them mutated fragments of database proteins)
//             against 10,000 synthetic proteins.
// lsearchn runs with 1, 2, 3, 4, 6 and 8 threads and with all threads, lsearchp (per query and
// batched) with 1 and with all threads. Figures: wall time (the benchmark's real time), hits found (report lines),
// and the process's peak resident memory so far (run one benchmark per process, as
// bench/search/run-frontends.sh does, to read it as the peak of that run). The inputs are written once under
// $ORVAN_BENCH_DIR (default /tmp/orvan-frontend-bench) and reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/search/cli/entries.hpp"

namespace {

namespace fs = std::filesystem;
namespace cli = orvan::search::cli;

fs::path bench_dir() {
  const char* d = std::getenv("ORVAN_BENCH_DIR");
  fs::path p = d ? fs::path(d) : fs::path("/tmp/orvan-frontend-bench");
  fs::create_directories(p);
  return p;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// FASTA records of one file: (header, sequence).
std::vector<std::pair<std::string, std::string>> read_fasta(const fs::path& p) {
  std::vector<std::pair<std::string, std::string>> out;
  auto reader = orvan::base::FastxReader::open(p);
  orvan::base::SeqRecord r;
  while (reader.next(r)) out.emplace_back(r.name, r.seq);
  return out;
}

// The four capitals complement; anything else becomes N.
std::string revcomp(const std::string& s) {
  static constexpr auto kTable =
      orvan::base::nucleotide::complement_table({.iupac = false, .lower_case = false, .u_as_t = false, .other = 'N'});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

void write_fasta(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& records) {
  std::ofstream out(p);
  for (const auto& [h, s] : records) {
    out << '>' << h << '\n';
    for (std::size_t i = 0; i < s.size(); i += 80) out << s.substr(i, 80) << '\n';
  }
}

// The input files of both runs, made once.
struct Inputs {
  fs::path contigs, genes_db, proteins_db, protein_queries;
  bool ok = false;
};

const Inputs& inputs() {
  static const Inputs in = [] {
    Inputs r;
    const fs::path dir = bench_dir();
    r.contigs = dir / "contigs.fa";
    r.genes_db = dir / "resfinder";
    r.protein_queries = dir / "protein_queries.fa";
    r.proteins_db = dir / "proteins";
    std::mt19937 rng(2026);
    auto bases = [&](std::size_t n) {
      std::string s(n, 'A');
      for (char& c : s) c = "ACGT"[rng() % 4];
      return s;
    };
    if (!fs::exists(dir / "resfinder.nin") || !fs::exists(r.contigs)) {
      std::vector<std::pair<std::string, std::string>> genes;
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator("/usr/share/resfinder/db"))
        if (e.path().extension() == ".fsa") files.push_back(e.path());
      std::sort(files.begin(), files.end());
      for (const auto& f : files)
        for (auto& rec : read_fasta(f)) genes.push_back(std::move(rec));
      if (genes.empty()) return r;
      write_fasta(dir / "resfinder.fa", genes);
      cli::makelsearchdb::run(
          cli::makelsearchdb::Args::for_lib_call((dir / "resfinder.fa").string(), r.genes_db.string(), "nucl"));
      // Contigs: the demo reference, then synthetic contigs of 20-200 kb up to ~5 Mb, with
      // one ResFinder gene in every contig (every second one reverse-complemented).
      std::vector<std::pair<std::string, std::string>> contigs =
          read_fasta("/usr/share/unicycler-data/sample_data/reference.fasta");
      std::size_t total = 0;
      for (auto& c : contigs) total += c.second.size();
      for (int i = 0; total < 5'000'000; ++i) {
        const std::size_t len = 20'000 + rng() % 180'000;
        std::string s = bases(len);
        const std::string& g = genes[rng() % genes.size()].second;
        std::string planted = i % 2 ? revcomp(g) : g;
        if (planted.size() < s.size()) s.replace(rng() % (s.size() - planted.size()), planted.size(), planted);
        total += s.size();
        contigs.emplace_back("contig_" + std::to_string(i + 1), std::move(s));
      }
      write_fasta(r.contigs, contigs);
    }
    if (!fs::exists(dir / "proteins.pin") || !fs::exists(r.protein_queries)) {
      static const char kAa[] = "ARNDCQEGHILKMFPSTWYV";
      static const double kW[] = {7.4, 5.2, 4.5, 5.4, 2.5, 3.4, 5.4, 7.4, 2.6, 6.8,
                                  9.9, 5.8, 2.5, 4.7, 3.9, 5.7, 5.1, 1.3, 3.2, 7.3};
      std::discrete_distribution<int> aa(std::begin(kW), std::end(kW));
      auto protein = [&](std::size_t n) {
        std::string s(n, 'A');
        for (char& c : s) c = kAa[aa(rng)];
        s[0] = 'M';
        return s;
      };
      std::vector<std::pair<std::string, std::string>> db;
      for (int i = 0; i < 10'000; ++i)
        db.emplace_back("prot" + std::to_string(i) + " synthetic protein " + std::to_string(i),
                        protein(100 + rng() % 400));
      write_fasta(dir / "proteins.fa", db);
      cli::makelsearchdb::run(
          cli::makelsearchdb::Args::for_lib_call((dir / "proteins.fa").string(), r.proteins_db.string(), "prot"));
      std::vector<std::pair<std::string, std::string>> queries;
      for (int i = 0; i < 5'000; ++i) {
        if (i % 2 == 0) {
          // A fragment of a database protein with about 20 % of its residues changed.
          const std::string& src = db[rng() % db.size()].second;
          const std::size_t len = std::min<std::size_t>(src.size(), 80 + rng() % 200);
          std::string s = src.substr(rng() % (src.size() - len + 1), len);
          for (char& c : s)
            if (rng() % 5 == 0) c = kAa[aa(rng)];
          queries.emplace_back("q" + std::to_string(i), std::move(s));
        } else {
          queries.emplace_back("q" + std::to_string(i), protein(80 + rng() % 300));
        }
      }
      write_fasta(r.protein_queries, queries);
    }
    r.ok = true;
    return r;
  }();
  return in;
}

std::size_t count_lines(const fs::path& p) {
  const std::string text = read_all(p);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::size_t thread_arg(const benchmark::State& state) {
  return state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                             : static_cast<std::size_t>(state.range(0));
}

cli::CommonArgs common_args(std::string query, std::string db, std::string out, std::size_t threads) {
  cli::CommonArgs c;
  c.query = std::move(query);
  c.db = std::move(db);
  c.out = std::move(out);
  c.outfmt = "6";
  c.evalue = 1e-5;
  c.num_threads = threads;
  c.max_target_seqs = 500;
  return c;
}

void BM_Lsearchn(benchmark::State& state) {
  const Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("ResFinder .fsa files not found");
    return;
  }
  const std::size_t threads = thread_arg(state);
  const fs::path out = bench_dir() / "lsearchn.tsv";
  for (auto _ : state) {
    cli::LsearchnArgs a;
    a.common = common_args(in.contigs.string(), in.genes_db.string(), out.string(), threads);
    a.common.culling_limit = 0;
    a.strand = "both";
    a.dust = "yes";
    a.reward = 1;
    a.penalty = -2;
    cli::lsearchn::run(std::move(a));
  }
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["hits"] = static_cast<double>(count_lines(out));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// The per-query road (lsearchp::run) and the batched one (lsearchp::run_batched, the same report).
void lsearchp_case(benchmark::State& state, bool batched) {
  const Inputs& in = inputs();
  if (!in.ok) {
    state.SkipWithError("ResFinder .fsa files not found");
    return;
  }
  const std::size_t threads = thread_arg(state);
  const fs::path out = bench_dir() / (batched ? "lsearchp_batched.tsv" : "lsearchp.tsv");
  for (auto _ : state) {
    cli::LsearchpArgs a;
    a.common = common_args(in.protein_queries.string(), in.proteins_db.string(), out.string(), threads);
    a.matrix = "BLOSUM62";
    a.seg = "no";
    a.comp_based_stats = 2;
    if (batched)
      cli::lsearchp::run_batched(std::move(a));
    else
      cli::lsearchp::run(std::move(a));
  }
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["hits"] = static_cast<double>(count_lines(out));
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// Argument: thread count, 0 = all hardware threads.
BENCHMARK(BM_Lsearchn)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
void BM_Lsearchp(benchmark::State& state) { lsearchp_case(state, false); }
void BM_LsearchpBatched(benchmark::State& state) { lsearchp_case(state, true); }

BENCHMARK(BM_Lsearchp)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LsearchpBatched)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
