// The disk that a run's stages take in their samples' folders, estimated before the run from what
// is known then (the validated inputs, the databases): what each planned stage writes and keeps
// (its outputs, its logs, the scratch it leaves in the sample's folder, cardmatch's copy of its
// models) and the most that one stage holds for a while beside it. Counted by the validation
// beside the inputs and the run's records, so that a batch it accepts is not stopped by its own
// writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/request_validation.hpp"
#include "records/validated_file.hpp"

namespace orvan::engine {

struct Request;

// What is known of one sample before its run, in the units the stages' writing follows.
struct SampleSizes {
  bool reads = false;                     // read files (else one assembly)
  std::uint64_t files = 0;                // input files
  std::uint64_t stored_bytes = 0;         // their bytes as stored (gzip or plain)
  std::uint64_t records = 0;              // reads (pairs for a pair) or contigs
  std::uint64_t bases = 0;                // every base of every input file
  std::uint64_t contig_bases = 0;         // the assembly's bases: the input's, or the most reads can assemble to
  std::uint64_t card_database_bytes = 0;  // cardmatch's models, copied into the sample's folder
  bool genbank_outputs = false;           // the annotation also writes its GenBank and submission files
};

// One stage's disk: what stays when it ends, and what it holds for a while beside that.
struct StageDisk {
  std::uint64_t kept = 0;
  std::uint64_t scratch = 0;
};

// The disk of stage `name` (a planned stage's name) for a sample of `sizes`.
StageDisk stage_disk(const std::string& name, const SampleSizes& sizes);

// The sizes of each sample of `request` from its validated files (request order).
std::vector<SampleSizes> sample_sizes(const Request& request, const std::vector<std::vector<ValidatedFile>>& inputs);

// Every planned stage of every sample: the sum of what they keep and the largest scratch of one
// of them (stages run one after the other), and the sample documents the engine writes at the end.
StageWritesNeed estimate_stage_writes(const Request& request, const std::vector<std::vector<ValidatedFile>>& inputs);

}  // namespace orvan::engine
