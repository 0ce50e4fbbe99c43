// The option adapter's road: the old submission tool's command line, as the annotation program
// sends it, translated for its successor kept in the adapter's folder, which is run; its
// discrepancy report is then copied to where the old tool wrote it.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "orvan/adapters/process.hpp"

namespace orvan::optbridge {

inline constexpr const char* kSuccessor = "table2asn.exe";

struct TranslatedOptions {
  adapters::ArgList table2asn_args;
  std::filesystem::path report_path;  // the last "-Z" value
  std::filesystem::path input_path;   // the last "-i" value
};

// Option and value pairs, translated; touches no file.
std::variant<TranslatedOptions, adapters::RoadError> translate_tbl2asn_args(const adapters::ArgList& args);

// The report's name: the input's extension replaced by "dr" ("genome.fsa" gives "genome.dr",
// "contigs" gives "contigs.dr").
std::filesystem::path report_name(const std::filesystem::path& input);

adapters::RoadResult run_table2asn(const adapters::ArgList& args);

}  // namespace orvan::optbridge
