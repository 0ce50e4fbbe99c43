// The pairwise report (format 0): header, per query a summary table and every alignment in
// blocks of 60 columns, the statistical constants, and the footer.
#pragma once

#include <cstdint>
#include <string>

#include "orvan/search/cli/report.hpp"
#include "orvan/search/cli/sink.hpp"

namespace orvan::search::cli {

// Decimal with a comma between groups of three digits (1234567 gives "1,234,567").
std::string format_number(std::uint64_t n);
// Three significant digits for a positive finite value; otherwise three decimals.
std::string format_ka_value(double v);
// The citation of the report program, wrapped over three lines.
std::string_view citation(std::uint8_t program);

WriteResult format_pairwise(const LsearchResults& report, OutputSink& sink);

}  // namespace orvan::search::cli
