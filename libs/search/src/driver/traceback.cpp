/*
 * Turns the hits of a stream into final alignments, filed in one hit list. The two
 * compute_traceback overloads wrap their subject source in a lookup, bundle the arguments by
 * reference and pass them to the gapped or the ungapped mode. The gapped mode derives statistics
 * and drop-offs, drains the stream, then aligns each subject separately, possibly on several
 * threads. Without culling a subject is finished in one go; with it, the first-pass lists are
 * culled together before a second pass. Lists are indexed by message and filed serially, which
 * preserves delivery order.
 */
#include "orvan/search/driver/traceback.hpp"

#include <fmt/format.h>
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "orvan/search/align/context.hpp"
#include "orvan/search/core/cull.hpp"
#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/extend.hpp"
#include "orvan/search/core/numeric.hpp"
#include "orvan/search/core/translate.hpp"
#include "orvan/search/driver/composition_step.hpp"
#include "orvan/search/driver/spread.hpp"
#include "orvan/search/driver/stage_profile.hpp"
#include "orvan/search/driver/subject_traceback.hpp"
#include "orvan/search/stat/length_adj.hpp"
#include "traceback_internal.hpp"

namespace orvan::search {
namespace {

using Clock = std::chrono::steady_clock;

// Indexed by a base code modulo 16, so it must keep 16 entries for that read to stay in range.
constexpr std::array<std::uint8_t, 16> kToNcbi4na = {1, 2, 4, 8, 5, 10, 3, 12, 9, 6, 14, 13, 11, 7, 15, 0};

std::int32_t first_context_length(const LsearchQueryInfo& qi) {
  return qi.contexts.empty() ? 0 : qi.contexts[0].query_length;
}

// Raw X-drop of a value in bits: trunc(bits x ln 2 / lambda), 0 without a positive lambda.
std::int32_t raw_xdrop(double bits, double lambda) { return lambda > 0 ? trunc_i32(bits * kLn2 / lambda) : 0; }

}  // namespace

// Returns the subject in the form the aligners read, with its length in letters. The pointer is
// non-null on every path, even for a subject that is not stored, so callers dereference it
// unchecked.
std::pair<SharedSeq, std::int32_t> relire_sujet(LsearchProgram program, std::uint32_t oid, const SharedSeq& stored,
                                                const SubjectReader& reader) {
  auto length_of = [](const SharedSeq& s) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(s ? s->size() : 0));
  };
  const bool nucleotide = is_nucleotide_program(program);
  // The reader goes first for nucleotide searches; a null answer falls through to unpacking the
  // stored copy.
  if (nucleotide && reader) {
    if (SharedSeq s = reader(oid)) return {s, length_of(s)};
  }
  // Packed subjects are unpacked into a buffer of their own, leaving the stored bytes untouched. A
  // null one is unpacked as an empty sequence.
  if (nucleotide || program == LsearchProgram::TlsearchN) {
    static const std::vector<std::uint8_t> kEmpty;
    auto unpacked = std::make_shared<std::vector<std::uint8_t>>(unpack_ncbi2na_to_lsearchna(stored ? *stored : kEmpty));
    // Measured before the move below, which leaves the pointer null.
    const std::int32_t n = length_of(unpacked);
    return {std::move(unpacked), n};
  }
  if (!stored) return {std::make_shared<const std::vector<std::uint8_t>>(), 0};
  return {stored, length_of(stored)};
}

