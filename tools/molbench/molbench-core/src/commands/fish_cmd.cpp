/*
 * Finds where short query sequences align within the records of FASTA/FASTQ inputs, by local
 * alignment with affine gaps. The hit table goes to standard error, the records can pass through
 * to the output, and the hits can also be written as BAM. FishCommand fills one FishOpts and calls
 * run_fish for each input. The state built on the first call carries queries, header flag, record
 * count and collected alignments from one input to the next. finish_fish must come after the last
 * input, because the BAM header lists the references of all records ahead of the first alignment.
 */
#include "fish_cmd.hpp"

#include <htslib/bgzf.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <orvan/base/error.hpp>
#include <orvan/base/nucleotide.hpp>
#include <orvan/base/output_set.hpp>
#include <orvan/base/utf8.hpp>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "search_area.hpp"
#include "search_text.hpp"

namespace orvan::molbench {

namespace {

// The code is a row or column of the 5 x 5 score table in fish_sw_align, so upper and lower case
// score alike. -1 marks a letter the aligner refuses, N among them.
int letter_code(char c) {
  switch (c) {
    case '-':
      return 0;
    case 'A':
    case 'a':
      return 1;
    case 'C':
    case 'c':
      return 2;
    case 'G':
    case 'g':
      return 3;
    case 'T':
    case 't':
      return 4;
    default:
      return -1;
  }
}

// A quote, a backslash or a byte outside printable ASCII is shown in hex, so the error message
// stays readable: a line feed gives '\x0a'.
std::string show_letter(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u <= 0x7e && c != '\\' && c != '\'') return std::string("'") + c + "'";
  static const char* hex = "0123456789abcdef";
  return std::string("'\\x") + hex[u >> 4] + hex[u & 15] + "'";
}

// The position reported is the index in `s` itself, not counted from `from`. For a reference that
// means the position within the aligned window, not within the record.
void check_letters(std::string_view s, std::size_t from, const char* which) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (letter_code(s[i]) < 0)
      throw base::Error("align: illegal letter " + show_letter(s[i]) + " at position " + std::to_string(i) + " in " +
                        which);
}

// The best scores of alignments ending at one table cell: `m` ends with a pair of letters, `u`
// with a reference letter against a gap, `l` with a query letter against a gap. None goes below 0,
// which is what makes the alignment local.
struct Cell {
  std::int64_t m = 0, u = 0, l = 0;
};

// White space of any script around an option's piece (a no-break or ideographic space too).
std::string trim(std::string_view s) { return std::string(base::utf8::trim(s)); }

// Only a blank ends the token; a tab stays in the name. Without a blank, find gives npos and
// substr returns the whole header.
std::string first_token(const std::string& header) { return header.substr(0, header.find(' ')); }

// Converting a double that the integer type cannot hold is undefined in C++, so NaN, negative and
// huge values are settled before the cast. The bound literal rounds to 2^64, hence >= rather than
// >.
std::uint64_t to_unsigned(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// The signed twin of to_unsigned. For values from 0 up to the signed limit both drop the fraction
// alike, which keeps the window start and the offset added to hits equal in fish_pairwise_align.
std::int64_t to_signed(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// An optional sign and decimal digits alone. The digits are checked first because strtoll would
// also take leading white space and stop quietly at trailing text. A number beyond 64 bits ends in
// the same error as bad text.
std::int64_t fish_atoi(const std::string& piece) {
  std::size_t i = 0;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) ++i;
  bool ok = i < piece.size();
  for (std::size_t j = i; ok && j < piece.size(); ++j) ok = piece[j] >= '0' && piece[j] <= '9';
  if (ok) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(piece.c_str(), &end, 10);
    if (errno != ERANGE) return v;
  }
  throw base::Error("strconv.Atoi: parsing \"" + piece + "\": invalid syntax");
}

double parse_float(const std::string& part) {
  if (const auto v = read_decimal_float(part)) return *v;
  throw base::Error("strconv.ParseFloat: parsing \"" + part + "\": invalid syntax");
}

}  // namespace

