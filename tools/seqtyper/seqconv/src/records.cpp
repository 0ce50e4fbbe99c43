// Record formats to FASTA: FASTA, FASTQ, GenBank, EMBL/UniProt, GFF and GFA, with the shared
// sequence and header clean-up.
#include <errno.h>

#include <cstdio>

#include "orvan/base/error.hpp"
#include "orvan/seqconv/convert.hpp"

namespace orvan::seqconv {
namespace {

bool is_white(char c) { return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' '; }
bool is_word(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view drop_final_lf(std::string_view l) {
  if (!l.empty() && l.back() == '\n') l.remove_suffix(1);
  return l;
}

// Removes one LF and then one CR, so lines compare alike whether they end in LF, CRLF or nothing.
std::string_view drop_line_end(std::string_view l) {
  l = drop_final_lf(l);
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  return l;
}

bool all_white(std::string_view l) {
  for (char c : l)
    if (!is_white(c)) return false;
  return true;
}

// A damaged record: the record's number and its first line (from 1).
[[noreturn]] void bad_record(std::size_t record, std::size_t line, const std::string& what) {
  throw base::Error("record " + std::to_string(record) + " (line " + std::to_string(line) + "): " + what);
}

}  // namespace

void Converter::note(std::string_view text) {
  // The log is optional; without one, notes are dropped.
  if (!log_) return;
  log_->append(text);
  log_->push_back('\n');
}

// Writes a warning in Perl's wording to stderr. script_line is a fixed number chosen by the
// caller, while input_line is the input's line counted from 1. Conversion goes on afterwards.
void warn_undef(std::string_view message, std::uint32_t script_line, std::uint64_t input_line) {
  const char* prog = program_invocation_name ? program_invocation_name : "";
  std::string line = "Use of uninitialized value " + std::string(message) + " at " + prog + " line " +
                     std::to_string(script_line) + ", <GEN0> line " + std::to_string(input_line) + ".\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Replaces characters one for one, so the length and line breaks stay as they were. With clean
// set, nucleotide "ACRT-" becomes "ACNT-" and protein "MJ*." becomes "MX*X"; blanks are replaced
// too. Case is changed after cleaning, and uppercase wins if both case options are set.
std::string Converter::purify(const ConvertOptions& o, bool protein, std::string_view bytes) {
  std::string s(bytes);
  if (o.clean) {
    const bool prot = protein || o.protein;
    for (char& c : s) {
      const bool line_end = c == '\n' || c == '\v' || c == '\f' || c == '\r';
      if (prot) {
        // J needs its own test, because is_letter below would let it through.
        if (c == 'J' || c == 'j')
          c = 'X';
        else if (!(is_letter(c) || c == '*' || c == '-' || line_end))
          c = 'X';
      } else {
        switch (c) {
          case 'A':
          case 'C':
          case 'G':
          case 'T':
          case 'N':
          case 'a':
          case 'c':
          case 'g':
          case 't':
          case 'n':
          case '-':
            break;
          default:
            if (!line_end) c = 'N';
        }
      }
    }
  }
  if (o.lowercase)
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (o.uppercase)
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string Converter::purify_id(bool strip, std::string_view line) {
  if (!strip) return std::string(line);
  auto blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) return std::string(line);
  std::string out(line.substr(0, blank));
  // The cut also removes the line end, so it is put back: ">s1 some text\n" becomes ">s1\n".
  // Without it the sequence would run on from the header.
  auto end = line.find_first_of("\n\v\f\r", blank);
  if (end != std::string_view::npos) out.append(line.substr(end));
  return out;
}

// Looks for a whole number followed directly by the marker as a whole word. With marker " aa",
// "120 aa" matches, while "x120 aa" and "120 aab" do not.
bool has_aa_marker(std::string_view line, std::string_view marker) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!is_digit(line[i]) || (i > 0 && is_word(line[i - 1]))) continue;
    std::size_t j = i;
    while (j < line.size() && is_digit(line[j])) ++j;
    if (line.substr(j, marker.size()) == marker) {
      std::size_t k = j + marker.size();
      if (k == line.size() || !is_word(line[k])) return true;
    }
    // Resumes after this run of digits, as the loop adds one; a number's later digits are never
    // tried as its start.
    i = j - 1;
  }
  return false;
}

