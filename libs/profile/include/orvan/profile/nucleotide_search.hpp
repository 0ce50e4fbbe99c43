// The long-target nucleotide search: every nucleotide profile of a text library against every
// long sequence (contig, chromosome) of a FASTA file, on both strands, with its text report and
// hits table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvan/profile/long_target.hpp"

namespace orvan::profile {

struct NprofengArgs {
  std::filesystem::path hmmfile;
  std::filesystem::path seqdb;
  std::optional<std::filesystem::path> output;  // standard output when absent; "NUL" discards
  std::optional<std::filesystem::path> tblout;
  std::uint64_t textw = 120;
  double e_value = 10.0;
  double inc_e = 0.01;
  std::int32_t cpu = 0;       // workers sharing the targets of each model (0 or 1: the calling thread)
  std::int32_t w_length = 0;  // 1 or more replaces every model's window length
  bool noali = false, notextw = false, acc = false, top_strand_only = false, no_envelope_rescoring = false;
  // The table is a scratch file of the calling process (read back and removed by it):
  // written under a temporary name and renamed, but not forced to disk.
  bool scratch_table = false;
};

// Runs the search and writes the report and the table once every model is done; throws
// base::Error with the failure's message.
void nprofeng_run(const NprofengArgs& args);

// The two outputs, as texts.
std::string long_target_report(const std::vector<Hmm>& models, const NprofengArgs& args,
                               const std::vector<LongTargetHit>& hits, std::uint64_t ntargets,
                               std::uint64_t total_residues, const std::map<std::string, LongTargetCounters>& counters,
                               bool both_strands);
std::string long_target_hits_table(const std::vector<LongTargetHit>& hits, const NprofengArgs& args);

}  // namespace orvan::profile
