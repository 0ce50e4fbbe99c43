// Database builder and reader throughput: building volumes from FASTA and reading every
// sequence and definition line back, on the ResFinder gene files (nucleotide) and on a
// larger synthetic protein set. Figures are MB/s of FASTA input.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "orvan/search/db/header.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/db/writer.hpp"

namespace {

namespace fs = std::filesystem;
namespace db = orvan::search::db;

// Never destroyed, so that the removal below can still name it at exit.
const fs::path& scratch() {
  // Made on the first call and kept for the whole process; the process id keeps runs side by side
  // from sharing files.
  static const fs::path* dir = [] {
    auto* d = new fs::path(fs::temp_directory_path() / ("orvan-db-bench-" + std::to_string(::getpid())));
    fs::create_directories(*d);
    return d;
  }();
  return *dir;
}

// Its one static object is destroyed at normal program exit, after the benchmarks, and takes the
// FASTA files and volumes with it.
struct Removal {
  ~Removal() {
    // With an error code remove_all reports a failure there instead of throwing, since an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(scratch(), ec);
  }
} removal;

// All ResFinder FASTA files concatenated; empty when they are not installed.
const fs::path& resfinder_fasta() {
  // Concatenated once, on the first call, and then shared by the build and the read-back
  // benchmark.
  static const fs::path path = [] {
    std::vector<fs::path> files;
    // A missing folder sets the error code and gives an empty iteration, so the result is an empty
    // path and the benchmarks are skipped.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/share/resfinder/db", ec)) {
      if (e.path().extension() == ".fsa") files.push_back(e.path());
    }
    // Directory order is unspecified; sorting gives the same record order on every run.
    std::sort(files.begin(), files.end());
    if (files.empty()) return fs::path();
    const fs::path out = scratch() / "resfinder.fa";
    std::ofstream o(out, std::ios::binary);
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      o << in.rdbuf();
    }
    return out;
  }();
  return path;
}

// 40,000 proteins of 50 to 750 residues in 60-column lines (about 17 MB).
const fs::path& synthetic_protein_fasta() {
  static const fs::path path = [] {
    const fs::path out = scratch() / "synthetic.fa";
    std::ofstream o(out, std::ios::binary);
    // The fixed seed gives the same proteins on every run, so figures can be compared.
    std::mt19937 rng(42);
    // Letters are drawn evenly from this string, so repeats act as weights: L stands in it 4 times
    // among 45 letters, W once.
    const std::string aa = "ACDEFGHIKLMNPQRSTVWYACDEGHIKLMNPQRSTVLLAAGSEK";
    std::string line;
    for (int i = 0; i < 40000; ++i) {
      o << ">prot_" << i << " synthetic protein " << i << " [organism x]\n";
      // Lengths run from 50 to 749. A protein of 130 residues is written as lines of 60, 60 and
      // 10.
      const std::size_t len = 50 + rng() % 700;
      for (std::size_t k = 0; k < len; k += 60) {
        line.clear();
        for (std::size_t j = k; j < std::min(len, k + 60); ++j) line.push_back(aa[rng() % aa.size()]);
        o << line << '\n';
      }
    }
    return out;
  }();
  return path;
}

// Times the complete build, from reading the FASTA to finished volumes, with each iteration
// writing to the same base name.
void build(benchmark::State& state, const fs::path& fasta, bool protein) {
  if (fasta.empty()) {
    state.SkipWithError("input FASTA not available");
    return;
  }
  // The base names differ from those in read_back, and by molecule type, so that no benchmark
  // opens volumes another one wrote.
  const auto base = scratch() / (protein ? "bench_p" : "bench_n");
  std::uint32_t count = 0;
  for (auto _ : state) {
    auto r = protein ? db::write_from_fasta(fasta, base, "bench", false)
                     : db::write_from_fasta_nucl(fasta, base, "bench", false);
    if (!r) {
      // After SkipWithError the function has to leave the timed loop itself, hence the return.
      state.SkipWithError(r.error().message().c_str());
      return;
    }
    count = *r;
  }
  // The rate is over the size of the FASTA file, so definition lines and line breaks count too.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(fasta)));
  state.counters["sequences"] = count;
}

void read_back(benchmark::State& state, const fs::path& fasta, bool protein) {
  if (fasta.empty()) {
    state.SkipWithError("input FASTA not available");
    return;
  }
  const auto base = scratch() / (protein ? "read_p" : "read_n");
  // Built once before the timed loop, so the figures hold reading alone.
  auto built = protein ? db::write_from_fasta(fasta, base, "bench", false)
                       : db::write_from_fasta_nucl(fasta, base, "bench", false);
  if (!built) {
    state.SkipWithError(built.error().message().c_str());
    return;
  }
  std::size_t residues = 0;
  for (auto _ : state) {
    // Open, then every sequence in the form a search uses and every definition line.
    auto opened = db::MultiVolDb::open(base.string(), protein);
    if (!opened) {
      state.SkipWithError(opened.error().message().c_str());
      return;
    }
    // Reset for each pass, so that the counter gives the residues of one pass and not a sum that
    // grows with the iterations.
    residues = 0;
    for (const auto& vol : opened->volumes) {
      for (std::uint32_t oid = 0; oid < vol.num_seqs; ++oid) {
        if (protein) {
          auto s = db::get_prot_seq(vol, oid);
          residues += s->size();
        } else {
          auto s = db::get_nucl_seq_lsearchna(vol, oid);
          residues += s->size();
        }
        // Definition lines are parsed for every sequence, so this cost is part of the read-back
        // figure.
        auto lines = db::parse_header(vol, oid);
        benchmark::DoNotOptimize(lines);
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(fasta)));
  state.counters["residues"] = static_cast<double>(residues);
}

// The FASTA path is an argument, so a file not yet made is written before build or read_back
// starts timing.
void BM_DbBuildResfinderNucl(benchmark::State& s) { build(s, resfinder_fasta(), false); }
void BM_DbReadBackResfinderNucl(benchmark::State& s) { read_back(s, resfinder_fasta(), false); }
void BM_DbBuildSyntheticProtein(benchmark::State& s) { build(s, synthetic_protein_fasta(), true); }
void BM_DbReadBackSyntheticProtein(benchmark::State& s) { read_back(s, synthetic_protein_fasta(), true); }

BENCHMARK(BM_DbBuildResfinderNucl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbReadBackResfinderNucl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbBuildSyntheticProtein)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DbReadBackSyntheticProtein)->Unit(benchmark::kMillisecond);

}  // namespace
