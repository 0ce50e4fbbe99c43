// Candidate starts and stops of every open reading frame on both strands.
#include <algorithm>

#include "orvan/genecall/model.hpp"

namespace orvan::genecall {
namespace {

// True when the span lo..hi touches at least one mask. Both ends are inclusive, so sharing a
// single base counts.
bool masked(const std::vector<Mask>& masks, std::int64_t lo, std::int64_t hi) {
  for (const auto& m : masks) {
    if (m.begin <= hi && m.end >= lo) return true;
  }
  return false;
}

// Scans one strand from its end to its start; `s` is that strand's packed sequence and node
// positions are converted to forward coordinates for the reverse strand.
void scan_strand(Packed s, int strand, std::int64_t slen, std::vector<Node>& out, bool closed,
                 const std::vector<Mask>& masks, const TrainingInfo& tinf) {
  // The codon tests of is_stop and is_start with the table looked up once.
  const CodonLookup& codons = codon_lookup(tinf.trans_table);
  const auto stop_at = [&](std::int64_t i) { return i >= 0 && i + 2 < s.capacity && codons.stop[mer_ndx(s, i, 3)]; };
  const auto fwd = [&](std::int64_t x) { return static_cast<std::int32_t>(strand == 1 ? x : slen - 1 - x); };
  // A span on the reverse strand swaps its ends when mapped to forward coordinates, which the
  // masks use.
  const auto span_masked = [&](std::int64_t i, std::int64_t last) {
    if (masks.empty()) return false;
    return strand == 1 ? masked(masks, i, last) : masked(masks, slen - 1 - last, slen - 1 - i);
  };
  // A stop node is emitted only once its frame has a start. It is an edge node when no stop codon
  // sits at `last`, meaning the frame ran off the end of the sequence.
  const auto add_stop = [&](std::int64_t last, std::int64_t bound) {
    Node n;
    n.codon_type = 3;
    n.pos = fwd(last);
    n.orf_bound = fwd(bound);
    n.strand = strand;
    n.edge = stop_at(last) ? 0 : 1;
    out.push_back(n);
  };
  bool saw_start[3] = {false, false, false};
  std::int64_t min_dist[3] = {60, 60, 60};
  std::int64_t last[3];
  const std::int64_t m = slen % 3;
  // Each frame gets a virtual stop just past the end. With open ends it moves back to the frame's
  // last whole codon: for slen 100, frames 0, 1 and 2 get 96, 97 and 95.
  for (int k = 0; k < 3; ++k) last[(m + k) % 3] = slen + k;
  if (!closed) {
    for (auto& l : last) {
      while (l + 2 > slen - 1) l -= 3;
    }
  }
  // The codon at i as its bases' index, the new base shifted in as i falls, and its frame.
  int codon = slen >= 3 ? mer_ndx(s, slen - 3, 3) : 0;
  int f = slen >= 3 ? static_cast<int>((slen - 3) % 3) : 0;
  for (std::int64_t i = slen - 3; i >= 0; --i, f = f == 0 ? 2 : f - 1) {
    if (i < slen - 3) codon = (codon << 2 & 63) | s.base(i);
    if (codons.stop[codon]) {
      if (saw_start[f]) add_stop(last[f], i);
      // Frames bounded by a real stop need 90 bases, stop codon included: with a stop at 300, a
      // start at 213 passes and one at 216 does not.
      min_dist[f] = 90;
      last[f] = i;
      saw_start[f] = false;
      continue;
    }
    // With closed ends, this skips starts until the frame has met a real stop.
    if (last[f] >= slen) continue;
    const int type = codons.start[codon];
    if (type >= 0 && last[f] - i + 3 >= min_dist[f] && !span_masked(i, last[f])) {
      Node n;
      n.pos = fwd(i);
      n.orf_bound = fwd(last[f]);
      n.codon_type = type;
      n.strand = strand;
      out.push_back(n);
      // The first codon of a frame can serve as an edge start whatever its bases, including a
      // start codon rejected above as too short.
      saw_start[f] = true;
    } else if (!closed && i <= 2 && last[f] - i > 60 && !span_masked(i, last[f])) {
      Node n;
      n.pos = fwd(i);
      n.orf_bound = fwd(last[f]);
      n.codon_type = 0;
      n.edge = 1;
      n.strand = strand;
      out.push_back(n);
      saw_start[f] = true;
    }
  }
  for (int f = 0; f < 3; ++f) {
    // No upstream stop was found, so the bound lies before the sequence; f - 6 keeps it in frame.
    if (saw_start[f]) add_stop(last[f], f - 6);
  }
}

}  // namespace

std::size_t add_nodes(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, bool closed,
                      const std::vector<Mask>& masks, const TrainingInfo& tinf) {
  nodes.clear();
  scan_strand(seq, 1, slen, nodes, closed, masks, tinf);
  scan_strand(rseq, -1, slen, nodes, closed, masks, tinf);
  return nodes.size();
}

// Position and strand together are unique among the nodes built here, so the unstable sort still
// gives one fixed order.
bool compare_nodes(const Node& a, const Node& b) {
  if (a.pos != b.pos) return a.pos < b.pos;
  return a.strand > b.strand;
}

void build_nodes(Packed seq, Packed rseq, std::int64_t slen, std::vector<Node>& nodes, bool closed,
                 const std::vector<Mask>& masks, const TrainingInfo& tinf) {
  const std::size_t count = add_nodes(seq, rseq, slen, nodes, closed, masks, tinf);
  nodes.resize(count);
  std::sort(nodes.begin(), nodes.end(), compare_nodes);
}

// Position, bound, codon type, strand and edge survive, letting another model with the same
// translation table rescore the nodes. Links reset to -1 because 0 is a valid node index.
void reset_node_scores(std::vector<Node>& nodes) {
  for (auto& n : nodes) {
    n.gc_frame_scores = {0.0, 0.0, 0.0};
    n.cscore = 0.0;
    n.rbs_bins = {0, 0};
    n.motif = UpstreamMotif{};
    n.uscore = n.tscore = n.rscore = n.sscore = n.score = 0.0;
    n.near_starts = {0, 0, 0};
    n.gc_frame = 0;
    n.eliminated = 0;
    n.trace_back = n.trace_forward = n.overlap_frame = -1;
  }
}

}  // namespace orvan::genecall
