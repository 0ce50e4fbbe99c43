/*
 * Turns search results into tab-separated text, one line per HSP, with optional comment lines
 * around each query. The three report functions walk queries, then hits, then HSPs, and send each
 * piece through `put`. An empty WriteResult means success, and the first sink failure is returned
 * at once, which leaves the output written so far in place. The number formatters fix the text of
 * the e-value, score and identity columns for the standard and custom layouts alike.
 */
#include "orvan/search/cli/tabular.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "orvan/base/numfmt.hpp"

namespace orvan::search::cli {
namespace {

constexpr std::string_view kFields7 =
    "# Fields: query acc.ver, subject acc.ver, % identity, alignment length, mismatches, gap opens, q. start, "
    "q. end, s. start, s. end, evalue, bit score\n";

// Converting an out-of-range double or NaN to an integer is undefined in C++, so limits are
// applied first; an infinite logarithm ends up at one of the two limits.
std::int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^63, because the largest int64 value has no exact double form. Hence `>=`: 2^63
  // itself would already overflow the cast.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::string two_digit(std::int64_t n) { return fmt::format("{:02}", n); }

std::string percent_identity(const HspEntry& h) {
  // Avoids dividing zero by zero on an empty alignment. Otherwise 45 identities over 50 columns
  // give "90.000".
  if (h.align_len == 0) return "0.000";
  return fixed_text(static_cast<double>(h.identity) / static_cast<double>(h.align_len) * 100.0, 3);
}

// The strand is read from the order of the hit coordinates: from 900 to 601 is "minus"; equal ends
// count as "plus".
const char* strand_text(const HspEntry& h) { return h.hit_to < h.hit_from ? "minus" : "plus"; }

WriteResult put(OutputSink& sink, std::string_view text) {
  if (auto err = sink.write(text)) return FormatError::io(std::move(*err));
  return std::nullopt;
}

// Counts HSPs, not subjects: two subjects with 3 and 1 HSPs make 4, which matches the number of
// data lines written for the query.
std::size_t hsp_count(const QueryResults& q) {
  std::size_t n = 0;
  for (const auto& hit : q.hits) n += hit.hsps.size();
  return n;
}

WriteResult write_comment_head(const LsearchResults& report, const QueryResults& q, OutputSink& sink,
                               std::string_view fields_line) {
  if (auto e = put(sink, fmt::format("# {}\n", report.version_string()))) return e;
  if (auto e = put(sink, fmt::format("# Query: {}\n", q.query_id))) return e;
  if (auto e = put(sink, fmt::format("# Database: {}\n", report.db_name))) return e;
  if (auto e = put(sink, fields_line)) return e;
  return put(sink, fmt::format("# {} hits found\n", hsp_count(q)));
}

WriteResult write_processed(const LsearchResults& report, OutputSink& sink) {
  return put(sink, fmt::format("# LSEARCH processed {} queries\n", report.queries.size()));
}

// The value of one custom field.
std::string field_value(std::string_view name, const QueryResults& q, const HitEntry& hit, const HspEntry& h) {
  if (name == "qseqid" || name == "qacc" || name == "qaccver") return q.query_id;
  if (name == "sseqid" || name == "sacc" || name == "saccver" || name == "sallseqid") return hit.id;
  if (name == "stitle" || name == "salltitles") return hit.title;
  if (name == "qlen") return std::to_string(q.query_len);
  if (name == "slen") return std::to_string(hit.len);
  if (name == "qseq") return h.qseq;
  if (name == "sseq") return h.hseq;
  if (name == "pident") return percent_identity(h);
  if (name == "length") return std::to_string(h.align_len);
  if (name == "nident") return std::to_string(h.identity);
  if (name == "mismatch") return std::to_string(h.mismatch());
  if (name == "positive") return std::to_string(h.positive);
  if (name == "gaps") return std::to_string(h.gaps);
  if (name == "gapopen") return std::to_string(h.gap_opens);
  if (name == "qstart") return std::to_string(h.query_from);
  if (name == "qend") return std::to_string(h.query_to);
  if (name == "sstart") return std::to_string(h.hit_from);
  if (name == "send") return std::to_string(h.hit_to);
  if (name == "sstrand") return strand_text(h);
  if (name == "evalue") return format_evalue(h.evalue);
  if (name == "bitscore") return format_bitscore(h.bit_score);
  if (name == "score") return std::to_string(h.score);
  // An unknown name still fills its column, so the later columns stay aligned with the field list
  // and the report is not interrupted.
  return fmt::format("(unsupported:{})", name);
}

}  // namespace

std::string fixed_text(double x, int decimals) {
  if (std::isnan(x)) return "NaN";
  return base::format_fixed(x, decimals);
}

std::string format_evalue(double x) {
  // Catches zero before the logarithm, which would be minus infinity. Negative values end here
  // too, since they are below 1e-180.
  if (x == 0.0 || x < 1e-180) return "0.0";
  std::int32_t b = saturate_i32(std::floor(std::log10(std::fabs(x))));
  // Plain notation keeps about three significant digits: 0.05 has b = -2 and prints as "0.0500",
  // 10 has b = 1 and prints as "10.0", and 250 has b = 2 and prints as "250". NaN also leaves
  // here, as its exponent saturates to 0.
  if (b >= -4 && b <= 4) return fixed_text(x, std::max(2 - b, 0));
  double m = std::round(x / std::pow(10.0, static_cast<double>(b)) * 100.0) / 100.0;
  // Rounding can push the mantissa to 10. For 9.996e-10, b is -10 and 9.996 rounds to 10.0, so it
  // becomes 1.0 with b = -9 and prints as "1.00e-09".
  if (m >= 10.0) {
    m /= 10.0;
    b += 1;
  }
  // Widened before the sign change, because negating the smallest int32 would overflow.
  if (b < 0) return fixed_text(m, 2) + "e-" + two_digit(-static_cast<std::int64_t>(b));
  return fixed_text(m, 2) + "e+" + two_digit(b);
}

std::string format_bitscore(double x) {
  // Large scores take three decimals and an exponent: 123456 has b = 5 and prints as "1.235e+05".
  if (x > 99999.0) {
    const std::int32_t b = saturate_i32(std::floor(std::log10(x)));
    return fixed_text(x / std::pow(10.0, static_cast<double>(b)), 3) + "e+" + two_digit(b);
  }
  // The fraction is cut, not rounded, so 250.7 prints as "250" and 99.95 as "99"; a score of 45.26
  // falls through and prints as "45.3".
  if (x > 99.9) return std::to_string(saturate_i64(x));
  return fixed_text(x, 1);
}

WriteResult write_hsp_line(OutputSink& sink, std::string_view query_id, std::string_view subject_id,
                           const HspEntry& h) {
  return put(sink, fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", query_id, subject_id,
                               percent_identity(h), h.align_len, h.mismatch(), h.gap_opens, h.query_from,
                               h.query_to, h.hit_from, h.hit_to, format_evalue(h.evalue),
                               format_bitscore(h.bit_score)));
}

