#include "orvan/profile/pipeline.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "model_maker.hpp"
#include "orvan/profile/sampling.hpp"
#include "planted_search.hpp"

namespace orvan::profile {
namespace {

using testing::calibrated_model;
using testing::sample_from;
using testing::search;
using testing::targets;

TEST(Pipeline, CountersAndEmptyTargets) {
  Hmm h = calibrated_model(30, 2);
  PipelineOptions o;
  Pipeline pl(o);
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::local, 100);
  DigitalSequence empty = {kSentinel, kSentinel};
  EXPECT_FALSE(run_sequence(pl, gm, NullModel::amino(), h, "e", empty, 2));
  EXPECT_EQ(pl.nseqs, 1u);
  EXPECT_EQ(pl.nres, 2u);
  EXPECT_EQ(pl.n_past_msv, 0u);
  std::mt19937 rng(1);
  DigitalSequence planted = h.alphabet.digitize("MKV" + sample_from(h, rng) + "GGS").value();
  auto hit = run_sequence(pl, gm, NullModel::amino(), h, "p", planted, planted.size());
  ASSERT_TRUE(hit);
  EXPECT_EQ(pl.n_past_fwd, 1u);
  EXPECT_EQ(pl.n_output, 1u);
  // The profile leaves with its mode and length scores for this target.
  EXPECT_EQ(gm.mode, ProfileMode::local);
  EXPECT_EQ(gm.target_length, static_cast<int>(planted.size()) - 2);
  // The same target again gives the same hit.
  auto again = run_sequence(pl, gm, NullModel::amino(), h, "p", planted, planted.size());
  ASSERT_TRUE(again);
  EXPECT_EQ(hit->score, again->score);
  ASSERT_EQ(hit->domains.size(), again->domains.size());
  EXPECT_EQ(hit->domains[0].ienv, again->domains[0].ienv);
}

// Without the domain accuracy every hit keeps its scores, domains and envelopes to the bit;
// only the accuracy is left 0 (and it is not 0 with it).
TEST(Pipeline, DomainAccuracyOffChangesNothingElse) {
  Hmm h = calibrated_model(40, 33);
  const auto ts = targets(h, 36, 19);
  PipelineOptions with, without;
  without.domain_accuracy = false;
  Pipeline pa(with), pb(without);
  Profile ga(h), gb(h);
  ga.configure(h, NullModel::amino(), ProfileMode::local, 100);
  gb.configure(h, NullModel::amino(), ProfileMode::local, 100);
  const NullModel bg = NullModel::amino();
  int domains = 0;
  for (const auto& t : ts) {
    const auto a = run_sequence(pa, ga, bg, h, t.name, t.dsq, t.dsq.size());
    const auto b = run_sequence(pb, gb, bg, h, t.name, t.dsq, t.dsq.size());
    ASSERT_EQ(a.has_value(), b.has_value()) << t.name;
    if (!a) continue;
    EXPECT_EQ(a->score, b->score) << t.name;
    EXPECT_EQ(a->evalue, b->evalue) << t.name;
    EXPECT_EQ(a->bias, b->bias) << t.name;
    ASSERT_EQ(a->domains.size(), b->domains.size()) << t.name;
    for (std::size_t d = 0; d < a->domains.size(); ++d) {
      const Domain &x = a->domains[d], &y = b->domains[d];
      EXPECT_EQ(x.ienv, y.ienv) << t.name;
      EXPECT_EQ(x.jenv, y.jenv) << t.name;
      EXPECT_EQ(x.bitscore, y.bitscore) << t.name;
      EXPECT_EQ(x.dombias, y.dombias) << t.name;
      EXPECT_EQ(y.oasc, 0.0f) << t.name;
      if (x.jenv - x.ienv >= 2) {
        EXPECT_GT(x.oasc, 0.0f) << t.name;
        ++domains;
      }
    }
  }
  EXPECT_GE(domains, 6);
}

TEST(HitList, OrderAndThresholds) {
  TopHits th;
  th.sort();
  EXPECT_TRUE(th.order.empty());
  auto make = [](std::string name, double e, float score, std::vector<double> dp) {
    Hit h;
    h.name = std::move(name);
    h.evalue = e;
    h.score = score;
    for (double p : dp) {
      Domain d;
      d.pvalue = p;
      h.domains.push_back(d);
    }
    return h;
  };
  th.push(make("b", 1e-5, 30, {1e-6, 0.5}));
  th.push(make("a", 1e-5, 30, {}));
  th.push(make("c", 1e-5, 31, {}));
  th.push(make("d", 1.0, 5, {1e-3}));
  th.push(make("e", __builtin_inf(), 0, {}));
  th.push(make("a", 1e-5, 30, {}));
  th.sort();
  EXPECT_EQ(th.order, (std::vector<std::uint64_t>{2, 1, 5, 0, 3, 4}));
  th.apply_thresholds(10, 0.01, 5, false, 0, 10, 0.01);
  EXPECT_EQ(th.nreported, 5u);
  EXPECT_EQ(th.nincluded, 4u);
  EXPECT_EQ(th.hits[3].flags, kHitReported);
  EXPECT_EQ(th.hits[4].flags, 0u);
  // domZ is the number of reported hits.
  EXPECT_DOUBLE_EQ(th.hits[0].domains[0].c_evalue, 5e-6);
  EXPECT_DOUBLE_EQ(th.hits[0].domains[0].i_evalue, 5e-6);
  EXPECT_TRUE(th.hits[0].domains[0].is_included);
  EXPECT_TRUE(th.hits[0].domains[1].is_reported);
  EXPECT_FALSE(th.hits[0].domains[1].is_included);
  EXPECT_EQ(th.hits[0].nreported_domains, 2);
  EXPECT_EQ(th.hits[0].nincluded_domains, 1);
  EXPECT_FALSE(th.hits[3].domains[0].is_included);  // its hit is not included
}

// The domain E-values take domZ from the number of reported hits (not from Z) unless it was set;
// a hit is included only when it is reported, whatever the inclusion threshold.
TEST(HitList, DomainSearchSpaceAndInclusion) {
  struct Case {
    const char* what;
    double report, include, z;
    bool domz_set;
    double domz;
    std::vector<double> evalues;  // one hit each, with one domain of P-value 1e-4
    std::size_t nreported, nincluded;
    double c_evalue, i_evalue;  // of the first hit's domain
  };
  const Case cases[] = {
      {"domZ from two reported hits", 10, 0.01, 100, false, 0, {1e-5, 0.5, 50}, 2, 1, 2e-4, 1e-2},
      {"domZ as set", 10, 0.01, 100, true, 40, {1e-5, 0.5, 50}, 2, 1, 4e-3, 1e-2},
      {"inclusion above reporting", 1e-3, 1.0, 100, false, 0, {1e-5, 0.1}, 1, 1, 1e-4, 1e-2},
      {"nothing reported", 1e-9, 1.0, 7, false, 0, {1e-5}, 0, 0, 0, 7e-4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TopHits th;
    for (std::size_t i = 0; i < c.evalues.size(); ++i) {
      Hit h;
      h.name = fmt::format("t{}", i);
      h.evalue = c.evalues[i];
      Domain d;
      d.pvalue = 1e-4;
      h.domains.push_back(d);
      th.push(std::move(h));
    }
    th.sort();
    th.apply_thresholds(c.report, c.include, c.z, c.domz_set, c.domz, 10, 0.01);
    EXPECT_EQ(th.nreported, c.nreported);
    EXPECT_EQ(th.nincluded, c.nincluded);
    EXPECT_DOUBLE_EQ(th.hits[0].domains[0].c_evalue, c.c_evalue);
    EXPECT_DOUBLE_EQ(th.hits[0].domains[0].i_evalue, c.i_evalue);
    for (const Hit& h : th.hits) {
      if (h.flags & kHitIncluded) {
        EXPECT_TRUE(h.flags & kHitReported) << h.name;
      }
      if (!(h.flags & kHitReported)) {
        EXPECT_EQ(h.nreported_domains + h.nincluded_domains, 0) << h.name;
      }
    }
  }
}

TEST(Sampling, SeedingAndClustering) {
  // The generator starts from the same state for a seed and gives numbers in [0, 1).
  SamplerRng a = SamplerRng::seeded(42), b = SamplerRng::seeded(42);
  EXPECT_NE(a.x, 0u);
  for (int i = 0; i < 100; ++i) {
    double u = a.draw();
    EXPECT_EQ(u, b.draw());
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
  std::vector<SampledSegment> segs;
  for (int s = 0; s < 120; ++s) segs.push_back({s, 10 + s % 3, 60 + s % 2, 1, 50});
  for (int s = 0; s < 40; ++s) segs.push_back({s, 100, 150, 1, 50});  // too few samples
  for (int s = 0; s < 60; ++s) segs.push_back({s, 20, 70, 12, 61});   // same stretch, other diagonal
  auto c = cluster_sampled_domains(segs);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].start, 10);
  EXPECT_EQ(c[0].end, 61);
  EXPECT_FLOAT_EQ(c[0].posterior, 0.6f);
  EXPECT_EQ(c[1].start, 20);
  EXPECT_FLOAT_EQ(c[1].posterior, 0.3f);
}

// Two segments link when both overlaps reach 0.8 and one end of their diagonals lies within 4:
// fifty samples (the least a cluster keeps) of a pair each tell which pairs made one cluster.
TEST(Sampling, LinkRules) {
  struct Case {
    SampledSegment a, b;
    std::size_t clusters;
    const char* why;
  };
  const Case cases[] = {
      {{0, 100, 199, 1, 100}, {0, 104, 203, 1, 100}, 1, "same sample, starts' diagonals 4 apart"},
      {{0, 100, 199, 1, 100}, {0, 105, 204, 1, 100}, 2, "diagonals 5 apart at both ends"},
      {{0, 100, 199, 1, 100}, {0, 105, 199, 1, 100}, 1, "ends on one diagonal, starts 5 apart"},
      {{0, 100, 199, 1, 100}, {0, 120, 219, 21, 120}, 2, "sequence overlap 0.8, model overlap 0.79"},
      {{0, 100, 199, 1, 100}, {0, 120, 219, 20, 119}, 1, "both overlaps 0.8"},
  };
  for (const Case& c : cases) {
    std::vector<SampledSegment> segs;
    for (int s = 0; s < 50; ++s) {
      segs.push_back({s, c.a.start, c.a.end, c.a.model_start, c.a.model_end});
      segs.push_back({s, c.b.start, c.b.end, c.b.model_start, c.b.model_end});
    }
    EXPECT_EQ(cluster_sampled_domains(segs).size(), c.clusters) << c.why;
  }
  // 49 samples are fewer than a quarter of 200: the cluster is dropped.
  std::vector<SampledSegment> few;
  for (int s = 0; s < 49; ++s) few.push_back({s, 10, 60, 1, 50});
  EXPECT_TRUE(cluster_sampled_domains(few).empty());
}

}  // namespace
}  // namespace orvan::profile

