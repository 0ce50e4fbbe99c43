// The machine's memory and processors, the memory and threads the automatic setting
// proposes, and the memory plan of one request made before anything runs.
#pragma once

#include <cstdint>
#include <string>

#include "records/resources.hpp"

namespace orvan::engine {

struct Request;

// Asks the system for its physical and available memory and its logical processors
// (available to this process). Never fails: unreadable memory counts 0, processors 1.
Resources probe_system_resources();

// The probe's derivation from raw figures: available capped at the total, a reserve of a
// quarter (at least 512 MiB), one processor left free, at most one thread per GiB and 8.
Resources resources_from_figures(std::uint64_t total_memory_bytes, std::uint64_t available_memory_bytes,
                                 std::uint64_t logical_cpus);

// Input size, classifier index and estimate, trimmer estimate, skip decision and blocking
// message. Throws base::Error "<path> : <system text>" for an unreadable input file and
// "Index Taxsorter inaccessible <path> : <system text>" for an unreadable index file.
ResourcePlan plan_resources(const Request& request, const Resources& resources);

// The trimmer memory contract compiled into the engine (JSON, indented by two spaces): the
// readscrub builds it knows by their SHA-256, with the memory their tables need. The Linux entry
// holds the digest of the readscrub built with the engine; an entry without a build holds null.
std::string readscrub_memory_contract();

// The trimmer's planning memory in GiB for its program's SHA-256 (nothing when the chain
// has no trimmer): 4 when the compiled-in contract lists that build, 10 otherwise.
std::uint64_t readscrub_planning_gib(const std::string* readscrub_sha256);

}  // namespace orvan::engine
