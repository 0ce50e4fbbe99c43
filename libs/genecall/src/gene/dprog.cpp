// Dynamic programming over the sorted node list: the best-scoring chain of genes, with limited
// overlaps between neighbours.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

bool fwd_stop(const Node& n) { return n.strand == 1 && n.is_stop(); }
bool rev_stop(const Node& n) { return n.strand == -1 && n.is_stop(); }
bool fwd_start(const Node& n) { return n.strand == 1 && !n.is_stop(); }
bool rev_start(const Node& n) { return n.strand == -1 && !n.is_stop(); }

// Frame-bias value of the node that starts a gene (training mode).
double bias(const Node& n, const TrainingInfo& t) {
  return t.frame_bias[0] * n.gc_frame_scores[0] + t.frame_bias[1] * n.gc_frame_scores[1] +
         t.frame_bias[2] * n.gc_frame_scores[2];
}

// The nearest node at or below index `from` whose position is `pos`.
int find_down(const std::vector<Node>& nodes, int from, int pos) {
  for (int i = from; i >= 0; --i) {
    if (nodes[i].pos == pos) return i;
  }
  return -1;
}

// Weighs the connection of node p1 to node p2; kept inline in the chain's loop, which calls it for
// each of up to a thousand left nodes of every node. Called for left nodes in rising order, an
// equal score replaces the one before; `any_order` gives the same result for left nodes taken in
// any order (of equal scores the latest node wins, and any connection replaces none).
template <bool any_order = false>
[[gnu::always_inline]] inline void connect(std::vector<Node>& nodes, int p1, int p2, const TrainingInfo& tinf,
                                           int mode) {
  const Node& a = nodes[p1];
  Node& b = nodes[p2];
  const double sw = tinf.start_weight;
  if (!a.is_stop() && !b.is_stop() && a.strand == b.strand) return;
  if (fwd_start(a) && b.strand == -1) return;
  if (rev_stop(a) && b.strand == 1) return;
  if (rev_start(a) && fwd_stop(b)) return;
  if ((fwd_stop(a) || rev_start(a)) && a.trace_back == -1) return;

  double s = 0.0;
  int o = -1;
  if (fwd_start(a) && fwd_stop(b)) {
    if (!(b.orf_bound < a.pos && a.pos % 3 == b.pos % 3)) return;
    s = mode == 1 ? a.cscore + a.sscore : (b.pos + 2 - a.pos + 1) * bias(a, tinf);
  } else if (rev_stop(a) && rev_start(b)) {
    if (!(a.orf_bound > b.pos && a.pos % 3 == b.pos % 3)) return;
    s = mode == 1 ? b.cscore + b.sscore : (b.pos - (a.pos - 2) + 1) * bias(b, tinf);
  } else if (fwd_stop(a) && fwd_start(b)) {
    if (!(a.pos + 2 < b.pos)) return;
    s = mode == 1 ? intergenic_mod(a, b, tinf) : 0.0;
  } else if (rev_start(a) && rev_stop(b)) {
    if (!(a.pos < b.pos - 2)) return;
    s = mode == 1 ? intergenic_mod(a, b, tinf) : 0.0;
  } else if (rev_start(a) && fwd_start(b)) {
    if (!(a.pos < b.pos)) return;
    s = mode == 1 ? intergenic_mod(a, b, tinf) : 0.0;
  } else if (fwd_stop(a) && fwd_stop(b)) {
    if (!(a.pos > b.orf_bound)) return;
    const int c = a.near_starts[b.pos % 3];
    if (c == -1) return;
    const Node& cn = nodes[c];
    s = mode == 1 ? cn.cscore + cn.sscore + intergenic_mod(a, cn, tinf) : (b.pos + 2 - cn.pos + 1) * bias(cn, tinf);
  } else if (rev_stop(a) && rev_stop(b)) {
    if (!(a.orf_bound > b.pos)) return;
    const int c = b.near_starts[a.pos % 3];
    if (c == -1) return;
    const Node& cn = nodes[c];
    s = mode == 1 ? cn.cscore + cn.sscore + intergenic_mod(cn, b, tinf) : (cn.pos - (a.pos - 2) + 1) * bias(cn, tinf);
  } else if (fwd_stop(a) && rev_start(b)) {
    const Node& t = nodes[a.trace_back];
    const int stop = b.orf_bound;
    const int ov = (a.pos + 2) - (stop - 2) + 1;
    if (!((a.pos + 2) - (stop - 2) >= 1 && ov <= 199 && stop - a.pos - 2 > a.pos - b.pos - 5 &&
          stop - a.pos - 2 > t.pos - stop + 1)) {
      return;
    }
    s = mode == 1 ? b.cscore + b.sscore - 0.15 * sw : (b.pos - (stop - 2) + 1 - 2 * ov) * bias(b, tinf);
  } else if (fwd_stop(a) && rev_stop(b)) {
    const int left = a.pos + 2;
    const int right = b.pos - 2;
    if (!(left < right)) return;
    const Node& t = nodes[a.trace_back];
    double best = 0.0;
    int winner = -1;
    int ov = 0;
    for (int k = 0; k < 3; ++k) {
      const int c = b.near_starts[k];
      if (c == -1) continue;
      const Node& cn = nodes[c];
      ov = left - cn.orf_bound + 3;
      if (!(ov > 0 && ov < 200 && ov < cn.pos - left && ov < cn.orf_bound - t.pos - 2)) continue;
      const double value = cn.cscore + cn.sscore + intergenic_mod(cn, b, tinf);
      if (mode == 1 ? value > best : bias(cn, tinf) > best) {
        best = value;
        winner = k;
      }
    }
    if (winner >= 0) {
      o = winner;
      s = mode == 1 ? best : (right - left - 2 * ov + 1) * bias(nodes[b.near_starts[winner]], tinf);
    } else {
      s = mode == 1 ? intergenic_mod(a, b, tinf) : 0.0;
    }
  } else {
    return;
  }
  const double v = a.score + s;
  if (any_order ? v > b.score || (v == b.score && p1 > b.trace_back) : v >= b.score) {
    b.score = v;
    b.trace_back = p1;
    b.overlap_frame = o;
  }
}

}  // namespace

