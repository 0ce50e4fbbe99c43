/*
 * Judges the contigs of an assembly by their alignments and gathers the figures, the report text
 * and the table rows. Contigs are read one at a time; the alignments long enough to count are
 * ranked by score, and the contig ends as unaligned, covered by one alignment, explained by a best
 * set, or handed on to process_misassembled_contig. Accepted alignments collect in ref_aligns of
 * one shared result, whose per-contig lists end with the contig at hand. Coverage is computed
 * after the last contig, since it needs the complete ref_aligns, and its differences are then
 * merged with the indels already found.
 */
#include "orvan/asmqual/ca/analyze_contigs.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "orvan/asmqual/ca/best_set.hpp"
#include "orvan/asmqual/ca/coverage.hpp"
#include "orvan/asmqual/fasta.hpp"
#include "orvan/asmqual/numbers.hpp"

namespace orvan::asmqual::ca {

namespace {

// s2 and e2 change order on the reverse strand, so these two give the lowest and highest contig
// position, both 1-based and inclusive.
std::int64_t a_start(const Mapping& a) { return std::min(a.s2, a.e2); }
std::int64_t a_end(const Mapping& a) { return std::max(a.s2, a.e2); }

// The exact value rounded to `decimals` places (ties to even, as the C library's formatting does).
std::string fixed(double v, int decimals) {
  // Room for the largest double, which has 309 digits before the point, with the one or two
  // decimals asked for here.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Takes a 0-based half-open range, so slice_seq(seq, e, s - 1) is the stretch strictly between a
// block ending at 1-based e and one starting at s. Bounds outside the sequence are clamped and a
// crossed range gives an empty view, so callers may pass overlapping blocks.
std::string_view slice_seq(std::string_view seq, std::int64_t a, std::int64_t b) {
  const auto n = static_cast<std::int64_t>(seq.size());
  a = std::clamp<std::int64_t>(a, 0, n);
  b = std::clamp<std::int64_t>(b, 0, n);
  if (a >= b) return {};
  return seq.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
}

std::int64_t count_n(std::string_view s) { return static_cast<std::int64_t>(std::count(s.begin(), s.end(), 'N')); }

// An estimate of the matching contig bases: 1000 bases at 98.5 percent score 985.
double align_score(const Mapping& a) { return static_cast<double>(a.len2) * a.idy / 100.0; }

// The label, not the reference name, is the key in genome_events. seen keeps each label once, so
// that the caller can afterwards add a single contig-level event per label.
void add_potential_misassembly(const std::string& reference, GenomeEvents& genome_events, std::set<std::string>& seen,
                               const ChromosomeTable& chromosomes) {
  const std::string label = get_ref_by_chromosome(chromosomes, reference);
  genome_events[label].push_back(Misassembly::PossibleMisassembly);
  seen.insert(label);
}

// Looks for unaligned stretches with at least min_part non-N bases before, between and after the
// alignments, which must be in contig order. An end stretch touches one alignment and counts 1; an
// inner one touches two and counts 2, so one at the start and one in the middle give 3. With
// nothing found, the events and the report stay unchanged.
void check_for_potential_translocation(std::string_view seq, std::int64_t length, const std::vector<Mapping>& aligns,
                                       std::vector<Misassembly>& events, GenomeEvents& genome_events,
                                       std::string& report, std::int64_t min_part, const ChromosomeTable& chromosomes) {
  std::int64_t count = 0;
  std::set<std::string> seen;
  auto non_n = [&](std::int64_t a, std::int64_t b) {
    std::string_view s = slice_seq(seq, a, b);
    return static_cast<std::int64_t>(s.size()) - count_n(s);
  };
  if (aligns.empty()) return;
  if (a_start(aligns.front()) > 1 && non_n(0, a_start(aligns.front())) >= min_part) {
    add_potential_misassembly(aligns.front().reference, genome_events, seen, chromosomes);
    count += 1;
  }
  for (std::size_t i = 0; i + 1 < aligns.size(); ++i) {
    const std::int64_t e = a_end(aligns[i]), s = a_start(aligns[i + 1]);
    if (e + 1 < s && non_n(e, s) >= min_part) {
      add_potential_misassembly(aligns[i + 1].reference, genome_events, seen, chromosomes);
      add_potential_misassembly(aligns[i].reference, genome_events, seen, chromosomes);
      count += 2;
    }
  }
  if (a_end(aligns.back()) < length && non_n(a_end(aligns.back()), length) >= min_part) {
    add_potential_misassembly(aligns.back().reference, genome_events, seen, chromosomes);
    count += 1;
  }
  if (count > 0) {
    events.push_back(Misassembly::PotentiallyMisassembledContig);
    for (std::int64_t k = 0; k < count; ++k) events.push_back(Misassembly::PossibleMisassembly);
    for (const auto& label : seen) genome_events[label].push_back(Misassembly::PotentiallyMisassembledContig);
    report += "\t\tIt can contain up to " + std::to_string(count) +
              " interspecies translocations (will be reported as Possible Misassemblies).\n";
  }
}

}  // namespace

// Each gap is judged by itself with its Ns taken off, so two gaps of 300 bases do not add up to
// reach a limit of 500. A previous end at 500 and a next start at 1101 leave 600 bases; with 40 Ns
// among them 560 count. The alignments must be in contig order, because p carries the end of the
// previous one; an overlap only makes the gap negative.
bool check_partially_unaligned(std::string_view seq, const std::vector<Mapping>& aligns, std::int64_t length,
                               const CaParams& params) {
  std::int64_t p = 0;
  for (const Mapping& a : aligns) {
    const std::int64_t gap = a_start(a) - p - 1 - count_n(slice_seq(seq, p, a_start(a)));
    if (gap >= params.unaligned_part_size) return true;
    p = a_end(a);
  }
  return length - p - 1 - count_n(slice_seq(seq, p, length)) >= params.unaligned_part_size;
}

// Ranges are 1-based and inclusive: in a contig of 1000 bases, alignments at 101-400 and 501-900
// give 1-100,401-500,901-1000. The alignments must be in contig order, and touching ones leave no
// range between them. The unaligned total comes from the caller, is not derived from the ranges,
// and decides between "full" and "partial".
void save_unaligned_info(const std::vector<Mapping>& aligns, std::string_view name, std::int64_t length,
                         std::int64_t unaligned, std::string& out) {
  std::vector<std::string> parts;
  if (aligns.empty()) {
    parts.push_back("1-" + std::to_string(length));
  } else {
    if (a_start(aligns.front()) != 1) parts.push_back("1-" + std::to_string(a_start(aligns.front()) - 1));
    for (std::size_t i = 0; i + 1 < aligns.size(); ++i) {
      const std::int64_t e = a_end(aligns[i]), s = a_start(aligns[i + 1]);
      if (s > e + 1) parts.push_back(std::to_string(e + 1) + "-" + std::to_string(s - 1));
    }
    if (a_end(aligns.back()) != length)
      parts.push_back(std::to_string(a_end(aligns.back()) + 1) + "-" + std::to_string(length));
  }
  std::string joined;
  for (const auto& p : parts) {
    if (!joined.empty()) joined += ',';
    joined += p;
  }
  out += std::string(name) + "\t" + std::to_string(length) + "\t" + std::to_string(unaligned) + "\t" +
         (unaligned == length ? "full" : "partial") + "\t" + joined + "\n";
}

AnalyzeResult analyze_contigs(CaOutput& out, const std::filesystem::path& contigs_fpath, std::string& unaligned_names,
                              std::string& unaligned_info, const CoordsTable& coords, RefFeatures& ref_features,
                              const RefLengths& ref_lengths, const ChromosomeTable& chromosomes,
                              const CaParams& params) {
  AnalyzeResult res;
  unaligned_info += "Contig\tTotal_length\tUnaligned_length\tUnaligned_type\tUnaligned_parts\n";
  FastaIter records(open_fasta(contigs_fpath));
  std::string& report = out.stdout_f;
  auto view_row = [&](const Mapping& a, std::string_view amb, std::string_view best) {
    if (out.contigview_out_f) *out.contigview_out_f += a.contigview_report_str(amb, best) + "\n";
  };
  auto coord_line = [&](const Mapping& a, std::string_view suffix) {
    if (out.coords_filtered_f) *out.coords_filtered_f += a.coords_str() + std::string(suffix) + "\n";
  };
  const std::string ambiguity_text = shortest_fixed(params.ambiguity_score);
  std::int64_t previous_length = 0;
  while (auto rec = records.next()) {
    if (rec->seq.size() < params.min_contig) continue;
    // Every block added while the previous contig was judged belongs to it.
    res.aligned_block_contig_lengths.resize(res.aligned_lengths.size(), previous_length);
    const std::string& name = rec->name;
    const std::string_view seq = rec->seq;
    const auto length = static_cast<std::int64_t>(seq.size());
    // Read by the resize at the top of the next round, and by the one after the loop for the last
    // contig.
    previous_length = length;
    report += "CONTIG: " + name + " (" + std::to_string(length) + "bp)\n";
    std::string type = "unaligned";
    // Both lists get an entry before any decision, so back() means this contig from here on, and a
    // path that accepts nothing leaves the zero in place.
    res.contig_mis_counts.push_back(0);
    res.contig_aligned_lengths.push_back(0);
    std::vector<Mapping> cands;
    if (auto it = coords.find(name); it != coords.end()) {
      for (const Mapping& m : it->second) {
        if (m.len2 >= params.min_alignment) cands.push_back(m);
      }
    }
    // type is captured by reference, so the row carries the value it has at the time of the call.
    // Each way out of the loop body from here on must settle type first and then call this.
    auto finish = [&] {
      if (out.contigview_out_f)
        *out.contigview_out_f += "CONTIG\t" + name + "\t" + std::to_string(length) + "\t" + type + "\n";
      report += "\n";
    };
    if (cands.empty()) {
      report += "\t\tThis contig is unaligned. (" + std::to_string(length) + " bp)\n";
      unaligned_names += name + "\n";
      res.fully_unaligned += 1;
      const std::int64_t ns = count_n(seq);
      // The running total leaves the Ns out, while the table row below gets the full length, which
      // is also what marks it as "full".
      res.fully_unaligned_length += length - ns;
      report += "\t\tUnaligned bases: " + std::to_string(length) + " (number of Ns: " + std::to_string(ns) + ")\n";
      save_unaligned_info({}, name, length, length, unaligned_info);
      finish();
      continue;
    }
    type = "correct";
    // Equal scores fall back to the longer alignment, and the stable sort keeps the input order
    // beyond that, so the same coordinates give the same top alignment.
    std::stable_sort(cands.begin(), cands.end(), [](const Mapping& x, const Mapping& y) {
      const double sx = align_score(x), sy = align_score(y);
      if (sx != sy) return sx > sy;
      return x.len2 > y.len2;
    });
    const Mapping top = cands.front();
    const double top_score = align_score(top);
    report += "Best alignment score: " + fixed(top_score, 1) + " (LEN: " + std::to_string(top.len2) +
              ", IDY: " + fixed(top.idy, 2) + "), Total number of alignments: " + std::to_string(cands.size()) + "\n";
    auto use_one = [&](const Mapping& a) {
      res.ref_aligns[a.reference].push_back(a);
      res.aligned_lengths.push_back(a.len2);
      res.contig_aligned_lengths.back() = a.len2;
    };
    // Either test is enough: 491 of 500 bases pass with 9 left over although that is only 98.2
    // percent, and 99100 of 100000 pass although 900 are left. Contigs taken here skip the search
    // for a best set.
    if (length - top.len2 < 10 || static_cast<double>(top.len2) > 0.99 * static_cast<double>(length)) {
      std::vector<Mapping> used{top};
      std::size_t k = 1;
      // Scores fall along cands, so the first miss ends the search and k marks where the skipped
      // ones begin. With a top score of 1000 and a ratio of 0.99, 995 is still significant and 985
      // is not.
      for (; k < cands.size() && align_score(cands[k]) >= top_score * params.ambiguity_score; ++k)
        used.push_back(cands[k]);
      if (k < cands.size()) {
        report += "\t\tSkipping these alignments as insignificant (option --ambiguity-score is set to \"" +
                  ambiguity_text + "\"):\n";
        for (; k < cands.size(); ++k) report += "\t\t\tSkipping alignment " + cands[k].display() + "\n";
      }
      if (used.size() == 1) {
        report += "\t\tOne align captures most of this contig: " + top.display() + "\n";
        view_row(top, "", "True");
        use_one(top);
        coord_line(top, "");
      } else {
        report += "\t\tThis contig has " + std::to_string(used.size()) +
                  " significant alignments. [An ambiguously mapped contig]\n";
        res.ambiguous_contigs += 1;
        res.ambiguous_length += length;
        if (params.ambiguity_usage == 1) {
          report += "\t\tUsing only first of these alignment (option --ambiguity-usage is set to \"one\"):\n";
          report += "\t\t\tAlignment: " + used[0].display() + "\n";
          view_row(used[0], "", "True");
          use_one(used[0]);
          coord_line(used[0], "");
          for (std::size_t j = 1; j < used.size(); ++j)
            report += "\t\t\tSkipping alignment " + used[j].display() + "\n";
        } else if (params.ambiguity_usage == 2) {
          report += "\t\tUsing all these alignments (option --ambiguity-usage is set to \"all\"):\n";
          // Starts at minus the first length because the loop adds every length: 1000, 1000 and
          // 998 leave 1998, the bases beyond the first alignment, which alone enters
          // aligned_lengths.
          res.ambiguous_extra_bases -= used[0].len2;
          type = "ambiguous";
          for (std::size_t j = 0; j < used.size(); ++j) {
            const Mapping& x = used[j];
            report += "\t\t\tAlignment: " + x.display() + "\n";
            view_row(x, "True", "True");
            coord_line(x, j == 0 ? "" : " ambiguous");
            res.ref_aligns[x.reference].push_back(x);
            if (j == 0) {
              res.aligned_lengths.push_back(x.len2);
              res.contig_aligned_lengths.back() = x.len2;
            }
            res.ambiguous_extra_bases += x.len2;
          }
        } else {
          // No alignment is stored: the aligned length stays 0 and the type stays "correct",
          // though the contig was counted as ambiguous above.
          report += "\t\tSkipping these alignments (option --ambiguity-usage is set to \"none\"):\n";
          for (const Mapping& x : used) report += "\t\t\tSkipping alignment " + x.display() + "\n";
        }
      }
      finish();
      continue;
    }

    // Several alignments: the best set explains the contig.
    BestSets bs = get_best_aligns_sets(cands, length, report, seq, ref_lengths, params, chromosomes);
    if (bs.best_sets.empty()) {
      // Nothing scored above zero: no alignment can be used.
      type = "unaligned";
      report += "\t\tThis contig is unaligned. (" + std::to_string(length) + " bp)\n";
      finish();
      continue;
    }
    // The first set is treated as the best one from here on. Sets hold indexes into bs.aligns, not
    // into cands.
    const ScoredSet best = bs.best_sets.front();
    std::set<std::size_t> used;
    // With too many sets, best_sets is not relied on as the full list: all alignments count as
    // used, so none is reported as redundant.
    if (bs.too_many_sets) {
      for (std::size_t i = 0; i < bs.aligns.size(); ++i) used.insert(i);
    } else {
      used = get_used_indexes(bs.best_sets);
    }
    if (used.size() < bs.aligns.size()) {
      report += "\t\t\tSkipping redundant alignments after choosing the best set of alignments\n";
      for (std::size_t i = 0; i < bs.aligns.size(); ++i) {
        if (!used.count(i)) report += "\t\tSkipping redundant alignment " + bs.aligns[i].display() + "\n";
      }
    }
    const std::set<std::size_t> in_best(best.indexes.begin(), best.indexes.end());
    if (bs.ambiguous) {
      report += "\t\tThis contig has several significant sets of alignments. [An ambiguously mapped contig]\n";
      res.ambiguous_contigs += 1;
      res.ambiguous_length += length;
      if (params.ambiguity_usage == 0) {
        // Adds the negative of what the best set covers: a length of 1000 with 100 uncovered bases
        // adds -900. The aligned length of the contig stays 0.
        res.ambiguous_extra_bases += best.uncovered - length;
        report += "\t\tSkipping all alignments in these sets (option --ambiguity-usage is set to \"none\"):\n";
        for (std::size_t i : used) report += "\t\t\tSkipping alignment " + bs.aligns[i].display() + "\n";
        finish();
        continue;
      }
      if (params.ambiguity_usage == 1) {
        report += "\t\tUsing only the very best set (option --ambiguity-usage is set to \"one\").\n";
        if (best.indexes.size() < used.size()) {
          report += "\t\tSo, skipping alignments from other sets:\n";
          for (std::size_t i : used) {
            if (!in_best.count(i)) report += "\t\t\tSkipping alignment " + bs.aligns[i].display() + "\n";
          }
        }
      } else {
        report += "\t\tUsing all alignments in these sets (option --ambiguity-usage is set to \"all\"):\n";
        report += "\t\t\tThe very best set is shown in details below, the rest are:\n";
        // Starts at 1 because the best set gets its own block later; the first line printed here
        // is therefore Group #2.
        for (std::size_t g = 1; g < bs.best_sets.size(); ++g) {
          const ScoredSet& s = bs.best_sets[g];
          report += "\t\t\t\tGroup #" + std::to_string(g + 1) + ". Score: " + fixed(s.score, 1) +
                    ", number of alignments: " + std::to_string(s.indexes.size()) +
                    ", unaligned bases: " + std::to_string(s.uncovered) + "\n";
        }
        if (bs.too_many_sets) report += "\t\t\t\tetc...\n";
        report += "\t\t\tList of alignments used in the sets above but not in the best set (if any):\n";
        for (std::size_t i : used) {
          if (in_best.count(i)) continue;
          const Mapping& x = bs.aligns[i];
          report += "\t\tAlignment: " + x.display() + "\n";
          // Alignments outside the best set reach ref_aligns, and so the coverage figures, but not
          // aligned_lengths; their bases are kept apart in ambiguous_extra_bases.
          res.ref_aligns[x.reference].push_back(x);
          res.ambiguous_extra_bases += x.len2;
          coord_line(x, " ambiguous");
          view_row(x, "", "False");
        }
      }
    }
    report += "\t\t\tThe best set is below. Score: " + fixed(best.score, 1) +
              ", number of alignments: " + std::to_string(best.indexes.size()) +
              ", unaligned bases: " + std::to_string(best.uncovered) + "\n";
    std::vector<Mapping> best_aligns;
    for (std::size_t i : best.indexes) best_aligns.push_back(bs.aligns[i]);
    const std::int64_t all_ns = count_n(seq);
    const std::int64_t non_n = length - all_ns;
    if (best_aligns.size() == 1) {
      const Mapping a = best_aligns[0];
      coord_line(a, "");
      res.aligned_lengths.push_back(a.len2);
      res.contig_aligned_lengths.back() = a.len2;
      const std::int64_t start = a_start(a), end = a_end(a);
      // An alignment at 101-900 of 1000 bases leaves 100 + 100 = 200. Ns are included here and are
      // taken off only for partially_unaligned_length.
      const std::int64_t unaligned = (start - 1) + (length - end);
      const std::int64_t aligned = length - unaligned;
      const bool partial = check_partially_unaligned(seq, best_aligns, length, params);
      if (partial) {
        res.partially_unaligned += 1;
        res.partially_unaligned_length +=
            unaligned - count_n(slice_seq(seq, 0, start - 1)) - count_n(slice_seq(seq, end, length));
        // With a threshold of 0.5 and 1000 non-N bases, fewer than 500 aligned bases change the
        // type. The test is reached only for a partial contig, so one whose gaps are all small
        // stays "correct".
        if (params.unaligned_mis_threshold * static_cast<double>(non_n) > static_cast<double>(aligned)) {
          type = "correct_unaligned";
        }
        report += "\t\tThis contig is partially unaligned. (Aligned " + std::to_string(aligned) + " out of " +
                  std::to_string(non_n) + " non-N bases (" +
                  fixed(static_cast<double>(aligned) * 100.0 / static_cast<double>(non_n), 2) + "%))\n";
        save_unaligned_info(best_aligns, name, length, unaligned, unaligned_info);
      }
      report += "\t\tAlignment: " + a.display() + "\n";
      view_row(a, "", "True");
      if (partial) {
        if (start > 1) {
          report += "\t\tUnaligned bases: 1 to " + std::to_string(start - 1) + " (" + std::to_string(start - 1) + ")\n";
        }
        if (end != length) {
          report += "\t\tUnaligned bases: " + std::to_string(end + 1) + " to " + std::to_string(length) + " (" +
                    std::to_string(length - end) + ")\n";
        }
        if (params.combined_ref) {
          check_for_potential_translocation(seq, length, best_aligns, res.misassembly_events, res.genome_events, report,
                                            params.unaligned_part_size, chromosomes);
        }
      }
      res.ref_aligns[a.reference].push_back(a);
      finish();
      continue;
    }

    // Contig order, by end and then by start, is needed from here on: the N count, the gap checks
    // and process_misassembled_contig go through the set from left to right.
    std::stable_sort(best_aligns.begin(), best_aligns.end(), [](const Mapping& x, const Mapping& y) {
      return std::pair{a_end(x), a_start(x)} < std::pair{a_end(y), a_start(y)};
    });
    // Written before the breakpoints are classified: the type becomes "misassembled" only if
    // process_misassembled_contig reports it, and otherwise stays "correct" or becomes
    // "mis_unaligned".
    report += "\t\tThis contig is misassembled.\n";
    const std::int64_t unaligned = best.uncovered;
    const std::int64_t aligned = length - unaligned;
    std::int64_t ns_between = 0, p = 0;
    for (const Mapping& a : best_aligns) {
      // Counts Ns strictly between two blocks: after an end at 500 and before a start at 601, the
      // slice covers positions 501 to 600. Overlapping blocks give an empty slice.
      ns_between += count_n(slice_seq(seq, p, a_start(a) - 1));
      p = a_end(a);
    }
    const std::int64_t ns_tail = count_n(slice_seq(seq, p, length));
    const bool partial = check_partially_unaligned(seq, best_aligns, length, params);
    if (partial) {
      res.partially_unaligned += 1;
      res.partially_unaligned_length += unaligned - ns_between - ns_tail;
      report += "\t\tThis contig is partially unaligned. (Aligned " + std::to_string(aligned) + " out of " +
                std::to_string(non_n) + " non-N bases (" +
                fixed(static_cast<double>(aligned) * 100.0 / static_cast<double>(non_n), 2) + "%))\n";
      save_unaligned_info(best_aligns, name, length, unaligned, unaligned_info);
    }
    // Unlike the case of a single alignment, this is tested whether or not the contig is partial.
    // When it holds, the breakpoints are not classified, so no misassembly is counted, and the
    // alignments are stored untrimmed.
    if (params.unaligned_mis_threshold * static_cast<double>(non_n) > static_cast<double>(aligned)) {
      report += "\t\t\tWarning! This contig is more unaligned than misassembled. Contig length is " +
                std::to_string(length) + " (number of Ns: " + std::to_string(all_ns) +
                ") and total length of all aligns is " + std::to_string(aligned) + "\n";
      std::int64_t sum = 0;
      for (const Mapping& x : best_aligns) sum += x.len2;
      // A plain sum of lengths: contig bases shared by two alignments count twice, so it can
      // exceed the aligned figure in the report.
      res.contig_aligned_lengths.back() = sum;
      for (const Mapping& x : best_aligns) {
        report += "\t\tAlignment: " + x.display() + "\n";
        view_row(x, "", "True");
        if (out.contigview_out_f) *out.contigview_out_f += "unknown\n";
        coord_line(x, "");
        res.aligned_lengths.push_back(x.len2);
        res.ref_aligns[x.reference].push_back(x);
      }
      res.unaligned_mis_contigs = res.unaligned_mis_contigs.value_or(0) + 1;
      report += "\t\tUnaligned bases: " + std::to_string(unaligned) + "\n";
      type = "mis_unaligned";
    } else {
      // process_misassembled_contig trims its alignments in place, while the check for potential
      // translocations below still needs best_aligns with the full extents.
      std::vector<Mapping> copy = best_aligns;
      MisassemblyResult mr = process_misassembled_contig(copy, res.aligned_lengths, res.misassembly_events, ref_lengths,
                                                         res.ref_aligns, ref_features, seq, res.genome_events,
                                                         res.interspecies_counts, out, chromosomes, params);
      res.indels += mr.indels;
      res.mis_overlap += mr.internal_overlap;
      res.contig_aligned_lengths.back() = mr.aligned_length;
      if (mr.misassembled) {
        res.misassembled_contigs[name] = length;
        type = "misassembled";
        res.contig_mis_counts.back() = mr.extensive_count;
      }
      if (partial) {
        report += "\t\tUnaligned bases: " + std::to_string(unaligned) + "\n";
        if (params.combined_ref) {
          check_for_potential_translocation(seq, length, best_aligns, res.misassembly_events, res.genome_events, report,
                                            params.unaligned_part_size, chromosomes);
        }
      }
    }
    finish();
  }
  // The blocks of the last contig have no following round to label them; without this the list
  // would end up shorter than aligned_lengths.
  res.aligned_block_contig_lengths.resize(res.aligned_lengths.size(), previous_length);
  for (const auto& [name, len] : res.misassembled_contigs) res.misassembled_length += len;
  for (std::int64_t l : res.contig_aligned_lengths) res.aligned_bases += l;
  // With a threshold of 0 no contig can be found more unaligned than misassembled, so the figure
  // is left absent instead of being given as 0.
  if (params.unaligned_mis_threshold == 0.0) res.unaligned_mis_contigs.reset();
  return res;
}

AssemblyAnalysis analyze_assembly(CaOutput& out, const std::filesystem::path& contigs_fpath,
                                  std::string& unaligned_names, std::string& unaligned_info, const CoordsTable& coords,
                                  const RefLengths& ref_lengths,
                                  const std::unordered_map<std::string, std::vector<std::uint64_t>>& ref_n_positions,
                                  const ChromosomeTable& chromosomes, const CaParams& params) {
  RefFeatures ref_features;
  AssemblyAnalysis a;
  a.result = analyze_contigs(out, contigs_fpath, unaligned_names, unaligned_info, coords, ref_features, ref_lengths,
                             chromosomes, params);
  const CoverageFigures f = analyze_coverage(a.result.ref_aligns, ref_lengths, ref_n_positions);
  // A reference into a.result, so the merged totals are visible there too. The plain fields of a
  // are copied only after the merge; copied earlier, they would miss the differences found by the
  // coverage step.
  IndelsInfo& ii = a.result.indels;
  ii.indels.insert(ii.indels.end(), f.indel_lengths.begin(), f.indel_lengths.end());
  ii.mismatches += f.mismatches;
  ii.insertions += f.inserted_bases;
  ii.deletions += f.deleted_bases;
  a.indel_lengths = ii.indels;
  a.mismatches = ii.mismatches;
  a.inserted_bases = ii.insertions;
  a.deleted_bases = ii.deletions;
  a.covered_bases = f.covered_bases;
  return a;
}

}  // namespace orvan::asmqual::ca