std::size_t Converter::parse_fasta(const Lines& lines) {
  std::size_t count = 0;
  bool guessed = false;
  // Lines still carry their LF, so headers and sequence lines are copied with their own line ends
  // and nothing is added.
  for (auto line : lines) {
    bool all_white = true;
    for (char c : line)
      if (!is_white(c)) {
        all_white = false;
        break;
      }
    if (all_white) continue;
    if (line[0] == '>') {
      out_ += purify_id(options_.strip_description, line);
      ++count;
      continue;
    }
    // The alphabet is guessed once, from the first sequence line, and only if it comes before a
    // second header. The result then holds for the whole input.
    if (!guessed && count <= 1) {
      guessed = true;
      std::size_t other = 0;
      for (char c : line)
        if (!(c == 'A' || c == 'C' || c == 'G' || c == 'T' || c == 'a' || c == 'c' || c == 'g' || c == 't')) ++other;
      // The LF counts in both numbers: "MKV\n" gives 4/4 and is taken as protein, "ACGT\n" gives
      // 1/5 and is not. N counts as other. The line is not blank, so its size is never zero.
      if (static_cast<double>(other) / static_cast<double>(line.size()) > 0.666) {
        protein_ = true;
        note("Auto-detected alphabet: PROT");
      }
    }
    out_ += pure(line);
  }
  return count;
}

std::size_t Converter::parse_fastq(const Lines& lines) {
  // Blank lines at the very end are no record; everything before them must be whole records.
  std::size_t used = lines.size();
  while (used > 0 && all_white(lines[used - 1])) --used;
  // Rounds up so that leftover lines form a last, partial record: 10 lines give n = 3, and the
  // third is reported as truncated.
  const std::size_t n = (used + 3) / 4;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = 4 * k;
    if (lines[at][0] != '@') bad_record(k + 1, at + 1, "FASTQ header does not begin with '@'");
    // Must come before the reads of at + 2 and at + 3, which would otherwise run past the lines in
    // use.
    if (at + 3 >= used) bad_record(k + 1, at + 1, "truncated record (fewer than four lines)");
    if (lines[at + 2][0] != '+') bad_record(k + 1, at + 1, "missing '+' separator line");
    // Line ends are dropped first, as the last quality line may have none while its sequence line
    // does.
    const std::size_t seq = drop_line_end(lines[at + 1]).size(), qual = drop_line_end(lines[at + 3]).size();
    if (seq != qual)
      bad_record(k + 1, at + 1,
                 "quality length " + std::to_string(qual) + " differs from sequence length " + std::to_string(seq));
  }
  // Writing waits for a second pass, so a damaged record anywhere leaves out_ untouched.
  for (std::size_t k = 0; k < n; ++k) {
    out_.push_back('>');
    // Only the '@' is cut off; the header line's own LF ends the FASTA header.
    out_ += purify_id(options_.strip_description, lines[4 * k].substr(1));
    out_ += pure(lines[4 * k + 1]);
  }
  return n;
}

// Writes the record gathered so far and starts the next one.
void Converter::end_record(std::string& id, std::string& seq) {
  // No LF is added after the sequence, because the callers end each sequence line with one.
  // protein_ is not reset here; the parsers set it from each record's own lines.
  out_ += ">" + id + "\n" + pure(seq);
  id.clear();
  seq.clear();
}

std::size_t Converter::parse_genbank(const Lines& lines) {
  std::string id, seq;
  bool in_seq = false;
  std::size_t count = 0;
  std::size_t first_line = 0;  // the first line of the record being read, 0 between records
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view l = drop_final_lf(lines[n]);
    // Blank lines between records do not open one, so they may follow the last "//" without being
    // reported as a truncated record.
    if (first_line == 0 && !all_white(l)) first_line = n + 1;
    if (l.size() >= 2 && l.starts_with("//")) {
      end_record(id, seq);
      ++count;
      in_seq = false;  // the next record starts with its header lines
      first_line = 0;
      continue;
    }
    if (l.size() >= 6 && l.starts_with("ORIGIN")) {
      in_seq = true;
      continue;
    }
    if (in_seq) {
      // The first ten columns hold the base number and a blank: "        1 gatcctccat" adds
      // "gatcctccat".
      if (l.size() > 10)
        for (char c : l.substr(10))
          if (!is_white(c)) seq.push_back(c);
      seq.push_back('\n');
      continue;
    }
    if (l.size() >= 6 && l.starts_with("LOCUS") && is_white(l[5])) {
      std::size_t i = 5;
      while (i < l.size() && is_white(l[i])) ++i;
      if (i < l.size()) {
        std::size_t j = i;
        while (j < l.size() && !is_white(l[j])) ++j;
        id.assign(l.substr(i, j - i));
        // Set for each record from its length unit, so one input may mix both kinds: "120 aa"
        // means protein, "5028 bp" does not.
        protein_ = has_aa_marker(l, " aa");
        continue;
      }
    }
    // VERSION follows LOCUS in a record, so its accession with version replaces the LOCUS name,
    // but only when the option asks for it.
    if (options_.versioned_id && l.size() >= 8 && l.starts_with("VERSION") && is_white(l[7])) {
      std::size_t i = 7;
      while (i < l.size() && is_white(l[i])) ++i;
      std::size_t j = i;
      while (j < l.size() && !is_white(l[j])) ++j;
      if (j > i) id.assign(l.substr(i, j - i));
    }
  }
  // Still being inside a record here means its "//" never came. It is refused rather than written
  // short.
  if (first_line != 0) bad_record(count + 1, first_line, "truncated record (no closing '//' line)");
  return count;
}