void record_overlapping_starts(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode) {
  const int count = static_cast<int>(nodes.size());
  for (auto& n : nodes) n.near_starts = {-1, -1, -1};
  for (int i = 0; i < count; ++i) {
    Node& stop = nodes[i];
    if (!stop.is_stop() || stop.edge == 1) continue;
    const int b = stop.pos;
    double best = -100.0;
    const auto offer = [&](int j, double value) {
      const int f = nodes[j].pos % 3;
      if (mode == 1) {
        if (value > best) {
          stop.near_starts[f] = j;
          best = value;
        }
      } else if (stop.near_starts[f] == -1) {
        stop.near_starts[f] = j;
      }
    };
    if (stop.strand == 1) {
      for (int j = std::min(count - 1, i + 3); j >= 0; --j) {
        const Node& n = nodes[j];
        if (n.pos > b + 2) continue;
        if (n.pos + 60 < b) break;
        if (fwd_start(n) && n.orf_bound > b) {
          offer(j, mode == 1 ? n.cscore + n.sscore + intergenic_mod(stop, n, tinf) : 0.0);
        }
      }
    } else {
      for (int j = std::max(0, i - 3); j < count; ++j) {
        const Node& n = nodes[j];
        if (n.pos < b - 2) continue;
        if (n.pos - 60 > b) break;
        if (rev_start(n) && n.orf_bound < b) {
          offer(j, mode == 1 ? n.cscore + n.sscore + intergenic_mod(n, stop, tinf) : 0.0);
        }
      }
    }
  }
}

void score_connection(std::vector<Node>& nodes, int p1, int p2, const TrainingInfo& tinf, int mode) {
  connect(nodes, p1, p2, tinf, mode);
}

