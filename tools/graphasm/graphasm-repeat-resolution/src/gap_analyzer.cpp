/*
 * Refines the estimated distance between two edges by comparing the end of the left one with the
 * start of the right one. The composite tries its analyzers in turn and falls back on the estimate
 * when they all fail. One analyzer uses local alignment and may trim both edges, while the other
 * slides a Hamming comparison and changes only the distance. Negative distances are overlaps, an
 * invalid description means the join is rejected, and the analyzers accept only gaps without
 * trims.
 */
#include "orvan/graphasm/repeat_resolution/gap_analyzer.hpp"

#include <ssw.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "orvan/base/nucleotide.hpp"
#include "orvan/graphasm/core_types/abandon.hpp"
#include "orvan/graphasm/paired_info/statistiques.hpp"
#include "orvan/graphasm/paired_info/xmath.hpp"
#include "orvan/graphasm/repeat_resolution/requetes_graphe.hpp"

namespace orvan::graphasm::repeat_resolution {

using paired_info::math_round;

namespace {

// Converting an out-of-range double to an integer is undefined in C++, so the limits are tested
// before the cast and NaN becomes 0.
std::int32_t sature_i32(double x) {
  if (std::isnan(x)) return 0;
  if (x <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (x >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(x);
}
std::uint64_t sature_u64(double x) {
  // Written as a negation so that NaN is caught along with zero and negative values.
  if (!(x > 0)) return 0;
  // As a double this literal rounds up to 2^64, so whatever passes the test fits the type.
  if (x >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}
std::int32_t ajout_sature(std::int32_t a, std::int32_t b) {
  // The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then clamped.
  const std::int64_t s = std::int64_t{a} + b;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Row = reference code, column = query code.
constexpr std::array<std::int8_t, 25> MATRICE = [] {
  std::array<std::int8_t, 25> m{};
  // A match scores 1, a mismatch -3, and anything involving code 4 scores 0, so unknown bases
  // neither help nor hurt.
  for (int r = 0; r < 5; ++r)
    for (int q = 0; q < 5; ++q) m[static_cast<std::size_t>(r * 5 + q)] = (r == 4 || q == 4) ? 0 : (r == q ? 1 : -3);
  return m;
}();
constexpr std::uint8_t OUVERTURE = 4, EXTENSION = 3;
// Begin positions and path always wanted; the distance filter bounds the traced lengths.
constexpr std::uint8_t DRAPEAUX = 0x0F;
constexpr std::int32_t FILTRE_DISTANCE = 32767;

std::vector<std::int8_t> coder(std::string_view s) {
  std::vector<std::int8_t> r(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) r[i] = static_cast<std::int8_t>(Aligner::code(s[i]));
  return r;
}

// Ties the C library's objects to a scope, so they are released on every way out of align.
struct Profil {
  s_profile* p;
  ~Profil() { init_destroy(p); }
};
struct Resultat {
  s_align* a;
  ~Resultat() { align_destroy(a); }
};

}  // namespace

std::string cigar_texte(const std::vector<std::uint32_t>& cigar) {
  static constexpr std::string_view OPS = "MIDNSHP=X";
  std::string r;
  for (auto c : cigar) {
    r += std::to_string(cigar_int_to_len(c));
    const auto op = static_cast<std::size_t>(cigar_int_to_op(c));
    r += op < OPS.size() ? OPS[op] : '?';
  }
  return r;
}

unsigned Aligner::code(char c) {
  // A C G T in either case; 4 (the matrix's neutral row) for any other byte.
  static constexpr base::nucleotide::CodeTable kCodes = base::nucleotide::two_bit_table({.u_as_t = false, .other = 4});
  return kCodes[static_cast<unsigned char>(c)];
}

// Turns the aligner's M runs into runs of equal and different bases and adds the clipped ends. For
// reference ACGT and query ACCT, 4M becomes 2=1X1=. Insertions advance only the query and
// deletions only the reference, so both indexes stay aligned with the operations.
std::vector<std::uint32_t> Aligner::rewrite_cigar(const std::vector<std::uint32_t>& banded, std::string_view ref,
                                                  std::string_view query, std::int32_t rb, std::int32_t qb,
                                                  std::int32_t qe) {
  std::vector<std::uint32_t> r;
  if (qb > 0) r.push_back(to_cigar_int(static_cast<std::uint32_t>(qb), OpCigar::S));
  auto ri = static_cast<std::size_t>(rb), qi = static_cast<std::size_t>(qb);
  for (const auto c : banded) {
    const std::uint32_t n = cigar_int_to_len(c);
    switch (cigar_int_to_op(c)) {
      case OpCigar::M: {
        std::uint32_t run = 0;
        bool egal = true;
        for (std::uint32_t j = 0; j < n; ++j, ++ri, ++qi) {
          // Comparing codes ignores case, and two bytes outside ACGT count as equal. Positions
          // past either end count as different instead of being read.
          const bool e = ri < ref.size() && qi < query.size() && code(ref[ri]) == code(query[qi]);
          if (run > 0 && e != egal) {
            r.push_back(to_cigar_int(run, egal ? OpCigar::Egal : OpCigar::X));
            run = 0;
          }
          egal = e;
          ++run;
        }
        if (run > 0) r.push_back(to_cigar_int(run, egal ? OpCigar::Egal : OpCigar::X));
        break;
      }
      case OpCigar::I:
        r.push_back(c);
        qi += n;
        break;
      case OpCigar::D:
        r.push_back(c);
        ri += n;
        break;
      default:
        r.push_back(c);
        break;
    }
  }
  // qe is the last aligned index, inclusive: a query of 10 ending at 7 leaves 2 clipped bases.
  const std::int64_t fin = static_cast<std::int64_t>(query.size()) - 1 - qe;
  if (fin > 0) r.push_back(to_cigar_int(static_cast<std::uint32_t>(fin), OpCigar::S));
  return r;
}

Alignement Aligner::align(std::string_view reference, std::string_view query) {
  Alignement r;
  if (reference.empty() || query.empty()) {
    r.score = 0;
    return r;
  }
  const auto ref = coder(reference), req = coder(query);
  const auto m = static_cast<std::int32_t>(req.size());
  // Score size 2: the 8-bit pass first, the 16-bit pass when it saturates.
  Profil profil{ssw_init(req.data(), m, MATRICE.data(), 5, 2)};
  const std::int32_t masque = std::max(m / 2, 15);
  Resultat a{ssw_align(profil.p, ref.data(), static_cast<std::int32_t>(ref.size()), OUVERTURE, EXTENSION, DRAPEAUX, 0,
                       FILTRE_DISTANCE, masque)};
  if (a.a == nullptr) core_types::abandon("alignement local : échec d'allocation");
  r.score = a.a->score1;
  r.ref_begin = a.a->ref_begin1;
  r.ref_end = a.a->ref_end1;
  r.query_begin = a.a->read_begin1;
  r.query_end = a.a->read_end1;
  if (r.score == 0) return r;
  std::vector<std::uint32_t> bande;
  if (a.a->cigar != nullptr) bande.assign(a.a->cigar, a.a->cigar + a.a->cigarLen);
  r.cigar = rewrite_cigar(bande, reference, query, r.ref_begin, r.query_begin, r.query_end);
  return r;
}

std::uint64_t SwOverlapAnalyzer::count_matches(const std::vector<std::uint32_t>& cigar) {
  std::uint64_t n = 0;
  for (const auto c : cigar)
    if (cigar_int_to_op(c) == OpCigar::Egal) n += cigar_int_to_len(c);
  return n;
}

OverlapInfo SwOverlapAnalyzer::inner_analyze(std::string_view gauche, std::string_view droite) const {
  if (gauche.empty() || droite.empty()) return {};
  // The left sequence is the query and the right one the reference, which is why r1 is filled from
  // query positions and r2 from reference positions.
  const Alignement a = Aligner::align(droite, gauche);
  if (a.score == 0) return {};
  OverlapInfo o;
  // The aligner's end positions are inclusive, so 1 is added to get half-open ranges.
  o.r1 = {static_cast<std::uint64_t>(a.query_begin), static_cast<std::uint64_t>(a.query_end) + 1};
  o.r2 = {static_cast<std::uint64_t>(a.ref_begin), static_cast<std::uint64_t>(a.ref_end) + 1};
  o.match_cnt = count_matches(a.cigar);
  return o;
}

OverlapInfo SwOverlapAnalyzer::analyze_overlap(std::string_view s1, std::string_view s2) const {
  const std::size_t l1 = std::min<std::uint64_t>(flank_, s1.size()), l2 = std::min<std::uint64_t>(flank_, s2.size());
  OverlapInfo o = inner_analyze(s1.substr(s1.size() - l1), s2.substr(0, l2));
  // r1 was measured inside the tail of s1 and is moved back to whole-sequence positions. With 500
  // bases and a flank of 30, [5, 30) becomes [475, 500). An empty result is left unshifted.
  if (o.r1.size() > 0 || o.r2.size() > 0 || o.match_cnt > 0) o.r1.shift(static_cast<std::int64_t>(s1.size() - l1));
  return o;
}

OverlapInfo SwOverlapAnalyzer::analyze_overlap_edges(const PathGraph& g, EdgeId left, EdgeId right) const {
  return analyze_overlap(ScaffoldGraph::edge_sequence(g, left), ScaffoldGraph::edge_sequence(g, right));
}

std::uint64_t LAGapAnalyzer::flank(std::int32_t d) {
  if (d >= 0) return 30;
  // A larger expected overlap widens the compared ends by twice its size: a distance of -50 gives
  // 30 + 100 = 130.
  return 30 + sature_u64(math_round(2.0 * -static_cast<double>(d)));
}

GapDescription LAGapAnalyzer::fix_gap(const GapDescription& gap) const {
  if (!gap.no_trim()) core_types::abandon("Trims not supported yet");
  const OverlapInfo o =
      SwOverlapAnalyzer(flank(gap.estimated_dist())).analyze_overlap_edges(*g_, gap.left(), gap.right());
  const std::uint64_t taille = o.size();
  if (taille < min_overlap_) return GapDescription::invalid();
  const std::uint64_t lg = g_->length_edge(gap.left()), ld = g_->length_edge(gap.right());
  // An edge's sequence is k longer than its length, so t1 is what remains after the overlap on the
  // left edge and t2 what precedes it on the right one. With length 400, k 55 and an overlap
  // ending at 450, t1 is 5.
  const std::uint64_t t1 = lg + k_ - o.r1.end_pos, t2 = o.r2.start_pos;
  const std::int32_t marge =
      ajout_sature(sature_i32(math_round(static_cast<double>(std::max(t1, t2)) * trim_factor_)), trim_offset_);
  // The overlap must be at least as long as a margin that grows with the larger trim, so a short
  // match deep inside the edges is not believed.
  if (marge > 0 && static_cast<std::uint64_t>(marge) > taille) return GapDescription::invalid();
  // A trim may not consume a whole edge, and the identity must reach 0.9.
  if (t1 >= lg || paired_info::xmath::ls(o.identity(), 0.9)) return GapDescription::invalid();
  if (t2 >= ld) return GapDescription::invalid();
  // The new distance is minus the overlap's length on the right edge: a range of 3 to 43 gives
  // -40.
  return GapDescription::with_trims(
      gap.left(), gap.right(),
      static_cast<std::int32_t>(static_cast<std::int64_t>(o.r2.start_pos) - static_cast<std::int64_t>(o.r2.end_pos)),
      t1, t2);
}

std::uint64_t HammingGapAnalyzer::hamming_distance(std::string_view a, std::string_view b) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

GapDescription HammingGapAnalyzer::fix_gap(const GapDescription& gap) const {
  if (!gap.no_trim()) core_types::abandon("Trims not supported yet");
  const std::int32_t e = gap.estimated_dist();
  const std::string sl = ScaffoldGraph::edge_sequence(*g_, gap.left());
  const std::string sr = ScaffoldGraph::edge_sequence(*g_, gap.right());
  const std::uint64_t plus_court = std::min(g_->length_edge(gap.left()), g_->length_edge(gap.right())) + k_;
  // The longest overlap tried grows with the expected one but stays within the shorter sequence.
  // For a distance of -40 and a base of 100 it is 140, and the shortest is 5% of 40, or 2.
  const std::uint64_t haut =
      std::min(basic_overlap_ + static_cast<std::uint64_t>(-std::min<std::int64_t>(e, 0)), plus_court);
  const std::uint64_t bas =
      e >= 0 ? 1 : std::max<std::uint64_t>(1, sature_u64(math_round(0.05 * -static_cast<double>(e))));
  if (haut < bas) return GapDescription::invalid();
  double meilleur = min_score_;
  std::optional<std::int64_t> fixe;
  // Runs from long to short and replaces the best only on a strictly better score, so equal scores
  // keep the longer overlap. The first one must also beat min_score_.
  for (std::uint64_t l = haut; l >= bas; --l) {
    if (l > sl.size() || l > sr.size()) continue;
    const double score = 1.0 - static_cast<double>(hamming_distance(std::string_view(sl).substr(sl.size() - l),
                                                                    std::string_view(sr).substr(0, l))) /
                                   static_cast<double>(l);
    if (paired_info::xmath::gr(score, meilleur)) {
      meilleur = score;
      fixe = -static_cast<std::int64_t>(l);
    }
    // Overlaps shorter than this match too easily by chance, so they are tried only if nothing
    // longer was accepted.
    if (l == short_overlap_ && fixe) break;
    if (l == 0) break;
  }
  if (!fixe) return GapDescription::invalid();
  GapDescription r = gap;
  r.set_estimated_dist(static_cast<std::int32_t>(*fixe));
  return r;
}

GapDescription CompositeGapAnalyzer::fix_gap(const GapDescription& gap) const {
  if (!gap.no_trim()) core_types::abandon("Not supported yet");
  // A distance above may_overlap_ is kept as estimated, with no sequence comparison.
  if (gap.estimated_dist() > static_cast<std::int32_t>(may_overlap_)) return gap;
  for (const auto& a : analyzers_) {
    GapDescription r = a->fix_gap(gap);
    if (!r.is_invalid()) return r;
  }
  // The estimate demanded an overlap but no analyzer found one, so the join is refused.
  if (gap.estimated_dist() < must_overlap_) return GapDescription::invalid();
  GapDescription r = gap;
  // Without a confirmed overlap the distance is raised to at least artificial_gap_: with 10, an
  // estimate of -5 becomes 10 and one of 25 stays.
  r.set_estimated_dist(std::max(gap.estimated_dist(), static_cast<std::int32_t>(artificial_gap_)));
  return r;
}

}  // namespace orvan::graphasm::repeat_resolution
