// Decoding of the translated search's lines against the marker proteins' definition lines,
// and the per-contig selection that turns them into rows.
#include <algorithm>
#include <map>

#include "orvan/base/utf8.hpp"
#include "translated_hits.hpp"

namespace orvan::markerhunt::report {
namespace {

// Slack for the coverage and identity comparisons, so that rounding cannot fail a hit that sits on
// a threshold: against 0.9, a value of 0.899995 still passes.
constexpr double kTolerance = 0.00001;

[[noreturn]] void bad_database(const std::string& label, const std::string& line) {
  throw ReportError("Bad MarkerHunt database (" + label + ")\n" + line);
}

// Ends in bad_database when the text does not parse or exceeds max. The limit lets a caller narrow
// the result: a reportable value of 256 is refused at max 255 instead of wrapping to 0 in a byte.
std::uint64_t unsigned_field(const std::string& text, const std::string& label, const std::string& line,
                             std::uint64_t max) {
  auto v = parse_unsigned(text);
  if (!v || *v > max) bad_database(label, line);
  return *v;
}

}  // namespace

// The end is exclusive: positions 10 to 90 of a reference of length 100 give 0.8.
double coverage_of(const AlignedHit& h) {
  return static_cast<double>(h.reference_end - h.reference_start) / static_cast<double>(h.reference_length);
}

// Divides by the length of the aligned query text, not by the reference length: 95 identities over
// 100 aligned characters give 0.95 even on a longer reference.
double identity_of(const AlignedHit& h) {
  return static_cast<double>(h.identities) / static_cast<double>(h.query_seq.size());
}

// Returns an index into ctx.families. The hit's own node is preferred and its parent is the
// fallback.
std::size_t find_family_node(const TranslatedHit& t, const ReportContext& ctx) {
  if (auto f = ctx.family_index.find(t.node_id); f != ctx.family_index.end()) return f->second;
  if (auto f = ctx.family_index.find(t.parent_node_id); f != ctx.family_index.end()) return f->second;
  throw ReportError("Cannot find hierarchy for: " + t.node_id + " / " + t.parent_node_id);
}

std::optional<TranslatedHit> decode_translated_hit(const std::string& line, const ReportContext& ctx) {
  if (base::utf8::trim(line).empty()) return std::nullopt;
  TranslatedHit t;
  t.hit = parse_aligned_hit(line, true);
  // The title is taken apart from the right, so the calls below run against its written order:
  // accession|part|parts|node_id|parent_node_id|reference_kind|reportable|subclass|class|product.
  // Swapping two calls would swap their values.
  std::string title = t.hit.reference_title;
  std::string product = split_last_field(title, '|');
  std::string class_ = split_last_field(title, '|');
  std::string subclass = split_last_field(title, '|');
  t.reportable = static_cast<std::uint8_t>(unsigned_field(split_last_field(title, '|'), "reportable", line, 255));
  t.reference_kind = split_last_field(title, '|');
  t.parent_node_id = split_last_field(title, '|');
  t.node_id = split_last_field(title, '|');
  t.parts = unsigned_field(split_last_field(title, '|'), "parts", line, UINT64_MAX);
  t.part = unsigned_field(split_last_field(title, '|'), "part", line, UINT64_MAX);
  std::string accession = split_last_field(title, '|');
  if (accession.empty()) bad_database("accession", line);
  // An accession with colons also carries a mutation: "P1:83:S83L" gives symbol S83L, position 83
  // and accession P1.
  if (accession.find(':') != std::string::npos) {
    std::string symbol = split_last_field(accession, ':');
    std::string position_text = split_last_field(accession, ':');
    const std::uint64_t position = unsigned_field(position_text, "mutation", line, UINT64_MAX);
    t.hit.mutation = parse_mutation(position, symbol, symbol, "X", "X", "X");
    // Tested again because a field such as ":83:S83L" passes the first test but has no accession
    // left after the split.
    if (accession.empty()) bad_database("accession", line);
  }
  t.accession = accession;
  // From here on the title is the bare accession, which report_translated_hits uses to sort hits
  // by reference.
  t.hit.reference_title = accession;
  t.class_ = replace_byte(class_, '_', ' ');
  t.subclass = replace_byte(subclass, '_', ' ');
  t.product_name = replace_byte(product, '_', ' ');

  const AlignedHit& h = t.hit;
  // These two kinds take their thresholds from the context and skip the family hierarchy, so
  // rule_node stays unset for them.
  if (t.reference_kind == "susceptible" || t.reference_kind == "mutation") {
    t.kind_thresholds[0] = ctx.complete_ident;
    t.kind_thresholds[1] = ctx.complete_coverage;
    t.kind_thresholds[2] = ctx.partial_ident;
    t.kind_thresholds[3] = ctx.partial_coverage;
  } else {
    std::size_t n = find_family_node(t, ctx);
    const double c = coverage_of(h), i = identity_of(h);
    // Decided once, against the context's coverage and not the node's own: at 0.8 with a limit of
    // 0.9, the partial rules apply at every node of the walk.
    const bool partial = c < ctx.complete_coverage - kTolerance;
    // Climbs from the hit's node towards the root and stops at the first node whose coverage and
    // identity rules both hold. If none does, rule_node stays empty and report_level counts the
    // hit as 0.
    for (std::size_t steps = 0; steps <= ctx.families.size(); ++steps) {
      const FamilyNode& node = ctx.families[n];
      const double rule_ident = partial ? node.partial_ident : node.complete_ident;
      const double rule_cov = partial ? node.partial_coverage : node.complete_coverage;
      if (rule_cov - kTolerance <= c && rule_ident - kTolerance <= i) {
        t.rule_node = n;
        break;
      }
      // A cycle in the hierarchy ends the walk after every node was visited once.
      if (!node.parent) break;
      n = *node.parent;
    }
  }
  const std::uint64_t span = h.query_end - h.query_start;
  if (span >= 30) {
    const std::uint64_t left = h.query_start, right = h.query_length - h.query_end;
    // The reference's start must be missing and the contig must end within 10 bases on that side.
    // On the minus strand the reference's start faces the right end of the query, so the sides
    // swap; the second test does the same for a missing reference end.
    if (h.reference_start != 0 && (h.plus_strand ? left : right) < 11)
      t.contig_end = true;
    else if (h.reference_end < h.reference_length && (h.plus_strand ? right : left) < 11)
      t.contig_end = true;
  }
  // Ensures that the division below is exact: a span of 300 bases is 100 codons.
  if (span % 3 != 0) throw ReportError("longueur d'alignement non multiple de 3 : " + line);
  t.aligned_codons = span / 3;
  t.internal_stop = h.query_seq.find('*') != std::string::npos;
  // Counts a leading I, L or V at the reference's first position as a match, since alternative
  // start codons can be read as methionine. The comparison with aligned_codons keeps identities
  // from exceeding the codon count. The hierarchy walk above has already used the uncorrected
  // identity.
  if (h.reference_start == 0 && !h.query_seq.empty() &&
      (h.query_seq[0] == 'I' || h.query_seq[0] == 'L' || h.query_seq[0] == 'V') && h.identities < t.aligned_codons) {
    t.hit.identities += 1;
  }
  if (t.reference_kind == "mutation") {
    if (auto m = ctx.mutations.find(t.accession); m != ctx.mutations.end()) {
      call_point_mutations(t.hit, m->second, 0);
    }
  }
  if (auto s = ctx.susceptible.find(t.accession); s != ctx.susceptible.end()) t.susceptible = s->second;
  return t;
}

// A susceptible entry fixes the level at 2. A hit with linked parts takes the highest level among
// them, so levels 0 and 2 give 2.
std::uint8_t report_level(const HitList& hits, std::size_t index, const ReportContext& ctx) {
  const TranslatedHit& h = hits[index];
  if (h.susceptible) return 2;
  auto level_of = [&](const TranslatedHit& t) -> std::uint8_t {
    return t.rule_node ? ctx.families[*t.rule_node].reportable : 0;
  };
  if (!h.part_hits.empty()) {
    std::uint8_t best = 0;
    for (std::size_t p : h.part_hits) best = std::max(best, level_of(hits[p]));
    return best;
  }
  return level_of(h);
}

std::pair<std::vector<ReportRow>, std::vector<ReportRow>> report_translated_hits(const std::vector<std::string>& lines,
                                                                                 const ReportContext& ctx,
                                                                                 bool all_mutations) {
  HitList hits;
  for (const std::string& line : lines) {
    if (auto t = decode_translated_hit(line, ctx)) hits.push_back(std::move(*t));
  }
  // The later steps pass indexes into hits, not copies. The ordered map also makes the rows come
  // out by contig name.
  std::map<std::string, std::vector<std::size_t>> by_contig;
  for (std::size_t i = 0; i < hits.size(); ++i) by_contig[hits[i].hit.contig].push_back(i);
  for (auto& [contig, group] : by_contig) {
    // Brings hits on the same reference together in query order before confirm_frameshifts gets
    // the group; the stable sort keeps input order for ties.
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
      const AlignedHit &x = hits[a].hit, &y = hits[b].hit;
      if (x.reference_title != y.reference_title) return x.reference_title < y.reference_title;
      return x.query_start < y.query_start;
    });
    confirm_frameshifts(hits, group);
  }
  for (auto& [contig, group] : by_contig) {
    std::erase_if(group, [&](std::size_t i) { return ctx.other_taxgroup_accessions.count(hits[i].accession) > 0; });
    // Runs after the frameshift step has finished for every contig, so the filter sees its
    // results.
    std::erase_if(group, [&](std::size_t i) { return !passes_report_filter(hits, ctx, i); });
  }
  std::map<std::string, std::vector<std::size_t>> kept_by_contig;
  for (auto& [contig, group] : by_contig) kept_by_contig[contig] = select_preferred_hits(hits, group, ctx);
  for (auto& [contig, kept] : kept_by_contig) settle_shared_sites(hits, kept);
  for (auto& [contig, kept] : kept_by_contig) {
    // Puts the kept hits in contig position order, with accession and part number settling ties,
    // before the parts are linked.
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
      const TranslatedHit &x = hits[a], &y = hits[b];
      if (x.hit.contig != y.hit.contig) return x.hit.contig < y.hit.contig;
      if (x.hit.query_start != y.hit.query_start) return x.hit.query_start < y.hit.query_start;
      if (x.hit.query_end != y.hit.query_end) return x.hit.query_end < y.hit.query_end;
      if (x.accession != y.accession) return x.accession < y.accession;
      return x.part < y.part;
    });
    link_split_parts(hits, kept);
  }
  std::vector<ReportRow> rows, mutation_rows;
  for (auto& [contig, kept] : kept_by_contig) {
    for (std::size_t i : kept) {
      const TranslatedHit& h = hits[i];
      const bool mutation_kind = h.reference_kind == "mutation";
      // A mutation reference without a called mutation produces no row in either list.
      if (mutation_kind && h.hit.mutations.empty()) continue;
      if (!mutation_kind) {
        const std::uint8_t level = report_level(hits, i, ctx);
        bool eligible = level >= ctx.min_reportable;
        if (!eligible) {
          const AlignedHit& a = h.hit;
          // Lets a hit below the minimum level through when it matches the whole reference
          // exactly, say 286 identities and 286 aligned characters on a length of 286. It must
          // also have a stop codon, a node distinct from its parent, a single part and a
          // reportable value of at least 2.
          eligible = a.reference_length != 0 && a.identities == a.reference_length &&
                     a.query_seq.size() == a.reference_length && a.stop_codon != 0 && h.node_id != h.parent_node_id &&
                     h.parts == 1 && h.reportable >= 2;
        }
        if (!eligible) continue;
        if (ctx.suppressed_accessions.count(h.accession)) continue;
        if (h.reported_with_part) continue;
      }
      make_hit_rows(h, hits, ctx, RowMode::Report, rows);
      if (all_mutations) make_hit_rows(h, hits, ctx, RowMode::AllMutations, mutation_rows);
    }
  }
  return {std::move(rows), std::move(mutation_rows)};
}

}  // namespace orvan::markerhunt::report
