// The scan of one model over every target: on the calling thread, or split into chunks over
// a worker pool, each chunk with its own profile copy and pipeline. Items land in target
// order, so the report does not depend on the thread count.
#include "search_workers.hpp"

#include <algorithm>

#include "orvan/profile/pipeline.hpp"

namespace orvan::profile::profsearch {

namespace {

void scan_run_of_targets(std::span<const TargetRecord> records, std::span<const DigitalSequence> dsqs,
                         const NullModel& null_model, const Hmm& hmm, Profile& profile, Pipeline& pl,
                         std::span<ScanItem> items) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint64_t msv = pl.n_past_msv, bias = pl.n_past_bias, vit = pl.n_past_vit, fwd = pl.n_past_fwd;
    const DigitalSequence& dsq = dsqs[i];
    ScanItem& item = items[i];
    item.hit = run_sequence(pl, profile, null_model, hmm, records[i].name, dsq, dsq.size());
    if (item.hit && !records[i].description.empty()) item.hit->description = records[i].description;
    item.residues = records[i].sequence.size();
    item.msv_passed = pl.n_past_msv - msv;
    item.bias_passed = pl.n_past_bias - bias;
    item.vit_passed = pl.n_past_vit - vit;
    item.fwd_passed = pl.n_past_fwd - fwd;
  }
}

}  // namespace

std::vector<ScanItem> scan_sequential(std::span<const TargetRecord> records, std::span<const DigitalSequence> dsqs,
                                      const NullModel& null_model, const Hmm& hmm, Profile& profile,
                                      Pipeline& pipeline) {
  std::vector<ScanItem> items(records.size());
  scan_run_of_targets(records, dsqs, null_model, hmm, profile, pipeline, items);
  return items;
}

void scan_chunk(std::span<const TargetRecord> records, std::span<const DigitalSequence> dsqs,
                const NullModel& null_model, const Hmm& hmm, const Profile& profile, const PipelineOptions& options,
                std::span<ScanItem> items) {
  Profile copy = profile;
  Pipeline pl(options);
  scan_run_of_targets(records, dsqs, null_model, hmm, copy, pl, items);
}

std::vector<ScanItem> scan_parallel(base::ThreadPool& pool, std::span<const TargetRecord> records,
                                    std::span<const DigitalSequence> dsqs, const NullModel& null_model, const Hmm& hmm,
                                    const Profile& profile, const PipelineOptions& options) {
  const std::size_t n = records.size();
  std::vector<ScanItem> items(n);
  // A few chunks per thread lets the pool balance targets of very different lengths; each
  // chunk pays for one profile copy and one pipeline.
  const std::size_t chunks = std::min<std::size_t>(n, static_cast<std::size_t>(pool.threads()) * 4);
  pool.parallel_for(chunks, [&](std::size_t c) {
    const std::size_t from = n * c / chunks, to = n * (c + 1) / chunks;
    scan_chunk(records.subspan(from, to - from), dsqs.subspan(from, to - from), null_model, hmm, profile, options,
               std::span<ScanItem>(items).subspan(from, to - from));
  });
  return items;
}

std::vector<DigitalSequence> digitize_targets(std::span<const TargetRecord> records, const Alphabet& alphabet,
                                              base::ThreadPool* pool) {
  std::vector<DigitalSequence> out(records.size());
  auto one = [&](std::size_t i) {
    DigitizeError error;
    if (!alphabet.digitize_into(records[i].sequence, out[i], error)) out[i].assign(2, kSentinel);
  };
  if (pool) {
    pool->parallel_for(records.size(), one);
  } else {
    for (std::size_t i = 0; i < records.size(); ++i) one(i);
  }
  return out;
}

}  // namespace orvan::profile::profsearch
