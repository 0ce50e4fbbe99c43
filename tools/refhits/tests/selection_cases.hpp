// Score states filled as the scorers leave them, and the table row of the selection tests.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "orvan/refhits/proximity.hpp"

namespace orvan::refhits::testing {

using Scores = std::vector<std::pair<std::int32_t, std::int32_t>>;  // template, count

// Lists each template once per strand, in hit order, with its count.
inline void fill_strands(ScoreState& st, const Scores& fwd, const Scores& rev) {
  st.hits_fwd[0] = st.hits_rev[0] = 0;
  for (auto [t, s] : fwd) {
    st.hits_fwd[++st.hits_fwd[0]] = t;
    st.score_fwd[t] = s;
  }
  for (auto [t, s] : rev) {
    st.hits_rev[++st.hits_rev[0]] = t;
    st.score_rev[t] = s;
  }
}

struct SelectionCase {
  const char* name;
  bool proximity;
  double frac;
  Scores fwd, rev;
  std::vector<std::int32_t> best;  // what `best` lists afterwards
  std::int32_t max;
};

}  // namespace orvan::refhits::testing
