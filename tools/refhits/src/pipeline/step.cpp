/*
 * Scores queries read from a memory pipe against a template index and hands accepted reads or
 * pairs to a hit sink. run_query_kmers drives the loop: it refills one QueryScorer per query and
 * calls single or pair by the sign of the value read with the record. The scoring paths share the
 * buffers of state_, where a template list keeps its count in element 0 and its entries from
 * element 1, with a negative entry for the opposite strand. aux_scores[0] must be 0 while a lone
 * or first read is scored and 1 for a mate, so each entry point resets it.
 */
#include "orvan/refhits/step.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/refhits/cmer.hpp"
#include "orvan/refhits/savekmers.hpp"
#include "orvan/refhits/scan.hpp"

namespace orvan::refhits {

namespace {

// A template list of length zero: element 0 is the count. Pair writers give it to the first
// record, so the shared list appears once, with the second record.
const std::int32_t kNoTemplates[1] = {0};

std::uint32_t u32(std::int64_t v) { return static_cast<std::uint32_t>(v); }

[[noreturn]] void unknown_flag() { throw base::Error("unknown C-mer flag"); }

ScoreState make_state(const StepSettings& s, std::uint32_t templates) {
  ScoreSettings ss;
  ss.min_frac = s.proxi;
  ss.proximity = s.proximity;
  ss.count_kmers = s.count_kmers;
  ss.mem_mode = s.mem_mode;
  ss.selection_stage = s.selection_stage;
  return ScoreState(templates, ss);
}

// Derives the cut-offs for chained selection from proxi, whose sign and size both matter. With
// proxi at -0.9 outside the selection stage, chain_frac becomes 0.9 while min_frac stays -0.9;
// inside that stage min_frac becomes 0.9 and chain_frac is 0.9 only if proximity is on.
SelectionLimits make_limits(const StepSettings& s) {
  const double mag = std::fabs(s.proxi);
  // A negative proxi in a selection stage with mem_mode lifts the below-one condition, so a
  // magnitude of 1 or more still reaches chain_frac instead of turning into 0.
  const bool soft = s.selection_stage && s.mem_mode && s.proxi < 0;
  SelectionLimits l;
  l.proximity = s.proximity;
  if (s.selection_stage)
    l.chain_frac = s.proximity && (mag < 1 || soft) ? mag : 0.0;
  else
    l.chain_frac = mag < 1 ? mag : 0.0;
  l.max_overlap = s.mct;
  l.min_rel_score = s.mrs;
  l.min_coverage = s.mrc;
  l.min_frac = s.selection_stage ? mag : s.proxi;
  l.min_length = s.min_len;
  l.length_corrected = s.lc;
  return l;
}

}  // namespace

void PlainHitSink::single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                          std::int32_t flag) {
  write_hit_record(out_, templates, read, score, header, flag);
}

// Emits two records in a fixed order: the first has an empty template list and the second carries
// the templates for both, so the two must stay adjacent in the stream.
void PlainHitSink::pair(TemplateList templates, const CompDna& first, std::int32_t first_score,
                        const Qseqs& first_header, const CompDna& second, std::int32_t second_score,
                        const Qseqs& second_header, std::int32_t first_flag, std::int32_t second_flag) {
  write_hit_record(out_, kNoTemplates, first, first_score, first_header, first_flag);
  write_hit_record(out_, templates, second, second_score, second_header, second_flag);
}

void SplitHitSink::single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                          std::int32_t flag) {
  sink_.write(templates, read, score, header, flag);
}

void SplitHitSink::pair(TemplateList templates, const CompDna& first, std::int32_t first_score,
                        const Qseqs& first_header, const CompDna& second, std::int32_t second_score,
                        const Qseqs& second_header, std::int32_t first_flag, std::int32_t second_flag) {
  sink_.write(kNoTemplates, first, first_score, first_header, first_flag);
  sink_.write(templates, second, second_score, second_header, second_flag);
}

void SparseHitSink::single(TemplateList templates, const CompDna& read, std::int32_t score, const Qseqs& header,
                           std::int32_t flag) {
  sink_.write_single(templates, read, score, header, flag);
}

