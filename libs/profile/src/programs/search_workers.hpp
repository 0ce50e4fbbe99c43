// The per-model scan of the profile search program and the digitization of its targets.
#pragma once

#include <span>
#include <vector>

#include "orvan/base/thread_pool.hpp"
#include "orvan/profile/pipeline.hpp"
#include "orvan/profile/profsearch.hpp"

namespace orvan::profile::profsearch {

// Scans a run of targets with its own profile copy and pipeline, into `items`.
void scan_chunk(std::span<const TargetRecord> records, std::span<const DigitalSequence> dsqs,
                const NullModel& null_model, const Hmm& hmm, const Profile& profile, const PipelineOptions& options,
                std::span<ScanItem> items);

// Every target over the pool, in chunks; one item per target, in target order.
std::vector<ScanItem> scan_parallel(base::ThreadPool& pool, std::span<const TargetRecord> records,
                                    std::span<const DigitalSequence> dsqs, const NullModel& null_model, const Hmm& hmm,
                                    const Profile& profile, const PipelineOptions& options);

// The digital form of every record (the two sentinels alone when its text does not
// digitize), on the pool when one is given.
std::vector<DigitalSequence> digitize_targets(std::span<const TargetRecord> records, const Alphabet& alphabet,
                                              base::ThreadPool* pool);

}  // namespace orvan::profile::profsearch