// Fills the three-layer table row by row, remembers the best end cell, then walks back from it to
// a cell of score 0. The result is one segment per run of pairs or gaps, in sequence order, with
// 0-based half-open ranges in `ref` (a) and `query` (b). With scores 4,-4,-2,-1, AACGTT against
// ACGT gives one segment, a 1-5 and b 0-4, of score 16. Without a positive score, a single default
// FeatPair comes back, so callers get at least one segment.
std::vector<FeatPair> fish_sw_align(std::string_view ref, std::string_view query, const AlnParams& p) {
  const std::size_t R = ref.size(), Q = query.size();
  if (R == 0 || Q == 0) return {FeatPair{}};
  // The first reference letter, then the query, then the rest of the reference: when both
  // sequences hold an illegal letter, this order decides which one the error names.
  check_letters(ref.substr(0, 1), 0, "rSeq");
  check_letters(query, 0, "qSeq");
  check_letters(ref, 1, "rSeq");
  const std::size_t cols = Q + 1;
  // The whole table is kept for the traceback; one that cannot fit is refused before it is
  // touched, since filling it would otherwise end the program abruptly.
  static const long double memory = static_cast<long double>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
  // Computed in long double, since the product may exceed 64 bits. The second part of the test
  // below divides instead of multiplying for the same reason: a wrapped cell count would make a
  // table smaller than the loops write to.
  const long double need = static_cast<long double>(R + 1) * cols * sizeof(Cell);
  if (need > memory * 0.75L || (R + 1) > std::numeric_limits<std::size_t>::max() / sizeof(Cell) / cols)
    throw base::Error("align: the alignment table of " + std::to_string(R) + " x " + std::to_string(Q) +
                      " letters does not fit in memory; search shorter windows with -r/--ranges");
  // Tables of usual size reuse one buffer per thread (every cell but the first row and column is
  // written before it is read, so only those are cleared); larger ones are made for the call.
  constexpr std::size_t kKeptCells = (64u << 20) / sizeof(Cell);
  // A cell takes 24 bytes, so the kept buffer stops at 2796202 cells. A 40-letter query needs 41
  // columns and so uses it for windows of up to 68199 letters.
  thread_local std::vector<Cell> kept;
  std::vector<Cell> own;
  const std::size_t cells = (R + 1) * cols;
  std::vector<Cell>& t = cells <= kKeptCells ? kept : own;
  try {
    // The kept buffer grows and does not shrink, so it may be longer than this call needs and
    // still hold scores of an earlier one.
    if (t.size() < cells) t.resize(cells);
  } catch (const std::bad_alloc&) {
    throw base::Error("align: the alignment table of " + std::to_string(R) + " x " + std::to_string(Q) +
                      " letters does not fit in memory");
  }
  // Rows are `cols` cells apart, a stride that changes with the query length, so old contents of
  // the kept buffer have no meaning here.
  auto at = [&](std::size_t i, std::size_t j) -> Cell& { return t[i * cols + j]; };
  // Row 0 and column 0 are the borders the recurrences read from. Left uncleared, scores of an
  // earlier alignment in the kept buffer would leak into this one.
  for (std::size_t j = 0; j < cols; ++j) at(0, j) = Cell{};
  for (std::size_t i = 1; i <= R; ++i) at(i, 0) = Cell{};
  // Scores by letter code (the letters were checked above).
  static const auto codes = [] {
    std::array<std::uint8_t, 256> c{};
    for (int b = 0; b < 256; ++b)
      c[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(std::max(0, letter_code(static_cast<char>(b))));
    return c;
  }();
  // Two gap characters score 0, a gap character against a letter costs one gap extension, and the
  // rest is match or mismatch.
  std::int64_t table[5][5];
  for (int a = 0; a < 5; ++a)
    for (int b = 0; b < 5; ++b)
      table[a][b] = (a == 0 && b == 0)   ? 0
                    : (a == 0 || b == 0) ? p.gap_extend
                    : a == b             ? p.match_score
                                         : p.mismatch_score;
  auto code = [&](char x) { return codes[static_cast<unsigned char>(x)]; };
  auto sub = [&](char x, char y) -> std::int64_t { return table[code(x)][code(y)]; };
  // A '-' that is already in the input extends a gap at no cost. The fill and the walk back must
  // use the same costs, since the walk finds its way by comparing sums.
  auto gap = [&](char x) -> std::int64_t { return x == '-' ? 0 : p.gap_extend; };
  // The query is coded once, since the inner loop reads it again for each reference row. The
  // buffer is reused between calls, so it is resized and refilled here.
  thread_local std::vector<std::uint8_t> qcodes;
  qcodes.resize(Q);
  for (std::size_t j = 0; j < Q; ++j) qcodes[j] = code(query[j]);
  std::int64_t best = 0;
  std::size_t bi = 0, bj = 0;
  for (std::size_t i = 1; i <= R; ++i) {
    const char x = ref[i - 1];
    const std::int64_t gx = gap(x);
    const std::int64_t* row = table[code(x)];
    for (std::size_t j = 1; j <= Q; ++j) {
      const std::uint8_t yc = qcodes[j - 1];
      const Cell& d = at(i - 1, j - 1);
      // A pair may follow a pair or a gap on either side, so it builds on the best of the three
      // layers of the diagonal cell.
      const std::int64_t best3 = std::max({d.m, d.u, d.l});
      const std::int64_t v = best3 + row[yc];
      Cell& c = at(i, j);
      c.m = v > 0 ? v : 0;
      // An end is accepted only where the pair layer of the diagonal is at least as good as its
      // gap layers. With >=, a later cell of equal score replaces an earlier one, so of two
      // equally good matches the one further along the reference is reported.
      if (v > 0 && d.m == best3 && v >= best) {
        best = v;
        bi = i;
        bj = j;
      }
      const Cell& up = at(i - 1, j);
      // Opening a gap costs gap_open plus the extension for its first letter. With -2 and -1, a
      // gap of three letters costs -2 - 3 = -5. The layers `u` and `l` do not feed each other, so
      // a pair must lie between gaps of opposite kinds.
      c.u = std::max<std::int64_t>({0, up.m + p.gap_open + gx, up.u + gx});
      const Cell& left = at(i, j - 1);
      const std::int64_t gy = yc == 0 ? 0 : p.gap_extend;
      c.l = std::max<std::int64_t>({0, left.m + p.gap_open + gy, left.l + gy});
    }
  }
  // No cell scored above 0, so there is no end to walk back from.
  if (bi == 0 && bj == 0) return {FeatPair{}};

  enum Kind { diagonal, up, left };
  std::vector<FeatPair> segs;
  std::size_t i = bi, j = bj;
  // The walk starts in the pair layer because the best end was picked from `m` values.
  int layer = 0;  // 0 m, 1 u, 2 l
  Kind prev = diagonal;
  std::int64_t end_i = static_cast<std::int64_t>(i), end_j = static_cast<std::int64_t>(j), score = 0;
  auto value = [&](std::size_t a, std::size_t b, int ly) {
    const Cell& c = at(a, b);
    return ly == 0 ? c.m : ly == 1 ? c.u : c.l;
  };
  // Stops at the table's border or at the first score of 0, where the local alignment begins.
  while (i > 0 && j > 0) {
    const std::int64_t v = value(i, j, layer);
    if (v == 0) break;
    const char x = ref[i - 1], y = query[j - 1];
    const std::int64_t gx = gap(x), gy = gap(y), s = sub(x, y);
    struct Step {
      std::size_t ni, nj;
      int ly;
      Kind kind;
      std::int64_t gain;
    };
    // Finds the step that gives the score `v`. The first equal sum wins, so the order of the tests
    // settles ties: gap extensions come first, then gap openings, then pairs.
    std::optional<Step> st;
    if (v == at(i - 1, j).u + gx)
      st = Step{i - 1, j, 1, up, gx};
    else if (v == at(i, j - 1).l + gy)
      st = Step{i, j - 1, 2, left, gy};
    else if (v == at(i - 1, j).m + p.gap_open + gx)
      st = Step{i - 1, j, 0, up, p.gap_open + gx};
    else if (v == at(i, j - 1).m + p.gap_open + gy)
      st = Step{i, j - 1, 0, left, p.gap_open + gy};
    else if (v == at(i - 1, j - 1).m + s)
      st = Step{i - 1, j - 1, 0, diagonal, s};
    else if (v == at(i - 1, j - 1).u + s)
      st = Step{i - 1, j - 1, 1, diagonal, s};
    else if (v == at(i - 1, j - 1).l + s)
      st = Step{i - 1, j - 1, 2, diagonal, s};
    // The fill makes a positive score by one of the seven steps above, so this is reached only if
    // the two loops stop agreeing, as when a cost is changed in one of them alone.
    if (!st)
      throw base::Error("align: sw affine internal error: no path at row: " + std::to_string(i) +
                        " col:" + std::to_string(j) + " layer:" +
                        (layer == 0   ? "m"
                         : layer == 1 ? "u"
                                      : "l"));
    // A change of step kind closes the current run as a segment with the score gathered so far.
    // The second condition avoids a segment of no letters when the walk opens with a gap at the
    // table's last corner.
    if (st->kind != prev && !(st->kind != diagonal && i == R && j == Q)) {
      segs.push_back({static_cast<std::int64_t>(i), end_i, static_cast<std::int64_t>(j), end_j, score});
      end_i = static_cast<std::int64_t>(i);
      end_j = static_cast<std::int64_t>(j);
      score = 0;
    }
    score += st->gain;
    i = st->ni;
    j = st->nj;
    layer = st->ly;
    prev = st->kind;
  }
  // The last run is still open when the loop ends. Segments were gathered from the end backwards,
  // hence the reversal.
  segs.push_back({static_cast<std::int64_t>(i), end_i, static_cast<std::int64_t>(j), end_j, score});
  std::reverse(segs.begin(), segs.end());
  return segs;
}

// Aligns one query to a window of the record, spells out both gapped strings and gives reference
// positions in record coordinates, which lets detect_rec reuse them as range bounds.
AlignedSeq fish_pairwise_align(const std::string& name, std::string_view target, double wstart, double wend,
                               std::string_view query, std::size_t query_index, const AlnParams& p) {
  // The start is held within the record and the end between start and record length, so substr
  // cannot throw and e - s cannot wrap below zero.
  const std::uint64_t s = std::min<std::uint64_t>(to_unsigned(wstart), target.size());
  const std::uint64_t e = std::clamp<std::uint64_t>(to_unsigned(wend), s, target.size());
  const std::string_view window = target.substr(s, e - s);
  const auto segs = fish_sw_align(window, query, p);
  AlignedSeq a;
  a.name = name;
  a.query_index = query_index;
  // Extreme starting values let the first segment set the bounds. They do not survive the loop,
  // because fish_sw_align returns at least one segment.
  std::int64_t as = std::numeric_limits<std::int64_t>::max(), ae = std::numeric_limits<std::int64_t>::min();
  std::int64_t bs = as, be = ae, total = 0;
  for (const auto& g : segs) {
    // An empty reference range means a gap: with b 3-5, two '-' go into the reference string while
    // the query adds its two letters. Both strings grow by the same number of columns.
    if (g.a_start == g.a_end)
      a.ref_aln.append(static_cast<std::size_t>(g.b_end - g.b_start), '-');
    else
      a.ref_aln.append(
          window.substr(static_cast<std::size_t>(g.a_start), static_cast<std::size_t>(g.a_end - g.a_start)));
    if (g.b_start == g.b_end)
      a.query_aln.append(static_cast<std::size_t>(g.a_end - g.a_start), '-');
    else
      a.query_aln.append(
          query.substr(static_cast<std::size_t>(g.b_start), static_cast<std::size_t>(g.b_end - g.b_start)));
    as = std::min(as, g.a_start);
    ae = std::max(ae, g.a_end);
    bs = std::min(bs, g.b_start);
    be = std::max(be, g.b_end);
    total += g.score;
  }
  // Segment positions count from the window, so its start is added: position 1 in a window from
  // 100 is 101 in the record.
  const std::int64_t off = to_signed(wstart);
  a.ref_start = as + off;
  a.ref_end = ae + off;
  a.query_start = bs;
  a.query_end = be;
  a.score = static_cast<double>(total);
  return a;
}

// The query's score against itself, the yardstick for hit scores: 20 letters at match score 4 give
// 80. Since the aligner checks its letters, a query with an illegal letter is refused here, before
// a record is searched.
double fish_null_score(std::string_view query, const AlnParams& p) {
  std::int64_t total = 0;
  for (const auto& g : fish_sw_align(query, query, p)) total += g.score;
  return static_cast<double>(total);
}

// Two lines, reference then query. The reference is shown as "+" throughout, because a "-" hit
// aligns the reverse complement of the query. The caller adds the final line end.
std::string fish_aln_string(const AlignedSeq& h, const FishQuery& q) {
  return "@\t" + h.ref_aln + "\t+\t" + std::to_string(h.ref_start) + "\t" + std::to_string(h.ref_end) + "\t" + h.name +
         "\n@\t" + h.query_aln + "\t" + q.strand + "\t" + std::to_string(h.query_start) + "\t" +
         std::to_string(h.query_end) + "\t" + q.name;
}

// The order is match, mismatch, gap open, gap extend. The aligner adds these values, so penalties
// have to be given as negative numbers.
AlnParams fish_parse_aln_params(const std::string& text) {
  const auto pieces = split_on(text, ',');
  if (pieces.size() != 4) throw base::Error("Invalid alignment parameters: " + text);
  AlnParams p;
  p.match_score = fish_atoi(trim(pieces[0]));
  p.mismatch_score = fish_atoi(trim(pieces[1]));
  p.gap_open = fish_atoi(trim(pieces[2]));
  p.gap_extend = fish_atoi(trim(pieces[3]));
  return p;
}

// Comma-separated start:end pairs. A side left out keeps the default of FishRange, and an empty
// piece is skipped, so a text of commas alone gives no range at all, and fish_detect then finds
// nothing.
std::vector<FishRange> fish_parse_ranges(const std::string& text) {
  if (text.empty()) return {FishRange{}};
  std::vector<FishRange> out;
  for (const auto& raw : split_on(trim(text), ',')) {
    const std::string piece = trim(raw);
    if (piece.empty()) continue;
    const auto parts = split_on(piece, ':');
    if (parts.size() != 2) throw base::Error("invalid range: " + piece);
    FishRange r;
    const std::string a = trim(parts[0]), b = trim(parts[1]);
    if (!a.empty()) r.start = parse_float(a);
    if (!b.empty()) r.end = parse_float(b);
    // Only two positive bounds can be compared now: 50:10 is refused here. Negative bounds count
    // from the end of a record whose length is not yet known, so -10:5 passes and is left to
    // resolve.
    if (r.start > r.end && r.start > 0 && r.end > 0) throw base::Error("invalid range: " + piece);
    out.push_back(r);
  }
  return out;
}

// NaN and the infinities are spelled out here because printf would write them differently. The
// buffer has room for the 309 digits of the largest double with the few decimals asked for.
std::string fish_go_f64(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// One table row. For a 20-letter query with 18 aligned columns, no gap and one mismatch: accuracy
// 100 * 17 / 18 = 94.44, clipped accuracy 100 * 17 / (18 + 2) = 85.00 as the two unaligned letters
// count, and coverage 100 * 18 / 20 = 90.00.
std::string fish_hit_row(const AlignedSeq& h, const FishQuery& q) {
  // The quality grows as the score nears the query's own: 76 of 80 gives -10 * log10(0.05) =
  // 13.01. A full score gives infinity, which is shown as 60.
  double mapq = -10.0 * std::log10(1.0 - h.score / q.null_score);
  if (std::isinf(mapq) && mapq > 0) mapq = 60;
  const double L = static_cast<double>(h.ref_aln.size());
  const std::size_t n = std::min(h.ref_aln.size(), h.query_aln.size());
  std::size_t d = 0;
  for (std::size_t k = 0; k < n; ++k) d += h.ref_aln[k] != h.query_aln[k];
  const double Q = static_cast<double>(q.seq.size());
  const double span = static_cast<double>(h.query_end - h.query_start);
  const double acc = 100.0 * (L - static_cast<double>(d)) / L;
  const double clip = 100.0 * (L - static_cast<double>(d)) / (L + (Q - span));
  const double cov = 100.0 * span / Q;
  return h.name + "\t" + std::to_string(h.ref_start) + "\t" + std::to_string(h.ref_end) + "\t" + q.name + "\t" +
         std::to_string(h.query_start) + "\t" + std::to_string(h.query_end) + "\t" + q.strand + "\t" +
         fish_go_f64(mapq, 2) + "\t" + fish_go_f64(h.score, 0) + "\t" + fish_go_f64(acc, 2) + "\t" +
         fish_go_f64(clip, 2) + "\t" + fish_go_f64(cov, 2);
}

// Capitals out; a byte other than A C G T (either case) becomes N.
std::string fish_revcomp_dna(std::string_view s) {
  static constexpr auto kTable =
      base::nucleotide::complement_table({.iupac = false, .u_as_t = false, .other = 'N', .capitals = true});
  return base::nucleotide::reverse_complement(s, kTable);
}

// Judged by the first 10000 bytes in upper case. The narrower sets come first: ACG, with neither T
// nor U, counts as DNA, ACGU as RNA, ACEG as protein, and a digit leads to "Unlimit".
std::string fish_guess_alphabet(std::string_view s) {
  std::string u(s.substr(0, std::min<std::size_t>(s.size(), 10000)));
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  if (search::all_in(u, "-ABCDGHKMNRSTVWY")) return "DNAredundant";
  if (search::all_in(u, "-ABCDGHKMNRSUVWY")) return "RNAredundant";
  if (search::all_in(u, "-*ABCDEFGHIJKLMNOPQRSTUVWXYZ")) return "Protein";
  return "Unlimit";
}

// Unlike the guess, this looks at the whole sequence. "Unlimit" and the empty sequence pass
// unchecked, and a name other than the ones compared here gets the DNA letters.
void fish_validate(std::string_view s, const std::string& alphabet) {
  if (alphabet == "Unlimit" || s.empty()) return;
  std::string set;
  if (alphabet == "Protein")
    set = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-*";
  else if (alphabet == "RNAredundant")
    set = "ABCDGHKMNRSUVWYabcdghkmnrsuvwy";
  else
    set = "ABCDGHKMNRSTVWYabcdghkmnrstvwy";
  for (const char c : s)
    if (set.find(c) == std::string::npos)
      throw base::Error("seq: invalid " + alphabet + " letter: " + std::string(1, c));
}

// Sorts by falling score; the sort is stable, so equal scores keep their order. Flags set by an
// earlier call are not cleared, so in detect_rec each hit keeps the mark it won in its own window.
void fish_best_hits(std::vector<AlignedSeq>& hits, std::optional<std::size_t> keep) {
  std::stable_sort(hits.begin(), hits.end(),
                   [](const AlignedSeq& a, const AlignedSeq& b) { return a.score > b.score; });
  if (!hits.empty()) hits.front().best = true;
  if (keep && hits.size() > *keep) hits.resize(*keep);
}

// Builds what the inputs share. Hits refer to queries by their index in `queries`, so that list
// must not change once records are searched.
FishState fish_build_state(const FishOpts& o) {
  FishState st;
  st.params = fish_parse_aln_params(o.aln_params);
  st.ranges = fish_parse_ranges(o.ranges);
  // The quality formula of fish_hit_row turned round, giving the share of the null score a hit
  // must exceed: a minimum quality of 10 becomes 1 - 10^-1 = 0.9.
  st.threshold = 1.0 - std::pow(10.0, -o.min_qual / 10.0);
  st.stranded = o.stranded;
  auto add = [&](const std::string& name, const std::string& seq) {
    const double ns = fish_null_score(seq, st.params);
    st.queries.push_back({name, seq, "+", ns});
    // The reverse complement is stored as a query of its own under the same name. It takes over
    // the forward null score, since it has as many letters to match.
    if (!o.stranded) st.queries.push_back({name, fish_revcomp_dna(seq), "-", ns});
  };
  if (!o.query_fastx.empty()) {
    auto in = open_reader(o.query_fastx);
    std::vector<FastxRecord> recs;
    read_all_records(*in, recs, false);
    for (const auto& r : recs) add(first_token(r.name), r.seq);
  }
  if (!o.query_sequences.empty()) {
    const auto pieces = split_on(o.query_sequences, ',');
    // Queries given as text are named by their position, q0, q1 and so on, and follow those read
    // from the query file.
    for (std::size_t k = 0; k < pieces.size(); ++k) add("q" + std::to_string(k), pieces[k]);
  }
  return st;
}

namespace {

struct Window {
  double start, end;
};

// Turns a range into a window of a record of `n` letters. NaN is an open side and a negative bound
// counts from the end: with n = 1000, a start of -100 and an open end give 900-1000. If the bounds
// cross after clamping, as for 2000:3000, the window is the whole record.
Window resolve(const FishRange& r, std::size_t n) {
  const double N = static_cast<double>(n);
  double s = std::isnan(r.start) ? 0 : r.start < 0 ? N + r.start : r.start;
  double e = std::isnan(r.end) ? N : r.end < 0 ? N + r.end : r.end;
  s = std::max(0.0, s);
  e = std::min(N, e);
  if (!(s <= e)) return {0, N};
  return {s, e};
}

std::vector<AlignedSeq> align_window(const FishState& st, const std::string& name, std::string_view seq, Window w) {
  std::vector<AlignedSeq> kept;
  for (std::size_t qi = 0; qi < st.queries.size(); ++qi) {
    const auto& q = st.queries[qi];
    AlignedSeq a = fish_pairwise_align(name, seq, w.start, w.end, q.seq, qi, st.params);
    // The comparison is strict, so a score of 0 is dropped even at threshold 0. A null score of 0
    // gives NaN, which compares false, so such a query yields no hit.
    if (st.threshold < a.score / q.null_score) kept.push_back(std::move(a));
  }
  return kept;
}

// The best hit of a range, then recursively those left and right of it. `outer` is the length of
// the enclosing window: a range that resolves to no smaller window ends the recursion.
std::vector<AlignedSeq> detect_rec(const FishState& st, const std::string& name, std::string_view seq, double start,
                                   double end, double outer) {
  // An empty flank ends the search. An open side is NaN, whose difference is not 0, so it goes on
  // to resolve.
  if (end - start == 0) return {};
  const Window w = resolve({start, end}, seq.size());
  // Crossed bounds resolve to the whole record, and without this test the recursion could then go
  // on for ever. The first call passes infinity, so its window is accepted.
  if (!(w.end - w.start < outer)) return {};
  auto kept = align_window(st, name, seq, w);
  if (kept.empty()) return {};
  fish_best_hits(kept, 1);
  std::vector<AlignedSeq> result{kept.front()};
  const AlignedSeq h = kept.front();
  const double inner = w.end - w.start;
  // The range's own outer bounds are passed on, while the hit's edges, already in record
  // coordinates, become the inner ones: a hit at 400-420 leaves :400 and 420: of an open range.
  auto left = detect_rec(st, name, seq, start, static_cast<double>(h.ref_start), inner);
  auto right = detect_rec(st, name, seq, static_cast<double>(h.ref_end), end, inner);
  for (auto& a : left) result.push_back(std::move(a));
  for (auto& a : right) result.push_back(std::move(a));
  fish_best_hits(result, std::nullopt);
  return result;
}

}  // namespace

// Without `all`, each query can give one hit per range; with it, the best hit of a range is taken
// and its flanks are searched again. Hits are ordered by score within a range, not across ranges,
// and overlapping ranges may report a place twice. The state is only read and the alignment
// buffers are per thread, so run_fish may call this from several threads.
std::vector<AlignedSeq> fish_detect(const FishState& st, const std::string& name, std::string_view seq, bool all) {
  std::vector<AlignedSeq> hits;
  for (const auto& r : st.ranges) {
    std::vector<AlignedSeq> part;
    if (all) {
      part = detect_rec(st, name, seq, r.start, r.end, std::numeric_limits<double>::infinity());
    } else {
      if (r.end - r.start == 0) continue;
      part = align_window(st, name, seq, resolve(r, seq.size()));
      fish_best_hits(part, std::nullopt);
    }
    for (auto& a : part) hits.push_back(std::move(a));
  }
  return hits;
}

// Called once per input with the same options. The state is built on the first call and then kept,
// so the table header, the alphabet and the record numbers run on across inputs.
void run_fish(LineReader& in, OutputWriter& out, std::ostream& err, FishOpts& o) {
  if (!o.state) o.state = fish_build_state(o);
  FishState& st = *o.state;
  std::vector<FastxRecord> records;
  const bool fastq = read_all_records(in, records, false);
  const std::uint64_t width = config::get().line_width;
  // The alignments of the records, side by side when several threads are asked for; they are
  // reported (and their errors raised) in record order below, after each record's check.
  const std::int64_t threads = config::get().threads;
  std::vector<std::vector<AlignedSeq>> found;
  std::vector<std::string> failed;
  const bool side_by_side = threads > 1 && records.size() > 1;
  if (side_by_side) {
    // Sized before the tasks start: each task writes only the slots of its own records, so no lock
    // is needed and the vectors must not grow meanwhile.
    found.resize(records.size());
    failed.resize(records.size());
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, records.size(), 1),
                        [&](const tbb::blocked_range<std::size_t>& br) {
                          for (std::size_t i = br.begin(); i < br.end(); ++i) {
                            const auto& r = records[i];
                            try {
                              found[i] = fish_detect(st, o.print_desc ? r.name : first_token(r.name), r.seq, o.all);
                            } catch (const base::Error& e) {
                              // The message is stored rather than thrown. An exception leaving the
                              // loop would cancel other records, and which error got out would
                              // depend on timing.
                              failed[i] = e.top();
                            }
                          }
                        });
    });
  }
  std::string text;
  for (std::size_t ri = 0; ri < records.size(); ++ri) {
    const auto& r = records[ri];
    if (o.validate_seq) {
      // Guessed from the first record checked and then kept, so later records, those of further
      // inputs too, must fit the same alphabet.
      if (!st.alphabet) st.alphabet = fish_guess_alphabet(r.seq);
      fish_validate(r.seq, *st.alphabet);
    }
    const std::string name = o.print_desc ? r.name : first_token(r.name);
    // An empty message means the record succeeded. Raised here, after the record's own letter
    // check, the error comes at the same point as in a run with one thread.
    if (side_by_side && !failed[ri].empty()) throw base::Error(failed[ri]);
    auto hits = side_by_side ? std::move(found[ri]) : fish_detect(st, name, r.seq, o.all);
    text.clear();
    if (!o.invert) {
      if (!hits.empty()) {
        // The column line waits for the first record with hits, so a run that finds nothing prints
        // no table at all.
        if (st.header_pending)
          text +=
              "Ref\tRefStart\tRefEnd\tQuery\tQueryStart\tQueryEnd\tStrand\tMapQual\tRawScore\tAcc\tClipAcc\tQueryCov\n";
        for (const auto& h : hits) {
          text += fish_hit_row(h, st.queries[h.query_index]) + "\n";
          if (o.print_aln) text += fish_aln_string(h, st.queries[h.query_index]) + "\n";
        }
        st.header_pending = false;
      }
      if (!o.out_bam.empty()) {
        st.refs.emplace_back(name, r.seq.size());
        // `refs` gains one entry per record here and `records` counts them across inputs, so the
        // number stored is the name's position in `refs`, which the BAM uses as reference id. The
        // hits are moved away next, so the table text must be built before this.
        st.ref_index[name] = st.records;
        for (auto& h : hits) st.alignments.push_back(std::move(h));
      }
    } else {
      if (st.header_pending) {
        text += "Ref\n";
        st.header_pending = false;
      }
      // Inverted output lists the names of records without a hit; no alignment is collected for
      // the BAM in this mode.
      if (hits.empty()) text += name + "\n";
    }
    if (!text.empty()) {
      err << text;
      if (!err) throw base::Error("write standard error: the hit table could not be written");
    }
    ++st.records;
    if (o.pass) {
      if (fastq)
        write_fastq_record(out, r);
      else
        write_fasta_record(out, r, width);
    }
  }
  err.flush();
}

