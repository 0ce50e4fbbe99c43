// FASTA and FASTQ records read from any InputStream.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "orvan/base/error.hpp"
#include "orvan/base/stream.hpp"

namespace orvan::base {

// How a text's lines end. A file with old Mac line ends has none but lone CRs: a text is taken
// for one when no LF appears among its first `kLineEndsWindow` bytes (of a stream, however its
// bytes arrive and whatever a reader's buffer, or of a text held in memory). There every CR ends a line, as an LF or a
// CR LF does. In every other text only an LF ends a line (a CR just before it belongs to that end), and a CR elsewhere
// is a byte of its line.
enum class LineEnds { lf, old_mac };
// Which line ends a reader takes: those told from the text's first bytes (see LineEnds), or, for a
// program whose format ends a line at every CR, a lone CR as a line end in every text (an LF and a
// CR LF ending lines too), so that lines joined by lone CRs are read as the lines they are.
enum class LineEndRule { told, every_cr };
// The bytes a text is judged on: a LineReader's default buffer, so that a file read both ways is
// cut alike.
inline constexpr std::size_t kLineEndsWindow = std::size_t{1} << 20;
// `old_mac` when no LF is among the `n` bytes at `p`.
LineEnds line_ends_of(const char* p, std::size_t n);
// How the lines of the stream `in` end, told as LineReader tells them: its first bytes are read,
// up to its first LF and at most `kLineEndsWindow` of them, and `in` becomes a stream that hands
// them out again before the rest. For a reader with a buffer of its own, smaller than the window,
// so that it cuts a file's lines as every other reader does.
LineEnds tell_line_ends(std::unique_ptr<InputStream>& in);

// What begins a record or one of its lines in FASTA and FASTQ.
constexpr bool begins_record_line(char c) { return c == '@' || c == '>' || c == '+'; }
// The lone CRs a header line of an LF text (one that begins a record or one of its lines: '@',
// '>' or '+') may hold and stay one line: one, a byte of that header. More are lines of an old Mac
// file joined to it, which the header would swallow. (In a sequence line CRs are no bases, as
// blanks: lines joined there give the same bases.)
inline constexpr std::size_t kLoneCrsInLine = 1;
// Whether a line of an LF text (without its LF; a CR ending it is taken for its line end's, as the
// CR of a CR LF) holds a lone CR before '@', '>' or '+', or, being a header line (`record_line`;
// told by its first byte when not given), more than `kLoneCrsInLine` lone CRs: the lines of a file
// with old Mac line ends joined to an LF one (its first bytes in lone CRs, then LFs), which would be
// read as one line, a header swallowing the lines after it. A reader of sequences refuses such a
// line; one CR elsewhere stays a byte of its line.
bool joins_old_mac_lines(std::string_view line);
bool joins_old_mac_lines(std::string_view line, bool record_line);
// The refusal of such a line, naming the file and the line: "<file>: line <n>: line ends change
// from lone CR to LF ...".
class JoinedLineEnds : public Error {
 public:
  JoinedLineEnds(std::string_view file, std::uint64_t line);
  // The same for a program whose messages are French: "<file>, ligne <n> : " and kJoinedLineEndsFr.
  std::string french() const;
  std::string file;
  std::uint64_t line;
};
inline constexpr const char* kJoinedLineEndsFr =
    "Fins de ligne mêlées : retour chariot seul devant @, > ou +, ou plusieurs dans un en-tête, dans une ligne "
    "terminée par un saut de ligne (fichiers aux fins de ligne différentes joints ?), les étapes liraient ces lignes "
    "comme une seule : convertir le fichier en fins de ligne LF";
// Refuses line `number` of `file` when the text's lines end at LFs and the line joins old Mac lines.
inline void check_joined_line_ends(std::string_view line, LineEnds ends, std::string_view file, std::uint64_t number) {
  if (ends == LineEnds::lf && joins_old_mac_lines(line)) [[unlikely]]
    throw JoinedLineEnds(file, number);
}

// Finds the first LF or CR among `n` bytes (null if none); a few bytes after them may be loaded.
using LineEndSearch = const char* (*)(const char* p, std::size_t n);
// The searches a LineReader picks from, each giving the same answers: 0 byte by byte, 1 with SSE2,
// 2 with AVX2; null for one this build or processor cannot run. A reader takes the highest.
LineEndSearch line_end_search(int level);

// Where the first line among the `n` bytes at `p` ends (null if it does not), reading no byte past
// them: its LF, or with old Mac line ends its LF or CR. For text that has no room after it, as a
// whole file held in memory, or a reader's own buffer.
const char* find_line_end(const char* p, std::size_t n, LineEnds ends);

// The lines of a text held in memory, cut as LineReader cuts a stream: with old Mac line ends
// (see LineEnds) a line ends at "\n", "\r\n" or a lone "\r"; in every other text at "\n", one CR
// before it dropped (and one CR ending the last line). The last line may have no ending. The
// views point into the text.
class TextLines {
 public:
  explicit TextLines(std::string_view text);
  // The next line; false once the text is used up.
  bool next(std::string_view& line);
  // From now on a run of CRs followed by an LF is one line end, as LineReader's option of the
  // same name takes it.
  void take_crs_before_lf_as_one_end() { cr_run_before_lf_ = true; }
  // From now on a line that joins old Mac lines (see `joins_old_mac_lines`) is refused as
  // JoinedLineEnds naming `file`: for a reader of sequences.
  void refuse_joined_line_ends(std::string_view file) {
    refuse_joined_ = true;
    file_ = file;
  }
  // Bytes of the text taken so far: the lines given and their endings.
  std::size_t offset() const { return pos_; }
  LineEnds line_ends() const { return ends_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  LineEnds ends_;
  bool cr_run_before_lf_ = false;
  bool refuse_joined_ = false;
  std::string file_;
  std::uint64_t line_number_ = 0;
};

// Splits a stream into lines without copying: a view stays valid until the next call. The line
// ends are told from the first bytes (see LineEnds): with old Mac line ends a line ends at "\n",
// "\r\n" or a lone "\r", so a line never holds a CR; in every other stream at "\n", one CR before
// it dropped, a CR elsewhere kept as a byte of its line. The last line may have no ending (one
// CR ending it is dropped).
class LineReader {
 public:
  explicit LineReader(std::unique_ptr<InputStream> in, std::size_t buffer_size = 1 << 20);
  bool next(std::string_view& line);
  // From now on a run of CRs followed by an LF is one line end ("ACGT\r\r\n" is the line ACGT),
  // for a reader whose format strips every CR before an LF; in an old Mac file the CRs that no
  // LF follows still end a line each.
  void take_crs_before_lf_as_one_end() { cr_run_before_lf_ = true; }
  // Before the first line: the lines end as `rule` says (LineEndRule::every_cr: as in an old Mac
  // file, whatever the first bytes).
  void end_lines_by(LineEndRule rule) { every_cr_ = rule == LineEndRule::every_cr; }
  // From now on a line that joins old Mac lines (see `joins_old_mac_lines`) is refused as
  // JoinedLineEnds naming `file`: for a reader of sequences (FastxReader asks it).
  void refuse_joined_line_ends(std::string file) {
    refuse_joined_ = true;
    file_ = std::move(file);
  }
  std::uint64_t line_number() const { return line_number_; }
  InputStream& stream() { return *in_; }
  // How the input's lines end; told once the first line is asked for.
  LineEnds line_ends() const { return ends_; }

