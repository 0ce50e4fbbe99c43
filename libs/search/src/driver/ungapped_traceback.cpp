// The traceback of an ungapped search: each initial HSP is re-scored along its diagonal on
// the subject as re-read, its best-scoring stretch kept, scored and filtered.
#include <algorithm>

#include "orvan/search/core/numeric.hpp"
#include "orvan/search/driver/hsp_rescore.hpp"
#include "orvan/search/stat/length_adj.hpp"
#include "traceback_internal.hpp"

namespace orvan::search::detail {

// Takes messages until the stream ends and files one hit list per subject into the results. The
// statistics are set up once, before the loop, from the first query context and the first Karlin
// block, so every subject is judged against the same search space. Nothing is extended with gaps,
// so an HSP covers equally many letters of query and subject.
LsearchHSPResults ungapped_traceback(HspStream& stream, const TracebackInputs& in) {
  const LsearchOptions& o = in.options;
  const ScoreBlk& sbp = in.sbp;
  const std::int32_t qlen = in.query_info.contexts.empty() ? 0 : in.query_info.contexts[0].query_length;
  const Karlin& kbp = *sbp.kbp_std[0];
  const double beta = ((o.reward == 1 && o.penalty == -1) || (o.reward == 2 && o.penalty == -3)) ? -2.0 : 0.0;
  std::int32_t adj = 0;
  std::int64_t eff_q, eff_db;
  if (in.db_length >= 1 && in.db_num_seqs >= 1) {
    const auto nseq = static_cast<std::int32_t>(std::min<std::int64_t>(in.db_num_seqs, 2147483647));
    adj = compute_length_adjustment(kbp.k, kbp.log_k, kbp.h > 0 ? 1.0 / kbp.h : 0.0, beta, qlen, in.db_length, nseq)
              .adjustment;
    eff_q = std::max<std::int64_t>(qlen - adj, 1);
    // The adjustment comes off once per sequence and can exceed the database: 1000 letters in 100
    // sequences with an adjustment of 12 give -200, which the search space below raises to 1.
    eff_db = in.db_length - in.db_num_seqs * adj;
  } else {
    eff_q = std::max(qlen, 1);
    eff_db = in.db_length;
  }
  EvalueCtx ectx;
  if (sbp.gumbel && sbp.gumbel->loaded) {
    ectx.gumbel = *sbp.gumbel;
    ectx.gumbel->database_length = in.db_length;
  }
  ectx.lambda = kbp.lambda;
  ectx.log_k = kbp.log_k;
  ectx.k = kbp.k;
  ectx.search_space = std::max<std::int64_t>(eff_q * std::max<std::int64_t>(eff_db, 1), 1);
  ectx.round_down = sbp.round_scores_even;

  LsearchHSPResults results = LsearchHSPResults::create(static_cast<std::size_t>(std::max(in.query_info.num_queries, 1)));
  const ScoreMatrix& m = *sbp.matrix;
  // Nucleotide queries index the 16-row matrix by their low four bits; protein codes
  // (up to 27) index their own rows directly.
  const bool nibble_rows = m.rows <= 16;
  const std::int32_t cutoff = in.params.word.ungapped_cutoff;
  const auto qn = static_cast<std::int64_t>(in.query.size());
  const auto iqn = static_cast<std::int64_t>(in.ident_query.size());

  while (std::optional<HspList> msg = stream.recv()) {
    auto [subject, slen] = relire_sujet(o.program, msg->oid, in.lookup(msg->oid), in.reader);
    if (slen <= 0) continue;
    const std::vector<std::uint8_t>& subj = *subject;
    const auto sn = static_cast<std::int64_t>(subj.size());
    LsearchHSPList list = LsearchHSPList::create(o.max_hsps);
    list.oid = static_cast<std::int32_t>(msg->oid);
    for (const InitHSP& h : msg->hsps) {
      if (h.len <= 0 || h.score <= 0) continue;
      std::int64_t q = h.hsp_q, s = h.hsp_s;
      // cq/cs mark where the running stretch starts; bq0..bq1 and bs0..bs1 hold the best stretch
      // so far, ends excluded.
      std::int64_t cq = q, cs = s, bq0 = q, bs0 = s, bq1 = q, bs1 = s;
      std::int32_t sum = 0, best = 0;
      // Both bounds are tested at each step because h.len comes with the message, not from the
      // sequences indexed here.
      for (std::int32_t k = 0; k < h.len && q >= 0 && s >= 0 && q < qn && s < sn; ++k, ++q, ++s) {
        const std::uint8_t qc = in.query[static_cast<std::size_t>(q)];
        const std::size_t row = nibble_rows ? (qc & 0x0F) : qc;
        sum += m.data[row * m.cols + subj[static_cast<std::size_t>(s)]];
        // A negative sum can only lower what follows, so the next stretch starts after this
        // letter. A best that reached the cutoff survives the restart and yields only to a higher
        // one; a lower best is dropped. With a cutoff of 10, scores 5, -6, 4 leave a best of 4
        // that starts at the third letter.
        if (sum < 0) {
          cq = q + 1;
          cs = s + 1;
          sum = 0;
          if (best < cutoff) {
            best = 0;
            bq0 = bq1 = q + 1;
            bs0 = bs1 = s + 1;
          }
        } else if (sum > best) {
          // Only a strictly higher sum gets here, so among equal sums the stretch that ends first
          // is kept.
          best = sum;
          bq0 = cq;
          bs0 = cs;
          bq1 = q + 1;
          bs1 = s + 1;
        }
      }
      if (best < cutoff) continue;
      std::int32_t ident = 0;
      // Identities are counted on ident_query, not on the query that was scored; its length is
      // checked separately, and positions past its end count as no match.
      for (std::int64_t i = 0; i < bq1 - bq0; ++i) {
        const std::int64_t a = bq0 + i, b = bs0 + i;
        if (b < sn && a < iqn && in.ident_query[static_cast<std::size_t>(a)] == subj[static_cast<std::size_t>(b)])
          ++ident;
      }
      LsearchHSP hsp = LsearchHSP::create(static_cast<std::int32_t>(bq0), static_cast<std::int32_t>(bq1),
                                          static_cast<std::int32_t>(bs0), static_cast<std::int32_t>(bs1), h.q_off,
                                          h.s_off, 0, 0, 0, best, std::nullopt);
      hsp.bit_score = bit_score_of(best, kbp.lambda, kbp.log_k);
      hsp.evalue = ectx.evalue(best, qlen, slen);
      hsp.identities = ident;
      list.save_hsp(std::move(hsp));
    }
    if (o.percent_identity > 0 && !list.hsps.empty()) list.reap_by_identity_and_length(o.percent_identity);
    if (list.hsps.size() > 1 && !list.is_sorted_by_score()) list.sort_by_score();
    list.reap_by_evalue(o.evalue);
    if (o.qcov_hsp_perc != 0 && !list.hsps.empty()) {
      const std::size_t before = list.hsps.size();
      list.reap_by_query_coverage(o.qcov_hsp_perc, qlen);
      // The coverage filter may have removed the HSP that held the best E-value, so it is worked
      // out again unless the list is now empty.
      if (list.hsps.size() < before && !list.hsps.empty()) list.best_evalue = list.compute_best_evalue();
    }
    file_list(results, std::move(list), o.hitlist_size);
  }
  return results;
}

}  // namespace orvan::search::detail
