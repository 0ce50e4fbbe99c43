/*
 * Draws random state paths from a filled forward matrix and groups the segments seen in many such
 * paths into likely domains. stochastic_trace walks from the end of the target to its start,
 * letting choose pick each predecessor by weight, and then reverses the path.
 * cluster_sampled_domains links segments that agree in target and model position, drops groups
 * seen in too few samples and returns the rest by start. The generator advances with the draws, so
 * repeating a result needs the same seed and the same order of calls. A process-wide counter
 * numbers the traces for step dumps.
 */
#include "orvan/profile/sampling.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "../diagnostics/dump.hpp"

namespace orvan::profile {

// Mixes the seed with two fixed words, so equal seeds give equal sequences of draws. Unsigned
// arithmetic wraps, which the subtractions rely on. A result of 0 is replaced by 42, so the state
// does not start at zero.
SamplerRng SamplerRng::seeded(std::uint32_t seed) {
  std::uint32_t a = seed, b = 87654321u, c = 12345678u;
  a -= b;
  a -= c;
  a ^= (c >> 13);
  b -= c;
  b -= a;
  b ^= (a << 8);
  c -= a;
  c -= b;
  c ^= (b >> 13);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 16);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 3);
  b -= c;
  b -= a;
  b ^= (a << 10);
  c -= a;
  c -= b;
  c ^= (b >> 15);
  return SamplerRng{c == 0 ? 42u : c};
}

namespace {

// Picks one of n candidates by their weights.
int choose(SamplerRng& rng, const float* w, int n) {
  float sum = 0, comp = 0;
  for (int j = 0; j < n; ++j) {
    float y = w[j] - comp, t = sum + y;
    // Compensated summation: comp holds the rounding error of the last addition and is taken off
    // the next weight. Compiler options that reorder float arithmetic would cancel it.
    comp = (t - sum) - y;
    sum = t;
  }
  // Room for four candidates, the most that a caller passes.
  double cum[4];
  if (sum == 0) {
    // With no weight at all the candidates are equally likely: two of them get 0.5 and 1.0.
    for (int j = 0; j < n; ++j) cum[j] = static_cast<double>(j + 1) / n;
  } else {
    double acc = 0;
    for (int j = 0; j < n; ++j) cum[j] = (acc += static_cast<double>(w[j] / sum));
    // Makes the last bound exactly 1. The loop runs upwards, so cum[n - 1] is divided last and
    // still serves the others.
    for (int j = 0; j < n; ++j) cum[j] /= cum[n - 1];
  }
  const double u = rng.draw();
  for (int j = 0; j < n; ++j) {
    // The strict comparison keeps a leading candidate of weight 0 from being picked by a draw of
    // 0. Weights 1 and 3 give bounds 0.25 and 1, so a draw of 0.2 picks the first and 0.25 the
    // second.
    if (cum[j] > u) return j;
  }
  return n - 1;
}

}  // namespace

namespace {

// The number of this call among all calls of the process, and whether PROFENG_DUMP_STEP
// names it.
std::atomic<std::uint64_t> g_trace_calls{0};

bool step_dump_wanted() {
  // Counts before testing the switch, so traces have the same numbers with or without dumping.
  // Relaxed order is enough, as the counter guards no other data.
  const std::uint64_t call = g_trace_calls.fetch_add(1, std::memory_order_relaxed);
  if (!dump::on("PROFENG_DUMP_STEP")) return false;
  std::string_view v = std::getenv("PROFENG_DUMP_STEP");
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  std::uint64_t wanted = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), wanted);
  // The whole value must be a number: 12 and +12 both name the thirteenth call, since counting
  // starts at 0, while 12x names none.
  return !v.empty() && ec == std::errc() && end == v.data() + v.size() && wanted == call;
}