 private:
  bool refill();
  // Fills the first buffer (or takes the whole input if it is shorter) and tells the line ends.
  void first_fill();
  // The `len` bytes from the first unread one as the line (after what a long line carried),
  // and its ending taken.
  void take_line(std::string_view& line, std::size_t len, bool using_carry);
  enum class Tail { more, last_line, none };
  // No line end among the buffered bytes: the input's last line when it has ended (none when
  // nothing is left), or room made and more read.
  Tail without_line_end(std::string_view& line, bool& using_carry);
  // The first line (the line ends told first) and every line of an old Mac file.
  [[gnu::noinline]] bool next_before_lf_lines(std::string_view& line);
  [[gnu::noinline]] bool next_old_mac(std::string_view& line);
  [[noreturn, gnu::noinline]] void refuse_joined() const;
  std::unique_ptr<InputStream> in_;
  std::size_t capacity_;  // bytes the buffer holds; a few more after them let a search load whole blocks
  std::unique_ptr<char[]> buffer_;
  std::string carry_;  // a line longer than the buffer is assembled here
  std::size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  bool started_ = false;
  LineEnds ends_ = LineEnds::lf;
  bool lf_lines_ = false;       // told, and an LF file
  bool lf_may_follow_ = false;  // old Mac: the last line ended in a CR that was the last byte in the buffer
  bool cr_run_before_lf_ = false;
  bool every_cr_ = false;  // LineEndRule::every_cr
  bool refuse_joined_ = false;
  std::string file_;             // named by that refusal
  std::size_t pending_crs_ = 0;  // CRs after that one, ending empty lines unless an LF follows them
  LineEndSearch line_end_;       // the fastest search for an LF or a CR this processor runs
  std::uint64_t line_number_ = 0;
};

enum class FastxFormat { unknown, fasta, fastq };

// One record. The strings are reused from record to record: reading into the same
// SeqRecord allocates only when a record is longer than any before it.
struct SeqRecord {
  std::string name;  // the whole header line without '>' or '@'
  std::string seq;
  std::string qual;  // empty for FASTA
  // The identifier: the header up to the first space or tab.
  std::string_view id() const;
  // The description after the identifier and its separator, empty if none.
  std::string_view description() const;
};

// How a program that keeps records of its own kinds in the same file as FASTA takes a line (see
// `FastxOptions::line_treatment`).
enum class LineTreatment {
  fasta,         // as FASTA: a '>' line is a header; other lines are sequence inside a record, skipped outside
  skip,          // in no record's sequence, and ending none
  begin_record,  // begins a record that has no header line (its name is empty), ending the one being read
  end_record,    // ends the record being read; the lines after it are outside any record
};

// Tolerances a program may ask of the reader; the defaults read strictly.
struct FastxOptions {
  // The input is FASTA, and sequence lines before the first header begin the first record's
  // sequence instead of being an error (they are dropped when no header follows).
  bool sequence_before_header = false;
  // Applied to each FASTA sequence line before it is kept (a program's trim of blanks, say);
  // null keeps lines whole.
  std::string_view (*sequence_line)(std::string_view) = nullptr;
  // With `sequence_before_header`, sequence lines that no header follows are one record with an
  // empty name instead of being dropped (a file of bare letters).
  bool headerless_record = false;
  // The input is FASTA, and lines before the first header are skipped.
  bool skip_before_header = false;
  // With `skip_before_header`, a skipped line holding a binary byte is refused all the same
  // (FastxError::Kind::binary, its record name empty): a file of NUL bytes is then no empty input.
  // Off for a program that looks at such an input itself once the first record is asked for.
  bool refuse_binary_before_header = false;
  // With `skip_before_header`, each skipped line is then given to this, which may refuse it by
  // throwing (for a program whose every line must be UTF-8 text, say); null looks at none.
  void (*before_header)(std::string_view line) = nullptr;
  // The input is FASTA among a program's own records: every line, blank ones included, is first
  // given to this (with `line_context` and whether a record is being read) and taken as it answers.
  // Lines outside records are skipped unless they begin one. The other options do not apply,
  // except `sequence_line`.
  LineTreatment (*line_treatment)(void* context, std::string_view line, bool in_record) = nullptr;
  void* line_context = nullptr;
  // FASTA sequence lines lose the blanks that are no bases (see `append_bases`), after
  // `sequence_line`: for a program that reads contigs and places its calls on them.
  bool drop_blanks = false;
  // Where lines end (see LineEndRule): a program whose format ends a line at every CR says so here.
  LineEndRule line_ends = LineEndRule::told;
};

// What was wrong with a malformed record, for a program that words its own message (the message
// of the error itself is the reader's).
class FastxError : public Error {
 public:
  enum class Kind {
    bad_header,       // a header line without its marker
    truncated,        // the input ends inside a FASTQ record
    missing_plus,     // a FASTQ record's third line does not begin with '+'
    length_mismatch,  // a FASTQ quality line not as long as its sequence line
    binary,           // a sequence line holding a byte that is not text (a NUL, say)
  };
  FastxError(std::string message, Kind kind) : Error(std::move(message)), kind(kind) {}
  Kind kind;
  std::uint64_t line = 0;   // the record's header line; for `bad_header` and `binary`, the line itself
  std::string record_name;  // the record's header, empty for `bad_header`
  std::string found;        // the first byte of the offending line, empty when the line is; for `binary`, the byte
  std::size_t sequence_length = 0, quality_length = 0;  // for `length_mismatch`
};

// The position of the first byte in `line` that no sequence or quality text holds (a control
// byte other than tab, vertical tab, form feed and carriage return: a NUL, say), or npos.
std::size_t binary_byte(std::string_view line);
// Blanks, tabs, CRs and form feeds inside a sequence line are no bases (a line edited by hand, a
// CR of an LF file): a program that reads contigs drops them, as the search database builder
// does, so that a position names the same base in every program.
constexpr bool blank_in_sequence(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }
// Appends the bytes of `line` that are not such blanks to `out`.
void append_bases(std::string& out, std::string_view line);
// The number of bytes of `line` that are not such blanks.
std::size_t base_count(std::string_view line);
// Names such a byte in messages: "binary byte 0x00".
std::string binary_byte_text(unsigned char c);
// For a line of a text file (a table, a list, an annotation) that holds such a byte, the reason a
// reader gives before its file's name: "line 3: binary byte 0x00 (not <what>)"; else empty.
std::string binary_line_reason(std::string_view line, std::size_t number, std::string_view what);

// Reads FASTA (multi-line sequences) or four-line FASTQ; the format is taken from the first
// character of the first non-empty line. Malformed input throws base::Error naming the
// record number and the problem (truncated record, missing '+', quality length differing
// from sequence length, header without '>'/'@', a binary byte in a sequence line)
// as a FastxError. Header lines may hold any byte (some databases separate titles with 0x01). A
// line that joins old Mac lines is refused as JoinedLineEnds.
class FastxReader {
 public:
  // `buffer_size` is the line reader's buffer (see LineReader); the default suits files.
  explicit FastxReader(std::unique_ptr<InputStream> in, std::string name = {}, std::size_t buffer_size = 1 << 20,
                       FastxOptions options = {});
  static FastxReader open(const std::filesystem::path& path, FastxOptions options = {});

