/*
 * Turns process-wide atomic counters into readable timing and event reports for a search. Times
 * are held in nanoseconds and shown as milliseconds, shares and averages. Each counter is loaded
 * on its own, so a report built while workers still add to them can mix values from different
 * moments. The main report goes to a logger that has to be set first; the one for the preliminary
 * stage goes to the trace output.
 */
#include "orvan/search/driver/stage_profile.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "orvan/search/align/align_ex.hpp"
#include "orvan/search/core/diag.hpp"
#include "orvan/search/core/profile.hpp"

namespace orvan::search {
namespace profile {

// Lock-free maximum. A failed exchange reloads cur with the stored value, so the loop either
// retries against the newer value or stops because another thread has already stored one at least
// as large.
void raise_max(std::atomic<std::uint64_t>& counter, std::uint64_t value) {
  std::uint64_t cur = counter.load();
  while (cur < value && !counter.compare_exchange_weak(cur, value)) {
  }
}

}  // namespace profile

namespace {

// Null until set_info_logger is called, and null again if a caller passes null; print_profile then
// prints nothing.
std::atomic<InfoLogger> g_logger{nullptr};

double ms(const std::atomic<std::uint64_t>& c) { return static_cast<double>(c.load()) / 1e6; }
double num(const std::atomic<std::uint64_t>& c) { return static_cast<double>(c.load()); }

}  // namespace

void set_info_logger(InfoLogger logger) { g_logger.store(logger); }

void reset_profile() {
  using namespace profile;
  for (auto* c : {&n_queries, &setup_ns, &prelim_ns, &traceback_ns, &n_subj, &tb_cbs_ns, &tb_pass1_ns, &tb_pass2_ns,
                  &tb_post_ns, &seeds, &appels, &listes_vides_apres_passe1, &setup_score_ns, &setup_lookup_ns,
                  &mb_prepare_ns, &mb_fill_ns})
    c->store(0);
  PROFILE_ALIGNEX_CALLS.store(0);
  PROFILE_ALIGNEX_CELLS.store(0);
}

std::string profile_text(double wall_ms) {
  using namespace profile;
  // The divisors are at least 1, so a run without queries, subjects or alignment calls prints
  // averages of 0 instead of dividing by zero.
  const double q = std::max(num(n_queries), 1.0);
  const double n = std::max(num(n_subj), 1.0);
  const double c = std::max(static_cast<double>(PROFILE_ALIGNEX_CALLS.load()), 1.0);
  const double setup = ms(setup_ns), prelim = ms(prelim_ns), tb = ms(traceback_ns);
  // The sum of the time recorded in the three stages, not elapsed time: when several threads add
  // to the counters it can exceed wall_ms.
  const double total = setup + prelim + tb;
  const double scoreblk = ms(setup_score_ns), lut = ms(setup_lookup_ns);
  // The same guard for percentages, in milliseconds: a stage total of 0 is divided by 0.001 and
  // shows 0.0%. With setup at 2 ms out of a total of 8 ms, the setup line shows 25.0%.
  const double total_div = std::max(total, 0.001), setup_div = std::max(setup, 0.001), tb_div = std::max(tb, 0.001);
  std::string out;
  out += fmt::format("[v0.5 PROFILE] n_queries={} wall={:.1f}ms cpu_total={:.1f}ms\n", num(n_queries), wall_ms, total);
  out += fmt::format("  setup     = {:9.1f}ms ({:5.1f}%) = {:7.3f}ms/q\n", setup, setup / total_div * 100, setup / q);
  out += fmt::format("    scoreblk  = {:9.1f}ms ({:5.1f}% du setup) = {:7.3f}ms/q\n", scoreblk,
                     scoreblk / setup_div * 100, scoreblk / q);
  out += fmt::format("    lut       = {:9.1f}ms ({:5.1f}% du setup) = {:7.3f}ms/q  [mb_alloc={:.1f}ms mb_fill={:.1f}ms]\n",
                     lut, lut / setup_div * 100, lut / q, ms(mb_prepare_ns), ms(mb_fill_ns));
  out += fmt::format("  prelim    = {:9.1f}ms ({:5.1f}%) = {:7.3f}ms/q\n", prelim, prelim / total_div * 100, prelim / q);
  out += fmt::format("  traceback = {:9.1f}ms ({:5.1f}%) = {:7.3f}ms/q  [n_subj={}]\n", tb, tb / total_div * 100,
                     tb / q, num(n_subj));
  const std::pair<const char*, double> tbs[] = {{"tb_cbs   ", ms(tb_cbs_ns)},
                                                {"tb_pass1 ", ms(tb_pass1_ns)},
                                                {"tb_pass2 ", ms(tb_pass2_ns)},
                                                {"tb_post  ", ms(tb_post_ns)}};
  // These steps are given as a share of the traceback time, not of the total, and averaged per
  // subject rather than per query.
  for (const auto& [label, v] : tbs)
    out += fmt::format("    {} = {:9.1f}ms ({:5.1f}%) = {:7.3f}ms/subj\n", label, v, v / tb_div * 100, v / n);
  const double calls = static_cast<double>(PROFILE_ALIGNEX_CALLS.load());
  const double cells = static_cast<double>(PROFILE_ALIGNEX_CELLS.load());
  out += fmt::format("  DP stats : seeds={}={:.1f}/subj  align_ex_calls={}  dp_cells={}={:.1f}/call\n", num(seeds),
                     num(seeds) / n, calls, cells, cells / c);
  out += fmt::format("  CBS   : appels={}  listes_vides_apres_passe1={} ({:.1f}% des paires)\n", num(appels),
                     num(listes_vides_apres_passe1), num(listes_vides_apres_passe1) / n * 100);
  // Unlike the lines before it, this last one ends without a newline.
  out += fmt::format("  Passe1: score_only_accept={} redo={} rejets[approx={} cutoff={} evalue={}]  chemin_complet_accept={}",
                     num(score_only_accept), num(redo), num(rejects_approx), num(rejects_cutoff), num(rejects_evalue),
                     num(chemin_complet_accept));
  return out;
}

void print_profile(double wall_ms) {
  // The pointer is loaded once, so the null test and the call use the same logger even if another
  // thread replaces it meanwhile. The text is built only when there is a logger.
  if (InfoLogger log = g_logger.load()) log("lsearch_core::engine", profile_text(wall_ms));
}

std::string prelim_profile_text() {
  using namespace profile;
  // An empty string means that no scan or extension time was recorded, and print_prelim_profile
  // relies on it to stay silent.
  if (prelim_scan_ns.load() + prelim_extend_ns.load() == 0) return {};
  std::string out;
  out += fmt::format("[prelim] scan={}ms  extension={}ms  décompression du sujet={}ms ({} sujets)\n", ms(prelim_scan_ns),
                     ms(prelim_extend_ns), ms(prelim_unpack_ns), prelim_unpacked_subjects.load());
  out += fmt::format("[prelim] effacement des tables par sujet={}ms  capacité max de covered_diag={}\n",
                     ms(prelim_clear_ns), prelim_covered_diag_max.load());
  out += fmt::format("[prelim] paires scannées={}  rejetées mot incomplet={}  sautées par diagonale={}  extensions ungappées={}\n",
                     prelim_pairs_scanned.load(), prelim_incomplete_words.load(), prelim_skipped_by_diag.load(),
                     prelim_ungapped_extensions.load());
  return out;
}

void print_prelim_profile() {
  const std::string t = prelim_profile_text();
  if (!t.empty()) diag::trace_line(t);
}

// True only when a trace length is configured and equals this length exactly; with none configured
// every length gives false.
bool cbs_trace_enabled(std::int32_t length) {
  const std::optional<std::int32_t> v = diag::cbs_trace_length();
  return v && *v == length;
}

}  // namespace orvan::search
