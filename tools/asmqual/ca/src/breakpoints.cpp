/*
 * Judges the join between two neighbouring alignments of a contig and trims alignments that
 * overlap on it. The distance on the reference is compared with that on the contig, and N gaps,
 * known variations or a fragmented reference may explain the difference before it counts as
 * extensive. Trimming moves one alignment's border and keeps its reference coordinates and
 * difference string in step. No state is kept between calls. Positions are 1-based and inclusive,
 * with s2 above e2 on the reverse strand.
 */
#include "orvan/asmqual/ca/breakpoints.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "orvan/base/error.hpp"

namespace orvan::asmqual::ca {

namespace {

std::int64_t contig_start(const Mapping& a) { return std::min(a.s2, a.e2); }
std::int64_t contig_end(const Mapping& a) { return std::max(a.s2, a.e2); }
bool forward(const Mapping& a) { return a.s2 < a.e2; }

std::int64_t ref_length(const RefLengths& lengths, const std::string& name) {
  auto it = lengths.find(name);
  if (it == lengths.end()) throw base::Error("no entry found for key");
  return it->second;
}

// The contig text between the two alignments.
std::string_view contig_gap(std::string_view seq, const Mapping& a1, const Mapping& a2) {
  const auto n = static_cast<std::int64_t>(seq.size());
  // A 1-based end used as an offset already points at the next base: a1 ending at 10 and a2
  // starting at 15 give offset 10 and length 4, bases 11 to 14. Overlapping alignments give an
  // empty view.
  const std::int64_t from = std::clamp<std::int64_t>(contig_end(a1), 0, n);
  const std::int64_t to = std::clamp<std::int64_t>(contig_start(a2) - 1, 0, n);
  if (from >= to) return {};
  return seq.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

std::int64_t tolerance(const SvRegion& r) { return r.name && *r.name == "AsmqualDEL" ? 250 : 100; }
bool near(std::int64_t x, const SvRegion& r) { return r.start - tolerance(r) <= x && x <= r.end + tolerance(r); }

std::string six(const Mapping& a) {
  return std::to_string(a.s1) + " " + std::to_string(a.e1) + " | " + std::to_string(a.s2) + " " + std::to_string(a.e2) +
         " | " + std::to_string(a.len1) + " " + std::to_string(a.len2);
}

}  // namespace

// Expects a1 before a2 on the contig. The checks run in a fixed order and the first that explains
// the join returns false, so flags of later checks stay unset even if they would hold too.
std::pair<bool, AuxData> is_misassembly(const Mapping& a1, const Mapping& a2, std::string_view contig_sequence,
                                        const RefLengths& ref_lengths, bool is_cyclic,
                                        const StructuralVariations* variations, bool fragmented_fake, bool wrap_contig,
                                        const CaParams& params) {
  AuxData aux;
  // Reference bases between the two, with a1 first or with a2 first; negative means overlap.
  // Reverse alignments follow each other downwards on the reference, hence d_rev for a pair of
  // them.
  const std::int64_t d_fwd = a2.s1 - a1.e1 - 1;
  const std::int64_t d_rev = a1.s1 - a2.e1 - 1;
  std::int64_t distance = 0;
  if (forward(a1) && forward(a2)) {
    distance = d_fwd;
  } else if (!forward(a1) && !forward(a2)) {
    distance = d_rev;
  } else {
    distance = a2.s1 > a1.s1 ? d_fwd : d_rev;
  }
  if (is_cyclic && a1.reference == a2.reference) {
    const std::int64_t r = ref_length(ref_lengths, a1.reference);
    // The way round the origin of a circular reference. With length 5000000, a forward a1 ending
    // at 4999900 and a2 starting at 101, d_fwd is -4999800 and the alternative is 200.
    std::int64_t alternative = a1.e1 < a2.e1 ? d_rev + r : d_fwd + r;
    if (alternative >= params.extensive_mis_size) alternative = distance;
    if (std::llabs(alternative) < std::llabs(distance)) {
      distance = alternative;
      aux.cyclic_wrap = true;
    }
  }
  aux.contig_distance = contig_start(a2) - contig_end(a1) - 1;
  if (wrap_contig) aux.contig_distance += static_cast<std::int64_t>(contig_sequence.size());
  // Positive when the contig lacks reference bases, negative when it has extra ones: distances of
  // 500 and 100 give 400.
  aux.inconsistency = distance - aux.contig_distance;
  if (aux.contig_distance >= 0) {
    aux.internal_overlap = 0;
  } else if (distance >= 0) {
    aux.internal_overlap = -aux.contig_distance;
  } else if (-distance < -aux.contig_distance) {
    // Both overlap, and only the part the reference overlap does not explain counts: -50 on the
    // contig and -20 on the reference give 30.
    aux.internal_overlap = distance - aux.contig_distance;
  }
  const bool same_ref = a1.reference == a2.reference;
  const bool same_strand = forward(a1) == forward(a2);
  if (!contig_sequence.empty() && std::llabs(aux.inconsistency) <= params.scaffold_gap_max_size && same_ref &&
      same_strand && (forward(a1) ? a1.s1 < a2.s1 : a1.s1 >= a2.s1) &&
      is_gap_filled_ns(contig_sequence, a1, a2, params.scaffold_gap_min_ns)) {
    aux.scaffold_gap = true;
    return {false, aux};
  }
  if (variations != nullptr && check_sv(a1, a2, aux.inconsistency, *variations, params)) {
    aux.structural_variation = true;
    return {false, aux};
  }
  if (fragmented_fake) {
    auto [g1, g2] = get_border_gaps(a1, a2, ref_lengths);
    // Coordinates on different references cannot be subtracted, so the unaligned bases at the two
    // borders replace the difference.
    aux.inconsistency = g1 + g2;
    return {false, aux};
  }
  // Going round the origin can hide that both cover the same reference stretch. If that overlap is
  // larger, it takes over as a negative value: f ending at 3000 and s starting at 1001 give -2000.
  if (aux.cyclic_wrap) {
    const bool second_first = a2.s1 <= a1.s1;
    const Mapping& f = second_first ? a2 : a1;
    const Mapping& s = second_first ? a1 : a2;
    const std::int64_t ref_overlap = std::max<std::int64_t>(0, f.e1 - s.s1 + 1);
    if (ref_overlap > std::llabs(aux.inconsistency)) aux.inconsistency = -ref_overlap;
  }
  const bool extensive =
      !same_ref || ((a1.s2 <= a1.e2) != (a2.s2 <= a2.e2)) || std::llabs(aux.inconsistency) > params.extensive_mis_size;
  return {extensive, aux};
}

// Trims the shorter alignment, or a2 when the lengths are equal. The number returned is what a1
// lost, so it is 0 when a2 was trimmed. Each trim gives a message, with its introduction only if
// verbose is set.
std::pair<std::int64_t, std::optional<std::string>> exclude_internal_overlaps(Mapping& a1, Mapping& a2, bool verbose,
                                                                              std::size_t index) {
  const std::int64_t d = contig_start(a2) - contig_end(a1) - 1;
  if (d >= 0) return {0, std::nullopt};
  std::string message;
  if (verbose) {
    message = "\t\t\tExcluding internal overlap of size " + std::to_string(-d) + " between Alignment " +
              std::to_string(index + 1) + " and " + std::to_string(index + 2) + ": ";
  }
  const std::int64_t len2_before = a1.len2;
  Mapping& trimmed = a1.len2 < a2.len2 ? a1 : a2;
  const std::string before = six(trimmed);
  if (a1.len2 < a2.len2) {
    const std::int64_t new_end = contig_start(a2) - 1;
    // Must run before the coordinates change, since it walks from the old s2. If 2 of 20 cut
    // contig bases are insertions, shift is 2 and e1 goes from 1500 to 1500 - 20 + 2 = 1482.
    const std::int64_t shift = shift_cigar(a1, std::nullopt, new_end);
    if (forward(a1)) {
      a1.e1 = a1.e1 - (a1.e2 - new_end) + shift;
      a1.e2 = new_end;
    } else {
      a1.s1 = a1.s1 + (a1.s2 - new_end) - shift;
      a1.s2 = new_end;
    }
  } else {
    const std::int64_t new_start = contig_end(a1) + 1;
    const std::int64_t shift = shift_cigar(a2, new_start, std::nullopt);
    if (forward(a2)) {
      a2.s1 = a2.s1 + (new_start - a2.s2) - shift;
      a2.s2 = new_start;
    } else {
      a2.e1 = a2.e1 - (new_start - a2.e2) + shift;
      a2.e2 = new_start;
    }
  }
  trimmed.len1 = trimmed.e1 - trimmed.s1 + 1;
  trimmed.len2 = contig_end(trimmed) - contig_start(trimmed) + 1;
  message += before + " --> " + six(trimmed) + "\n";
  return {len2_before - a1.len2, std::move(message)};
}

// Cuts the difference string to the kept contig positions and returns the removed inserted bases
// minus the removed deleted ones, which callers use to turn a contig cut into a reference cut.
// Without a string it returns 0. A bound of 0 counts as absent.
std::int64_t shift_cigar(Mapping& a, std::optional<std::int64_t> new_start, std::optional<std::int64_t> new_end) {
  if (!a.cs_tag || a.cs_tag->empty()) return 0;
  const bool start_cut = new_start && *new_start != 0;
  const bool end_cut = new_end && *new_end != 0;
  const std::int64_t step = forward(a) ? 1 : -1;
  // On the reverse strand the walk starts at the highest contig position and goes down.
  std::int64_t p = a.s2;
  std::int64_t shift = 0;
  std::string out = "cs:Z:";
  for (const std::string& op : parse_cs_tag(*a.cs_tag)) {
    const char kind = op[0];
    if (kind == '*') {
      if ((end_cut && p <= *new_end) || (start_cut && p >= *new_start)) out += op;
      p += step;
      continue;
    }
    std::int64_t n = 0;
    if (kind == ':') {
      auto [ptr, ec] = std::from_chars(op.data() + 1, op.data() + op.size(), n);
      if (ec != std::errc() || ptr != op.data() + op.size()) throw base::Error("match length in the difference string");
    } else {
      n = static_cast<std::int64_t>(op.size() - 1);
    }
    // Positions p, p + step, ... (n of them) on the kept side.
    const std::int64_t lo = step > 0 ? p : p - n + 1;
    const std::int64_t hi = step > 0 ? p + n - 1 : p;
    // A match of 100 over contig positions 401..500 with new_end 480 keeps 401..480, so k is 80.
    const std::int64_t keep_lo = start_cut ? std::max(lo, *new_start) : lo;
    const std::int64_t keep_hi = end_cut ? std::min(hi, *new_end) : hi;
    const std::int64_t k = n == 0 ? 0 : std::max<std::int64_t>(0, keep_hi - keep_lo + 1);
    if (k < 1) {
      if (kind == '+') shift += n;
      if (kind == '-') shift -= n;
      if (kind != '-') p += n * step;
      continue;
    }
    // Kept letters of an indel: the first k when the end is cut, else the last k.
    auto kept = [&] {
      const std::string_view letters = std::string_view(op).substr(1);
      return std::string(end_cut ? letters.substr(0, static_cast<std::size_t>(k))
                                 : letters.substr(letters.size() - static_cast<std::size_t>(k)));
    };
    if (kind == ':') {
      out += ":" + std::to_string(k);
      p += n * step;
    } else if (kind == '+') {
      shift += n - k;
      p += n * step;
      out += "+" + kept();
    } else {
      shift += k - n;
      out += "-" + kept();
    }
  }
  a.cs_tag = std::move(out);
  return shift;
}

std::pair<std::int64_t, std::int64_t> get_border_gaps(const Mapping& a1, const Mapping& a2,
                                                      const RefLengths& ref_lengths) {
  // Bases left between the join and the reference border it faces: a forward a1 ending at 9950 on
  // a reference of 10000 has 50.
  const std::int64_t gap1 = forward(a1) ? ref_length(ref_lengths, a1.reference) - a1.e1 : a1.s1 - 1;
  const std::int64_t gap2 = forward(a2) ? a2.s1 - 1 : ref_length(ref_lengths, a2.reference) - a2.e1;
  return {gap1, gap2};
}

bool is_fragmented_ref_fake_translocation(const Mapping& a1, const Mapping& a2, const RefLengths& ref_lengths,
                                          const CaParams& params, bool same_genome) {
  if (a1.reference == a2.reference || !params.fragmented_ref) return false;
  if (!(same_genome || !params.combined_ref)) return false;
  auto [g1, g2] = get_border_gaps(a1, a2, ref_lengths);
  return g1 <= params.fragmented_max_indent && g2 <= params.fragmented_max_indent;
}

bool is_gap_filled_ns(std::string_view seq, const Mapping& a1, const Mapping& a2, std::int64_t min_run) {
  if (min_run <= 0) return true;
  std::int64_t run = 0;
  for (char c : contig_gap(seq, a1, a2)) {
    // Only an unbroken run of capital N counts; many short runs do not add up.
    run = c == 'N' ? run + 1 : 0;
    if (run >= min_run) return true;
  }
  return false;
}

std::pair<std::int64_t, std::int64_t> count_ns_and_not_ns_between_aligns(std::string_view seq, const Mapping& a1,
                                                                         const Mapping& a2) {
  const std::string_view gap = contig_gap(seq, a1, a2);
  const auto ns = static_cast<std::int64_t>(std::count(gap.begin(), gap.end(), 'N'));
  return {ns, static_cast<std::int64_t>(gap.size()) - ns};
}

bool check_sv(const Mapping& a1, const Mapping& a2, std::int64_t inconsistency, const StructuralVariations& sv,
              const CaParams& params) {
  const std::int64_t a1s = a1.s1, a1e = a1.e1, a2s = a2.s1, a2e = a2.e1;
  if (a1.reference != a2.reference) {
    for (const auto& [r1, r2] : sv.translocations) {
      if (r1.reference == a1.reference && r2.reference == a2.reference && near(a1e, r1) && near(a2s, r2)) return true;
      if (r1.reference == a2.reference && r2.reference == a1.reference && near(a2e, r1) && near(a1s, r2)) return true;
    }
    return false;
  }
  // If no inversion matches such a strand change, the answer is false and relocations are not
  // tried.
  if (std::llabs(inconsistency) < params.extensive_mis_size && forward(a1) != forward(a2)) {
    for (const auto& [r1, r2] : sv.inversions) {
      if (r1.reference != a1.reference) continue;
      auto within = [&](std::int64_t x) { return r1.start <= x && x <= r2.end; };
      if ((near(a1s, r1) && within(a1e)) || (within(a1s) && near(a1e, r2)) || (near(a2s, r1) && within(a2e)) ||
          (within(a2s) && near(a2e, r2))) {
        return true;
      }
    }
    return false;
  }
  // With a1 at 1000..2000 and a2 at 5000..6000 these are the gap's edges, 2000 and 5000. If a2
  // starts first, its start and the end of a1 are used.
  const std::int64_t x = a2s < a1s ? a2s : a1e;
  const std::int64_t y = a2s < a1s ? a1e : a2s;
  const auto& rel = sv.relocations;
  for (std::size_t i = 0; i < rel.size(); ++i) {
    const auto& [r1, r2] = rel[i];
    if (r1.reference != a1.reference) continue;
    if (!near(x, r1)) continue;
    if (near(y, r2)) return true;
    if (r1.name && *r1.name == "AsmqualDEL") {
      // A deletion split into pieces: the pairs that follow it closely continue it.
      const SvRegion* prev_end = &r2;
      for (std::size_t j = i + 1; j < rel.size(); ++j) {
        const auto& [n1, n2] = rel[j];
        // Stops at the first pair too far away, so the pieces must be stored in order of position.
        // With extensive_mis_size 1000, a piece may start at most 250 after the previous one's
        // end.
        if (n1.start > prev_end->end + params.extensive_mis_size / 4 || n1.reference != a1.reference) break;
        if (near(y, n2)) return true;
        prev_end = &n2;
      }
    }
  }
  return false;
}

}  // namespace orvan::asmqual::ca
