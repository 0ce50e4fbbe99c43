/*
 * Splits a file into records, measures each one and then serves its bases in a circle. next_record
 * has to come first: it seeks to the noted start, reads a FASTA, GenBank or bare heading, and runs
 * next_base to the record's end for the length and GC fraction, which also notes where the next
 * record begins. After that next_base serves codes from data_start_ and seeks back there once
 * length_ bases are out. Both rest on get, peek and seek, which share one buffer and one file
 * position. GenBank feature lines pass through examine_feature_line, finish_feature and
 * store_feature into annotations_.
 */
#include "io/reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>

#include "orvan/base/fastx.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "pipeline/switches.hpp"
#include "pipeline/writer.hpp"

namespace orvan::trnaseek {

namespace {

constexpr std::size_t kBufferSize = 65536;
// read_line hands out a longer line in pieces of this size, so a result of exactly this length
// means that more of the line may follow.
constexpr std::size_t kMaxLine = 4000;
constexpr std::size_t kMaxName = 4001;
constexpr std::size_t kMaxAnnotations = 5000;
// The largest stop minus start that store_feature keeps; a wider pair is first taken as one that
// runs over the sequence's end.
constexpr std::int64_t kMaxFeatureSpan = 3905;
constexpr const char* kFastaError = "ERROR - unable to read fasta sequence {}\n";
constexpr const char* kGenbankError = "ERROR - unable to read Genbank sequence {}\n";
constexpr const char* kUnnamed = "Unnamed sequence ";

// Base code of a sequence character: 0..5, or -1 for a character that is skipped.
constexpr std::array<signed char, 256> make_codes() {
  std::array<signed char, 256> t{};
  // Whatever is not set below stays -1 and is skipped by next_base, so line ends, blanks and the
  // position numbers of GenBank lines never count as bases.
  for (auto& v : t) v = -1;
  const char* ambiguous = "BDHKMNRSVWY";
  for (const char* p = ambiguous; *p; ++p) {
    t[static_cast<unsigned char>(*p)] = 4;
    t[static_cast<unsigned char>(*p - 'A' + 'a')] = 4;
  }
  t['A'] = t['a'] = 0;
  t['C'] = t['c'] = 1;
  t['G'] = t['g'] = 2;
  t['T'] = t['t'] = t['U'] = t['u'] = 3;
  // These have a code of their own, so unlike skipped characters they take up a position and count
  // in the length.
  t['.'] = t['_'] = 5;
  return t;
}
constexpr auto kCodes = make_codes();

bool ieq(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Position of `key` in `s` (letters compared case-insensitively) from `from`, or npos.
std::size_t ifind(std::string_view s, std::string_view key, std::size_t from = 0) {
  if (key.size() > s.size()) return std::string_view::npos;
  for (std::size_t i = from; i + key.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < key.size() && ieq(s[i + k], key[k])) ++k;
    if (k == key.size()) return i;
  }
  return std::string_view::npos;
}

// The signed numbers of `s` from `from`, at most `count`.
std::vector<std::int64_t> numbers(std::string_view s, std::size_t from, std::size_t count) {
  std::vector<std::int64_t> out;
  std::size_t i = from;
  while (i < s.size() && out.size() < count) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      // Only a minus directly before the first digit counts: "(-3..72)" gives -3 and 72, while the
      // dots of "12..84" merely separate 12 and 84.
      bool negative = i > 0 && s[i - 1] == '-';
      std::int64_t v = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        // Past 2^50 further digits are consumed but not added, which keeps v below about 1.2e16
        // and clear of overflow.
        if (v < (std::int64_t{1} << 50)) v = v * 10 + (s[i] - '0');
        ++i;
      }
      out.push_back(negative ? -v : v);
    } else {
      ++i;
    }
  }
  return out;
}

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

SequenceReader::SequenceReader(std::FILE* file, bool reposition_by_reread, std::string path)
    : file_(file), reposition_by_reread_(reposition_by_reread), path_(std::move(path)), buffer_(kBufferSize) {}

SequenceReader::~SequenceReader() { close(); }

// May run twice, since the destructor calls it after an explicit close; the null file_ stops a
// second fclose and makes next_record return false. Swapping with empty vectors releases their
// memory, so references from annotations() hold nothing afterwards.
void SequenceReader::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  name_.clear();
  std::vector<char>().swap(buffer_);
  std::vector<Annotation>().swap(annotations_);
}

