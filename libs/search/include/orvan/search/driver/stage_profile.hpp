// Process-wide counters of the search stages (times in nanoseconds, work counts), the
// preliminary-stage counters kept while SEQENG_PRELIM_PROF is on, and their reports. The
// counters are shared by every search of the process and updated by atomic addition;
// nothing here changes a search result.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvan::search::profile {

// Reset by reset_profile().
inline std::atomic<std::uint64_t> n_queries{0};
inline std::atomic<std::uint64_t> setup_ns{0};
inline std::atomic<std::uint64_t> prelim_ns{0};
inline std::atomic<std::uint64_t> traceback_ns{0};
inline std::atomic<std::uint64_t> n_subj{0};
inline std::atomic<std::uint64_t> tb_cbs_ns{0};
inline std::atomic<std::uint64_t> tb_pass1_ns{0};
inline std::atomic<std::uint64_t> tb_pass2_ns{0};
inline std::atomic<std::uint64_t> tb_post_ns{0};
inline std::atomic<std::uint64_t> seeds{0};
inline std::atomic<std::uint64_t> appels{0};
inline std::atomic<std::uint64_t> listes_vides_apres_passe1{0};
// Never reset: first-pass acceptances and rejections.
inline std::atomic<std::uint64_t> score_only_accept{0};
inline std::atomic<std::uint64_t> redo{0};
inline std::atomic<std::uint64_t> rejects_approx{0};
inline std::atomic<std::uint64_t> rejects_cutoff{0};
inline std::atomic<std::uint64_t> rejects_evalue{0};
inline std::atomic<std::uint64_t> chemin_complet_accept{0};

// Preliminary stage, only while SEQENG_PRELIM_PROF is on; never reset.
inline std::atomic<std::uint64_t> prelim_scan_ns{0};
inline std::atomic<std::uint64_t> prelim_extend_ns{0};
inline std::atomic<std::uint64_t> prelim_unpack_ns{0};
inline std::atomic<std::uint64_t> prelim_unpacked_subjects{0};
inline std::atomic<std::uint64_t> prelim_clear_ns{0};
inline std::atomic<std::uint64_t> prelim_covered_diag_max{0};
inline std::atomic<std::uint64_t> prelim_pairs_scanned{0};
inline std::atomic<std::uint64_t> prelim_incomplete_words{0};
inline std::atomic<std::uint64_t> prelim_skipped_by_diag{0};
inline std::atomic<std::uint64_t> prelim_ungapped_extensions{0};

// Raises `counter` to `value` when below it.
void raise_max(std::atomic<std::uint64_t>& counter, std::uint64_t value);

inline std::uint64_t ns_since(std::chrono::steady_clock::time_point t) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t).count());
}

}  // namespace orvan::search::profile

namespace orvan::search {

// Zeroes the stage counters, the set-up build-time counters and the gapped-alignment work
// counters (not the first-pass acceptance counters nor the preliminary ones).
void reset_profile();
// The thirteen-line stage profile (no final line break).
std::string profile_text(double wall_ms);
// Emits profile_text as one information-level event with the target
// "lsearch_core::engine" through the installed logger; nothing without one.
void print_profile(double wall_ms);
// The three preliminary-stage lines, or "" when no scan or extension time was counted.
std::string prelim_profile_text();
// Writes prelim_profile_text() to standard error.
void print_prelim_profile();
// True when SEQENG_CBS_TRACE (read once) holds exactly `length`.
bool cbs_trace_enabled(std::int32_t length);

// The levelled logger of the host program: receives (target, message) of information-level
// events. Front ends install theirs; without one, print_profile emits nothing.
using InfoLogger = void (*)(std::string_view target, std::string_view message);
void set_info_logger(InfoLogger logger);

}  // namespace orvan::search
