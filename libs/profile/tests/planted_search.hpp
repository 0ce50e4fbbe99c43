// Planted-copy search fixtures shared by the pipeline tests: a calibrated random model, random
// targets carrying sampled copies of it, and a whole search over them on several threads.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "model_maker.hpp"
#include "orvan/profile/pipeline.hpp"

namespace orvan::profile::testing {

// Score statistics of the usual shape, so that the filters and E-values are exercised.
inline Hmm calibrated_model(int M, std::uint32_t seed) {
  Hmm h = random_model(M, Alphabet::amino(), seed);
  h.stats = {-9.0f, 0.69f, -10.0f, 0.69f, -4.0f, 0.69f};
  h.flags |= hmm_flags::kStats;
  h.composition = NullModel::amino().frequencies;
  return h;
}

inline std::string sample_from(const Hmm& h, std::mt19937& rng) {
  std::string s;
  for (int k = 1; k <= h.m; ++k) {
    std::discrete_distribution<int> pick(h.match(k).begin(), h.match(k).end());
    s.push_back(h.alphabet.symbols[pick(rng)]);
  }
  return s;
}

struct Target {
  std::string name;
  DigitalSequence dsq;
};

// Random proteins; every fifth holds one copy of a sequence sampled from the model, every
// seventh two copies.
inline std::vector<Target> targets(const Hmm& h, int count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Target> out;
  for (int t = 0; t < count; ++t) {
    std::string s = random_residues(h.alphabet, 80 + static_cast<int>(rng() % 300), rng);
    if (t % 5 == 0) s.insert(s.size() / 3, sample_from(h, rng));
    if (t % 7 == 0) {
      s.insert(s.size() / 4, sample_from(h, rng));
      s.insert(3 * s.size() / 4, sample_from(h, rng));
    }
    out.push_back({"t" + std::to_string(t), h.alphabet.digitize(s).value()});
  }
  return out;
}

// A whole search, targets split over `threads` workers, each with its own pipeline and profile.
inline std::string search(const Hmm& h, const std::vector<Target>& ts, int threads, TopHits* keep = nullptr) {
  PipelineOptions o;
  o.z = static_cast<double>(ts.size());
  std::vector<std::optional<Hit>> results(ts.size());
  std::vector<std::thread> pool;
  for (int w = 0; w < threads; ++w) {
    pool.emplace_back([&, w] {
      Pipeline pl(o);
      Profile gm(h);
      gm.configure(h, NullModel::amino(), ProfileMode::local, 100);
      const NullModel bg = NullModel::amino();
      for (std::size_t t = w; t < ts.size(); t += threads) {
        results[t] = run_sequence(pl, gm, bg, h, ts[t].name, ts[t].dsq, ts[t].dsq.size());
      }
    });
  }
  for (auto& th : pool) th.join();
  TopHits th;
  for (auto& r : results) {
    if (r) th.push(std::move(*r));
  }
  th.sort();
  th.apply_thresholds(o.report_evalue, o.include_evalue, *o.z, false, 0, o.dom_report_evalue, o.dom_include_evalue);
  std::string text;
  for (auto i : th.order) {
    const Hit& hit = th.hits[i];
    text +=
        fmt::format("{} {:.6g} {:.4f} {:.4f} {} {}\n", hit.name, hit.evalue, hit.score, hit.bias, hit.ndom, hit.flags);
    for (const auto& d : hit.domains) {
      text += fmt::format("  {} {} {:.4f} {:.4f} {:.6g} {:.6g} {}\n", d.ienv, d.jenv, d.bitscore, d.oasc, d.c_evalue,
                          d.i_evalue, d.is_reported);
    }
  }
  if (keep) *keep = std::move(th);
  return text;
}

}  // namespace orvan::profile::testing