// A query without hits leaves no trace in this layout, whereas the commented layouts still write
// its head with "0 hits found".
WriteResult format_tabular(const LsearchResults& report, OutputSink& sink) {
  for (const auto& q : report.queries)
    for (const auto& hit : q.hits)
      for (const auto& h : hit.hsps)
        if (auto e = write_hsp_line(sink, q.query_id, hit.id, h)) return e;
  return std::nullopt;
}

WriteResult format_with_comments(const LsearchResults& report, OutputSink& sink) {
  for (const auto& q : report.queries) {
    if (auto e = write_comment_head(report, q, sink, kFields7)) return e;
    for (const auto& hit : q.hits)
      for (const auto& h : hit.hsps)
        if (auto e = write_hsp_line(sink, q.query_id, hit.id, h)) return e;
  }
  // The closing count is written even when the report holds no query.
  return write_processed(report, sink);
}

WriteResult format_tabular_custom(const LsearchResults& report, const std::vector<std::string>& fields,
                                  OutputSink& sink, bool with_comments) {
  // The header repeats the requested field names as given, not the descriptive titles of kFields7.
  // It is the same for each query, so it is built once.
  const std::string fields_line = fmt::format("# Fields: {}\n", fmt::join(fields, ", "));
  std::vector<std::string> columns;
  columns.reserve(fields.size());
  for (const auto& q : report.queries) {
    if (with_comments) {
      if (auto e = write_comment_head(report, q, sink, fields_line)) return e;
    }
    for (const auto& hit : q.hits) {
      for (const auto& h : hit.hsps) {
        // The vector is reused from row to row; clearing it keeps its storage.
        columns.clear();
        for (const auto& f : fields) columns.push_back(field_value(f, q, hit, h));
        if (auto e = put(sink, fmt::format("{}\n", fmt::join(columns, "\t")))) return e;
      }
    }
  }
  if (with_comments) return write_processed(report, sink);
  return std::nullopt;
}

}  // namespace orvan::search::cli