namespace {

// The BAM file, written under a temporary name beside it and renamed over its name only once it
// is whole: a run that fails leaves no partial file and keeps the one it would have replaced
// (the temporary is removed, on a signal too).
class Bgzf {
 public:
  explicit Bgzf(const std::string& path) : path_(path) {
    try {
      fd_ = outputs_.open(path);
    } catch (const base::Error& e) {
      // In the words of every output the toolkit cannot make: "open <path>: <reason>".
      throw base::Error(output_open_failure(path, e.top()));
    }
    // The compressor closes the copy; the set flushes and closes its own descriptor.
    const int copy = ::dup(fd_);
    // The destructor does not run when a constructor throws, so the copy is closed by hand. errno
    // is read before that, since close may change it.
    if (copy < 0 || !(fp_ = bgzf_dopen(copy, "w6"))) {
      const int e = errno ? errno : EIO;
      if (copy >= 0) ::close(copy);
      throw base::Error("open " + path + ": " + std::strerror(e));
    }
  }
  // Reached with an open stream only when close() was not called, as after an error. Nothing is
  // committed then, so the target name keeps what it had.
  ~Bgzf() {
    if (fp_) bgzf_close(fp_);
  }
  void write(const std::string& bytes) {
    if (bgzf_write(fp_, bytes.data(), bytes.size()) < 0) throw base::Error("write " + path_ + ": write error");
  }
  // Ends the current compressed block, so the alignment records begin in a block of their own
  // after the header.
  void flush() {
    if (bgzf_flush(fp_) < 0) throw base::Error("write " + path_ + ": write error");
  }
  // Ends the file and puts it in place.
  void close() {
    // The order matters: the compressor writes its last data and end marker, then the set closes
    // its descriptor, and only then is the file renamed into place. The pointer is cleared before
    // the result is tested, so the destructor cannot close it a second time.
    const int rc = bgzf_close(fp_);
    fp_ = nullptr;
    if (rc < 0) throw base::Error("write " + path_ + ": write error");
    outputs_.close(fd_);
    outputs_.commit();
  }

