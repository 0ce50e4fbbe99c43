/*
 * Turns a finished search report into an XML document, written piece by piece to an output sink.
 * format_xml drives the work: prolog and header elements first, then write_parameters, then one
 * Iteration per query, which write_iteration builds from the hits and their HSPs. The writers
 * return an empty WriteResult on success and pass the first error straight up, so a failed write
 * leaves the document cut off with tags still open. Element content goes in as given, so free text
 * has to pass through xml_escape first. With a thread pool, Iterations are composed in separate
 * buffers and copied to the sink in query order.
 */
#include "orvan/search/cli/xml.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "orvan/base/numfmt.hpp"
#include "orvan/base/thread_pool.hpp"
#include "orvan/search/cli/pairwise.hpp"

namespace orvan::search::cli {
namespace {

constexpr std::string_view kDocType =
    "<!DOCTYPE LsearchOutput PUBLIC \"-//NCBI//NCBI LsearchOutput/EN\" "
    "\"LsearchOutput.dtd\">\n";

// Indexed by the report's program number, so the order matters: 0 is the entry for which
// write_parameters prints match and mismatch scores instead of a matrix.
constexpr std::string_view kProgramNames[] = {"lsearchn", "lsearchp", "lsearchx", "tlsearchn", "tlsearchx"};

// Success is the empty optional, which lets callers chain writes and return at the first one that
// holds an error.
WriteResult put(OutputSink& sink, std::string_view text) {
  if (auto err = sink.write(text)) return FormatError::io(std::move(*err));
  return std::nullopt;
}

// One element on its own line.
template <class T>
WriteResult element(OutputSink& sink, int indent, std::string_view tag, const T& content) {
  // Padding an empty string to the width `indent` yields the leading spaces. Content is not
  // escaped here.
  return put(sink, fmt::format("{:{}}<{}>{}</{}>\n", "", indent, tag, content, tag));
}

WriteResult open_tag(OutputSink& sink, int indent, std::string_view tag) {
  return put(sink, fmt::format("{:{}}<{}>\n", "", indent, tag));
}

WriteResult close_tag(OutputSink& sink, int indent, std::string_view tag) {
  return put(sink, fmt::format("{:{}}</{}>\n", "", indent, tag));
}

// Line breaks are removed without a space in their place, so words on either side stay apart only
// if the citation already has a space there.
std::string joined_citation(std::uint8_t program) {
  std::string out;
  for (char c : citation(program))
    if (c != '\n') out.push_back(c);
  return out;
}

// Numbers above 4 are clamped to the last name, which keeps the lookup inside the table: 7 yields
// tlsearchx.
std::string_view program_name(std::uint8_t program) { return kProgramNames[program > 4 ? 4 : program]; }

// `number` is the HSP's one-based position within its hit. Bit score and e-value are rounded to
// six significant digits, while the other numbers are printed as stored.
WriteResult write_hsp(OutputSink& sink, const HspEntry& h, std::size_t number) {
  if (auto e = open_tag(sink, 4, "Hsp")) return e;
  if (auto e = element(sink, 6, "Hsp_num", number)) return e;
  if (auto e = element(sink, 6, "Hsp_bit-score", ncbi_xml_real_6sig(h.bit_score))) return e;
  if (auto e = element(sink, 6, "Hsp_score", h.score)) return e;
  if (auto e = element(sink, 6, "Hsp_evalue", ncbi_xml_real_6sig(h.evalue))) return e;
  if (auto e = element(sink, 6, "Hsp_query-from", h.query_from)) return e;
  if (auto e = element(sink, 6, "Hsp_query-to", h.query_to)) return e;
  if (auto e = element(sink, 6, "Hsp_hit-from", h.hit_from)) return e;
  if (auto e = element(sink, 6, "Hsp_hit-to", h.hit_to)) return e;
  if (auto e = element(sink, 6, "Hsp_query-frame", static_cast<int>(h.query_frame))) return e;
  if (auto e = element(sink, 6, "Hsp_hit-frame", static_cast<int>(h.hit_frame))) return e;
  if (auto e = element(sink, 6, "Hsp_identity", h.identity)) return e;
  if (auto e = element(sink, 6, "Hsp_positive", h.positive)) return e;
  if (auto e = element(sink, 6, "Hsp_gaps", h.gaps)) return e;
  if (auto e = element(sink, 6, "Hsp_align-len", h.align_len)) return e;
  if (auto e = element(sink, 6, "Hsp_qseq", xml_escape(h.qseq))) return e;
  if (auto e = element(sink, 6, "Hsp_hseq", xml_escape(h.hseq))) return e;
  if (auto e = element(sink, 6, "Hsp_midline", xml_escape(h.midline))) return e;
  return close_tag(sink, 4, "Hsp");
}

WriteResult write_hit(OutputSink& sink, const HitEntry& hit, std::size_t number) {
  // The accession below is derived from the same choice of id, so Hit_id and Hit_accession stay
  // consistent.
  const std::string& id = hit.xml_id.empty() ? hit.id : hit.xml_id;
  if (auto e = open_tag(sink, 0, "Hit")) return e;
  if (auto e = element(sink, 2, "Hit_num", number)) return e;
  if (auto e = element(sink, 2, "Hit_id", xml_escape(id))) return e;
  if (auto e = element(sink, 2, "Hit_def", xml_escape(hit.title))) return e;
  if (auto e = element(sink, 2, "Hit_accession", xml_escape(extract_accession(id)))) return e;
  if (auto e = element(sink, 2, "Hit_len", hit.len)) return e;
  if (auto e = open_tag(sink, 2, "Hit_hsps")) return e;
  for (std::size_t j = 0; j < hit.hsps.size(); ++j)
    if (auto e = write_hsp(sink, hit.hsps[j], j + 1)) return e;
  if (auto e = close_tag(sink, 2, "Hit_hsps")) return e;
  return close_tag(sink, 0, "Hit");
}

}  // namespace

// Works in one pass over the input, so the ampersand of an inserted entity is not escaped again. A
// second call on the result would escape it, so apply this once, at the point of output.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Splits the id at each bar. The result is a view into `id`, whose storage must outlive it. For
// example "gnl|db|X1.2" gives "X1.2", "ref|NP_1.2|" gives "NP_1", and "seq1.2", having no bar,
// comes back whole.
std::string_view extract_accession(std::string_view id) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = id.find('|', start);
    if (bar == std::string_view::npos) {
      fields.push_back(id.substr(start));
      break;
    }
    fields.push_back(id.substr(start, bar - start));
    start = bar + 1;
  }
  // Has to come before the general case, which would return the second field of a gnl id. The
  // third field keeps its dot suffix.
  if (fields.size() >= 3 && fields[0] == "gnl") return fields[2];
  if (fields.size() >= 2) {
    const std::string_view f = fields[1];
    // Only the part after the last dot goes, so "A.1.2" becomes "A.1".
    const std::size_t dot = f.rfind('.');
    return dot == std::string_view::npos ? f : f.substr(0, dot);
  }
  return id;
}

