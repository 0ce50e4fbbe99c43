// Result assembly: the engine's hit lists become the report the writers read.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvan/base/thread_pool.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/codes.hpp"
#include "orvan/search/cli/report.hpp"
#include "orvan/search/cli/stage_counters.hpp"
#include "orvan/search/core/cull.hpp"
#include "orvan/search/core/hitlist.hpp"
#include "orvan/search/core/options.hpp"
#include "orvan/search/core/translate.hpp"
#include "orvan/search/db/header.hpp"
#include "orvan/search/db/seq.hpp"
#include "orvan/search/db/volume.hpp"
#include "orvan/search/input/fasta.hpp"
#include "orvan/search/stat/karlin.hpp"
#include "orvan/search/stat/score_blk.hpp"
#include "orvan/search/stat/score_freq.hpp"

namespace orvan::search::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Folds the program variants into the five codes, 0 to 4, that the report stores, so programs that
// share a code look the same to whoever reads `program`. The return after the switch only serves a
// value outside the listed cases.
std::uint8_t report_program(LsearchProgram p) {
  switch (p) {
    case LsearchProgram::Lsearchn:
    case LsearchProgram::MegaLsearch:
      return 0;
    case LsearchProgram::Lsearchp:
    case LsearchProgram::PsiLsearch:
    case LsearchProgram::RpsLsearch:
    case LsearchProgram::DeltaLsearch:
      return 1;
    case LsearchProgram::Lsearchx:
      return 2;
    case LsearchProgram::TlsearchN:
      return 3;
    case LsearchProgram::TlsearchX:
    case LsearchProgram::RpsTlsearchn:
      return 4;
  }
  return 4;
}

// The first white-space separated word of `text`, empty when there is none.
std::string first_word(std::string_view text) {
  const auto words = base::utf8::split_whitespace(text);
  return words.empty() ? std::string() : std::string(words.front());
}

// `id` is the short name and `xml_id` the full one with its bars. `len` stays 0 when the length
// cannot be read, and a failed read is not reported anywhere else.
struct Subject {
  std::string id, xml_id, title;
  std::int32_t len = 0;
  std::string letters;  // empty when unreadable
};

// The subject's identity, length and, `with_letters`, its letters.
Subject read_subject(const db::MultiVolDb& database, std::uint32_t oid, bool with_letters) {
  Subject s;
  const auto where = database.locate(oid);
  // No volume holds this oid, so there is no local number to name the subject by: the
  // database-wide oid goes into the name, and length and letters stay empty.
  if (!where) {
    s.id = s.xml_id = fmt::format("lcl|{}|", oid);
    return s;
  }
  const db::SeqDbVol& vol = database.volumes[where->first];
  const std::uint32_t local = where->second;
  // A protein length comes from fetching the sequence itself, while a nucleotide length has its
  // own call and needs no letters.
  if (vol.is_protein) {
    auto r = db::get_prot_seq(vol, local);
    if (r) s.len = static_cast<std::int32_t>(r->size());
  } else {
    auto r = db::get_nucl_seq_length(vol, local);
    if (r) s.len = static_cast<std::int32_t>(*r);
  }
  bool named = false;
  if (vol.has_headers()) {
    auto lines = db::parse_header(vol, local);
    // Only the first definition line names the subject, even when the header holds several. A
    // header that cannot be parsed, or has no line, leaves `named` false for the fallback below.
    if (lines && !lines->empty()) {
      const db::LsearchDefLine& line = lines->front();
      const std::string full = line.seqid.empty() ? fmt::format("lcl|{}|", local) : line.seqid.front().to_fasta_str();
      s.xml_id = full;
      // At most three pieces at "|": the second one when it is not empty.
      const std::size_t bar = full.find('|');
      // For "ref|AB12.1|" the bars stand at 3 and 10, so `id` becomes "AB12.1" while `xml_id`
      // keeps the whole text. Without a bar, or with nothing between the first two as in "x||y",
      // `id` stays the whole text.
      std::string id = full;
      if (bar != std::string::npos) {
        const std::size_t bar2 = full.find('|', bar + 1);
        std::string second = full.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
        if (!second.empty()) id = std::move(second);
      }
      if (line.title) s.title = *line.title;
      // This second piece says nothing about the sequence, so the title's first word takes its
      // place. With an empty title the piece stays.
      if (id == "LS_ORD_ID") {
        std::string word = first_word(s.title);
        if (!word.empty()) id = std::move(word);
      }
      s.id = std::move(id);
      named = true;
    }
  }
  // The number here is local to the volume, unlike the database-wide one used when the oid is not
  // located.
  if (!named) s.id = s.xml_id = fmt::format("lcl|{}|", local);
  // Letters are the costly part for a large subject. The caller asks for them only when aligned
  // rows are wanted, and convert_hsp must then be given the same choice.
  if (!with_letters) return s;
  if (vol.is_protein) {
    auto r = db::get_prot_seq(vol, local);
    if (r) {
      s.letters.resize(r->size());
      for (std::size_t i = 0; i < r->size(); ++i) s.letters[i] = prot_code_letter((*r)[i]);
    }
  } else {
    auto r = db::get_nucl_seq_na8(vol, local);
    if (r) {
      s.letters.resize(r->size());
      for (std::size_t i = 0; i < r->size(); ++i) s.letters[i] = ncbi4na_letter((*r)[i]);
    }
  }
  return s;
}