 private:
  std::string path_;
  base::OutputSet outputs_;
  int fd_ = -1;
  BGZF* fp_ = nullptr;
};

// Writes the low byte first whatever the machine's own order, as BAM requires. A negative value is
// sign-extended by the cast, so a 32-bit -1 comes out as four 0xff bytes.
template <typename T>
void put(std::string& b, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i)
    b.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff));
}

// The BAM index bin: the smallest one that holds the half-open range, tried from 16 kb bins
// upwards. 100-120 lies in one such bin and gives 4681; 16380-16390 crosses a border at 16384 and
// gives 585, a bin of the next size.
int reg2bin(std::int64_t beg, std::int64_t end) {
  --end;
  if (beg >> 14 == end >> 14) return static_cast<int>(((1 << 15) - 1) / 7 + (beg >> 14));
  if (beg >> 17 == end >> 17) return static_cast<int>(((1 << 12) - 1) / 7 + (beg >> 17));
  if (beg >> 20 == end >> 20) return static_cast<int>(((1 << 9) - 1) / 7 + (beg >> 20));
  if (beg >> 23 == end >> 23) return static_cast<int>(((1 << 6) - 1) / 7 + (beg >> 23));
  if (beg >> 26 == end >> 26) return static_cast<int>(((1 << 3) - 1) / 7 + (beg >> 26));
  return 0;
}

