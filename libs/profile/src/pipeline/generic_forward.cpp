// Forward and Backward over the generic profile in log space: the scalar twin of the striped
// fills, used when vector code is switched off.
#include <algorithm>
#include <cmath>
#include <limits>

#include "orvan/profile/pipeline.hpp"

namespace orvan::profile {
namespace {

// The log of probability zero: a state that cannot be reached.
constexpr float kNegInf = -std::numeric_limits<float>::infinity();

// ln(e^a + e^b) through the shared table.
float lsum(float a, float b) {
  const float hi = std::max(a, b), lo = std::min(a, b);
  // Both terms are impossible here, and subtracting the infinities below would give NaN.
  if (hi == kNegInf) return kNegInf;
  return hi + log_sum(lo - hi);
}

// Exit to E: free from every node in the local modes, only from the last in the glocal ones.
float exit_score(const Profile& gm, int k) { return (is_local(gm.mode) || k == gm.m) ? 0.0f : kNegInf; }

}  // namespace

// Fills the matrix row by row and returns the total score of all alignments in nats. Residues are
// read from dsq[1] to dsq[L]. The matrix is not resized here, so it must already hold L + 1 rows
// and M + 1 nodes.
float generic_forward(std::span<const std::uint8_t> dsq, int L, const Profile& gm, DpMatrix& mx) {
  const int M = gm.m;
  mx.m = M;
  mx.l = L;
  mx.xc(0, kXE) = mx.xc(0, kXJ) = mx.xc(0, kXC) = kNegInf;
  // Before the first residue only N and, through it, B can be reached.
  mx.xc(0, kXN) = 0;
  mx.xc(0, kXB) = gm.xsc(kNMove);
  for (int k = 0; k <= M; ++k) mx.mc(0, k) = mx.ic(0, k) = mx.dc(0, k) = kNegInf;
  for (int i = 1; i <= L; ++i) {
    const std::uint8_t x = dsq[static_cast<std::size_t>(i)];
    mx.mc(i, 0) = mx.ic(i, 0) = mx.dc(i, 0) = kNegInf;
    float E = kNegInf;
    const float b_prev = mx.xc(i - 1, kXB);
    for (int k = 1; k <= M; ++k) {
      // A match consumes residue i, so its predecessors lie in row i - 1. Entry from B to node k
      // is stored under index k - 1.
      float mv = lsum(lsum(mx.mc(i - 1, k - 1) + gm.tsc(k - 1, kTMM), mx.ic(i - 1, k - 1) + gm.tsc(k - 1, kTIM)),
                      lsum(mx.dc(i - 1, k - 1) + gm.tsc(k - 1, kTDM), b_prev + gm.tsc(k - 1, kTBM)));
      mv += gm.msc(x, k);
      mx.mc(i, k) = mv;
      // A delete consumes no residue and reads the current row at k - 1, which is why k must
      // ascend.
      mx.dc(i, k) = lsum(mx.mc(i, k - 1) + gm.tsc(k - 1, kTMD), mx.dc(i, k - 1) + gm.tsc(k - 1, kTDD));
      // The last node has no insert state.
      mx.ic(i, k) =
          k < M ? lsum(mx.mc(i - 1, k) + gm.tsc(k, kTMI), mx.ic(i - 1, k) + gm.tsc(k, kTII)) + gm.isc(x, k) : kNegInf;
      const float ex = exit_score(gm, k);
      E = lsum(E, lsum(mv + ex, mx.dc(i, k) + ex));
    }
    mx.xc(i, kXE) = E;
    // The special states follow the order of their dependencies: J and C need this row's E, and B
    // needs this row's N and J. The next row then enters from this B.
    mx.xc(i, kXJ) = lsum(mx.xc(i - 1, kXJ) + gm.xsc(kJLoop), E + gm.xsc(kELoop));
    mx.xc(i, kXC) = lsum(mx.xc(i - 1, kXC) + gm.xsc(kCLoop), E + gm.xsc(kEMove));
    mx.xc(i, kXN) = mx.xc(i - 1, kXN) + gm.xsc(kNLoop);
    mx.xc(i, kXB) = lsum(mx.xc(i, kXN) + gm.xsc(kNMove), mx.xc(i, kXJ) + gm.xsc(kJMove));
  }
  return mx.xc(L, kXC) + gm.xsc(kCMove);
}

// Fills the rows from L down to 0; each cell sums the ways to finish from that state. A cell
// leaves out its own residue's emission, which Forward has already counted, so Forward plus
// Backward minus the total is the log of a posterior probability.
void generic_backward(std::span<const std::uint8_t> dsq, int L, const Profile& gm, DpMatrix& mx) {
  const int M = gm.m;
  mx.m = M;
  mx.l = L;
  mx.xc(L, kXJ) = mx.xc(L, kXB) = mx.xc(L, kXN) = kNegInf;
  // After the last residue the only way out is through C, so E at row L counts just its move to C.
  mx.xc(L, kXC) = gm.xsc(kCMove);
  mx.xc(L, kXE) = mx.xc(L, kXC) + gm.xsc(kEMove);
  mx.mc(L, M) = mx.dc(L, M) = mx.xc(L, kXE);
  mx.ic(L, M) = kNegInf;
  for (int k = M - 1; k >= 1; --k) {
    const float e = mx.xc(L, kXE) + exit_score(gm, k);
    mx.mc(L, k) = lsum(e, mx.dc(L, k + 1) + gm.tsc(k, kTMD));
    mx.dc(L, k) = lsum(e, mx.dc(L, k + 1) + gm.tsc(k, kTDD));
    mx.ic(L, k) = kNegInf;
  }
  mx.mc(L, 0) = mx.ic(L, 0) = mx.dc(L, 0) = kNegInf;
  auto entry = [&](int i) {  // B(i): into any node at row i + 1
    const std::uint8_t x = dsq[static_cast<std::size_t>(i) + 1];
    float b = kNegInf;
    for (int k = 1; k <= M; ++k) b = lsum(b, mx.mc(i + 1, k) + gm.tsc(k - 1, kTBM) + gm.msc(x, k));
    return b;
  };
  for (int i = L - 1; i >= 1; --i) {
    // Leaving row i means emitting residue i + 1, so the match score is added on the transition.
    const std::uint8_t x = dsq[static_cast<std::size_t>(i) + 1];
    const float B = entry(i);
    mx.xc(i, kXB) = B;
    // J and N need B, E needs J and C, and the node states below need E, so this order must hold.
    mx.xc(i, kXJ) = lsum(mx.xc(i + 1, kXJ) + gm.xsc(kJLoop), B + gm.xsc(kJMove));
    mx.xc(i, kXC) = mx.xc(i + 1, kXC) + gm.xsc(kCLoop);
    mx.xc(i, kXE) = lsum(mx.xc(i, kXJ) + gm.xsc(kELoop), mx.xc(i, kXC) + gm.xsc(kEMove));
    mx.xc(i, kXN) = lsum(mx.xc(i + 1, kXN) + gm.xsc(kNLoop), B + gm.xsc(kNMove));
    const float E = mx.xc(i, kXE);
    mx.mc(i, M) = mx.dc(i, M) = E;
    mx.ic(i, M) = kNegInf;
    // Nodes descend because M and D read the delete cell at k + 1 of the same row.
    for (int k = M - 1; k >= 1; --k) {
      const float next_m = mx.mc(i + 1, k + 1) + gm.msc(x, k + 1);
      const float next_i = mx.ic(i + 1, k) + gm.isc(x, k);
      const float ex = E + exit_score(gm, k);
      mx.mc(i, k) =
          lsum(lsum(next_m + gm.tsc(k, kTMM), next_i + gm.tsc(k, kTMI)), lsum(ex, mx.dc(i, k + 1) + gm.tsc(k, kTMD)));
      mx.ic(i, k) = lsum(next_m + gm.tsc(k, kTIM), next_i + gm.tsc(k, kTII));
      mx.dc(i, k) = lsum(lsum(next_m + gm.tsc(k, kTDM), mx.dc(i, k + 1) + gm.tsc(k, kTDD)), ex);
    }
    mx.mc(i, 0) = mx.ic(i, 0) = mx.dc(i, 0) = kNegInf;
  }
  const float B0 = L >= 1 ? entry(0) : kNegInf;
  mx.xc(0, kXB) = B0;
  // This is the total over all paths from the start; for L of at least 1 it should agree with
  // Forward's return value up to rounding and table error.
  mx.xc(0, kXN) = lsum((L >= 1 ? mx.xc(1, kXN) : kNegInf) + gm.xsc(kNLoop), B0 + gm.xsc(kNMove));
  mx.xc(0, kXE) = mx.xc(0, kXJ) = mx.xc(0, kXC) = kNegInf;
  for (int k = 0; k <= M; ++k) mx.mc(0, k) = mx.ic(0, k) = mx.dc(0, k) = kNegInf;
}

// Turns both filled matrices into per-residue curves: btot and etot accumulate the expected number
// of domain starts and ends up to residue i, and mocc is the probability that residue i lies in a
// domain. Index 0 stays 0.
DomainCurves decode_domains_generic(int L, const DpMatrix& fwd, const DpMatrix& bck, const Profile& gm) {
  DomainCurves c;
  c.btot.assign(static_cast<std::size_t>(L) + 1, 0.0f);
  c.etot.assign(static_cast<std::size_t>(L) + 1, 0.0f);
  c.mocc.assign(static_cast<std::size_t>(L) + 1, 0.0f);
  const float s = fwd.xc(L, kXC) + gm.xsc(kCMove);
  for (int i = 1; i <= L; ++i) {
    // A domain whose first residue is i leaves B at row i - 1, while one that ends on i reaches E
    // at row i.
    c.btot[i] = c.btot[i - 1] + std::exp(fwd.xc(i - 1, kXB) + bck.xc(i - 1, kXB) - s);
    c.etot[i] = c.etot[i - 1] + std::exp(fwd.xc(i, kXE) + bck.xc(i, kXE) - s);
    // Residues outside domains are emitted on the N, J or C loops. If these have posteriors 0.1, 0
    // and 0.2, mocc is 0.7.
    c.mocc[i] = 1.0f - ((std::exp(gm.xsc(kNLoop) + fwd.xc(i - 1, kXN) + bck.xc(i, kXN) - s) +
                         std::exp(gm.xsc(kJLoop) + fwd.xc(i - 1, kXJ) + bck.xc(i, kXJ) - s)) +
                        std::exp(gm.xsc(kCLoop) + fwd.xc(i - 1, kXC) + bck.xc(i, kXC) - s));
  }
  return c;
}

}  // namespace orvan::profile
