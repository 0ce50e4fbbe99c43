// The analysis figures of one assembly stored as report metrics, and the analyzer's buffers
// written to their files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvan/asmqual/ca/analyze_contigs.hpp"
#include "orvan/asmqual/ca/params.hpp"
#include "orvan/asmqual/report/fields.hpp"
#include "orvan/asmqual/report/store.hpp"

namespace orvan::asmqual::ca {

struct CoverageSummary {
  std::int64_t mismatches = 0;
  std::int64_t covered_bases = 0;
  std::int64_t reference_length = 0;
};

void save_result(const AnalyzeResult& result, report::Report& report, const report::Fields& fields,
                 const std::vector<std::int64_t>& indel_lengths, const CoverageSummary& coverage,
                 const CaParams& params);

// Writes every buffer under "contigs_reports" (and its "anchormap_output") in the output folder,
// each through a temporary file renamed over its name. Throws base::Error.
void write_ca_outputs(const std::filesystem::path& output_dir, std::string_view label, const CaOutput& out,
                      std::string_view unaligned_info, std::string_view unaligned_names);

}  // namespace orvan::asmqual::ca
