// Hits of the local-search method: which pair of a report becomes a hit, which hits of a
// gene are kept, and the reading of the per-gene reports.
#include <algorithm>
#include <cmath>

#include "orvan/base/error.hpp"
#include "orvan/base/numfmt.hpp"
#include "orvan/mutscan/hitcore.hpp"
#include "orvan/mutscan/mismatch.hpp"

namespace orvan::mutscan {

namespace {

using i64 = std::int64_t;

// Keeps each key once in order of arrival, so the size of a group is its number of distinct
// pieces.
void add_key(std::vector<std::string>& group, const std::string& key) {
  if (std::find(group.begin(), group.end(), key) == group.end()) group.push_back(key);
}

void drop_key(std::vector<std::string>& group, const std::string& key) {
  group.erase(std::remove(group.begin(), group.end(), key), group.end());
}

// Compares the raw identity counts of the pairs, not percentages, and gives 0 for a hit without
// pairs.
std::uint32_t max_identity(const ReportHit& hit) {
  std::uint32_t best = 0;
  for (const auto& p : hit.pairs) best = std::max(best, p.identity);
  return best;
}

// Decides whether the new hit c is kept and which retained hits it displaces. Hits compete only
// when they overlap on the same contig. groups records, for each reference gene, the keys of hits
// that may be pieces of one split gene, so each change to retained must be mirrored there.
void consider(const GeneHit& c, i64 allowance, HitMap& retained, SplitGroups& groups) {
  if (retained.empty()) {
    retained.set(c.hit_key, c);
    return;
  }
  auto add_to_group = [&] {
    // Joins a group that already exists but does not create one.
    if (auto* g = groups.find(c.subject_name)) add_key(*g, c.hit_key);
  };
  auto remove = [&](const std::string& key) {
    GeneHit* o = retained.find(key);
    // The group is updated first, because o points into the entry that is erased next.
    if (auto* g = groups.find(o->subject_name)) drop_key(*g, key);
    retained.erase(key);
  };
  bool save = true;
  for (const std::string& key : retained.keys()) {
    GeneHit* found = retained.find(key);
    if (!found) continue;
    const GeneHit o = *found;
    bool same_ref = o.subject_name == c.subject_name;
    bool same_contig = o.contig_name == c.contig_name;
    if (same_ref && same_contig) {
      // c reaches beyond o on the reference, so the two may be pieces of one gene. This is the one
      // place where a group is created.
      if (c.subject_start < o.subject_start || c.subject_end > o.subject_end) {
        auto& g = groups[c.subject_name];
        add_key(g, c.hit_key);
        add_key(g, o.hit_key);
      }
    } else if (same_ref) {
      // The same gene on another contig does not compete with c, whatever the positions are.
      if (auto* g = groups.find(c.subject_name)) add_key(*g, c.hit_key);
      continue;
    }
    if (!same_contig) continue;
    i64 oqs = o.query_start, oqe = o.query_end, cqs = c.query_start, cqe = c.query_end;
    // Summed minus united length is the overlap. For 100..200 and 150..260 it is 100 + 110 - 160 =
    // 50: an allowance of 30 makes the hits compete, one of 60 keeps both.
    i64 summed = (oqe - oqs) + (cqe - cqs);
    i64 united = std::max(oqe, cqe) - std::min(oqs, cqs);
    if (summed - united < allowance) continue;
    // On exactly the same span percent identity decides, and equal values keep both hits.
    if (oqs == cqs && oqe == cqe) {
      if (c.percent_identity > o.percent_identity) {
        add_to_group();
        remove(key);
      } else if (c.percent_identity == o.percent_identity) {
        add_to_group();
      } else {
        save = false;
        break;
      }
    } else if (summed >= united) {
      // Partly overlapping spans are decided by score, which weighs identity by coverage, so a
      // short perfect match can lose to a longer one.
      if (c.score > o.score) {
        add_to_group();
        remove(key);
      } else if (c.score == o.score) {
        // At equal scores the longer alignment wins, but only if the coverages agree in whole
        // percent, as 97.2 and 97.9 do. There is no break here, so c is still compared with the
        // remaining hits.
        if (std::trunc(c.percent_coverage) == std::trunc(o.percent_coverage)) {
          if (c.alignment_length > o.alignment_length) {
            remove(key);
          } else if (c.alignment_length < o.alignment_length) {
            save = false;
          }
        }
        add_to_group();
      } else {
        save = false;
        break;
      }
    }
  }
  if (save) {
    retained.set(c.hit_key, c);
  } else if (auto* g = groups.find(c.subject_name)) {
    // Undoes any group entry made for c in the loop; otherwise the group would count a hit that
    // was not kept.
    drop_key(*g, c.hit_key);
  }
}

std::string strip_spaces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

std::string dashes(i64 k) { return k > 0 ? std::string(static_cast<std::size_t>(k), '-') : std::string(); }
// A run of k spaces, none when k is not positive (a hit reported from reference position 0).
std::string spaces(i64 k) { return k > 0 ? std::string(static_cast<std::size_t>(k), ' ') : std::string(); }

// Extends a partial hit's texts to the whole reference gene.
void extend_hit(const GeneHit& h, const std::filesystem::path& reference, const std::vector<FastaRecord>& sample,
                TextMap& queries, TextMap& matches, TextMap& subjects) {
  for (const auto& rec : read_fasta_records(reference)) {
    if (strip_spaces(rec.name) != strip_spaces(h.subject_name)) continue;
    const std::string& s = rec.sequence;
    auto n = static_cast<i64>(s.size());
    // Number of gene bases before the hit: a 1-based start of 4 gives 3. Start 0 is handled apart,
    // as it would give -1.
    i64 head = h.subject_start == 0 ? 0 : std::min<i64>(n, i64{h.subject_start} - 1);
    subjects.set(h.hit_key, s.substr(0, static_cast<std::size_t>(head)) + h.subject_aligned +
                                clamped_slice(s, std::min<i64>(n, h.subject_end), n));
    break;
  }
  std::string c;
  for (const auto& rec : sample) {
    if (strip_spaces(rec.name) == strip_spaces(h.contig_name)) {
      c = rec.sequence;
      break;
    }
  }
  // Stays 0 when no sample record has the contig's name.
  auto cl = static_cast<i64>(c.size());
  i64 qs = h.query_start, qe = h.query_end;
  std::string q = h.query_aligned, m = h.match_line;
  bool rev = h.reverse_strand;
  // The missing head of the gene is taken from the contig if possible. On the forward strand it
  // lies before query_start: with subject_start 4, k is 3, and query_start 10 takes offsets 6 to
  // 9. On the reverse strand it lies after query_end and must be reverse complemented.
  if (h.subject_start != 1) {
    i64 k = i64{h.subject_start} - 1;
    if (!rev && qs >= k) {
      q = clamped_slice(c, qs - k - 1, qs - 1) + q;
    } else if (rev && cl - qe >= k) {
      q = reverse_complement(clamped_slice(c, qe, qe + k)) + q;
    } else if (rev) {
      if (qe == cl) {
        q = dashes(k) + q;
      } else {
        std::string p = reverse_complement(clamped_slice(c, qe, cl));
        // The contig ends too early, so the bases it still has go next to the aligned part and
        // dashes fill the outer side up to k.
        q = dashes(k - static_cast<i64>(p.size())) + p + q;
      }
    } else if (qs < 3) {
      q = dashes(k) + q;
    } else {
      std::string p = clamped_slice(c, 0, qs - 2);
      q = dashes(k - static_cast<i64>(p.size())) + p + q;
    }
    // The match line grows by the same k columns, which keeps it in step with the query.
    m = spaces(k) + m;
  }
  // Mirror image of the head: the missing tail follows query_end on the forward strand and
  // precedes query_start on the reverse one. Dashes now go on the right.
  if (h.subject_end < h.subject_length) {
    i64 k = i64{h.subject_length} - h.subject_end;
    if (!rev && cl - qe >= k) {
      q += clamped_slice(c, qe, qe + k);
    } else if (rev && qs >= k) {
      q += reverse_complement(clamped_slice(c, qs - k - 1, qs - 1));
    } else if (rev) {
      if (qs < 3) {
        q += dashes(k);
      } else {
        std::string p = reverse_complement(clamped_slice(c, 0, qs - 2));
        q += p + dashes(k - static_cast<i64>(p.size()));
      }
    } else if (qe == cl) {
      q += dashes(k);
    } else {
      std::string p = clamped_slice(c, qe, cl);
      q += p + dashes(k - static_cast<i64>(p.size()));
    }
    m += spaces(k);
  }
  queries.set(h.hit_key, q);
  matches.set(h.hit_key, m);
}

}  // namespace

// Turns a report pair into a hit written along the reference's forward strand. The query positions
// stay as the report gives them.
GeneHit hit_from_pair(const ReportQuery& query, const ReportHit& hit, const ReportPair& pair) {
  GeneHit h;
  std::string title = hit.hit_id + " " + hit.hit_def;
  std::size_t sp = title.find(' ');
  std::size_t sp2 = title.find(' ', sp + 1);
  // Takes the second word of the title: id "id7" with definition "geneA partial" gives "geneA".
  // The joining space above guarantees that the first find succeeds.
  h.subject_name = title.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
  for (char c : query.query_def)
    if (c != '>') h.contig_name += c;
  h.alignment_length = static_cast<std::uint32_t>(pair.query_text.size());
  h.gaps = pair.gaps;
  h.subject_length = hit.hit_len;
  h.evalue = pair.evalue;
  h.bit_score = pair.bit_score;
  // With 100 columns, 81 identities, 10 gaps and a gene of 180 bases, identity is 81 percent,
  // coverage (100 - 10) / 180 = 0.5 and the score 40.5. Coverage is a fraction here, while
  // percent_coverage is 50.
  h.percent_identity = static_cast<double>(pair.identity) / static_cast<double>(h.alignment_length) * 100.0;
  h.coverage = static_cast<double>(i64{h.alignment_length} - i64{h.gaps}) / static_cast<double>(h.subject_length);
  h.percent_coverage = h.coverage * 100.0;
  h.score = h.coverage * h.percent_identity;
  h.query_start = pair.query_from;
  h.query_end = pair.query_to;
  // Built from contig, query span, gene and score, so two pairs that agree in all of these share
  // one key.
  h.hit_key = h.contig_name + ":" + std::to_string(h.query_start) + ".." + std::to_string(h.query_end) + ":" +
              h.subject_name + ":" + base::format_fixed(h.score, 6);
  // Descending reference positions mark a reverse-strand match. Swapping them keeps subject_start
  // at or below subject_end, as the later range arithmetic expects. The match line holds no bases
  // and is reversed without complementing.
  if (pair.hit_from > pair.hit_to) {
    h.subject_start = pair.hit_to;
    h.subject_end = pair.hit_from;
    h.query_aligned = reverse_complement(pair.query_text);
    h.subject_aligned = reverse_complement(pair.subject_text);
    h.match_line = reverse_text(pair.match_text);
    h.reverse_strand = true;
  } else {
    h.subject_start = pair.hit_from;
    h.subject_end = pair.hit_to;
    h.query_aligned = pair.query_text;
    h.subject_aligned = pair.subject_text;
    h.match_line = pair.match_text;
  }
  return h;
}

// Feeds the hits of all queries in one report into the same retained and groups. The order of
// feeding matters, since consider compares a hit with those already kept.
void assemble_gene_hits(const std::vector<ReportQuery>& queries, bool coverage_cutoff, i64 overlap_allowance,
                        HitMap& retained, SplitGroups& groups) {
  std::optional<GeneHit> candidate;
  for (const ReportQuery& query : queries) {
    std::vector<const ReportHit*> order;
    for (const auto& h : query.hits) order.push_back(&h);
    // Hits with the most identical positions go first; the stable sort leaves ties in report
    // order.
    std::stable_sort(order.begin(), order.end(),
                     [](const ReportHit* a, const ReportHit* b) { return max_identity(*a) > max_identity(*b); });
    for (const ReportHit* hit : order) {
      for (const ReportPair& pair : hit->pairs) {
        // Ends the search of this hit at the first pair that has neither an evalue below 1 nor a
        // positive bit score.
        if (!(pair.evalue < 1.0) && !(pair.bit_score > 0.0)) break;
        GeneHit h = hit_from_pair(query, *hit, pair);
        // With the cutoff on, a pair covering exactly 20 percent is refused. The first pair that
        // passes is taken and the rest are not looked at.
        if (!coverage_cutoff || h.percent_coverage > 20.0) {
          candidate = std::move(h);
          break;
        }
      }
      if (candidate) consider(*candidate, overlap_allowance, retained, groups);
    }
  }
}

// Must run after all hits of the gene are assembled, because a piece of a split gene is judged by
// what its whole group covers. Returns the keys that pass and erases the others from retained.
std::vector<std::string> apply_coverage(HitMap& retained, SplitGroups& groups, double min_cov) {
  std::vector<std::string> kept;
  for (const std::string& key : retained.keys()) {
    GeneHit* h = retained.find(key);
    if (!h) continue;
    double p = h->percent_coverage;
    const auto* group = groups.find(h->subject_name);
    if (group && group->size() > 1) {
      i64 length = 0, start = 0, end = 0;
      bool first = true;
      for (const std::string& piece_key : *group) {
        const GeneHit* piece = retained.find(piece_key);
        if (!piece) continue;
        if (first) {
          length = piece->alignment_length;
          start = piece->subject_start;
          end = piece->subject_end;
          first = false;
          continue;
        }
        // Adds only the part that extends the range so far, so an overlap counts once: 1..100
        // followed by 81..150 gives 100 + 50 = 150, which is 75 percent of a gene of 200 bases.
        if (i64{piece->subject_end} - end > 0) length += piece->subject_end - end;
        if (start - i64{piece->subject_start} > 0) length += start - piece->subject_start;
        end = std::max<i64>(end, piece->subject_end);
        start = std::min<i64>(start, piece->subject_start);
      }
      h->combined_length = static_cast<std::uint32_t>(std::max<i64>(0, length));
      p = static_cast<double>(*h->combined_length) / static_cast<double>(h->subject_length) * 100.0;
    }
    // min_cov is a fraction and p a percentage: 0.6 demands at least 60.
    if (p >= min_cov * 100.0) {
      kept.push_back(key);
    } else {
      // Copied before the erase, because h points into the entry being removed. With the group
      // gone, later hits of this gene are judged by their own coverage.
      std::string subject = h->subject_name;
      retained.erase(key);
      groups.erase(subject);
    }
  }
  return kept;
}

// The sample is read once, since partial hits of any gene may need its contigs. Hits, alignments
// and groups are kept apart by gene, so hits of different genes do not compete.
SearchResults collect_gene_hits(const CollectRequest& request) {
  SearchResults out;
  std::vector<FastaRecord> sample = read_fasta_records(request.input_path);
  for (const std::string& gene : request.genes) {
    // The three entries are made before the report is looked for, so a gene without one still has
    // empty maps.
    TextMap& queries = out.query_alignments.set(gene, {});
    TextMap& matches = out.match_alignments.set(gene, {});
    TextMap& subjects = out.subject_alignments.set(gene, {});
    std::filesystem::path reference = request.db_path / (gene + ".fsa");
    std::filesystem::path report = request.out_path / ("out_" + gene + ".xml");
    std::error_code ec;
    if (!std::filesystem::exists(report, ec)) {
      out.hits.set(gene, {});
      continue;
    }
    // A report that is there but cannot be read (a folder, say) is an error, not a gene without hits.
    std::string text;
    try {
      text = read_whole_file(report);
    } catch (const base::Error& e) {
      throw base::Error("lecture de " + report.string() + ": " + e.root());
    }
    std::vector<ReportQuery> queries_read = read_search_report(text);
    HitMap retained;
    SplitGroups groups;
    assemble_gene_hits(queries_read, request.coverage_cutoff, request.overlap_allowance, retained, groups);
    for (const std::string& key : apply_coverage(retained, groups, request.min_cov)) {
      const GeneHit* h = retained.find(key);
      if (!h) continue;
      // The exact comparison works because equal whole numbers divide to exactly 1.0. Such a hit
      // needs no extension.
      if (h->coverage == 1.0) {
        queries.set(key, h->query_aligned);
        matches.set(key, h->match_line);
        subjects.set(key, h->subject_aligned);
      } else {
        extend_hit(*h, reference, sample, queries, matches, subjects);
      }
    }
    // Moved last, because h points into retained during the loop.
    out.hits.set(gene, std::move(retained));
  }
  return out;
}

}  // namespace orvan::mutscan
