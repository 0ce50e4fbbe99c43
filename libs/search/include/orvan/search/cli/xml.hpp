// The XML report (format 5): one Iteration per query, one Hit per subject, one Hsp per
// alignment, written line by line with fixed indentation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "orvan/search/cli/report.hpp"
#include "orvan/search/cli/sink.hpp"

namespace orvan::base {
class ThreadPool;
}

namespace orvan::search::cli {

// With a pool, the queries' Iterations are made on it side by side and written in order: the
// same bytes as without.
WriteResult format_xml(const LsearchResults& report, OutputSink& sink, base::ThreadPool* pool = nullptr);
WriteResult write_parameters(const LsearchResults& report, OutputSink& sink);
WriteResult write_iteration(const LsearchResults& report, OutputSink& sink, const QueryResults& query,
                            std::size_t number);

// & < > " ' become entities; every other character is copied.
std::string xml_escape(std::string_view text);
// "gnl|db|X" gives X; "a|B.2|..." gives B; an identifier without "|" is returned whole.
std::string_view extract_accession(std::string_view id);
// printf %.<P>g, except that zero of either sign gives "0" and NaN "nan".
std::string format_g(double x, int precision);
// Trailing fraction zeros and then a trailing "." removed when the text has a ".".
std::string trim_zeros(std::string text);
// NaN "NaN", infinities "INF"/"-INF", else format_g with 15 digits.
std::string ncbi_xml_real(double x);
// The value rounded to 6 significant digits, shown as ncbi_xml_real.
std::string ncbi_xml_real_6sig(double x);

}  // namespace orvan::search::cli