// The letters of one query that the rows are read from: the upper-cased letters, their
// reverse complement (nucleotide programs) or a translated frame. Only the stretch an HSP
// reads is made, so that a genome-sized query is not copied whole for a few alignments.
class QueryViews {
 public:
  // Keeps a view of the query's letters, not a copy, so the sequence must outlive this object.
  // Translated frames are filled in on demand without a lock, so one object belongs to one thread.
  QueryViews(const input::Sequence& q, LsearchProgram program, std::int32_t genetic_code)
      : letters_(q.seq), program_(program), genetic_code_(genetic_code) {}

  // Whether the view read for frame f has no letter.
  bool empty(int f, bool translated) { return translated ? frame(f).empty() : letters_.empty(); }
  // At most `count` letters of the view from `start` on (fewer where it ends); `buffer` holds
  // them when they have to be made.
  std::string_view slice(int f, bool translated, std::size_t start, std::size_t count, std::string& buffer) {
    // `start` counts residues of the translated view, where position 0 is the sentinel, so a
    // frame's first residue is at 1. The result points into the cached frame and leaves `buffer`
    // alone.
    if (translated) {
      const std::string& letters = frame(f);
      if (start >= letters.size()) return {};
      return std::string_view(letters).substr(start, count);
    }
    const std::size_t n = letters_.size();
    if (start >= n) return {};
    // Clamping first keeps n - start - count from going below zero in the reverse branch.
    count = std::min(count, n - start);
    // With n = 10, start = 2 and count = 3 the stretch is letters 5, 6 and 7, which come out
    // reversed and complemented as positions 2, 3 and 4.
    if (f < 0) {
      // Position j of the reverse complement is the complement of letter n - 1 - j.
      buffer = reverse_complement_ascii(upper_ascii(letters_.subspan(n - start - count, count)));
    } else {
      buffer = upper_ascii(letters_.subspan(start, count));
    }
    // The view points into the caller's buffer, so it is valid only until that buffer changes or
    // goes away.
    return buffer;
  }

 private:
  // The letters of translated frame f (the sentinel at position 0 kept), made on first use.
  const std::string& frame(int f) {
    // Frames 1, 2, 3 take slots 0, 1, 2 and frames -1, -2, -3 take slots 3, 4, 5. The slot is
    // computed before the range check but used only after it.
    const int slot = f > 0 ? f - 1 : 2 - f;
    if (f == 0 || f > 3 || f < -3) return empty_;
    auto& view = frames_[static_cast<std::size_t>(slot)];
    // The whole query is translated once per frame, and later HSPs in that frame reuse the
    // letters. Views handed out by slice stay valid because a filled slot is never written again.
    if (!view) {
      const std::string upper = upper_ascii(letters_);
      const std::vector<std::uint8_t> codes = lsearchx::iupacna_to_ncbi4na_vec(
          std::span(reinterpret_cast<const std::uint8_t*>(upper.data()), upper.size()));
      const std::vector<std::uint8_t> aa =
          translate_frame(codes, static_cast<std::int8_t>(f), genetic_code_for(genetic_code_));
      std::string letters(aa.size(), '\0');
      for (std::size_t i = 0; i < aa.size(); ++i) letters[i] = prot_code_letter(aa[i]);
      view = std::move(letters);
    }
    return *view;
  }

