// Length adjustment: the expected length of an alignment's end effects, from which the
// effective query and database lengths are derived.
#pragma once

#include <cstdint>

namespace orvan::search {

struct LengthAdjustment {
  std::int32_t adjustment = 0;
  bool converged = false;
};

// Fixed point ℓ = slope·(ln K + ln((m − ℓ)(n − N·ℓ))) + intercept, at most 20 iterations.
LengthAdjustment compute_length_adjustment(double k, double log_k, double alpha_over_lambda, double beta,
                                           std::int32_t query_length, std::int64_t db_length,
                                           std::int32_t db_num_seqs);

}  // namespace orvan::search
