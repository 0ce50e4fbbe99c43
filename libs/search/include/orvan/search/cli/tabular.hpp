// Tabular reports: format 6 (twelve columns), format 7 (the same with comment lines) and
// the custom table of caller-named fields; and the expect-value and bit-score texts that
// every text report uses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvan/search/cli/report.hpp"
#include "orvan/search/cli/sink.hpp"

namespace orvan::search::cli {

// "0.0" below 1e-180; fixed decimals for exponents -4..4; else "m.mme-XX" / "m.mme+XX".
std::string format_evalue(double x);
// Above 99999 "m.mmme+XX"; above 99.9 the integer part; else one decimal.
std::string format_bitscore(double x);
// printf fixed-point with `decimals` digits, but "NaN" for not-a-number.
std::string fixed_text(double x, int decimals);

WriteResult write_hsp_line(OutputSink& sink, std::string_view query_id, std::string_view subject_id,
                           const HspEntry& hsp);
WriteResult format_tabular(const LsearchResults& report, OutputSink& sink);
WriteResult format_with_comments(const LsearchResults& report, OutputSink& sink);
WriteResult format_tabular_custom(const LsearchResults& report, const std::vector<std::string>& fields,
                                  OutputSink& sink, bool with_comments);

}  // namespace orvan::search::cli