// Encodes one hit as a BAM record with its size in front. The query of a "-" hit is stored already
// reverse-complemented, so letters and CIGAR run in the reference's direction. Values are checked
// first, since a field too narrow for its value would cut it silently.
std::string sam_record(const AlignedSeq& h, const FishQuery& q, const std::map<std::string, std::uint64_t>& index) {
  const auto it = index.find(h.name);
  if (it == index.end()) throw base::Error("sam: unknown reference: " + h.name);
  if (h.ref_aln.size() != h.query_aln.size()) throw base::Error("alignment length mismatch");
  if (h.ref_aln.empty()) throw base::Error("empty alignment");
  if (q.strand != "+" && q.strand != "-") throw base::Error("Invalid strand: " + q.strand);
  constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
  // The name length is stored in one byte and counts the closing NUL, which leaves 254 for the
  // name.
  if (q.name.size() > 254) throw base::Error("sam: query name longer than 254 bytes: " + q.name);
  if (static_cast<std::int64_t>(it->second) > kMax32 || h.ref_start > kMax32 ||
      static_cast<std::int64_t>(q.seq.size()) > kMax32)
    throw base::Error("sam: position or length beyond the BAM range in hit on " + h.name);
  const double qv = -10.0 * std::log10(1.0 - h.score / q.null_score);
  const std::uint8_t mapq =
      (std::isnan(qv) || qv > 60) ? 60 : static_cast<std::uint8_t>(static_cast<int>(std::max(qv, 0.0)));
  std::vector<std::pair<char, std::uint32_t>> ops;
  auto add = [&](char op, std::uint32_t n) {
    if (n == 0) return;
    // Columns arrive one at a time; neighbours of the same kind are merged into one operation.
    if (!ops.empty() && ops.back().first == op)
      ops.back().second += n;
    else
      ops.emplace_back(op, n);
  };
  std::int64_t nm = 0, nongap = 0;
  if (h.query_start >= 1) add('S', static_cast<std::uint32_t>(h.query_start));
  for (std::size_t k = 0; k < h.ref_aln.size(); ++k) {
    const char r = h.ref_aln[k], c = h.query_aln[k];
    if (c == '-') {
      add('D', 1);
      ++nm;
    } else if (r == '-') {
      add('I', 1);
      ++nm;
    } else {
      add('M', 1);
      nm += r != c;
    }
    nongap += c != '-';
  }
  const std::int64_t tail = static_cast<std::int64_t>(q.seq.size()) - nongap - h.query_start;
  if (tail >= 1) add('S', static_cast<std::uint32_t>(tail));
  if (ops.size() > 65535) throw base::Error("sam: more than 65535 CIGAR operations in hit on " + h.name);
  // Only M and D move along the reference; the end is needed for the bin.
  std::int64_t end = h.ref_start;
  for (const auto& [op, n] : ops)
    if (op == 'M' || op == 'D') end += n;
  std::string aux = {'P', 'G', 'c', 0, 'N', 'M'};
  // The smallest signed type that holds the count. The type letter and the width written must
  // agree, or a reader loses its place in the record.
  if (nm <= 127) {
    aux.push_back('c');
    put(aux, static_cast<std::int8_t>(nm));
  } else if (nm <= 32767) {
    aux.push_back('s');
    put(aux, static_cast<std::int16_t>(nm));
  } else {
    aux.push_back('i');
    put(aux, static_cast<std::int32_t>(nm));
  }
  const std::size_t lseq = q.seq.size();
  const std::size_t lname = q.name.size() + 1;
  std::string b;
  // Counts the 32 bytes of fixed fields and what follows, but not this size field itself. A
  // 20-letter query named q0 with CIGAR 1S18M1S and a small NM gives 32 + 3 + 12 + 10 + 20 + 8 =
  // 85. A field added below must be added here too.
  put(b, static_cast<std::int32_t>(32 + lname + 4 * ops.size() + (lseq + 1) / 2 + lseq + aux.size()));
  put(b, static_cast<std::int32_t>(it->second));
  put(b, static_cast<std::int32_t>(h.ref_start));
  put(b, static_cast<std::uint8_t>(lname));
  put(b, mapq);
  put(b, static_cast<std::uint16_t>(reg2bin(h.ref_start, end)));
  put(b, static_cast<std::uint16_t>(ops.size()));
  // 0x100 marks a hit that is not flagged best as secondary, 0x10 one on the reverse strand.
  put(b, static_cast<std::uint16_t>((h.best ? 0 : 0x100) | (q.strand == "-" ? 0x10 : 0)));
  put(b, static_cast<std::int32_t>(lseq));
  // No mate: reference and position are -1 and the template length is 0.
  put(b, static_cast<std::int32_t>(-1));
  put(b, static_cast<std::int32_t>(-1));
  put(b, static_cast<std::int32_t>(0));
  b += q.name;
  b.push_back('\0');
  for (const auto& [op, n] : ops) {
    const std::uint32_t code = op == 'M' ? 0 : op == 'I' ? 1 : op == 'D' ? 2 : 4;
    // Length in the upper 28 bits, operation in the lower 4: 18M is 18 * 16 + 0 = 288.
    put(b, static_cast<std::uint32_t>(n * 16 + code));
  }
  static const std::string_view codes = "=ACMGRSVTWYHKDBN";
  auto code_of = [&](char c) -> std::uint8_t {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    const std::size_t k = codes.find(c);
    return k == std::string_view::npos || c == 'N' ? 15 : static_cast<std::uint8_t>(k);
  };
  // Two letters to a byte, the first in the high half. An odd last letter leaves the low half 0:
  // ACG gives 0x12 0x40.
  for (std::size_t k = 0; k < lseq; k += 2) {
    const std::uint8_t hi = code_of(q.seq[k]);
    const std::uint8_t lo = k + 1 < lseq ? code_of(q.seq[k + 1]) : 0;
    b.push_back(static_cast<char>((hi << 4) | lo));
  }
  // A quality of 0xff for each base says that none are known.
  b.append(lseq, static_cast<char>(0xff));
  b += aux;
  return b;
}

}  // namespace

