// Filing candidate genes into a sequence's gene list, and the finishing step of a tRNA.
#include <algorithm>

#include "detect/gene.hpp"
#include "pipeline/switches.hpp"

namespace orvan::trnaseek {

namespace {

// Turns detected candidates into finished genes and decides which of them stay in a sequence's
// gene list. finish_trna settles the acceptor length and tail of a tRNA, copies its bases and
// queues it together with its strand place. assign_slot takes such a gene and place, maps buffer
// offsets to sequence coordinates and lets the gene compete on energy with those already filed.
// The list itself is the only state, so the outcome can depend on the order in which candidates
// are filed.
constexpr std::int64_t kCompetingOverlap = 42;
constexpr std::size_t kNameLength = 99;

// The spans of a gene to compare: one, or two for a gene across the origin.
int spans(const Gene& g, std::int64_t seqlen, std::int64_t (&s)[2], std::int64_t (&e)[2]) {
  if (g.stop < g.start) {
    // Both shifted copies are needed so that a neighbour on either side of the origin can meet one
    // of them. With seqlen 1000, a gene 980..20 becomes 980..1020 and -20..20.
    s[0] = g.start;
    e[0] = g.stop + seqlen;
    s[1] = g.start - seqlen;
    e[1] = g.stop;
    return 2;
  }
  s[0] = g.start;
  e[0] = g.stop;
  return 1;
}

// True when neither length exceeds 2.5 times the other, in integers: 100 and 250 pass, 100 and 251
// do not.
bool within_factor(std::int64_t a, std::int64_t b) { return 2 * a <= 5 * b && 2 * b <= 5 * a; }

std::int64_t extent(const Gene& g, std::int64_t seqlen) {
  return g.stop < g.start ? g.stop + seqlen - g.start : g.stop - g.start;
}

}  // namespace

// Measures end minus start, one less than the shared bases: 10..50 against 40..90 gives 10. Genes
// that lie apart give a negative value, taken from the first pair of spans, since later pairs
// count only when they meet.
std::int64_t gene_overlap(const Gene& a, const Gene& b, std::int64_t seqlen) {
  std::int64_t as[2], ae[2], bs[2], be[2];
  int na = spans(a, seqlen, as, ae), nb = spans(b, seqlen, bs, be);
  std::int64_t best = std::min(ae[0], be[0]) - std::max(as[0], bs[0]);
  for (int i = 0; i < na; ++i) {
    for (int j = 0; j < nb; ++j) {
      std::int64_t o = std::min(ae[i], be[j]) - std::max(as[i], bs[j]);
      if (o >= 0 && o > best) best = o;
    }
  }
  return best;
}

SlotResult assign_slot(std::vector<Gene>& genes, const Gene& candidate, const StrandPlace& place,
                       const SearchSwitches& sw, std::int64_t seqlen, std::string_view seqname) {
  Gene g = candidate;
  std::int64_t b = candidate.start;
  std::int64_t len = static_cast<std::int64_t>(candidate.nbase) + candidate.nintron;
  if (place.complement == 0) {
    g.start = place.start + b;
    g.stop = g.start + len - 1;
    g.sense = 0;
  } else {
    // Offsets run backwards from place.start here, so offset b fixes the stop. With place.start
    // 1000, b 100 and len 75 the gene is 825..899.
    g.stop = place.start - b - 1;
    g.start = place.start - b - len;
    g.sense = 1;
  }
  if (!sw.linear && seqlen > 0) {
    // Folds a coordinate into 1..seqlen: 0 becomes seqlen and seqlen + 1 becomes 1. A gene across
    // the origin ends up with stop below start, the form spans and extent rely on.
    auto wrap = [seqlen](std::int64_t x) {
      std::int64_t r = (x + seqlen - 1) % seqlen;
      if (r < 0) r += seqlen;
      return r + 1;
    };
    g.start = wrap(g.start);
    g.stop = wrap(g.stop);
  }

  std::int64_t slot = -1;
  if (g.genetype == 0) {
    bool other_strand_competes = sw.search_mt && !sw.mt_opposite_overlap;
    double lowest = 0;
    for (std::size_t i = 0; i < genes.size(); ++i) {
      const Gene& e = genes[i];
      if (e.genetype != 0) continue;
      if (e.sense != g.sense && !other_strand_competes) continue;
      if (sw.max_intron >= 1 && !within_factor(extent(e, seqlen), extent(g, seqlen))) continue;
      if (gene_overlap(e, g, seqlen) <= kCompetingOverlap) continue;
      // Of the competing genes the weakest is picked, so a candidate has to beat only that one to
      // get in.
      if (slot < 0 || e.energy < lowest) {
        slot = static_cast<std::int64_t>(i);
        lowest = e.energy;
      }
    }
  } else if (g.genetype == 1) {
    std::int64_t best_overlap = 0;
    for (std::size_t i = 0; i < genes.size(); ++i) {
      const Gene& e = genes[i];
      if (e.genetype != 1 || e.sense != g.sense) continue;
      std::int64_t o = gene_overlap(e, g, seqlen);
      if (slot < 0 || o > best_overlap || (o == best_overlap && e.energy < genes[slot].energy)) {
        slot = static_cast<std::int64_t>(i);
        best_overlap = o;
      }
    }
    if (slot >= 0 && !(10 * best_overlap > 9 * (g.stop - g.start))) slot = -1;
  }

  if (slot >= 0) {
    Gene& s = genes[static_cast<std::size_t>(slot)];
    // A tie keeps the filed gene. The codes are 0 for replaced, 1 for appended and 2 for refused,
    // with the index of the gene concerned.
    if (s.energy >= g.energy) return {2, static_cast<std::size_t>(slot)};
    g.name = s.name;
    s = std::move(g);
    return {0, static_cast<std::size_t>(slot)};
  }
  g.name = std::string(seqname.substr(0, kNameLength));
  genes.push_back(std::move(g));
  return {1, genes.size() - 1};
}

// Returns the tail length from p and a quality for comparing two tail positions. Without
// tail_divergence both are 1 plus the leading matches to CCA after p, so C, C, G gives 3. With it,
// an A in the last place gives length 4 even when a C is missing, and the quality drops instead.
std::pair<int, int> count_tail(const Strand& s, std::int64_t p, const SearchSwitches& sw) {
  int b0 = s.at(p), b1 = s.at(p + 1), b2 = s.at(p + 2), b3 = s.at(p + 3);
  auto is_a = [](int b) { return b <= 0; };
  if (!sw.tail_divergence) {
    int t = b1 != 1 ? 1 : b2 != 1 ? 2 : !is_a(b3) ? 3 : 4;
    return {t, t};
  }
  if (is_a(b3)) {
    int q = 1 + (b1 == 1) + (b2 == 1) + ((is_a(b0) && b1 != 1 && b2 != 1) ? 1 : 0);
    return {4, q};
  }
  if (b2 == 1) return {3, b1 == 1 ? 2 : 1 + (is_a(b0) ? 1 : 0)};
  return {1 + (b1 == 1), (is_a(b0) ? 1 : 0) + (b1 == 1)};
}

void finish_trna(const Strand& s, Gene g, const StrandPlace& place, const SearchSwitches& sw,
                 std::vector<Candidate>& out) {
  g.nbase = g.astem1 + g.spacer1 + 2 * g.dstem + g.dloop + g.spacer2 + 2 * g.cstem + g.cloop + g.var + 2 * g.tstem +
            g.tloop + g.astem2;
  std::int64_t p = g.pos + g.nbase + g.nintron;
  auto [tail, quality] = count_tail(s, p, sw);
  // Tries an eighth acceptor pair, kept only if the tail one base further on is at least as good.
  // With pos 100 and p 172, bases 99 and 172 pair and the tail starts at 173. Offsets counted from
  // pos must grow by one as pos moves back.
  if (g.astem1 == 7 && g.pos > 0 && sw.allow_astem8 && pairs(s.at(g.pos - 1), s.at(p))) {
    auto [tail2, quality2] = count_tail(s, p + 1, sw);
    if (quality2 >= quality) {
      g.pos -= 1;
      g.nbase += 2;
      g.anticodon += 1;
      if (g.nintron > 0) g.intron += 1;
      g.astem1 = g.astem2 = 8;
      tail = tail2;
    }
  }
  g.atail = tail;
  g.nbase += tail;
  g.start = g.pos;
  // The body without its tail plus nine following bases, so the copied length does not depend on
  // the tail found.
  int core = g.nbase - g.atail + 9;
  if (g.nintron > 0) {
    int ne = std::min(kEseqCapacity, core + g.nintron);
    for (int i = 0; i < ne; ++i) g.eseq[i] = static_cast<std::int8_t>(s.at(g.pos + i));
    int ns = std::min(kSeqCapacity, core);
    for (int i = 0; i < ns; ++i) {
      std::int64_t from = i < g.intron ? g.pos + i : g.pos + i + g.nintron;
      g.seq[i] = static_cast<std::int8_t>(s.at(from));
    }
  } else {
    int ns = std::min(kSeqCapacity, core);
    for (int i = 0; i < ns; ++i) g.seq[i] = static_cast<std::int8_t>(s.at(g.pos + i));
  }
  out.push_back(Candidate{std::move(g), place});
}

}  // namespace orvan::trnaseek
