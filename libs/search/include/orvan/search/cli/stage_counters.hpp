// The nucleotide front end's stage profile: time spent assembling and writing the report,
// switched on by SEQENG_STAGE_PROF (read once per process). The counters are process-wide
// and never reset, so a second search of one process shows the sum of both.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvan::search::cli::stage_counters {

inline std::atomic<std::uint64_t> SORT_NS{0};
inline std::atomic<std::uint64_t> META_NS{0};
inline std::atomic<std::uint64_t> HSP_NS{0};
inline std::atomic<std::uint64_t> PUSH_NS{0};
inline std::atomic<std::uint64_t> SUBJECTS{0};
inline std::atomic<std::uint64_t> HITS{0};

// True when SEQENG_STAGE_PROF was set (any value) at the first call.
bool enabled();

}  // namespace orvan::search::cli::stage_counters