namespace detail {

// Callers pass lists unchecked, since an empty one is dropped here. It updates a shared hit list
// without a lock, so it must run on one thread at a time. A hitlist_size of 0 or less is raised to
// 1.
void file_list(LsearchHSPResults& results, LsearchHSPList list, std::int32_t hitlist_size) {
  if (list.hsps.empty() || results.hitlists.empty()) return;
  auto& first = results.hitlists[0];
  if (!first) first = LsearchHitList::create(static_cast<std::size_t>(std::max(hitlist_size, 1)));
  first->update(std::move(list));
}

LsearchHSPResults gapped_traceback(HspStream& stream, const TracebackInputs& in) {
  const LsearchOptions& o = in.options;
  const ScoreBlk& sbp = in.sbp;
  const LsearchProgram program = o.program;
  const bool nucleotide = is_nucleotide_program(program);
  const std::int32_t qlen = first_context_length(in.query_info);

  // Statistics of the search.
  const Karlin& kbp = sbp.kbp_gap ? *sbp.kbp_gap : *sbp.kbp_std[0];
  const double lambda = kbp.lambda, k = kbp.k, log_k = kbp.log_k, h = kbp.h;
  const double alpha_over_lambda = kbp.alpha_over_lambda;
  // Beta counts only with gapped parameters; the fallback block, which must then exist, uses 0.
  const double beta = sbp.kbp_gap ? kbp.beta : 0.0;
  std::int32_t adj = 0;
  std::int64_t eff_q, eff_db;
  if (in.db_length >= 1 && in.db_num_seqs >= 1) {
    // The count is capped to fit the 32-bit argument, while the subtraction for eff_db uses the
    // uncapped one.
    const auto nseq = static_cast<std::int32_t>(std::min<std::int64_t>(in.db_num_seqs, 2147483647));
    adj = compute_length_adjustment(k, log_k, alpha_over_lambda, beta, qlen, in.db_length, nseq).adjustment;
    eff_q = std::max<std::int64_t>(qlen - adj, 1);
    // With a query of 100, an adjustment of 20 and 50 subjects totalling 10000 letters, eff_q is
    // 80, eff_db is 10000 - 20 x 50 = 9000 and the search space 720000. The floors of 1 hold when
    // the adjustment exceeds the lengths.
    eff_db = std::max<std::int64_t>(in.db_length - static_cast<std::int64_t>(adj) * in.db_num_seqs, 1);
  } else {
    // Without a database size there is no length adjustment, and adj stays 0.
    eff_q = qlen;
    eff_db = std::max<std::int64_t>(in.db_length, 1);
  }
  // An empty query makes eff_q 0 in the branch above, so the product needs its own floor.
  const std::int64_t search_space = std::max<std::int64_t>(eff_q * eff_db, 1);
  if (diag::switch_set("SEQENG_STAT_TRACE"))
    diag::trace_line(
        fmt::format("[stat] query_len={} db_len={} nseq={} adj={} eff_q={} eff_db={} search_sp={} lambda={} K={} "
                    "alpha/lambda={} beta={}\n",
                    qlen, in.db_length, in.db_num_seqs, adj, eff_q, eff_db, search_space, format_plain(lambda),
                    format_plain(k), format_plain(alpha_over_lambda), format_plain(beta)));

  // Per-search values.
  const bool cbs = o.comp_based_stats > 1 && program == LsearchProgram::Lsearchp;
  const std::int32_t gap_xdrop = raw_xdrop(o.gap_x_dropoff, lambda);
  // The final drop-off is never tighter than the preliminary one, even if the options say so.
  const std::int32_t final_xdrop = std::max(raw_xdrop(o.gap_x_dropoff_final, lambda), gap_xdrop);
  // Nucleotide and composition searches have a later step with a wider drop-off, so their first
  // pass takes the smaller one. The others have a single pass and need the final value at once.
  const std::int32_t first_xdrop = (nucleotide || cbs) ? gap_xdrop : final_xdrop;
  const std::int32_t second_xdrop = final_xdrop;
  // Dividing lambda by 32 multiplies the drop-off before truncation, which keeps the fraction: 25
  // bits at lambda 0.267 give 64 normally and 2076 here, not 64 x 32 = 2048.
  const std::int32_t cbs_xdrop = std::max(raw_xdrop(o.gap_x_dropoff_final, lambda / 32.0), final_xdrop);
  // The composition step comes after this filter, so the first pass admits five times the limit:
  // 50 for a limit of 10. The real limit is applied in one_subject after that step.
  const double first_threshold = cbs ? 5.0 * o.evalue : o.evalue;
  const std::int32_t first_cutoff = in.params.cutoffs.empty() ? 0 : in.params.cutoffs[0].cutoff_score;
  const GapCosts costs{o.gap_open, o.gap_extend, o.reward, o.penalty};

  EvalueCtx ectx;
  if (sbp.gumbel && sbp.gumbel->loaded) {
    ectx.gumbel = *sbp.gumbel;
    // The length is set on the context's own copy; the score block is shared and const.
    ectx.gumbel->database_length = in.db_length;
  }
  ectx.lambda = lambda;
  ectx.log_k = log_k;
  ectx.k = k;
  ectx.search_space = search_space;
  ectx.round_down = sbp.round_scores_even;

  CompositionSetupPtr compo;
  // Stays null without composition statistics; one_subject dereferences it only under the same cbs
  // flag.
  if (cbs) compo = make_composition_setup(in.query, sbp.kbp_ideal ? sbp.kbp_ideal->lambda : lambda, costs, lambda);

  LsearchHSPResults results =
      LsearchHSPResults::create(static_cast<std::size_t>(std::max(in.query_info.num_queries, 1)));
  results.stats = SearchStatistics{lambda, k, h, search_space, adj};
  // Sealed before the drain below, whose loop ends when recv yields nothing.
  stream.seal();
  const ScoreMatrix& matrix = *sbp.matrix;
  // The matrix of the score-only nucleotide extensions, built once for the search.
  std::optional<ScoreMatrix> na_matrix;
  // Left unset when the gap opening cost is not positive; the first pass then receives a null
  // matrix pointer.
  if (nucleotide && costs.gap_open > 0) na_matrix = nucleotide_matrix(o.reward, o.penalty);
  const bool culling = nucleotide && o.culling_limit != 0;

  // The subjects in the order the stream delivers them.
  std::vector<HspList> messages;
  while (std::optional<HspList> msg = stream.recv()) messages.push_back(std::move(*msg));

  // Every subject is aligned on its own; only the culling across subjects and the filing
  // into the hit list look at several, and they run in delivery order on this thread. The
  // composition step shares one workspace and the traces print in subject order, so those
  // searches stay on this thread.
  const bool spread = !cbs && !diag::tb_trace() && !diag::itree_trace() && !diag::na2_trace() &&
                      !diag::switch_set("SEQENG_STAT_TRACE") && spread_over_workers();

  // Shared by both routes: called at once from one_subject without culling, or on the surviving
  // lists after it. It applies the final drop-off and the unrelaxed e-value limit.
  auto second_nucleotide_pass = [&](LsearchHSPList list, const SharedSeq& subject, std::int32_t slen,
                                    GapAlignContext& ctx) {
    const auto t0 = Clock::now();
    LsearchHSPList out = retraceback_one_subject_na(o, in.query, qlen, *subject, slen, std::move(list), matrix, costs,
                                                    second_xdrop, lambda, log_k, o.evalue, ctx, ectx);
    profile::tb_pass2_ns.fetch_add(profile::ns_since(t0));
    return out;
  };

  // First pass of one subject; without culling also its second step and finishing. The
  // result is the list to file (to defer, with culling), possibly empty.
  auto one_subject = [&](HspList msg, GapAlignContext& ctx) -> LsearchHSPList {
    profile::n_subj.fetch_add(1);
    // Read before msg is moved into the first pass.
    const std::uint32_t oid = msg.oid;
    // subject holds the sequence that subj is built on, so it must live until the last step that
    // uses subj.
    auto [subject, slen] = relire_sujet(program, oid, in.lookup(oid), in.reader);
    const ByteSlice subj(*subject);

    auto t0 = Clock::now();
    LsearchHSPList list;
    if (program == LsearchProgram::TlsearchN) {
      std::vector<std::uint8_t> na4(subj.size());
      // The modulo keeps any byte value inside the 16-entry table. slen remains the length in
      // bases, not in translated residues.
      for (std::size_t i = 0; i < na4.size(); ++i) na4[i] = kToNcbi4na[subj[i] % 16];
      const auto frames = translate_six_frames(na4, genetic_code_for(o.db_genetic_code));
      list = traceback_one_subject_tlsearchn(o, in.query, qlen, frames, slen, std::move(msg), matrix, costs,
                                             first_xdrop, lambda, log_k, first_threshold, ctx, ectx);
    } else {
      list = traceback_one_subject(o, in.query, in.ident_query, qlen, subj, slen, std::move(msg), matrix, nullptr,
                                   costs, first_xdrop, lambda, log_k, first_threshold, ctx, ectx, first_cutoff, cbs,
                                   na_matrix ? &*na_matrix : nullptr);
    }
    profile::tb_pass1_ns.fetch_add(profile::ns_since(t0));

    if (list.hsps.empty()) {
      profile::listes_vides_apres_passe1.fetch_add(1);
      return list;
    }
    // Culling compares lists of different subjects, so this one stops after its first pass; the
    // second pass and the clean-up run later, on what survives.
    if (culling) return list;
    // A protein search without composition statistics, or a translated one, takes neither branch:
    // its first pass already used the final drop-off.
    if (cbs) {
      list =
          composition_step(std::move(list), o, in.query, qlen, subj, slen, *compo, lambda, log_k, k, ectx, cbs_xdrop);
    } else if (nucleotide) {
      list = second_nucleotide_pass(std::move(list), subject, slen, ctx);
    }

    t0 = Clock::now();
    // Removes the hits let in only by the fivefold first-pass threshold.
    if (cbs) list.reap_by_evalue(o.evalue);
    list.purge_with_common_endpoints();
    if (nucleotide) {
      list.reap_contained_itree(o.min_diag_separation);
    } else {
      list.remove_contained_hsps();
    }
    profile::tb_post_ns.fetch_add(profile::ns_since(t0));
    return list;
  };

  // One alignment work space per thread, reused by every block it takes: the blocks hold a
  // few subjects each, and a fresh work space regrows its cells for each.
  tbb::enumerable_thread_specific<GapAlignContext> contexts(
      [gap_xdrop] { return GapAlignContext::create(1000, gap_xdrop); });
  // Slot i belongs to message i. Sizing the vector beforehand lets blocks write separate elements
  // without a lock, and the order does not depend on which thread finishes first.
  std::vector<LsearchHSPList> lists(messages.size());
  for_each_block(messages.size(), spread, [&](std::size_t begin, std::size_t end) {
    GapAlignContext& ctx = contexts.local();
    // Each message is moved out and consumed once, so messages holds nothing usable after this
    // loop.
    for (std::size_t i = begin; i < end; ++i) lists[i] = one_subject(std::move(messages[i]), ctx);
  });
  messages.clear();

  if (!culling) {
    for (LsearchHSPList& list : lists) file_list(results, std::move(list), o.hitlist_size);
  } else if (!lists.empty()) {
    const auto t0 = Clock::now();
    // Needs all first-pass lists at once, so it runs between the two parallel loops. It may leave
    // lists empty, which the next loop skips.
    cull_overlapping_inter_sujets(lists, static_cast<std::size_t>(o.culling_limit));
    profile::tb_post_ns.fetch_add(profile::ns_since(t0));
    // The second pass keeps work spaces apart from the first pass's, as it always has.
    tbb::enumerable_thread_specific<GapAlignContext> second_contexts(
        [gap_xdrop] { return GapAlignContext::create(1000, gap_xdrop); });
    for_each_block(lists.size(), spread, [&](std::size_t begin, std::size_t end) {
      GapAlignContext& ctx = second_contexts.local();
      for (std::size_t i = begin; i < end; ++i) {
        LsearchHSPList& list = lists[i];
        if (list.hsps.empty()) continue;
        const auto oid = static_cast<std::uint32_t>(list.oid);
        // The subject is fetched again because one_subject released its copy on returning; only
        // the hit lists are held between the passes.
        auto [subject, slen] = relire_sujet(program, oid, in.lookup(oid), in.reader);
        LsearchHSPList out = second_nucleotide_pass(std::move(list), subject, slen, ctx);
        out.purge_with_common_endpoints();
        out.reap_contained_itree(o.min_diag_separation);
        // Written back to the same slot, so the filing below still follows delivery order. A list
        // emptied by the second pass is dropped by file_list.
        list = std::move(out);
      }
    });
    for (LsearchHSPList& list : lists) file_list(results, std::move(list), o.hitlist_size);
  }
  return results;
}

}  // namespace detail