  // Fills `record` with the next record; false at the end.
  bool next(SeqRecord& record);

  FastxFormat format() const { return format_; }
  std::uint64_t records() const { return records_; }
  // The line of the header of the record `next` last gave, counted from 1 as LineReader counts;
  // 0 for a record that has no header line.
  std::uint64_t record_line() const { return record_line_; }
  // After a FASTA record: whether another header (or a line that `line_treatment` says begins a
  // record) follows it; false when it ended the input or an `end_record` line ended it.
  bool header_follows() const { return has_pending_; }
  const std::string& name() const { return name_; }
  std::uint64_t raw_bytes_read() { return lines_.stream().raw_bytes_read(); }

 private:
  [[noreturn]] void fail(std::string_view what, FastxError detail) const;
  // `line` when it holds no binary byte; otherwise fails naming the byte.
  std::string_view text_line(std::string_view line, const std::string& record_name) const;
  // A FASTA sequence line's bases appended to `seq`, as the options take them.
  void append_sequence(std::string& seq, std::string_view line) const;
  bool next_fasta(SeqRecord& record);
  bool next_fastq(SeqRecord& record);
  bool next_mixed(SeqRecord& record);
  LineReader lines_;
  std::string name_;
  FastxOptions options_;
  FastxFormat format_ = FastxFormat::unknown;
  std::string pending_header_;
  bool has_pending_ = false;
  bool started_ = false;
  std::uint64_t records_ = 0;
  std::uint64_t record_line_ = 0;   // the line of the header being read
  std::uint64_t pending_line_ = 0;  // the line of `pending_header_`
};

}  // namespace orvan::base