std::size_t Converter::parse_embl(const Lines& lines) {
  std::string id, seq;
  bool in_seq = false;
  std::size_t count = 0;
  std::size_t first_line = 0;  // the first line of the record being read, 0 between records
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view l = drop_final_lf(lines[n]);
    if (first_line == 0 && !all_white(l)) first_line = n + 1;
    if (l.size() >= 2 && l.starts_with("//")) {
      end_record(id, seq);
      ++count;
      in_seq = false;  // the next record starts with its header lines
      first_line = 0;
      continue;
    }
    if (l.size() >= 3 && l.starts_with("SQ") && is_white(l[2])) {
      // The unit on the SQ line decides the alphabet: "SEQUENCE   256 AA;" is protein, "Sequence
      // 1859 BP;" is not.
      protein_ = has_aa_marker(l, " AA");
      in_seq = true;
      continue;
    }
    if (in_seq) {
      std::string s;
      for (char c : l)
        if (c != ' ' && c != '\t') s.push_back(c);
      while (!s.empty() && is_digit(s.back())) s.pop_back();
      seq += s;
      seq.push_back('\n');
      continue;
    }
    if (l.size() >= 3 && l.starts_with("ID") && (l[2] == ' ' || l[2] == '\t')) {
      std::size_t i = 2;
      while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
      std::size_t j = i;
      while (j < l.size() && l[j] != ' ' && l[j] != '\t' && l[j] != ';') ++j;
      // An ID line with nothing before its semicolon leaves id as it was.
      if (!(j < l.size() && l[j] == ';' && j == i)) id.assign(l.substr(i, j - i));
      if (options_.versioned_id) {
        // Finds the first "SV" that starts a word and is followed by white space and digits: "ID
        // X56734; SV 1;" turns "X56734" into "X56734.1". Lines without such a part, as in UniProt,
        // keep the plain id.
        for (std::size_t p = 0; p + 2 < l.size(); ++p) {
          if (l.substr(p, 2) != "SV" || (p > 0 && is_word(l[p - 1]))) continue;
          std::size_t q = p + 2;
          std::size_t w = q;
          while (q < l.size() && is_white(l[q])) ++q;
          if (q == w) continue;
          std::size_t d = q;
          while (d < l.size() && is_digit(l[d])) ++d;
          if (d == q) continue;
          id += "." + std::string(l.substr(q, d - q));
          break;
        }
      }
    }
  }
  if (first_line != 0) bad_record(count + 1, first_line, "truncated record (no closing '//' line)");
  return count;
}

std::size_t Converter::parse_gff(const Lines& lines) {
  // Feature lines are passed over; from the first '>' line on, the rest is read as FASTA,
  // including its alphabet guess. Without such a line the count is 0, which convert_file_verbose
  // reports as an error.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].empty() && lines[i][0] == '>')
      return parse_fasta(Lines(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()));
  return 0;
}

std::size_t Converter::parse_gfa(const Lines& lines) {
  std::size_t count = 0;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string_view l = lines[n];
    const std::uint64_t number = n + 1;
    std::string_view name;
    // Keeps a missing sequence field apart from an empty one; only the missing one causes
    // warnings.
    std::optional<std::string_view> seq;
    if (l == "S") {
    } else if (l.size() >= 2 && l[0] == 'S' && l[1] == '\t') {
      std::string_view rest = l.substr(2);
      auto tab = rest.find('\t');
      if (tab == std::string_view::npos) {
        name = rest;
      } else {
        name = rest.substr(0, tab);
        std::string_view after = rest.substr(tab + 1);
        // Optional tags after the sequence are cut off: "S\t1\tACGT\tLN:i:4" gives name "1" and
        // sequence "ACGT". With no further tab, find returns npos and substr takes the rest.
        seq = after.substr(0, after.find('\t'));
      }
    } else {
      continue;
    }
    if (!seq && options_.clean) warn_undef("$seq in substitution (s///)", 681, number);
    // A segment without a sequence field still gets a header and an empty line, and is counted.
    out_ += ">" + std::string(name) + "\n" + (seq ? pure(*seq) : std::string()) + "\n";
    if (!seq) warn_undef("in print", 690, number);
    ++count;
  }
  return count;
}

}  // namespace orvan::seqconv