void finish_fish(FishOpts& o) {
  if (o.out_bam.empty()) return;
  // Without a run_fish call there is no state yet; building it still gives a BAM file with a
  // header and no alignments.
  if (!o.state) o.state = fish_build_state(o);
  const FishState& st = *o.state;
  Bgzf bam(o.out_bam);
  std::string text;
  for (const auto& [name, len] : st.refs) text += "@SQ\tSN:" + name + "\tLN:" + std::to_string(len) + "\n";
  text += "@PG\tID:molbench\tPN:molbench\tCL:molbench fish\tPP:-\tVN:1.0\n";
  std::string h = "BAM\1";
  put(h, static_cast<std::int32_t>(text.size()));
  h += text;
  // The binary list repeats the text header's references in the same order. Its order defines the
  // ids that sam_record writes.
  put(h, static_cast<std::int32_t>(st.refs.size()));
  for (const auto& [name, len] : st.refs) {
    put(h, static_cast<std::int32_t>(name.size() + 1));
    h += name;
    h.push_back('\0');
    put(h, static_cast<std::int32_t>(len));
  }
  bam.write(h);
  bam.flush();
  // An error here leaves before close(), so no incomplete file takes the target's name.
  for (const auto& a : st.alignments) bam.write(sam_record(a, st.queries[a.query_index], st.ref_index));
  bam.close();
}

