// Whole runs of the profsearch program: 1,000 models (80 to 250 nodes) against 5,000 proteins
// (100 to 500 residues, one in ten holding a member of a family of the library), on 1 thread
// and on every thread. Each run is a child process, so its wall time and its own peak memory
// (maxrss_MiB, sampled every 20 ms) are measured apart from the generation of the files.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orvan/base/atomic_file.hpp"
#include "orvan/profile/filters.hpp"
#include "orvan/profile/forward.hpp"
#include "orvan/profile/text_io.hpp"
#include "orvan_paths.hpp"

extern char** environ;

namespace {

using namespace orvan::profile;
namespace fs = std::filesystem;

Hmm random_family(int M, std::mt19937& rng, int index) {
  std::uniform_real_distribution<float> u(0.05f, 1.0f);
  Hmm h(M, Alphabet::amino());
  for (int k = 0; k <= M; ++k) {
    if (k > 0) {
      float s = 0;
      for (auto& p : h.match(k)) s += (p = u(rng) * u(rng));
      for (auto& p : h.match(k)) p = 0.5f * p / s;
      h.match(k)[rng() % 20] += 0.5f;
    }
    for (auto& p : h.insert(k)) p = 0.05f;
    h.transitions[k] = {0.96f, 0.02f, 0.02f, 0.6f, 0.4f, 0.7f, 0.3f};
  }
  h.transitions[M] = {0.98f, 0.02f, 0.0f, 0.6f, 0.4f, 1.0f, 0.0f};
  h.composition = NullModel::amino().frequencies;
  h.name = "fam" + std::to_string(index);
  return h;
}

// Score statistics from random sequences, so that the filters pass about the share of
// targets they are meant to: lambda ln 2 (bits), the Gumbel locations from the mean MSV and
// Viterbi scores, the Forward tail from the mean Forward score.
void calibrate(Hmm& h, std::mt19937& rng) {
  constexpr int kL = 300, kSamples = 48;
  const NullModel null = NullModel::amino();
  Profile gm(h);
  gm.configure(h, null, ProfileMode::local, kL);
  const MsvPart msv = VectorProfile::fill_msv_part(gm);
  const ViterbiPart vit = VectorProfile::fill_viterbi_part(VectorProfile::from_profile(gm));
  const ForwardPart fwd = VectorProfile::fill_forward_part(gm);
  VectorDpMatrix mx = VectorDpMatrix::new_two_rows(h.m, kL, fwd.segments);
  MsvWorkspace ws;
  const double ratio = static_cast<double>(kL) / (kL + 1);
  const double null_score = kL * std::log(ratio) + std::log(1.0 - ratio);
  double sm = 0, sv = 0, sf = 0;
  const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
  for (int n = 0; n < kSamples; ++n) {
    std::string s;
    for (int i = 0; i < kL; ++i) s.push_back(aa[rng() % 20]);
    const DigitalSequence dsq = h.alphabet.digitize(s).value();
    sm += (msv_filter(dsq, kL, msv, ws) - null_score) / std::log(2.0);
    sv += (viterbi_filter(dsq, kL, vit) - null_score) / std::log(2.0);
    sf += (forward_filter(dsq, kL, fwd, mx) - null_score) / std::log(2.0);
  }
  const float lambda = 0.6931f, gamma = 0.5772f;
  h.stats = {static_cast<float>(sm / kSamples) - gamma / lambda,
             lambda,
             static_cast<float>(sv / kSamples) - gamma / lambda,
             lambda,
             static_cast<float>(sf / kSamples),
             lambda};
  h.flags |= hmm_flags::kStats;
}

struct Files {
  fs::path dir;
  Files() {
    dir = fs::temp_directory_path() / ("profsearch_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(17);
    std::vector<Hmm> models;
    std::string lib;
    for (int i = 0; i < 1000; ++i) {
      models.push_back(random_family(80 + static_cast<int>(rng() % 171), rng, i));
      calibrate(models.back(), rng);
      lib += write_ascii_hmm(models.back());
    }
    orvan::base::write_file_atomic(dir / "lib.hmm", lib);
    const std::string aa = "ACDEFGHIKLMNPQRSTVWY";
    std::string fasta;
    for (int t = 0; t < 5000; ++t) {
      std::string s;
      const int L = 100 + static_cast<int>(rng() % 401);
      for (int i = 0; i < L; ++i) s.push_back(aa[rng() % 20]);
      if (t % 10 == 0) {
        const Hmm& h = models[rng() % models.size()];
        std::string member;
        for (int k = 1; k <= h.m; ++k) {
          std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
          member.push_back(aa[pick(rng)]);
        }
        s.insert(s.size() / 2, member);
      }
      fasta += ">p" + std::to_string(t) + "\n" + s + "\n";
    }
    orvan::base::write_file_atomic(dir / "targets.fa", fasta);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_ProfsearchWholeRun(benchmark::State& state) {
  static Files files;
  const std::string program = ORVAN_BINARY_DIR "/bin/profsearch";
  const std::string threads = std::to_string(state.range(0));
  const std::string lib = (files.dir / "lib.hmm").string(), targets = (files.dir / "targets.fa").string();
  const std::string tbl = (files.dir / "hits.tbl").string();
  std::vector<std::string> args = {program, "-o", "NUL", "--tblout", tbl, "--noali", lib, targets};
  if (state.range(0) > 1) args.insert(args.begin() + 1, {"--cpu", threads});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  double maxrss = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("profsearch could not be started (build the profsearch program)");
      return;
    }
    // The peak of the program's own memory (VmHWM), read while it runs: the figure a
    // child reports at its end also holds the memory of the process that started it.
    int status = 0;
    double hwm_kib = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmHWM:")) hwm_kib = std::stod(line.substr(6));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("profsearch failed");
      return;
    }
    maxrss = hwm_kib / 1024.0;
  }
  state.counters["maxrss_MiB"] = maxrss;
  state.counters["pairs_per_s"] =
      benchmark::Counter(5'000'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProfsearchWholeRun)
    ->Arg(1)
    ->Arg(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
