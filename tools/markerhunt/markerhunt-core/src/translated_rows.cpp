// Element symbol, classification and method label of a translated contig hit, and its rows.
#include <algorithm>

#include "translated_hits.hpp"

namespace orvan::markerhunt::report {
namespace {

// Same value as in translated_passes.cpp. If the two drift apart, a hit filtered as complete could
// be labelled partial.
constexpr double kTolerance = 0.00001;

// An exact match to a reference that has a node of its own below the parent. A part of a
// multi-part gene never qualifies, however exact.
bool is_allele(const TranslatedHit& t) {
  return exact_full_length(t.hit) && t.node_id != t.parent_node_id && t.parts == 1;
}

// Null when no rule matched. The pointer goes into the families vector and lasts only while that
// is not resized.
const FamilyNode* node_of(const TranslatedHit& t, const std::vector<FamilyNode>& families) {
  return t.rule_node ? &families[*t.rule_node] : nullptr;
}

// The reference's own product name is used for an exact match, a part or a hit without accession.
// A merely similar hit gets the broader family name instead.
std::string element_name(const TranslatedHit& t, const std::vector<FamilyNode>& families) {
  if (t.susceptible) return t.susceptible->name;
  if (exact_full_length(t.hit) || t.parts > 1 || t.accession.empty()) return t.product_name;
  if (auto n = node_of(t, families); n && !n->family_name.empty()) return n->family_name;
  return "NA";
}

// sub picks the subtype over the type. An empty result becomes "NA" only when the row is written.
std::string element_type(const TranslatedHit& t, const std::vector<FamilyNode>& families, bool sub) {
  if (t.susceptible) return "AMR";
  if (auto n = node_of(t, families)) return sub ? n->subtype : n->type;
  return "";
}

// An allele's own class takes precedence, even over a susceptible entry. The subclass is tested
// for both columns, so class and subclass come from the same source.
std::string element_class(const TranslatedHit& t, const std::vector<FamilyNode>& families, bool sub) {
  if (is_allele(t) && !t.subclass.empty()) return sub ? t.subclass : t.class_;
  if (t.susceptible) return sub ? t.susceptible->subclass : t.susceptible->class_;
  if (auto n = node_of(t, families)) return sub ? n->subclass : n->class_;
  return "";
}

// One of three is enough: a susceptible entry, a family node with a reportable level above 1, or
// an allele whose own level is above 1.
bool is_core(const TranslatedHit& t, const std::vector<FamilyNode>& families) {
  if (t.susceptible) return true;
  if (auto n = node_of(t, families); n && n->reportable > 1) return true;
  return is_allele(t) && t.reportable > 1;
}

std::string or_na(const std::string& s) { return s.empty() ? "NA" : s; }

}  // namespace

// hits_overlap compares these symbols as well, so two hits without any symbol both read "NA" there
// and count as equal.
std::string element_symbol(const TranslatedHit& t, const std::vector<FamilyNode>& families) {
  if (t.susceptible) return t.susceptible->symbol;
  if (is_allele(t)) return t.node_id;
  if (auto n = node_of(t, families); n && !n->gene_symbol.empty()) return n->gene_symbol;
  return "NA";
}

// Sorts the values, removes duplicates and joins them with slashes. With split, values are first
// cut at their own slashes and empty pieces dropped: "B/A" and "A" become "A/B", whereas without
// it they stay whole and give "A/B/A".
std::string join_distinct(const std::vector<std::string>& values, bool split) {
  std::vector<std::string> texts;
  for (const std::string& v : values) {
    if (!split) {
      texts.push_back(v);
      continue;
    }
    std::size_t start = 0;
    for (;;) {
      std::size_t slash = v.find('/', start);
      std::string piece = v.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!piece.empty()) texts.push_back(piece);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += "/";
    out += texts[i];
  }
  return out;
}

// Tests run from the most specific label to the least. The result ends in "X", as in "ALLELEX" or
// "PARTIALX", except for INTERNAL_STOP, which replaces the similarity and partial labels but not
// POINT, ALLELE or EXACT.
std::string method_label(const TranslatedHit& t, const ReportContext& ctx) {
  const AlignedHit& h = t.hit;
  std::string base;
  if (t.reference_kind == "mutation") {
    base = "POINT";
  } else if (exact_full_length(h)) {
    base = is_allele(t) ? "ALLELE" : "EXACT";
  } else if (coverage_of(h) >= ctx.complete_coverage - kTolerance) {
    base = "LSEARCH";
  } else {
    base = cut_by_contig_end(h) ? "PARTIAL_CONTIG_END" : "PARTIAL";
  }
  if (t.internal_stop && (base == "LSEARCH" || base == "PARTIAL" || base == "PARTIAL_CONTIG_END")) {
    return "INTERNAL_STOP";
  }
  return base + "X";
}

// Appends one row for a gene hit, or one per mutation definition for a mutation hit. It does not
// look at reported_with_part: a caller that wants a single row for a split gene must skip the
// flagged hits itself.
void make_hit_rows(const TranslatedHit& t, const HitList& hits, const ReportContext& ctx, RowMode mode,
                   std::vector<ReportRow>& rows) {
  const bool mutation_kind = t.reference_kind == "mutation";
  if (!mutation_kind && mode == RowMode::AllMutations) return;
  const AlignedHit& h = t.hit;
  const std::string label = method_label(t, ctx);
  // The defaults for scope, type and subtype are what mutation rows print; the gene branch
  // overwrites them.
  std::string symbol, name, scope = "core", type = "AMR", subtype = "POINT", class_, subclass;
  if (!mutation_kind) {
    const auto& fam = ctx.families;
    name = element_name(t, fam);
    if (t.part_hits.empty()) {
      symbol = element_symbol(t, fam);
      scope = is_core(t, fam) ? "core" : "plus";
      type = element_type(t, fam, false);
      subtype = element_type(t, fam, true);
      class_ = element_class(t, fam, false);
      subclass = element_class(t, fam, true);
    } else {
      std::vector<std::string> types, subtypes, classes, subclasses;
      bool core = false;
      // Symbols keep the order of the parts and may repeat, while types and classes are reduced to
      // distinct values. One core part makes the whole row core.
      for (std::size_t k = 0; k < t.part_hits.size(); ++k) {
        const TranslatedHit& p = hits[t.part_hits[k]];
        if (k) symbol += "/";
        symbol += element_symbol(p, fam);
        core = core || is_core(p, fam);
        types.push_back(element_type(p, fam, false));
        subtypes.push_back(element_type(p, fam, true));
        classes.push_back(element_class(p, fam, false));
        subclasses.push_back(element_class(p, fam, true));
      }
      scope = core ? "core" : "plus";
      type = join_distinct(types, false);
      subtype = join_distinct(subtypes, false);
      class_ = join_distinct(classes, true);
      subclass = join_distinct(subclasses, true);
    }
  }
  auto row = [&](const std::string& sym, const std::string& nm, const std::string& cls, const std::string& sub) {
    // Fields are filled by position, so this list must follow the member order of ReportRow. The
    // zero-based half-open range 0 to 300 is printed as 1 to 300: only the start moves.
    rows.push_back({"NA",
                    h.contig,
                    std::to_string(h.query_start + 1),
                    std::to_string(h.query_end),
                    h.plus_strand ? "+" : "-",
                    sym,
                    nm,
                    scope,
                    or_na(type),
                    or_na(subtype),
                    or_na(cls),
                    or_na(sub),
                    label,
                    std::to_string(t.aligned_codons),
                    std::to_string(h.reference_length),
                    percent_text(100 * coverage_of(h)),
                    percent_text(100 * identity_of(h)),
                    std::to_string(h.query_seq.size()),
                    t.accession,
                    t.product_name,
                    "NA",
                    "NA"});
  };
  if (!mutation_kind) {
    if (mode == RowMode::Report) row(symbol, name, class_, subclass);
    return;
  }
  // Stands in for a mutation hit without sites, so that AllMutations mode still prints one
  // [UNKNOWN] row for it. It is static because its address is stored in sites.
  static const FoundMutation empty_site;
  std::vector<const FoundMutation*> sites;
  for (const FoundMutation& f : h.mutations) sites.push_back(&f);
  if (sites.empty()) sites.push_back(&empty_site);
  for (const FoundMutation* f : sites) {
    // The plain report leaves out unchanged and suppressed sites; AllMutations mode lists both.
    if (mode == RowMode::Report && (f->site_length == 0 || f->suppressed)) continue;
    if (f->definitions.empty()) {
      if (mode == RowMode::AllMutations) {
        row(t.parent_node_id + "_" + unknown_mutation_label(*f), t.product_name + " [UNKNOWN]", "", "");
      }
      continue;
    }
    for (const PointMutation& d : f->definitions) {
      if (f->site_length > 0) {
        row(d.reported_symbol, d.name, d.class_, d.subclass);
      } else {
        // Reached only in AllMutations mode. The reference residue is written on both sides of the
        // one-based position: gene abc, residue S and position 82 give "abc_S83S".
        row(d.gene + "_" + d.reference + std::to_string(d.symbol_position + 1) + d.reference,
            t.product_name + " [WILDTYPE]", d.class_, d.subclass);
      }
    }
  }
}

}  // namespace orvan::markerhunt::report
