#include "fastx.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <orvan/base/error.hpp>
#include <orvan/base/fastx.hpp>
#include <orvan/base/nucleotide.hpp>
#include <orvan/base/utf8.hpp>

#include "config.hpp"

namespace orvan::molbench {

namespace {

std::string_view without_carriage_returns(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Record text is UTF-8: a header, sequence or quality that is not is refused. ASCII, the common
// case, is told eight bytes at a time.
void refuse_invalid_utf8(std::string_view s) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    seen |= w;
  }
  for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
  if ((seen & 0x8080808080808080ull) != 0 && !base::utf8::is_valid(s))
    throw base::Error("stream did not contain valid UTF-8");
}

// Skips leading line feeds (the shared reader skips empty lines anyway) and tells whether a
// header comes first.
bool starts_with_header(LineReader& in) {
  for (auto b = in.peek(); b && *b == '\n'; b = in.peek()) in.skip();
  const auto b = in.peek();
  return b && *b == '>';
}

}  // namespace

struct FastaReader::Impl {
  explicit Impl(LineReader& in)
      : header_first(starts_with_header(in)),
        reader(std::make_unique<base::SourceStream<LineReader>>(in), in.name(), std::size_t{1} << 20,
               base::FastxOptions{.sequence_line = without_carriage_returns,
                                  .skip_before_header = true,
                                  .refuse_binary_before_header = true,
                                  .before_header = refuse_invalid_utf8}) {}
  // Whether the first line that is not empty is a header: no line is skipped before it.
  bool header_first;
  base::FastxReader reader;
  base::SeqRecord record;
};

FastaReader::FastaReader(LineReader& in) : in_(in) {}
FastaReader::~FastaReader() = default;

bool FastaReader::next(FastxRecord& rec) {
  if (!impl_) impl_ = std::make_unique<Impl>(in_);
  try {
    if (!impl_->reader.next(impl_->record)) {
      // Text that ran on past the opener's look-ahead with no header after it.
      if (impl_->reader.records() == 0 && !in_.no_header_refusal().empty()) throw base::Error(in_.no_header_refusal());
      return false;
    }
  } catch (base::FastxError& e) {
    // A binary byte in the lines skipped before the first header: the file is no FASTA/Q text
    // (NUL bytes, say), refused in the words of the check of a sequence file's first byte.
    if (e.kind == base::FastxError::Kind::binary && !impl_->header_first && impl_->reader.records() == 0 &&
        e.record_name.empty())
      e.context("fastx: invalid FASTA/Q format");
    throw;
  }
  rec.name.assign(without_carriage_returns(impl_->record.name));
  rec.seq.swap(impl_->record.seq);
  refuse_invalid_utf8(rec.name);
  refuse_invalid_utf8(rec.seq);
  rec.qual.reset();
  return true;
}

FastqReader::FastqReader(LineReader& in) : in_(in) {}
FastqReader::~FastqReader() = default;

bool FastqReader::line(std::string& s) {
  if (!lines_in_) {
    // Made at the first line, so that the bytes a caller peeked at are still there.
    lines_in_ = std::make_unique<base::LineReader>(std::make_unique<base::SourceStream<LineReader>>(in_));
    lines_in_->take_crs_before_lf_as_one_end();
    lines_in_->refuse_joined_line_ends(in_.name());
  }
  std::string_view text;
  while (lines_in_->next(text)) {
    ++lines_;
    if (!text.empty()) {
      s.assign(text);
      return true;
    }
  }
  return false;
}

// A sequence line holding a byte that no sequence text holds (a NUL, say) is refused as the
// FASTA reader refuses it; quality lines may hold any printable byte and are not looked at.
void FastqReader::refuse_binary(const std::string& s, const std::string& record_name) const {
  const std::size_t at = base::binary_byte(s);
  if (at == std::string::npos) return;
  base::FastxError e((in_.name().empty() ? std::string() : in_.name() + ": ") + "record " +
                         std::to_string(records_ + 1) + " (line " + std::to_string(lines_) + "): " +
                         base::binary_byte_text(static_cast<unsigned char>(s[at])) + " (not FASTA or FASTQ text)",
                     base::FastxError::Kind::binary);
  e.line = lines_;
  e.record_name = record_name;
  e.found = std::string(1, s[at]);
  throw e;
}

