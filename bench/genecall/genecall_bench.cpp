// Gene prediction speed: genes/s and Mb/s on a simulated 5 Mb genome in single-genome and
// metagenomic mode, and whole runs on the demo plasmids.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "orvan/base/fastx.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/genecall/genecall.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kReference = "/usr/share/unicycler-data/sample_data/reference.fasta";
const fs::path kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";

std::string revcomp(const std::string& s) {
  static constexpr auto kTable = orvan::base::nucleotide::complement_table({.iupac = false});
  return orvan::base::nucleotide::reverse_complement(s, kTable);
}

// Codon usage of real genes (the sense codons of the beta-lactamase genes), or a flat usage.
std::vector<std::pair<std::string, double>> codon_usage() {
  // The ordered map gives the codons back in a fixed order. The random draws pick by index, so
  // this order is part of what makes the simulated genome repeatable.
  std::map<std::string, double> counts;
  std::string seq;
  const auto flush = [&] {
    if (seq.size() % 3 == 0) {
      // Leaves out the first and the last codon, normally the start and the stop: of ATGAAATAA
      // just AAA is counted. A sequence whose length is not a multiple of 3 adds nothing.
      for (std::size_t i = 3; i + 3 < seq.size(); i += 3) counts[seq.substr(i, 3)] += 1;
    }
    seq.clear();
  };
  auto reader = orvan::base::FastxReader::open(kGenes);
  orvan::base::SeqRecord r;
  while (reader.next(r)) {
    seq = r.seq;
    flush();
  }
  std::vector<std::pair<std::string, double>> usage;
  for (const auto& [c, n] : counts) {
    // Stop codons must not get in, or a simulated gene would end early. Codons with lower-case or
    // ambiguous letters are dropped too.
    if (c != "TAA" && c != "TAG" && c != "TGA" && c.find_first_not_of("ACGT") == std::string::npos) {
      usage.emplace_back(c, n);
    }
  }
  // Ten codons of equal weight step in when no codon passed the filter, because the generator
  // below needs something to draw from.
  if (usage.empty()) {
    for (const char* c : {"GCT", "GAA", "CTG", "AAA", "GGC", "ATT", "CGT", "GAT", "ACC", "TTC"})
      usage.emplace_back(c, 1);
  }
  return usage;
}

// A gene-dense genome: genes of 100 to 900 codons drawn from the codon usage, each behind a
// Shine-Dalgarno motif, on random strands, between AT-rich spacers.
std::string simulate_genome(std::size_t bases, unsigned seed) {
  const auto usage = codon_usage();
  // Runs parallel to `usage`, so the index drawn by `pick` leads straight to its codon.
  std::vector<double> weights;
  for (const auto& u : usage) weights.push_back(u.second);
  // The seed fixes the sequence of draws, but the standard leaves the distributions' algorithms
  // open, so the same genome is assured just with the same standard library.
  std::mt19937 rng(seed);
  std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> codons(100, 900), spacer(20, 200), coin(0, 1), at(0, 9);
  std::string genome;
  // The loop can overshoot by almost one unit, at most 200 + 15 + 2700 + 3 = 2918 bases, so 4000
  // spare bases avoid a reallocation at the end.
  genome.reserve(bases + 4000);
  while (genome.size() < bases) {
    std::string gap;
    // Eight of the ten letters are A or T, so the spacers are about 80 percent AT.
    for (int i = spacer(rng); i > 0; --i) gap += "ATGCATATTA"[at(rng)];
    // The motif AGGAGG, six bases of distance and the start codon ATG. The reading frame begins at
    // that ATG, and the codons added next keep to it up to the closing TAA.
    std::string gene = "AGGAGGTTAACTATG";
    for (int i = codons(rng); i > 0; --i) gene += usage[pick(rng)].first;
    gene += "TAA";
    genome += gap;
    genome += coin(rng) ? gene : revcomp(gene);
  }
  return genome;
}

// Cuts the genome into records of contig_len bases, wrapped at 80 per line; the last one may be
// shorter. 5,001,000 bases at 50,000 give 101 records, the last with 1,000. contig_len must be
// above 0, or the loop would not advance.
std::string fasta(const std::string& genome, std::size_t contig_len) {
  std::string out;
  for (std::size_t at = 0, n = 1; at < genome.size(); at += contig_len, ++n) {
    out += ">contig_" + std::to_string(n) + "\n";
    const std::string c = genome.substr(at, contig_len);
    for (std::size_t i = 0; i < c.size(); i += 80) out += c.substr(i, 80) + "\n";
  }
  return out;
}

struct Scratch {
  fs::path dir;
  Scratch() {
    dir = fs::temp_directory_path() / ("genecall_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Scratch& scratch() {
  static Scratch s;
  return s;
}

// The simulated genome as one sequence, and as 50 kb contigs for the metagenomic mode.
const fs::path& genome_file(bool split) {
  // Initialised before the two files, which are written from it. The first call makes both,
  // whichever is asked for, and later calls just return a path. The cuts ignore the genes, so some
  // of them are split between two contigs.
  static const std::string genome = simulate_genome(5000000, 11);
  static const fs::path whole = [] {
    const auto p = scratch().dir / "genome.fasta";
    std::ofstream(p) << fasta(genome, genome.size());
    return p;
  }();
  static const fs::path pieces = [] {
    const auto p = scratch().dir / "contigs.fasta";
    std::ofstream(p) << fasta(genome, 50000);
    return p;
  }();
  return split ? pieces : whole;
}

// Takes each line that is neither empty nor a '#' line as one gene, which holds as long as the
// output has one line per gene.
std::size_t count_genes(const fs::path& gff) {
  std::ifstream in(gff);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) n += !line.empty() && line[0] != '#';
  return n;
}

void run_once(benchmark::State& state, const fs::path& input, const char* mode) {
  // Counts the input's bases in a pass of its own before the loop, so reading them is not timed.
  const std::size_t bases = [&] {
    std::size_t b = 0;
    auto reader = orvan::base::FastxReader::open(input);
    orvan::base::SeqRecord r;
    while (reader.next(r)) b += r.seq.size();
    return b;
  }();
  orvan::genecall::Args a = orvan::genecall::Args::for_lib_call();
  a.input = input;
  a.mode = mode;
  a.output = scratch().dir / "out.gff";
  a.aa_file = scratch().dir / "out.faa";
  std::size_t genes = 0;
  for (auto _ : state) {
    orvan::genecall::run(a);
    // Counted inside the timed loop, so reading the output back adds a little to each iteration.
    // Each run overwrites the same two files.
    genes = count_genes(*a.output);
  }
  state.counters["genes"] = static_cast<double>(genes);
  // The count comes from the last iteration. Every iteration processes the same input, so
  // multiplying by the iteration count gives the total.
  state.counters["genes/s"] =
      benchmark::Counter(static_cast<double>(genes * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mb/s"] =
      benchmark::Counter(static_cast<double>(bases * state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The genome is simulated and written while the arguments are evaluated, before run_once enters
// its timed loop.
void BM_Single5Mb(benchmark::State& state) { run_once(state, genome_file(false), "single"); }
void BM_Meta5Mb(benchmark::State& state) { run_once(state, genome_file(true), "meta"); }
void BM_DemoSingle(benchmark::State& state) { run_once(state, kReference, "single"); }
void BM_DemoMeta(benchmark::State& state) { run_once(state, kReference, "meta"); }

BENCHMARK(BM_Single5Mb)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Meta5Mb)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DemoSingle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DemoMeta)->Unit(benchmark::kMillisecond);

}  // namespace