// Unlike the other two sinks, this one passes the pair on in a single call and leaves the placing
// of the template list to write_pair.
void SparseHitSink::pair(TemplateList templates, const CompDna& first, std::int32_t first_score,
                         const Qseqs& first_header, const CompDna& second, std::int32_t second_score,
                         const Qseqs& second_header, std::int32_t first_flag, std::int32_t second_flag) {
  sink_.write_pair(templates, first, first_score, first_header, second, second_score, second_header, first_flag,
                   second_flag);
}

// strand_aware_ is false only for an index with a nonzero prefix and a prefix_len of 0; it later
// decides which read is reverse complemented and which flags are written. The score state is sized
// by db_size, because scores are indexed by template number.
QueryScorer::QueryScorer(const StepSettings& settings, const HashMapRefhits& index,
                         const std::vector<std::uint32_t>& lengths, bool one_to_one, bool use_hmm)
    : settings_(settings),
      index_(index),
      lengths_(lengths),
      one_to_one_(one_to_one),
      use_hmm_(use_hmm),
      strand_aware_(!(index.prefix_len == 0 && index.prefix != 0)),
      k_(static_cast<std::int32_t>(index.kmersize)),
      state_(make_state(settings, static_cast<std::uint32_t>(index.db_size))),
      limits_(make_limits(settings)),
      hmm_(static_cast<std::uint32_t>(index.db_size), settings.min_len) {}

// ---- single reads ----

int QueryScorer::single(HitSink& sink) {
  // A pair whose mate was too short to score leaves the mate marker set; it must not send
  // this read's counts to the mate's strand.
  state_.aux_scores[0] = 0;
  // For a lone read, second is scratch space for the reverse complement, so it must hold at least
  // as much as read. Replacing it loses its contents, which no lone read needs.
  if (second.capacity < read.capacity) second = CompDna::with_capacity(read.capacity);
  // The order of these tests is the precedence: use_hmm_ wins over one_to_one_, and only
  // one-to-one scoring reaches the three local methods.
  if (use_hmm_)
    return anker_query(index_, state_, hmm_, lengths_, read, second, header, settings_.exhaustive, settings_.decon,
                       sink);
  if (!one_to_one_)
    return select_chained_templates(index_, settings_.params, limits_, lengths_, state_, buffers_, read, second, header,
                                    settings_.exhaustive, sink);
  // Guarantees at least one k-mer window to the methods below; a shorter read is passed over
  // without a record.
  if (static_cast<std::int64_t>(read.seqlen) < k_) return 0;
  if (settings_.count_kmers) {
    count_single(sink);
  } else if (index_.prefix_len > 0) {
    prefix_single(sink);
  } else {
    align_single(sink);
  }
  return 0;
}

// Turns one strand's scan into its best score and trims its list to the selected templates. A scan
// that was not scored gives 0; one that was scored without hits gives 0 too, but first zeroes the
// scores of the listed templates so that they cannot leak into the next query.
std::int32_t QueryScorer::strand_score(bool scored, std::int32_t hits, std::int32_t* list, std::int32_t* scores) {
  if (!scored) return 0;
  if (hits == 0) {
    for (std::int32_t i = 1; i <= list[0]; ++i) scores[list[i]] = 0;
    list[0] = 0;
    return 0;
  }
  auto* sums = state_.template_sums ? state_.template_sums->data() : nullptr;
  return select_in_list(list, scores, state_.proximity, state_.strand_frac, sums, state_.frac_below_one);
}

// Writes the better strand, or both on a tie. With k_ at 16, scores of 12 and 20 pass because one
// of them reaches k_, and the reverse complement is written with 20 and flag 16; scores of 12 and
// 15 write nothing.
void QueryScorer::choose_strand(HitSink& sink, std::int32_t a, std::int32_t b) {
  if (a == 0 && b == 0) return;
  if (a < k_ && b < k_) return;
  auto& fwd = state_.hits_fwd;
  if (a > b) {
    sink.single(fwd.data(), read, a, header, 0);
  } else if (a < b) {
    sink.single(state_.hits_rev.data(), second, b, header, 16);
  } else {
    const auto& rev = state_.hits_rev;
    // On a tie the reverse templates join the forward list with negated numbers: {1, 5} and {1, 7}
    // become {2, 5, -7}. The negative score passed below marks such a mixed list, so fwd needs
    // room for both lists.
    for (std::int32_t i = 1; i <= rev[0]; ++i) fwd[++fwd[0]] = -rev[i];
    sink.single(fwd.data(), read, -a, header, 0);
  }
}