namespace orvan::profile {
namespace {

// The occupancy curve of the domain decoding is the posterior mass of the model's states.
TEST(DomainDecoding, OccupancyMatchesThePosteriorMatrix) {
  Hmm h = calibrated_model(50, 3);
  auto ts = targets(h, 8, 4);
  for (const auto& t : ts) {
    const int L = static_cast<int>(t.dsq.size()) - 2;
    Profile gm(h);
    gm.configure(h, NullModel::amino(), ProfileMode::local, L);
    ForwardPart fp = VectorProfile::fill_forward_part(gm);
    VectorDpMatrix f2 = VectorDpMatrix::new_two_rows(50, L, fp.segments);
    VectorDpMatrix b2 = VectorDpMatrix::new_two_rows(50, L, fp.segments);
    forward_filter(t.dsq, L, fp, f2);
    backward_filter(t.dsq, L, fp, f2.scales, b2);
    DomainCurves c = decode_domains(L, f2, b2, fp);
    VectorDpMatrix f(50, L, fp.segments), b(50, L, fp.segments);
    forward_filter(t.dsq, L, fp, f);
    backward_filter(t.dsq, L, fp, f.scales, b);
    posterior_decoding(L, fp, f, b);
    for (int i = 1; i <= L; ++i) {
      double model = 0;
      for (std::size_t q = 0; q < fp.segments; ++q) {
        for (int z = 0; z < 4; ++z) model += b.cell(i, q, 0)[z] + b.cell(i, q, 1)[z];
      }
      ASSERT_NEAR(c.mocc[i], model, 2e-3) << t.name << " " << i;
    }
    EXPECT_NEAR(c.btot[L], c.etot[L], 1e-2);
  }
}

}  // namespace
}  // namespace orvan::profile

