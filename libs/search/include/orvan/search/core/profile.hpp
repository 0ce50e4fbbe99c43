// Process-wide profile counters of the preliminary search, updated by atomic addition and
// read by the search profile report.
#pragma once

#include <atomic>
#include <cstdint>

namespace orvan::search::profile {

// Large-word table: preparing pooled buffers, and filling the table (nanoseconds).
inline std::atomic<std::uint64_t> mb_prepare_ns{0};
inline std::atomic<std::uint64_t> mb_fill_ns{0};

}  // namespace orvan::search::profile

namespace orvan::search::profile {

// Search set-up of nucleotide searches: scoring block, and lookup table (nanoseconds).
inline std::atomic<std::uint64_t> setup_score_ns{0};
inline std::atomic<std::uint64_t> setup_lookup_ns{0};

}  // namespace orvan::search::profile