void QueryScorer::count_single(HitSink& sink) {
  if (index_.flag > 3) unknown_flag();
  read.reverse_complement_into(second);
  Cmer cmer = Cmer::create(7, index_.kmersize);
  // Number of k-mer start positions: a read of 150 bases with k_ at 16 has 135. Both strands have
  // the same length and share the value.
  const std::int32_t windows = static_cast<std::int32_t>(read.seqlen) - k_ + 1;
  // Releases the C-mer on every way out of the method, including an exception from a scan or from
  // the sink.
  struct Release {
    Cmer& c;
    ~Release() { c.release(); }
  } release{cmer};
  StrandScan f = count_strand_kmers(index_, read, windows, state_.hits_fwd.data(), state_.score_fwd.data(),
                                    settings_.exhaustive, cmer);
  const std::int32_t a = strand_score(f.scored, f.hits, state_.hits_fwd.data(), state_.score_fwd.data());
  StrandScan r = count_strand_kmers(index_, second, windows, state_.hits_rev.data(), state_.score_rev.data(),
                                    settings_.exhaustive, cmer);
  const std::int32_t b = strand_score(r.scored, r.hits, state_.hits_rev.data(), state_.score_rev.data());
  choose_strand(sink, a, b);
}

// Scores from sampled prefixed k-mers in one pass over read, without building a reverse
// complement, so only the forward buffers are used.
void QueryScorer::prefix_single(HitSink& sink) {
  auto [h, o] = sample_prefixed_kmers(index_, read, state_.hits_fwd.data(), state_.score_fwd.data(), 4);
  const std::int32_t mk = settings_.params.match * k_, x = settings_.params.mismatch;
  const std::int32_t occ = static_cast<std::int32_t>(o);
  auto& list = state_.hits_fwd;
  for (std::int32_t i = 1; i <= list[0]; ++i) {
    std::int32_t& s = state_.score_fwd[list[i]];
    // Converts a hit count into an alignment-like score: hits earn a full k-mer of matches and the
    // remaining samples cost a mismatch. With match 1, mismatch -2, k_ 16 and 8 hits out of 10
    // samples this is 8 * 16 + 2 * -2 = 124. It must run before the selection, which compares
    // these scores.
    s = s * mk + (occ - s) * x;
  }
  auto* sums = state_.template_sums ? state_.template_sums->data() : nullptr;
  const std::int32_t s = select_in_list(list.data(), state_.score_fwd.data(), state_.proximity, state_.strand_frac,
                                        sums, state_.frac_below_one);
  // A score of at least k_ is kept outright; a smaller one must, multiplied by k_, exceed the
  // samples left after subtracting h and the score.
  if (s < k_ && s * k_ <= occ - (static_cast<std::int32_t>(h) + s)) return;
  sink.single(list.data(), read, -s, header, 16);
}

void QueryScorer::align_single(HitSink& sink) {
  if (index_.flag > 3) unknown_flag();
  read.reverse_complement_into(second);
  Cmer cmer = Cmer::create(6, index_.kmersize);
  struct Release {
    Cmer& c;
    ~Release() { c.release(); }
  } release{cmer};
  const auto& p = settings_.params;
  // An index with a prefix value is scored in one pass over read, so there is no strand to choose
  // and the method ends here.
  if (index_.prefix != 0) {
    state_.hits_fwd[0] = 0;
    StrandScan f =
        score_strand_kmers(index_, p, read, state_.hits_fwd.data(), state_.score_fwd.data(), state_.aux_scores.data(),
                           state_.aux_flags.data(), settings_.exhaustive, false, cmer);
    const std::int32_t s = strand_score(f.scored, f.hits, state_.hits_fwd.data(), state_.score_fwd.data());
    const std::int32_t len = static_cast<std::int32_t>(read.seqlen);
    // With k_ at 16 and 150 bases, a score of 8 is dropped since 128 <= 143, while 9 stays since
    // 144 > 142. A score of 0 is dropped as well.
    if (s < k_ && s * k_ <= len - s + 1) return;
    sink.single(state_.hits_fwd.data(), read, -s, header, 0);
    return;
  }
  // Both scans use the same aux arrays and C-mer, one after the other; only the hit lists and
  // scores are separate per strand.
  StrandScan f =
      score_strand_kmers(index_, p, read, state_.hits_fwd.data(), state_.score_fwd.data(), state_.aux_scores.data(),
                         state_.aux_flags.data(), settings_.exhaustive, false, cmer);
  const std::int32_t a = strand_score(f.scored, f.hits, state_.hits_fwd.data(), state_.score_fwd.data());
  StrandScan r =
      score_strand_kmers(index_, p, second, state_.hits_rev.data(), state_.score_rev.data(), state_.aux_scores.data(),
                         state_.aux_flags.data(), settings_.exhaustive, true, cmer);
  const std::int32_t b = strand_score(r.scored, r.hits, state_.hits_rev.data(), state_.score_rev.data());
  choose_strand(sink, a, b);
}

