// Merging of sequence-search and profile-search hits into marker calls.
#include "merge.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace orvan::markerhunt::merge {
namespace {

struct Candidate {
  MergedHit call;
  double bitscore = 0;
  std::uint8_t priority = 0;
};

// Empty pieces are kept, so a text with at least one bar gives at least two pieces.
std::vector<std::string> split_bars(const std::string& t) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = t.find('|', start);
    out.push_back(t.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

// Accepts letters, digits and underscores, with at least one letter and one digit, then a dot and
// a version of digits only. "WP_000027057.1" passes; "12.5" fails for want of a letter and "abc.1"
// for want of a digit before the dot.
bool accession_like(const std::string& f) {
  const std::size_t dot = f.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == f.size()) return false;
  for (std::size_t i = dot + 1; i < f.size(); ++i) {
    if (f[i] < '0' || f[i] > '9') return false;
  }
  bool letter = false, digit = false;
  for (std::size_t i = 0; i < dot; ++i) {
    const char c = f[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      letter = true;
    else if (c >= '0' && c <= '9')
      digit = true;
    else if (c != '_')
      return false;
  }
  return letter && digit;
}

bool has_non_space(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
}

// Only a is lowered, so b must be given in lower case.
bool iequals(const std::string& a, const char* b) {
  std::string lower = a;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == b;
}

}  // namespace

std::string title_accession(const std::string& title) {
  if (title.find('|') == std::string::npos) return "";
  const std::vector<std::string> fields = split_bars(title);
  for (const std::string& f : fields) {
    if (accession_like(f)) return f;
  }
  // No piece looks like an accession, so the second is taken; it exists because the title holds a
  // bar.
  return fields[1];
}

// Each sequence hit that passes its cut-offs becomes a candidate with coordinates and a method
// name. Candidates are ranked, and a weaker one that overlaps a kept one on the same contig is
// dropped. Profile hits then annotate the remaining calls or add calls of their own. The plus
// filter and the final sort come last.
std::vector<MergedHit> merge_hits(const std::vector<LsearchHit>& hits, const std::vector<ProfileHit>& profile_hits,
                                  const DatabaseTables& tables, double ident_min, double cov_min,
                                  const std::optional<std::string>& organism, bool plus) {
  std::vector<Candidate> candidates;
  for (const LsearchHit& h : hits) {
    // Coverage is alignment columns over reference length in percent; a reference length of 0
    // gives 0 instead of a division by zero.
    const double c = h.slen > 0 ? 100.0 * h.length / h.slen : 0.0;
    const std::string title = h.stitle.empty() ? h.sseqid : h.stitle;
    const std::string accession = title_accession(title);
    if (organism && !tables.suppressed.empty()) {
      const bool dropped = std::any_of(
          tables.suppressed.begin(), tables.suppressed.end(),
          [&](const SuppressedEntry& s) { return s.taxgroup == *organism && s.protein_accession == accession; });
      if (dropped) continue;
    }
    const CatalogEntry* entry = nullptr;
    for (const CatalogEntry& e : tables.catalog) {
      if (e.refseq_protein_accession == accession) {
        entry = &e;
        break;
      }
    }
    // The second column is searched only after the whole catalog failed on the first, so a RefSeq
    // match wins even over a GenBank match that stands earlier.
    if (!entry) {
      for (const CatalogEntry& e : tables.catalog) {
        if (e.genbank_protein_accession == accession) {
          entry = &e;
          break;
        }
      }
    }
    Candidate cand;
    MergedHit& m = cand.call;
    if (entry) {
      double min_ident = ident_min, min_cov = cov_min;
      for (const Family& f : tables.families) {
        if (f.gene_symbol != entry->gene_family) continue;
        // One positive value is enough for the family's pair to replace both of the caller's
        // cut-offs. A family with identity 90 and coverage 0 therefore sets no coverage limit.
        if (f.lsearchrule_partial_ident > 0 || f.lsearchrule_partial_br_coverage > 0) {
          min_ident = f.lsearchrule_partial_ident;
          min_cov = f.lsearchrule_partial_br_coverage;
        }
        break;
      }
      if (min_ident > h.pident || min_cov > c) continue;
      m.element_symbol = has_non_space(entry->allele) ? entry->allele : entry->gene_family;
      m.element_name = entry->product_name;
      m.scope = entry->scope;
      m.type = entry->type;
      m.subtype = entry->subtype;
      m.class_ = entry->class_;
      m.subclass = entry->subclass;
      // Point-mutation entries make calls only when an organism is given.
      if (!organism && iequals(m.subtype, "point")) continue;
    } else {
      if (ident_min > h.pident || cov_min > c) continue;
      const std::vector<std::string> f = split_bars(title);
      // A title with fewer than five pieces gives empty strings for all of these fields; a longer
      // one gives them only for the pieces it lacks.
      auto at = [&](std::size_t i) { return f.size() >= 5 && i < f.size() ? f[i] : std::string(); };
      m.element_symbol = at(4);
      m.element_name = at(10);
      std::replace(m.element_name.begin(), m.element_name.end(), '_', ' ');
      m.class_ = at(8);
      m.subclass = at(9);
      m.scope = "core";
      m.type = "AMR";
      m.subtype = "AMR";
    }
    const bool translated = h.program == SearchKind::Lsearchx;
    // L is the reference length and B the part of the reference before the alignment, both in
    // query units, so a translated hit counts three bases per residue. Together they stretch a
    // partial alignment to the place of the whole reference.
    const std::int64_t L = translated ? 3 * std::int64_t{h.slen} : h.slen;
    const std::int64_t smin = std::min(h.sstart, h.send);
    const std::int64_t B = translated ? 3 * smin - 3 : smin - 1;
    // Nucleotide hits show the minus strand in the reference coordinates, the other programs in
    // the query coordinates.
    const bool reverse = h.program == SearchKind::Lsearchn ? h.sstart > h.send : h.qstart > h.qend;
    if (!reverse) {
      m.strand = '+';
      m.start = std::max<std::int64_t>(1, std::min(h.qstart, h.qend) - B);
      // The stop leaves out the last three positions of the reference. For a translated hit with
      // slen 100, sstart 11 and qstart 131, L is 300 and B is 30, so start is 101 and stop 397.
      m.stop = std::max<std::int64_t>(1, L >= 4 ? m.start + L - 4 : m.start + L - 1);
    } else {
      m.strand = '-';
      m.stop = std::int64_t{std::max(h.qstart, h.qend)} + B;
      // On the minus strand the reference begins at the high coordinate, so the three positions
      // come off the low end: with L 300, B 0 and a highest query position of 400, start is 104.
      m.start = L >= 4 ? m.stop - L + 4 : m.stop - L + 1;
      m.start = std::max<std::int64_t>(1, m.start);
      m.stop = std::max<std::int64_t>(1, m.stop);
    }
    const bool p100 = std::fabs(h.pident - 100) < 0.000001;
    std::string base;
    // Full identity also counts as exact when the alignment is up to three positions short of L:
    // 858 columns on a nucleotide reference of 861 pass, although coverage is below 100.
    if ((p100 && h.length >= L - 3) || (p100 && std::fabs(c - 100) < 0.000001)) {
      base = "EXACT";
    } else {
      // Takes at least two gap openings and more than one per 50 columns: 3 openings in 120
      // columns qualify (150 > 120), 2 do not (100 < 120).
      const bool fs = h.length >= 1 && h.gapopen >= 2 && 50 * h.gapopen > h.length;
      // From half coverage up, the position on the contig plays no part. Below it, touching the
      // end of the query is tested before the gaps are.
      if (c >= 50)
        base = fs ? "LSEARCH_FRAME_SHIFT" : "LSEARCH";
      else if (h.qstart == 1 || h.qend == h.qlen)
        base = "PARTIAL_END_OF_CONTIG";
      else
        base = fs ? "PARTIAL_FRAME_SHIFT" : "PARTIAL";
    }
    // base is kept without its suffix, because the priority test further down compares it with
    // these bare names.
    if (entry && has_non_space(entry->allele) && base == "EXACT") base = "ALLELE";
    m.method = base + "X";
    m.protein_id = m.contig_id = h.qseqid;
    m.identity = h.pident;
    m.closest_reference_accession = accession;
    m.closest_reference_name = m.element_name;
    // The lengths say what their columns name: the query protein (or the aligned stretch of a
    // contig, in residues of the reference), the reference, and the alignment; coverage is C.
    const std::int64_t span = std::int64_t{std::max(h.qstart, h.qend)} - std::min(h.qstart, h.qend) + 1;
    m.target_length = static_cast<std::int32_t>(h.program == SearchKind::Lsearchp ? h.qlen
                                                : translated                      ? span / 3
                                                                                  : span);
    m.reference_length = h.slen;
    m.alignment_length = h.length;
    m.coverage = c;
    cand.bitscore = h.bitscore;
    if (h.program == SearchKind::Lsearchn) {
      // Exact nucleotide hits rank first, protein and translated hits next, and other nucleotide
      // hits last, whatever their identity.
      cand.priority = (base == "EXACT" || base == "ALLELE") ? 0 : 2;
    } else {
      cand.priority = 1;
    }
    candidates.push_back(std::move(cand));
  }
  // The overlap filter below keeps whatever comes first, so this order decides which of two
  // competing calls survives. Equal candidates stay in input order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.call.identity != b.call.identity) return a.call.identity > b.call.identity;
    if (a.call.coverage != b.call.coverage) return a.call.coverage > b.call.coverage;
    if (a.call.closest_reference_accession != b.call.closest_reference_accession) {
      return a.call.closest_reference_accession < b.call.closest_reference_accession;
    }
    return a.call.element_symbol < b.call.element_symbol;
  });
  // Holds pointers into candidates, which must not grow or be reordered from here on.
  std::vector<const MergedHit*> kept;
  for (const Candidate& c : candidates) {
    const MergedHit& x = c.call;
    const bool overlapping = std::any_of(kept.begin(), kept.end(), [&](const MergedHit* k) {
      if (k->contig_id != x.contig_id) return false;
      const std::int64_t overlap =
          std::max<std::int64_t>(0, std::min(k->stop, x.stop) - std::max(k->start, x.start) + 1);
      const std::int64_t m = std::max<std::int64_t>(1, std::min(k->stop - k->start + 1, x.stop - x.start + 1));
      // Overlap must exceed half of the shorter call; exactly half is allowed. For 101-400 and
      // 251-500 the overlap is 150 and the shorter length 250, so 300 > 250 drops the later one.
      // Strand is not compared.
      return 2 * overlap > m;
    });
    if (!overlapping) kept.push_back(&x);
  }
  std::map<std::string, MergedHit> by_key;
  for (const MergedHit* k : kept) {
    by_key[k->contig_id + ":" + std::to_string(k->start) + "-" + std::to_string(k->stop)] = *k;
  }
  if (!profile_hits.empty() && !tables.families.empty()) {
    // Each protein takes its best-scoring profile among those whose hit reaches the cut-offs
    // of the profile's family (the full score the first, the best domain's score the second):
    // a weak hit of some other family's profile names nothing.
    struct Best {
      const ProfileHit* hit;
      const Family* family;
    };
    std::vector<std::string> order;
    std::map<std::string, Best> best;
    for (const ProfileHit& p : profile_hits) {
      // "-" stands in the family table for a family without a profile: a profile of that name
      // names no family.
      if (p.query_name.empty() || p.query_name == "-") continue;
      const Family* fam = nullptr;
      for (const Family& f : tables.families) {
        if (f.hmm_id == p.query_name) {
          fam = &f;
          break;
        }
      }
      if (!fam) continue;
      // Written as negated comparisons, so that a score that is not a number fails too. Without a
      // domain score the full score is tested against both cut-offs.
      if (!(p.score >= fam->hmm_tc1) || !(p.domain_score.value_or(p.score) >= fam->hmm_tc2)) continue;
      // order remembers the proteins as first seen, while best may still change. Of two profiles
      // with equal scores the earlier one stays.
      auto [it, fresh] = best.try_emplace(p.target_name, Best{&p, fam});
      if (fresh) {
        order.push_back(p.target_name);
      } else if (p.score > it->second.hit->score) {
        it->second = Best{&p, fam};
      }
    }
    // A protein the sequence search called already is that call, with its profile named.
    std::map<std::string, MergedHit*> by_protein;
    // emplace keeps the first entry, so a protein with several calls has only the first in key
    // order annotated. The pointers stay valid while calls are added below, since a std::map does
    // not move its elements.
    for (auto& [key, call] : by_key) by_protein.emplace(call.protein_id, &call);
    for (const std::string& target : order) {
      const Family* fam = best.at(target).family;
      if (auto called = by_protein.find(target); called != by_protein.end()) {
        called->second->hmm_accession = fam->hmm_id;
        called->second->hmm_description = fam->family_name;
        continue;
      }
      if (by_key.count(target)) continue;
      // A profile gives no place on a contig, so coordinates, identity and reference fields keep
      // the defaults of MergedHit.
      MergedHit m;
      m.protein_id = target;
      m.element_symbol = fam->gene_symbol;
      m.element_name = fam->family_name;
      m.scope = "core";
      m.type = fam->type;
      m.subtype = fam->subtype;
      m.class_ = fam->class_;
      m.subclass = fam->subclass;
      m.method = "HMM";
      m.hmm_accession = fam->hmm_id;
      m.hmm_description = fam->family_name;
      by_key.emplace(target, std::move(m));
    }
  }
  std::vector<MergedHit> out;
  for (auto& [key, call] : by_key) {
    // Applied after the overlap filter, so calls left out here have already taken part in it.
    if (!plus && (call.type != "AMR" || iequals(call.scope, "plus"))) continue;
    out.push_back(std::move(call));
  }
  // Key order is text order, in which "c:1000-" comes before "c:200-"; this sort puts starts in
  // numeric order.
  std::stable_sort(out.begin(), out.end(), [](const MergedHit& a, const MergedHit& b) {
    if (a.contig_id != b.contig_id) return a.contig_id < b.contig_id;
    if (a.start != b.start) return a.start < b.start;
    return a.element_symbol < b.element_symbol;
  });
  return out;
}

}  // namespace orvan::markerhunt::merge

namespace orvan::markerhunt {

// Works on the closest_reference_accession that merge_hits filled in. Matching symbols a and b
// turn the method "LSEARCHX" into "LSEARCHX+POINTX(a,b)". The text is appended, so a second run on
// the same calls would add it again. Returns the number of calls changed.
std::size_t flag_mutation_references(std::vector<MergedHit>& calls, const std::vector<MutationRow>& mutations,
                                     const std::string& organism) {
  std::size_t changed = 0;
  for (MergedHit& call : calls) {
    auto rows = database::mutation_rows_matching(mutations, call.closest_reference_accession, organism);
    if (rows.empty()) continue;
    std::string list;
    for (const MutationRow* r : rows) list += (list.empty() ? "" : ",") + r->standard_mutation_symbol;
    call.method += "+POINTX(" + list + ")";
    ++changed;
  }
  return changed;
}

}  // namespace orvan::markerhunt