int SequenceReader::get() {
  if (buffer_index_ >= buffer_fill_) {
    if (at_eof_ || !file_) return EOF;
    // Telling the line ends rewinds the file, so it must happen before the first byte is buffered;
    // told_ keeps it to one run even when a seek comes back to 0.
    if (!told_ && file_position_ == 0) tell_line_ends();
    // Taken before the read, so that buffer_origin_ + buffer_index_ equals file_position_ at all
    // times; seek relies on this to find a position inside the buffer.
    buffer_origin_ = file_position_;
    buffer_fill_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    buffer_index_ = 0;
    if (buffer_fill_ == 0) {
      at_eof_ = true;  // read errors count as the end of the file
      return EOF;
    }
  }
  ++file_position_;
  return static_cast<unsigned char>(buffer_[buffer_index_++]);
}

void SequenceReader::tell_line_ends() {
  // From the file's first bytes, as many as every other reader of the file tells them from; then
  // back to its start, where the first buffer is read from.
  told_ = true;
  struct FileBytes {
    std::FILE* file;
    std::size_t read(char* out, std::size_t n) { return std::fread(out, 1, n, file); }
  } bytes{file_};
  std::unique_ptr<base::InputStream> start = std::make_unique<base::SourceStream<FileBytes>>(bytes);
  old_mac_ = base::tell_line_ends(start) == base::LineEnds::old_mac;
  std::rewind(file_);
}

// Stepping back one byte is always possible: get has just taken that byte from the current buffer,
// so buffer_index_ is at least 1 even after a refill.
int SequenceReader::peek() {
  int c = get();
  if (c != EOF) {
    --buffer_index_;
    --file_position_;
  }
  return c;
}

// Treats the target as the start of a line. A target inside the buffer, or right at its end, costs
// no file access; at the end the file itself already stands there and the next get refills.
void SequenceReader::seek(std::int64_t position) {
  lone_crs_ = 0;
  line_start_ = true;
  if (position >= buffer_origin_ && position <= buffer_origin_ + static_cast<std::int64_t>(buffer_fill_)) {
    buffer_index_ = static_cast<std::size_t>(position - buffer_origin_);
    file_position_ = position;
    if (buffer_index_ < buffer_fill_) at_eof_ = false;
    return;
  }
  if (!file_) return;
  // Reaches the position by reading from the start and throwing the bytes away, without fseeko. If
  // the file ends early, `left` is what was missing and the position is cut back to the real end.
  if (reposition_by_reread_) {
    std::rewind(file_);
    std::int64_t left = position;
    std::vector<char> skip(kBufferSize);
    while (left > 0) {
      std::size_t n =
          std::fread(skip.data(), 1, static_cast<std::size_t>(std::min<std::int64_t>(left, kBufferSize)), file_);
      if (n == 0) break;
      left -= static_cast<std::int64_t>(n);
    }
    position -= left;
  } else if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) {
    return;  // the position stays where it was
  }
  std::clearerr(file_);
  at_eof_ = false;
  file_position_ = position;
  buffer_origin_ = position;
  // An empty buffer makes the next get read from the new place.
  buffer_fill_ = 0;
  buffer_index_ = 0;
}