// ---- read pairs ----

std::int32_t QueryScorer::score_read(CompDna& r) {
  return score_read_kmers(index_, settings_.params, state_, r, settings_.exhaustive);
}

// Brings a read and its list into the form the sinks receive. A list led by a positive template is
// left alone, though the read is reverse complemented if strand-aware; if it also ends in a
// negative one, as {2, 5, -7} does, the score is negated to mark mixed strands. A list led by a
// negative template has its signs flipped instead. The list must not be empty, as element 1 is
// read unchecked.
void QueryScorer::orient(CompDna& x, std::int32_t* list, std::int32_t& s) const {
  if (list[1] > 0) {
    if (strand_aware_) x.reverse_complement();
    if (list[list[0]] < 0) s = -s;
  } else {
    for (std::int32_t i = 1; i <= list[0]; ++i) list[i] = -list[i];
  }
}

void QueryScorer::write_alone(HitSink& sink, bool first_read, std::int32_t* list, std::int32_t s) {
  // Taken before orient, which may flip the signs and so erase the strand the flag depends on. The
  // strand-aware flags differ by 16 between the two cases, and by 64 between first read and mate.
  const bool fwd = list[1] > 0;
  std::int32_t flag;
  if (first_read)
    flag = strand_aware_ ? (fwd ? 105 : 121) : 65;
  else
    flag = strand_aware_ ? (fwd ? 169 : 185) : 129;
  CompDna& x = first_read ? read : second;
  orient(x, list, s);
  sink.single(list, x, s, first_read ? header : mate_header, flag);
}

// Writes a pair that shares the templates in best, whose count must already be positive. When the
// list is led by a negative template, the mate goes out first and the signs are flipped, so the
// sink sees a positive leading template either way. One read of the two is reverse complemented,
// chosen by strand_aware_.
void QueryScorer::write_confirmed(HitSink& sink, std::int32_t s_first, std::int32_t s_mate) {
  auto& best = state_.best;
  if (best[1] > 0) {
    (strand_aware_ ? read : second).reverse_complement();
    sink.pair(best.data(), read, s_first, header, second, s_mate, mate_header, strand_aware_ ? 99 : 83,
              strand_aware_ ? 147 : 163);
  } else {
    (strand_aware_ ? second : read).reverse_complement();
    for (std::int32_t i = 1; i <= best[0]; ++i) best[i] = -best[i];
    sink.pair(best.data(), second, s_mate, mate_header, read, s_first, header, strand_aware_ ? 163 : 147,
              strand_aware_ ? 83 : 99);
  }
}

// Both reads of an unconfirmed pair, each with its own selection: the first read's in `best`,
// the mate's in `hits_fwd`.
void QueryScorer::write_both(HitSink& sink, bool with_first, bool with_mate, std::int32_t a, std::int32_t b) {
  std::int32_t flag_first = 65, flag_mate = 129;
  std::int32_t* best = state_.best.data();
  std::int32_t* own = state_.hits_fwd.data();
  if (with_first) {
    // Each read's strand shows in both flags: a negative first read adds 16 to its own flag and 32
    // to the mate's. If both are negative, 65 and 129 end up as 113 and 177. Both flags must
    // therefore be final before either record is written.
    if (!(best[1] > 0) && strand_aware_) flag_first = 81, flag_mate = 161;
    orient(read, best, a);
  }
  if (with_mate) {
    if (!(own[1] > 0) && strand_aware_) flag_first += 32, flag_mate += 16;
    orient(second, own, b);
  }
  if (with_first) sink.single(best, read, a, header, flag_first);
  if (with_mate) sink.single(own, second, b, mate_header, flag_mate);
}

