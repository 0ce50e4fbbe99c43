// The ten-field lines of the contig searches, read into 0-based half-open intervals in the
// reference's orientation, with the terminal stop trimmed and gaps in canonical places.
#include <utility>

#include "file_text.hpp"
#include "orvan/base/nucleotide.hpp"
#include "orvan/base/utf8.hpp"
#include "report.hpp"

namespace orvan::markerhunt::report {
namespace {

namespace utf8 = base::utf8;

std::string upper(std::string_view t) {
  std::string s(t);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The caller must have checked that fields holds more than index entries. The error counts fields
// from 1, so index 2 is reported as field 3, and quotes the whole line.
std::uint64_t count_field(const std::vector<std::string_view>& fields, std::size_t index, const std::string& line) {
  auto v = parse_unsigned(utf8::trim(fields[index]));
  if (!v) throw ReportError("champ " + std::to_string(index + 1) + " non numérique : " + line);
  return *v;
}

// Moves a letter across a gap run when both ends of the run face the same letter. The run keeps
// the start it had: a later letter of the run is compared with the column where it began.
bool shift_gaps_right(const std::string& other, std::string& gapped) {
  // One pass moves a gap run at most part of the way. With other "AAA" and gapped "-AA" the first
  // pass gives "A-A" and the second "AA-", so normalise_gaps repeats the call until nothing
  // changes.
  bool changed = false;
  bool in_run = false;
  std::size_t g = 0;
  for (std::size_t i = 0; i < gapped.size(); ++i) {
    if (!in_run) {
      if (gapped[i] == '-') {
        in_run = true;
        g = i;
      }
      continue;
    }
    if (gapped[i] == '-') continue;
    const char c = gapped[i];
    if (i < other.size() && other[i] == c && other[g] == c) {
      std::swap(gapped[g], gapped[i]);
      changed = true;
      continue;
    }
    in_run = false;
  }
  return changed;
}

}  // namespace

// IUPAC in either case, gaps kept; U or any other byte is refused.
void reverse_complement(std::string& s) {
  static constexpr char kRefused = '!';
  static constexpr auto kTable = [] {
    auto t = base::nucleotide::complement_table({.u_as_t = false, .other = kRefused});
    // Set after the table is built, so that a gap column passes through whatever the table gave
    // that byte.
    t['-'] = '-';
    return t;
  }();
  // The work is done on a reversed copy, and s is replaced only once each letter has been
  // accepted; a throw leaves s as it was.
  std::string out(s.rbegin(), s.rend());
  for (char& c : out) {
    const char r = kTable[static_cast<unsigned char>(c)];
    if (r == kRefused) throw ReportError(std::string("nucléotide inattendu ") + c);
    c = r;
  }
  s = std::move(out);
}

// A shift in one sequence can make a shift possible in the other, so both are tried until a round
// changes neither. Columns left at the end with a gap in both hold no letter, so dropping them
// needs no change to the hit's coordinates.
void normalise_gaps(std::string& query_seq, std::string& reference_seq) {
  for (;;) {
    bool a = shift_gaps_right(query_seq, reference_seq);
    bool b = shift_gaps_right(reference_seq, query_seq);
    if (!a && !b) break;
  }
  while (!query_seq.empty() && !reference_seq.empty() && query_seq.back() == '-' && reference_seq.back() == '-') {
    query_seq.pop_back();
    reference_seq.pop_back();
  }
}

// Strand is read from different columns in the two modes: a translated hit on the minus strand has
// its query coordinates reversed, a nucleotide hit its reference coordinates. Either way the
// result has query_start below query_end, and reference coordinates that rise along the alignment.
AlignedHit parse_aligned_hit(const std::string& line, bool translated) {
  std::vector<std::string_view> f = split_fields(line, '\t');
  // A line with fewer than ten tab fields is split again at white space. Fields after the tenth
  // are ignored.
  if (f.size() < 10) f = utf8::split_whitespace(line);
  if (f.size() < 10) throw ReportError("ligne LSEARCH incomplète : " + line);
  AlignedHit h;
  h.contig = std::string(utf8::trim(f[0]));
  h.reference_title = std::string(utf8::trim(f[1]));
  const std::uint64_t qstart = count_field(f, 2, line), qend = count_field(f, 3, line), qlen = count_field(f, 4, line);
  std::uint64_t sstart = count_field(f, 5, line), send = count_field(f, 6, line);
  const std::uint64_t slen = count_field(f, 7, line);
  h.query_seq = upper(utf8::trim(f[8]));
  h.reference_seq = upper(utf8::trim(f[9]));
  h.query_step = translated ? 3 : 1;
  h.translated = translated;
  h.query_length = qlen;
  // The later back() and pop_back() calls rely on this: both sequences are non-empty and of equal
  // length.
  if (h.reference_seq.empty() || h.reference_seq.size() != h.query_seq.size()) {
    throw ReportError("alignement incohérent : " + line);
  }
  if (translated) {
    if (qstart == qend) throw ReportError("alignement vide : " + line);
    h.plus_strand = qstart < qend;
    const std::uint64_t lo = std::min(qstart, qend), hi = std::max(qstart, qend);
    if (sstart == 0 || lo == 0) throw ReportError("coordonnée nulle : " + line);
    h.reference_start = sstart - 1;
    // 1-based inclusive becomes 0-based half-open: contig positions 1 to 30 are stored as 0 and
    // 30, which still gives a length of 30.
    h.query_start = lo - 1;
    h.query_end = hi;
    h.reference_end = send;
    if (send == slen && h.reference_seq.back() == '*') {
      h.stop_codon = h.query_seq.back() == '*' ? 1 : 0;
      // The end of the alignment lies at the low contig coordinate on the minus strand, so there
      // query_start moves up instead of query_end moving down.
      auto drop = [&] {
        h.query_seq.pop_back();
        h.reference_seq.pop_back();
        h.reference_end -= 1;
        if (h.plus_strand)
          h.query_end -= 3;
        else
          h.query_start += 3;
      };
      drop();
      while (!h.query_seq.empty() && h.query_seq.back() != h.reference_seq.back()) drop();
      if (h.query_seq.empty()) throw ReportError("alignement réduit au codon stop : " + line);
    } else if (send + 1 == slen && (h.plus_strand ? qlen >= h.query_end + 3 : h.query_start >= 3)) {
      h.stop_codon = 0;
    }
    // The last residue of a translated reference is left out of its length whether or not the
    // alignment reached it: slen 101 gives 100.
    h.reference_length = slen - 1;
  } else {
    if (sstart == send) throw ReportError("alignement vide : " + line);
    if (sstart > send) {
      std::swap(sstart, send);
      reverse_complement(h.query_seq);
      reverse_complement(h.reference_seq);
      h.plus_strand = false;
    }
    // After the swap sstart is the smaller reference coordinate, so one test covers both ends.
    if (sstart == 0 || qstart == 0) throw ReportError("coordonnée nulle : " + line);
    h.reference_start = sstart - 1;
    h.reference_end = send;
    h.query_start = qstart - 1;
    h.query_end = qend;
    h.reference_length = slen;
  }
  // Done after any reverse complement, so that the gaps settle in the reference's orientation on
  // both strands.
  normalise_gaps(h.query_seq, h.reference_seq);
  for (std::size_t i = 0; i < h.query_seq.size() && i < h.reference_seq.size(); ++i) {
    if (h.query_seq[i] == h.reference_seq[i]) ++h.identities;
  }
  return h;
}

}  // namespace orvan::markerhunt::report
