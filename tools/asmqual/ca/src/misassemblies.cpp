/*
 * Judges each junction between neighbouring alignments of a contig and records the verdict as
 * events, counters and lines of text. process_misassembled_contig works in two passes: the first
 * computes a Breakpoint per junction, the second picks one verdict for each and writes it out. The
 * split is needed because detect_potential_mge looks at two junctions at a time. Along the way the
 * contig is cut into blocks at the real misassemblies, and the block lengths are handed back to
 * the caller.
 */
#include "orvan/asmqual/ca/misassemblies.hpp"

#include <algorithm>
#include <cstdlib>

#include "orvan/base/error.hpp"
#include "orvan/base/utf8.hpp"

namespace orvan::asmqual::ca {

namespace {

// On the reverse strand s2 is greater than e2, so the lower contig coordinate has to be picked
// rather than assumed.
std::int64_t c_start(const Mapping& a) { return std::min(a.s2, a.e2); }
std::int64_t c_end(const Mapping& a) { return std::max(a.s2, a.e2); }
bool is_forward(const Mapping& a) { return a.s2 < a.e2; }

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Relies on the enum keeping each scaffold kind exactly 11 values after its plain kind. Inserting
// or reordering enumerators between them breaks this cast without a compile error.
Misassembly scaffold_kind(Misassembly m) { return static_cast<Misassembly>(static_cast<std::uint8_t>(m) + 11); }

// Findings for the junction between alignments i and i + 1, kept from the first pass for the
// second. kind stays empty unless extensive is set.
struct Breakpoint {
  std::int64_t removed = 0;
  std::optional<std::string> message;
  bool extensive = false;
  AuxData aux;
  std::string kind;
};

}  // namespace

IndelsInfo& IndelsInfo::operator+=(const IndelsInfo& o) {
  indels.insert(indels.end(), o.indels.begin(), o.indels.end());
  mismatches += o.mismatches;
  insertions += o.insertions;
  deletions += o.deletions;
  return *this;
}

Gff3Entry::Gff3Entry(std::string_view kind, std::string_view details, const Mapping& a1, const Mapping& a2)
    : seqid(a1.contig), start(c_end(a1)), end(c_start(a2)) {
  attributes = {"Name=Extensive misassembly", "type=" + std::string(kind)};
  if (!details.empty()) {
    std::string note = "Note=";
    // Details start with a comma, which is dropped here. For example ", inconsistency = 5,
    // scaffold gap is present" becomes "Note=inconsistency is 5,scaffold gap is present".
    std::string_view rest = details.substr(1);
    bool first = true;
    std::size_t at = 0;
    for (;;) {
      std::size_t comma = rest.find(',', at);
      std::string part(
          base::utf8::trim(rest.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
      std::string replaced;
      // In GFF3 the equals sign separates an attribute's key from its value, so it must not appear
      // bare inside the note.
      for (char c : part) replaced += c == '=' ? std::string("is") : std::string(1, c);
      if (!first) note += ',';
      note += replaced;
      first = false;
      if (comma == std::string_view::npos) break;
      at = comma + 1;
    }
    attributes.push_back(std::move(note));
  }
}

std::string Gff3Entry::display() const {
  std::string attrs;
  for (const auto& a : attributes) {
    if (!attrs.empty()) attrs += ';';
    attrs += a;
  }
  return seqid + "\tASMQUAL\tpossible_assembly_error\t" + std::to_string(start) + "\t" + std::to_string(end) +
         "\t.\t.\t.\t" + attrs;
}

// Flags pairs of junctions that look like a short inserted element: both have the same kind, the
// alignment between them is short, and the two flanks lie on the same reference and strand at
// nearly the expected distance. entries[i] must describe the junction between a[i] and a[i + 1],
// so entries is one shorter than a.
std::vector<bool> detect_potential_mge(const std::vector<std::optional<MisEntry>>& entries,
                                       const std::vector<Mapping>& a, const CaParams& params) {
  std::vector<bool> flags(entries.size(), false);
  const std::size_t n = a.size();
  std::size_t i = 0;
  while (i < entries.size()) {
    // The test n >= 2 keeps the unsigned n - 2 from wrapping, and the next one keeps both
    // entries[i + 1] and a[i + 2] in range.
    if (n >= 2 && i + 1 <= n - 2 && entries[i] && entries[i + 1] && entries[i]->kind == entries[i + 1]->kind &&
        a[i + 1].len2 <= params.extensive_mis_size && a[i].reference == a[i + 2].reference &&
        is_forward(a[i]) == is_forward(a[i + 2])) {
      // On the reverse strand the later flank lies earlier on the reference, so the two swap roles
      // in the subtraction.
      const std::int64_t d = is_forward(a[i]) ? a[i + 2].s1 - a[i].e1 - 1 : a[i].s1 - a[i + 2].e1 - 1;
      // This is the reference gap minus the contig gap between the flanks. With a reference gap of
      // 100, a first flank ending at 500 and a second starting at 801, it is 500 + 100 - 801 + 1 =
      // -200.
      const std::int64_t value = c_end(a[i]) + d - c_start(a[i + 2]) + 1;
      if (std::llabs(value) <= params.extensive_mis_size) {
        flags[i] = flags[i + 1] = true;
        // Both junctions are used up, so neither can join another pair. After a failed test the
        // index moves by one, and the second junction may still pair with the third.
        i += 2;
        continue;
      }
    }
    ++i;
  }
  return flags;
}

MisassemblyResult process_misassembled_contig(std::vector<Mapping>& a, std::vector<std::int64_t>& aligned_lengths,
                                              std::vector<Misassembly>& events, const RefLengths& ref_lengths,
                                              RefAligns& ref_aligns, RefFeatures& ref_features, std::string_view seq,
                                              GenomeEvents& genome_events, InterspeciesCounts& interspecies,
                                              CaOutput& out, const ChromosomeTable& chromosomes,
                                              const CaParams& params) {
  // This also keeps n - 1 below from wrapping. A single alignment is accepted: it has no
  // junctions, and only the code after the second loop reports it.
  if (a.empty()) throw base::Error("a misassembled contig without alignments");
  const std::size_t n = a.size();
  // Read before the calls to exclude_internal_overlaps, because the second loop takes b.removed
  // off this length itself.
  const std::int64_t first_len2 = a[0].len2;
  std::vector<Breakpoint> bps(n - 1);
  std::vector<std::optional<MisEntry>> entries(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const std::string l1 = get_ref_by_chromosome(chromosomes, a[i].reference);
    const std::string l2 = get_ref_by_chromosome(chromosomes, a[i + 1].reference);
    const bool fake = is_fragmented_ref_fake_translocation(a[i], a[i + 1], ref_lengths, params, l1 == l2);
    Breakpoint& b = bps[i];
    // Overlaps are dealt with before is_misassembly is asked about the same pair.
    std::tie(b.removed, b.message) = exclude_internal_overlaps(a[i], a[i + 1], true, i);
    std::tie(b.extensive, b.aux) =
        is_misassembly(a[i], a[i + 1], seq, ref_lengths, false, nullptr, fake, false, params);
    if (b.extensive) {
      if (a[i].reference == a[i + 1].reference) {
        // On one reference the size of the inconsistency decides: beyond the limit it is a
        // relocation, otherwise an inversion.
        b.kind = std::llabs(b.aux.inconsistency) > params.extensive_mis_size ? "relocation" : "inversion";
      } else {
        b.kind = !params.combined_ref || l1 == l2 ? "translocation" : "interspecies translocation";
      }
      entries[i] = MisEntry{b.kind, a[i + 1].len2};
    }
  }
  std::vector<bool> mge(n - 1, false);
  // Needs the entries of all junctions, so it cannot move into the loop above. For other genomes
  // the flags stay false.
  if (params.large_genome) mge = detect_potential_mge(entries, a, params);
  // Checked before any text or event is written, so a missing buffer leaves no half-written
  // report. CaOutput::prepared fills all four.
  if (!out.misassembly_f) throw base::Error("misassembly_f required");
  if (!out.misassembly_gff_f) throw base::Error("misassembly_gff_f required");
  if (!out.coords_filtered_f) throw base::Error("coords_filtered_f required");
  if (!out.contigview_out_f) throw base::Error("contigview_out_f required");
  std::string& report = out.stdout_f;
  std::string& mis = *out.misassembly_f;
  std::string& gff = *out.misassembly_gff_f;
  std::string& coords = *out.coords_filtered_f;
  std::string& view = *out.contigview_out_f;

  MisassemblyResult r;
  std::vector<std::int64_t> blocks;
  // Running length of the current block. It is pushed to blocks and reset at each cut, and the
  // last one is pushed after the loop.
  std::int64_t block = first_len2;
  bool name_written = false;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Breakpoint& b = bps[i];
    const Mapping& ai = a[i];
    const Mapping& nx = a[i + 1];
    const AuxData& aux = b.aux;
    if (b.message) {
      block -= b.removed;
      report += *b.message;
    }
    r.internal_overlap += aux.internal_overlap;
    view += ai.contigview_report_str("", "True") + "\n";
    report += "\t\t\tReal Alignment " + std::to_string(i + 1) + ": " + ai.display() + "\n";
    ref_aligns[ai.reference].push_back(ai);
    coords += ai.coords_str() + "\n";
    const std::string circular = aux.cyclic_wrap ? " [linear representation of circular genome]" : "";
    const std::string msg = circular + (ai.reference != nx.reference ? " [fragmentation of reference genome]" : "");
    const std::string label1 = get_ref_by_chromosome(chromosomes, ai.reference);
    const std::string label2 = get_ref_by_chromosome(chromosomes, nx.reference);
    const std::int64_t inc = aux.inconsistency;
    // Each event goes to the contig's list. The per-genome list is keyed by the left alignment's
    // label and is skipped for structural variations and possible transposable elements.
    auto record = [&](Misassembly m, bool under_label) {
      events.push_back(m);
      if (under_label) genome_events[label1].push_back(m);
    };
    // The first matching branch wins. A matched variation or a scaffold gap is therefore never
    // reported as a misassembly and never cuts the block, even when b.extensive is set.
    if (aux.structural_variation) {
      record(Misassembly::MatchedSv, false);
      report += "\t\t\t  Not a misassembly (structural variation of the genome) between these two alignments\n";
      view += "fake: not a misassembly (structural variation of the genome)\n";
    } else if (aux.scaffold_gap) {
      const bool ext = std::llabs(inc) > params.extensive_mis_size;
      const std::string word = ext ? " (extensive)" : " (local)";
      record(ext ? Misassembly::ScaffoldGap : Misassembly::LocalScaffoldGap, true);
      view += "fake: scaffold gap size wrong estimation" + word + "\n";
      report += "\t\t\t  Scaffold gap between these two alignments, ";
      report += "gap lengths difference (reference vs assembly) = " + std::to_string(inc) + word + "\n";
    } else if (!b.extensive && inc == 0 && aux.cyclic_wrap) {
      // Joining over the origin with no inconsistency records no event at all.
      report += "\t\t\t  Not a misassembly" + msg + " between these two alignments\n";
      view += "fake: not a misassembly" + msg + "\n";
    } else if (!b.extensive && inc == 0 && ai.reference != nx.reference) {
      record(Misassembly::Fragmented, true);
      report += "\t\t\t  Not a misassembly" + msg + " between these two alignments\n";
      view += "fake: not a misassembly" + msg + "\n";
    } else if (!b.extensive && std::llabs(inc) < params.local_mis_size &&
               count_ns_and_not_ns_between_aligns(seq, ai, nx).second <=
                   std::max(params.min_alignment, params.local_mis_size - 1)) {
      const auto [ns, others] = count_ns_and_not_ns_between_aligns(seq, ai, nx);
      if (inc == 0) {
        r.indels.mismatches += others;
        report += "\t\t\t  Stretch of " + std::to_string(others) +
                  " mismatches between these two alignments (number of Ns: " + std::to_string(ns) + ")" + msg + "\n";
        view += "indel: stretch of mismatches" + msg + "\n";
      } else {
        // A negative inconsistency means extra bases in the contig. With inc = -4 and 10 bases
        // other than N in between, this gives an insertion of 4 and 10 - 4 = 6 mismatches.
        const std::int64_t size = std::llabs(inc);
        const std::string type = inc < 0 ? "insertion" : "deletion";
        const std::string cls = size > params.short_indel_threshold ? "Indel (> 5bp)" : "Indel (<= 5bp)";
        const std::int64_t mismatches = std::max<std::int64_t>(0, others - size);
        r.indels.indels.push_back(size);
        (inc < 0 ? r.indels.insertions : r.indels.deletions) += size;
        r.indels.mismatches += mismatches;
        report += "\t\t\t  " + cls + " between these two alignments: " + type + " of length " + std::to_string(size) +
                  "; " + std::to_string(mismatches) + " mismatches (number of Ns: " + std::to_string(ns) + ")" + msg +
                  "\n";
        view += "indel: " + lower(cls) + msg + "\n";
      }
    } else if (!b.extensive) {
      // A local misassembly cuts the block only in strict mode.
      if (params.strict_na) {
        blocks.push_back(block);
        block = 0;
      }
      record(Misassembly::Local, true);
      // Alignments that just touch on the contig count as an overlap if the inconsistency is
      // negative; otherwise this is called a gap.
      const bool overlap = aux.contig_distance < 0 || (aux.contig_distance == 0 && inc < 0);
      report += overlap ? "\t\t\t  Overlap between these two alignments (local misassembly)."
                        : "\t\t\t  Gap between these two alignments (local misassembly).";
      report += " Inconsistency = " + std::to_string(inc) + msg + "\n";
      view += "local misassembly" + msg + "\n";
    } else if (mge[i]) {
      record(Misassembly::PossibleTe, false);
      report += "\t\t\t  Not a misassembly (possible transposable element) between these two alignments\n";
      view += "fake: not a misassembly (possible transposable element)\n";
    } else {
      // From here on the junction is a real misassembly: the block ends before it, and the length
      // is added up afresh.
      blocks.push_back(block);
      // The contig name is written once, ahead of its first misassembly.
      if (!name_written) {
        mis += ai.contig + "\n";
        name_written = true;
      }
      const Misassembly code = b.kind == "relocation"                   ? Misassembly::Relocation
                               : b.kind == "translocation"              ? Misassembly::Translocation
                               : b.kind == "interspecies translocation" ? Misassembly::InterspeciesTranslocation
                                                                        : Misassembly::Inversion;
      // The leading comma matters, since Gff3Entry drops the first character of the details.
      std::string details = b.kind == "relocation" ? ", inconsistency = " + std::to_string(inc) + circular : "";
      record(code, true);
      if (code == Misassembly::InterspeciesTranslocation) {
        // record has already booked the event under label1. The second genome gets it too, and the
        // pair counts are kept symmetric.
        genome_events[label2].push_back(code);
        interspecies[label1][label2] += 1;
        interspecies[label2][label1] += 1;
      }
      if (is_gap_filled_ns(seq, ai, nx, params.scaffold_gap_min_ns)) {
        details += ", scaffold gap is present";
        // The scaffold kind is added beside the plain one, not in its place; save_result subtracts
        // the two to get the contig misassemblies.
        record(scaffold_kind(code), true);
      }
      mis += "Extensive misassembly (";
      report += "\t\t\t  Extensive misassembly (";
      report += b.kind + details;
      mis += b.kind + details;
      view += b.kind + details;
      report += ") between these two alignments\n";
      mis += ") between " + std::to_string(ai.s2) + " " + std::to_string(ai.e2) + " and " + std::to_string(nx.s2) +
             " " + std::to_string(nx.e2) + "\n";
      view += "\n";
      gff += Gff3Entry(b.kind, details, ai, nx).display() + "\n";
      ref_features[ai.reference][ai.e1] = 'M';
      ref_features[nx.reference][nx.e1] = 'M';
      ++r.extensive_count;
      r.misassembled = true;
      block = 0;
    }
    // An overlap is counted once and a gap adds nothing. A block of 500, a distance of -20 and a
    // next length of 300 give 780.
    block += std::min<std::int64_t>(0, aux.contig_distance) + nx.len2;
  }
  // The loop writes only the left alignment of each junction, so the last one is written here.
  const Mapping& last = a[n - 1];
  report += "\t\t\tReal Alignment " + std::to_string(n) + ": " + last.display() + "\n";
  view += last.contigview_report_str("", "True") + "\n";
  ref_aligns[last.reference].push_back(last);
  coords += last.coords_str() + "\n";
  blocks.push_back(block);
  for (std::int64_t bl : blocks) r.aligned_length += bl;
  aligned_lengths.insert(aligned_lengths.end(), blocks.begin(), blocks.end());
  return r;
}

}  // namespace orvan::asmqual::ca