  std::span<const std::uint8_t> letters_;
  std::string empty_;
  std::array<std::optional<std::string>, 6> frames_;
  LsearchProgram program_;
  std::int32_t genetic_code_;
};

// Query letters an HSP's rows take: the substitutions and insertions of its edit script, or
// its query range without one.
std::size_t query_letters_taken(const LsearchHSP& hsp) {
  // Without a script the alignment has no gaps, so the query range is the count. A reversed range
  // counts as 0 instead of wrapping to a huge size.
  if (!hsp.edit_script) return static_cast<std::size_t>(std::max(hsp.query.end - hsp.query.offset, 0));
  const GapEditScript& es = *hsp.edit_script;
  // Operations and counts are parallel lists; a surplus in the longer one is ignored, here and in
  // walk_rows. Substitution 10, insertion 2, deletion 3 takes 10 + 2 = 12 query letters, though
  // the rows have 15 columns.
  const std::size_t n = std::min(es.ops.size(), es.counts.size());
  std::size_t taken = 0;
  for (std::size_t k = 0; k < n; ++k)
    if (es.ops[k] == GapEditOp::Substitution || es.ops[k] == GapEditOp::Insertion)
      taken += static_cast<std::size_t>(std::max(es.counts[k], 0));
  return taken;
}

// Rows of one HSP; `complete` is false when the walk ran out of letters.
struct Rows {
  // The query row, subject row and midline always have equal length, because each column adds one
  // character to all three.
  std::string q, s, m;
  bool complete = true;
};

// `qview` holds the query letters from the HSP's start on, as many as it takes where the
// query has them; `query_empty` tells a query without letters.
Rows walk_rows(const LsearchHSP& hsp, std::string_view qview, bool query_empty, std::string_view subject,
               bool nucleotide, std::size_t columns) {
  // A missing side gives empty rows that still count as complete, which sets this case apart from
  // a walk that stopped midway.
  Rows r;
  if (subject.empty() || query_empty) return r;
  r.q.reserve(columns);
  r.s.reserve(columns);
  r.m.reserve(columns);
  // The two positions start differently: `qview` already begins at the HSP, while `subject` is the
  // whole sequence and has to be entered at the HSP's offset.
  std::size_t qi = 0;
  std::size_t si = static_cast<std::size_t>(std::max<std::int32_t>(hsp.subject.offset, 0));
  auto column = [&](bool take_q, bool take_s) {
    // Both sides are checked before either position moves, so a failed column adds nothing and the
    // rows end on a full column.
    if ((take_q && qi >= qview.size()) || (take_s && si >= subject.size())) return false;
    const char qc = take_q ? qview[qi++] : '-';
    const char sc = take_s ? subject[si++] : '-';
    r.q.push_back(qc);
    r.s.push_back(sc);
    // The midline marks identical letters only: a bar for nucleotides, the letter itself for
    // proteins. Gaps and differing letters leave a blank.
    if (!take_q || !take_s || qc != sc)
      r.m.push_back(' ');
    else
      r.m.push_back(nucleotide ? '|' : qc);
    return true;
  };
  if (hsp.edit_script) {
    const GapEditScript& es = *hsp.edit_script;
    const std::size_t n = std::min(es.ops.size(), es.counts.size());
    for (std::size_t k = 0; k < n; ++k) {
      // A substitution takes a letter from both sides. An insertion takes only a query letter and
      // puts a dash in the subject row, and a deletion does the reverse.
      bool tq = false, ts = false;
      switch (es.ops[k]) {
        case GapEditOp::Substitution:
          tq = ts = true;
          break;
        case GapEditOp::Insertion:
          tq = true;
          break;
        case GapEditOp::Deletion:
          ts = true;
          break;
        default:
          // Other operations take no letters and add no column. query_letters_taken skips them
          // too, so the view it sized still matches this walk.
          continue;
      }
      for (std::int32_t c = 0; c < es.counts[k]; ++c) {
        if (!column(tq, ts)) {
          r.complete = false;
          return r;
        }
      }
    }
  } else {
    // Without a script, query and subject advance together over the query range.
    for (std::int32_t c = 0; c < hsp.query.end - hsp.query.offset; ++c) {
      if (!column(true, true)) {
        r.complete = false;
        return r;
      }
    }
  }
  return r;
}