// Fixed numbers for the dump lines, independent of the enumerators' own values.
int state_number(TraceState s) {
  switch (s) {
    case TraceState::M:
      return 1;
    case TraceState::D:
      return 2;
    case TraceState::I:
      return 3;
    case TraceState::S:
      return 4;
    case TraceState::N:
      return 5;
    case TraceState::B:
      return 6;
    case TraceState::E:
      return 7;
    case TraceState::C:
      return 8;
    case TraceState::T:
      return 9;
    case TraceState::J:
      return 10;
  }
  return 0;
}

}  // namespace

std::uint64_t stochastic_trace_calls() { return g_trace_calls.load(std::memory_order_relaxed); }

// Needs mx filled by the forward pass for the same fp and L. Each predecessor is drawn in
// proportion to its forward value times the transition that leads from it.
Trace stochastic_trace(SamplerRng& rng, int L, const ForwardPart& fp, const VectorDpMatrix& mx) {
  using St = TraceState;
  const bool dumping = step_dump_wanted();
  using S = ForwardPart::Slot;
  const int M = fp.m;
  const auto Q = static_cast<int>(fp.segments);
  const auto& sp = fp.special_probs;
  // Node k lives in segment (k-1) mod Q, lane (k-1) div Q.
  auto cellv = [&](int i, int k, int c) { return mx.cell(i, (k - 1) % Q, c)[(k - 1) / Q]; };
  // Transitions use the same split: with Q = 3, node 8 is in segment 1, lane 2.
  auto tr = [&](int k, int slot) { return fp.tv((k - 1) % Q, slot)[(k - 1) / Q]; };
  Trace t;
  auto& st = t.steps;
  // Bounds the walk if it fails to reach S; the path is then returned incomplete. M = 100 and L =
  // 50 allow 1000 steps before it stops.
  const std::size_t limit = static_cast<std::size_t>(M + L) * 4 + 400;
  st.push_back({St::T, 0, 0});
  st.push_back({St::C, 0, L});
  St cur = St::C;
  int i = L, k = 0;
  while (cur != St::S && st.size() <= limit) {
    St next = St::S;
    int nk = 0;
    float w[4];
    switch (cur) {
      case St::C:
        w[0] = i > 0 ? mx.xs(i - 1, kVC) * sp[kCLoop] : 0.0f;
        // E lies on row i but the loop weight comes from row i - 1, so E is multiplied by the
        // scale of row i to make the two comparable.
        w[1] = mx.xs(i, kVE) * sp[kEMove] * mx.scales[i];
        next = choose(rng, w, 2) == 0 ? St::C : St::E;
        break;
      case St::J:
        w[0] = i > 0 ? mx.xs(i - 1, kVJ) * sp[kJLoop] : 0.0f;
        w[1] = mx.xs(i, kVE) * sp[kELoop] * mx.scales[i];
        next = choose(rng, w, 2) == 0 ? St::J : St::E;
        break;
      case St::N:
        // Nothing is drawn here: the remaining residues all belong to N.
        next = i > 0 ? St::N : St::S;
        break;
      case St::B:
        w[0] = mx.xs(i, kVN) * sp[kNMove];
        w[1] = mx.xs(i, kVJ) * sp[kJMove];
        next = choose(rng, w, 2) == 0 ? St::N : St::J;
        break;
      case St::E: {
        const float E = mx.xs(i, kVE);
        next = St::M;
        nk = M;
        // Without mass in E there is nothing to normalise by, so the walk goes to match node 1 and
        // uses no draw.
        if (E <= 0) {
          nk = 1;
          break;
        }
        const float norm = 1.0f / E;
        const double u = rng.draw();
        if (dumping) dump::linef("#E i={} xe={:.9f} norm={:.17f} roll={:.17f} Q={}", i, E, norm, u, Q);
        double sum = 0;
        bool found = false;
        // Adds up match and delete cells, segment by segment, until the sum passes u. The visiting
        // order decides which cell a given draw selects, so changing it changes the sampled paths.
        // If rounding keeps the sum below u, the default of match node M stands.
        for (int q = 0; q < Q && !found; ++q) {
          for (int c : {0, 2}) {
            const float* v = mx.cell(i, q, c);
            for (int z = 0; z < 4 && !found; ++z) {
              sum += static_cast<double>(v[z] * norm);
              if (dumping) dump::linef("{} {} {} {:.9f} {:.17f}", c == 0 ? "#EM" : "#ED", q, z, v[z] * norm, sum);
              if (sum > u) {
                next = c == 0 ? St::M : St::D;
                nk = q + 1 + z * Q;
                found = true;
              }
            }
            if (found) break;
          }
        }
        break;
      }
      case St::M: {
        const bool first = k == 1;
        // M emitted residue i, so its predecessors are on row i - 1. The slots for entering a
        // match are stored at the node entered, hence tr(k) with cells of node k - 1.
        w[0] = mx.xs(i - 1, kVB) * tr(k, S::kBM);
        w[1] = first ? 0.0f : cellv(i - 1, k - 1, 0) * tr(k, S::kMM);
        w[2] = first ? 0.0f : cellv(i - 1, k - 1, 1) * tr(k, S::kIM);
        w[3] = first ? 0.0f : cellv(i - 1, k - 1, 2) * tr(k, S::kDM);
        static constexpr St pick[4] = {St::B, St::M, St::I, St::D};
        int j = choose(rng, w, 4);
        next = pick[j];
        nk = j == 0 ? 0 : k - 1;
        break;
      }
      case St::I:
        w[0] = cellv(i - 1, k, 0) * tr(k, S::kMI);
        w[1] = cellv(i - 1, k, 1) * tr(k, S::kII);
        next = choose(rng, w, 2) == 0 ? St::M : St::I;
        nk = k;
        break;
      case St::D:
        // A delete emits nothing, so its predecessors are on the same row. These slots are stored
        // at the node being left, hence tr(k - 1).
        w[0] = k > 1 ? cellv(i, k - 1, 0) * tr(k - 1, S::kMD) : 0.0f;
        w[1] = k > 1 ? cellv(i, k - 1, 2) * tr(k - 1, S::kDD) : 0.0f;
        next = choose(rng, w, 2) == 0 ? St::M : St::D;
        nk = k - 1;
        break;
      case St::S:
      case St::T:
        break;
    }
    // An M or I step emitted residue i; a repeated loop state emits one as well.
    if (cur == St::M || cur == St::I) --i;
    // For the loop states the residue belongs to the repeat, not to the state: C to C at i = 10
    // goes on with 9, whereas C to E leaves i unchanged.
    if ((next == St::C || next == St::J || next == St::N) && next == cur && i > 0) --i;
    const bool emits = next == St::M || next == St::I;
    if (dumping) {
      dump::linef("#ST {} s0={} s1={} k={} i={}", st.size() - 2, state_number(cur), state_number(next), nk, i);
    }
    st.push_back({next, next == St::M || next == St::I || next == St::D ? nk : 0, emits ? i : 0});
    cur = next;
    k = nk;
  }
  std::reverse(st.begin(), st.end());
  return t;
}