bool FastqReader::next(FastxRecord& rec) {
  if (!line(line_)) return false;
  if (line_[0] == '@')
    rec.name.assign(line_, 1);
  else
    rec.name = line_;
  rec.seq.clear();
  for (;;) {
    if (!line(line_)) throw base::Error("fastx: unequal sequence and quality");
    if (line_[0] == '+') break;
    refuse_binary(line_, rec.name);
    rec.seq.append(line_);
  }
  if (!rec.qual) rec.qual.emplace();
  std::string& q = *rec.qual;
  q.clear();
  while (q.size() < rec.seq.size()) {
    if (!line(line_)) throw base::Error("fastx: unequal sequence and quality");
    q.append(line_);
  }
  if (q.size() > rec.seq.size()) {
    // Read on to the next header line: an input that ends first holds a last record whose
    // sequence and quality never meet.
    if (overrun_reads_on_)
      for (std::string rest;;) {
        if (!line(rest)) throw base::Error("fastx: unequal sequence and quality");
        if (rest[0] == '@') break;
      }
    throw base::Error("fastx: bad fastq format");
  }
  refuse_invalid_utf8(rec.name);
  refuse_invalid_utf8(rec.seq);
  refuse_invalid_utf8(q);
  ++records_;
  return true;
}

FastxReader::FastxReader(LineReader& in) : fa_(in), fq_(in) {
  for (auto b = in.peek(); b && *b == '\n'; b = in.peek()) in.skip();
  const auto b = in.peek();
  fastq_ = b && *b == '@';
}

namespace {
bool skip_to_first_record(LineReader& in, bool skip_carriage_returns) {
  for (auto b = in.peek(); b && (*b == '\n' || (skip_carriage_returns && *b == '\r')); b = in.peek()) in.skip();
  const auto b = in.peek();
  return b && *b == '@';
}
}  // namespace

RecordStream::RecordStream(LineReader& in, bool skip_carriage_returns, bool overrun_reads_on)
    : fastq_(skip_to_first_record(in, skip_carriage_returns)), fa_(in), fq_(in) {
  if (overrun_reads_on) fq_.read_on_after_overrun();
}

bool read_all_records(LineReader& in, std::vector<FastxRecord>& out, bool skip_carriage_returns,
                      bool overrun_reads_on) {
  RecordStream records(in, skip_carriage_returns, overrun_reads_on);
  FastxRecord r;
  while (records.next(r)) out.push_back(std::move(r));
  return records.fastq();
}

// The IUPAC complement: S (C or G) and W (A or T) are their own complements.
std::string reverse_complement(std::string_view seq) {
  return base::nucleotide::reverse_complement(seq, base::nucleotide::kComplement);
}

std::string FastxRecord::id() const { return config::id_of(name); }

std::string FastxRecord::complement() const {
  std::string out = seq;
  for (char& c : out) c = base::nucleotide::complement(c);
  return out;
}

std::string FastxRecord::reverse_complement() const { return molbench::reverse_complement(seq); }

std::string FastxRecord::reverse() const { return std::string(seq.rbegin(), seq.rend()); }

double FastxRecord::gc_content() const {
  if (seq.empty()) return 0;
  std::uint64_t gc = 0;
  for (char c : seq) gc += c == 'G' || c == 'C' || c == 'g' || c == 'c';
  return static_cast<double>(gc) / static_cast<double>(seq.size()) * 100;
}

std::uint64_t FastxRecord::n_count() const {
  std::uint64_t n = 0;
  for (char c : seq) n += c == 'N' || c == 'n' || c == 'X' || c == 'x';
  return n;
}

void write_fasta_record(OutputWriter& out, std::string_view name, std::string_view seq, std::uint64_t width) {
  out.put('>');
  out.write(name);
  out.put('\n');
  if (width == 0 || seq.empty()) {
    out.write(seq);
    out.put('\n');
    return;
  }
  for (std::size_t i = 0; i < seq.size(); i += width) {
    out.write(seq.substr(i, width));
    out.put('\n');
  }
}

void write_fasta_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width) {
  write_fasta_record(out, r.name, r.seq, width);
}

void write_fastq_record(OutputWriter& out, const FastxRecord& r) {
  out.put('@');
  out.write(r.name);
  out.put('\n');
  out.write(r.seq);
  out.write("\n+\n");
  if (r.qual)
    out.write(*r.qual);
  else
    out.write(std::string(r.seq.size(), 'I'));
  out.put('\n');
}

void write_record(OutputWriter& out, const FastxRecord& r, std::uint64_t width) {
  if (r.qual)
    write_fastq_record(out, r);
  else
    write_fasta_record(out, r, width);
}

}  // namespace orvan::molbench