// Without a decimal point the zeros carry value, so "100" stays, while "1.500" becomes "1.5" and
// "2.000" becomes "2". Expects fixed notation, since zeros ending an exponent would be cut as
// well.
std::string trim_zeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string format_g(double x, int precision) {
  // Negative zero compares equal too, so it prints without a sign.
  if (x == 0.0) return "0";
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return base::format_g(x, precision);
}

// Catches NaN and the infinities before format_g, which would spell them in lower case.
std::string ncbi_xml_real(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  return format_g(x, 15);
}

// Rounds by way of text: the value is printed with precision 6, read back as a double and printed
// again with precision 15. The digits are those of the short form, but the notation is the one
// used for the long form.
std::string ncbi_xml_real_6sig(double x) {
  if (std::isnan(x) || std::isinf(x)) return ncbi_xml_real(x);
  const std::string six = format_g(x, 6);
  return ncbi_xml_real(std::strtod(six.c_str(), nullptr));
}

WriteResult write_parameters(const LsearchResults& report, OutputSink& sink) {
  if (auto e = open_tag(sink, 4, "Parameters")) return e;
  // The expect element is written in both branches because its place differs: first for program 0,
  // after the matrix otherwise. A report without a matrix name leaves the matrix element out.
  if (report.program == 0) {
    if (auto e = element(sink, 6, "Parameters_expect", ncbi_xml_real(report.expect))) return e;
    if (auto e = element(sink, 6, "Parameters_sc-match", report.reward)) return e;
    if (auto e = element(sink, 6, "Parameters_sc-mismatch", report.penalty)) return e;
  } else {
    if (report.matrix) {
      if (auto e = element(sink, 6, "Parameters_matrix", xml_escape(*report.matrix))) return e;
    }
    if (auto e = element(sink, 6, "Parameters_expect", ncbi_xml_real(report.expect))) return e;
  }
  if (auto e = element(sink, 6, "Parameters_gap-open", report.gap_open)) return e;
  if (auto e = element(sink, 6, "Parameters_gap-extend", report.gap_extend)) return e;
  if (auto e = element(sink, 6, "Parameters_filter", xml_escape(report.filter))) return e;
  return close_tag(sink, 4, "Parameters");
}