// Returns false only if the file ended before a single byte was read; an empty line gives true
// with `line` empty. The line end is consumed but not stored. A line cut at kMaxLine leaves
// line_start_ false, so the next call goes on with the same line's record_line_ and CR count.
bool SequenceReader::read_line(std::string& line) {
  line.clear();
  bool any = false;
  while (line.size() < kMaxLine) {
    int c = get();
    if (c == EOF) break;
    any = true;
    if (line_start_) {
      line_start_ = false;
      record_line_ = base::begins_record_line(static_cast<char>(c));
    }
    if (c == '\n') {
      line_start_ = true;
      lone_crs_ = 0;
      return true;
    }
    // In an old Mac file a lone CR ends a line as an LF does (a CR before an LF is that line
    // end's); in any other file a CR is dropped wherever it stands, but for one before what begins
    // a record line, or more lone CRs than a header holds: old Mac lines joined to LF ones.
    if (c == '\r') {
      if (!old_mac_) {
        const int after = peek();
        if (after != '\n' && after != EOF &&
            (base::begins_record_line(static_cast<char>(after)) ||
             (record_line_ && ++lone_crs_ > base::kLoneCrsInLine)))
          refuse_joined_line_ends();
        continue;
      }
      if (peek() == '\n') get();
      line_start_ = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
  return any;
}

void SequenceReader::refuse_joined_line_ends() {
  const std::int64_t at = tell();
  std::uint64_t line = 1;
  std::rewind(file_);
  std::vector<char> block(kBufferSize);
  for (std::int64_t left = at; left > 0;) {
    const std::size_t n =
        std::fread(block.data(), 1, static_cast<std::size_t>(std::min<std::int64_t>(left, kBufferSize)), file_);
    if (n == 0) break;
    line += static_cast<std::uint64_t>(std::count(block.data(), block.data() + n, '\n'));
    left -= static_cast<std::int64_t>(n);
  }
  throw base::JoinedLineEnds(path_, line);
}

void SequenceReader::skip_rest_of_header(const std::string& line) {
  // A header longer than a line's cut: the rest of it is the header's too, not the record's first
  // bases (a long description, or the lines of an old Mac file read as one).
  if (line.size() < kMaxLine) return;
  std::string rest;
  // A header of 9000 characters was cut at 4000; this reads 4000 more, then 1000, and stops. One
  // of exactly 4000 leaves just its line end, read here as an empty piece.
  while (read_line(rest) && rest.size() == kMaxLine) {
  }
}

void SequenceReader::skip_blank_and_comments() {
  std::string discard;
  while (true) {
    int c = peek();
    if (is_white(c)) {
      get();
    } else if (c == '#') {
      read_line(discard);
    } else {
      return;
    }
  }
}

// Returns false at the end of the file, on a heading that cannot be read, or when a record yields
// no bases. On success the reader stands before the first base, with name, length, GC fraction and
// annotations set.
bool SequenceReader::next_record(SearchSwitches& sw) {
  if (next_record_start_ < 0 || !file_) return false;
  seek(next_record_start_);
  genbank_ = false;
  annotations_.clear();
  feature_open_ = false;
  second_piece_ = false;
  skip_blank_and_comments();
  if (peek() == EOF) return false;
  std::int64_t line_start = tell();
  std::string line;
  read_line(line);
  std::size_t l = line.find_first_of("Ll");
  // The line cannot be empty here: blanks and line ends were skipped and the end of the file ruled
  // out, so its first character exists.
  if (line[0] == '>') {
    name_ = base::utf8::decode_lossy(std::string_view(line).substr(1));
    skip_rest_of_header(line);
    std::string discard;
    while (true) {
      std::int64_t noted = tell();
      while (is_white(peek())) get();
      int c = peek();
      if (c == EOF) {
        write_error(fmt::format(kFastaError, name_));
        return false;
      }
      // Header lines directly after one another belong to one record: ">a", ">b", "ACGT" gives the
      // name "a" and the bases ACGT.
      if (c == '>') {
        read_line(discard);
        skip_rest_of_header(discard);
        continue;
      }
      data_start_ = noted;
      break;
    }
  } else if (l != std::string::npos && l + 5 <= line.size() &&
             ifind(std::string_view(line).substr(l + 1, 4), "OCUS") == 0) {
    if (!read_genbank_header(line)) return false;
    sw.genbank_input = 1;
  } else {
    // Without a heading the first line is itself sequence, so it lends its first 50 characters to
    // the name and the data starts at that same line.
    name_ = kUnnamed + line.substr(0, 50);
    data_start_ = line_start;
  }
  std::size_t cut = name_.find_first_of("\r\n");
  if (cut != std::string::npos) name_.resize(cut);
  if (name_.size() > kMaxName) name_.resize(kMaxName);

  seek(data_start_);
  // A negative length turns off the wrap in next_base, so the measuring loop runs to the record's
  // real end instead of circling.
  length_ = -1;
  position_ = 0;
  std::int64_t count = 0, gc = 0;
  while (true) {
    int code = next_base();
    if (code == kEnd) break;
    ++count;
    if (code == 1 || code == 2) ++gc;
  }
  length_ = count;
  if (length_ == 0) return false;
  // Codes 4 and 5 count in the length but not in gc: "GCN." gives 2 / 4 = 0.5.
  gc_fraction_ = static_cast<double>(gc) / static_cast<double>(length_);
  seek(data_start_);
  position_ = 0;
  return true;
}

// Once the length is known the wrap comes before any read past the last base, so the end marks
// below are met only while measuring, and next_record_start_ keeps the value found then.
int SequenceReader::next_base() {
  if (length_ > 0 && position_ >= length_) {
    seek(data_start_);
    position_ = 0;
  }
  while (true) {
    int c = get();
    if (c == EOF) {
      next_record_start_ = -1;
      return kEnd;
    }
    int code = kCodes[static_cast<unsigned char>(c)];
    if (code >= 0) {
      ++position_;
      return code;
    }
    if (c == '>' || c == '^') {
      // get has already stepped past the mark, so one is taken off to let the next record begin
      // with it.
      next_record_start_ = tell() - 1;
      return kEnd;
    }
    // L is no base code, but it may begin the LOCUS line of another record. The four bytes after
    // it are tried and, if they are not OCUS, given back: "LACGT" skips the L and still yields A,
    // C, G and T.
    if (c == 'L' || c == 'l') {
      std::int64_t here = tell();
      char next[4];
      int n = 0;
      while (n < 4) {
        int d = get();
        if (d == EOF) break;
        next[n++] = static_cast<char>(d);
      }
      bool locus = n == 4 && ieq(next[0], 'O') && ieq(next[1], 'C') && ieq(next[2], 'U') && ieq(next[3], 'S');
      if (locus) {
        next_record_start_ = here - 1;
        return kEnd;
      }
      seek(here);
      continue;
    }
    // Two slashes end a GenBank record. White space after them is passed over here so that a file
    // with nothing else left gives -1, not an empty record.
    if (c == '/' && genbank_ && peek() == '/') {
      get();
      while (is_white(peek())) get();
      next_record_start_ = peek() == EOF ? -1 : tell();
      return kEnd;
    }
  }
}

// Builds the name from the LOCUS word and the DEFINITION text, or from the rest of the LOCUS line
// when the second line has no DEFINITION. It then feeds lines to examine_feature_line up to
// ORIGIN, after which the bases start; a file ending before that is an error.
bool SequenceReader::read_genbank_header(const std::string& first_line) {
  std::size_t l = first_line.find_first_of("Ll");
  std::size_t i = l + 5;
  while (i < first_line.size() && (first_line[i] == ' ' || first_line[i] == '\t')) ++i;
  std::size_t word_end = i;
  while (word_end < first_line.size() && first_line[word_end] != ' ' && first_line[word_end] != '\t') ++word_end;
  std::string word = first_line.substr(i, word_end - i);
  locus_length_ = 0;
  {
    std::vector<std::string> tokens;
    std::size_t k = word_end;
    while (k < first_line.size()) {
      while (k < first_line.size() && (first_line[k] == ' ' || first_line[k] == '\t')) ++k;
      std::size_t e = k;
      while (e < first_line.size() && first_line[e] != ' ' && first_line[e] != '\t') ++e;
      if (e > k) tokens.push_back(first_line.substr(k, e - k));
      k = e;
    }
    // The length is the all-digit token before one starting with "bp": "LOCUS X1 1234 bp DNA"
    // gives 1234. Fewer than 18 digits always fit, so stoll cannot throw. With no such pair the
    // length stays 0.
    for (std::size_t t = 1; t < tokens.size(); ++t) {
      if (tokens[t].rfind("bp", 0) == 0 && !tokens[t - 1].empty() &&
          tokens[t - 1].find_first_not_of("0123456789") == std::string::npos && tokens[t - 1].size() < 18) {
        locus_length_ = std::stoll(tokens[t - 1]);
        break;
      }
    }
  }
  name_ = word;
  std::string line;
  if (!read_line(line)) {
    write_error(fmt::format(kGenbankError, name_));
    return false;
  }
  bool pending_line = false;
  std::size_t def = line.find("DEFINITION");
  if (def != std::string::npos) {
    std::size_t k = def + 10;
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    name_ = word + " " + line.substr(k);
    std::string third;
    if (!read_line(third)) {
      write_error(fmt::format(kGenbankError, name_));
      return false;
    }
  } else {
    name_ = word + first_line.substr(word_end);
    // The second line is not a definition and may matter to the loop below, so it is examined
    // there before another is read.
    pending_line = true;
  }
  bool in_feature = false;
  while (true) {
    if (!pending_line && !read_line(line)) {
      write_error(fmt::format(kGenbankError, name_));
      return false;
    }
    pending_line = false;
    std::size_t origin = line.find("ORIGIN");
    if (origin != std::string::npos && origin < 10) {
      // No further key line will come to close the last feature, so it is closed here, and a tmRNA
      // still waiting for a partner is stored alone.
      finish_feature();
      if (second_piece_ || first_piece_.kind == 1) {
        // nothing more
      }
      if (!first_piece_.name.empty()) {
        store_feature(first_piece_);
        first_piece_ = Annotation{};
      }
      data_start_ = tell();
      // Set only now, since it is what lets next_base take "//" as the end of the record.
      genbank_ = true;
      return true;
    }
    examine_feature_line(line, in_feature);
  }
}

// The indent tells the two kinds of line apart: under 10 columns it is a key line, which closes
// the open feature and may open another; deeper lines add details to the open one. At the
// annotation limit nothing more could be stored, so lines are ignored.
void SequenceReader::examine_feature_line(const std::string& line, bool& in_feature) {
  if (annotations_.size() >= kMaxAnnotations) return;
  int column = 0;
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
    column += line[i] == '\t' ? 7 : 1;
    ++i;
  }
  if (i >= line.size()) return;
  if (column < 10) {
    finish_feature();
    std::string_view rest = std::string_view(line).substr(i);
    static constexpr std::pair<std::string_view, int> kKeys[] = {
        {"tRNA", 0}, {"tmRNA", 1}, {"CDS", 4}, {"mRNA", 4}, {"rRNA", 3}};
    int kind = -1;
    std::size_t key_length = 0;
    for (auto [key, k] : kKeys) {
      if (rest.substr(0, key.size()) == key) {
        kind = k;
        key_length = key.size();
        break;
      }
    }
    // A waiting tmRNA pairs only with a tmRNA that comes next; any other key line ends the wait. A
    // non-empty name is what marks first_piece_ as in use.
    if (kind != 1 && !first_piece_.name.empty()) {
      store_feature(first_piece_);
      first_piece_ = Annotation{};
    }
    if (kind < 0) {
      in_feature = false;
      return;
    }
    Annotation a;
    a.kind = kind;
    a.name = kind == 0 ? "tRNA-???" : kind == 1 ? "tmRNA" : "???";
    // Only the first two numbers after the key are used: "tRNA complement(100..172)" gives start
    // 100 and stop 172, with the strand kept apart in `complement`.
    auto n = numbers(rest, key_length, 2);
    if (!n.empty()) a.start = n[0];
    if (n.size() > 1) a.stop = n[1];
    a.complement = ifind(rest.substr(key_length), "complement") != std::string_view::npos ? 1 : 0;
    // finish_feature above has already moved the previous tmRNA to first_piece_, so a name there
    // means that this one is its second half.
    second_piece_ = kind == 1 && !first_piece_.name.empty();
    second_coding_ = false;
    feature_ = a;
    feature_open_ = true;
    in_feature = true;
    return;
  }
  if (!feature_open_) return;
  std::string_view q(line);
  switch (feature_.kind) {
    case 0: {
      std::size_t p = ifind(q, "product=");
      if (p != std::string_view::npos) {
        std::size_t t = ifind(q, "tRNA-", p);
        if (t != std::string_view::npos) feature_.name = "tRNA-" + std::string(q.substr(t + 5, 3));
      }
      std::size_t ac = ifind(q, "anticodon=");
      if (ac != std::string_view::npos) {
        auto n = numbers(q, ac + 10, 2);
        if (!n.empty()) feature_.aux_start = n[0];
        if (n.size() > 1) feature_.aux_stop = n[1];
      }
      if (ifind(q, "/pseudo") != std::string_view::npos) feature_.pseudo = 1;
      break;
    }
    case 1:
      if (!second_piece_) {
        if (ifind(q, "acceptor") != std::string_view::npos) feature_.piece_flag = 1;
      } else {
        if (ifind(q, "coding") != std::string_view::npos) second_coding_ = true;
        std::size_t tag = ifind(q, "/tag_peptide");
        if (tag != std::string_view::npos) {
          auto n = numbers(q, tag + 12, 2);
          if (!n.empty()) feature_.aux_start = n[0];
          if (n.size() > 1) feature_.aux_stop = n[1];
        }
      }
      if (ifind(q, "/pseudo") != std::string_view::npos) feature_.pseudo = 1;
      break;
    default: {
      // gene= is preferred to product= within one line, but a later line with either replaces the
      // name. The text needs an opening quote and stops at a quote, a semicolon or 50 characters.
      std::size_t p = ifind(q, "gene=");
      if (p == std::string_view::npos) p = ifind(q, "product=");
      if (p != std::string_view::npos) {
        std::size_t open = q.find('"', p);
        if (open != std::string_view::npos) {
          std::size_t k = open + 1;
          std::string text;
          while (k < q.size() && q[k] != '"' && q[k] != ';' && text.size() < 50) text.push_back(q[k++]);
          feature_.name = text;
        }
      }
      if (ifind(q, "/pseudo") != std::string_view::npos) feature_.pseudo = 1;
      break;
    }
  }
}

void SequenceReader::finish_feature() {
  if (!feature_open_) return;
  feature_open_ = false;
  if (feature_.kind != 1) {
    store_feature(feature_);
    return;
  }
  if (!second_piece_) {
    first_piece_ = feature_;  // a second tmRNA feature may follow
    return;
  }
  second_piece_ = false;
  // An acceptor piece followed by a coding piece becomes one gene, from the first's start to the
  // second's stop: 100..160 and 200..300 give 100..300, with the second's tag positions. Any other
  // pair is stored as two genes.
  if (first_piece_.piece_flag && second_coding_) {
    first_piece_.stop = feature_.stop;
    first_piece_.aux_start = feature_.aux_start;
    first_piece_.aux_stop = feature_.aux_stop;
    first_piece_.name = "tmRNA(Perm)";
    store_feature(first_piece_);
  } else {
    store_feature(first_piece_);
    feature_.name = "tmRNA";
    feature_.piece_flag = second_coding_ ? 1 : 0;
    store_feature(feature_);
  }
  first_piece_ = Annotation{};
}

// Brings the positions into rising order, drops unfit spans and repeats, and appends the rest.
// Every stored feature has a stop 1 to kMaxFeatureSpan above its start, and the stop may exceed
// the sequence length when the feature runs over its end.
void SequenceReader::store_feature(Annotation a) {
  if (annotations_.size() >= kMaxAnnotations) return;
  std::int64_t d = a.stop - a.start;
  // Too wide to be one gene as written, so the ends are swapped and carried over the sequence's
  // end: 50..9990 in 10000 bases becomes 9990..10050, a difference of 60.
  if (d >= kMaxFeatureSpan + 1 || -d >= kMaxFeatureSpan + 1) {
    std::int64_t old_start = a.start;
    a.start = a.stop;
    a.stop = old_start + locus_length_;
    if (a.stop < a.start) a.stop += locus_length_;
  } else if (a.stop < a.start) {
    // A stop before the start means the feature wraps: 990..50 in 1000 bases becomes 990..1050.
    a.stop += locus_length_;
  }
  d = a.stop - a.start;
  // This also drops reversed pairs when the LOCUS line gave no length, because adding 0 leaves the
  // difference negative.
  if (d < 1 || d > kMaxFeatureSpan) return;
  // Only a feature ending on the very last base is checked for repeats. It is dropped if one of
  // the same kind and start is stored whose name begins with its own, ignoring case, or if it has
  // no name.
  if (a.stop == locus_length_ && !annotations_.empty()) {
    for (const Annotation& e : annotations_) {
      if (e.kind != a.kind || e.start != a.start) continue;
      if (a.name.empty()) return;
      if (e.name.size() >= a.name.size()) {
        bool prefix = true;
        for (std::size_t k = 0; k < a.name.size() && prefix; ++k) prefix = ieq(e.name[k], a.name[k]);
        if (prefix) return;
      }
    }
  }
  annotations_.push_back(std::move(a));
}

}  // namespace orvan::trnaseek
