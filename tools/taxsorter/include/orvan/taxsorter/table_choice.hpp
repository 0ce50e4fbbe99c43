// The choice of the hash-table front end from the experiment variables: a fixed profile, or
// individual budgets, or the plain map when none is set; and the report of its counters.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "orvan/taxsorter/environment.hpp"
#include "orvan/taxsorter/front_ends.hpp"
#include "orvan/taxsorter/hash_table.hpp"

namespace orvan::taxsorter {

struct ChosenTable {
  std::optional<ReadGuard> guard;  // profile A holds hash.tsd against writers for the run
  std::unique_ptr<HashLookup> table;
};

// Loads hash.tsd of `database` (or `hash_file`, the name of the one opened with its set); throws
// Sortie (status 2). The profile line goes to `err`.
ChosenTable choose_table(const std::string& database, const Environment& env, std::FILE* err,
                         const std::string& hash_file = {});

// When ORVAN_EXPERIMENT_CACHE_STATS is "1": the front end's counters as one line for the error
// stream ("" when it keeps none). Throws Sortie.
std::string cache_stats_line(const HashLookup& table, const Environment& env);

}  // namespace orvan::taxsorter