// Writes only to the given sink, so calls with different sinks can run side by side. `number` is
// one-based and also forms the "Query_n" id, so it must follow the query's position in the report.
// Database totals come from the report, the other statistics from `q`.
WriteResult write_iteration(const LsearchResults& report, OutputSink& sink, const QueryResults& q,
                            std::size_t number) {
  if (auto e = open_tag(sink, 0, "Iteration")) return e;
  if (auto e = element(sink, 2, "Iteration_iter-num", number)) return e;
  if (auto e = element(sink, 2, "Iteration_query-ID", fmt::format("Query_{}", number))) return e;
  if (auto e = element(sink, 2, "Iteration_query-def", xml_escape(q.query_def))) return e;
  if (auto e = element(sink, 2, "Iteration_query-len", q.query_len)) return e;
  if (auto e = open_tag(sink, 0, "Iteration_hits")) return e;
  for (std::size_t k = 0; k < q.hits.size(); ++k)
    if (auto e = write_hit(sink, q.hits[k], k + 1)) return e;
  if (auto e = close_tag(sink, 0, "Iteration_hits")) return e;
  if (auto e = open_tag(sink, 2, "Iteration_stat")) return e;
  if (auto e = open_tag(sink, 4, "Statistics")) return e;
  if (auto e = element(sink, 6, "Statistics_db-num", report.db_num_seqs)) return e;
  if (auto e = element(sink, 6, "Statistics_db-len", report.db_len)) return e;
  if (auto e = element(sink, 6, "Statistics_hsp-len", q.hsp_len)) return e;
  if (auto e = element(sink, 6, "Statistics_eff-space", q.eff_space)) return e;
  if (auto e = element(sink, 6, "Statistics_kappa", ncbi_xml_real(q.kappa))) return e;
  if (auto e = element(sink, 6, "Statistics_lambda", ncbi_xml_real(q.lambda))) return e;
  if (auto e = element(sink, 6, "Statistics_entropy", ncbi_xml_real(q.entropy))) return e;
  if (auto e = close_tag(sink, 4, "Statistics")) return e;
  if (auto e = close_tag(sink, 2, "Iteration_stat")) return e;
  return close_tag(sink, 0, "Iteration");
}

namespace {

// Queries whose Iterations are made side by side before they are written in order: a few
// megabytes of text for thousands of proteins against a models' database.
constexpr std::size_t kIterationWindow = 256;

// The Iterations one after the other, or, with a pool of two threads or more, each made on
// the pool into its own text (a text sink refuses nothing) and written in query order.
WriteResult write_iterations(const LsearchResults& report, OutputSink& sink, base::ThreadPool* pool) {
  const std::size_t n = report.queries.size();
  if (pool == nullptr || pool->threads() < 2 || n < 2) {
    for (std::size_t q = 0; q < n; ++q)
      if (auto e = write_iteration(report, sink, report.queries[q], q + 1)) return e;
    return std::nullopt;
  }
  // At least two queries remain here, so the step of the loop below cannot be zero. For 600
  // queries there are 256 buffers, and the rounds cover 256, 256 and 88 queries.
  std::vector<StringSink> texts(std::min(n, kIterationWindow));
  std::vector<WriteResult> failures(texts.size());
  for (std::size_t begin = 0; begin < n; begin += texts.size()) {
    const std::size_t count = std::min(texts.size(), n - begin);
    // Each task touches only its own slots of `texts` and `failures`, so no lock is needed. The
    // loop after it relies on parallel_for returning only when the tasks are done.
    pool->parallel_for(count, [&](std::size_t i) {
      // Buffers are reused from round to round; without this the previous round's text would be
      // written again.
      texts[i].text.clear();
      failures[i] = write_iteration(report, texts[i], report.queries[begin + i], begin + i + 1);
    });
    for (std::size_t i = 0; i < count; ++i) {
      // Earlier queries have already reached the sink when an error returns here, just as on the
      // sequential path.
      if (failures[i]) return failures[i];
      if (auto e = put(sink, texts[i].text)) return e;
    }
  }
  return std::nullopt;
}

}  // namespace

WriteResult format_xml(const LsearchResults& report, OutputSink& sink, base::ThreadPool* pool) {
  if (auto e = put(sink, "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n")) return e;
  if (auto e = put(sink, kDocType)) return e;
  if (auto e = open_tag(sink, 0, "LsearchOutput")) return e;
  if (auto e = element(sink, 2, "LsearchOutput_program", program_name(report.program))) return e;
  if (auto e = element(sink, 2, "LsearchOutput_version", xml_escape(report.version_string()))) return e;
  if (auto e = element(sink, 2, "LsearchOutput_reference", xml_escape(joined_citation(report.program)))) return e;
  if (auto e = element(sink, 2, "LsearchOutput_db", xml_escape(report.db_name))) return e;
  // The header repeats the first query's data, and its id matches the one write_iteration builds
  // for number 1. Without queries these three elements are left out, but the iterations element is
  // still written.
  if (!report.queries.empty()) {
    const QueryResults& first = report.queries.front();
    if (auto e = element(sink, 2, "LsearchOutput_query-ID", "Query_1")) return e;
    if (auto e = element(sink, 2, "LsearchOutput_query-def", xml_escape(first.query_def))) return e;
    if (auto e = element(sink, 2, "LsearchOutput_query-len", first.query_len)) return e;
  }
  if (auto e = open_tag(sink, 2, "LsearchOutput_param")) return e;
  if (auto e = write_parameters(report, sink)) return e;
  if (auto e = close_tag(sink, 2, "LsearchOutput_param")) return e;
  if (auto e = open_tag(sink, 0, "LsearchOutput_iterations")) return e;
  if (auto e = write_iterations(report, sink, pool)) return e;
  if (auto e = close_tag(sink, 0, "LsearchOutput_iterations")) return e;
  return close_tag(sink, 0, "LsearchOutput");
}

}  // namespace orvan::search::cli