// Resets just the scores named in the two lists, which avoids sweeping an array as long as the
// database. The lists are emptied last because they say which scores to zero.
void QueryScorer::clear_listed() {
  auto& st = state_;
  for (std::int32_t i = 1; i <= st.hits_fwd[0]; ++i) st.score_fwd[st.hits_fwd[i]] = 0;
  for (std::int32_t i = 1; i <= st.hits_rev[0]; ++i) st.score_rev[st.hits_rev[i]] = 0;
  st.hits_fwd[0] = st.hits_rev[0] = 0;
}

void QueryScorer::pair(HitSink& sink) {
  state_.aux_scores[0] = 0;
  switch (settings_.pairing) {
    case PairingMethod::penalty:
      pair_penalty(sink);
      break;
    case PairingMethod::force:
      pair_force(sink);
      break;
    default:
      pair_unite(sink);
  }
}

// Selects the first read's templates, then lets the mate confirm them. If either read fails, the
// other may still be written alone; if both hold but share no confirmed list, each is written with
// its own.
void QueryScorer::pair_unite(HitSink& sink) {
  const std::uint32_t k = u32(k_);
  std::int32_t a = 0;
  if (score_read(read) != 0) {
    a = select_best(state_);
    // A long read whose best count explains little of it is dropped.
    if (k < u32(a) && u32(std::int64_t{a} * k_) < u32(std::int64_t{read.seqlen} - a)) a = 0;
  }
  state_.aux_scores[0] = 1;
  if (score_read(second) == 0) {
    clear_listed();
    if (a != 0) write_alone(sink, true, state_.best.data(), a);
    return;
  }
  // With a usable first read, confirm_with_mate works on the list already in best and signals
  // agreement by a negative count there.
  const std::int32_t b = a != 0 ? confirm_with_mate(state_) : select_best(state_);
  auto& best = state_.best;
  // With k_ at 16 and a 400-base mate, b at 20 is rejected since 320 < 380, and the first read is
  // then written alone if it has a score.
  if (k < u32(b) && u32(std::int64_t{b} * k_) < u32(std::int64_t{second.seqlen} - b)) {
    // Removes the confirmation sign, since write_alone and orient use best[0] as a plain count.
    best[0] = std::abs(best[0]);
    if (a != 0) write_alone(sink, true, best.data(), a);
    return;
  }
  if (a != 0 && b != 0) {
    if (best[0] < 0) {
      best[0] = -best[0];
      write_confirmed(sink, a, b);
    } else {
      write_both(sink, true, true, a, b);
    }
  } else if (a != 0) {
    write_alone(sink, true, best.data(), a);
  } else if (b != 0) {
    write_alone(sink, false, best.data(), b);
  }
}

namespace {

// A read whose value m explains too little of its length L fails (unsigned, as the
// difference may wrap).
bool penalty_fails(std::int32_t m, std::int64_t len, std::int32_t k) {
  // With k at 16 and 150 bases, m at 7 fails since 127 >= 112, while 8 passes since 126 < 128. In
  // a short read the left side can go negative and wrap to a huge value, which fails it: 20 bases
  // with m at 10 give -6.
  return m < k && u32(len - m - k) >= u32(std::int64_t{m} * k);
}

}  // namespace