namespace orvan::profile {
namespace {

// The hits of a search, with scores rounded so that float rounding between the two Forward
// paths does not show.
struct HitSummary {
  std::string name;
  std::uint32_t flags;
  float score;
  std::vector<std::pair<int, int>> envelopes;
};

std::vector<HitSummary> summarise(const TopHits& th) {
  std::vector<HitSummary> out;
  for (auto i : th.order) {
    const Hit& h = th.hits[i];
    HitSummary s{h.name, h.flags, h.score, {}};
    for (const auto& d : h.domains) s.envelopes.emplace_back(d.ienv, d.jenv);
    out.push_back(std::move(s));
  }
  return out;
}

TEST(Pipeline, ScalarPathFindsTheSameHits) {
  Hmm h = calibrated_model(40, 31);
  auto ts = targets(h, 36, 17);
  TopHits vec, scal;
  search(h, ts, 1, &vec);
  ::setenv("PROFENG_NO_SIMD", "1", 1);
  search(h, ts, 1, &scal);
  ::setenv("PROFENG_NO_SIMD", "yes", 1);  // any other value keeps the vector path
  TopHits other;
  search(h, ts, 1, &other);
  ::unsetenv("PROFENG_NO_SIMD");
  const auto a = summarise(vec), b = summarise(scal), c = summarise(other);
  ASSERT_GT(a.size(), 5u);
  ASSERT_EQ(a.size(), b.size());
  int strong = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].flags, b[i].flags) << a[i].name;
    // Region edges of weak hits may move by a residue with the table log-sum's rounding; the
    // planted copies must come out alike.
    if (a[i].score < 15.0f) continue;
    ++strong;
    EXPECT_NEAR(a[i].score, b[i].score, 0.05f) << a[i].name;
    EXPECT_EQ(a[i].envelopes, b[i].envelopes) << a[i].name;
  }
  EXPECT_GE(strong, 6);
  ASSERT_EQ(a.size(), c.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].score, c[i].score);
}