namespace {

// Binds the options to one FishOpts. The parser receives pointers into this object, so it must
// outlive the parsing.
class FishCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    return {
        // No value of this command is taken from a separate word that begins with a hyphen.
        no_hyphen_value(value_opt('o', "out-file", "OUT_FILE", &out_file_)),
        flag_opt('v', "validate-seq", &o_.validate_seq),
        flag_opt('x', "pass", &o_.pass),
        flag_opt('a', "all", &o_.all),
        no_hyphen_value(input_opt('f', "query-fastx", "QUERY_FASTX", &o_.query_fastx)),
        no_hyphen_value(value_opt('p', "aln-params", "ALN_PARAMS", &o_.aln_params)),
        no_hyphen_value(value_opt('F', "query-sequences", "QUERY_SEQUENCES", &o_.query_sequences)),
        no_hyphen_value(value_opt('b', "out-bam", "OUT_BAM", &o_.out_bam)),
        flag_opt('s', "stranded", &o_.stranded),
        no_hyphen_value(value_opt('r', "ranges", "RANGES", &o_.ranges)),
        flag_opt('D', "print-desc", &o_.print_desc),
        flag_opt('g', "print-aln", &o_.print_aln),
        flag_opt('i', "invert", &o_.invert),
        min_qual_opt(),
    };
  }
  void run() override {
    // The BAM file is written in place at the end: it may replace no input (the query file is
    // declared already, the sequence files are checked against it as they are opened).
    if (!o_.out_bam.empty()) declare_output(o_.out_bam);
    auto out = open_writer(out_file_);
    // The same `o_` goes to each input, which is how the state carries over; a copy per input
    // would print the header again and lose the alignments.
    for (auto& r : open_inputs(inputs, {.text_before_header = true})) run_fish(*r, *out, std::cerr, o_);
    finish_fish(o_);
    out->finish();
  }

 private:
  Opt min_qual_opt() {
    Opt o = no_hyphen_value(value_opt('q', "min-qual", "MIN_QUAL", &o_.min_qual));
    o.decimal_float = true;
    return o;
  }
  std::optional<std::string> out_file_;
  FishOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_fish_command() { return std::make_unique<FishCommand>(); }

}  // namespace orvan::molbench