namespace {

LsearchHSPResults run_traceback(HspStream& stream, const detail::TracebackInputs& in) {
  return in.options.gapped ? detail::gapped_traceback(stream, in) : detail::ungapped_traceback(stream, in);
}

}  // namespace

// Takes the stream by value, as the traceback drains it. The inputs hold references to the
// arguments and to the local lookup, so they must not outlive this call.
LsearchHSPResults compute_traceback(HspStream stream, const LsearchOptions& options, const LsearchParams& params,
                                    const ScoreBlk& sbp, std::span<const std::uint8_t> query,
                                    std::span<const std::uint8_t> ident_query, const LsearchQueryInfo& query_info,
                                    std::int64_t db_length, std::int64_t db_num_seqs, const SubjectMap& subject_map,
                                    const SharedSeq& empty, const SubjectReader& reader) {
  // The explicit reference return type matters: without it the lambda would return a copy, and the
  // reference handed out by the std::function would dangle.
  const detail::StoredLookup lookup = [&](std::uint32_t oid) -> const SharedSeq& {
    const auto it = subject_map.find(oid);
    return it == subject_map.end() ? empty : it->second;
  };
  const detail::TracebackInputs in{options,    params,    sbp,         query,  ident_query,
                                   query_info, db_length, db_num_seqs, lookup, reader};
  return run_traceback(stream, in);
}

// Variant for subjects held in a table indexed by ordinal id. The query also serves as the
// identity query, and there is no reader.
LsearchHSPResults compute_traceback(HspStream stream, const LsearchOptions& options, const LsearchParams& params,
                                    const ScoreBlk& sbp, std::span<const std::uint8_t> query,
                                    const LsearchQueryInfo& query_info, std::int64_t db_length,
                                    std::int64_t db_num_seqs, const SubjectTable& subject_table,
                                    const SharedSeq& empty) {
  const detail::StoredLookup lookup = [&](std::uint32_t oid) -> const SharedSeq& {
    // An id past the end of the table gets the empty sequence, not an out-of-range read.
    return oid < subject_table.size() ? subject_table[oid] : empty;
  };
  // The inputs store a reference to the reader, so an object must exist; being empty it tests
  // false, and relire_sujet goes straight to the stored copy.
  static const SubjectReader kNoReader;
  const detail::TracebackInputs in{options,    params,    sbp,         query,  query,
                                   query_info, db_length, db_num_seqs, lookup, kNoReader};
  return run_traceback(stream, in);
}

}  // namespace orvan::search
