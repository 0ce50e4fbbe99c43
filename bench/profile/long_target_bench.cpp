// The long-target nucleotide scan: residues/s of one 300-node DNA model against a 1 Mb random
// contig (both strands, adaptive or fixed windows) with five planted copies; and the whole-target Forward
// fill, striped against the scalar log-space twin, in cells/s.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "orvan/profile/long_target.hpp"

namespace {

using namespace orvan::profile;

// Times two stages of a DNA profile search on a synthetic model and random sequence, drawn from
// fixed seeds so that repeated runs see the same input. The scan plants the model's consensus in a
// contig, then builds the pipeline, profile and context afresh in each timed iteration, so their
// set-up counts towards its time. The Forward benchmark prepares its profile and matrices
// beforehand and times only the fill.
Hmm make_dna_model(int M) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.05f, 1.0f);
  Hmm h(M, Alphabet::dna());
  for (int k = 0; k <= M; ++k) {
    float s = 0;
    if (k > 0) {
      // Multiplying three draws skews the row towards a few bases; no product falls below about
      // 0.05^3 = 0.000125, so the sum that the next loop divides by is above zero.
      for (auto& p : h.match(k)) s += (p = u(rng) * u(rng) * u(rng));
      for (auto& p : h.match(k)) p /= s;
    }
    for (auto& p : h.insert(k)) p = 0.25f;
    h.transitions[k] = {0.94f, 0.03f, 0.03f, 0.6f, 0.4f, 0.7f, 0.3f};
  }
  // No node follows M, so nothing may move on to a delete state; the shares still sum to 1 (0.97 +
  // 0.03 + 0, and 1 + 0).
  h.transitions[M] = {0.97f, 0.03f, 0.0f, 0.6f, 0.4f, 1.0f, 0.0f};
  h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
  h.composition = NullModel::dna().frequencies;
  h.max_length = 2 * M;
  h.name = "bench";
  return h;
}

std::string consensus(const Hmm& h) {
  std::string s;
  for (int k = 1; k <= h.m; ++k) {
    auto row = h.match(k);
    s.push_back("ACGT"[std::max_element(row.begin(), row.end()) - row.begin()]);
  }
  return s;
}

void BM_LongTargetScan(benchmark::State& state) {
  const bool fixed = state.range(0) != 0;
  // The window mode travels through the process environment, so the adaptive case must clear a
  // value inherited from the shell.
  if (fixed) {
    ::setenv("PROFENG_FENETRAGE", "fixe", 1);
  } else {
    ::unsetenv("PROFENG_FENETRAGE");
  }
  const Hmm h = make_dna_model(300);
  std::mt19937 rng(9);
  std::string contig(1'000'000, 'A');
  for (auto& c : contig) c = "ACGT"[rng() % 4];
  // Copies start at 100,000, 280,000 and so on up to 820,000; each replaces 300 bases with 300, so
  // the contig keeps its length.
  for (int i = 0; i < 5; ++i) contig.replace(100'000 + i * 180'000, 300, consensus(h));
  const Alphabet a = Alphabet::dna();
  const DigitalSequence dsq = a.digitize(contig).value();
  const NullModel null = NullModel::dna();
  LongTargetOptions lt;
  lt.report_evalue = 1e-6;
  std::size_t found = 0;
  for (auto _ : state) {
    Pipeline pl(long_target_pipeline_options(1e-6, 0.01));
    Profile gm(h);
    gm.configure(h, null, ProfileMode::local, 100);
    LongTargetCounters counters;
    LongTargetContext ctx;
    ctx.scoring.emplace(h, null, gm);
    found = long_target_run("contig", "", dsq, a, h, null, gm, pl, lt, counters, ctx).size();
  }
  ::unsetenv("PROFENG_FENETRAGE");
  state.counters["hits"] = static_cast<double>(found);
  state.counters["residues/s"] =
      benchmark::Counter(2.0 * static_cast<double>(contig.size()) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_WholeTargetForward(benchmark::State& state) {
  const bool scalar = state.range(0) != 0;
  const Hmm h = make_dna_model(250);
  std::mt19937 rng(4);
  std::string t(2000, 'A');
  for (auto& c : t) c = "ACGT"[rng() % 4];
  const DigitalSequence dsq = h.alphabet.digitize(t).value();
  const int L = static_cast<int>(t.size());
  Profile gm(h);
  gm.configure(h, NullModel::dna(), ProfileMode::local, L);
  const ForwardPart fp = VectorProfile::fill_forward_part(gm);
  VectorDpMatrix vm = VectorDpMatrix::new_two_rows(h.m, L, fp.segments);
  DpMatrix gx(h.m, L);
  for (auto _ : state) {
    benchmark::DoNotOptimize(scalar ? generic_forward(dsq, L, gm, gx) : forward_filter(dsq, L, fp, vm));
  }
  // One iteration counts 2,000 x 250 = 500,000 cells for either kernel, whatever the striped
  // layout pads, so the two rates compare directly.
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(L) * h.m * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_LongTargetScan)->ArgName("fixed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeTargetForward)->ArgName("scalar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
