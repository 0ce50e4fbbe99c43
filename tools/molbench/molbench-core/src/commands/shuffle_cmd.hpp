// The shuffle command: every record of the inputs in a random order fixed by a seed, in memory or,
// for one large FASTA file, through its index (two passes).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../fastx.hpp"
#include "../io.hpp"

namespace orvan::molbench {

struct ShuffleOpts {
  std::int64_t rand_seed = 23;
  bool two_pass = false;
  bool keep_temp = false;
  bool update_faidx = false;
};

// Writes every record once, position p[k] k-th, p being the permutation of the seed. Records
// read from FASTQ make the whole output FASTQ (a FASTA record's quality is then all "I").
void shuffle_collection(const std::vector<FastxRecord>& records, std::uint64_t loaded, std::int64_t seed, bool fastq,
                        OutputWriter& out);
// The in-memory road over opened inputs.
void shuffle_in_memory(std::vector<std::unique_ptr<LineReader>>& inputs, OutputWriter& out, std::int64_t seed);
// The two-pass road over one input path ("-": standard input).
void shuffle_two_pass(const std::vector<std::string>& inputs, OutputWriter& out, const ShuffleOpts& o);
// The refused flag combinations; throws base::Error.
void check_shuffle_flags(const ShuffleOpts& o);

}  // namespace orvan::molbench