// Turns an engine HSP into a report entry, or returns nothing when the coverage or identity limit
// drops it. The coordinates come first because coverage is measured on them, and the rows come
// last so that a dropped HSP costs no letters.
std::optional<HspEntry> convert_hsp(const LsearchHSP& hsp, QueryViews& views, const Subject& subject,
                                    const LsearchOptions& options, std::int32_t qlen, bool aligned_rows) {
  HspEntry e;
  const auto lg = hsp.calc_length_and_gaps();
  e.align_len = lg.length;
  e.gaps = lg.gaps;
  e.gap_opens = lg.gap_opens;
  const std::int64_t off = hsp.query.offset, end = hsp.query.end;
  const int f = hsp.query.frame;
  const bool translated = options.program == LsearchProgram::Lsearchx && f != 0;
  if (translated && f > 0) {
    // Residue offsets become 1-based nucleotide positions on the query. Frame 2 with offsets 1 to
    // 11 gives 3 + 2 - 3 = 2 and 33 + 2 - 4 = 31, which is 30 bases for 10 residues.
    e.query_from = static_cast<std::int32_t>(3 * off + f - 3);
    e.query_to = static_cast<std::int32_t>(3 * end + f - 4);
  } else if (translated) {
    // Reverse frames count back from the query's end, so from is larger than to. Frame -1 with
    // length 100 and offsets 1 to 11 gives 104 - 1 - 3 = 100 and 105 - 1 - 33 = 71, again 30
    // bases.
    const int af = -f;
    e.query_from = static_cast<std::int32_t>(qlen + 4 - af - 3 * off);
    e.query_to = static_cast<std::int32_t>(qlen + 5 - af - 3 * end);
  } else {
    // A zero-based range with an open end becomes a 1-based closed one: 0 to 50 is reported as 1
    // to 50.
    e.query_from = static_cast<std::int32_t>(off + 1);
    e.query_to = static_cast<std::int32_t>(end);
  }
  if (options.qcov_hsp_perc > 0.0 && qlen > 0) {
    // The absolute value is needed because reverse frames have from above to.
    const double span = std::fabs(static_cast<double>(e.query_to) - e.query_from) + 1.0;
    double coverage = span * 100.0 / qlen;
    // Half a point is added below 99 percent, so near misses pass. 159 of 200 letters is 79.5,
    // becomes 80.0 and meets a limit of 80. From 99 up nothing is added, so a limit of 100 still
    // needs the full query.
    if (coverage < 99.0) coverage += 0.5;
    if (options.qcov_hsp_perc > coverage) return std::nullopt;
  }
  // Multiplying both sides avoids dividing by a length that may be 0. At a limit of 90 and length
  // 50, 45 identities give 4500 against 4500 and stay, while 44 give 4400 and go.
  if (options.percent_identity > 0.0 &&
      static_cast<double>(e.align_len) * options.percent_identity > static_cast<double>(hsp.identities) * 100.0)
    return std::nullopt;
  // On the minus strand the hit runs from the higher position to the lower, and readers tell the
  // direction from that order. cull_query_entries takes the minimum and maximum for the same
  // reason.
  if (hsp.subject.frame >= 0) {
    e.hit_from = hsp.subject.offset + 1;
    e.hit_to = hsp.subject.end;
  } else {
    e.hit_from = hsp.subject.end;
    e.hit_to = hsp.subject.offset + 1;
  }
  e.bit_score = hsp.bit_score;
  e.score = hsp.score;
  e.identity = hsp.identities;
  e.positive = hsp.positives;
  // Values below 1e-180 are reported as exactly 0. subject_before uses the same bound, so subjects
  // that both show 0 are not ordered by a difference the report hides.
  e.evalue = hsp.evalue < 1e-180 ? 0.0 : hsp.evalue;
  e.query_frame = static_cast<std::int8_t>(hsp.query.frame & 0xFF);
  e.hit_frame = static_cast<std::int8_t>(hsp.subject.frame & 0xFF);
  if (!aligned_rows) return e;
  const bool nucleotide = is_nucleotide_program(options.program);
  const bool minus = !translated && nucleotide && f < 0;
  // The view is the frame when translated, -1 for the reverse complement and 0 for the plain
  // letters. QueryViews::slice tests only the sign when the view is not translated.
  const int view = translated ? f : minus ? -1 : 0;
  // Minus-strand offsets are plus-strand positions, so the walk starts at the mirrored end. With
  // length 100 and range 20 to 50, it starts at 100 - 50 = 50, the complement of letter 49, the
  // last one in the range.
  const std::int64_t qstart = minus ? static_cast<std::int64_t>(qlen) - end : off;
  // Declared here because `qview` may point into it until walk_rows is done.
  std::string buffer;
  const std::string_view qview = views.slice(
      view, translated, static_cast<std::size_t>(std::max<std::int64_t>(qstart, 0)), query_letters_taken(hsp), buffer);
  Rows rows = walk_rows(hsp, qview, views.empty(view, translated), subject.letters, nucleotide,
                        static_cast<std::size_t>(std::max(lg.length, 0)));
  // The walk read the query's reverse complement, but query_from and query_to run upward on the
  // plus strand. Both rows are turned back to match them; the midline holds only marks, so it is
  // reversed without complementing.
  if (rows.complete && nucleotide && f < 0) {
    rows.q = reverse_complement_ascii(rows.q);
    rows.s = reverse_complement_ascii(rows.s);
    std::reverse(rows.m.begin(), rows.m.end());
  }
  AlignedRows text = trunc(std::move(rows.q), std::move(rows.s), std::move(rows.m));
  e.qseq = std::move(text.qseq);
  e.hseq = std::move(text.hseq);
  e.midline = std::move(text.midline);
  return e;
}

