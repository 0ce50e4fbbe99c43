// The diagnostic dumps of the search core: each switch writes its lines to standard error
// when set (an empty value counts), and nothing is written when no switch is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "model_maker.hpp"
#include "orvan/profile/pipeline.hpp"
#include "orvan/profile/sampling.hpp"

namespace orvan::profile {
namespace {

struct Dumps : ::testing::Test {
  Hmm h = testing::random_model(40, Alphabet::amino(), 21);
  DigitalSequence target;
  float rt3 = 0.0f;  // every region is sampled
  void SetUp() override {
    h = testing::with_stats(h);
    // Two copies of the consensus a few residues apart.
    const std::string cons = testing::consensus(h);
    std::mt19937 rng(3);
    const std::string s = testing::random_residues(h.alphabet, 30, rng) + cons + "GSG" + cons +
                          testing::random_residues(h.alphabet, 30, rng);
    target = h.alphabet.digitize(s).value();
  }
  // Standard error of one search of the target with `name` set to `value`.
  std::string search_with(const char* name, const char* value) {
    if (name) ::setenv(name, value, 1);
    ::testing::internal::CaptureStderr();
    PipelineOptions o;
    o.rt3 = rt3;
    Pipeline pl(o);
    Profile gm(h);
    gm.configure(h, NullModel::amino(), ProfileMode::local, 100);
    auto hit = run_sequence(pl, gm, NullModel::amino(), h, "t", target, target.size());
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (name) ::unsetenv(name);
    EXPECT_TRUE(hit.has_value());
    return err;
  }
};

TEST_F(Dumps, EachSwitchWritesItsLines) {
  struct Case {
    const char* name;
    std::vector<const char*> starts;
  };
  const Case cases[] = {
      {"PROFENG_DUMP_OM", {"#GMR 0 0 ", "#GMT 0 7 ", "#GMX 3 1 "}},
      {"PROFENG_DUMP_FWD", {"#FW 1 "}},
      {"PROFENG_DUMP_MOCC", {"#DECODE rt1=0.250000 rt2=0.100000 rt3=0.000000 nexpected=", "#DEC 1 "}},
      {"PROFENG_DEBUG_REGIONS", {"[region] ", "[cluster] all_doms=", "   cluster: "}},
      {"PROFENG_DUMP_TRACES",
       {"#REG ", "#REGION ireg=", "#TR 0 ndom=", "#SEG 0 0 ", "#NC ", "#CL 0 ", "#N2 ", "#DOM i=", "#DN2 "}},
      {"PROFENG_DUMP_BW", {"#BW i=", "#BWR 0 "}},
  };
  for (const auto& c : cases) {
    const std::string err = search_with(c.name, "");
    for (const char* start : c.starts) {
      EXPECT_TRUE(err.starts_with(start) || err.find(std::string("\n") + start) != std::string::npos)
          << c.name << " lacks " << start << "\n"
          << err.substr(0, 400);
    }
    EXPECT_TRUE(err.ends_with("\n")) << c.name;
  }
  EXPECT_EQ(search_with(nullptr, nullptr), "");
  // Posteriors are dumped for envelopes whose null2 was not sampled.
  rt3 = 0.2f;
  const std::string pp = search_with("PROFENG_DUMP_PP", "");
  EXPECT_TRUE(pp.starts_with("#PP i=")) << pp.substr(0, 100);
  EXPECT_NE(pp.find("\n#PPR 1 "), std::string::npos);
  EXPECT_EQ(search_with("PROFENG_DUMP_STEP", "not a number"), "");
}

TEST_F(Dumps, OneSampledPathByItsNumber) {
  Profile gm(h);
  gm.configure(h, NullModel::amino(), ProfileMode::local, 100);
  const int L = static_cast<int>(target.size()) - 2;
  const ForwardPart fp = VectorProfile::fill_forward_part(gm);
  VectorDpMatrix mx(h.m, L, fp.segments);
  forward_filter(target, L, fp, mx);
  const std::string next = "+" + std::to_string(stochastic_trace_calls());
  ::setenv("PROFENG_DUMP_STEP", next.c_str(), 1);
  ::testing::internal::CaptureStderr();
  SamplerRng rng = SamplerRng::seeded(42);
  const Trace first = stochastic_trace(rng, L, fp, mx);
  const Trace second = stochastic_trace(rng, L, fp, mx);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("PROFENG_DUMP_STEP");
  // One "#ST" line per step of the first path only (T and C start it), and the E choice.
  std::size_t steps = 0;
  for (std::size_t at = 0; (at = err.find("#ST ", at)) != std::string::npos; ++at) ++steps;
  EXPECT_EQ(steps, first.steps.size() - 2);
  EXPECT_TRUE(err.starts_with("#ST 0 s0=8 s1=")) << err.substr(0, 80);
  EXPECT_NE(err.find("\n#E i="), std::string::npos);
  EXPECT_NE(err.find("\n#EM 0 0 "), std::string::npos);
  (void)second;
}

}  // namespace
}  // namespace orvan::profile
