/*
 * Writes a search report as pairwise text. format_pairwise emits the header, then one section per
 * query, then the database and scoring footer; within a section a one-line summary of each hit
 * comes before the alignments, which are cut into rows of 60 columns. Text goes straight to the
 * sink piece by piece, and the first write error is returned up through the callers, so a failed
 * report may already be partly written. The number helpers hold no state and only shape values for
 * display.
 */
#include "orvan/search/cli/pairwise.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "cli/utf8.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/search/cli/tabular.hpp"

namespace orvan::search::cli {
namespace {

constexpr std::string_view kCitationGreedy =
    "Zheng Zhang, Scott Schwartz, Lukas Wagner, and Webb Miller (2000),\n"
    "\"A greedy algorithm for aligning DNA sequences\",\n"
    "J Comput Biol 2000; 7(1-2):203-14.";
constexpr std::string_view kCitationGapped =
    "Stephen F. Altschul, Thomas L. Madden, Alejandro A. Schaffer,\n"
    "Jinghui Zhang, Zheng Zhang, Webb Miller, and David J. Lipman (1997),\n"
    "\"Gapped-alignment and position-specific iterated protein database search programs\", "
    "Nucleic Acids Res. 25:3389-3402.";

constexpr std::size_t kChunk = 60;
constexpr std::size_t kDescMax = 66;
// A description over 66 bytes is cut to 63 at most, so that the three dots bring it back to no
// more than 66.
constexpr std::size_t kDescCut = 63;

// An empty result means success, which is why callers write "if (auto e = put(...)) return e" to
// stop at the first failure.
WriteResult put(OutputSink& sink, std::string_view text) {
  if (auto err = sink.write(text)) return FormatError::io(std::move(*err));
  return std::nullopt;
}

// Left-aligned in `width` characters.
std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  // The width is counted in characters, not bytes: "é" takes two bytes but one column. Text
  // already as wide as the column is returned whole.
  const std::size_t n = utf8::char_count(text);
  if (n < width) out.append(width - n, ' ');
  return out;
}

// Halves round away from zero: 1 of 8 is 12.5 and gives 13. A zero whole does not trap, as the
// division is in floating point: 0/0 is NaN and gives 0, while a positive part over 0 is infinite
// and gives the largest int32.
std::int32_t rounded_percent(std::int32_t part, std::int32_t whole) {
  const double v = std::round(static_cast<double>(part) / static_cast<double>(whole) * 100.0);
  if (std::isnan(v)) return 0;
  // The range is checked before the cast, because converting an out-of-range double to an integer
  // is undefined.
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::size_t count_residues(std::string_view chunk) {
  return static_cast<std::size_t>(std::count_if(chunk.begin(), chunk.end(), [](char c) { return c != '-'; }));
}

std::string_view chunk_of(std::string_view text, std::size_t begin, std::size_t end) {
  // substr throws when its start lies past the end. This test gives an empty piece instead when
  // the subject or midline is shorter than the query row being printed.
  if (begin >= text.size()) return {};
  return text.substr(begin, std::min(end, text.size()) - begin);
}

// A chunk cut inside a multi-byte character is written as empty text.
std::string_view printable(std::string_view chunk) { return base::utf8::is_valid(chunk) ? chunk : std::string_view{}; }

WriteResult write_blocks(const HspEntry& h, OutputSink& sink) {
  // Hit coordinates enter by absolute value, and the largest of the four fixes one column width
  // for all rows, so query and subject lines stay aligned.
  const long long largest = std::max({static_cast<long long>(h.query_from), static_cast<long long>(h.query_to),
                                         std::llabs(static_cast<long long>(h.hit_from)),
                                         std::llabs(static_cast<long long>(h.hit_to))});
  // Digits of the largest coordinate: 1234 has a log10 of about 3.09, floored to 3, plus 1 gives
  // 4. The logarithm is not taken for zero or less, where the width is 1.
  const int w = largest <= 0 ? 1 : static_cast<int>(std::floor(std::log10(static_cast<double>(largest)))) + 1;
  // A subject range that runs downwards marks the reverse strand, so its positions are counted
  // down.
  const std::int64_t d = h.hit_to < h.hit_from ? -1 : 1;
  std::int64_t qpos = h.query_from;
  std::int64_t spos = h.hit_from;
  // The 9 covers the 7 characters of "Query  " and the 2 spaces after the coordinate, which puts
  // the midline under the residues.
  const std::string indent(static_cast<std::size_t>(w) + 9, ' ');
  for (std::size_t c = 0; c < h.qseq.size(); c += kChunk) {
    const std::size_t end = std::min(c + kChunk, h.qseq.size());
    const std::string_view qc = chunk_of(h.qseq, c, end);
    const std::string_view hc = chunk_of(h.hseq, c, end);
    const std::string_view mc = chunk_of(h.midline, c, end);
    const auto nq = static_cast<std::int64_t>(count_residues(qc));
    const auto ns = static_cast<std::int64_t>(count_residues(hc));
    // Gaps consume no coordinate, so the end comes from the residue count, not the row length: 60
    // columns with 2 gaps starting at 1 end at 58, and the next row starts at 59.
    if (auto e = put(sink, fmt::format("Query  {:<{}}  {}  {}\n", qpos, w, printable(qc), qpos + nq - 1))) return e;
    if (auto e = put(sink, fmt::format("{}{}\n", indent, printable(mc)))) return e;
    // On the reverse strand a gapless row of 60 starting at 500 ends at 441, and the next one
    // starts at 440.
    if (auto e = put(sink, fmt::format("Sbjct  {:<{}}  {}  {}\n", spos, w, printable(hc), spos + (ns - 1) * d)))
      return e;
    if (auto e = put(sink, "\n")) return e;
    qpos += nq;
    spos += ns * d;
  }
  return std::nullopt;
}

WriteResult write_hsp(const LsearchResults& report, const HspEntry& h, OutputSink& sink) {
  if (auto e = put(sink, "\n")) return e;
  if (auto e = put(sink, fmt::format(" Score = {} bits ({}),  Expect = {}\n", format_bitscore(h.bit_score), h.score,
                                     format_evalue(h.evalue))))
    return e;
  if (auto e = put(sink, fmt::format(" Identities = {}/{} ({}%), Gaps = {}/{} ({}%)\n", h.identity, h.align_len,
                                     rounded_percent(h.identity, h.align_len), h.gaps, h.align_len,
                                     rounded_percent(h.gaps, h.align_len))))
    return e;
  if (report.program == 0) {
    // The query strand is read from the sign of its frame, but the subject strand from the order
    // of its coordinates, the same test that write_blocks uses for its direction.
    if (auto e = put(sink, fmt::format(" Strand={}/{}\n", h.query_frame < 0 ? "Minus" : "Plus",
                                       h.hit_to < h.hit_from ? "Minus" : "Plus")))
      return e;
  } else if (report.program == 2 || report.program == 4) {
    if (auto e = put(sink, fmt::format(" Frame = {}\n", static_cast<int>(h.query_frame)))) return e;
  }
  if (auto e = put(sink, "\n")) return e;
  // An HSP that carries no aligned text still gets its score lines, just no rows.
  if (!h.qseq.empty()) return write_blocks(h, sink);
  return std::nullopt;
}

std::string constants_line(double lambda, double k, double h) {
  return fmt::format("{:>8}{:>9}{:>9} \n", format_ka_value(lambda), format_ka_value(k), format_ka_value(h));
}

WriteResult write_query(const LsearchResults& report, const QueryResults& q, OutputSink& sink) {
  if (auto e = put(sink, fmt::format("\nQuery= {}\n", q.query_id))) return e;
  if (auto e = put(sink, "\n")) return e;
  if (auto e = put(sink, fmt::format("Length={}\n", q.query_len))) return e;
  // A query without hits gets the notice in place of the table and alignments; the statistics
  // below are written in both cases.
  if (q.hits.empty()) {
    if (auto e = put(sink, "\n\n***** No significant similarity found. *****\n\n")) return e;
  } else {
    if (auto e = put(sink, fmt::format("{}Score{}E\n", std::string(70, ' '), std::string(5, ' ')))) return e;
    if (auto e = put(sink, fmt::format("Sequences producing significant alignments:{}(Bits)  Value\n\n",
                                       std::string(26, ' '))))
      return e;
    for (const auto& hit : q.hits) {
      std::string desc = hit.id + " " + hit.title;
      // The length is tested in bytes, and the cut falls on a character boundary, so fewer than 63
      // bytes may remain when a multi-byte character straddles that point.
      if (desc.size() > kDescMax) desc = std::string(utf8::prefix_at_boundary(desc, kDescCut)) + "...";
      if (auto e = put(sink, fmt::format("{}  {}  {}\n", pad_right(desc, 68),
                                         pad_right(format_bitscore(hit.best_bitscore()), 6),
                                         format_evalue(hit.best_evalue()))))
        return e;
    }
    if (auto e = put(sink, "\n")) return e;
    for (const auto& hit : q.hits) {
      if (auto e = put(sink, fmt::format("\n>{} {}\n", hit.id, hit.title))) return e;
      // A negative length is shown as 0; cast directly to unsigned, -1 would print as a number of
      // twenty digits.
      if (auto e = put(sink, fmt::format("Length={}\n", format_number(static_cast<std::uint64_t>(
                                                            std::max<std::int32_t>(hit.len, 0))))))
        return e;
      for (const auto& h : hit.hsps)
        if (auto e = write_hsp(report, h, sink)) return e;
    }
  }
  if (auto e = put(sink, "Lambda      K        H\n")) return e;
  // The ungapped constants are shared by the whole report, whereas the gapped ones further down
  // belong to this query.
  if (auto e = put(sink, constants_line(report.ungapped_lambda, report.ungapped_k, report.ungapped_h))) return e;
  if (auto e = put(sink, "\n")) return e;
  if (auto e = put(sink, "Gapped\n")) return e;
  if (auto e = put(sink, "Lambda      K        H\n")) return e;
  if (auto e = put(sink, constants_line(q.lambda, q.kappa, q.entropy))) return e;
  if (auto e = put(sink, "\n")) return e;
  if (auto e = put(sink, fmt::format("Effective search space used: {}\n", q.eff_space))) return e;
  if (auto e = put(sink, "\n")) return e;
  return put(sink, "\n");
}

}  // namespace

std::string format_number(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: in 1234567 that
    // is before the 2 (6 left) and the 5 (3 left), giving 1,234,567. The test on i prevents a
    // leading comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string format_ka_value(double v) {
  if (v > 0.0 && std::isfinite(v)) {
    // Keeps three significant digits for values below 100: 0.267 has a floored log10 of -1 and
    // gets 3 decimals, 0.041 has -2 and gets 4, 1.37 has 0 and gets 2. From 100 upwards the count
    // stops at 0 decimals.
    const int decimals = std::max(2 - static_cast<int>(std::floor(std::log10(v))), 0);
    return fixed_text(v, decimals);
  }
  // Zero, negative and non-finite values have no usable logarithm here, so they take a fixed 3
  // decimals.
  return fixed_text(v, 3);
}

std::string_view citation(std::uint8_t program) { return program == 0 ? kCitationGreedy : kCitationGapped; }

WriteResult format_pairwise(const LsearchResults& report, OutputSink& sink) {
  if (auto e = put(sink, fmt::format("{} {}\n\n", program_label(report.program), report.version))) return e;
  if (auto e = put(sink, "\n")) return e;
  if (auto e = put(sink, fmt::format("Reference: {}\n\n", citation(report.program)))) return e;
  if (auto e = put(sink, "\n")) return e;
  if (auto e = put(sink, fmt::format("Database: {}\n", report.db_title))) return e;
  if (auto e = put(sink, fmt::format("           {} sequences; {} total letters\n", format_number(report.db_num_seqs),
                                     format_number(report.db_len))))
    return e;
  if (auto e = put(sink, "\n")) return e;
  for (const auto& q : report.queries)
    if (auto e = write_query(report, q, sink)) return e;
  if (auto e = put(sink, fmt::format("  Database: {}\n", report.db_title))) return e;
  if (auto e = put(sink, fmt::format("  Number of letters in database: {}\n", format_number(report.db_len)))) return e;
  if (auto e = put(sink, fmt::format("  Number of sequences in database:  {}\n", report.db_num_seqs))) return e;
  if (report.program == 1 || report.program == 2 || report.program == 3) {
    // BLOSUM62 is printed when the report carries no matrix name.
    if (auto e = put(sink, fmt::format("\n\nMatrix: {}\n", report.matrix.value_or("BLOSUM62")))) return e;
    return put(sink, fmt::format("Gap Penalties: Existence: {}, Extension: {}\n", report.gap_open, report.gap_extend));
  }
  return put(sink, fmt::format("\n\nMatrix: lsearchn matrix {} {}\n", report.reward, report.penalty));
}

}  // namespace orvan::search::cli
