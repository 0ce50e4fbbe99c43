/*
 * Converts sequence text to FASTA wrapped at 60 letters, appending to the caller's string and
 * returning the number of records. convert_text picks a reader from the first line that is not
 * blank; the reader then pulls lines from a cursor over the whole text and hands each finished
 * record to put_record. convert_file loads a file, runs the same path and adds the file's path to
 * conversion errors.
 */
#include "orvan/seqconv/convert.hpp"

#include <cctype>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::seqconv {
namespace {

// A forward cursor whose lines are views without their LF or CRLF, so the text must outlive them.
// "AC\nGT\n" moves pos from 0 to 3 to 6 and gives two lines, with no empty third one.
struct Lines {
  std::string_view text;
  std::size_t pos = 0;
  bool next(std::string_view& line) {
    if (pos >= text.size()) return false;
    auto at = text.find('\n', pos);
    auto end = at == std::string_view::npos ? text.size() : at;
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = at == std::string_view::npos ? text.size() : at + 1;
    return true;
  }
};

void put_record(std::string& out, std::string_view name, std::string_view seq) {
  out.push_back('>');
  out.append(name);
  out.push_back('\n');
  // 130 letters give lines of 60, 60 and 10; an empty sequence gives the header alone.
  for (std::size_t i = 0; i < seq.size(); i += 60) {
    out.append(seq.substr(i, 60));
    out.push_back('\n');
  }
}

std::string_view first_word(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  std::size_t e = b;
  while (e < s.size() && s[e] != ' ' && s[e] != '\t') ++e;
  return s.substr(b, e - b);
}

// Sequence letters of a GenBank ORIGIN or EMBL SQ line (numbers and blanks dropped).
void append_letters(std::string& seq, std::string_view line) {
  for (char c : line)
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '-' || c == '*') seq.push_back(c);
}

std::size_t from_fasta(Lines& in, std::string& out) {
  std::size_t n = 0;
  std::string_view line;
  std::string name, seq;
  // A record is complete only at the next header or the end of input, so open tells whether one is
  // waiting. Lines before the first header are dropped.
  bool open = false;
  while (in.next(line)) {
    if (!line.empty() && line.front() == '>') {
      if (open) put_record(out, name, seq), ++n;
      name.assign(line.substr(1));
      seq.clear();
      open = true;
    } else if (open) {
      for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) seq.push_back(c);
    }
  }
  if (open) put_record(out, name, seq), ++n;
  return n;
}

std::size_t from_fastq(Lines& in, std::string& out) {
  std::size_t n = 0;
  std::string_view head, seq, plus, qual;
  while (in.next(head)) {
    // Empty lines are skipped only where a header is due; inside a record they count as one of its
    // four lines.
    if (head.empty()) continue;
    if (head.front() != '@' || !in.next(seq) || !in.next(plus) || !in.next(qual))
      throw base::Error("FASTQ record truncated or malformed");
    put_record(out, head.substr(1), seq);
    ++n;
  }
  return n;
}

// GenBank (LOCUS ... ORIGIN ... //) and EMBL (ID ... SQ ... //) share one shape.
std::size_t from_flatfile(Lines& in, std::string& out, bool embl) {
  std::size_t n = 0;
  std::string_view line;
  std::string name, seq;
  bool in_seq = false, open = false;
  while (in.next(line)) {
    // Tested before in_seq, since the terminator must also end a sequence block.
    if (line.starts_with("//")) {
      if (open) put_record(out, name, seq), ++n;
      open = in_seq = false;
      seq.clear();
      continue;
    }
    if (in_seq) {
      append_letters(seq, line);
      continue;
    }
    if (!embl && line.starts_with("LOCUS")) {
      name.assign(first_word(line.substr(5)));
      open = true;
    } else if (embl && line.starts_with("ID ")) {
      auto w = first_word(line.substr(2));
      // EMBL puts a semicolon straight after the accession: "ID   X56734; SV 1;" gives "X56734;",
      // then "X56734".
      if (!w.empty() && w.back() == ';') w.remove_suffix(1);
      name.assign(w);
      open = true;
    } else if (!embl && line.starts_with("VERSION") && open) {
      auto w = first_word(line.substr(7));
      // The VERSION word replaces the LOCUS name, so the header carries the versioned accession
      // when there is one.
      if (!w.empty()) name.assign(w);
    } else if ((!embl && line.starts_with("ORIGIN")) || (embl && line.starts_with("SQ"))) {
      in_seq = true;
    }
  }
  // Without a closing "//" a record is written only if it has letters; a closed one is written
  // even when empty.
  if (open && !seq.empty()) put_record(out, name, seq), ++n;
  return n;
}

}  // namespace

std::size_t convert_text(std::string_view text, std::string& out) {
  Lines probe{text};
  std::string_view first;
  while (probe.next(first) && first.find_first_not_of(" \t") == std::string_view::npos) {
  }
  // The probe has already consumed the first line, so the reader gets a new cursor at the start.
  Lines in{text};
  if (first.starts_with(">")) return from_fasta(in, out);
  if (first.starts_with("@")) return from_fastq(in, out);
  if (first.starts_with("LOCUS")) return from_flatfile(in, out, false);
  if (first.starts_with("ID ")) return from_flatfile(in, out, true);
  // Only zero-length text counts as no records; text made of blank lines reaches the throw.
  if (text.empty()) return 0;
  throw base::Error("unrecognised sequence format");
}

std::size_t convert_file(const std::filesystem::path& path, std::string& out) {
  auto in = base::open_input(path);
  std::string text = base::read_all(*in);
  try {
    return convert_text(text, out);
  } catch (base::Error& e) {
    // The error is caught by reference and rethrown with a bare throw, so the caller gets the same
    // object with the path added.
    e.context(path.string());
    throw;
  }
}

}  // namespace orvan::seqconv
