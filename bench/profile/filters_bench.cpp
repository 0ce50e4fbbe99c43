// Profile search filters on a 250-node protein model against 100,000 random proteins
// (lengths 100 to 600): targets/s and cells/s (model nodes x residues) of the MSV filter,
// narrow (16 byte lanes) and wide (32 byte lanes), on one thread and on every core, next
// to the Viterbi filters and the generic (scalar, unvectorised) Viterbi and MSV references.
#include <benchmark/benchmark.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <random>
#include <vector>

#include "orvan/profile/filters.hpp"
#include "orvan/profile/generic_dp.hpp"
#include "orvan/profile/pipeline.hpp"

namespace {

using namespace orvan::profile;

// Also the nodes factor of the cells counter in report, so the rates stay right if it is changed.
constexpr int kModelLength = 250;

// The fixed seed gives every run the same model. Node 0 gets insert emissions and transitions but
// no match emissions.
Hmm make_model() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.05f, 1.0f);
  Hmm h(kModelLength, Alphabet::amino());
  for (int k = 0; k <= kModelLength; ++k) {
    float s = 0;
    if (k > 0) {
      // The product of three draws skews each node towards a few residues, where the single draw
      // for inserts stays flatter. No draw is below 0.05, so no weight is zero and the sum can be
      // divided by.
      for (auto& p : h.match(k)) s += (p = u(rng) * u(rng) * u(rng));
      for (auto& p : h.match(k)) p /= s;
    }
    s = 0;
    for (auto& p : h.insert(k)) s += (p = u(rng));
    for (auto& p : h.insert(k)) p /= s;
    // Three groups that each sum to 1: the first three values, the next two, the last two.
    h.transitions[k] = {0.9f, 0.05f, 0.05f, 0.6f, 0.4f, 0.7f, 0.3f};
  }
  // Overwrites the row the loop wrote for the last node. The third and seventh values drop to 0,
  // and their groups still sum to 1.
  h.transitions[kModelLength] = {0.95f, 0.05f, 0.0f, 0.6f, 0.4f, 1.0f, 0.0f};
  // Score statistics of the usual shape, so that the filters reject what they should.
  h.stats = {-11.0f, 0.69f, -12.0f, 0.69f, -6.0f, 0.69f};
  h.composition = NullModel::amino().frequencies;
  return h;
}

// Member order matters: the profile is constructed from the model, so the model has to be declared
// before it. The constructor then configures the profile before deriving the vector parts from it.
struct Data {
  Hmm hmm = make_model();
  Profile gm{hmm};
  std::vector<DigitalSequence> targets;
  std::int64_t residues = 0;
  MsvPart msv;
  WideMsvPart wide_msv;
  ViterbiPart vit;
  WideViterbiPart wide_vit;

  Data() {
    gm.configure(hmm, NullModel::amino(), ProfileMode::local, 350);
    std::mt19937 rng(11);
    const NullModel bg = NullModel::amino();
    std::discrete_distribution<int> residue(bg.frequencies.begin(), bg.frequencies.end());
    std::uniform_int_distribution<int> length(100, 600);
    targets.resize(100000);
    for (auto& t : targets) {
      int L = length(rng);
      // Residues sit at 1 to L between two sentinels. With L = 100 the size is 102, and positions
      // 0 and 101 keep the sentinel.
      t.assign(L + 2, kSentinel);
      for (int i = 1; i <= L; ++i) t[i] = static_cast<std::uint8_t>(residue(rng));
      residues += L;
    }
    msv = VectorProfile::fill_msv_part(gm);
    wide_msv = VectorProfile::fill_wide_msv_part(gm);
    // Needed only while the constructor runs: both Viterbi parts are filled from it, while the MSV
    // parts come straight from the configured profile.
    VectorProfile vp = VectorProfile::from_profile(gm);
    vit = VectorProfile::fill_viterbi_part(vp);
    wide_vit = VectorProfile::fill_wide_viterbi_part(vp);
  }
};

// Built on the first call and shared by all the benchmarks. The runners call it ahead of their
// timed loop, so making the targets is not measured.
const Data& data() {
  static const Data d;
  return d;
}

void report(benchmark::State& state, std::size_t targets, std::int64_t residues) {
  state.counters["targets/s"] =
      benchmark::Counter(static_cast<double>(targets) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["Gcells/s"] = benchmark::Counter(
      static_cast<double>(residues) * kModelLength * state.iterations() / 1e9, benchmark::Counter::kIsRate);
}

// The workspaces outlive the timed loop, so each thread reuses its own from one pass to the next.
// The best score is there only to keep the filter calls from being optimised away; it is never
// merged across ranges.
template <class F>
void run_all(benchmark::State& state, bool threaded, F filter) {
  const Data& d = data();
  tbb::enumerable_thread_specific<MsvWorkspace> workspaces;
  for (auto _ : state) {
    if (threaded) {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, d.targets.size(), 256), [&](auto r) {
        auto& ws = workspaces.local();
        float best = 0;
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
          best = std::max(best, filter(d.targets[i], ws));
        }
        benchmark::DoNotOptimize(best);
      });
    } else {
      auto& ws = workspaces.local();
      float best = 0;
      for (auto& t : d.targets) best = std::max(best, filter(t, ws));
      benchmark::DoNotOptimize(best);
    }
  }
  report(state, d.targets.size(), d.residues);
}