// Result order of a query's subjects (a stable sort keeps equal lists in stored order).
bool subject_before(const LsearchHSPList* a, const LsearchHSPList* b) {
  const double ea = a->best_evalue, eb = b->best_evalue;
  // Two tiny e-values count as a tie, so the order between them falls to the score and then the
  // oid.
  const bool both_tiny = ea < 1e-180 && eb < 1e-180;
  if (!both_tiny && ea != eb) {
    if (ea < eb) return true;
    if (eb < ea) return false;
  }
  // With e-values tied, lists without HSPs go last. This also makes sure that both lists have a
  // front element before the scores are compared.
  if (a->hsps.empty() != b->hsps.empty()) return !a->hsps.empty();
  if (!a->hsps.empty()) {
    // The first HSP's score stands for the whole list, so the order depends on how the HSPs are
    // stored.
    const std::int32_t sa = a->hsps.front().score, sb = b->hsps.front().score;
    if (sa != sb) return sa > sb;
  }
  // The last tie goes to the higher oid, compared as unsigned like the oid that read_subject is
  // given.
  return static_cast<std::uint32_t>(a->oid) > static_cast<std::uint32_t>(b->oid);
}

// Fills the ungapped lambda, K and H of the report. Each step that fails returns early and leaves
// the three fields as they were, so the report is still produced.
void report_statistics(LsearchResults& r, const LsearchOptions& options) {
  if (is_nucleotide_program(options.program)) {
    // Penalty and reward are passed as the lowest and highest score. They are read from the
    // report, which must already hold them.
    auto sf = ScoreFreq::create(r.penalty, r.reward);
    if (!sf) return;
    // The 4 by 4 matrix has the reward on its diagonal and the penalty elsewhere, with each base
    // given a frequency of one quarter.
    std::array<std::int32_t, 16> m{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m[static_cast<std::size_t>(i * 4 + j)] = i == j ? r.reward : r.penalty;
    const std::array<double, 4> freqs = {0.25, 0.25, 0.25, 0.25};
    if (!sf->fill_from_matrix(m, 4, freqs, freqs, r.penalty, r.reward)) return;
    auto k = ungapped_calc(*sf);
    if (!k) return;
    r.ungapped_lambda = k->lambda;
    r.ungapped_k = k->k;
    r.ungapped_h = k->h;
    return;
  }
  if (options.matrix_name.empty()) return;
  auto sbp = ScoreBlk::new_lsearchp(options.matrix_name, options.gap_open, options.gap_extend);
  if (!sbp) return;
  // The parameters of the first context are preferred, and the ideal ones stand in when that slot
  // is empty.
  const KarlinPtr kbp = sbp->kbp_std[0] ? sbp->kbp_std[0] : sbp->kbp_ideal;
  if (!kbp) return;
  r.ungapped_lambda = kbp->lambda;
  r.ungapped_k = kbp->k;
  r.ungapped_h = kbp->h;
}

std::uint64_t ns_since(Clock::time_point t) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t).count());
}

}  // namespace

