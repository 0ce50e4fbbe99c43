// Differences, known point mutations and wildtype observations on one aligned hit.
#include <algorithm>
#include <iostream>

#include "log.hpp"
#include "report.hpp"

namespace orvan::markerhunt::report {
namespace {

// Turns the aligned rows of one hit into found mutations, through call_point_mutations. A hit
// whose reference already carries a mutation goes to single, which checks that one definition; any
// other hit goes to scan, which collects the runs of differing columns, ties definitions to them
// and then adds wildtype observations. Both paths fill in alignment_column and site_length first
// and then let locate_site work out the coordinates and judge the flanks. The result is left in
// hit.mutations.
char at(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// Gaps are dropped, so the two strings may differ in length from each other and from site_length.
// Both are cleared first because scan calls this again after widening a site.
void site_letters(const AlignedHit& hit, FoundMutation& site) {
  site.reference_letters.clear();
  site.contig_letters.clear();
  const std::size_t end = std::min<std::size_t>(site.alignment_column + site.site_length, hit.reference_seq.size());
  for (std::size_t c = site.alignment_column; c < end; ++c) {
    if (hit.reference_seq[c] != '-') site.reference_letters.push_back(hit.reference_seq[c]);
    if (c < hit.query_seq.size() && hit.query_seq[c] != '-') site.contig_letters.push_back(hit.query_seq[c]);
  }
}

std::uint64_t letters_in(const std::string& s, std::size_t from, std::size_t to) {
  std::uint64_t n = 0;
  to = std::min(to, s.size());
  for (std::size_t c = from; c < to; ++c) n += s[c] != '-';
  return n;
}

// Needs alignment_column and site_length to be set; reference_end is exclusive. Returns false when
// the flanks differ too much, and the callers then drop the site.
bool locate_site(const AlignedHit& hit, FoundMutation& site, std::uint64_t window) {
  const std::size_t c = site.alignment_column, e = c + site.site_length, n = hit.reference_seq.size();
  site.reference_position = hit.reference_start + hit.reference_step * letters_in(hit.reference_seq, 0, c);
  site.reference_end = site.reference_position + hit.reference_step * letters_in(hit.reference_seq, c, e);
  // On the minus strand the row runs against the contig, so the letters after the site are
  // counted. With query_start 100, query_step 3 and 4 letters behind the site, the position is
  // 112.
  const std::uint64_t contig_letters =
      hit.plus_strand ? letters_in(hit.query_seq, 0, c) : letters_in(hit.query_seq, e, hit.query_seq.size());
  site.contig_position = hit.query_start + hit.query_step * contig_letters;
  if (window == 0) {
    site.mismatch_fraction = 0;
    return true;
  }
  std::uint64_t ml = 0, nl = 0;
  for (std::size_t k = c; k > 0 && nl < window; --k) {
    ++nl;
    ml += hit.query_seq[k - 1] != hit.reference_seq[k - 1];
  }
  // A flank cut short by the end of the alignment counts its missing columns as mismatches, but no
  // more of them than both the reference and the contig still have outside the alignment.
  std::uint64_t left_short = c <= window ? window + 1 - c : 0;
  const std::uint64_t left_contig = hit.plus_strand ? hit.query_start : hit.query_length - hit.query_end;
  left_short = std::min({left_short, hit.reference_start, left_contig});
  std::uint64_t mr = 0, nr = 0;
  for (std::size_t k = e + 1; k < n && nr < window; ++k) {
    ++nr;
    mr += hit.query_seq[k] != hit.reference_seq[k];
  }
  std::uint64_t right_short = window - nr;
  const std::uint64_t right_contig = hit.plus_strand ? hit.query_length - hit.query_end : hit.query_start;
  // With window 30 and 10 columns seen, 20 are short; if the reference has 5 letters left and the
  // contig 50, only 5 are charged.
  right_short = std::min({right_short, hit.reference_length - hit.reference_end, right_contig});
  const double num = static_cast<double>(ml + mr + left_short + right_short);
  const double den = static_cast<double>(nl + nr + left_short + right_short);
  site.mismatch_fraction = num / den;
  // Two mismatches in 60 columns (0.033) pass, three (0.05) do not. With no flank at all the
  // quotient is 0/0, a NaN, and the comparison rejects the site.
  return site.mismatch_fraction <= 0.04;
}

// Expects defs in ascending position, since both passes over them move forward only.
void scan(AlignedHit& hit, const std::vector<PointMutation>& defs, std::uint64_t window) {
  std::vector<FoundMutation> found;
  const std::size_t L = hit.reference_seq.size();
  std::optional<std::size_t> run;
  // The extra step at k == L reads NUL from both rows when they are equally long, which closes a
  // run that reaches the last column.
  for (std::size_t k = 0; k <= L; ++k) {
    const bool differ = at(hit.query_seq, k) != at(hit.reference_seq, k);
    if (differ && !run) run = k;
    if (!differ && run) {
      FoundMutation s;
      s.alignment_column = *run;
      s.site_length = k - *run;
      site_letters(hit, s);
      // An insertion has no reference letter of its own, so it takes the column before it.
      // Reference A-C against AGC first gives "" and "G", then "A" and "AG"; without this the
      // reference span would be empty and no definition could fit inside it.
      if (s.alignment_column != 0 && hit.reference_seq[s.alignment_column] == '-') {
        s.alignment_column -= 1;
        s.site_length += 1;
        site_letters(hit, s);
      }
      if (locate_site(hit, s, window)) found.push_back(std::move(s));
      run.reset();
    }
  }
  if (!defs.empty()) {
    std::size_t d = 0;
    while (d < defs.size() && defs[d].position < hit.reference_start) ++d;
    for (FoundMutation& s : found) {
      while (d < defs.size()) {
        const PointMutation& m = defs[d];
        // The cursor stays on this definition, which may belong to the next site.
        if (m.position >= s.reference_end) break;
        if (m.position >= s.reference_position && m.position + m.reference.size() <= s.reference_end) {
          const std::size_t off = m.position - s.reference_position;
          const bool ref_ok = s.reference_letters.compare(off, m.reference.size(), m.reference) == 0;
          // The contig letters must have the length this one mutation would leave: a site of 3
          // reference letters and a definition turning 2 letters into 1 ask for 2. The check on
          // off keeps compare from throwing.
          const std::uint64_t want =
              (s.reference_end - s.reference_position) - m.reference.size() + m.alternative.size();
          if (ref_ok && s.contig_letters.size() == want && off <= s.contig_letters.size() &&
              s.contig_letters.compare(off, m.alternative.size(), m.alternative) == 0) {
            s.definitions.push_back(m);
          }
          if (!ref_ok) {
            log::warn("markerhunt_core::report", "référence " + s.reference_letters + " ≠ mutation " + m.symbol);
          }
        }
        ++d;
      }
    }
    // Wildtype observations: defined positions where both sequences keep the reference letters.
    std::size_t col = 0;
    // refpos is the reference position of the next reference letter at or after col; gap columns
    // do not move it.
    std::uint64_t refpos = hit.reference_start;
    auto advance = [&] {
      if (hit.reference_seq[col] != '-') ++refpos;
      ++col;
    };
    for (const PointMutation& m : defs) {
      while (col < L && (hit.reference_seq[col] == '-' || refpos < m.position)) advance();
      if (col >= L) break;
      // The definition lies before the aligned part. The cursor stays put, so several definitions
      // at one position are each tested from the same column.
      if (refpos != m.position) continue;
      std::string ref, con;
      std::size_t c = col;
      while (c < L && ref.size() < m.reference.size()) {
        if (hit.reference_seq[c] != '-') {
          ref.push_back(hit.reference_seq[c]);
          if (hit.query_seq[c] != '-') con.push_back(hit.query_seq[c]);
        } else if (hit.query_seq[c] != '-') {
          // Letters inserted between the reference letters are kept, so that the contig no longer
          // equals the reference and is not taken for wildtype.
          con.push_back(hit.query_seq[c]);
        }
        ++c;
      }
      if (ref == m.reference && con == m.reference) {
        // Only the definition is filled in; the letters stay empty and the position keeps its
        // default.
        FoundMutation w;
        w.definitions.push_back(m);
        found.push_back(std::move(w));
      }
    }
  }
  // On the minus strand contig positions fall as the alignment column rises, and wildtype entries
  // were appended last, so the list is not yet in contig order.
  sort_found_mutations(found);
  hit.mutations = std::move(found);
}

// Here the reference row holds the alternative letters, so the mutation shows as agreement between
// the rows, not as a difference. Each early return leaves the hit without a call, and a symbol
// unknown to defs throws.
void single(AlignedHit& hit, const std::vector<PointMutation>& defs, std::uint64_t window) {
  if (hit.mutation->kind == MutationKind::Frameshift && !hit.translated) return;
  const PointMutation* def = nullptr;
  for (const PointMutation& m : defs) {
    if (m.symbol == hit.mutation->symbol) {
      def = &m;
      break;
    }
  }
  if (!def) throw ReportError("mutation de référence " + hit.mutation->symbol + " absente de la table");
  hit.mutation = *def;
  const PointMutation& d = *def;
  const std::size_t n_alt = d.alternative.size();
  if (d.position < hit.reference_start || d.position + n_alt > hit.reference_end || hit.reference_seq.empty()) return;
  const std::size_t L = hit.reference_seq.size();
  std::optional<std::size_t> column;
  std::uint64_t count = hit.reference_start;
  for (std::size_t c = 0; c < L; ++c) {
    if (hit.reference_seq[c] == '-') continue;
    if (count == d.position) {
      column = c;
      break;
    }
    ++count;
  }
  if (!column) return;
  const std::size_t c = *column;
  const std::size_t stop = std::min(c + n_alt, L);
  if (hit.reference_seq.substr(c, stop - c) != d.alternative || hit.query_seq.substr(c, stop - c) != d.alternative) {
    return;
  }
  // The column before the mutation must agree too; if the alignment starts right at the mutation
  // there is no such column and the call is refused, except at position 0.
  if (d.position > 0 && (c == 0 || hit.reference_seq[c - 1] != hit.query_seq[c - 1])) return;
  if (d.kind == MutationKind::Frameshift) {
    if (c + n_alt >= L) return;
    std::uint64_t pos = d.position + d.reference.size();
    // Both rows must show the stop ter_distance reference letters after the first one behind the
    // alternative. With position 9, one reference letter and distance 5, counting starts at 10 and
    // the stop is expected at 15.
    const std::uint64_t target = d.position + d.ter_distance + d.reference.size();
    bool ok = false;
    for (std::size_t k = c + n_alt; k < L; ++k) {
      if (hit.reference_seq[k] == '-') continue;
      if (pos == target) {
        ok = hit.reference_seq[k] == '*' && hit.query_seq[k] == '*';
        break;
      }
      ++pos;
    }
    if (!ok) return;
  } else if (d.position + n_alt != hit.reference_length) {
    if (at(hit.reference_seq, c + n_alt) != at(hit.query_seq, c + n_alt)) return;
  }
  FoundMutation s;
  // The letters come from the definition, because the reference row shows the alternative and not
  // the original letters.
  s.reference_letters = d.reference;
  s.contig_letters = d.alternative;
  s.alignment_column = c;
  s.site_length = n_alt;
  if (!locate_site(hit, s, window)) return;
  s.definitions.push_back(d);
  hit.mutations.push_back(std::move(s));
}

}  // namespace

void call_point_mutations(AlignedHit& hit, const std::vector<PointMutation>& definitions, std::uint64_t window) {
  if (hit.mutation)
    single(hit, definitions, window);
  else
    scan(hit, definitions, window);
}

}  // namespace orvan::markerhunt::report
