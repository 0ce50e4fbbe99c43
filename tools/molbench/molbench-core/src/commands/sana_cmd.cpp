/*
 * Lines of damaged FASTA or FASTQ text go in one at a time, and good records or single discarded
 * lines come out through one handler. stream_file drives the reader and feeds a RecordAssembler,
 * which numbers and classifies the lines and holds them until a record can be judged. The loop
 * must end in finish or, on an input error, in fail, because lines still held are reported only
 * there. The command's own handler writes good records to the output and sends discarded lines to
 * standard error, where quiet mode hides them.
 */
#include "sana_cmd.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <orvan/base/error.hpp>
#include <orvan/base/utf8.hpp>
#include <variant>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "factories.hpp"

namespace orvan::molbench {

namespace {

// The flags say what a line could be, not what it is: a FASTQ line that begins with '@' is both a
// possible header and a possible quality line, and its place among the four settles which. number
// counts from 1.
struct FqLine {
  std::string text;
  bool is_header = false, is_seq = false, is_plus = false, is_qual = false, unterminated = false, is_invalid = false;
  std::int64_t number = 0;
};

// Indexed by byte value, so callers cast to unsigned char first; a plain char of 0x80 or more
// could otherwise give a negative index.
std::array<bool, 256> base_set(bool gaps) {
  std::array<bool, 256> t{};
  for (char c : std::string_view("ACGTRYSWKMBDHVNUacgtryswkmbdhvnu")) t[static_cast<unsigned char>(c)] = true;
  if (gaps) t['-'] = true;
  return t;
}

SimpleSeq discarded(const FqLine& l, std::string reason) {
  SimpleSeq s;
  s.seq = l.text;
  s.err = std::move(reason);
  s.line = l.number;
  return s;
}

// A good record, or the reason the four lines are not one.
std::variant<SimpleSeq, std::string> fq_lines_to_simple_seq(const std::vector<FqLine>& l, std::int32_t base,
                                                            const std::array<bool, 256>& bases) {
  if (l.size() != 4) return std::string("Line buffer must have 4 lines!");
  // Each line needs only the flag of its own place, so a fourth line that opens with '@' still
  // passes as quality.
  if (!(l[0].is_header && l[1].is_seq && l[2].is_plus && l[3].is_qual)) return std::string("Invalid line states!");
  SimpleSeq s;
  s.name = l[0].text.substr(1);
  s.seq = l[1].text;
  s.plus = l[2].text;
  // Qualities are kept as numbers, the byte less the base: with base 33, 'I' (73) becomes 40,
  // while a space (32) becomes -1 and is refused by the last check.
  for (char c : l[3].text) s.quals.push_back(static_cast<std::int32_t>(static_cast<unsigned char>(c)) - base);
  s.qual_base = base;
  s.line = l[0].number;
  // The checks stop at the first failure, lengths before bases before qualities, so a record with
  // several faults is reported for one. Positions in the messages count from 0.
  if (s.quals.size() != s.seq.size())
    return "Sequence (" + std::to_string(s.seq.size()) + ") and quality (" + std::to_string(s.quals.size()) +
           ") length mismatch";
  for (std::size_t i = 0; i < s.seq.size(); ++i)
    if (!bases[static_cast<unsigned char>(s.seq[i])])
      return "Illegal base '" + std::string(1, s.seq[i]) + "' at position " + std::to_string(i);
  for (std::size_t i = 0; i < s.quals.size(); ++i)
    if (s.quals[i] < 0)
      return "Illegal quality value '" + std::to_string(s.quals[i]) + "' at position " + std::to_string(i);
  return s;
}

// Looks at the first n lines only, since the buffer may already hold the next record's header
// behind them. One invalid line fails the whole record.
std::variant<SimpleSeq, std::string> fas_lines_to_simple_seq(const std::vector<FqLine>& buf, std::size_t n) {
  if (n < 2) return std::string("Line buffer must have at least 2 lines!");
  if (!buf[0].is_header) return "Missing header line! -> " + base::utf8::decode_lossy(buf[0].text);
  SimpleSeq s;
  s.name = buf[0].text.substr(1);
  s.line = buf[0].number;
  for (std::size_t i = 1; i < n; ++i) {
    if (buf[i].is_invalid) return std::string("Invalid line structure!");
    s.seq += buf[i].text;
  }
  return s;
}

}  // namespace

// The text has no final line feed; the caller adds it. For a good record any format but "fastq"
// gives FASTA, with the sequence on one line.
std::string SimpleSeq::format(const std::string& out_format) const {
  if (err) return error_line();
  std::string s;
  if (out_format == "fastq") {
    s = "@" + name + "\n" + seq + "\n";
    if (!quals.empty()) {
      s += plus + "\n";
      for (std::int32_t q : quals) {
        // Added in 64 bits so that the sum cannot overflow; a value outside the code point range
        // is written as U+FFFD.
        const std::int64_t cp = static_cast<std::int64_t>(q) + qual_base;
        base::utf8::append_code_point(s, cp < 0 || cp > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
      }
    } else {
      // A record read from FASTA has no qualities, so it gets one 'I' per base to keep the lengths
      // equal: "ACGT" is given "IIII".
      s += "+\n" + std::string(seq.size(), 'I');
    }
    return s;
  }
  return ">" + name + "\n" + seq;
}

std::string SimpleSeq::error_line() const { return err.value_or("") + "\t" + std::to_string(line) + ":\t " + seq; }

void check_file_format(const std::string& format) {
  if (format.empty() || format == "fasta" || format == "fastq") return;
  std::fprintf(stderr, "\x1b[35m[CRIT]\x1b[0m Invalid format specified: %s\n", format.c_str());
  end_command(1);
}

struct RecordAssembler::Impl {
  bool fasta;
  std::int32_t qual_base;
  std::array<bool, 256> bases;
  std::function<void(SimpleSeq)> handler;
  std::vector<FqLine> buf;
  std::int64_t number = 0;

  // Held lines are handed over one by one, so a handler that counts them counts lines, not
  // records.
  void drop_all(const std::string& reason) {
    for (const auto& l : buf) handler(discarded(l, reason));
    buf.clear();
  }
  void classify_fq(FqLine& l, const FqLine* before) {
    const char c = l.text.empty() ? '\0' : l.text[0];
    if (c == '@') {
      l.is_header = l.is_qual = true;
    } else if (c == '+') {
      l.is_plus = true;
      // A '+' line may be quality only if it is longer than the bare sign and does not follow a
      // possible sequence line: "+5II" after "+" may be quality, after "ACGT" it is only the
      // separator.
      l.is_qual = !(l.text == "+" || (before && before->is_seq));
    } else {
      l.is_seq = l.is_qual = true;
    }
  }
  // Leaves fewer than four lines in the buffer. After a failure the next possible header becomes
  // the new start: of "ACGT", "@r1", "GG", "+" the first line is reported and three stay, so the
  // next line can still complete r1. With no later '@' line all four are dropped.
  void fq_step() {
    if (buf.size() < 4) return;
    auto r = fq_lines_to_simple_seq(buf, qual_base, bases);
    if (auto* good = std::get_if<SimpleSeq>(&r)) {
      handler(std::move(*good));
      buf.clear();
      return;
    }
    const std::string reason = "Discarded line: " + std::get<std::string>(r);
    std::size_t keep = 4;
    for (std::size_t i = 1; i < 4; ++i)
      if (buf[i].is_header) {
        keep = i;
        break;
      }
    for (std::size_t i = 0; i < keep; ++i) handler(discarded(buf[i], reason));
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  // The text must not be empty; both callers see to that. A bare '>' is invalid rather than a
  // header, so it does not close the record being held but spoils it.
  void classify_fa(FqLine& l) {
    if (l.text[0] == '>') {
      if (l.text.size() > 1)
        l.is_header = true;
      else
        l.is_invalid = true;
      return;
    }
    for (char c : l.text)
      if (!bases[static_cast<unsigned char>(c)]) {
        l.is_invalid = true;
        return;
      }
    l.is_seq = true;
  }
  void fa_emit(std::size_t n) {
    auto r = fas_lines_to_simple_seq(buf, n);
    if (auto* good = std::get_if<SimpleSeq>(&r))
      handler(std::move(*good));
    else
      for (std::size_t i = 0; i < n; ++i) handler(discarded(buf[i], "Discarded line: " + std::get<std::string>(r)));
    // The n lines leave the buffer whether or not they made a record.
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
  }
  void line(const std::string& text);       // a line that had its line end
  void last_line(const std::string& text);  // the last line, without one
  void fa_append(FqLine l) {
    classify_fa(l);
    // Lines before the first header can belong to no record.
    if (buf.empty() && !l.is_header) {
      handler(discarded(l, "Discarded line: Missing header line! -> " + base::utf8::decode_lossy(l.text)));
      return;
    }
    buf.push_back(std::move(l));
    // A new header shows that the record before it is complete: with ">a", "ACG", "T", ">b" held,
    // three lines go out and ">b" stays. With ">a", ">b" only one line goes, too few for a record,
    // so it is reported.
    if (buf.size() >= 2 && buf.front().is_header && buf.back().is_header) fa_emit(buf.size() - 1);
  }
};

// The braces fill Impl by position, so this list and the order of its fields must change together.
RecordAssembler::RecordAssembler(const std::string& format, std::int32_t qual_base, bool allow_gaps,
                                 std::function<void(SimpleSeq)> handler)
    : impl_(
          std::make_unique<Impl>(Impl{format == "fasta", qual_base, base_set(allow_gaps), std::move(handler), {}, 0})) {
}

// Defined where Impl is complete, which unique_ptr needs in order to delete it.
RecordAssembler::~RecordAssembler() = default;

void RecordAssembler::Impl::line(const std::string& text) {
  Impl& m = *this;
  FqLine l;
  // Numbered before the test for blank lines, so those take a number although they are dropped.
  l.number = ++m.number;
  if (m.fasta) {
    const std::size_t end = text.find_last_not_of(" \t\n");
    if (end == std::string::npos) return;
    l.text = text.substr(0, end + 1);
    m.fa_append(std::move(l));
    return;
  }
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return;
  l.text = text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
  m.classify_fq(l, m.buf.empty() ? nullptr : &m.buf.back());
  m.buf.push_back(std::move(l));
  m.fq_step();
}

void RecordAssembler::Impl::last_line(const std::string& text) {
  Impl& m = *this;
  FqLine l;
  l.number = ++m.number;
  l.text = text;
  if (m.fasta) {
    if (!text.empty()) m.fa_append(std::move(l));
    return;
  }
  m.buf.push_back(std::move(l));
  // The flags are needed only if this is the fourth line; with fewer held, no record can come any
  // more and finish reports them all. The text is not trimmed here.
  if (m.buf.size() == 4) {
    m.classify_fq(m.buf[3], &m.buf[2]);
    m.fq_step();
  }
}

// The lines come cut by the line reader: at their LF (the CRs before it kept), or in an old Mac
// file at each lone CR too.
void RecordAssembler::line(const std::string& text) { impl_->line(text); }

void RecordAssembler::last_line(const std::string& text) { impl_->last_line(text); }

void RecordAssembler::empty_lines(std::uint64_t n) { impl_->number += static_cast<std::int64_t>(n); }

void RecordAssembler::finish() {
  Impl& m = *impl_;
  if (m.fasta) {
    // No header follows the last FASTA record, so the end of the input closes it. A header alone
    // is reported instead.
    if (m.buf.size() >= 2)
      m.fa_emit(m.buf.size());
    else
      m.drop_all("Discarded line: %!s(<nil>)");
  } else {
    m.drop_all("Discarded final line");
  }
}

// Held FASTA lines are dropped even if they would form a record, because the input broke before
// the end of that record was seen.
void RecordAssembler::fail(const std::string& message) { impl_->drop_all("Discarded line: " + message); }

void stream_file(LineReader& in, const std::string& format, std::int32_t qual_base, bool allow_gaps,
                 const std::function<void(SimpleSeq)>& handler) {
  RecordAssembler as(format, qual_base, allow_gaps, handler);
  // The empty lines the opener passed over are lines of the input all the same.
  as.empty_lines(in.skipped_lines());
  in.refuse_joined_line_ends();
  std::string text;
  try {
    for (;;) {
      const auto kind = in.read_line(text);
      if (kind == LineReader::Line::end) break;
      if (kind == LineReader::Line::unterminated) {
        as.last_line(text);
        break;
      }
      as.line(text);
    }
  } catch (const base::Error& e) {
    // The held lines reach the handler before the caller sees the error, and finish is skipped.
    as.fail(e.top());
    throw;
  }
  as.finish();
}

namespace {

void info_line(const std::string& m) {
  if (!config::get().quiet) std::fprintf(stderr, "[INFO]\x1b[0m %s\n", m.c_str());
}

class SanaCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // A separate value word that begins with a hyphen is another option: a negative base only
    // attached (--qual-ascii-base=-5), and -o -x lacks its file.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        value_opt('I', "in-format", "IN_FORMAT", &in_format_),
        value_opt('O', "out-format", "OUT_FORMAT", &out_format_),
        value_opt('i', "format", "FORMAT", &format_),
        flag_opt('A', "allow-gaps", &allow_gaps_),
        value_opt('b', "qual-ascii-base", "QUAL_ASCII_BASE", &qual_base_),
    });
  }
  void run() override {
    auto out = open_writer(out_file_);
    auto readers = open_inputs(inputs);
    // The separate input and output formats win over the common one, which starts as "fastq".
    const std::string in_format = in_format_.empty() ? format_ : in_format_;
    const std::string out_format = out_format_.empty() ? format_ : out_format_;
    std::size_t index = 0;
    for (auto& r : readers) {
      // Bytes of the path that are no valid text are shown as U+FFFD.
      const std::string name = index < inputs.size() ? base::utf8::decode_lossy(inputs[index]) : "-";
      ++index;
      if (qual_base_ < 1) throw base::Error("value of flag --qual-ascii-base should be greater than 0");
      check_file_format(in_format_);
      check_file_format(out_format_);
      check_file_format(format_);
      std::uint64_t passed = 0, dropped = 0;
      stream_file(*r, in_format, qual_base_, allow_gaps_, [&](SimpleSeq s) {
        // One counter is of lines and the other of records, so their sum is not a total of either.
        if (s.err) {
          ++dropped;
          info_line("File: " + name + "\t" + s.error_line());
          return;
        }
        ++passed;
        out->write(s.format(out_format));
        out->put('\n');
      });
      info_line("File: " + name + "\tPass records: " + std::to_string(passed) +
                "\tDiscarded lines: " + std::to_string(dropped));
    }
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  std::string in_format_, out_format_, format_ = "fastq";
  bool allow_gaps_ = false;
  std::int32_t qual_base_ = 33;
};

}  // namespace

std::unique_ptr<Command> make_sana_command() { return std::make_unique<SanaCommand>(); }

}  // namespace orvan::molbench