// Drops entries by the culling limit across all of one query's hits. `hits` and `oids` are
// parallel lists and leave here parallel again, with the surviving hits in their former order.
void cull_query_entries(std::vector<HitEntry>& hits, std::vector<std::uint32_t>& oids, std::uint64_t limit) {
  // One record per entry from its 1-based report coordinates, all built before any entry goes,
  // so that a dropped entry still counts as a dominator.
  std::vector<CullRecord> records;
  // The smaller query position minus 1 and the larger one form a zero-based range with an open
  // end, whatever the strand: 100 to 71 becomes 70 to 100. The hit start stays 1-based.
  for (std::size_t h = 0; h < hits.size(); ++h)
    for (const auto& e : hits[h].hsps)
      records.push_back({std::min(e.query_from, e.query_to) - 1, std::max(e.query_from, e.query_to), e.score,
                         oids[h], std::min(e.hit_from, e.hit_to)});
  const std::vector<bool> keep = cull_report_records(records, static_cast<std::size_t>(limit));
  std::vector<HitEntry> kept_hits;
  std::vector<std::uint32_t> kept_oids;
  // `r` walks the flags in the order the records were built, so it has to advance for dropped
  // entries too.
  std::size_t r = 0;
  for (std::size_t h = 0; h < hits.size(); ++h) {
    std::vector<HspEntry> kept;
    for (auto& e : hits[h].hsps)
      if (keep[r++]) kept.push_back(std::move(e));
    // A subject left without entries goes as a whole, together with its oid.
    if (!kept.empty()) {
      hits[h].hsps = std::move(kept);
      kept_hits.push_back(std::move(hits[h]));
      kept_oids.push_back(oids[h]);
    }
  }
  hits = std::move(kept_hits);
  oids = std::move(kept_oids);
}

// Builds the part of the report that does not depend on hits, with one blank entry per query for
// assemble_query_results to fill.
LsearchResults lsearch_results_frame(std::size_t num_queries, const db::MultiVolDb& database,
                                     const LsearchOptions& options, std::string_view version,
                                     std::string_view db_name) {
  LsearchResults r;
  r.program = report_program(options.program);
  r.version = std::string(version);
  r.db_name = std::string(db_name);
  r.db_title = database.title;
  r.db_num_seqs = database.total_seqs;
  r.db_len = database.total_length;
  r.expect = options.evalue;
  r.gap_open = options.gap_open;
  r.gap_extend = options.gap_extend;
  r.reward = options.reward;
  r.penalty = options.penalty;
  r.filter = options.query_setup.filter_string();
  // Sized once here, so that threads can later fill separate entries without the vector moving.
  r.queries.resize(num_queries);
  // Must follow the reward and penalty assignments above, because the nucleotide statistics read
  // them from the report.
  report_statistics(r, options);
  return r;
}