namespace {

// Kinds of node: bit 0 stop, bit 1 reverse.
constexpr std::uint8_t kKindFwdStart = 0, kKindFwdStop = 1, kKindRevStart = 2, kKindRevStop = 3;
// Per kind of right node, the kinds of left node that score_connection can accept: the others
// are skipped without a call.
constexpr unsigned kLeft[4] = {1u << kKindFwdStop | 1u << kKindRevStart, 1u << kKindFwdStart | 1u << kKindFwdStop,
                               1u << kKindRevStop | 1u << kKindFwdStop,
                               1u << kKindRevStart | 1u << kKindRevStop | 1u << kKindFwdStop};

// First left node weighed against node i.
int window_start(const std::vector<Node>& nodes, int i) {
  int m = std::max(0, i - 500);
  const Node& n = nodes[i];
  if ((fwd_stop(n) || rev_start(n)) && nodes[m].pos >= n.orf_bound) m = 0;
  return std::max(0, m - 500);
}

// Every node weighed against each left node of its window, one connection at a time.
void weigh_plain(std::vector<Node>& nodes, const std::vector<std::uint8_t>& kind, const TrainingInfo& tinf, int mode) {
  const int count = static_cast<int>(nodes.size());
  for (int i = 0; i < count; ++i) {
    const unsigned accept = kLeft[kind[i]];
    for (int j = window_start(nodes, i); j < i; ++j) {
      if (accept >> kind[j] & 1u) connect(nodes, j, i, tinf, mode);
    }
  }
}

// The left nodes of a window that all connect with the same weight, best first: indices rise
// from front to back and values fall, and of equal values only the latest is kept.
struct BestOfWindow {
  std::vector<int> index;
  std::vector<double> value;
  std::size_t head = 0;

