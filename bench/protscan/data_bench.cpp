// Throughput of the protein aligner's data layer on the reference resistance genes: FASTA
// reading, database writing and reading, six-frame translation and the low-complexity filter.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "orvan/protscan/fasta.hpp"
#include "orvan/protscan/psdb.hpp"
#include "orvan/protscan/seg.hpp"
#include "orvan/protscan/translate.hpp"

namespace {

using namespace orvan::protscan;
// Measures four data-layer steps on one gene file, which must exist at this path. The database and
// filter benchmarks share the translated records that proteins() keeps, while the FASTA and
// six-frame ones read the DNA themselves. Each rate has its own unit: file bytes for reading,
// amino-acid letters for the database and the filter, and bases for translation.
constexpr const char* kGenes = "/usr/share/resfinder/db/beta-lactam.fsa";

// The genes' forward-frame proteins, as database records.
const std::vector<SequenceRecord>& proteins() {
  // The static is filled on the first call, which both callers make before their timed loop, so
  // reading and translating the genes is not measured; later calls return the same records.
  static const std::vector<SequenceRecord> records = [] {
    std::vector<SequenceRecord> out;
    const Translator t = Translator::init(11);
    auto in = DnaFastaFile::open(kGenes);
    while (auto r = in.read_record()) out.emplace_back(t.translate_six_frames(r->sequence)[0], r->title);
    return out;
  }();
  return records;
}

std::uint64_t letters(const std::vector<SequenceRecord>& r) {
  std::uint64_t n = 0;
  for (const auto& [s, t] : r) n += s.size();
  return n;
}

void BM_FastaRead(benchmark::State& state) {
  std::uint64_t bytes = std::filesystem::file_size(kGenes);
  for (auto _ : state) {
    // Reading uses up the file object, so each iteration opens the file again and the opening is
    // part of the time.
    auto in = DnaFastaFile::open(kGenes);
    while (auto r = in.read_record()) benchmark::DoNotOptimize(r->sequence.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
}

void BM_DatabaseWriteRead(benchmark::State& state) {
  const auto& recs = proteins();
  const std::string path = std::filesystem::temp_directory_path() / "protscan-bench.psdb";
  for (auto _ : state) {
    make_db(path, recs, 178);
    benchmark::DoNotOptimize(read_all_sequences(path).second.size());
  }
  std::filesystem::remove(path);
  // A letter counts once per iteration although it is both written and read back, so the rate is
  // for the round trip.
  state.SetItemsProcessed(static_cast<std::int64_t>(letters(recs) * state.iterations()));
}

void BM_SixFrames(benchmark::State& state) {
  auto in = DnaFastaFile::open(kGenes);
  std::vector<std::vector<std::int8_t>> genes;
  std::uint64_t bases = 0;
  while (auto r = in.read_record()) {
    // The length must be added before the move below, which takes the sequence out of the record.
    bases += r->sequence.size();
    genes.push_back(std::move(r->sequence));
  }
  const Translator t = Translator::init(11);
  for (auto _ : state) {
    for (const auto& g : genes) benchmark::DoNotOptimize(t.translate_six_frames(g)[5].size());
  }
  // The rate counts input bases, not output: a 900-base gene adds 900, though its six frames give
  // about 1,800 residues.
  state.SetItemsProcessed(static_cast<std::int64_t>(bases * state.iterations()));
}

void BM_Seg(benchmark::State& state) {
  const auto& recs = proteins();
  const SegSettings on{std::nullopt, true};
  for (auto _ : state) {
    for (const auto& [s, t] : recs) benchmark::DoNotOptimize(seg_sequence(s, on).size());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(letters(recs) * state.iterations()));
}

BENCHMARK(BM_FastaRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseWriteRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seg)->Unit(benchmark::kMillisecond);

}  // namespace