// Weighs a joint placement, helped by pair_reward, against separate ones. Each read is judged by
// the smaller of its scan result and its selected score.
void QueryScorer::pair_penalty(HitSink& sink) {
  const std::int64_t l1 = read.seqlen, l2 = second.seqlen;
  auto& st = state_;
  const std::int32_t s1 = score_read(read);
  std::int32_t t = 0;
  if (s1 != 0)
    t = join_strand_lists_max(st.hits_fwd.data(), st.hits_rev.data(), st.score_fwd.data(), st.score_rev.data(),
                              st.best.data(), st.best_scores.data());
  // Fallback for a mate without hits or without a usable pairing; it relies on best still holding
  // the first read's selection.
  auto first_alone = [&] {
    if (penalty_fails(std::min(s1, t), l1, k_)) return;
    write_alone(sink, true, st.best.data(), t);
  };
  st.aux_scores[0] = 1;
  const std::int32_t s2 = score_read(second);
  if (s2 == 0) {
    if (t != 0) first_alone();
    return;
  }
  if (t == 0) {
    const std::int32_t b = select_best(st);
    if (b == 0 || penalty_fails(std::min(s2, b), l2, k_)) return;
    write_alone(sink, false, st.best.data(), b);
    return;
  }
  const std::int32_t b = pair_with_reward(st, t, settings_.params.pair_reward);
  if (b == 0) {
    first_alone();
    return;
  }
  if (st.best[0] < 0) {
    // A confirmed pair is judged as a whole. With k_ at 16 and two 150-base reads, c at 15 is
    // dropped since 300 - 32 - 15 = 253 reaches 15 * 16 = 240. The sum is signed 64-bit, so it
    // does not wrap.
    const std::int32_t c = std::min(b + t, s1 + s2);
    if (c < k_ && l1 + l2 - 2 * std::int64_t{k_} - c >= std::int64_t{c} * k_) return;
    st.best[0] = -st.best[0];
    write_confirmed(sink, t, b);
    return;
  }
  const bool first_ok = !penalty_fails(std::min(s1, t), l1, k_);
  const bool mate_ok = !penalty_fails(std::min(s2, b), l2, k_);
  write_both(sink, first_ok, mate_ok, t, b);
}

// Accepts only templates that hold for both reads: if either has no hits, nothing is written for
// the pair.
void QueryScorer::pair_force(HitSink& sink) {
  auto& st = state_;
  if (score_read(read) == 0) return;
  join_strand_lists(st.hits_fwd.data(), st.hits_rev.data(), st.score_fwd.data(), st.score_rev.data(), st.best.data(),
                    st.best_scores.data());
  st.aux_scores[0] = 1;
  // The mate is scored with the strand buffers exchanged, so what it records as forward lands in
  // the reverse buffers after the swap back. Scores and lists must be swapped together, and
  // restored before the early return, or later queries would find the strands crossed.
  std::swap(st.score_fwd, st.score_rev);
  std::swap(st.hits_fwd, st.hits_rev);
  const std::int32_t r = score_read(second);
  std::swap(st.score_fwd, st.score_rev);
  std::swap(st.hits_fwd, st.hits_rev);
  if (r == 0) {
    clear_listed();
    return;
  }
  const std::int32_t b = rescore_with_mate(st);
  if (b == 0) return;
  if (b < k_ && u32(std::int64_t{read.seqlen} - b + second.seqlen) >= u32(std::int64_t{b} * k_)) return;
  auto& best = st.best;
  best[0] = std::abs(best[0]);
  // One joint score serves both reads, negative when the last template is. It is read here because
  // write_confirmed may flip the signs in best.
  const std::int32_t s = best[best[0]] < 0 ? -b : b;
  write_confirmed(sink, s, s);
}

// Runs until the pipe is empty and returns the number of queries, with a pair counted as one. A
// negative value announces a first read, and the next record is taken as its mate.
std::int32_t run_query_kmers(const StepSettings& settings, const HashMapRefhits& index,
                             const std::vector<std::uint32_t>& lengths, MemPipe& pipe, bool one_to_one, bool use_hmm,
                             std::int32_t& count, HitSink& sink) {
  QueryScorer scorer(settings, index, lengths, one_to_one, use_hmm);
  std::int32_t q = 0;
  while (true) {
    auto h = pipe.read_query(scorer.read, scorer.header);
    if (!h) return q;
    if (*h < 0) {
      // A first read without its mate is scored on its own.
      auto mate = pipe.read_query(scorer.second, scorer.mate_header);
      // count is raised before scoring because a sink may hold a reference to it, as the split
      // sink set up in run_anchoring_step does.
      count = ++q;
      if (!mate) {
        scorer.single(sink);
        return q;
      }
      scorer.pair(sink);
    } else if (*h > 0) {
      count = ++q;
      scorer.single(sink);
    }
    // A record without a header marks neither a query nor a pair: it is passed over.
  }
}

}  // namespace orvan::refhits
