// The report filter, the preference between competing hits and the four contig passes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "translated_hits.hpp"

namespace orvan::markerhunt::report {
namespace {

// Slack for threshold tests on computed fractions, so that a value meant to sit exactly on a limit
// isn't lost to rounding.
constexpr double kTolerance = 0.00001;

bool is_partial(const TranslatedHit& t, const ReportContext& ctx) {
  return coverage_of(t.hit) < ctx.complete_coverage - kTolerance;
}

// A site counts when a change was seen (nonzero length), at least one known mutation is attached
// and settle_shared_sites has not suppressed it.
bool reportable_site(const FoundMutation& f) { return f.site_length != 0 && !f.definitions.empty() && !f.suppressed; }

// The call to reportable_site must come first: it proves that definitions is not empty before
// front() is read.
bool frameshift_site(const FoundMutation& f) {
  return reportable_site(f) && f.definitions.front().kind == MutationKind::Frameshift;
}

bool single_frameshift(const TranslatedHit& t) {
  return t.hit.mutations.size() == 1 && frameshift_site(t.hit.mutations.front());
}

bool has_active_site(const TranslatedHit& t) {
  return std::any_of(t.hit.mutations.begin(), t.hit.mutations.end(), reportable_site);
}

// Symbols of the observed changes, suppressed sites included. The sorted set is what lets
// prefer_hit run std::includes on the result.
std::set<std::string> mutation_symbol_set(const std::vector<FoundMutation>& sites) {
  std::set<std::string> out;
  for (const FoundMutation& f : sites) {
    if (f.site_length == 0) continue;
    for (const PointMutation& d : f.definitions) out.insert(d.reported_symbol);
  }
  return out;
}

// A hit flagged contig_end is measured by its aligned stretch instead of the whole reference: 10
// to 110 on a reference of 300 gives 100, without the flag 300.
std::uint64_t effective_length(const TranslatedHit& t) {
  return t.contig_end ? t.hit.reference_end - t.hit.reference_start : t.hit.reference_length;
}

double identity_or_zero(const AlignedHit& h) { return h.query_seq.empty() ? 0.0 : identity_of(h); }

}  // namespace

// The bases left over on both sides of the hit are compared with the missing side of the
// reference. On the plus strand the low contig side matches the reference start, on the minus
// strand its end. With 2 bases left after the hit and a reference aligned 0 to 200 of 250, the
// plus strand gives true and the minus strand false, since there the missing end faces the other
// side.
bool cut_by_contig_end(const AlignedHit& h) {
  const std::uint64_t s = h.query_start, t = h.query_length - h.query_end;
  const bool start_missing = h.reference_start != 0, end_missing = h.reference_end != h.reference_length;
  if (h.plus_strand) return (s < 4 && start_missing) || (t < 4 && end_missing);
  return (s < 4 && end_missing) || (t < 4 && start_missing);
}

// Equal identities alone would still allow extra residues in the query, so the length of the
// aligned query is checked too.
bool exact_full_length(const AlignedHit& h) {
  return h.translated && h.reference_length != 0 && h.identities == h.reference_length &&
         h.query_seq.size() == h.reference_length && h.stop_codon != 0;
}

// Rejections come first, then acceptance by rule node, then by the thresholds of the reference
// kind. A mutation hit whose sites confirm_frameshifts has cleared fails at the first test.
bool passes_report_filter(const HitList& hits, const ReportContext& ctx, std::size_t index) {
  const TranslatedHit& t = hits[index];
  const bool mutation_kind = t.reference_kind == "mutation", susceptible_kind = t.reference_kind == "susceptible";
  if (mutation_kind && t.hit.mutations.empty()) return false;
  if (susceptible_kind && !t.susceptible) return false;
  const double identity = identity_of(t.hit), coverage = coverage_of(t.hit);
  // The cutoff is an upper bound here: with a cutoff of 0.95, a hit of identity 0.97 is dropped
  // and one of 0.95 goes on.
  if (t.susceptible && identity > t.susceptible->cutoff + kTolerance) return false;
  const bool special = mutation_kind || susceptible_kind;
  if (is_partial(t, ctx)) {
    if (t.parts > 1) return false;
    // A short fragment needs the contig end as its excuse: 35 aligned reference residues fail in
    // the middle of a contig, 36 go on to the next test.
    if (t.hit.reference_end - t.hit.reference_start <= 35 && !cut_by_contig_end(t.hit)) return false;
    if (t.rule_node) return true;
    // Entries 2 and 3 hold the identity and coverage minimum for partial hits, entries 0 and 1
    // those for complete ones. They apply only to mutation and susceptible references without a
    // rule node.
    return special && identity >= t.kind_thresholds[2] - kTolerance && coverage >= t.kind_thresholds[3] - kTolerance;
  }
  if (t.rule_node) return true;
  return special && identity >= t.kind_thresholds[0] - kTolerance && coverage >= t.kind_thresholds[1] - kTolerance;
}

// The relation is not symmetric, so prefer_hit asks it both ways. It does not compare contigs
// either; the caller must have done that.
bool hits_overlap(const TranslatedHit& x, const TranslatedHit& y, const ReportContext& ctx) {
  const AlignedHit &a = x.hit, &b = y.hit;
  if (a.plus_strand != b.plus_strand) return false;
  // True when x lies inside y with 30 bases of slack on each side. Against y at 100 to 400, x at
  // 75 to 420 passes, since 105 >= 100 and 420 <= 430. The slack is added, not subtracted, so a
  // start below 30 cannot wrap.
  if (a.query_start + 30 >= b.query_start && a.query_end <= b.query_end + 30) return true;
  if (!is_partial(x, ctx) || cut_by_contig_end(a)) return false;
  if (x.reference_kind == "mutation" || y.reference_kind == "mutation") return false;
  if (element_symbol(x, ctx.families) != element_symbol(y, ctx.families)) return false;
  // A partial hit that sticks out on one side still overlaps when it shares at least 60 bases with
  // y, counted from the edge of y that it crosses.
  return (a.query_start < b.query_start && a.query_end >= b.query_start + 60) ||
         (a.query_end > b.query_end && a.query_start + 60 <= b.query_end);
}

// Answers "a is at least as good as b", not "strictly better". A tie gives true in both directions
// and hits that don't compete give false in both, so callers must ask both ways to tell these
// cases apart.
bool prefer_hit(const TranslatedHit& a, const TranslatedHit& b, bool same, const ReportContext& ctx) {
  if (same) return true;
  const bool am = a.reference_kind == "mutation", bm = b.reference_kind == "mutation";
  if (am != bm) return false;
  if (a.hit.mutation.has_value() != b.hit.mutation.has_value()) return false;
  if ((a.reference_kind == "susceptible") != (b.reference_kind == "susceptible")) return false;
  if (a.hit.contig != b.hit.contig) return false;
  if (!hits_overlap(b, a, ctx) && !hits_overlap(a, b, ctx)) return false;
  const AlignedHit &x = a.hit, &y = b.hit;
  const bool gene_kind = a.reference_kind != "susceptible" && !am;
  // Two hits on the same accession are ranked by identities, then by the earlier start and later
  // end on the contig, then by the same on the reference.
  if (gene_kind && !a.accession.empty() && a.accession == b.accession) {
    if (x.identities != y.identities) return x.identities > y.identities;
    if (x.query_start != y.query_start) return x.query_start < y.query_start;
    if (x.query_end != y.query_end) return x.query_end > y.query_end;
    if (x.reference_start != y.reference_start) return x.reference_start < y.reference_start;
    if (x.reference_end != y.reference_end) return x.reference_end > y.reference_end;
    return true;
  }
  // The order of these tests is the ranking: an active mutation site outweighs an exact match,
  // which outweighs the number of identities. At equal identities the shorter effective length
  // wins, as more of it is matched.
  const bool as = has_active_site(a), bs = has_active_site(b);
  if (as != bs) return as;
  const bool ae = exact_full_length(x), be = exact_full_length(y);
  if (ae != be) return ae;
  if (x.identities != y.identities) return x.identities > y.identities;
  const std::uint64_t la = effective_length(a), lb = effective_length(b);
  if (la != lb) return la < lb;
  if (am && bm) {
    const auto sa = mutation_symbol_set(x.mutations), sb = mutation_symbol_set(y.mutations);
    // With symbols {A} against {A, B}, a loses and b wins. Equal sets and sets that merely differ
    // tie, because the size test demands a strict subset.
    const bool proper_subset = sa.size() < sb.size() && std::includes(sb.begin(), sb.end(), sa.begin(), sa.end());
    return !proper_subset;
  }
  return true;
}

// Keeps a lone frameshift site only if two neighbouring alignments of the same reference show the
// same shift. Only consecutive members of the group are paired and contigs are not compared, so
// the group must hold one contig's hits with neighbouring pieces adjacent.
void confirm_frameshifts(HitList& hits, const std::vector<std::size_t>& group) {
  // Where two pieces of one reference meet, and by how many bases the reading frame moves between
  // them.
  struct Junction {
    std::string title;
    std::uint64_t contig_position, reference_position;
    std::int64_t offset;
  };
  std::vector<Junction> junctions;
  const TranslatedHit* previous = nullptr;
  for (std::size_t i : group) {
    const TranslatedHit& c = hits[i];
    // The hits under test are left out, so that they neither act as evidence nor separate the two
    // pieces around them.
    if (single_frameshift(c)) continue;
    if (previous) {
      const AlignedHit &p = previous->hit, &h = c.hit;
      const auto diff = [](std::uint64_t u, std::uint64_t v) {
        return static_cast<std::int64_t>(u) - static_cast<std::int64_t>(v);
      };
      if (p.reference_title == h.reference_title && p.plus_strand == h.plus_strand &&
          std::llabs(diff(h.query_start, p.query_end)) <= 90 &&
          (h.plus_strand ? std::llabs(diff(h.reference_start, p.reference_end)) <= 30
                         : std::llabs(diff(p.reference_start, h.reference_end)) <= 30)) {
        const std::int64_t ref_shift = 3 * diff(h.reference_start, p.reference_start);
        // Contig distance minus three times the reference distance. On the plus strand, starts 100
        // and 401 with reference starts 0 and 100 give 301 - 300 = 1. On the minus strand the
        // reference falls as the contig rises, so the contig ends are compared and the shift is
        // added.
        const std::int64_t offset =
            h.plus_strand ? diff(h.query_start, p.query_start) - ref_shift : diff(h.query_end, p.query_end) + ref_shift;
        // A multiple of three leaves the frame unchanged, so it is no frameshift.
        if (offset % 3 != 0) {
          junctions.push_back({h.reference_title, h.plus_strand ? p.query_end : h.query_start - h.query_step,
                               h.plus_strand ? p.reference_end : h.reference_end, offset});
        }
      }
    }
    previous = &c;
  }
  for (std::size_t i : group) {
    TranslatedHit& t = hits[i];
    if (!single_frameshift(t)) continue;
    const FoundMutation& f = t.hit.mutations.front();
    const PointMutation& d = f.definitions.front();
    const bool confirmed = std::any_of(junctions.begin(), junctions.end(), [&](const Junction& j) {
      return j.title == t.hit.reference_title && j.contig_position == f.contig_position &&
             j.reference_position == static_cast<std::uint64_t>(d.symbol_position) && j.offset == d.frame_shift;
    });
    // The hit stays in the list, so indices held elsewhere remain valid; only its site is removed.
    if (!confirmed) t.hit.mutations.clear();
  }
}

// Each hit is weighed against the survivors so far: it is dropped if one beats it, otherwise it
// removes those it beats. Survivors stay in group order, which link_split_parts relies on to find
// neighbours.
std::vector<std::size_t> select_preferred_hits(const HitList& hits, const std::vector<std::size_t>& group,
                                               const ReportContext& ctx) {
  std::vector<std::size_t> kept;
  for (std::size_t xi : group) {
    const TranslatedHit& x = hits[xi];
    bool beaten = false;
    for (std::size_t yi : kept) {
      const TranslatedHit& y = hits[yi];
      if (!prefer_hit(y, x, false, ctx)) continue;
      if (!prefer_hit(x, y, false, ctx)) {
        beaten = true;
        break;
      }
      // From here on the two tie. Tied mutation hits are both kept; for other kinds the smaller
      // accession wins, and equal accessions both stay.
      if (y.reference_kind == "mutation") continue;
      if (y.accession < x.accession) {
        beaten = true;
        break;
      }
    }
    if (beaten) continue;
    std::erase_if(kept, [&](std::size_t yi) {
      const TranslatedHit& y = hits[yi];
      if (!prefer_hit(x, y, false, ctx)) return false;
      if (!prefer_hit(y, x, false, ctx)) return true;
      return x.reference_kind != "mutation" && x.accession < y.accession;
    });
    kept.push_back(xi);
  }
  return kept;
}

// When two kept hits on one strand of a contig describe a site at the same position, the weaker
// one is marked suppressed. A reportable site beats one that is not, then the lower mismatch
// fraction wins (0.02 over 0.05), then the higher identity. On a full tie both remain.
void settle_shared_sites(HitList& hits, const std::vector<std::size_t>& kept) {
  for (std::size_t ai : kept) {
    if (hits[ai].hit.mutations.empty()) continue;
    for (std::size_t xf = 0; xf < hits[ai].hit.mutations.size(); ++xf) {
      for (std::size_t bi : kept) {
        if (bi == ai) continue;
        TranslatedHit& b = hits[bi];
        const TranslatedHit& a = hits[ai];
        if (b.hit.contig != a.hit.contig || b.hit.plus_strand != a.hit.plus_strand || b.hit.mutations.empty()) continue;
        for (FoundMutation& y : b.hit.mutations) {
          const FoundMutation& x = a.hit.mutations[xf];
          if (x.contig_position != y.contig_position) continue;
          if (frameshift_site(x) != frameshift_site(y)) continue;
          const bool xr = reportable_site(x), yr = reportable_site(y);
          if (xr && !yr) {
            y.suppressed = true;
          } else if (yr && !xr) {
            continue;
          } else if (y.mismatch_fraction > x.mismatch_fraction) {
            y.suppressed = true;
          } else if (x.mismatch_fraction > y.mismatch_fraction) {
            continue;
          } else if (identity_or_zero(a.hit) > identity_or_zero(b.hit)) {
            y.suppressed = true;
          }
        }
      }
    }
  }
}

// Joins consecutive kept hits with the same accession and contig range but different part numbers.
// For hits 4, 5 and 6 the first gets part_hits {4, 5, 6}, and 5 and 6 are flagged
// reported_with_part. These are indices into hits, so the list must not be reordered afterwards.
void link_split_parts(HitList& hits, const std::vector<std::size_t>& kept) {
  // SIZE_MAX marks "none" (a plain index keeps the optimiser's flow analysis quiet).
  constexpr std::size_t kNone = SIZE_MAX;
  std::size_t previous = kNone, head = kNone;
  for (std::size_t ci : kept) {
    TranslatedHit& c = hits[ci];
    // Skipped hits leave previous and head untouched, so they don't break a run of parts.
    if (c.reference_kind == "susceptible" || c.reference_kind == "mutation") continue;
    if (previous != kNone) {
      TranslatedHit& p = hits[previous];
      if (p.hit.contig == c.hit.contig && p.hit.query_start == c.hit.query_start &&
          p.hit.query_end == c.hit.query_end && p.accession == c.accession && p.part != c.part) {
        if (head == kNone) {
          // The head lists itself first, because make_hit_rows builds the joined row from
          // part_hits alone.
          p.part_hits.push_back(previous);
          head = previous;
        }
        hits[head].part_hits.push_back(ci);
        c.reported_with_part = true;
        previous = ci;
        continue;
      }
    }
    head = kNone;
    previous = ci;
  }
}

}  // namespace orvan::markerhunt::report