TEST(Pipeline, GenericForwardMatchesTheStripedFill) {
  // The striped fill always lets every match cell exit, so the two agree in the local modes.
  for (auto mode : {ProfileMode::local, ProfileMode::unilocal}) {
    for (int M : {1, 7, 33}) {
      Hmm h = calibrated_model(M, 100 + M);
      Profile gm(h);
      gm.configure(h, NullModel::amino(), mode, 90);
      std::mt19937 rng(M);
      std::string text = testing::random_residues(h.alphabet, 60, rng);
      text.insert(20, sample_from(h, rng));
      const auto dsq = h.alphabet.digitize(text).value();
      const int L = static_cast<int>(dsq.size()) - 2;
      gm.reconfig_length(L);
      const ForwardPart fp = VectorProfile::fill_forward_part(gm);
      VectorDpMatrix fv(M, L, fp.segments), bv(M, L, fp.segments);
      const float vf = forward_filter(dsq, L, fp, fv);
      backward_filter(dsq, L, fp, fv.scales, bv);
      DpMatrix fg(M, L), bg(M, L);
      const float gf = generic_forward(dsq, L, gm, fg);
      generic_backward(dsq, L, gm, bg);
      EXPECT_NEAR(vf, gf, 0.01f) << "M=" << M << " mode=" << static_cast<int>(mode);
      // Backward reaches the same total from the other end.
      EXPECT_NEAR(bg.xc(0, kXN), gf, 0.01f);
      const DomainCurves cv = decode_domains(L, fv, bv, fp), cg = decode_domains_generic(L, fg, bg, gm);
      for (int i = 1; i <= L; ++i) {
        // The log-sum table is exact to about 1e-3 per addition.
        ASSERT_NEAR(cv.btot[i], cg.btot[i], 2e-3f * std::max(1.0f, cv.btot[i])) << i;
        ASSERT_NEAR(cv.etot[i], cg.etot[i], 2e-3f * std::max(1.0f, cv.etot[i])) << i;
        ASSERT_NEAR(cv.mocc[i], cg.mocc[i], 2e-3f) << i;
      }
    }
  }
}

