#include "orvan/search/driver/composition_step.hpp"

#include <chrono>

#include "orvan/search/driver/stage_profile.hpp"

namespace orvan::search {

struct CompositionSetup {
  GapCosts scaled_costs;
  double scaled_lambda = 0.0;
};

void CompositionSetupDeleter::operator()(CompositionSetup* p) const { delete p; }

CompositionSetupPtr make_composition_setup(std::span<const std::uint8_t> /*query*/, double /*ideal_lambda*/,
                                           const GapCosts& costs, double lambda) {
  CompositionSetupPtr p(new CompositionSetup);
  p->scaled_costs = costs;
  p->scaled_lambda = lambda / 32.0;
  return p;
}

LsearchHSPList composition_step(LsearchHSPList first, const LsearchOptions& /*options*/,
                                std::span<const std::uint8_t> /*query*/, std::int32_t query_length,
                                std::span<const std::uint8_t> /*subject*/, std::int32_t subject_length,
                                const CompositionSetup& /*setup*/, double lambda, double log_k, double /*k*/,
                                const EvalueCtx& ectx, std::int32_t /*xdrop*/) {
  profile::appels.fetch_add(1);
  for (LsearchHSP& h : first.hsps) {
    h.bit_score = bit_score_of(h.score, lambda, log_k);
    h.evalue = ectx.evalue(h.score, query_length, subject_length);
  }
  return first;
}

}  // namespace orvan::search