// Fills one query's entry. A null `res` still gives the query's id, description and length, with
// no hits. `qr.hits` should be empty on entry, since `oids` starts empty and culling matches the
// two by index.
void assemble_query_results(QueryResults& qr, const LsearchHSPResults* res, const input::Sequence& query,
                            const db::MultiVolDb& database, const LsearchOptions& options, bool aligned_rows) {
  const bool prof = stage_counters::enabled();
  qr.query_id = query.id;
  qr.query_def = query.description;
  qr.query_len = static_cast<std::int32_t>(query.seq.size());
  if (res && res->stats) {
    qr.lambda = res->stats->lambda;
    qr.kappa = res->stats->k;
    qr.entropy = res->stats->h;
    qr.eff_space = res->stats->eff_searchsp;
    qr.hsp_len = res->stats->length_adjustment;
  }
  // Only the first hit list is read.
  if (res && !res->hitlists.empty() && res->hitlists.front()) {
    const LsearchHitList& hl = *res->hitlists.front();
    QueryViews views(query, options.program, options.query_setup.query_genetic_code);
    auto t = Clock::now();
    // Pointers are sorted rather than the lists, so the engine's results stay untouched and no HSP
    // list is copied.
    std::vector<const LsearchHSPList*> order;
    order.reserve(hl.hsplists.size());
    for (const auto& l : hl.hsplists) order.push_back(&l);
    std::stable_sort(order.begin(), order.end(), subject_before);
    if (prof) stage_counters::SORT_NS += ns_since(t);
    std::vector<std::uint32_t> oids;
    for (const LsearchHSPList* list : order) {
      t = Clock::now();
      const auto oid = static_cast<std::uint32_t>(list->oid);
      Subject subject = read_subject(database, oid, aligned_rows);
      if (prof) {
        stage_counters::META_NS += ns_since(t);
        stage_counters::SUBJECTS += 1;
        t = Clock::now();
      }
      HitEntry hit;
      // HSPs keep their stored order; only the subjects are reordered.
      for (const auto& hsp : list->hsps) {
        if (auto e = convert_hsp(hsp, views, subject, options, qr.query_len, aligned_rows))
          hit.hsps.push_back(std::move(*e));
      }
      if (prof) {
        stage_counters::HSP_NS += ns_since(t);
        t = Clock::now();
      }
      // A subject whose HSPs were all dropped is left out, and its oid with it. The strings can be
      // moved out now because convert_hsp has finished with the subject.
      if (!hit.hsps.empty()) {
        hit.id = std::move(subject.id);
        hit.xml_id = std::move(subject.xml_id);
        hit.title = std::move(subject.title);
        hit.len = subject.len;
        qr.hits.push_back(std::move(hit));
        oids.push_back(oid);
        if (prof) {
          stage_counters::PUSH_NS += ns_since(t);
          stage_counters::HITS += 1;
        }
      }
    }
    // Culling waits until every subject is in, because entries of one subject can push out those
    // of another.
    if (options.culling_limit > 0) cull_query_entries(qr.hits, oids, options.culling_limit);
  }
}

// Builds the whole report, on the pool when it has more than one thread and there is more than one
// query. Each task writes only its own slot, so the queries keep their input order however the
// work is shared out.
LsearchResults build_lsearch_results(const std::vector<LsearchHSPResults>& results,
                                     const std::vector<input::Sequence>& queries, const db::MultiVolDb& database,
                                     const LsearchOptions& options, std::string_view version, std::string_view db_name,
                                     base::ThreadPool* pool) {
  LsearchResults r = lsearch_results_frame(queries.size(), database, options, version, db_name);
  // Each query's entry depends on its own results only.
  const auto assemble = [&](std::size_t i) {
    // There may be fewer results than queries; the queries past the end are reported without hits.
    assemble_query_results(r.queries[i], i < results.size() ? &results[i] : nullptr, queries[i], database, options);
  };
  if (pool != nullptr && pool->threads() > 1 && queries.size() > 1) {
    pool->parallel_for(queries.size(), assemble);
  } else {
    for (std::size_t i = 0; i < queries.size(); ++i) assemble(i);
  }
  return r;
}

}  // namespace orvan::search::cli