// Undoes the two sentinels added when the targets are made: a size of 102 gives 100.
int L_of(const DigitalSequence& t) { return static_cast<int>(t.size()) - 2; }

void BM_MsvNarrow(benchmark::State& state) {
  run_all(state, state.range(0) != 0,
          [](const DigitalSequence& t, MsvWorkspace& ws) { return msv_filter(t, L_of(t), data().msv, ws); });
}
void BM_MsvWide(benchmark::State& state) {
  run_all(state, state.range(0) != 0,
          [](const DigitalSequence& t, MsvWorkspace& ws) { return msv_filter_wide(t, L_of(t), data().wide_msv, ws); });
}
// The Viterbi lambdas accept a workspace only to fit run_all's call, and leave it unused.
void BM_ViterbiNarrow(benchmark::State& state) {
  run_all(state, state.range(0) != 0,
          [](const DigitalSequence& t, MsvWorkspace&) { return viterbi_filter(t, L_of(t), data().vit); });
}
void BM_ViterbiWide(benchmark::State& state) {
  run_all(state, state.range(0) != 0,
          [](const DigitalSequence& t, MsvWorkspace&) { return viterbi_filter_wide(t, L_of(t), data().wide_vit); });
}

// The references on the first 2,000 targets only: they are two orders of magnitude slower.
template <class F>
void run_reference(benchmark::State& state, F f) {
  const Data& d = data();
  const std::size_t n = 2000;
  std::int64_t residues = 0;
  // Recounted over this subset, so that the rates remain comparable with those of the filters,
  // which run over all targets.
  for (std::size_t i = 0; i < n; ++i) residues += L_of(d.targets[i]);
  for (auto _ : state) {
    float best = 0;
    for (std::size_t i = 0; i < n; ++i) best = std::max(best, f(d.targets[i]));
    benchmark::DoNotOptimize(best);
  }
  report(state, n, residues);
}
void BM_GenericMsv(benchmark::State& state) {
  run_reference(state, [](const DigitalSequence& t) { return generic_msv_score(t, L_of(t), data().gm); });
}
void BM_GenericViterbi(benchmark::State& state) {
  run_reference(state, [](const DigitalSequence& t) { return generic_viterbi_score(t, L_of(t), data().gm); });
}

// The whole per-target pipeline (filters, Forward/Backward, domains) over all targets; every
// tenth target holds a sequence sampled from the model so that the later stages run too.
void BM_Pipeline(benchmark::State& state) {
  // A copy, so the planted sequences do not reach the targets the other benchmarks use. It is made
  // once and serves both the threaded and the unthreaded run.
  static const std::vector<DigitalSequence> targets = [] {
    const Data& d = data();
    std::vector<DigitalSequence> t = d.targets;
    std::mt19937 rng(3);
    for (std::size_t i = 0; i < t.size(); i += 10) {
      // Node k's residue goes to position k + 5, one per node without gaps, and the bound spares
      // the closing sentinel. With L = 100, k stops at 95 and the last write is at 100; from L =
      // 255 up the whole model fits.
      for (int k = 1; k <= kModelLength && k + 5 < static_cast<int>(t[i].size()) - 1; ++k) {
        std::discrete_distribution<int> pick(d.hmm.match(k).begin(), d.hmm.match(k).end());
        t[i][k + 5] = static_cast<std::uint8_t>(pick(rng));
      }
    }
    return t;
  }();
  const Data& d = data();
  const NullModel bg = NullModel::amino();
  PipelineOptions options;
  options.z = static_cast<double>(targets.size());
  // One pipeline and one profile copy per thread, so concurrent run_sequence calls share only
  // const data: the background, the model and the targets.
  struct Worker {
    Pipeline pl;
    Profile gm;
  };
  // The lambda runs when a thread first asks for its worker, hence inside the timed loop; later
  // passes find the worker already made.
  tbb::enumerable_thread_specific<Worker> workers([&] { return Worker{Pipeline(options), d.gm}; });
  std::int64_t residues = 0;
  for (auto& t : targets) residues += L_of(t);
  const bool threaded = state.range(0) != 0;
  // Atomic because ranges on several threads add to it. It accumulates over all iterations, and
  // the counter divides it back to hits per pass.
  std::atomic<std::size_t> hits{0};
  for (auto _ : state) {
    auto run = [&](std::size_t from, std::size_t to) {
      auto& w = workers.local();
      for (std::size_t i = from; i < to; ++i) {
        if (run_sequence(w.pl, w.gm, bg, d.hmm, "t", targets[i], targets[i].size())) ++hits;
      }
    };
    if (threaded) {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, targets.size(), 64),
                        [&](auto r) { run(r.begin(), r.end()); });
    } else {
      run(0, targets.size());
    }
  }
  state.counters["hits"] = static_cast<double>(hits.load()) / static_cast<double>(state.iterations());
  // Cells are counted once per target, however many stages of the pipeline went over it.
  report(state, targets.size(), residues);
}

// UseRealTime makes the rate counters divide by wall time; the calling thread's CPU time would
// leave out the work done on the other threads.
BENCHMARK(BM_Pipeline)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MsvNarrow)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MsvWide)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViterbiNarrow)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViterbiWide)->ArgName("threaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// No threaded argument here: run_reference has only a sequential loop.
BENCHMARK(BM_GenericMsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GenericViterbi)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