// Links are transitive: if A matches B and B matches C, all three share a cluster even when A and
// C do not match.
std::vector<DomainCluster> cluster_sampled_domains(const std::vector<SampledSegment>& seg) {
  const std::size_t n = seg.size();
  std::vector<std::size_t> parent(n);
  for (std::size_t j = 0; j < n; ++j) parent[j] = j;
  auto find = [&](std::size_t x) {
    std::size_t r = x;
    while (parent[r] != r) r = parent[r];
    // Points every element on the way straight at the root, which keeps later lookups short.
    while (parent[x] != r) {
      std::size_t nx = parent[x];
      parent[x] = r;
      x = nx;
    }
    return r;
  };
  for (std::size_t b = 0; b < n; ++b) {
    for (std::size_t a = 0; a < b; ++a) {
      const auto &A = seg[a], &B = seg[b];
      const int la = A.end - A.start + 1, lb = B.end - B.start + 1;
      // Overlap as a share of the shorter segment; it is zero or negative for disjoint ones.
      const float so = static_cast<float>(std::min(A.end, B.end) - std::max(A.start, B.start) + 1) /
                       static_cast<float>(std::max(std::min(la, lb), 1));
      const int ma = A.model_end - A.model_start + 1, mb = B.model_end - B.model_start + 1;
      const float mo = static_cast<float>(std::min(A.model_end, B.model_end) - std::max(A.model_start, B.model_start)) /
                       static_cast<float>(std::max(std::min(ma, mb), 1));
      // Both segments must lie on nearly the same diagonal, target minus model position, at either
      // end. Starts at 100 on node 10 and at 103 on node 11 have diagonals 90 and 92, which is
      // within 4.
      const bool diagonal = std::abs((B.start - B.model_start) - (A.start - A.model_start)) <= 4 ||
                            std::abs((B.end - B.model_end) - (A.end - A.model_end)) <= 4;
      if (so >= 0.8f && mo >= 0.8f && diagonal) {
        std::size_t ra = find(a), rb = find(b);
        if (ra != rb) parent[rb] = ra;
      }
    }
  }
  // Clusters in order of their root's first appearance.
  std::vector<std::size_t> roots;
  std::map<std::size_t, std::vector<std::size_t>> members;
  for (std::size_t j = 0; j < n; ++j) {
    std::size_t r = find(j);
    if (!members.count(r)) roots.push_back(r);
    members[r].push_back(j);
  }
  // The lowest (or highest, scanning down) position seen at least `need` times, else the most
  // frequent one (the highest on a tie).
  auto endpoint = [](std::vector<int> values, int need, bool from_low) {
    std::map<int, int> count;
    for (int v : values) ++count[v];
    if (from_low) {
      for (auto& [v, c] : count) {
        // Skips rare outliers: for 10, 12, 12, 15 and a need of 2, scanning from below gives 12
        // instead of 10.
        if (c >= need) return v;
      }
    } else {
      for (auto it = count.rbegin(); it != count.rend(); ++it) {
        if (it->second >= need) return it->first;
      }
    }
    int best = 0, best_count = -1;
    for (auto& [v, c] : count) {
      if (c >= best_count) {
        best = v;
        best_count = c;
      }
    }
    return best;
  };
  std::vector<DomainCluster> out;
  for (std::size_t r : roots) {
    const auto& m = members[r];
    std::set<int> samples;
    std::vector<int> s, e, ms, me;
    for (std::size_t j : m) {
      // A set, because one sample may add several segments to a cluster and still counts once.
      samples.insert(seg[j].sample);
      s.push_back(seg[j].start);
      e.push_back(seg[j].end);
      ms.push_back(seg[j].model_start);
      me.push_back(seg[j].model_end);
    }
    const auto nsamp = static_cast<float>(samples.size());
    if (nsamp / static_cast<float>(kSamples) < 0.25f) continue;
    // At least 2% of the cluster's samples must share an endpoint: 120 samples give 2.4, rounded
    // up to 3.
    const int need = static_cast<int>(std::ceil(0.02f * nsamp));
    DomainCluster c{endpoint(s, need, true), endpoint(e, need, false), endpoint(ms, need, true),
                    endpoint(me, need, false), nsamp / static_cast<float>(kSamples)};
    // The four endpoints are chosen independently and may come from different segments, so their
    // order has to be checked.
    if (c.end >= c.start && c.model_end >= c.model_start) out.push_back(c);
  }
  // define_domains relies on this order when it counts overlaps. Clusters with equal starts keep
  // the order of their roots.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  return out;
}

}  // namespace orvan::profile
