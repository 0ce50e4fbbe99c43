// Tabular, pairwise, JSON, SAM, PAF and taxonomy lines of the protein search.
#include <cmath>
#include <cstdio>
#include <limits>

#include "orvan/base/error.hpp"
#include "orvan/base/numfmt.hpp"
#include "orvan/base/quoted.hpp"
#include "orvan/protscan/output.hpp"

namespace orvan::protscan {

namespace {

// Renders one protein alignment at a time as text, in tabular, pairwise, JSON, SAM, PAF and
// taxonomy form. The functions return strings and keep no state, so they can be called in any
// order and the caller does the writing. Their common input is an Hsp with zero-based, half-open
// ranges, and each format decides whether to shift the starts to one-based. Gap letters in its
// transcript are seen from the query: 'D' uses up a query residue and 'I' a subject residue.
std::int32_t to_i32_saturating(double v) {
  // NaN fails both comparisons below, and converting it or an out-of-range double to an integer is
  // undefined, so these cases are settled before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

std::string tab_join(std::initializer_list<std::string> fields) {
  std::string out;
  for (const auto& f : fields) {
    if (!out.empty()) out += '\t';
    out += f;
  }
  out += '\n';
  return out;
}

std::string s(std::int64_t v) { return std::to_string(v); }

}  // namespace

OutputFormatKind output_format_from_code(std::int32_t code) {
  // Listed codes are let through one by one because the cast would accept any number, including
  // one that names no format.
  switch (code) {
    case 0:
    case 5:
    case 6:
    case 100:
    case 101:
    case 102:
    case 103:
    case 104:
      return static_cast<OutputFormatKind>(code);
    default:
      throw base::Error("Invalid output format code: " + std::to_string(code));
  }
}

std::string format_default_line(const TabularLineInput& in) {
  const Hsp& h = in.hsp;
  std::string pident = "0.0";
  if (h.length >= 1) {
    const double x = static_cast<double>(h.identities) / static_cast<double>(h.length) * 100;
    // Only an exact 100 is printed without a decimal: 200 of 200 gives "100", while 199 of 200
    // gives "99.5".
    pident = x == 100 ? "100" : base::format_fixed(x, 1);
  }
  // Adding 1 to the start alone turns a half-open range into one-based inclusive positions: [0,
  // 50) becomes 1 to 50.
  return tab_join({std::string(in.qseqid), std::string(in.sseqid), pident, s(h.length), s(h.mismatches),
                   s(h.gap_openings), s(h.query_range.begin + 1), s(h.query_range.end), s(h.subject_range.begin + 1),
                   s(h.subject_range.end), format_g_lsearch(h.evalue), format_g_lsearch(h.bit_score)});
}

std::string format_pairwise_header() { return "LSEARCHP 2.3.0+\n\n\n"; }

std::string format_query_intro(std::string_view title, std::size_t length) {
  return "Query= " + std::string(title) + "\n\nLength=" + std::to_string(length) + "\n";
}

std::string format_pairwise(const Hsp& h, std::string_view, std::string_view subject_title,
                            std::size_t subject_length) {
  // Positives are raised to at least the identities, so the report never shows fewer positives
  // than identical pairs.
  const std::int32_t L = h.length, I = h.identities, G = h.gaps, P = std::max(h.positives, h.identities);
  // A length below 1 is replaced by 1 to keep the percentages from dividing by zero.
  const double D = L >= 1 ? L : 1;
  const std::int32_t pI = L >= 1 ? to_i32_saturating(std::round(static_cast<double>(I) / L * 100)) : 0;
  const std::int32_t pP = to_i32_saturating(std::round(P / D * 100));
  const std::int32_t pG = to_i32_saturating(std::round(G / D * 100));
  std::string out = ">" + std::string(subject_title) + "\nLength=" + std::to_string(subject_length) + "\n\n";
  out += " Score = " + format_g_lsearch(h.bit_score) + " bits (" + s(h.score) +
         "),  Expect = " + format_g_lsearch(h.evalue) + "\n";
  out += " Identities = " + s(I) + "/" + s(L) + " (" + s(pI) + "%), Positives = " + s(P) + "/" + s(L) + " (" + s(pP) +
         "%), Gaps = " + s(G) + "/" + s(L) + " (" + s(pG) + "%)\n\n";
  return out;
}

// Replays the transcript in rows of at most width columns, with a middle line between query and
// subject. The width must be above zero, or the loop would never advance. Both sequences have to
// be the ones the ranges index into.
std::string format_alignment_block_with_matrix(const Hsp& h, Residues query, Residues subject, std::size_t width,
                                               const ScoreMatrix* matrix) {
  if (h.transcript.empty()) return {};
  const auto widest =
      std::max(static_cast<std::uint32_t>(h.query_range.end), static_cast<std::uint32_t>(h.subject_range.end));
  // Digits of the larger end position, which is enough for every start as well. The pad is W + 9
  // because "Query  " takes 7 columns and the gap after the number 2, which puts the middle line
  // right under the residues.
  const std::size_t W = std::to_string(widest).size();
  const std::string pad(W + 9, ' ');
  auto right = [W](std::int64_t v) {
    std::string t = std::to_string(v);
    return std::string(t.size() < W ? W - t.size() : 0, ' ') + t;
  };
  // These carry over from row to row and point at the next unused residue. After a row they equal
  // its one-based last position, so they are printed without adding 1. A row holding only gaps on
  // one side shows an end one below its start.
  std::int64_t qi = h.query_range.begin, si = h.subject_range.begin;
  std::string out;
  for (std::size_t start = 0; start < h.transcript.size(); start += width) {
    const std::size_t end = std::min(h.transcript.size(), start + width);
    const std::int64_t q_start = qi + 1, s_start = si + 1;
    std::string ql, sl, ml;
    for (std::size_t k = start; k < end; ++k) {
      const std::uint8_t op = h.transcript[k];
      if (op == 'M' || op == 'X') {
        const char q = residue_letter(query[static_cast<std::size_t>(qi)]);
        const char t = residue_letter(subject[static_cast<std::size_t>(si)]);
        ql += q;
        sl += t;
        // A match whose two letters differ in print leaves a blank. A mismatch gets '+' for a
        // matrix score of 1 or more, and a blank when no matrix was given.
        if (op == 'M')
          ml += q == t ? q : ' ';
        else
          ml += matrix && matrix->row(static_cast<std::uint8_t>(query[static_cast<std::size_t>(
                              qi)]))[static_cast<std::uint8_t>(subject[static_cast<std::size_t>(si)]) & 31] >= 1
                    ? '+'
                    : ' ';
        ++qi, ++si;
      } else if (op == 'D') {
        ql += residue_letter(query[static_cast<std::size_t>(qi++)]);
        sl += '-';
        ml += ' ';
      } else if (op == 'I') {
        ql += '-';
        sl += residue_letter(subject[static_cast<std::size_t>(si++)]);
        ml += ' ';
      }
    }
    out += "Query  " + right(q_start) + "  " + ql + " " + std::to_string(qi) + "\n";
    out += pad + ml + "\n";
    out += "Sbjct  " + right(s_start) + "  " + sl + " " + std::to_string(si) + "\n\n";
  }
  return out;
}

// Without a matrix, mismatches with a positive score are not marked with '+'.
std::string format_alignment_block(const Hsp& hsp, Residues query, Residues subject, std::size_t width) {
  return format_alignment_block_with_matrix(hsp, query, subject, width, nullptr);
}

// Between the quotes the caller writes; backspace and form feed as \u0008 and \u000c, bytes past
// ASCII as they are.
std::string json_escape(std::string_view text) { return base::escaped_text(text, {.quotes = false}); }

std::string format_json(const Hsp& h, std::string_view qseqid, std::string_view sseqid) {
  const double pident = h.length < 1 ? 0.0 : static_cast<double>(h.identities) * 100 / static_cast<double>(h.length);
  return "{\"qseqid\":\"" + json_escape(qseqid) + "\",\"sseqid\":\"" + json_escape(sseqid) +
         "\",\"pident\":" + base::format_fixed(pident, 2) + ",\"length\":" + s(h.length) +
         ",\"mismatch\":" + s(h.mismatches) + ",\"gapopen\":" + s(h.gap_openings) +
         ",\"qstart\":" + s(h.query_range.begin + 1) + ",\"qend\":" + s(h.query_range.end) +
         ",\"sstart\":" + s(h.subject_range.begin + 1) + ",\"send\":" + s(h.subject_range.end) +
         ",\"evalue\":" + format_g_lsearch(h.evalue) + ",\"bitscore\":" + format_g_lsearch(h.bit_score) +
         ",\"score\":" + s(h.score) + "}";
}

std::string sam_header() { return "@HD\tVN:1.6\tSO:unsorted\tGO:query\n@PG\tID:protscan\tPN:protscan\tVN:0.4.1\n"; }

// Run-length encodes the transcript, folding mismatches into 'M': MMXDDI becomes 3M2I1D.
std::string sam_cigar(const Hsp& h) {
  std::string out;
  char run_op = 0;
  std::size_t run = 0;
  for (const std::uint8_t op : h.transcript) {
    // The gap letters swap because SAM names them from the reference: a query residue facing a gap
    // is an insertion there.
    const char c = (op == 'M' || op == 'X') ? 'M' : op == 'D' ? 'I' : op == 'I' ? 'D' : 0;
    if (c == 0) continue;
    if (c != run_op && run > 0) {
      out += std::to_string(run) + run_op;
      run = 0;
    }
    run_op = c;
    ++run;
  }
  if (run > 0) out += std::to_string(run) + run_op;
  // An alignment without a transcript is written as one ungapped run of its length.
  if (out.empty()) out = std::to_string(h.length) + "M";
  return out;
}

// Mapping quality 255 means not available in SAM. The mate fields, sequence and qualities hold
// their placeholders, and the edit distance NM is mismatches plus gaps.
std::string format_sam(const Hsp& h, std::string_view qseqid, std::string_view sseqid, std::uint16_t flag) {
  return tab_join({std::string(qseqid), std::to_string(flag), std::string(sseqid), s(h.subject_range.begin + 1), "255",
                   sam_cigar(h), "*", "0", "0", "*", "*", "AS:i:" + s(h.score), "NM:i:" + s(h.mismatches + h.gaps)});
}

// PAF counts from zero with an open end, so the ranges go out unshifted, unlike in the tabular and
// SAM lines. The strand is fixed at "+", and 255 stands for a missing mapping quality.
std::string format_paf(const Hsp& h, std::string_view qseqid, std::size_t query_length, std::string_view sseqid,
                       std::size_t subject_length) {
  return tab_join({std::string(qseqid), std::to_string(query_length), s(h.query_range.begin), s(h.query_range.end), "+",
                   std::string(sseqid), std::to_string(subject_length), s(h.subject_range.begin),
                   s(h.subject_range.end), s(h.identities), s(h.length), "255"});
}

std::string format_taxon(const Hsp& h, std::string_view qseqid, std::int32_t taxon) {
  return std::string(qseqid) + "\t" + std::to_string(taxon) + "\t" + format_g_lsearch(h.evalue) + "\n";
}

}  // namespace orvan::protscan