  void push(int j, double v) {
    while (index.size() > head && value.back() <= v) {
      index.pop_back();
      value.pop_back();
    }
    index.push_back(j);
    value.push_back(v);
  }
  // The best node from `lo` on, or -1.
  int best_from(int lo) {
    while (head < index.size() && index[head] < lo) ++head;
    return head < index.size() ? index[head] : -1;
  }
};

// The same results as weigh_plain on nodes sorted by position. A node's final score and trace
// are those of its best connection, the latest one among equal scores (each connection replaces
// an equal one before it). A forward start or a reverse stop connects to a forward stop or a
// reverse start more than 180 bases to its left with one weight, the intergenic term's flat
// distance penalty: of those left nodes only the best of the window matters, and it is kept as
// the window slides instead of weighing a thousand neighbours again for each node.
void weigh_with_far_best(std::vector<Node>& nodes, const std::vector<std::uint8_t>& kind, const TrainingInfo& tinf,
                         int mode) {
  const int count = static_cast<int>(nodes.size());
  // The weight of such a connection as score_connection adds it.
  const double far_weight = mode == 1 ? 0.0 - 0.15 * tinf.start_weight : 0.0;
  BestOfWindow stops_and_starts, rev_starts;  // for forward starts, for reverse stops
  // The forward and the reverse stops' indices, each list ended by `count`.
  std::vector<int> fwd_stops, rev_stops;
  for (int i = 0; i < count; ++i) {
    if (kind[i] == kKindFwdStop) fwd_stops.push_back(i);
    if (kind[i] == kKindRevStop) rev_stops.push_back(i);
  }
  fwd_stops.push_back(count);
  rev_stops.push_back(count);
  std::size_t fwd_from = 0, rev_from = 0;
  int far = 0;                                // the nodes before `far` lie more than 180 bases left of node i
  for (int i = 0; i < count; ++i) {
    Node& b = nodes[i];
    for (; far < i && b.pos - nodes[far].pos > 180; ++far) {
      const Node& a = nodes[far];
      const std::uint8_t k = kind[far];
      if (a.trace_back == -1 || (k != kKindFwdStop && k != kKindRevStart)) continue;
      const double v = a.score + far_weight;
      if (std::isnan(v)) continue;  // never replaces a score
      stops_and_starts.push(far, v);
      if (k == kKindRevStart) rev_starts.push(far, v);
    }
    const int lo = window_start(nodes, i);
    const unsigned accept = kLeft[kind[i]];
    if (kind[i] != kKindFwdStart && kind[i] != kKindRevStop) {
      const auto from = nodes.begin() + lo, to = nodes.begin() + i;
      const auto after = [](int bound, const Node& n) { return bound < n.pos; };
      int first = lo;
      int end = i;
      if (kind[i] == kKindFwdStop) {
        // A forward stop connects only to left nodes inside its open reading frame (a start of the
        // frame, or a stop whose gene overlaps it), past the frame's bound: a long frame's window
        // reaches back to the first node, but the nodes before its bound are passed over.
        first = static_cast<int>(std::upper_bound(from, to, b.orf_bound, after) - nodes.begin());
      } else {
        // A reverse start connects only to its frame's stop (at the frame's bound: no other stop of
        // the frame lies inside the frame) and to forward stops that overlap that stop by 1 to 199
        // bases, from 3 bases left of the bound to 194 right of it. Its window reaches back to the
        // first node when the frame is long; only the nodes of that stretch are weighed.
        const auto near = std::lower_bound(from, to, b.orf_bound - 3, [](const Node& n, int p) { return n.pos < p; });
        first = static_cast<int>(near - nodes.begin());
        end = static_cast<int>(std::upper_bound(near, to, b.orf_bound + 194, after) - nodes.begin());
      }
      for (int j = first; j < end; ++j) {
        if (accept >> kind[j] & 1u) connect(nodes, j, i, tinf, mode);
      }
      continue;
    }
    if (kind[i] == kKindRevStop) {
      // A forward stop to the left connects to a reverse stop with the flat weight too unless it
      // overlaps the frame of one of the stop's near starts (its position from 4 bases left of
      // that frame's bound to 194 right of it) and the overlap is weighed: of the others only the
      // best counts. A reverse stop connects only when its frame reaches past this one.
      std::array<int, 3> ov_lo{}, ov_hi{};
      int ranges = 0;
      for (const int c : b.near_starts) {
        if (c == -1) continue;
        ov_lo[ranges] = nodes[c].orf_bound - 4;
        ov_hi[ranges] = nodes[c].orf_bound + 194;
        ++ranges;
      }
      // The window of a reverse stop starts a thousand nodes back, never further: only the stops
      // of each list from there on are visited, and the left nodes are taken out of order.
      while (fwd_stops[fwd_from] < lo) ++fwd_from;
      while (rev_stops[rev_from] < lo) ++rev_from;
      double flat = 0.0;
      int flat_at = -1;
      for (std::size_t q = fwd_from; fwd_stops[q] < i; ++q) {
        const int j = fwd_stops[q];
        const Node& a = nodes[j];
        if (a.trace_back == -1 || a.pos + 4 >= b.pos) continue;
        bool overlaps = false;
        for (int r = 0; r < ranges; ++r) overlaps = overlaps || (a.pos >= ov_lo[r] && a.pos <= ov_hi[r]);
        if (overlaps) {
          connect<true>(nodes, j, i, tinf, mode);
          continue;
        }
        const double v = a.score + far_weight;
        if (std::isnan(v)) continue;  // never replaces a score
        if (flat_at < 0 || v >= flat) {
          flat = v;
          flat_at = j;
        }
      }
      for (std::size_t q = rev_from; rev_stops[q] < i; ++q) {
        if (nodes[rev_stops[q]].orf_bound > b.pos) connect<true>(nodes, rev_stops[q], i, tinf, mode);
      }
      for (int j = std::max(lo, far); j < i; ++j) {
        if (kind[j] == kKindRevStart) connect<true>(nodes, j, i, tinf, mode);
      }
      // In the plain loop's order the later of two equal scores wins.
      const int best = rev_starts.best_from(lo);
      for (const int at : {flat_at, best}) {
        if (at < 0) continue;
        const double v = at == flat_at ? flat : nodes[at].score + far_weight;
        if (v > b.score || (v == b.score && at > b.trace_back)) {
          b.score = v;
          b.trace_back = at;
          b.overlap_frame = -1;
        }
      }
      continue;
    }
    // A forward start: its far left nodes all come from the window's best.
    for (int j = std::max(lo, far); j < i; ++j) {
      if (accept >> kind[j] & 1u) connect(nodes, j, i, tinf, mode);
    }
    const int best = stops_and_starts.best_from(lo);
    if (best < 0) continue;
    const double v = nodes[best].score + far_weight;
    // The order of the plain loop: the later of two equal scores wins.
    if (v > b.score || (v == b.score && best > b.trace_back)) {
      b.score = v;
      b.trace_back = best;
      b.overlap_frame = -1;
    }
  }
}

int dprog_impl(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode, bool plain) {
  const int count = static_cast<int>(nodes.size());
  if (count == 0) return -1;
  for (auto& n : nodes) {
    n.score = 0.0;
    n.trace_back = n.trace_forward = -1;
  }
  std::vector<std::uint8_t> kind(nodes.size());
  for (int i = 0; i < count; ++i)
    kind[i] = static_cast<std::uint8_t>((nodes[i].is_stop() ? 1 : 0) | (nodes[i].strand == -1 ? 2 : 0));
  const bool sorted =
      std::is_sorted(nodes.begin(), nodes.end(), [](const Node& x, const Node& y) { return x.pos < y.pos; });
  if (plain || !sorted) {
    weigh_plain(nodes, kind, tinf, mode);
  } else {
    weigh_with_far_best(nodes, kind, tinf, mode);
  }
  int final_node = -1;
  double best = -1.0;
  for (int i = count - 1; i >= 0; --i) {
    const Node& n = nodes[i];
    if ((fwd_stop(n) || rev_start(n)) && n.score > best) {
      best = n.score;
      final_node = i;
    }
  }
  if (final_node == -1) return -1;

  // Triple overlaps: a reverse gene tucked between a forward stop and a reverse stop.
  for (int path = final_node; nodes[path].trace_back != -1; path = nodes[path].trace_back) {
    Node& p = nodes[path];
    const Node& n = nodes[p.trace_back];
    if (rev_stop(p) && fwd_stop(n) && p.overlap_frame != -1 && p.pos > n.pos) {
      const int prev = p.trace_back;
      const int t = p.near_starts[p.overlap_frame];
      const int i = t < 0 ? -1 : find_down(nodes, t, nodes[t].orf_bound);
      if (i < 0) continue;  // cannot happen on a list built by add_nodes
      p.trace_back = t;
      nodes[t].trace_back = i;
      nodes[i].overlap_frame = -1;
      nodes[i].trace_back = prev;
    }
  }
  // Simple overlaps: the start that the overlap connection stood for joins the path.
  for (int path = final_node; nodes[path].trace_back != -1; path = nodes[path].trace_back) {
    Node& p = nodes[path];
    const int prev = p.trace_back;
    const Node& n = nodes[prev];
    if (fwd_stop(p) && fwd_stop(n)) {
      const int u = n.near_starts[p.pos % 3];
      if (u >= 0) {
        p.trace_back = u;
        nodes[u].trace_back = prev;
      }
    } else if (rev_stop(p) && rev_stop(n)) {
      const int u = p.near_starts[n.pos % 3];
      if (u >= 0) {
        p.trace_back = u;
        nodes[u].trace_back = prev;
      }
    } else if (rev_start(p) && fwd_stop(n)) {
      const int i = find_down(nodes, path, p.orf_bound);
      if (i < 0) continue;
      p.trace_back = i;
      nodes[i].trace_back = prev;
    }
  }
  for (int path = final_node; nodes[path].trace_back != -1; path = nodes[path].trace_back) {
    nodes[nodes[path].trace_back].trace_forward = path;
  }
  return nodes[final_node].trace_back == -1 ? -1 : final_node;
}

}  // namespace

int dprog(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode) { return dprog_impl(nodes, tinf, mode, false); }

int dprog_plain(std::vector<Node>& nodes, const TrainingInfo& tinf, int mode) {
  return dprog_impl(nodes, tinf, mode, true);
}

void eliminate_bad_genes(std::vector<Node>& nodes, int last, const TrainingInfo& tinf) {
  if (last == -1) return;
  int first = last;
  while (nodes[first].trace_back != -1) first = nodes[first].trace_back;
  for (int path = first; nodes[path].trace_forward != -1; path = nodes[path].trace_forward) {
    Node& p = nodes[path];
    Node& n = nodes[p.trace_forward];
    if (fwd_stop(p)) n.sscore += intergenic_mod(p, n, tinf);
    if (rev_start(p)) p.sscore += intergenic_mod(p, n, tinf);
  }
  for (int path = first; nodes[path].trace_forward != -1; path = nodes[path].trace_forward) {
    Node& p = nodes[path];
    Node& n = nodes[p.trace_forward];
    if ((fwd_start(p) && p.cscore + p.sscore < 0) || (rev_stop(p) && n.cscore + n.sscore < 0)) {
      p.eliminated = 1;
      n.eliminated = 1;
    }
  }
}

}  // namespace orvan::genecall