TEST(Pipeline, StageTimingsPrintOnlyWhenAsked) {
  struct Case {
    const char* value;
    bool prints;
  };
  for (const Case c : {Case{nullptr, false}, Case{"yes", false}, Case{"1", true}}) {
    if (c.value) {
      ::setenv("PROFILE_PROFENG", c.value, 1);
    } else {
      ::unsetenv("PROFILE_PROFENG");
    }
    ::testing::internal::CaptureStderr();
    print_stage_timings();
    const std::string out = ::testing::internal::GetCapturedStderr();
    ::unsetenv("PROFILE_PROFENG");
    if (!c.prints) {
      EXPECT_EQ(out, "");
      continue;
    }
    // Five lines with every stage named, shares as whole percents.
    EXPECT_EQ(out.rfind("[PROFENG PROFILE] run_target=", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
    for (const char* name : {"msv=", "bias=", "vit=", "fwd_parser_simd=", "fwd_full=", "bck_full=", "decode=",
                             "region=", "domain=", "op_msv_cfg=", "op_fwd_cfg=", "pre_msv="}) {
      EXPECT_NE(out.find(name), std::string::npos) << name;
    }
  }
}

TEST(Pipeline, FilterDumpLines) {
  Hmm h = calibrated_model(40, 77);
  auto ts = targets(h, 30, 3);
  PipelineOptions o;
  o.z = 30;
  Pipeline pl(o);
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::local, 100);
  const NullModel bg = NullModel::amino();
  ::setenv("PROFENG_DUMP_FILT", "", 1);  // present, even empty, switches the dump on
  ::testing::internal::CaptureStderr();
  for (const auto& t : ts) run_sequence(pl, gm, bg, h, t.name, t.dsq, t.dsq.size());
  const std::string out = ::testing::internal::GetCapturedStderr();
  ::unsetenv("PROFENG_DUMP_FILT");
  std::istringstream in(out);
  std::uint64_t filt = 0, vit = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#FILT t", 0) == 0) {
      ++filt;
      EXPECT_NE(line.find(" usc="), std::string::npos);
      EXPECT_NE(line.find(" f1=0.020000000 f2=0.001000000"), std::string::npos) << line;
    } else if (line.rfind("#VIT t", 0) == 0) {
      ++vit;
      // The statistics are single precision: 0.69f prints as 0.689999998.
      EXPECT_NE(line.find(" vmu=-10.000000000 vlambda=0.689999998"), std::string::npos) << line;
    } else {
      ADD_FAILURE() << line;
    }
  }
  EXPECT_EQ(filt, pl.n_past_bias);  // one line per target past the bias stage
  EXPECT_GT(vit, 0u);
  EXPECT_LE(vit, filt);
  ::testing::internal::CaptureStderr();
  run_sequence(pl, gm, bg, h, ts[0].name, ts[0].dsq, ts[0].dsq.size());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // unset: silent
}

}  // namespace
}  // namespace orvan::profile
